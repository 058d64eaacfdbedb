// The program's arguments as a configuration source: "path=value" and the
// other setting forms, everything else kept as numbered parameters.
#pragma once

#include <vector>

#include "tov/Config/ConfigSource.h"

namespace tov {

class CommandLineSource : public ConfigSource {
    TOV_DECLARE_CLASS(CommandLineSource, 0xE0000007)
public:
    // The arguments are copied: the source outlives the caller's vector.
    CommandLineSource(int32_t argumentCount, const char* const* arguments);

    bool ReadSettings(IConfigManager* manager) override;

private:
    PathList m_arguments;
};

}  // namespace tov

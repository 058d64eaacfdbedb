// The process environment as a configuration source, in the section
// "Environment Variables". The game does not switch it on.
#pragma once

#include "tov/Config/ConfigSource.h"

namespace tov {

class EnvVarSource : public ConfigSource {
    TOV_DECLARE_CLASS(EnvVarSource, 0xE0000009)
public:
    EnvVarSource();

    bool ReadSettings(IConfigManager* manager) override;
};

}  // namespace tov

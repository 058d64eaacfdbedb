// The read side of one configuration value: its text and where it came from.
#pragma once

#include <cstdint>

#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ISectionEntry : public IBase {
    TOV_DECLARE_INTERFACE(ISectionEntry, 0xE0000017, IBase)
public:
    // The text after reference expansion; a link answers its target's text.
    virtual const utf8string& GetValue() const = 0;
    // The priority of the source that set the value, as it was then.
    virtual int32_t GetPriority() const = 0;
    // The source's current priority; the stored one without a source.
    virtual int32_t GetSourcePriority() const = 0;
    // 0 and empty texts without a source.
    virtual int32_t GetSourceType() const = 0;
    virtual const utf8string& GetSourceName() const = 0;
    virtual utf8string GetSourceDescription() const = 0;
};

}  // namespace tov

// What the logger needs of an enumeration of module ids and of the source that
// finds enumerations by name. The enumeration library provides both; the
// logger works without either, with its own table of module names.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov {

// Storage type code of an enumeration of 16-bit unsigned values: the only
// kind the logger takes as its module table.
constexpr uint32_t kEnumStorageUInt16 = 0xF0000006;

class ILogModuleEnum {
public:
    virtual ~ILogModuleEnum() = default;
    // Counted: the logger holds its module table.
    virtual void IncRefCount() = 0;
    virtual void DecRefCount() = 0;
    virtual uint32_t GetTypeCode() const = 0;
    // Both lookups go through the enumeration and then its base enumerations.
    virtual bool FindValue(const char* name, uint64_t* value) const = 0;
    virtual bool FindName(uint64_t value, utf8string* name) const = 0;
};

class ILogEnumSource {
public:
    virtual ~ILogEnumSource() = default;
    // The enumeration of that name, or null.
    virtual ILogModuleEnum* FindEnum(const char* name) = 0;
};

}  // namespace tov

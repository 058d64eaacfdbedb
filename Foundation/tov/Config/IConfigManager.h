// The interface through which services find the configuration manager (by
// its class id, through the service manager) and read settings by dotted path.
#pragma once

#include <cstdint>

#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ConfigSection;
class IConfigSource;

class IConfigManager : public ISystemService {
    TOV_DECLARE_INTERFACE(IConfigManager, 0x07000005, ISystemService)
public:
    // Writes the whole tree through the file hook; false when the file could
    // not be opened or written. nested: brace form instead of flat sections.
    virtual bool PrintToFile(const utf8string& path, bool nested) = 0;
    // Gives the source the root and the priority and queues it.
    virtual void AddConfigSource(IConfigSource* source, int32_t priority) = 0;
    // Takes the source out of the manager and everything it created out of
    // the tree; false when the manager did not hold it.
    virtual bool RemoveConfigSource(IConfigSource* source) = 0;
    virtual ConfigSection* GetRoot() const = 0;
    // False when the path names no value.
    virtual bool GetValue(const utf8string& path, utf8string& out) const = 0;
    // Empty when the path names no value.
    virtual utf8string GetValueString(const utf8string& path) const = 0;
    // "true" in any case or "1" / "false" in any case or "0"; the default
    // when the path names no value.
    virtual bool IsTrue(const utf8string& path, bool defaultValue) const = 0;
    virtual bool IsFalse(const utf8string& path, bool defaultValue) const = 0;
    // Appends the source to the pending list without reading it.
    virtual void QueueSource(IConfigSource* source) = 0;
};

}  // namespace tov

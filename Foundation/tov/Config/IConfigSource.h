// The interface of a place that configuration settings are read from: the
// command line, a configuration file or the process environment.
#pragma once

#include <cstdint>

#include "tov/Object/IBase.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ConfigSection;
class IConfigManager;

// Answers of GetSourceType.
constexpr int32_t kConfigSourceCommandLine = 1;
constexpr int32_t kConfigSourceFile = 2;
constexpr int32_t kConfigSourceEnvironment = 3;

class IConfigSource : public IBase {
    TOV_DECLARE_INTERFACE(IConfigSource, 0xE000000A, IBase)
public:
    virtual int32_t GetPriority() const = 0;
    virtual int32_t GetSourceType() const = 0;
    virtual const utf8string& GetName() const = 0;
    virtual utf8string GetDescription() const = 0;
    // The section the source writes into (and resolves references against),
    // and the priority of everything it sets.
    virtual void SetConfigManager(ConfigSection* target, int32_t priority) = 0;
    // Reads everything; false only when nothing could be read at all.
    virtual bool ReadSettings(IConfigManager* manager) = 0;
    // One "name op value" setting applied to `section`; false when the line
    // is no setting or the setting was refused.
    virtual bool ParseLine(IConfigManager* manager, ConfigSection* section,
                           const utf8string& line) = 0;
    // Queues a file source with the manager; false when refused.
    virtual bool IncludeFile(IConfigManager* manager, const utf8string& sectionName,
                             const utf8string& fileName, int32_t priority) = 0;
    // The section given to SetConfigManager, or null.
    virtual ConfigSection* GetTargetSection() const = 0;
};

}  // namespace tov

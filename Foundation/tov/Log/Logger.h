// The logger: routes log entries and assert reports to up to 32 destinations,
// filtered per module and level, and the process logger every library logs to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "tov/Log/ILogDestination.h"
#include "tov/Log/Log.h"
#include "tov/Log/LogModuleEnum.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class ConfigSection;
class IConfigManager;

// Module 0 stands for every module in filter operations.
constexpr uint16_t kLogAllModules = 0;
// First id that RegisterModule hands out.
constexpr uint16_t kLogFirstRegisteredModule = 0x8000;
constexpr uint32_t kLogDestinationSlots = 32;
constexpr uint32_t kLogLevelCount = 8;
// Every error level and Lvl0 to Lvl2: what a destination added with defaults receives.
constexpr uint8_t kLogDefaultMask = 0x7F;

// Creates a destination of one type from its name and its configuration
// section (null: the type's defaults).
using LogDestinationFactory = ILogDestination* (*)(const char* name, const ConfigSection* section);

using LogNameList = std::vector<utf8string, StdAllocator<utf8string>>;
using LogModuleNameMap = std::map<uint16_t, utf8string, std::less<uint16_t>,
                                  StdAllocator<std::pair<const uint16_t, utf8string>>>;

class Logger : public IBase {
    TOV_DECLARE_CLASS(Logger, 0xE0000027)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Bit d of word n: destination slot d receives level n.
    struct FilterRecord {
        uint32_t words[kLogLevelCount] = {};
    };

    Logger();
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    virtual void Log(uint16_t module, uint8_t level, const char* file, int32_t line,
                     const char* text);
    // The base drops the extra argument.
    virtual void LogEx(uint16_t module, uint8_t level, const char* file, int32_t line,
                       const char* text, const void* extra);
    // A null message means the predicate is the message. Reports ignore the filters.
    virtual void AssertMessage(const char* file, int32_t line, const char* function,
                               const char* predicate, const char* message, const char* stackTrace);
    // False when the module table already knows the id or the name.
    virtual bool AddModuleName(uint16_t module, const char* name);
    // The same id for the same name for the rest of the run; 0xFFFF for null.
    virtual uint16_t RegisterModule(const char* name);
    // Replaces a word of that name.
    virtual void AddFilterWord(uint8_t mask, const char* word);
    // Module 0 is every module; a null or empty name every destination. False
    // for an unknown destination name.
    virtual bool SetFilter(uint16_t module, uint8_t mask, const char* destinationName);
    // False for null, a refused Open, a name already used (unless replace) and
    // a full table.
    virtual bool AddDestination(ILogDestination* destination, bool useDefaults, bool replace);
    virtual void RemoveDestination(ILogDestination* destination);
    // Removing the primary destination moves the lowest other one into slot 0.
    virtual void RemoveDestinationByName(const char* name);
    virtual void RemoveAllDestinations();
    virtual void GetDestinationNames(LogNameList* names) const;
    virtual bool HasDestination(const char* name) const;
    virtual bool IsLevelEnabled(uint16_t module, uint8_t level) const;
    // Whether an entry of the module and level would reach anything now: a
    // caller may skip formatting one that would not.
    virtual bool Takes(uint16_t module, uint8_t level);
    virtual bool IsErrorLevel(uint8_t level) const;
    // kLogModuleUnknown when no table knows the name.
    virtual uint16_t GetModuleID(const char* name) const;
    // "Err0|Lvl1" style expressions; numbers up to 255 stand for themselves.
    virtual uint8_t ParseFilterValue(const char* text) const;
    // The id in decimal when no table knows it.
    virtual utf8string GetModuleName(uint16_t module) const;
    // "Unknown" above 7.
    virtual const char* GetLevelName(uint8_t level) const;
    // Reads the section "Log"; false without a tree or without that section.
    // Without an enumeration source the logger keeps its own module table.
    virtual bool Configure(IConfigManager* configManager, ILogEnumSource* enumSource);
    // Slot of that destination after clearing its bit everywhere; -1 for an unknown name.
    virtual int32_t ClearDestinationFilters(const char* destinationName);
    virtual void ResetFilters();
    // 0 for an unknown name.
    virtual uint8_t GetDestinationFilter(uint16_t module, const char* destinationName) const;
    virtual void GetModuleNames(LogModuleNameMap* names) const;
    virtual void GetFilterWords(LogNameList* words) const;
    virtual ILogDestination* GetPrimaryDestination() const;
    virtual bool SetDefaultFilter(const char* destinationName);
    virtual void Flush();
    // Null changes nothing; a table not of 16-bit values clears the current one.
    virtual void SetModuleEnum(ILogModuleEnum* moduleEnum);
    virtual void CopySettingsFrom(const Logger* other);

    // Destination types by name; a later registration replaces an earlier one.
    void AddDestinationType(const char* type, LogDestinationFactory factory);
    // The factory of that type, or null.
    LogDestinationFactory FindDestinationType(const char* type) const;
    ILogDestination* GetDestination(uint32_t slot) const;
    uint32_t GetActiveDestinations() const { return m_activeDestinations; }
    ILogModuleEnum* GetModuleEnum() const { return m_moduleEnum; }
    void SetStackTraces(bool on) { m_stackTraces = on; }

protected:
    // Hands one entry to every destination that receives it: through
    // LogMessageEx with `extra` when withExtra is set, else through LogMessage.
    void Dispatch(uint16_t module, uint8_t level, const char* file, int32_t line,
                  const char* text, bool withExtra, const void* extra);
    // Slots that receive that level of that module.
    uint32_t SelectDestinations(uint16_t module, uint8_t level) const;
    // The module's name as text that lives until the next change of the
    // module tables; `scratch` holds a name from the module enumeration or the
    // id in decimal.
    const char* ModuleNameText(uint16_t module, utf8string* scratch) const;
    // One assert report on one destination.
    void WriteAssert(ILogDestination* destination, const char* timeStamp, const char* file,
                     int32_t line, const char* function, const char* predicate, const char* message,
                     const char* stackTrace) const;
    // The report when no destination can take it.
    void PrintAssertToStandardError(const char* message, const char* stackTrace) const;

private:
    using FilterWordMap = std::map<utf8string, uint8_t, std::less<utf8string>,
                                   StdAllocator<std::pair<const utf8string, uint8_t>>>;
    using DestinationTypeMap =
        std::map<utf8string, LogDestinationFactory, std::less<utf8string>,
                 StdAllocator<std::pair<const utf8string, LogDestinationFactory>>>;
    using FilterRecordMap = std::map<uint16_t, FilterRecord, std::less<uint16_t>,
                                     StdAllocator<std::pair<const uint16_t, FilterRecord>>>;

    int32_t FindSlot(const char* name) const;
    void ReleaseSlot(uint32_t slot, bool moveIntoPrimary);
    static void ApplyFilter(FilterRecord* record, uint8_t mask, uint32_t bits);
    void ConfigureDestinations(const ConfigSection* section);
    void ConfigureLevels(const ConfigSection* section);
    void ConfigureFilters(const ConfigSection* section, const char* destinationName);
    uint16_t ParseModuleKey(const char* key) const;

    bool m_stackTraces = true;
    LogModuleNameMap m_moduleNames;
    FilterWordMap m_filterWords;
    DestinationTypeMap m_destinationTypes;
    SmartPointer<ILogDestination> m_destinations[kLogDestinationSlots];
    FilterRecordMap m_moduleFilters;
    FilterRecord m_defaultFilter;
    uint32_t m_activeDestinations = 0;
    // Released by hand: the enumeration is not a framework object.
    ILogModuleEnum* m_moduleEnum = nullptr;
};

// The process logger. On first use without an installed one: a Logger with a
// PrintDestination "default" (undecorated) that receives the default levels.
// Null only while the process logger is being built or after the memory
// manager shut down; the log entry points then write to standard error.
Logger* GetLogger();
// Takes the module names, filter words and module table of the current
// process logger, then replaces it. Destinations are not carried over.
void SetLogger(Logger* logger);
// Releases the process logger; a later GetLogger builds a new default one.
void DestroyLogger();

}  // namespace tov

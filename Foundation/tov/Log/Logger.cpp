// The logger's routing, filters, module tables and destination slots, and the
// process logger.
#include "tov/Log/Logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/FileDestination.h"
#include "tov/Log/Log.h"
#include "tov/Log/LogTime.h"
#include "tov/Log/PrintDestination.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

// Routes entries by bit masks: a filter record holds one word per level, and bit n of that word
// selects destination slot n, so an entry goes where its record and the word of active slots
// agree. Modules without a record use the default one. Assert reports bypass the filters and go to
// slot 0, or to standard error while that slot is empty. Configure fills the same tables from a
// configuration tree, with destinations and filter words before the filters that refer to them.
// The process logger at the end is built on first use and replaced or released under a lock.
TOV_IMPLEMENT_CLASS(Logger, IBase)

namespace {

// SetFilter also compares against this value to tell a filter for every destination from one for a
// single slot.
constexpr uint32_t kAllSlots = 0xFFFFFFFFu;

// A word usable in filter text and the levels it turns on. Bit n stands for level n, so 0x30 has
// bits 4 and 5 set: Lvl0 and Lvl1.
struct FilterWord {
    const char* word;
    uint8_t mask;
};

// The UptoErr words hold no Lvl bits and the UptoLvl words no Err bits.
constexpr FilterWord kBuiltInFilterWords[] = {
    {"Err0", 0x01},      {"Err1", 0x02},      {"Err2", 0x04},      {"Err3", 0x08},
    {"Lvl0", 0x10},      {"Lvl1", 0x20},      {"Lvl2", 0x40},      {"Lvl3", 0x80},
    {"UptoErr1", 0x03},  {"UptoErr2", 0x07},  {"UptoErr3", 0x0F},  {"UptoLvl1", 0x30},
    {"UptoLvl2", 0x70},  {"UptoLvl3", 0xF0},  {"All", 0xFF},       {"None", 0x00},
    {"UPTO_ERR1", 0x03}, {"UPTO_ERR2", 0x07}, {"UPTO_ERR3", 0x0F}, {"UPTO_LVL1", 0x30},
    {"UPTO_LVL2", 0x70}, {"UPTO_LVL3", 0xF0},
};

// Indexed by level, so the order has to match the values of LogLevel.
const char* const kLevelNames[kLogLevelCount] = {"Err0", "Err1", "Err2", "Err3",
                                                 "Lvl0", "Lvl1", "Lvl2", "Lvl3"};

// Module ids handed out for names nobody else knows, shared by every logger of
// the process so that a replaced logger never reuses an id.
std::atomic<uint32_t> s_nextModule{kLogFirstRegisteredModule};

// Decimal, "0x" hexadecimal or leading-0 octal, consumed whole, at most `limit`.
bool ParseWholeNumber(const char* text, uint32_t limit, uint32_t* value) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
    // first character must be a digit. "0x1F" gives 31 and "010" gives 8, while "08" stops at the
    // 8 and fails.
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
    // strtoull sets errno on overflow but does not clear it on success, so a stale error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    // The limit is tested on the wide value, before the cast: 4294967297 would otherwise become 1.
    if (errno != 0 || end == text || *end != '\0' || parsed > limit) return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

Logger::Logger() {
    // Each logger has its own copy of the words, which AddFilterWord can extend or redefine.
    for (const FilterWord& word : kBuiltInFilterWords) m_filterWords[word.word] = word.mask;
    // These keys are what the "Type" value of a configured destination is matched against.
    m_destinationTypes["File"] = &FileDestination::Create;
    m_destinationTypes["Printf"] = &PrintDestination::Create;
    m_destinationTypes["DebugOut"] = &DebugOutDestination::Create;
}

Logger::~Logger() {
    if (m_moduleEnum != nullptr) m_moduleEnum->DecRefCount();
    m_moduleEnum = nullptr;
    m_moduleFilters.clear();
    // Slots are emptied from the highest down, so the primary one goes last. The test comes before
    // the decrement, which lets the unsigned counter reach 0 without wrapping into the body.
    for (uint32_t slot = kLogDestinationSlots; slot-- > 0;) m_destinations[slot] = nullptr;
    m_destinationTypes.clear();
    m_filterWords.clear();
    m_moduleNames.clear();
}

// ---- Entries

uint32_t Logger::SelectDestinations(uint16_t module, uint8_t level) const {
    // The level indexes the record's words below, so one out of range is refused here and selects
    // nothing.
    if (level >= kLogLevelCount) return 0;
    // A module's own record replaces the default entirely; the two are not merged.
    auto found = m_moduleFilters.find(module);
    const FilterRecord& record = found != m_moduleFilters.end() ? found->second : m_defaultFilter;
    // With a word of binary 101 and active slots 110, only bit 2 remains and the entry goes to
    // slot 2.
    return record.words[level] & m_activeDestinations;
}

// Looks in the enumeration first, then in the logger's own table, and falls back to the id in
// decimal. The result points into either scratch or the table's entry, so it is good only while
// both stay unchanged.
const char* Logger::ModuleNameText(uint16_t module, utf8string* scratch) const {
    if (m_moduleEnum != nullptr && m_moduleEnum->FindName(module, scratch)) return scratch->c_str();
    auto found = m_moduleNames.find(module);
    if (found != m_moduleNames.end()) return found->second.c_str();
    // The largest id, 65535, needs five digits and the terminator.
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%d", module);
    *scratch = digits;
    return scratch->c_str();
}

void Logger::Log(uint16_t module, uint8_t level, const char* file, int32_t line, const char* text) {
    Dispatch(module, level, file, line, text, false, nullptr);
}

void Logger::Dispatch(uint16_t module, uint8_t level, const char* file, int32_t line,
                      const char* text, bool withExtra, const void* extra) {
    uint32_t selected = SelectDestinations(module, level);
    // Leaves before the time stamp and the names are made, so a filtered entry costs only the
    // lookup.
    if (selected == 0) return;
    char timeStamp[kLogTimeStampSize];
    // Taken once per entry, so every destination shows the same time.
    FormatLogTimeStamp(timeStamp);
    utf8string scratch;
    const char* moduleName = ModuleNameText(module, &scratch);
    const char* levelName = GetLevelName(level);
    // Each visited bit is cleared, so the loop ends after the highest selected slot: binary 1001
    // writes to slots 0 and 3 and stops.
    for (uint32_t slot = 0; selected != 0; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((selected & bit) == 0) continue;
        selected &= ~bit;
        ILogDestination* destination = m_destinations[slot].Get();
        if (destination == nullptr) continue;
        if (withExtra) {
            destination->LogMessageEx(false, timeStamp, moduleName, levelName, file, line, text,
                                      extra);
        } else {
            destination->LogMessage(false, timeStamp, moduleName, levelName, file, line, text);
        }
    }
}

// The extra argument is dropped here; Dispatch passes one on only when called with withExtra set.
void Logger::LogEx(uint16_t module, uint8_t level, const char* file, int32_t line, const char* text,
                   const void*) {
    Log(module, level, file, line, text);
}

// Sends the report as one entry in several writes between the begin and the end. The destination
// must not be null; AssertMessage checks that before calling.
void Logger::WriteAssert(ILogDestination* destination, const char* timeStamp, const char* file,
                         int32_t line, const char* function, const char* predicate,
                         const char* message, const char* stackTrace) const {
    destination->BeginMessage(true, timeStamp, "Assert", "Err0", file, line);
    if (function != nullptr) {
        destination->Write("\nFunction:");
        destination->Write(function);
        destination->Write("\n");
    }
    // Identity, not equality: a caller without a message of its own passes the
    // predicate itself.
    if (message != predicate && predicate != nullptr) {
        destination->Write("Predicate: ");
        destination->Write(predicate);
        destination->Write("\nMessage: ");
    }
    destination->Write(message != nullptr ? message : "");
    if (m_stackTraces && stackTrace != nullptr) {
        destination->Write("\nStack Trace:\n");
        destination->Write(stackTrace);
    }
    destination->EndMessage();
}

// Takes the place of WriteAssert while slot 0 is empty. The location, function and predicate are
// not printed here.
void Logger::PrintAssertToStandardError(const char* message, const char* stackTrace) const {
    std::fprintf(stderr, "\nLogger Assert: %s\n", message != nullptr ? message : "");
    if (m_stackTraces && stackTrace != nullptr) {
        std::fprintf(stderr, "Stack Trace:\n%s\n", stackTrace);
    }
}

void Logger::AssertMessage(const char* file, int32_t line, const char* function,
                           const char* predicate, const char* message, const char* stackTrace) {
    // Making both pointers the same is what lets WriteAssert skip its predicate part: with no
    // message and the predicate "p != 0", the text appears once, not twice.
    if (message == nullptr) message = predicate;
    char timeStamp[kLogTimeStampSize];
    FormatLogTimeStamp(timeStamp);
    // The filters are not consulted: slot 0 receives the report whatever its levels are.
    if (ILogDestination* primary = m_destinations[0].Get()) {
        WriteAssert(primary, timeStamp, file, line, function, predicate, message, stackTrace);
    } else {
        PrintAssertToStandardError(message, stackTrace);
    }
    // Flushes every destination, not just the primary, so that the entries leading up to the
    // assert are pushed out as well.
    Flush();
}

// ---- Modules

bool Logger::AddModuleName(uint16_t module, const char* name) {
    if (name == nullptr) return false;
    // The enumeration is searched before the table, so an entry for an id or a name it already
    // knows would be hidden; such pairs are refused.
    if (m_moduleEnum != nullptr) {
        utf8string known;
        uint64_t value = 0;
        if (m_moduleEnum->FindName(module, &known) || m_moduleEnum->FindValue(name, &value)) {
            return false;
        }
    }
    // Without a clash, a second name for the same id replaces the first.
    m_moduleNames[module] = name;
    return true;
}

uint16_t Logger::RegisterModule(const char* name) {
    if (name == nullptr) return kLogModuleUnknown;
    // A name that is already known keeps its id, so registering it again is harmless.
    const uint16_t known = GetModuleID(name);
    if (known != kLogModuleUnknown) return known;
    // Held in 32 bits so that counting can reach 0xFFFF and stop there instead of wrapping to 0.
    uint32_t candidate = s_nextModule.load();
    // AddModuleName or copied settings may already occupy ids at or above the counter. If it
    // stands at 100 and both 100 and 101 are taken, the name gets 102 and the counter moves to
    // 103.
    while (candidate < kLogModuleUnknown && m_moduleNames.count(static_cast<uint16_t>(candidate))) {
        ++candidate;
    }
    // 0xFFFF is "unknown": the ids are used up.
    if (candidate >= kLogModuleUnknown) return kLogModuleUnknown;
    m_moduleNames[static_cast<uint16_t>(candidate)] = name;
    s_nextModule.store(candidate + 1);
    return static_cast<uint16_t>(candidate);
}

uint16_t Logger::GetModuleID(const char* name) const {
    if (name == nullptr) return kLogModuleUnknown;
    uint64_t value = 0;
    if (m_moduleEnum != nullptr && m_moduleEnum->FindValue(name, &value)) {
        return static_cast<uint16_t>(value);
    }
    // The table is keyed by id, so finding a name means walking it; if two ids share a name, the
    // first one reached wins.
    for (const auto& [id, moduleName] : m_moduleNames) {
        if (std::strcmp(moduleName.c_str(), name) == 0) return id;
    }
    return kLogModuleUnknown;
}

utf8string Logger::GetModuleName(uint16_t module) const {
    utf8string scratch;
    const char* name = ModuleNameText(module, &scratch);
    // When the name was written into scratch, that string is returned as it is; otherwise the
    // pointer leads into the table and a new string is made from it.
    return name == scratch.c_str() ? scratch : utf8string(name);
}

const char* Logger::GetLevelName(uint8_t level) const {
    return level < kLogLevelCount ? kLevelNames[level] : "Unknown";
}

bool Logger::IsErrorLevel(uint8_t level) const {
    return level <= kLogErr3;
}

void Logger::GetModuleNames(LogModuleNameMap* names) const {
    if (names == nullptr) return;
    // Adds to what the caller's map already holds, overwriting equal ids. Names known only to the
    // enumeration are not included.
    for (const auto& [id, name] : m_moduleNames) (*names)[id] = name;
}

void Logger::SetModuleEnum(ILogModuleEnum* moduleEnum) {
    // Null means no enumeration was found, and the current one stays.
    if (moduleEnum == nullptr) return;
    // An enumeration of another storage type is not kept, yet the current one is still dropped,
    // leaving the logger with its own table.
    ILogModuleEnum* kept = moduleEnum->GetTypeCode() == kEnumStorageUInt16 ? moduleEnum : nullptr;
    // Counting up before counting down keeps the object alive when the same enumeration is set
    // again.
    if (kept != nullptr) kept->IncRefCount();
    if (m_moduleEnum != nullptr) m_moduleEnum->DecRefCount();
    m_moduleEnum = kept;
}

// Takes over what gives module ids and filter words their meaning. Destinations, their filters and
// the destination types stay those of this logger.
void Logger::CopySettingsFrom(const Logger* other) {
    if (other == nullptr || other == this) return;
    // The same order as in SetModuleEnum, since both loggers may hold the same enumeration.
    if (other->m_moduleEnum != nullptr) other->m_moduleEnum->IncRefCount();
    if (m_moduleEnum != nullptr) m_moduleEnum->DecRefCount();
    m_moduleEnum = other->m_moduleEnum;
    m_moduleNames = other->m_moduleNames;
    m_filterWords = other->m_filterWords;
}

// ---- Filters

void Logger::AddFilterWord(uint8_t mask, const char* word) {
    if (word != nullptr) m_filterWords[word] = mask;
}

void Logger::GetFilterWords(LogNameList* words) const {
    if (words == nullptr) return;
    for (const auto& entry : m_filterWords) words->push_back(entry.first);
}

// Joins the pieces between '|' signs with a bitwise or: "UptoErr1 | 0x10" gives 0x03 | 0x10 =
// 0x13, which is Err0, Err1 and Lvl0. A piece that is neither a number nor a known word adds
// nothing.
uint8_t Logger::ParseFilterValue(const char* text) const {
    if (text == nullptr) return 0;
    uint8_t mask = 0;
    const char* piece = text;
    while (true) {
        const char* end = std::strchr(piece, '|');
        // The last piece has no separator after it and runs to the end of the text.
        const char* stop = end != nullptr ? end : piece + std::strlen(piece);
        const char* first = piece;
        while (first < stop && IsTrimmed(*first)) ++first;
        const char* last = stop;
        while (last > first && IsTrimmed(last[-1])) --last;
        const utf8string word(first, static_cast<size_t>(last - first));
        uint32_t number = 0;
        // Numbers are tried before words. One above 0xFF does not count as a number and is looked
        // up as a word.
        if (ParseWholeNumber(word.c_str(), 0xFF, &number)) {
            mask |= static_cast<uint8_t>(number);
        } else {
            auto found = m_filterWords.find(word);
            if (found != m_filterWords.end()) mask |= found->second;
        }
        if (end == nullptr) break;
        piece = end + 1;
    }
    return mask;
}

// Sets and clears, so the given slots end up with exactly the levels of the mask while other slots
// keep theirs. Mask 0x03 with bits 100 sets slot 2 in words 0 and 1 and clears it in words 2 to 7.
void Logger::ApplyFilter(FilterRecord* record, uint8_t mask, uint32_t bits) {
    for (uint32_t level = 0; level < kLogLevelCount; ++level) {
        if ((mask & (1u << level)) != 0) {
            record->words[level] |= bits;
        } else {
            record->words[level] &= ~bits;
        }
    }
}

bool Logger::SetFilter(uint16_t module, uint8_t mask, const char* destinationName) {
    uint32_t bits = kAllSlots;
    if (destinationName != nullptr && destinationName[0] != '\0') {
        const int32_t slot = FindSlot(destinationName);
        // An unknown destination is refused before anything has changed.
        if (slot < 0) return false;
        bits = 1u << slot;
    }
    if (module != kLogAllModules) {
        // A module's first record starts from what the default gives it.
        auto found = m_moduleFilters.try_emplace(module, m_defaultFilter).first;
        // An existing record is kept by try_emplace, so only the chosen slots change in it.
        ApplyFilter(&found->second, mask, bits);
    } else if (bits != kAllSlots) {
        // The module records have to survive here, because they also hold the bits of other
        // destinations.
        for (auto& entry : m_moduleFilters) ApplyFilter(&entry.second, mask, bits);
        ApplyFilter(&m_defaultFilter, mask, bits);
    } else {
        // Every bit of every record would be overwritten with the same mask, so the records can go
        // and the default speaks for all modules.
        m_moduleFilters.clear();
        ApplyFilter(&m_defaultFilter, mask, bits);
    }
    return true;
}

bool Logger::SetDefaultFilter(const char* destinationName) {
    return SetFilter(kLogAllModules, kLogDefaultMask, destinationName);
}

bool Logger::Takes(uint16_t module, uint8_t level) {
    return SelectDestinations(module, level) != 0;
}

bool Logger::IsLevelEnabled(uint16_t module, uint8_t level) const {
    if (level >= kLogLevelCount) return false;
    auto found = m_moduleFilters.find(module);
    const FilterRecord& record = found != m_moduleFilters.end() ? found->second : m_defaultFilter;
    // Unlike Takes, this leaves out the active slots, so it can be true for a level whose bits
    // belong to empty slots only.
    return record.words[level] != 0;
}

// Turns off every level of one destination for all modules and answers its slot, or -1 when there
// is no such name.
int32_t Logger::ClearDestinationFilters(const char* destinationName) {
    const int32_t slot = FindSlot(destinationName);
    if (slot < 0) return -1;
    for (auto& entry : m_moduleFilters) ApplyFilter(&entry.second, 0, 1u << slot);
    ApplyFilter(&m_defaultFilter, 0, 1u << slot);
    return slot;
}

void Logger::ResetFilters() {
    m_moduleFilters.clear();
    m_defaultFilter = FilterRecord();
}

// The reverse of ApplyFilter: gathers one slot's bit from each level's word. If slot 2 is set in
// words 0 and 1 only, the answer is 0x03.
uint8_t Logger::GetDestinationFilter(uint16_t module, const char* destinationName) const {
    const int32_t slot = FindSlot(destinationName);
    if (slot < 0) return 0;
    auto found = m_moduleFilters.find(module);
    const FilterRecord& record = found != m_moduleFilters.end() ? found->second : m_defaultFilter;
    uint8_t mask = 0;
    for (uint32_t level = 0; level < kLogLevelCount; ++level) {
        if ((record.words[level] & (1u << slot)) != 0) mask |= static_cast<uint8_t>(1u << level);
    }
    return mask;
}

// ---- Destinations

int32_t Logger::FindSlot(const char* name) const {
    if (name == nullptr) return -1;
    for (uint32_t slot = 0; slot < kLogDestinationSlots; ++slot) {
        const ILogDestination* destination = m_destinations[slot].Get();
        if (destination != nullptr && std::strcmp(destination->Name().c_str(), name) == 0) {
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

ILogDestination* Logger::GetDestination(uint32_t slot) const {
    return slot < kLogDestinationSlots ? m_destinations[slot].Get() : nullptr;
}

bool Logger::AddDestination(ILogDestination* destination, bool useDefaults, bool replace) {
    // Open is asked first, so a destination that refuses never occupies a slot.
    if (destination == nullptr || !destination->Open()) return false;
    // A destination of the same name is replaced in its own slot, which keeps names unique in the
    // table and slot numbers stable.
    int32_t target = FindSlot(destination->Name().c_str());
    if (target >= 0 && !replace) return false;
    // Runs only while no slot is chosen and takes the lowest empty one.
    for (uint32_t slot = 0; target < 0 && slot < kLogDestinationSlots; ++slot) {
        if (m_destinations[slot] == nullptr) target = static_cast<int32_t>(slot);
    }
    if (target < 0) return false;
    // The slot has to be filled before SetFilter runs, since that finds it by the destination's
    // name.
    m_destinations[target] = destination;
    m_activeDestinations |= 1u << target;
    // Mask 0 matters as well: it clears the filter bits a former occupant may have left for this
    // slot.
    return SetFilter(kLogAllModules, useDefaults ? kLogDefaultMask : 0,
                     destination->Name().c_str());
}

// Filter bits of the emptied slot stay behind unless another destination moves into it; the active
// word masks them until AddDestination rewrites them.
void Logger::ReleaseSlot(uint32_t slot, bool moveIntoPrimary) {
    m_destinations[slot] = nullptr;
    m_activeDestinations &= ~(1u << slot);
    if (!moveIntoPrimary || slot != 0) return;
    // The primary slot takes assert reports: keep it filled while any
    // destination is left.
    for (uint32_t other = 1; other < kLogDestinationSlots; ++other) {
        if (m_destinations[other] == nullptr) continue;
        m_destinations[0] = std::move(m_destinations[other]);
        const uint32_t bit = 1u << other;
        // The filter bits must follow the moved destination. With bit 100, a word of 110 becomes
        // 011, as slot 2 was on and slot 0 now is; a word of 011 becomes 010, which drops the
        // removed destination's bit.
        auto moveBit = [bit](FilterRecord* record) {
            for (uint32_t& word : record->words) {
                word = (word & bit) != 0 ? (word & ~bit) | 1u : word & ~(bit | 1u);
            }
        };
        for (auto& entry : m_moduleFilters) moveBit(&entry.second);
        moveBit(&m_defaultFilter);
        // The vacated slot becomes inactive and slot 0, cleared above, active again.
        m_activeDestinations = (m_activeDestinations & ~bit) | 1u;
        return;
    }
}

void Logger::RemoveDestinationByName(const char* name) {
    const int32_t slot = FindSlot(name);
    if (slot >= 0) ReleaseSlot(static_cast<uint32_t>(slot), true);
}

void Logger::RemoveDestination(ILogDestination* destination) {
    if (destination == nullptr) return;
    // The name is a copy, because removal may release the last reference to the destination.
    const utf8string name = destination->GetName();
    RemoveDestinationByName(name.c_str());
}

void Logger::RemoveAllDestinations() {
    // Only the slots and the active word are reset; the filter records keep their bits.
    for (uint32_t slot = kLogDestinationSlots; slot-- > 0;) m_destinations[slot] = nullptr;
    m_activeDestinations = 0;
}

void Logger::GetDestinationNames(LogNameList* names) const {
    if (names == nullptr) return;
    for (const auto& destination : m_destinations) {
        if (destination != nullptr) names->push_back(destination->GetName());
    }
}

bool Logger::HasDestination(const char* name) const {
    return FindSlot(name) >= 0;
}

ILogDestination* Logger::GetPrimaryDestination() const {
    return m_destinations[0].Get();
}

void Logger::Flush() {
    for (const auto& destination : m_destinations) {
        if (destination != nullptr) destination->Flush();
    }
}

void Logger::AddDestinationType(const char* type, LogDestinationFactory factory) {
    // A type registered again gets the new factory, so the built-in ones can be replaced.
    if (type != nullptr && factory != nullptr) m_destinationTypes[type] = factory;
}

LogDestinationFactory Logger::FindDestinationType(const char* type) const {
    if (type == nullptr) return nullptr;
    auto found = m_destinationTypes.find(type);
    return found != m_destinationTypes.end() ? found->second : nullptr;
}

// ---- Configuration

uint16_t Logger::ParseModuleKey(const char* key) const {
    uint32_t number = 0;
    // Numbers go first: the key "0x10" means module 16 even if a module has that name.
    if (ParseWholeNumber(key, 0xFFFF, &number)) return static_cast<uint16_t>(number);
    return GetModuleID(key);
}

bool Logger::Configure(IConfigManager* configManager, ILogEnumSource* enumSource) {
    ConfigSection* root = configManager != nullptr ? configManager->GetRoot() : nullptr;
    if (root == nullptr) return false;
    const ConfigSection* log = root->FindSection(utf8string("Log"));
    // Comes before the filters, whose keys may be names from this enumeration. It also happens
    // without a "Log" section, using the default name.
    if (enumSource != nullptr) {
        utf8string enumName("tovLogIDs");
        if (log != nullptr) log->GetValue(utf8string("ModuleEnum"), enumName);
        SetModuleEnum(enumSource->FindEnum(enumName.c_str()));
    }
    if (log == nullptr) return false;
    ConfigureDestinations(log->FindSection(utf8string("Destinations")));
    ConfigureLevels(log->FindSection(utf8string("Levels")));
    if (const ConfigSection* filters = log->FindSection(utf8string("Filters"))) {
        // Values directly in this section apply to every destination, as the empty name selects
        // all slots. They go first so that the subsections, each named after a destination, can
        // refine them.
        ConfigureFilters(filters, "");
        for (auto it = filters->BeginSections(); it != filters->EndSections(); ++it) {
            ConfigureFilters(it->second.Get(), it->first.c_str());
        }
    }
    return true;
}

void Logger::ConfigureDestinations(const ConfigSection* section) {
    if (section == nullptr) return;
    for (auto it = section->BeginSections(); it != section->EndSections(); ++it) {
        const char* name = it->first.c_str();
        const ConfigSection* settings = it->second.Get();
        utf8string type;
        // A section without a type is skipped, and an existing destination of that name stays as
        // it is.
        if (!settings->GetValue(utf8string("Type"), type)) continue;
        // The slot is refilled below; moving another destination into the
        // primary slot meanwhile would reorder the table.
        const int32_t slot = FindSlot(name);
        if (slot >= 0) ReleaseSlot(static_cast<uint32_t>(slot), false);
        LogDestinationFactory factory = FindDestinationType(type.c_str());
        if (factory == nullptr) {
            // This entry goes through the process logger, which need not be the logger being
            // configured.
            TOV_LOG(kLogErr1, "Logger: destination \"%s\" has the unknown type \"%s\"", name,
                    type.c_str());
            continue;
        }
        // Holds a reference during the attempt, so a destination that is refused is released at
        // the end of this round.
        SmartPointer<ILogDestination> destination(factory(name, settings));
        const bool useDefaults = settings->IsTrue(utf8string("UseDefaults"), false);
        // A factory that answers null ends up here too, since AddDestination refuses null.
        if (!AddDestination(destination, useDefaults, true)) {
            TOV_LOG(kLogErr1, "Logger: destination \"%s\" could not be added", name);
        }
    }
}

void Logger::ConfigureLevels(const ConfigSection* section) {
    if (section == nullptr) return;
    for (auto it = section->BeginValues(); it != section->EndValues(); ++it) {
        // The value is parsed with the words known so far, so it can combine built-in words with
        // ones added earlier in this loop.
        AddFilterWord(ParseFilterValue(it->second->GetValue().c_str()), it->first.c_str());
    }
}

void Logger::ConfigureFilters(const ConfigSection* section, const char* destinationName) {
    // Entries for every module first: with every destination they drop the
    // module records, and per-module entries are meant to refine them.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = section->BeginValues(); it != section->EndValues(); ++it) {
            const uint16_t module = ParseModuleKey(it->first.c_str());
            // Pass 0 lets through only the entries for all modules, pass 1 only the others,
            // whatever order the section keeps them in.
            if ((module == kLogAllModules) != (pass == 0)) continue;
            const uint8_t mask = ParseFilterValue(it->second->GetValue().c_str());
            // Fails only for an unknown destination. That would repeat for every other entry of
            // the section, so one report is enough.
            if (!SetFilter(module, mask, destinationName)) {
                TOV_LOG(kLogErr1, "Logger: filter for the unknown destination \"%s\"",
                        destinationName);
                return;
            }
        }
    }
}

// ---- The process logger

namespace {

// Guards building and replacing the process logger; readers only load the pointer.
CriticalSection& ProcessLoggerLock() {
    // Built on first use, so code that logs during static initialisation already finds a working
    // lock.
    static CriticalSection s_lock;
    return s_lock;
}

std::atomic<Logger*> s_processLogger{nullptr};
// Set once the exit-time release ran: entries then go to standard error.
std::atomic<bool> s_processExiting{false};
// While this thread builds the logger, entries of the allocator go to standard error.
thread_local bool t_buildingLogger = false;

// Releases the process logger at exit unless the foundation's shutdown did;
// built after the logger's first allocation, so it runs before the memory
// manager's own exit-time teardown.
struct ExitRelease {
    ~ExitRelease() {
        DestroyLogger();
        s_processExiting.store(true);
    }
};

void ArmExitRelease() {
    // Constructed on the first call only; later calls do nothing. That moment also fixes the
    // destructor's place in the exit order.
    static ExitRelease s_release;
}

// Objects of a shut-down memory manager live in memory given back.
bool LoggerMemoryGone() {
    return MemoryManager::IsShutDown() || s_processExiting.load();
}

}  // namespace

Logger* GetLogger() {
    if (LoggerMemoryGone()) return nullptr;
    // Pairs with the release stores below: a thread that sees the pointer also sees the finished
    // logger behind it.
    Logger* logger = s_processLogger.load(std::memory_order_acquire);
    // While this thread is building, it gets null and does not enter the lock or start a second
    // logger.
    if (logger != nullptr || t_buildingLogger) return logger;
    ScopedLock lock(ProcessLoggerLock());
    // Another thread may have built the logger while this one waited for the lock.
    logger = s_processLogger.load(std::memory_order_acquire);
    if (logger != nullptr) return logger;
    t_buildingLogger = true;
    logger = new Logger();
    // The reference of the process pointer itself, given back by SetLogger or DestroyLogger.
    logger->IncRefCount();
    SmartPointer<ILogDestination> console(new PrintDestination("default", PrintSettings()));
    logger->AddDestination(console, true, false);
    // Published only once its destination is in place, so no other thread finds a logger without
    // an output.
    s_processLogger.store(logger, std::memory_order_release);
    t_buildingLogger = false;
    ArmExitRelease();
    return logger;
}

void SetLogger(Logger* logger) {
    if (LoggerMemoryGone()) return;
    ScopedLock lock(ProcessLoggerLock());
    Logger* old = s_processLogger.load(std::memory_order_acquire);
    // Setting the current logger again changes no reference count.
    if (logger == old) return;
    void* asLogger = nullptr;
    // The settings carry over only when the old object answers to this class, so module ids
    // already handed out keep their names.
    if (logger != nullptr && old != nullptr && old->QueryInterface(Logger::kClassID, &asLogger)) {
        logger->CopySettingsFrom(static_cast<Logger*>(asLogger));
    }
    // The new logger is counted and published before the old one is let go, so the pointer does
    // not refer to a released object. After null, the next GetLogger builds a default logger.
    if (logger != nullptr) logger->IncRefCount();
    s_processLogger.store(logger, std::memory_order_release);
    if (old != nullptr) old->DecRefCount();
    ArmExitRelease();
}

void DestroyLogger() {
    ScopedLock lock(ProcessLoggerLock());
    // The exchange leaves null behind, so a second call, such as the one at exit after an explicit
    // shutdown, finds nothing to release.
    Logger* old = s_processLogger.exchange(nullptr);
    // After the memory manager's shutdown the logger's memory is gone with it.
    if (old != nullptr && !MemoryManager::IsShutDown()) old->DecRefCount();
}

}  // namespace tov

// The logger's routing: levels, module and destination filters, filter
// expressions, module ids and the destination table.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "tov/Log/Log.h"
#include "tov/Log/Logger.h"

namespace {

using logtest::kFixedStamp;
using logtest::Sink;
using tov::SmartPointer;

// Drives a Logger directly and checks which entries reach which destination, and how names, ids,
// slots and assert reports are handled. A test adds one or more Sinks, sets filters by destination
// name, logs through LogOne and compares a sink's text with lines built by Line. A filter mask has
// one bit per level, so 0x7F passes levels 0 to 6. SetFilter needs the destination to be in the
// table already, which is why destinations are added first. Registered module ids come from a
// counter shared by all loggers of the process, so tests compare them with one another and not
// with fixed numbers.
class LoggerRouting : public logtest::FixedClockTest {
protected:
    // Logs level `level` of `module` with the text "m<module>:<level>".
    void LogOne(uint16_t module, uint8_t level) {
        const std::string text = "m" + std::to_string(module) + ":" + std::to_string(level);
        logger->Log(module, level, "src.cpp", 7, text.c_str());
    }
    // File and line are empty although LogOne passes "src.cpp" and 7, because a Sink leaves file
    // info off for messages unless told otherwise.
    static std::string Line(const char* level, const char* module, const std::string& text) {
        return std::string(kFixedStamp) + "|" + level + "|" + module + "|||" + text + "|\n";
    }

    SmartPointer<tov::Logger> logger{new tov::Logger()};
};

TEST_F(LoggerRouting, DefaultsReachLevelsZeroToSixOfEveryModuleButNotSevenOrAbove) {
    Sink sink("one");
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    std::string expected;
    for (uint16_t module : {uint16_t{3}, tov::kLogModuleUnknown}) {
        // Runs two levels past the default mask: 7 has a bit that 0x7F leaves clear, and 8 has no
        // bit at all in a one-byte mask.
        for (uint8_t level = 0; level <= 8; ++level) LogOne(module, level);
        const std::string name = std::to_string(module);
        const char* levels[] = {"Err0", "Err1", "Err2", "Err3", "Lvl0", "Lvl1", "Lvl2"};
        for (int level = 0; level < 7; ++level) {
            expected += Line(levels[level], name.c_str(), "m" + name + ":" + std::to_string(level));
        }
    }
    EXPECT_EQ(sink.Text(), expected);
    EXPECT_TRUE(logger->IsLevelEnabled(3, tov::kLogLvl2));
    EXPECT_FALSE(logger->IsLevelEnabled(3, tov::kLogLvl3));
    EXPECT_FALSE(logger->IsLevelEnabled(3, 8));
}

TEST_F(LoggerRouting, WithoutDefaultsADestinationReceivesNothingUntilAFilterNamesIt) {
    Sink sink("quiet");
    ASSERT_TRUE(logger->AddDestination(sink.destination, false, false));
    LogOne(5, tov::kLogErr0);
    EXPECT_EQ(sink.Text(), "");
    // With no destination accepting the level, the logger reports it as disabled, so a caller can
    // find out before it builds a text.
    EXPECT_FALSE(logger->IsLevelEnabled(5, tov::kLogErr0));
    ASSERT_TRUE(logger->SetFilter(5, 0x01, "quiet"));
    LogOne(5, tov::kLogErr0);
    // Module 6 has no filter of its own and stays under the empty default, so naming module 5 must
    // not open the destination for it.
    LogOne(6, tov::kLogErr0);
    EXPECT_EQ(sink.Text(), Line("Err0", "5", "m5:0"));
}

TEST_F(LoggerRouting, AModuleFilterRefinesTheDefaultForThatModuleOnly) {
    Sink sink("default");
    ASSERT_TRUE(logger->AddDestination(sink.destination, false, false));
    ASSERT_TRUE(logger->SetDefaultFilter("default"));
    // 0x21 is bits 0 and 5, Err0 and Lvl1. Module 42 therefore loses its Err1 entry, while module
    // 7 passes all three levels under the default 0x7F: five lines from six calls.
    ASSERT_TRUE(logger->SetFilter(42, 0x21, "default"));
    EXPECT_EQ(logger->GetDestinationFilter(42, "default"), 0x21);
    EXPECT_EQ(logger->GetDestinationFilter(7, "default"), 0x7F);
    for (uint8_t level : {tov::kLogErr0, tov::kLogErr1, tov::kLogLvl1}) {
        LogOne(42, level);
        LogOne(7, level);
    }
    EXPECT_EQ(sink.Text(), Line("Err0", "42", "m42:0") + Line("Err0", "7", "m7:0") +
                               Line("Err1", "7", "m7:1") + Line("Lvl1", "42", "m42:5") +
                               Line("Lvl1", "7", "m7:5"));
}

// Each case: filters set in order on two destinations "a" and "b" (both added
// without defaults), then the masks each receives for modules 1 and 2.
struct FilterCase {
    const char* name;
    // Module, mask and destination name, applied in this order. Module 0 stands for every module,
    // and an empty or null name for every destination.
    std::vector<std::tuple<uint16_t, uint8_t, const char*>> filters;
    uint8_t a1, a2, b1, b2;
};

// Test names and failure messages show the case by its name.
void PrintTo(const FilterCase& c, std::ostream* out) {
    *out << c.name;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, SetsExactlyTheMaskForTheNamedSlots) {
    const FilterCase& c = GetParam();
    SmartPointer<tov::Logger> logger(new tov::Logger());
    Sink a("a");
    Sink b("b");
    ASSERT_TRUE(logger->AddDestination(a.destination, false, false));
    ASSERT_TRUE(logger->AddDestination(b.destination, false, false));
    // The order matters: a filter for every module also overwrites what an earlier one set for a
    // single module.
    for (const auto& [module, mask, destination] : c.filters) {
        EXPECT_TRUE(logger->SetFilter(module, mask, destination));
    }
    EXPECT_EQ(logger->GetDestinationFilter(1, "a"), c.a1);
    EXPECT_EQ(logger->GetDestinationFilter(2, "a"), c.a2);
    EXPECT_EQ(logger->GetDestinationFilter(1, "b"), c.b1);
    EXPECT_EQ(logger->GetDestinationFilter(2, "b"), c.b2);
}

// In ModuleRecordCopiesDefault, module 1 gets its own record filled with 0x03 for both
// destinations, and then just the entry for "a" becomes 0x30; "b" keeps 0x03. In
// OneSlotReachesModuleRecords, 0x80 replaces the 0x30 held for module 1 and also becomes the
// default that module 2 falls back to. In MaskReplacesEarlierMask the result is 0x0F, not 0xFF,
// because masks are not joined across calls.
INSTANTIATE_TEST_SUITE_P(
    Logger, FilterTable,
    ::testing::Values(
        FilterCase{"AllModulesAllSlots", {{0, 0x0F, ""}}, 0x0F, 0x0F, 0x0F, 0x0F},
        FilterCase{"AllModulesOneSlot", {{0, 0x0F, "b"}}, 0, 0, 0x0F, 0x0F},
        // A module's first record starts as a copy of the default.
        FilterCase{
            "ModuleRecordCopiesDefault", {{0, 0x03, ""}, {1, 0x30, "a"}}, 0x30, 0x03, 0x03, 0x03},
        // One slot for every module reaches existing module records too.
        FilterCase{
            "OneSlotReachesModuleRecords", {{1, 0x30, "a"}, {0, 0x80, "a"}}, 0x80, 0x80, 0, 0},
        // Every slot for every module drops the module records.
        FilterCase{"AllSlotsDropModuleRecords",
                   {{1, 0x30, "a"}, {2, 0x01, "b"}, {0, 0xFF, ""}},
                   0xFF,
                   0xFF,
                   0xFF,
                   0xFF},
        FilterCase{"NullNameIsEverySlot", {{2, 0x44, nullptr}}, 0, 0x44, 0, 0x44},
        FilterCase{"MaskReplacesEarlierMask", {{1, 0xF0, "a"}, {1, 0x0F, "a"}}, 0x0F, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerRouting, UnknownDestinationNamesChangeNothing) {
    Sink sink("known");
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    EXPECT_FALSE(logger->SetFilter(0, 0xFF, "unknown"));
    EXPECT_FALSE(logger->SetFilter(9, 0xFF, "unknown"));
    EXPECT_EQ(logger->ClearDestinationFilters("unknown"), -1);
    EXPECT_EQ(logger->GetDestinationFilter(9, "known"), 0x7F);
    // An unknown destination reads as 0, the same as a silent one, so the mask alone cannot tell
    // the two apart.
    EXPECT_EQ(logger->GetDestinationFilter(9, "unknown"), 0);
    EXPECT_EQ(logger->ClearDestinationFilters("known"), 0);
    EXPECT_EQ(logger->GetDestinationFilter(9, "known"), 0);
    EXPECT_FALSE(logger->IsLevelEnabled(9, tov::kLogErr0));
}

TEST_F(LoggerRouting, ResetFiltersSilencesEveryDestination) {
    Sink sink("one");
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    // Gives module 4 a record of its own, so the reset has to clear that as well as the default
    // that module 5 uses.
    ASSERT_TRUE(logger->SetFilter(4, 0xFF, "one"));
    logger->ResetFilters();
    LogOne(4, tov::kLogErr0);
    LogOne(5, tov::kLogErr0);
    EXPECT_EQ(sink.Text(), "");
}

TEST(LoggerNames, LevelsAndErrorLevels) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    const char* names[] = {"Err0", "Err1", "Err2", "Err3", "Lvl0", "Lvl1", "Lvl2", "Lvl3"};
    for (uint8_t level = 0; level < 8; ++level) {
        EXPECT_STREQ(logger->GetLevelName(level), names[level]);
        EXPECT_EQ(logger->IsErrorLevel(level), level < 4);
    }
    // Levels without a name still give a printable text and not null, up to the largest value that
    // fits the type.
    EXPECT_STREQ(logger->GetLevelName(8), "Unknown");
    EXPECT_STREQ(logger->GetLevelName(255), "Unknown");
}

struct ParseCase {
    const char* text;
    uint8_t mask;
};

// Words are split at '|', blanks around them are dropped and their bits are joined. Case counts,
// so "err0" is not a word, and a blank inside a word is not skipped, so "Upto Err1" is none
// either. Words that are not recognised add nothing and do not spoil the others: "Bogus|Err2"
// still gives 0x04.
TEST(LoggerFilterWords, ParseFilterValueJoinsWordsAndNumbers) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    // 0x41 is bits 0 and 6, so "Mine|Err1" must give 0x41 | 0x02 = 0x43.
    logger->AddFilterWord(0x41, "Mine");
    // The Upto words stay within their own half of the mask: UptoErr2 is 0x07 and UptoLvl1 is
    // 0x30, together 0x37. Numbers follow the C prefixes, so "010" is octal 8. A number outside 0
    // to 255 counts as 0 and is not cut down to a byte, which for "-1" would have given 0xFF.
    const ParseCase cases[] = {
        {"Err0|Lvl1", 0x21},
        {" Err0 |\tLvl1\r\n", 0x21},
        {"UptoErr2|UptoLvl1", 0x37},
        {"UPTO_ERR3", 0x0F},
        {"UPTO_LVL3", 0xF0},
        {"All", 0xFF},
        {"None|Err3", 0x08},
        {"0x30", 0x30},
        {"010", 0x08},
        {"12", 12},
        {"3|Lvl3", 0x83},
        {"255", 0xFF},
        {"256", 0},
        {"-1", 0},
        {"0x", 0},
        {"Bogus|Err2", 0x04},
        {"err0", 0},
        {"", 0},
        {"||", 0},
        {"Mine|Err1", 0x43},
        {"Upto Err1", 0},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(logger->ParseFilterValue(c.text), c.mask) << '"' << c.text << '"';
    }
    // A word added under an existing name replaces it.
    logger->AddFilterWord(0x02, "All");
    EXPECT_EQ(logger->ParseFilterValue("All"), 0x02);
}

TEST(LoggerFilterWords, TheBuiltInWordsAreListedInOrder) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    tov::LogNameList words;
    logger->GetFilterWords(&words);
    std::vector<std::string> names(words.begin(), words.end());
    // The order is by character code, which puts "UPTO_" before "Upto". A new built-in word has to
    // be entered here at its sorted place.
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "All",       "Err0",      "Err1",      "Err2",      "Err3",      "Lvl0",
                  "Lvl1",      "Lvl2",      "Lvl3",      "None",      "UPTO_ERR1", "UPTO_ERR2",
                  "UPTO_ERR3", "UPTO_LVL1", "UPTO_LVL2", "UPTO_LVL3", "UptoErr1",  "UptoErr2",
                  "UptoErr3",  "UptoLvl1",  "UptoLvl2",  "UptoLvl3"}));
}

TEST(LoggerModules, RegisteredNamesKeepTheirIdsAndIdsAreNeverReused) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    // If A gets id n, B gets n + 1. "Taken" is then put on n + 2 by hand, so C moves on to n + 3,
    // and D and E get n + 4 and n + 5 although they come from different loggers.
    const uint16_t a = logger->RegisterModule("A");
    const uint16_t b = logger->RegisterModule("B");
    EXPECT_GE(a, tov::kLogFirstRegisteredModule);
    EXPECT_EQ(b, a + 1);
    // Registering a name again finds the earlier id and does not advance the counter.
    EXPECT_EQ(logger->RegisterModule("A"), a);
    EXPECT_EQ(logger->RegisterModule(nullptr), tov::kLogModuleUnknown);
    EXPECT_EQ(logger->GetModuleID("B"), b);
    EXPECT_EQ(logger->GetModuleName(a), "A");

    // An id already named by hand is passed over.
    ASSERT_TRUE(logger->AddModuleName(b + 1, "Taken"));
    EXPECT_EQ(logger->RegisterModule("C"), b + 2);
    // The counter is the process's: another logger does not hand out b + 3 twice.
    SmartPointer<tov::Logger> other(new tov::Logger());
    EXPECT_EQ(other->RegisterModule("D"), b + 3);
    EXPECT_EQ(logger->RegisterModule("E"), b + 4);
}

TEST(LoggerModules, NamesOfUnknownIdsAreDecimalAndUnknownNamesHaveNoId) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    EXPECT_EQ(logger->GetModuleName(7), "7");
    // The id for unknown modules is the largest 16-bit value, and like any other id without a name
    // it is shown as its number.
    EXPECT_EQ(logger->GetModuleName(tov::kLogModuleUnknown), "65535");
    EXPECT_EQ(logger->GetModuleID("Nobody"), tov::kLogModuleUnknown);
    EXPECT_EQ(logger->GetModuleID(nullptr), tov::kLogModuleUnknown);
    // The first id in id order wins when two ids share a name.
    ASSERT_TRUE(logger->AddModuleName(20, "Twice"));
    ASSERT_TRUE(logger->AddModuleName(10, "Twice"));
    EXPECT_EQ(logger->GetModuleID("Twice"), 10);
    tov::LogModuleNameMap names;
    logger->GetModuleNames(&names);
    // Both ids keep the shared name. Asking for the name of id 7 above has not added an entry for
    // it.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names[20], "Twice");
}

// A table of module names of the kind the enumeration library provides.
class TestModuleEnum : public tov::ILogModuleEnum {
public:
    TestModuleEnum(uint32_t typeCode, std::map<std::string, uint64_t> items)
        : m_typeCode(typeCode), m_items(std::move(items)) {}
    void IncRefCount() override { ++refCount; }
    // Deletes the object with its last reference, so it has to be created with new.
    void DecRefCount() override {
        if (--refCount == 0) delete this;
    }
    uint32_t GetTypeCode() const override { return m_typeCode; }
    bool FindValue(const char* name, uint64_t* value) const override {
        auto found = m_items.find(name);
        if (found == m_items.end()) return false;
        *value = found->second;
        return true;
    }
    bool FindName(uint64_t value, tov::utf8string* name) const override {
        // Searches the items in name order, so if two names shared a value the alphabetically
        // first would be returned.
        for (const auto& [itemName, itemValue] : m_items) {
            if (itemValue == value) {
                *name = itemName.c_str();
                return true;
            }
        }
        return false;
    }
    // Starts at zero, so whoever creates the table has to take the first reference.
    int refCount = 0;

private:
    uint32_t m_typeCode;
    std::map<std::string, uint64_t> m_items;
};

TEST_F(LoggerRouting, AModuleEnumerationComesBeforeTheLoggersOwnNames) {
    ASSERT_TRUE(logger->AddModuleName(3, "Own"));
    auto* table = new TestModuleEnum(tov::kEnumStorageUInt16, {{"Audio", 3}, {"Input", 4}});
    // The test's own reference keeps the table alive after the logger drops it, so that the count
    // can still be read.
    table->IncRefCount();
    logger->SetModuleEnum(table);
    // One reference is the test's and one the logger's.
    EXPECT_EQ(table->refCount, 2);
    EXPECT_EQ(logger->GetModuleName(3), "Audio");
    EXPECT_EQ(logger->GetModuleID("Input"), 4);
    // Id 3 now has two names. Looked up by id the table's "Audio" wins, but "Own" still leads to
    // 3, because the table does not know that name.
    EXPECT_EQ(logger->GetModuleID("Own"), 3);
    // A name can be added if neither its id nor the name itself is in the table: id 4 is taken
    // here, and "Input" in the next call. Id 9 with "Fresh" clashes with neither.
    EXPECT_FALSE(logger->AddModuleName(4, "Fresh"));
    EXPECT_FALSE(logger->AddModuleName(9, "Input"));
    EXPECT_TRUE(logger->AddModuleName(9, "Fresh"));
    // A name known to the table gets the table's id, and no new one is handed out.
    EXPECT_EQ(logger->RegisterModule("Input"), 4);

    Sink sink("s");
    ASSERT_TRUE(logger->AddDestination(sink.destination, true, false));
    logger->Log(3, tov::kLogErr1, "f", 1, "x");
    EXPECT_EQ(sink.Text(), std::string(kFixedStamp) + "|Err1|Audio|||x|\n");

    // Null keeps the table; a table of another storage type drops it.
    logger->SetModuleEnum(nullptr);
    EXPECT_EQ(logger->GetModuleName(3), "Audio");
    auto* wide = new TestModuleEnum(0xF0000008, {{"Wide", 3}});
    wide->IncRefCount();
    logger->SetModuleEnum(wide);
    // The logger has released the old table without taking the new one, so each is down to the
    // test's reference.
    EXPECT_EQ(table->refCount, 1);
    EXPECT_EQ(wide->refCount, 1);
    // With the table gone, the logger's own name for id 3 shows through again.
    EXPECT_EQ(logger->GetModuleName(3), "Own");
    wide->DecRefCount();
    table->DecRefCount();
}

// Adds nothing to the base fixture; it gives the tests of the destination table a suite of their
// own.
class LoggerDestinations : public LoggerRouting {};

TEST_F(LoggerDestinations, ANameInUseIsRefusedUnlessReplacing) {
    Sink first("default");
    Sink second("default");
    ASSERT_TRUE(logger->AddDestination(first.destination, true, false));
    EXPECT_FALSE(logger->AddDestination(second.destination, true, false));
    EXPECT_EQ(logger->GetPrimaryDestination(), first.destination.Get());
    // A refused destination is not kept: the sink holds the one remaining reference.
    EXPECT_EQ(second.destination->GetRefCount(), 1);

    ASSERT_TRUE(logger->AddDestination(second.destination, false, true));
    EXPECT_EQ(logger->GetPrimaryDestination(), second.destination.Get());
    EXPECT_EQ(first.destination->GetRefCount(), 1);
    // The result has one bit per slot. Just bit 0 is set, so the replacement took over the slot of
    // the first destination and did not get a new one.
    EXPECT_EQ(logger->GetActiveDestinations(), 1u);
    // Replaced without defaults: the slot's filters were set to nothing.
    EXPECT_EQ(logger->GetDestinationFilter(0, "default"), 0);
    EXPECT_FALSE(logger->AddDestination(nullptr, true, true));
}

// Stands for a destination that cannot start up; everything but Open is inherited.
class RefusingDestination : public tov::PrintDestination {
public:
    RefusingDestination() : PrintDestination("refuses", tov::PrintSettings()) {}
    bool Open() override { return false; }
};

TEST_F(LoggerDestinations, ARefusedOpenAndAFullTableFail) {
    SmartPointer<tov::ILogDestination> refusing(new RefusingDestination());
    EXPECT_FALSE(logger->AddDestination(refusing, true, false));
    // The failed Open must not leave the slot marked as used.
    EXPECT_EQ(logger->GetActiveDestinations(), 0u);

    // Keeps a reference to every destination, so the last check can tell whether the logger
    // released its own.
    std::vector<SmartPointer<tov::ILogDestination>> held;
    for (uint32_t slot = 0; slot < tov::kLogDestinationSlots; ++slot) {
        const std::string name = "d" + std::to_string(slot);
        held.emplace_back(new tov::DebugOutDestination(name.c_str(), tov::PrintSettings()));
        ASSERT_TRUE(logger->AddDestination(held.back(), true, false));
    }
    // The 32 slots are filled from 0 upwards, so all 32 bits are set and "d31" sits in slot 31.
    EXPECT_EQ(logger->GetActiveDestinations(), 0xFFFFFFFFu);
    SmartPointer<tov::ILogDestination> extra(
        new tov::DebugOutDestination("extra", tov::PrintSettings()));
    EXPECT_FALSE(logger->AddDestination(extra, true, false));
    EXPECT_FALSE(logger->HasDestination("extra"));
    // Replacing still works with a full table.
    SmartPointer<tov::ILogDestination> again(
        new tov::DebugOutDestination("d31", tov::PrintSettings()));
    EXPECT_TRUE(logger->AddDestination(again, true, true));
    EXPECT_EQ(logger->GetDestination(31), again.Get());

    logger->RemoveAllDestinations();
    EXPECT_EQ(logger->GetActiveDestinations(), 0u);
    EXPECT_EQ(held[0]->GetRefCount(), 1);
}

// The four sinks take slots 0 to 3. Once "b" and then "a" are gone, "c" moves from slot 2 to slot
// 0 while "d" stays in slot 3, which leaves bits 0 and 3: 0b1001.
TEST_F(LoggerDestinations, RemovingThePrimaryMovesTheLowestOtherIntoSlotZero) {
    Sink a("a");
    Sink b("b");
    Sink c("c");
    Sink d("d");
    for (Sink* sink : {&a, &b, &c, &d}) {
        ASSERT_TRUE(logger->AddDestination(sink->destination, false, false));
    }
    logger->RemoveDestinationByName("b");  // slot 1 free: the lowest other is c
    // The masks all differ, so the checks after the move can tell whose filters ended up in slot
    // 0. Module 8 gets a record of its own, to see that such records move too.
    ASSERT_TRUE(logger->SetFilter(0, 0x01, "a"));
    ASSERT_TRUE(logger->SetFilter(0, 0x02, "c"));
    ASSERT_TRUE(logger->SetFilter(8, 0x04, "c"));
    ASSERT_TRUE(logger->SetFilter(0, 0x08, "d"));

    logger->RemoveDestination(a.destination);
    EXPECT_EQ(logger->GetPrimaryDestination(), c.destination.Get());
    EXPECT_EQ(logger->GetDestination(2), nullptr);
    EXPECT_EQ(logger->GetActiveDestinations(), 0b1001u);
    // Slot 0 must now carry the 0x02 of "c" and not the 0x01 that "a" left behind.
    EXPECT_EQ(logger->GetDestinationFilter(1, "c"), 0x02);
    EXPECT_EQ(logger->GetDestinationFilter(8, "c"), 0x04);
    EXPECT_EQ(logger->GetDestinationFilter(1, "d"), 0x08);
    tov::LogNameList names;
    logger->GetDestinationNames(&names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"c", "d"}));

    // Err2 is bit 2, which "c" takes for module 8 alone. Err1 of module 1 matches its 0x02, and
    // Err3 matches the 0x08 of "d".
    LogOne(8, tov::kLogErr2);
    LogOne(1, tov::kLogErr1);
    LogOne(1, tov::kLogErr3);
    EXPECT_EQ(c.Text(), Line("Err2", "8", "m8:2") + Line("Err1", "1", "m1:1"));
    EXPECT_EQ(d.Text(), Line("Err3", "1", "m1:3"));
    EXPECT_EQ(a.Text(), "");

    // Removing another slot moves nothing; removing the last empties the table.
    logger->RemoveDestinationByName("d");
    logger->RemoveDestinationByName("c");
    // Removing a name that is not in the table has no effect.
    logger->RemoveDestinationByName("nobody");
    EXPECT_EQ(logger->GetPrimaryDestination(), nullptr);
    EXPECT_EQ(logger->GetActiveDestinations(), 0u);
}

// ---- Assert reports

class LoggerAsserts : public LoggerRouting {
protected:
    // The start of a decorated report: it is entered as level Err0 of a module called "Assert".
    // The body and the closing "|" and line break are left to the caller.
    static std::string Header(const char* file, int line) {
        return std::string(kFixedStamp) + "|Err0|Assert|" + file + "|" + std::to_string(line) + "|";
    }
};

TEST_F(LoggerAsserts, ReportsGoToThePrimaryDestinationWhateverTheFilters) {
    Sink primary("primary", true, false, true);
    Sink other("other");
    // The first destination added is the primary one. Without defaults its mask is 0 and it would
    // drop an ordinary Err0 entry, while "other" would take one; the report does the opposite in
    // both cases.
    ASSERT_TRUE(logger->AddDestination(primary.destination, false, false));
    ASSERT_TRUE(logger->AddDestination(other.destination, true, false));
    const char* predicate = "count > 0";
    logger->AssertMessage("a.cpp", 12, nullptr, predicate, "no items", "frame0\nframe1");
    EXPECT_EQ(primary.Text(), Header("a.cpp", 12) +
                                  "Predicate: count > 0\nMessage: no items"
                                  "\nStack Trace:\nframe0\nframe1|\n");
    EXPECT_EQ(other.Text(), "");
}

TEST_F(LoggerAsserts, TheReportsPartsDependOnWhatTheCallerGives) {
    const char* predicate = "ready";
    // A string object has storage of its own, so its address is sure to differ from the
    // predicate's. Two equal literals could share one address, and the case would then test
    // nothing.
    const std::string equalText = "ready";
    struct Case {
        const char* function;
        const char* message;
        const char* trace;
        // Passed to SetStackTraces. The last two cases differ in this alone: with it off, the
        // trace that was given is left out.
        bool traces;
        // The text between the header and the closing "|". When a function is given, the body
        // starts with a line break.
        std::string body;
    } cases[] = {
        // The predicate itself as the message, or no message: no predicate line.
        {nullptr, predicate, nullptr, true, "ready"},
        {nullptr, nullptr, nullptr, true, "ready"},
        // Equal text in another object still gets the predicate line.
        {nullptr, equalText.c_str(), nullptr, true, "Predicate: ready\nMessage: ready"},
        {"Load", predicate, nullptr, true, "\nFunction:Load\nready"},
        {nullptr, predicate, "t0", true, "ready\nStack Trace:\nt0"},
        {nullptr, predicate, "t0", false, "ready"},
    };
    for (const Case& c : cases) {
        // A new sink and logger for every case, so the text read back is that of one report and
        // the stack trace setting does not carry over.
        Sink primary("primary", true, false, false);
        SmartPointer<tov::Logger> reporter(new tov::Logger());
        ASSERT_TRUE(reporter->AddDestination(primary.destination, true, false));
        reporter->SetStackTraces(c.traces);
        reporter->AssertMessage("b.cpp", 3, c.function, predicate, c.message, c.trace);
        // FileInfoWithAssert off: the header has no file part.
        EXPECT_EQ(primary.Text(), std::string(kFixedStamp) + "|Err0|Assert|||" + c.body + "|\n")
            << c.body;
    }
}

TEST_F(LoggerAsserts, WithoutAPrimaryDestinationTheReportGoesToStandardError) {
    const char* predicate = "ok";
    // The fixture's logger has no destination yet, so both reports below take the fallback, which
    // writes neither a stamp nor the file and line.
    testing::internal::CaptureStderr();
    logger->AssertMessage("c.cpp", 1, nullptr, predicate, "broken", "t0\nt1");
    logger->SetStackTraces(false);
    // A null message is replaced by the predicate, "ok", and the trace is left out because it was
    // switched off just before.
    logger->AssertMessage("c.cpp", 1, nullptr, predicate, nullptr, "t0");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nLogger Assert: broken\nStack Trace:\nt0\nt1\n\nLogger Assert: ok\n");
}

}  // namespace

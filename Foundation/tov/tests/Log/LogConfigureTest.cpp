// Configuring the logger from the "Log" section of a configuration read from
// generated files: destinations, filter words and filters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "LogTestSupport.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Files/PathHooks.h"
#include "tov/Log/FileDestination.h"

namespace {

using tov::SmartPointer;

using logtest::LogFolderHook;

// Feeds the logger a Config.ini written into a temporary folder and checks the destinations,
// filters and module names that come out of it. The fixture first points the log folder hook at
// that folder; a test then turns text into a ConfigManager with Manager, passes it to
// Logger::Configure and reads the outcome back through the logger's getters. Several tests share
// kConfiguration, so changing one of its sections changes what they must expect. The last test
// adds a stub source of enumerations, through which filter keys are resolved to module ids.
class LogConfigure : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The hook hands out this string unchanged, so the separator at its end has to be supplied
        // here.
        logtest::g_logFolder = m_windows + "\\";
        tov::InstallPathHooks(&LogFolderHook, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TempFolderTest::TearDown();
    }

    // Rewrites the same Config.ini on every call, so a second call in one test replaces the text
    // of the first. The first argument stands for the program name; later ones are settings in the
    // form Section.Key=value.
    SmartPointer<tov::ConfigManager> Manager(const std::string& text,
                                             std::vector<const char*> arguments = {"game"}) {
        WriteNative("Config.ini", text);
        const std::string file = Windows("Config.ini");
        return new tov::ConfigManager(file.c_str(), static_cast<int32_t>(arguments.size()),
                                      arguments.data(), false);
    }
    std::vector<std::string> Names() const {
        tov::LogNameList names;
        logger->GetDestinationNames(&names);
        return std::vector<std::string>(names.begin(), names.end());
    }

    SmartPointer<tov::Logger> logger{new tov::Logger()};
};

// Filter values here are joined level bits: Loud is 0x01 | 0x02 = 0x03, UptoLvl1 is 0x10 | 0x20 =
// 0x30 and Lvl3 is 0x80. Ghost names no module and Nobody names no destination, so both show how
// an unresolved name is treated without making Configure fail.
const char* const kConfiguration =
    "[Log.Destinations.Main]\n"
    "Type = File\n"
    "FileName = game.log\n"
    "FileMode = FileAppend\n"
    "FileInfoWithMsg = true\n"
    "UseDefaults = 1\n"
    "[Log.Destinations.Console]\n"
    "Type = Printf\n"
    "Decorate = TRUE\n"
    "[Log.Destinations.Silent]\n"
    "Type = DebugOut\n"
    "FileInfoWithAssert = false\n"
    "[Log.Destinations.Untyped]\n"
    "FileName = untyped.log\n"
    "[Log.Destinations.Odd]\n"
    "Type = Bogus\n"
    "[Log.Levels]\n"
    "Loud = Err0|Err1\n"
    "[Log.Filters]\n"
    // "01" (module 1) sorts before "0x0" (every module), yet refines it.
    "01 = All\n"
    "0x0 = Loud\n"
    "Net = UptoLvl1\n"
    "Ghost = Lvl3\n"
    "[Log.Filters.Console]\n"
    "0 = Lvl0\n"
    "[Log.Filters.Nobody]\n"
    "0 = All\n";

TEST_F(LogConfigure, BuildsTheDestinationsOfTheLogSection) {
    WriteNative("game.log", "earlier\n");
    auto manager = Manager(kConfiguration);
    ASSERT_TRUE(logger->Configure(manager, nullptr));

    // Sub-sections in name order; without a type or with an unknown one, none.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Console", "Main", "Silent"}));
    auto* console = tov::QueryInterfaceAs<tov::PrintDestination>(logger->GetDestination(0));
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->GetClassID(), tov::PrintDestination::kClassID);
    // Decorate is written in capitals in the section. The two settings checked after it are absent
    // there, so they show the defaults.
    EXPECT_TRUE(console->GetSettings().decorate);
    EXPECT_FALSE(console->GetSettings().fileInfoWithMsg);
    EXPECT_TRUE(console->GetSettings().fileInfoWithAssert);

    auto* file = tov::QueryInterfaceAs<tov::FileDestination>(logger->GetDestination(1));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsFileOpen());
    EXPECT_EQ(file->GetPath().c_str(), Windows("game.log"));
    EXPECT_EQ(file->GetSettings().fileMode, tov::kLogFileAppend);
    EXPECT_TRUE(file->GetSettings().fileInfoWithMsg);
    EXPECT_TRUE(file->GetSettings().fileInfoWithAssert);
    EXPECT_FALSE(file->GetSettings().flushOnWrite);

    auto* silent = tov::QueryInterfaceAs<tov::DebugOutDestination>(logger->GetDestination(2));
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(silent->GetSettings().fileInfoWithAssert);

    // The file destination writes its decorated entries after what was there.
    const tov::LogClock previous = tov::SetLogClock(&logtest::FixedClock);
    logger->Log(1, tov::kLogErr0, "w.cpp", 3, "configured");
    tov::SetLogClock(previous);
    // FlushOnWrite is off for this destination, so the entry may still be buffered; without this
    // call the read below could miss it.
    logger->Flush();
    EXPECT_EQ(ReadNative("game.log"),
              std::string("earlier\n") + logtest::kFixedStamp + "|Err0|1|w.cpp|3|configured|\n");
}

TEST_F(LogConfigure, AppliesWordsAndFiltersEveryModuleFirst) {
    // The name has to be registered before Configure, because the key "Net" is turned into an id
    // while the section is applied. Otherwise it would end up like "Ghost", whose mask goes to
    // kLogModuleUnknown.
    const uint16_t net = logger->RegisterModule("Net");
    auto manager = Manager(kConfiguration);
    ASSERT_TRUE(logger->Configure(manager, nullptr));
    EXPECT_EQ(logger->ParseFilterValue("Loud"), 0x03);

    // A module's own entry replaces the mask for every module and is not joined with it: Net gets
    // 0x30, not 0x33. On Console the later "0 = Lvl0" also overrides the records of module 1 and
    // Net, which leaves 0x10 everywhere.
    struct Expected {
        uint16_t module;
        const char* destination;
        uint8_t mask;
    } expected[] = {
        {7, "Main", 0x03},
        {1, "Main", 0xFF},
        {net, "Main", 0x30},
        {7, "Silent", 0x03},
        {1, "Silent", 0xFF},
        {tov::kLogModuleUnknown, "Main", 0x80},
        // The destination's own sub-section comes after the shared entries.
        {7, "Console", 0x10},
        {1, "Console", 0x10},
        {net, "Console", 0x10},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(logger->GetDestinationFilter(e.module, e.destination), e.mask)
            << e.module << " " << e.destination;
    }
}

TEST_F(LogConfigure, ConfiguringAgainReplacesDestinationsInTheirSlots) {
    auto manager = Manager(kConfiguration);
    ASSERT_TRUE(logger->Configure(manager, nullptr));
    // Holding a reference keeps the first object alive after it is replaced, so the new one cannot
    // be given the same address and the comparison below means something.
    SmartPointer<tov::ILogDestination> firstMain = logger->GetDestination(1);
    ASSERT_TRUE(logger->Configure(manager, nullptr));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Console", "Main", "Silent"}));
    EXPECT_NE(logger->GetDestination(1), firstMain.Get());
    // A count of one is the test's own reference: the logger has let go of the destination it
    // replaced.
    EXPECT_EQ(firstMain->GetRefCount(), 1);
}

TEST_F(LogConfigure, CommandLineSettingsOverTheFile) {
    // The argument spells out the full section path and key. Its 0 must win over the TRUE in the
    // file.
    auto manager = Manager(kConfiguration, {"game", "Log.Destinations.Console.Decorate=0"});
    ASSERT_TRUE(logger->Configure(manager, nullptr));
    auto* console = tov::QueryInterfaceAs<tov::PrintDestination>(logger->GetDestination(0));
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->GetSettings().decorate);
}

TEST_F(LogConfigure, FailsWithoutATreeOrALogSection) {
    EXPECT_FALSE(logger->Configure(nullptr, nullptr));
    auto manager = Manager("[Other]\nA = 1\n");
    EXPECT_FALSE(logger->Configure(manager, nullptr));
    EXPECT_EQ(logger->GetActiveDestinations(), 0u);
}

// Enumerations by name, as the enumeration library would hand them out.
class CountingEnum : public tov::ILogModuleEnum {
public:
    void IncRefCount() override { ++refCount; }
    void DecRefCount() override { --refCount; }
    uint32_t GetTypeCode() const override { return tov::kEnumStorageUInt16; }
    bool FindValue(const char* name, uint64_t* value) const override {
        if (std::strcmp(name, "Audio") != 0) return false;
        *value = 12;
        return true;
    }
    bool FindName(uint64_t value, tov::utf8string* name) const override {
        if (value != 12) return false;
        *name = "Audio";
        return true;
    }
    // Starts at one for the owner. The object is a plain member of NamedEnums, so DecRefCount just
    // counts and does not delete.
    int refCount = 1;
};

class NamedEnums : public tov::ILogEnumSource {
public:
    // Returns the same table whatever the name and records what was asked, so the test can check
    // both the names and their order.
    tov::ILogModuleEnum* FindEnum(const char* name) override {
        asked.push_back(name);
        return &table;
    }
    CountingEnum table;
    std::vector<std::string> asked;
};

TEST_F(LogConfigure, TakesTheModuleEnumerationNamedByTheSection) {
    NamedEnums enums;
    auto plain = Manager("[Other]\nA = 1\n");
    EXPECT_FALSE(logger->Configure(plain, &enums));
    auto named = Manager("[Log]\nModuleEnum = GameIDs\n[Log.Filters]\nAudio = Err3\n");
    EXPECT_TRUE(logger->Configure(named, &enums));
    // Over the two calls the fixed name is asked for once and the name given by ModuleEnum after
    // it.
    EXPECT_EQ(enums.asked, (std::vector<std::string>{"tovLogIDs", "GameIDs"}));
    EXPECT_EQ(logger->GetModuleEnum(), &enums.table);
    EXPECT_EQ(logger->GetModuleName(12), "Audio");
    // The filter key was resolved through the enumeration.
    logtest::Sink sink("s");
    ASSERT_TRUE(logger->AddDestination(sink.destination, false, false));
    // No destination existed when the section was first applied, so it is applied again now that
    // the sink is there. Audio resolves to 12 and Err3 is bit 3, which gives 0x08.
    ASSERT_TRUE(logger->Configure(named, &enums));
    EXPECT_EQ(logger->GetDestinationFilter(12, "s"), 0x08);
    // The logger belongs to the fixture and would outlive the local enums. Dropping it here
    // releases the table while it still exists, and brings the count back to one.
    logger = nullptr;
    EXPECT_EQ(enums.table.refCount, 1);
}

}  // namespace

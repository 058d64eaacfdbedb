// The UI command table: argument reading, the handlers' calls to the
// session, the references it holds, names matched with case, and the gate
// and folder of the debug entries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSON.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQUICommandTable.h"
#include "data/tests/Database/DatabaseTestSupport.h"
#include "tov/Files/PathHooks.h"

namespace {

JSONObjectPtr ParseCommand(const char* json) {
    const char* cursor = json;
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

// Notes every session call as a line.
class CommandSessionLog final : public ITQSessionPort {
public:
    void DialogOK(const char* id, const char* result) override {
        Note(std::string("ok ") + id + " [" + result + "]");
    }
    void DialogYes(const char* id) override { Note(std::string("yes ") + id); }
    void DialogNo(const char* id) override { Note(std::string("no ") + id); }
    void DialogCancel(const char* id) override { Note(std::string("cancel ") + id); }
    void DialogShow(const char* id) override { Note(std::string("show ") + id); }
    void DialogHide(const char* id) override { Note(std::string("hide ") + id); }
    void TestShowAutosave() override { Note("test show"); }
    void TestHideAutosave() override { Note("test hide"); }
    void TriggerAutosaveTest() override { Note("trigger"); }
    void AutosaveIndicatorShown() override { Note("indicator shown"); }
    void PlaySound(const char* event) override { Note(std::string("sound ") + event); }
    void ApplyMixerOptions(int32_t player) override { Note("mixer " + std::to_string(player)); }
    void SetMixerParameter(const char* name, float value) override {
        Note(std::string("parameter ") + name + " " + std::to_string(value));
    }
    void SetCustomTone(const char* key, int32_t player, int32_t slot, JSONObject*,
                       JSONValue* volume) override {
        Note(std::string("tone ") + key + " " + std::to_string(player) + " " +
             std::to_string(slot) + (volume != nullptr ? " volume" : " no volume"));
    }
    void ActivateToneSlot(int32_t player, int32_t slot) override {
        Note("activate " + std::to_string(player) + " " + std::to_string(slot));
    }
    void DeactivateTones(int32_t player) override { Note("deactivate " + std::to_string(player)); }
    void SetKnobValue(int32_t slot, float value, const char* knob) override {
        Note("knob " + std::to_string(slot) + " " + std::to_string(value) + " " + knob);
    }
    void StartGuitarInputSelection() override { Note("input selection"); }
    void PlaySongPreview(const char* key, const char* arrangement, int32_t start,
                         int32_t end) override {
        Note(std::string("preview ") + key + " [" + arrangement + "] " + std::to_string(start) +
             " " + std::to_string(end));
    }
    void StopSongPreview() override { Note("stop preview"); }
    void SelectPlayerGuitar(const char* key, int32_t player) override {
        Note(std::string("guitar ") + key + " " + std::to_string(player));
    }
    void SetMultiplayerMode(bool on) override { Note(on ? "multiplayer on" : "multiplayer off"); }
    void ResetAllStats() override { Note("reset stats"); }
    bool AreDebugCommandsAllowed() override { return debug; }
    tov::utf8string GetProgramFolder() override { return tov::utf8string(); }

    void Note(const std::string& line) { calls.push_back(line); }
    bool debug = false;
    std::vector<std::string> calls;
};

class CommandMessageLog final : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override {
        tov::utf8string text;
        if (payload != nullptr) JSONWriteToString(payload, text);
        std::string compact;
        for (char c : std::string(text.c_str()))
            if (c != ' ' && c != '\n' && c != '\t') compact += c;
        heard.push_back(std::string(channel) + " " + message.c_str() + " " + compact);
    }
    std::vector<std::string> heard;
};

std::string g_programFolder;
bool ProgramFolder(char* buffer, uint32_t size) {
    if (g_programFolder.size() + 1 > size) return false;
    std::memcpy(buffer, g_programFolder.c_str(), g_programFolder.size() + 1);
    return true;
}

class UICommandTable : public testing::Test {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        ASSERT_TRUE(rig.Start());
        TQSetSessionPort(&session);
        g_programFolder = folder.Root() + "/";
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, &ProgramFolder, nullptr);
    }
    void TearDown() override {
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TQSetSessionPort(nullptr);
    }
    // Dispatches the command under its own "Command" name.
    std::vector<std::string> Run(const char* json) {
        session.calls.clear();
        JSONObjectPtr command = ParseCommand(json);
        EXPECT_TRUE(command != nullptr) << json;
        if (command == nullptr) return {};
        tov::utf8string name;
        command->GetStringMember(JSONKey::Intern("Command"), name);
        TQUICommandTable::Dispatch(name.c_str(), command);
        return session.calls;
    }

    dbtest::DataFolder folder;
    dbtest::FakeEnvironment environment;
    dbtest::DatabaseRig rig{&environment};
    CommandSessionLog session;
};

using Lines = std::vector<std::string>;

TEST_F(UICommandTable, HandlersReadTheirArgumentsAndCallTheSession) {
    const struct {
        const char* command;
        Lines expected;
    } cases[] = {
        {R"({"Command":"OnDialogOK","ID":"Quit"})", {"ok Quit []"}},
        {R"({"Command":"OnDialogOK","ID":"Quit","Result":"Yes"})", {"ok Quit [Yes]"}},
        {R"({"Command":"OnDialogOK","Result":"Yes"})", {}},
        {R"({"Command":"OnDialogYes","ID":3})", {}},
        {R"({"Command":"OnDialogNo","ID":"A"})", {"no A"}},
        {R"({"Command":"OnDialogCancel","ID":"A"})", {"cancel A"}},
        {R"({"Command":"OnDialogHide","ID":"A"})", {"hide A"}},
        {R"({"Command":"OnDialogShow","ID":"AutosaveSaving"})",
         {"show AutosaveSaving", "indicator shown"}},
        {R"({"Command":"OnDialogShow","ID":"autosavesaving"})", {"show autosavesaving"}},
        {R"({"Command":"OnDialogShow"})", {}},
        {R"({"Command":"SelectHeadstock","Type":"3+3"})", {"guitar Halden_Junior_Vintage 0"}},
        {R"({"Command":"SelectHeadstock","Type":"3+3","PlayerIndex":1})",
         {"guitar Halden_Junior_Vintage 1"}},
        {R"({"Command":"SelectHeadstock","Type":"Inline"})", {"guitar Halden_Westmoor 0"}},
        {R"({"Command":"SelectHeadstock","Type":""})", {"guitar Halden_Westmoor 0"}},
        {R"({"Command":"SelectHeadstock"})", {}},
        {R"({"Command":"SetCustomTone","Slot":1,"Key":"T","PedalList":{}})",
         {"tone T 0 1 no volume"}},
        {R"({"Command":"SetCustomTone","PlayerIndex":1,"Slot":0,"Key":"T","PedalList":{},"Volume":-3})",
         {"tone T 1 0 volume"}},
        {R"({"Command":"SetCustomTone","PlayerIndex":3,"Slot":1,"Key":"T","PedalList":{}})", {}},
        {R"({"Command":"SetCustomTone","PlayerIndex":2,"Slot":1,"Key":"T","PedalList":{}})", {}},
        {R"({"Command":"SetCustomTone","Slot":1,"Key":"T"})", {}},
        {R"({"Command":"SetCustomTone","Slot":1,"Key":"T","PedalList":[]})", {}},
        {R"({"Command":"SetCustomTone","Slot":-1,"Key":"T","PedalList":{}})", {}},
        {R"({"Command":"OnCustomizeModeStart","Slot":-1})", {}},
        {R"({"Command":"OnCustomizeModeStart","Slot":"2"})", {}},
        {R"({"Command":"OnCustomizeModeStart","Slot":2.9})", {"activate 0 2"}},
        {R"({"Command":"OnCustomizeModeStart","Slot":1e12})", {}},
        {R"({"Command":"OnCustomizeModeEnd"})", {"deactivate -1"}},
        {R"({"Command":"OnCustomizeEffectKnobFocus","EffectSlot":1,"KnobName":"Gain"})", {}},
        {R"({"Command":"OnKnobValueUpdated","EffectSlot":1,"KnobName":"Gain","Value":0.5})",
         {"knob 1 0.500000 Gain"}},
        {R"({"Command":"OnKnobValueUpdated","EffectSlot":1,"KnobName":"Gain","Value":1e300})", {}},
        {R"({"Command":"OnKnobValueUpdated","EffectSlot":1,"Value":0.5})", {}},
        {R"({"Command":"PlayAudioPreview","SongKey":""})", {}},
        {R"({"Command":"PlayAudioPreview","SongKey":"S"})", {"preview S [] -1 -1"}},
        {R"({"Command":"PlayAudioPreview","SongKey":"S","Start":1.7,"End":9,"ArrID":"A"})",
         {"preview S [A] 1 9"}},
        {R"({"Command":"PlayAudioPreview","SongKey":"S","Start":5e10})", {"preview S [] -1 -1"}},
        {R"({"Command":"StopAudioPreview","SongKey":""})", {}},
        {R"({"Command":"StopAudioPreview","SongKey":"S"})", {"stop preview"}},
        {R"({"Command":"PlaySound","EventName":"Click"})", {"sound Click"}},
        {R"({"Command":"StartGuitarInputSelection"})", {"input selection"}},
        {R"({"Command":"TestShowAutosaveUI"})", {"test show"}},
        {R"({"Command":"TestHideAutosaveUI"})", {"test hide"}},
        {R"({"Command":"TestTriggerAutosave"})", {"trigger"}},
        {R"({"Command":"OnMultiplayerEnter"})", {"multiplayer on"}},
        {R"({"Command":"OnMultiplayerExit"})", {"multiplayer off"}},
        {R"({"Command":"onmultiplayerenter"})", {}},
        {R"({"Command":"ONDIALOGOK","ID":"Quit"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Run(c.command), c.expected);
    }
}

TEST_F(UICommandTable, TheTableHoldsItsEntriesInOrderAndReleasesItsReference) {
    size_t count = 0;
    for (const TQUICommandTable::Entry* entry = TQUICommandTable::GetEntries();
         entry->handler != nullptr; ++entry) {
        ++count;
    }
    EXPECT_EQ(count, 29u);
    EXPECT_STREQ(TQUICommandTable::GetEntries()[0].name, "DebugDumpDatabase");
    EXPECT_STREQ(TQUICommandTable::GetEntries()[28].name, "RelockSteamAchievements");
    for (const char* json :
         {R"({"Command":"OnDialogOK","ID":"Quit"})", R"({"Command":"OnDialogOK"})",
          R"({"Command":"ShowDialogTest"})", R"({"Command":"Unknown"})"}) {
        SCOPED_TRACE(json);
        JSONObjectPtr command = ParseCommand(json);
        const int32_t before = command->GetRefCount();
        tov::utf8string name;
        command->GetStringMember(JSONKey::Intern("Command"), name);
        TQUICommandTable::Dispatch(name.c_str(), command);
        EXPECT_EQ(command->GetRefCount(), before);
    }
}

TEST_F(UICommandTable, ShowDialogTestSendsACopyOfTheCommand) {
    CommandMessageLog log;
    rig.database->RegisterMessageHandler("UI", &log);
    Run(R"({"Command":"ShowDialogTest","ID":"Hello"})");
    rig.database->UnregisterMessageHandler("UI", &log);
    ASSERT_EQ(log.heard.size(), 1u);
    EXPECT_EQ(log.heard[0], R"(UI ShowDialog {"ID":"Hello","Command":"ShowDialogTest"})");
}

TEST_F(UICommandTable, SelectGuitarHandWritesTheOptionIgnoringCase) {
    Run(R"({"Command":"SelectGuitarHand","Hand":"LEFT"})");
    bool left = false;
    ASSERT_TRUE(TQOptions::GetPlayerOption(0, "LeftHandGuitar", left));
    EXPECT_TRUE(left);
    Run(R"({"Command":"SelectGuitarHand","Hand":"Right","PlayerIndex":1})");
    ASSERT_TRUE(TQOptions::GetPlayerOption(1, "LeftHandGuitar", left));
    EXPECT_FALSE(left);
    Run(R"({"Command":"selectguitarhand","Hand":"Right"})");
    ASSERT_TRUE(TQOptions::GetPlayerOption(0, "LeftHandGuitar", left));
    EXPECT_TRUE(left);
}

TEST_F(UICommandTable, DebugEntriesNeedTheSwitchAndDumpOnlyIntoTheDumpFolder) {
    namespace fs = std::filesystem;
    const fs::path root(folder.Root());
    const fs::path dumps = root / "Tmp" / "Dumps";
    Run(R"({"Command":"DebugDumpDatabaseToFile","Filename":"off.txt"})");
    Run(R"({"Command":"DebugDumpDatabase"})");
    EXPECT_EQ(Run(R"({"Command":"RelockSteamAchievements"})"), Lines{});
    EXPECT_FALSE(fs::exists(dumps / "off.txt"));
    EXPECT_FALSE(fs::exists(dumps / "runtime.json"));

    session.debug = true;
    EXPECT_EQ(Run(R"({"Command":"RelockSteamAchievements"})"), Lines{"reset stats"});
    Run(R"({"Command":"DebugDumpDatabaseToFile","Filename":"values.txt"})");
    Run(R"({"Command":"DebugDumpDatabaseFormatToFile","Filename":"types.txt"})");
    Run(R"({"Command":"DebugDumpDatabase"})");
    EXPECT_TRUE(fs::exists(dumps / "values.txt"));
    EXPECT_TRUE(fs::exists(dumps / "types.txt"));
    EXPECT_TRUE(fs::exists(dumps / "runtime.json"));
    for (const char* name : {"../escape.txt", "..", "a/b.txt", "a\\b.txt", "C:x.txt", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(TQUICommandTable::IsSafeDumpName(name));
    }
    Run(R"({"Command":"DebugDumpDatabaseToFile","Filename":"../escape.txt"})");
    Run(R"({"Command":"DebugDumpDatabaseFormatToFile","Filename":"../../escape.txt"})");
    EXPECT_FALSE(fs::exists(root / "Tmp" / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
}

}  // namespace

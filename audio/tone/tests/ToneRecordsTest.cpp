// Tone records over a small database: look-up case rules, slots, custom
// tones with their limit and unlock, the active name and the XML copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/tone/ToneRecords.h"
#include "audio/tone/tests/ToneRecordFakes.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathHelpers.h"

namespace {

// Positions and counts matter to the tests. The string and the record without a key fill preset
// indices 0 and 1, which puts DefaultTone at 3. Player 0 has four Tones slots, so slot 4 is the
// first past the end. Player 1 has one Tones slot but three BassTones slots, so the count alone
// tells which list was used.
const char* kDatabase = R"({
  "Tones": {
    "Presets": {"Entries": [
      "not an object",
      {"Name": "No key"},
      {"Key": "CleanTone", "Name": "Clean", "Volume": -12,
       "PedalList": {"Amp": {"PedalKey": "Amp_Clean", "KnobValues": {"Gain": 3}}}},
      {"Key": "DefaultTone", "Name": "Default"},
      {"Key": "DefaultTone_Bass", "Name": "Default Bass"}
    ]},
    "Pedals": {"Entries": [{"Key": "Amp_Clean"}, {"Key": "Pedal_Fuzz"}]}
  },
  "Profiles": [
    {"Tones": [{}, {}, {}, {}], "BassTones": [{}, {}], "CustomTones": [], "Options": {}},
    {"Tones": [{}], "BassTones": [{}, {}, {}], "CustomTones": []}
  ]
})";

using RecordingServices = tonefakes::RecordingToneRecordServices;

// Each test parses the database afresh and gets its own folder, so edits to presets, slots and
// custom tones never reach another test.
class ToneRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        JSONLibraryStartup();
        const char* cursor = kDatabase;
        const JSONValuePtr value = JSONParseText(&cursor, nullptr);
        ASSERT_TRUE(value && value->AsObject());
        services.root = JSONObjectPtr(value->AsObject());
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("fv_tones_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        records = std::make_unique<TQToneRecords>(services, folder.string().c_str());
    }
    void TearDown() override {
        // The records go first, then the root, and the library is shut down last, so that neither
        // of them still holds JSON objects at shutdown.
        records.reset();
        services.root = nullptr;
        std::filesystem::remove_all(folder);
        JSONLibraryShutdown();
    }

    std::string Text(const JSONObject* object, const char* member) {
        tov::utf8string text;
        // "-" stands for a null object or a member that is missing or no string; tests compare
        // with it to show that a slot was left empty.
        if (object == nullptr || !object->GetStringMember(JSONKey::Intern(member), text)) return "-";
        return text.c_str();
    }
    bool Flag(const JSONObject* object, const char* member) {
        bool flag = false;
        // A missing member reads the same as a stored false, so EXPECT_FALSE on a flag does not
        // prove that the member exists.
        return object != nullptr && object->GetBoolMember(JSONKey::Intern(member), flag) && flag;
    }
    double Number(const JSONObject* object, const char* member) {
        const JSONValuePtr value = object->GetMember(JSONKey::Intern(member));
        // -999 marks a member that is missing or no number. Unlike Text and Flag, this helper
        // needs a non-null object.
        return value && value->AsNumber() ? value->AsNumber()->GetValue() : -999.0;
    }
    JSONArray* CustomTones(int32_t player) {
        // This is the live array inside the database, kept alive by the root after the temporary
        // profile pointer is gone. Appending or removing through it changes what the records see,
        // without any message, achievement or unlock.
        return JSONGetArrayAtPath("CustomTones", services.GetProfile(player).Get());
    }
    // Player 0 has custom tones "Saved0" .. "Saved<n-1>".
    void AddCustomTones(int32_t count) {
        // Numbering restarts at Saved0 on each call, so a second call in one test would add
        // duplicate keys. The tones carry no PedalList and no Volume.
        for (int32_t i = 0; i < count; ++i) {
            JSONObjectPtr tone(new JSONObject());
            const std::string key = "Saved" + std::to_string(i);
            tone->SetStringMember(JSONKey::Intern("Key"), key.c_str());
            tone->SetStringMember(JSONKey::Intern("Name"), key.c_str());
            CustomTones(0)->Append(tone);
        }
    }

    RecordingServices services;
    std::filesystem::path folder;
    std::unique_ptr<TQToneRecords> records;
};

}  // namespace

TEST_F(ToneRecordsTest, KeyLookupsIgnoreCaseExceptActivationAndSavedTone) {
    EXPECT_EQ(Text(records->FindPresetByKey("cleantone"), "Name"), "Clean");
    EXPECT_EQ(records->FindPresetByExactKey("cleantone"), nullptr);
    EXPECT_EQ(Text(records->FindPresetByExactKey("CleanTone"), "Name"), "Clean");
    EXPECT_NE(records->FindPedalByKey("PEDAL_FUZZ"), nullptr);
    EXPECT_EQ(Text(TQToneRecords::FindEntryByName(services.root.Get(), "Tones.Presets.Entries",
                                                  "DEFAULT BASS"),
                   "Key"),
              "DefaultTone_Bass");
    // The index counts array positions, including entries that can never match: the string is 0,
    // the keyless record 1, CleanTone 2 and DefaultTone 3.
    EXPECT_EQ(TQToneRecords::FindIndexByKey(services.root.Get(), "Tones.Presets.Entries",
                                            "defaulttone"),
              3);
    // Non-objects, records without the field and missing arrays never match.
    EXPECT_EQ(TQToneRecords::FindIndexByKey(services.root.Get(), "Tones.Presets.Entries",
                                            "not an object"),
              -1);
    EXPECT_EQ(TQToneRecords::FindEntryByKey(services.root.Get(), "Tones.Nothing", "CleanTone"),
              nullptr);

    AddCustomTones(1);
    EXPECT_NE(records->GetSavedCustomTone(0, "Saved0"), nullptr);
    EXPECT_EQ(records->GetSavedCustomTone(0, "saved0"), nullptr);
}

TEST_F(ToneRecordsTest, PresetLoadsIntoTheSlotAsACopyAndReactivatesIt) {
    ASSERT_TRUE(records->LoadPresetTone("cleantone", 0, 2));
    // Mind the argument order: GetPlayerToneSlot takes the slot before the player, while
    // LoadPresetTone and IsCustomToneSlot take the player before the slot.
    const JSONObject* slot = records->GetPlayerToneSlot(2, 0);
    // The slot keeps the key as the caller spelled it, not the preset's "CleanTone"; the name does
    // come from the preset.
    EXPECT_EQ(Text(slot, "Key"), "cleantone");
    EXPECT_EQ(Text(slot, "Name"), "Clean");
    EXPECT_EQ(Number(slot, "Volume"), -12.0);
    EXPECT_FALSE(Flag(slot, "IsCustom"));
    EXPECT_FALSE(records->IsCustomToneSlot(0, 2));
    JSONObject* pedals = JSONGetObjectAtPath("PedalList", const_cast<JSONObject*>(slot));
    ASSERT_NE(pedals, nullptr);
    // A different object at the same path proves a copy; with a shared PedalList, editing the
    // slot's knobs would change the preset for everyone.
    EXPECT_NE(pedals, JSONGetObjectAtPath("PedalList", records->FindPresetByKey("CleanTone")));
    EXPECT_EQ(services.reactivated, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));

    // A slot past the end, an unknown key or no profile change nothing.
    EXPECT_FALSE(records->LoadPresetTone("CleanTone", 0, 4));
    EXPECT_FALSE(records->LoadPresetTone("NoSuchTone", 0, 0));
    EXPECT_FALSE(records->LoadPresetTone("CleanTone", 5, 0));
    EXPECT_EQ(services.reactivated.size(), 1u);
    EXPECT_EQ(Text(records->GetPlayerToneSlot(0, 0), "Key"), "-");
}

TEST_F(ToneRecordsTest, BassPlayersUseTheirOwnSlotsAndDefault) {
    EXPECT_STREQ(records->GetDefaultToneName(0), "DefaultTone");
    EXPECT_STREQ(records->GetDefaultToneName(1), "DefaultTone_Bass");
    EXPECT_EQ(records->GetPlayerToneSlots(1)->GetCount(), 3u);
    ASSERT_TRUE(records->LoadDefaultTone(1, 2));
    EXPECT_EQ(Text(records->GetPlayerToneSlot(2, 1), "Name"), "Default Bass");
    // The same records object switches to the Tones list at once, so the class has to be asked for
    // on each call and not remembered.
    services.guitarClass[1] = 1;
    EXPECT_EQ(records->GetPlayerToneSlots(1)->GetCount(), 1u);
}

TEST_F(ToneRecordsTest, SetCustomToneFillsTheSlotAndAnnouncesIt) {
    JSONObjectPtr pedals(new JSONObject());
    pedals->SetNewObjectMember(JSONKey::Intern("Amp"));
    const JSONValuePtr volume = JSONNumber::Create(-7.5);
    records->SetCustomTone("Edited", 0, 1, pedals.Get(), volume.Get());
    const JSONObject* slot = records->GetPlayerToneSlot(1, 0);
    EXPECT_EQ(Text(slot, "Key"), "Edited");
    EXPECT_EQ(Number(slot, "Volume"), -7.5);
    EXPECT_NE(JSONGetObjectAtPath("PedalList.Amp", const_cast<JSONObject*>(slot)), nullptr);

    records->SetCustomTone("Bare", 0, 1, nullptr, nullptr);
    // Null pedals replace the old list with an empty one, whereas a null volume keeps the stored
    // -7.5. Reading both through the earlier pointer also shows that the slot object is refilled
    // in place.
    EXPECT_EQ(JSONGetObjectAtPath("PedalList", const_cast<JSONObject*>(slot))->GetMemberCount(), 0u);
    EXPECT_EQ(Number(slot, "Volume"), -7.5);
    // Player 0 has no slot 9, so this call sends no message and reactivates nothing; both counts
    // below stay at two.
    records->SetCustomTone("Nowhere", 0, 9, nullptr, nullptr);
    EXPECT_EQ(services.messages, (std::vector<std::string>{"Tone/OnSetCustomTone/1",
                                                           "Tone/OnSetCustomTone/1"}));
    EXPECT_EQ(services.reactivated.size(), 2u);
}

TEST_F(ToneRecordsTest, SaveStopsAtFiftyNewTonesButOverwritesAnExistingKey) {
    AddCustomTones(TQToneRecords::kMaxCustomTones);
    ASSERT_TRUE(records->LoadPresetTone("CleanTone", 0, 0));
    // Loading the preset has already reactivated the slot. Clearing that entry lets the check
    // below speak for the refused save alone.
    services.reactivated.clear();
    EXPECT_TRUE(records->HasReachedMaxSavedCustomTonesCount(0));

    // A fifty-first key is turned down before anything changes: the slot is still the preset and
    // no achievement is sent.
    EXPECT_FALSE(records->SaveCustomTone(0, 0, "Brand New"));
    EXPECT_EQ(records->GetCustomToneCount(0), 50);
    EXPECT_FALSE(records->IsCustomToneSlot(0, 0));
    EXPECT_TRUE(services.reactivated.empty());
    EXPECT_TRUE(services.achievements.empty());

    services.balance = -20.0f;
    // The key matches Saved7 without regard to case, so this overwrites at the limit instead of
    // adding. The record takes the new spelling, and the exact look-up of "Saved7" then finds
    // nothing.
    ASSERT_TRUE(records->SaveCustomTone(0, 0, "SAVED7"));
    EXPECT_EQ(records->GetCustomToneCount(0), 50);
    const JSONObject* saved = records->GetSavedCustomTone(0, "SAVED7");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(records->GetSavedCustomTone(0, "Saved7"), nullptr);
    EXPECT_EQ(Text(saved, "Name"), "SAVED7");
    // The saved volume is the current tone balance, not the -12 that the slot got from the preset.
    EXPECT_EQ(Number(saved, "Volume"), -20.0);
    EXPECT_NE(JSONGetObjectAtPath("PedalList.Amp", const_cast<JSONObject*>(saved)), nullptr);
    // The slot was reloaded from the saved tone.
    const JSONObject* slot = records->GetPlayerToneSlot(0, 0);
    EXPECT_TRUE(Flag(slot, "IsCustom"));
    EXPECT_EQ(Text(slot, "Name"), "SAVED7");
    EXPECT_EQ(Number(slot, "Volume"), -20.0);
    EXPECT_EQ(services.achievements, std::vector<int32_t>{37});
}

TEST_F(ToneRecordsTest, TheTenthSavedToneUnlocksTheNoiseGateEveryTime) {
    AddCustomTones(8);
    ASSERT_TRUE(records->SaveCustomTone(0, 0, "Ninth"));
    EXPECT_TRUE(services.unlocks.empty());
    ASSERT_TRUE(records->SaveCustomTone(0, 0, "Tenth"));
    EXPECT_EQ(services.unlocks, std::vector<std::string>{"0:NoiseGate:"});
    // "tenth" overwrites "Tenth", so the count stays at 10 and still unlocks again: what counts is
    // the number of tones after the save, not whether one was added. The achievement, too, is sent
    // on all three saves.
    ASSERT_TRUE(records->SaveCustomTone(0, 0, "tenth"));
    EXPECT_EQ(services.unlocks.size(), 2u);
    EXPECT_EQ(records->GetCustomToneCount(0), 10);
    EXPECT_EQ(services.achievements.size(), 3u);
}

TEST_F(ToneRecordsTest, DeleteNeedsTheSlotToHoldThatTone) {
    AddCustomTones(2);
    ASSERT_TRUE(records->LoadCustomTone("saved1", 0, 1));
    EXPECT_TRUE(records->IsCustomToneSlot(0, 1));

    // Both refusals name a tone that exists. Slot 1 holds the other tone, and slot 0 holds none.
    EXPECT_FALSE(records->DeleteCustomTone("Saved0", 0, 1));
    EXPECT_FALSE(records->DeleteCustomTone("Saved1", 0, 0));
    EXPECT_EQ(records->GetCustomToneCount(0), 2);

    services.reactivated.clear();
    ASSERT_TRUE(records->DeleteCustomTone("SAVED1", 0, 1));
    EXPECT_EQ(records->GetCustomToneCount(0), 1);
    EXPECT_EQ(records->GetPlayerToneSlot(1, 0)->GetMemberCount(), 0u);
    // Deleting empties the slot record but does not reactivate it, unlike loading or saving.
    EXPECT_TRUE(services.reactivated.empty());
}

TEST_F(ToneRecordsTest, ActiveToneNameFollowsTheSlotKind) {
    AddCustomTones(2);
    ASSERT_TRUE(records->LoadPresetTone("CleanTone", 0, 0));
    ASSERT_TRUE(records->LoadCustomTone("Saved1", 0, 1));
    ASSERT_TRUE(records->LoadCustomTone("Saved0", 0, 2));
    // Removing Saved0 only after slot 2 was loaded from it leaves that slot marked custom with a
    // key the list no longer has, which produces the INVALID name below.
    CustomTones(0)->RemoveAt(0);

    struct Case {
        int32_t activeSlot;
        const char* songToneName;
        bool found;
        const char* name;
    };
    // Slot -1 gives no name even with a song tone. Slot 3 is still an empty record, so it takes
    // the song's name, if there is one. A filled slot ignores the song: a preset gives its name,
    // "Clean", and not its key.
    const Case cases[] = {
        {-1, "Song Tone", false, ""},
        {3, "Song Tone", true, "Song Tone"},
        {3, "", false, ""},
        {0, "", true, "Clean"},
        {1, "", true, "Saved1"},
        {2, "", true, "INVALID Custom Tone Key [Saved0]"},
        {1, "ignored", true, "Saved1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.activeSlot << " song " << c.songToneName);
        services.activeSlot = c.activeSlot;
        // The preset text shows that a false result leaves the output string untouched.
        tov::utf8string name = "unchanged";
        EXPECT_EQ(records->GetActiveToneName(c.songToneName, 0, name), c.found);
        EXPECT_EQ(std::string(name.c_str()), c.found ? c.name : "unchanged");
    }
}

TEST_F(ToneRecordsTest, XMLCopyListsPedalsFromTheOutputEndWithWholeKnobValues) {
    // Members run from input to output here and the XML reverses them. The cabinet has neither a
    // pedal key nor a numeric knob, so it shrinks to an empty element, while PostPedal1 is no
    // object and gets no element at all.
    const char* slotText = R"({"Key": "x", "PedalList": {
        "PrePedal1": {"PedalKey": "Pedal_Fuzz", "KnobValues": {"Drive": 7.9, "Level": -2.5}},
        "Amp": {"PedalKey": "Amp_Clean", "KnobValues": {"Gain": 3}},
        "Cabinet": {"KnobValues": {"Mic": "not a number"}},
        "PostPedal1": "not an object"}})";
    const char* cursor = slotText;
    const JSONValuePtr slot = JSONParseText(&cursor, nullptr);
    ASSERT_TRUE(slot && slot->AsObject());
    const tov::utf8string xml = records->BuildCustomToneXML(*slot->AsObject(), "My Tone", -12.5f);
    // Knob values are cut toward zero: 7.9 becomes 7 and -2.5 becomes -2, where rounding down
    // would give -3. The volume keeps six decimals.
    EXPECT_EQ(std::string(xml.c_str()),
              "<song name=\"My Tone\" volume=\"-12.500000\">\n"
              "    <pedal />\n"
              "    <pedal name=\"Amp_Clean\">\n"
              "        <rtpc name=\"Gain\" value=\"3\" />\n"
              "    </pedal>\n"
              "    <pedal name=\"Pedal_Fuzz\">\n"
              "        <rtpc name=\"Drive\" value=\"7\" />\n"
              "        <rtpc name=\"Level\" value=\"-2\" />\n"
              "    </pedal>\n"
              "</song>\n");
}

TEST_F(ToneRecordsTest, SavingWritesTheCopyOnlyWhenAskedAndInsideItsFolder) {
    ASSERT_TRUE(records->LoadPresetTone("CleanTone", 0, 0));
    ASSERT_TRUE(records->SaveCustomTone(0, 0, "Quiet"));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    services.saveXMLCopy = true;
    const char* hostile = "../../outside/evil";
    ASSERT_TRUE(records->SaveCustomTone(0, 0, hostile));
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    // The iterator does not descend, so a subfolder made from the key's slashes would show up as
    // an entry and fail the name check.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(),
              std::string(TQToneRecords::MakeXMLCopyFileName(hostile).c_str()) + ".xml");
    std::ifstream in(files[0]);
    std::stringstream text;
    text << in.rdbuf();
    // Searching backwards from position 0 makes this a prefix test. The key stands unaltered
    // inside the file, since only the file name is changed, and the volume is the balance of 1
    // that the services report.
    EXPECT_EQ(text.str().rfind("<song name=\"../../outside/evil\" volume=\"1.000000\">", 0), 0u);
    EXPECT_NE(text.str().find("<rtpc name=\"Gain\" value=\"3\" />"), std::string::npos);
}

TEST(ToneRecordsFileName, NoKeyChoosesAPathAndNoTwoKeysShareAFile) {
    struct Case {
        const char* key;
        const char* expected;  // null: altered, checked by shape
    };
    // "a/b" and "a_b" are both here because merely replacing the slash with an underscore would
    // give them one file. "CON" is a device name on Windows, which also drops trailing spaces from
    // file names.
    const Case cases[] = {
        {"My Tone (2)", "My Tone (2)"}, {"Heavy_Lead-1", "Heavy_Lead-1"},
        {"../../evil", nullptr},        {"C:\\Windows\\x", nullptr},
        {"a/b", nullptr},               {"a_b", "a_b"},
        {"", nullptr},                  {"CON", nullptr},
        {"trailing ", nullptr},         {"t\xC3\xB6ne", nullptr},
        {"a:b*c?d\"e<f>g|h", nullptr},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string name = TQToneRecords::MakeXMLCopyFileName(c.key).c_str();
        if (c.expected != nullptr) {
            EXPECT_EQ(name, c.expected);
        } else {
            EXPECT_NE(name.find('~'), std::string::npos);
        }
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789 -_()~"),
                  std::string::npos);
        EXPECT_NE(name.back(), ' ');
        // Comparing with all earlier names covers every pair of keys in the table.
        for (const std::string& other : names) EXPECT_NE(name, other);
        names.push_back(name);
    }
    const std::string longKey(300, 'x');
    const std::string longName = TQToneRecords::MakeXMLCopyFileName(longKey.c_str()).c_str();
    EXPECT_LE(longName.size(), 64u + 9u);
    // The two keys agree in their first 300 characters, so a name that was simply cut short would
    // be the same for both; the part beyond the cut has to influence it as well.
    EXPECT_NE(longName, TQToneRecords::MakeXMLCopyFileName((longKey + "y").c_str()).c_str());
}

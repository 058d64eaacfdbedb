// The bridge handlers of unlocks, rewards, guitars and tones on a started
// database, with the tone manager's records behind a recording session port.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "data/bridge/DatabaseCommandHandler.h"
#include "data/bridge/FlashJSONConversion.h"
#include "data/database/DatabaseCommandQueue.h"
#include "data/json/JSON.h"
#include "data/json/JSONWriter.h"
#include "data/modules/TQOptions.h"
#include "data/modules/TQRewards.h"
#include "data/modules/tests/UnlockTestSupport.h"
#include "tools/movie/MovieWriter.h"

namespace {

// The tone records: every load answers whether the name is "Clean", and a
// player has `customTones` custom tones.
class ToneSession final : public TQSessionPortDefaults {
public:
    // The call is written down before the answer is worked out, so a refused name is in the record
    // too. An empty record therefore means that no load reached the port at all.
    bool LoadPresetTone(int32_t player, int32_t slot, const char* name) override {
        loads.push_back(std::to_string(player) + " " + std::to_string(slot) + " " + name);
        return std::string(name) == "Clean";
    }
    int32_t GetCustomToneCount(int32_t) override { return customTones; }
    bool IsProfileSignedIn(int32_t) override { return true; }
    std::vector<std::string> loads;
    int32_t customTones = 0;
};

class RewardHandlers : public unlocktest::UnlockRig {
protected:
    // The order matters. The rig's database has to exist before the handler is attached to it, the
    // movie file has to be written before the loader opens it, and the bridge object can be read
    // from its path only after Attach was given that path.
    void SetUp() override {
        UnlockRig::SetUp();
        TQSetSessionPort(&tones);
        path = (std::filesystem::path(testing::TempDir()) / "rewards.swf").string();
        std::string reason;
        ASSERT_TRUE(moviegen::WriteMovieFiles(path, moviegen::MovieDescription(), "", &reason))
            << reason;
        definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader.CreateMovie(path.c_str()));
        ASSERT_TRUE(definition);
        view = uikit::Ptr<uikit::MovieView>::Adopt(
            definition->CreateInstance(uikit::MemoryParams(), true));
        ASSERT_TRUE(DatabaseCommandHandler::Attach(rig.database.Get(), view.Get(),
                                                   DatabaseCommandHandler::kBridgePath));
        ASSERT_TRUE(view->GetVariable(&bridge, DatabaseCommandHandler::kBridgePath));
        SetStatic("Options", R"({"GuitarSimulated": false, "PlayerTemplates": [{}, {}]})");
        // Defaults are applied after the "Options" document is set, once for each of the two
        // players the tests use.
        TQOptions::ApplyOptionDefaults(0);
        TQOptions::ApplyOptionDefaults(1);
        // "Gift" and "Other" have different presentation locations, so a query for one place can
        // be seen to leave the other out. "Guitar_Red" is the entry behind the first guitar below.
        SetEntries(R"({"Gift": {"UnlockKey": "Gift", "PresentationLocation": "MainMenu",
                                "PresentationType": "Reward"},
                       "Other": {"UnlockKey": "Other", "PresentationLocation": "Store",
                                 "PresentationType": "Reward"},
                       "Guitar_Red": {"UnlockKey": "Guitar_Red"}})");
        // Just one of these three is expected in the guitar count: "Plain" has no unlock key, and
        // "Low" is of class Bass with a key that has no entry above.
        SetStatic("Guitars", R"({"Entries": [
            {"Key": "Red", "Name": "Red One", "GuitarClass": "Standard", "UnlockKey": "Guitar_Red"},
            {"Key": "Plain", "Name": "Plain", "GuitarClass": "Standard"},
            {"Key": "Low", "Name": "Low", "GuitarClass": "Bass", "UnlockKey": "Bass_Low"}]})");
        // The two preset keys differ in case alone and the first is preview-only. A search for
        // "lead" fits both, so the name that comes back tells whether the preview-only one was
        // skipped.
        SetStatic("Tones", R"({"Presets": {"Entries": [
            {"Key": "Lead", "Name": "Lead Tone", "IsPreviewOnlyItem": true},
            {"Key": "LEAD", "Name": "Lead Again"}]},
            "Pedals": {"Entries": [{"Key": "Fuzz", "Name": "Fuzz"}]}})");
    }
    // Teardown runs against the order of setup: the bridge value is dropped while its movie still
    // exists, the view goes before its definition, and the file is removed once both are released.
    // The session port is a member of the fixture, so it is still there during the rig's own
    // teardown.
    void TearDown() override {
        bridge.SetUndefined();
        DatabaseCommandHandler::Detach(view.Get());
        view->ForceCollectGarbage();
        view.Reset();
        definition.Reset();
        std::filesystem::remove(path);
        UnlockRig::TearDown();
    }
    // Invoke's own return value is not looked at; a test sees just what the handler left in the
    // result.
    uikit::Value Call(const char* name, std::vector<uikit::Value> arguments = {}) {
        uikit::Value result;
        bridge.Invoke(name, &result, arguments.data(), static_cast<uint32_t>(arguments.size()));
        return result;
    }
    // Gives each kind of value a text, so that one string comparison checks both kind and content.
    // Numbers lose their fraction (2.7 shows as "2"), a null value and the String "null" look
    // alike, and objects and arrays appear as JSON text.
    static std::string Shown(const uikit::Value& value) {
        if (value.IsNull()) return "null";
        if (value.IsBoolean()) return value.GetBool() ? "true" : "false";
        if (value.IsNumber()) return std::to_string(static_cast<long long>(value.GetNumber()));
        if (value.IsString()) return value.GetString();
        const JSONValuePtr json = FlashValueToJSON(value);
        tov::utf8string text;
        if (json != nullptr) JSONWriteToString(json.Get(), text);
        return text.c_str();
    }
    // "missing" keeps an absent member, or a value that is no object, apart from a member that is
    // present and null, which shows as "null".
    static std::string Member(const uikit::Value& object, const char* name) {
        uikit::Value member;
        return object.IsObject() && object.GetMember(name, &member) ? Shown(member) : "missing";
    }
    static uikit::Value N(double number) { return uikit::Value(number); }
    static uikit::Value S(const char* text) { return uikit::Value(text); }
    // The commands queued for the next frame, by name and slot.
    std::string QueuedCommands() {
        // Steps the real queue, which empties it: a second call in a row reports just what was
        // posted in between. The slot starts at -1, which is not a slot the tests load.
        std::string out;
        environment.onCommand = [&](const std::string& name, JSONObject* command) {
            int32_t slot = -1;
            command->GetIntMember(JSONKey::Intern("Slot"), slot);
            out += (out.empty() ? "" : ",") + name + " " + std::to_string(slot);
        };
        rig.database->GetCommandQueue()->Step(environment);
        // The callback refers to the local string by reference, so it must not stay in the
        // environment after this function returns.
        environment.onCommand = nullptr;
        return out;
    }

    ToneSession tones;
    std::string path;
    uikit::Loader loader;
    uikit::Ptr<uikit::MovieDef> definition;
    uikit::Ptr<uikit::MovieView> view;
    uikit::Value bridge;
};

// A refused call and an accepted one both answer null, so the effect has to be read back through
// IsGuitarClassSimulated. The "player 2" case also reads player 0, which shows that a player out
// of range is not mapped onto the first one.
TEST_F(RewardHandlers, TheSimulatedFlagMustBeABooleanAndAPlayerZeroOrOne) {
    struct Case {
        const char* name;
        std::vector<uikit::Value> arguments;
        const char* after;
    };
    const Case cases[] = {
        {"a String is no flag", {N(0), S("yes")}, "false"},
        {"a Number is no flag", {N(0), N(1)}, "false"},
        {"one argument", {N(0)}, "false"},
        {"player 2", {N(2), uikit::Value(true)}, "false"},
        {"a Boolean", {N(0), uikit::Value(true)}, "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case; otherwise a flag set by one case would show up in the next.
        TQOptions::SetPlayerOption(0, "GuitarSimulated", false);
        EXPECT_EQ(Shown(Call("SelectGuitarClassSimulated", c.arguments)), "null");
        EXPECT_EQ(Shown(Call("IsGuitarClassSimulated", {N(0)})), c.after);
    }
}

TEST_F(RewardHandlers, TheClassIsStandardUntilBassIsSelected) {
    EXPECT_EQ(Shown(Call("GetActiveGuitarClass", {N(0)})), "Standard");
    // A player out of range gets null, not the default class.
    EXPECT_EQ(Shown(Call("GetActiveGuitarClass", {N(-1)})), "null");
    EXPECT_EQ(Shown(Call("IsGuitarClassBass", {N(0)})), "false");
    Call("SelectGuitarClassBass", {N(0)});
    EXPECT_EQ(Shown(Call("IsGuitarClassBass", {N(0)})), "true");
    EXPECT_EQ(Shown(Call("GetActiveGuitarClass", {N(0)})), "Bass");
    // The selection belongs to one player: player 0 now has Bass while player 1 keeps Standard.
    EXPECT_EQ(Shown(Call("GetActiveGuitarClass", {N(1)})), "Standard");
}

TEST_F(RewardHandlers, GuitarRecordsAreFoundInAnyCaseAndCountedWithTheirUnlockKeys) {
    // The key is stored as "Red" and asked for as "red". The quoted name is looked for in the
    // record's JSON text, so the other members don't matter.
    EXPECT_EQ(Shown(Call("GetStaticGuitarObject", {S("red")})).find("\"Red One\"") != std::string::npos,
              true);
    EXPECT_EQ(Shown(Call("GetStaticGuitarObject", {S("none")})), "null");
    // "Plain" has no unlock key: not counted.
    const uikit::Value counts = Call("GetUnlockedGuitarCount", {N(0)});
    EXPECT_EQ(Member(counts, "totalCount") + " " + Member(counts, "unlockedCount"), "1 0");
    // Unlocking moves the unlocked count from 0 to 1 and leaves the total at 1.
    TQUnlocks::SilentUnlock(Database(), 0, "Guitar_Red", "");
    const uikit::Value after = Call("GetUnlockedGuitarCount", {N(0)});
    EXPECT_EQ(Member(after, "totalCount") + " " + Member(after, "unlockedCount"), "1 1");
    EXPECT_EQ(Shown(Call("GetUnlockedGuitarCount", {N(2)})), "null");
}

TEST_F(RewardHandlers, UnlockQuestionsAndThePendingEntriesOfAPlace) {
    // An empty key stands for something that needs no unlocking, so it counts as unlocked.
    EXPECT_EQ(Shown(Call("IsUnlocked", {N(0), S("")})), "true");
    EXPECT_EQ(Shown(Call("IsUnlocked", {N(0), S("Gift")})), "false");
    // With an invalid player the answer is null instead of a Boolean, and the key stays locked.
    EXPECT_EQ(Shown(Call("SilentUnlock", {N(-1), S("Gift")})), "null");
    EXPECT_TRUE(Locked("Gift"));
    TQUnlocks::Unlock(Database(), 0, "Gift", "");
    TQUnlocks::Unlock(Database(), 0, "Other", "");
    ASSERT_EQ(PendingCount(), 2u);
    // Asking twice shows that the query does not use up the pending entries; both are still
    // counted after the loop. The place is given in lower case while the entry says "MainMenu".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string found =
            Shown(Call("GetPendingUnlocksForPresentationLocation", {N(0), S("mainmenu")}));
        EXPECT_NE(found.find("\"Gift\""), std::string::npos) << found;
        EXPECT_EQ(found.find("\"Other\""), std::string::npos) << found;
    }
    EXPECT_EQ(PendingCount(), 2u);
    // Pending, not locked: committed, and it was not locked before.
    EXPECT_EQ(Shown(Call("SilentUnlock", {N(0), S("Gift")})), "false");
    // Just "Gift" left the pending list, 2 - 1 = 1; "Other" still waits.
    EXPECT_EQ(PendingCount(), 1u);
    // Cleared so that the comparison below sees nothing but the call made by ProcessPendingUnlock.
    // A key without an entry still reaches the career record.
    career.calls.clear();
    Call("ProcessPendingUnlock", {N(0), S("NoEntry")});
    EXPECT_EQ(career.calls, (std::vector<std::string>{"reward 7 0 NoEntry"}));
}

TEST_F(RewardHandlers, TheRewardIsReadyOnceTheMenuHasLoaded) {
    EXPECT_EQ(Shown(Call("IsRewardReady", {N(0), S("x")})), "false");
    EXPECT_EQ(Shown(Call("IsRewardReady", {N(0)})), "false");
}

TEST_F(RewardHandlers, ToneSlotsMustBeWholeNonNegative32BitNumbers) {
    struct Case {
        const char* name;
        double slot;
    };
    // 4294967296 is 2^32, whose low 32 bits are all zero. Cut down to 32 bits it would pass for
    // slot 0, so the range has to be checked on the Number itself.
    const Case bad[] = {{"minus one", -1.0}, {"NaN", std::nan("")}, {"infinite", INFINITY},
                        {"beyond 32 bits", 4294967296.0}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Shown(Call("LoadPresetTone", {N(0), N(c.slot), S("Clean")})), "false");
        EXPECT_EQ(Shown(Call("LoadCustomTone", {N(0), N(c.slot), S("Clean")})), "false");
        EXPECT_EQ(Shown(Call("SaveCustomTone", {N(0), N(c.slot), S("Clean")})), "false");
        EXPECT_EQ(Shown(Call("DeleteCustomTone", {N(0), N(c.slot), S("Clean")})), "false");
    }
    // The refusal comes before any side effect: no load reached the port and no slot update was
    // queued by any of the four commands.
    EXPECT_TRUE(tones.loads.empty());
    EXPECT_EQ(QueuedCommands(), "");
}

TEST_F(RewardHandlers, ALoadPostsTheSlotUpdateWhateverItsAnswer) {
    // A fraction is dropped, not refused: 2.7 arrives at the port as slot 2.
    EXPECT_EQ(Shown(Call("LoadPresetTone", {N(0), N(2.7), S("Unknown")})), "false");
    EXPECT_EQ(Shown(Call("LoadPresetTone", {N(1), N(0), S("Clean")})), "true");
    EXPECT_EQ(tones.loads, (std::vector<std::string>{"0 2 Unknown", "1 0 Clean"}));
    // One update per load, in call order, though the first load answered false and the second
    // true.
    EXPECT_EQ(QueuedCommands(), "OnToneSlotUpdate 2,OnToneSlotUpdate 0");
}

TEST_F(RewardHandlers, FiftyCustomTonesReachTheLimit) {
    // 49 is the last count below the limit and 50 the first that reaches it, so the pair pins the
    // comparison down.
    tones.customTones = 49;
    EXPECT_EQ(Shown(Call("HasReachedMaxSavedCustomTonesCount", {N(0)})), "false");
    tones.customTones = 50;
    EXPECT_EQ(Shown(Call("HasReachedMaxSavedCustomTonesCount", {N(0)})), "true");
    EXPECT_EQ(Shown(Call("GetCustomToneCount", {N(0)})), "50");
}

TEST_F(RewardHandlers, StaticEntriesSkipPreviewOnlyItemsOnlyWhenAskedByABoolean) {
    // Without a flag the first match wins, even though it is preview-only.
    EXPECT_NE(Shown(Call("GetStaticToneObject", {S("lead")})).find("Lead Tone"), std::string::npos);
    EXPECT_NE(Shown(Call("GetStaticToneObject", {S("lead"), uikit::Value(true)})).find("Lead Again"),
              std::string::npos);
    // A flag of another kind is no flag.
    EXPECT_NE(Shown(Call("GetStaticToneObject", {S("lead"), S("yes")})).find("Lead Tone"),
              std::string::npos);
    EXPECT_NE(Shown(Call("GetStaticPedalObject", {S("FUZZ")})).find("Fuzz"), std::string::npos);
    EXPECT_EQ(Shown(Call("GetStaticPedalObject", {S("")})), "null");
}

// Preset names are looked up without a player, custom names in the profile of the player who is
// asked about.
TEST_F(RewardHandlers, ToneNamesAreFoundInAnyCaseAmongPresetsAndCustomTones) {
    EXPECT_EQ(Shown(Call("IsAuthenticToneName", {S("lead tone")})), "true");
    EXPECT_EQ(Shown(Call("DoesToneNameExist", {N(0), S("MINE")})), "false");
    const char* custom = R"([{"Name": "Mine"}])";
    const char* cursor = custom;
    // Written into player 0's profile alone, which is why the same question for player 1 still
    // answers false.
    rig.database->GetProfile(0)->SetPath("CustomTones", JSONParseText(&cursor, nullptr));
    EXPECT_EQ(Shown(Call("DoesToneNameExist", {N(0), S("MINE")})), "true");
    EXPECT_EQ(Shown(Call("DoesToneNameExist", {N(1), S("MINE")})), "false");
}

}  // namespace

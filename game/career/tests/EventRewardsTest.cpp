// Event rewards and the scripts' events module.
#include <lua.hpp>

#include <string>

#include "data/json/JSONArray.h"
#include "data/json/JSONScriptModule.h"
#include "game/career/events/TQEventPanels.h"
#include "game/career/events/TQEventRewards.h"
#include "game/career/events/TQEventsScript.h"
#include "game/career/tests/PlayNextSupport.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "tov/Math/Random.h"

namespace eventrewardstest {

using namespace playnexttest;

// Gives the reward tests a small content catalog and a table of locked keys. Rewards are picked
// from what is still locked, so tests steer the outcome by locking and unlocking keys.
class EventRewards : public PlayNextRig {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        PlayNextRig::SetUp();
        fake.transient = new JSONObject();
        // Categories 0 and 3 hold two Standard guitars each, category 2 holds one per class and
        // category 1 none. G9 names category 9, which the Categories list doesn't have.
        fake.root = Parse(R"({
            "Guitars": {
                "Categories": [
                    {"FretvaultPointsRanges": {"Minimum": 0, "Maximum": 1000}},
                    {"FretvaultPointsRanges": {"Minimum": 1000, "Maximum": 5000}},
                    {"FretvaultPointsRanges": {"Minimum": 5000, "Maximum": 9000}},
                    {"FretvaultPointsRanges": {"Minimum": 9000, "Maximum": 20000}}],
                "Entries": [
                    {"UnlockKey": "G0a", "RewardCategory": 0, "GuitarClass": "Standard"},
                    {"UnlockKey": "G3a", "RewardCategory": 3, "GuitarClass": "Standard"},
                    {"UnlockKey": "G0b", "RewardCategory": 0, "GuitarClass": "Standard"},
                    {"UnlockKey": "G3b", "RewardCategory": 3, "GuitarClass": "Standard"},
                    {"UnlockKey": "G2bass", "RewardCategory": 2, "GuitarClass": "Bass"},
                    {"UnlockKey": "G2", "RewardCategory": 2, "GuitarClass": "Standard"},
                    {"UnlockKey": "G9", "RewardCategory": 9, "GuitarClass": "Standard"}]},
            "Tones": {"Pedals": {"Entries": [
                {"UnlockKey": "P5", "Rare": true, "UnlockOrder": 5},
                {"UnlockKey": "Pcommon", "Rare": false, "UnlockOrder": -9},
                {"UnlockKey": "Pnone", "Rare": true},
                {"UnlockKey": "P2", "Rare": true, "UnlockOrder": 2}]}},
            "Unlocks": {"SongKeys": ["StarSpangledBanner"]},
            "Songs": {"Entries": [
                {"Attributes": {"SongKey": "starspangledbanner", "UnlockKey": "ArrangementLead"}},
                {"Attributes": {"SongKey": "Other", "UnlockKey": "ArrangementOther"}}]}})");
        // Other and ArrangementOther stay out of this list, so at first the anthem is the one
        // locked song.
        for (const char* key : {"G0a", "G3a", "G0b", "G3b", "G2bass", "G2", "G9", "P5", "Pcommon",
                                "Pnone", "P2", "StarSpangledBanner", "ArrangementLead"})
            Lock(key);
    }
    void Lock(const char* key) { fake.lockedUnlockKeys["0/" + std::string(key)] = 1; }
    // Lifts the lock without adding to unlockedKeys, so a test can take an item out of the running
    // and still compare the record of granted rewards.
    void Unlock(const char* key) { fake.lockedUnlockKeys.erase("0/" + std::string(key)); }
    std::string Select(uint64_t points) {
        tov::utf8string key;
        return TQEvents::SelectGuitarReward(fake, 0, points, key) ? key.c_str() : "<none>";
    }
};

TEST_F(EventRewards, TheGuitarComesFromThePointsCategoryElseTheFullestOne) {
    // 6000 lies in the range 5000 to 9000, which is category 2. G2bass is listed first there but
    // has the wrong class.
    EXPECT_EQ(Select(6000), "G2") << "category 2 even though 0 and 3 hold more";
    Unlock("G2");
    // Category 2 has no locked Standard guitar left, so the choice falls back to the category with
    // the most. Within it the first entry wins, G0a before G0b.
    EXPECT_EQ(Select(6000), "G0a") << "categories 0 and 3 tie: the lower";
    EXPECT_EQ(Select(500), "G0a");
    EXPECT_EQ(Select(1u << 31), "G0a") << "no range holds the points: category 0";
    Unlock("G0a");
    Unlock("G0b");
    // 500 points mean category 0, now used up, so category 3 with its two guitars takes over.
    EXPECT_EQ(Select(500), "G3a");
    Unlock("G3a");
    Unlock("G3b");
    // G2bass and G9 are still locked, but one has the wrong class and the other no listed
    // category.
    EXPECT_EQ(Select(500), "<none>") << "the category 9 guitar has no category";
    fake.classes[0] = 2;
    EXPECT_EQ(Select(6000), "G2bass");
}

// Pnone has no UnlockOrder and goes first, then orders 2 and 5. Pcommon has the lowest order, -9,
// but is not rare and so never comes up.
TEST_F(EventRewards, RarePedalsGoByUnlockOrderTheUnorderedFirst) {
    for (const char* expected : {"Pnone", "P2", "P5"}) {
        // Every pass counts on the one before having lifted its pedal's lock; otherwise Pnone
        // would be picked again.
        TQEvents::UnlockRarePedalReward(fake, 0);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // was unlocked.
        ASSERT_FALSE(fake.unlockedKeys.empty());
        EXPECT_EQ(fake.unlockedKeys.back(), expected);
    }
    TQEvents::UnlockRarePedalReward(fake, 0);
    EXPECT_EQ(fake.unlockedKeys.size(), 3u) << "no locked rare pedal left";
}

TEST_F(EventRewards, TheAnthemIsTheOnlySongLeftForAStandardPlayerAlone) {
    TQEvents::UnlockSongReward(fake, 0);
    // The catalog spells the SongKey in lower case, yet its arrangement is unlocked along with the
    // song, so this match ignores case.
    EXPECT_EQ(fake.unlockedKeys, std::vector<std::string>({"StarSpangledBanner", "ArrangementLead"}));
    // The reward above lifted this lock. Without locking it again the bass player would get
    // nothing simply because no song was left.
    Lock("StarSpangledBanner");
    fake.unlockedKeys.clear();
    fake.classes[0] = 2;
    TQEvents::UnlockSongReward(fake, 0);
    EXPECT_TRUE(fake.unlockedKeys.empty()) << "a bass player never gets it";
    // With a choice, the anthem is avoided.
    fake.classes[0] = 1;
    // The new list is parsed as member "a" of a wrapper object and then taken out, which yields
    // the bare array that SetPath stores.
    fake.root->SetPath("Unlocks.SongKeys", JSONValuePtr(Parse(R"({"a": ["StarSpangledBanner", "Other"]})")
                                                             ->GetMember(JSONKey::Intern("a"))));
    Lock("Other");
    // Several seeds, so that avoiding the anthem can't be the luck of a single draw.
    for (uint32_t seed : {1u, 2u, 3u}) {
        tov::SRand(seed);
        fake.unlockedKeys.clear();
        // The pass before unlocked Other. Without a new lock the anthem would be the sole
        // candidate and the expectation would no longer hold.
        Lock("Other");
        TQEvents::UnlockSongReward(fake, 0);
        EXPECT_EQ(fake.unlockedKeys, std::vector<std::string>({"Other", "ArrangementOther"}));
    }
}

class EventsScript : public EventRewards {
protected:
    // The events functions are reached as json.events, so the JSON module is opened before they
    // are registered. The script functions take no world argument; SetScriptWorld tells them which
    // one to use.
    void SetUp() override {
        EventRewards::SetUp();
        state = tun::CreateLuaState();
        ASSERT_NE(state, nullptr);
        OpenJSONScriptModule(state);
        TQEvents::RegisterLuaFunctions(state);
        TQEvents::SetScriptWorld(&fake);
    }
    // Undoes SetUp in reverse: the script world is cleared while the fake still exists, and the
    // base class goes last.
    void TearDown() override {
        TQEvents::SetScriptWorld(nullptr);
        lua_close(state);
        EventRewards::TearDown();
    }
    // The chunk's results as text: "nil", numbers, booleans, strings; "error"
    // when it raised one.
    std::string Run(const char* chunk) {
        // Whatever lies above this mark after the call is the chunk's results, however many there
        // are.
        const int top = lua_gettop(state);
        if (luaL_dostring(state, chunk) != LUA_OK) {
            // The text belongs to Lua and is sure to stay valid only while it is on the stack, so
            // it is copied before lua_settop drops it.
            std::string message = lua_tostring(state, -1);
            lua_settop(state, top);
            return "error: " + message;
        }
        // No results give an empty text and a single nil gives "nil". The tests rely on that
        // difference to tell a function that returns nothing from one that returns nil.
        std::string out;
        // Results true, nil and 7 become "true,nil,7". luaL_tolstring pushes its text onto the
        // stack, so it is popped at once; the loop's bound reads lua_gettop and would otherwise
        // grow.
        for (int i = top + 1; i <= lua_gettop(state); ++i) {
            if (!out.empty()) out += ",";
            if (lua_isboolean(state, i)) out += lua_toboolean(state, i) ? "true" : "false";
            else if (lua_isnil(state, i)) out += "nil";
            else out += luaL_tolstring(state, i, nullptr), lua_pop(state, 1);
        }
        lua_settop(state, top);
        return out;
    }
    tun::Entity* AddEvent(uint32_t id, bool closed) {
        tun::Entity* save = TQEvents::GetOrCreateEventsSave(fake, 0);
        tun::EntityPtr event = world.Spawn("Event");
        Set(event.Get(), ids::kEventId, id);
        Set(event.Get(), eventids::kIsClosed, closed);
        const tun::EntityID entity = event->GetID();
        save->SetPropertyValueByKey(eventids::kEvents, tov::utf8string(std::to_string(id).c_str()),
                                    &entity, tun::kEntityRefDataType);
        return event.Get();
    }
    // The id text is both the stored id and the map key, so adding songs with different ids gives
    // separate entries.
    void Song(tun::Entity* event, const char* text) {
        tun::EntityPtr song = world.Spawn("EventSong");
        Set(song.Get(), eventids::kDataAssetIdStr, text);
        const tun::EntityID id = song->GetID();
        event->SetPropertyValueByKey(eventids::kSongs, tov::utf8string(text), &id,
                                     tun::kEntityRefDataType);
    }
    lua_State* state = nullptr;
};

TEST_F(EventsScript, TheThirteenFunctionsAreInJsonEvents) {
    EXPECT_EQ(Run("local n = 0 for k, v in pairs(json.events) do n = n + 1 end return n"), "13");
    EXPECT_EQ(Run("return json.events.SelectReward(0, 6000)"), "G2");
    // Points with a fraction are accepted, and 6000.7 still falls into category 2.
    EXPECT_EQ(Run("return json.events.SelectReward(0, 6000.7)"), "G2");
}

TEST_F(EventsScript, ArgumentsThatAreNoNumbersOrNoPlayerGiveNothingAndRaiseNothing) {
    // All of these must end with no results at all, which Run shows as an empty text; a raised
    // error would start with "error: ". 4294967296 is 2^32, one more than a 32-bit event id can
    // hold.
    const char* chunks[] = {
        "return json.events.SelectReward('0', 6000)",
        "return json.events.SelectReward(0)",
        "return json.events.SelectReward(2, 6000)",
        "return json.events.SelectReward(-1, 6000)",
        "return json.events.FindEvent(0, 4294967296)",
        "return json.events.FindEvent(0, -1)",
        "return json.events.ShowUIPostPlay(0, 'one')",
        "return json.events.HideUIEventSong({})",
        "return json.events.ShowUIEventSong(0, 1, 0, true, 'second')",
        "return json.events.ModifySongs(0, 1, 'songs')",
        "return json.events.GenerateMissingEvent(nil)",
        "return json.events.PublishEventScores(0.5)",
    };
    for (const char* chunk : chunks) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(Run(chunk), "");
    }
    // Refused calls must leave no trace either: no HUD message and no unlocked key.
    EXPECT_TRUE(fake.messages.empty());
    EXPECT_TRUE(fake.unlockedKeys.empty());
}

TEST_F(EventsScript, FindEventAnswersAnOpenEventsEntityOnly) {
    tun::Entity* open = AddEvent(3, false);
    AddEvent(4, true);
    // Run returns text, so the entity id is turned into decimal as a signed 64-bit number before
    // comparing.
    EXPECT_EQ(Run("return json.events.FindEvent(0, 3)"), std::to_string(int64_t(open->GetID())));
    EXPECT_EQ(Run("return json.events.FindEvent(0, 4)"), "") << "a closed event";
    EXPECT_EQ(Run("return json.events.FindEvent(0, 5)"), "");
}

TEST_F(EventsScript, ThePopupTakesOneSongWithoutTheFifthArgument) {
    tun::Entity* event = AddEvent(3, false);
    Song(event, "000000000000000000000000000000A1");
    Song(event, "000000000000000000000000000000A2");
    EXPECT_EQ(Run("return json.events.ShowUIEventSong(0, 3, 0, true)"), "true");
    // Looks the popup up anew at each call, because the second ShowUIEventSong changes its list. A
    // missing popup or list gives 99, which can't be mistaken for either expected count.
    const auto songs = [&] {
        const JSONValuePtr popup = fake.transient->GetMember(JSONKey::Intern("ShowSongPopup"));
        const JSONValue* list = popup != nullptr ? popup->FindPathConst("Songs") : nullptr;
        return list != nullptr && list->AsArray() != nullptr ? list->AsArray()->GetCount() : 99u;
    };
    EXPECT_EQ(songs(), 1u);
    // With 1 as the fifth argument the popup lists both songs of the event.
    EXPECT_EQ(Run("return json.events.ShowUIEventSong(0, 3, 0, false, 1)"), "true");
    EXPECT_EQ(songs(), 2u);
    EXPECT_EQ(Run("return json.events.HideUIEventSong(0), json.events.ShowUIPostPlay(0, 3), "
                  "json.events.HideUIPostPlay(1)"),
              "true,true,true");
    // The messages name only the action, in the order of the calls; the popup's songs travel
    // through the transient object instead.
    EXPECT_EQ(fake.messages, std::vector<std::string>({"HUD ShowSongPopup", "HUD ShowSongPopup",
                                                       "HUD HideSongPopup", "HUD ShowPostPlay",
                                                       "HUD HidePostPlay"}));
}

TEST_F(EventsScript, AnEmptySetListChangesNothingAndTheRewardsUnlock) {
    AddEvent(3, false);
    EXPECT_EQ(Run("return json.events.ModifySongs(0, 3, json.newarray())"), "");
    EXPECT_EQ(Run("return json.events.UnlockEncoreReward(0)"), "");
    // Pnone is also the first choice of UnlockRarePedalReward, so the encore reward follows the
    // same order.
    EXPECT_EQ(fake.unlockedKeys, std::vector<std::string>({"Pnone"}));
    // Both announce and answer nothing (the first call's nothing is one nil).
    EXPECT_EQ(Run("return json.events.OnEncoreStart(0, 3), json.events.OnDoubleEncoreStart(0, 3)"),
              "nil");
    // Without the content database's catalogs the rewards give nothing.
    fake.root = nullptr;
    // The same call answered G2 while the catalogs were there.
    EXPECT_EQ(Run("return json.events.SelectReward(0, 6000)"), "");
    EXPECT_EQ(Run("return json.events.UnlockEncoreReward(0)"), "");
    EXPECT_EQ(fake.unlockedKeys.size(), 1u);
}

}  // namespace eventrewardstest

// A started database with static unlock and venue data, and recording
// career, online and session ports: the unlock and venue tests' rig.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONScriptModule.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQRewards.h"
#include "data/modules/TQUnlocks.h"
#include "data/modules/TQPlayNext.h"
#include "data/modules/TQSongs.h"
#include "data/modules/TQVenues.h"
#include "data/tests/Database/DatabaseTestSupport.h"
#include "data/tests/Support/LuaSnippet.h"

namespace unlocktest {

// Rules of the tests: {"Kind": "Pass"}, {"Kind": "Fail"} and
// {"Kind": "Unlocked", "Key": k} (passes while k is not locked); any other
// kind is unknown and is not built.
class TestRule final : public ITQUnlockRule {
public:
    TestRule(std::string kind, std::string key) : m_kind(std::move(kind)), m_key(std::move(key)) {}
    bool Passes(const TQUnlockRuleContext& context) override {
        if (m_kind == "Pass") return true;
        if (m_kind == "Fail") return false;
        // CreateUnlockRule lets three kinds through, so what reaches this line is "Unlocked". The
        // lock state is read from the database when the rule is asked, not when it is built, so
        // the same rule can fail in one pass and succeed in the next. A pending entry already
        // counts as not locked.
        return !TQUnlocks::IsLocked(*context.database, context.player, m_key.c_str(), "");
    }

private:
    std::string m_kind;
    std::string m_key;
};

// Most commands and event queries are written to calls as one line of text, words parted by
// spaces, in the order they arrive. The queries give fixed answers, so what a test observes comes
// from the module and not from a career model.
class RecordingCareer final : public ITQCareerPort {
public:
    void RefreshPlayerCareer(int32_t) override {}
    // The middle argument is left out of the line: a grant of 250 to player 0 reads "points 0
    // 250".
    void AddPoints(int32_t player, int32_t, uint64_t amount) override {
        Note("points " + std::to_string(player) + " " + std::to_string(amount));
    }
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }

    // Kinds are compared by exact case. A rule without "Kind" leaves the text empty and is refused
    // like an unknown one, with a null result.
    std::unique_ptr<ITQUnlockRule> CreateUnlockRule(const JSONObject& rule,
                                                    const TQUnlockRuleContext&) override {
        tov::utf8string kind;
        tov::utf8string key;
        rule.GetStringMember(JSONKey::Intern("Kind"), kind);
        rule.GetStringMember(JSONKey::Intern("Key"), key);
        if (kind != "Pass" && kind != "Fail" && kind != "Unlocked") return nullptr;
        return std::make_unique<TestRule>(kind.c_str(), key.c_str());
    }
    // The tests read this call as one context built for one rule pass, so contexts counts the
    // passes of a run. The counter goes up before the callback, which therefore sees 1 on the
    // first pass.
    int32_t GetRankIndex(int32_t) override {
        ++contexts;
        if (onContext) onContext(contexts);
        return 0;
    }
    void AddTemplatePoints(int32_t player, const char* key) override {
        Note("template " + std::to_string(player) + " " + key);
    }
    void AddUnlockTimelinePoint(int32_t player, const char* key, const char* instance,
                                int32_t) override {
        // The instance follows a bar when there is one: "timeline 0 K" without, "timeline 0 A|B"
        // with. Its first character is read, so the instance must be a text, not null. The last
        // argument is not recorded.
        Note("timeline " + std::to_string(player) + " " + key + (instance[0] ? "|" : "") + instance);
    }
    void AddMilestonePoint(int32_t player, const char* type, const char* subType) override {
        Note("milestone " + std::to_string(player) + " " + type + " " + subType);
    }
    void RecordRewardReceived(int32_t guitarClass, int32_t player, const char* key) override {
        Note("reward " + std::to_string(guitarClass) + " " + std::to_string(player) + " " + key);
    }
    void SpawnVenueEvent(int32_t player, const char* venue) override {
        Note("venue event " + std::to_string(player) + " " + venue);
    }
    void AddUnlockRecommendation(int32_t player, const char* key) override {
        Note("recommend " + std::to_string(player) + " " + key);
    }
    bool UpdateEventSetList(int32_t player, int32_t eventIndex,
                            const std::vector<tov::utf8string>& songs) override {
        // The songs follow the event index in the order given, so a changed order makes a
        // different line. The line is noted before the answer is returned, which keeps a refused
        // set list visible too.
        std::string line = "set list " + std::to_string(player) + " " + std::to_string(eventIndex);
        for (const tov::utf8string& song : songs) line += std::string(" ") + song.c_str();
        Note(line);
        return setListAnswer;
    }
    bool ComputeEventSongQualificationPoints(int32_t player, const char* song,
                                             uint32_t& points) override {
        Note("compute " + std::to_string(player) + " " + song);
        // The three point queries answer with different numbers, 17, 30 and 40, so a result shows
        // which of them was asked.
        points = 17;
        return true;
    }
    bool GetEventSongQualificationScore(int32_t player, const char* event, int32_t song,
                                        uint32_t& points) override {
        Note("song score " + std::to_string(player) + " " + event + " " + std::to_string(song));
        points = 30;
        return true;
    }
    bool GetEventQualificationScore(int32_t player, const char* event, uint32_t& points) override {
        Note("event score " + std::to_string(player) + " " + event);
        points = 40;
        return true;
    }
    bool IsEventSongQualified(int32_t player, int32_t song, const char* event) override {
        Note("qualified " + std::to_string(player) + " " + std::to_string(song) + " " + event);
        return true;
    }
    bool CanDecreaseEventSongQualification(int32_t player, int32_t song,
                                           const char* event) override {
        Note("can decrease " + std::to_string(player) + " " + std::to_string(song) + " " + event);
        return true;
    }
    void DecreaseEventSongQualification(int32_t player, int32_t song, const char* event) override {
        // Nothing is lowered here: the qualification queries above keep giving the same answers
        // after a decrease.
        Note("decrease " + std::to_string(player) + " " + std::to_string(song) + " " + event);
    }

    void Note(const std::string& line) { calls.push_back(line); }
    // Compares whole lines, so "points 0 1" does not count a "points 0 10". A test that wants any
    // amount has to look through calls itself.
    int Count(const std::string& line) const {
        int count = 0;
        for (const std::string& call : calls) count += call == line ? 1 : 0;
        return count;
    }
    std::vector<std::string> calls;
    int contexts = 0;
    bool setListAnswer = true;
    // Empty unless a test sets it. It runs inside a rule pass, so it can change the static entries
    // between passes and stop a run that would not end.
    std::function<void(int)> onContext;
};

// Nobody is online and no request succeeds. Achievements are kept as "user achievement", repeats
// included, so "0 21" twice means it was set twice.
class RecordingOnline final : public ITQOnlineServicesPort {
public:
    bool IsPlayerOnline(int32_t) override { return false; }
    bool IsSignedInGamer(int32_t, const char*) override { return false; }
    bool RequestLeaderboard(int32_t, const char*, const char*, const char*, int32_t) override {
        return false;
    }
    tov::utf8string NextActivityFeed() override { return tov::utf8string(); }
    void SetAchievement(int32_t user, int32_t achievement) override {
        achievements.push_back(std::to_string(user) + " " + std::to_string(achievement));
    }
    std::vector<std::string> achievements;
};

class SignInSession final : public TQSessionPortDefaults {
public:
    // The mask keeps the index inside the two slots for any number: player 2 reads slot 0 and
    // player -1 reads slot 1. An out-of-range player can thus look signed in here.
    bool IsProfileSignedIn(int32_t player) override { return signedIn[player & 1]; }
    void DestroyVenueCrowd() override { ++crowdsDestroyed; }
    bool signedIn[2] = {true, true};
    int crowdsDestroyed = 0;
};

// The rig: static data set with SetStatic before the first lock test.
class UnlockRig : public testing::Test {
protected:
    // Runs once before the first test of the suite, and its counterpart after the last, so the
    // library is up before any fixture is built and outlives each of them.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        // The start comes first because the profile calls below use rig.database. If it fails, the
        // assertion leaves SetUp, the test body is skipped and TearDown still runs.
        ASSERT_TRUE(rig.Start());
        TQSetCareerPort(&career);
        TQSetOnlinePort(&online);
        TQSetSessionPort(&session);
        // With a constant clock the "DateTime" of a pending entry can be compared exactly.
        TQUnlocks::SetClock(&FixedClock);
        TQUnlocks::InitProfileUnlocks(*rig.database);
        TQVenues::InitProfileVenues(*rig.database);
    }
    void TearDown() override {
        // The ports point at members of this fixture, which is destroyed after the test, so they
        // are taken back here. The random source is reset as well, although SetUp sets none,
        // because a test may have.
        TQSetCareerPort(nullptr);
        TQSetOnlinePort(nullptr);
        TQSetSessionPort(nullptr);
        TQUnlocks::SetClock(nullptr);
        TQVenues::SetRandomSource(nullptr);
        // Closed here, while the database and the ports' objects still exist, since members are
        // destroyed after TearDown.
        if (state != nullptr) lua_close(state);
    }

    static int64_t FixedClock() { return 1700000000; }

    // A branch of the static root, given as JSON text.
    void SetStatic(const char* path, const char* json) {
        // The parser gets the address of this copy, which leaves json at the start of the text for
        // the failure message.
        const char* cursor = json;
        const JSONValuePtr value = JSONParseText(&cursor, nullptr);
        // A failed assertion leaves this helper alone: the calling test runs on without the data.
        ASSERT_TRUE(value != nullptr) << json;
        rig.database->GetRoot()->SetPath(path, value);
    }
    void SetEntries(const char* json) { SetStatic("Unlocks.Entries", json); }

    DatabaseService& Database() { return *rig.database; }
    bool Locked(const char* key, const char* instance = "", int32_t player = 0) {
        return TQUnlocks::IsLocked(Database(), player, key, instance);
    }
    // Tells a final record from a pending entry. Locked answers false for both, so a test that
    // cares which it is needs this or PendingCount.
    bool Recorded(const char* key, int32_t player = 0) {
        return TQUnlocks::IsRecorded(Database(), player, key, "");
    }
    uint32_t PendingCount(int32_t player = 0) {
        const JSONArrayPtr pending = TQUnlocks::GetPendingEntries(Database(), player);
        return pending != nullptr ? pending->GetCount() : 0;
    }

    // A Lua state with "json" and the two module tables.
    std::string Run(const std::string& code) {
        // The state is made on the first call and kept, so later snippets of a test see what
        // earlier ones left. "json" is opened before the modules register, as their tables are
        // reached through it, for example json.unlocks.
        if (state == nullptr) {
            state = luaL_newstate();
            luaL_openlibs(state);
            OpenJSONScriptModule(state);
            TQUnlocks::RegisterLuaFunctions(state);
            TQRewards::RegisterLuaFunctions(state);
            TQVenues::RegisterLuaFunctions(state);
            TQSongs::RegisterLuaFunctions(state);
            TQPlayNext::RegisterLuaFunctions(state);
        }
        return jsontest::EvalLuaSnippet(state, code);
    }

    dbtest::DataFolder folder;
    dbtest::FakeEnvironment environment;
    // Takes the address of environment, so it must stay declared after it: members are built in
    // this order and destroyed in reverse.
    dbtest::DatabaseRig rig{&environment};
    RecordingCareer career;
    RecordingOnline online;
    SignInSession session;
    lua_State* state = nullptr;
};

}  // namespace unlocktest

// The career tests' rig: a started database with a profile, a fake world
// over it (class per player, a set clock), the career port installed, and a
// recorder of the messages to "Header".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/database/DatabaseMessageSystem.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQUnlocks.h"
#include "data/tests/Database/DatabaseTestSupport.h"
#include "game/career/TQCareerPort.h"
#include "game/career/TQCareerWorld.h"
#include "game/career/stats/TQTimeline.h"

namespace careertest {

// Answers from plain public fields: a test sets them before a call and reads back afterwards what
// the career code asked of the world. The database pointer is borrowed and stays null until the
// rig's SetUp fills it.
class FakeWorld final : public ITQCareerWorld {
public:
    DatabaseService* GetDatabase() override { return database; }
    // The mask keeps the index within the two classes whatever number comes in: player 2 reads
    // classes[0] and player 3 reads classes[1].
    int32_t GetPlayerGuitarClass(int32_t player) override { return classes[player & 1]; }
    double NowSeconds() override { return now; }
    // The player is dropped, so ids obtained for either player share one list, in call order and
    // with repeats kept.
    bool ObtainAchievement(int32_t, int32_t id) override {
        achievements.push_back(id);
        return true;
    }
    // Both conditions have to hold: another option name reads false even while the flag is set.
    bool GetPlayerOptionBool(int32_t, const char* name) override {
        return guitarSimulated && std::string(name) == "GuitarSimulated";
    }
    void CompletePlayNextCommand(int32_t, const char* command) override {
        playNextCommands.push_back(command);
    }

    DatabaseService* database = nullptr;
    std::vector<int32_t> achievements;
    bool guitarSimulated = false;
    std::vector<std::string> playNextCommands;
    int32_t classes[2] = {1, 1};
    // Stands still until a test assigns it, so times computed from it can be compared exactly.
    double now = 1700000000.0;
};

class HeaderMessages final : public IDatabaseMessageHandler {
public:
    // Flattens a message into "message key points" for comparing as text. Points lose their
    // fraction: "Msg" with Key "A" and Points 12.7 is recorded as "Msg A 12".
    void HandleDatabaseMessage(const char*, const tov::utf8string& message,
                               JSONValue* payload) override {
        std::string line = message.c_str();
        const JSONObject* object = payload != nullptr ? payload->AsObject() : nullptr;
        tov::utf8string key;
        // Remains when there is no payload object, so such a line doesn't read like an award of 0.
        double points = -1.0;
        if (object != nullptr) {
            object->GetStringMember(JSONKey::Intern("Key"), key);
            TQCareerNumbers::GetNumber(object, "Points", points);
        }
        lines.push_back(line + " " + key.c_str() + " " + std::to_string(static_cast<long long>(points)));
    }
    std::vector<std::string> lines;
};

// Unlocks are granted only to signed-in players.
class SignedInSession final : public TQSessionPortDefaults {
public:
    bool IsProfileSignedIn(int32_t) override { return true; }
};

inline JSONValuePtr Parse(const char* json) {
    const char* cursor = json;
    return JSONParseText(&cursor, nullptr);
}

class CareerRig : public testing::Test {
protected:
    // Once per suite, not per test: googletest destroys each fixture before TearDownTestSuite, so
    // the JSON values held by its members are released while the library is still up.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        ASSERT_TRUE(rig.Start());
        world.database = &*rig.database;
        // The ports are installed as pointers to members of this fixture, hence the resets to null
        // in TearDown before those members go.
        TQSetCareerPort(&port);
        TQSetSessionPort(&session);
        TQUnlocks::InitProfileUnlocks(Database());
        // Registered after the unlocks are set up, so the recorder's lines hold nothing sent
        // during that step.
        Database().RegisterMessageHandler("Header", &header);
        // The profile members the career needs, as the profile defaults give them.
        SetProfile("FretvaultPoints", "0");
        // These calls use the default player 0; player 1's profile gets none of these members
        // here.
        SetProfile("EarnedFretvaultPointsKeys", "{}");
        SetProfile("Stats", kFreshStats);
        SetProfile("StatsBass", kFreshStats);
        SetProfile("Timeline", R"({"Entries": [], "Pending": []})");
        SetProfile("TimelineBass", R"({"Entries": [], "Pending": []})");
        SetStatic("Timeline", R"({"PointTemplates": [
            {"Type": "Start", "SubType": ""},
            {"Type": "Milestone", "SubType": "RankUp"},
            {"Type": "EventCompleted", "SubType": ""},
            {"Type": "Milestone", "SubType": "FirstEvent"},
            {"Type": "Unlock", "SubType": "Song"}]})");
    }
    // The recorder is destroyed before the database rig, as members go in reverse order, so it has
    // to be unregistered here or the database would keep a pointer to a dead handler.
    void TearDown() override {
        Database().UnregisterMessageHandler("Header", &header);
        TQSetCareerPort(nullptr);
        TQSetSessionPort(nullptr);
    }

    static constexpr const char* kFreshStats = R"({"FretvaultPoints": 0, "Rank": {},
        "AccuracyHistory": {"Note": [], "Chord": [], "FretHandMute": [], "Tremolo": [],
        "Harmonic": [], "PalmMute": [], "Slap": [], "Pluck": [], "HOPO": [], "Slide": [],
        "Bend": [], "Sustain": []}, "TotalTimePlayed": 0})";

    DatabaseService& Database() { return *rig.database; }
    JSONObjectPtr Profile(int32_t player = 0) { return Database().GetProfile(player); }
    // A failed ASSERT returns from this helper only: the test is marked failed but runs on, with
    // the path left unwritten.
    void SetProfile(const char* path, const char* json, int32_t player = 0) {
        const JSONValuePtr value = Parse(json);
        ASSERT_TRUE(value != nullptr) << json;
        ASSERT_TRUE(Profile(player) != nullptr);
        Profile(player)->SetPath(path, value);
    }
    void SetStatic(const char* path, const char* json) {
        const JSONValuePtr value = Parse(json);
        ASSERT_TRUE(value != nullptr) << json;
        Database().GetRoot()->SetPath(path, value);
    }
    // The value at a dotted path of the profile; a segment of digits indexes
    // an array.
    const JSONValue* At(const char* path, int32_t player = 0) {
        JSONValuePtr value(Profile(player).Get());
        std::string rest = path;
        // Takes one segment per turn: "Timeline.Entries.0" gives "Timeline", then "Entries", then
        // index 0. An empty path yields the profile itself, and a segment without digits on an
        // array makes std::stoul throw.
        while (value != nullptr && !rest.empty()) {
            const size_t dot = rest.find('.');
            const std::string segment = rest.substr(0, dot);
            rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
            if (const JSONArray* array = value->AsArray()) {
                value = array->GetAt(static_cast<uint32_t>(std::stoul(segment)));
            } else if (const JSONObject* object = value->AsObject()) {
                value = object->GetMember(JSONKey::Intern(segment.c_str()));
            } else {
                value = nullptr;
            }
        }
        // Keeps the value alive once the local pointer is gone. The returned raw pointer is
        // covered only until the next call of At, which ProfileNumber and ProfileString also make.
        held = value;
        return value.Get();
    }
    // The number at a dotted path of the profile; NaN when missing.
    double ProfileNumber(const char* path, int32_t player = 0) {
        const JSONValue* value = At(path, player);
        const JSONNumber* number = value != nullptr ? value->AsNumber() : nullptr;
        // NaN equals nothing, itself included, so an equality check on a missing or non-numeric
        // member fails whatever number was expected.
        return number != nullptr ? number->GetValue() : std::nan("");
    }
    std::string ProfileString(const char* path, int32_t player = 0) {
        const JSONValue* value = At(path, player);
        const JSONString* text = value != nullptr ? value->AsString() : nullptr;
        return text != nullptr ? text->GetText() : "<none>";
    }
    // Unlocked or pending.
    bool Granted(const char* key, int32_t player = 0) {
        return !TQUnlocks::IsLocked(Database(), player, key, "");
    }
    // The parameters come in the reverse order of the fields: Here(2, 1) is instrument 2 of player
    // 1.
    TQTimeline::Where Here(int32_t instrument = 1, int32_t player = 0) {
        return {world, player, instrument};
    }

    dbtest::FakeEnvironment environment;
    // The declaration order matters: the rig takes the environment's address and the port is built
    // over the world, so each is declared after what it uses and destroyed before it.
    dbtest::DatabaseRig rig{&environment};
    FakeWorld world;
    TQCareerPort port{world};
    HeaderMessages header;
    SignedInSession session;
    JSONValuePtr held;
};

}  // namespace careertest

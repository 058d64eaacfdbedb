// The pre-song tuner strings: one entity per string with its window and
// colour, the bass table only for a real bass, and a rebuild after release.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/play/TunerString.h"

namespace {

// Plays the world around the pre-song tuner: it spawns string entities with rising ids, stores the
// properties written to them and answers questions from fields the tests set. The tuner is moved
// on by Step, which returns 1 while there is more to wait for and 0 when done. It goes from
// requesting the model, through waiting for it, to spawning the strings and waiting until all of
// them report operational. Release takes it back to the state just before spawning. Since the
// tuner sees the world only through this interface, a test can hold it at a stage by withholding
// the model or the scripts' answer.
class RecordingWorld : public ITQTunerStringWorld {
public:
    void RequestModel(const char* name) override { requested = name; }
    // Ignores the name; the flag alone decides, which lets a test keep the tuner waiting.
    bool HasModel(const char*) override { return modelLoaded; }
    tun::EntityID SpawnEntity(uint32_t modelId) override {
        EXPECT_EQ(modelId, TQTunerString::kStringModel);
        // Counts up before use, so the first string is 101, and ids are not reused after a
        // release.
        const tun::EntityID entity = ++lastEntity;
        live.push_back(entity);
        return entity;
    }
    void DespawnEntity(tun::EntityID entity) override {
        live.erase(std::find(live.begin(), live.end(), entity));
    }
    void WriteInt(tun::EntityID entity, uint32_t id, int32_t value) override {
        ints[{entity, id}] = value;
    }
    void WriteBool(tun::EntityID entity, uint32_t id, bool value) override {
        bools[{entity, id}] = value;
    }
    bool ReadBool(tun::EntityID entity, uint32_t id, bool& value) override {
        auto found = bools.find({entity, id});
        // A property nobody wrote reads as absent and leaves value alone. This is how a string
        // looks whose script has not answered yet.
        if (found == bools.end()) return false;
        value = found->second;
        return true;
    }
    void WriteText(tun::EntityID entity, uint32_t id, const char* value) override {
        texts[{entity, id}] = value;
    }
    bool ReadPoint3(tun::EntityID, uint32_t id, float (&value)[3]) override {
        // Only the offset for the current hand is answered, so a tuner that asked for the other
        // hand's would get nothing.
        if (id !=
            (leftHanded ? TQTunerString::kLeftOffsetProperty : TQTunerString::kRightOffsetProperty))
            return false;
        value[0] = 0.5f;
        value[1] = value[2] = 0.0f;
        return true;
    }
    void WritePoint3(tun::EntityID entity, uint32_t, const float (&value)[3]) override {
        // Packs x and y into one number that is easy to compare and drops z. String 2 has base y 2
        // and offset x 0.5, giving 0.5 + 2 * 100 = 200.5.
        positions[entity] = value[0] + value[1] * 100.0f;
    }
    void SendEvent(tun::EntityID entity, const char* name) override {
        events.push_back(std::to_string(entity) + " " + name);
    }
    void SetGameStringEntity(const char* name, tun::EntityID entity) override {
        gameStrings[name] = entity;
    }
    void ResetGameStringEntities() override { gameStrings.clear(); }
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        // Only this switch is under the test's control; other settings get the default the caller
        // passes in.
        return std::string(path) == "Tuner.PreSongTuner" ? preSongTuner : defaultValue;
    }
    int32_t GetStringCount() override { return stringCount; }
    bool IsLeftHanded() override { return leftHanded; }
    TQInstrumentRecord GetInstrument() override { return instrument; }
    bool GetStringBasePosition(int32_t string, float (&position)[3]) override {
        position[0] = 0.0f;
        // The string index becomes y, so each string has its own position.
        position[1] = float(string);
        position[2] = 0.0f;
        return true;
    }

    // The names of the live strings, in order.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (tun::EntityID entity : live)
            names.push_back(texts[{entity, TQTunerString::kNameProperty}]);
        return names;
    }
    std::pair<int32_t, int32_t> Window(tun::EntityID entity) {
        return {ints[{entity, TQTunerString::kLowNoteProperty}],
                ints[{entity, TQTunerString::kHighNoteProperty}]};
    }
    // Plays the part of the scripts, which would set this property on each string once it is
    // ready.
    void MarkAllOperational() {
        for (tun::EntityID entity : live)
            bools[{entity, TQTunerString::kOperationalProperty}] = true;
    }

    std::string requested;
    bool modelLoaded = true;
    bool preSongTuner = true;
    bool leftHanded = false;
    int32_t stringCount = 6;
    TQInstrumentRecord instrument;
    tun::EntityID lastEntity = 100;
    std::vector<tun::EntityID> live;
    std::map<std::pair<tun::EntityID, uint32_t>, int32_t> ints;
    std::map<std::pair<tun::EntityID, uint32_t>, bool> bools;
    std::map<std::pair<tun::EntityID, uint32_t>, std::string> texts;
    std::map<tun::EntityID, float> positions;
    std::vector<std::string> events;
    std::map<std::string, tun::EntityID> gameStrings;
};

// Walks the states one by one. Without a request Step does not get on; with one it stops at 2
// until the model is there, then reaches 4, where the strings exist but are not yet operational.
TEST(TunerString, StepsFromTheModelToOperationalStrings) {
    RecordingWorld world;
    world.modelLoaded = false;
    TQTunerString tuner(world, 1);
    EXPECT_EQ(tuner.Step(), 1) << "not requested yet";
    tuner.RequestModel();
    EXPECT_EQ(world.requested, "TQTunerString");
    EXPECT_EQ(tuner.Step(), 1);
    EXPECT_EQ(tuner.GetState(), 2) << "the model is not there";
    world.modelLoaded = true;
    tuner.Step();
    tuner.Step();
    EXPECT_EQ(tuner.GetState(), 4);
    // The two E strings need different names, because the name is also the key under which the
    // game looks up the string's entity.
    EXPECT_EQ(world.Names(), (std::vector<std::string>{"E", "A", "D", "G", "B", "E7"}));
    const tun::EntityID first = world.live[0];
    EXPECT_EQ((world.ints[{first, TQTunerString::kPlayerProperty}]), 1);
    EXPECT_FALSE((world.bools[{first, TQTunerString::kVisibleProperty}]));
    EXPECT_EQ(world.gameStrings["E7"], world.live[5]);
    // The string's base on the highway plus the right-handed offset.
    EXPECT_FLOAT_EQ(world.positions[world.live[2]], 200.5f);
    EXPECT_EQ(world.Window(world.live[5]), std::make_pair(59, 69));
    EXPECT_EQ(world.events.size(), 6u);
    EXPECT_EQ(tuner.Step(), 1) << "the scripts have not answered yet";
    world.MarkAllOperational();
    tuner.Step();
    // The step before this one sees the operational strings; this one reports that the tuner is
    // done.
    EXPECT_EQ(tuner.Step(), 0);
}

// The world's count of 4 sets the number of strings in all three rows, while the instrument record
// picks the windows. A real bass gets windows 12 lower than the guitar table: 23 to 33 against 35
// to 45 on the lowest string.
TEST(TunerString, ABassHasFourStringsWithTheBassWindowsUnlessSimulated) {
    const struct {
        const char* name;
        TQInstrumentRecord instrument;
        std::pair<int32_t, int32_t> lowString;
        std::pair<int32_t, int32_t> highString;
    } cases[] = {
        {"bass", {2, false}, {23, 33}, {38, 48}},
        {"bass played on a guitar", {2, true}, {35, 45}, {50, 60}},
        {"guitar", {1, false}, {35, 45}, {50, 60}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingWorld world;
        world.stringCount = 4;
        world.instrument = row.instrument;
        TQTunerString tuner(world, 0);
        // Called directly, since names and windows are set on creation and need none of the steps
        // before it.
        tuner.CreateStrings();
        ASSERT_EQ(world.Names(), (std::vector<std::string>{"E", "A", "D", "G"}));
        EXPECT_EQ(world.Window(world.live[0]), row.lowString);
        EXPECT_EQ(world.Window(world.live[3]), row.highString);
    }
}

// Three steps bring the strings up. Release removes the entities and their game names but keeps
// the model, so state 3 and a single step are enough to spawn all six again.
TEST(TunerString, AReleaseDespawnsAndTheNextSceneStepRebuilds) {
    RecordingWorld world;
    world.leftHanded = true;
    TQTunerString tuner(world, 0);
    tuner.RequestModel();
    for (int i = 0; i < 3; ++i) tuner.Step();
    ASSERT_EQ(world.live.size(), 6u);
    tuner.Release();
    EXPECT_TRUE(world.live.empty());
    EXPECT_TRUE(world.gameStrings.empty());
    EXPECT_EQ(tuner.GetState(), 3);
    tuner.Step();
    EXPECT_EQ(world.live.size(), 6u);
    EXPECT_TRUE((world.bools[{world.live[0], TQTunerString::kLeftHandedProperty}]));
    // Only visible strings tick, and none while paused.
    world.events.clear();
    // Of the six strings only the second is made visible, so exactly one tick is expected from the
    // two updates.
    world.bools[{world.live[1], TQTunerString::kVisibleProperty}] = true;
    tuner.Update();
    tuner.SetPaused(true);
    tuner.Update();
    EXPECT_EQ(world.events,
              (std::vector<std::string>{std::to_string(world.live[1]) + " OnGameTick"}));
}

TEST(TunerString, WithoutThePreSongTunerNoStringIsMadeAndTheStepIsDone) {
    RecordingWorld world;
    world.preSongTuner = false;
    TQTunerString tuner(world, 0);
    tuner.RequestModel();
    int32_t answer = 1;
    // At most four steps, so a tuner that never finishes fails the check below instead of hanging
    // the test.
    for (int i = 0; i < 4 && answer != 0; ++i) answer = tuner.Step();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(world.live.empty());
}

}  // namespace

// The lane dash's parts on the recording services: the runner, the track,
// the mileposts, the water waves and the meteors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/lanedash/TrackFieldMeteors.h"
#include "game/minigames/lanedash/TrackFieldMileposts.h"
#include "game/minigames/lanedash/TrackFieldRunner.h"
#include "game/minigames/lanedash/TrackFieldTrack.h"
#include "tov/Math/Random.h"

namespace {

// Drives the lane dash's parts one at a time against recording services, so a test can check
// positions, sounds and shader values without an engine. Most tests build a small world that owns
// the services, sets the part up in the order it needs, steps it with fixed frame times and reads
// back the part's state and what the services recorded. Settings come from XML text stored in the
// services under this path, and the text has to be there before the call that reads it.
constexpr const char* kPartsPath = "Data\\MST_Config.xml";

// Steps the runner for `seconds` in frames of `dt`.
void Step(TQTrackFieldRunner& runner, float seconds, float dt = 0.01f) {
    // The margin keeps a sum of frame times that falls a rounding error short of `seconds` from
    // adding one more frame: 0.2 s at 0.01 s is meant to give twenty updates.
    for (float t = 0.0f; t < seconds - 1e-6f; t += dt) runner.Update(dt);
}

// The recording services with a count of the calls a frame sends for each
// entity: the shader values, positions read and set, showings.
struct CountingPort : RecordingMinigameServices {
    int32_t nodeFloats = 0, pointGets = 0, pointSets = 0, shows = 0, sizings = 0;
    void SetNodeFloat(MinigameEntityId entity, const char* node, const char* name, float value) override {
        ++nodeFloats;
        // Each override counts and then forwards to the recording base, so a test can check both
        // how many calls were made and what values they left behind.
        RecordingMinigameServices::SetNodeFloat(entity, node, name, value);
    }
    bool GetPointProperty(MinigameEntityId entity, uint32_t property, float& x, float& y, float& z) override {
        ++pointGets;
        return RecordingMinigameServices::GetPointProperty(entity, property, x, y, z);
    }
    void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y, float z) override {
        ++pointSets;
        RecordingMinigameServices::SetPointProperty(entity, property, x, y, z);
    }
    void SetEntityVisible(MinigameEntityId entity, bool shown) override {
        ++shows;
        RecordingMinigameServices::SetEntityVisible(entity, shown);
    }
    void SizeSceneRoot(MinigameEntityId entity, const char* geometry, float sx, float sy, float sz,
                       float radiusFactor) override {
        ++sizings;
        RecordingMinigameServices::SizeSceneRoot(entity, geometry, sx, sy, sz, radiusFactor);
    }
    // Clears the counts only. The recorded entities and the log stay, so a test can set a world
    // up, zero the counts and measure one single frame.
    void Zero() { nodeFloats = pointGets = pointSets = shows = sizings = 0; }
};

// The services are declared before the runner because members are built in declaration order and
// the runner takes a reference to them. They are also destroyed after it. No settings file exists
// yet when the constructor calls Init, so a test that needs settings or parts adds them and calls
// Init again.
struct RunnerWorld {
    CountingPort services;
    TQTrackFieldRunner runner{services, kPartsPath};
    MinigameEntityId entity = 0;
    RunnerWorld() {
        entity = services.AddEntity("Runner");
        runner.Init(entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
        runner.SetSpeedRange(0.0f, 100.0f);
    }
};

TEST(TrackFieldRunner, AJumpAtSpeedTenAddsTwentyFiveAndLandsAtTen) {
    RunnerWorld world;
    world.runner.SetSpeed(10.0f);
    world.runner.SetRunning();
    world.runner.Jump();
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kJump);
    EXPECT_FLOAT_EQ(world.runner.GetSpeed(), 35.0f);
    Step(world.runner, 0.2f);
    EXPECT_GT(world.runner.GetPosition().z, 0.0f);
    Step(world.runner, 1.0f);
    EXPECT_NE(world.runner.GetState(), TQTrackFieldRunner::kJump);
    EXPECT_NEAR(world.runner.GetSpeed(), 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(world.runner.GetPosition().z, 0.0f);
}

// The jump clock reads 19 after 0.38 s, which is 50 a second, and the jump ends when it reaches
// 20, at 0.4 s. The two steps stop just before and just after that moment, at 0.38 s and 0.42 s.
TEST(TrackFieldRunner, AJumpAtFiftyLastsFourTenthsOfASecondAndTheCooldownStartsAtLanding) {
    RunnerWorld world;
    world.runner.SetSpeed(50.0f);
    world.runner.SetRunning();
    world.runner.Jump();
    Step(world.runner, 0.38f);
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kJump);
    // The tolerance is a little over one frame's worth of the clock, 50 × 0.01 = 0.5, so a single
    // frame of rounding in Step does not fail the test.
    EXPECT_NEAR(world.runner.GetJumpClock(), 19.0f, 0.6f);
    Step(world.runner, 0.04f);
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kRun);
    // Within the cooldown a jump is ignored; after it, a jump starts.
    world.runner.Jump();
    // This refusal shows where the cooldown starts. The jump below is accepted about 0.33 s after
    // the landing, so a cooldown counted from the take-off, 0.42 s ago, would already be over
    // here.
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kRun);
    Step(world.runner, 0.31f);
    world.runner.Jump();
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kJump);
    // The height is a function of the jump clock, not of time: 16 at clock 10, halfway through the
    // 20, and held at zero past the end instead of going below the ground.
    EXPECT_FLOAT_EQ(TQTrackFieldRunner::JumpHeight(10.0f), 16.0f);
    EXPECT_FLOAT_EQ(TQTrackFieldRunner::JumpHeight(25.0f), 0.0f);
}

// With a top speed of 100 the threshold is 90. The speed passes it at 95, drops to 10 and passes
// it again at 99, yet the sound is played once: slowing down does not arm it again.
TEST(TrackFieldRunner, NinetyPercentOfTheTopSpeedCallsTheBirdOncePerPlay) {
    RunnerWorld world;
    world.runner.SetSpeed(95.0f);
    Step(world.runner, 0.5f);
    world.runner.SetSpeed(10.0f);
    Step(world.runner, 0.1f);
    world.runner.SetSpeed(99.0f);
    Step(world.runner, 0.1f);
    EXPECT_EQ(world.services.CountLog("sound Play_MST_orstrich"), 1u);
    // Init begins a new play and arms the call again, so the same 99 now brings the count to two.
    world.runner.Init(world.entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
    world.runner.SetSpeed(99.0f);
    Step(world.runner, 0.1f);
    EXPECT_EQ(world.services.CountLog("sound Play_MST_orstrich"), 2u);
}

// With six lanes the valid ones are 0 to 5, so a change to lane 6 is dropped within the first
// frames and x stays at 0, even though its target lies at 500.
TEST(TrackFieldRunner, LaneChangesMoveAtTheSidewaysSpeedAndLaneSixIsCancelled) {
    RunnerWorld world;
    world.runner.sidewaysSpeed = 60.0f;
    world.runner.StartLaneChange(6, {500.0f, 25.0f, 0.0f});
    Step(world.runner, 0.1f);
    EXPECT_FALSE(world.runner.IsChangingLanes());
    EXPECT_FLOAT_EQ(world.runner.GetPosition().x, 0.0f);
    world.runner.StartLaneChange(1, {20.0f, 25.0f, 0.0f});
    Step(world.runner, 0.2f);
    // 60 a second for 0.2 s is 12 of the 20 units. The lane number stays at the old lane until the
    // runner arrives, so code that asks for the lane during a change gets 0 here.
    EXPECT_NEAR(world.runner.GetPosition().x, 12.0f, 0.01f);
    EXPECT_EQ(world.runner.GetLane(), 0);
    // After twenty frames of moving, the clock holds just one frame's 0.01 s: it does not build up
    // while the change is under way.
    EXPECT_FLOAT_EQ(world.runner.GetTimeSinceLaneChange(), 0.01f);
    Step(world.runner, 0.2f);
    // Another 0.2 s would carry x to 24, so the move has to stop exactly on the target. The single
    // sound counted below also shows that the cancelled change to lane 6 was silent.
    EXPECT_FLOAT_EQ(world.runner.GetPosition().x, 20.0f);
    EXPECT_EQ(world.runner.GetLane(), 1);
    EXPECT_EQ(world.services.CountLog("sound Play_MST_lane_change"), 1u);
}

// The range set in RunnerWorld is 0 to 100. It holds for a speed set directly (500 becomes 100, −3
// becomes 0) and for a target speed (1000 becomes 100).
TEST(TrackFieldRunner, SpeedsAreHeldToTheRangeAndTheTargetIsApproachedStepByStep) {
    RunnerWorld world;
    world.runner.SetSpeed(500.0f);
    EXPECT_FLOAT_EQ(world.runner.GetSpeed(), 100.0f);
    world.runner.SetSpeed(-3.0f);
    EXPECT_FLOAT_EQ(world.runner.GetSpeed(), 0.0f);
    world.runner.SetTargetSpeed(50.0f, 1000.0f);
    EXPECT_FLOAT_EQ(world.runner.GetTargetSpeed(), 100.0f);
    world.runner.Update(0.1f);
    // The first argument of SetTargetSpeed is a rate per second: from 0, 50 × 0.1 s gives 5, not a
    // leap to the target of 100.
    EXPECT_FLOAT_EQ(world.runner.GetSpeed(), 5.0f);
    // Comparisons with NaN are false, so a plain minimum and maximum can let it through, and it
    // would then spread into positions. The low end of the range is expected instead.
    world.runner.SetSpeed(std::nanf(""));
    EXPECT_FLOAT_EQ(world.runner.GetSpeed(), 0.0f);
}

// No Update runs between the trip and its end, although the sequence is given a length of one
// second. The end event alone brings the runner back to kRun, with no clock involved.
TEST(TrackFieldRunner, ATripEndsWithItsSequenceAndTheRunnerRunsOn) {
    RunnerWorld world;
    world.services.Find(world.entity)->namedSequenceLengths["MST_Trip_01"] = 1.0f;
    world.runner.SetSpeed(40.0f);
    world.runner.SetRunning();
    world.runner.Trip();
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kTrip);
    world.runner.OnSequenceEnd(world.entity, "MST_Trip_01");
    EXPECT_EQ(world.runner.GetState(), TQTrackFieldRunner::kRun);
}

// The jumping celebration's "start" key (each leap) puts the dust at the
// feet and the apex flash above the head, restarting both; the plain
// celebration listens to nothing, and the play's end stops listening.
TEST(TrackFieldRunner, EachLeapOfTheJumpingCelebrationShowsTheDustAndTheApexFlash) {
    RunnerWorld world;
    std::array<MinigameEntityId, 2> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i] = world.services.AddEntity("Effect");
        // The runner finds its effect entities through references held on its own entity. They are
        // added after the fixture's Init has run, which is why Init is called again below.
        world.services.Find(world.entity)->refs[trackfield_property::kRunnerParts[i]] = parts[i];
    }
    world.runner.Init(world.entity, {0.0f, 25.0f, 4.0f}, false, false, 6);
    world.runner.Celebrate(false);
    // PassTextKey returns whether a listener took the key, so false here means the plain
    // celebration registered none.
    EXPECT_FALSE(world.services.PassTextKey(world.entity, "MST_Jump_02_Cycle", "start"));
    world.runner.Shutdown();
    world.runner.Init(world.entity, {0.0f, 25.0f, 4.0f}, false, false, 6);
    world.runner.Celebrate(true);
    EXPECT_EQ(world.runner.GetPlayingSequence(), "MST_Jump_02_Cycle");
    // The flash must still be hidden before the first key; otherwise the visibility check after
    // the key would prove nothing.
    EXPECT_FALSE(world.services.Find(parts[1])->visible);
    world.services.log.clear();
    ASSERT_TRUE(world.services.PassTextKey(world.entity, "MST_Jump_02_Cycle", "start"));
    // The runner stands at z 4, so the first part is expected at 4 + 2 = 6 and the second at 4 +
    // 16 = 20. One restart each shows that the effect plays from its beginning on a leap.
    for (const auto& [part, dz] : {std::pair<MinigameEntityId, float>{parts[0], 2.0f}, {parts[1], 16.0f}}) {
        const auto* record = world.services.Find(part);
        EXPECT_TRUE(record->visible) << part;
        EXPECT_FLOAT_EQ(record->points.at(trackfield_property::kPosition)[2], 4.0f + dz) << part;
        EXPECT_EQ(record->animationRestarts, 1) << part;
    }
    world.runner.Shutdown();
    EXPECT_FALSE(world.services.PassTextKey(world.entity, "MST_Jump_02_Cycle", "start")) << "still listening";
}

// The five heads hang on the runner's "Head" at its origin, hidden, and
// come down at the play's end; a runner without the node holds none.
TEST(TrackFieldRunner, TheHeadsHangOnTheRunnersHeadNodeUntilThePlayEnds) {
    RunnerWorld world;
    std::vector<MinigameEntityId> heads;
    for (size_t i = TQTrackFieldRunner::kStandHead; i < TQTrackFieldRunner::kPartCount; ++i) {
        heads.push_back(world.services.AddEntity("Head" + std::to_string(i)));
        world.services.Find(world.entity)->refs[trackfield_property::kRunnerParts[i]] = heads.back();
        // A starting position away from zero makes the later check meaningful: the heads read 0,
        // 0, 0 only if hanging them up wrote it.
        world.services.Find(heads.back())->points[trackfield_property::kPosition] = {5.0f, 5.0f, 5.0f};
    }
    world.runner.Init(world.entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
    EXPECT_EQ(world.services.CountLog("attach Head7 to Runner Head"), 0u) << "no node to hang on";
    // Only now does the runner's model have a node to hang on. The Init above attached nothing, so
    // the count of one for each head below belongs wholly to the next Init.
    world.services.Find(world.entity)->nodes["Head"] = {0.0f, 0.0f, 6.0f};
    world.runner.Init(world.entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
    for (size_t k = 0; k < heads.size(); ++k) {
        const auto* head = world.services.Find(heads[k]);
        const std::string name = "Head" + std::to_string(TQTrackFieldRunner::kStandHead + k);
        EXPECT_EQ(world.services.CountLog("attach " + name + " to Runner Head"), 1u) << name;
        EXPECT_EQ(head->points.at(trackfield_property::kPosition), (std::vector<float>{0.0f, 0.0f, 0.0f})) << name;
        EXPECT_FALSE(head->visible) << name;
    }
    world.runner.Shutdown();
    EXPECT_EQ(world.services.CountLog("detach Head7 from Runner Head"), 1u);
    // A second Shutdown must find nothing left to take down. Callers may end a play twice without
    // the heads being detached twice.
    world.runner.Shutdown();
    EXPECT_EQ(world.services.CountLog("detach Head7 from Runner Head"), 1u) << "once";
}

// ---- Water waves.

TEST(TrackFieldWaterWaves, WadingSpawnsAtTheSpeedFactorOverTheSpeedAndNotAtSpeedZero) {
    struct Row {
        const char* factor;
        float speed;
        int32_t waves;  // in one second of eighth-second frames
    };
    for (const Row& row : {Row{"10", 20.0f, 2}, Row{"10", 0.0f, 0}, Row{"0", 20.0f, 8}}) {
        SCOPED_TRACE(std::string(row.factor) + " " + std::to_string(row.speed));
        RunnerWorld world;
        world.services.loadedModels.insert("TQGame_TrackField_WaterWave");
        // The life of 5 s outlasts the one second tested, so the active count equals the number
        // spawned. The pool size is written in hexadecimal to check that the reader accepts it;
        // the free count of 2 below confirms it.
        world.services.files[kPartsPath] = std::string("<song><WaterWave><SpeedFactor>") + row.factor +
                                      "</SpeedFactor><PoolSize>0x2</PoolSize><WaveLifeTime>5</WaveLifeTime></WaterWave></song>";
        world.runner.Init(world.entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
        EXPECT_EQ(world.runner.GetWaterWaves().GetFreeCount(), 2u);
        world.runner.SetSpeedRange(0.0f, 100.0f);
        world.runner.SetSpeed(row.speed);
        world.runner.SetWading(true);
        // The first wading frame spawns at once.
        for (int i = 0; i < 8; ++i) world.runner.GetWaterWaves().Update(0.125f);
        // The last row reaches eight waves with a pool of two, so the pool size is the number made
        // ready in advance and not a limit on active waves.
        EXPECT_EQ(int32_t(world.runner.GetWaterWaves().GetActive().size()), row.waves);
    }
}

// Factor 100 at speed 10 is a wait of 10 s, so just one wave is spawned during the test. It lives
// 0.5 s and the six further frames carry it past that.
TEST(TrackFieldWaterWaves, ExpiredWavesGoBackToThePoolNotToTheFreeList) {
    RunnerWorld world;
    world.services.loadedModels.insert("TQGame_TrackField_WaterWave");
    world.services.files[kPartsPath] =
        "<song><WaterWave><SpeedFactor>100</SpeedFactor><PoolSize>1</PoolSize><WaveLifeTime>0.5</WaveLifeTime></WaterWave></song>";
    world.runner.Init(world.entity, {0.0f, 25.0f, 0.0f}, false, false, 6);
    world.runner.SetSpeedRange(0.0f, 100.0f);
    world.runner.SetSpeed(10.0f);
    world.runner.SetWading(true);
    TQTrackFieldWaterWaves& waves = world.runner.GetWaterWaves();
    waves.Update(0.1f);
    ASSERT_EQ(waves.GetActive().size(), 1u);
    EXPECT_EQ(waves.GetFreeCount(), 0u);
    for (int i = 0; i < 6; ++i) waves.Update(0.1f);
    EXPECT_TRUE(waves.GetActive().empty());
    // The free count stays at 0 after the wave has gone. It is despawned through the services,
    // once, and a maintainer must not expect the free list to fill up again.
    EXPECT_EQ(waves.GetFreeCount(), 0u);
    EXPECT_EQ(world.services.CountLog("despawn TQGame_TrackField_WaterWave"), 1u);
}

// A wave is placed again only when it moved, from where it was spawned:
// a standing runner's waves cost no call, and none is read back.
TEST(TrackFieldWaterWaves, OnlyAMovedWaveIsPlacedAgain) {
    RunnerWorld world;
    world.services.loadedModels.insert("TQGame_TrackField_WaterWave");
    world.services.files[kPartsPath] =
        "<song><WaterWave><SpeedFactor>0</SpeedFactor><PoolSize>4</PoolSize><WaveLifeTime>100</WaveLifeTime></WaterWave></song>";
    world.runner.Init(world.entity, {30.0f, 25.0f, 2.0f}, false, false, 6);
    world.runner.SetSpeedRange(0.0f, 100.0f);
    world.runner.SetSpeed(10.0f);
    world.runner.SetWading(true);
    TQTrackFieldWaterWaves& waves = world.runner.GetWaterWaves();
    // Factor 0 spawns one wave a frame, so three frames give three. Wading is then switched off to
    // stop new ones, which would add calls of their own to the counts below; the three active
    // waves go on moving.
    for (int i = 0; i < 3; ++i) waves.Update(0.1f);
    world.runner.SetWading(false);
    ASSERT_EQ(waves.GetActive().size(), 3u);
    world.services.Zero();
    waves.Update(0.1f);
    // One position set for each moved wave and no reads: the waves keep their own positions and do
    // not ask the services for them.
    EXPECT_EQ(world.services.pointSets, 3);
    EXPECT_EQ(world.services.pointGets, 0);
    const auto& at = world.services.Find(waves.GetActive().front().entity)->points[trackfield_property::kPosition];
    EXPECT_FLOAT_EQ(at[0], 29.9f);
    EXPECT_FLOAT_EQ(at[2], 3.1f);
    // The y is compared with the value the waves themselves hold for index 0, so the test also
    // ties the order of GetY to that of GetActive.
    EXPECT_FLOAT_EQ(at[1], waves.GetY(0));
    world.runner.SetSpeed(0.0f);
    world.services.Zero();
    waves.Update(0.1f);
    EXPECT_EQ(world.services.pointSets, 0);
}

// ---- The track.

struct TrackWorld {
    CountingPort services;
    TrackField_StringLane track{services};
    MinigameEntityId plane = 0;
    TrackWorld(int32_t lanes = 6) {
        plane = services.AddEntity("LaneUnit");
        // This radius is the node's own, before any stretch. The stretch test relies on it: 2 ×
        // 130 = 260.
        services.Find(plane)->ownRadii["BG_F"] = 2.0f;
        // The placement stands for the plane's scene being there. Without it the track cannot tell
        // that its values arrived and sends them again with each frame.
        services.Find(plane)->placements["BG_F"] = MinigameNodePlacement{};
        track.SetPlayer(lanes, false, false);
        track.Reset({plane});
        track.Setup({0.0f, 0.0f, 0.0f});
    }
};

// The lanes' centres lie 20 apart, from 0 to 100, so the borders are 10, 30, 50, 70 and 90. A
// border belongs to the higher lane: 9.99 is lane 0 and 10 is lane 1. Positions outside the bands,
// −50 as well as 400, give the last lane.
TEST(TrackFieldTrack, LanesAreBandsBetweenTheirMidpoints) {
    TrackWorld world;
    struct Row {
        float x;
        int32_t lane;
    };
    for (const Row& row : {Row{-50.0f, 5}, Row{0.0f, 0}, Row{9.99f, 0}, Row{10.0f, 1}, Row{50.0f, 3},
                           Row{89.0f, 4}, Row{90.0f, 5}, Row{400.0f, 5}}) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(world.track.LaneAtPosition(row.x), row.lane);
    }
}

// The gap runs from 100 to 100 + 50 = 150 with both ends counted in, and 150.01 is already
// outside. FindCurrentGap works from the position set just before it, so the two calls go
// together.
TEST(TrackFieldTrack, ARunnerAtAGapsStartOrEndIsInsideIt) {
    TrackWorld world;
    TQTrackFieldGap gap;
    gap.kind = 1;
    gap.firstLane = 1;
    gap.lastLane = 3;
    gap.start = {0.0f, 100.0f, 0.0f};
    gap.length = 50.0f;
    world.track.AddGap(gap);
    for (float y : {100.0f, 150.0f, 120.0f}) {
        world.track.SetRunnerPosition({0.0f, y, 0.0f});
        world.track.FindCurrentGap();
        EXPECT_EQ(world.track.GetCurrentGapIndex(), 0) << y;
    }
    world.track.SetRunnerPosition({0.0f, 150.01f, 0.0f});
    world.track.FindCurrentGap();
    // Outside a gap GetCurrentGap still returns a value, marked by a first lane of −1, so callers
    // test that field to learn whether there is a gap.
    EXPECT_EQ(world.track.GetCurrentGap().firstLane, -1);
}

TEST(TrackFieldTrack, AHighlightWithTheSameFirstLaneChangesNothingAndANewOneChimes) {
    TrackWorld world;
    world.track.SetHighlightLanes({0}, {1.0f, 2.0f, 0.0f, 0.0f});
    EXPECT_EQ(world.services.CountLog("sound Play_MST_light_1"), 0u);  // after none: silent
    // The list still begins with lane 0, so the whole call is ignored: lane 4 is not added and the
    // highlight positions keep 1 instead of taking 7.
    world.track.SetHighlightLanes({0, 4}, {7.0f, 8.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(world.track.GetJumpHighlights()[0], 1.0f);
    EXPECT_EQ(world.track.GetHighlightLanes(), (std::vector<int32_t>{0}));
    world.track.SetHighlightLanes({3, 2}, {});
    EXPECT_EQ(world.services.CountLog("sound Play_MST_light_3"), 1u);
    // The lanes are kept in ascending order whatever order they are given in: {3, 2} is held as
    // {2, 3}.
    EXPECT_EQ(world.track.GetHighlightLanes(), (std::vector<int32_t>{2, 3}));
}

// The highlights are six flags indexed by lane. Lanes 1 and 3 set theirs, lane 7 has no flag and
// is dropped, and flags 4 and 5 stay at zero on a four-lane track. Update has to run before the
// shader values are read.
TEST(TrackFieldTrack, FourLanesEndAtFourAndLeaveTheLastHighlightsDark) {
    TrackWorld world(4);
    world.track.SetHighlightLanes({1, 3, 7}, {});
    world.track.Update(0.1f);
    const TQTrackFieldShaderValues& shader = world.track.GetShaderValues();
    EXPECT_EQ(shader.laneEnd, (std::array<float, 4>{4.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(shader.highlightLanes, (std::array<float, 6>{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
}

TEST(TrackFieldTrack, TheFarSceneryScrollsOnlyWhileInView) {
    TrackWorld world;
    const MinigameEntityId a = world.services.AddEntity("Tile"), b = world.services.AddEntity("Tile");
    const MinigameEntityId far = world.services.AddEntity("Far");
    world.track.SetSceneryEntities(a, b, far, 1000.0f, 100.0f);
    world.track.Setup({0.0f, 0.0f, 0.0f});
    // A reference into the recorded position: assigning to it places the far scenery, and reading
    // it shows what the track wrote last.
    auto& farY = world.services.Find(far)->points[trackfield_property::kPosition][1];
    farY = 900.0f;
    world.track.SetScrollSpeed(100.0f);
    world.track.ScrollScenery(1.0f);
    EXPECT_FLOAT_EQ(farY, 900.0f);
    farY = 700.0f;
    // Twenty seconds are more than the scenery needs. It travels from 700 down to −100 and is then
    // out of view, so the remaining calls leave it where it is.
    for (int i = 0; i < 20; ++i) world.track.ScrollScenery(1.0f);
    EXPECT_FLOAT_EQ(farY, -100.0f);
}

// The gap ends at 50 + 40 = 90. Half a second at 100 a second leaves that end 40 ahead of the
// runner, so the gap stays; another half puts it 10 behind, and the gap is removed.
TEST(TrackFieldTrack, TheTilesLeapFrogAndTheGapsBehindTheRunnerGo) {
    TrackWorld world;
    const MinigameEntityId a = world.services.AddEntity("Tile"), b = world.services.AddEntity("Tile");
    world.track.SetSceneryEntities(a, b, world.services.AddEntity("Far"), 400.0f, 100.0f);
    world.track.Setup({0.0f, 0.0f, 0.0f});
    world.track.SetScrollSpeed(100.0f);
    TQTrackFieldGap gap;
    gap.kind = 1;
    gap.start = {0.0f, 50.0f, 0.0f};
    gap.length = 40.0f;
    world.track.AddGap(gap);
    world.track.UpdateTrack(0.5f);
    EXPECT_EQ(world.track.GetGaps().size(), 1u);
    world.track.UpdateTrack(0.5f);
    EXPECT_TRUE(world.track.GetGaps().empty());
    // The first tile starts at 450 and goes behind the second below -1000.
    for (int i = 0; i < 14; ++i) world.track.ScrollScenery(1.0f);
    // Fourteen seconds bring the first tile from 450 to −950, which is still above the limit. The
    // fifteenth brings it to −1050, so it moves behind and the second tile becomes the front one.
    EXPECT_EQ(world.track.GetFrontTile(), a);
    world.track.ScrollScenery(1.0f);
    EXPECT_EQ(world.track.GetFrontTile(), b);
}

TEST(TrackFieldTrack, ClearAndTheDestructorStopListeningToTheAssetLocator) {
    RecordingMinigameServices services;
    {
        // The track lives in an inner scope so that its destructor runs while the services are
        // still there to be looked at. A subscription left behind would point at a destroyed
        // receiver.
        TrackField_StringLane track(services);
        track.SetTextureName(0, "urn:lanes");
        track.RequestTextures();
        // Six subscriptions with a single name set: listening covers the texture slots whether or
        // not they are named.
        EXPECT_EQ(services.subscribers.size(), 6u);
        track.Clear();
        EXPECT_TRUE(services.subscribers.empty());
        track.RequestTextures();
        EXPECT_EQ(services.subscribers.size(), 6u);
    }
    EXPECT_TRUE(services.subscribers.empty());
}

// Only named slots are asked for, two here, while six categories are listened to. The answers
// carry nothing but a category, so that number alone decides which slot takes the path.
TEST(TrackFieldTrack, LocatedTexturesComeOnTheirOwnCategoriesOnly) {
    RecordingMinigameServices services;
    TrackField_StringLane track(services);
    track.SetTextureName(0, "urn:lanes");
    track.SetTextureName(4, "urn:glow");
    track.RequestTextures();
    ASSERT_EQ(services.locateRequests.size(), 2u);
    std::vector<uint64_t> categories;
    for (const auto& [category, receivers] : services.subscribers) categories.push_back(category);
    ASSERT_EQ(categories.size(), 6u);
    // An answer on a category of nobody's, or one without a file, changes nothing.
    track.OnLocatedPaths(categories.back() + 100, {tov::utf8string("Textures/other.tga")});
    track.OnLocatedPaths(categories.front(), {});
    EXPECT_TRUE(track.GetLocatedPath(0).empty());
    // The test counts on the first category listed being that of slot 0. When an answer holds
    // several paths the first one is taken, and slot 4, which also waits for an answer, stays
    // empty.
    services.Deliver(categories.front(), {tov::utf8string("Textures/lanes.tga"), tov::utf8string("Textures/b.tga")});
    EXPECT_STREQ(track.GetLocatedPath(0).c_str(), "Textures/lanes.tga");
    EXPECT_TRUE(track.GetLocatedPath(4).empty());
}

// Setup runs three times on the same plane. If the stretch were taken from the already stretched
// root, the second pass would give 130 × 130; taken from the kept rotation it stays 130, and the
// radius stays 2 × 130 = 260.
TEST(TrackFieldTrack, TheStretchIsTakenFromTheKeptRotationAndNeverCompounds) {
    TrackWorld world;
    for (int i = 0; i < 3; ++i) {
        world.track.Setup({0.0f, 0.0f, 0.0f});
        for (int k = 0; k < 5; ++k) world.track.Update(0.016f);
    }
    const auto* plane = world.services.Find(world.plane);
    EXPECT_EQ(plane->rootDiagonal, (std::array<float, 3>{1.0f, 130.0f, 1.0f}));
    EXPECT_FLOAT_EQ(plane->radii.at("BG_F"), 260.0f);
}

// The plane's shader values are sent when they change only: a standing
// track sends none, a scrolling one only the values that follow the
// texture; the stretch and the showing hold until the next set-up.
TEST(TrackFieldTrack, AFrameSendsOnlyTheShaderValuesThatChanged) {
    TrackWorld world;
    // A first frame settles whatever the set-up left to send, so the counts after Zero belong to a
    // standing track alone.
    world.track.Update(0.016f);
    world.services.Zero();
    world.track.Update(0.016f);
    EXPECT_EQ(world.services.nodeFloats, 0);
    EXPECT_EQ(world.services.sizings, 0);
    EXPECT_EQ(world.services.shows, 0);
    world.track.SetScrollSpeed(50.0f);
    world.track.Update(0.016f);
    // The four gap ranges and four jump highlights ride on the offset.
    EXPECT_EQ(world.services.nodeFloats, 8);
    const auto& floats = world.services.Find(world.plane)->nodeFloats.at("BG_F");
    // With no gap on the track the range holds nothing but the texture offset, so the two must be
    // equal. The lane end does not depend on the offset and still has its value from the set-up.
    EXPECT_FLOAT_EQ(floats.at("GapRange0"), world.track.GetTextureOffset());
    EXPECT_FLOAT_EQ(floats.at("LaneEnd0"), 6.0f);
    // A new set-up sends everything again.
    world.services.Zero();
    world.track.Setup({0.0f, 0.0f, 0.0f});
    // 27 is the full set of values for one plane. The scrolling frame above sent 8 of them, so the
    // other 19 had been held back as unchanged.
    EXPECT_EQ(world.services.nodeFloats, 27);
    EXPECT_EQ(world.services.sizings, 1);
}

// Until the plane's scene is there every frame sends it all again (a value
// sent to no node is lost); the first frame that finds it sends the last.
TEST(TrackFieldTrack, ATrackWhosePlaneIsNotThereYetSendsEveryFrame) {
    TrackWorld world;
    // Removing the placement makes the plane look as if its scene had not loaded, and Setup then
    // starts the sending over from that state.
    world.services.Find(world.plane)->placements.clear();
    world.track.Setup({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 2; ++i) {
        world.services.Zero();
        world.track.Update(0.016f);
        EXPECT_EQ(world.services.nodeFloats, 27) << i;
        EXPECT_EQ(world.services.sizings, 1) << i;
        EXPECT_EQ(world.services.shows, 1) << i;
    }
    world.services.Find(world.plane)->placements["BG_F"] = MinigameNodePlacement{};
    world.services.Zero();
    world.track.Update(0.016f);
    // The first frame that finds the node must still send the full set, since the earlier sends
    // reached nothing. Stopping one frame too early would leave the plane without its values.
    EXPECT_EQ(world.services.nodeFloats, 27);
    EXPECT_EQ(world.services.shows, 1);
    world.services.Zero();
    world.track.Update(0.016f);
    EXPECT_EQ(world.services.nodeFloats, 0);
    EXPECT_EQ(world.services.shows, 0);
}

// A set-up whose lanes' map was not located (the first answer came with no
// file, or a clearing stopped listening) asks again; the map arriving after
// the set-up goes on the plane at once.
TEST(TrackFieldTrack, ALanesMapLocatedAfterTheSetUpGoesOnAtOnce) {
    TrackWorld world;
    world.services.files["Textures/lanes.tga"] = "tga";
    world.track.SetTextureName(0, "urn:lanes");
    world.track.RequestTextures();
    // Clear stops listening before an answer has come, so the request just made can no longer
    // bring the map. Reset then hands the plane back for the next Setup.
    world.track.Clear();
    world.track.Reset({world.plane});
    const size_t asked = world.services.locateRequests.size();
    world.track.Setup({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(world.services.locateRequests.size(), asked + 1);
    std::vector<uint64_t> categories;
    for (const auto& [category, receivers] : world.services.subscribers)
        if (!receivers.empty()) categories.push_back(category);
    ASSERT_FALSE(categories.empty());
    // The test does not know which category is the lanes' own, so it answers each one that still
    // has a receiver.
    for (uint64_t category : categories) world.services.Deliver(category, {tov::utf8string("Textures/lanes.tga")});
    EXPECT_EQ(world.services.Find(world.plane)->nodeTextures["BG_F"], "Textures/lanes.tga");
    // Located now: the next set-up wears it without asking.
    world.services.Find(world.plane)->nodeTextures.clear();
    world.track.Setup({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(world.services.locateRequests.size(), asked + 1);
    EXPECT_EQ(world.services.Find(world.plane)->nodeTextures["BG_F"], "Textures/lanes.tga");
}

// ---- Mileposts.

struct PostWorld {
    RecordingMinigameServices services;
    TQTrackFieldMilepostDigitConfig digits;
    TQTrackFieldMileposts posts{services, kPartsPath, digits};
    std::vector<std::pair<int32_t, bool>> scored;
    explicit PostWorld(const std::string& section) {
        for (const char* model : {"TQGame_TrackField_Milepost_Plate", "TQGame_TrackField_Milepost_Scoring",
                                  "TQGame_TrackField_Milepost_Rainbow", "TQGame_TrackField_Sign_M"})
            services.loadedModels.insert(model);
        for (int d = 0; d < 10; ++d) services.loadedModels.insert("TQGame_TrackField_D" + std::to_string(d));
        services.files[kPartsPath] = "<song><Milepost>" + section + "</Milepost></song>";
        posts.SetOnScored([this](int32_t number, bool marker) { scored.push_back({number, marker}); });
        posts.Start({0.0f, 25.0f, 0.0f});
        posts.Reset({0.0f, 25.0f, 0.0f});
    }
};

// Twenty units make a metre, so 2400 units in one second are 120 m. Posts fall due at 50 and 100 m
// within that one frame, and the remaining 20 m count towards the next post.
TEST(TrackFieldMileposts, ARunnerCoveringAHundredAndTwentyMetresPlacesTwoPostsAndCarriesTwenty) {
    PostWorld world("<PostInterval>50</PostInterval><PostPoolSize>4</PostPoolSize><InitPostCount>0</InitPostCount>");
    world.posts.Update(120.0f * 20.0f, 1.0f);
    EXPECT_EQ(world.posts.GetPostsPlaced(), 2);
    EXPECT_FLOAT_EQ(world.posts.GetSinceLastPost(), 20.0f);
}

// The two initial posts are numbered 50 and 100 and use up the pool. The third, 150, takes over
// the last entry, so 100 disappears while 50 keeps its place.
TEST(TrackFieldMileposts, APostWhenEveryPostIsActiveTakesOverTheLast) {
    PostWorld world("<PostInterval>50</PostInterval><PostPoolSize>2</PostPoolSize><InitPostCount>2</InitPostCount>"
                    "<LeftEdge>-100000</LeftEdge>");
    world.posts.PlaceInitialPosts();
    world.posts.PlaceNextPost();
    EXPECT_EQ(world.posts.GetPool()[0].number, 50);
    EXPECT_EQ(world.posts.GetPool()[1].number, 150);
}

// The sign is built from the M outwards, lowest digit first: 205 gives 5, 0, 2. The zero in the
// middle must keep its model too.
TEST(TrackFieldMileposts, Post205IsSignedMThenFiveZeroTwo) {
    PostWorld world("<PostInterval>205</PostInterval><PostPoolSize>1</PostPoolSize><InitPostCount>1</InitPostCount>");
    world.posts.PlaceInitialPosts();
    EXPECT_EQ(world.posts.GetPool()[0].signModels,
              (std::vector<std::string>{"TQGame_TrackField_Sign_M", "TQGame_TrackField_D5", "TQGame_TrackField_D0",
                                        "TQGame_TrackField_D2"}));
}

TEST(TrackFieldMileposts, APostScoresOnceAndTheMarkerCallsWithAHundred) {
    PostWorld world("<PostInterval>10</PostInterval><PostPoolSize>2</PostPoolSize><InitPostCount>1</InitPostCount>"
                    "<FirstPostOffset>50</FirstPostOffset>");
    world.posts.SetMarkerEntity(world.services.AddEntity("Marker"));
    world.posts.PlaceInitialPosts();
    // 30 frames of 0.1 s at 100 units a second make 300 units, or 15 m, enough to pass the post
    // numbered 10.
    for (int i = 0; i < 30; ++i) world.posts.Update(100.0f, 0.1f);  // 15 m
    ASSERT_GE(world.scored.size(), 2u);
    // The marker reports 100 whatever the post interval is, and its flag of true tells it apart
    // from a post. Each report plays the meter sound once, so the two counts must agree.
    EXPECT_EQ(world.scored[0], (std::pair<int32_t, bool>{100, true}));
    EXPECT_EQ(world.scored[1], (std::pair<int32_t, bool>{10, false}));
    EXPECT_EQ(world.services.CountLog("sound Play_MST_meter"), world.scored.size());
    const auto& post = world.posts.GetPool()[0];
    EXPECT_TRUE(post.scored);
    EXPECT_TRUE(world.services.Find(post.scoring)->visible);
}

// Placing a post uses up one interval of the distance covered. An interval of zero would never use
// any up, so the setting is refused and 50 applies. The frame then ends normally, with 200 / 20 =
// 10 m travelled.
TEST(TrackFieldMileposts, AnIntervalOfZeroIsRefusedSoAFrameEnds) {
    PostWorld world("<PostInterval>0</PostInterval><PostPoolSize>2</PostPoolSize>");
    EXPECT_FLOAT_EQ(world.posts.GetPostInterval(), 50.0f);
    world.posts.Update(200.0f, 1.0f);
    EXPECT_FLOAT_EQ(world.posts.GetTravelled(), 10.0f);
}

// ---- Meteors.

struct MeteorWorld {
    RecordingMinigameServices services;
    std::unique_ptr<TQTrackFieldMeteors> meteors;
    explicit MeteorWorld(const std::string& section) {
        for (int i = 0; i < 6; ++i) services.loadedModels.insert("TQGame_TrackField_Meteor_" + std::to_string(i));
        services.files[kPartsPath] = "<song><Meteor>" + section + "</Meteor></song>";
        meteors = std::make_unique<TQTrackFieldMeteors>(services, kPartsPath);
    }
};

// One meteor for each full hundred metres: 250 gives 2, 100 gives 1, and 1200 would give 12 but is
// held to the MaxCount of 5.
TEST(TrackFieldMeteors, AShowerHasAMeteorAHundredMetresUpToTheCap) {
    MeteorWorld world("<MaxCount>5</MaxCount><SpawnGap>0.5</SpawnGap><LifeTime>1</LifeTime><Speed>10</Speed>");
    world.meteors->Spawn(250, 0, 0.0f);
    EXPECT_EQ(world.meteors->GetMeteors().size(), 2u);
    world.meteors->Clear();
    world.meteors->Spawn(1200, 0, 0.0f);
    ASSERT_EQ(world.meteors->GetMeteors().size(), 5u);
    // Newest first: the last made waits four gaps.
    EXPECT_FLOAT_EQ(world.meteors->GetMeteors().front().timer, -2.0f);
    EXPECT_FLOAT_EQ(world.meteors->GetMeteors().back().timer, 0.0f);
    world.meteors->Clear();
    world.meteors->Spawn(100, 0, 0.0f);
    EXPECT_EQ(world.meteors->GetMeteors().size(), 1u);
}

TEST(TrackFieldMeteors, AMeteorsTrailIsDrawnAfterTheSkysSpheres) {
    MeteorWorld world("<MaxCount>5</MaxCount><LifeTime>1</LifeTime><Speed>10</Speed>");
    world.meteors->Spawn(100, 0, 0.0f);
    ASSERT_EQ(world.meteors->GetMeteors().size(), 1u);
    const auto& trail = world.services.Find(world.meteors->GetMeteors().front().entity)->nodeAlphaSorting;
    // The whole map is compared, so a missing trail node fails the test, and so does a sorting
    // value set on another node.
    EXPECT_EQ(trail, (std::map<std::string, uint16_t>{{"PArray01", 1020}, {"PArray02", 1020}, {"PArray03", 1020}}));
}

// At the peak the speed is 10 × (1 + 3) = 40, so MaxMul is added to the base speed's own share and
// does not replace it. Past 4000 m the speed comes down again and is back at 10 by 8000 m.
TEST(TrackFieldMeteors, SpeedGrowsWithTheDistanceToItsPeakAtFourThousandMetres) {
    MeteorWorld world("<MaxCount>5</MaxCount><MaxMul>3</MaxMul><Speed>10</Speed>");
    for (const auto& [metres, speed] : {std::pair<float, float>{0.0f, 10.0f}, {4000.0f, 40.0f}, {8000.0f, 10.0f}}) {
        world.meteors->Clear();
        world.meteors->Spawn(100, 0, metres);
        EXPECT_NEAR(world.meteors->GetMeteors().front().speed, speed, 0.01f) << metres;
    }
}

// With the range and the degree at zero nothing random is left, so the three meteors must share
// the exact start point and the base angle of −70.
TEST(TrackFieldMeteors, NoRangeAndNoDegreeGiveTheStartPointAndMinusSeventy) {
    MeteorWorld world("<MaxCount>5</MaxCount><StartRange>0</StartRange><Degree>0</Degree>"
                      "<StartX>10</StartX><StartY>20</StartY><StartZ>30</StartZ><LifeTime>1</LifeTime>");
    world.meteors->Spawn(300, 0, 0.0f);
    for (const auto& meteor : world.meteors->GetMeteors()) {
        EXPECT_FLOAT_EQ(meteor.angle, -70.0f);
        EXPECT_FLOAT_EQ(meteor.position.x, 10.0f);
        EXPECT_FLOAT_EQ(meteor.position.y, 20.0f);
        EXPECT_FLOAT_EQ(meteor.position.z, 30.0f);
    }
}

TEST(TrackFieldMeteors, MeteorsStartAfterTheirWaitFlyTheirLifeAndGo) {
    MeteorWorld world("<MaxCount>5</MaxCount><SpawnGap>0.5</SpawnGap><LifeTime>1</LifeTime><Speed>10</Speed>");
    world.meteors->Spawn(200, 0, 0.0f);
    // The two timers start at 0 and −0.5. After 0.25 s they read 0.25 and −0.25, so one meteor has
    // started; 0.5 s later they read 0.75 and 0.25, and both have.
    world.meteors->Update(0.25f);
    const auto started = [&]() {
        return std::count_if(world.meteors->GetMeteors().begin(), world.meteors->GetMeteors().end(),
                             [](const TQTrackFieldMeteors::Meteor& m) { return m.started; });
    };
    EXPECT_EQ(started(), 1);
    world.meteors->Update(0.5f);
    EXPECT_EQ(started(), 2);
    // Two more seconds carry both timers well past the life of 1 s, and the finished meteors are
    // taken out of the list.
    for (int i = 0; i < 8; ++i) world.meteors->Update(0.25f);
    EXPECT_TRUE(world.meteors->GetMeteors().empty());
}

TEST(TrackFieldMeteors, LeftHandedPlayMirrorsTheStartAndTheFlight) {
    MeteorWorld world("<MaxCount>5</MaxCount><StartRange>0</StartRange><Degree>10</Degree>"
                      "<StartY>20</StartY><StartYL>30</StartYL><StartYR>40</StartYR>");
    world.meteors->SetPlayer(false, true, 6);
    // The start is mirrored about the camera's y, so that has to be set before a point is picked
    // or a meteor is spawned.
    world.meteors->SetCameraY(100.0f);
    EXPECT_FLOAT_EQ(world.meteors->PickStartPoint(1).y, 160.0f);  // 2 × 100 − StartYR
    world.meteors->Spawn(100, 0, 0.0f);
    const auto& meteor = world.meteors->GetMeteors().front();
    // Only the signs are checked, because a degree of 10 leaves the exact angle to chance.
    // Unmirrored flight is centred on −70, so a positive angle shows that the flight was turned
    // over.
    EXPECT_GT(meteor.angle, 0.0f);
    EXPECT_GT(meteor.direction.y, 0.0f);
}

}  // namespace

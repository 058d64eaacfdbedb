// The scale climber's ninja: its animation states, the run animation by
// level, the teleport move, the fall to the wall's floor and the respawn.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/climber/ScaleClimberNinja.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Checks the ninja by stepping it with Update(speed, seconds) and reading what it did to its
// entities through the recording services. NinjaScene sets up the wall, then a body, a spray and a
// trail, and gives two animations fixed lengths so that timed state changes can be counted in
// updates. A test calls Init first, which ties the ninja to the body and the spray, and then
// starts a move and updates until its state changes. The wall is shared through GetWall(), so the
// scene clears it at both ends.
struct NinjaScene {
    RecordingMinigameServices services;
    ScaleClimberWall& wall = GetWall();
    ScaleClimberNinja ninja{&services, wall};
    MinigameEntityId body = 0, spray = 0, trail = 0;

    NinjaScene() {
        wall.Clear();
        wall.Setup({0.0f, 0.0f, 0.0f}, 1.0f, 20);
        body = services.AddEntity("ninja");
        spray = services.AddEntity("spray");
        trail = services.AddEntity("trail");
        // Init is handed the body and the spray but not the trail, which is found through this
        // reference; it therefore has to be set before Init.
        services.Find(body)->refs[ScaleClimberNinja::kTrailProperty] = trail;
        // The body starts out facing 90 degrees, the base for the turned direction checked in the
        // respawn test.
        services.Find(body)->points[ScaleClimberWall::kDirectionProperty] = {0.0f, 0.0f, 90.0f};
        services.Find(body)->namedSequenceLengths["ScaleClimber_Respawn_01"] = 0.5f;
        // A ninja whose level was never set falls with the 04 animations, so this is the landing
        // length that the fall test counts on.
        services.Find(body)->namedSequenceLengths["ScaleClimber_Fall_End_04"] = 0.2f;
    }
    ~NinjaScene() { wall.Clear(); }
    // Needs a sequence to have been played already, since back() on an empty list is undefined;
    // the tests call it after Init.
    std::string LastSequence() { return services.Find(body)->sequencesPlayed.back(); }
};

}  // namespace

TEST(ScaleClimberNinja, InitLeavesTheWalkPlayingInStateTwo) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kIdle2);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Walk_02");
    // Setting the state the ninja is already in must leave the walk as the last sequence.
    scene.ninja.SetState(ScaleClimberNinja::kIdle2);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Walk_02");
    EXPECT_FALSE(scene.services.Find(scene.trail)->visible);
    EXPECT_EQ(scene.services.Find(scene.body)->points[ScaleClimberWall::kPositionProperty],
              (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// Levels 0 and 41 lie outside the range of 1 to 40 and fall back to the walk at normal speed.
// Levels 13 and 20 share the speed 1.35 but not the animation, so the name and the speed have to
// be checked separately.
TEST(ScaleClimberNinja, TheRunAnimationFollowsTheLevel) {
    const struct {
        int32_t level;
        const char* name;
        float speed;
    } kCases[] = {{0, "ScaleClimber_Walk_02", 1.0f},    {1, "ScaleClimber_Walk_02", 0.9f},
                  {12, "ScaleClimber_Walk_02", 1.285f}, {13, "ScaleClimber_Walk_02", 1.35f},
                  {20, "ScaleClimber_Run_02", 1.35f},   {27, "ScaleClimber_Run_02", 1.6f},
                  {40, "ScaleClimber_Sprint_02", 2.1f}, {41, "ScaleClimber_Walk_02", 1.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        // Null and zero are values that no case expects, so a call that failed to fill in either
        // output would be noticed.
        const char* name = nullptr;
        float speed = 0.0f;
        ScaleClimberNinja::RunAnimation(c.level, name, speed);
        EXPECT_STREQ(name, c.name);
        EXPECT_NEAR(speed, c.speed, 1e-5f);
    }
    // The entries are ordered start, cycle, end, and the level picks the set: 04 for level 0, 01
    // for level 9 and 03 for level 40.
    EXPECT_STREQ(ScaleClimberNinja::FallAnimations(0)[0], "ScaleClimber_Fall_Start_04");
    EXPECT_STREQ(ScaleClimberNinja::FallAnimations(9)[1], "ScaleClimber_Fall_Cycle_01");
    EXPECT_STREQ(ScaleClimberNinja::FallAnimations(40)[2], "ScaleClimber_Fall_End_03");
}

TEST(ScaleClimberNinja, ALevelInTheRunStateWaitsForTheNextRun) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 0.0f, 0.0f, 0.0f);
    scene.ninja.SetLevel(1);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Walk_02");
    // The walk was already the last sequence after Init, so it is the trail, hidden by Init, that
    // shows the run has begun.
    EXPECT_TRUE(scene.services.Find(scene.trail)->visible);
    // The new level is kept but the running animation is not interrupted; entering kRunOn below is
    // what picks up level 20.
    scene.ninja.SetLevel(20);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Walk_02");
    scene.ninja.SetState(ScaleClimberNinja::kRunOn);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Run_02");
    EXPECT_FLOAT_EQ(scene.services.Find(scene.body)->lastSequenceSpeed, 1.35f);
}

TEST(ScaleClimberNinja, AFallAcceleratesToTheFloorAndWaitsAfterLanding) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 0.0f, 0.0f, 500.0f);
    scene.ninja.StartFall(0.25f);
    EXPECT_EQ(scene.LastSequence(), "ScaleClimber_Fall_Start_04");
    scene.ninja.Update(100.0f, 0.05f);
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kFallCycle);
    // The acceleration covers the height in the given time from rest: 2 * 500 / (0.25 * 0.25) =
    // 16000.
    EXPECT_FLOAT_EQ(scene.ninja.fallAcceleration, 16000.0f);
    int frames = 0;
    // The limit on frames ends the loop if the floor is never reached, and the state check after
    // it then fails.
    while (scene.ninja.GetState() == ScaleClimberNinja::kFallCycle && frames < 100) {
        scene.ninja.Update(100.0f, 0.05f);
        ++frames;
    }
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kFallEnd);
    EXPECT_LE(scene.ninja.position.z, 0.0f);
    EXPECT_LT(scene.ninja.position.x, 0.0f);  // carried on at the run's speed
    frames = 0;
    while (!scene.ninja.FallDone() && frames < 100) {
        scene.ninja.Update(0.0f, 0.1f);
        ++frames;
    }
    EXPECT_TRUE(scene.ninja.FallDone());
    // At 0.1 s a frame, the landing takes 2 frames and the wait 5 more.
    EXPECT_GE(frames, 7);  // 0.2 s of landing, then 0.5 s of wait
}

TEST(ScaleClimberNinja, AFallOfNoTimeTakesAQuarterSecond) {
    // Zero would divide by zero in 2 * height / time², and -1 would pass unnoticed as 1000 because
    // the square hides the sign. Both are replaced by 0.25 s, which gives 16000 again.
    for (float time : {0.0f, -1.0f}) {
        SCOPED_TRACE(time);
        NinjaScene scene;
        scene.ninja.Init(scene.body, scene.spray, 0.0f, 0.0f, 500.0f);
        scene.ninja.StartFall(time);
        scene.ninja.Update(0.0f, 0.05f);
        EXPECT_FLOAT_EQ(scene.ninja.fallAcceleration, 16000.0f);
    }
}

TEST(ScaleClimberNinja, ATeleportThatRunsOutOfTimeLandsThenArrives) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 0.0f, 0.0f, 0.0f);
    scene.wall.scrollOffset = 100.0f;
    scene.ninja.Teleport(-300.0f, 50.0f, 20.0f, 0.1f);
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kTeleport);
    // The target is kept without the wall's scroll offset: -300 - 100 = -400. The position
    // includes the offset, so half way from 0 to -300 is -150 below, not -200.
    EXPECT_FLOAT_EQ(scene.ninja.target.x, -400.0f);
    EXPECT_FALSE(scene.services.Find(scene.body)->visible);
    EXPECT_TRUE(scene.ninja.sprayOn);
    scene.ninja.Update(0.0f, 0.05f);  // half way
    EXPECT_FALSE(scene.ninja.Arrived());
    EXPECT_NEAR(scene.ninja.position.x, -150.0f, 1e-3f);
    // A move whose time has run out is put on the target without arriving;
    // the update after it arrives.
    scene.ninja.SetJumpStart();
    // With a time of 0 the first update is already past the end. The position comes out as the
    // -600 passed in, because the scroll offset taken off the target is added back.
    scene.ninja.Teleport(-600.0f, 80.0f, 20.0f, 0.0f);
    scene.ninja.Update(0.0f, 0.05f);
    EXPECT_FALSE(scene.ninja.Arrived());
    EXPECT_FLOAT_EQ(scene.ninja.position.x, -600.0f);
    EXPECT_FLOAT_EQ(scene.ninja.position.y, 80.0f);
    scene.ninja.Update(0.0f, 0.05f);
    EXPECT_TRUE(scene.ninja.Arrived());
    scene.ninja.SetJumpStop();
    EXPECT_TRUE(scene.services.Find(scene.body)->visible);
    EXPECT_FALSE(scene.ninja.sprayOn);
}

TEST(ScaleClimberNinja, RespawnGoesToIdleAndTheCheckpointComesBack) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 5.0f, 6.0f, 7.0f);
    scene.ninja.Store();
    scene.ninja.SetRespawn();
    // The respawn animation lasts 0.5 s: after 0.3 s it is still playing, and the second step
    // takes it to 0.6 s.
    scene.ninja.Update(0.0f, 0.3f);
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kRespawn);
    scene.ninja.Update(0.0f, 0.3f);
    scene.ninja.Update(0.0f, 0.0f);
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kIdle1);
    // The flag takes effect at the next update, which writes 90 + 180 = 270 degrees to the body.
    scene.ninja.turned = true;
    scene.ninja.Update(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(scene.services.Find(scene.body)->points[ScaleClimberWall::kDirectionProperty][2],
                    270.0f);
    // Moves the ninja away first, so that the stored 5, 6, 7 can come back only through Restore.
    scene.ninja.SetPosition(0.0f, 0.0f, 0.0f);
    scene.ninja.Restore();
    EXPECT_EQ(scene.ninja.GetState(), ScaleClimberNinja::kIdle2);
    EXPECT_EQ(scene.services.Find(scene.body)->points[ScaleClimberWall::kPositionProperty],
              (std::vector<float>{5.0f, 6.0f, 7.0f}));
}

TEST(ScaleClimberNinja, TheSprayFliesOnlyDuringATeleportAndTheRunsTrailEmitsDensely) {
    NinjaScene scene;
    scene.ninja.Init(scene.body, scene.spray, 1000.0f, 0.0f, 0.0f);
    // Both names are references into the recorded entities, so the checks further down see what
    // later updates wrote.
    auto& spray = scene.services.Find(scene.spray)->nodeParticles;
    auto& trail = scene.services.Find(scene.trail)->nodeParticles;
    scene.ninja.SetState(ScaleClimberNinja::kRun);
    for (const char* node : ScaleClimberNinja::kTrailSystems) {
        SCOPED_TRACE(node);
        // Checked before the entry is read, because operator[] on a map would quietly add an empty
        // one.
        ASSERT_EQ(trail.count(node), 1u);
        EXPECT_TRUE(trail[node].first);
        EXPECT_EQ(trail[node].second, 1200.0f);
    }
    scene.ninja.Update(1.0f, 0.02f);
    ASSERT_EQ(spray.count(ScaleClimberNinja::kSpraySystem), 1u);
    EXPECT_FALSE(spray[ScaleClimberNinja::kSpraySystem].first);
    scene.ninja.SetJumpStart();
    scene.ninja.Teleport(500.0f, 0.0f, 0.0f, 0.5f);
    // 0.02 s into a move of 0.5 s, the ninja is still under way and the spray must be on.
    scene.ninja.Update(1.0f, 0.02f);
    EXPECT_TRUE(spray[ScaleClimberNinja::kSpraySystem].first);
    scene.ninja.SetJumpStop();
    scene.ninja.Update(1.0f, 0.02f);
    EXPECT_FALSE(spray[ScaleClimberNinja::kSpraySystem].first);
}

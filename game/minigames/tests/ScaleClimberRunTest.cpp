// The scale climber's run: from the start delay to running, a right note
// carries the runner through jump, landing and settling onto the next
// platform; a wrong note only shows its message; running off a platform
// falls, and the respawn brings the last checkpoint back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/minigames/climber/ScaleClimberRun.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/tests/ScaleClimberFixture.h"

namespace {

// Plays the run against a real stage, ninja and wall, with recording services and a host that
// notes down the calls it gets. RunParts writes the configuration, and RunScene loads it,
// generates three platforms and places the runner on the first. RunUntil then steps time and input
// together until a wanted state is reached. UpdateRun comes before JudgeInput in each frame, so a
// judged note is acted on in the following update. The shared wall is cleared before and after
// each scene, since its scrolling and checkpoint would otherwise carry over.
struct RecordingHost : IScaleClimberRunHost {
    std::vector<std::string> sounds;
    std::vector<int32_t> messages;
    std::vector<int32_t> levels;
    int32_t landings = 0;
    int32_t endedCombos = 0;
    bool ended = false;
    climber::StartCountDown countDown;

    void PostSound(const char* name) override { sounds.emplace_back(name); }
    void ShowMessage(int32_t kind) override { messages.push_back(kind); }
    // Uses the real count-down, so the run leaves its start delay only after enough time has been
    // fed in through dt.
    bool RunStartCountDown(float dt) override { return countDown.Run(dt).done; }
    void OnGo() override {}
    void OnSpeedLevel(int32_t level, bool) override { levels.push_back(level); }
    void OnLanding(const ScaleClimberPlatform&) override { ++landings; }
    void EndCombo() override { ++endedCombos; }
    bool OnEndOfScale() override {
        ended = true;
        return false;
    }
};

climbertest::FileParts RunParts() {
    climbertest::FileParts parts;
    // The speeds and factors already in the parts are emptied first, so that the lists hold just
    // the 40 levels written below.
    parts.speeds.clear();
    parts.factors.clear();
    for (int level = 1; level <= 40; ++level) {
        // The speed grows by 10 a level, from 110 at level 1 to 500 at level 40, so two levels
        // never share a speed.
        parts.speeds += "<GameSpeed level=\"" + std::to_string(level) + "\" speed=\"" +
                        std::to_string(100 + 10 * level) + "\"/>";
        parts.factors += "<Factor level=\"" + std::to_string(level) +
                         "\" factor=\"8\" overlapfactor=\"8\"/>";
    }
    parts.platforms = "<Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>"
                      "<Platform types=\"Zero Short\" x=\"3\" y=\"3\" z=\"4\"/>"
                      "<Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>"
                      "<Platform types=\"Short\" x=\"4\" y=\"2\" z=\"6\"/>"
                      "<Platform types=\"Start\" x=\"40\" y=\"9\" z=\"9\"/>";
    return parts;
}

struct RunScene {
    RecordingMinigameServices services;
    RecordingHost host;
    ScaleClimberWall& wall = GetWall();
    ScaleClimberStage stage{&services, wall};
    ScaleClimberNinja ninja{&services, wall};
    // Built from the host, stage, ninja and wall above. Members are constructed in the order they
    // are declared, so this one has to stay below them.
    ScaleClimberRun run{host, stage, ninja, wall};
    MinigameEntityId body = 0;

    RunScene() {
        wall.Clear();
        wall.Setup({0.0f, 0.0f, 0.0f}, 1.0f, 30);
        for (const char* model : {ScaleClimberStage::kPlatformModel,
                                  ScaleClimberStage::kReflectionModel,
                                  ScaleClimberStage::kEndModel}) {
            services.loadedModels.insert(model);
        }
        climbertest::Document file(RunParts());
        // The configuration has to be read before the frets are laid out, the key set and the
        // platforms generated, as those steps work on the stage it fills.
        stage.ReadConfig(file.document);
        stage.LayoutFrets(0);
        stage.SetKey(0);
        // The loop takes each note by value, so moving it up 3 frets changes the run's list and
        // leaves the stage's own notes as they were.
        for (ScaleClimberNote note : stage.GetSelectedNotes()) {
            note.fret = uint16_t(note.fret + 3);
            run.validNotes.push_back(note);
        }
        body = services.AddEntity("ninja");
        const MinigameEntityId spray = services.AddEntity("spray");
        const MinigameEntityId trail = services.AddEntity("trail");
        services.Find(body)->refs[ScaleClimberNinja::kTrailProperty] = trail;
        services.sequenceSeconds = 0.1f;
        ninja.Init(body, spray, 0.0f, 0.0f, 0.0f);
        // Three platforms, 0 to 2, are enough for the tests: the runner starts on 0, jumps to 1
        // and then has 2 as the next candidate.
        for (int i = 0; i < 3; ++i) stage.GenerateNext();
        const ClimberPoint start = wall.StartCorner();
        // Nine cells up matches the z of 9 given to the Start platform in RunParts; change one and
        // the other has to follow.
        ninja.SetPosition(start.x, start.y, start.z + wall.CellSize() * 9.0f);
        run.currentSpeed = stage.GetSpeed(1);
        // The run and the wall each hold the speed, so both are set to that of level 1.
        wall.SetScrollSpeed(run.currentSpeed);
    }
    ~RunScene() { wall.Clear(); }

    // Frames until the run is in `state`, feeding `note` in the first frame.
    int32_t RunUntil(int32_t state, int32_t note = -1, int32_t limit = 2000) {
        for (int32_t frame = 0; frame < limit; ++frame) {
            run.UpdateRun(0.02f);
            // The note is heard in the first frame alone; the later frames pass -1, so one call
            // never plays it twice.
            run.JudgeInput(frame == 0 ? note : -1, false);
            // The state is tested after the update, so a run that is in the wanted state from the
            // start returns 0, and a caller has to test for >= 0 and not > 0.
            if (run.runState == state) return frame;
        }
        // The limit was reached without the state: 2000 frames of 0.02 s are 40 s of play.
        return -1;
    }
};

}  // namespace

TEST(ScaleClimberRun, ARightNoteJumpsAndLandsOnTheNextPlatform) {
    RunScene scene;
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    EXPECT_TRUE(scene.run.listening);
    EXPECT_EQ(scene.run.currentPlatform, 0);
    ASSERT_EQ(scene.run.candidates, (std::vector<int32_t>{1}));
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kJumpStart, 45), 0);  // low E fret 2 + key 3
    // The landing is reported and the level raised as the jump starts, before the runner has come
    // down on the platform.
    EXPECT_EQ(scene.host.landings, 1);
    EXPECT_EQ(scene.run.speedLevel, 2);
    EXPECT_FALSE(scene.run.listening);
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    EXPECT_EQ(scene.run.currentPlatform, 1);
    EXPECT_EQ(scene.host.sounds.front(), "Play_Ninja_jump");
    EXPECT_EQ(scene.host.sounds.back(), "Play_SR_note_spawn_5");
    // The candidates move on with the runner: platform 1 was the choice from 0, and 2 is the
    // choice from 1.
    EXPECT_EQ(scene.run.candidates, (std::vector<int32_t>{2}));
}

TEST(ScaleClimberRun, AWrongNoteShowsItsMessageAndTheRunnerRunsOn) {
    RunScene scene;
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    // Stepped by hand, because RunUntil(kRunning, 44) would return straight after judging the
    // note, before the update that shows the message.
    scene.run.UpdateRun(0.02f);
    scene.run.JudgeInput(44, false);  // no note of the scale
    scene.run.UpdateRun(0.02f);
    EXPECT_EQ(scene.run.runState, ScaleClimberRun::kRunning);
    EXPECT_EQ(scene.host.messages, (std::vector<int32_t>{16}));
    EXPECT_EQ(scene.run.failMessage, 16);
    EXPECT_EQ(scene.host.landings, 0);
}

TEST(ScaleClimberRun, RunningOffFallsAndTheRespawnComesBackToTheCheckpoint) {
    RunScene scene;
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kJumpStart, 45), 0);
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);  // the landing is the checkpoint
    ASSERT_EQ(scene.run.currentPlatform, 1);
    // Read before the fall, so that the wall's offset after the respawn can be compared with the
    // checkpoint of the landing.
    const float storedOffset = scene.wall.storedOffset;
    // No note is played, so the runner reaches the platform's end; the higher limit allows 100 s
    // for it.
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kFall, -1, 5000), 0);
    EXPECT_EQ(scene.run.failMessage, 17);
    EXPECT_TRUE(scene.run.timeFrozen);
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRespawn), 0);
    // The fall already set the reason to 17, and by the respawn the host has been shown it. Time
    // stays frozen until the run is running again.
    EXPECT_EQ(scene.host.messages.back(), 17);
    EXPECT_EQ(scene.run.speedLevel, 1);
    EXPECT_FLOAT_EQ(scene.wall.scrollOffset, storedOffset);
    EXPECT_EQ(scene.host.endedCombos, 1);
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    EXPECT_FALSE(scene.run.timeFrozen);
    EXPECT_EQ(scene.run.currentPlatform, 1);
}

TEST(ScaleClimberRun, ARespawnBeforeAnyFailureAsksForNoMessage) {
    RunScene scene;
    ASSERT_GE(scene.RunUntil(ScaleClimberRun::kRunning), 0);
    // Enters the recovery directly, without a fall, so no reason for failing has been recorded.
    // The host is still called, with kind 0, and has to accept that as no message.
    scene.run.SetRunState(ScaleClimberRun::kRecover);
    scene.run.UpdateRun(0.02f);
    EXPECT_EQ(scene.host.messages, (std::vector<int32_t>{0}));
}

TEST(ScaleClimberRun, AJumpWithoutFactorOrSpeedTakesTheTeleportTime) {
    RunScene scene;
    EXPECT_FLOAT_EQ(scene.run.JumpTime(100.0f, 0.0f), 0.3f);  // the file's TeleportTime
    // Without the configured time the last resort is 0.25 s. It stays at 0 from here on, so the
    // case with no speed gives 0.25 as well, even though its factor is 8.
    scene.stage.tuning.teleportTime = 0.0f;
    EXPECT_FLOAT_EQ(scene.run.JumpTime(100.0f, 0.0f), 0.25f);
    scene.run.currentSpeed = 0.0f;
    EXPECT_FLOAT_EQ(scene.run.JumpTime(100.0f, 8.0f), 0.25f);
    scene.run.currentSpeed = 50.0f;
    // The distance counts by its size, not its sign: 100 / (50 * 2) = 1 s.
    EXPECT_FLOAT_EQ(scene.run.JumpTime(-100.0f, 2.0f), 1.0f);
}

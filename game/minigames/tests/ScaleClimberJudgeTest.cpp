// The scale climber's judge: notes wait in the queue while the runner is in
// the air, the later of two matching candidates wins, a note off every
// candidate is judged against the scale, and attract play decides at random.
#include <gtest/gtest.h>

#include "game/minigames/climber/ScaleClimberJudge.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "tov/Math/Random.h"

namespace {

// Drives the judge frame by frame with hand-built input and reads back its decision, target and
// queue. JudgeScene puts three platforms straight into a stage that has no services, and Frame()
// packs a heard note and the listening flag with pointers to the scene's own candidates and scale.
// The queue carries notes from one Judge call to the next, so the order of calls within a scene
// matters. The wall comes from GetWall() by reference and outlives the scene, which therefore
// clears it on entry and on exit to keep the tests apart.
struct JudgeScene {
    ScaleClimberWall& wall = GetWall();
    ScaleClimberStage stage{nullptr, wall};
    ScaleClimberJudge judge;
    std::vector<int32_t> candidates;
    std::vector<ScaleClimberNote> scale = {{0, 3, 1}, {0, 5, 2}, {1, 3, 3}};

    JudgeScene() {
        wall.Clear();
        // Platform 1: low E fret 5 (MIDI 45); platform 2: A fret 0 (MIDI 45 too);
        // platform 3: the End platform.
        AddPlatform(1, 0, 5, false);
        AddPlatform(2, 1, 0, false);
        AddPlatform(3, 0, 0, true);
    }
    ~JudgeScene() { wall.Clear(); }
    void AddPlatform(int32_t id, uint16_t string, uint16_t fret, bool end) {
        ScaleClimberPlatform platform;
        platform.id = id;
        platform.desc.id = id;
        platform.desc.string = string;
        platform.desc.fret = fret;
        platform.endPlatform = end;
        stage.platforms.push_back(platform);
    }
    // The frame points at the scene's vectors instead of copying them, so it must not outlive the
    // scene, and a later change to the candidates shows through a frame built earlier. A note of
    // -1 stands for nothing heard.
    ScaleClimberJudge::Frame Frame(int32_t note, bool listening) {
        ScaleClimberJudge::Frame frame;
        frame.heardNote = note;
        frame.listening = listening;
        frame.candidates = &candidates;
        frame.validNotes = &scale;
        return frame;
    }
};

}  // namespace

// The second call brings no new note, so the jump can come only from the 45 queued by the first;
// the empty queue then shows that the note was used up.
TEST(ScaleClimberJudge, ANotePlayedInTheAirIsJudgedOnLanding) {
    JudgeScene scene;
    scene.candidates = {1};
    scene.judge.Judge(scene.Frame(45, false), scene.stage);  // in the air
    EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kNone);
    EXPECT_EQ(scene.judge.queue.size(), 1u);
    scene.judge.Judge(scene.Frame(-1, true), scene.stage);  // landed, listening again
    EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kJump);
    EXPECT_EQ(scene.judge.target, 1);
    EXPECT_TRUE(scene.judge.queue.empty());
}

// When the queue is full the newcomer is dropped, not the oldest: with room for two, 40 and 41
// stay and 42 is lost.
TEST(ScaleClimberJudge, TheQueueHoldsAtMostItsBufferSize) {
    JudgeScene scene;
    scene.judge.bufferSize = 2;
    for (int32_t note : {40, 41, 42}) scene.judge.Judge(scene.Frame(note, false), scene.stage);
    EXPECT_EQ(scene.judge.queue, (std::deque<int32_t>{40, 41}));
}

// Both platforms sound MIDI 45, so the pitch alone cannot choose between them; the position in the
// candidate list does.
TEST(ScaleClimberJudge, TheLaterOfTwoMatchingCandidatesWins) {
    JudgeScene scene;
    scene.candidates = {1, 2};
    scene.judge.Judge(scene.Frame(45, true), scene.stage);
    EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kJump);
    EXPECT_EQ(scene.judge.target, 2);
}

TEST(ScaleClimberJudge, WithoutCandidatesANoteIsJudgedAgainstTheScale) {
    const struct {
        int32_t note;
        int32_t decision;
    } kCases[] = {{43, ScaleClimberJudge::kScaleNote},  // low E fret 3
                  {48, ScaleClimberJudge::kScaleNote},  // A fret 3
                  {44, ScaleClimberJudge::kWrongNote},
                  {-1, ScaleClimberJudge::kNone}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.note);
        JudgeScene scene;
        // 7 is a marker that no platform in the scene uses. It shows that a wrong note resets the
        // target to -1, while a scale note or silence leaves the old target alone.
        scene.judge.target = 7;
        scene.judge.Judge(scene.Frame(c.note, true), scene.stage);
        EXPECT_EQ(scene.judge.decision, c.decision);
        EXPECT_EQ(scene.judge.target, c.decision == ScaleClimberJudge::kWrongNote ? -1 : 7);
    }
}

TEST(ScaleClimberJudge, AutoRunCarriesTheRunnerToTheEnd) {
    JudgeScene scene;
    ScaleClimberJudge::Frame frame = scene.Frame(-1, true);
    frame.autoRun = true;
    // With no candidates, the jump comes from the platform after the current one: 2 is followed by
    // 3, which is the End platform.
    frame.currentPlatform = 2;
    scene.judge.Judge(frame, scene.stage);
    EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kJump);
    EXPECT_EQ(scene.judge.target, 3);
    frame.currentPlatform = 1;  // the next one is not the End platform
    scene.judge.Judge(frame, scene.stage);
    EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kNone);
    // The frame still points at this vector, so the new candidate reaches the judge without
    // building another frame.
    scene.candidates = {2};
    scene.judge.Judge(frame, scene.stage);
    EXPECT_EQ(scene.judge.target, 2);
}

TEST(ScaleClimberJudge, AttractPlayDecidesAtRandomEveryFrame) {
    JudgeScene scene;
    scene.candidates = {1, 2};
    tov::SRand(21);
    // Indexed by the decision itself, so the four decision values have to stay within 0 to 3.
    int32_t counts[4] = {0, 0, 0, 0};
    const int32_t frames = 20000;
    for (int32_t i = 0; i < frames; ++i) {
        ScaleClimberJudge::Frame frame = scene.Frame(-1, true);
        frame.attract = true;
        scene.judge.Judge(frame, scene.stage);
        ++counts[scene.judge.decision];
    }
    // 5 in 100 jump, 1 in 100 plays another scale note, 2 in 100 a wrong note.
    EXPECT_NEAR(counts[ScaleClimberJudge::kJump] / double(frames), 0.05, 0.01);
    // Over 20000 frames this expects about 200 scale notes, give or take 100. The fixed seed keeps
    // the counts the same from run to run.
    EXPECT_NEAR(counts[ScaleClimberJudge::kScaleNote] / double(frames), 0.01, 0.005);
    EXPECT_NEAR(counts[ScaleClimberJudge::kWrongNote] / double(frames), 0.02, 0.006);
    scene.candidates.clear();
    ScaleClimberJudge::Frame frame = scene.Frame(-1, true);
    frame.attract = true;
    // Without candidates not even a scale note or a wrong note may be drawn. At 8 decisions in 100
    // frames, 200 frames would give about 16, so a draw made here would hardly go unseen.
    for (int i = 0; i < 200; ++i) {
        scene.judge.Judge(frame, scene.stage);
        EXPECT_EQ(scene.judge.decision, ScaleClimberJudge::kNone);
    }
}

// The screen flow through both faces, the fade, same-state changes, the
// noise re-entry of the intro, the end request and the UI commands.
#include <gtest/gtest.h>

#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "tov/Streams/DataStream.h"

namespace {

using Rows = std::vector<std::pair<int32_t, int32_t>>;

// With 0.125 s frames the default 0.4 s fade ends on its fourth frame.
Rows ExpectedRows(const ScreenScript& s) {
    // Each row is a frame and the state that begins in it. With the default script of 3, 2, 5 and
    // 2 frames the later rows fall on 16, 20, 22, 27, 29, 30 and 34. State 11 is the transition
    // between two screens.
    Rows rows = {{0, 1}, {1, 2}, {7, 3}, {9, 11}, {13, 4}};
    // f carries the running frame number, and each push below advances it by the length of the
    // screen before. The pushes must therefore stay in this order.
    int32_t f = 13 + s.titleFrames;
    rows.push_back({f, 11});
    rows.push_back({f += 4, 5});
    rows.push_back({f += s.introFrames, 6});
    rows.push_back({f += s.playFrames, 7});
    rows.push_back({f += s.resultsFrames, 8});
    rows.push_back({f += 1, 11});
    rows.push_back({f += 4, 4});
    return rows;
}

template <typename Game>
void CheckFullFlow() {
    TestWorld world;
    Game game;
    // RunFlow includes the frame it is given, so 34 is just enough to record the last row, the
    // return to the title after the leaderboards.
    const Rows rows = RunFlow(world, game, 34);
    EXPECT_EQ(rows, ExpectedRows(game.script));
    // The title's exit waits for the fade-out; the intro's enter follows in
    // the same frame. Play, results and leaderboards enter in their rows.
    const int32_t leave = 13 + game.script.titleFrames + 4;
    // The offsets 2, 7 and 9 are running sums of the default intro, play and results lengths of 2,
    // 5 and 2 frames. A change to those defaults has to be made here as well.
    const std::vector<std::string> expected = {
        "frame " + std::to_string(leave) + ": exit 4",
        "frame " + std::to_string(leave) + ": enter 5",
        "frame " + std::to_string(leave + 2) + ": enter play",
        "frame " + std::to_string(leave + 7) + ": enter results",
        "frame " + std::to_string(leave + 9) + ": enter leaderboards"};
    // Only the first five events are compared, so whatever the second title adds later does not
    // matter.
    EXPECT_EQ(std::vector<std::string>(game.events.begin(), game.events.begin() + 5), expected);
}

TEST(MinigameFlow, RunsEveryScreenInOrder) {
    CheckFullFlow<ScriptedMinigame>();
}

TEST(MinigameFlow, ScoreAttackFaceRunsTheSameMachine) {
    CheckFullFlow<ScriptedScoreAttack>();
}

TEST(MinigameFlow, TheSceneWaitsForTheNotewayAndTheScreensReachThePresentation) {
    TestWorld world;
    world.services.notewayLoading = true;
    ScriptedMinigame game;
    // Without the loading noteway, frame 20 would already be the intro. Here the scene has to hold
    // for as long as the loading lasts.
    RunFlow(world, game, 20);
    EXPECT_EQ(game.GetState(), kMinigameScene);
    auto prepared = [&] {
        size_t count = 0;
        // rfind with position 0 can match only at the start of the line, so this counts every line
        // with that prefix, whatever follows it.
        for (const std::string& line : world.services.log) count += line.rfind("curtain prepared ", 0) == 0;
        return count;
    };
    EXPECT_EQ(prepared(), 0u);
    // Loaded: the curtain is prepared once and the title shows every part
    // of the noteway, hides the loading entity and resets the boards.
    world.services.notewayLoading = false;
    // Eight frames leave room for the four-frame fade that lies between the scene and the title.
    for (int32_t i = 0; i < 8; ++i) {
        game.Tick();
        world.services.AdvanceFrame();
    }
    EXPECT_EQ(game.GetState(), kMinigameTitle);
    EXPECT_EQ(prepared(), 1u);
    EXPECT_EQ(world.services.CountLog("noteway parts shown 0x3F3"), 1u);
    EXPECT_EQ(world.services.CountLog("loading entity hidden"), 1u);
    EXPECT_EQ(world.services.CountLog("background boards reset"), 1u);
    EXPECT_EQ(world.services.CountLog("unlocks TestGame player 0"), 0u);
}

TEST(MinigameFlow, PlayAppliesTheScoreKeysUnlocksOnce) {
    TestWorld world;
    ScriptedMinigame game;
    // This run passes through play and on to the second title, so a count of one also shows that
    // no later screen repeats the unlocks.
    RunFlow(world, game, 34);
    EXPECT_EQ(world.services.CountLog("unlocks TestGame player 0"), 1u);
}

TEST(MinigameFlow, ChangeToTheCurrentStateDoesNothing) {
    for (bool fade : {false, true}) {
        SCOPED_TRACE(fade ? "with fade" : "without fade");
        TestWorld world;
        ScriptedMinigame game;
        // Frame 7 is the one in which the scene begins.
        RunFlow(world, game, 7);
        ASSERT_EQ(game.GetState(), kMinigameScene);
        const size_t logged = world.services.log.size();
        // A fade to the same state would otherwise put the game into the transition. The unchanged
        // log shows that the call returns before it has any effect on the services.
        game.ChangeState(kMinigameScene, fade);
        EXPECT_EQ(game.GetState(), kMinigameScene);
        EXPECT_FALSE(game.IsFading());
        EXPECT_EQ(world.services.log.size(), logged);
    }
}

TEST(MinigameFlow, HideMakeSomeNoiseInTheIntroReentersItThroughAFade) {
    TestWorld world;
    ScriptedMinigame game;
    // A very long intro cannot run out by itself, so the transition seen below can only come from
    // HideMakeSomeNoise.
    game.script.introFrames = 1000;
    // The fixed start of 13 frames, a title of 3 and a fade of 4 put the intro at frame 20. One
    // more frame and the game is well inside it.
    RunFlow(world, game, 13 + 3 + 4 + 1);
    ASSERT_EQ(game.GetState(), kMinigameIntro);
    game.events.clear();
    EXPECT_TRUE(game.HideMakeSomeNoise());
    // Unlike a plain change to the current state, this one is carried out: the transition is
    // entered with the intro as its pending state, and it is published to the game's entity too.
    EXPECT_EQ(game.GetState(), kMinigameTransition);
    EXPECT_EQ(game.GetPendingState(), kMinigameIntro);
    EXPECT_EQ(world.PublishedState(), kMinigameTransition);
    EXPECT_EQ(world.services.CountLog("sound Stop_VO"), 1u);
    for (int i = 0; i < 4; ++i) game.Tick();
    EXPECT_EQ(game.GetState(), kMinigameIntro);
    // Exactly one event, the enter. Coming back into the intro records no exit of the intro before
    // it.
    ASSERT_EQ(game.events.size(), 1u);
    EXPECT_NE(game.events[0].find("enter 5"), std::string::npos);
}

TEST(MinigameFlow, AStepAnsweringTwoEndsTheGameWithoutTheFrameHud) {
    TestWorld world;
    ScriptedMinigame game;
    game.script.playResult = 2;
    RunFlow(world, game, 13 + 3 + 4 + 2);
    ASSERT_EQ(game.GetState(), kMinigamePlay);
    const int32_t hudCalls = game.frameHudCalls;
    // Play begins at frame 22 and lasts 5 frames, so the next four ticks, 23 to 26, are still play
    // and each of them calls the frame HUD once.
    for (int i = 0; i < 4; ++i) game.Tick();  // play still holds
    EXPECT_EQ(game.frameHudCalls, hudCalls + 4);
    bool ended = false;
    // Tick answers false when the game is over. The frame that ends it must skip the HUD, so the
    // count stays at four more than before, and the state stays play instead of moving on to the
    // results.
    for (int i = 0; i < 5 && !ended; ++i) ended = !game.Tick();
    EXPECT_TRUE(ended);
    EXPECT_EQ(game.frameHudCalls, hudCalls + 4);
    EXPECT_EQ(game.GetState(), kMinigamePlay);
}

// ---- UI commands.

tov::DataStream Command(const char* name) {
    tov::DataStream stream;
    stream.WriteString(name);
    return stream;
}

TEST(MinigameCommands, PositionsAreFlippedAndNonFiniteOnesIgnored) {
    TestWorld world;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    tov::DataStream good = Command("GetComboPosition");
    good.WriteFloat32(0.25f);
    good.WriteFloat32(0.75f);
    good.Seek(0);
    game.HandleCommand(&good, 0);
    // x is stored as sent and y as 1 - y, so 0.75 arrives as 0.25.
    const auto& point = world.services.Find(world.combo)->points[minigame_property::kScreenPoint];
    ASSERT_EQ(point.size(), 3u);
    EXPECT_FLOAT_EQ(point[0], 0.25f);
    EXPECT_FLOAT_EQ(point[1], 0.25f);
    // One bad number spoils the whole command. The y of 0.5 is valid, but the point must keep its
    // earlier value.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        tov::DataStream stream = Command("GetComboPosition");
        stream.WriteFloat32(bad);
        stream.WriteFloat32(0.5f);
        stream.Seek(0);
        game.HandleCommand(&stream, 0);
        EXPECT_FLOAT_EQ(world.services.Find(world.combo)->points[minigame_property::kScreenPoint][0],
                        0.25f);
    }
    // Only one of the two numbers follows the name. The 0.9 must not be stored on its own.
    tov::DataStream missing = Command("GetComboPosition");
    missing.WriteFloat32(0.9f);
    missing.Seek(0);
    game.HandleCommand(&missing, 0);
    EXPECT_FLOAT_EQ(world.services.Find(world.combo)->points[minigame_property::kScreenPoint][0],
                    0.25f);
}

TEST(MinigameCommands, ButtonPressedSetsOneFlagThatOneTestConsumes) {
    TestWorld world;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    struct Case {
        int32_t button;
        bool confirms;
    };
    // Only button 0 confirms. Button 1 comes last on purpose: its flag has to survive both confirm
    // tests so that the back test after the loop can find it.
    for (const Case& c : {Case{0, true}, Case{6, false}, Case{-1, false}, Case{1, false}}) {
        SCOPED_TRACE(c.button);
        tov::DataStream stream = Command("ButtonPressed");
        stream.WriteInt32(c.button);
        stream.Seek(0);
        game.HandleCommand(&stream, 0);
        EXPECT_EQ(game.IsConfirmPressed(), c.confirms);
        // The first test took the flag with it, so one press cannot confirm twice.
        EXPECT_FALSE(game.IsConfirmPressed());
    }
    // Flag 1 above stays for the back test.
    EXPECT_TRUE(game.IsBackPressed());
    EXPECT_FALSE(game.IsBackPressed());
}

TEST(MinigameCommands, ANameLongerThanTheStreamIsIgnored) {
    TestWorld world;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    tov::DataStream stream;
    stream.WriteUInt32(400);  // announces more bytes than follow
    stream.WriteRawBuffer("ButtonPressed", 13);
    stream.Seek(0);
    // Starting the game may write to the log, so it is emptied first. The empty log below then
    // speaks for the command alone.
    world.services.log.clear();
    game.HandleCommand(&stream, 0);
    EXPECT_FALSE(game.IsConfirmPressed());
    EXPECT_EQ(world.services.log.size(), 0u);
}

TEST(MinigameCommands, EachCommandHasItsEffect) {
    struct Case {
        const char* command;
        const char* logged;  // a line the command logs, or null
    };
    const Case cases[] = {
        {"ReturnToTitle", "sound Stop_Minigames"},
        {"ExitGameConfirmed", "behavior OnExitGame"},
        {"TitleMakeNoise3LoopEnd", "sound Set_Volume_Mini_generic_Menu_shine"},
        {"ReturnToIntro", "hud HideMakeSomeNoise \"\""},
        {"TitleScreenPlayEnd", nullptr},
        {"RequestSignInInLeaderboard", nullptr},
        {"SomethingElse", nullptr},
    };
    // Each command gets a world and a game of its own, so no effect can carry over into the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        TestWorld world;
        ScriptedMinigame game;
        game.InitWithEntity(world.game, 0);
        tov::DataStream stream = Command(c.command);
        stream.Seek(0);
        world.services.log.clear();
        game.HandleCommand(&stream, 0);
        if (c.logged != nullptr) {
            EXPECT_EQ(world.services.CountLog(c.logged), 1u);
        } else {
            // A command without a logged line must leave the log completely empty. This holds for
            // the two known names as well as for "SomethingElse".
            EXPECT_TRUE(world.services.log.empty());
        }
    }
}

// What drives the game from outside the movie (the headless flow's exit at
// a round's end, the climber's selector picks) hands in the bare name: the
// game reads it from the start of its stream and takes it.
TEST(MinigameCommands, ANamedCommandIsTakenAsTheMoviesWouldBe) {
    TestWorld world;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    world.services.log.clear();
    game.HandleNamedCommand("ExitGameConfirmed", 0);
    EXPECT_TRUE(game.IsExiting());
    EXPECT_EQ(world.services.CountLog("behavior OnExitGame"), 1u);
    EXPECT_EQ(world.services.CountLog("hud hideTitleScreen \"\""), 1u);
    // A null name is allowed. There is nothing to expect afterwards: the call only has to return.
    game.HandleNamedCommand(nullptr, 0);
}

TEST(MinigameCommands, LeaderboardClickWithoutAViewShowsTheError) {
    struct Case {
        const char* a;
        const char* b;
        bool online;
        bool error;
    };
    // Online the first string decides and offline the second, and the error appears when the
    // deciding one is empty. So "x" with an empty second string is fine online but shows the error
    // offline.
    for (const Case& c : {Case{"x", "", true, false}, Case{"", "", true, true},
                          Case{"x", "", false, true}, Case{"", "y", false, false}}) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        TestWorld world;
        world.services.online = c.online;
        ScriptedMinigame game;
        game.InitWithEntity(world.game, 0);
        tov::DataStream stream = Command("OnLeaderboardClicked");
        stream.WriteString(c.a);
        stream.WriteString(c.b);
        stream.Seek(0);
        game.HandleCommand(&stream, 0);
        EXPECT_EQ(world.services.CountLog("hud displayLeaderboardErrorMsg \"\""), c.error ? 1u : 0u);
    }
}

TEST(MinigameCommands, ReturnToTitleFadesAndReopensThePauseMenu) {
    TestWorld world;
    ScriptedMinigame game;
    // Play has to be long enough not to end by itself, since the command is given at frame 23, one
    // frame after play began.
    game.script.playFrames = 1000;
    RunFlow(world, game, 13 + 3 + 4 + 3);
    ASSERT_EQ(game.GetState(), kMinigamePlay);
    tov::DataStream stream = Command("ReturnToTitle");
    stream.Seek(0);
    game.HandleCommand(&stream, 0);
    EXPECT_EQ(game.GetState(), kMinigameTransition);
    // These four ticks are the fade. The pause menu must have been opened once by the time the
    // title is back.
    for (int i = 0; i < 4; ++i) game.Tick();
    EXPECT_EQ(game.GetState(), kMinigameTitle);
    EXPECT_EQ(world.services.CountLog("behavior OnShowPauseMenu (arguments)"), 1u);
}

// ---- Pause and resume.

TEST(MinigamePause, ResumeWhileExitingPostsNoResumeEvents) {
    // The exit is requested before the pause. Pausing still sends its sound and resuming still
    // clears the paused state, but the resume sound is left out once the game is leaving.
    for (bool exiting : {false, true}) {
        SCOPED_TRACE(exiting);
        TestWorld world;
        ScriptedMinigame game;
        game.InitWithEntity(world.game, 0);
        if (exiting) {
            tov::DataStream stream = Command("ExitGameConfirmed");
            stream.Seek(0);
            game.HandleCommand(&stream, 0);
        }
        game.Pause();
        EXPECT_TRUE(game.IsPaused());
        game.Resume();
        EXPECT_FALSE(game.IsPaused());
        EXPECT_EQ(world.services.CountLog("sound Pause_Minigames"), 1u);
        EXPECT_EQ(world.services.CountLog("sound Resume_Minigames"), exiting ? 0u : 1u);
    }
}

TEST(MinigamePause, UpdateHudResumesOnTheRequest) {
    TestWorld world;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    game.UpdateHud();
    EXPECT_FALSE(world.services.sessionResumed);
    world.services.Find(world.game)->bools[minigame_property::kResumeRequest] = true;
    game.UpdateHud();
    EXPECT_TRUE(world.services.sessionResumed);
    // The request is cleared when it is served, so it resumes the session once and not again on
    // each later update.
    EXPECT_FALSE(world.services.Find(world.game)->bools[minigame_property::kResumeRequest]);
}

}  // namespace

// The bomb defuser game on the recording services and bomb world with its
// actor clock: the play step, judging, alarms, levels and the scoring.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/tests/BombDefuserScene.h"
#include "game/minigames/tests/MinigameTestGames.h"

namespace {

namespace bp = bomb_property;

// Plays the bomb defuser game on recording services and checks its judging, clock, levels, score
// and presentation. BombGame builds the world and takes the game as far as EnterSong; a test then
// steps it with Frame or calls single steps such as CutWire directly. Results are read from the
// game's getters and from the log lines of the services and the bomb world. Frame answers 1 while
// play goes on, 0 when the bomb explodes or the clock runs out, and 3 when attract play returns to
// the title. The expected numbers rest on the values in kBombFile.
constexpr const char* kBombFile =
    "<root><RedTime>10</RedTime><PerfectBonus>2</PerfectBonus>"
    "<DelayToLevelUp>1</DelayToLevelUp><AutoPlayDelayMin>0.5</AutoPlayDelayMin>"
    "<AutoPlayDelayMax>1</AutoPlayDelayMax><LightUpdateSpeed>4</LightUpdateSpeed>"
    "<AcceptableNoiseVolume>50</AcceptableNoiseVolume>"
    "<AcceptableNoisePeriod>0.5</AcceptableNoisePeriod><Bombs>"
    "<Bomb MaxLevel=\"3\" Time=\"40\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
    "BallMoveOutSpeed=\"1\"/>"
    "<Bomb MaxLevel=\"6\" Time=\"30\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
    "BallMoveOutSpeed=\"1\"/>"
    "<Bomb MaxLevel=\"99\" Time=\"8\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
    "BallMoveOutSpeed=\"1\"/></Bombs>"
    "<CameraConfig Speed=\"100\" Distance=\"50\" BombPosX=\"0\" BombPosY=\"0\" BombPosZ=\"0\" "
    "ZoomOffset_Z=\"2\"/>"
    "<ScoreUIConfig CutWireScoreDelay=\"1\" LeftTimeScoreDelay=\"1\" PerfectScoreDelay=\"1\" "
    "CutWire_LeftTime_Interval=\"0.2\" LeftTime_Perfect_Interval=\"0.2\" "
    "ScoreAddDelay_BaseScore=\"0.5\" ScoreAddDelay_TimeLeft=\"0.5\" "
    "ScoreAddDelay_PerfectBonus=\"0.5\"/></root>";

// A game that has just entered its song, with level 1 and its 40 s bomb ahead. The member `game`
// hides the entity id of the same name in TestWorld, which is why that id is written
// TestWorld::game throughout.
struct BombGame : TestWorld {
    bomb_test::BombScene scene;
    std::unique_ptr<TQMinigame_BombDefuser> game;
    MinigameEntityId side = kNoMinigameEntity;
    MinigameEntityId light = kNoMinigameEntity;
    MinigameEntityId camera = kNoMinigameEntity;

    // Attract play shows its boards after `boardsAt` s for `boardsFor` s.
    explicit BombGame(bool attract = false, float boardsAt = 100.0f, float boardsFor = 100.0f) {
        // The bomb world is reached through a global pointer, so it is set before the game is
        // made. The process state is static as well and is reset so that one test cannot colour
        // the next.
        SetBombDefuserWorld(&scene.world);
        BombDefuser_GameProcessState::Reset();
        auto& g = *services.Find(TestWorld::game);
        g.refs[bp::kBombModel] = scene.bomb;
        side = services.AddEntity("Side");
        g.refs[bp::kSide] = side;
        light = services.AddEntity("Light");
        g.refs[bp::kBombLight] = light;
        // The light's own brightness before play; the zoom test expects it to come back up to this
        // 2.0.
        services.lights[light] = 2.0f;
        // Stored under the path for false, the one that is not the bass file.
        services.files[BombDefuserConfigPath(false).c_str()] = kBombFile;
        g.floats[0xD03406B1] = boardsAt;   // tuning value 20
        g.floats[0x2F3CB022] = boardsFor;  // tuning value 21
        camera = services.AddEntity("Camera");
        services.Find(camera)->points[minigame_property::kPosition] = {0.0f, -100.0f, 10.0f};
        g.refs[minigame_property::kSceneCamera] = camera;
        // The order matters from here on. The entity's references and floats are filled in above,
        // because InitWithEntity binds the game to that entity and EnterLoadingGame reads the
        // tuning values once.
        game = std::make_unique<TQMinigame_BombDefuser>();
        game->InitWithEntity(TestWorld::game, 0);
        game->EnterLoadingGame();  // reads the tuning values
        game->SetMakeSomeNoiseCover(attract);
        game->EnterTitle();
        game->EnterIntro();
        game->EnterSong();
    }
    ~BombGame() {
        // The game goes first, while the bomb world is still registered and alive for anything its
        // destructor does. Members are destroyed after this body, so without the reset the game
        // would outlive the global pointer.
        game.reset();
        SetBombDefuserWorld(nullptr);
    }
    // One play frame: the game's step and HUD, then the actors' clock.
    uint16_t Frame(float dt = 0.05f) {
        const uint16_t answer = game->UpdateSong(dt);
        game->UpdateFrameHud();
        // The actors' clock runs after the game's step, so the end of a sequence reaches the bomb
        // after this frame's UpdateSong and is acted on in the next one.
        scene.world.Tick(dt, game->Bomb());
        return answer;
    }
    // Frames until the bomb is open (its clock runs).
    bool RunToOpen(int frames = 400) {
        // 400 frames of 0.05 s are 20 s at most. State 5 is the open bomb; a test that needs it
        // asserts the result, since a bomb stuck earlier gives false here.
        for (int i = 0; i < frames && game->GetBomb().GetState() != 5; ++i) Frame();
        return game->GetBomb().GetState() == 5;
    }
    // Lines of the port's and the bomb world's logs that start so.
    size_t Lines(const std::string& start) const {
        size_t count = 0;
        // Both logs are counted together, so a test need not know which of the two recorded a
        // line.
        for (const auto* log : {&services.log, &scene.world.log}) {
            // A prefix match: "sound Play_Harmo_s" counts every line that goes on from there,
            // whatever follows. Where the whole line matters, tests use CountLog instead.
            count += size_t(std::count_if(log->begin(), log->end(), [&](const std::string& line) {
                return line.compare(0, start.size(), start) == 0;
            }));
        }
        return count;
    }
    // The player sounds the harmonic the game asks for, or nothing.
    void Hear(bool good) {
        const BombDefuser_Challenge hint = game->GetPlayHint();
        // One entry without notes, which is silence. It is set in each call, so a harmonic from
        // the frame before does not ring on.
        services.harmonicScript = {{}};
        // A note is coded as string * 100 + fret, so string 2 at fret 7 is 207. A negative string
        // means the game asks for nothing at the moment.
        if (good && hint.string >= 0) services.harmonicScript = {{hint.string * 100 + hint.fret}};
    }
};

TEST(BombDefuserGame, AGoodPlayerDefusesBombAfterBombAndScores) {
    BombGame world;
    // A fixed seed makes the random choices the same in each run.
    tov::SRand(7);
    uint16_t answer = 1;
    // At most 4000 frames, or 200 s of play. The loop also stops when the answer leaves 1, so a
    // lost game fails on the checks below and does not run on.
    for (int i = 0; i < 4000 && world.game->GetLevel() < 4 && answer == 1; ++i) {
        world.Hear(true);
        answer = world.Frame();
    }
    EXPECT_EQ(answer, 1);
    EXPECT_GE(world.game->GetLevel(), 4);
    EXPECT_GT(world.game->GetScore(), 0);
    EXPECT_GE(world.Lines("hud setBonusScore"), 1u);
    EXPECT_GE(world.Lines("hud setTimeScore"), 1u);
    EXPECT_GE(world.Lines("hud setPerfectScore"), 1u);
    // Reaching level 4 takes three finished bombs, and a player without a mistake has all three
    // counted as perfect.
    EXPECT_GE(world.game->GetPerfectBombs(), 3);
    EXPECT_GE(world.Lines("sound Play_Harmo_s"), 6u);
    // The camera zooms in and out with each bomb: the instrument is heard
    // only while zoomed in.
    EXPECT_GE(world.Lines("sound UnMute_Player1"), 3u);
    EXPECT_GE(world.Lines("light "), 1u);
}

TEST(BombDefuserGame, TheCameraZoomsInOnTheOpenBombAndItsLightComesUp) {
    BombGame world;
    ASSERT_NE(world.game->GetCamera(), nullptr);
    // Copied before the zoom starts, because the expected target is measured from where the camera
    // stood at first.
    const TQVector3 home = world.game->GetCamera()->GetPosition();
    ASSERT_TRUE(world.RunToOpen());
    // 40 frames are 2 s, time for the zoom and the light to arrive.
    for (int i = 0; i < 40; ++i) world.Frame();
    EXPECT_EQ(world.game->GetZoomState(), 0);
    const TQVector3& forward = world.game->GetCamera()->Forward();
    const TQVector3& at = world.game->GetCamera()->GetTarget();
    // Distance 50 along the view, 2 lower.
    EXPECT_NEAR(at.x, home.x + forward.x * 50.0f, 0.01f);
    EXPECT_NEAR(at.y, home.y + forward.y * 50.0f, 0.01f);
    EXPECT_NEAR(at.z, home.z + forward.z * 50.0f - 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(world.game->GetLightLevel(), 2.0f);
    EXPECT_FLOAT_EQ(world.services.lights[world.light], 2.0f);
}

TEST(BombDefuserGame, LoudWrongPlayingRingsTheAlarmAndTheBombExplodes) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // Louder than the AcceptableNoiseVolume of 50 in kBombFile, and with no harmonic heard it
    // counts as noise.
    world.services.levelScript = {100.0f};
    uint16_t answer = 1;
    // -1 stands for no detonation yet, which works because the clock does not go below 0.
    float clockAtDetonation = -1.0f;
    int frames = 0;
    for (; frames < 2000 && answer == 1; ++frames) {
        world.Hear(false);
        answer = world.Frame();
        if (clockAtDetonation >= 0.0f && answer == 1) {
            // The clock stands still and the side moves away while it runs.
            EXPECT_FLOAT_EQ(world.game->GetClock(), clockAtDetonation);
            EXPECT_FLOAT_EQ(world.game->GetSidePositionX(), -420.0f);
        }
        // Stored after the check above, on the first frame with the explosion pending, so the
        // comparison begins one frame later with the value the clock stopped at.
        if (world.game->GetBomb().IsExplosionPending() && clockAtDetonation < 0.0f)
            clockAtDetonation = world.game->GetClock();
    }
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(world.game->GetBomb().IsExploded());
    EXPECT_EQ(world.game->GetScore(), 0);
    EXPECT_EQ(world.game->GetLevel(), 1);
    EXPECT_FALSE(world.game->IsPerfect());
    // Exactly one, although it takes two alarms to set the bomb off.
    EXPECT_EQ(world.Lines("sound Play_Bomb_aring"), 1u);
    EXPECT_GE(world.Lines("camera filter on 1.00 0.00 0.00"), 1u);
    // 0.5 s of noise rings, 0.5 s more sets it off, 2.4 s more explode it.
    EXPECT_GT(world.game->GetClock(), 30.0f);
}

TEST(BombDefuserGame, ACutBetweenTheAlarmsCancelsTheDetonation) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // The first alarm is a warning and the second makes the explosion pending. Calling RaiseAlarm
    // directly skips the seconds of noise.
    world.game->Bomb().RaiseAlarm();
    world.game->Bomb().RaiseAlarm();
    ASSERT_TRUE(world.game->GetBomb().IsExplosionPending());
    // A cut wipes the alarm count as well as the pending explosion, so the next noise starts again
    // from a first alarm. It also sets the red camera filter back to all zeros.
    world.game->CutWire();
    EXPECT_FALSE(world.game->GetBomb().IsExplosionPending());
    EXPECT_EQ(world.game->GetBomb().GetAlarmCount(), 0);
    EXPECT_EQ(world.Lines("camera filter on 0.00 0.00 0.00 0.00"), 1u);
}

TEST(BombDefuserGame, TheClockEndsTheGameAtExactlyZeroAndNeverGoesBelow) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // Not a multiple of the 0.05 s frame on purpose: 0.12, 0.07, 0.02, and the third step would
    // give -0.03. The clock has to stop at exactly 0 there.
    world.game->SetClock(0.12f);
    world.services.log.clear();
    uint16_t answer = 1;
    for (int i = 0; i < 10 && answer == 1; ++i) {
        answer = world.Frame();
        EXPECT_GE(world.game->GetClock(), 0.0f);
    }
    EXPECT_EQ(answer, 0);
    EXPECT_FLOAT_EQ(world.game->GetClock(), 0.0f);
    EXPECT_EQ(world.services.CountLog("sound Stop_Mus_bomb"), 1u);
}

TEST(BombDefuserGame, ABombDefusedWithTimeToSpareSettlesBeforeTheLevelRises) {
    struct Case {
        float clock;
        bool settles;
    };
    // With 20 s left the cut leads to settling first; with 1.5 s left the level-up is pending at
    // once. The two states exclude each other right after the cut.
    for (const Case& c : {Case{20.0f, true}, Case{1.5f, false}}) {
        SCOPED_TRACE(c.clock);
        BombGame world;
        ASSERT_TRUE(world.RunToOpen());
        world.game->SetClock(c.clock);
        world.game->CutWire();  // level 1 has one wire
        EXPECT_EQ(world.game->IsSettling(), c.settles);
        EXPECT_EQ(world.game->IsLevelUpPending(), !c.settles);
        const float before = world.game->GetClock();
        // 41 frames are 2.05 s, just past the 2 s of settling. The other case runs 0.5 s, short of
        // the DelayToLevelUp of 1 s, so the level-up is still pending when it is checked.
        for (int i = 0; i < (c.settles ? 41 : 10); ++i) world.Frame();
        EXPECT_FALSE(world.game->IsSettling());
        EXPECT_TRUE(world.game->IsLevelUpPending());
        if (c.settles) {
            // About the integral of t / 30 over 2 s: a fifteenth of a second.
            EXPECT_NEAR(before - world.game->GetClock(), 2.0f / 30.0f, 0.01f);
        } else {
            // Without settling the clock stands still from the cut on, so waiting for the next
            // level costs the player no time.
            EXPECT_FLOAT_EQ(world.game->GetClock(), before);
        }
    }
}

TEST(BombDefuserGame, HeartbeatAndBreathStartOnTheFrameTheClockCrossesThem) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // Just above the RedTime of 10, so one frame of 0.05 s takes the clock to 9.97 and across the
    // mark.
    world.game->SetClock(10.02f);
    world.Frame();
    EXPECT_EQ(world.Lines("sound Play_Bomb_heartbeat"), 1u);
    EXPECT_EQ(world.Lines("sound Set_LPF_Mus_bomb"), 1u);
    // The clock is still below 10 here, but the sound belongs to the crossing and must not start
    // again on each frame.
    world.Frame();
    EXPECT_EQ(world.Lines("sound Play_Bomb_heartbeat"), 1u);
    EXPECT_FLOAT_EQ(world.game->GetSidePositionX(), -420.0f);
    // The same for the breath at 5 s: the first frame reaches 4.97 and the second adds no further
    // sound.
    world.game->SetClock(5.02f);
    world.Frame();
    world.Frame();
    EXPECT_EQ(world.Lines("sound Play_Bomb_breath"), 1u);
}

TEST(BombDefuserGame, ALevelWhoseBombIsShortStartsItsHeartbeatAtOnce) {
    BombGame world;
    // Five steps from level 1 lead to level 6, still a 30 s bomb and well above the red time.
    for (int i = 0; i < 5; ++i) world.game->StartNextLevel();
    EXPECT_EQ(world.Lines("sound Play_Bomb_heartbeat"), 0u);
    world.game->StartNextLevel();  // level 7: the 8 s bomb
    // Level 7 is past the MaxLevel of 6 and takes the third row. Its 8 s start below 10, so the
    // clock never crosses that mark and the heartbeat has to begin with the level; 8 is still
    // above 5, so there is no breath.
    EXPECT_FLOAT_EQ(world.game->GetClock(), 8.0f);
    EXPECT_EQ(world.Lines("sound Play_Bomb_heartbeat"), 1u);
    EXPECT_EQ(world.Lines("sound Play_Bomb_breath"), 0u);
    EXPECT_EQ(world.Lines("hud displayLevel \"Level 7\""), 1u);
}

TEST(BombDefuserGame, TheTimeBonusGrowsWithTheLevelAndIsCapped) {
    BombGame world;
    // The game starts on level 1, so nine calls bring it to level 10.
    for (int i = 1; i < 10; ++i) world.game->StartNextLevel();
    ASSERT_EQ(world.game->GetLevel(), 10);
    world.game->SetClock(3.5f);
    world.game->ComputeBombBonus();
    // 3.5 s left on level 10 are worth 35000, or 10000 for each second.
    EXPECT_EQ(world.game->GetPendingTimeScore(), 35000);
    for (int i = 10; i < 2000; ++i) world.game->StartNextLevel();
    world.game->SetClock(99.0f);
    world.game->ComputeBombBonus();
    // At level 2000 the bonus stops at nine nines, which still fits a signed 32-bit integer.
    EXPECT_EQ(world.game->GetPendingTimeScore(), 999999999);
    // The perfect bonus depends on the flag at the moment of computing, so ComputeBombBonus has to
    // run again after it is cleared.
    world.game->SetPerfect(false);
    world.game->ComputeBombBonus();
    EXPECT_EQ(world.game->GetPendingPerfectScore(), 0);
}

TEST(BombDefuserGame, ASecondWireBonusAddsTheFirstAtOnce) {
    BombGame world;
    world.game->StartNextLevel();  // two wires: the first cut is no completion
    ASSERT_TRUE(world.RunToOpen());
    world.game->CutWire();
    world.game->UpdateScoreSequence(0.01f);
    // The first bonus is on show but only queued; its 200 points have not reached the score.
    EXPECT_EQ(world.game->GetQueuedBase(), 200);
    EXPECT_EQ(world.game->GetScore(), 0);
    world.game->CutWire();
    world.game->UpdateScoreSequence(0.01f);
    // The queue holds one wire bonus. The second cut therefore pushes the first 200 into the score
    // without waiting out its delay and takes its place, so no points are lost.
    EXPECT_EQ(world.game->GetScore(), 200);
    EXPECT_EQ(world.game->GetQueuedBase(), 200);
}

// A wire's bonus floats where the camera sees the bomb: the screen's x, and
// its y from the top scaled by 0.9; a bomb the camera cannot see keeps the
// upper middle.
TEST(BombDefuserGame, AWireBonusFloatsWhereTheCameraSeesTheBomb) {
    const struct {
        std::array<float, 3> camera;
        const char* x;
        const char* y;
    } cases[] = {{{20.0f, 10.0f, 50.0f}, "0.300000", "0.540000"},
                 {{-10.0f, -30.0f, 25.0f}, "0.600000", "0.180000"},
                 {{0.0f, 0.0f, -5.0f}, "0.500000", "0.630000"}};  // below: not in view
    for (const auto& row : cases) {
        BombGame world;
        // Level 2 has two wires, so the cut below shows a wire bonus without finishing the bomb.
        world.game->StartNextLevel();
        ASSERT_TRUE(world.RunToOpen());
        TQMinigameCamera* camera = world.game->GetCamera();
        ASSERT_NE(camera, nullptr);
        // Moved after the bomb has opened and right before the cut, with no frame in between that
        // could move the camera again.
        camera->MoveTo({row.camera[0], row.camera[1], row.camera[2]});
        world.services.log.clear();
        world.game->CutWire();
        world.game->UpdateScoreSequence(0.01f);
        // The whole line is compared, so the position must match to all six decimals printed.
        const std::string expected = std::string("hud setBonusScore [\"200\", \"") + row.x +
                                     "\", \"" + row.y + "\", \"1.5\", \"true\"]";
        EXPECT_EQ(world.services.CountLog(expected), 1u) << expected;
    }
}

TEST(BombDefuserGame, TheTimeTextPrintsItsHundredthsWithoutALeadingZero) {
    BombGame world;
    // The words of the time text come from the message table, so the test supplies its own.
    world.game->SetMessageTable({{"TimeLeft", {"Time left"}}});
    ASSERT_TRUE(world.RunToOpen());
    // The 5 hundredths of 4.05 print as 5 and not 05, giving "4:5".
    world.game->SetClock(4.05f);
    world.game->CutWire();
    // Only the score sequence is stepped, for 0.5 s in all. UpdateSong does not run, so the time
    // left cannot settle away from 4.05 before it is printed.
    for (int i = 0; i < 10; ++i) world.game->UpdateScoreSequence(0.05f);
    EXPECT_EQ(world.Lines("hud setTimeScore [\"Time left 4:5\""), 1u);
}

TEST(BombDefuserGame, TheToneUnlocksOnceAndNeverInAttractPlay) {
    for (bool attract : {false, true}) {
        SCOPED_TRACE(attract);
        BombGame world(attract);
        // A goal of 100 against 150 points, so the score is past it at the first HUD update. The
        // second update shows that the reward is not given again.
        world.game->SetAchievementScore(100);
        world.game->AddPoints(150);
        world.game->UpdateFrameHud();
        world.game->UpdateFrameHud();
        EXPECT_EQ(world.Lines("reward preset Preset_MiniGame_DefusalOvertones"), attract ? 0u : 1u);
    }
}

TEST(BombDefuserGame, AttractPlayCutsWiresByItself) {
    // No test code calls Hear here, so the cuts must come from the game itself.
    BombGame world(true);
    tov::SRand(2);
    for (int i = 0; i < 2000 && world.game->GetLevel() < 2; ++i) world.Frame();
    EXPECT_GE(world.game->GetLevel(), 2);
    // The instrument is not judged: no harmonic was heard.
    EXPECT_TRUE(world.services.harmonicScript.empty());
}

TEST(BombDefuserGame, AttractPlayShowsTheBoardsThenReturnsToTheTitle) {
    BombGame world(true, 1.0f, 1.0f);
    uint16_t answer = 1;
    int frames = 0;
    for (; frames < 200 && answer == 1; ++frames) {
        // The frames from 19 to 21 are left unchecked, because twenty additions of 0.05f may land
        // on either side of 1 s.
        answer = world.Frame();
        // 0.05 s a frame: the boards at 1 s, the title after 2 s.
        if (frames < 19) {
            EXPECT_FALSE(world.game->AreLeaderboardsShown());
        }
        if (frames > 21 && answer == 1) {
            EXPECT_TRUE(world.game->AreLeaderboardsShown());
        }
    }
    EXPECT_EQ(answer, 3);
    // Within 0.11 s, about two frames, for the same rounding.
    EXPECT_NEAR(frames * 0.05f, 2.0f, 0.11f);
}

TEST(BombDefuserGame, TheGameOverRecordsThePerfectBombsAsItsStreak) {
    BombGame world;
    // Set before the bomb opens, which works because the clock runs only once it is open. So short
    // a time also avoids settling after the cut.
    world.game->SetClock(1.0f);
    ASSERT_TRUE(world.RunToOpen());
    world.game->CutWire();
    // Shown bonuses not yet added are added at the game's end.
    for (int i = 0; i < 3; ++i) world.game->UpdateScoreSequence(0.25f);
    // After 0.75 s of score steps the points are still waiting, so what EnterGameOver adds below
    // can be told apart.
    EXPECT_EQ(world.game->GetScore(), 0);
    world.game->EnterGameOver();
    EXPECT_GT(world.game->GetScore(), 0);
    // One bomb was defused without a mistake, which makes a streak of 1.
    EXPECT_EQ(world.game->GetBestStreak(), 1);
    // The score key and the type name differ by one underscore and are not interchangeable.
    EXPECT_EQ(world.game->GetScoreKey(), std::string("MinigameBombDefuser"));
    EXPECT_EQ(world.game->GetGameTypeName(), std::string("Minigame_BombDefuser"));
}

TEST(BombDefuserGame, AfterThePauseMenuItCountsThreeSecondsBeforePlayResumes) {
    BombGame world;
    world.services.frameTime = 0.25f;
    world.services.log.clear();
    // The argument tells whether the menu is open. The answer is true for as long as play has to
    // wait.
    EXPECT_TRUE(world.game->UpdateResumeCountDown(true));
    // Eleven calls of 0.25 s make 2.75 s, so the count is still running and "stop" has not been
    // sent.
    for (int i = 0; i < 11; ++i) EXPECT_TRUE(world.game->UpdateResumeCountDown(false));
    EXPECT_EQ(world.Lines("sound PE_VO_10004"), 1u);
    EXPECT_EQ(world.Lines("sound PE_VO_10006"), 1u);
    EXPECT_EQ(world.Lines("hud playGameCountDown \"start1\""), 1u);
    EXPECT_EQ(world.Lines("hud playGameCountDown \"stop\""), 0u);
    // Past 3 s: the base's resume.
    world.game->UpdateResumeCountDown(false);
    // These calls carry the count past 3 s. However many follow, "stop" is sent once.
    world.game->UpdateResumeCountDown(false);
    world.game->UpdateResumeCountDown(false);
    world.game->UpdateResumeCountDown(false);
    EXPECT_EQ(world.Lines("hud playGameCountDown \"stop\""), 1u);
    // The menu opened again starts afresh.
    world.game->UpdateResumeCountDown(true);
    // Still 1, because opening the menu again readies a new count but does not speak its first
    // number yet.
    EXPECT_EQ(world.Lines("sound PE_VO_10004"), 1u);
}

TEST(BombDefuserGame, ABombWithoutWiresIsCompleteAndTheIndexNeverRunsPastItsList) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // A copy, kept to compare with after the list of wires is gone.
    const BombDefuser_Challenge asked = world.game->GetCurrentWire();
    world.game->Bomb().DetachWires();
    ASSERT_EQ(world.game->GetBomb().GetChallengeCount(), 0);
    // With no wires there is no next one, so the current wire stays as it was and no index moves
    // past the end.
    world.game->AdvanceWire();
    EXPECT_EQ(world.game->GetCurrentWire().string, asked.string);
    world.game->SetClock(1.0f);
    // A cut with zero wires counts as the last one. The 1 s on the clock keeps settling out of the
    // way, so the level-up is pending at once.
    world.game->CutWire();
    EXPECT_TRUE(world.game->IsLevelUpPending());
}

}  // namespace

TEST(BombDefuserGame, ASkipPressOnTheTitleSkipsItOnceWhetherItIsUpOrNot) {
    for (const bool up : {false, true}) {
        SCOPED_TRACE(up ? "title up" : "title coming up");
        BombGame world;
        // A long timeout keeps the title from ending by itself, so a skip can come only from the
        // key. It has to be set before EnterLoadingGame runs again and reads it.
        world.services.Find(world.TestWorld::game)->floats[0x10798FC8] = 100.0f;  // title timeout
        world.game->EnterLoadingGame();  // reads the tuning values
        world.game->ChangeState(kMinigameTitle, false);
        // The movie's own flag for a title that is fully up; the key must work with it set or
        // clear.
        world.services.Find(world.movie)->bools[minigame_property::kTitleReady] = up;
        world.services.keyboard = true;
        world.services.log.clear();
        // A step without a key shows that the title is not skipped on its own.
        world.game->StepState(0.05f);
        EXPECT_EQ(world.services.CountLog("hud skipTitleScreen \"\""), 0u);
        world.services.keysDown = {KEY_SPACE};
        world.game->StepState(0.05f);
        EXPECT_EQ(world.services.CountLog("hud skipTitleScreen \"\""), 1u);
    }
}

TEST(BombDefuserGame, TheEndOfPlayShakesTheCamera) {
    for (const bool exploded : {false, true}) {
        SCOPED_TRACE(exploded ? "the bomb went off" : "the clock ran out");
        BombGame world;
        ASSERT_TRUE(world.RunToOpen());
        // Nothing has shaken before the end, so the single entry expected below belongs to it.
        EXPECT_TRUE(world.services.Find(world.camera)->sequencesPlayed.empty());
        if (exploded) {
            world.game->Bomb().RaiseAlarm();
            world.game->Bomb().RaiseAlarm();
        } else {
            world.game->SetClock(0.12f);
        }
        uint16_t answer = 1;
        // 200 frames are 10 s, enough for the 2.4 s between detonation and explosion as well as
        // for the short clock.
        for (int i = 0; i < 200 && answer == 1; ++i) answer = world.Frame();
        EXPECT_EQ(answer, 0);
        // Comparing the whole list also catches a second shake or another sequence.
        EXPECT_EQ(world.services.Find(world.camera)->sequencesPlayed,
                  std::vector<std::string>{"CameraShake"});
    }
}

TEST(BombDefuserGame, TheEndOfPlayClearsThePlayfieldItsWorldTextsAndTheBomb) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    // Checked first, because otherwise the check after ExitSong would pass without a bomb ever
    // having been there.
    ASSERT_NE(world.game->GetBomb().GetBombEntity(), kNoMinigameEntity);
    world.services.expiredTexts.clear();
    world.services.log.clear();
    world.game->ExitSong();
    // Slots 0 to 63 in order, each expired exactly once, whether or not a text was showing in it.
    std::vector<int32_t> every(64);
    for (int32_t slot = 0; slot < 64; ++slot) every[size_t(slot)] = slot;
    EXPECT_EQ(world.services.expiredTexts, every);
    EXPECT_EQ(world.game->GetBomb().GetBombEntity(), kNoMinigameEntity);
    EXPECT_EQ(world.services.CountLog("hud resetHUD \"\""), 1u);
    EXPECT_EQ(world.services.CountLog("hud ResumeScoreBar \"\""), 1u);
}

TEST(BombDefuserGame, ARestartOfTheBoardTearsTheBombDownAndResetsTheHud) {
    BombGame world;
    ASSERT_TRUE(world.RunToOpen());
    world.services.log.clear();
    world.game->Restart();
    EXPECT_EQ(world.game->GetBomb().GetBombEntity(), kNoMinigameEntity);
    // -1 means that no zoom is asked for, so the old bomb cannot move the camera after a restart.
    EXPECT_EQ(world.game->GetBomb().GetZoomRequest(), -1);
    EXPECT_EQ(world.services.CountLog("hud hideLeaderboards 1"), 1u);
    EXPECT_EQ(world.services.CountLog("hud resetHUD \"\""), 1u);
    EXPECT_EQ(world.services.CountLog("hud ResumeScoreBar \"\""), 1u);
}

TEST(BombDefuserGame, TheEndOrUnloadOfAGameResetsItsPresentation) {
    // Stop and UnloadSong are separate ways out and must leave the same clean screen and sound.
    for (const bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "unloaded" : "ended");
        BombGame world;
        ASSERT_TRUE(world.RunToOpen());
        // An alarm beforehand, so that the bomb's camera filter is in use when the game ends and
        // has to be switched off.
        world.game->Bomb().RaiseAlarm();
        world.services.log.clear();
        // Setting up the world text manager records a font, so one entry more than before shows
        // that it was set up once again.
        const size_t fonts = world.services.worldTextFonts.size();
        if (unload) {
            world.game->UnloadSong();
        } else {
            world.game->Stop();
        }
        EXPECT_EQ(world.services.CountLog("sound Stop_Bomb_title"), 1u);
        EXPECT_EQ(world.services.CountLog("camera filter off"), 1u);
        EXPECT_EQ(world.services.CountLog("hud showAllInTitle \"false\""), 1u);
        EXPECT_EQ(world.services.CountLog("hud hideTitleScreen \"\""), 1u);
        EXPECT_EQ(world.services.CountLog("hud hideScoreTable \"\""), 1u);
        // Every world text goes and the manager starts over.
        EXPECT_EQ(world.services.worldTextFonts.size(), fonts + 1);
    }
}

// The scale climber as a whole game on the recording services: its names
// and files by instrument, the selection, a good and a wrong run to the
// results, the attract pick, a pause in the count-down and the once-only
// achievement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "game/minigames/tests/ScaleClimberFixture.h"
#include "tov/Streams/DataStream.h"

namespace {

// Plays the whole climber on recording services, without a framework tick: the tests call the
// screens' enter, update and exit methods themselves and read the result from the services' log
// and entities. GameFile gives the configuration, Climb builds the world around it, Choose goes
// through title and selection to play, and Play strikes notes until play ends. The services and
// the wall are global, so a test works with the world built last. Later helpers add a scale at a
// known place, message texts and a filter for HUD calls.
std::string GameFile(bool withScales = true) {
    climbertest::FileParts parts;
    parts.settings["GameTime"] = "20";
    parts.speeds.clear();
    parts.factors.clear();
    // All forty levels get a speed, from 210 at level 1 to 600 at level 40, so a run that speeds
    // up does not meet a level without one.
    for (int level = 1; level <= 40; ++level) {
        parts.speeds += "<GameSpeed level=\"" + std::to_string(level) + "\" speed=\"" +
                        std::to_string(200 + 10 * level) + "\"/>";
        parts.factors += "<Factor level=\"" + std::to_string(level) +
                         "\" factor=\"8\" overlapfactor=\"8\"/>";
    }
    parts.platforms = "<Platform types=\"Zero Long\" x=\"6\" y=\"2\" z=\"4\"/>"
                      "<Platform types=\"Zero Short\" x=\"3\" y=\"3\" z=\"4\"/>"
                      "<Platform types=\"Long\" x=\"8\" y=\"3\" z=\"5\"/>"
                      "<Platform types=\"Short\" x=\"4\" y=\"2\" z=\"6\"/>"
                      "<Platform types=\"Start\" x=\"40\" y=\"9\" z=\"9\"/>";
    // The scales element stays in the file, only empty.
    if (!withScales) parts.scales.clear();
    return climbertest::ClimberFile(parts);
}

struct ClimberInstrument : TestWorld {
    // As a base class this runs before Climb's members are built, so the instrument is already set
    // when the game is constructed.
    ClimberInstrument(int32_t kind, bool simulated) {
        services.intSettings["GuitarClass"] = kind;
        services.boolSettings["GuitarSimulated"] = simulated;
    }
};

struct Climb : ClimberInstrument {
    // Hides the entity id `game` of TestWorld; that one is written as TestWorld::game below.
    ScaleClimber game;
    MinigameEntityId ninja = 0;
    MinigameEntityId camera = 0;
    MinigameEntityId jumpEffect = 0;
    MinigameEntityId landingEffect = 0;
    float dt = 0.02f;

    explicit Climb(bool withScales = true, int32_t kind = 1, bool simulated = false)
        : ClimberInstrument(kind, simulated) {
        // The wall is global and outlives a test. Clearing it here and in the destructor keeps the
        // scroll and pieces of one test out of the next.
        GetWall().Clear();
        for (const char* model : {ScaleClimberStage::kPlatformModel,
                                  ScaleClimberStage::kReflectionModel, ScaleClimberStage::kEndModel,
                                  ScaleClimberWall::kDecorationModel, "TQGame_ComboLight",
                                  "TQGame_Ninja_FireWorksBig", "TQGame_Ninja_FireWorksSmall"}) {
            services.loadedModels.insert(model);
        }
        // The file has to be there before InitWithEntity at the end of this constructor. A test
        // that swaps it later needs a step that reads it again, such as Init or the start of play.
        services.files[game.ConfigFile().c_str()] = GameFile(withScales);
        // This reference is used after further AddEntity calls, so it relies on entities staying
        // where they are when others are added.
        auto& g = *services.Find(TestWorld::game);
        const MinigameEntityId wall = services.AddEntity("Wall");
        services.Find(wall)->floats[ScaleClimberWall::kSizeProperty] = 1.0f;
        g.refs[ScaleClimberWall::kWallProperty] = wall;
        ninja = services.AddEntity("Ninja");
        g.refs[climber_property::kNinja] = ninja;
        g.refs[climber_property::kSpray] = services.AddEntity("Spray");
        services.Find(ninja)->refs[ScaleClimberNinja::kTrailProperty] = services.AddEntity("Trail");
        for (uint32_t hud : climber_property::kHudEntities) g.refs[hud] = services.AddEntity("Sign");
        jumpEffect = services.AddEntity("JumpEffect");
        landingEffect = services.AddEntity("LandingEffect");
        g.refs[climber_property::kJumpEffect] = jumpEffect;
        g.refs[climber_property::kLandingEffect] = landingEffect;
        camera = services.AddEntity("Camera");
        // Three different numbers for position and three for direction, so the test of the
        // camera's home would notice swapped components or properties.
        services.Find(camera)->points[TQMinigameCamera::kPositionProperty] = {100.0f, 200.0f, 300.0f};
        services.Find(camera)->points[TQMinigameCamera::kDirectionProperty] = {10.0f, 20.0f, 30.0f};
        g.refs[minigame_property::kSceneCamera] = camera;
        services.sequenceSeconds = 0.1f;
        // One silent entry for frame 0: -1 means that nothing is struck.
        services.onsetScript.assign(1, -1);
        game.InitWithEntity(TestWorld::game, 0);
        game.SetMakeSomeNoiseCover(false);
    }
    ~Climb() { GetWall().Clear(); }

    std::vector<float> CameraPoint(uint32_t property) {
        return services.Find(camera)->points[property];
    }

    void Command(const std::string& text) {
        tov::DataStream command;
        command.WriteString(text.c_str());
        // Writing leaves the stream at its end; the game reads from the current place, so it goes
        // back to the start.
        command.Seek(0);
        game.HandleCommand(&command, 0);
    }

    // The title, the selection of scale 0 and key 0 and the start of play.
    void Choose() {
        game.EnterTitle();
        game.ExitTitle();
        game.ChangeState(kMinigameIntro, false);
        game.EnterIntro();
        // Plays the selector's own hints back as commands until the intro answers 0. An empty hint
        // means no command for that step, and ten steps bound the loop if the selection gets
        // stuck.
        for (int i = 0; i < 10; ++i) {
            const std::string hint = game.GetSelectorHint(0, 0);
            if (!hint.empty()) Command(hint);
            if (game.UpdateIntro(dt) == 0) break;
        }
        // A failure returns from Choose only: play is not entered, but the calling test goes on.
        ASSERT_TRUE(game.Selector().scaleChosen && game.Selector().keyChosen);
        game.EnterPlay();
    }

    // Plays until play answers something else than 1; the player strikes
    // the hint (one fret up when `wrong`) each time the run listens.
    uint16_t Play(bool wrong, float seconds = 200.0f) {
        // `seconds` is game time, counted in steps of `dt`. If it runs out first, the function
        // answers 1, so a test expecting 0 fails instead of hanging.
        for (float t = 0.0f; t < seconds; t += dt) {
            services.AdvanceFrame();
            // The script is indexed by frame number, so it has to grow with the frames; new
            // entries are silent.
            services.onsetScript.resize(services.Frame() + 1, -1);
            // The hint is taken before the update, so the strike is on the frame in which the run
            // listens. A negative hint leaves the frame silent. For a wrong run hint 5 becomes 6.
            const int32_t hint = game.GetPlayHint();
            services.onsetScript[services.Frame()] = hint < 0 ? -1 : hint + (wrong ? 1 : 0);
            const uint16_t answer = game.UpdatePlay(dt);
            game.UpdateFrameHud();
            if (answer != 1) return answer;
        }
        return 1;
    }
};

// Kind 2 takes the bass names and file; kinds 1 and 3 share the others. Simulation changes the
// tone alone, as the two rows of kind 2 show.
TEST(ScaleClimberGame, NamesFilesAndTonesFollowTheInstrument) {
    struct Case {
        int32_t kind;
        bool simulated;
        const char* typeName;
        const char* scoreKey;
        const char* file;
        const char* tone;
    };
    const Case cases[] = {
        {1, false, "Minigame_Ninja", "MinigameNinja", "ReredAderez_Config.xml", "MiniGame_ScaleClimber"},
        {3, false, "Minigame_Ninja", "MinigameNinja", "ReredAderez_Config.xml", "MiniGame_ScaleClimber"},
        {2, false, "MinigameBassNinja", "MinigameBassNinja", "ReredAderez_BassConfig.xml",
         "MiniGame_ScaleClimber_Bass"},
        {2, true, "MinigameBassNinja", "MinigameBassNinja", "ReredAderez_BassConfig.xml",
         "Emulated_Bass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.simulated ? " simulated" : ""));
        ClimberInstrument instrument(c.kind, c.simulated);
        ScaleClimber game;
        EXPECT_STREQ(game.GetGameTypeName(), c.typeName);
        EXPECT_STREQ(game.GetScoreKey(), c.scoreKey);
        // ConfigFile may put a path before the name, so the name is searched for and not compared
        // whole.
        EXPECT_NE(std::string(game.ConfigFile().c_str()).find(c.file), std::string::npos);
        EXPECT_STREQ(game.ToneName().c_str(), c.tone);
    }
}

TEST(ScaleClimberGame, AGoodRunScoresSpeedsUpAndKeepsTheScalesBest) {
    Climb c;
    c.Choose();
    // Logged on the way through the selection and the start of play, before a note is struck.
    EXPECT_TRUE(c.services.CountLog("achievement 5 player 0") == 1u);
    EXPECT_EQ(c.Play(false), 0);
    EXPECT_TRUE(c.game.IsTimeUp());
    EXPECT_GT(c.game.GetScore(), 0);
    EXPECT_GE(c.game.GetBestStreak(), 5);
    EXPECT_GT(c.services.CountLog("hud setGameSpeed 5"), 0u);
    const int32_t played = c.game.GetScore();
    // Entering the results files the score under the scale that was played, so the score is noted
    // beforehand to compare with.
    c.game.EnterResults();
    EXPECT_EQ(c.game.ScaleScores().entries[0].bestScore, uint32_t(played));
    EXPECT_EQ(c.game.GetLevel(), 1);  // one scale with a score
    // Four seconds of results, then the leaderboards.
    int32_t frames = 0;
    while (c.game.UpdateResults(0.125f) == 1 && frames < 100) ++frames;
    // The loop counts updates that answered 1: 32 * 0.125 = 4 seconds, and the next update moves
    // on. The limit of 100 ends the loop if none does.
    EXPECT_EQ(frames, 32);
}

TEST(ScaleClimberGame, WrongNotesScoreNothing) {
    Climb c;
    c.Choose();
    // The runner runs off its checkpoint's platform again and again; the
    // game time still runs out.
    EXPECT_EQ(c.Play(true), 0);
    EXPECT_TRUE(c.game.IsTimeUp());
    EXPECT_EQ(c.game.GetScore(), 0);
    EXPECT_EQ(c.services.CountLog("hud playSpeedEffect \"increase\""), 0u);
}

TEST(ScaleClimberGame, AttractPlayWithoutScalesGoesBackToTheTitle) {
    Climb c(false);
    c.game.SetMakeSomeNoiseCover(true);
    c.game.EnterIntro();
    // 2 leads back to the title. In the second half 0 leads on to play, with no command sent,
    // since attract play picks for itself.
    EXPECT_EQ(c.game.UpdateIntro(0.02f), 2);
    // With scales the pick is made and play follows.
    Climb d;
    // From here the services of `d` are the installed ones, so `c` is not used any more.
    d.game.SetMakeSomeNoiseCover(true);
    d.game.EnterIntro();
    EXPECT_EQ(d.game.UpdateIntro(0.02f), 0);
    EXPECT_GE(d.game.Stage()->GetSelectedScale(), 0);
}

TEST(ScaleClimberGame, APauseInTheCountDownKeepsTheScaleAndKeyForTheNextIntro) {
    Climb c;
    c.Choose();
    // One step takes the run out of its reset state into the start delay, the count-down this test
    // pauses in.
    c.game.UpdatePlay(c.dt);
    ASSERT_EQ(c.game.Run()->runState, ScaleClimberRun::kStartDelay);
    c.game.UpdateResumeCountDown(true);
    c.game.EnterIntro();
    EXPECT_TRUE(c.game.Selector().scaleChosen);
    EXPECT_TRUE(c.game.Selector().keyChosen);
    // With scale and key kept, the first step of the new intro already answers 0 without a
    // command.
    EXPECT_EQ(c.game.UpdateIntro(c.dt), 0);
}

TEST(ScaleClimberGame, TheScoreAchievementComesOncePerGame) {
    Climb c;
    c.Choose();
    // A score of 20 is past the mark of 10 at both HUD updates, so only a remembered flag can hold
    // the count at one.
    c.game.SetAchievementScore(10);
    c.game.SetScore(20);
    c.game.UpdateFrameHud();
    c.game.UpdateFrameHud();
    EXPECT_EQ(c.services.CountLog("achievement 6 player 0"), 1u);
    EXPECT_EQ(c.services.CountLog("reward preset Preset_MiniGame_ScaleClimber player 0"), 1u);
}

TEST(ScaleClimberGame, InitSpawnsFiveFireworksOfEachKindKeptBeforeTheCamera) {
    Climb c;
    for (bool big : {false, true}) {
        const std::vector<MinigameEntityId>& list = c.game.Fireworks(big);
        ASSERT_EQ(list.size(), 5u);
        for (MinigameEntityId firework : list) {
            EXPECT_EQ(c.services.Find(firework)->model,
                      big ? "TQGame_Ninja_FireWorksBig" : "TQGame_Ninja_FireWorksSmall");
            EXPECT_EQ(c.services.Find(firework)->points[minigame_property::kPosition][2], -10000.0f);
        }
    }
    // Leaving the scene is what the test calls before it looks for the fireworks among the
    // camera's followers; the ten may stand among others there.
    c.game.ExitScene();
    const std::vector<MinigameEntityId>& followers = c.game.GetCameraFollowers();
    for (bool big : {false, true}) {
        for (MinigameEntityId firework : c.game.Fireworks(big))
            EXPECT_NE(std::find(followers.begin(), followers.end(), firework), followers.end());
    }
}

TEST(ScaleClimberGame, FireworksBeyondFiveReuseTheEntitiesWhileTheSoundNumberCountsOn) {
    Climb c;
    for (int i = 0; i < 7; ++i) c.game.LaunchFirework(true, float(i), 2.0f, 1500.0f);
    EXPECT_EQ(c.services.CountLog("sound Play_SR_endexplo_6"), 1u);
    EXPECT_EQ(c.services.CountLog("sound Play_SR_endexplo_7"), 1u);
    // Launches 0 to 4 use entities 0 to 4, then 5 and 6 take entities 0 and 1 again. Their x is
    // the launch index, so 5 and 6 are the latest places. The sound number goes on to 7 regardless
    // of the reuse.
    const MinigameEntityId first = c.game.Fireworks(true)[0];
    const MinigameEntityId second = c.game.Fireworks(true)[1];
    EXPECT_EQ(c.services.Find(first)->sequencesPlayed,
              (std::vector<std::string>{"superfirework", "superfirework"}));
    EXPECT_EQ(c.services.Find(first)->points[minigame_property::kPosition][0], 5.0f);
    EXPECT_EQ(c.services.Find(second)->points[minigame_property::kPosition][0], 6.0f);
    EXPECT_EQ(c.services.Find(c.game.Fireworks(true)[2])->sequencesPlayed.size(), 1u);
    // Small ones come from the other list.
    c.game.LaunchFirework(false, 0.0f, 0.0f, 0.0f);
    // Both lists share one counter: seven large ones were launched, so this is launch 7 and takes
    // entity 7 - 5 = 2 of the small list.
    EXPECT_EQ(c.services.Find(c.game.Fireworks(false)[2])->sequencesPlayed,
              (std::vector<std::string>{"normalfirework"}));
}

TEST(ScaleClimberGame, TheResultsLaunchAFireworkAfterOneSecondThenEvery0_6Seconds) {
    Climb c;
    c.Choose();
    c.game.EnterResults();
    // Eight frames make exactly 1.0 second, which is not yet past the wait; the ninth, at 1.125,
    // launches.
    for (int frame = 0; frame < 8; ++frame) c.game.UpdateResults(0.125f);  // 1.0 s
    EXPECT_EQ(c.game.GetFireworkCounter(), 0);
    c.game.UpdateResults(0.125f);
    EXPECT_EQ(c.game.GetFireworkCounter(), 1);
    // Four frames would give 0.5 seconds and five give 0.625, the first sum beyond 0.6.
    for (int frame = 0; frame < 5; ++frame) c.game.UpdateResults(0.125f);  // 0.625 s
    EXPECT_EQ(c.game.GetFireworkCounter(), 2);
}

TEST(ScaleClimberGame, PauseHoldsTheWorldTextsAndResumeLetsThemRun) {
    Climb c;
    c.Choose();
    c.game.Pause();
    EXPECT_TRUE(c.services.worldTextsPaused);
    c.game.Resume();
    EXPECT_FALSE(c.services.worldTextsPaused);
    c.game.Pause();
    // Going back to the title from a pause must release the texts too, as no Resume comes in
    // between.
    c.game.ResetTitleScreen();
    EXPECT_FALSE(c.services.worldTextsPaused);
}

TEST(ScaleClimberGame, TheZoomBlurSpreadIsTheGamesUntilTheSongUnloads) {
    TestWorld world;
    world.services.zoomBlur.storedSpread = 0.01f;
    {
        // The constructor alone takes the spread over, without an Init. The inner scope destroys
        // the game while the world's services are still installed.
        ScaleClimber game;
        EXPECT_FLOAT_EQ(world.services.zoomBlur.storedSpread, 0.025f);
        game.UnloadSong();
        EXPECT_FLOAT_EQ(world.services.zoomBlur.storedSpread, 0.01f);
    }
}

TEST(ScaleClimberGame, UnloadingPutsTheCameraBackHome) {
    Climb c;
    c.Choose();
    // The home is saved by the first play step and not on entering play. Saving it after the start
    // delay has moved the camera would keep the wrong place.
    EXPECT_FALSE(c.game.IsCameraHomeSaved());
    c.game.UpdatePlay(c.dt);
    ASSERT_TRUE(c.game.IsCameraHomeSaved());
    EXPECT_TRUE(c.services.Find(c.camera)->bools[minigame_property::kCameraInUse]);
    // The start delay backs the camera off.
    EXPECT_NE(c.CameraPoint(TQMinigameCamera::kPositionProperty), (std::vector<float>{100.0f, 200.0f, 300.0f}));
    // Turns the camera away from its home, so the check of the direction after unloading has
    // something to undo.
    c.game.GetCamera()->SetRotation({1.0f, 2.0f, 3.0f});
    c.game.UnloadSong();
    EXPECT_EQ(c.CameraPoint(TQMinigameCamera::kPositionProperty), (std::vector<float>{100.0f, 200.0f, 300.0f}));
    EXPECT_EQ(c.CameraPoint(TQMinigameCamera::kDirectionProperty), (std::vector<float>{10.0f, 20.0f, 30.0f}));
}

// The configuration with the end spin's three keys (or some of them).
std::string SpinFile(const char* t1, const char* a1, const char* factor) {
    std::string file = GameFile();
    std::string keys;
    // A null pointer leaves the key out, which differs from a key with a value that is no number.
    if (t1 != nullptr) keys += std::string("<FinalRotateT1>") + t1 + "</FinalRotateT1>";
    if (a1 != nullptr) keys += std::string("<FinalRotateA1>") + a1 + "</FinalRotateA1>";
    if (factor != nullptr)
        keys += std::string("<CameraRotateSpeedFactor>") + factor + "</CameraRotateSpeedFactor>";
    // Added behind the last tuning key, so the order in which the tuning is read stays untouched.
    file.insert(file.find("</GameConfig>"), keys);
    return file;
}

// The keys are read in the order T1, A1, factor, and the first missing one ends the reading. In
// the third case T1 and A1 are taken and the factor stays 9; in the fourth nothing is taken. A
// "nan" counts as present: the reading goes on to the factor, but A1 keeps its 7.
TEST(ScaleClimberGame, PlayReadsTheEndSpinKeysAndKeepsValuesThatAreNoNumbers) {
    struct Case {
        const char* t1;
        const char* a1;
        const char* factor;
        float wantT1, wantA1, wantFactor;
        bool extraStep;
    };
    const Case cases[] = {
        {"2", "40", "3", 2.0f, 40.0f, 3.0f, true},
        {"2", "nan", "3", 2.0f, 7.0f, 3.0f, true},   // A1 keeps what it had
        {"2", "40", nullptr, 2.0f, 40.0f, 9.0f, false},
        {nullptr, "40", "3", 5.0f, 7.0f, 9.0f, false},  // nothing without the first
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.t1 ? k.t1 : "-") + " " + (k.a1 ? k.a1 : "-"));
        Climb c;
        // The game was initialised with the plain file; starting play in Choose reads this one.
        c.services.files[c.game.ConfigFile().c_str()] = SpinFile(k.t1, k.a1, k.factor);
        ScaleClimber::Spin spin;
        // 5, 7 and 9 occur in no file of the cases, so each shows a field that was left alone.
        spin.t1 = 5.0f;
        spin.a1 = 7.0f;
        spin.speedFactor = 9.0f;
        c.game.SetSpin(spin);
        c.Choose();
        EXPECT_EQ(c.game.GetSpin().t1, k.wantT1);
        EXPECT_EQ(c.game.GetSpin().a1, k.wantA1);
        EXPECT_EQ(c.game.GetSpin().speedFactor, k.wantFactor);
        // The extra step of play with no time reached the run: it left its
        // reset state for the start delay.
        EXPECT_EQ(c.game.Run()->runState == ScaleClimberRun::kStartDelay, k.extraStep);
    }
}

TEST(ScaleClimberGame, TheEndSpinStopsAt350DegreesAndNeverTurnsWithoutT1) {
    for (float t1 : {1.0f, 0.0f}) {
        SCOPED_TRACE(t1);
        Climb c;
        c.services.files[c.game.ConfigFile().c_str()] = SpinFile(t1 == 0.0f ? "0" : "1", "100", "2");
        c.Choose();
        c.game.UpdatePlay(c.dt);
        c.game.OnLook(IScaleClimberRunHost::Look::kGo, {});  // the glide home is over
        // The spin needs a camera that has finished its move home, hence the look before it.
        c.game.StartEndSpin();
        // Reversed at every play start: the spin turns the other way.
        EXPECT_EQ(c.game.GetSpin().a1, -100.0f);
        const float before = c.game.GetCamera()->GetRotation().x;
        // 400 steps of 0.05 make 20 seconds, enough for the turn to reach its end with these
        // values.
        for (int i = 0; i < 400; ++i) c.game.UpdateCamera(0.05f);
        const float angle = c.game.GetSpin().angle;
        if (t1 == 0.0f) {
            EXPECT_EQ(angle, 0.0f);
            EXPECT_EQ(c.game.GetCamera()->GetRotation().x, before);
        } else {
            // The turn goes in steps, so it stops at the first angle at or beyond 350 degrees. The
            // second bound allows an overshoot of less than 10. Both are negative because A1 is
            // -100.
            EXPECT_LE(angle, -350.0f);
            EXPECT_GT(angle, -360.0f);
            const float stopped = c.game.GetCamera()->GetRotation().x;
            c.game.UpdateCamera(0.05f);
            EXPECT_EQ(c.game.GetCamera()->GetRotation().x, stopped);
        }
    }
}

TEST(ScaleClimberGame, ARespawnEndsASideTurnAtSideOne) {
    Climb c;
    c.Choose();
    c.game.OnLook(IScaleClimberRunHost::Look::kFinalApproach, {});
    // The approach must really start the side turn, or the checks after the respawn would prove
    // nothing.
    EXPECT_TRUE(c.game.GetCameraMoves().sideTurn);
    c.game.OnLook(IScaleClimberRunHost::Look::kRespawn, {});
    EXPECT_FALSE(c.game.GetCameraMoves().sideTurn);
    EXPECT_EQ(c.game.GetCameraMoves().side, 1);
}

TEST(ScaleClimberGame, BlendPointsWeighsEachComponent) {
    // Weights 1 and 3 divide by 4: x is 10 * 1 / 4 = 2.5, y is 30 * 3 / 4 = 22.5 and z is (-4 * 1
    // + 4 * 3) / 4 = 2.
    const TQVector3 p = ScaleClimber::BlendPoints({10.0f, 0.0f, -4.0f}, {0.0f, 30.0f, 4.0f}, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 22.5f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    // With both weights 0 there is no sum to divide by, and the second point is the answer.
    const TQVector3 q = ScaleClimber::BlendPoints({10.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, 0.0f, 0.0f);
    EXPECT_EQ(q.x, 1.0f);
}

TEST(ScaleClimberGame, TheZoomBlurFadesOverItsTimeAndEndsAtOnceWithoutOne) {
    for (const char* fade : {"0.5", "0"}) {
        SCOPED_TRACE(fade);
        climbertest::FileParts parts;
        Climb c;
        std::string file = GameFile();
        const std::string from = "<ZoomInBlurFadeTime>0.5</ZoomInBlurFadeTime>";
        // `from` has to match the fixture's text exactly: when it is not found, the replace
        // throws.
        file.replace(file.find(from), from.size(),
                     std::string("<ZoomInBlurFadeTime>") + fade + "</ZoomInBlurFadeTime>");
        c.services.files[c.game.ConfigFile().c_str()] = file;
        // A second Init, so that the swapped file with its own fade time is read.
        c.game.Init();
        c.services.zoomBlur.storedStrength = 0.8f;
        // True switches the blur on and false starts its fade, which is why the blend is 1 right
        // after the second call.
        c.game.ResetZoomBlur(true);
        EXPECT_FALSE(c.services.zoomBlur.passThrough);
        c.game.ResetZoomBlur(false);
        EXPECT_EQ(c.game.GetBlur().blend, 1.0f);
        c.game.UpdateZoomBlur(0.25f);
        if (std::string(fade) == "0") {
            // A fade time of 0 ends on the first update, with no division by the time.
            EXPECT_EQ(c.game.GetBlur().blend, 0.0f);
            EXPECT_TRUE(c.services.zoomBlur.passThrough);
            continue;
        }
        // 0.25 of 0.5 seconds have passed, so the blend is 0.5 and the strength 0.8 * 0.5 = 0.4.
        EXPECT_FLOAT_EQ(c.game.GetBlur().blend, 0.5f);
        EXPECT_FLOAT_EQ(c.services.zoomBlur.strength, 0.4f);
        EXPECT_FLOAT_EQ(c.services.zoomBlur.blend, 0.5f);
        EXPECT_FALSE(c.services.zoomBlur.passThrough);
        c.game.UpdateZoomBlur(0.25f);
        // The full time is reached: the blur passes the picture through and the stored strength
        // returns, ready for the next use.
        EXPECT_TRUE(c.services.zoomBlur.passThrough);
        EXPECT_FLOAT_EQ(c.services.zoomBlur.strength, 0.8f);  // back to its stored value
    }
}

TEST(ScaleClimberGame, AGoodRunFliesTheComboLightsAndTheEffectsFollowTheWall) {
    Climb c;
    c.Choose();
    EXPECT_EQ(c.Play(false), 0);
    // The lights flew from far behind the wall at 20200 a second.
    EXPECT_GT(c.game.GetComboLightPosition().x, GetWall().origin.x - 10000.0f + 20200.0f * c.dt);
    auto& jump = *c.services.Find(c.jumpEffect);
    auto& landing = *c.services.Find(c.landingEffect);
    EXPECT_GE(jump.animationRestarts, 5);
    EXPECT_GE(landing.animationRestarts, 5);
    EXPECT_TRUE(jump.visible);
    // Each keeps its place on the wall: it moves on with the scroll.
    const float scroll = GetWall().scrollOffset;
    GetWall().scrollOffset += 50.0f;
    c.game.FollowStage();
    // A copy and not a reference, since the next FollowStage writes the same point again.
    const std::vector<float> moved = landing.points[minigame_property::kPosition];
    // The old scroll is put back and followed once more, so the two places differ by the 50 units
    // of scroll and nothing else.
    GetWall().scrollOffset = scroll;
    c.game.FollowStage();
    EXPECT_FLOAT_EQ(moved[0] - landing.points[minigame_property::kPosition][0], 50.0f);
}

}  // namespace

namespace {

// The HUD lines of one function since `from`.
std::vector<std::string> HudLines(const RecordingMinigameServices& services, size_t from,
                                  const std::string& function) {
    std::vector<std::string> lines;
    for (size_t i = from; i < services.log.size(); ++i) {
        // Finding the prefix at position 0 tests the start of the line. The blank after the name
        // keeps out functions whose names merely begin the same way.
        if (services.log[i].rfind("hud " + function + " ", 0) == 0) lines.push_back(services.log[i]);
    }
    return lines;
}

// Scale 0 as frets 0, 2, 3 with a note on the low E at fret 2, in the key
// of offset 5.
void LowScaleInKeyFive(Climb& c, std::vector<uint16_t> frets = {0, 2, 3}) {
    // Writes the table directly, without SelectScale or the selector, so a test knows the frets it
    // gets. The one note is string 0, fret 2, number 1.
    ScaleClimberScaleTable& table = *c.game.Stage()->table;
    table.scales[0].frets = std::move(frets);
    table.scales[0].notes = {{0, 2, 1}};
    table.selectedScale = 0;
    table.keys[1].offset = 5;
    table.selectedKey = 1;
}

}  // namespace

// Offset 5 turns frets 0, 2, 3 into 5, 7, 8. Their span of 3 leaves (5 - 3) / 2 = 1 free column in
// front, so the first shown fret is 5 - 1 = 4. The note at fret 7 lands in column 7 - 4 + 1 = 4;
// counted from the other side of six columns, for the left hand, that is 3. Inverted strings turn
// row 1 into row 6.
TEST(ScaleClimberGame, TheFretboardCentresTheScaleInSixColumns) {
    const struct {
        bool left;
        bool inverted;
        int32_t column;
        int32_t row;
    } cases[] = {{false, false, 4, 1}, {true, false, 3, 1}, {false, true, 4, 6}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.left) + std::to_string(k.inverted));
        Climb c;
        LowScaleInKeyFive(c);
        ClimberPlayerSettings player;
        player.leftHanded = k.left;
        player.invertedStrings[0] = player.invertedStrings[1] = k.inverted;
        c.game.Stage()->SetPlayerSettings(&player);
        // The log's size before the call: what Climb logged while starting is not counted.
        const size_t from = c.services.log.size();
        c.game.ShowScale(true);
        EXPECT_EQ(c.game.GetFirstShownFret(), 4);
        const std::vector<std::string> marked = HudLines(c.services, from, "setSubStringVisible");
        const std::string cell = "\"" + std::to_string(k.column) + "\", \"" + std::to_string(k.row) + "\"]";
        ASSERT_FALSE(marked.empty());
        // The last call must be the one that shows the note; a clearing that came later would wipe
        // it.
        EXPECT_EQ(marked.back(), "hud setSubStringVisible [\"true\", " + cell);
        EXPECT_EQ(HudLines(c.services, from, "setStringFretText").back(),
                  "hud setStringFretText [\"7\", \"" + std::to_string(k.column) + "\"]");
        EXPECT_EQ(HudLines(c.services, from, "ExecuteFunction").front(),
                  std::string("hud ExecuteFunction \"setStringLeftHand(") +
                      (k.inverted ? "true" : "false") + ",false)\"");
        // The clearing first: 36 cells hidden, then the scale's one shown.
        EXPECT_EQ(marked.size(), 37u);
    }
}

TEST(ScaleClimberGame, ALowScaleInALowKeyStartsAtTheNutAndNotesOffTheBoardMakeNoCall) {
    Climb c;
    // Frets 1..8 in key 0: (5 - 7) / 2 = -1, first shown 2, fret 1 is off
    // the board; frets 0, 1 in key 0 would start two below the nut.
    LowScaleInKeyFive(c, {1, 2, 3, 4, 5, 6, 7, 8});
    c.game.Stage()->table->keys[1].offset = 0;
    // Fret 1 is off the board and fret 2 is the first shown, so one note of each sort is tested in
    // the same call.
    c.game.Stage()->table->scales[0].notes = {{0, 1, 1}, {0, 2, 2}};
    size_t from = c.services.log.size();
    c.game.ShowScale(false);
    EXPECT_EQ(c.game.GetFirstShownFret(), 2);
    std::vector<std::string> marked = HudLines(c.services, from, "setSubStringVisible");
    EXPECT_EQ(marked.back(), "hud setSubStringVisible [\"true\", \"1\", \"1\"]");  // fret 2
    EXPECT_EQ(marked.size(), 37u);  // fret 1 falls outside: no call
    c.game.Stage()->table->scales[0].frets = {0, 1};
    c.game.Stage()->table->scales[0].notes = {{0, 0, 1}};
    from = c.services.log.size();
    c.game.ShowScale(false);
    // The span is 1, so (5 - 1) / 2 = 2 columns would go in front and the start would be 0 - 2 =
    // -2. It is held at 0, the nut, and the open note stands in column 1.
    EXPECT_EQ(c.game.GetFirstShownFret(), 0);
    EXPECT_EQ(HudLines(c.services, from, "setSubStringVisible").back(),
              "hud setSubStringVisible [\"true\", \"1\", \"1\"]");
}

TEST(ScaleClimberGame, HighlightStringsMarksThePlatformsOnTheStageAndResetsTheInstrumentsStrings) {
    for (int32_t strings : {6, 4}) {
        SCOPED_TRACE(strings);
        // Kind 2 is the bass with four strings, kind 1 the guitar with six.
        Climb c(true, strings == 4 ? 2 : 1);
        c.Choose();
        ASSERT_GE(c.game.Stage()->platforms.size(), 2u);
        const ScaleClimberPlatform& platform = c.game.Stage()->platforms[1];
        const size_t from = c.services.log.size();
        // 999 is no platform on the stage; it adds no line, which the count below confirms.
        c.game.HighlightStrings(platform.id, 999);
        const std::vector<std::string> lines = HudLines(c.services, from, "playString");
        // Six columns for each string are reset and one cell is marked: 37 lines with six strings,
        // 25 with four.
        ASSERT_EQ(lines.size(), size_t(6 * strings + 1));
        // The rows run fastest: after as many lines as there are strings, the reset is at the last
        // row of column 1.
        EXPECT_EQ(lines[size_t(strings) - 1],
                  "hud playString [\"normal\", \"" + std::to_string(strings) + "\", \"1\"]");
        const std::string want = "hud playString [\"effect\", \"" +
                                 std::to_string(c.game.FretboardColumn(platform.desc.fret)) + "\", \"" +
                                 std::to_string(c.game.FretboardRow(platform.desc.string)) + "\"]";
        EXPECT_EQ(lines.back(), want);
    }
}

namespace {

// The climber with a text in every group of the messages.
struct Talk : Climb {
    Talk() {
        TQMinigameMessageTable table;
        for (const char* group : {"GameStart", "IdleCondition1", "IdleCondition2", "HitCondition1",
                                  "FailureCondition1", "FailureCondition3"}) {
            // The text of a group is its own name, so the log tells which group a message number
            // was taken from.
            table[group] = {std::string(group)};
        }
        table["FailureCondition2"] = {};
        game.SetMessageTexts(table);
    }
};

}  // namespace

TEST(ScaleClimberGame, TwoIdleOrFailureTextsNeverOverlapAndAJumpCutsThemToHalfASecond) {
    Talk c;
    c.Choose();
    c.game.ShowMessage(2);
    // Number 2 belongs to an idle group and 16 to a failure group; both kinds share the rule that
    // one fading text keeps the next away.
    c.game.ShowMessage(16);  // dropped: the idle text still fades
    ASSERT_EQ(c.game.FadingTexts().size(), 1u);
    EXPECT_EQ(c.services.CountLog("world text IdleCondition2"), 1u);
    EXPECT_EQ(c.services.CountLog("world text FailureCondition1"), 0u);
    const int32_t slot = c.game.FadingTexts()[0].slot;
    c.game.OnLook(IScaleClimberRunHost::Look::kJumpDecision, {});
    c.game.UpdateFadingTexts(0.1f);
    EXPECT_EQ(c.services.fadedTexts, (std::vector<int32_t>{slot}));
    // The text is left with 0.5 seconds once the update after the jump has run, whatever it had
    // before.
    EXPECT_FLOAT_EQ(c.game.FadingTexts()[0].timeLeft, 0.5f);
    // Cut once; gone after the half second.
    c.game.OnLook(IScaleClimberRunHost::Look::kJumpDecision, {});
    // A second jump must not start the half second again. After 0.3 seconds the text is still
    // there, after 0.6 it is gone.
    c.game.UpdateFadingTexts(0.3f);
    EXPECT_EQ(c.services.fadedTexts.size(), 1u);
    c.game.UpdateFadingTexts(0.3f);
    EXPECT_TRUE(c.game.FadingTexts().empty());
    EXPECT_EQ(c.services.expiredTexts.back(), slot);
    // Then a failure text may come.
    c.game.ShowMessage(16);
    EXPECT_EQ(c.services.CountLog("world text FailureCondition1"), 1u);
}

TEST(ScaleClimberGame, AnEmptyMessageGroupShowsNothing) {
    Talk c;
    c.Choose();
    // Counted after Choose, so texts shown on the way into play do not matter.
    const size_t texts = c.services.worldTexts.size();
    c.game.ShowMessage(17);  // an empty group
    c.game.ShowMessage(9);   // a group the file does not have
    EXPECT_EQ(c.services.worldTexts.size(), texts);
    EXPECT_TRUE(c.game.FadingTexts().empty());
}

TEST(ScaleClimberGame, ANewFloatingTextPushesTheOthersOffAtTheHighSpeed) {
    Talk c;
    c.Choose();
    // A message of this sort makes two texts, one at each side's anchor; the anchors differ in
    // height.
    c.game.ShowMessage(3);
    ASSERT_EQ(c.game.MovingTexts().size(), 2u);  // one for each side
    EXPECT_EQ(c.game.MovingTexts()[0].at.y, c.game.TextAnchor(0).y);
    EXPECT_EQ(c.game.MovingTexts()[1].at.y, c.game.TextAnchor(1).y);
    EXPECT_NE(c.game.TextAnchor(0).y, c.game.TextAnchor(1).y);
    c.game.ShowCountDownDigit(5, 500.0f);
    ASSERT_EQ(c.game.MovingTexts().size(), 4u);
    // The two new texts of the digit mark the two older ones as pushed and are not pushed
    // themselves.
    EXPECT_TRUE(c.game.MovingTexts()[0].pushed && c.game.MovingTexts()[1].pushed);
    EXPECT_FALSE(c.game.MovingTexts()[2].pushed);
    EXPECT_EQ(c.services.worldTexts.back().text, tov::utf8string("5"));
    const float before = c.game.MovingTexts()[0].at.x;
    c.game.UpdateFloatingTexts(0.01f);
    const float speed = c.game.Stage()->tuning.textHighSpeed;
    // The fixture's high speed is 9000, so 0.01 seconds move a pushed text by 90 units.
    EXPECT_FLOAT_EQ(c.game.MovingTexts()[0].at.x - before, speed * 0.01f);
    // The services must have been told the new place too, under the text's slot.
    EXPECT_FLOAT_EQ(c.services.worldTextPositions[c.game.MovingTexts()[0].slot][0],
                    c.game.MovingTexts()[0].at.x);
}

TEST(ScaleClimberGame, TheScoreTableSaysWhetherTheScaleWasBeaten) {
    for (bool beaten : {true, false}) {
        SCOPED_TRACE(beaten);
        Climb c;
        c.Choose();
        c.game.SetScore(beaten ? 1234567 : 0);
        // The end of the scale comes before the table, because it settles whether the best score
        // was beaten. A score of 0 on a fresh game does not beat it.
        c.game.OnEndOfScale();
        c.game.ShowScoreTable(c.game.GetScore());
        EXPECT_EQ(c.services.CountLog(std::string("hud showScoreTable \"Minigame\tGeese|quack|Score: ") +
                                      (beaten ? "1,234,567" : "0") + "|quack|HighScore: " +
                                      (beaten ? "true" : "false") + "|quack\""),
                  1u);
    }
}

TEST(ScaleClimberGame, TheSelectorShowsThePreviewAndTheChoiceOnTheFretboard) {
    Climb c;
    const size_t from = c.services.log.size();
    c.Choose();
    // Previews without the name, the confirmed scale and key with it.
    const std::vector<std::string> names = HudLines(c.services, from, "setScaleName");
    // Key 0 of the fixture is called C, so a confirmed choice gives a name that begins with it.
    EXPECT_NE(std::find_if(names.begin(), names.end(),
                           [](const std::string& line) { return line.rfind("hud setScaleName [\"C ", 0) == 0; }),
              names.end());
    // One drawing of the fretboard hides 6 * 6 = 36 cells, so more than 144 calls mean that it was
    // redrawn for previews as well as for the final choice.
    EXPECT_GT(HudLines(c.services, from, "setSubStringVisible").size(), 36u * 4u);
    const std::vector<std::string> shown = HudLines(c.services, from, "setSubStringVisible");
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [](const std::string& line) { return line.find("\"true\"") != std::string::npos; }),
              shown.end());
}

// The scale climber as a whole game on the recording services: its names
// and files by instrument, the selection, a good and a wrong run to the
// results, the attract pick, a pause in the count-down and the once-only
// achievement.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/climber/ScaleClimberGame.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "game/minigames/tests/ScaleClimberFixture.h"
#include "tov/Streams/DataStream.h"

namespace {

std::string GameFile(bool withScales = true) {
    climbertest::FileParts parts;
    parts.settings["GameTime"] = "20";
    parts.speeds.clear();
    parts.factors.clear();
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
    if (!withScales) parts.scales.clear();
    return climbertest::ClimberFile(parts);
}

struct ClimberInstrument : TestWorld {
    ClimberInstrument(int32_t kind, bool simulated) {
        services.intSettings["GuitarClass"] = kind;
        services.boolSettings["GuitarSimulated"] = simulated;
    }
};

struct Climb : ClimberInstrument {
    ScaleClimber game;
    MinigameEntityId ninja = 0;
    float dt = 0.02f;

    explicit Climb(bool withScales = true, int32_t kind = 1, bool simulated = false)
        : ClimberInstrument(kind, simulated) {
        GetWall().Clear();
        for (const char* model : {ScaleClimberStage::kPlatformModel,
                                  ScaleClimberStage::kReflectionModel, ScaleClimberStage::kEndModel,
                                  ScaleClimberWall::kDecorationModel, "TQGame_ComboLight"}) {
            services.loadedModels.insert(model);
        }
        services.files[game.ConfigFile().c_str()] = GameFile(withScales);
        auto& g = *services.Find(TestWorld::game);
        const MinigameEntityId wall = services.AddEntity("Wall");
        services.Find(wall)->floats[ScaleClimberWall::kSizeProperty] = 1.0f;
        g.refs[ScaleClimberWall::kWallProperty] = wall;
        ninja = services.AddEntity("Ninja");
        g.refs[climber_property::kNinja] = ninja;
        g.refs[climber_property::kSpray] = services.AddEntity("Spray");
        services.Find(ninja)->refs[ScaleClimberNinja::kTrailProperty] = services.AddEntity("Trail");
        for (uint32_t hud : climber_property::kHudEntities) g.refs[hud] = services.AddEntity("Sign");
        services.sequenceSeconds = 0.1f;
        services.onsetScript.assign(1, -1);
        game.InitWithEntity(TestWorld::game, 0);
        game.SetMakeSomeNoiseCover(false);
    }
    ~Climb() { GetWall().Clear(); }

    void Command(const std::string& text) {
        tov::DataStream command;
        command.WriteString(text.c_str());
        command.Seek(0);
        game.HandleCommand(&command, 0);
    }

    // The title, the selection of scale 0 and key 0 and the start of play.
    void Choose() {
        game.EnterTitle();
        game.ExitTitle();
        game.ChangeState(kMinigameIntro, false);
        game.EnterIntro();
        for (int i = 0; i < 10; ++i) {
            const std::string hint = game.GetSelectorHint(0, 0);
            if (!hint.empty()) Command(hint);
            if (game.UpdateIntro(dt) == 0) break;
        }
        ASSERT_TRUE(game.Selector().scaleChosen && game.Selector().keyChosen);
        game.EnterPlay();
    }

    // Plays until play answers something else than 1; the player strikes
    // the hint (one fret up when `wrong`) each time the run listens.
    uint16_t Play(bool wrong, float seconds = 200.0f) {
        for (float t = 0.0f; t < seconds; t += dt) {
            services.AdvanceFrame();
            services.onsetScript.resize(services.Frame() + 1, -1);
            const int32_t hint = game.GetPlayHint();
            services.onsetScript[services.Frame()] = hint < 0 ? -1 : hint + (wrong ? 1 : 0);
            const uint16_t answer = game.UpdatePlay(dt);
            game.UpdateFrameHud();
            if (answer != 1) return answer;
        }
        return 1;
    }
};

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
        EXPECT_NE(std::string(game.ConfigFile().c_str()).find(c.file), std::string::npos);
        EXPECT_STREQ(game.ToneName().c_str(), c.tone);
    }
}

TEST(ScaleClimberGame, AGoodRunScoresSpeedsUpAndKeepsTheScalesBest) {
    Climb c;
    c.Choose();
    EXPECT_TRUE(c.services.CountLog("achievement 5 player 0") == 1u);
    EXPECT_EQ(c.Play(false), 0);
    EXPECT_TRUE(c.game.IsTimeUp());
    EXPECT_GT(c.game.GetScore(), 0);
    EXPECT_GE(c.game.GetBestStreak(), 5);
    EXPECT_GT(c.services.CountLog("hud setGameSpeed 5"), 0u);
    const int32_t played = c.game.GetScore();
    c.game.EnterResults();
    EXPECT_EQ(c.game.ScaleScores().entries[0].bestScore, uint32_t(played));
    EXPECT_EQ(c.game.GetLevel(), 1);  // one scale with a score
    // Four seconds of results, then the leaderboards.
    int32_t frames = 0;
    while (c.game.UpdateResults(0.125f) == 1 && frames < 100) ++frames;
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
    EXPECT_EQ(c.game.UpdateIntro(0.02f), 2);
    // With scales the pick is made and play follows.
    Climb d;
    d.game.SetMakeSomeNoiseCover(true);
    d.game.EnterIntro();
    EXPECT_EQ(d.game.UpdateIntro(0.02f), 0);
    EXPECT_GE(d.game.Stage()->GetSelectedScale(), 0);
}

TEST(ScaleClimberGame, APauseInTheCountDownKeepsTheScaleAndKeyForTheNextIntro) {
    Climb c;
    c.Choose();
    c.game.UpdatePlay(c.dt);
    ASSERT_EQ(c.game.Run()->runState, ScaleClimberRun::kStartDelay);
    c.game.UpdateResumeCountDown(true);
    c.game.EnterIntro();
    EXPECT_TRUE(c.game.Selector().scaleChosen);
    EXPECT_TRUE(c.game.Selector().keyChosen);
    EXPECT_EQ(c.game.UpdateIntro(c.dt), 0);
}

TEST(ScaleClimberGame, TheScoreAchievementComesOncePerGame) {
    Climb c;
    c.Choose();
    c.game.SetAchievementScore(10);
    c.game.SetScore(20);
    c.game.UpdateFrameHud();
    c.game.UpdateFrameHud();
    EXPECT_EQ(c.services.CountLog("achievement 6 player 0"), 1u);
    EXPECT_EQ(c.services.CountLog("reward preset Preset_MiniGame_ScaleClimber player 0"), 1u);
}

}  // namespace

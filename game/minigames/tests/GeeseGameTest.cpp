// The geese game on the recording services: its scene, the shot, goose and
// rocket steps, hits, levels and the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "game/minigames/geese/GeeseGame.h"
#include "game/minigames/tests/MinigameTestGames.h"

namespace {

namespace gp = geese_property;

// The tests below count on these numbers: a clock of 60 s held to 65, geese on fret 3 or 4, and a
// wait of 2 s before a goose escapes.
constexpr const char* kGeeseLevels =
    "<root GameTimeInit=\"60\" GameTimeLimit=\"65\" GooseEscapeTime=\"2\" GooseEscapeSpeed=\"30\">"
    "<MinimumChainDisplayed>2</MinimumChainDisplayed>"
    "<level musicLevel=\"1\" extendLevel=\"1,2,3\" availableFrets=\"3,4\"/>"
    "<SongDynamic><DynamicTime>5</DynamicTime><DynamicTime>10</DynamicTime>"
    "<DynamicTime>20</DynamicTime><HighCombo>5</HighCombo><HighCombo>10</HighCombo>"
    "<HighCombo>20</HighCombo></SongDynamic></root>";

// A lake whose fret wire k lies at y = 10 k; geese and rockets fly from
// x = 0 toward smaller x.
struct Lake : TestWorld {
    // Hides the member of the same name in TestWorld, which is the game's entity and not the game.
    // Where the entity is meant, the tests have to write TestWorld::game.
    TQMinigame_Geese game;
    // An entity of the same type as the geese, and added before them. The game has to know it by
    // the marker reference and leave it out when it gathers its geese; otherwise goose 0 would be
    // this one.
    MinigameEntityId marker = 0;
    std::vector<MinigameEntityId> geese, rockets, small;
    MinigameEntityId camera = kNoMinigameEntity;
    // Builds the whole world first and starts the game last, since Init gathers the entities,
    // lists and files it finds then. After that the game goes through the title into the song, and
    // the log is emptied so that a test counts what it causes itself.
    explicit Lake(int32_t geeseCount = 4, int32_t rocketCount = 12, int32_t smallCount = 3,
                  const char* messagesAsset = nullptr, int32_t fireworks = 0,
                  bool withCamera = false) {
        marker = services.AddEntity("TQGame_GooseEntity");
        for (int32_t i = 0; i < geeseCount; ++i) geese.push_back(services.AddEntity("TQGame_GooseEntity"));
        for (int32_t i = 0; i < rocketCount; ++i) rockets.push_back(services.AddEntity("TQGame_Rocket"));
        auto& g = *services.Find(TestWorld::game);
        g.refs[gp::kMarker] = marker;
        for (int32_t i = 0; i < smallCount; ++i) {
            const MinigameEntityId e = services.AddEntity("Explosion");
            // Size 0 is a small explosion and size 2, further down, the big one. No explosion of
            // size 1 is made, so that pool stays empty.
            services.Find(e)->ints[gp::kExplosionSize] = 0;
            small.push_back(e);
            g.lists[gp::kExplosions].push_back(e);
        }
        const MinigameEntityId big = services.AddEntity("Explosion");
        services.Find(big)->ints[gp::kExplosionSize] = 2;
        g.lists[gp::kExplosions].push_back(big);
        g.floats[gp::kGooseSpeed] = 10.0f;
        g.floats[gp::kRocketSpeed] = 100.0f;
        g.ints[gp::kKillsPerLevel] = 2;
        g.floats[gp::kBasePoints] = 100.0f;
        g.floats[gp::kTimeExtension] = 10.0f;
        if (messagesAsset != nullptr) g.strings[minigame_property::kMessagesAsset] = messagesAsset;
        g.strings[minigame_property::kWorldTextAsset] = "urn:test:lake-font";
        if (fireworks > 0) {
            const MinigameEntityId board = services.AddEntity("Scoreboard");
            services.Find(board)->points[minigame_property::kPosition] = {5.0f, 100.0f, 2.0f};
            g.refs[gp::kScoreboard] = board;
        }
        for (int32_t i = 0; i < fireworks; ++i) {
            const MinigameEntityId e = services.AddEntity("ScoreExplosion");
            // The sizes go round 0, 1, 2, so six fireworks are two of each size.
            services.Find(e)->ints[gp::kExplosionSize] = i % 3;
            g.lists[gp::kScoreExplosions].push_back(e);
        }
        if (withCamera) {
            camera = services.AddEntity("Camera");
            services.Find(camera)->points[minigame_property::kPosition] = {50.0f, 42.0f, 120.0f};
            g.refs[minigame_property::kSceneCamera] = camera;
        }
        // Wire k is at y = 10 k, so the middle of fret k is at 10 k + 5. The wires' own z of 3
        // differs from the string's z of 1 on purpose: it shows which of the two the fret table
        // takes.
        for (int32_t k = 1; k <= 21; ++k) services.highwayFrets.push_back({0.0f, 10.0f * k, 3.0f});
        services.highwayStringZ = 1.0f;
        services.files[GeeseConfigPath().c_str()] = kGeeseLevels;
        game.InitWithEntity(TestWorld::game, 0);
        // A player's game, not the cover's self-play.
        game.SetMakeSomeNoiseCover(false);
        game.EnterTitle();
        game.EnterSong();
        services.log.clear();
    }
    // Plays the note as the detector's newest onset.
    void Play(int32_t note) {
        // The onset is looked up by frame, so the frame moves on first and the note is written at
        // the new one. Frames skipped in between are filled with -1, no onset.
        services.AdvanceFrame();
        services.onsetScript.resize(services.Frame() + 1, -1);
        services.onsetScript[services.Frame()] = note;
        game.JudgeShot(0.01f);
    }
    float GooseX(int32_t index) {
        return services.Find(game.GetGoose(index).entity)->points[minigame_property::kPosition][0];
    }
};

TEST(GeeseGame, TheSceneTakesGeeseRocketsAndPoolsFromTheWorld) {
    // Of three geese, two fly and the third becomes the first one's reflection, which leaves the
    // second without any. Of fourteen rockets, six fly, the next six are their reflections in the
    // same order, and the last two are released.
    Lake three(3, 14, 11);
    const auto& g0 = three.game.GetGoose(0);
    const auto& g1 = three.game.GetGoose(1);
    EXPECT_EQ(g0.entity, three.geese[0]);
    EXPECT_EQ(g1.entity, three.geese[1]);
    EXPECT_EQ(g0.reflection, three.geese[2]);  // the third goose
    EXPECT_EQ(g1.reflection, kNoMinigameEntity);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(three.game.GetRocket(i).entity, three.rockets[size_t(i)]);
        EXPECT_EQ(three.game.GetRocket(i).reflection, three.rockets[size_t(i + 6)]);
    }
    EXPECT_EQ(three.services.released,
              (std::vector<MinigameEntityId>{three.rockets[12], three.rockets[13]}));
    // Eleven small explosions: ten pooled, one left out.
    EXPECT_EQ(three.game.GetExplosionCount(0), 10);
    EXPECT_EQ(three.game.GetExplosionCount(1), 0);
    EXPECT_EQ(three.game.GetExplosionCount(2), 1);
    // The fret table: the nut extrapolated, every entry at the string's z.
    const auto& table = three.game.GetFretTable();
    EXPECT_FLOAT_EQ(table[0].y, 0.0f);
    EXPECT_FLOAT_EQ(table[20].y, 200.0f);
    EXPECT_FLOAT_EQ(table[20].z, 1.0f);
    // Halfway between wires 12 and 13, at 120 and 130.
    EXPECT_FLOAT_EQ(three.game.FretMidpoint(12).y, 125.0f);
}

TEST(GeeseGame, TheWorldTextsStartWithTheGamesFontAndTheSongShowsTheFretNumbers) {
    Lake lake;
    // Init hands the manager the font before any text is placed.
    ASSERT_FALSE(lake.services.worldTextFonts.empty());
    EXPECT_EQ(lake.services.worldTextFonts.front(), "urn:test:lake-font");
    std::vector<std::string> frets;
    for (const MinigameWorldText& text : lake.services.worldTexts) frets.emplace_back(text.text.c_str());
    // A number of two digits is written one digit above the other, with a line break between them;
    // the song shows eight such labels.
    for (const char* number : {"3", "5", "7", "9", "1\n2", "1\n5", "1\n7", "1\n9"}) {
        SCOPED_TRACE(number);
        EXPECT_NE(std::find(frets.begin(), frets.end(), number), frets.end());
    }
}

TEST(GeeseMessages, FretNumbersTakeTheGameEntitysColour) {
    using Bytes = std::array<uint8_t, 4>;
    struct Case {
        const char* name;
        std::vector<float> colour;  // none: the property is not set
        Bytes bytes;
    };
    // A channel becomes a byte by times 255 and rounding: 0.5 gives 127.5 and so 128, 0.25 gives
    // 63.75 and so 64, 0.75 gives 191.25 and so 191.
    const Case cases[] = {
        {"without the property, yellow at 200", {}, {255, 255, 0, 200}},
        {"a colour of the entity", {0.5f, 0.25f, 1.0f, 0.75f}, {128, 64, 255, 191}},
        {"channels past full and below none are clamped", {2.0f, -1.0f, 1.0f, 1.0f}, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lake lake;
        if (!c.colour.empty()) lake.services.Find(lake.TestWorld::game)->points[gp::kFretNumberColour] = c.colour;
        // The song's start has already put its fret numbers up. They are dropped so that the one
        // text looked at is the one shown after the colour was set.
        lake.services.worldTexts.clear();
        lake.game.ShowFretNumber(7);
        ASSERT_EQ(lake.services.worldTexts.size(), 1u);
        // A text has a colour for each stage of its life; a fret number keeps the same one through
        // them.
        for (const Bytes& stage : lake.services.worldTexts[0].colours) EXPECT_EQ(stage, c.bytes);
    }
}

TEST(GeeseGame, TheDefaultHighScoresComeFromTheGamesConfiguration) {
    Lake lake;
    lake.services.files[GeeseConfigPath().c_str()] =
        "<root GameTimeInit=\"60\"/><DefaultLeaderboard AchievementScore=\"5000\">"
        "<Rank1 Name=\"Best\" Score=\"3000\" InARow=\"10\" Level=\"3\"/>"
        "<Rank10 Name=\"Last\" Score=\"300\" InARow=\"1\" Level=\"1\"/>"
        "</DefaultLeaderboard>";
    // The Lake has already started its game with another file, so Init runs again to read this
    // one.
    lake.game.InitWithEntity(lake.TestWorld::game, 0);
    const TQMinigameScoreTable& table = lake.game.GetDefaultTable();
    // The table runs from the lowest score to the highest: rank 1 is in row 9 and rank 10 in row
    // 0. Column 0 holds the score and column 1 the hits in a row.
    EXPECT_EQ(table.names[9], tov::utf8string("Best"));
    EXPECT_EQ(table.columns[0][9], 3000);
    EXPECT_EQ(table.columns[1][9], 10);
    EXPECT_EQ(table.names[0], tov::utf8string("Last"));
    EXPECT_EQ(table.columns[0][0], 300);
    // Ranks the file leaves out keep the placeholder rows.
    EXPECT_EQ(table.names[1], tov::utf8string("InvalidPlayer2"));
}

TEST(GeeseGame, AHighwayOfNineteenFretsKeepsTheLastTwoEntries) {
    Lake lake;
    auto table = lake.game.GetFretTable();
    // Marks entries 20 and 21 with values no highway here would give, so that it shows whether the
    // capture wrote over them.
    table[20] = {7.0f, 8.0f, 9.0f};
    table[21] = {7.0f, 9.0f, 9.0f};
    lake.game.SetFretTable(table);
    // Nineteen frets fill entries 1 to 19. Entry 20 keeps its old x and y, but its z still becomes
    // the string's, since that is set for the whole table.
    lake.services.highwayFrets.resize(19);
    lake.services.highwayStringZ = 2.0f;
    lake.game.CaptureFretTable();
    EXPECT_FLOAT_EQ(lake.game.GetFretTable()[20].x, 7.0f);
    EXPECT_FLOAT_EQ(lake.game.GetFretTable()[20].y, 8.0f);
    EXPECT_FLOAT_EQ(lake.game.GetFretTable()[20].z, 2.0f);
    EXPECT_FLOAT_EQ(lake.game.GetFretTable()[19].y, 190.0f);
}

TEST(GeeseGame, AHitAtTheStartIsWorthTheBasePointsAndAtTheEndEighty) {
    Lake lake;
    // StepGeese takes two times: the first runs the geese's timers, the second moves them. With a
    // second time of 0 the new goose stays exactly at its start.
    lake.game.StepGeese(0.01f, 0.0f);  // spawns the first goose at x = 0
    auto& goose = lake.game.GooseRecord(0);
    ASSERT_EQ(goose.state, 1);
    // The worth drops with the distance in twentieths of the base points: floor((1.001 - distance
    // / 400) x 20). At x = 0 that is 20 twentieths, 100 points; at -75 it is floor(0.8135 x 20) =
    // 16, 80 points, which brings the score to 180.
    lake.game.ScoreHit(goose);
    EXPECT_EQ(lake.game.GetScore(), 100);
    lake.services.Find(goose.entity)->points[minigame_property::kPosition][0] = -75.0f;
    lake.game.ScoreHit(goose);
    EXPECT_EQ(lake.game.GetScore(), 180);
    // The points float at the goose, in white.
    ASSERT_FALSE(lake.services.worldTexts.empty());
    EXPECT_EQ(lake.services.worldTexts.back().text, tov::utf8string("80"));
    EXPECT_FLOAT_EQ(lake.services.worldTexts.back().position[0], -75.0f);
}

TEST(GeeseGame, WrongNotesFireOnTheirFretBreakTheComboAndSpeedTheGooseUp) {
    Lake lake;
    lake.game.StepGeese(0.01f, 0.01f);
    const auto& goose = lake.game.GetGoose(0);
    const int32_t fret = goose.fret;
    ASSERT_TRUE(fret == 3 || fret == 4);
    // The level allows frets 3 and 4, so the other one of the two is a wrong note that still lies
    // on an allowed fret.
    const int32_t wrong = fret == 3 ? 4 : 3;
    // Two shown numbers build up a combo; without it the wrong note would have nothing to break
    // and no sound to play.
    lake.game.ShowComboNumber();
    lake.game.ShowComboNumber();
    // 40 is the open low string, so 40 plus a fret is that fret's note on it.
    lake.Play(40 + wrong);
    EXPECT_EQ(lake.game.GetRocket(1).fret, wrong);
    // A wrong note makes the goose half as fast again: 10 x 1.5 = 15, and after the second one 15
    // x 1.5 = 22.5.
    EXPECT_FLOAT_EQ(goose.speed, 15.0f);
    EXPECT_EQ(lake.game.GetCombo(), 0);
    EXPECT_EQ(lake.services.CountLog("sound Play_Geese_combo_break"), 1u) << "the shown combo ends";
    // Far ahead of the goose now, a second wrong note on another fret.
    lake.Play(40 + 9);
    EXPECT_FLOAT_EQ(goose.speed, 22.5f);
}

TEST(GeeseGame, TheSameNoteAgainWhileItsRocketIsBehindTheGooseFiresNothing) {
    Lake lake;
    lake.game.StepGeese(0.01f, 0.01f);
    // At 10 units a second, 0.5 s puts the goose 5 units out, so the rocket fired next starts
    // behind it and is still on its way when the same note comes again. The second note finds that
    // rocket and fires no other.
    lake.game.StepGeese(0.01f, 0.5f);  // the goose is 5 units out
    const int32_t fret = lake.game.GetGoose(0).fret;
    lake.Play(40 + fret);
    EXPECT_EQ(lake.services.CountLog("sound Play_mini_game_fire"), 1u);
    lake.Play(40 + fret);
    EXPECT_EQ(lake.services.CountLog("sound Play_mini_game_fire"), 1u);
    // The rocket catches the goose; no goose in play ignores notes too.
    lake.game.StepRockets(0.1f);
    // At 100 units a second the rocket covers 10 units in the 0.1 s, more than the 5 to the goose,
    // so this one step is a hit. State 0 means the goose is out of play and can be sent again.
    EXPECT_EQ(lake.game.GetGoose(0).state, 0);
    // Caught 5 units out: floor((1.001 - 0.0125) x 20) = 19 twentieths.
    EXPECT_EQ(lake.game.GetScore(), 95);
}

TEST(GeeseGame, TheLevellingHitExplodesBigAndRaisesSpeedAndPoints) {
    Lake lake;
    for (int32_t kill = 1; kill <= 2; ++kill) {
        SCOPED_TRACE(kill);
        lake.game.StepGeese(0.01f, 0.0f);  // a goose at x = 0
        // The geese take turns, so the goose in play has to be asked for on each round; it need
        // not be goose 0 after the first hit.
        const int32_t current = lake.game.GetCurrentGoose();
        const int32_t fret = lake.game.GetGoose(current).fret;
        lake.Play(40 + fret);
        // The rocket starts at the goose: a short step brings it past.
        lake.services.Find(lake.game.GetGoose(current).entity)->points[minigame_property::kPosition][0] = -1.0f;
        // In 0.02 s the rocket flies 2 units and so passes the goose, which was put 1 unit out. A
        // hit is a passing, not a meeting at the same place.
        lake.game.StepRockets(0.02f);
        EXPECT_EQ(lake.game.GetGoose(current).state, 0);
    }
    // The Lake asks for two kills per level, so the second hit raises it and the kill count starts
    // again. From here a hit is worth 1.5 times as much and the geese fly 1.08 times as fast.
    EXPECT_EQ(lake.game.GetLevel(), 2);
    EXPECT_EQ(lake.game.GetKillsThisLevel(), 0);
    EXPECT_DOUBLE_EQ(lake.game.GetPointsMultiplier(), 1.5);
    EXPECT_FLOAT_EQ(lake.game.GetSpeedScale(), 1.08f);
    // The first hit is a plain one with a small explosion; the second raises the level and takes
    // the big one in place of a small one, not on top of it.
    EXPECT_EQ(lake.services.CountLog("sound Play_Ingamexplo_small"), 1u);
    EXPECT_EQ(lake.services.CountLog("sound Play_Ingamexplo_big"), 1u);
    EXPECT_EQ(lake.services.CountLog("hud displayLevel \"LEVEL 2\""), 1u);
    EXPECT_FLOAT_EQ(lake.game.GetClock(), 65.0f);  // 60 + 10, held to the limit
}

TEST(GeeseGame, AnEmptyPoolGivesNoExplosion) {
    // The third number leaves the game without small explosions. The big one is still there, but a
    // hit that raises no level must not borrow it.
    Lake lake(4, 12, 0);
    lake.game.StepGeese(0.01f, 0.0f);
    const int32_t fret = lake.game.GetGoose(0).fret;
    lake.Play(40 + fret);
    lake.services.Find(lake.game.GetGoose(0).entity)->points[minigame_property::kPosition][0] = -1.0f;
    lake.game.StepRockets(0.02f);
    // The hit itself does not depend on the explosion: the goose goes down, and what is left out
    // is the explosion with its sound.
    EXPECT_EQ(lake.game.GetGoose(0).state, 0);
    EXPECT_EQ(lake.services.CountLog("sound Play_Ingamexplo_small"), 0u);
}

TEST(GeeseGame, TheClockEndsTheGameOnlyBelowZero) {
    Lake lake;
    lake.game.SetClock(0.5f);
    // UpdateSong answers 1 while the song goes on and 0 when it is over. A clock at exactly 0
    // still goes on; the next frame takes it below zero and ends the song.
    EXPECT_EQ(lake.game.UpdateSong(0.5f), 1);
    EXPECT_EQ(lake.game.GetClock(), 0.0f);
    EXPECT_EQ(lake.game.UpdateSong(0.01f), 0);
    // The sound belongs to the end and is counted over both frames, so the frame at exactly 0 did
    // not play it as well.
    EXPECT_EQ(lake.services.CountLog("sound Play_Geese_timeup"), 1u);
}

TEST(GeeseGame, AGooseThatWaitsTooLongEscapesAndTheNextOneComes) {
    Lake lake;
    lake.game.StepGeese(0.01f, 0.0f);
    auto& goose = lake.game.GooseRecord(0);
    // One unit past the -75 at which a hit is worth least, which is far enough for the goose to
    // stop and wait.
    lake.services.Find(goose.entity)->points[minigame_property::kPosition][0] = -76.0f;
    lake.game.StepGeese(0.01f, 0.01f);  // the wait starts: 2 s
    EXPECT_FLOAT_EQ(goose.escapeCountdown, 2.0f);
    // The first time, 2.5 s, uses up the 2 s of waiting, while the second one of 0 keeps the goose
    // in place. State 2 is the escape: the goose is still seen, but the turn has already gone to
    // goose 1.
    lake.game.StepGeese(2.5f, 0.0f);
    EXPECT_EQ(goose.state, 2);
    EXPECT_EQ(lake.game.GetCurrentGoose(), 1);
    ASSERT_FALSE(lake.game.GetShownMessages().empty());
    EXPECT_EQ(lake.game.GetShownMessages().back(), "MissCondition1");
    // The escaping goose no longer counts: the next goose spawns.
    lake.game.StepGeese(0.01f, 0.01f);
    EXPECT_EQ(lake.game.GetGoose(1).state, 1);
    // The hint is the note that would hit the new goose, counted from the open low string.
    EXPECT_EQ(lake.game.GetPlayHint(), 40 + lake.game.GetGoose(1).fret);
}

}  // namespace

#include "game/minigames/MinigameTypes.h"
#include "game/play/GameRegistry.h"

namespace {

// The intro counts "3", "2", "1" in whole seconds of its own timer, each
// with its voice, 20 units before fret 5's midpoint, then shows a
// "GameStart" message and ends: the song starts after 4 s.
TEST(GeeseGame, TheIntroCountsDownThreeSecondsThenStartsTheSong) {
    Lake lake;
    // Just the start message has a text, so the intro's fourth and last world text has to be this
    // one.
    lake.game.SetMessageTables({{"GameStart", {"Go!"}}}, {});
    // A value left over from an earlier game; entering the intro has to take the old score table
    // down.
    lake.services.Find(lake.TestWorld::game)->ints[minigame_property::kScoreTable] = 7;
    lake.game.EnterIntro();
    EXPECT_EQ(lake.game.GetIntroTimer(), 4.0f);
    lake.services.worldTexts.clear();
    lake.services.log.clear();
    int32_t frames = 0;
    uint16_t result = 1;
    // Sixteen frames of 0.25 s make the 4 s exactly, since 0.25 has no rounding error in binary.
    // The limit of 40 frames ends the loop if the intro does not.
    for (; frames < 40 && result == 1; ++frames) result = lake.game.UpdateIntro(0.25f);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frames, 16);
    for (const char* voice : {"sound PE_VO_10004", "sound PE_VO_10005", "sound PE_VO_10006"}) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(lake.services.CountLog(voice), 1u);
    }
    ASSERT_EQ(lake.services.worldTexts.size(), 4u);
    const TQMinigame_Geese::Point five = lake.game.FretMidpoint(5);
    const char* digits[3] = {"3", "2", "1"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MinigameWorldText& text = lake.services.worldTexts[i];
        EXPECT_EQ(text.text, tov::utf8string(digits[i]));
        EXPECT_EQ(text.position[0], five.x - 20.0f);
        EXPECT_EQ(text.position[1], five.y);
        EXPECT_EQ(text.colours[1], (std::array<uint8_t, 4>{0, 120, 180, 255}));
        EXPECT_EQ(text.life, 1.0f);
    }
    EXPECT_EQ(lake.services.worldTexts[3].text, tov::utf8string("Go!"));
    EXPECT_EQ(lake.services.Find(lake.TestWorld::game)->ints[minigame_property::kScoreTable], 0);
    // A second intro counts from the start again.
    lake.game.EnterIntro();
    // 0.5 s and then 0.6 s make 1.1 s, just past the first whole second, so the "3" is voiced a
    // second time. Were the old timer still running, the intro would be over at once.
    EXPECT_EQ(lake.game.UpdateIntro(0.5f), 1);
    EXPECT_EQ(lake.game.UpdateIntro(0.6f), 1);
    EXPECT_EQ(lake.services.CountLog("sound PE_VO_10004"), 2u);
}

TEST(GeeseGame, AfterThePauseMenuItCountsThreeSecondsAtTheCamerasHeightThenResumes) {
    // The last argument adds the camera, which stands at y = 42. The middle of fret 5 is at y =
    // 55, so the two heights can be told apart below.
    Lake lake(4, 12, 3, nullptr, 0, true);
    ASSERT_NE(lake.game.GetCamera(), nullptr);
    const float cameraY = lake.game.GetCamera()->GetPosition().y;
    auto& g = *lake.services.Find(lake.TestWorld::game);
    auto& overlay = *lake.services.Find(lake.overlay);
    lake.game.Pause();
    EXPECT_EQ(lake.services.CountLog("sound Pause_Geese"), 1u);
    EXPECT_EQ(lake.services.CountLog("hud PauseScoreBar \"\""), 1u);
    // What the pause menu sets when the player goes on. UpdateHud takes the request back and
    // starts the count; the session is not resumed until the count is over.
    g.bools[minigame_property::kResumeRequest] = true;
    // UpdateHud has no time argument and takes the frame's time from the services, so the test
    // sets it there.
    lake.services.frameTime = 0.25f;
    lake.services.worldTexts.clear();
    lake.services.log.clear();
    int32_t frames = 0;
    for (; frames < 40 && !lake.services.sessionResumed; ++frames) lake.game.UpdateHud();
    EXPECT_EQ(frames, 16);  // "1" at 3 s, the resume once 4 s are counted
    EXPECT_FALSE(g.bools[minigame_property::kResumeRequest]);
    for (const char* voice : {"sound PE_VO_10004", "sound PE_VO_10005", "sound PE_VO_10006"}) {
        SCOPED_TRACE(voice);
        EXPECT_EQ(lake.services.CountLog(voice), 1u);
    }
    const TQMinigame_Geese::Point five = lake.game.FretMidpoint(5);
    ASSERT_EQ(lake.services.worldTexts.size(), 3u);
    const char* digits[3] = {"3", "2", "1"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MinigameWorldText& text = lake.services.worldTexts[i];
        EXPECT_EQ(text.text, tov::utf8string(digits[i]));
        EXPECT_EQ(text.position[0], five.x - 20.0f);
        // The one difference from the intro's numbers: the height is the camera's, so that the
        // digits are in view wherever the camera was when the game paused. The x is still 20 units
        // before fret 5.
        EXPECT_EQ(text.position[1], cameraY);
        EXPECT_EQ(text.life, 1.0f);
    }
    // The menu opened again while counting starts the count afresh; frame
    // times out of 0..0.25 s count as held there.
    lake.services.sessionResumed = false;
    g.bools[minigame_property::kResumeRequest] = true;
    for (int32_t i = 0; i < 6; ++i) lake.game.UpdateHud();
    // Six frames of 0.25 s. This is below the 4 s that resume the session, so the count can still
    // be broken off.
    EXPECT_FLOAT_EQ(lake.game.GetResumeCountdown(), 1.5f);
    // With the menu open the count goes back to 0 and stays there, or the game would start again
    // behind the menu.
    overlay.bools[minigame_property::kPauseMenuOpen] = true;
    lake.game.UpdateHud();
    EXPECT_EQ(lake.game.GetResumeCountdown(), 0.0f);
    overlay.bools[minigame_property::kPauseMenuOpen] = false;
    lake.services.frameTime = -3.0f;
    lake.game.UpdateHud();
    EXPECT_EQ(lake.game.GetResumeCountdown(), 0.0f);
    lake.services.frameTime = 9.0f;
    lake.game.UpdateHud();
    // The count went on by itself once the menu had closed, with no new request. The frame of 9 s
    // counts as 0.25 s; taken in full, it would have skipped the whole count-down and resumed at
    // once.
    EXPECT_FLOAT_EQ(lake.game.GetResumeCountdown(), 0.25f);
    EXPECT_FALSE(lake.services.sessionResumed);
    // The session, resumed, resumes the game.
    lake.game.Resume();
    EXPECT_EQ(lake.services.CountLog("sound Resume_Geese"), 1u);
    EXPECT_EQ(lake.services.CountLog("hud ResumeScoreBar \"\""), 1u);
}

TEST(GeeseGame, TheResultsShowTheBoardsAfterTheScoreTableAndReturnToTheTitleAfterTheirTime) {
    Lake lake;
    auto& g = *lake.services.Find(lake.TestWorld::game);
    g.floats[0x4909DC18] = 2.0f;  // the boards' time
    // The settings were read when the game started, so a property changed after that has no effect
    // until they are read again.
    lake.game.ReadPlaybackSettings();
    lake.game.EnterGameOver();
    lake.services.log.clear();
    lake.game.ExitGameOver();
    EXPECT_EQ(lake.services.CountLog("hud hideScoreTable \"\""), 1u);
    // A score table still marked as shown. Entering the results has to put it to 0, or it would
    // lie under the boards.
    g.ints[minigame_property::kScoreTable] = 4;
    lake.game.EnterResults();
    EXPECT_EQ(g.ints[minigame_property::kScoreTable], 0);
    EXPECT_FALSE(lake.game.AreLeaderboardsShown());
    lake.services.log.clear();
    // The first frame with time counted brings the boards up.
    EXPECT_EQ(lake.game.UpdateResults(0.5f), 1);
    EXPECT_TRUE(lake.game.AreLeaderboardsShown());
    EXPECT_EQ(lake.services.CountLog("hud hideScoreTable \"\""), 1u);
    EXPECT_EQ(lake.services.CountLog("hud displayLeaderboards \"WIN32\""), 1u);
    int32_t frames = 0;
    uint16_t result = 1;
    // The boards' time starts once they are up. Four frames bring it to 2 s, which is not yet past
    // the limit; the fifth, at 2.5 s, ends the results.
    for (; frames < 20 && result == 1; ++frames) result = lake.game.UpdateResults(0.5f);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frames, 5);  // 2.5 s is past the boards' 2 s
    // Still once after all these frames: the boards are brought up by the first one and not again.
    EXPECT_EQ(lake.services.CountLog("hud displayLeaderboards \"WIN32\""), 1u);
    lake.services.log.clear();
    lake.game.ExitResults();
    EXPECT_FALSE(lake.game.AreLeaderboardsShown());
    EXPECT_EQ(lake.services.CountLog("sound Stop_Level_1_mid"), 1u);
    EXPECT_EQ(lake.services.CountLog("hud resetHUD \"\""), 1u);
    EXPECT_EQ(lake.services.CountLog("hud ResumeScoreBar \"\""), 1u);
    // The lake is left without a rocket in the air, the reflections included, so the title does
    // not show what was left of the game.
    for (MinigameEntityId rocket : lake.rockets) EXPECT_FALSE(lake.services.Find(rocket)->visible);
}

TEST(GeeseGame, TheUnlockScoreGivesItsAchievementAndPresetOnceAndCoverPlayNone) {
    Lake lake;
    lake.services.log.clear();
    lake.game.ChangeState(kMinigamePlay, false);
    // The first achievement is given for starting to play, before any point is scored.
    EXPECT_EQ(lake.services.CountLog("achievement 1 player 0"), 1u);
    // Put between the first and the second hundred points: 100 is short of it, 200 is past it, and
    // at 300 it must not be given again.
    lake.game.SetAchievementScore(150);
    const char* preset = "reward preset Preset_MiniGame_Geese player 0";
    const size_t expected[3] = {0, 1, 1};  // at 100, 200 and 300 points
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        lake.game.AddPoints(100);
        lake.game.UpdateFrameHud();
        EXPECT_EQ(lake.services.CountLog("achievement 2 player 0"), expected[i]);
        EXPECT_EQ(lake.services.CountLog(preset), expected[i]);
    }
    // Once given, the score to reach moves to the largest number there is, which is how the reward
    // is kept from coming twice.
    EXPECT_EQ(lake.game.GetAchievementScore(), std::numeric_limits<int32_t>::max());

    Lake cover;
    cover.game.SetMakeSomeNoiseCover(true);
    cover.services.log.clear();
    cover.game.ChangeState(kMinigamePlay, false);
    // Low enough for the 100 points to pass it, so that it is the cover play alone that holds the
    // achievements and the preset back.
    cover.game.SetAchievementScore(10);
    cover.game.AddPoints(100);
    cover.game.UpdateFrameHud();
    EXPECT_EQ(cover.services.CountLog("achievement 1 player 0"), 0u);
    EXPECT_EQ(cover.services.CountLog("achievement 2 player 0"), 0u);
    EXPECT_EQ(cover.services.CountLog(preset), 0u);
}

TEST(GeeseGame, PassingTheBestScorePopsANewHighScoreTextOnce) {
    for (const bool withTexts : {true, false}) {
        SCOPED_TRACE(withTexts);
        Lake lake;
        if (withTexts) lake.game.SetMessageTables({{"NewHighScoreCondition1", {"Wow!"}}}, {});
        // Lowest first, so the score to beat is the last one, 100. The first score tried, 55, gets
        // past half of the table but not past the best, and pops nothing.
        lake.game.SetLoadedTable({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        lake.game.ChangeState(kMinigamePlay, false);
        lake.services.log.clear();
        const auto pops = [&lake] {
            // rfind from position 0 finds the text at the very start of the line or not at all, so
            // a line that has it further on is not counted.
            return std::count_if(lake.services.log.begin(), lake.services.log.end(),
                                 [](const std::string& line) { return line.rfind("hud PopMsg ", 0) == 0; });
        };
        // 101 passes the best and pops the text; 250 passes it as well but comes second. Without a
        // text for the condition nothing is popped at all, not even an empty message.
        const long expected[3] = {0, withTexts ? 1 : 0, withTexts ? 1 : 0};
        const int32_t scores[3] = {55, 101, 250};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(scores[i]);
            lake.game.SetScore(scores[i]);
            lake.game.UpdateFrameHud();
            EXPECT_EQ(pops(), expected[i]);
        }
        if (withTexts) {
            EXPECT_EQ(lake.services.CountLog("hud PopMsg \"Wow!\""), 1u);
        }
    }
}

// Cover play's intro shows the noise prompt in place of the meter.
TEST(GeeseGame, CoverPlaysIntroShowsTheNoisePrompt) {
    Lake lake;
    lake.game.SetMakeSomeNoiseCover(true);
    lake.services.log.clear();
    lake.game.EnterIntro();
    EXPECT_EQ(lake.services.CountLog("hud HideMakeSomeNoiseMeter \"\""), 1u);
    EXPECT_EQ(lake.services.CountLog("hud ShowMakeSomeNoise \"\""), 1u);
}

// A new high score's fireworks: when the score table shows, each score
// explosion gets a direction; a ring widening from the scoreboard by a
// quarter unit a second sets each off once, half the lake's length out
// along its direction, with the sound of its size. Without a new high
// score none goes off and the end comes 2 s after the table.
TEST(GeeseGame, ANewHighScoresFireworksGoOffOnceEachAlongTheirDirections) {
    for (bool best : {true, false}) {
        SCOPED_TRACE(best ? "new high score" : "no new high score");
        // Six fireworks at a scoreboard at (5, 100, 2), two of each size.
        Lake lake(4, 12, 3, nullptr, 6);
        lake.game.EnterGameOver();
        // Entering the game over decides about the high score itself, so the test sets its own
        // answer after that.
        lake.game.SetNewHighScore(best);
        lake.services.log.clear();
        int32_t frames = 0;
        while (frames < 200 && lake.game.UpdateGameOver(0.1f) == 1) ++frames;
        // Adding up 0.1 is not exact in binary, so the end may fall one frame to either side.
        EXPECT_NEAR(frames, best ? 96 : 36, 1);  // 9.6 s, or 1.6 s + 2 s
        // The middles of frets 0 and 20 are at y = 5 and y = 205, so the reach is half of 200, 100
        // units.
        const float reach = 0.5f * std::fabs(lake.game.FretMidpoint(20).y - lake.game.FretMidpoint(0).y);
        size_t sounds = 0;
        for (const char* size : {"sm", "med", "big"}) {
            const size_t count =
                lake.services.CountLog(std::string("sound Play_mini_game_explosion_") + size);
            EXPECT_EQ(count, best ? 2u : 0u) << size;
            sounds += count;
        }
        EXPECT_EQ(sounds, best ? 6u : 0u);
        if (!best) continue;
        ASSERT_EQ(lake.game.GetScoreExplosionCount(), 6);
        for (int32_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const TQMinigame_Geese::Point d = lake.game.GetFireworkDirection(i);
            EXPECT_LE(std::fabs(d.x), 1.0f);
            EXPECT_LE(std::fabs(d.y), 1.0f);
            EXPECT_EQ(d.z, 0.0f);
            const auto& at = lake.services.Find(lake.game.GetScoreExplosion(i))
                                 ->points[minigame_property::kPosition];
            // The explosion has been moved from the scoreboard by its direction times the reach: a
            // direction of 0.5 in x puts it at 5 + 50 = 55. Directions have no z, so it stays at
            // the board's depth.
            EXPECT_NEAR(at[0], 5.0f + d.x * reach, 1e-4f);
            EXPECT_NEAR(at[1], 100.0f + d.y * reach, 1e-4f);
            EXPECT_NEAR(at[2], 2.0f, 1e-6f);
        }
    }
}

TEST(GeeseGame, TheRegistryMakesItByItsTypeName) {
    TestWorld world;
    TQRegisterMinigameTypes();
    // Registering a second time must do no harm, as more than one place may ask for it.
    TQRegisterMinigameTypes();
    TQGame* made = TQCreateGame("MinigameGeese");
    ASSERT_NE(made, nullptr);
    auto* geese = dynamic_cast<TQMinigame_Geese*>(made);
    ASSERT_NE(geese, nullptr);
    EXPECT_STREQ(geese->GetScoreKey(), "MinigameGeese");
    EXPECT_STREQ(geese->GetGameTypeName(), "Minigame_Geese");
    // A game made by the registry belongs to the caller.
    delete made;
    // Bass, also with the emulated-bass flag, is the bass game.
    for (bool emulated : {false, true}) {
        world.services.intSettings["GuitarClass"] = 2;
        world.services.boolSettings["GuitarSimulated"] = emulated;
        // Made anew for each setting, after the settings are in place, so that it takes its kind
        // from them. The emulated flag makes no difference to the name.
        TQMinigame_Geese bass;
        EXPECT_STREQ(bass.GetScoreKey(), "MinigameBassGeese");
        EXPECT_STREQ(bass.GetGameTypeName(), "MinigameBassGeese");
    }
}

}  // namespace

namespace {

TEST(GeeseMessages, AMessageIsStyledPlacedAndVoicedAndNoTextsShowNothing) {
    Lake lake;
    lake.game.SetTextAnchor({0, 50, 2});
    lake.game.SetMessageTables({{"MissCondition2", {"Too slow"}}, {"GameStart", {"Go!", "Now!"}},
                                {"HitCondition1", {"Nice"}}},
                               {{"GameStart", {"Play_start_vo"}}});
    lake.services.worldTexts.clear();
    lake.services.log.clear();
    EXPECT_GE(lake.game.ShowMessage("MissCondition2", {}), 0);
    ASSERT_EQ(lake.services.worldTexts.size(), 1u);
    const MinigameWorldText& miss = lake.services.worldTexts[0];
    EXPECT_EQ(miss.text, tov::utf8string("Too slow"));
    EXPECT_EQ(miss.colours[1], (std::array<uint8_t, 4>{150, 40, 55, 192}));
    // The text stands half a unit in front of the anchor's z of 2. On top come 0.01 and a step of
    // 0.031 for each text shown so far, which keeps texts at one place from lying in the same
    // plane.
    EXPECT_NEAR(miss.position[2], 2.5f + 0.031f + 0.01f, 1e-5f);
    EXPECT_EQ(lake.services.CountLog("sound play_geese_bad"), 1u);
    // The next text sits higher: the depth counter moved on.
    lake.game.ShowMessage("HitCondition1", {7, 8, 9});
    ASSERT_EQ(lake.services.worldTexts.size(), 2u);
    EXPECT_EQ(lake.services.worldTexts[1].position[0], 7.0f);  // at the hit
    // The second text has two steps, 0.062. A place that is given is used as it is, without the
    // half unit added at the anchor.
    EXPECT_NEAR(lake.services.worldTexts[1].position[2], 9.0f + 0.062f + 0.01f, 1e-5f);
    // The second GameStart text has no audio entry: no sound for it.
    for (int i = 0; i < 12; ++i) lake.game.ShowMessage("GameStart", {});
    const size_t voiced = lake.services.CountLog("sound Play_start_vo");
    // The choice between the two texts changes from call to call, so of twelve calls some have the
    // voice and some do not. A text and its audio go together by their place in the lists.
    EXPECT_GT(voiced, 0u);
    EXPECT_LT(voiced, 12u);
    // A condition without texts.
    const size_t before = lake.services.worldTexts.size();
    // -1 tells the caller that nothing was shown; the number of world texts stays the same.
    EXPECT_EQ(lake.game.ShowMessage("MissCondition1", {}), -1);
    EXPECT_EQ(lake.services.worldTexts.size(), before);
}

// The messages document is the asset the game entity names: asked for at
// Init, its tables read at each intro once it is located. Before that, or
// from a document without texts, the tables the game has stay.
TEST(GeeseMessages, TheTablesComeFromTheLocatedDocumentAtTheIntro) {
    Lake lake(4, 12, 3, "urn:Geese_Messages");
    ASSERT_EQ(lake.services.locateRequests, std::vector<std::string>{"urn:Geese_Messages"});
    const TQMinigame_MessageFactory* document = lake.game.GetMessagesDocument();
    ASSERT_NE(document, nullptr);
    lake.game.SetMessageTables({{"GameStart", {"Handed in"}}}, {});
    lake.game.EnterIntro();  // not located yet: the tables stay
    lake.services.worldTexts.clear();
    lake.game.ShowMessage("GameStart", {});
    ASSERT_EQ(lake.services.worldTexts.size(), 1u);
    EXPECT_EQ(lake.services.worldTexts[0].text, tov::utf8string("Handed in"));

    // The document is delivered under a path with forward slashes, while the file is opened under
    // one with backslashes, so the path is changed on the way.
    lake.services.files["Data\\Geese\\Messages.xml"] =
        "<root><messages condition=\"MissCondition1\"><message>Missed</message></messages>"
        "<VOs condition=\"MissCondition1\"><VO>Play_miss_vo</VO></VOs></root>";
    lake.services.files["Data\\Geese\\Empty.xml"] = "<root><VOs condition=\"GameStart\"/></root>";
    lake.services.Deliver(document->GetResponseCategory(), {"Data/Geese/Empty.xml"});
    // This document has an audio list but no message, and that is not enough: the load fails and
    // the tables in use are kept.
    EXPECT_FALSE(lake.game.LoadMessageTables());
    lake.services.Deliver(document->GetResponseCategory(), {"Data/Geese/Messages.xml"});
    lake.game.EnterIntro();
    lake.services.worldTexts.clear();
    // The document's tables take the place of the old ones as a whole. They are not merged, so the
    // text handed in earlier is gone.
    EXPECT_EQ(lake.game.ShowMessage("GameStart", {}), -1);  // the document has none
    EXPECT_GE(lake.game.ShowMessage("MissCondition1", {}), 0);
    ASSERT_EQ(lake.services.worldTexts.size(), 1u);
    EXPECT_EQ(lake.services.worldTexts[0].text, tov::utf8string("Missed"));
}

// Without the asset named nothing is asked for.
TEST(GeeseMessages, NoAssetNamedAsksNothing) {
    Lake lake;
    EXPECT_TRUE(lake.services.locateRequests.empty());
    // With no document there is nothing to load; the call answers false and can be made at any
    // intro.
    EXPECT_FALSE(lake.game.LoadMessageTables());
}

TEST(GeeseMessages, FretNumbersCountdownScalesAndTheScoreTable) {
    Lake lake;  // the song start showed the eight fret numbers
    EXPECT_EQ(lake.game.GetStaticTexts().size(), 8u);
    lake.services.worldTexts.clear();
    lake.game.ShowFretNumber(12);
    lake.game.ShowFretNumber(9);
    ASSERT_EQ(lake.services.worldTexts.size(), 2u);
    EXPECT_EQ(lake.services.worldTexts[0].text, tov::utf8string("1\n2"));
    // A number of two digits is moved down by 0.2 from the middle of its fret, 125, because it
    // takes two lines. A single digit, as the 9 below, stays at the middle, 95.
    EXPECT_NEAR(lake.services.worldTexts[0].position[1], 125.0f - 0.2f, 1e-4f);
    EXPECT_EQ(lake.services.worldTexts[1].text, tov::utf8string("9"));
    EXPECT_NEAR(lake.services.worldTexts[1].position[1], 95.0f, 1e-4f);
    EXPECT_FLOAT_EQ(lake.services.worldTexts[1].position[0], -20.0f);
    // The scale runs in a straight line between its values at 0 and at 5: for 2 it is 1 + (3 - 1)
    // x 2 / 5 = 1.8.
    lake.game.countdownScaleAtZero = 1.0f;
    lake.game.countdownScaleAtFive = 3.0f;
    lake.services.worldTexts.clear();
    for (int32_t s : {5, 0, 2}) lake.game.ShowCountdownNumber(s);
    EXPECT_FLOAT_EQ(lake.services.worldTexts[0].scale, 3.0f);
    EXPECT_FLOAT_EQ(lake.services.worldTexts[1].scale, 1.0f);
    EXPECT_FLOAT_EQ(lake.services.worldTexts[2].scale, 1.8f);
    lake.game.ShowScoreTable(12345);
    lake.game.SetNewHighScore(true);
    lake.game.ShowScoreTable(12345);
    // The table goes to the HUD as one string, its fields parted by "|quack|" and the score
    // written with a comma for the thousands. The high score flag is the game's own, so the second
    // call differs in that field alone.
    EXPECT_EQ(lake.services.CountLog(
                  "hud showScoreTable \"Minigame Geese|quack|Score: 12,345|quack|HighScore: false|quack\""),
              1u);
    EXPECT_EQ(lake.services.CountLog(
                  "hud showScoreTable \"Minigame Geese|quack|Score: 12,345|quack|HighScore: true|quack\""),
              1u);
    lake.game.ClearStaticTexts();
    // The eight numbers of the song's start and the two shown here. The three count-down numbers
    // are not among them, since they go away by themselves.
    EXPECT_EQ(lake.services.expiredTexts.size(), 10u);
    EXPECT_TRUE(lake.game.GetStaticTexts().empty());
}

}  // namespace

namespace {

// The title of a lake whose HUD movie has its title meter on and whose
// title times out after 30 s.
struct TitleLake : Lake {
    TitleLake() {
        services.Find(movie)->bools[minigame_property::kTitleReady] = true;
        services.Find(TestWorld::game)->floats[0x10798FC8] = 30.0f;
        // Both properties were set after the game had started, so it has to read its settings
        // again before the time-out counts.
        game.ReadPlaybackSettings();
        game.SetMakeSomeNoiseCover(true);
    }
    // Frames of 0.1 s at the level until the title answers other than 1;
    // that answer, and the frames it took.
    std::pair<uint16_t, int32_t> RunTitle(float level, int32_t limit) {
        // One level for the whole run: the noise has to last, since a single loud frame does not
        // fill the meter.
        services.levelScript = {level};
        for (int32_t frame = 1; frame <= limit; ++frame) {
            services.AdvanceFrame();
            const uint16_t answer = game.UpdateTitle(0.1f);
            if (answer != 1) return {answer, frame};
        }
        return {1, limit};
    }
};

}  // namespace

TEST(GeeseTitle, NoiseStartsARealGameAndQuietStartsCoverPlay) {
    struct Case {
        const char* name;
        float level;
        uint16_t answer;
        bool cover;
    };
    // Answer 0 leads into a real game and 3 into cover play. The lake starts as a cover, so it is
    // the noise that has to switch that off, while the quiet case keeps it.
    for (const Case& c : {Case{"noise", 100.0f, 0, false}, Case{"quiet", 0.0f, 3, true}}) {
        SCOPED_TRACE(c.name);
        TitleLake lake;
        const auto [answer, frames] = lake.RunTitle(c.level, 400);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(lake.game.IsAttractPlay(), c.cover);
        // The timer is cleared whichever way the title ends, so the next title waits its full
        // time.
        EXPECT_FLOAT_EQ(lake.game.GetCoverTimer(), 0.0f);
        if (c.cover) {
            // Past the 30 s time-out, not before.
            EXPECT_GE(frames, 300);
            EXPECT_LE(frames, 302);
        } else {
            // The meter fills in 1.5 s of noise and fires after its cooldown.
            EXPECT_LT(frames, 30);
        }
    }
}

TEST(GeeseTitle, WaitsWhileTheMovieHasNoTitleMeter) {
    TitleLake lake;
    // Takes back what the constructor set: the movie is there, but its title meter is not on yet.
    lake.services.Find(lake.movie)->bools[minigame_property::kTitleReady] = false;
    // 200 frames are 20 s of full noise, far more than the meter needs and still short of the 30 s
    // time-out. An answer of 1 therefore comes from the waiting alone.
    const auto [answer, frames] = lake.RunTitle(100.0f, 200);
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(lake.game.IsAttractPlay());
}

// The super-geese game on the recording services: its scene, the geese'
// flight and escape, judging, bolts, kills, levels and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/minigames/supergeese/SuperGeeseGame.h"
#include "game/minigames/supergeese/SuperGeeseRules.h"
#include "game/minigames/tests/MinigameTestGames.h"

namespace sggame_test {

namespace sp = supergeese_property;
using Game = TQMinigame_SuperGeeseEXP;

// Level 1: three waves; level 2 twice as fast. Frets 1..8 on the two
// lowest strings.
std::string ConfigText(const std::string& levelOne = "noteSpeed=\"10\" noteEnterSpeed=\"10\"") {
    const std::string wave = "<wave noteInterval=\"0.5\" " + levelOne + " noteCount=\"2\"/>";
    return "<song><GooseKillDist>40</GooseKillDist><GooseEscapeSpeed>100</GooseEscapeSpeed>"
           "<GooseAppearCursorInSpawningFx>0.5</GooseAppearCursorInSpawningFx>"
           "<MinimumChainDisplayed>3</MinimumChainDisplayed><GameTimeInit>30</GameTimeInit>"
           "<GameTimeLimit>60</GameTimeLimit><RocketSpeed>200</RocketSpeed>"
           "<GooseRotateStartLine>10</GooseRotateStartLine><GooseQueueDistance>5</GooseQueueDistance>"
           "<FastShootingTimeOut>1</FastShootingTimeOut><ExplosiveGooseSpawnTime>1000</ExplosiveGooseSpawnTime>"
           "<ExplosiveGooseSpawnCount>1000</ExplosiveGooseSpawnCount>"
           "<NoteRanges><NoteRange MaxLevel=\"-1\"><E-String AvailableFrets=\"1 2 3 4 5 6 7 8\"/>"
           "<A-String AvailableFrets=\"1 2 3 4 5 6 7 8\"/></NoteRange></NoteRanges>"
           "<levels><level R-Probability=\"1\" N-Probability=\"1\" J-Probability=\"1\" waveInterval=\"1\" "
           "waveMaxLimit=\"2\">" + wave + wave + wave + "</level>"
           "<level R-Probability=\"1\" waveInterval=\"1\" waveMaxLimit=\"2\">"
           "<wave noteInterval=\"0.5\" noteSpeed=\"20\" noteEnterSpeed=\"30\" noteCount=\"2\"/></level></levels>"
           "<SongDynamic><DynamicLife>1</DynamicLife><DynamicLife>2</DynamicLife><DynamicLife>3</DynamicLife>"
           "<HighCombo>5</HighCombo><HighCombo>10</HighCombo><HighCombo>20</HighCombo></SongDynamic></song>";
}

// A fretboard whose fret wire k lies at y = 5 k, x = 0; the geese fly from
// x = -40 toward x = 0.
struct Board : TestWorld {
    std::unique_ptr<Game> game;
    std::vector<MinigameEntityId> geese;
    std::array<std::vector<MinigameEntityId>, 6> bolts;
    std::array<std::vector<MinigameEntityId>, 6> small, big;
    std::vector<MinigameEntityId> markers;
    MinigameEntityId gooseMarker = kNoMinigameEntity;
    explicit Board(int32_t geeseCount = 32, const std::string& config = ConfigText(),
                   int32_t smallCount = 3, int32_t guitarClass = 1, int32_t fireworks = 0,
                   bool withGooseMarker = false) {
        services.intSettings["GuitarClass"] = guitarClass;
        auto& g = *services.Find(TestWorld::game);
        g.refs[sp::kFretboardView] = services.AddEntity("FretboardView");
        if (withGooseMarker) {
            gooseMarker = services.AddEntity("GooseMarker");
            services.Find(gooseMarker)->points[sp::kDirection] = {0.0f, 0.0f, 90.0f};
            g.refs[sp::kMarker] = gooseMarker;
        }
        for (int32_t i = 0; i < fireworks; ++i) g.lists[sp::kFireworks].push_back(services.AddEntity("Firework"));
        for (int32_t i = 0; i < geeseCount; ++i) geese.push_back(services.AddEntity("TQGame_GooseEntity_Normal"));
        for (int32_t s = 0; s < 6; ++s) {
            for (int32_t b = 0; b < 6; ++b) {
                const MinigameEntityId e = services.AddEntity("Bolt");
                services.Find(e)->ints[sp::kString] = s;
                services.Find(e)->floats[sp::kScale] = 2.0f;
                bolts[size_t(s)].push_back(e);
                g.lists[sp::kBolts].push_back(e);
            }
            for (int32_t k = 0; k < smallCount + 2; ++k) {
                const MinigameEntityId e = services.AddEntity("Explosion");
                services.Find(e)->ints[sp::kKind] = k < smallCount ? 0 : 1;
                services.Find(e)->ints[sp::kString] = s;
                (k < smallCount ? small : big)[size_t(s)].push_back(e);
                g.lists[sp::kExplosions].push_back(e);
            }
            const MinigameEntityId ultra = services.AddEntity("Ultra");
            services.Find(ultra)->ints[sp::kKind] = 2;
            services.Find(ultra)->ints[sp::kString] = s;
            g.lists[sp::kExplosions].push_back(ultra);
        }
        // A bolt on a string the board does not have.
        const MinigameEntityId stray = services.AddEntity("Bolt");
        services.Find(stray)->ints[sp::kString] = 6;
        g.lists[sp::kBolts].push_back(stray);
        for (int32_t i = 0; i < 21; ++i) {
            markers.push_back(services.AddEntity("Marker"));
            g.lists[sp::kFretMarkers].push_back(markers.back());
        }
        g.floats[sp::kBasePoints] = 100.0f;
        for (const char* model : {"TQGame_JetPack", "TQGame_JetPackBig", "TQGame_ExplosiveGooseRing"})
            services.loadedModels.insert(model);
        for (int32_t k = 1; k <= 21; ++k) services.highwayFrets.push_back({0.0f, 5.0f * float(k), 3.0f});
        services.highwayStringZ = 1.0f;
        services.files[TQSuperGeeseConfigFile::GetPath(guitarClass).c_str()] = config;
        ResetSuperGeeseNoteCache();
        game = std::make_unique<Game>();
        game->InitWithEntity(TestWorld::game, 0);
        game->SetMakeSomeNoiseCover(false);
        game->EnterTitle();
        game->EnterSong();
        services.log.clear();
    }
    // Puts a flying goose on the slot at a distance into its flight.
    Game::Goose& Place(int32_t slot, int32_t string, int32_t fret, float distance,
                       int32_t state = Game::kFlying) {
        Game::Goose& goose = game->GooseRecord(slot);
        goose.state = state;
        goose.string = string;
        goose.fret = fret;
        goose.position = game->GetFretPosition(fret);
        goose.position.x = game->GetGooseLineX() + distance;
        goose.speed = goose.baseSpeed = goose.enterSpeed = 10.0f;
        goose.appearCountdown = 0.5f;
        return goose;
    }
    void Play(int32_t note) {
        services.AdvanceFrame();
        services.onsetScript.resize(services.Frame() + 1, -1);
        services.onsetScript[services.Frame()] = note;
        game->JudgeInput(0.01f);
    }
    size_t Count(const std::string& line) const { return services.CountLog(line); }
};

TEST(SuperGeeseGame, TheSceneTakesThirtyGeeseAndThePools) {
    Board board;
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(board.game->GetGoose(i).entity, board.geese[size_t(i)]);
    EXPECT_EQ(board.services.released, (std::vector<MinigameEntityId>{board.geese[30], board.geese[31]}));
    for (int32_t s = 0; s < 6; ++s) {
        EXPECT_EQ(board.game->GetBoltCount(s), 6);
        EXPECT_EQ(board.game->GetSmallCount(s), 3);
        EXPECT_NE(board.game->GetUltra(s), kNoMinigameEntity);
    }
    EXPECT_EQ(board.game->GetMarker(20), board.markers[20]);
    EXPECT_EQ(board.game->GetConfig().levels.size(), 2u);
}

TEST(SuperGeeseGame, FretPositionsAndFraming) {
    Board board;
    EXPECT_FLOAT_EQ(board.game->GetFretPosition(3).y, 17.5f);
    // Past the table: fret 20, the last that lies between two wires.
    EXPECT_FLOAT_EQ(board.game->GetFretPosition(21).y, board.game->GetFretPosition(20).y);
    EXPECT_FLOAT_EQ(board.game->GetFretPosition(-1).y, board.game->GetFretPosition(0).y);
    board.game->SetMinimumSpan(30.0f);
    board.game->FrameFrets(3, 4);
    EXPECT_FLOAT_EQ(board.game->GetTextAnchor().y, 20.0f);  // centred between them
    board.game->FrameFrets(1, 0);
    // Frets 0 and 1: the window starts at fret 0.
    EXPECT_FLOAT_EQ(board.game->GetTextAnchor().y, board.game->GetFretPosition(0).y + 15.0f);
}

TEST(SuperGeeseGame, AGooseAppearsAtOnceOnAnEmptyScreen) {
    Board board;
    board.game->SetTimeSinceSpawn(0.0f);
    board.game->UpdateGeese(0.01f, 0.01f);
    int32_t active = 0;
    for (int32_t i = 0; i < 30; ++i) active += board.game->GetGoose(i).state != Game::kFree;
    EXPECT_EQ(active, 1);
    EXPECT_EQ(board.game->GetSpawnedInWave(), 1);
    EXPECT_EQ(board.Count("spawn TQGame_JetPack"), 2u);
}

// The world's goose marker is hidden at song start and gives every new
// goose its heading; without a marker the geese keep their own.
TEST(SuperGeeseGame, TheGooseMarkerIsHiddenAndGivesNewGeeseItsHeading) {
    for (bool withMarker : {true, false}) {
        SCOPED_TRACE(withMarker ? "with a marker" : "without a marker");
        Board board(32, ConfigText(), 3, 1, 0, withMarker);
        const MinigameEntityId marker = board.gooseMarker;
        EXPECT_EQ(board.game->GetHighlight(), marker);
        if (withMarker) {
            EXPECT_FALSE(board.services.Find(marker)->visible);
        }
        board.game->SetTimeSinceSpawn(0.0f);
        board.game->UpdateGeese(0.01f, 0.01f);
        int32_t spawned = 0;
        for (int32_t i = 0; i < 30; ++i) {
            const Game::Goose& goose = board.game->GetGoose(i);
            if (goose.state == Game::kFree) continue;
            ++spawned;
            const auto& points = board.services.Find(goose.entity)->points;
            const auto heading = points.find(sp::kDirection);
            if (withMarker) {
                ASSERT_NE(heading, points.end());
                EXPECT_EQ(heading->second, (std::vector<float>{0.0f, 0.0f, 90.0f}));
            } else {
                EXPECT_EQ(heading, points.end());
            }
        }
        EXPECT_EQ(spawned, 1);
    }
}

TEST(SuperGeeseGame, AGroupStartsOnlyWithRoomOnScreenAndItsInterval) {
    // noteCount 3, waveMaxLimit 2: a new group of three while at most three
    // geese fly, once the wave interval has passed.
    std::string config = ConfigText();
    const std::string from = "noteCount=\"2\"", to = "noteCount=\"3\"";
    for (size_t at = config.find(from); at != std::string::npos; at = config.find(from)) config.replace(at, from.size(), to);
    Board board(32, config);
    for (int32_t i = 0; i < 4; ++i) board.Place(i, 0, 1 + i, 5.0f);
    board.game->SetTimeSinceSpawn(5.0f);
    board.game->SpawnGoose();
    EXPECT_EQ(board.game->GetSpawnedInWave(), 0);  // four on screen
    board.game->GooseRecord(3).state = Game::kFree;
    board.game->SetTimeSinceSpawn(0.5f);
    board.game->SpawnGoose();
    EXPECT_EQ(board.game->GetSpawnedInWave(), 0);  // the interval not yet over
    board.game->SetTimeSinceSpawn(1.0f);
    board.game->SpawnGoose();
    EXPECT_EQ(board.game->GetSpawnedInWave(), 1);
}

TEST(SuperGeeseGame, ASpawnWithEverySlotBusyWaits) {
    Board board;
    for (int32_t i = 0; i < 30; ++i) board.Place(i, 0, 1, 1.0f);
    board.game->SetTimeSinceSpawn(100.0f);
    board.game->SpawnGoose();
    EXPECT_EQ(board.game->GetSpawnedInWave(), 0);
}

TEST(SuperGeeseGame, AClashingNoteIsRepickedAndAnUnavoidableOneKept) {
    // One fret of the second string only: A-string fret 5, the pitch of
    // E-string fret 10.
    std::string config = ConfigText();
    config.replace(config.find("<E-String AvailableFrets=\"1 2 3 4 5 6 7 8\"/>"),
                   std::string("<E-String AvailableFrets=\"1 2 3 4 5 6 7 8\"/>").size(), "");
    config.replace(config.find("1 2 3 4 5 6 7 8"), std::string("1 2 3 4 5 6 7 8").size(), "5");
    Board board(32, config);
    board.Place(0, 0, 10, 5.0f);
    TQSuperGeeseNote note{5, 2, 0};
    EXPECT_TRUE(board.game->ResolveNoteClash(note));
    EXPECT_EQ(note, (TQSuperGeeseNote{5, 2, 0}));  // the only cell there is
    // The same string and fret as a goose is no clash.
    board.Place(1, 1, 5, 5.0f);
    TQSuperGeeseNote same{5, 2, 0};
    board.game->GooseRecord(0).state = Game::kFree;
    EXPECT_FALSE(board.game->ResolveNoteClash(same));
    // The spawner gives up re-picking and keeps the note.
    board.game->GooseRecord(0).state = Game::kFlying;
    board.game->GooseRecord(1).state = Game::kFree;
    board.game->SetTimeSinceSpawn(100.0f);
    board.game->SpawnGoose();
    EXPECT_EQ(board.game->GetSpawnedInWave(), 1);
}

TEST(SuperGeeseGame, ANoteHitsTheFirstMatchingGooseAndFiresItsStringsBolts) {
    Board board;
    board.Place(3, 1, 5, 10.0f);
    board.Place(7, 1, 5, 20.0f);
    board.Place(9, 0, 5, 20.0f);
    board.Play(50);  // A string fret 5
    EXPECT_EQ(board.game->GetNextBolt(1), 1);
    EXPECT_TRUE(board.game->GetBolt(1, 1).flying);
    EXPECT_EQ(board.game->GetBolt(1, 1).targetFret, 5);
    EXPECT_EQ(board.game->GetNextBolt(0), 0);
    EXPECT_EQ(board.Count("sound Play_supergoose_laser"), 1u);
    // The bolts of a string go 1, 2, 3, 4, 5, 0, 1.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 6; ++i) {
        board.Play(50);
        order.push_back(board.game->GetNextBolt(1));
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 5, 0, 1}));
    // A note no goose asks for is a miss.
    board.services.log.clear();
    board.Play(62);
    EXPECT_EQ(board.Count("sound Play_supergeese_wronginput"), 1u);
    EXPECT_EQ(board.game->GetMissesInRow(), 1);
    // No note: nothing.
    board.services.log.clear();
    board.Play(-1);
    EXPECT_EQ(board.Count("sound Play_supergeese_wronginput"), 0u);
}

size_t Vibratos(const Board& board) {
    return size_t(std::count_if(board.services.log.begin(), board.services.log.end(),
                                [](const std::string& line) { return line.rfind("string vibrato", 0) == 0; }));
}

TEST(SuperGeeseGame, AShotShakesItsStringAtTheGoosesFretAndAnOpenStringAtFretOne) {
    const struct {
        int32_t fret, note;
        const char* vibrato;
    } cases[] = {{5, 50, "string vibrato 1 5 5"}, {0, 45, "string vibrato 1 1 1"}, {12, 57, "string vibrato 1 12 12"}};
    for (const auto& c : cases) {
        Board board;
        board.Place(3, 1, c.fret, 10.0f);
        board.Play(c.note);
        EXPECT_EQ(board.Count(c.vibrato), 1u) << "fret " << c.fret;
        EXPECT_EQ(Vibratos(board), 1u) << "fret " << c.fret;
    }
    // A miss shakes nothing.
    Board board;
    board.Place(3, 1, 5, 10.0f);
    board.Play(62);
    EXPECT_EQ(Vibratos(board), 0u);
}

TEST(SuperGeeseGame, TheFretboardViewsSphereIsCulledOnTheTitleAndDrawnFromTheIntro) {
    Board board;
    board.game->EnterTitle();
    EXPECT_EQ(board.Count("node FretboardView Sphere01 culled"), 1u);
    EXPECT_EQ(board.Count("node FretboardView Sphere01 drawn"), 0u);
    board.game->EnterIntro();
    EXPECT_EQ(board.Count("node FretboardView Sphere01 drawn"), 1u);
}

TEST(SuperGeeseGame, TheBackgroundsFadeStopsAtTheEndOfAGameAndAfterCoverPlay) {
    {
        Board board;
        board.game->ResetPresentation();
        EXPECT_EQ(board.Count("background boards fade stopped"), 1u);
    }
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover);
        Board board;
        board.game->SetMakeSomeNoiseCover(cover);
        board.services.log.clear();
        board.game->ExitSong();
        EXPECT_EQ(board.Count("background boards fade stopped"), cover ? 1u : 0u);
    }
}

TEST(SuperGeeseGame, ClearingThePlayfieldPutsTheStringsToRest) {
    Board board;
    board.game->ClearPlayfield();
    EXPECT_EQ(board.Count("string effects reset"), 1u);
}

TEST(SuperGeeseGame, CheatKeysHitOrMiss) {
    Board board;
    board.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    board.game->ReadPlaybackSettings();
    board.Place(4, 2, 7, 10.0f);
    board.services.keysDown = {0x4F};
    board.services.keysWereDown.clear();
    board.Play(-1);
    EXPECT_TRUE(board.game->GetBolt(2, 1).flying);
    board.services.keysDown = {0x50};
    board.services.keysWereDown.clear();
    board.services.log.clear();
    board.Play(-1);
    EXPECT_EQ(board.Count("sound Play_supergeese_wronginput"), 1u);
    EXPECT_FALSE(board.game->GetBolt(2, 2).flying);
}

TEST(SuperGeeseGame, ABoltKillsTheNearestGooseOfItsStringAndFret) {
    Board board;
    board.Place(2, 1, 5, 10.0f);
    board.Place(5, 1, 5, 30.0f);  // nearer the player
    board.Play(50);
    for (int32_t i = 0; i < 20 && board.game->GetGoose(5).state != Game::kFree; ++i)
        board.game->UpdateLaserBolts(0.05f);
    EXPECT_EQ(board.game->GetGoose(5).state, Game::kFree);
    EXPECT_EQ(board.game->GetGoose(2).state, Game::kFlying);
    EXPECT_EQ(board.game->GetKillsInWave(), 1);
    EXPECT_GT(board.game->GetScore(), 0);
    EXPECT_FALSE(board.game->GetBolt(1, 1).flying);
    EXPECT_EQ(board.Count("sound Play_supergeese_explosion_small"), 1u);
}

TEST(SuperGeeseGame, ABoltFliesPastAnEscapingGoose) {
    Board board;
    board.Place(2, 1, 5, 10.0f, Game::kEscaping);
    board.Place(3, 1, 5, 10.0f);
    board.Play(50);  // the flying goose is hit, the bolt aims at the nearest
    board.game->GooseRecord(3).state = Game::kFree;
    for (int32_t i = 0; i < 100 && board.game->GetBolt(1, 1).flying; ++i) board.game->UpdateLaserBolts(0.05f);
    EXPECT_FALSE(board.game->GetBolt(1, 1).flying);
    EXPECT_EQ(board.game->GetGoose(2).state, Game::kEscaping);
    EXPECT_EQ(board.game->GetKillsInWave(), 0);
}

TEST(SuperGeeseGame, TheEighteenthKillOfThreeWavesLevelsUpWithABigExplosion) {
    Board board;
    for (int32_t kill = 1; kill <= 18; ++kill) {
        board.Place(0, 0, 3, 10.0f);
        board.services.log.clear();
        board.Play(43);
        for (int32_t i = 0; i < 20 && board.game->GetGoose(0).state != Game::kFree; ++i)
            board.game->UpdateLaserBolts(0.05f);
        ASSERT_EQ(board.game->GetGoose(0).state, Game::kFree) << kill;
        EXPECT_EQ(board.game->GetLevel(), kill < 18 ? 1 : 2) << kill;
    }
    EXPECT_EQ(board.Count("hud displayLevel \"LEVEL 2\""), 1u);
    EXPECT_EQ(board.Count("sound play_geese_time_extended"), 1u);
    EXPECT_EQ(board.Count("sound Play_supdergeese_explosion_big"), 1u);
    EXPECT_EQ(board.Count("sound play_geese_good_normal"), 0u);  // no hit message
    EXPECT_EQ(board.Count("hud displayBonusLife \"+1\""), 0u);  // six lives already
    EXPECT_FALSE(board.game->IsLevelUpPending());
    EXPECT_FLOAT_EQ(board.game->GetSpeedFactor(), 2.0f);
    EXPECT_FLOAT_EQ(board.game->GetEnterFactor(), 3.0f);
    EXPECT_DOUBLE_EQ(board.game->GetPointsMultiplier(), 1.5);
}

TEST(SuperGeeseGame, ALevelUpGivesALifeBackBelowSix) {
    Board board;
    board.game->SetLives(5);
    board.game->SetLevelUpPending(true);
    board.game->ApplyLevelUp();
    EXPECT_EQ(board.game->GetLives(), 6);
    EXPECT_EQ(board.Count("hud playLifeHeart [\"gain\", \"6\"]"), 1u);
    EXPECT_EQ(board.Count("hud displayBonusLife \"+1\""), 1u);
}

TEST(SuperGeeseGame, TheSpeedFactorsNeverDivideByLessThanOne) {
    Board board(32, ConfigText("noteSpeed=\"0\" noteEnterSpeed=\"0\""));
    board.game->ApplyLevelUp();  // still level 1: its own speeds over 1
    EXPECT_FLOAT_EQ(board.game->GetSpeedFactor(), 0.0f);
    EXPECT_FLOAT_EQ(board.game->GetEnterFactor(), 0.0f);
}

TEST(SuperGeeseGame, TheExplosiveGooseDetonatesTheOthers) {
    Board board;
    Game::Goose& bomb = board.Place(0, 0, 3, 10.0f);
    bomb.explosive = true;
    board.Place(1, 2, 7, 12.0f);
    board.Place(2, 3, 8, 12.0f, Game::kAppearing);
    board.Place(3, 4, 9, 12.0f, Game::kEscaping);
    board.Play(43);
    for (int32_t i = 0; i < 20 && board.game->GetGoose(0).state != Game::kFree; ++i)
        board.game->UpdateLaserBolts(0.05f);
    EXPECT_FLOAT_EQ(board.game->GetDetonationTimer(), 0.3f);
    EXPECT_EQ(board.Count("sound Play_Supergeese_ultra_explo"), 1u);
    board.game->DetonateExplosiveGoose(0.2f);
    EXPECT_EQ(board.game->GetGoose(1).state, Game::kFlying);
    board.game->DetonateExplosiveGoose(0.2f);
    EXPECT_EQ(board.game->GetGoose(1).state, Game::kFree);
    EXPECT_EQ(board.game->GetGoose(2).state, Game::kFree);
    EXPECT_EQ(board.game->GetGoose(3).state, Game::kEscaping);
    EXPECT_EQ(board.game->GetKillsInWave(), 3);
}

TEST(SuperGeeseGame, ExplosionsCycleTheirPoolAndTellTheirDistance) {
    Board board;
    // Three small ones on the string: entities 1, 2, 0, 1.
    for (int32_t i = 0; i < 4; ++i) board.game->PlayExplosion({board.game->GetGooseLineX(), 0.0f, 0.0f}, 2);
    EXPECT_EQ(board.services.Find(board.small[2][0])->animationRestarts, 1);
    EXPECT_EQ(board.services.Find(board.small[2][1])->animationRestarts, 2);
    EXPECT_EQ(board.services.Find(board.small[2][2])->animationRestarts, 1);
    EXPECT_EQ(board.Count("rtpc Supergeese_ExplosionDistance 0.000"), 4u);
    board.game->PlayExplosion({board.game->GetGooseLineX() + 40.0f, 0.0f, 0.0f}, 2);
    EXPECT_EQ(board.Count("rtpc Supergeese_ExplosionDistance 100.000"), 1u);
    // A pending level-up takes the big pool and its sound.
    board.game->SetLevelUpPending(true);
    board.game->PlayExplosion({0.0f, 0.0f, 0.0f}, 2);
    EXPECT_EQ(board.services.Find(board.big[2][0])->animationRestarts, 1);
    EXPECT_EQ(board.Count("sound Play_supdergeese_explosion_big"), 1u);
}

TEST(SuperGeeseGame, DynamicsAndTheShakeWithoutACamera) {
    TQSuperGeeseConfig config;
    config.DynamicLife = {1, 2, 3};
    config.HighCombo = {5, 10, 20};
    EXPECT_FLOAT_EQ(supergeese::MusicDynamics(1, 50, config), 1.5f);
    EXPECT_FLOAT_EQ(supergeese::MusicDynamics(3, 50, config), 3.5f);
    EXPECT_FLOAT_EQ(supergeese::MusicDynamics(6, 4, config), 4.5f);
    EXPECT_FLOAT_EQ(supergeese::MusicDynamics(6, 20, config), 7.0f);
    Board board;
    board.game->ShakeCamera();
    EXPECT_EQ(board.Count("sound Play_Supergoose_bump"), 1u);
    EXPECT_EQ(board.services.Find(board.overlay)->animationRestarts, 1);
}

TEST(SuperGeeseGame, KillPointsAndComboSounds) {
    struct Case {
        float distance;
        float base;
        int32_t streak;
        double multiplier;
        int32_t points;
    };
    const Case cases[] = {{0.0f, 100.0f, 0, 1.0, 100},  {40.0f, 100.0f, 0, 1.0, 90},
                          {40.0f, 100.0f, 1, 1.5, 270}, {500.0f, 100.0f, 0, 1.0, -25},
                          {0.0f, 1.0e9f, 9, 1.0e9, 999999999}};
    for (const Case& c : cases)
        EXPECT_EQ(supergeese::KillPoints(c.distance, c.base, c.streak, c.multiplier), c.points) << c.distance;
    EXPECT_EQ(supergeese::ComboSoundNumber(3, 3), 0);
    EXPECT_EQ(supergeese::ComboSoundNumber(38, 3), 35);
    EXPECT_EQ(supergeese::ComboSoundNumber(90, 3), 35);
    Board board;
    // A goose past any reach scores a negative number: shown, not taken.
    Game::Goose& far = board.Place(0, 0, 1, 500.0f);
    board.game->SetScore(50);
    board.game->AwardKillPoints(far);
    EXPECT_EQ(board.game->GetScore(), 50);
    board.game->SetScore(999999999);
    board.game->AwardKillPoints(board.Place(1, 0, 1, 0.0f));
    EXPECT_EQ(board.game->GetScore(), 999999999);
    board.services.log.clear();
    board.game->PlayComboVoiceOver(3);
    EXPECT_EQ(board.Count("sound Play_SD_combo_0"), 1u);
}

TEST(SuperGeeseGame, HitMessagesSkipLevelTenAndFifteenToTwentyFour) {
    for (int32_t level : {10, 15, 20, 24}) EXPECT_EQ(supergeese::HitMessageKind(level), -1) << level;
    EXPECT_EQ(supergeese::HitMessageKind(9), 3);
    EXPECT_EQ(supergeese::HitMessageKind(11), 4);
    EXPECT_EQ(supergeese::HitMessageKind(25), 5);
    EXPECT_EQ(supergeese::MissMessageKind(3, 5), 9);
    EXPECT_EQ(supergeese::MissMessageKind(4, 5), 11);
    EXPECT_EQ(supergeese::MissMessageKind(4, 4), 10);
}

// Flies every goose on screen until the game has no lives or the frames
// run out; answers the frames flown.
int32_t FlyOut(Board& board, int32_t frames) {
    int32_t frame = 0;
    for (; frame < frames && board.game->GetLives() > 0; ++frame) board.game->UpdateGeese(0.05f, 0.05f);
    return frame;
}

TEST(SuperGeeseGame, SixEscapedGeeseEndTheGame) {
    Board board;
    FlyOut(board, 20000);
    EXPECT_EQ(board.game->GetLives(), 0);
    for (int32_t life = 1; life <= 6; ++life)
        EXPECT_EQ(board.Count("hud playLifeHeart [\"lost\", \"" + std::to_string(life) + "\"]"), 1u) << life;
    for (const char* voice : {"PE_VO_11051", "PE_VO_11052", "PE_VO_11053", "PE_VO_11054"})
        EXPECT_EQ(board.Count(std::string("sound ") + voice), 1u) << voice;
    EXPECT_EQ(board.game->UpdateSong(0.01f), 0);
    EXPECT_EQ(board.Count("sound Play_Geese_timeup"), 1u);
}

TEST(SuperGeeseGame, AWaitingGooseLightsOneBigJetPackAndTheResetGivesItBack) {
    Board board;
    board.Place(0, 0, 3, 41.0f);
    for (int32_t i = 0; i < 80 && board.game->GetGoose(0).state == Game::kFlying; ++i)
        board.game->UpdateGeese(0.02f, 0.02f);
    EXPECT_EQ(board.game->GetGoose(0).state, Game::kEscaping);
    EXPECT_EQ(board.Count("spawn TQGame_JetPackBig"), 1u);
    EXPECT_EQ(board.Count("sound Play_supergoose_blast"), 1u);
    board.game->ResetGooseSlot(board.game->GooseRecord(0));
    EXPECT_EQ(board.Count("despawn TQGame_JetPackBig"), 1u);
    EXPECT_EQ(board.game->GetGoose(0).bigJetPack, kNoMinigameEntity);
}

TEST(SuperGeeseGame, JetPacksHangUnderTheGoosesRocketsOrRideWithItWithoutThem) {
    for (const bool rockets : {true, false}) {
        SCOPED_TRACE(rockets);
        Board board;
        const MinigameEntityId gooseEntity = board.game->GetGoose(0).entity;
        if (rockets) board.services.Find(gooseEntity)->nodes = {{"Rocket_01", {0, 0, 0}}, {"Rocket_02", {0, 0, 0}}};
        board.Place(0, 0, 3, 20.0f);
        board.game->AttachJetPacks(0);
        const Game::Goose& goose = board.game->GetGoose(0);
        const size_t hung = rockets ? 1u : 0u;
        EXPECT_EQ(board.Count("attach TQGame_JetPack to TQGame_GooseEntity_Normal Rocket_01"), hung);
        EXPECT_EQ(board.Count("attach TQGame_JetPack to TQGame_GooseEntity_Normal Rocket_02"), hung);
        EXPECT_EQ(goose.jetPackAttached[0], rockets);
        EXPECT_EQ(goose.jetPackAttached[1], rockets);
        // A frame of flight: the hung packs stay at their node's origin, the
        // others are where the goose is.
        board.game->UpdateGoose(0, 0, 0.02f, 0.02f);
        for (MinigameEntityId pack : goose.jetPacks) {
            const std::vector<float>& at = board.services.Find(pack)->points[minigame_property::kPosition];
            ASSERT_EQ(at.size(), 3u);
            EXPECT_FLOAT_EQ(at[0], rockets ? 0.0f : goose.position.x);
            EXPECT_FLOAT_EQ(at[1], rockets ? 0.0f : goose.position.y);
        }
        // The reset takes them down before they go back to the pool.
        board.game->ResetGooseSlot(board.game->GooseRecord(0));
        EXPECT_EQ(board.Count("detach TQGame_JetPack from TQGame_GooseEntity_Normal Rocket_01"), hung);
        EXPECT_EQ(board.Count("detach TQGame_JetPack from TQGame_GooseEntity_Normal Rocket_02"), hung);
        EXPECT_EQ(board.Count("despawn TQGame_JetPack"), 2u);
        EXPECT_FALSE(board.game->GetGoose(0).jetPackAttached[0]);
    }
}

TEST(SuperGeeseGame, NamesPauseAndResume) {
    {
        Board guitar;
        EXPECT_STREQ(guitar.game->GetGameTypeName(), "Minigame_SuperGeeseEXP");
        EXPECT_STREQ(guitar.game->GetScoreKey(), "MinigameSuperGeeseEXP");
        guitar.game->Pause();
        EXPECT_EQ(guitar.Count("sound Stop_SD_bonus_pass"), 1u);
        EXPECT_EQ(guitar.Count("sound Pause_Supergeese"), 1u);
        guitar.services.log.clear();
        guitar.game->Resume();
        EXPECT_EQ(guitar.Count("sound Resume_Supergeese"), 1u);
        EXPECT_EQ(guitar.Count("sound Play_SD_bonus_pass"), 0u);  // no explosive goose waits
    }
    Board bass(32, ConfigText(), 3, 2);
    EXPECT_STREQ(bass.game->GetGameTypeName(), "MinigameBassSuperGeeseEXP");
    EXPECT_STREQ(bass.game->GetScoreKey(), "MinigameBassSuperGeeseEXP");
    EXPECT_EQ(bass.game->GetConfig().levels.size(), 2u);  // its own file
}

TEST(SuperGeeseGame, TheHintIsTheNearestGoosesNote) {
    Board board;
    EXPECT_EQ(board.game->GetPlayHint(), -1);
    board.Place(0, 0, 3, 10.0f);
    board.Place(1, 1, 2, 25.0f, Game::kAppearing);
    board.Place(2, 2, 2, 39.0f, Game::kEscaping);
    EXPECT_EQ(board.game->GetPlayHint(), 47);
}

TEST(SuperGeeseGame, TheSongStartsItsMusicWithTheBeatAndTheBeatPulses) {
    Board board;
    board.game->EnterSong();
    EXPECT_EQ(board.Count("sound Play_Supergeese with callbacks 0x100"), 1u);
    EXPECT_EQ(board.Count("hud playLifeHeart [\"normal\", \"6\"]"), 1u);
    const int32_t before = board.game->GetBackgroundPulses();
    // The callback the posting left, called as the sound engine's thread would.
    ASSERT_NE(board.services.markerCallback, nullptr);
    board.services.markerCallback(4);  // a marker is no beat
    EXPECT_FALSE(Game::IsBeatFlagged());
    board.services.markerCallback(Game::kBeatNotification);
    EXPECT_TRUE(Game::IsBeatFlagged());
    board.game->UpdateSong(0.01f);
    EXPECT_EQ(board.game->GetBackgroundPulses(), before + 1);
    EXPECT_EQ(board.Count("background boards pulse"), 1u);
    EXPECT_FALSE(Game::IsBeatFlagged());
    // No beat, no pulse.
    board.game->UpdateSong(0.01f);
    EXPECT_EQ(board.Count("background boards pulse"), 1u);
    EXPECT_FLOAT_EQ(board.game->GetTimeLeft(), 30.0f);
}

TEST(SuperGeeseGame, TheEndShowRunsWithOneFireworkOrNone) {
    for (int32_t fireworks : {0, 1, 3}) {
        Board board(32, ConfigText(), 3, 1, fireworks);
        EXPECT_EQ(board.game->GetFireworkCount(), fireworks);
        board.game->EnterGameOver();
        EXPECT_FLOAT_EQ(board.game->GetEndTimer(), 9.6f);
        int32_t frames = 0;
        while (board.game->UpdateGameOver(0.1f) == 1 && frames < 200) ++frames;
        // No new high score: the table 8 s before the end, then 2 s more.
        EXPECT_NEAR(frames, 36, 2) << fireworks;
        // The music stops and the background fades out once, at 9 s.
        EXPECT_EQ(board.Count("background boards fade out"), 1u);
        EXPECT_EQ(board.Count("hud showScoreTable \"Minigame Geese|quack|Score: 0|quack|HighScore: false|quack\""), 1u);
    }
}

TEST(SuperGeeseGame, TheExplosiveGoosesLoopPlaysUntilItIsShotOrGone) {
    std::string config = ConfigText();
    const std::string from = "<ExplosiveGooseSpawnCount>1000</ExplosiveGooseSpawnCount>";
    config.replace(config.find(from), from.size(), "<ExplosiveGooseSpawnCount>0</ExplosiveGooseSpawnCount>");
    Board board(32, config);
    board.game->SpawnGoose();
    EXPECT_TRUE(board.game->GetGoose(1).explosive);
    EXPECT_NE(board.game->GetGoose(1).ring, kNoMinigameEntity);
    EXPECT_EQ(board.Count("sound Play_SD_bonus_pass"), 1u);
    EXPECT_FALSE(board.game->IsExplosiveAvailable());
    // A pause stops the loop; the resume plays it again while the goose waits.
    board.game->Pause();
    EXPECT_EQ(board.Count("sound Stop_SD_bonus_pass"), 1u);
    board.game->Resume();
    EXPECT_EQ(board.Count("sound Play_SD_bonus_pass"), 2u);
    // The next goose is no explosive one while this one flies.
    board.game->SetTimeSinceSpawn(100.0f);
    board.game->SpawnGoose();
    EXPECT_FALSE(board.game->GetGoose(2).explosive);
}

TEST(SuperGeeseGame, AResumeAfterTheExitPostsNothing) {
    Board board;
    board.game->Pause();
    board.game->HandleNamedCommand("ExitGameConfirmed", 0);
    ASSERT_TRUE(board.game->IsExiting());
    board.services.log.clear();
    board.game->Resume();
    EXPECT_EQ(board.Count("sound Resume_Supergeese"), 0u);
    EXPECT_EQ(board.Count("hud ResumeScoreBar \"\""), 0u);
    EXPECT_EQ(board.Count("world texts running"), 1u);
}

TEST(SuperGeeseGame, TheResumeCountsThreeSecondsWithTheirVoices) {
    Board board;
    board.services.frameTime = 0.125f;
    board.game->UpdateResumeCountDown(true);
    for (int32_t i = 0; i < 31; ++i) EXPECT_TRUE(board.game->UpdateResumeCountDown(false)) << i;
    for (const char* voice : {"PE_VO_10004", "PE_VO_10005", "PE_VO_10006"})
        EXPECT_EQ(board.Count(std::string("sound ") + voice), 1u) << voice;
    EXPECT_EQ(board.Count("world text 1"), 1u);
}

TEST(SuperGeeseGame, CoverPlayGoesBackToTheTitleAfterItsBoards) {
    Board board;
    auto& g = *board.services.Find(board.TestWorld::game);
    g.floats[0xD03406B1] = 1.0f;  // the boards after 1 s
    g.floats[0x2F3CB022] = 1.0f;  // the title 1 s later
    board.game->ReadPlaybackSettings();
    board.game->SetMakeSomeNoiseCover(true);
    board.game->EnterSong();
    uint16_t result = 1;
    int32_t frames = 0;
    for (; frames < 100 && result == 1; ++frames) result = board.game->UpdateSong(0.05f);
    EXPECT_EQ(result, 3);
    EXPECT_NEAR(frames, 41, 1);
    EXPECT_TRUE(board.game->AreLeaderboardsShown());
}

TEST(SuperGeeseGame, AScorePastTheBestTellsTheHudOfTheNewRecord) {
    Board board;
    board.game->ChangeState(kMinigamePlay, false);
    board.services.log.clear();
    board.game->SetScore(100);
    board.game->UpdateFrameHud();
    EXPECT_EQ(board.Count("hud newHiScore \"0\""), 1u);
    board.game->SetNewHighScore(true);
    board.game->SetScore(200);
    board.game->UpdateFrameHud();
    EXPECT_EQ(board.Count("hud newHiScore \"0\""), 1u);
}

TEST(SuperGeeseGame, PassingTheTopScorePopsANewHighScoreTextOnceAndNothingWithoutTexts) {
    for (const bool withTexts : {true, false}) {
        SCOPED_TRACE(withTexts);
        Board board;
        board.game->SetMessageTables(
            withTexts ? TQMinigameMessageTable{{"NewHighScoreCondition1", {"Sky high!"}}} : TQMinigameMessageTable{},
            {});
        board.game->SetLoadedTable({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        board.game->ChangeState(kMinigamePlay, false);
        board.services.log.clear();
        const auto pops = [&board] {
            return std::count_if(board.services.log.begin(), board.services.log.end(),
                                 [](const std::string& line) { return line.rfind("hud PopMsg ", 0) == 0; });
        };
        const long expected[3] = {0, withTexts ? 1 : 0, withTexts ? 1 : 0};
        const int32_t scores[3] = {55, 101, 250};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(scores[i]);
            board.game->SetScore(scores[i]);
            board.game->UpdateFrameHud();
            EXPECT_EQ(pops(), expected[i]);
        }
        EXPECT_EQ(board.Count("hud PopMsg \"Sky high!\""), withTexts ? 1u : 0u);
    }
}

}  // namespace sggame_test

// The chord shooter game on the recording services: a good player clears
// chords and rises in level, a wrong one is bitten to death; the gun, the
// graveyard and the zombies through the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperGame.h"
#include "game/minigames/tests/MinigameTestGames.h"
#include "tov/Math/Random.h"

namespace {

namespace cp = chordshooter_property;
using chordshooter::ChordTapper_Wave;

constexpr const char* kFile =
    "<ChordTapper><GameConfig><GameTime>600</GameTime><PlayerHP>6</PlayerHP>"
    "<SocreMultiplier>1</SocreMultiplier><SucceedTime>1</SucceedTime><FailureTime>1</FailureTime>"
    "<WaitingTime>1</WaitingTime><BaseScore>10</BaseScore>"
    "<MaxComboForSpeedAdjustment>100</MaxComboForSpeedAdjustment>"
    "<LowestZombieWalkingTime>1</LowestZombieWalkingTime>"
    "<SustainSucceedFrameCount>2</SustainSucceedFrameCount>"
    "<SustainFailFrameCount>5</SustainFailFrameCount><ChordsWaitingTime>0.5</ChordsWaitingTime>"
    "<ZombieStateMaxDelay>0.2</ZombieStateMaxDelay>"
    "<ChordNameCenterUIShowDelayTime>0.1</ChordNameCenterUIShowDelayTime>"
    "<ChordNameCenterUIFlyDelayTime>0.2</ChordNameCenterUIFlyDelayTime>"
    "<ChordNameBoxUIShowDelayTime>0.2</ChordNameBoxUIShowDelayTime>"
    "<MoundRiseDelayTime>0.3</MoundRiseDelayTime>"
    "<ZombieClimbOutDelayTime>0.2</ZombieClimbOutDelayTime>"
    "<ZombieEscapeDistancePercentage>0.2</ZombieEscapeDistancePercentage>"
    "<HardCoreTimeForEachChord>0.5</HardCoreTimeForEachChord>"
    "<HardCoreLevelUpCount>3</HardCoreLevelUpCount>"
    "<HitAndDieAnimProbHigh>0.5</HitAndDieAnimProbHigh>"
    "<HitAndDieAnimProbMedium>0.3</HitAndDieAnimProbMedium>"
    "<HitAndDieAnimProbLow>0.2</HitAndDieAnimProbLow>"
    "<DangerFlashingTime>1</DangerFlashingTime></GameConfig>"
    "<PlayerRatings>"
    "<PlayerRating rating=\"RatingExcellent\" explode=\"0.7\" fallback=\"0.2\" fallforward=\"0.1\"/>"
    "<PlayerRating rating=\"RatingOk\" explode=\"0\" fallback=\"0.5\" fallforward=\"0.5\"/>"
    "</PlayerRatings>"
    "<HitOnScreenPoints><Point id=\"1\" weight=\"1\" x=\"0.25\" y=\"0.5\" angle=\"30\"/>"
    "<Point id=\"2\" weight=\"1\" x=\"0.75\" y=\"0.5\" angle=\"-30\"/></HitOnScreenPoints>"
    "<Chords>"
    "<Chord name=\"C\"><Notes fret0=\"-1\" fret1=\"3\" fret2=\"2\" fret3=\"0\" fret4=\"1\" "
    "fret5=\"0\"/></Chord>"
    "<Chord name=\"Em\"><Notes fret0=\"0\" fret1=\"2\" fret2=\"2\" fret3=\"0\" fret4=\"0\" "
    "fret5=\"0\"/></Chord>"
    "</Chords><Levels>"
    "<Level level=\"1\" spawntime=\"4\" movetime=\"2\" hinttime=\"-1\" damage=\"2\" "
    "waverequired=\"1\" fakeburntime=\"0.2\" availablefrets=\"1-5\">"
    "<LChords><LChord name=\"C\" weight=\"1\"/><LChord name=\"Em\" weight=\"1\"/></LChords></Level>"
    "<Level level=\"2\" spawntime=\"4\" movetime=\"2\" hinttime=\"-1\" damage=\"2\" "
    "waverequired=\"2\" fakeburntime=\"0.2\" availablefrets=\"1-5\">"
    "<LChords><LChord name=\"C\" weight=\"1\"/><LChord name=\"Em\" weight=\"1\"/></LChords></Level>"
    "</Levels></ChordTapper>";

constexpr const char* kModels[] = {
    "TQGame_ChordTapper_Zombie", "TQGame_ChordTapper_ZombieSpawnFX",
    "TQGame_ChordTapper_HitEffect", "TQGame_ChordTapper_HitEffectLv2",
    "TQGame_ChordTapper_HitEffectLv3", "TQGame_ChordTapper_Mound", "TQGame_ChordTapper_MoundFX",
    "TQGame_ChordTapper_ZombieExplode", "TQGame_ChordTapper_ZombieExplodeFX",
    "TQGame_ChordTapper_BG_Lane", "TQGame_ChordTapper_BG_Stair", "TQGame_ChordTapper_Background",
    "TQGame_ChordTapper_OpenStrLine", "TQGame_ChordTapper_GunFireFX",
    "TQGame_ChordTapper_GunFireFXLv2", "TQGame_ChordTapper_GunFireFXLv3",
    "TQGame_ChordTapper_GunDADAFX", "TQGame_ChordTapper_GunDADAFXLv2",
    "TQGame_ChordTapper_GunDADAFXLv3", "TQGame_ChordTapper_AmmoShellFX"};

struct ChordGame : TestWorld {
    std::unique_ptr<TQMinigame_ChordTapper> game;
    MinigameEntityId reference = kNoMinigameEntity;
    MinigameEntityId gunEntity = kNoMinigameEntity;
    MinigameEntityId gun = kNoMinigameEntity;
    std::vector<MinigameEntityId> stones;
    std::array<MinigameEntityId, 3> lamps{};

    MinigameEntityId camera = kNoMinigameEntity;

    explicit ChordGame(bool withCamera = false, bool leftHanded = false, bool highlights = false) {
        tov::SRand(7);
        services.playerOptions["LeftHandGuitar"] = leftHanded;
        if (highlights) {
            // Frets 0..20 named; 20 holds no texture.
            for (int32_t fret = 0; fret <= 20; ++fret) {
                const MinigameEntityId highlight = services.AddEntity("Highlight");
                services.Find(highlight)->ints[cp::kHighlightIndex] = fret;
                services.Find(highlight)->strings[cp::kHighlightAsset] =
                    "TQGame_ChordTapper_Highlight_" + std::to_string(fret);
                services.Find(TestWorld::game)->lists[cp::kHighlights].push_back(highlight);
            }
        }
        if (withCamera) {
            camera = services.AddEntity("Camera");
            services.Find(camera)->points[minigame_property::kPosition] = {8.0f, 0.0f, 150.0f};
            services.Find(TestWorld::game)->refs[minigame_property::kSceneCamera] = camera;
        }
        services.frameTime = 0.05f;
        for (const char* model : kModels) services.loadedModels.insert(model);
        services.files[ChordTapperConfigPath().c_str()] = kFile;
        auto& g = *services.Find(TestWorld::game);
        reference = services.AddEntity("Reference");
        services.Find(reference)->points[minigame_property::kPosition] = {0.0f, 0.0f, 0.0f};
        services.Find(reference)->floats[cp::kScale] = 0.05f;
        g.refs[cp::kReference] = reference;
        gunEntity = services.AddEntity("GunGroup");
        gun = services.AddEntity("Gun");
        services.Find(gun)->nodes = {{"Burrel", {100.0f, 10.0f, 5.0f}},
                                     {"Lid", {100.0f, 10.0f, 8.0f}},
                                     {"Burrel01", {100.0f, -10.0f, 5.0f}},
                                     {"Lid01", {100.0f, -10.0f, 8.0f}}};
        services.Find(gunEntity)->lists[cp::kGuns] = {gun};
        g.refs[cp::kGun] = gunEntity;
        for (int32_t fret = 1; fret <= 20; ++fret) {
            const MinigameEntityId stone = services.AddEntity("TQGame_ChordTapper_BG_GraveStone");
            services.Find(stone)->ints[cp::kStoneFret] = fret;
            if (highlights)
                services.Find(stone)->nodeTextures[std::to_string(fret)] =
                    "stone" + std::to_string(fret);
            stones.push_back(stone);
        }
        for (size_t i = 0; i < 3; ++i) {
            lamps[i] = services.AddEntity("Lamp");
            g.refs[cp::kLifeLamps[i]] = lamps[i];
        }
        game = std::make_unique<TQMinigame_ChordTapper>();
        game->InitWithEntity(TestWorld::game, 0);
        game->EnterLoadingGame();
        game->ExitPrepare();
        game->SetMakeSomeNoiseCover(false);
        game->EnterIntro();
        game->UpdateIntro(0.05f);
        game->EnterSong();
    }

    // One play frame with the player's sound: the hinted chord (good), the
    // same a fret higher (wrong) or nothing.
    enum class Player { kGood, kWrong, kSilent };
    uint16_t Frame(Player player) {
        std::vector<int32_t> notes = game->GetPlayHint();
        services.levelScript = {notes.empty() || player == Player::kSilent ? 0.0f : 100.0f};
        std::set<int32_t> heard;
        for (int32_t note : notes) heard.insert(player == Player::kWrong ? note + 1 : note);
        services.notesScript = {heard};
        const uint16_t answer = game->UpdateSong(0.05f);
        game->UpdateFrameHud();
        services.AdvanceFrame();
        return answer;
    }
    // Frames until the play ends (answer 0) or the limit.
    int32_t Play(Player player, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i)
            if (Frame(player) == 0) return i;
        return -1;
    }
    size_t Lines(const std::string& start) const {
        return size_t(std::count_if(services.log.begin(), services.log.end(), [&](const std::string& line) {
            return line.compare(0, start.size(), start) == 0;
        }));
    }
};

TEST(ChordTapperGame, AGoodPlayerClearsChordsScoresAndRisesInLevel) {
    ChordGame world;
    EXPECT_EQ(world.Play(ChordGame::Player::kGood, 1200), -1);  // life never runs out
    EXPECT_GT(world.game->GetScore(), 0);
    EXPECT_GE(world.game->GetLevel(), 2);
    EXPECT_GT(world.Lines("hud setChordName "), 0u);
    EXPECT_GT(world.Lines("hud setChordMapDotLight "), 0u);
    EXPECT_EQ(world.Lines("hud setLifeProgress "), 0u);
    EXPECT_GT(world.Lines("hud setAndPlayLevel "), 0u);
    // The count-down ran once, then the chords were spoken.
    EXPECT_EQ(world.Lines("sound PE_VO_16000"), 1u);
    EXPECT_GT(world.Lines("sound Play_VO_"), 0u);
    // The gun fired and the zombies were hit.
    EXPECT_GT(world.Lines("sound Play_Zarororo_gunshot"), 0u);
    EXPECT_GT(world.Lines("sound Play_ow"), 0u);
    const auto& played = world.services.Find(world.gun)->sequencesPlayed;
    EXPECT_NE(std::find(played.begin(), played.end(), "MachineGun_Rise_01"), played.end());
    EXPECT_NE(std::find(played.begin(), played.end(), "MachineGun_Fire_01"), played.end());
}

TEST(ChordTapperGame, AWrongPlayerIsBittenToDeathWithoutScoring) {
    ChordGame world;
    const int32_t ended = world.Play(ChordGame::Player::kWrong, 4000);
    ASSERT_GE(ended, 0);
    EXPECT_TRUE(world.game->IsGameOver());
    EXPECT_EQ(world.game->GetPlayPhase(), TQMinigame_ChordTapper::kLost);
    EXPECT_EQ(world.game->GetScore(), 0);
    EXPECT_EQ(world.game->GetLevel(), 1);
    // The life fell in steps to 0 with the warning on the way.
    std::vector<std::string> progress;
    for (const std::string& line : world.services.log)
        if (line.rfind("hud setLifeProgress ", 0) == 0) progress.push_back(line);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "hud setLifeProgress [\"100\", \"66\"]");
    EXPECT_NE(progress.back().find("\"0\"]"), std::string::npos) << progress.back();
    EXPECT_EQ(world.Lines("hud setLifeWarning \"true\""), 1u);
    EXPECT_EQ(world.Lines("sound Play_Zarororo_fail"), 1u);
    EXPECT_EQ(world.Lines("sound PE_VO_16005"), 1u);
    // Wrong chords make the gun miss.
    EXPECT_GT(world.Lines("sound Play_Zarororo_gunshot"), 0u);
    EXPECT_EQ(world.Lines("sound Play_ow"), 0u);
}

TEST(ChordTapperGame, TheFrontWaveRisesOnTheChordsFrettedNotesAndWalksToTheCar) {
    ChordGame world;
    for (int32_t i = 0; i < 200 && world.game->FrontWave().State() != ChordTapper_Wave::kWalk; ++i)
        world.Frame(ChordGame::Player::kSilent);
    ChordTapper_Wave& wave = world.game->FrontWave();
    ASSERT_EQ(wave.State(), ChordTapper_Wave::kWalk);
    const ChordTapper_ChordRef& chord = world.game->GetCurrentChord();
    ASSERT_NE(chord, nullptr);
    int32_t fretted = 0;
    for (const ChordTapper_Note& note : chord->notes) fretted += note.fret > 0 ? 1 : 0;
    EXPECT_EQ(wave.Raised(), fretted);
    // Each zombie was shown with its string's eye colour and walks towards
    // the gun point's x.
    const float gunX = world.game->GetBackground().Grid().GunPoint().x;
    for (const chordshooter::ChordTapper_Zombie* zombie : wave.Active()) {
        SCOPED_TRACE(zombie->String());
        auto* body = world.services.Find(zombie->Body());
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->visible);
        EXPECT_LT(zombie->Position().x, gunX);
        EXPECT_EQ(zombie->WalkTarget().x, gunX);
    }
    // The background shows the chord while its wave walks.
    EXPECT_TRUE(world.game->GetBackground().ChordShown());
    EXPECT_GT(world.Lines("hud setChordMapFret "), 0u);
}

TEST(ChordTapperGame, TheGunsEffectsStandAtItsBarrelAndLidNodes) {
    ChordGame world;
    const chordshooter::ChordTapper_MachineGun& gun = world.game->GetGun();
    EXPECT_EQ(gun.GunCount(), 1u);
    // The first barrel's fire effect: the node's position 45 lower in y.
    bool found = false;
    for (const std::string& line : world.services.log) found = found || line == "spawn TQGame_ChordTapper_GunFireFX";
    EXPECT_TRUE(found);
    const std::vector<MinigameEntityId> fire = world.services.FindEntitiesByModel("TQGame_ChordTapper_GunFireFX");
    ASSERT_EQ(fire.size(), 2u);
    EXPECT_EQ(world.services.Find(fire[0])->points[minigame_property::kPosition],
              (std::vector<float>{100.0f, -35.0f, 5.0f}));
    EXPECT_EQ(world.services.Find(fire[1])->points[minigame_property::kPosition],
              (std::vector<float>{100.0f, -55.0f, 5.0f}));
}

TEST(ChordTapperGame, AGunWithoutItsSceneEndsTheListAndTheGunsStayAsTheyWere) {
    TestWorld world;
    const MinigameEntityId group = world.services.AddEntity("GunGroup");
    const MinigameEntityId bare = world.services.AddEntity("Gun");
    world.services.Find(group)->lists[cp::kGuns] = {bare};
    chordshooter::ChordTapper_MachineGun gun(world.services, group);
    EXPECT_EQ(gun.GunCount(), 0u);
    gun.RaiseGun();
    gun.Fire(1);
    gun.Fire(2);  // a repeated state: nothing
    EXPECT_EQ(world.services.CountLog("sound Play_Zarororo_gunshot"), 1u);
    EXPECT_EQ(gun.StopFiring(), 3);
    EXPECT_EQ(gun.State(), 2);
}

// Each scored zombie's points rise on the screen where it stood, 25 above
// it: the points add up to the score, the places are on the screen and a
// chord shot's scale is 1. Without a camera nothing can be placed.
TEST(ChordTapperGame, EachScoredZombiesPointsShowWhereItStood) {
    ChordGame world(true);
    world.services.screenSpan = 400.0f;
    world.Play(ChordGame::Player::kGood, 600);
    ASSERT_GT(world.game->GetScore(), 0);
    int64_t total = 0;
    size_t shown = 0;
    for (const std::string& line : world.services.log) {
        if (line.rfind("hud setDynamicInfo ", 0) != 0) continue;
        SCOPED_TRACE(line);
        int points = 0;
        float x = 0.0f, y = 0.0f, scale = 0.0f;
        ASSERT_EQ(std::sscanf(line.c_str(), "hud setDynamicInfo [\"%d\", \"%f\", \"%f\", \"%f\"]", &points, &x,
                              &y, &scale),
                  4);
        EXPECT_GT(points, 0);
        EXPECT_EQ(points % 10, 0);  // count x base score x level
        EXPECT_GT(x, 0.0f);
        EXPECT_LT(x, 1.0f);
        EXPECT_GT(y, 0.0f);
        EXPECT_LT(y, 1.0f);
        EXPECT_TRUE(scale == 1.0f || scale == 0.7f);
        total += points;
        ++shown;
    }
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(total, world.game->GetScore());

    ChordGame blind;
    blind.Play(ChordGame::Player::kGood, 600);
    EXPECT_GT(blind.game->GetScore(), 0);
    EXPECT_EQ(blind.Lines("hud setDynamicInfo "), 0u);
}

// The recording camera's projection: straight below it is the middle, the
// span's edge is the screen's, a point above the camera has no place.
TEST(ChordTapperGame, TheRecordingCameraProjectsOntoItsScreen) {
    TestWorld world;
    const MinigameEntityId camera = world.services.AddEntity("Camera");
    world.services.Find(camera)->points[minigame_property::kPosition] = {10.0f, 20.0f, 100.0f};
    world.services.screenSpan = 50.0f;
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(world.services.ProjectToScreen(camera, 10.0f, 20.0f, 0.0f, x, y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    ASSERT_TRUE(world.services.ProjectToScreen(camera, 35.0f, -5.0f, 0.0f, x, y));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FALSE(world.services.ProjectToScreen(camera, 10.0f, 20.0f, 100.0f, x, y));
    EXPECT_FALSE(world.services.ProjectToScreen(world.game, 0.0f, 0.0f, 0.0f, x, y));
}

// A zombie that bumped the car fades: its eyes and body parts blend, their
// alpha falls from 1 towards 0, and once it climbs out again it is drawn in
// full colour without blending. Its eyes' shader starts undissolved.
TEST(ChordTapperGame, ABumpedZombieFadesOutAndClimbsOutInFullColour) {
    using chordshooter::ChordTapper_Zombie;
    ChordGame world;
    bool faded = false;
    std::set<const ChordTapper_Zombie*> fadedZombies;
    for (int32_t i = 0; i < 4000 && !faded; ++i) {
        if (world.Frame(ChordGame::Player::kWrong) == 0) break;
        for (const ChordTapper_Zombie* zombie : world.game->FrontWave().Active()) {
            auto& body = *world.services.Find(zombie->Body());
            if (zombie->State() == ChordTapper_Zombie::kFading) {
                SCOPED_TRACE(i);
                for (const char* node : {"eye01", "eye02", "ChordTapper_Zombie:0", "ChordTapper_Zombie:1"}) {
                    EXPECT_TRUE(body.nodeBlending[node]) << node;
                    EXPECT_GE(body.nodeColours[node][3], 0.0f) << node;
                    EXPECT_LE(body.nodeColours[node][3], 1.0f) << node;
                }
                faded = faded || body.nodeColours["eye01"][3] < 1.0f;
                fadedZombies.insert(zombie);
            }
            EXPECT_EQ(body.nodeFloats["eye01"]["disappearRatio"], 0.0f);
        }
    }
    EXPECT_TRUE(faded);
    // The faded zombie's next climb, on its own.
    if (!fadedZombies.empty()) {
        auto* zombie = const_cast<ChordTapper_Zombie*>(*fadedZombies.begin());
        zombie->SetZombieState(ChordTapper_Zombie::kClimbing);
        auto& body = *world.services.Find(zombie->Body());
        for (const char* node : {"eye01", "eye02", "ChordTapper_Zombie:0", "ChordTapper_Zombie:1"}) {
            EXPECT_FALSE(body.nodeBlending[node]) << node;
            EXPECT_EQ(body.nodeColours[node][3], 1.0f) << node;
        }
    }
}

// Each eye trails a ribbon in its string's colour: started as its zombie
// shows, stepped every frame while it walks, stopped while hidden, given
// back with the zombie.
TEST(ChordTapperGame, EyeTrailsFollowTheirZombiesInTheirStringsColour) {
    ChordGame world;
    for (int32_t i = 0; i < 200 && world.game->FrontWave().State() != ChordTapper_Wave::kWalk; ++i)
        world.Frame(ChordGame::Player::kSilent);
    ASSERT_EQ(world.game->FrontWave().State(), ChordTapper_Wave::kWalk);
    for (int32_t i = 0; i < 5; ++i) world.Frame(ChordGame::Player::kSilent);
    std::set<MinigameEntityId> walking;
    for (const chordshooter::ChordTapper_Zombie* zombie : world.game->FrontWave().Active()) {
        SCOPED_TRACE(zombie->String());
        walking.insert(zombie->Body());
        auto& body = *world.services.Find(zombie->Body());
        const chordshooter::StringColour c = chordshooter::ZombieColourOfString(zombie->String());
        for (const char* eye : {"eye01", "eye02"}) {
            SCOPED_TRACE(eye);
            ASSERT_EQ(body.nodeTrails.count(eye), 1u);
            const auto& trail = body.nodeTrails[eye];
            EXPECT_TRUE(trail.running);
            EXPECT_GE(trail.restarts, 1);
            EXPECT_GE(trail.steps, 5);
            EXPECT_EQ(trail.colour, (std::array<float, 4>{c.r, c.g, c.b, 1.0f}));
        }
    }
    ASSERT_FALSE(walking.empty());
    // The zombies not raised keep theirs stopped.
    size_t hidden = 0;
    for (MinigameEntityId body : world.services.FindEntitiesByModel("TQGame_ChordTapper_Zombie")) {
        if (walking.count(body) != 0) continue;
        auto& record = *world.services.Find(body);
        for (const char* eye : {"eye01", "eye02"}) EXPECT_FALSE(record.nodeTrails[eye].running) << eye;
        ++hidden;
    }
    EXPECT_GT(hidden, 0u);
    EXPECT_EQ(world.game->UnloadSong(), kGameStepDone);
    const auto zombies = size_t(std::count(world.services.log.begin(), world.services.log.end(),
                                           std::string("spawn TQGame_ChordTapper_Zombie")));
    EXPECT_GT(zombies, 0u);
    EXPECT_EQ(world.Lines("trail released eye01"), zombies);
    EXPECT_EQ(world.Lines("trail released eye02"), zombies);
}

// The wave sends its bodies' moves and eye-trail steps in one call each:
// every walking body is still where its zombie is, every frame, and each
// eye's trail is stepped once a frame.
TEST(ChordTapperGame, WalkingBodiesReachThePortEveryFrameAndEachTrailStepsOnce) {
    ChordGame world;
    for (int32_t i = 0; i < 200 && world.game->FrontWave().State() != ChordTapper_Wave::kWalk; ++i)
        world.Frame(ChordGame::Player::kSilent);
    ASSERT_EQ(world.game->FrontWave().State(), ChordTapper_Wave::kWalk);
    std::map<MinigameEntityId, int32_t> steps;
    for (const chordshooter::ChordTapper_Zombie* zombie : world.game->FrontWave().Active())
        steps[zombie->Body()] = world.services.Find(zombie->Body())->nodeTrails["eye01"].steps;
    ASSERT_FALSE(steps.empty());
    for (int32_t frame = 0; frame < 3; ++frame) {
        world.Frame(ChordGame::Player::kSilent);
        for (const chordshooter::ChordTapper_Zombie* zombie : world.game->FrontWave().Active()) {
            SCOPED_TRACE(zombie->String());
            if (zombie->State() != chordshooter::ChordTapper_Zombie::kWalking) continue;
            auto& body = *world.services.Find(zombie->Body());
            const chordshooter::GridVector& at = zombie->Position();
            EXPECT_EQ(body.points[minigame_property::kPosition], (std::vector<float>{at.x, at.y, at.z}));
            EXPECT_EQ(body.nodeTrails["eye01"].steps, steps[zombie->Body()] + frame + 1);
            EXPECT_EQ(body.nodeTrails["eye02"].steps, body.nodeTrails["eye01"].steps);
        }
    }
}

// With developer play on, keys stand in for the chord once the front wave
// walks: F10 held past its first frame sounds the chord, F12 held a single
// shot, the key's own first frame nothing; off, the keys do nothing.
TEST(ChordTapperGame, DeveloperKeysStandInForTheChord) {
    using namespace chordshooter;
    const struct {
        bool on;
        int32_t key;
        int32_t first, held;
    } cases[] = {{true, 0x79, kInputNothing, kInputChord},
                 {true, 0x7B, kInputNothing, kInputSingleShot},
                 {false, 0x79, kInputNothing, kInputNothing},
                 {false, 0x7B, kInputNothing, kInputNothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        SCOPED_TRACE(c.on);
        ChordGame world;
        world.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = c.on;
        for (int32_t i = 0; i < 200 && world.game->GetPlayHint().empty(); ++i)
            world.Frame(ChordGame::Player::kSilent);
        ASSERT_FALSE(world.game->GetPlayHint().empty());
        world.services.keysDown = {c.key};
        world.Frame(ChordGame::Player::kSilent);
        EXPECT_EQ(world.game->GetInputResult(), c.first);
        world.services.keysWereDown = {c.key};
        world.Frame(ChordGame::Player::kSilent);
        EXPECT_EQ(world.game->GetInputResult(), c.held);
    }
}

// Every zombie's explosion carries the float its shaders read, 0 from the
// zombie's making.
TEST(ChordTapperGame, EachZombiesExplosionHasItsHealthRatio) {
    ChordGame world;
    const std::vector<MinigameEntityId> explosions =
        world.services.FindEntitiesByModel("TQGame_ChordTapper_ZombieExplode");
    ASSERT_FALSE(explosions.empty());
    for (MinigameEntityId explosion : explosions) {
        auto& floats = world.services.Find(explosion)->nodeFloats["NONE"];
        ASSERT_EQ(floats.count("healthRatio"), 1u);
        EXPECT_EQ(floats["healthRatio"], 0.0f);
    }
}

// The hit effects and the explosion stay behind while hidden; each stands
// where its zombie is (the hit effects 30 above) the frame it shows.
TEST(ChordTapperGame, HitEffectsAndExplosionsShowWhereTheirZombieStands) {
    ChordGame world;
    auto& services = world.services;
    const std::vector<MinigameEntityId> bodies = services.FindEntitiesByModel("TQGame_ChordTapper_Zombie");
    struct Follower {
        const char* model;
        float lift;
    };
    const Follower followers[] = {{"TQGame_ChordTapper_HitEffect", 30.0f},
                                  {"TQGame_ChordTapper_HitEffectLv2", 30.0f},
                                  {"TQGame_ChordTapper_HitEffectLv3", 30.0f},
                                  {"TQGame_ChordTapper_ZombieExplode", 0.0f}};
    std::map<MinigameEntityId, bool> wasVisible;
    size_t checked = 0;
    for (int32_t frame = 0; frame < 1200; ++frame) {
        world.Frame(frame % 3 == 2 ? ChordGame::Player::kSilent : ChordGame::Player::kGood);
        for (const Follower& follower : followers) {
            const std::vector<MinigameEntityId> entities = services.FindEntitiesByModel(follower.model);
            ASSERT_EQ(entities.size(), bodies.size());
            for (size_t i = 0; i < entities.size(); ++i) {
                const auto* record = services.Find(entities[i]);
                const bool shows = record->visible && !wasVisible[entities[i]];
                wasVisible[entities[i]] = record->visible;
                if (!shows || frame == 0) continue;
                SCOPED_TRACE(std::string(follower.model) + " of zombie " + std::to_string(i));
                const auto at = record->points.find(minigame_property::kPosition);
                const auto body = services.Find(bodies[i])->points.find(minigame_property::kPosition);
                ASSERT_NE(at, record->points.end());
                ASSERT_EQ(at->second.size(), 3u);
                EXPECT_FLOAT_EQ(at->second[0], body->second[0]);
                EXPECT_FLOAT_EQ(at->second[1], body->second[1]);
                EXPECT_FLOAT_EQ(at->second[2], body->second[2] + follower.lift);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// A zombie under fire staggers on with its hit effect shown: a shown
// effect moves with the body every frame (the walk carries the effects
// along only while one of them shows).
TEST(ChordTapperGame, AShownHitEffectMovesWithItsStaggeringZombie) {
    using chordshooter::ChordTapper_Zombie;
    ChordGame world;
    auto& services = world.services;
    services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    for (int32_t i = 0; i < 200 && world.game->GetPlayHint().empty(); ++i) world.Frame(ChordGame::Player::kSilent);
    ASSERT_FALSE(world.game->GetPlayHint().empty());
    // F12 held: single shots at the front wave.
    services.keysDown = {0x7B};
    services.keysWereDown = {0x7B};
    const std::vector<MinigameEntityId> bodies = services.FindEntitiesByModel("TQGame_ChordTapper_Zombie");
    std::vector<std::vector<MinigameEntityId>> effects;
    for (const char* model :
         {"TQGame_ChordTapper_HitEffect", "TQGame_ChordTapper_HitEffectLv2", "TQGame_ChordTapper_HitEffectLv3"})
        effects.push_back(services.FindEntitiesByModel(model));
    // The body's x when its effect was first seen, and the frames it had
    // moved on from there with the effect shown.
    std::map<MinigameEntityId, float> shownAt;
    size_t movedWithEffect = 0;
    for (int32_t frame = 0; frame < 80; ++frame) {
        world.Frame(ChordGame::Player::kSilent);
        for (const ChordTapper_Zombie* zombie : world.game->FrontWave().Active()) {
            const size_t i = size_t(std::find(bodies.begin(), bodies.end(), zombie->Body()) - bodies.begin());
            ASSERT_LT(i, bodies.size());
            const chordshooter::GridVector& at = zombie->Position();
            for (const std::vector<MinigameEntityId>& level : effects) {
                auto& effect = *services.Find(level[i]);
                if (!effect.visible) continue;
                SCOPED_TRACE("frame " + std::to_string(frame) + ", state " + std::to_string(zombie->State()));
                EXPECT_EQ(effect.points[minigame_property::kPosition], (std::vector<float>{at.x, at.y, at.z + 30.0f}));
                const auto first = shownAt.emplace(zombie->Body(), at.x).first;
                if (first->second != at.x) ++movedWithEffect;
            }
        }
    }
    EXPECT_FALSE(shownAt.empty());
    EXPECT_GT(movedWithEffect, 0u);
}

// The title's animation ends by itself: when its sequence has played its
// length the title is skipped to its end as by a key, once; a title whose
// sequence has no length waits for a key.
TEST(ChordTapperGame, TheTitleEndsWhenItsSequenceHasPlayed) {
    for (const float length : {1.0f, -1.0f}) {
        SCOPED_TRACE(length);
        ChordGame world;
        const MinigameEntityId title = world.services.AddEntity("Title");
        world.services.Find(title)->namedSequenceLengths["ChordTapper_Title"] = length;
        world.services.Find(world.TestWorld::game)->refs[cp::kTitle] = title;
        world.services.Find(world.TestWorld::game)->floats[0x10798FC8] = 30.0f;  // the title's idle time
        TQMinigame_ChordTapper game;
        game.InitWithEntity(world.TestWorld::game, 0);
        game.EnterLoadingGame();
        world.services.Find(world.movie)->bools[minigame_property::kTitleReady] = false;
        game.EnterTitle();
        const size_t before = world.Lines("hud skipTitleScreen");
        int32_t frames = 0;
        for (; frames < 100 && world.Lines("hud skipTitleScreen") == before; ++frames) game.UpdateTitle(0.05f);
        if (length > 0.0f) {
            EXPECT_EQ(frames, 20);
            const auto& played = world.services.Find(title)->sequencesPlayed;
            EXPECT_EQ(played.back(), "ChordTapper_Title_End");
            for (int32_t i = 0; i < 40; ++i) game.UpdateTitle(0.05f);
            EXPECT_EQ(world.Lines("hud skipTitleScreen"), before + 1);
        } else {
            EXPECT_EQ(frames, 100);
        }
    }
}

// The program deletes its game after the session's entities are gone:
// unloading gives back every entity the game spawned, and the game's
// destruction then asks the services for nothing.
TEST(ChordTapperGame, UnloadingGivesBackEverySpawnedEntityAndTheDeletionAsksNothing) {
    ChordGame world;
    world.Play(ChordGame::Player::kGood, 200);
    EXPECT_EQ(world.game->UnloadSong(), kGameStepDone);
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        EXPECT_GT(world.Lines(std::string("spawn ") + model), 0u);
        EXPECT_EQ(world.Lines(std::string("despawn ") + model), world.Lines(std::string("spawn ") + model));
        EXPECT_TRUE(world.services.FindEntitiesByModel(model).empty());
    }
    const size_t lines = world.services.log.size();
    world.game.reset();
    EXPECT_EQ(world.services.log.size(), lines);
}

// The bodies and eyes of the zombies and the stones' numbers are drawn in
// their "SelectedColor" through the colourise material: the bodies white,
// the eyes in their string's colour.
TEST(ChordTapperGame, ZombiesAndStonesAreDrawnInTheirSelectedColour) {
    ChordGame world;
    for (int32_t i = 0; i < 200 && world.game->FrontWave().State() != ChordTapper_Wave::kWalk; ++i)
        world.Frame(ChordGame::Player::kSilent);
    ASSERT_EQ(world.game->FrontWave().State(), ChordTapper_Wave::kWalk);
    for (const chordshooter::ChordTapper_Zombie* zombie : world.game->FrontWave().Active()) {
        SCOPED_TRACE(zombie->String());
        auto* body = world.services.Find(zombie->Body());
        ASSERT_NE(body, nullptr);
        const chordshooter::StringColour c = chordshooter::ZombieColourOfString(zombie->String());
        for (const char* node : {"eye01", "eye02", "ChordTapper_Zombie:0", "ChordTapper_Zombie:1"}) {
            SCOPED_TRACE(node);
            EXPECT_EQ(body->nodeMaterials[node], "TQColorizeMaterial");
            const bool eye = node[0] == 'e';
            EXPECT_EQ(body->nodeColours[node],
                      (std::array<float, 4>{eye ? c.r : 1.0f, eye ? c.g : 1.0f, eye ? c.b : 1.0f, 1.0f}));
        }
    }
    for (MinigameEntityId stone : world.stones) {
        const auto& record = *world.services.Find(stone);
        const std::string number = std::to_string(record.ints.at(cp::kStoneFret));
        SCOPED_TRACE(number);
        EXPECT_EQ(record.nodeMaterials.at(number), "TQColorizeMaterial");
    }
}

TEST(ChordTapperGame, TheProfilesHandMirrorsTheGraveyardAndTheChordMap) {
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left);
        ChordGame world(false, left);
        EXPECT_EQ(world.Lines(left ? "hud setLefthandChordMap \"true\""
                                   : "hud setLefthandChordMap \"false\""),
                  1u);
        EXPECT_FLOAT_EQ(world.game->GetBackground().Grid().StoneColumn(), left ? 5.7f : -0.7f);
    }
}

// The centre name leaves after its fly delay and drifts into the box in
// 0.5 s; its own life ends the flight, so the box's showing expires only
// the centre text.
TEST(ChordTapperGame, TheChordsNameFliesFromTheCentreIntoItsBoxInHalfASecond) {
    ChordGame world;
    auto flying = [&]() -> const MinigameWorldText* {
        for (const MinigameWorldText& text : world.services.worldTexts)
            if (text.drift != std::array<float, 3>{}) return &text;
        return nullptr;
    };
    for (int32_t i = 0; i < 200 && flying() == nullptr; ++i)
        world.Frame(ChordGame::Player::kSilent);
    const MinigameWorldText* flight = flying();
    ASSERT_NE(flight, nullptr);
    ASSERT_GE(world.services.worldTexts.size(), 2u);
    const size_t flightIndex = size_t(flight - world.services.worldTexts.data());
    const MinigameWorldText& centre = world.services.worldTexts[flightIndex - 1];
    const MinigameWorldText copy = *flight;
    EXPECT_EQ(std::string(copy.text.c_str()), centre.text.c_str());
    EXPECT_EQ(copy.position, centre.position);
    EXPECT_FLOAT_EQ(copy.life, kNameFlightSeconds);
    EXPECT_FLOAT_EQ(centre.life, 10.0f);
    // The centre text went as the flight began.
    ASSERT_FALSE(world.services.expiredTexts.empty());
    EXPECT_EQ(world.services.expiredTexts.back(), int32_t((flightIndex - 1) % 64));
    // Where the drift ends after the flight: the box, over the car's side.
    const chordshooter::GridVector box = world.game->GetBackground().Grid().GridPoint(
        6.5f, ChordHandPosition(*world.game->GetCurrentChord()));
    EXPECT_NEAR(copy.position[0] + copy.drift[0] * kNameFlightSeconds, box.x, 1e-3f);
    EXPECT_NEAR(copy.position[1] + copy.drift[1] * kNameFlightSeconds, box.y, 1e-3f);
    EXPECT_NEAR(copy.position[2] + copy.drift[2] * kNameFlightSeconds, box.z + 60.0f, 1e-3f);
    // Half a second on, nothing expires the flight's slot.
    const size_t expired = world.services.expiredTexts.size();
    for (int32_t i = 0; i < 12; ++i) world.Frame(ChordGame::Player::kSilent);
    for (size_t i = expired; i < world.services.expiredTexts.size(); ++i)
        EXPECT_NE(world.services.expiredTexts[i], int32_t(flightIndex % 64));
}

TEST(ChordTapperGame, LitGraveStonesWearTheirFretsHighlightAndTheirOwnTextureOnceCleared) {
    ChordGame world(false, false, true);
    auto& s = world.services;
    // Frets 0..19 are asked for, each on a category of its own.
    ASSERT_EQ(s.locateRequests.size(), 20u);
    EXPECT_EQ(s.locateRequests.front(), "TQGame_ChordTapper_Highlight_0");
    EXPECT_EQ(s.locateRequests.back(), "TQGame_ChordTapper_Highlight_19");
    std::vector<uint64_t> categories;
    for (const auto& [category, receivers] : s.subscribers)
        if (!receivers.empty()) categories.push_back(category);
    ASSERT_EQ(categories.size(), 20u);
    // Answers without files, or on another category, load nothing.
    s.Deliver(categories.front(), {});
    s.Deliver(categories.back() + 100, {"Textures/lit.dds"});
    EXPECT_EQ(s.keptTextures.count(chordshooter::ChordTapper_Background::HighlightKey(0)), 0u);
    s.files["Textures/lit.dds"] = "image";
    for (uint64_t category : categories) s.Deliver(category, {"Textures/lit.dds"});
    for (int32_t index : {0, 7, 19})
        EXPECT_TRUE(world.game->GetBackground().HasHighlightTexture(index));
    EXPECT_FALSE(world.game->GetBackground().HasHighlightTexture(20));

    auto texture = [&](int32_t fret) {
        return s.Find(world.stones[size_t(fret - 1)])->nodeTextures[std::to_string(fret)];
    };
    for (int32_t i = 0; i < 400 && !world.game->GetBackground().ChordShown(); ++i)
        world.Frame(ChordGame::Player::kGood);
    ASSERT_TRUE(world.game->GetBackground().ChordShown());
    std::vector<int32_t> all;
    for (int32_t fret = 1; fret <= 20; ++fret) all.push_back(fret);
    ASSERT_NE(world.game->GetCurrentChord(), nullptr);
    const std::vector<int32_t> window =
        chordshooter::LightsOfChord(*world.game->GetCurrentChord(), all).litStones;
    ASSERT_FALSE(window.empty());
    for (int32_t fret = 1; fret <= 20; ++fret) {
        SCOPED_TRACE(fret);
        const bool lit = fret < 20 && std::find(window.begin(), window.end(), fret) != window.end();
        EXPECT_EQ(texture(fret),
                  lit ? std::string("Textures/lit.dds") : "stone" + std::to_string(fret));
    }
    for (int32_t i = 0; i < 400 && world.game->GetBackground().ChordShown(); ++i)
        world.Frame(ChordGame::Player::kGood);
    ASSERT_FALSE(world.game->GetBackground().ChordShown());
    for (int32_t fret = 1; fret <= 20; ++fret)
        EXPECT_EQ(texture(fret), "stone" + std::to_string(fret));
}

// The 3D letters follow the centre name: made for every chord at set-up,
// the asked chord bound and shown with it, flown away as it leaves, the
// flash stepped each play frame, and given back when the game unloads.
TEST(ChordTapperGame, TheChordsLettersAreBoundShownFlownAwayAndGivenBack) {
    ChordGame world;
    EXPECT_EQ(world.Lines("chord name load C Em"), 1u);
    for (int32_t i = 0; i < 200 && world.Lines("chord name fly away") == 0; ++i)
        world.Frame(ChordGame::Player::kSilent);
    std::vector<std::string> calls;
    for (const std::string& line : world.services.log)
        if (line.compare(0, 11, "chord name ") == 0 && line != "chord name finish")
            calls.push_back(line);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1],
              "chord name bind " + std::string(world.game->GetCurrentChord()->name.c_str()));
    EXPECT_EQ(calls[2], "chord name show");
    EXPECT_EQ(calls[3], "chord name fly away");
    EXPECT_GT(world.services.chordNameSteps, 0.0f);
    world.game->UnloadSong();
    EXPECT_EQ(world.Lines("chord name release"), 1u);
}

TEST(ChordTapperGame, ScoreKeysAndTypeNamesFollowTheInstrument) {
    TestWorld world;
    TQMinigame_ChordTapper guitar;
    EXPECT_STREQ(guitar.GetScoreKey(), "MinigameChordTapper");
    EXPECT_STREQ(guitar.GetGameTypeName(), "Minigame_ChordTapper");
}

}  // namespace

// A wave of the chord shooter's zombies on the recording services, frame by
// frame: what a walking zombie still does besides walking (its mound's
// count-down, a pending state, the run's sound, the jump at the car), and
// two waves walking side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"
#include "game/minigames/chordshooter/ChordTapperWave.h"
#include "game/minigames/chordshooter/ChordTapperZombieRules.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

using chordshooter::ChordTapper_Wave;
using chordshooter::ChordTapper_Zombie;

constexpr float kFrame = 1.0f / 60.0f;

// One level of one chord of three fretted notes; the walk's time and the
// mound's standing time (hint time, 100 or more: until the zombie jumps)
// vary.
std::string File(float moveTime, float hintTime) {
    return "<ChordTapper><GameConfig><GameTime>600</GameTime><PlayerHP>6</PlayerHP>"
           "<SocreMultiplier>1</SocreMultiplier><SucceedTime>1</SucceedTime><FailureTime>1</FailureTime>"
           "<WaitingTime>1</WaitingTime><BaseScore>10</BaseScore>"
           "<MaxComboForSpeedAdjustment>0</MaxComboForSpeedAdjustment>"
           "<LowestZombieWalkingTime>0.1</LowestZombieWalkingTime>"
           "<SustainSucceedFrameCount>2</SustainSucceedFrameCount>"
           "<SustainFailFrameCount>5</SustainFailFrameCount><ChordsWaitingTime>0.5</ChordsWaitingTime>"
           "<ZombieStateMaxDelay>0.1</ZombieStateMaxDelay>"
           "<ChordNameCenterUIShowDelayTime>0.1</ChordNameCenterUIShowDelayTime>"
           "<ChordNameCenterUIFlyDelayTime>0.2</ChordNameCenterUIFlyDelayTime>"
           "<ChordNameBoxUIShowDelayTime>0.2</ChordNameBoxUIShowDelayTime>"
           "<MoundRiseDelayTime>0.3</MoundRiseDelayTime>"
           "<ZombieClimbOutDelayTime>0.1</ZombieClimbOutDelayTime>"
           "<ZombieEscapeDistancePercentage>0.2</ZombieEscapeDistancePercentage>"
           "<HardCoreTimeForEachChord>0.5</HardCoreTimeForEachChord>"
           "<HardCoreLevelUpCount>3</HardCoreLevelUpCount>"
           "<HitAndDieAnimProbHigh>0.5</HitAndDieAnimProbHigh>"
           "<HitAndDieAnimProbMedium>0.3</HitAndDieAnimProbMedium>"
           "<HitAndDieAnimProbLow>0.2</HitAndDieAnimProbLow>"
           "<DangerFlashingTime>1</DangerFlashingTime></GameConfig>"
           "<PlayerRatings>"
           "<PlayerRating rating=\"RatingOk\" explode=\"0\" fallback=\"0.5\" fallforward=\"0.5\"/>"
           "</PlayerRatings>"
           "<HitOnScreenPoints><Point id=\"1\" weight=\"1\" x=\"0.5\" y=\"0.5\" angle=\"0\"/></HitOnScreenPoints>"
           "<Chords><Chord name=\"Three\"><Notes fret0=\"-1\" fret1=\"3\" fret2=\"2\" fret3=\"0\" "
           "fret4=\"1\" fret5=\"0\"/></Chord></Chords><Levels>"
           "<Level level=\"1\" spawntime=\"4\" movetime=\"" +
           std::to_string(moveTime) + "\" hinttime=\"" + std::to_string(hintTime) +
           "\" damage=\"1\" waverequired=\"2\" fakeburntime=\"0.2\" availablefrets=\"1-5\">"
           "<LChords><LChord name=\"Three\" weight=\"1\"/></LChords></Level>"
           "</Levels></ChordTapper>";
}

constexpr const char* kModels[] = {
    "TQGame_ChordTapper_Zombie",       "TQGame_ChordTapper_ZombieSpawnFX",
    "TQGame_ChordTapper_HitEffect",    "TQGame_ChordTapper_HitEffectLv2",
    "TQGame_ChordTapper_HitEffectLv3", "TQGame_ChordTapper_Mound",
    "TQGame_ChordTapper_MoundFX",      "TQGame_ChordTapper_ZombieExplode",
    "TQGame_ChordTapper_ZombieExplodeFX"};

struct WaveWorld {
    RecordingMinigameServices services;
    std::unique_ptr<ChordTapper_Config> config;
    ChordTapper_ChordRef chord;
    // Big enough for a short walk to be a run (faster than 150 a second).
    chordshooter::ChordTapperGrid grid{{0.0f, 0.0f, 0.0f}, 0.2f, false, false};
    std::unique_ptr<chordshooter::ChordTapper_JumpTargets> targets;

    WaveWorld(float moveTime, float hintTime) {
        tov::SRand(5);
        services.frameTime = kFrame;
        services.sequenceSeconds = 0.25f;
        for (const char* model : kModels) services.loadedModels.insert(model);
        services.files[ChordTapperConfigPath().c_str()] = File(moveTime, hintTime);
        SetMinigameServices(&services);
        config = std::make_unique<ChordTapper_Config>(ChordTapperConfigPath());
        EXPECT_TRUE(config->Read(services));
        chord = FindChord(*config, "Three");
        targets = std::make_unique<chordshooter::ChordTapper_JumpTargets>(*config);
    }
    ~WaveWorld() { SetMinigameServices(nullptr); }

    std::unique_ptr<ChordTapper_Wave> Wave() {
        auto wave = std::make_unique<ChordTapper_Wave>();
        wave->BuildPool(services, *config, grid, *targets);
        wave->Setup(chord);
        wave->SetState(ChordTapper_Wave::kRise);
        return wave;
    }
    // Frames until every zombie of the wave walks (false: they never did).
    static bool WalkAll(ChordTapper_Wave& wave) {
        for (int32_t i = 0; i < 600; ++i) {
            const auto& active = wave.Active();
            if (!active.empty() && std::all_of(active.begin(), active.end(), [](const ChordTapper_Zombie* z) {
                    return z->State() == ChordTapper_Zombie::kWalking;
                }))
                return true;
            wave.Update(kFrame);
        }
        return false;
    }
    chordshooter::GridVector BodyPlace(const ChordTapper_Zombie& zombie) {
        const auto& at = services.Find(zombie.Body())->points[minigame_property::kPosition];
        return {at[0], at[1], at[2]};
    }
    size_t Lines(const std::string& line) const { return size_t(std::count(services.log.begin(), services.log.end(), line)); }
};

}  // namespace

TEST(ChordTapperWave, AWalkersMoundStandsItsHintTimeThenShrinks) {
    // Standing 0.5 s: the mound shrinks while its zombie walks (6 s).
    WaveWorld world(6.0f, 0.5f);
    auto wave = world.Wave();
    ASSERT_TRUE(WaveWorld::WalkAll(*wave));
    ASSERT_EQ(wave->Raised(), 3);
    int32_t shrunkWhileWalking = 0;
    for (int32_t i = 0; i < 60; ++i) {
        wave->Update(kFrame);
        for (const ChordTapper_Zombie* zombie : wave->Active())
            if (zombie->State() == ChordTapper_Zombie::kWalking && zombie->MoundState() == 0) ++shrunkWhileWalking;
    }
    EXPECT_GT(shrunkWhileWalking, 0);
    for (const ChordTapper_Zombie* zombie : wave->Active()) EXPECT_EQ(zombie->MoundState(), 0);
    // A mound of a long hint time stands until its zombie jumps.
    WaveWorld standing(6.0f, 100.0f);
    auto other = standing.Wave();
    ASSERT_TRUE(WaveWorld::WalkAll(*other));
    for (int32_t i = 0; i < 60; ++i) other->Update(kFrame);
    for (const ChordTapper_Zombie* zombie : other->Active()) {
        EXPECT_EQ(zombie->State(), ChordTapper_Zombie::kWalking);
        EXPECT_EQ(zombie->MoundState(), 2);
    }
}

TEST(ChordTapperWave, AStatePendingOnAWalkerComesAfterItsDelay) {
    WaveWorld world(6.0f, 100.0f);
    auto wave = world.Wave();
    ASSERT_TRUE(WaveWorld::WalkAll(*wave));
    auto* zombie = const_cast<ChordTapper_Zombie*>(wave->Active().front());
    // 6.3 frames.
    zombie->SetPending(ChordTapper_Zombie::kHit, 0.105f);
    int32_t frames = 0;
    while (frames < 30 && zombie->State() == ChordTapper_Zombie::kWalking) {
        wave->Update(kFrame);
        ++frames;
    }
    EXPECT_EQ(zombie->State(), ChordTapper_Zombie::kHit);
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(wave->HitCount(), 1);
    // The others walk on.
    for (const ChordTapper_Zombie* other : wave->Active())
        if (other != zombie) {
            EXPECT_EQ(other->State(), ChordTapper_Zombie::kWalking);
        }
}

TEST(ChordTapperWave, WalkersMoveEachFrameRunnersAreHeardAndTheCarEndsTheWalk) {
    struct Case {
        float moveTime;
        bool heard;
    };
    for (const Case& c : {Case{6.0f, false}, Case{0.4f, true}}) {
        SCOPED_TRACE(c.moveTime);
        WaveWorld world(c.moveTime, 100.0f);
        auto wave = world.Wave();
        ASSERT_TRUE(WaveWorld::WalkAll(*wave));
        world.services.log.clear();
        int32_t frames = 0;
        bool walking = true;
        while (walking && frames < 600) {
            std::vector<chordshooter::GridVector> before;
            for (const ChordTapper_Zombie* zombie : wave->Active()) before.push_back(zombie->Position());
            wave->Update(kFrame);
            ++frames;
            walking = false;
            for (size_t i = 0; i < wave->Active().size(); ++i) {
                const ChordTapper_Zombie& zombie = *wave->Active()[i];
                // Every frame of the walk moves the body, in the port too.
                const chordshooter::GridVector at = zombie.Position(), body = world.BodyPlace(zombie);
                EXPECT_EQ(body.x, at.x);
                EXPECT_EQ(body.y, at.y);
                if (zombie.State() != ChordTapper_Zombie::kWalking) continue;
                walking = true;
                EXPECT_GT(at.x, before[i].x);
            }
        }
        EXPECT_FALSE(walking);
        // A run is heard every frame once it has gone on for 0.2 s (a
        // 0.4 s walk: some 12 frames a zombie).
        if (c.heard) {
            EXPECT_GE(world.Lines("sound Play_run"), 10 * wave->Active().size());
        } else {
            EXPECT_EQ(world.Lines("sound Play_run"), 0u);
        }
        // At the car: its x, then the jump.
        for (const ChordTapper_Zombie* zombie : wave->Active()) {
            EXPECT_EQ(zombie->Position().x, zombie->WalkTarget().x);
            EXPECT_EQ(world.BodyPlace(*zombie).x, zombie->WalkTarget().x);
            EXPECT_GE(zombie->State(), ChordTapper_Zombie::kJumpStart);
        }
    }
}

TEST(ChordTapperWave, TwoWavesWalkTheirOwnZombies) {
    WaveWorld world(6.0f, 100.0f);
    auto first = world.Wave();
    ASSERT_TRUE(WaveWorld::WalkAll(*first));
    for (int32_t i = 0; i < 30; ++i) first->Update(kFrame);
    std::vector<chordshooter::GridVector> walked;
    for (const ChordTapper_Zombie* zombie : first->Active()) walked.push_back(zombie->Position());
    // The second wave's zombies rise at their cells; the first's stay
    // where they walked to, and walk on from there.
    auto second = world.Wave();
    ASSERT_EQ(second->Raised(), first->Raised());
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(first->Active()[i]->Position().x, walked[i].x);
        EXPECT_LT(second->Active()[i]->Position().x, walked[i].x);
        EXPECT_EQ(first->Active()[i]->State(), ChordTapper_Zombie::kWalking);
        EXPECT_EQ(second->Active()[i]->State(), ChordTapper_Zombie::kInactive);
    }
    second->Update(kFrame);
    first->Update(kFrame);
    for (size_t i = 0; i < walked.size(); ++i) EXPECT_GT(first->Active()[i]->Position().x, walked[i].x);
    // Given back, the first wave's zombies stand hidden at home again; the
    // second's rise on.
    first->SetState(ChordTapper_Wave::kIdle);
    EXPECT_TRUE(first->Active().empty());
    ASSERT_TRUE(WaveWorld::WalkAll(*second));
}

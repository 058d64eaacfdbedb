// links: minigames
// A play frame of the chord shooter's zombies on the recording services:
// twelve waves of nine zombies (a chord of six strings, three with an
// alternative fret) rising, walking to the car, jumping, bumping and
// fading, each wave set up again once it is over, with the wave's
// collection of kills and damage every frame, as a share of a 16.7 ms
// frame (goal: at most 1 %, checked in an optimised build). And the walk
// of one wave of nine zombies with the wave's collection of kills and
// damage, on a port that keeps positions in plain fields, against a plain
// loop of the same vector arithmetic on local records (goal: the wave at
// most twice the loop's time).
// The walk's port keeps positions in plain fields (and the wave sends its
// bodies' moves and eye-trail steps in one call each), so that the ratio
// is the game's own and not a recording double's. The loop writes each
// walker's body place only: a walking zombie's hit effects and explosion
// are hidden and stay where they are, and the loop once also wrote those
// four places, more than the game does.
// The walk and its loop run in 15 alternating rounds of 0.1 s, the order
// reversed every other round, and their ratio is the median of each walk
// run's rate over that of the loop run beside it: run once each, one after
// the other, they met the shared machine at different speeds, and sweeps
// that read 0.86-0.89x in seven rounds read 0.62x and 0.47x once each, the
// walk at 13.9-14.3 M where it ran 26-32 M.
// On a later host (AMD EPYC) the loop runs 24.6-27.9 M and the walk 16-21 M:
// 0.55-0.80x by where the stack lies (runs with environments of 0-3,000
// bytes), 0.61-0.64x most often, and once in six sweeps 0.46x, the walk at
// 83 ns a frame in all 15 rounds. About two fifths of the walk is the port's
// copy of the nine moves into its fields. Measured there without a clear
// change: the moves kept in the walk slots rather than on the stack, and the
// wave and the port on the heap, as the game holds its waves.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "RatioReporter.h"
#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperGrid.h"
#include "game/minigames/chordshooter/ChordTapperWave.h"
#include "game/minigames/chordshooter/ChordTapperZombieRules.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

using chordshooter::ChordTapper_Wave;
using chordshooter::ChordTapper_Zombie;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kWaves = 12;

constexpr const char* kFile =
    "<ChordTapper><GameConfig><GameTime>600</GameTime><PlayerHP>6</PlayerHP>"
    "<SocreMultiplier>1</SocreMultiplier><SucceedTime>1</SucceedTime><FailureTime>1</FailureTime>"
    "<WaitingTime>1</WaitingTime><BaseScore>10</BaseScore>"
    "<MaxComboForSpeedAdjustment>100</MaxComboForSpeedAdjustment>"
    "<LowestZombieWalkingTime>2</LowestZombieWalkingTime>"
    "<SustainSucceedFrameCount>2</SustainSucceedFrameCount>"
    "<SustainFailFrameCount>5</SustainFailFrameCount><ChordsWaitingTime>0.5</ChordsWaitingTime>"
    "<ZombieStateMaxDelay>0.3</ZombieStateMaxDelay>"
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
    "<PlayerRating rating=\"RatingOk\" explode=\"0\" fallback=\"0.5\" fallforward=\"0.5\"/>"
    "</PlayerRatings>"
    "<HitOnScreenPoints><Point id=\"1\" weight=\"1\" x=\"0.25\" y=\"0.5\" angle=\"30\"/>"
    "<Point id=\"2\" weight=\"1\" x=\"0.75\" y=\"0.5\" angle=\"-30\"/></HitOnScreenPoints>"
    "<Chords><Chord name=\"Nine\"><Notes fret0=\"3,5\" fret1=\"2,5\" fret2=\"2,4\" fret3=\"2\" "
    "fret4=\"3\" fret5=\"3\"/></Chord></Chords><Levels>"
    "<Level level=\"1\" spawntime=\"4\" movetime=\"6\" hinttime=\"-1\" damage=\"1\" "
    "waverequired=\"2\" fakeburntime=\"0.2\" availablefrets=\"1-5\">"
    "<LChords><LChord name=\"Nine\" weight=\"1\"/></LChords></Level>"
    "</Levels></ChordTapper>";

constexpr const char* kModels[] = {
    "TQGame_ChordTapper_Zombie",       "TQGame_ChordTapper_ZombieSpawnFX",
    "TQGame_ChordTapper_HitEffect",    "TQGame_ChordTapper_HitEffectLv2",
    "TQGame_ChordTapper_HitEffectLv3", "TQGame_ChordTapper_Mound",
    "TQGame_ChordTapper_MoundFX",      "TQGame_ChordTapper_ZombieExplode",
    "TQGame_ChordTapper_ZombieExplodeFX"};

void BM_ChordShooterWavesFrame(benchmark::State& state) {
    tov::SRand(11);
    RecordingMinigameServices services;
    services.frameTime = kFrame;
    for (const char* model : kModels) services.loadedModels.insert(model);
    services.files[ChordTapperConfigPath().c_str()] = kFile;
    SetMinigameServices(&services);
    {
        ChordTapper_Config config(ChordTapperConfigPath());
        const bool read = config.Read(services);
        const ChordTapper_ChordRef chord = FindChord(config, "Nine");
        if (!read || chord == nullptr) {
            state.SkipWithError("the configuration of nine zombies was not read");
            SetMinigameServices(nullptr);
            return;
        }
        const chordshooter::ChordTapperGrid grid({0.0f, 0.0f, 0.0f}, 0.05f, false, false);
        chordshooter::ChordTapper_JumpTargets targets(config);
        std::vector<std::unique_ptr<ChordTapper_Wave>> waves;
        for (int32_t i = 0; i < kWaves; ++i) {
            waves.push_back(std::make_unique<ChordTapper_Wave>());
            waves.back()->BuildPool(services, config, grid, targets);
            waves.back()->Setup(chord);
            waves.back()->SetState(ChordTapper_Wave::kRise);
        }
        int64_t frames = 0, walking = 0, raised = 0, restarts = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            for (auto& wave : waves) {
                wave->Update(kFrame);
                // What the game collects from each wave every frame.
                benchmark::DoNotOptimize(wave->scoreEvents.data());
                wave->scoreEvents.clear();
                wave->shownDamage.clear();
                wave->committedDamage.clear();
                for (const ChordTapper_Zombie* zombie : wave->Active())
                    walking += zombie->State() == ChordTapper_Zombie::kWalking ? 1 : 0;
                raised += wave->Raised();
                if (wave->State() == ChordTapper_Wave::kFinish) {
                    wave->SetState(ChordTapper_Wave::kIdle);
                    wave->Setup(chord);
                    wave->SetState(ChordTapper_Wave::kRise);
                    ++restarts;
                }
            }
            ++frames;
            // The double keeps every call; the program keeps none.
            if ((frames & 1023) == 0) services.log.clear();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
        state.counters["share_of_16.7ms_percent"] = share;
        state.counters["zombies_walking"] = frames > 0 ? double(walking) / double(frames) : 0.0;
        state.counters["zombies_raised"] = frames > 0 ? double(raised) / double(frames) : 0.0;
        state.counters["waves_set_up_again"] = double(restarts);
        if (frames > 0 && raised != int64_t(frames) * kWaves * 9)
            state.SkipWithError("a wave did not raise its nine zombies");
        if (frames >= 600 && walking == 0) state.SkipWithError("no zombie walked");
#ifdef NDEBUG
        // Debug and sanitized builds run many times slower; the goal holds
        // for an optimised build, over the measured run (not the library's
        // first trial of a frame or a few, which a loaded machine can stall).
        if (frames >= 1000 && share > 1.0) state.SkipWithError("the waves' frame takes more than 1 % of a frame");
#endif
        state.SetItemsProcessed(frames);
    }
    SetMinigameServices(nullptr);
}
BENCHMARK(BM_ChordShooterWavesFrame);

// Positions in plain fields by entity id; the other calls a walking zombie
// makes answer at once.
class PlainPort : public RecordingMinigameServices {
public:
    void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y,
                          float z) override {
        if (entity < positions.size()) positions[entity] = {x, y, z};
    }
    bool GetPointProperty(MinigameEntityId entity, uint32_t, float& x, float& y, float& z) override {
        if (entity >= positions.size()) return false;
        x = positions[entity][0];
        y = positions[entity][1];
        z = positions[entity][2];
        return true;
    }
    void SetEntityVisible(MinigameEntityId, bool) override {}
    float PlaySequence(MinigameEntityId, const char*, float) override { return 1.0f; }
    void ResetAnimation(MinigameEntityId) override {}
    void RestartAnimation(MinigameEntityId) override {}
    void PauseAnimation(MinigameEntityId, bool) override {}
    void PostSoundEvent(const char*) override {}
    void SetNodeColor(MinigameEntityId, const char*, float, float, float, float) override {}
    void SetNodeFloat(MinigameEntityId, const char*, const char*, float) override {}
    void SetNodeBlending(MinigameEntityId, const char*, bool) override {}
    void ApplyNodeMaterial(MinigameEntityId, const char*, const char*) override {}
    void TrailNode(MinigameEntityId, const char*, const MinigameTrailCall&) override {}
    void SetPointProperties(uint32_t, std::span<const MinigamePointWrite> writes) override {
        for (const MinigamePointWrite& write : writes)
            if (write.entity < positions.size()) positions[write.entity] = {write.x, write.y, write.z};
    }
    void StepTrails(std::span<const MinigameEntityId> entities, std::span<const char* const> nodes,
                    float frameTime) override {
        trailTime += frameTime * float(entities.size() * nodes.size());
    }
    float trailTime = 0.0f;
    std::vector<std::array<float, 3>> positions = std::vector<std::array<float, 3>>(256);
};

void BM_ZombieWaveWalk(benchmark::State& state) {
    tov::SRand(11);
    PlainPort services;
    services.frameTime = kFrame;
    for (const char* model : kModels) services.loadedModels.insert(model);
    services.files[ChordTapperConfigPath().c_str()] = kFile;
    SetMinigameServices(&services);
    {
        ChordTapper_Config config(ChordTapperConfigPath());
        const bool read = config.Read(services);
        const ChordTapper_ChordRef chord = FindChord(config, "Nine");
        if (!read || chord == nullptr) {
            state.SkipWithError("the configuration of nine zombies was not read");
            SetMinigameServices(nullptr);
            return;
        }
        const chordshooter::ChordTapperGrid grid({0.0f, 0.0f, 0.0f}, 0.05f, false, false);
        chordshooter::ChordTapper_JumpTargets targets(config);
        ChordTapper_Wave wave;
        wave.BuildPool(services, config, grid, targets);
        wave.Setup(chord);
        wave.SetState(ChordTapper_Wave::kRise);
        // Up to the walk: the measured frames are the walk's.
        for (int32_t i = 0; i < 600 && wave.State() != ChordTapper_Wave::kWalk; ++i) wave.Update(kFrame);
        int64_t frames = 0, walking = 0;
        for (auto _ : state) {
            wave.Update(kFrame);
            benchmark::DoNotOptimize(wave.scoreEvents.data());
            wave.scoreEvents.clear();
            wave.shownDamage.clear();
            wave.committedDamage.clear();
            for (const ChordTapper_Zombie* zombie : wave.Active()) {
                const bool walks = zombie->State() == ChordTapper_Zombie::kWalking;
                walking += walks ? 1 : 0;
                // One that reached the car goes back home and walks again.
                if (!walks) {
                    auto* z = const_cast<ChordTapper_Zombie*>(zombie);
                    z->SetPosition(grid.GridPoint(float(z->String()), 1.0f));
                    z->SetZombieState(ChordTapper_Zombie::kWalking);
                }
            }
            ++frames;
        }
        state.counters["zombies_walking"] = frames > 0 ? double(walking) / double(frames) : 0.0;
        if (frames >= 600 && walking < frames * 8) state.SkipWithError("the wave's zombies did not walk");
        state.SetItemsProcessed(frames);
    }
    SetMinigameServices(nullptr);
}

float Opaque(float value) {
    volatile float kept = value;
    return kept;
}

// Nine records walking at a speed towards a target x, each writing its
// position where the zombie writes its body and stepping its two eye
// trails, and the wave's pass over their flags.
void BM_PlainWalkLoop(benchmark::State& state) {
    struct Walker {
        float x, y, z, vx, vy, vz, homeX;
        bool dying = false, hit = false, landed = false, jumped = false;
        bool walking = true;
    };
    std::array<Walker, 9> walkers{};
    const float target = Opaque(30.0f);
    for (size_t i = 0; i < walkers.size(); ++i) {
        walkers[i].homeX = Opaque(-12.5f + 5.0f * float(i % 6));
        walkers[i].x = walkers[i].homeX;
        walkers[i].y = Opaque(-47.5f + 5.0f * float(i / 6));
        walkers[i].vx = Opaque(8.0f);
        walkers[i].vy = Opaque(0.0f);
        walkers[i].vz = Opaque(0.0f);
    }
    std::vector<std::array<float, 3>> written(64);
    std::vector<float> trails(walkers.size() * 2);
    std::vector<int32_t> events, shown, committed;
    int64_t frames = 0, walking = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < walkers.size(); ++i) {
            Walker& w = walkers[i];
            const float nx = w.x + w.vx * kFrame, ny = w.y + w.vy * kFrame, nz = w.z + w.vz * kFrame;
            const bool reached = w.vx >= 0.0f ? nx >= target : nx <= target;
            w.x = reached ? target : nx;
            w.y = ny;
            w.z = nz;
            written[i * 5] = {w.x, w.y, w.z};
            for (size_t k = 0; k < 2; ++k) trails[i * 2 + k] += kFrame;
            w.walking = !reached;
        }
        for (Walker& w : walkers) {
            if (w.dying) events.push_back(1);
            if (w.landed) shown.push_back(1);
            if (w.jumped) committed.push_back(1);
            w.dying = w.hit = w.landed = w.jumped = false;
            walking += w.walking ? 1 : 0;
            if (!w.walking) {
                w.x = w.homeX;
                w.walking = true;
            }
        }
        benchmark::DoNotOptimize(written.data());
        benchmark::DoNotOptimize(trails.data());
        events.clear();
        shown.clear();
        committed.clear();
        ++frames;
    }
    state.counters["zombies_walking"] = frames > 0 ? double(walking) / double(frames) : 0.0;
    state.SetItemsProcessed(frames);
}

// The walk and the loop in alternating rounds (see the top).
constexpr int kRounds = 15;
constexpr double kRoundTime = 0.1;

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_ZombieWaveWalk", BM_ZombieWaveWalk},
                             {"BM_PlainWalkLoop", BM_PlainWalkLoop}, 1.0 / 2.0, kRounds, kRoundTime,
                             benchmark::kNanosecond)});
}

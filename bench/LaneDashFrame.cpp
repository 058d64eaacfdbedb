// links: minigames
// A song frame of the lane dash on the recording services: the obstacle
// pool of sixty, the rows and gap runs the pattern generator lays out, the
// track with its shader values, the mileposts, the water waves of a runner
// that wades now and then, and a player whose tremolo on the highlighted
// lane's string is counted on each string's record every frame, as a share
// of a 16.7 ms frame (goal: at most 0.5 %). And the motion of a frame with a
// full obstacle pool (sixty obstacles in rows), the track's update and
// twenty water waves, on a port that keeps what the motion writes in plain
// arrays (`FlatPort`), so that the ratio is the game's own and not the
// recording double's maps, against a plain loop doing the same position
// arithmetic on local arrays (goal: the game at most 2 times the loop's
// time). The loop writes each moved obstacle's and wave's place (its
// lane's x, y and height) into arrays shaped as the flat port's, as the
// climber's loop does: it once moved only the y values and wrote no place,
// less than the game must do to move an entity.
//
// Why the motion's figure moved from run to run: with the port and the game
// locals of the bench, on the stack, about one process in fifteen ran the
// motion 15 % to 70 % slower in all its rounds (275-400 ns a frame against
// 233-237; 0.40x-0.56x printed where the others print 0.65x), the loop's
// rate the same in both. Which processes did was not tied to where the
// stack began (with it moved 16 bytes at a time the same offsets ran fast
// and slow), so the cause stays unnamed; with both made on the heap (the
// program makes its games there too) none of 154 processes did (233-237
// ns).
// Looked at again (core 11 and 12, load 4-8, the motion's median round per
// process, the loop's alongside): with both on the stack 10 of 130 processes
// ran the motion at 263-415 ns (5 of 60 more at 278-340 in another set), the
// loop at 154 ns in every one; with the game alone on the stack 2 of 40, with
// the port alone on it none of 40: it is where the game's memory stands. It
// is not the addresses: with the layout fixed (address randomisation off, the
// same environment, every process the game at the same address) 4 of 50 still
// ran slow (278-292 ns), so the same virtual layout runs fast in one process
// and slow in the next. Nor the motion's scratch flags on the stack beside
// the game's arrays: kept in the game instead, 6 of 70 ran slow. Nor the
// pages' colours in the second-level cache (the pages' frame numbers, read
// from the process's page map, gave the slow processes no more pages of one
// colour than the fast). And the heap is no cure, only this bench's place on
// it: the game made in a page-aligned block at a page offset of its own,
// 0x000 and 0xdc0 each ran one process in ten slow (285-289 ns), 0x200,
// 0x600, 0x9c0, 0xa40, 0xc00 and 0xe40 none in ten; the bench's own
// make_unique puts it at 0xf70 (none of 50 more). Nor a spell of the
// machine's: two processes of 400 rounds each (some 20 s on cores 11 and 12
// at once) ran every round at 238-259 ns but one (297), the loop at 154-194.
// So the slow state is set when a process starts and holds for its life.
// Where it sits: a slow process's profile (perf, cpu-clock samples, 360 ns a
// frame against a fast one's 234) has the whole difference in the flat port's
// SetPointProperties loop (62 % of its samples against 41 %: some 223 ns a
// frame against 96, the rest 137 against 138), its stores stalled. With
// speculative store bypass switched off for the process (prctl) every process
// ran the motion at 440-487 ns, the loop at 155 as ever: the motion's speed
// rests on loads passing older stores whose addresses are not yet known, and
// the port's loop reads each of the game's place records just after storing
// the last one into its own arrays. With the flat port's positions moved 16
// bytes or 2 KB against the game in the stack layout, none of 60 processes
// ran slow with either (the unmoved layout's 8 % in the sets above). So it is
// where the port's arrays stand against the game's place records (most likely
// a load taken for one that may alias an older store 4 KB apart, so held by
// the processor's memory-dependence prediction, which some processes learn at
// their start and keep): not the game's own layout, but two objects' places
// against each other, which no layout of one of them can rule out for every
// other. The bench's heap placement is one that does not meet it. This
// machine is a virtual one whose hardware counters are not given to it (perf
// stat reports cycles, instructions and the cache misses "not supported"), so
// the counts per process (store-forwarding and ordering events) that would
// name it could not be made; callgrind counts instructions, which are the
// same in every process.
// The motion and its loop also run in 21 alternating rounds of 0.05 s, the
// ratio the median of each motion run's rate over that of the loop's run
// next to it: run once each, one after the other, a moment of load met one
// side only. Where it stands (Release, core 9, load 4-16, with a busy
// neighbour on the core or beside it or without): 0.64x-0.68x in every one
// of 64 runs, the motion 233-237 ns a frame, the loop 152-156 ns.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "RatioReporter.h"

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/lanedash/TrackFieldGame.h"

namespace {

namespace tp = trackfield_property;
namespace mp = minigame_property;

constexpr float kFrame = 1.0f / 60.0f;

std::string Config() {
    std::string xml = "<song><GameTimeLimit>60</GameTimeLimit><ExtendedTime>1</ExtendedTime>";
    for (int lane = 0; lane < 6; ++lane)
        xml += "<TremoloDifficulty" + std::to_string(lane) + ">0.5</TremoloDifficulty" + std::to_string(lane) + ">";
    xml += "<PlayerMaxSpeed>120</PlayerMaxSpeed><PlayerAcceToZero>100</PlayerAcceToZero>"
           "<GridsPerMeter>4</GridsPerMeter><VisualLaneLength>4</VisualLaneLength>"
           "<TremoloIntroMeter>2</TremoloIntroMeter><AngelTime>0.3</AngelTime>"
           "<Levels><Level ComboCount=\"4\" WaveDistance=\"4\"><Pattern Difficulty=\"3\" ObstacleType=\"0/1/2\"/>"
           "<Pattern Difficulty=\"20\" ObstacleType=\"0\"/></Level></Levels>"
           "<Milepost><PostInterval>20</PostInterval><PostPoolSize>4</PostPoolSize><InitPostCount>2</InitPostCount></Milepost>"
           "<WaterWave><SpeedFactor>2</SpeedFactor><PoolSize>20</PoolSize><WaveLifeTime>0.4</WaveLifeTime></WaterWave>"
           "</song>";
    return xml;
}

struct Mesa {
    RecordingMinigameServices services;
    MinigameEntityId game = kNoMinigameEntity;
    Mesa() {
        services.frameTime = kFrame;
        game = services.AddEntity("TQGame");
        auto* g = services.Find(game);
        g->refs[mp::kUiMovie] = services.AddEntity("HudMovie");
        g->refs[mp::kOverlay] = services.AddEntity("Overlay");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[mp::kStillLoading] = false;
        const MinigameEntityId runner = services.AddEntity("Runner");
        services.Find(game)->refs[tp::kRunner] = runner;
        services.Find(services.AddEntity("TQGame_TrackField_LaneUnit"))->placements["BG_F"] = MinigameNodePlacement{};
        for (const char* model : {"TQGame_TrackField_LowObstacle", "TQGame_TrackField_HighObstacle",
                                  "TQGame_TrackField_WaterWave", "TQGame_TrackField_Milepost_Plate",
                                  "TQGame_TrackField_Milepost_Scoring", "TQGame_TrackField_Milepost_Rainbow",
                                  "TQGame_TrackField_Sign_M"})
            services.loadedModels.insert(model);
        for (int d = 0; d < 10; ++d) services.loadedModels.insert("TQGame_TrackField_D" + std::to_string(d));
        services.files[TrackFieldConfigPath(false).c_str()] = Config();
        SetMinigameServices(&services);
    }
    ~Mesa() { SetMinigameServices(nullptr); }
};

void BM_LaneDashSongFrame(benchmark::State& state) {
    Mesa mesa;
    TQMinigame_TrackField game;
    game.InitWithEntity(mesa.game, 0);
    game.SetMakeSomeNoiseCover(false);
    game.EnterTitle();
    game.EnterIntro();
    game.EnterSong();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Two picks in three frames on the hinted string.
        const int32_t string = game.GetPlayHintString();
        if (string >= 0 && frames % 3 != 0) ++mesa.services.tremoloPicks[game.GetOpenNote(string)];
        mesa.services.AdvanceFrame();
        if (game.GetTimeLeft() < 5.0f) game.SetTimeLeft(60.0f);
        benchmark::DoNotOptimize(game.UpdateSong(kFrame));
        game.UpdateFrameHud();
        ++frames;
        // The double keeps every call; the program keeps none.
        if ((frames & 1023) == 0) mesa.services.log.clear();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    state.counters["metres"] = game.GetMetres();
    state.counters["rows"] = double(game.GetRowsSpawned());
    if (frames >= 600 && game.GetMetres() <= 1.0f) state.SkipWithError("the runner never ran");
#ifdef NDEBUG
    // Debug and sanitized builds run many times slower; the goal holds for
    // an optimised build, over the measured run (not the library's first
    // trial of a frame or a few, which a loaded machine can stall).
    if (frames >= 1000 && share > 0.5) state.SkipWithError("a lane dash song frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_LaneDashSongFrame);

// The hot calls of a frame's motion kept in plain arrays by entity id (a
// flat port, as the climber's bench has), so that the ratio is the game's
// own and not the recording double's maps; everything else as the
// recording double has it.
class FlatPort : public RecordingMinigameServices {
public:
    static constexpr size_t kSlots = 1024;
    bool GetPointProperty(MinigameEntityId entity, uint32_t property, float& x, float& y, float& z) override {
        if (property != tp::kPosition) return RecordingMinigameServices::GetPointProperty(entity, property, x, y, z);
        const size_t slot = entity % kSlots;
        if (known[slot] == 0) return false;
        x = positions[slot][0];
        y = positions[slot][1];
        z = positions[slot][2];
        return true;
    }
    void SetPointProperty(MinigameEntityId entity, uint32_t property, float x, float y, float z) override {
        if (property != tp::kPosition) return RecordingMinigameServices::SetPointProperty(entity, property, x, y, z);
        if (entity == kNoMinigameEntity) return;
        const size_t slot = entity % kSlots;
        positions[slot] = {x, y, z};
        known[slot] = 1;
    }
    void SetPointProperties(uint32_t property, std::span<const MinigamePointWrite> writes) override {
        if (property != tp::kPosition) return RecordingMinigameServices::SetPointProperties(property, writes);
        for (const MinigamePointWrite& write : writes) {
            if (write.entity == kNoMinigameEntity) continue;
            const size_t slot = write.entity % kSlots;
            positions[slot] = {write.x, write.y, write.z};
            known[slot] = 1;
        }
    }
    void SetEntityVisible(MinigameEntityId entity, bool on) override { shown[entity % kSlots] = on ? 1 : 0; }
    void SetNodeFloat(MinigameEntityId, const char*, const char*, float value) override { sink += value; }
    void SetNodeFloats(MinigameEntityId, const char*,
                       std::span<const MinigameNodeFloat> values) override {
        for (const MinigameNodeFloat& value : values) sink += value.value;
    }
    bool TransformNodeTextures(MinigameEntityId, const char*, const MinigameTextureTransform& t) override {
        sink += t.offsetU;
        return true;
    }
    void SizeSceneRoot(MinigameEntityId, const char*, float, float, float, float) override {}
    void PostSoundEvent(const char*) override {}
    void SetBoolProperty(MinigameEntityId, uint32_t, bool) override {}
    std::array<std::array<float, 3>, kSlots> positions{};
    std::array<uint8_t, kSlots> known{};
    std::array<uint8_t, kSlots> shown{};
    float sink = 0.0f;
};

constexpr int32_t kRows = 10;  // six obstacles each: the whole pool
constexpr int32_t kWaves = 20;

void BM_LaneDashMotion(benchmark::State& state) {
    // The port and the game on the heap (see the top).
    const std::unique_ptr<FlatPort> ownedPort = std::make_unique<FlatPort>();
    FlatPort& port = *ownedPort;
    port.frameTime = kFrame;
    const MinigameEntityId gameEntity = port.AddEntity("TQGame");
    port.Find(gameEntity)->refs[mp::kUiMovie] = port.AddEntity("HudMovie");
    port.sessionEntity = port.AddEntity("Session");
    port.Find(port.sessionEntity)->bools[mp::kStillLoading] = false;
    port.Find(gameEntity)->refs[tp::kRunner] = port.AddEntity("Runner");
    // The lane unit's plane is in its scene, as once the block has loaded.
    port.Find(port.AddEntity("TQGame_TrackField_LaneUnit"))->placements["BG_F"] = MinigameNodePlacement{};
    for (const char* model : {"TQGame_TrackField_LowObstacle", "TQGame_TrackField_HighObstacle",
                              "TQGame_TrackField_WaterWave"})
        port.loadedModels.insert(model);
    port.files[TrackFieldConfigPath(false).c_str()] =
        "<song><WaterWave><SpeedFactor>0</SpeedFactor><PoolSize>20</PoolSize><WaveLifeTime>1000000</WaveLifeTime>"
        "</WaterWave><TremoloIntroMeter>2</TremoloIntroMeter></song>";
    SetMinigameServices(&port);
    {
        const std::unique_ptr<TQMinigame_TrackField> ownedGame = std::make_unique<TQMinigame_TrackField>();
        TQMinigame_TrackField& game = *ownedGame;
        game.InitWithEntity(gameEntity, 0);
        game.SetMakeSomeNoiseCover(false);
        game.EnterTitle();
        game.EnterIntro();
        game.EnterSong();
        game.Rows().clear();
        game.GapRuns().clear();
        // Ten rows of six obstacles, far ahead, so none comes by.
        auto& pool = game.Pool();
        for (int32_t r = 0; r < kRows; ++r) {
            TQTrackFieldRow row;
            for (int32_t lane = 0; lane < 6; ++lane) {
                const int32_t kind = lane % 2 == 0 ? 1 : 2;
                const int32_t index = r * 3 + lane / 2;
                auto& record = pool[size_t(index + (kind == 2 ? 30 : 0))];
                record.state = 1;
                record.lane = lane;
                game.SetObstacleY(size_t(index + (kind == 2 ? 30 : 0)), 1.0e6f + 100.0f * float(r));
                row.kinds[size_t(lane)] = kind;
                row.records[size_t(lane)] = index;
            }
            row.position.y = 1.0e6f + 100.0f * float(r);
            game.Rows().push_back(row);
        }
        TQTrackFieldRunner& runner = game.Runner();
        runner.SetSpeed(0.0f);
        runner.SetWading(true);
        // Twenty waves wading (a speed factor of 0 spawns one a frame).
        runner.SetSpeed(50.0f);
        for (int32_t i = 0; i < kWaves; ++i) runner.GetWaterWaves().Update(kFrame);
        runner.SetWading(false);
        TrackField_StringLane& track = game.Track();
        track.SetScrollSpeed(50.0f);
        int64_t frames = 0;
        for (auto _ : state) {
            // Forward and back, so nothing drifts out of reach.
            const float dt = (frames / 600) % 2 == 0 ? kFrame : -kFrame;
            game.UpdateRows(dt);
            track.Update(dt);
            runner.GetWaterWaves().Update(dt);
            ++frames;
        }
        benchmark::DoNotOptimize(port.sink);
        state.counters["waves"] = double(runner.GetWaterWaves().GetActive().size());
        state.counters["rows"] = double(game.GetRows().size());
        if (runner.GetWaterWaves().GetActive().size() != size_t(kWaves) || game.GetRows().size() != size_t(kRows))
            state.SkipWithError("the frame lost obstacles or waves");
        state.SetItemsProcessed(frames);
    }
    SetMinigameServices(nullptr);
}

float Opaque(float value) {
    volatile float kept = value;
    return kept;
}

// The same positions moved on local arrays: sixty obstacles with their
// crossing test against the runner, the rows, the track's texture offset
// and shader values and twenty waves drifting at a fifth of the speed.
void BM_PlainMotionLoop(benchmark::State& state) {
    std::array<float, 60> obstacles{};
    std::array<float, kRows> rows{};
    std::array<float, kWaves> waves{};
    for (size_t i = 0; i < obstacles.size(); ++i) obstacles[i] = 1.0e6f + 100.0f * float(i / 6);
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = 1.0e6f + 100.0f * float(r);
    const float speed = Opaque(50.0f), runnerY = Opaque(25.0f), lane0 = Opaque(-295.0f);
    // The places written, by entity slot as the flat port keeps them: the
    // obstacles from slot 100, the waves from 200.
    constexpr size_t kSlots = FlatPort::kSlots;
    std::vector<std::array<float, 3>> places(kSlots);
    std::vector<uint8_t> known(kSlots);
    std::array<float, 6> laneX{};
    for (size_t j = 0; j < laneX.size(); ++j) laneX[j] = Opaque(lane0 + 10.0f * float(j));
    std::array<std::array<float, 2>, kWaves> waveAt{};
    for (size_t w = 0; w < waveAt.size(); ++w) waveAt[w] = {Opaque(-0.1f), Opaque(1.1f)};
    std::array<float, 27> shader{};
    float offset = 0.0f, sink = 0.0f;
    int32_t crossed = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const float dt = (frames / 600) % 2 == 0 ? kFrame : -kFrame;
        for (size_t i = 0; i < obstacles.size(); ++i) {
            float& y = obstacles[i];
            const float next = y - speed * dt;
            crossed += (y > runnerY && runnerY >= next) ? 1 : 0;
            y = next;
            sink += y;
            places[100 + i] = {laneX[i % 6], y, 0.0f};
            known[100 + i] = 1;
        }
        for (float& y : rows) {
            y -= speed * dt;
            crossed += y + 5.0f <= runnerY ? 1 : 0;
        }
        offset += speed * dt / 20.0f;
        for (size_t k = 0; k < shader.size(); ++k) shader[k] = offset + (lane0 + float(k)) / 20.0f;
        for (size_t w = 0; w < waves.size(); ++w) {
            waves[w] -= speed * dt / 5.0f;
            places[200 + w] = {waveAt[w][0], waves[w], waveAt[w][1]};
            known[200 + w] = 1;
        }
        sink += shader[size_t(frames % 27)] + waves[size_t(frames % kWaves)];
        ++frames;
    }
    benchmark::DoNotOptimize(sink);
    benchmark::DoNotOptimize(crossed);
    benchmark::DoNotOptimize(places.data());
    benchmark::DoNotOptimize(known.data());
    state.SetItemsProcessed(frames);
}

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The motion and its loop in alternating short rounds (see the top).
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_LaneDashMotion", BM_LaneDashMotion},
                             {"BM_PlainMotionLoop", BM_PlainMotionLoop}, 1.0 / 2.0, 21, kRoundTime,
                             benchmark::kNanosecond)});
}

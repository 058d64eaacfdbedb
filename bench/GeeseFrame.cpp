// links: minigames
// A song frame of the geese game on the recording services: the lake's six
// rockets and two geese with their reflections, the explosion pools, a
// scene camera and 64 world texts up, a player striking a note every frame
// (the goose's fret, every fifth frame a neighbour's, so that rockets fly
// and geese are hit and come again), as a share of a 16.7 ms frame (goal:
// at most 0.5 %). And the minigame camera's frame (framing two points, then
// one glide step, its field of view read and its position written through
// the port) against a plain loop of the same vector arithmetic on local
// values (goal: the camera at most 1.5 times the loop's time). The camera
// runs on a port that keeps its one entity in plain fields, so that the
// ratio is the camera's own; on the recording double, whose entities are
// maps, it is measured beside for reference. Where it stands (Release,
// cores 0-1, a loaded shared machine): the camera 0.58x-1.31x of the loop
// in single runs, 0.82x-0.88x as the median of nine randomly interleaved
// repetitions (goal 0.67x; 0.42x-0.63x while the framing worked out the
// field of view's sine and cosine every frame). What is left is the port's
// two virtual calls, the camera's state kept in its members between the
// framing and the glide step, and its checks of the frame time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "RatioReporter.h"
#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/geese/GeeseGame.h"

namespace {

namespace gp = geese_property;
namespace mp = minigame_property;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kTexts = 64;

constexpr const char* kLevels =
    "<root GameTimeInit=\"60\" GameTimeLimit=\"65\" GooseEscapeTime=\"2\" GooseEscapeSpeed=\"30\">"
    "<MinimumChainDisplayed>2</MinimumChainDisplayed>"
    "<level musicLevel=\"1\" extendLevel=\"1,2,3,4,5,6,7,8,9,10\" availableFrets=\"3,5,7,9,12\"/>"
    "<SongDynamic><DynamicTime>5</DynamicTime><DynamicTime>10</DynamicTime>"
    "<DynamicTime>20</DynamicTime><HighCombo>5</HighCombo><HighCombo>10</HighCombo>"
    "<HighCombo>20</HighCombo></SongDynamic></root>";

// The world of the game: its entity with the HUD movie and overlay, the
// marker, geese and rockets with their reflections, ten explosions a size,
// a scene camera and a lake whose fret wire k lies at y = 10 k.
struct GeeseLake {
    RecordingMinigameServices services;
    MinigameEntityId game = kNoMinigameEntity;

    GeeseLake() {
        services.frameTime = kFrame;
        game = services.AddEntity("TQGame");
        auto* g = services.Find(game);
        g->refs[mp::kUiMovie] = services.AddEntity("HudMovie");
        g->refs[mp::kOverlay] = services.AddEntity("Overlay");
        g->refs[mp::kScoreBar] = services.AddEntity("ScoreBar");
        g->refs[mp::kComboEntity] = services.AddEntity("Combo");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[mp::kStillLoading] = false;
        g = services.Find(game);
        g->refs[gp::kMarker] = services.AddEntity("TQGame_GooseEntity");
        for (int32_t i = 0; i < 4; ++i) services.AddEntity("TQGame_GooseEntity");
        for (int32_t i = 0; i < 12; ++i) services.AddEntity("TQGame_Rocket");
        for (int32_t size = 0; size < 3; ++size) {
            for (int32_t i = 0; i < 10; ++i) {
                const MinigameEntityId e = services.AddEntity("Explosion");
                services.Find(e)->ints[gp::kExplosionSize] = size;
                services.Find(game)->lists[gp::kExplosions].push_back(e);
            }
        }
        const MinigameEntityId camera = services.AddEntity("Camera");
        services.Find(camera)->points[mp::kPosition] = {50.0f, 100.0f, 120.0f};
        g = services.Find(game);
        g->refs[mp::kSceneCamera] = camera;
        g->floats[gp::kGooseSpeed] = 20.0f;
        g->floats[gp::kRocketSpeed] = 120.0f;
        g->ints[gp::kKillsPerLevel] = 6;
        g->floats[gp::kBasePoints] = 100.0f;
        g->floats[gp::kTimeExtension] = 10.0f;
        for (int32_t k = 1; k <= 21; ++k) services.highwayFrets.push_back({0.0f, 10.0f * k, 3.0f});
        services.highwayStringZ = 1.0f;
        services.files[GeeseConfigPath().c_str()] = kLevels;
        SetMinigameServices(&services);
    }
    ~GeeseLake() { SetMinigameServices(nullptr); }
};

void BM_GeeseSongFrame(benchmark::State& state) {
    GeeseLake lake;
    TQMinigame_Geese game;
    game.InitWithEntity(lake.game, 0);
    game.SetMakeSomeNoiseCover(false);
    game.EnterTitle();
    game.EnterSong();
    TQMinigameCamera* camera = game.GetCamera();
    if (camera == nullptr) {
        state.SkipWithError("the lake's camera was not found");
        return;
    }
    camera->acceleration = 40.0f;
    camera->deceleration = 40.0f;
    camera->maximumSpeed = 80.0f;
    MinigameWorldText text;
    text.text = "1,250";
    text.life = 1.0e9f;
    for (int32_t i = 0; i < kTexts; ++i) lake.services.AddWorldText(text);
    lake.services.onsetScript.reserve(1 << 20);
    int64_t frames = 0;
    int64_t rocketsSeen = 0;
    int64_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The player: the goose's fret (a repeat is ignored while its
        // rocket is behind the goose), every fifth frame a neighbour's.
        const int32_t hint = game.GetPlayHint();
        const int32_t step = int32_t(frames % 5);
        int32_t note = -1;
        if (hint >= 0) note = step != 0 ? hint : std::min(hint + 1 + int32_t(frames / 5 % 4), 40 + 20);
        lake.services.AdvanceFrame();
        if (lake.services.onsetScript.size() <= lake.services.Frame()) {
            lake.services.onsetScript.resize(lake.services.Frame() + 1, -1);
        }
        lake.services.onsetScript[lake.services.Frame()] = note;
        // A new round before time-up: level, speed and points start again.
        if (game.GetClock() < 10.0f) game.EnterSong();
        benchmark::DoNotOptimize(game.UpdateSong(kFrame));
        game.UpdateFrameHud();
        camera->Step(kFrame);
        ++frames;
        if ((frames & 15) == 0) {
            for (int32_t r = 0; r < TQMinigame_Geese::kRocketCount; ++r) rocketsSeen += game.GetRocket(r).shown;
            ++samples;
        }
        if ((frames & 4095) == 0) {
            // The double keeps every call and text; the program's manager
            // keeps 64 texts.
            lake.services.log.clear();
            lake.services.worldTexts.resize(kTexts);
            lake.services.onsetScript.assign(lake.services.Frame() + 1, -1);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    state.counters["rockets_in_flight"] = samples > 0 ? double(rocketsSeen) / double(samples) : 0.0;
    state.counters["score"] = double(game.GetScore());
    // Ten seconds of play hit some geese (the first, short runs are too few).
    if (frames >= 600 && game.GetScore() <= 0)
        state.SkipWithError("the player's frames scored nothing");
#ifdef NDEBUG
    // Debug and sanitized builds run many times slower; the goal holds for
    // an optimised build.
    if (share > 0.5) state.SkipWithError("a geese song frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_GeeseSongFrame);

// Two points the camera frames, swapping ends every 200 frames so that it
// glides, brakes and turns.
TQVector3 PointA(int64_t frame) {
    return (frame / 200) % 2 == 0 ? TQVector3{0.0f, 20.0f, 1.0f} : TQVector3{0.0f, 120.0f, 1.0f};
}
TQVector3 PointB(int64_t frame) {
    return (frame / 200) % 2 == 0 ? TQVector3{0.0f, 90.0f, 1.0f} : TQVector3{0.0f, 190.0f, 1.0f};
}

// The camera's entity in plain fields: position, direction, field of view.
class CameraPort : public RecordingMinigameServices {
public:
    bool GetFloatProperty(MinigameEntityId, uint32_t property, float& value) override {
        if (property != TQMinigameCamera::kFieldOfViewProperty) return false;
        value = fieldOfView;
        return true;
    }
    bool GetPointProperty(MinigameEntityId, uint32_t property, float& x, float& y,
                          float& z) override {
        const TQVector3* p = property == TQMinigameCamera::kPositionProperty    ? &position
                             : property == TQMinigameCamera::kDirectionProperty ? &direction
                                                                                : nullptr;
        if (p == nullptr) return false;
        x = p->x;
        y = p->y;
        z = p->z;
        return true;
    }
    void SetPointProperty(MinigameEntityId, uint32_t property, float x, float y,
                          float z) override {
        if (property == TQMinigameCamera::kPositionProperty) position = {x, y, z};
        if (property == TQMinigameCamera::kDirectionProperty) direction = {x, y, z};
    }
    TQVector3 position{50.0f, 100.0f, 120.0f};
    TQVector3 direction{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
};

void RunCameraFrames(benchmark::State& state, ITQMinigameServices& services,
                     MinigameEntityId entity) {
    TQMinigameCamera camera(services, entity);
    camera.InitFromEntity();
    camera.acceleration = 40.0f;
    camera.deceleration = 40.0f;
    camera.maximumSpeed = 80.0f;
    int64_t frame = 0;
    for (auto _ : state) {
        camera.FrameTwoPoints(PointA(frame), PointB(frame), {0.0f, 0.0f, -5.0f});
        camera.Step(kFrame);
        ++frame;
    }
    benchmark::DoNotOptimize(camera.GetPosition());
    state.counters["y"] = camera.GetPosition().y;
    state.counters["z"] = camera.GetPosition().z;
    if (!(camera.GetSpeed() >= 0.0f) || !std::isfinite(camera.GetPosition().y))
        state.SkipWithError("the camera left the lake");
    state.SetItemsProcessed(frame);
}

void BM_CameraFrame(benchmark::State& state) {
    CameraPort port;
    RunCameraFrames(state, port, 1);
}
BENCHMARK(BM_CameraFrame);

void BM_CameraFrameOnTheRecordingDouble(benchmark::State& state) {
    RecordingMinigameServices services;
    const MinigameEntityId entity = services.AddEntity("Camera");
    services.Find(entity)->points[mp::kPosition] = {50.0f, 100.0f, 120.0f};
    services.Find(entity)->points[TQMinigameCamera::kDirectionProperty] = {0.0f, 0.0f, 0.0f};
    services.Find(entity)->floats[TQMinigameCamera::kFieldOfViewProperty] = 60.0f;
    RunCameraFrames(state, services, entity);
}
BENCHMARK(BM_CameraFrameOnTheRecordingDouble);

// The same framing and glide on local values, the position kept in a plain
// record where the camera writes its entity.
struct Vector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
inline Vector Add(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector Sub(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector Scale(Vector a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector Normalised(Vector a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0.0f ? Scale(a, 1.0f / l) : a;
}

float Opaque(float value) {
    volatile float kept = value;
    return kept;
}

void BM_PlainCameraLoop(benchmark::State& state) {
    // The camera's axes for the rotation 0, 0, 0 (forward along x, up y),
    // its rest and its glide settings are, like the camera's, values of the
    // run, not constants the compiler could fold into the products.
    const Vector rest{Opaque(50.0f), Opaque(100.0f), Opaque(120.0f)};
    const Vector forward{Opaque(1.0f), Opaque(0.0f), Opaque(0.0f)};
    const Vector up{Opaque(0.0f), Opaque(1.0f), Opaque(0.0f)};
    const Vector right{Opaque(0.0f), Opaque(0.0f), Opaque(1.0f)};
    const float acceleration = Opaque(40.0f), deceleration = Opaque(40.0f);
    const float maximumSpeed = Opaque(80.0f);
    volatile float fieldOfView = 60.0f;
    Vector position = rest, target = rest, lastStep;
    float speed = 0.0f;
    int64_t frame = 0;
    for (auto _ : state) {
        const TQVector3 a3 = PointA(frame), b3 = PointB(frame);
        const Vector a{a3.x, a3.y, a3.z}, b{b3.x, b3.y, b3.z};
        // Framing two points.
        const Vector pa = Sub(a, rest), pb = Sub(b, rest);
        const float ra = Dot(right, pa), fa = Dot(forward, pa);
        const float rb = Dot(right, pb), fb = Dot(forward, pb);
        // Read each frame, as the camera reads its entity's.
        const float h = fieldOfView * 0.017453292f * 0.5f;
        if (fa != 0.0f && std::sin(h) != 0.0f && std::isfinite(h)) {
            const float e = fb / fa * ra;
            const Vector centre = Add(rest, Scale(right, (e + rb) * 0.5f));
            const float k = std::cos(h) / std::sin(h);
            const float dist = std::fabs(e - rb) * 0.5f * k * 0.75f - fb;
            const Vector t = Add(Add(Sub(centre, Scale(forward, dist)), Scale(up, dist / k)),
                                 Vector{0.0f, 0.0f, -5.0f});
            if (std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z)) target = t;
        }
        // One glide step.
        const float dt = std::clamp(kFrame, 0.0f, 0.25f);
        Vector d = Sub(target, position);
        bool braking = false;
        if (speed > 0.0f && Dot(d, lastStep) < 0.0f) {
            speed -= dt * deceleration;
            if (speed > 0.0f) {
                position = Add(position, Scale(Normalised(lastStep), speed * dt));
                braking = true;
            } else {
                speed = 0.0f;
            }
        }
        if (!braking) {
            const float distance = std::sqrt(Dot(d, d));
            if (distance == 0.0f) {
                speed = 0.0f;
            } else {
                lastStep = d;
                const Vector u = Scale(d, 1.0f / distance);
                float v = speed;
                if (v > 0.0f && v / deceleration > distance / v) {
                    v -= dt * deceleration;
                } else {
                    v += dt * acceleration;
                }
                speed = std::clamp(v, 0.0f, maximumSpeed);
                const float move = speed * dt;
                position = move > distance ? Add(position, d) : Add(position, Scale(u, move));
            }
        }
        // Written where the camera writes its entity's position.
        benchmark::DoNotOptimize(position);
        ++frame;
    }
    benchmark::DoNotOptimize(position);
    state.counters["y"] = position.y;
    state.counters["z"] = position.z;
    state.SetItemsProcessed(frame);
}
BENCHMARK(BM_PlainCameraLoop);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_CameraFrame", "BM_PlainCameraLoop", 1.0 / 1.5}});
}

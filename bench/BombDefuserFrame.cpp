// links: minigames
// A play frame of the bomb defuser on the recording services and bomb
// world: the clock's display and the balls, the bonus sequence, the camera
// zoom and the bomb light, with a player who sounds every wire's harmonic
// as soon as it is asked (so wires are cut, bonuses counted and levels
// rise), as a share of a 16.7 ms frame (goal: at most 0.3 %). A game that
// ends starts again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/tests/BombDefuserScene.h"

namespace {

namespace bp = bomb_property;
namespace mp = minigame_property;

constexpr float kFrame = 1.0f / 60.0f;

constexpr const char* kBombFile =
    "<root><RedTime>10</RedTime><PerfectBonus>2</PerfectBonus>"
    "<DelayToLevelUp>1</DelayToLevelUp><AutoPlayDelayMin>0.5</AutoPlayDelayMin>"
    "<AutoPlayDelayMax>1</AutoPlayDelayMax><LightUpdateSpeed>4</LightUpdateSpeed>"
    "<AcceptableNoiseVolume>50</AcceptableNoiseVolume>"
    "<AcceptableNoisePeriod>0.5</AcceptableNoisePeriod><Bombs>"
    "<Bomb MaxLevel=\"3\" Time=\"40\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
    "BallMoveOutSpeed=\"1\"/>"
    "<Bomb MaxLevel=\"99\" Time=\"30\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
    "BallMoveOutSpeed=\"1\"/></Bombs>"
    "<CameraConfig Speed=\"100\" Distance=\"50\" BombPosX=\"0\" BombPosY=\"0\" BombPosZ=\"0\" "
    "ZoomOffset_Z=\"2\"/>"
    "<ScoreUIConfig CutWireScoreDelay=\"1\" LeftTimeScoreDelay=\"1\" PerfectScoreDelay=\"1\" "
    "CutWire_LeftTime_Interval=\"0.2\" LeftTime_Perfect_Interval=\"0.2\" "
    "ScoreAddDelay_BaseScore=\"0.5\" ScoreAddDelay_TimeLeft=\"0.5\" "
    "ScoreAddDelay_PerfectBonus=\"0.5\"/></root>";

// The game's entity with its HUD movie, side, light and camera, the bomb
// of the shared test scene and the configuration file.
struct BombRoom {
    RecordingMinigameServices services;
    bomb_test::BombScene scene;
    MinigameEntityId game = kNoMinigameEntity;

    BombRoom() {
        services.frameTime = kFrame;
        game = services.AddEntity("TQGame");
        auto* g = services.Find(game);
        g->refs[mp::kUiMovie] = services.AddEntity("HudMovie");
        g->refs[mp::kOverlay] = services.AddEntity("Overlay");
        g->refs[mp::kScoreBar] = services.AddEntity("ScoreBar");
        g->refs[mp::kComboEntity] = services.AddEntity("Combo");
        services.sessionEntity = services.AddEntity("Session");
        services.Find(services.sessionEntity)->bools[mp::kStillLoading] = false;
        const MinigameEntityId side = services.AddEntity("Side");
        const MinigameEntityId light = services.AddEntity("Light");
        services.lights[light] = 2.0f;
        const MinigameEntityId camera = services.AddEntity("Camera");
        services.Find(camera)->points[mp::kPosition] = {0.0f, -100.0f, 10.0f};
        g = services.Find(game);
        g->refs[bp::kBombModel] = scene.bomb;
        g->refs[bp::kSide] = side;
        g->refs[bp::kBombLight] = light;
        g->refs[mp::kSceneCamera] = camera;
        services.files[BombDefuserConfigPath(false).c_str()] = kBombFile;
        SetMinigameServices(&services);
        SetBombDefuserWorld(&scene.world);
        BombDefuser_GameProcessState::Reset();
    }
    ~BombRoom() {
        SetBombDefuserWorld(nullptr);
        SetMinigameServices(nullptr);
    }
};

void BM_BombDefuserPlayFrame(benchmark::State& state) {
    BombRoom room;
    auto game = std::make_unique<TQMinigame_BombDefuser>();
    game->InitWithEntity(room.game, 0);
    game->EnterLoadingGame();
    game->SetMakeSomeNoiseCover(false);
    game->EnterTitle();
    game->EnterIntro();
    game->EnterSong();
    int64_t frames = 0;
    int64_t wiresAsked = 0;
    int32_t bestLevel = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The player: the asked wire's harmonic while the bomb is open.
        const BombDefuser_Challenge hint = game->GetPlayHint();
        room.services.harmonicScript = {{}};
        if (hint.string >= 0) {
            room.services.harmonicScript = {{hint.string * 100 + hint.fret}};
            ++wiresAsked;
        }
        const uint16_t answer = game->UpdateSong(kFrame);
        game->UpdateFrameHud();
        room.scene.world.Tick(kFrame, game->Bomb());
        benchmark::DoNotOptimize(answer);
        if (game->GetLevel() > bestLevel) bestLevel = game->GetLevel();
        ++frames;
        if (answer != 1) {
            game->ExitSong();
            game->EnterTitle();
            game->EnterIntro();
            game->EnterSong();
        }
        if ((frames & 4095) == 0) {
            // The doubles keep every call; the program keeps none.
            room.services.log.clear();
            room.scene.world.log.clear();
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = frames > 0 ? seconds / double(frames) / 0.0167 * 100.0 : 0.0;
    state.counters["share_of_16.7ms_percent"] = share;
    state.counters["best_level"] = double(bestLevel);
    // A minute of play with every harmonic heard defuses bombs.
    if (frames >= 3600 && bestLevel < 2) state.SkipWithError("the player's frames defused no bomb");
#ifdef NDEBUG
    // Debug and sanitized builds run many times slower; the goal holds for
    // an optimised build, over enough frames that the first level's setup
    // is not what is measured (the first, short runs are a few frames).
    if (frames >= 1000 && share > 0.3) state.SkipWithError("a bomb defuser play frame takes more than 0.3 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_BombDefuserPlayFrame);

}  // namespace

BENCHMARK_MAIN();

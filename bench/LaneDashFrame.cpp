// links: minigames
// A song frame of the lane dash on the recording services: the obstacle
// pool of sixty, the rows and gap runs the pattern generator lays out, the
// track with its shader values, the mileposts, the water waves of a runner
// that wades now and then, and a player whose tremolo on the highlighted
// lane's string is counted on each string's record every frame, as a share
// of a 16.7 ms frame (goal: at most 0.5 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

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
        services.AddEntity("TQGame_TrackField_LaneUnit");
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
    // an optimised build.
    if (share > 0.5) state.SkipWithError("a lane dash song frame takes more than 0.5 % of a frame");
#endif
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_LaneDashSongFrame);

}  // namespace

BENCHMARK_MAIN();

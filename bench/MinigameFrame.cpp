// links: minigames
// A play frame of a minigame (a scored hit with its combo, score HUD and
// target bar, the noise meter, the ten effect entities) on the recording
// services, as a share of a 16.7 ms frame (goal: at most 0.5 %); and a call
// through the minigame port against the same call made directly (goal: the
// port at most 1.2 times the direct call).
#include <benchmark/benchmark.h>

#include <chrono>

#include "RatioReporter.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

class FrameGame : public TQMinigame {
public:
    const char* GetScoreKey() override { return "BenchGame"; }
    const char* GetGameTypeName() override { return "MinigameBench"; }
    const char* GetEffectEntityModel() override { return "BenchFlash"; }
    void Prepare() {
        m_targetsEnabled = true;
        m_comboThreshold = 3;
        std::array<int32_t, 10> table{};
        for (int32_t i = 0; i < 10; ++i) table[size_t(i)] = 1000000 * (i + 1);
        SetLoadedTable(table);
        SpawnEffectEntities();
    }
    void PlayFrame(float dt) {
        AddPoints(25);
        ShowComboNumber();
        RefreshScore();
        bool passed = false;
        ShowTargetScores(passed);
        ShowEffectAt(0.0f, 1.0f, 0.0f);
        UpdateEffectEntities(dt);
        UpdateNoiseMeter(dt, true);
        if (GetScore() > 9000000) SetScore(0);
    }
};

void BM_MinigamePlayFrame(benchmark::State& state) {
    RecordingMinigameServices services;
    services.loadedModels.insert("BenchFlash");
    const MinigameEntityId game = services.AddEntity("TQGame");
    services.Find(game)->refs[minigame_property::kUiMovie] = services.AddEntity("Hud");
    services.levelScript = {50.0f};
    SetMinigameServices(&services);
    {
        FrameGame frameGame;
        frameGame.InitWithEntity(game, 0);
        frameGame.Prepare();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            frameGame.PlayFrame(1.0f / 60.0f);
            services.log.clear();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = seconds / double(state.iterations()) / 0.0167 * 100.0;
        state.counters["share_of_16.7ms_percent"] = share;
#ifdef NDEBUG
        // Debug and sanitized builds run many times slower; the goal holds
        // for an optimised build.
        if (share > 0.5) state.SkipWithError("a play frame takes more than 0.5 % of a frame");
#endif
    }
    SetMinigameServices(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_MinigamePlayFrame);

// The same property read, through the port and on the double directly.
void BM_PortCall(benchmark::State& state) {
    RecordingMinigameServices services;
    const MinigameEntityId entity = services.AddEntity("TQGame");
    services.Find(entity)->ints[minigame_property::kScoreTable] = 3;
    ITQMinigameServices* port = &services;
    benchmark::DoNotOptimize(port);
    int32_t value = 0;
    for (auto _ : state) {
        port->GetIntProperty(entity, minigame_property::kScoreTable, value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PortCall);

void BM_DirectCall(benchmark::State& state) {
    RecordingMinigameServices services;
    const MinigameEntityId entity = services.AddEntity("TQGame");
    services.Find(entity)->ints[minigame_property::kScoreTable] = 3;
    int32_t value = 0;
    for (auto _ : state) {
        services.RecordingMinigameServices::GetIntProperty(entity, minigame_property::kScoreTable,
                                                           value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DirectCall);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_PortCall", "BM_DirectCall", 1.0 / 1.2}});
}

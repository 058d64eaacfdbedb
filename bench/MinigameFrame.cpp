// links: minigames minigamekit
// A play frame of the kit's check game (a scored hit with its combo, the
// score HUD and target bar, the noise meter, the ten effect entities) on
// the recording services, as a share of a 16.7 ms frame (goal: at most
// 0.5 %); and a call through the minigame port against the same call made
// directly (goal: the port at most 1.2 times the direct call). The two
// calls run in 21 alternating rounds of 0.05 s with a paired ratio: run
// once each, one after the other, they met the shared machine at different
// moments (0.80x in a sweep of every benchmark, seven at a time beside the
// worker rows, where 0.94x to 0.96x in the sweeps before).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "RatioReporter.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tools/minigamekit/MinigameKit.h"

namespace {

void BM_CheckGamePlayFrame(benchmark::State& state) {
    // The kit's files, written by its own writer.
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("fv_bench_minigame_" + std::to_string(::getpid())))
                                   .string();
    std::string written, reason;
    if (!minigamekit::WriteKit(folder, written, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    {
        minigamekit::CheckPlay play;
        if (!play.Open(folder, reason)) {
            state.SkipWithError(reason.c_str());
        } else {
            const int32_t before = play.GetScore();
            bool playing = true;
            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state) playing = play.PlayFrame() && playing;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double share = seconds / double(state.iterations()) / 0.0167 * 100.0;
            state.counters["share_of_16.7ms_percent"] = share;
            if (!playing) state.SkipWithError("the check game left its play screen");
            if (play.GetScore() <= before) state.SkipWithError("the play frames scored nothing");
#ifdef NDEBUG
            // Debug and sanitized builds run many times slower; the goal
            // holds for an optimised build.
            if (share > 0.5) state.SkipWithError("a play frame takes more than 0.5 % of a frame");
#endif
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CheckGamePlayFrame);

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

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    // The two calls in alternating short rounds (see the top).
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_PortCall", BM_PortCall}, {"BM_DirectCall", BM_DirectCall},
                             1.0 / 1.2, 21, kRoundTime, benchmark::kNanosecond)});
}

// links: play
// A split game's tick against its two halves ticked alone: the same two
// flow games (on do-nothing ports, no chart) once inside a split game, with
// the player slot set around each and the lock-step check, and once ticked
// one after the other. The split game's cost over its halves is the ratio
// of the two times.
#include <benchmark/benchmark.h>

#include "game/play/SongFlowGame.h"
#include "game/play/SplitGame.h"

namespace {

void BM_SplitGameTick(benchmark::State& state) {
    TQGame_Split split;
    split.InitWithEntity(0, 0);
    for (auto _ : state) benchmark::DoNotOptimize(split.Tick());
}
BENCHMARK(BM_SplitGameTick);

void BM_TwoHalvesAlone(benchmark::State& state) {
    TQGame_PlaySong_Flow first(1);
    TQGame_PlaySong_Flow second(2);
    first.InitWithEntity(0, 0);
    second.InitWithEntity(0, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(first.Tick());
        benchmark::DoNotOptimize(second.Tick());
    }
}
BENCHMARK(BM_TwoHalvesAlone);

}  // namespace

BENCHMARK_MAIN();

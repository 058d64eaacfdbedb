// links: presentation tun
// The show lights' frame step with 128 lights in 8 groups and one verse set
// of 8 sequences of 4 behaviours each (colour, fading, rotation and
// animation on every light of the sequence's group: 512 behaviour calls a
// frame), against its floor: the same 512 behaviour calls through one
// argument stream written again for each call, without the system's section
// tracking, the sequences' bookkeeping and a new stream a call.
//
// Goal: the frame step at least half as fast as its floor (a ratio of at
// least 0.5) and frame_share_of_60Hz at most 0.012 (0.2 ms of 16.7 ms).
// Where it stands (Release, core 5, load 5-8): the step 42-43 us against
// 36 us for the floor (0.83x-0.85x), some 0.0026 of a 60 Hz frame; the rest
// over the floor is the sets' and sequences' bookkeeping. Both sides lost
// some 8-12 us since a swing keeps its ends' quaternions through a move
// (the rotation behaviour had made both again every frame), the floor more
// of its share since it makes the same calls with less around them.
// Before that, 50-55 us (one 58) against 47-48.5 us for the floor
// (0.83x-0.95x, load 8-12). Before, 54-57 us against 51-52 us
// (0.92x-0.97x): a call by id of a
// builtin now finds its component before the scheduler's step, as a handle
// does, so an admitted call runs without a record, and both rows, made of
// such calls, lost 3 to 5 us (8 %). 0.53x-0.57x while every call made a new
// 1 KB stream; now one stream serves again whenever its callee let it go as
// new.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"
#include "ShowLightsWorld.h"

namespace {

void Report(benchmark::State& state) {
    const double frames = double(state.iterations());
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_ShowLightsUpdate128Lights(benchmark::State& state) {
    bench::ShowLightsWorld world;
    if (!world.Build(nullptr)) {
        state.SkipWithError("the show lights' world was not made");
        return;
    }
    for (auto _ : state) world.Frame();
    Report(state);
}
BENCHMARK(BM_ShowLightsUpdate128Lights)->Unit(benchmark::kMicrosecond);

void BM_ShowLightsFloorOneStream(benchmark::State& state) {
    bench::ShowLightsWorld world;
    if (!world.Build(nullptr)) {
        state.SkipWithError("the show lights' world was not made");
        return;
    }
    for (auto _ : state) world.Floor();
    Report(state);
}
BENCHMARK(BM_ShowLightsFloorOneStream)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_ShowLightsUpdate128Lights", "BM_ShowLightsFloorOneStream", 0.5}});
}

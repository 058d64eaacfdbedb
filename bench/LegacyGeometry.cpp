// links: kyf
// Loading an older scene of 5,000 triangle shapes (8 triangles each, their
// data in one allocation group) from memory, against fread of the same
// bytes from a file: what the records cost above bringing the bytes in.
// The same scene without a group shows what carving saves. The anchor reads
// from the page cache (tens of GB/s), so the goal is a share of it: the
// release build loads at about 2.1-2.5 % of it on core 12 (2.1 % where the
// machine ran slow). A load from memory copies each field inline; through
// the file's calls (a bounds check, the read function, the stream's read and
// a memcpy call for every four-byte field) it read 1.4-1.6 %, perf putting
// a third of the load in those calls.
//
// The load and its anchor run in 15 alternating rounds of 0.1 s, the order
// reversed every other round, and the ratio is the median of each load's
// rate over that of the read beside it: run once each, one after the other,
// the two rows met different speeds of the shared machine, whose speed flips
// within a second (the ratio read 0.0089x in a sweep where the machine ran at
// half speed, against 0.014-0.020x around it, before the inline copy).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "ProcessTemp.h"
#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/main/stream/KyStream.h"
#include "tools/kyf/KyfLegacy.h"

namespace {

constexpr uint32_t kShapes = 5000;
constexpr uint16_t kTriangles = 8;

const bench::KyEngineScope& Engine() {
    static const bench::KyEngineScope scope;
    return scope;
}

const kyf::Bytes& Scene(bool grouped) {
    static const kyf::Bytes withGroup = kyf::MakeTriShapeFile(kShapes, kTriangles, true).Build();
    static const kyf::Bytes without = kyf::MakeTriShapeFile(kShapes, kTriangles, false).Build();
    return grouped ? withGroup : without;
}

void BM_LoadTriShapes(benchmark::State& state) {
    Engine();
    const kyf::Bytes& bytes = Scene(state.range(0) != 0);
    for (auto _ : state) {
        KyStream stream;
        if (!stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
            state.SkipWithError("the scene did not load");
            return;
        }
        benchmark::DoNotOptimize(stream.GetObjectAt(0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
// The grouped scene is the ratio's row, registered in the rounds.
BENCHMARK(BM_LoadTriShapes)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FreadScene(benchmark::State& state) {
    const kyf::Bytes& bytes = Scene(true);
    const std::filesystem::path path = bench::ProcessTempPath("fv_bench_trishapes", ".kyf");
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::vector<uint8_t> buffer(bytes.size());
    for (auto _ : state) {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr || std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size()) {
            if (in != nullptr) std::fclose(in);
            state.SkipWithError("the scene file could not be read");
            return;
        }
        std::fclose(in);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    std::filesystem::remove(path);
}

constexpr int kRounds = 15;
constexpr double kRoundTime = 0.1;

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_LoadTriShapes", BM_LoadTriShapes, false, false, 1},
                             {"BM_FreadScene", BM_FreadScene}, 0.01, kRounds, kRoundTime,
                             benchmark::kMillisecond)});
}

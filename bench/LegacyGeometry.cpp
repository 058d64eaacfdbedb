// links: kyf
// Loading an older scene of 5,000 triangle shapes (8 triangles each, their
// data in one allocation group) from memory, against fread of the same
// bytes from a file: what the records cost above bringing the bytes in.
// The same scene without a group shows what carving saves. The anchor reads
// from the page cache (tens of GB/s), so the goal is a share of it: the
// release build loads at about 1.5 % of it.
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
BENCHMARK(BM_LoadTriShapes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_FreadScene)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_LoadTriShapes/1", "BM_FreadScene", 0.01}});
}

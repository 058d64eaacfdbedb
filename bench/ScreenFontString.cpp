// links: fontgen
// Rebuilding the glyph quads of a 2,000-character screen string (50 lines)
// after its text changed, as a share of a 60 Hz frame (16.7 ms): the
// "frame_share" counter.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyEngineScope.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/render/font/KyScreenFontString.h"
#include "tools/font/FontWriter.h"

namespace {

void BM_RebuildScreenString(benchmark::State& state) {
    static const bench::KyEngineScope engine;
    fontgen::FontFiles files;
    std::string error;
    if (!fontgen::BuildFont(fontgen::FontOptions(), files, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    KyPointer<KyFont> font =
        KyFont::Create(nullptr, files.font.data(), static_cast<uint32_t>(files.font.size()), nullptr);
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) text += (i % 40 == 39) ? '\n' : static_cast<char>('A' + i % 26);
    KyPointer<KyScreenFontString> string = new KyScreenFontString(
        font, KyFontString::CENTERED, 2001, text.c_str(), KyColorA{1, 1, 1, 1}, 640, 360, 0, 24, nullptr, false);
    string->Rebuild(1280, 720);
    uint32_t flip = 0;
    for (auto _ : state) {
        // A changed character: the layout and every quad are made again.
        text[0] = (flip++ & 1) ? 'A' : 'B';
        string->SetText(text.c_str());
        string->Rebuild(1280, 720);
        benchmark::DoNotOptimize(string->GetBatch(0)->GetQuadCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Seconds per rebuild over the 1/60 s of a frame.
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RebuildScreenString)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

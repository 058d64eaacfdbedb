// links: fontgen
// Rebuilding the glyph quads of a 2,000-character screen string (50 lines)
// after its text changed, as a share of a 60 Hz frame (16.7 ms), printed
// as the run's label.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A changed character: the layout and every quad are made again.
        text[0] = (flip++ & 1) ? 'A' : 'B';
        string->SetText(text.c_str());
        string->Rebuild(1280, 720);
        benchmark::DoNotOptimize(string->GetBatch(0)->GetQuadCount());
        spent += std::chrono::steady_clock::now() - start;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    const double perRebuild = std::chrono::duration<double>(spent).count() / double(state.iterations());
    char label[64];
    std::snprintf(label, sizeof(label), "%.2f %% of a 60 Hz frame", perRebuild * 60.0 * 100.0);
    state.SetLabel(label);
}
BENCHMARK(BM_RebuildScreenString)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// links: play
// Laying out 2,000 lyric syllables with the built-in lyrics font: each
// character looked up with FindGlyph (a scan of the 192 glyphs in table
// order), against the same layout with a hash table from character to
// glyph index. Measured (Release, shared 15-core machine): 0.30x, goal
// 0.1x; 0.03x while the scan compared each glyph's bytes with strcmp, where
// it now compares one word.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "game/play/LyricsFont.h"

namespace {

std::vector<std::string> Syllables() {
    const char* pieces[] = {"la", "lo",          "le",  "na",   "no",
                            "ne", "fre\xC3\xA9", "Ton", "ight", "\xE2\x80\xA6"};
    std::vector<std::string> syllables;
    for (int i = 0; i < 2000; ++i) syllables.push_back(pieces[(i * 7) % 10]);
    return syllables;
}

void BM_LyricLayoutFindGlyph(benchmark::State& state) {
    TQLyricsFont font;
    font.BuildDefault();
    const std::vector<std::string> syllables = Syllables();
    std::vector<TQLyricsGlyphQuad> quads;
    for (auto _ : state) {
        quads.clear();
        for (const std::string& syllable : syllables) font.LayoutText(syllable.c_str(), quads);
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(syllables.size()));
}
BENCHMARK(BM_LyricLayoutFindGlyph)->Unit(benchmark::kMicrosecond);

// The same quads, the glyph found by its bytes in a hash table.
void BM_LyricLayoutHash(benchmark::State& state) {
    TQLyricsFont font;
    font.BuildDefault();
    std::unordered_map<std::string, int32_t> index;
    for (size_t i = 0; i < font.glyphs.size(); ++i)
        index.emplace(font.glyphs[i].character.c_str(), int32_t(i));
    const TQLyricsPageMetrics metrics = font.GetPageMetrics(0);
    const std::vector<std::string> syllables = Syllables();
    std::vector<TQLyricsGlyphQuad> quads;
    std::string key;
    for (auto _ : state) {
        quads.clear();
        for (const std::string& syllable : syllables) {
            for (size_t at = 0; at < syllable.size();) {
                const unsigned char lead = static_cast<unsigned char>(syllable[at]);
                const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
                key.assign(syllable, at, length);
                at += length;
                const auto found = index.find(key);
                if (found == index.end()) continue;
                const TQLyricsGlyph& glyph = font.glyphs[size_t(found->second)];
                TQLyricsGlyphQuad quad;
                quad.glyph = found->second;
                quad.width = (glyph.glowRect[3] - glyph.glowRect[1]) * metrics.width;
                quad.height = (glyph.glowRect[2] - glyph.glowRect[0]) * metrics.height;
                quad.advance =
                    (glyph.bodyRect[3] - glyph.bodyRect[1]) * metrics.width + metrics.spacing;
                quads.push_back(quad);
            }
        }
        benchmark::DoNotOptimize(quads.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(syllables.size()));
}
BENCHMARK(BM_LyricLayoutHash)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_LyricLayoutFindGlyph", "BM_LyricLayoutHash", 0.1}});
}

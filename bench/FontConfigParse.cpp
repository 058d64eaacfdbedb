// links: ui
// The font configuration reader: a file of 2,000 lines (sections of font
// mappings with styles and scales, font movies and translations) parsed into
// a configuration set, against reading the same file's bytes and decoding
// them (the floor: what any reader must do). Rates are in bytes a second.
//
// Where it stands: Release (-O2, no sanitizers), two runs on a shared
// machine under load: about 35 MB/s against the floor's 11 GB/s (0.003x),
// some 2.2 ms for the 2,000 lines, about a microsecond a line; the floor
// only copies bytes, and no goal is set against it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProcessTemp.h"
#include "RatioReporter.h"
#include "game/ui/manager/KyGFxFontConfig.h"

namespace {

constexpr int kLines = 2000;

struct Fixture {
    std::string path;
    std::string text;
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    std::ostringstream out;
    for (int line = 0; line < kLines; ++line) {
        if (line % 100 == 0)
            out << "[FontConfig \"Language " << line / 100 << "\"]\r\n";
        else if (line % 100 == 1)
            out << "fontlib \"fonts_" << line / 100 << ".swf\"\r\n";
        else if (line % 3 == 0)
            out << "map \"$Font" << line << "\" = \"Sans " << line << "\" Bold Italic 0.9\r\n";
        else if (line % 3 == 1)
            out << "map \"$Font" << line << "\" = \"Serif\" NoAutoFit\r\n";
        else
            out << "tr \"Text " << line << "\" = \"Translated text " << line << "\"\r\n";
    }
    f.text = out.str();
    f.path = bench::ProcessTempPath("fv_bench_fonts", ".txt").string();
    std::ofstream(f.path, std::ios::binary) << f.text;
    f.ready = true;
    return true;
}

void BM_FontConfigLoad(benchmark::State& state) {
    Prepare();
    Fixture& f = GetFixture();
    uikit::Loader loader;
    for (auto _ : state) {
        KyPointer<KyGFxFontConfigSet> set = new KyGFxFontConfigSet(&loader);
        benchmark::DoNotOptimize(set->Load(&loader, f.path.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

void BM_FileReadAndDecode(benchmark::State& state) {
    Prepare();
    Fixture& f = GetFixture();
    uikit::Loader loader;
    auto* opener = static_cast<uikit::FileOpener*>(loader.GetState(uikit::kStateFileOpener));
    for (auto _ : state) {
        uikit::Ptr<uikit::File> file =
            uikit::Ptr<uikit::File>::Adopt(opener->OpenFile(f.path.c_str(), 33, 0666));
        if (!file) {
            state.SkipWithError("the font configuration does not open");
            break;
        }
        std::string bytes(static_cast<size_t>(file->GetLength()), '\0');
        file->Read(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        benchmark::DoNotOptimize(KyGFxFontConfigSet::DecodeText(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.text.size()));
}

}  // namespace

BENCHMARK(BM_FontConfigLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileReadAndDecode)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int result =
        bench::RunWithRatios(argc, argv, {{"BM_FontConfigLoad", "BM_FileReadAndDecode", 0.0}});
    if (!GetFixture().path.empty()) std::filesystem::remove(GetFixture().path);
    return result;
}

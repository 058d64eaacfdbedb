// links: play data tov
// A song manifest of 5,000 arrangement entries: AddArrangementsFromManifest
// filing every entry into a fresh song directory, against the JSON parser
// reading the manifest's text (the floor: the manifest's own JSON work).
// Rates are in entries a second; the goal is at most 1.5 times the floor's
// time (0.67x). Each entry carries what a shipped arrangement does: the
// required texts, a version, 32 densities and URN song asset and album art.
// No locator is there, so none is asked; nothing listens for new songs. The
// directory's line per entry goes to a logger without destinations, as in
// the program when its settings name none (the default logger would print
// every line).
//
// Where it stands (Release, pinned, three runs alternating with the build
// before): 0.85x to 0.89x of the floor, where that build read 0.62x to
// 0.67x (the floor itself, the parser, had grown faster since the 1.19x to
// 1.47x read when the log line below was mended). By perf, a fifth of the
// filing was the counted reads of each entry's 32 densities (a locked
// addition and subtraction on numbers that every entry shares), now read in
// place, and a seventh the walk of each text copied out for its end, now
// taken from its key's size. It was 0.49x to 0.58x while that line was
// formatted for no destination (32 densities in text an entry, about half
// the filing): a log line now is formatted only when a destination takes it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "game/play/SongDirectory.h"
#include "tov/Log/Logger.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr int kEntries = 5000;

std::string ManifestText() {
    std::string text = "{\n\t\"ModelName\" : \"TQSong_Asset\",\n\t\"IterationVersion\" : 1,\n"
                       "\t\"Entries\" : {\n";
    const char* const arrangements[] = {"Lead", "Rhythm", "Bass", "Combo", "Vocals"};
    for (int i = 0; i < kEntries; ++i) {
        char id[40];
        std::snprintf(id, sizeof(id), "%08X%08X%08X%08X", i * 2654435761u, unsigned(i), ~unsigned(i),
                      i * 40503u + 1u);
        std::string densities;
        for (int d = 0; d < 32; ++d)
            densities += (d == 0 ? "" : ", ") + std::to_string(1.0 + (i + d) % 7 * 0.25);
        text += std::string(i == 0 ? "" : ",\n") + "\t\t\"" + id + "\" : { \"Attributes\" : { " +
                "\"PersistentID\" : \"" + id + "\", \"DisplayName\" : \"Song " +
                std::to_string(i / 5) + "\", \"ArrangementName\" : \"" + arrangements[i % 5] +
                "\", \"SongEvent\" : \"Play_Song" + std::to_string(i / 5) +
                "\", \"InputEvent\" : \"Input_" + std::to_string(i % 5) +
                "\", \"EffectChainName\" : \"Tone_" + std::to_string(i % 40) +
                "\", \"EffectChainMultiplayerName\" : \"" + (i % 3 == 0 ? "" : "Tone_MP") +
                "\", \"BinaryVersion\" : " + (i % 4 == 0 ? "49" : "51") +
                ", \"DynamicVisualDensity\" : [" + densities +
                "], \"SongAsset\" : \"urn:uuid:song" + id + "\", \"AlbumArt\" : \"urn:uuid:art" +
                std::to_string(i / 5) + "\", \"SongKey\" : \"Song" + std::to_string(i / 5) +
                "\" } }";
    }
    return text + "\n\t}\n}\n";
}

struct Sample {
    Sample() : text(ManifestText()) {
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        root = value != nullptr ? value->AsObject() : nullptr;
    }
    std::string text;
    JSONObjectPtr root;
};

Sample& GetSample() {
    static Sample sample;
    return sample;
}

void BM_AddArrangementsFromManifest(benchmark::State& state) {
    Sample& sample = GetSample();
    if (sample.root == nullptr) return state.SkipWithError("the manifest did not parse");
    for (auto _ : state) {
        tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
        const size_t added = directory->AddArrangementsFromManifest(*sample.root);
        if (added != size_t(kEntries)) state.SkipWithError("not every entry was filed");
        benchmark::DoNotOptimize(added);
        // Freeing the records is the directory's end, not the manifest's.
        state.PauseTiming();
        directory = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

void BM_ManifestParse(benchmark::State& state) {
    Sample& sample = GetSample();
    for (auto _ : state) {
        const char* cursor = sample.text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}

}  // namespace

BENCHMARK(BM_AddArrangementsFromManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestParse)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    tov::MemoryManager::PerThreadInit();
    tov::SetLogger(tov::SmartPointer<tov::Logger>(new tov::Logger()));
    const int result = bench::RunWithRatios(
        argc, argv, {{"BM_AddArrangementsFromManifest", "BM_ManifestParse", 1.0 / 1.5}});
    GetSample().root = nullptr;
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return result;
}

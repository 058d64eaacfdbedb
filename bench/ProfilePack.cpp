// links: saves
// A profile document packed from a JSON tree and unpacked back into one, for
// trees of about 300 KB and 2 MB of text, in MB/s of text. The anchor does the
// same in one piece: the tree written whole and compressed with one
// compress2 at level 9, and the text inflated with one uncompress and
// parsed; the document's chunks keep the text from ever being held whole.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "data/saves/ProfileSaveBlob.h"
#include "tov/Memory/MemoryManager.h"

namespace {

// A profile shaped like the game's: per-song statistics keyed by ids, with
// numbers, flags and short lists.
JSONObjectPtr BuildProfile(int songs) {
    JSONObjectPtr profile = new JSONObject();
    JSONObjectPtr stats = profile->SetNewObjectMember(JSONKey::Intern("SongStats"));
    for (int i = 0; i < songs; ++i) {
        char id[40];
        std::snprintf(id, sizeof(id), "%08X%08X%08X%08X", i * 2654435761u, i, ~i, i * 40503u);
        JSONObjectPtr song = stats->SetNewObjectMember(JSONKey::Intern(id));
        song->SetNumberMember(JSONKey::Intern("PlayedCount"), i % 40);
        song->SetNumberMember(JSONKey::Intern("Accuracy"), (i % 97) / 97.0);
        song->SetNumberMember(JSONKey::Intern("Score"), 1000.0 * (i % 301));
        song->SetBoolMember(JSONKey::Intern("Mastered"), i % 7 == 0);
        JSONPtr<JSONArray> levels = song->SetNewArrayMember(JSONKey::Intern("PhraseLevels"));
        for (int p = 0; p < 6; ++p) levels->Append(JSONNumber::Create((i + p) % 12));
    }
    return profile;
}

struct Sample {
    explicit Sample(int songs) : tree(BuildProfile(songs)) {
        JSONWriteToString(tree, text);
        std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
        blob->SetTree(tree);
        if (!blob->Pack(document)) std::abort();
        uLongf bound = compressBound(static_cast<uLong>(text.size()));
        whole.resize(bound);
        compress2(whole.data(), &bound, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9);
        whole.resize(bound);
    }
    JSONObjectPtr tree;
    tov::utf8string text;
    TQSaveBytes document;
    TQSaveBytes whole;  // the text compressed in one piece
};

// About 300 KB and 2 MB of text.
Sample& Small() {
    static Sample sample(1250);
    return sample;
}
Sample& Large() {
    static Sample sample(8300);
    return sample;
}
Sample& Of(const benchmark::State& state) {
    return state.range(0) == 0 ? Small() : Large();
}

void BM_ProfilePack(benchmark::State& state) {
    Sample& sample = Of(state);
    std::unique_ptr<TQProfileSaveBlob> blob = TQProfileSaveBlob::Create(kProfileBlobKindCurrent);
    blob->SetTree(sample.tree);
    for (auto _ : state) {
        TQSaveBytes document;
        if (!blob->Pack(document)) state.SkipWithError("the profile did not pack");
        benchmark::DoNotOptimize(document.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.text.size());
}

void BM_ProfileUnpack(benchmark::State& state) {
    Sample& sample = Of(state);
    for (auto _ : state) {
        TQSaveChunkList chunks;
        std::unique_ptr<TQProfileSaveBlob> blob =
            TQProfileSaveBlob::Unpack(sample.document.data(), sample.document.size(), chunks);
        if (blob == nullptr) state.SkipWithError("the profile did not unpack");
        benchmark::DoNotOptimize(blob.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.text.size());
}

void BM_WholeCompress(benchmark::State& state) {
    Sample& sample = Of(state);
    for (auto _ : state) {
        tov::utf8string text;
        JSONWriteToString(sample.tree, text);
        TQSaveBytes out(compressBound(static_cast<uLong>(text.size())));
        uLongf size = out.size();
        if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                      static_cast<uLong>(text.size()), 9) != Z_OK) {
            state.SkipWithError("compress2 failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.text.size());
}

void BM_WholeUncompress(benchmark::State& state) {
    Sample& sample = Of(state);
    for (auto _ : state) {
        tov::utf8string text(sample.text.size(), '\0');
        uLongf size = text.size();
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, sample.whole.data(),
                       static_cast<uLong>(sample.whole.size())) != Z_OK) {
            state.SkipWithError("uncompress failed");
        }
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.text.size());
}

}  // namespace

BENCHMARK(BM_ProfilePack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileUnpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    tov::MemoryManager::PerThreadInit();
    std::printf("profile text: %zu and %zu bytes; documents %zu and %zu bytes\n",
                Small().text.size(), Large().text.size(), Small().document.size(),
                Large().document.size());
    // Unpacking feeds the parser a chunk at a time through its reader, which
    // costs a little against parsing one whole text: the price of never
    // holding the whole text. Measured (Release, shared machine): 0.85-0.98x
    // on both sizes, 0.69-0.81x while the parser asked the reader for every
    // character.
    int result = bench::RunWithRatios(argc, argv,
                                      {{"BM_ProfilePack/0", "BM_WholeCompress/0", 0.8},
                                       {"BM_ProfilePack/1", "BM_WholeCompress/1", 0.8},
                                       {"BM_ProfileUnpack/0", "BM_WholeUncompress/0", 0.8},
                                       {"BM_ProfileUnpack/1", "BM_WholeUncompress/1", 0.8}});
    Small().tree = nullptr;
    Large().tree = nullptr;
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return result;
}

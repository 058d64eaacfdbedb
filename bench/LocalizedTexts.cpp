// links: presentation
// Localised texts: GetText and Localize (returning a new string, and into
// the caller's) over three table slots of 20,000
// entries each, plain, with arguments and with brace escapes, against the
// floor of a raw std::map lookup plus one std::string append pass of the
// same text (goal: within 3x of it, and at least a million a second); and
// the phrase banner's playhead update over 100 phrases, per call.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "game/presentation/localization/Localization.h"
#include "game/presentation/render/BannerRenderer.h"

namespace {

constexpr uint32_t kSlots = 3;
constexpr uint32_t kEntries = 20000;

// Ids of slot s run from s * kEntries + 1; the last slot is looked up, so
// every lookup passes the first two.
std::string TableText(uint32_t slot) {
    std::string text;
    for (uint32_t i = 1; i <= kEntries; ++i) {
        const uint32_t id = slot * kEntries + i;
        text += std::to_string(id) + ",Entry " + std::to_string(id) + " scores [1] of [2]{C} well{L}done,Deux\n";
    }
    return text;
}

struct Tables {
    Tables() : texts(new TQLocalization()) {
        for (uint32_t s = 0; s < kSlots; ++s) {
            const std::string text = TableText(s);
            texts->LoadTable(text.c_str(), text.size(), tov::utf8string(std::to_string(s).c_str()));
            for (uint32_t i = 1; i <= kEntries; ++i) {
                const uint32_t id = s * kEntries + i;
                raw[id] = "Entry " + std::to_string(id) + " scores [1] of [2]{C} well{L}done";
            }
        }
        for (uint32_t i = 0; i < 1024; ++i) {
            const uint32_t id = (kSlots - 1) * kEntries + 1 + (i * 7919u) % kEntries;
            ids.push_back(id);
            keys.push_back(tov::utf8string(("$[" + std::to_string(id) + "]Base").c_str()));
            keysWithArguments.push_back(tov::utf8string(("$[" + std::to_string(id) + "]Base|3|5").c_str()));
        }
    }
    tov::SmartPointer<TQLocalization> texts;
    std::map<uint32_t, std::string> raw;
    std::vector<uint32_t> ids;
    std::vector<tov::utf8string> keys, keysWithArguments;
};

Tables* g_tables = nullptr;  // made and released by main

Tables& Shared() {
    return *g_tables;
}

void BM_RawMapFindAppend(benchmark::State& state) {
    Tables& tables = Shared();
    size_t next = 0;
    std::string out;
    for (auto _ : state) {
        const auto found = tables.raw.find(tables.ids[next++ & 1023]);
        out.clear();
        out.append(found->second);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawMapFindAppend);

void BM_GetText(benchmark::State& state) {
    Tables& tables = Shared();
    size_t next = 0;
    tov::utf8string out;
    for (auto _ : state) {
        tables.texts->ParseLocText(tables.keys[next++ & 1023]);
        tables.texts->GetText(out);
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetText);

void BM_GetTextWithArguments(benchmark::State& state) {
    Tables& tables = Shared();
    size_t next = 0;
    tov::utf8string out;
    for (auto _ : state) {
        tables.texts->ParseLocText(tables.keysWithArguments[next++ & 1023]);
        tables.texts->GetText(out);
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTextWithArguments);

void BM_Localize(benchmark::State& state) {
    Tables& tables = Shared();
    size_t next = 0;
    for (auto _ : state) {
        tov::utf8string out = tables.texts->Localize(tables.keysWithArguments[next++ & 1023]);
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Localize);

// The same into the caller's string, as a text drawn every frame asks it.
void BM_LocalizeInto(benchmark::State& state) {
    Tables& tables = Shared();
    size_t next = 0;
    tov::utf8string out;
    for (auto _ : state) {
        tables.texts->Localize(tables.keysWithArguments[next++ & 1023], out);
        benchmark::DoNotOptimize(out.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalizeInto);

// Per call: the playhead over a song of 100 phrases in 10 sections.
void BM_BannerSetPlayhead(benchmark::State& state) {
    KyPointer<KyRenderFrame> frame = new KyRenderFrame();
    TQBannerRenderer banner(frame.Get());
    std::vector<TQBannerPhraseInput> phrases;
    for (uint32_t i = 0; i < 100; ++i)
        phrases.push_back({float(i) / 100.0f, 0.01f, 3, i % 4, int32_t(i), int32_t(i / 10)});
    banner.SetPhrases({200.0f, 4}, phrases);
    float time = 0.0f;
    for (auto _ : state) {
        banner.SetPlayhead(time);
        time = time > 199.0f ? 0.0f : time + 0.37f;
        benchmark::DoNotOptimize(banner.GetPhraseInfo().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BannerSetPlayhead);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    Tables tables;
    g_tables = &tables;
    const int result =
        bench::RunWithRatios(argc, argv,
                             {{"BM_GetText", "BM_RawMapFindAppend", 1.0 / 3.0},
                              {"BM_GetTextWithArguments", "BM_RawMapFindAppend", 1.0 / 3.0},
                              {"BM_Localize", "BM_RawMapFindAppend", 1.0 / 3.0},
                              {"BM_LocalizeInto", "BM_RawMapFindAppend", 1.0 / 3.0}});
    g_tables = nullptr;
    return result;
}

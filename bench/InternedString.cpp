// links: tov
// Interned-string lookup of names already in the table, from 1 and 8 threads
// contending for the table's lock, and handle copies, which take no lock.
#include "tov/Strings/InternedString.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>* g_names = nullptr;

void BM_InternExistingName(benchmark::State& state) {
    const std::vector<std::string>& names = *g_names;
    size_t next = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        tov::InternedString name(names[next % names.size()].c_str());
        benchmark::DoNotOptimize(name.GetText());
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternExistingName)->Threads(1)->Threads(8)->UseRealTime();

void BM_CopyHandle(benchmark::State& state) {
    tov::InternedString source((*g_names)[0].c_str());
    for (auto _ : state) {
        tov::InternedString copy(source);
        benchmark::DoNotOptimize(copy.GetText());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyHandle)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tov::InternedStringTable::Init();
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) names.push_back("Scene/Object/Name_" + std::to_string(i));
    g_names = &names;
    {
        // Held for the whole run so that lookups find existing entries.
        std::vector<tov::InternedString> held;
        for (const std::string& name : names) held.emplace_back(name.c_str());
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    tov::InternedStringTable::Shutdown();
    return 0;
}

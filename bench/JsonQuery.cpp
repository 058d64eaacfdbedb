// links: data
// A sorted query over 10,000 entries: building it, and keeping it sorted while
// entries are inserted into and removed from its source.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "data/json/JSON.h"

namespace {

// Sets the array's size and also bounds the random indexes below, so the two must stay equal for
// those indexes to be valid.
constexpr int kEntryCount = 10000;

// A 15-bit style generator, so runs are repeatable.
uint32_t NextRandom(uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the new
    // state is 2745024, and the shift by 16 returns 41.
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

JSONPtr<JSONObject> MakeEntry(JSONKey* rankKey, JSONKey* nameKey, uint32_t& random) {
    JSONPtr<JSONObject> entry(new JSONObject());
    // Two 15-bit draws fill 30 bits, at most 1073741823, so the rank fits and repeats are rarer
    // than with a single draw.
    uint32_t rank = NextRandom(random) * 32768 + NextRandom(random);
    entry->SetNumberMember(JSONKeyPtr(rankKey), rank);
    entry->SetStringMember(JSONKeyPtr(nameKey), (rank & 1) != 0 ? "odd" : "even");
    return entry;
}

JSONPtr<JSONObject> MakeSongs(uint32_t& random) {
    JSONPtr<JSONObject> root(new JSONObject());
    // The array has to exist at the path before the next line can fetch it for filling.
    root->SetPath("Songs.Entries", JSONValuePtr(new JSONArray()));
    JSONArray* entries = JSONGetArrayAtPath("Songs.Entries", root);
    JSONKeyPtr rank = JSONKey::Intern("Rank");
    JSONKeyPtr name = JSONKey::Intern("Name");
    for (int i = 0; i < kEntryCount; ++i) entries->Append(MakeEntry(rank, name, random));
    return root;
}

void BM_BuildSortedQuery(benchmark::State& state) {
    uint32_t random = 1;
    JSONPtr<JSONObject> root = MakeSongs(random);
    for (auto _ : state) {
        // The query is built and destroyed inside the loop, so both are timed, while making the
        // source is not.
        JSONQuery query(kJSONQueryAscending, root, "Songs.Entries", "Rank", "Name");
        benchmark::DoNotOptimize(query.GetCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntryCount);
}

// One iteration inserts an entry at a random place and removes another.
void BM_SortedQueryUnderInsertsAndRemovals(benchmark::State& state) {
    uint32_t random = 1;
    JSONPtr<JSONObject> root = MakeSongs(random);
    JSONArray* entries = JSONGetArrayAtPath("Songs.Entries", root);
    JSONQuery query(kJSONQueryAscending, root, "Songs.Entries", "Rank", nullptr);
    JSONKeyPtr rank = JSONKey::Intern("Rank");
    JSONKeyPtr name = JSONKey::Intern("Name");
    for (auto _ : state) {
        // The array holds 10,000 entries here and 10,001 at the removal, so indexes 0 to 9,999 are
        // in range for both. Making the entry is timed too.
        entries->InsertAt(MakeEntry(rank, name, random), NextRandom(random) % kEntryCount);
        entries->RemoveAt(NextRandom(random) % kEntryCount);
    }
    // Each iteration adds one entry and removes one, so the count must end where it began.
    if (query.GetCount() != static_cast<uint32_t>(kEntryCount)) {
        state.SkipWithError("the query lost track of its source");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}

}  // namespace

BENCHMARK(BM_BuildSortedQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedQueryUnderInsertsAndRemovals)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Runs before any benchmark creates JSON objects; the shutdown follows once their locals are
    // gone.
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JSONLibraryShutdown();
    return 0;
}

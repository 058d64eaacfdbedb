// links: data
// Parse and write of a generated manifest of 5,000 song entries, a parse of a
// standard manifest (5,000 records of nested arrays of objects and many
// numbers, about 3.5 MB, written here as plain text), a write of a document
// nested 400 deep and one of a document of about 110 MB into a string that
// starts empty, in MB/s, with RapidJSON on the same documents as the anchor;
// the ratios are printed after the runs. Both parses include freeing the
// tree, as RapidJSON's document is freed within its loop; BM_BuildStandard
// and BM_FreeStandard time the two halves of the standard parse apart.
//
// Where the parses stand (Release, pinned, two rounds of three runs alternating with the build
// before the batches' passes were cut, below, at a load of 4-10; medians of five repetitions):
// the standard manifest 16.7-18.2 ms against RapidJSON's 7.4-7.8 ms, 0.41-0.46x (the build
// before 17.7-18.8 ms, 0.39-0.42x), minima 16.5-17.7 ms against 17.6-18.2; building 14.0-16.1
// ms (before 14.7-15.5) and freeing 2.8-3.3 (before 2.9-3.3). With the game's manifest and the
// writes run first the two builds read alike in one round (18.4-20.0 ms against 18.4-19.2), so
// the gain is no larger than what the machine's load moves. By instructions (callgrind, a
// parse and its free, the third iteration less the first, halved): 171.1 million against
// 181.1. The game's manifest 6.0-6.8 ms, 0.66-0.80x (before 6.1-8.9 ms, 0.56-0.78x); the
// writes stay above their goals in both builds.
// Before that (medians of five repetitions in six runs alternating with the build before the
// whole free's numbers were destroyed by runs, at a load of 3-8): the standard manifest
// 17.7-19.8 ms against RapidJSON's 7.4-7.9 ms, 0.39-0.42x (the build before
// 17.9-21.3 ms, 0.35-0.41x), building 14.9-16.0 ms (before 15.0-17.9) and freeing 2.9-3.4
// (before 3.4-3.8). Before that (a 15-core machine shared with other builds and benchmarks,
// pinned, medians of three repetitions in six runs alternating with the build before small
// integers were taken by their value, at a load of 19-21): the standard manifest 18.8-20.9 ms
// against RapidJSON's 7.4-8.1 ms, 0.37-0.43x (the build before 20.1-21.0 ms, 0.36-0.37x), of
// which building is 15.3-16.6 ms (before 16.6-17.5) and freeing 3.3-4.2 (before 3.4-4.1); the
// game's manifest 6.1-8.0 ms against 4.7-5.9 ms, 0.60-0.77x (before 6.4-9.3 ms, 0.56-0.74x). At
// a load of 42-47: 18.5-22.4 ms, 0.35-0.44x, against 20.3-21.7 ms, 0.36-0.41x.
// The 0.5 goal for the standard manifest is not reached: it asks for 15 ms or less (14.8 at
// RapidJSON's 7.4). How far the shared numbers keep it from there, measured (builds made for
// the measurement, not kept): with
// the number table left out (numbers still batched and sorted, but made unshared) building takes
// 14.4 ms against 16.4 and freeing 2.4 against 3.6; with numbers made in place as they are read,
// unshared and without placeholders or batches, building takes 11.2 ms against 16.6-17.5. So the
// sharing costs about 5.5 ms of building (3 of them the placeholders, the sort into the table's
// order, the grouping and the ledger, 2 the table's slots) and 1.2 ms of freeing (the table's
// removals), and the rest of the parse with its free is about 13.6 ms (11.2 building, about 2.4
// freeing), 0.54x by itself: by instructions, as measured before, the numbers' text 21 million,
// names and strings 23 million, the containers, their members and the walk about 90. The goal
// asks both for sharing at about 1 ms (5 ns a use, where a table of 96,700 distinct values a
// parse misses the nearer caches on every slot it reads at random) and for a smaller walk.
// Small integers (counts, indices, flags: about 90,000 of this document's 195,000 number uses)
// no longer go through the batches once a batch has made them: about 1 ms of building (the
// figures above). By instructions (callgrind, one parse and its free, the table cold): 211
// million before, 203 after; the game's manifest, whose whole numbers the writer puts as
// "1960.000000", 67.7 million before, 66.0 after.
// What a wider table of the parse could still take, counted from the text: 195,001 number uses
// of 96,710 distinct values; the small integers are 97,908 uses of 4,096 values (taken by value
// already), and the other 97,093 uses hold 92,614 distinct values, so only 4,479 of them (under
// 5%) repeat a value seen before. A parse-local hash of every number (by its text or its bits,
// filled from the batches as the small table is) could spare those 4,479 their placeholders,
// while each of the other 92,614 would pay a look-up that misses in a table as large as the
// shared one; and the shared table is already entered once per distinct value a batch. So that
// generalisation was not built (the cache of the parse tried before, about 2 ms slower, failed
// on the same count). The containers' members and elements are already laid out once at close
// from the gathered stack (one assignment into the sized storage, no growth). Made here: a whole
// free destroys the numbers whose last references go after the number lock is left, their
// places counted off their chunks a run at a time (before: a call through each value and a
// thread-local look-up per number, under the lock), and a batch's ledger entries for its numbers
// are recorded in one call: freeing 2.9-3.4 ms against 3.4-3.8 (medians of five repetitions in
// six alternating runs, at a load of 3-8; minima 2.8-3.2 against 3.2-3.7), the build unchanged.
// In the same runs the game's manifest read 6.1-7.1 ms against 5.8-6.8 (0.67-0.78x against
// 0.70-0.81x): in five further rounds (minima of seven repetitions) it read 0.2-0.3 ms more
// than the build before in every round, in the parse, not the free (the profiles' shares are
// the same); a build of the commit before with only an unused function added to JSONNumber.cpp,
// whose unity file the parser shares, moved it by -0.5 to +0.4 ms in the same rounds, so the
// shift is within what the layout of the parser's loops does, but not shown to be only that.
// Made here, measured by the cycle counter around each step of a batch (a build made for
// the measurement, per parse): grouping 0.97 ms (the records, two scatters, the groups),
// CreateCounted 1.63 ms (about 18 ns a group), the ledger 0.2 ms and placing the numbers 0.75,
// of which 0.35 ms was the pass of RememberSmall over every group of every batch looking for
// small integers. Now the placeholders of small integers are marked when read and a batch
// remembers those few (placing 0.59 ms with the ledger); a large batch is sorted in one stable
// pass over the hash's top 10 bits (a bucket is a few kilobytes of the table, read while its
// lines are cached) instead of two over its top 16, and equal values that are not neighbours
// in their bucket are two groups, the second finding the first's number; the sort's hash bits
// go with each group to CreateCounted, and the whole free hashes each number whose last
// references go once, so no value is hashed twice; the arena's place is taken inline (a new
// chunk out of line) and a number ends without a call through its table; the batch's working
// lists grow without clearing their new entries (about half a megabyte a batch was cleared
// only to be written). Instructions 181.1 million a parse and free before, 176.4 after the
// inline place and the marked small integers, 173.5 with the sort and the hashes, 171.1 with
// the lists left uncleared.
// Measured and not kept: the table entered in arrival order, as the numbers are read (a batch
// of 64 placeholders, unsorted, each its own group, the table slot asked for when the number
// is read): building 15.7 ms against 15.4, freeing 3.4-4.1 against 3.2. Grouping fell to 0.28
// ms and placing to 0.43 (the slots still cached), but CreateCounted rose to 2.0-2.2 ms (22 ns
// a number) with the slot asked for at the read or without it, so its time is not the table's
// lines but its own work and the numbers' writes, and the free's removals in arrival order
// cost what the batches saved. The ledger's entries written straight into its blocks: 0.5% of
// the instructions, not worth a second road beside the single entry. Batches of 8,192 and
// 32,768 with the one-pass sort: within the spread (18.2-19.0 and 17.3-18.8 ms against
// 18.1-18.9). The goal stays out of reach for the same reasons: the sharing cost about 6.7 ms
// of the parse and its free by the measures above, of which about 1 ms by the minima went
// here (less by the medians), and the rest by itself is about 13.6 ms, so the goal needs both
// a sharing near 1 ms and a smaller walk.
// Tried and put back: every batch left unsorted, each placeholder its own group, the shared
// table read at random with the slot and number prefetches CreateCounted already makes (within
// the spread: 17.8-20.2 ms against 18.1-20.6; no less building, as the random reads cost what
// the sort saves), and the table's slots asked for twice as far ahead in CreateCounted and
// ReleaseCounted (32 and 24: freeing 3.1-3.2 ms against 2.9-3.0, building unchanged).
// The tree and the work: the manifest's 310,000 values (70,000 containers, 195,000 number uses,
// 39,300 strings; 150,000 members, 160,000 elements) take 185 chunks, about 12 MB, 39 bytes a
// value: containers 64 bytes each (4.5 MB: two table pointers, count and codes, parent, member
// vector, listener set), their storage 4.2 MB (16 bytes a member, 8 an element, 8 before each
// block), the 96,700 distinct numbers 24 bytes each (2.3 MB), strings 24 (0.9 MB); the shared
// table of numbers 4 MB beside them. RapidJSON's tree of the same text is about 7.4 MB (16 bytes
// an element, 32 a member), so ours is 1.6 times as large, while a parse and its free run 191
// million instructions against RapidJSON's 90 million (2.1x; callgrind, the table warm; 208
// million before the two changes named above): the containers, their members and the walk about 90
// million, as much as all of RapidJSON's parse; the numbers with their text 70 million
// (RapidJSON's 27); names and strings 23 million. At the rate ours runs, 15 ms leaves room for
// about 140 million.
//
// Measured in alternating runs and put back, none of them faster: numbers' digits read eight at a
// time, batches of 8,192 (about 1 ms slower), the slots asked for ahead of the numbers' return,
// repeated numbers taken from a cache of the parse before they wait for a batch (about 2 ms
// slower), objects that repeat the names of the one before taking its member order without a sort
// (its part of the profile from 5% to 2%, the time unchanged), the number table up to three
// quarters full instead of half (2 MB instead of 4: building no faster, freeing about 1 ms slower,
// as removals shift longer runs), containers made when they close, right before their storage
// (about 1.5 ms slower to build: each child's parent is then written at the close), a small
// object's members sorted as plain records before one move each (no fewer instructions), and
// batches of 32,768 and 65,536 numbers (within the runs' spread, 21.6-27.2 ms against 22.0-27.0;
// freeing perhaps 0.3 ms shorter, for working lists four times the size), and an array's
// elements handed over by an insertion at the end (0.5 million instructions more than a reserve
// and a push each; an assignment into the empty array, kept, is 0.6 million fewer), and chunks
// growing on to 2 MiB in huge pages where the system gives them, so that walking the 12 MB tree
// needs fewer page translations (22.0-22.3 ms against 21.5-24.1, at a load of 40-48).
// RapidJSON's values are 16-byte records in a pool freed whole, its numbers inline.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "RatioReporter.h"
#include "data/json/JSON.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr int kSongCount = 5000;

// A manifest shaped like the game's: entries keyed by 32-digit ids, each with
// its attributes, numbers, flags and a few lists.
JSONPtr<JSONObject> BuildManifest() {
    JSONPtr<JSONObject> manifest(new JSONObject());
    manifest->SetStringMember(JSONKey::Intern("ModelName"), "TQSong_Asset");
    manifest->SetNumberMember(JSONKey::Intern("IterationVersion"), 2);
    JSONPtr<JSONObject> entries = manifest->SetNewObjectMember(JSONKey::Intern("Entries"));
    for (int i = 0; i < kSongCount; ++i) {
        char id[40];
        std::snprintf(id, sizeof(id), "%08X%08X%08X%08X", i * 2654435761u, i, ~i, i * 40503u);
        JSONPtr<JSONObject> entry = entries->SetNewObjectMember(JSONKey::Intern(id));
        JSONPtr<JSONObject> attributes = entry->SetNewObjectMember(JSONKey::Intern("Attributes"));
        char text[64];
        std::snprintf(text, sizeof(text), "Song number %d", i);
        attributes->SetStringMember(JSONKey::Intern("SongName"), text);
        std::snprintf(text, sizeof(text), "Artist \xC3\xA9 %d", i % 700);
        attributes->SetStringMember(JSONKey::Intern("ArtistName"), text);
        attributes->SetStringMember(JSONKey::Intern("PersistentID"), id);
        attributes->SetNumberMember(JSONKey::Intern("SongLength"), 120.5 + i % 300 * 0.731);
        attributes->SetNumberMember(JSONKey::Intern("SongYear"), 1960 + i % 60);
        attributes->SetNumberMember(JSONKey::Intern("SongDifficulty"), (i % 97) / 97.0);
        attributes->SetBoolMember(JSONKey::Intern("Shipping"), i % 5 != 0);
        JSONPtr<JSONObject> tuning = attributes->SetNewObjectMember(JSONKey::Intern("Tuning"));
        static const char* const kStrings[] = {"string0", "string1", "string2",
                                               "string3", "string4", "string5"};
        for (int s = 0; s < 6; ++s) {
            tuning->SetNumberMember(JSONKey::Intern(kStrings[s]), (i + s) % 3 == 0 ? -2 : 0);
        }
        JSONPtr<JSONArray> tags = attributes->SetNewArrayMember(JSONKey::Intern("Tags"));
        tags->Append(JSONValuePtr(new JSONString(i % 2 == 0 ? "rock" : "blues")));
        tags->Append(JSONValuePtr(new JSONString("lead")));
        tags->Append(JSONNumber::Create(i % 11));
    }
    return manifest;
}

constexpr int kDeepLevels = 400;

// Each level an object with a few scalars, a short list and the next level, so
// that most of the text is indentation.
JSONPtr<JSONObject> BuildDeepDocument() {
    JSONPtr<JSONObject> root(new JSONObject());
    JSONPtr<JSONObject> level = root;
    for (int i = 0; i < kDeepLevels; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "level %d", i);
        level->SetStringMember(JSONKey::Intern("Name"), text);
        level->SetNumberMember(JSONKey::Intern("Depth"), i);
        level->SetNumberMember(JSONKey::Intern("Weight"), 0.25 * i);
        JSONPtr<JSONArray> flags = level->SetNewArrayMember(JSONKey::Intern("Flags"));
        flags->Append(JSONValuePtr(JSONBoolean::Get(i % 2 == 0)));
        flags->Append(JSONNumber::Create(i % 7));
        if (i + 1 < kDeepLevels) level = level->SetNewObjectMember(JSONKey::Intern("Child"));
    }
    return root;
}

constexpr int kLargeCopies = 40;

// Copies of the manifest's entries under 40 names: about 110 MB of text.
JSONPtr<JSONObject> BuildLargeDocument(const JSONPtr<JSONObject>& manifest) {
    JSONPtr<JSONObject> entries;
    manifest->GetObjectMember(JSONKey::Intern("Entries"), entries);
    JSONPtr<JSONObject> large(new JSONObject());
    for (int i = 0; i < kLargeCopies; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Catalogue%02d", i);
        large->SetMember(JSONKey::Intern(name), entries->Clone());
    }
    return large;
}

constexpr int kRecordCount = 5000;

// The common shape of exchanged data rather than the game's own: an array of
// records, each with scalars, a vector, a list of event objects that hold
// number lists, and a nested object of statistics. Deterministic, so that
// every run reads the same text.
tov::utf8string BuildStandardText() {
    std::string text = "{\"format\": \"records\", \"version\": 3, \"records\": [\n";
    char line[512];
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < kRecordCount; ++i) {
        std::snprintf(line, sizeof(line),
                      "{\"id\": %d, \"name\": \"record %05d\", \"active\": %s, "
                      "\"score\": %.6f, \"position\": [%.4f, %.4f, %.4f], "
                      "\"tags\": [\"t%u\", \"t%u\"], \"events\": [",
                      i, i, i % 3 == 0 ? "true" : "false", next() / 65536.0,
                      next() / 1000.0 - 8000.0, next() / 1000.0, next() / 3000.0, next() % 50,
                      next() % 50);
        text += line;
        for (int e = 0; e < 4; ++e) {
            std::snprintf(line, sizeof(line),
                          "%s{\"time\": %.3f, \"kind\": \"%s\", \"weight\": %u, "
                          "\"values\": [%u, %u, %u, %.2f, %.2f]}",
                          e == 0 ? "" : ", ", i * 1.5 + e * 0.125, e % 2 == 0 ? "onset" : "release",
                          next() % 1000, next() % 256, next() % 256, next() % 256, next() / 4096.0,
                          next() / 8192.0);
            text += line;
        }
        std::snprintf(line, sizeof(line),
                      "], \"stats\": {\"min\": %.5f, \"max\": %.5f, \"mean\": %.5f, "
                      "\"count\": %u, \"spread\": [%u, %u]}, \"note\": %s}%s\n",
                      next() / 100000.0, next() / 10000.0, next() / 50000.0, next() % 10000,
                      next() % 100, next() % 100, i % 7 == 0 ? "null" : "\"checked\"",
                      i + 1 < kRecordCount ? "," : "");
        text += line;
    }
    text += "]}\n";
    return tov::utf8string(text.c_str());
}

struct Fixture {
    Fixture() {
        standardText = BuildStandardText();
        manifest = BuildManifest();
        JSONWriteToString(manifest, text);
        deep = BuildDeepDocument();
        JSONWriteToString(deep, deepText);
    }
    // Made on first use only: a run that selects other benchmarks does not
    // pay for 110 MB of text.
    const tov::utf8string& LargeText() {
        if (large == nullptr) {
            large = BuildLargeDocument(manifest);
            JSONWriteToString(large, largeText);
        }
        return largeText;
    }
    tov::utf8string standardText;
    JSONPtr<JSONObject> manifest;
    tov::utf8string text;
    JSONPtr<JSONObject> deep;
    tov::utf8string deepText;
    JSONPtr<JSONObject> large;
    tov::utf8string largeText;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void ParseText(benchmark::State& state, const tov::utf8string& text) {
    for (auto _ : state) {
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) state.SkipWithError("the manifest did not parse");
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

// The two halves of BM_ParseStandard apart, to see which one a change
// moves: building the tree (its freeing untimed), or freeing it (its
// building untimed).
void ParseHalf(benchmark::State& state, const tov::utf8string& text, bool timeFreeing) {
    for (auto _ : state) {
        const char* cursor = text.c_str();
        if (timeFreeing) state.PauseTiming();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) state.SkipWithError("the manifest did not parse");
        if (timeFreeing) {
            state.ResumeTiming();
        } else {
            state.PauseTiming();
        }
        value = nullptr;
        if (!timeFreeing) state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_BuildStandard(benchmark::State& state) {
    ParseHalf(state, GetFixture().standardText, false);
}

void BM_FreeStandard(benchmark::State& state) {
    ParseHalf(state, GetFixture().standardText, true);
}

void BM_ParseManifest(benchmark::State& state) {
    ParseText(state, GetFixture().text);
}

void BM_ParseStandard(benchmark::State& state) {
    ParseText(state, GetFixture().standardText);
}

void WriteDocument(benchmark::State& state, const JSONValue* document,
                   const tov::utf8string& text) {
    for (auto _ : state) {
        tov::utf8string out;
        out.reserve(text.size());
        JSONWriteToString(document, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_WriteManifest(benchmark::State& state) {
    WriteDocument(state, GetFixture().manifest, GetFixture().text);
}

void BM_WriteDeep(benchmark::State& state) {
    WriteDocument(state, GetFixture().deep, GetFixture().deepText);
}

// Pages the thread has touched for the first time so far: each one a fault
// that maps and clears a page, the larger part of growing a large text.
double PageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_minflt);
}

// As a caller writes a document it knows nothing about: the string starts
// empty and grows with the text.
void BM_WriteLarge(benchmark::State& state) {
    const tov::utf8string& text = GetFixture().LargeText();
    const double faults = PageFaults();
    for (auto _ : state) {
        tov::utf8string out;
        JSONWriteToString(GetFixture().large, out);
        if (out.size() != text.size()) state.SkipWithError("the text changed between writes");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void RapidJsonParse(benchmark::State& state, const tov::utf8string& text) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        if (document.HasParseError()) state.SkipWithError("RapidJSON refused the manifest");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_RapidJsonParseManifest(benchmark::State& state) {
    RapidJsonParse(state, GetFixture().text);
}

void BM_RapidJsonParseStandard(benchmark::State& state) {
    RapidJsonParse(state, GetFixture().standardText);
}

// The same document, read from our text, written tab-indented.
void RapidJsonWrite(benchmark::State& state, const tov::utf8string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    if (document.HasParseError()) state.SkipWithError("RapidJSON refused the document");
    const double faults = PageFaults();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.counters["faults"] =
        benchmark::Counter(PageFaults() - faults, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_RapidJsonWriteLarge(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().LargeText());
}

void BM_RapidJsonWriteManifest(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().text);
}

void BM_RapidJsonWriteDeep(benchmark::State& state) {
    RapidJsonWrite(state, GetFixture().deepText);
}

}  // namespace

BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParseManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParseStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriteManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJsonWriteDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriteLarge)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // Set up like the program's main thread (its library start-up gives it
    // its allocation caches) and like every engine thread.
    tov::MemoryManager::PerThreadInit();
    int result = bench::RunWithRatios(argc, argv,
                                      {{"BM_ParseManifest", "BM_RapidJsonParseManifest", 0.5},
                                       {"BM_ParseStandard", "BM_RapidJsonParseStandard", 0.5},
                                       {"BM_WriteManifest", "BM_RapidJsonWriteManifest", 0.5},
                                       {"BM_WriteDeep", "BM_RapidJsonWriteDeep", 0.5},
                                       {"BM_WriteLarge", "BM_RapidJsonWriteLarge", 0.5}});
    GetFixture().manifest = nullptr;
    GetFixture().deep = nullptr;
    GetFixture().large = nullptr;
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return result;
}

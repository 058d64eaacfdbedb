// links: data
// Parse and write of a generated manifest of 5,000 song entries, in MB/s, with
// RapidJSON on the same text as a ceiling.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <string>

#include "data/json/JSON.h"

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

struct Fixture {
    Fixture() {
        manifest = BuildManifest();
        JSONWriteToString(manifest, text);
    }
    JSONPtr<JSONObject> manifest;
    tov::utf8string text;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ParseManifest(benchmark::State& state) {
    const tov::utf8string& text = GetFixture().text;
    for (auto _ : state) {
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        if (value == nullptr) state.SkipWithError("the manifest did not parse");
        benchmark::DoNotOptimize(value.Get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_WriteManifest(benchmark::State& state) {
    Fixture& fixture = GetFixture();
    for (auto _ : state) {
        tov::utf8string out;
        out.reserve(fixture.text.size());
        JSONWriteToString(fixture.manifest, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fixture.text.size());
}

void BM_RapidJsonParseManifest(benchmark::State& state) {
    const tov::utf8string& text = GetFixture().text;
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        if (document.HasParseError()) state.SkipWithError("RapidJSON refused the manifest");
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void BM_RapidJsonWriteManifest(benchmark::State& state) {
    const tov::utf8string& text = GetFixture().text;
    rapidjson::Document document;
    document.Parse(text.c_str());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

}  // namespace

BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParseManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriteManifest)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GetFixture().manifest = nullptr;
    JSONLibraryShutdown();
    return 0;
}

// links: career play tun worldgen datamodules
// The Play Next options of a profile.
//
// BM_BuildCurrentOptions: player 0's options rebuilt from a profile of 300
// saved items whose master event has 6 songs, each song's save record with
// 20 practice items (every kind, most of them for the riff games): the six
// sources walked, the practice kinds shuffled and drawn, the candidates
// sorted and three chosen, each copied with its command, tile and info
// panel, and "CurrentPlayNextOptions" replaced. The song attributes come by
// one hashed look-up, as the content database finds a song's entry. The
// event panels need the event's records, which this stand-in has not: the
// chosen options here are song items whose panel is the event's, so that
// part is not measured. Counter frame_share_of_60Hz: one build over a
// 16.7 ms frame (it runs when a profile is bound); goal at most 0.30.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "CareerBenchWorld.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "game/career/playnext/TQPlayNextOptions.h"
#include "tov/Math/Random.h"

namespace {

class OptionsWorld final : public careerbench::PlayNextWorldBase {
public:
    JSONObjectPtr GetProfileObject(int32_t player) override {
        return player == 0 ? profile : nullptr;
    }
    JSONObjectPtr GetDatabaseRoot() override { return root; }
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override {
        const auto found = attributes.find(song.ToString().c_str());
        return found != attributes.end() ? found->second : nullptr;
    }
    JSONObjectPtr profile;
    JSONObjectPtr root;
    std::unordered_map<std::string, JSONObjectPtr> attributes;
};

JSONObjectPtr ParseObject(const std::string& text) {
    const char* cursor = text.c_str();
    return JSONObject::ParseText(&cursor, nullptr);
}

std::string SongText(int index) {
    char text[40];
    std::snprintf(text, sizeof(text), "%032X", index + 1);
    return text;
}

bool MakeProfile(OptionsWorld& world) {
    constexpr int kEventSongs = 6;
    std::string items =
        R"({"PlayNextId": 1, "Priority": 175, "PlayNextType": "Event", "PlayNextSubType": "Normal",
            "GuitarClass": "Standard", "MasterPlayNextEvent": true, "EventId": 7, "CompareStr": "AddEvent"})";
    std::string songs;
    std::string table;
    static const char* const kPractice[] = {
        R"("PlayNextType": "Leveller", "PlayNextSubType": "Section")",
        R"("PlayNextType": "FreeSpeed", "PlayNextSubType": "Section")",
        R"("PlayNextType": "Accelerator", "PlayNextSubType": "Phrase")",
        R"("PlayNextType": "Technique", "PlayNextSubType": "Articulation", "ArticulationName": "Bends")",
        R"("PlayNextType": "Strumfair", "PlayNextSubType": "Normal", "StrumfairUnlockKey": "GameOne")",
        R"("PlayNextType": "Technique", "PlayNextSubType": "Chord", "ChordId": 3, "ChordName": "Am")"};
    int id = 2;
    for (int s = 0; s < kEventSongs; ++s) {
        const std::string song = SongText(s);
        songs += std::string(s ? ", " : "") + R"({"DataAssetIdStr": ")" + song + "\"}";
        for (const char* subtype : {"UntriedEvent", "UnqualifiedEvent"})
            items += std::string(", {\"PlayNextId\": ") + std::to_string(id++) +
                     R"(, "Priority": 173, "PlayNextType": "Song", "PlayNextSubType": ")" + subtype +
                     R"(", "EventId": 7, "Song_DataFileIdStr": ")" + song + R"(", "CompareStr": ")" +
                     subtype + song + "\"}";
        std::string practice;
        for (int p = 0; p < 20; ++p)
            practice += std::string(p ? ", " : "") + "{\"PlayNextId\": " + std::to_string(id++) +
                        ", \"SuccessfulPerformance\": " + (p < 12 ? "true" : "false") + ", " +
                        kPractice[(p * 5) % 6] + ", \"Song_DataFileIdStr\": \"" + song + "\"}";
        table += std::string(s ? ", " : "") + R"({"Song_DataFileIdStr": ")" + song +
                 R"(", "PlayNextSaveData": [)" + practice + "]}";
        world.attributes[song] = ParseObject(
            R"({"SongName": "Song", "ArtistName": "Band", "ArrangementName": "Lead", "SongKey": "Key",
                "AlbumArtPath": "art.png", "ChordTemplates": [{"ChordName": "Am", "ChordId": 3}]})");
    }
    // The rest of the 300: new songs and unlocks of other songs, and retired
    // items of every kind.
    while (id <= 300) {
        const std::string song = SongText(100 + id);
        items += std::string(", {\"PlayNextId\": ") + std::to_string(id) +
                 (id % 3 == 0 ? R"(, "Cleaned": true)" : "") +
                 (id % 2 == 0 ? R"(, "Priority": 75, "PlayNextType": "Song", "PlayNextSubType": "Untried")"
                              : R"(, "Priority": 100, "PlayNextType": "Unlock", "PlayNextSubType": "GameStrumfair", "UnlockKey": "ArcadeOne")") +
                 R"(, "Song_DataFileIdStr": ")" + song + "\"}";
        ++id;
    }
    world.profile = ParseObject(R"({"EventsSave": {"Events": [{"EventId": 7, "Songs": [)" + songs +
                                R"(]}]}, "SongsSave": {"SongTable": [)" + table +
                                R"(]}, "PlayNextSaveData": [)" + items + "]}");
    world.root = ParseObject(R"({
        "Techniques": {"Entries": [{"UnlockKeyGameChallenge": "Challenge", "PlayNextNames": ["Bends"],
            "CompatibleGuitars": ["Standard"], "UIName": "Bending"}]},
        "Strumfair": {"Games": {"Entries": [{"PlayNextUnlockKey": "ArcadeOne", "UnlockKey": "GameOne",
            "Title": "Ducks", "CompatibleGuitars": ["Standard"]}]}}})");
    return world.profile != nullptr && world.root != nullptr;
}

void BM_BuildCurrentOptions(benchmark::State& state) {
    {
        OptionsWorld world;
        if (!MakeProfile(world)) return state.SkipWithError("the profile was not made");
        tov::SRand(1);
        uint32_t options = 0;
        for (auto _ : state) {
            TQPlayNext::BuildCurrentOptions(world, 0);
            const JSONValuePtr list =
                world.profile->GetMember(JSONKey::Intern("CurrentPlayNextOptions"));
            options = list != nullptr && list->AsArray() != nullptr ? list->AsArray()->GetCount() : 0;
        }
        if (options != 3) return state.SkipWithError("the build did not choose three options");
        state.counters["frame_share_of_60Hz"] =
            benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK(BM_BuildCurrentOptions)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    JSONLibraryShutdown();
    return 0;
}

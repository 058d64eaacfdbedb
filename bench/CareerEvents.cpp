// links: career play tun worldgen datamodules
// Career event generation.
//
// BM_GenerateMissingEvent: a new event for a player without one, on a
// catalogue of 2,000 arrangements (1,000 song keys, a lead and a bass each,
// both representative) and a song table of 1,000 entries: the venue chosen
// among three, the manifest walked for the candidates, their keys worked
// out and sorted, four songs added with their points, master mode, the
// encore and double-encore draws (each walking the table and the manifest),
// totals, title, Play Next items and statistics. Counter
// frame_share_of_60Hz: one generation over a 16.7 ms frame (it is a menu
// action); goal at most 0.6.
//
// BM_ScoreAndSortSongCandidates against BM_SortPrecomputedKeys: the 1,000
// lead candidates given their ordering keys and sorted highest first,
// against std::sort of the same candidates by keys worked out beforehand
// (the floor). Goal: at most 3 times slower (a ratio of at least 0.33).
//
// The stand-in world finds an arrangement's attributes and plays by one
// hashed look-up of the parsed id, as the content database finds a song's
// entry by one hashed member look-up; an ordered map's dozen id compares a
// look-up cost more than half of the keys' time and hid the keys' own cost.
//
// Where it stands (Release, a shared machine under load, three runs of three
// repetitions each, interleaved with the build before): a generation takes
// 5 to 9 ms, 0.30 to 0.50 of a frame, within its goal; the keys and sort run
// at 0.38x to 0.54x of the floor, within the goal (before: 0.17x to 0.18x;
// the names interned once a list and the plain sort alone, over an ordered
// table of ids, gave 0.18x to 0.24x: the look-ups weighed the most).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "CareerBenchWorld.h"
#include "RatioReporter.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/modules/TQSongLookups.h"
#include "game/career/events/TQEventGeneration.h"
#include "game/career/events/TQEventRecords.h"
#include "game/career/events/TQEventUpdates.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tools/worldgen/WorldWriter.h"
#include "tov/Math/Random.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

namespace ids = playnextids;

constexpr uint32_t kSongKeys = 1000;
constexpr uint32_t kTableEntries = 1000;
constexpr uint32_t kProfileModel = 0x7E7A0C01;

using careerbench::AddModel;
using careerbench::QuietManager;

std::string ArrangementText(uint32_t n) {
    char text[33];
    std::snprintf(text, sizeof(text), "5F0A0005%08X0000000000000000", n);
    return text;
}

JSONObjectPtr ParseObject(const std::string& text) {
    const char* cursor = text.c_str();
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr && value->AsObject() != nullptr ? JSONObjectPtr(value->AsObject())
                                                            : JSONObjectPtr();
}

// Arrangement 2k is song k's lead, 2k + 1 its bass; four phrases.
std::string AttributesText(uint32_t n) {
    const uint32_t song = n / 2;
    std::string iterations;
    for (int p = 0; p < 4; ++p)
        iterations += std::string(p == 0 ? "" : ", ") + "{\"Name\": \"phrase" + std::to_string(p) +
                      "\", \"PhraseIndex\": " + std::to_string(p) +
                      ", \"MaxDifficulty\": 5, \"MaxScorePerDifficulty\": [2500, 5000, 7500, "
                      "10000, 12500, 15000]}";
    return "{\"PersistentID\": \"" + ArrangementText(n) + "\", \"SongKey\": \"Song" +
           std::to_string(song) + "\", \"ArrangementName\": \"" + (n % 2 == 0 ? "Lead" : "Bass") +
           "\", \"Shipping\": true, \"RepresentativeArrangement\": true, \"Phrases\": [{}], "
           "\"PhraseIterations\": [" +
           iterations + "], \"SongDifficulty\": " + std::to_string(2 + song % 5) +
           ", \"RelativeDifficulty\": " + std::to_string(1 + song % 3) +
           ", \"TargetScore\": 100000, \"EventFirstTimeSortOrder\": " + std::to_string(song % 50) +
           ", \"SongLength\": 180}";
}

// What generation reads of the game, held in memory as the session's
// database would hold it.
class BenchWorld final : public careerbench::PlayNextWorldBase {
public:
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override {
        const SongRecord* record = Find(song);
        return record != nullptr ? record->attributes : JSONObjectPtr();
    }
    bool GetPlayerAveragePhraseLevel(int32_t, const tov::ID128& song, float& level) override {
        const SongRecord* record = Find(song);
        if (record == nullptr || record->played == 0) return false;
        level = 2.0f;
        return true;
    }
    bool GetSongPlayedCount(int32_t, const tov::ID128& song, uint32_t& count) override {
        const SongRecord* record = Find(song);
        if (record == nullptr || record->played == 0) return false;
        count = record->played;
        return true;
    }
    bool GetSongTableEntries(int32_t, std::vector<JSONObjectPtr>& out) override {
        out = table;
        return true;
    }
    bool GetManifestEntries(std::vector<JSONObjectPtr>& out) override {
        out = manifest;
        return true;
    }
    bool ArrangementFitsGuitarClass(const JSONObject& song, int32_t guitarClass) override {
        return TQAttributesFitGuitarClass(guitarClass, &song);
    }
    bool IsUnlockKeyLocked(int32_t, const char*) override { return false; }
    bool ChooseSetListSize(int32_t, int32_t, const uint32_t*, uint32_t& count) override {
        count = 4;
        return true;
    }
    bool GetEventVenues(int32_t, std::vector<JSONObjectPtr>& out) override {
        out = venues;
        return true;
    }
    JSONObjectPtr FindVenue(const char* venueKey) override {
        for (const JSONObjectPtr& venue : venues) {
            tov::utf8string key;
            if (venue->GetStringMember(JSONKey::Intern("VenueKey"), key) && key == venueKey)
                return venue;
        }
        return nullptr;
    }
    bool GetFretvaultPoints(int32_t, int32_t, uint64_t& value) override {
        value = 2000;
        return true;
    }
    bool GetVenueDisplayName(const char*, tov::utf8string& name) override {
        name = "The Club";
        return true;
    }

    // An arrangement's attributes and its plays in the song table (0 when
    // not in it): one hashed look-up by the parsed id, as the content
    // database finds a song's entry by one hashed member look-up.
    struct SongRecord {
        JSONObjectPtr attributes;
        uint32_t played = 0;
    };
    struct IdHash {
        size_t operator()(const tov::ID128& id) const {
            uint64_t low = 0;
            uint64_t high = 0;
            std::memcpy(&low, id.bytes, 8);
            std::memcpy(&high, id.bytes + 8, 8);
            return size_t((low ^ (high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull >> 7);
        }
    };
    SongRecord* Find(const tov::ID128& song) {
        const auto found = songs.find(song);
        return found != songs.end() ? &found->second : nullptr;
    }

    std::unordered_map<tov::ID128, SongRecord, IdHash> songs;
    std::vector<JSONObjectPtr> manifest;
    std::vector<JSONObjectPtr> table;
    std::vector<JSONObjectPtr> venues;
};

struct Fixture {
    tov::SmartPointer<QuietManager> services;
    tov::SmartPointer<tun::EntityManager> entities;
    tov::SmartPointer<tun::FlatModelManager> models;
    BenchWorld world;
    std::vector<TQEvents::TQSetListCandidate> leads;  // the manifest's leads, in its order
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// The profile: its events save and its Play Next items.
std::string ProfileModel() {
    worldgen::FlatModelText text;
    text.name = "BenchProfile";
    text.id = kProfileModel;
    text.properties.push_back({"EventsSave", eventids::kEventsSave, "EntityRef", "", "Mutable"});
    text.properties.push_back({"NextPlayNextId", ids::kNextPlayNextId, "UInt32", "0", "Mutable"});
    text.properties.push_back(
        {"PlayNextSaveData", ids::kPlayNextSaveData, "AssocEntityRef", "", "Mutable"});
    return worldgen::WriteFlatModel(text);
}

bool NewProfile(Fixture& f) {
    if (f.world.profile != nullptr) f.entities->RemoveEntity(f.world.profile.Get());
    f.world.profile = f.models->FactoryEntityByModelID(kProfileModel, 0, true);
    return f.world.profile != nullptr && f.entities->AddEntity(f.world.profile, nullptr);
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    f.services = new QuietManager();
    f.entities = new tun::EntityManager();
    f.models = new tun::FlatModelManager();
    if (!careerbench::StartCareerWorld(*f.services, f.entities.Get(), f.models.Get())) return false;
    if (!AddModel(*f.models, ProfileModel())) return false;
    BenchWorld& w = f.world;
    w.entities = f.entities.Get();
    w.models = f.models.Get();
    for (uint32_t n = 0; n < 2 * kSongKeys; ++n) {
        const JSONObjectPtr attributes = ParseObject(AttributesText(n));
        JSONObjectPtr entry = new JSONObject();
        if (attributes == nullptr) return false;
        entry->SetMember(JSONKey::Intern("Attributes"), JSONValuePtr(attributes.Get()));
        w.manifest.push_back(entry);
        tov::ID128 id;
        id.FromGUIDString(ArrangementText(n).c_str());
        w.songs[id] = {attributes, 0};
        if (n % 2 == 0) f.leads.push_back({tov::utf8string(ArrangementText(n).c_str()), 0.0f, id});
    }
    // Every other lead has been played, some unplugged.
    for (uint32_t k = 0; k < kTableEntries; ++k) {
        const uint32_t n = (k % 2 == 0 ? 2 * k : 2 * k + 1) % (2 * kSongKeys);
        const JSONObjectPtr entry = ParseObject(
            "{\"Song_DataFileIdStr\": \"" + ArrangementText(n) + "\", \"PlayedCount\": " +
            std::to_string(1 + k % 40) + ", \"Unplugged\": " + (k % 9 == 0 ? "true" : "false") +
            ", \"EncoreAssignedCount\": " + std::to_string(k % 3) + "}");
        if (entry == nullptr) return false;
        w.table.push_back(entry);
        tov::ID128 id;
        id.FromGUIDString(ArrangementText(n).c_str());
        BenchWorld::SongRecord* record = w.Find(id);
        if (record == nullptr) return false;
        record->played = 1 + k % 40;
    }
    for (const char* key : {"Club", "Hall", "Arena"}) {
        const JSONObjectPtr venue = ParseObject(std::string("{\"VenueKey\": \"") + key +
                                                "\", \"FretvaultPointsRanges\": [{\"Minimum\": 0, "
                                                "\"Maximum\": 100000000}]}");
        if (venue == nullptr) return false;
        w.venues.push_back(venue);
    }
    f.ready = NewProfile(f);
    return f.ready;
}

void BM_GenerateMissingEvent(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the career world was not made");
    Fixture& f = GetFixture();
    tov::SRand(1);
    uint32_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!NewProfile(f)) return state.SkipWithError("no profile");
        state.ResumeTiming();
        if (!TQEvents::GenerateMissingEvent(f.world, 0))
            return state.SkipWithError("no event was generated");
        state.PauseTiming();
        std::vector<tov::utf8string> ids;
        TQEvents::CollectOpenEventAssetIds(f.world, 0, ids);
        songs = uint32_t(ids.size());
        state.ResumeTiming();
    }
    if (songs < 4) return state.SkipWithError("the set list is not whole");
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_ScoreAndSortSongCandidates(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the career world was not made");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        std::vector<TQEvents::TQSetListCandidate> candidates = f.leads;
        TQEvents::ScoreAndSortSongCandidates(f.world, 0, candidates);
        benchmark::DoNotOptimize(candidates.front().score);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.leads.size()));
}

void BM_SortPrecomputedKeys(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the career world was not made");
    Fixture& f = GetFixture();
    std::vector<TQEvents::TQSetListCandidate> scored = f.leads;
    TQEvents::ScoreAndSortSongCandidates(f.world, 0, scored);
    std::sort(scored.begin(), scored.end(),
              [](const auto& a, const auto& b) { return a.song < b.song; });
    for (auto _ : state) {
        std::vector<TQEvents::TQSetListCandidate> candidates = scored;
        std::sort(candidates.begin(), candidates.end(),
                  [](const auto& a, const auto& b) { return a.score > b.score; });
        benchmark::DoNotOptimize(candidates.front().score);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(f.leads.size()));
}

}  // namespace

BENCHMARK(BM_GenerateMissingEvent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScoreAndSortSongCandidates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortPrecomputedKeys)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    const int result = bench::RunWithRatios(
        argc, argv, {{"BM_ScoreAndSortSongCandidates", "BM_SortPrecomputedKeys", 0.33}});
    {
        Fixture& f = GetFixture();
        f.world.profile = nullptr;
        f.world.songs.clear();
        f.world.manifest.clear();
        f.world.table.clear();
        f.world.venues.clear();
        if (f.services != nullptr) f.services->ShutdownAndWait();
        f.entities = nullptr;
        f.models = nullptr;
        f.services = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}

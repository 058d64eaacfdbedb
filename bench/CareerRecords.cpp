// links: career datamodules data
// What a song's score asks of the career, and the refresh of a player's
// statistics.
//
// BM_ProcessSongScore: one song's score (a new record with its points, the
// mastery milestones, the master badges and the all-songs check) on a
// catalogue of 2,000 shipping arrangements, every one but the played song
// mastered, so the check walks the whole catalogue. Counter
// frame_share_of_60Hz: one score over a 16.7 ms frame; goal at most 0.10.
//
// BM_RefreshProgressStatistics: the song statistics over a song table of
// 1,000 entries (each looked up in the catalogue of 2,000 arrangements),
// the gear counts over 500 gear records and the achievements counted in the
// timeline. Counter frame_share_of_60Hz; goal at most 0.30.
//
// Where it stands (Release, a shared machine under load, three runs each,
// interleaved with the build before the change): the score takes 1.6 to
// 2.3 ms, 0.10 to 0.13 of a frame, against 2.8 to 4.1 ms (0.17 to 0.24)
// before; about its goal. The all-songs check now makes one lock test for
// its walk (the player's records read once, each record name looked up by
// its text, never interned) and walks the catalogue's entries without
// looking each up again. What is left is the walk over the arrangements'
// attribute objects themselves. The refresh takes 3.2 to 4.1 ms, 0.19 to
// 0.25 of a frame, within its goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/CareerPortBench.h"
#include "bench/DatabaseBenchStart.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONParser.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQUnlocks.h"
#include "game/career/TQCareerPort.h"
#include "game/career/TQCareerWorld.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Math/ID128.h"

namespace {

constexpr int kArrangements = 2000;
constexpr int kSongTable = 1000;
constexpr int kGear = 500;

constexpr const char* kStatic = R"({
    "Stats": { "Config": { "MaximumFretvaultPoints": 10000000,
        "MinimumHighScoreForTimelineBestScore": 1000 } },
    "Timeline": { "PointTemplates": [ { "Type": "Start", "SubType": "" },
        { "Type": "NewRecord", "SubType": "HighestScore" },
        { "Type": "Milestone", "SubType": "ArrangementMastered" },
        { "Type": "Milestone", "SubType": "UnpluggedArrangementMastered" },
        { "Type": "Achievement", "SubType": "" } ] },
    "Unlocks": { "Entries": {
        "SongMasterBadge": { "UnlockKey": "SongMasterBadge", "IsInstanced": true },
        "SongGoldMasterBadge": { "UnlockKey": "SongGoldMasterBadge", "IsInstanced": true },
        "MasterSingleNoteArrangement": { "UnlockKey": "MasterSingleNoteArrangement",
                                         "IsInstanced": true },
        "MasterModeIntroVO": { "UnlockKey": "MasterModeIntroVO" },
        "MasterAllSongsVO": { "UnlockKey": "MasterAllSongsVO" },
        "Gear": { "UnlockKey": "Gear" } } }
})";

using careerbench::Fixture;
using careerbench::GetFixture;
using careerbench::Parse;

tov::ID128 SongId(int n) {
    tov::ID128 id;
    id.bytes[0] = uint8_t(n & 0xFF);
    id.bytes[1] = uint8_t(n >> 8);
    id.bytes[15] = 0x5A;
    return id;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    f.world.database = &*f.database;
    f.career = std::make_unique<TQCareerPort>(f.world);
    TQSetCareerPort(f.career.get());
    TQSetSessionPort(&f.session);
    JSONObjectPtr root = f.database->GetRoot();
    root->Merge(Parse(kStatic)->AsObject(), true);
    JSONObjectPtr songs(new JSONObject());
    for (int i = 0; i < kArrangements; ++i) {
        const std::string id = SongId(i).ToString().c_str();
        const std::string text = R"({"Attributes": {"SongKey": "Song)" + std::to_string(i) +
                                 R"(", "Shipping": true, "ArrangementName": "Lead", )"
                                 R"("PersistentID": ")" + id + R"("}})";
        songs->SetMember(JSONKey::Intern(id.c_str()), Parse(text.c_str()));
    }
    root->SetPath("Songs.Entries", JSONValuePtr(songs.Get()));
    JSONArrayPtr gear(new JSONArray());
    for (int i = 0; i < kGear; ++i) {
        const char* type = i % 3 == 0 ? "Pedal" : i % 3 == 1 ? "Amp" : "Cabinet";
        const std::string text = std::string(R"({"Key": "G)") + std::to_string(i) +
                                 R"(", "Type": ")" + type + R"(", "UnlockKey": "Cabinet_)" +
                                 std::to_string(i / 6) + "_" + std::to_string(i % 2) + R"(_A"})";
        gear->Append(Parse(text.c_str()));
    }
    root->SetPath("Tones.Pedals.Entries", JSONValuePtr(gear.Get()));
    TQUnlocks::InitProfileUnlocks(*f.database);
    f.ready = f.database->GetProfile(0) != nullptr;
    return f.ready;
}

// Every arrangement but the first mastered; no records, an empty timeline.
void ResetProfile(Fixture& f) {
    JSONObjectPtr profile = f.database->GetProfile(0);
    profile->SetMember(JSONKey::Intern("Stats"), Parse(R"({"Rank": {}})"));
    profile->SetMember(JSONKey::Intern("Timeline"), Parse(R"({"Entries": [], "Pending": []})"));
    TQUnlocks::InitProfileUnlocks(*f.database);
    for (int i = 1; i < kArrangements; ++i)
        TQUnlocks::GrantQuietly(*f.database, 0, "SongMasterBadge",
                                SongId(i).ToString().c_str());
}

void BM_ProcessSongScore(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    Fixture& f = GetFixture();
    const tov::ID128 song = SongId(0);
    for (auto _ : state) {
        state.PauseTiming();
        ResetProfile(f);
        state.ResumeTiming();
        TQStats::ProcessSongScore(f.world, 0, song, 150000.0, 0.0, 150000.0);
    }
    if (TQUnlocks::IsLocked(*f.database, 0, "MasterAllSongsVO", ""))
        return state.SkipWithError("the all-songs check did not pass");
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_RefreshProgressStatistics(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    Fixture& f = GetFixture();
    ResetProfile(f);
    JSONArrayPtr table(new JSONArray());
    for (int i = 0; i < kSongTable; ++i) {
        const std::string text = std::string(R"({"Song_DataFileIdStr": ")") +
                                 SongId(i * 2).ToString().c_str() +
                                 R"(", "Unplugged": true, "Scores": [100, 200000, 5000]})";
        table->Append(Parse(text.c_str()));
    }
    f.database->GetProfile(0)->SetPath("SongsSave.SongTable", JSONValuePtr(table.Get()));
    for (auto _ : state) TQStats::RefreshProgressStatistics(f.world, 0);
    const JSONValue* counted =
        f.database->GetProfileStats(0, 1)->FindPathConst("ArrangementTypePlayCounts.All");
    if (counted == nullptr || counted->AsNumber() == nullptr ||
        counted->AsNumber()->GetValue() != kSongTable)
        return state.SkipWithError("the song table was not counted");
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ProcessSongScore)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshProgressStatistics)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    {
        Fixture& f = GetFixture();
        TQSetCareerPort(nullptr);
        TQSetSessionPort(nullptr);
        f.career.reset();
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    return 0;
}

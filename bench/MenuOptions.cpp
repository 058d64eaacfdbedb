// links: datamodules data
// A player option read as the menus and the game read it, against its floor:
// 10,000 TQOptions::GetPlayerOption calls for a Boolean of the first
// player's options record (the database found, the profile and its
// "Options" looked up each time), against JSONGetBoolAtPath of the same
// name on the same record already in hand. Rates are in reads a second; the
// goal is at most 1.5 times the floor's time (0.67x).
//
// The read and its floor run in 21 alternating rounds of 0.05 s with a
// paired ratio: run once each, one after the other, they met the shared
// machine at different moments (0.50x in a sweep of every benchmark, seven
// at a time, where alone the same build gave 0.88x to 0.94x).
// Where it stands: Release (-O2, no sanitizers) on a shared, loaded machine:
// 0.86x to 1.06x, within the goal (0.19x before the record was held). The
// options record is held between reads and walked to again only when the
// database, the player's profile element or a member on the way changed;
// before, each read made four member searches (the profile by
// "Persistent.Profiles", its "Options", the option) for the floor's one.
#include <benchmark/benchmark.h>

#include <memory>

#include "RatioReporter.h"
#include "bench/DatabaseBenchStart.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONPathHelpers.h"
#include "data/modules/TQOptions.h"

namespace {

constexpr int kReads = 10000;

struct Fixture {
    std::unique_ptr<assetloadtest::LoadingHarness> harness;
    tov::SmartPointer<DatabaseService> database;
    JSONObjectPtr record;
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    JSONObjectPtr profile = f.database->GetProfile(0);
    if (profile == nullptr) return false;
    // A record of a size the options menus keep.
    JSONObjectPtr record(new JSONObject());
    for (int i = 0; i < 40; ++i)
        record->SetNumberMember(JSONKey::Intern(("Setting" + std::to_string(i)).c_str()), i);
    record->SetBoolMember(JSONKey::Intern("LeftHandGuitar"), true);
    profile->SetMember(JSONKey::Intern("Options"), record);
    f.record = TQOptions::GetOptionsRecord(0);
    bool check = false;
    f.ready = f.record != nullptr && TQOptions::GetPlayerOption(0, "LeftHandGuitar", check) && check;
    return f.ready;
}

void BM_GetPlayerOption(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            bool value = false;
            benchmark::DoNotOptimize(TQOptions::GetPlayerOption(0, "LeftHandGuitar", value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

void BM_BoolAtPathOfTheRecord(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    const JSONObject* record = GetFixture().record.Get();
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            bool value = false;
            benchmark::DoNotOptimize(JSONGetBoolAtPath("LeftHandGuitar", record, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // The read and its floor in alternating short rounds (see the top).
    const int result = bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_GetPlayerOption", BM_GetPlayerOption},
                             {"BM_BoolAtPathOfTheRecord", BM_BoolAtPathOfTheRecord}, 0.67, 21,
                             kRoundTime, benchmark::kMicrosecond)});
    {
        Fixture& f = GetFixture();
        f.record = nullptr;
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}

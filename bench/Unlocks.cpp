// links: datamodules data
// The unlock rule passes between songs: UnlockUnlockables over 2,000 static
// unlock entries of which 50 form a dependency chain (each needs the one
// before it, met later in the walk, so every pass opens one: 51 passes) and
// the rest have a rule that never passes, from an empty profile each time.
// Counters: frame_share_of_60Hz, the whole run over 16.7 ms (goal at most
// 0.30: it runs between songs, not every frame). Its rate per entry is set
// against one IsLocked per entry (the floor); the goal there is what the 51
// passes allow, one fiftieth of the floor.
//
// Where it stands (Release, core 12, quiet machine, three runs each): per
// entry 0.024-0.025x of the floor, where the build before read 0.021-0.023x
// and once 0.019x in a sweep: the lock test reads a key without the instance
// where it lies instead of copying it, the pass reads each entry's key in
// place, and a dotted path's last segment is found in one scan (both sides
// gain: the floor 6.9-7.1 M entries/s against 6.4-6.8). About a third of the run is
// now the benchmark's own rule factory interning "Needs" for every rule it
// builds, as the career's factory interns its names.
//
// Where it stood (Release, pinned to two cores, load 8-13): the run takes
// 21 to 22 ms, 1.25 to 1.31 frames, so the frame share's 0.30 is not met;
// per entry 0.027-0.028x of the floor (goal 0.02, met; 0.007x before the
// passes interned their names once and found the player's records once a
// stretch). Every pass still checks every locked entry and builds its rules
// anew, as the passes are told to: 51 passes of 2,000 entries, about 210 ns
// an entry, of which building the rule list is 43 % (the rule factory's own
// rule object and member read 23 %), the lock test's record look-up 19 %
// and the entry's flags and key 25 %.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "bench/DatabaseBenchStart.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "data/json/JSONArray.h"
#include "data/modules/TQModulePorts.h"
#include "data/modules/TQUnlocks.h"

namespace {

constexpr int kEntries = 2000;
constexpr int kChain = 50;

// {"Needs": key} passes once that key is not locked; {"Never": true} never.
class BenchRule final : public ITQUnlockRule {
public:
    explicit BenchRule(std::string needs) : m_needs(std::move(needs)) {}
    bool Passes(const TQUnlockRuleContext& context) override {
        return !m_needs.empty() &&
               !TQUnlocks::IsLocked(*context.database, context.player, m_needs.c_str(), "");
    }

private:
    std::string m_needs;
};

class BenchCareer final : public ITQCareerPort {
public:
    void RefreshPlayerCareer(int32_t) override {}
    void AddPoints(int32_t, int32_t, uint64_t) override {}
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    std::unique_ptr<ITQUnlockRule> CreateUnlockRule(const JSONObject& rule,
                                                    const TQUnlockRuleContext&) override {
        tov::utf8string needs;
        rule.GetStringMember(JSONKey::Intern("Needs"), needs);
        return std::make_unique<BenchRule>(needs.c_str());
    }
};

class SignedIn final : public TQSessionPortDefaults {
public:
    bool IsProfileSignedIn(int32_t) override { return true; }
};

struct Fixture {
    std::unique_ptr<assetloadtest::LoadingHarness> harness;
    tov::SmartPointer<DatabaseService> database;
    BenchCareer career;
    SignedIn session;
    std::string chainLast;
    std::vector<std::string> keys;
    bool ready = false;
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

std::string KeyOf(int i) { return "Unlock" + std::to_string(i); }

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    TQSetCareerPort(&f.career);
    TQSetSessionPort(&f.session);
    JSONObjectPtr entries(new JSONObject());
    for (int i = 0; i < kEntries; ++i) {
        const std::string key = KeyOf(i);
        JSONObjectPtr entry(new JSONObject());
        entry->SetStringMember(JSONKey::Intern("UnlockKey"), key.c_str());
        entry->SetStringMember(JSONKey::Intern("PresentationType"), "None");
        JSONArrayPtr rules = entry->SetNewArrayMember(JSONKey::Intern("Rules"));
        JSONObjectPtr rule(new JSONObject());
        if (i >= kChain) rule->SetBoolMember(JSONKey::Intern("Never"), true);
        rules->Append(JSONValuePtr(rule.Get()));
        entries->SetMember(JSONKey::Intern(key.c_str()), entry);
        f.keys.push_back(key);
    }
    // The chain runs against the walk: each link needs the one walked after
    // it, so one opens per pass. The last walked has no need.
    std::vector<std::string> walked;
    for (const auto& member : entries->GetMembers()) {
        const std::string name = JSONKeyText(member.key.Get());
        if (name.size() > 6 && std::stoi(name.substr(6)) < kChain) walked.push_back(name);
    }
    for (size_t i = 0; i + 1 < walked.size(); ++i) {
        JSONObjectPtr entry;
        entries->GetObjectMember(JSONKey::Intern(walked[i].c_str()), entry);
        JSONValuePtr rules = entry->GetMember(JSONKey::Intern("Rules"));
        rules->AsArray()->GetAt(0)->AsObject()->SetStringMember(JSONKey::Intern("Needs"),
                                                                walked[i + 1].c_str());
    }
    JSONObjectPtr last;
    entries->GetObjectMember(JSONKey::Intern(walked.back().c_str()), last);
    last->SetBoolMember(JSONKey::Intern("AutoUnlock"), true);
    f.chainLast = walked.front();
    f.database->GetRoot()->SetPath("Unlocks.Entries", JSONValuePtr(entries.Get()));
    TQUnlocks::InitProfileUnlocks(*f.database);
    f.ready = true;
    return true;
}

void BM_UnlockUnlockables(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    Fixture& f = GetFixture();
    for (auto _ : state) {
        state.PauseTiming();
        TQUnlocks::InitProfileUnlocks(*f.database);
        state.ResumeTiming();
        TQUnlocks::UnlockUnlockables(*f.database, 0);
    }
    if (TQUnlocks::IsLocked(*f.database, 0, f.chainLast.c_str(), ""))
        return state.SkipWithError("the chain did not open");
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_IsLockedPerEntry(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    Fixture& f = GetFixture();
    TQUnlocks::InitProfileUnlocks(*f.database);
    for (auto _ : state) {
        for (int i = 0; i < kEntries; ++i)
            benchmark::DoNotOptimize(
                TQUnlocks::IsLocked(*f.database, 0, f.keys[static_cast<size_t>(i)].c_str(), ""));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

BENCHMARK(BM_UnlockUnlockables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsLockedPerEntry)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    const int result = bench::RunWithRatios(
        argc, argv, {{"BM_UnlockUnlockables", "BM_IsLockedPerEntry", 0.02}});
    {
        Fixture& f = GetFixture();
        TQSetCareerPort(nullptr);
        TQSetSessionPort(nullptr);
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}

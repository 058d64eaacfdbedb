// links: career datamodules data
// The career after a song and its unlock rules.
//
// BM_SongStatisticsStep: what a finished song asks of the career's
// statistics (the song's points with the running session and a climb of
// three ranks, twelve accuracy histories, four technique hit counts) on a
// profile whose timeline holds 50 entries of 20 points each, every rank-up
// point checked against them. Counter frame_share_of_60Hz: one step over a
// 16.7 ms frame; goal at most 0.02.
//
// BM_RuleList against BM_PlainComparisons: 500 unlock entries of three
// rules each (a points comparison, a rank reached, a profile statistic
// compared) judged through the rule objects, against a plain loop that
// makes the same 1,500 comparisons on numbers held in arrays (the floor).
// Goal: the rules at most 10 times slower (a ratio of at least 0.1).
//
// Where it stands (Release, a shared machine under load, three repetitions):
// the song step takes 150 to 160 us, 0.009 of a frame (it was 380 us, 0.023,
// before the timeline's look-ups interned their member names once per walk
// instead of once per stored point); the rules run at 0.21x to 0.25x of the
// plain loop, within the goal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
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
#include "game/career/events/TQCareerRules.h"
#include "game/career/stats/TQStats.h"
#include "game/career/stats/TQTimeline.h"
#include "tov/Math/ID128.h"

namespace {

constexpr int kEntries = 50;
constexpr int kPointsPerEntry = 20;
constexpr int kRuleEntries = 500;

constexpr const char* kAccuracyKinds[] = {"Note", "Chord", "FretHandMute", "Tremolo",
                                          "Harmonic", "PalmMute", "Slap", "Pluck",
                                          "HOPO", "Slide", "Bend", "Sustain"};
constexpr const char* kHitKinds[] = {"Chord", "Tremolo", "Harmonic", "HOPO"};

constexpr const char* kStatic = R"({
    "Ranks": { "Entries": [ { "Name": "A", "FretvaultPoints": 0 },
        { "Name": "B", "FretvaultPoints": 20000 }, { "Name": "C", "FretvaultPoints": 45000 },
        { "Name": "D", "FretvaultPoints": 80000 }, { "Name": "E", "FretvaultPoints": 130000 } ] },
    "Stats": { "Config": { "MaximumFretvaultPoints": 10000000,
        "AccuracyHistoryMaxSongsToTrack": 10, "MininumCumulativeChordForFVPAward": 200,
        "MininumCumulativeHOPOForFVPAward": 200 } },
    "FVPAwards": { "Entries": { "XCumulativeChordPerformed": { "Points": 1000 } } },
    "Timeline": { "PointTemplates": [ { "Type": "Start", "SubType": "" },
        { "Type": "Milestone", "SubType": "RankUp" },
        { "Type": "NewRecord", "SubType": "HighestScore" } ] }
})";

constexpr const char* kFreshStats = R"({ "Rank": {}, "TotalTimePlayed": 0,
    "AccuracyHistory": { "Note": [0.5, 0.6], "Chord": [], "FretHandMute": [], "Tremolo": [],
        "Harmonic": [], "PalmMute": [], "Slap": [], "Pluck": [], "HOPO": [], "Slide": [],
        "Bend": [], "Sustain": [] } })";

using careerbench::Fixture;
using careerbench::GetFixture;
using careerbench::Parse;

// 50 entries of 20 earlier points each (records of other songs, none of
// them a rank-up), no pending points, a running session.
JSONObjectPtr MakeTimeline() {
    JSONObjectPtr timeline(new JSONObject());
    JSONArrayPtr entries = timeline->SetNewArrayMember(JSONKey::Intern("Entries"));
    for (int e = 0; e < kEntries; ++e) {
        JSONObjectPtr entry(new JSONObject());
        JSONArrayPtr points = entry->SetNewArrayMember(JSONKey::Intern("Points"));
        for (int p = 0; p < kPointsPerEntry; ++p) {
            JSONObjectPtr point(new JSONObject());
            point->SetStringMember(JSONKey::Intern("Type"), "NewRecord");
            point->SetStringMember(JSONKey::Intern("SubType"), "HighestScore");
            point->SetNumberMember(JSONKey::Intern("Score"), 1000.0 * (e * kPointsPerEntry + p));
            points->Append(JSONValuePtr(point.Get()));
        }
        entries->Append(JSONValuePtr(entry.Get()));
    }
    timeline->SetNewArrayMember(JSONKey::Intern("Pending"));
    return timeline;
}

bool Prepare() {
    Fixture& f = GetFixture();
    if (f.ready) return true;
    if (!benchdb::StartDatabase(f.harness, f.database)) return false;
    f.world.database = &*f.database;
    f.career = std::make_unique<TQCareerPort>(f.world);
    TQSetCareerPort(f.career.get());
    TQSetSessionPort(&f.session);
    f.database->GetRoot()->Merge(Parse(kStatic)->AsObject(), true);
    TQUnlocks::InitProfileUnlocks(*f.database);
    f.ready = f.database->GetProfile(0) != nullptr;
    return f.ready;
}

// The profile as before the song: no points, rank 0, the same 50 entries.
void ResetProfile(Fixture& f, const JSONObjectPtr& timeline) {
    JSONObjectPtr profile = f.database->GetProfile(0);
    profile->SetNumberMember(JSONKey::Intern("FretvaultPoints"), 0.0);
    profile->SetNewObjectMember(JSONKey::Intern("EarnedFretvaultPointsKeys"));
    profile->SetMember(JSONKey::Intern("Stats"), Parse(kFreshStats));
    timeline->SetNewArrayMember(JSONKey::Intern("Pending"));
    TQUnlocks::InitProfileUnlocks(*f.database);
    TQStats::InitRank(f.world, 0, 1);
}

void BM_SongStatisticsStep(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    Fixture& f = GetFixture();
    JSONObjectPtr timeline = MakeTimeline();
    f.database->GetProfile(0)->SetMember(JSONKey::Intern("Timeline"), timeline);
    ResetProfile(f, timeline);
    TQTimeline::StartSession({f.world, 0, 1});
    const tov::ID128 song;
    for (auto _ : state) {
        state.PauseTiming();
        ResetProfile(f, timeline);
        state.ResumeTiming();
        TQStats::AddFretvaultPoints(f.world, 0, 100000, "");
        for (const char* kind : kAccuracyKinds)
            TQStats::RecordAccuracy(f.world, kind, 0, 0.9f, song);
        for (const char* kind : kHitKinds) TQStats::AddTechniqueHits(f.world, 0, kind, 40);
    }
    if (TQStats::GetRankIndex(f.world, 0, 1) != 3)
        return state.SkipWithError("the song did not climb three ranks");
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

const char* const kOperators[] = {">", ">=", "<", "<=", "==", "!="};

// The same comparisons as the rules, on plain numbers.
struct PlainEntry {
    int32_t pointsOperator;
    uint64_t points;
    uint32_t rank;
    int32_t statOperator;
    const float* statistic;
    float value;
};

bool PlainCompare(int32_t op, double left, double right) {
    switch (op) {
        case TQCareerRules::kGreater: return left > right;
        case TQCareerRules::kGreaterOrEqual: return left >= right;
        case TQCareerRules::kLess: return left < right;
        case TQCareerRules::kLessOrEqual: return left <= right;
        case TQCareerRules::kEqual: return left == right;
        case TQCareerRules::kNotEqual: return left != right;
        default: return true;
    }
}

struct RuleSet {
    std::vector<std::unique_ptr<ITQUnlockRule>> rules;
    std::vector<PlainEntry> plain;
    std::vector<float> statistics;
    TQUnlockRuleContext context;
};

// The rules as they stand, built or not: the shutdown clears them without
// building them (a run refused for a bad flag never built the database).
RuleSet& RuleStorage() {
    static RuleSet set;
    return set;
}

RuleSet& GetRules() {
    RuleSet& set = RuleStorage();
    if (!set.rules.empty()) return set;
    Fixture& f = GetFixture();
    JSONObjectPtr stats = f.database->GetProfileStats(0, 1);
    for (int i = 0; i < kRuleEntries; ++i)
        stats->SetNumberMember(JSONKey::Intern(("Bench" + std::to_string(i)).c_str()), i * 3.0);
    set.context.database = &*f.database;
    set.context.points = 60000;
    set.context.rank = 2;
    set.statistics.resize(kRuleEntries);
    for (int i = 0; i < kRuleEntries; ++i) {
        const char* op = kOperators[i % 6];
        const std::string points = std::to_string(i * 200);
        const std::string stat = "Bench" + std::to_string(i);
        const std::string texts[] = {
            std::string(R"({"RuleName": "RuleFretvaultPointsOperator", "OperatorType": ")") + op +
                R"(", "FretvaultPoints": )" + points + "}",
            R"({"RuleName": "RuleRankAchieved", "RankIndex": )" + std::to_string(i % 5) + "}",
            std::string(R"({"RuleName": "RuleProfileStatOperator", "GuitarClass": "Standard", )") +
                R"("Path": ")" + stat + R"(", "OperatorType": ")" + kOperators[(i + 1) % 6] +
                R"(", "Value": )" + std::to_string(i * 2) + "}"};
        for (const std::string& text : texts) {
            JSONValuePtr rule = Parse(text.c_str());
            set.rules.push_back(TQCareerRules::CreateRule(set.context, *rule->AsObject()));
        }
        set.statistics[size_t(i)] = float(i * 3.0);
        set.plain.push_back({TQCareerRules::ParseOperator(op), uint64_t(i) * 200u,
                             uint32_t(i % 5), TQCareerRules::ParseOperator(kOperators[(i + 1) % 6]),
                             &set.statistics[size_t(i)], float(i * 2)});
    }
    return set;
}

void BM_RuleList(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    RuleSet& set = GetRules();
    for (const auto& rule : set.rules)
        if (rule == nullptr) return state.SkipWithError("a rule was not built");
    for (auto _ : state) {
        int passed = 0;
        for (const auto& rule : set.rules) passed += rule->Passes(set.context) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(set.rules.size()));
}

void BM_PlainComparisons(benchmark::State& state) {
    if (!Prepare()) return state.SkipWithError("the database did not start");
    RuleSet& set = GetRules();
    const uint64_t points = uint64_t(set.context.points);
    const uint32_t rank = uint32_t(set.context.rank);
    for (auto _ : state) {
        int passed = 0;
        for (const PlainEntry& entry : set.plain) {
            passed += PlainCompare(entry.pointsOperator, double(points), double(entry.points));
            passed += rank >= entry.rank ? 1 : 0;
            passed += PlainCompare(entry.statOperator, *entry.statistic, entry.value);
        }
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(set.plain.size()) * 3);
}

}  // namespace

BENCHMARK(BM_SongStatisticsStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainComparisons)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    const int result =
        bench::RunWithRatios(argc, argv, {{"BM_RuleList", "BM_PlainComparisons", 0.1}});
    {
        Fixture& f = GetFixture();
        RuleStorage().rules.clear();
        TQSetCareerPort(nullptr);
        TQSetSessionPort(nullptr);
        f.career.reset();
        f.harness.reset();
        f.database = nullptr;
    }
    JSONLibraryShutdown();
    return result;
}

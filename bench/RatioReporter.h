// A console reporter that also prints, after the runs, how the project's side
// of a comparison stands against its anchor measured in the same process: the
// ratio of their rates (bytes or items per second), from the median when the
// runs are repeated (--benchmark_repetitions), else from the run itself.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct RatioPair {
    std::string project;  // the benchmark's full name, as printed in the table
    std::string anchor;   // the run measured against
    double goal;          // the least ratio the project's side should reach; 0 for a
                          // ratio printed only to show where the side stands
    // The ratio as the median of the ratios of each project run to the
    // anchor run nearest it in the run order, for rows run in interleaved
    // rounds on a machine whose speed flips between runs: each side's own
    // median can fall in a different regime, two neighbouring runs mostly
    // share theirs. Needs three runs of each. The order is the report's,
    // or the rows' "run_order" counters (NoteRunOrder) where they set one:
    // repetitions are reported in bulk, not as they ran.
    bool paired = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            double rate = Rate(run);
            if (rate <= 0.0) continue;
            m_binary[run.run_name.str()] = run.counters.count("bytes_per_second") != 0;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") m_medians[run.run_name.str()] = rate;
            } else {
                m_singles[run.run_name.str()].push_back(rate);
                auto order = run.counters.find("run_order");
                m_order[run.run_name.str()].push_back(
                    order != run.counters.end() ? static_cast<size_t>(order->second.value) : m_runs);
                ++m_runs;
            }
        }
    }

    void Finalize() override {
        benchmark::ConsoleReporter::Finalize();
        if (m_pairs.empty()) return;
        std::printf("\n%-58s %12s %12s %8s %6s\n", "ratio (project / anchor)", "project", "anchor",
                    "ratio", "goal");
        for (const RatioPair& pair : m_pairs) {
            double project = Lookup(pair.project);
            double anchor = Lookup(pair.anchor);
            if (project <= 0.0 && anchor <= 0.0) continue;  // not selected this run
            const std::string goal = GoalText(pair.goal);
            if (project <= 0.0 || anchor <= 0.0) {
                // One side failed or was not selected: said, so that a row's
                // error cannot pass for a ratio met.
                std::printf("%-58s %12s %12s %8s %6s  %s not measured\n", pair.project.c_str(), "-", "-", "-",
                            goal.c_str(), project <= 0.0 ? "project" : "anchor");
                continue;
            }
            const double ratio = pair.paired ? PairedRatio(pair, project / anchor) : project / anchor;
            const bool binary = m_binary[pair.project];
            std::printf("%-58s %12s %12s %7.2fx %6s%s\n", pair.project.c_str(),
                        Human(project, binary).c_str(), Human(anchor, binary).c_str(), ratio, goal.c_str(),
                        pair.goal <= 0.0 || ratio >= pair.goal ? "" : "  below goal");
        }
        std::fflush(stdout);
    }

private:
    static double Rate(const Run& run) {
        for (const char* name : {"bytes_per_second", "items_per_second"}) {
            auto found = run.counters.find(name);
            if (found != run.counters.end()) return found->second.value;
        }
        return 0.0;
    }

    // The median of each project run's ratio to its nearest anchor run,
    // else `fallback`.
    double PairedRatio(const RatioPair& pair, double fallback) const {
        auto project = m_singles.find(pair.project);
        auto anchor = m_singles.find(pair.anchor);
        if (project == m_singles.end() || anchor == m_singles.end()) return fallback;
        const std::vector<double>& p = project->second;
        const std::vector<double>& a = anchor->second;
        const std::vector<size_t>& pAt = m_order.at(pair.project);
        const std::vector<size_t>& aAt = m_order.at(pair.anchor);
        if (p.size() < 3 || a.size() < 3) return fallback;
        std::vector<double> ratios;
        for (size_t k = 0; k < p.size(); ++k) {
            size_t nearest = 0;
            for (size_t j = 1; j < a.size(); ++j)
                if (Distance(aAt[j], pAt[k]) < Distance(aAt[nearest], pAt[k])) nearest = j;
            if (a[nearest] > 0.0) ratios.push_back(p[k] / a[nearest]);
        }
        if (ratios.empty()) return fallback;
        std::sort(ratios.begin(), ratios.end());
        return ratios[ratios.size() / 2];
    }

    static std::string GoalText(double goal) {
        if (goal <= 0.0) return "-";
        char text[16];
        std::snprintf(text, sizeof(text), "%.2fx", goal);
        return text;
    }

    static size_t Distance(size_t a, size_t b) { return a > b ? a - b : b - a; }

    // The median of repeated runs, else the middle one of the single runs.
    double Lookup(const std::string& name) const {
        auto median = m_medians.find(name);
        if (median != m_medians.end()) return median->second;
        auto singles = m_singles.find(name);
        if (singles == m_singles.end() || singles->second.empty()) return 0.0;
        std::vector<double> rates = singles->second;
        std::sort(rates.begin(), rates.end());
        return rates[rates.size() / 2];
    }

    // In the table's own units: k is 1024 for bytes, 1000 for items.
    static std::string Human(double rate, bool binary) {
        const double k = binary ? 1024.0 : 1000.0;
        char text[32];
        if (rate >= k * k * k) {
            std::snprintf(text, sizeof(text), "%.2fG/s", rate / (k * k * k));
        } else if (rate >= k * k) {
            std::snprintf(text, sizeof(text), "%.1fM/s", rate / (k * k));
        } else {
            std::snprintf(text, sizeof(text), "%.1fk/s", rate / k);
        }
        return text;
    }

    std::vector<RatioPair> m_pairs;
    std::map<std::string, double> m_medians;
    std::map<std::string, std::vector<double>> m_singles;
    std::map<std::string, std::vector<size_t>> m_order;  // each single run's place in the run order
    size_t m_runs = 0;
    std::map<std::string, bool> m_binary;  // bytes per second rather than items
};

// Runs the benchmarks the command line selects with the reporter; the main of
// every benchmark program that compares against an anchor.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioPair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Gives the run its place among all the runs of the program that note
// theirs (a counter "run_order"), for paired ratios of repeated rows.
inline void NoteRunOrder(benchmark::State& state) {
    static size_t s_next = 0;
    state.counters["run_order"] = static_cast<double>(s_next++);
}

// Registers `rounds` rounds of the rows, each row once a round and the
// order reversed every other round, each run at least `minTime` seconds:
// unlike repetitions (reported in bulk once a row's last one is done) each
// run is reported as it ends, so a paired ratio sees the order they ran in.
// A row's printed name gains its argument, "/min_time:<minTime>" (three
// decimals), "/manual_time" after it for a row that times itself,
// "/real_time" for one timed by the wall clock, and "/threads:<threads>" last.
using BenchmarkFunction = void (*)(benchmark::State&);
struct RoundRow {
    const char* name;
    BenchmarkFunction function;
    bool manualTime = false;  // the row sets its own iteration times
    // The row is timed by the wall clock (its work runs on other threads too).
    bool realTime = false;
    int argument = -1;  // the row's argument, where it takes one
    int threads = 0;    // the threads that run it, where more than the library's one
};
inline void RegisterRounds(const std::vector<RoundRow>& rows, int rounds, double minTime, benchmark::TimeUnit unit) {
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < rows.size(); ++i) {
            const RoundRow& row = rows[round % 2 == 0 ? i : rows.size() - 1 - i];
            benchmark::internal::Benchmark* run =
                benchmark::RegisterBenchmark(row.name, row.function)->MinTime(minTime)->Unit(unit);
            if (row.manualTime) run->UseManualTime();
            if (row.realTime) run->UseRealTime();
            if (row.argument >= 0) run->Arg(row.argument);
            if (row.threads > 0) run->Threads(row.threads);
        }
}

// The printed name of a row that RegisterRounds registered with `minTime`
// (and `realTime`), as the ratios name it.
inline std::string RoundName(const char* name, double minTime, bool realTime = false) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "/min_time:%.3f", minTime);
    return std::string(name) + suffix + (realTime ? "/real_time" : "");
}
// The same for a row with its argument and thread count.
inline std::string RoundName(const RoundRow& row, double minTime) {
    std::string name = row.name;
    if (row.argument >= 0) name += "/" + std::to_string(row.argument);
    name = RoundName(name.c_str(), minTime, row.realTime);
    if (row.threads > 0) name += "/threads:" + std::to_string(row.threads);
    return name;
}

// Registers a row and its anchor in `rounds` alternating rounds
// (RegisterRounds) and gives their paired ratio, for the ratio list.
inline RatioPair PairedRounds(const RoundRow& project, const RoundRow& anchor, double goal,
                              int rounds, double minTime, benchmark::TimeUnit unit) {
    RegisterRounds({project, anchor}, rounds, minTime, unit);
    return {RoundName(project, minTime), RoundName(anchor, minTime), goal, true};
}

// RunWithRatios with the rows repeated and randomly interleaved by default and
// the ratios taken from the medians, for comparisons whose two sides would
// otherwise meet a shared machine's load at different moments. Flags given
// on the command line come after these and win.
inline int RunInterleavedWithRatios(int argc, char** argv, int repetitions, double minTime,
                                    std::vector<RatioPair> pairs) {
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string least = "--benchmark_min_time=" + std::to_string(minTime);
    std::vector<char*> args{argv[0], repeat.data(), interleave.data(), least.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    return RunWithRatios(static_cast<int>(args.size()), args.data(), std::move(pairs));
}

}  // namespace bench

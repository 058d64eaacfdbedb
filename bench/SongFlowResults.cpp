// links: play
// The song flow's per-frame and end-of-song work:
// - the action control's update over a chart of 2,000 control actions and
//   500 crowd events, one 60 Hz frame of song time per update, against the
//   same frames done by a linear scan of both lists (ratio, goal 1.0);
// - the results report (Begin, 300 OnPhrase, End, with the results screen's
//   entry built into a transient root) as a share of a 60 Hz frame, printed
//   as the run's label.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/RatioReporter.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameActionControl.h"
#include "game/play/ResultsAction.h"
#include "game/play/SongData.h"

namespace {

// Both frame benchmarks drive the same fake host: each iteration moves its clock on by one frame,
// then lets either the action control or a plain double loop raise whatever has come due. Played
// marks live in the host's progress, so the host must be rewound when the clock passes the song's
// end, or later frames would find nothing left to raise. The results benchmark stands apart, with
// its own chart and clock, and is not part of the ratio that main asks for.
constexpr int32_t kActions = 2000;
constexpr int32_t kEvents = 500;
constexpr float kSongLength = 600.0f;
constexpr float kFrame = 1.0f / 60.0f;

TQSongDataPtr ActionChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = kSongLength;
    for (int32_t i = 0; i < kActions; ++i) {
        TQChartAction action;
        // Times rise with the index from 0: actions lie 600 / 2000 = 0.3 s apart, about 18 frames,
        // so action 3 is due at 0.9 s and the last at 599.7 s. Most frames therefore have nothing
        // new to raise.
        action.time = kSongLength * float(i) / float(kActions);
        std::snprintf(action.text, sizeof(action.text), "SoundNotify(Play_Cue_%d)", i);
        chart->controlActions.push_back(action);
    }
    for (int32_t i = 0; i < kEvents; ++i) {
        TQChartAction event;
        event.time = kSongLength * float(i) / float(kEvents);
        // The letter cycles with the index and the number keeps each text distinct: event 7 gives
        // 7 % 5 = 2, hence "D7".
        std::snprintf(event.text, sizeof(event.text), "%c%d", "ABDEG"[i % 5], i);
        chart->crowdCues.push_back(event);
    }
    return chart;
}

class BenchHost : public ITQActionControlHost {
public:
    BenchHost() : chart(ActionChart()) { progress.Init(*chart); }
    void CallBehavior(const char*, const tov::DataStream*) override { ++raised; }
    const TQSongData* GetChart() override { return chart.Get(); }
    TQArrangementProgress* GetRuntime() override { return &progress; }
    float GetSongTime() override { return now; }
    float GetSongEndTime() override { return kSongLength; }
    float GetNoteAccuracy() override { return 0.9f; }
    void ReactToChartEvent(const TQChartAction&) override { ++reactions; }
    // Puts progress and clock back to the start but leaves raised and reactions alone, so those
    // run on as totals over all songs played.
    void Rewind() {
        progress.Init(*chart);
        now = 0.0f;
    }

    TQSongDataPtr chart;
    TQArrangementProgress progress;
    float now = 0.0f;
    int64_t raised = 0;
    int64_t reactions = 0;
};

void BM_ActionControlUpdate(benchmark::State& state) {
    BenchHost host;
    TQActionControl control(host);
    control.OnSongStart();
    for (auto _ : state) {
        host.now += kFrame;
        // Reached about once in 36,000 frames. The rewind is kept out of the timing, and the host
        // goes back before the control is restarted, so OnSongStart meets a host already at time
        // 0. The update that follows runs at exactly 0, when the first action and first event are
        // due.
        if (host.now > kSongLength) {
            state.PauseTiming();
            host.Rewind();
            control.OnSongStart();
            state.ResumeTiming();
        }
        control.Update();
    }
    benchmark::DoNotOptimize(host.raised);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ActionControlUpdate);

// The yardstick: every frame walks both lists from their start.
void BM_ActionLinearScan(benchmark::State& state) {
    BenchHost host;
    const TQSongData& chart = *host.chart;
    for (auto _ : state) {
        host.now += kFrame;
        if (host.now > kSongLength) {
            state.PauseTiming();
            host.Rewind();
            state.ResumeTiming();
        }
        for (size_t i = 0; i < chart.controlActions.size(); ++i) {
            TQActionState& played = host.progress.actionStates[i];
            // Skips with continue rather than stopping at the first future entry, so all 2,000
            // actions are tested every frame and the result does not depend on their order.
            if (chart.controlActions[i].time > host.now || played.fired != 0) continue;
            host.CallBehavior(chart.controlActions[i].text, nullptr);
            ++played.runCount;
            played.fired = 1;
        }
        for (size_t i = 0; i < chart.crowdCues.size(); ++i) {
            if (chart.crowdCues[i].time > host.now || host.progress.cueStates[i] != 0) continue;
            if (host.GetNoteAccuracy() >= TQCrowdEventThreshold(chart.crowdCues[i].text))
                host.ReactToChartEvent(chart.crowdCues[i]);
            // Marked even when the accuracy falls short of the threshold, so an event is judged
            // once per song, on the first frame at or after its time.
            host.progress.cueStates[i] = 1;
        }
    }
    benchmark::DoNotOptimize(host.raised);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ActionLinearScan);

constexpr int32_t kReportPhrases = 300;

struct BenchResults : ITQResultsData {
    JSONObjectPtr GetTransientRoot() override { return root; }
    JSONObjectPtr root = new JSONObject();
};

void BM_ResultsReport(benchmark::State& state) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = float(kReportPhrases) * 2.0f;
    chart->maxScore = 100000.0;
    // Four levels have indices 0 to 3, which keeps each phrase's maxDifficulty of 3 within them.
    chart->levels.resize(4);
    for (int32_t p = 0; p < kReportPhrases; ++p) {
        TQChartPhrase phrase;
        phrase.maxDifficulty = 3;
        std::snprintf(phrase.name, sizeof(phrase.name), "phrase%d", p);
        chart->phrases.push_back(phrase);
        // One iteration per phrase, end to end: phrase 5 runs from 10 s to 12 s, and phrase 299
        // ends at 600 s, the song length set above.
        chart->phraseIterations.push_back({p, 2.0f * float(p), 2.0f * float(p + 1)});
    }
    TQArrangementProgress progress;
    progress.Init(*chart);
    BenchResults data;
    TQFlowPorts ports;
    ports.results = &data;
    TQResultsAction action(ports);
    action.recordResults = true;
    // Time is summed by hand because the label needs the mean inside this function.
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        action.SetSongData(chart.Get(), &progress);
        action.Begin();
        for (int32_t p = 0; p < kReportPhrases; ++p)
            action.OnPhrase(p, chart->phrases[size_t(p)], progress.phraseStates[size_t(p)],
                            nullptr);
        action.End();
        spent += std::chrono::steady_clock::now() - start;
    }
    const double perReport =
        std::chrono::duration<double>(spent).count() / double(state.iterations());
    char label[64];
    // Seconds times 60 is the share of a frame, times 100 the percentage: a report of 100
    // microseconds gives 0.0001 * 60 * 100 = 0.60 %.
    std::snprintf(label, sizeof(label), "%.2f %% of a 60 Hz frame", perReport * 60.0 * 100.0);
    state.SetLabel(label);
}
BENCHMARK(BM_ResultsReport)->Unit(benchmark::kMicrosecond);

}  // namespace

// The pair is named by text, so renaming either benchmark function means changing its string here
// too.
int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_ActionControlUpdate", "BM_ActionLinearScan", 1.0}});
}

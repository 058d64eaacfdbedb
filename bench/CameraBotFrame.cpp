// links: play
// The bot camera's frame over a dense chart: 5,000 notes, 3,000 note
// positions and an anchor every two seconds per level, four levels, as the
// song moves on at 1/60 s frames. The "frame_share" counter is the mean
// time of one Collect as a share of a 60 Hz frame; with the anchors the
// anchor pass runs (note positions walked per contributing span), without
// them the note pass does.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/play/CameraDirector.h"
#include "game/play/SongData.h"

namespace {

// Over 600 s these counts give phrase iterations of 6 s, a note every 0.12 s and a note position
// every 0.2 s, in each level.
constexpr float kSongLength = 600.0f;
constexpr int32_t kNotes = 5000;
constexpr int32_t kPositions = 3000;
constexpr int32_t kIterations = 100;
constexpr int32_t kLevels = 4;
constexpr float kFrame = 1.0f / 60.0f;

// With anchors false only the anchors are left out; the notes and positions stay the same, so both
// runs share one chart load. The levels are filled identically, so no level is lighter than
// another.
TQSongDataPtr DenseChart(bool anchors) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = kSongLength;
    const float iterationLength = kSongLength / kIterations;
    for (int32_t i = 0; i < kIterations; ++i) {
        TQChartPhraseIteration it;
        it.phrase = 0;
        it.startTime = iterationLength * static_cast<float>(i);
        // Each iteration ends exactly where the next begins, so no song time falls between two.
        it.endTime = it.startTime + iterationLength;
        chart->phraseIterations.push_back(it);
    }
    chart->levels.resize(kLevels);
    for (TQChartLevel& level : chart->levels) {
        for (int32_t n = 0; n < kNotes; ++n) {
            TQChartNote note;
            note.time = kSongLength * static_cast<float>(n) / kNotes;
            note.string = n % 6;
            note.fret = 1 + (n * 7) % 20;
            note.sustain = (n % 5 == 0) ? 0.5f : 0.0f;
            // Every eleventh note slides two frets up, and -1 marks a note without a slide.
            note.slideTarget = (n % 11 == 0) ? note.fret + 2 : -1;
            // Note 50 at 6.0 s falls in iteration 1, and the last note at 599.88 s in iteration
            // 99, so the index stays below kIterations.
            note.iteration = static_cast<int32_t>(note.time / iterationLength);
            level.notes.push_back(note);
        }
        for (int32_t p = 0; p < kPositions; ++p) {
            TQChartSlideExtension position;
            position.time = kSongLength * static_cast<float>(p) / kPositions;
            position.fret = 1 + (p * 5) % 22;
            level.slideExtensions.push_back(position);
        }
        if (!anchors) continue;
        // The 2 s steps are exact in a float, giving 300 anchors end to end, the last ending at
        // 600 s.
        for (float t = 0.0f; t < kSongLength; t += 2.0f) {
            TQChartAnchor anchor;
            anchor.startTime = t;
            anchor.endTime = t + 2.0f;
            anchor.fret = 1 + static_cast<int32_t>(t) % 17;
            level.anchors.push_back(anchor);
        }
    }
    return chart;
}

// Answers with constants except for the song time, which the benchmark loop advances, and the
// iteration's level.
class DenseGame : public ITQCameraGame {
public:
    explicit DenseGame(TQSongDataPtr chart) : m_chart(chart) {}
    const TQSongData* GetChart() override { return m_chart.Get(); }
    bool IsHighwayShown() override { return true; }
    int32_t GetHudMode() override { return 2; }
    bool IsTuningOver() override { return true; }
    float GetSongTime() override { return songTime; }
    float GetNoteWindowStart() override { return songTime; }
    float GetLookAheadTime() override { return 4.0f; }
    float GetSpeed() override { return 1.0f; }
    float GetExplicitEndTime() override { return -1.0f; }
    // Neighbouring iterations get different levels: 5 gives level 1, 6 gives level 2.
    int32_t GetIterationLevel(int32_t iteration) override { return iteration % kLevels; }
    int32_t GetCurrentAnchorFret() override { return 3; }
    tov::Point3 GetHighwayFretPosition(int32_t fret) override {
        return tov::Point3{static_cast<float>(fret), 0.0f, 0.0f};
    }
    float songTime = 0.0f;

private:
    // Holds the chart for the game's lifetime, as GetChart hands out a bare pointer.
    TQSongDataPtr m_chart;
};

void BM_BotCameraCollect(benchmark::State& state) {
    DenseGame game(DenseChart(state.range(0) != 0));
    double seconds = 0.0;
    int64_t frames = 0;
    size_t entries = 0;
    for (auto _ : state) {
        // The clock is read around Collect alone, so summing entries and moving the song stay out
        // of frame_share.
        const auto start = std::chrono::steady_clock::now();
        const TQBotFrame frame = TQBotCameraDirector::Collect(*game.GetChart(), game, 10.0f);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        entries += frame.entries.size();
        benchmark::DoNotOptimize(frame.entries.data());
        ++frames;
        game.songTime += kFrame;
        // Starts the song over past 590 s, after about 35,400 frames, so long runs keep meeting
        // notes.
        if (game.songTime > kSongLength - 10.0f) game.songTime = 0.0f;
    }
    // A mean of 50 microseconds gives 0.003, a fraction and not a percentage.
    state.counters["frame_share"] = frames > 0 ? seconds / frames / (1.0 / 60.0) : 0.0;
    state.counters["entries"] = frames > 0 ? static_cast<double>(entries) / frames : 0.0;
}
BENCHMARK(BM_BotCameraCollect)->Arg(1)->Arg(0)->ArgNames({"anchors"});

}  // namespace

BENCHMARK_MAIN();

// links: play
// Booking every note of a song of 300 phrase iterations (30 phrases, ten
// iterations each, four notes per iteration) with dynamic difficulty on:
// each booking reruns the difficulty update over every iteration, so the
// worst single booking is the figure that matters for a frame. Reported as
// the "worst_us" and "p99_us" counters beside the mean per song.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteBook.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"

namespace {

// Builds one chart, its gems and the difficulty tables once, then books the whole song in each
// benchmark iteration against newly made progress, level and booking objects. The benchmark's own
// timer gives the mean per song. A second clock around each booking fills one sample list, which
// is sorted after the last song to read the tail figures.
constexpr int32_t kPhrases = 30;
constexpr int32_t kIterations = 300;
constexpr int32_t kLevels = 11;
constexpr int32_t kNotesPerIteration = 4;

// Fills the tables in memory, 32 entries each, whatever name is asked for, so no table file is
// read.
struct BenchTables : ITQDifficultyPort {
    bool LoadTables(const char*, TQDifficultyTables& tables) override {
        tables.levelUpRepetitions.assign(32, 2.0f);
        tables.levelDownRepetitions.assign(32, 2.0f);
        tables.persistentLevelUpMin.assign(32, 1.0f);
        tables.persistentLevelUpMax.assign(32, 8.0f);
        tables.newPhraseAverage.resize(32);
        // Gives 0, 0, 1, 2 and so on up to 30; the max keeps entry 0 from becoming -1.
        for (int32_t i = 0; i < 32; ++i) tables.newPhraseAverage[size_t(i)] = std::max(i - 1, 0);
        return true;
    }
};

TQSongDataPtr BenchChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = float(kIterations) * 2.0f;
    chart->phrases.resize(kPhrases);
    for (TQChartPhrase& phrase : chart->phrases) phrase.maxDifficulty = kLevels - 1;
    for (int32_t i = 0; i < kIterations; ++i)
        chart->phraseIterations.push_back({i % kPhrases, 2.0f * float(i), 2.0f * float(i + 1)});
    chart->levels.resize(kLevels);
    for (TQChartLevel& level : chart->levels) {
        // Both counts must match the notes pushed below, four for each iteration.
        level.countedNotesPerIteration.assign(kIterations, kNotesPerIteration);
        level.notesPerIteration.assign(kIterations, kNotesPerIteration);
        for (int32_t i = 0; i < kIterations; ++i) {
            for (int32_t n = 0; n < kNotesPerIteration; ++n) {
                TQChartNote note;
                // Notes fall 0, 0.4, 0.8 and 1.2 s into a two-second iteration, so the last one
                // still lies inside it.
                note.time = 2.0f * float(i) + 0.4f * float(n);
                note.string = n % 6;
                note.fret = 3;
                note.iteration = i;
                // Same mapping as in phraseIterations: iteration 31 belongs to phrase 1 in both.
                note.phrase = i % kPhrases;
                level.notes.push_back(note);
            }
        }
    }
    chart->maxScore = 100000.0;
    chart->noteTotal = kIterations * kNotesPerIteration;
    // Needs noteTotal set first: 100000 over 1200 notes is about 83.3 a note.
    chart->scorePerNote = chart->maxScore / chart->noteTotal;
    return chart;
}

void BM_BookEveryNoteOfASong(benchmark::State& state) {
    TQSongDataPtr chart = BenchChart();
    // Every level holds the same notes, so level 0 serves for all 1200 gems.
    std::vector<TQGem> gems(chart->levels[0].notes.size());
    for (size_t i = 0; i < gems.size(); ++i)
        gems[i].Init(chart->levels[0].notes[i], TQGemWindowOffsets(), 0, 1, false);
    BenchTables tables;
    // Sized up front for 64 songs, 76800 samples, so that storing one never allocates; later songs
    // still run but leave no samples.
    std::vector<double> took(gems.size() * 64);
    size_t measured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Made anew for each song, so no song starts from the levels the last one reached.
        TQArrangementProgress progress;
        progress.Init(*chart);
        int32_t current = -1;
        TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
        levels.dynamicAllowed = levels.dynamicActive = true;
        levels.levelUpAccuracy = 0.9f;
        levels.failAccuracy = 0.6f;
        levels.hardFailAccuracy = 0.3f;
        levels.ApplyDynamicDifficulty();
        TQNoteBook book(progress, TQNullGameEntityPort(), levels);
        state.ResumeTiming();
        for (size_t i = 0; i < gems.size(); ++i) {
            current = gems[i].noteRecord->iteration;
            const auto start = std::chrono::steady_clock::now();
            // Every fifth note missed, so levels move both ways.
            book.BookNoteResult(i % 5 != 4, gems[i]);
            const std::chrono::duration<double, std::micro> elapsed =
                std::chrono::steady_clock::now() - start;
            if (measured < took.size()) took[measured++] = elapsed.count();
        }
        benchmark::DoNotOptimize(book.totalScore);
    }
    // Drops the unused zeros, which would sort to the front and pull the percentile down.
    took.resize(measured);
    std::sort(took.begin(), took.end());
    state.counters["worst_us"] = took.empty() ? 0.0 : took.back();
    // With one song's 1200 samples this reads index 1188, leaving 11 above it.
    state.counters["p99_us"] = took.empty() ? 0.0 : took[took.size() * 99 / 100];
    state.counters["bookings"] = double(gems.size());
}
BENCHMARK(BM_BookEveryNoteOfASong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

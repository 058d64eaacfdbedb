// links: play
// One frame of the note road over a five-minute chart of 2,000 notes at
// 1/60 s frames: phrase instance, levels, spawning, the timed judge and the
// booking with dynamic difficulty, under auto-play and with a scripted
// matcher that misses every third note; against the same frames with
// spawning only. The "mean_us" and "p99_us" counters are per frame; the goal
// is well under a millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"

namespace {

constexpr float kSongLength = 300.0f;
constexpr int32_t kNotes = 2000;
constexpr int32_t kIterations = 60;
constexpr int32_t kLevels = 4;
constexpr float kFrame = 1.0f / 60.0f;

TQSongDataPtr FiveMinuteChart() {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = kSongLength;
    chart->phrases.resize(6);
    for (TQChartPhrase& phrase : chart->phrases) phrase.maxDifficulty = kLevels - 1;
    const float span = kSongLength / kIterations;
    for (int32_t i = 0; i < kIterations; ++i)
        chart->phraseIterations.push_back({i % 6, span * float(i), span * float(i + 1)});
    chart->levels.resize(kLevels);
    for (TQChartLevel& level : chart->levels) {
        level.countedNotesPerIteration.assign(kIterations, 0);
        for (int32_t n = 0; n < kNotes; ++n) {
            TQChartNote note;
            note.time = 1.0f + float(n) * (kSongLength - 2.0f) / kNotes;
            note.string = n % 6;
            note.fret = 1 + n % 12;
            note.sustain = n % 10 == 0 ? 0.5f : 0.0f;
            note.iteration = std::min(int32_t(note.time / span), kIterations - 1);
            note.phrase = note.iteration % 6;
            ++level.countedNotesPerIteration[size_t(note.iteration)];
            level.notes.push_back(note);
        }
        level.notesPerIteration = level.countedNotesPerIteration;
    }
    chart->maxScore = 100000.0;
    chart->noteTotal = kNotes;
    chart->scorePerNote = chart->maxScore / kNotes;
    return chart;
}

struct EveryThirdMissedView : INoteDetectionView {
    int32_t AddNoteRecord(int32_t, const TQNoteQueryRecord&) override {
        active.push_back(true);
        return int32_t(active.size()) - 1;
    }
    void ResetNoteRecord(int32_t, int32_t record) override {
        if (size_t(record) < active.size()) active[size_t(record)] = false;
    }
    bool IsRecordActive(int32_t, int32_t record) override {
        return size_t(record) < active.size() && active[size_t(record)];
    }
    bool GetTechniqueFlag(int32_t, int32_t) override { return true; }
    bool GetFlagB(int32_t, int32_t) override { return true; }
    float GetLevel(int32_t) override { return -20.0f; }
    float GetLoudness(int32_t) override { return 80.0f; }
    bool MatchChord(int32_t, const int32_t*, bool) override { return true; }
    bool IsPitchDetected(int32_t, int32_t, int32_t) override { return true; }
    bool IsPalmMuteDetected(int32_t, int32_t) override { return true; }
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float, float) override {
        return sequence % 3 != 2;
    }
    bool IsSlapOrPluckDetected(int32_t, int32_t, int32_t) override { return true; }
    std::vector<bool> active;
};

struct BenchTables : ITQDifficultyPort {
    bool LoadTables(const char*, TQDifficultyTables& tables) override {
        tables.levelUpRepetitions.assign(kLevels, 2.0f);
        tables.levelDownRepetitions.assign(kLevels, 2.0f);
        tables.persistentLevelUpMin.assign(kLevels, 1.0f);
        tables.persistentLevelUpMax.assign(kLevels, 8.0f);
        tables.newPhraseAverage = {0, 0, 1, 2};
        return true;
    }
};

struct JudgeToBook : ITQJudgeHooks {
    void BookNoteResult(bool hit, TQGem& gem) override { book->BookNoteResult(hit, gem); }
    TQNoteBook* book = nullptr;
};

enum BenchMode : int64_t { kSpawnOnly = 0, kAutoPlay = 1, kScriptedMatcher = 2 };

void BM_NoteRoadFrame(benchmark::State& state) {
    const auto mode = BenchMode(state.range(0));
    TQSongDataPtr chart = FiveMinuteChart();
    EveryThirdMissedView view;
    SetNoteDetectionView(mode == kScriptedMatcher ? &view : nullptr);
    BenchTables tables;
    ITQHighwayPort highway;
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        view.active.clear();
        TQArrangementProgress progress;
        progress.Init(*chart);
        TQNoteList notes;
        int32_t current = -1;
        TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
        levels.dynamicAllowed = levels.dynamicActive = mode != kSpawnOnly;
        levels.defaultLevel = kLevels - 1;
        levels.levelUpAccuracy = 0.9f;
        levels.failAccuracy = 0.6f;
        levels.hardFailAccuracy = 0.2f;
        levels.ApplyDynamicDifficulty();
        TQNoteBook book(progress, TQNullGameEntityPort(), levels);
        JudgeToBook hooks;
        hooks.book = &book;
        TQNoteJudge judge(notes, *chart, hooks);
        judge.settings.autoPlay = mode == kAutoPlay;
        judge.settings.dynamicDifficulty = mode != kSpawnOnly;
        TQNoteSpawner spawner(*chart, progress, notes, highway, &levels, book.currentIteration);
        state.ResumeTiming();
        for (float t = 0.0f; t < kSongLength; t += kFrame) {
            const auto start = std::chrono::steady_clock::now();
            book.UpdatePhraseInstance(t);
            current = book.currentIteration;
            levels.ApplyFixedLevel();
            spawner.SpawnNotes(t, t + levels.noteLookAhead);
            if (mode != kSpawnOnly) judge.JudgeFrame(t);
            // Gems leave once judged and well past their window.
            for (size_t slot = 0; slot < notes.SlotCount(); ++slot) {
                TQGem* gem = notes.At(slot);
                if (gem == nullptr || t < gem->windowCloseTime + 0.5f) continue;
                if (mode != kSpawnOnly && !gem->isDone) continue;
                spawner.spawned.Remove(gem->noteRecord);
                notes.Release(slot);
            }
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            if (frames.size() < 200000) frames.push_back(took.count());
        }
        benchmark::DoNotOptimize(book.totalScore);
    }
    SetNoteDetectionView(nullptr);
    std::sort(frames.begin(), frames.end());
    double sum = 0.0;
    for (double frame : frames) sum += frame;
    state.counters["mean_us"] = frames.empty() ? 0.0 : sum / double(frames.size());
    state.counters["p99_us"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100];
}
BENCHMARK(BM_NoteRoadFrame)
    ->Arg(kSpawnOnly)
    ->Arg(kAutoPlay)
    ->Arg(kScriptedMatcher)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

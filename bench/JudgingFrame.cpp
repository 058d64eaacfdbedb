// links: play songgen
// One frame of the note road over a five-minute chart of 2,000 notes at
// 1/60 s frames: phrase instance, levels, spawning, the timed judge and the
// booking with dynamic difficulty, under auto-play and with a scripted
// matcher that misses every third note; against the same frames with
// spawning only, judging and difficulty off. BM_NoteRoadFrame drives the
// judging objects alone; BM_SongGameFrame runs the whole song-state update
// of the song flow mode (song time from the audio port, levels and their
// summary, anchors, spawning, recycling, the judge, booking, technique
// events, the level markers over the window from the song time to the
// song's end, the phrase banner, the rewind and the base update), over the
// five-minute chart and over a ten-minute dense one of the song generator
// (16 notes a bar at 120 beats a minute). The "mean_us" and "p99_us"
// counters are per frame; the goal is well under a millisecond, and a song
// frame of the ten-minute chart under 2 % of a 60 Hz frame ("frame_pct",
// goal below 2): what the song game does in a frame must not grow with the
// song. Measured (Release, shared 15-core machine): 1.0-3.0 us a frame in
// every mode on either chart, 0.007-0.018 % of a frame. BM_AnchorFrame
// compares the anchor and spawning frame of two song lengths; the riff
// games' frame over two song lengths is bench_RiffFrame's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"
#include "game/play/SongFlowGame.h"
#include "tools/songgen/SongGenerator.h"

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
    bool MatchChord(int32_t, const int32_t*, bool, float, float, const TQRingingNotes&) override {
        return true;
    }
    bool IsPitchDetected(int32_t, int32_t, int32_t) override { return true; }
    bool IsPalmMuteDetected(int32_t, int32_t) override { return true; }
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float, float) override {
        return sequence % 3 != 2;
    }
    bool IsSlapOrPluckDetected(int32_t, int32_t, int32_t) override { return true; }
    bool HeardAttackInWindow(int32_t, float, float) override { return true; }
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

// The song game's surroundings: the audio reports the frame clock as the
// song's play position; the music manager turns dynamic difficulty on.
struct SongGameSurroundings : ITQSongScripts, ITQSongAudio {
    bool IsConfigTrue(const char* path, bool defaultValue) override {
        if (std::string(path) == "TQ.Profile.UseNDD") return dynamicDifficulty;
        return defaultValue;
    }
    bool ReadBool(TQScriptEntity, uint32_t id, bool& value) override {
        // Dynamic difficulty allowed; the phrase bar wanted.
        if (id != 0xEDF53E7A && id != 0x9C49D247) return false;
        value = true;
        return true;
    }
    bool ReadFloat(TQScriptEntity, uint32_t id, float& value) override {
        switch (id) {
            case 0x667F1257: value = 0.9f; return true;  // level-up accuracy
            case 0x44EE60C3: value = 0.6f; return true;  // fail accuracy
            case 0xAD1DD6B6: value = 0.2f; return true;  // hard-fail accuracy
            case 0xE0632F8B: value = 0.5f; return true;  // anchor lead
            case 0xEC1544F0: value = 0.5f; return true;  // anchor blend
            default: return false;
        }
    }
    double GetFrameTime() override { return double(milliseconds) / 1000.0; }
    int32_t PostEvent(const char*, bool trackPosition) override { return trackPosition ? 1 : -1; }
    bool GetPlayPosition(int32_t, int32_t& position) override {
        position = milliseconds;
        return true;
    }
    bool dynamicDifficulty = false;
    int32_t milliseconds = 0;
};

enum SongGameMode : int64_t { kFixedAutoPlay = 0, kDifficultyAutoPlay = 1, kDifficultyMatcher = 2 };
enum SongGameChart : int64_t { kFiveMinutes = 0, kTenMinutesDense = 1 };

// 300 bars of 4/4 at 120 beats a minute: ten minutes, 4,800 notes at the
// top level, chords and every technique among them.
TQSongDataPtr TenMinuteDenseChart() {
    songgen::SongSettings settings;
    settings.seed = 83;
    settings.bars = 300;
    settings.notesPerBar = 16;
    settings.barsPerIteration = 4;
    settings.phrases = 6;
    settings.levels = kLevels;
    return songgen::GenerateSong(settings).chart;
}

constexpr double kFrameMicroseconds = 1e6 / 60.0;

void BM_SongGameFrame(benchmark::State& state) {
    const auto mode = SongGameMode(state.range(0));
    TQSongDataPtr chart =
        state.range(1) == kTenMinutesDense ? TenMinuteDenseChart() : FiveMinuteChart();
    const float songLength = chart->songLength;
    EveryThirdMissedView view;
    SetNoteDetectionView(mode == kDifficultyMatcher ? &view : nullptr);
    BenchTables tables;
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        view.active.clear();
        SongGameSurroundings surroundings;
        surroundings.dynamicDifficulty = mode != kFixedAutoPlay;
        TQSongGamePorts ports;
        ports.scripts = &surroundings;
        ports.audio = &surroundings;
        ports.difficulty = &tables;
        auto game = std::make_unique<TQGame_PlaySong_Flow>();
        game->SetPorts(ports);
        game->Init();
        game->SetAutoPlay(mode != kDifficultyMatcher);
        game->ReadPlaybackSettings();
        game->SetChart(chart.Get());
        game->BuildJudgingRoad();
        game->ApplyDynamicDifficulty();
        game->PreparePhrases();
        game->PublishDifficultySummary(true);
        // The song intro builds the phrase bar the banner keeps up.
        game->ChangeState(kPlayStateSongIntro);
        game->ChangeState(kPlayStateSong);
        state.ResumeTiming();
        for (int32_t frame = 0; game->GetSongTime() < songLength; ++frame) {
            surroundings.milliseconds = frame * 1000 / 60;
            const auto start = std::chrono::steady_clock::now();
            const int32_t answer = game->UpdateSong();
            const std::chrono::duration<double, std::micro> took =
                std::chrono::steady_clock::now() - start;
            if (frames.size() < 200000) frames.push_back(took.count());
            if (answer == TQGame_PlaySong::kDone) break;
        }
        benchmark::DoNotOptimize(game->GetBook()->totalScore);
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    SetNoteDetectionView(nullptr);
    std::sort(frames.begin(), frames.end());
    double sum = 0.0;
    for (double frame : frames) sum += frame;
    state.counters["mean_us"] = frames.empty() ? 0.0 : sum / double(frames.size());
    state.counters["p99_us"] = frames.empty() ? 0.0 : frames[frames.size() * 99 / 100];
    state.counters["frame_pct"] =
        frames.empty() ? 0.0 : sum / double(frames.size()) / kFrameMicroseconds * 100.0;
}
BENCHMARK(BM_SongGameFrame)
    ->ArgNames({"mode", "chart"})
    ->ArgsProduct({{kFixedAutoPlay, kDifficultyAutoPlay, kDifficultyMatcher},
                   {kFiveMinutes, kTenMinutesDense}})
    ->Unit(benchmark::kMillisecond);

// The note road's anchor and spawning frame over a song and over one ten
// times longer (same density: a note every 0.15 s, an anchor every 2 s and an
// iteration every 10 s on each of four levels; anchors listed out of order
// as a chart may list them): the phrase instance, the fixed levels, the
// spawning over the look-ahead, the anchor display list and the anchor
// choice, with the hand's lead (the song flow's 0.5 s) and without
// (nearest). "long_over_short" is the long song's mean frame over the short
// one's, the goal near 1: the frame must not walk the whole chart;
// "anchors_long_over_short" is the same for the anchor update alone
// (display list and choice). Measured (Release, shared 15-core machine),
// mean microseconds a frame, 1-minute / 10-minute song (ratio):
//                 whole frame              anchor update
//   lead 0.5:     0.66 / 1.19   (1.79)     0.109 / 0.131  (1.20)
//   nearest:      0.77 / 1.26   (1.64)     0.118 / 0.129  (1.09)
// against, when every choice scanned every anchor of every level and the
// display list walked each level from its first anchor:
//   lead 0.5:     1.19 / 4.98   (4.19)     0.57  / 3.94   (6.9)
//   nearest:      0.74 / 7.58   (10.2)     0.18  / 6.59   (36)
// The whole frame grew with the song through the fixed-level pass the road
// makes every frame, which set every iteration's level and walked every
// iteration's state for the phrase ranges; it now sets the levels only when
// what they come from changed and takes the ranges per phrase:
//   lead 0.5:     0.37 / 0.41   (1.09)
//   nearest:      0.36 / 0.37   (1.04)
TQSongDataPtr AnchoredChart(float minutes) {
    TQSongDataPtr chart(new TQSongData());
    chart->songLength = minutes * 60.0f;
    constexpr float kIterationSpan = 10.0f;
    const int32_t iterations = int32_t(chart->songLength / kIterationSpan);
    chart->phrases.resize(6);
    for (TQChartPhrase& phrase : chart->phrases) phrase.maxDifficulty = kLevels - 1;
    for (int32_t i = 0; i < iterations; ++i)
        chart->phraseIterations.push_back(
            {i % 6, kIterationSpan * float(i), kIterationSpan * float(i + 1)});
    const int32_t noteCount = int32_t(chart->songLength / 0.15f);
    chart->levels.resize(kLevels);
    for (int32_t l = 0; l < kLevels; ++l) {
        TQChartLevel& level = chart->levels[size_t(l)];
        level.countedNotesPerIteration.assign(size_t(iterations), 0);
        for (int32_t n = 0; n < noteCount; ++n) {
            TQChartNote note;
            note.time = 0.5f + float(n) * 0.15f;
            note.string = n % 6;
            note.fret = 1 + (n + l) % 12;
            note.iteration = std::min(int32_t(note.time / kIterationSpan), iterations - 1);
            note.phrase = note.iteration % 6;
            ++level.countedNotesPerIteration[size_t(note.iteration)];
            level.notes.push_back(note);
        }
        level.notesPerIteration = level.countedNotesPerIteration;
        const int32_t anchorCount = int32_t(chart->songLength / 2.0f);
        for (int32_t a = 0; a < anchorCount; ++a) {
            // Pairs swapped: the list is out of time order.
            const int32_t at = a % 2 == 0 && a + 1 < anchorCount ? a + 1 : a % 2 == 1 ? a - 1 : a;
            TQChartAnchor anchor;
            anchor.startTime = 2.0f * float(at);
            anchor.endTime = anchor.startTime + 2.0f;
            anchor.playEndTime = anchor.startTime + 1.5f;
            anchor.fret = 1 + (at + l) % 12;
            anchor.iteration = std::min(int32_t(anchor.startTime / kIterationSpan), iterations - 1);
            level.anchors.push_back(anchor);
        }
    }
    chart->maxScore = 100000.0;
    chart->noteTotal = noteCount;
    chart->scorePerNote = chart->maxScore / noteCount;
    return chart;
}

// Mean microseconds over the whole song of one frame and of its anchor
// update alone.
struct AnchorFrameCost {
    double frame = 0.0;
    double anchors = 0.0;
};
AnchorFrameCost AnchorFrameMean(const TQSongData& chart, float lead, BenchTables& tables) {
    TQArrangementProgress progress;
    progress.Init(chart);
    TQNoteList notes;
    int32_t current = -1;
    TQPhraseLevels levels(progress, tables, TQNullSoundPort(), TQNullGameEntityPort(), current);
    levels.defaultLevel = kLevels - 1;
    TQNoteBook book(progress, TQNullGameEntityPort(), levels);
    ITQHighwayPort highway;
    TQNoteSpawner spawner(chart, progress, notes, highway, &levels, book.currentIteration);
    spawner.anchorLead = lead;
    spawner.anchorBlend = 0.5f;
    double sum = 0.0;
    double anchorSum = 0.0;
    int64_t frames = 0;
    for (float t = 0.0f; t < chart.songLength; t += kFrame) {
        const auto start = std::chrono::steady_clock::now();
        book.UpdatePhraseInstance(t);
        current = book.currentIteration;
        levels.ApplyFixedLevel();
        spawner.SpawnNotes(t, t + levels.noteLookAhead);
        const auto anchorStart = std::chrono::steady_clock::now();
        spawner.UpdateAnchors(t, t + levels.noteLookAhead);
        const std::chrono::duration<double, std::micro> anchorTook =
            std::chrono::steady_clock::now() - anchorStart;
        anchorSum += anchorTook.count();
        for (size_t slot = 0; slot < notes.SlotCount(); ++slot) {
            TQGem* gem = notes.At(slot);
            if (gem == nullptr || t < gem->windowCloseTime + 0.5f) continue;
            spawner.spawned.Remove(gem->noteRecord);
            notes.Release(slot);
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        sum += took.count();
        ++frames;
    }
    benchmark::DoNotOptimize(spawner.currentAnchor);
    if (frames == 0) return {};
    return {sum / double(frames), anchorSum / double(frames)};
}

void BM_AnchorFrame(benchmark::State& state) {
    const float lead = state.range(0) == 1 ? 0.5f : 0.0f;
    TQSongDataPtr shortSong = AnchoredChart(1.0f);
    TQSongDataPtr longSong = AnchoredChart(10.0f);
    BenchTables tables;
    AnchorFrameCost shortSum;
    AnchorFrameCost longSum;
    for (auto _ : state) {
        // Interleaved so a change of the machine's load weighs on both.
        const AnchorFrameCost shortCost = AnchorFrameMean(*shortSong, lead, tables);
        const AnchorFrameCost longCost = AnchorFrameMean(*longSong, lead, tables);
        shortSum.frame += shortCost.frame;
        shortSum.anchors += shortCost.anchors;
        longSum.frame += longCost.frame;
        longSum.anchors += longCost.anchors;
    }
    const double rounds = double(state.iterations());
    state.counters["short_us"] = shortSum.frame / rounds;
    state.counters["long_us"] = longSum.frame / rounds;
    state.counters["long_over_short"] = shortSum.frame > 0.0 ? longSum.frame / shortSum.frame : 0.0;
    state.counters["anchors_short_us"] = shortSum.anchors / rounds;
    state.counters["anchors_long_us"] = longSum.anchors / rounds;
    state.counters["anchors_long_over_short"] =
        shortSum.anchors > 0.0 ? longSum.anchors / shortSum.anchors : 0.0;
}
BENCHMARK(BM_AnchorFrame)->ArgName("lead")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

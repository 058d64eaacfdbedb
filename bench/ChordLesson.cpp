// links: play songgen
// Building and finishing the chord teacher's lesson of one chord (every
// finger, every string, the chord three times, its beats and counts)
// against reading a chart file of the same lesson from disk: building in
// memory should cost no more than the read, so the lesson delays the start
// of the game no more than an arrangement file of its size would.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/ChartBuilder.h"
#include "game/play/ChordTeacherGame.h"
#include "tools/songgen/ChartWriter.h"

namespace {

// A song with one barre chord of six fingered strings under an anchor.
TQSongDataPtr ChordSong() {
    TQSongDataPtr song(new TQSongData());
    song->songLength = 10.0f;
    TQChordTemplate& chord = song->chordTemplates.emplace_back();
    const int32_t frets[6] = {1, 3, 3, 2, 1, 1};
    const int32_t fingers[6] = {1, 3, 4, 2, 1, 1};
    for (int32_t j = 0; j < 6; ++j) {
        chord.frets[j] = frets[j];
        chord.fingers[j] = fingers[j];
    }
    std::strcpy(chord.name, "F");
    TQChartLevel& level = song->levels.emplace_back();
    TQChartAnchor anchor;
    anchor.startTime = 0.0f;
    anchor.endTime = 10.0f;
    anchor.fret = 1;
    level.anchors.push_back(anchor);
    TQChartNote note;
    note.time = 2.0f;
    note.chordTemplate = 0;
    level.notes.push_back(note);
    return song;
}

const TQSongData& Song() {
    static const TQSongDataPtr song = ChordSong();
    return *song;
}

// The lesson as a chart file, written once for the whole run.
class LessonFile {
public:
    LessonFile() {
        TQChartBuilder builder;
        if (!TQBuildChordLesson(builder, Song(), 0, 0)) return;
        const std::vector<uint8_t> bytes = songgen::WriteChart(*builder.GetChart(), 51);
        size = bytes.size();
        m_path = "/tmp/fv_bench_lesson_" + std::to_string(getpid());
        if (!songgen::WriteBytesToFile(m_path, bytes)) m_path.clear();
    }
    ~LessonFile() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    const char* Path() const { return m_path.c_str(); }
    bool Ready() const { return !m_path.empty(); }

    size_t size = 0;

private:
    std::string m_path;
};

const LessonFile& File() {
    static const LessonFile file;
    return file;
}

void BM_ChordLessonBuild(benchmark::State& state) {
    TQChartBuilder builder;
    for (auto _ : state) {
        if (!TQBuildChordLesson(builder, Song(), 0, 0)) {
            state.SkipWithError("the lesson was not built");
            break;
        }
        benchmark::DoNotOptimize(builder.GetChart()->levels.data());
    }
    state.counters["notes"] = double(builder.GetChart() != nullptr
                                         ? builder.GetChart()->levels[0].notes.size()
                                         : 0);
}
BENCHMARK(BM_ChordLessonBuild)->Unit(benchmark::kMicrosecond);

void BM_ChordLessonChartRead(benchmark::State& state) {
    const LessonFile& file = File();
    if (!file.Ready()) {
        state.SkipWithError("the lesson file was not written");
        return;
    }
    for (auto _ : state) {
        TQSongDataPtr chart(new TQSongData());
        if (!chart->ReadFromFile(file.Path())) {
            state.SkipWithError("the lesson file was refused");
            break;
        }
        benchmark::DoNotOptimize(chart->levels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_ChordLessonChartRead)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

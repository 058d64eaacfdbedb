// links: songgen
// Reading a generated chart of about 100,000 notes over 32 levels with
// TQSongData::ReadFromFile, against a plain read of the same file's bytes
// into one buffer through the same file layer and buffer size. The reader
// reads each list as one block and checks it while it is in the cache, so
// version 51 should stay within twice the plain read; version 49 widens
// every note.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/play/SongData.h"
#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongGenerator.h"
#include "tov/Files/File.h"

namespace {

// One file per version, written once for the whole run.
class BenchChartFile {
public:
    explicit BenchChartFile(uint32_t version) {
        songgen::SongSettings settings;
        settings.levels = 32;
        settings.bars = 379;
        settings.notesPerBar = 16;
        settings.phrases = 8;
        settings.vocals = true;
        settings.lyricFont = true;
        const songgen::GeneratedSong song = songgen::GenerateSong(settings);
        notes = songgen::CountNotes(*song.chart);
        m_path = "/tmp/fv_bench_chart_" + std::to_string(getpid()) + "_" + std::to_string(version);
        const std::vector<uint8_t> bytes = songgen::WriteChart(*song.chart, version, song.pools);
        size = bytes.size();
        songgen::WriteBytesToFile(m_path, bytes);
    }
    ~BenchChartFile() { std::remove(m_path.c_str()); }
    const char* Path() const { return m_path.c_str(); }

    size_t notes = 0;
    size_t size = 0;

private:
    std::string m_path;
};

const BenchChartFile& ChartFile(uint32_t version) {
    static const BenchChartFile version49(49);
    static const BenchChartFile version51(51);
    return version == 49 ? version49 : version51;
}

void BM_ChartReadFromFile(benchmark::State& state) {
    const BenchChartFile& file = ChartFile(uint32_t(state.range(0)));
    for (auto _ : state) {
        TQSongDataPtr chart(new TQSongData());
        if (!chart->ReadFromFile(file.Path())) {
            state.SkipWithError("the chart was refused");
            break;
        }
        benchmark::DoNotOptimize(chart->levels.data());
    }
    state.counters["notes"] = double(file.notes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_ChartReadFromFile)->Arg(51)->Arg(49)->Unit(benchmark::kMillisecond);

void BM_ChartPlainRead(benchmark::State& state) {
    const BenchChartFile& file = ChartFile(uint32_t(state.range(0)));
    for (auto _ : state) {
        tov::File* stream = tov::File::GetFile(file.Path(), tov::kFileReadBinary, 32768, false);
        std::vector<uint8_t> bytes(file.size);
        const uint32_t read =
            stream != nullptr ? stream->Read(bytes.data(), uint32_t(bytes.size())) : 0;
        delete stream;
        benchmark::DoNotOptimize(bytes.data());
        if (read != file.size) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
}
BENCHMARK(BM_ChartPlainRead)->Arg(51)->Arg(49)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

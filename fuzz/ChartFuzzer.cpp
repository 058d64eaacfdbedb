// Chart files: any bytes are read or refused; an accepted chart holds only
// indexes inside their lists, and written again in the newer layout it reads
// back and writes the same bytes once more.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "game/play/SongData.h"
#include "tools/songgen/ChartBytesFile.h"
#include "tools/songgen/ChartWriter.h"

namespace {

bool ReadChart(TQSongData& chart, std::vector<uint8_t> bytes) {
    songgen::ChartBytesFile file(std::move(bytes));
    return chart.Read(&file, "fuzz input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartOnce();
    TQSongDataPtr chart(new TQSongData());
    if (!ReadChart(*chart, std::vector<uint8_t>(data, data + size))) return 0;
    tov::utf8string problem;
    FUZZ_CHECK(chart->Validate(problem));

    const std::vector<uint8_t> written = songgen::WriteChart(*chart, kChartVersion51);
    TQSongDataPtr again(new TQSongData());
    FUZZ_CHECK(ReadChart(*again, written));
    FUZZ_CHECK(songgen::WriteChart(*again, kChartVersion51) == written);
    return 0;
}

// Writes a chart in the file layout the reader takes: version 51, version 49
// (no slap and pluck, shorter vocal texts, no lyric font lists) or, for the
// malformed variants, any other version number in the version 51 layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/ChartFileFormat.h"
#include "game/play/SongData.h"

namespace songgen {

struct PoolRequests {
    TQArray<TQPoolRequestById> byId;
    TQArray<TQPoolRequestByName> byName;
};

std::vector<uint8_t> WriteChart(const TQSongData& chart, uint32_t version,
                                const PoolRequests& pools = {});
// A native path; false when the file cannot be written.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace songgen

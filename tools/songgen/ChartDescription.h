// Text forms of a chart for tools and tests: the first difference between
// two charts, and the dump of list sizes, each level's notes and scalars
// that `fv_songgen dump` prints.
#pragma once

#include <string>

#include "game/play/SongData.h"

namespace songgen {

// Empty when the charts hold the same lists, records, texts, font and scalars.
std::string FirstDifference(const TQSongData& expected, const TQSongData& actual);
std::string DumpChart(const TQSongData& chart);

}  // namespace songgen

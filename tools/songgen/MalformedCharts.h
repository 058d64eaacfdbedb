// Damaged and unusual chart files for the reader's tests, the fuzz harness
// and its corpus: each variant says whether the reader must accept it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

struct ChartVariant {
    std::string name;
    std::vector<uint8_t> bytes;
    bool accepted;  // what the reader must answer
};

// Version 50, truncations, counts beyond the file, texts without a NUL, a
// lyric page name longer than its field, no levels, no beats, indexes
// between lists that do not hold.
std::vector<ChartVariant> MakeMalformedCharts();
// Valid charts of several settings in both versions, then seeded damage
// (flipped bytes, cuts, extreme numbers over counts); the same seed gives
// the same corpus.
std::vector<std::vector<uint8_t>> MakeFuzzCorpus(uint32_t seed, size_t damagedCount);

}  // namespace songgen

// Generated banks for the reader's tests and the fuzz corpus: a sample bank
// with every chunk, and damaged variants that each say what a load must
// answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

// A bank named `name` with bank names, game syncs, curves, two tone media
// and a few items; `firstMediaId` numbers the media.
BankDescription MakeSampleBank(const std::string& name, uint32_t firstMediaId = 1001);

struct BankVariant {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t expected;  // the AURESULT of loading the bytes as a bank file
    std::string what;  // one line for listings
};

// The 24-byte bank, a longer header, version 55, truncations at every level,
// unknown chunks, an index that does not divide into entries or points past
// the data, unsafe bank names, counts and lengths beyond their chunk.
std::vector<BankVariant> MakeMalformedBanks();

// WAVE media for the sources' tests: good PCM and ADPCM files, then damaged
// ones (a cue count or labl size past its chunk, a short fmt, a sample rate
// or block align of 0, an ADPCM block align other than 36 x channels, data
// past the media, more than 6 channels, a cue before the fmt, no data), each
// with the result a source's start must give (1, or 7 invalid file).
struct WaveVariant {
    std::string name;
    std::vector<uint8_t> bytes;
    int32_t expected;  // the AURESULT of starting a source on the bytes
    std::string what;  // one line for listings
};
std::vector<WaveVariant> MakeMalformedWaves();

// Valid banks of several shapes, then seeded damage; the same seed gives the
// same corpus.
std::vector<std::vector<uint8_t>> MakeBankFuzzCorpus(uint32_t seed, size_t damagedCount);

}  // namespace bankgen

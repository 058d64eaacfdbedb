// The malformed chart variants and the fuzz corpus.
#include "tools/songgen/MalformedCharts.h"

#include <algorithm>
#include <cstring>

#include "tools/songgen/ChartWriter.h"
#include "tools/songgen/SongGenerator.h"

namespace songgen {
namespace {

// Builds chart files for testing a reader. MakeMalformedCharts starts from one small song and
// spoils it in two ways: in the finished bytes, for versions, cuts and counts, or in the chart
// before WriteChart serialises it, for broken links between lists. Each variant carries the answer
// expected of the reader. MakeFuzzCorpus instead writes valid charts of several settings and adds
// randomly damaged copies, drawing its choices from one seeded generator, so the order of the
// draws is part of the result.
SongSettings SmallSong() {
    SongSettings settings;
    settings.seed = 7;
    settings.bars = 4;
    settings.levels = 2;
    settings.vocals = true;
    settings.lyricFont = true;
    return settings;
}

// The version goes to WriteChart unchecked, which is how the variants get numbers that are not
// real versions.
std::vector<uint8_t> Written(const GeneratedSong& song, uint32_t version = kChartVersion51) {
    return WriteChart(*song.chart, version, song.pools);
}

// Overwrites four bytes in place, lowest byte first: 0x12345678 becomes 78 56 34 12. The caller
// must make sure that offset + 3 lies inside the vector.
void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// A chart damaged in memory before it is written.
template <typename Damage>
ChartVariant Damaged(const char* name, bool accepted, Damage damage) {
    // Each variant gets a newly generated song, so one variant's damage cannot leak into the next.
    GeneratedSong song = GenerateSong(SmallSong());
    damage(*song.chart);
    return {name, Written(song), accepted};
}

// SplitMix64 for the corpus damage.
class CorpusRandom {
public:
    explicit CorpusRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A bound of zero answers 0 without a draw, which avoids a division by zero but does not make
    // index 0 valid in an empty list.
    size_t Below(size_t bound) { return bound == 0 ? 0 : size_t(Next() % bound); }

private:
    uint64_t m_state;
};

}  // namespace

std::vector<ChartVariant> MakeMalformedCharts() {
    std::vector<ChartVariant> variants;
    const GeneratedSong song = GenerateSong(SmallSong());
    const std::vector<uint8_t> valid = Written(song);

    variants.push_back({"version 50", Written(song, 50), false});
    variants.push_back({"version 0", Written(song, 0), false});
    // The cuts run from an empty file through one inside the version number (3 bytes) and one
    // inside the beat count (5) to a file that lacks only its last byte.
    for (size_t cut : {size_t(0), size_t(3), size_t(5), valid.size() / 3, valid.size() / 2,
                       valid.size() - 40, valid.size() - 1}) {
        variants.push_back({"truncated to " + std::to_string(cut),
                            std::vector<uint8_t>(valid.begin(), valid.begin() + long(cut)), false});
    }
    for (uint32_t count : {uint32_t(valid.size() / 12), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<uint8_t> bytes = valid;
        // Offset 4 is right after the 32-bit version, where WriteChart puts its first list.
        PutUInt32(bytes, 4, count);  // the beat count
        variants.push_back({"beat count " + std::to_string(count), bytes, false});
    }

    // Filling the whole array leaves no terminator, so a reader must bound these names by their
    // field. The lyric differs: CopyLyric cuts it and keeps a NUL at its end.
    variants.push_back(Damaged("texts without NUL", true, [](TQSongData& chart) {
        std::memset(chart.phrases[0].name, 'p', sizeof(chart.phrases[0].name));
        std::memset(chart.sections[0].name, 's', sizeof(chart.sections[0].name));
        std::memset(chart.chordTemplates[0].name, 'c', sizeof(chart.chordTemplates[0].name));
        std::memset(chart.controlActions[0].text, 'a', sizeof(chart.controlActions[0].text));
        chart.textA = std::string(40, 'A').c_str();
        chart.vocals[0].lyric = std::string(60, 'v').c_str();
    }));
    {
        GeneratedSong font = GenerateSong(SmallSong());
        const std::string marker(120, 'L');
        font.chart->lyricFont->pages[0].textureNames[0] = marker.c_str();
        std::vector<uint8_t> bytes = Written(font);
        // The font's offset depends on all the lists before it, so the page is found by its
        // marker: 120 equal letters that begin the first texture name. That name's length is
        // stored 384 bytes further on and is replaced by 100000.
        auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        PutUInt32(bytes, size_t(at - bytes.begin()) + 384, 100000);
        variants.push_back({"lyric page name length past its field", bytes, true});
    }
    // Empty lists are legal: the file then has just a zero count in their place.
    variants.push_back(Damaged("no levels", true, [](TQSongData& chart) { chart.levels.clear(); }));
    variants.push_back(Damaged("no beats", true, [](TQSongData& chart) { chart.beats.clear(); }));

    // The index equals the list's size, one past the last valid entry, so a check written with >
    // instead of >= would let it through.
    variants.push_back(Damaged("note names no chord template", false, [](TQSongData& chart) {
        chart.levels[1].notes[0].chordTemplate = int32_t(chart.chordTemplates.size());
    }));
    // Strings count from 0, so 6 is the first number past a six-string guitar.
    variants.push_back(Damaged("note names no string", false,
                               [](TQSongData& chart) { chart.levels[1].notes[1].string = 6; }));
    variants.push_back(Damaged("note names no iteration", false, [](TQSongData& chart) {
        chart.levels[0].notes.back().iteration = 1000;
    }));
    variants.push_back(Damaged("note names no phrase", false,
                               [](TQSongData& chart) { chart.levels[0].notes[0].phrase = -2; }));
    variants.push_back(Damaged("iteration names no phrase", false, [](TQSongData& chart) {
        chart.phraseIterations[0].phrase = int32_t(chart.phrases.size());
    }));
    variants.push_back(Damaged("phrase link names no phrase", false,
                               [](TQSongData& chart) { chart.keyedValues[0].linkedPhrase = 99; }));
    variants.push_back(Damaged("section names no iteration", false,
                               [](TQSongData& chart) { chart.sections[0].lastIteration = 99; }));
    variants.push_back(Damaged("anchor names no iteration", false, [](TQSongData& chart) {
        chart.levels[0].anchors[0].iteration = -7;
    }));
    variants.push_back(Damaged("hand shape names no chord template", false, [](TQSongData& chart) {
        chart.levels[1].handShapes[0].chordTemplate = 40;
    }));
    variants.push_back(Damaged("negative maximum difficulty", false,
                               [](TQSongData& chart) { chart.phrases[1].maxDifficulty = -1; }));
    // The list stays well formed, with its own count lowered to match. Only a comparison with the
    // chart's number of phrases reveals the gap.
    variants.push_back(Damaged("level counts a phrase short", false, [](TQSongData& chart) {
        chart.levels[0].notesPerPhrase.pop_back();
    }));
    variants.push_back(Damaged("level counts an iteration short", false, [](TQSongData& chart) {
        chart.levels[1].notesPerIteration.pop_back();
    }));
    return variants;
}

std::vector<std::vector<uint8_t>> MakeFuzzCorpus(uint32_t seed, size_t damagedCount) {
    std::vector<std::vector<uint8_t>> valid;
    SongSettings settings = SmallSong();
    for (uint32_t version : {kChartVersion49, kChartVersion51}) {
        // The three variations are a lead with vocals and one level, a lead without vocals and two
        // levels, and a bass with vocals and three. Both versions use the same three seeds, which
        // gives six valid charts.
        for (int32_t variation = 0; variation < 3; ++variation) {
            settings.seed = seed + uint32_t(variation);
            settings.vocals = variation != 1;
            settings.arrangementType = variation == 2 ? "Bass" : "Lead";
            settings.levels = 1 + variation;
            valid.push_back(Written(GenerateSong(settings), version));
        }
    }
    // The undamaged charts come first, so the corpus holds six more entries than damagedCount.
    std::vector<std::vector<uint8_t>> corpus = valid;
    CorpusRandom random(seed);
    const uint32_t extremes[] = {0,       1,          2,          0xFF,      0xFFFF,
                                 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (size_t n = 0; n < damagedCount; ++n) {
        std::vector<uint8_t> bytes = valid[random.Below(valid.size())];
        const size_t damages = 1 + random.Below(4);
        // A cut can leave fewer than four bytes, even none, and the damage then stops: the cases
        // below need a byte to hit, and case 2 a whole number.
        for (size_t d = 0; d < damages && bytes.size() >= 4; ++d) {
            switch (random.Below(4)) {
                case 0:
                    bytes[random.Below(bytes.size())] ^= uint8_t(1u << random.Below(8));
                    break;
                case 1:
                    // The new size is below the old one, so this always shortens the file.
                    bytes.resize(random.Below(bytes.size()));
                    break;
                case 2: {
                    // Picks an offset that is a multiple of four with room for the whole number:
                    // in 10 bytes it is 0 or 4, so the write ends at byte 7 at the latest.
                    const size_t at = random.Below(bytes.size() / 4) * 4;
                    PutUInt32(bytes, at, extremes[random.Below(std::size(extremes))]);
                    break;
                }
                default:
                    bytes[random.Below(bytes.size())] = uint8_t(random.Next());
                    break;
            }
        }
        corpus.push_back(std::move(bytes));
    }
    return corpus;
}

}  // namespace songgen

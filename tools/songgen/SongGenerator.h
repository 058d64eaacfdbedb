// Builds a song's chart in memory the way the game's chart builder does
// (authored fields only, lists sorted by time, per-level counts sized and
// zero), then finalises it. Everything follows from the settings and the
// seed, so the same settings always give the same chart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/SongData.h"
#include "tools/songgen/ChartWriter.h"

namespace songgen {

struct SongSettings {
    uint32_t seed = 1;
    float tempo = 120.0f;  // beats per minute
    int32_t bars = 8;
    int32_t beatsPerBar = 4;
    int32_t tuning = 0;                    // tuning code 0 to 3
    std::string arrangementType = "Lead";  // "Bass" makes a four-string part
    int32_t phrases = 3;                   // distinct phrases; iterations take them in turn
    int32_t barsPerIteration = 2;
    int32_t levels = 4;
    int32_t notesPerBar = 4;  // at the top level; lower levels keep fewer
    bool chords = true;
    bool chordsOnly = false;  // every note a chord (needs chords)
    bool techniques = true;  // every technique, note by note in turn
    bool vocals = false;
    bool lyricFont = false;    // the chart carries its own lyric font (version 51)
    int32_t poolRequests = 2;  // records in each of the two pool-request lists
    // A song folder's arrangement id (32 upper-case hexadecimal digits);
    // empty: made from the levels and the seed.
    std::string id;
    // A song folder's further arrangements of the same song key and chart
    // ("Rhythm", "Bass"...), after the one of `arrangementType`.
    std::vector<std::string> moreArrangements;
};

struct GeneratedSong {
    TQSongDataPtr chart;
    PoolRequests pools;
};

GeneratedSong GenerateSong(const SongSettings& settings);
// Notes of every level together.
size_t CountNotes(const TQSongData& chart);

}  // namespace songgen

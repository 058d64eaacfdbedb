// The records of a chart file that differ from the in-memory ones: the older
// note and vocal forms, the lyric font tables and the pool requests. The
// reader and our chart writer share them.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"

constexpr uint32_t kChartVersion49 = 49;
constexpr uint32_t kChartVersion51 = 51;

constexpr uint32_t kChartTextASize = 32;
constexpr uint32_t kChartTextBSize = 64;
constexpr uint32_t kChartArrangementTypeSize = 32;
constexpr uint32_t kChartTextCSize = 32;

// A version 49 note: no slap and pluck, the flag bytes packed after palm mute.
struct TQChartNoteV49 {
    float time;
    int32_t string;
    int32_t fret;
    int32_t chordTemplate;
    int32_t fretHandMute;
    float sustain;
    int32_t bend;
    int32_t slideTarget;
    uint8_t tremolo;
    uint8_t harmonic;
    uint8_t palmMute;
    uint8_t flagG;
    uint8_t hammerOn;
    uint8_t pullOff;
    uint8_t uncounted;
    uint8_t anyNoteChord;
    uint8_t flagH;
    uint8_t reserved[3];
    int32_t iteration;
    int32_t phrase;
};
static_assert(sizeof(TQChartNoteV49) == 52);

constexpr uint32_t kVocalLyricSize51 = 48;
constexpr uint32_t kVocalLyricSize49 = 32;

struct TQChartVocalRecord51 {
    float time;
    int32_t note;
    float length;
    char lyric[kVocalLyricSize51];
};
static_assert(sizeof(TQChartVocalRecord51) == 60);

struct TQChartVocalRecord49 {
    float time;
    int32_t note;
    float length;
    char lyric[kVocalLyricSize49];
};
static_assert(sizeof(TQChartVocalRecord49) == 44);

// Makes `destination` hold one version-51 record per version-49 record, in
// order: time, note and length as they are, the first 31 bytes of the text
// (its last byte never, so an unterminated text ends there) and zeros after
// them. The reader builds its vocals from the widened list alone.
void TQWidenVocalRecords(const TQArray<TQChartVocalRecord49>& source,
                         TQArray<TQChartVocalRecord51>& destination);

// Lyric font header: the page id and the extra pen advance of a page; the
// bytes between are carried by the file and unused.
struct TQLyricFontHeaderRecord {
    int32_t pageId;
    uint8_t unused[24];
    int32_t spacing;
};
static_assert(sizeof(TQLyricFontHeaderRecord) == 32);

constexpr uint32_t kLyricTextureNameSize = 128;
constexpr uint32_t kLyricTexturesPerPage = 3;

struct TQLyricFontPageRecord {
    char textureNames[kLyricTexturesPerPage][kLyricTextureNameSize];
    uint32_t nameLengths[kLyricTexturesPerPage];  // bytes of each name
    int32_t pageId;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(TQLyricFontPageRecord) == 408);

struct TQLyricGlyphRecord {
    char character[8];  // one UTF-8 character, NUL-padded
    int32_t pageId;
    float glowRect[4];  // top, left, bottom, right, fractions of the page
    float bodyRect[4];
};
static_assert(sizeof(TQLyricGlyphRecord) == 44);

// Pre-warm requests of the session's entity pools that a chart carries.
struct TQPoolRequestById {
    uint32_t modelId = 0;  // hash of the flat-model name
    uint32_t reserved = 0;
    uint32_t instanceCount = 0;
};
static_assert(sizeof(TQPoolRequestById) == 12);

constexpr uint32_t kPoolModelNameSize = 68;

struct TQPoolRequestByName {
    char modelName[kPoolModelNameSize] = {};
    uint32_t instanceCount = 0;
};
static_assert(sizeof(TQPoolRequestByName) == 72);

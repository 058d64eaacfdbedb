// The flat models of the highway's gems: one model a string for each role
// of a note's or chord's pieces, and the fixed models of tails, bends, chord
// boxes, ticks, span pieces and the chord-name glyphs. The kit writes models
// under these ids and names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TQGemRole : uint32_t {
    kGemLaneMarker,
    kGemLaneMarkerInverted,
    kGemOpenHead,
    kGemSlideHead,
    kGemSlideBody,
    kGemSlideEnd,
    kGemPalmMutePiece,
    kGemTremoloPiece,
    kGemPullOffPiece,
    kGemNoteSlap,
    kGemPanelSlap,
    kGemNotePluck,
    kGemPanelPluck,
    kGemChordString,
    kGemChordOpenString,
    kGemRoleCount,
};

// The role's model on a string (0..5); 0 outside.
uint32_t TQGemModelId(TQGemRole role, int32_t string);
// "TQGem_<role>_<suffix>", or the body-part names for slaps and plucks;
// empty outside.
std::string TQGemModelName(TQGemRole role, int32_t string);
// "E", "A", "D", "G", "B", "E7"; null outside.
const char* TQGemStringSuffix(int32_t string);

// Every model an item may spawn, by name: the pieces of each role and
// string, the note gems of each look and string, the fixed models and the
// chord-name glyphs. `string` is -1 for a model of no string.
struct TQGemModelEntry {
    std::string name;
    uint32_t id = 0;
    int32_t string = -1;
};
const std::vector<TQGemModelEntry>& TQGemModels();

// Sustain tails: segment and end, fretted or open, plain or tremolo.
constexpr uint32_t kTQTailSegment = 0xE95B391C;
constexpr uint32_t kTQTailSegmentTremolo = 0xA181A0D8;
constexpr uint32_t kTQTailSegmentOpen = 0xE8DECF12;
constexpr uint32_t kTQTailSegmentOpenTremolo = 0xAC860ED9;
constexpr uint32_t kTQTailEnd = 0x8C02ADB7;
constexpr uint32_t kTQTailEndTremolo = 0x44291573;
constexpr uint32_t kTQTailEndOpen = 0xCF562EB1;
constexpr uint32_t kTQTailEndOpenTremolo = 0x6310AEF6;
// Bends: by string half (0..2, 3..5); swapped on the inverted layout.
constexpr uint32_t kTQBendHeadLow = 0x2A753E5E;
constexpr uint32_t kTQBendHeadHigh = 0xBDC7FC93;
constexpr uint32_t kTQBendBodyLow = 0x538C3D5B;
constexpr uint32_t kTQBendBodyHigh = 0xC86AFA4A;
// Chords.
constexpr uint32_t kTQChordTick = 0xBF51F21A;
constexpr uint32_t kTQChordBox = 0xFD30A1B0;
constexpr uint32_t kTQChordRepeatBox = 0x96E3D9F5;
constexpr uint32_t kTQChordPieceA = 0x343E9C66;
constexpr uint32_t kTQChordPieceB = 0x9620F831;
constexpr uint32_t kTQChordPieceC = 0x1A92014A;
constexpr uint32_t kTQChordNamePieces = 0x05216AD6;  // contained by every glyph model
constexpr uint32_t kTQGlyphFallback = 0xB9EBC5D6;
// Fret-span shapes.
constexpr uint32_t kTQSpanStart = 0xBA4859AA;
constexpr uint32_t kTQSpanEnd = 0x7457FE7E;
constexpr uint32_t kTQSpanMiddle = 0x1DC012A9;
// Items' own models.
constexpr uint32_t kTQSpanItemModel = 0xFAFBBCBF;
constexpr uint32_t kTQBeatLineGuitar = 0xB21D5177;
constexpr uint32_t kTQBeatLineGuitarLeft = 0xB21D0485;
constexpr uint32_t kTQBeatLineBass = 0xC5DB36E4;
constexpr uint32_t kTQBeatLineBassLeft = 0xC5DB34B2;

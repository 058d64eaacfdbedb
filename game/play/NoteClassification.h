// What a chart note is to the judging, scoring and highway code: its
// technique kind with the kind's display name, the model the highway draws
// it with, and the small name tables of strings, body parts and beat numbers.
#pragma once

#include <cstdint>

#include "game/play/ChartRecords.h"
#include "tov/Math/ID128.h"
#include "tov/Strings/utf8string.h"

// In the order the classification tests them; the statistics of the
// arrangement progress keep one entry per kind below kTechniqueKindCount.
enum TQTechniqueKind : int32_t {
    kTechniqueFretHandMute = 0,
    kTechniqueTremolo = 1,
    kTechniqueHarmonic = 2,
    kTechniquePalmMute = 3,
    kTechniqueSlide = 4,
    kTechniqueBend = 5,
    kTechniqueSustain = 6,
    kTechniqueHammerOn = 7,
    kTechniquePullOff = 8,
    kTechniqueSlap = 9,
    kTechniquePluck = 10,
    kTechniqueKindCount = 11,
    kTechniqueNone = 12,
};

// The looks of a note gem, in the order of their model tables.
enum TQNoteLook : int32_t {
    kNoteLookPlain,
    kNoteLookOpenString,
    kNoteLookPalmMute,
    kNoteLookHarmonic,
    kNoteLookTremolo,
    kNoteLookHammerOn,
    kNoteLookPullOff,
    kNoteLookSustain,
    kNoteLookSlide,
    kNoteLookBend,
    kNoteLookCount,
};

enum TQBodyPartModel : int32_t {
    kBodyPartNoteSlap,
    kBodyPartPanelSlap,
    kBodyPartNotePluck,
    kBodyPartPanelPluck,
    kBodyPartModelCount,
};

constexpr int32_t kGuitarClassStandard = 1;
constexpr int32_t kGuitarClassBass = 2;
// Slap and pluck gems use one model on every string.
constexpr uint32_t kSlapNoteModelId = 0x10B7476D;
constexpr uint32_t kPluckNoteModelId = 0x7BEF0BF8;
constexpr const char* kPluckNoteModelName = "TQNotePluck";
constexpr const char* kSlapNoteModelName = "TQNoteSlap";

// The first kind whose field is set, in the order fret-hand mute, tremolo,
// harmonic, palm mute, slap, pluck, hammer-on, pull-off, slide, bend,
// sustain; kTechniqueNone when none is.
int32_t TQClassifyTechnique(const TQChartNote& note);
bool TQHasTechnique(const TQChartNote& note);
// A sustain of 0 or less is none.
bool TQNoteHasSustain(const TQChartNote& note);
// False, and the text untouched, for a kind outside 0 to 10.
bool TQGetTechniqueName(int32_t kind, tov::utf8string& name);
// The highway's model of the note; false for no string or a negative fret.
bool TQSelectNoteModel(const TQChartNote& note, uint32_t& modelId);
// Appends "TQBeatNumber" + LH/RH + Bass/Standard.
void TQGetBeatNumberModelName(int32_t guitarClass, bool leftHanded,
                              TQArray<tov::utf8string>& names);
// All zero when the text is no id.
tov::ID128 TQParseID128(const char* text);

// Null outside strings 0 to 5 and the tables' kinds.
const char* TQGetStringColorName(int32_t string);
const char* TQGetBodyPartModelName(int32_t part, int32_t string);
// The model id of a look on a string; 0 outside the tables.
uint32_t TQGetNoteLookModelId(int32_t look, int32_t string);

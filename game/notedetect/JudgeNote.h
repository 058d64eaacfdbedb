// The part of the judge's note object that note detection reads and writes
// when the note is registered with a matcher.
#pragma once

#include <cstdint>

#include "game/notedetect/NoteMapping.h"

struct TQJudgeTechnique {
    int32_t string = -1;
    int32_t bend = -1;  // semitones, > 0 for a bend
    int32_t slideTo = -1;
    float sustain = 0.0f;
    bool tremolo = false;
    bool secondTechnique = false;
};

struct TQJudgeNote {
    int32_t expectedNote = -1;
    int32_t fret = 0;
    bool noFret = false;
    bool hasTechnique = false;
    TQJudgeTechnique technique;
    float noteTime = 0.0f;     // seconds of game time
    float windowStart = 0.0f;  // relative to noteTime, negative = early
    float windowEnd = 0.0f;
    TQArrangementKindRecord arrangement;
    bool isChord = false;
    int32_t noteId = -1;
    // What the judge found: when the note was heard (seconds, >= 0 once it
    // was), whether it was hit, and the share of it completed (0 to 1).
    double microphoneTime = -1.0;
    bool wasHit = false;
    float completion = 0.0f;
    // Written by the matcher.
    int32_t matcherSlot = -1;
    int32_t inputId = -1;
};

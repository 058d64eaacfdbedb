// One expected note or chord registered with a matcher, and what the matcher
// found out about it. A value type, copied whole.
#pragma once

#include <cstdint>

enum TQNoteRecordKind : int32_t {
    kRecordPlain = 0,
    kRecordSustain = 1,
    kRecordBend = 2,
    kRecordSlide = 3,
    kRecordTremolo = 4,
    kRecordCue = 5,
    kRecordUnset = 7,
};

// Classification codes of what was played.
enum TQPlayedClass : int32_t {
    kPlayedExpected = 0,
    kPlayedNear = 1,  // within two semitones, on the expected or another string
    kPlayedOtherString = 2,
    kPlayedNothing = 3,
    kPlayedOther = 5,
    kPlayedUnclassified = 7,
};

struct TQNoteRecord {
    double registeredAt = -1.0;  // the host's input time at registration
    int32_t note = -1;           // -1 for a chord
    int32_t string = -1;
    int32_t fret = -1;
    int32_t bend = -1;
    int32_t slideTo = -1;
    float noteTime = -1.0f;
    float windowEnd = -1.0f;
    float windowStart = -1.0f;
    float sustain = 0.0f;
    int32_t classification = kPlayedUnclassified;
    int32_t playedNote = -1;
    int32_t playedFret = -1;
    int32_t playedString = -1;
    int32_t tremoloAttacks = 0;
    double lastTremoloTime = -1.0;
    uint8_t holdAlways = 0;
    uint8_t slideStarted = 0;
    uint8_t bendStarted = 0;
    uint8_t synthesised = 0;
    uint8_t cueFlag = 0;
    uint8_t tremolo = 0;
    uint8_t secondTechniqueFlag = 0;
    uint8_t active = 0;
    uint8_t lateTest = 0;
    int32_t chordNotes[6] = {-1, -1, -1, -1, -1, -1};
    int32_t instrument = 1;
    int32_t testedBlocks = 0;
    int32_t heldBlocks = 0;
    int32_t holdGrace = 2;
    uint8_t isHeld = 0;
    uint8_t techniquePassed = 0;
    uint8_t techniqueSeen = 0;
    int32_t kind = kRecordUnset;

    void Reset() { *this = TQNoteRecord(); }
    // The kind follows from the fields: cue, tremolo, bend, slide, sustain,
    // else plain.
    void DeriveKind() {
        if (cueFlag != 0)
            kind = kRecordCue;
        else if (tremolo != 0)
            kind = kRecordTremolo;
        else if (bend > 0)
            kind = kRecordBend;
        else if (slideTo != -1)
            kind = kRecordSlide;
        else if (sustain > 0.0f)
            kind = kRecordSustain;
        else
            kind = kRecordPlain;
    }
};

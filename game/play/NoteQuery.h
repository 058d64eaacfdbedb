// The record through which the judge and the difficulty controller ask note
// detection whether one chart note or chord was played: registered once with
// the matcher of the player's input, evaluated every frame while its gem is in
// range, and released when the gem ends.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/notedetect/ChordTests.h"
#include "game/play/ChartRecords.h"

class TQSongData;

// The player's instrument as the queries see it.
struct TQInstrumentDescriptor {
    int32_t guitarClass = 1;  // 1 standard, 2 bass
    uint8_t octaveUp = 0;     // a bass part heard an octave up
};

struct TQNoteQuery {
    static constexpr int32_t kNoInput = 5;
    // Below either, the player counts as silent and no chord is heard.
    static constexpr float kSilentLevel = -55.0f;
    static constexpr float kSilentLoudness = 50.0f;

    // Back to the initial content.
    void Init() { *this = TQNoteQuery(); }

    // Fill a fresh matcher record from the query and hand it to the matcher
    // of the query's input; the index lands in matcherRecord. A query that
    // still holds a record gives it back first.
    void RegisterChord(const TQInstrumentDescriptor& instrument, const TQChordTemplate& chord);
    // A chord from the chart's template when isChord is set, else a single note.
    void RegisterFromChart(const TQInstrumentDescriptor& instrument, const TQSongData& chart);
    void RegisterSingle();
    // Resets the held record once; matcherRecord becomes -1.
    void ReleaseMatcherRecord();

    // `heardAt` (when asked) gets the song time of the attack a window test
    // matched, -1 when the answer came from the record's technique flags or
    // the view cannot tell.
    bool Evaluate(const TQInstrumentDescriptor& instrument, const TQSongData& chart,
                  double* heardAt = nullptr) const;
    // Step 2 of Evaluate, with a slide tested like a bend.
    bool EvaluateSingle() const;
    bool EvaluateChord(const TQChordTemplate& chord,
                       const TQInstrumentDescriptor& instrument) const;

    uint8_t isChord = 0;
    int32_t chordTemplate = -1;
    uint8_t isSingleNote = 0;
    uint8_t bend = 0;   // bend amount above 0
    uint8_t slide = 0;  // slide target not -1
    uint8_t tremolo = 0;
    uint8_t sustain = 0;  // sustain above 0
    uint8_t harmonic = 0;
    uint8_t palmMute = 0;
    uint8_t slap = 0;
    uint8_t pluck = 0;
    uint8_t anyNoteChord = 0;
    int32_t expectedNote = -1;  // MIDI
    int32_t fret = -1;          // 0 for an open string
    int32_t string = -1;
    int32_t bendAmount = -1;
    int32_t slideTarget = -1;
    float sustainLength = 0.0f;  // seconds
    float noteTime = 0.0f;
    float windowStart = 0.0f;  // early offset from noteTime
    float windowEnd = 0.0f;    // late offset from noteTime
    int32_t sequenceNumber = -1;
    int32_t matcherRecord = -1;  // -1: none
    int32_t inputCode = kNoInput;
    // What the player played just before a chord and may still ring into
    // it; the judge fills it.
    TQRingingNotes ringing;
};

struct TQGem;

// A fresh query for the gem's note: its kind, its string, fret and timing
// and its technique fields, with the player's input code (the judge adds
// its matcher record and the ringing notes).
void TQFillNoteQuery(const TQGem& gem, int32_t inputCode, TQNoteQuery& query);

// The chord's per-string pitches for the instrument: a bass heard an octave
// up plays each one 12 semitones higher.
void TQChordPitches(const TQChordTemplate& chord, const TQInstrumentDescriptor& instrument,
                    int32_t pitches[kChartStringCount]);

// What a note query asks of note detection: the matcher of an input (register
// and reset a record, its active and technique flags) and the detector of an
// input (its level and loudness, and its tests). The instrument-play code
// installs an adapter over the detection hosts; tests install a scripted
// one. Without one, nothing registers and every test answers false.
//
// Main thread only; the hosts keep their own locks behind the adapter.
#pragma once

#include <cstdint>

#include "game/notedetect/ChordTests.h"

// The matcher record a note query fills.
struct TQNoteQueryRecord {
    int32_t expectedNote = -1;  // MIDI
    int32_t string = -1;
    int32_t fret = -1;
    int32_t bendAmount = -1;
    int32_t slideTarget = -1;
    float sustain = 0.0f;
    float noteTime = 0.0f;
    float windowStart = 0.0f;  // offsets from noteTime
    float windowEnd = 0.0f;
    uint8_t tremolo = 0;
    uint8_t isChord = 0;                               // chordNotes hold the pitches
    int32_t chordNotes[6] = {-1, -1, -1, -1, -1, -1};  // -1: string not played
};

// Every call names the player input code of the query; code 5 or an
// unassigned code means the default host.
class INoteDetectionView {
public:
    virtual ~INoteDetectionView() = default;

    // ---- The matcher of the input
    // The record's index in the matcher, -1 when it is full.
    virtual int32_t AddNoteRecord(int32_t inputCode, const TQNoteQueryRecord& record) = 0;
    virtual void ResetNoteRecord(int32_t inputCode, int32_t record) = 0;
    virtual bool IsRecordActive(int32_t inputCode, int32_t record) = 0;
    // Set once the record's technique was seen (bends and, for the single
    // test, slides).
    virtual bool GetTechniqueFlag(int32_t inputCode, int32_t record) = 0;
    // The second technique flag (slides, tremolo and sustains).
    virtual bool GetFlagB(int32_t inputCode, int32_t record) = 0;

    // ---- The detector of the input
    virtual float GetLevel(int32_t inputCode) = 0;     // decibels
    virtual float GetLoudness(int32_t inputCode) = 0;  // percent
    // The chord (singleNoteMode: any of its notes) attacked in [start, end]
    // of song time; both negative: in the current frame. Peaks of the notes
    // played just before (`ringing`) are no contradiction of the chord.
    virtual bool MatchChord(int32_t inputCode, const int32_t notes[6], bool singleNoteMode,
                            float start, float end, const TQRingingNotes& ringing) = 0;
    virtual bool IsPitchDetected(int32_t inputCode, int32_t fret, int32_t string) = 0;
    virtual bool IsPalmMuteDetected(int32_t inputCode, int32_t expectedNote) = 0;
    // The note heard in [start, end] of song time.
    virtual bool CheckNoteInWindow(int32_t inputCode, int32_t expectedNote, int32_t sequenceNumber,
                                   float start, float end) = 0;
    virtual bool IsSlapOrPluckDetected(int32_t inputCode, int32_t string, int32_t expectedNote) = 0;
    // An attack heard in [start, end] of song time: the tests that look at
    // the current frame alone (harmonic, palm mute, slap) ask it first, so a
    // note that still rings from an early attack or is only being analysed
    // after a late one counts no more than a plain note would.
    virtual bool HeardAttackInWindow(int32_t inputCode, float start, float end) = 0;

    // ---- What the judge and the technique events read besides the tests;
    // a view that cannot tell answers as a host without audio would.

    // Song time up to which the detector has analysed its input.
    virtual double GetAnalysisClock(int32_t /*inputCode*/) { return -1.0; }
    // The song time of the attack the latest window test (CheckNoteInWindow,
    // MatchChord over a window, HeardAttackInWindow) stood on when it
    // answered true; -1 after one that answered false.
    virtual double GetMatchedAttackTime(int32_t /*inputCode*/) { return -1.0; }
    // The judge's marks on a record: judged, and in use by the waiting judge.
    virtual void MarkRecordJudged(int32_t /*inputCode*/, int32_t /*record*/) {}
    virtual void MarkRecordInUse(int32_t /*inputCode*/, int32_t /*record*/) {}
    // Technique frames over observed frames; -1 without an active record.
    virtual float GetTechniqueQuality(int32_t /*inputCode*/, int32_t /*record*/) { return -1.0f; }
    virtual int32_t GetTremoloCount(int32_t /*inputCode*/, int32_t /*record*/) { return 0; }
    // Percent; -1 without an active record.
    virtual float GetTechniqueIntensity(int32_t /*inputCode*/, int32_t /*record*/) { return -1.0f; }
    // Fraction of the way to the bend's target pitch; -1 for no bend record.
    virtual float GetBendProgress(int32_t /*inputCode*/, int32_t /*record*/) { return -1.0f; }
    // The MIDI note heard now; -1 for none.
    virtual int32_t GetHeardNote(int32_t /*inputCode*/) { return -1; }
    // How strongly the last chord test matched.
    virtual float GetChordStrength(int32_t /*inputCode*/) { return 0.0f; }
    // The detector's input gain in percent; -1 while it has none.
    virtual float GetInputGain(int32_t /*inputCode*/) { return -1.0f; }
};

// Null uninstalls; the view must outlive its installation.
void SetNoteDetectionView(INoteDetectionView* view);
INoteDetectionView* GetNoteDetectionView();

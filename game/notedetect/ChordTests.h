// Is a chord being played? A chord is six per-string MIDI notes (-1 for a
// string not played); its peaks are judged against the chord's notes, the
// notes whose odd harmonics fall on them (subharmonic candidates, which
// neither help nor hurt) and a few extra notes that certain shapes and
// tunings bring. MatchChord (a TQNoteDetector member) answers by one of ten
// criteria; GetChordProperty gives the measures behind them.
//
// Threads: any thread (the main thread in the game), under the detector's
// frame lock.
#pragma once

#include <cstdint>

class TQNoteDetector;
struct TQNoteFrame;

// The notes the player has just played before a chord, which may still ring
// into it: the judge knows them from the chart and the notes it judged as
// played. A peak of one of them, or of a note whose harmonics fall on one of
// them (19, 28, 34 or 38 semitones below), is no contradiction of the
// chord: like the chord's own subharmonic candidates it neither helps nor
// hurts. A chord note stays a chord note even when it also rang before.
struct TQRingingNotes {
    // Three chords of six strings: notes further back have died away or been
    // struck again.
    static constexpr int32_t kMaxNotes = 18;
    int32_t notes[kMaxNotes] = {};
    int32_t count = 0;

    // Keeps each MIDI note (0 to 127) once; others, and notes past the
    // list's end, are left out.
    void Add(int32_t note);
    bool Contains(int32_t note) const;
};

// The chord criteria of MatchChord.
enum TQChordKind : int32_t {
    kChordPeakEnergy = 0,  // the strongest chord peaks, with the barre rules
    kChordPeakCount = 1,
    kChordAllInRecentPeaks = 2,
    kChordInSalienceList = 3,
    kChordNoMissesInRange = 4,
    kChordOneShort = 5,
    kChordOneMiss = 6,
    kChordNoMisses = 7,
    kChordPastPeaks = 8,
    kChordMostPeaksInChord = 9,
    kChordPeakEnergyLoose = 9000,  // as 0 over the first 60% of the peak energy
};

// False at once when the frame is quiet, else MatchChord.
bool MatchChordIfLoud(TQNoteDetector& detector, int32_t kind, const int32_t notes[6],
                      int32_t count, bool& anyNote);

// The instrument's open strings strummed together: false while the frame is
// quiet, else the chord test of that kind on the open-string notes (-1 for
// strings past the string count).
bool StrumOpenStrings(TQNoteDetector& detector, int32_t kind, const int32_t openNotes[6],
                      int32_t stringCount);

// The transposition t at which the chord has the shape's frets (fret - t,
// -1 for strings not played), or -1.
int32_t ChordOffset(const int32_t notes[6], const int32_t shapeFrets[6], int32_t instrument);

// The distinct count of a chord: its distinct notes less the pairs of them a
// semitone apart.
int32_t DistinctChordCount(const int32_t notes[6], int32_t count);

// The strongest peaks of the frame's `chordPeaks`, walked until a note that
// is no chord, extra or candidate note, or until `percent` of their energy:
// the number that are chord (or extra) notes, which go to `matched`.
int32_t CountMatchedPeaks(TQNoteDetector& detector, const TQNoteFrame& frame,
                          const int32_t notes[6], int32_t count, bool useRange, float percent,
                          int32_t* matched, int32_t& matchedCount);
// Over the current `chordPeaks` up to `share` of their energy: how many are
// chord notes, other notes and subharmonic candidates.
void CountPeakClasses(TQNoteDetector& detector, const int32_t notes[6], int32_t count, float share,
                      int32_t& chordCount, int32_t& otherCount, int32_t& candidateCount);
// The chord notes found in the chord peaks of the last ten loud frames, with
// the number of frames each was found in; answers how many notes.
int32_t CountPastPeaks(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
                       int32_t* foundNotes, int32_t* frameCounts);

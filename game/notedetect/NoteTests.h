// Questions about the detector's frames that the judge, the game modes, the
// minigames and the matcher ask about single notes and techniques: was a
// note attacked, is a harmonic sounding, which onset note is new, are the
// strings muted, is a palm mute or a slap being played.
//
// Threads: any thread (the main thread in the game). Each test reads the
// current frame and the history under the detector's frame lock, so it sees
// whole frames while the detection thread stores the next one.
#pragma once

#include <cstdint>

class TQNoteDetector;
struct TQNoteFrame;

// History frame k (0 = newest) has the note among its rising peaks with an
// onset (for guitar, the onset may be in the frame before it).
bool HasNoteInFrame(int32_t k, TQNoteDetector& detector, int32_t note);
bool NoteIsRisingPeak(TQNoteDetector& detector, int32_t note);
// The current long-stable note when it lies within a semitone of `note`,
// else -1.
int32_t NearLongStableNote(TQNoteDetector& detector, int32_t note);
// The first or second current peak within two semitones of `note`, else -1.
int32_t NearTopPeaks(TQNoteDetector& detector, int32_t note);
// The first of the current frame's rising peaks (at most two) within three
// semitones of `note`, else -1: the note a slide along the string has
// reached.
int32_t MatchedNoteNear(TQNoteDetector& detector, int32_t note);
// The current frame's onset note when it lies within a semitone of `note`,
// else -1 (also -1 without one): a new pluck near the note.
int32_t LastNoteNear(TQNoteDetector& detector, int32_t note);
bool IsStableNote(TQNoteDetector& detector, int32_t note);
int32_t GetSustainNote(TQNoteDetector& detector);
// An onset with both notes among the first three of at least two peaks.
bool IsTwoNoteChord(TQNoteDetector& detector, int32_t a, int32_t b);
bool IsTwoNoteChordIn(const TQNoteFrame& frame, int32_t a, int32_t b);
// The game time of the attack history frame k's note tests stand on: its
// own onset's, or for guitar the onset of the frame before it; -1 for none.
double AttackBehindFrame(int32_t k, TQNoteDetector& detector);
// The first note of the note's pitch class above 30 that lies within two
// semitones of the loudest note; -1 when quiet or none.
int32_t OctaveMatch(int32_t note, TQNoteDetector& detector);

bool AreStringsMuted(TQNoteDetector& detector);
bool IsPalmMuteBeingPlayed(TQNoteDetector& detector, int32_t note);
// A bass slap or pop: with slap/pop grading on (bass only) an attack whose
// peak falls away within a few frames; otherwise a plain note test.
bool IsSlapPopBeingPlayed(TQNoteDetector& detector, int32_t variant, int32_t note, bool flag);

// The note the natural harmonic of a fret adds to the fretted note (+24,
// +19, +12 or 0), or -1 for a fret without one.
int32_t NaturalHarmonicOffset(int32_t fret);

// The modes of TQNoteDetector::IsHarmonicDetected.
constexpr int32_t kHarmonicRising = 0;
constexpr int32_t kHarmonicSteady = 10000;

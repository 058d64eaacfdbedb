// A performance of a chart: the notes of the level each phrase iteration is
// played at (its phrase's top level), plucked at their times with their
// harmonics, bends, slides and palm mutes, chords strummed and sustains held, with the cue list a benchmark recording keeps
// of the same notes.
#pragma once

#include "game/notedetect/BenchmarkRecording.h"
#include "audio/input/synth/GuitarSynth.h"

class TQSongData;

struct ChartPerformanceOptions {
    float detuneCents = 0.0f;  // every string this far out of tune
    bool silence = false;      // the cues only: nothing is played
    float shiftSeconds = 0.0f;  // every note played this much late (early when negative)
    // Strings ring on into the next notes, as real ones do: each decays
    // naturally until its own string is struck again, with a faint
    // sympathetic companion 19 semitones below (the string whose third
    // harmonic it is). Off, every note stops at the next one (the song's
    // own audio); fv_guitarsynth's takes ring unless asked not to.
    bool ring = false;
};

// Fills the signal (at the synthesiser's rate, as long as the song) and the
// cues in note order; answers the number of notes.
size_t PerformChart(const TQSongData& chart, const ChartPerformanceOptions& options, Signal& signal,
                    TQCuedNoteList& cues);

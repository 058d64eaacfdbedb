// Ready-made test signals: a riff, chords, each playing technique, silence
// and noise, for the command-line writer, the benchmarks and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/input/synth/GuitarSynth.h"

// One note of a written part: where and when it is played.
struct ScoreNote {
    double time;     // seconds
    int32_t string;  // 0 = lowest string
    int32_t fret;
    float duration;  // seconds the note rings
};

// Plucks every note of the score on a guitar (or a bass) in standard tuning.
void RenderScore(GuitarSynth& synth, Signal& out, const ScoreNote* notes, size_t count, bool bass,
                 const PluckOptions& options = {});

// The guitar riff of the presets: eight notes on the low strings, 0.5 s apart
// from 0.25 s on.
extern const ScoreNote kRiffScore[8];
constexpr size_t kRiffScoreCount = 8;

// Fills `out` with the named preset; false for an unknown name. `bass` is set
// when the preset is played on a bass.
bool MakePreset(const char* name, Signal& out, bool& bass);
// The names MakePreset knows, null-terminated.
extern const char* const kPresetNames[];

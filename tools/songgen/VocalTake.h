// A singer's take of a chart's vocals: each sung note a pure tone of its
// pitch over its length (soft edges, no vibrato), silence between them, so
// that a microphone's detector hears exactly the chart's pitches.
#pragma once

#include <cstdint>

#include "audio/input/synth/GuitarSynth.h"

class TQSongData;

namespace songgen {

// Samples at the rate from the song's start to a second past its end (or
// its last vocal); notes of no definite pitch (24 or lower) are sung at
// middle C, since any pitch counts for them.
Signal SingVocals(const TQSongData& chart, int32_t sampleRate);

}  // namespace songgen

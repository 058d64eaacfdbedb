// Runs a mono signal through one tone effect the way the sound engine would:
// the preset travels as the bank's packed block, the effect is created by its
// factories and fed fixed-size buffers.
#pragma once

#include <cstdint>

#include "audio/tone/ToneDesignerFXParams.h"
#include "audio/input/synth/GuitarSynth.h"

// Processes `signal` in place in buffers of `bufferFrames`; false when the
// effect cannot be set up.
[[nodiscard]] bool RenderTone(const ToneDesignerFXParams& preset, int32_t sampleRate,
                              Signal& signal, uint16_t bufferFrames = 256);

// The renderer's default input at 48 kHz: a riff, a strummed chord and a
// quiet tail, so drive, EQ, gate and noise can all be heard.
void MakeDefaultPluck(Signal& out);

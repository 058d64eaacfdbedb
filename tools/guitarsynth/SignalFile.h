// Signals to and from WAV files.
#pragma once

#include <cstdint>

#include "tools/guitarsynth/GuitarSynth.h"

bool WriteSignal(const char* path, const Signal& signal, int32_t sampleRate,
                 bool floatSamples = false);
// Any supported WAV file, mixed down to one channel; rate receives its rate.
bool ReadSignal(const char* path, Signal& signal, int32_t& sampleRate);

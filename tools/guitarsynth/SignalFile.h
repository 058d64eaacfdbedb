// Signals to and from WAV files.
#pragma once

#include <cstdint>
#include <string>

#include "audio/input/synth/GuitarSynth.h"

// Written whole under a temporary name, then renamed; false, with the
// reason when asked for, when it cannot be.
bool WriteSignal(const char* path, const Signal& signal, int32_t sampleRate,
                 bool floatSamples = false, std::string* reason = nullptr);
// Any supported WAV file, mixed down to one channel; rate receives its rate.
// A file cut short or without samples is refused, with the reason when asked.
bool ReadSignal(const char* path, Signal& signal, int32_t& sampleRate,
                std::string* reason = nullptr);

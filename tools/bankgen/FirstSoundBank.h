// The first-sound bank: a 440 Hz sine as 48 kHz PCM and as 44.1 kHz ADPCM,
// each with an event that plays it, and the PCM sine an octave up through
// its sound's pitch (+1200 cents). What a test of the whole voice path loads
// and posts; `fv_bankgen first-sound` writes it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

struct FirstSoundOptions {
    std::string name = "FirstSound";  // the bank's name, which gives its id
    uint32_t durationMs = 1000;       // of each sine
    float amplitude = 0.5f;           // of full scale
    bool masterBus = false;           // a master bus item first, every sound routed to it
};

// Names of the bank's objects; their ids are the names' hashes.
inline constexpr const char* kFirstSoundPcmEvent = "Play_Sine_PCM";
inline constexpr const char* kFirstSoundAdpcmEvent = "Play_Sine_ADPCM";
inline constexpr const char* kFirstSoundOctaveEvent = "Play_Sine_PCM_Octave";
inline constexpr const char* kFirstSoundPcmSound = "Sine_PCM";
inline constexpr const char* kFirstSoundAdpcmSound = "Sine_ADPCM";
inline constexpr const char* kFirstSoundOctaveSound = "Sine_PCM_Octave";
inline constexpr const char* kFirstSoundMasterBus = "Master_Audio_Bus";
inline constexpr float kFirstSoundHertz = 440.0f;
inline constexpr uint32_t kFirstSoundPcmRate = 48000;
inline constexpr uint32_t kFirstSoundAdpcmRate = 44100;
inline constexpr uint32_t kFirstSoundPcmMedia = 1;
inline constexpr uint32_t kFirstSoundAdpcmMedia = 2;
inline constexpr float kFirstSoundOctaveCents = 1200.0f;

// Every sound is mono, plays once, 0 dB, 2-D without panning (center 0 %).
BankDescription MakeFirstSoundBank(const FirstSoundOptions& options = {});

}  // namespace bankgen

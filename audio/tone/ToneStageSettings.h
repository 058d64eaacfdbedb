// The settings of each processing stage of the tone effect, as the parameter
// block holds them (percent, Hz, dB and ms as the parameters arrive).
#pragma once

#include <cstdint>

struct ToneCutSettings {
    int32_t lowPassSlope = 0;        // 1 = two sections (24 dB/octave), else one
    float lowPassCutoff = 18000.0f;  // Hz
    float lowPassResonance = 0.0f;   // percent
    int32_t highPassSlope = 0;       // as lowPassSlope
    float highPassCutoff = 40.0f;    // Hz
    float highPassResonance = 0.0f;  // percent
};

struct ToneDriveSettings {
    int32_t type = 0;        // 0 to 9
    float amount = 0.0f;     // percent
    float tone = 0.0f;       // percent
    float asymmetry = 0.0f;  // percent; scales the negative half
};

struct ToneEqSettings {
    int32_t filterType = 1;     // 0 high-pass, 1 peak, 2 low-pass, else flat
    float frequency = 1000.0f;  // Hz
    float resonance = 0.0f;     // percent: resonance (high/low-pass) or width (peak)
    float gainDb = -96.0f;      // peak gain
};

struct ToneNoiseSettings {
    float levelDb = -96.0f;
    float lowPassCutoff = 18000.0f;  // Hz
    float highPassCutoff = 40.0f;    // Hz
    float duckThresholdDb = 0.0f;    // input level above which the noise ducks
    float duckedLevelDb = -20.0f;
    float recoveryMs = 20.0f;
};

struct ToneModelSettings {
    int32_t model = 0;              // 0 to 163
    float frequencyScale = 100.0f;  // percent
};

struct ToneGateSettings {
    float thresholdDb = -40.0f;
    float closedGainDb = 0.0f;
    float openingMs = 1.0f;
    float holdMs = 10.0f;
    float closingMs = 100.0f;
};

struct ToneLofiSettings {
    int32_t bitDepthIndex = 0;  // 0 (24 bits) to 15 (2 bits)
    int32_t holdCount = 0;      // a new sample every holdCount samples
    float bandLimit = 0.0f;     // percent
};

// Noise: adds band-limited noise to the signal, ducked while the instrument
// plays above a threshold.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneNoiseChannel {
    float amplitude;  // linear, 0 for silence
    ToneBiquad lowPass;
    ToneBiquad highPass;
    float threshold;  // linear input level that ducks the noise
    float duckedGain;
    int32_t holdLength;  // samples the input must stay quiet before recovery
    int32_t holdCounter;
    float fall;  // towards the ducked gain
    float rise;  // recovery
    float gain;  // smoothed, 0 after Init
};

class ToneNoiseStage : public ToneStage<ToneNoiseChannel> {
public:
    void Update(const ToneNoiseSettings& settings);
    // `noise` holds `frames` fresh samples of the effect's generator.
    void Process(int32_t channel, float* samples, const float* noise, int32_t frames);
};

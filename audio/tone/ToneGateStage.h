// Gate: attenuates towards a closed gain once the input has stayed below the
// threshold for the hold time.
#pragma once

#include <cstdint>

#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneGateChannel {
    float threshold;  // linear
    float closedGain;
    float openGain;      // 1
    int32_t holdLength;  // samples the gate stays open after the last loud sample
    int32_t holdCounter;
    float rise;  // opening rate
    float fall;  // closing rate
    float gain;  // smoothed, 0 after Init: the gate fades in
};

class ToneGateStage : public ToneStage<ToneGateChannel> {
public:
    void Update(const ToneGateSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

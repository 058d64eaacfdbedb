// Lo-fi: fewer bits, a lower sample rate by holding samples, and a band limit.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneLofiChannel {
    int32_t reduction;   // bits dropped from 24
    float inputScale;    // 8388607 / 2^reduction
    float outputScale;   // 2^reduction / 2^23
    int32_t holdLength;  // a new sample every holdLength samples
    int32_t holdCounter;
    float held;  // the sample being held
    ToneBiquad bandLimit;
};

class ToneLofiStage : public ToneStage<ToneLofiChannel> {
public:
    static constexpr int32_t kBitDepthCount = 16;

    // Bit-depth indexes outside 0..15 are clamped.
    void Update(const ToneLofiSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

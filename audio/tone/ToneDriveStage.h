// Drive: a level-dependent gain read from a compression curve, smoothed with
// its own rise and fall rates, then a hard clip with an optionally scaled
// negative half, freed of DC.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneDriveChannel {
    float threshold;   // rectified level below which nothing counts
    float envelopeB0;  // envelope low-pass
    float envelopeB1;
    float envelopeA1;
    float previousRectified;  // envelope filter memory
    float envelope;
    float curve[256];  // gain by envelope; only entries 0..128 are read
    float rise;        // gain smoother rates
    float fall;
    float level;  // extra rate in proportion to the envelope
    float gain;   // smoothed gain, 0 after Init
    float makeup;
    float asymmetry;  // factor added to negative samples
    ToneBiquad dcBlock;
};

class ToneDriveStage : public ToneStage<ToneDriveChannel> {
public:
    static constexpr int32_t kTypeCount = 10;
    // The makeup curve has points up to this amount, in percent.
    static constexpr float kMaxAmount = 105.0f;

    // Types outside 0..9 and amounts outside 0..105 % are clamped.
    void Update(const ToneDriveSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

// EQ filter: one section, a resonant high- or low-pass or a peak.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneEqChannel {
    ToneBiquad section;
};

class ToneEqStage : public ToneStage<ToneEqChannel> {
public:
    void Update(const ToneEqSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

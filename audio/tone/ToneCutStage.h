// Cut filters: a resonant high-pass and low-pass, each one or two sections.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneCutChannel {
    ToneBiquad highPass1;
    ToneBiquad highPass2;  // identity unless the high-pass slope is 1
    ToneBiquad lowPass1;
    ToneBiquad lowPass2;  // identity unless the low-pass slope is 1
};

class ToneCutStage : public ToneStage<ToneCutChannel> {
public:
    // Audio thread: writes coefficients only, the memories carry on.
    void Update(const ToneCutSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

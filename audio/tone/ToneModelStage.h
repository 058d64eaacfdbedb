// Voicing model: one of the fixed equaliser chains of the model table, with
// its trim.
#pragma once

#include "audio/tone/ToneFilterDesigner.h"
#include "audio/tone/ToneStage.h"
#include "audio/tone/ToneStageSettings.h"

struct ToneModelChannel {
    ToneBiquad sections[7];
    float trim;  // linear output factor
};

class ToneModelStage : public ToneStage<ToneModelChannel> {
public:
    // A model index outside the table gives a flat chain at unity.
    void Update(const ToneModelSettings& settings);
    void Process(int32_t channel, float* samples, int32_t frames);
};

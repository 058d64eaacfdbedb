// Gate stage of the tone effect.
#include "audio/tone/ToneGateStage.h"

#include <cmath>

#include "audio/tone/ToneFilterDesigner.h"

// Writes the targets and rates but leaves `holdCounter` and `gain` alone, so after a settings
// change the gain glides on from where it is instead of jumping.
void ToneGateStage::Update(const ToneGateSettings& settings) {
    const ToneTimeConstants times(m_sampleRate);
    const float threshold = float(std::pow(10.0, settings.thresholdDb / 20.0));
    const float closedGain = float(std::pow(10.0, settings.closedGainDb / 20.0));
    const float rise = float(times.CoefficientForMs(settings.openingMs));
    const int32_t holdLength = times.SamplesForMs(settings.holdMs);
    const float fall = float(times.CoefficientForMs(settings.closingMs));
    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneGateChannel& state = m_states[c];
        state.threshold = threshold;
        state.closedGain = closedGain;
        state.openGain = 1.0f;
        state.rise = rise;
        state.holdLength = holdLength;
        state.fall = fall;
    }
}

void ToneGateStage::Process(int32_t channel, float* samples, int32_t frames) {
    ToneGateChannel& state = m_states[channel];
    const float threshold = std::fabs(state.threshold);
    const float closedGain = state.closedGain;
    const float openGain = state.openGain;
    const int32_t holdLength = state.holdLength;
    const float rise = state.rise;
    const float fall = state.fall;
    int32_t holdCounter = state.holdCounter;
    float gain = state.gain;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        float target;
        int32_t k;
        // The comparison is strict: a sample exactly at the threshold counts as loud and refills
        // the hold.
        if (threshold > std::fabs(x)) {
            target = closedGain;
            k = holdCounter - 1;
        } else {
            target = openGain;
            k = holdLength - 1;
        }
        // The counter stops at 0, so long silence cannot run it down without end. With
        // `holdLength` 3 a loud sample leaves 2, the next quiet one leaves 1 and stays open, and
        // the one after leaves 0 and starts closing.
        if (k < 0) {
            k = 0;
        } else if (k > 0) {
            target = openGain;  // still within the hold after a loud sample
        }
        holdCounter = k;
        const float delta = target - gain;
        // The direction of travel picks the rate. From gain 0 towards 1 with a rise of 0.25, the
        // gain goes to 0.25, then 0.4375.
        gain = gain + delta * (delta > 0.0f ? rise : fall);
        samples[i] = x * gain;
    }
    state.holdCounter = holdCounter;
    state.gain = gain;
}

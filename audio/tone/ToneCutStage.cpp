// Cut filters of the tone effect.
#include "audio/tone/ToneCutStage.h"

// Both filters are designed once, and the same coefficients then go to each channel, so the design
// cost does not grow with the channel count.
void ToneCutStage::Update(const ToneCutSettings& settings) {
    const ToneFilterDesigner designer(m_sampleRate);
    BiquadDesign highPass;
    BiquadDesign lowPass;
    BiquadDesign identity;
    designer.DesignHighPass2(settings.highPassCutoff,
                             ToneResonanceToDamping(settings.highPassResonance), highPass);
    designer.DesignLowPass2(settings.lowPassCutoff,
                            ToneResonanceToDamping(settings.lowPassResonance), lowPass);
    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneCutChannel& state = m_states[c];
        state.highPass1.Set(highPass);
        // Slope 1 runs the same design twice in series, which doubles the roll-off in decibels.
        // Other values leave the second section as a pass-through, so `Process` needs no branch.
        state.highPass2.Set(settings.highPassSlope == 1 ? highPass : identity);
        state.lowPass1.Set(lowPass);
        state.lowPass2.Set(settings.lowPassSlope == 1 ? lowPass : identity);
    }
}

void ToneCutStage::Process(int32_t channel, float* samples, int32_t frames) {
    // Sections are copied out so the compiler need not assume the samples
    // alias them.
    ToneCutChannel state = m_states[channel];
    for (int32_t i = 0; i < frames; ++i) {
        float x = state.highPass1.Process(samples[i]);
        x = state.highPass2.Process(x);
        x = state.lowPass1.Process(x);
        samples[i] = state.lowPass2.Process(x);
    }
    // Writing the copy back keeps the filter memories for the next call. Without it each buffer
    // would restart from stale memories and click at the joins.
    m_states[channel] = state;
}

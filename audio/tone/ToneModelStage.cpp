// Voicing model stage of the tone effect.
#include "audio/tone/ToneModelStage.h"

#include "audio/tone/ToneModelTable.h"

void ToneModelStage::Update(const ToneModelSettings& settings) {
    // Identities at unity, kept when the index names no model: a table
    // without the model writes no designs.
    BiquadDesign designs[ToneModelTable::kSectionCount];
    float trim = 1.0f;
    if (ToneModelTable::DesignModel(settings.model, settings.frequencyScale / 100.0, m_sampleRate,
                                    designs)) {
        trim = float(ToneModelTable::TrimFactor(settings.model));
    }
    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneModelChannel& state = m_states[c];
        for (int32_t s = 0; s < ToneModelTable::kSectionCount; ++s) {
            state.sections[s].Set(designs[s]);
        }
        state.trim = trim;
    }
}

void ToneModelStage::Process(int32_t channel, float* samples, int32_t frames) {
    ToneModelChannel state = m_states[channel];
    for (int32_t i = 0; i < frames; ++i) {
        float x = samples[i];
        for (ToneBiquad& section : state.sections) x = section.Process(x);
        samples[i] = state.trim * x;
    }
    m_states[channel] = state;
}

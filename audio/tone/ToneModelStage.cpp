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
    ToneModelChannel& state = m_states[channel];
    // Each section's input is the previous section's output, so one history
    // of eight signals (the input and each section's output) serves all
    // seven memories.
    float h1[8], h2[8];
    h1[0] = state.sections[0].x1;
    h2[0] = state.sections[0].x2;
    float b0[7], b1[7], b2[7], a1[7], a2[7];
    for (int32_t s = 0; s < 7; ++s) {
        const ToneBiquad& section = state.sections[s];
        h1[s + 1] = section.y1;
        h2[s + 1] = section.y2;
        b0[s] = section.b0;
        b1[s] = section.b1;
        b2[s] = section.b2;
        a1[s] = section.a1;
        a2[s] = section.a2;
    }
    const float trim = state.trim;
    for (int32_t i = 0; i < frames; ++i) {
        float x = samples[i];
        for (int32_t s = 0; s < 7; ++s) {
            const float y =
                (b2[s] * h2[s] + b1[s] * h1[s]) + b0[s] * x - a1[s] * h1[s + 1] - a2[s] * h2[s + 1];
            h2[s] = h1[s];
            h1[s] = x;
            x = y;
        }
        h2[7] = h1[7];
        h1[7] = x;
        samples[i] = trim * x;
    }
    for (int32_t s = 0; s < 7; ++s) {
        ToneBiquad& section = state.sections[s];
        section.x1 = h1[s];
        section.x2 = h2[s];
        section.y1 = h1[s + 1];
        section.y2 = h2[s + 1];
    }
}

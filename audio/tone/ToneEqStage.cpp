// EQ filter of the tone effect.
#include "audio/tone/ToneEqStage.h"

// Runs one filter section per channel: Update turns the settings into a single design given to
// every channel, and Process filters one channel's samples in place, so new settings are heard
// only after Update.
void ToneEqStage::Update(const ToneEqSettings& settings) {
    const ToneFilterDesigner designer(m_sampleRate);
    BiquadDesign design;
    switch (settings.filterType) {
        case 0:
            designer.DesignHighPass2(settings.frequency, ToneResonanceToDamping(settings.resonance),
                                     design);
            break;
        case 1: {
            // The percent value widens the peak's q quadratically, 1 to 10.
            const double p = settings.resonance / 100.0;
            // A resonance of 50 % gives p = 0.5 and a q of 1 + 9 · 0.25 = 3.25.
            designer.DesignEqPeak(settings.frequency, 1.0 + 9.0 * p * p, settings.gainDb, design);
            break;
        }
        case 2:
            designer.DesignLowPass2(settings.frequency, ToneResonanceToDamping(settings.resonance),
                                    design);
            break;
        default:
            ToneFilterDesigner::DesignIdentity(design);
            break;
    }
    for (int32_t c = 0; c < m_channelCount; ++c) m_states[c].section.Set(design);
}

void ToneEqStage::Process(int32_t channel, float* samples, int32_t frames) {
    // Works on a local copy; storing it back afterwards carries the filter's memory into the next
    // buffer.
    ToneBiquad section = m_states[channel].section;
    for (int32_t i = 0; i < frames; ++i) samples[i] = section.Process(samples[i]);
    m_states[channel].section = section;
}

// Noise stage of the tone effect.
#include "audio/tone/ToneNoiseStage.h"

#include <cmath>

void ToneNoiseStage::Update(const ToneNoiseSettings& settings) {
    // The generator's samples span -0.5..0.5, so the level carries -6 dB.
    const double level = double(settings.levelDb) - 6.0;
    // The floor applies after the 6 dB: settings below -137 give exact silence, while -14 becomes
    // -20 dB, an amplitude of 0.1.
    const double amplitude = level < -143.0 ? 0.0 : std::pow(10.0, level / 20.0);
    const ToneFilterDesigner designer(m_sampleRate);
    BiquadDesign lowPass;
    BiquadDesign highPass;
    designer.DesignLowPass2(settings.lowPassCutoff, 1.414, lowPass);
    designer.DesignHighPass2(settings.highPassCutoff, 1.414, highPass);
    const ToneTimeConstants times(m_sampleRate);
    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneNoiseChannel& state = m_states[c];
        state.amplitude = float(amplitude);
        state.lowPass.Set(lowPass);
        state.highPass.Set(highPass);
        state.threshold = float(std::pow(10.0, settings.duckThresholdDb / 20.0));
        state.duckedGain = float(std::pow(10.0, settings.duckedLevelDb / 20.0));
        // Ducking has a fixed 1 ms hold and fall, 48 samples and 1/48 per sample at 48 kHz; only
        // the recovery time is a setting.
        state.holdLength = times.SamplesForMs(1.0);
        state.fall = float(times.CoefficientForMs(1.0));
        state.rise = float(times.CoefficientForMs(settings.recoveryMs));
    }
}

void ToneNoiseStage::Process(int32_t channel, float* samples, const float* noise, int32_t frames) {
    ToneNoiseChannel& state = m_states[channel];
    ToneBiquad lowPass = state.lowPass;
    ToneBiquad highPass = state.highPass;
    const float amplitude = state.amplitude;
    const float threshold = std::fabs(state.threshold);
    const float duckedGain = state.duckedGain;
    const int32_t holdLength = state.holdLength;
    const float fall = state.fall;
    const float rise = state.rise;
    int32_t holdCounter = state.holdCounter;
    float gain = state.gain;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        // The filters run on every sample, ducked or not, so their memory stays continuous when
        // the noise returns.
        const float m = highPass.Process(lowPass.Process(amplitude * noise[i]));
        // A sample exactly at the threshold is quiet here, so digital silence counts as quiet even
        // at a threshold of 0.
        const bool quiet = std::fabs(x) <= threshold;
        const int32_t k = (quiet ? holdCounter : holdLength) - 1;
        holdCounter = k > 0 ? k : 0;
        // Recovery needs a quiet sample and a spent hold: with `holdLength` 3 a loud sample leaves
        // 2, the first quiet one leaves 1 and is still ducked, the second leaves 0 and recovers.
        const float target = (quiet && k <= 0) ? 1.0f : duckedGain;
        gain = gain + (target - gain) * (target > gain ? rise : fall);
        // The gain acts on the noise alone; the input passes at its own level.
        samples[i] = x + m * gain;
    }
    state.lowPass = lowPass;
    state.highPass = highPass;
    state.holdCounter = holdCounter;
    state.gain = gain;
}

// The frame every processing stage of the tone effect shares: the rate and
// channel count given at the effect's Init, and one state per channel in
// storage the effect owns. States are plain data, zero-filled at Init, so
// every memory, envelope, counter and smoothed gain starts at 0.
#pragma once

#include <cmath>
#include <cstdint>

template <class State>
class ToneStage {
public:
    using ChannelState = State;

    // Hands the stage its states; they stay the owner's. Audio thread only.
    void Attach(State* states, int32_t channelCount, int32_t sampleRate) {
        m_states = states;
        m_channelCount = channelCount;
        m_sampleRate = sampleRate;
    }
    void Detach() {
        m_states = nullptr;
        m_channelCount = 1;
        m_sampleRate = 44100;
    }

    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetChannelCount() const { return m_channelCount; }
    const State& GetChannel(int32_t channel) const { return m_states[channel]; }

protected:
    int32_t m_sampleRate = 44100;
    int32_t m_channelCount = 1;
    State* m_states = nullptr;  // m_channelCount states, owned by the effect
};

// Resonance in percent as a second-order damping: 1.414 (flat) at 0 %,
// 0.2828 at 100 %, above 1.414 for negative values.
inline double ToneResonanceToDamping(double percent) {
    const double a = percent / 100.0;
    const double s = a > 0.0 ? std::sqrt(a) : a;
    return (1.0 - 0.8 * s) * 1.414;
}

// Lo-fi stage of the tone effect.
#include "audio/tone/ToneLofiStage.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kLofiBitDepths[ToneLofiStage::kBitDepthCount] = {
    24, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
};

}  // namespace

void ToneLofiStage::Update(const ToneLofiSettings& settings) {
    int32_t index = settings.bitDepthIndex;
    if (index < 0) index = 0;
    if (index >= kBitDepthCount) index = kBitDepthCount - 1;
    // Index 1 is 16 bits, so 8 are dropped; index 0 drops none.
    const int32_t reduction = 24 - kLofiBitDepths[index];
    // Above 48 kHz the hold doubles so the held rate stays about the same.
    int64_t hold = settings.holdCount;
    if (m_sampleRate > 48000) hold *= 2;
    if (hold > std::numeric_limits<int32_t>::max()) hold = std::numeric_limits<int32_t>::max();
    // A negative hold takes every sample, as 0 does.
    if (hold < 0) hold = 0;
    const double p = settings.bandLimit / 100.0;
    // The square root makes low settings act sooner: 25 gives 0.5 and a corner of 10500 Hz, 100
    // gives 1000 Hz. A negative setting skips the root, which would be NaN.
    const double s = p > 0.0 ? std::sqrt(p) : p;
    const ToneFilterDesigner designer(m_sampleRate);
    BiquadDesign bandLimit;
    designer.DesignBandLimit(20.0, 20000.0 - 19000.0 * s, bandLimit);
    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneLofiChannel& state = m_states[c];
        state.reduction = reduction;
        // At 16 bits the scales are about 32768 and 1/32768: 0.5 becomes 16383.998, rounds to
        // 16384 and comes back as 0.5.
        state.inputScale = float(8388607.0 * std::ldexp(1.0, -reduction));
        state.outputScale = float(std::ldexp(1.0, reduction - 23));
        state.holdLength = int32_t(hold);
        state.bandLimit.Set(bandLimit);
    }
}

void ToneLofiStage::Process(int32_t channel, float* samples, int32_t frames) {
    ToneLofiChannel& state = m_states[channel];
    const float inputScale = state.inputScale;
    const float outputScale = state.outputScale;
    const int32_t holdLength = state.holdLength;
    int32_t holdCounter = state.holdCounter;
    float held = state.held;
    ToneBiquad bandLimit = state.bandLimit;
    for (int32_t i = 0; i < frames; ++i) {
        float q = samples[i] * inputScale;
        // Adding a signed half before the truncating cast rounds to nearest: 2.6 becomes 3 and
        // -2.6 becomes -3.
        q = q > 0.0f ? q + 0.5f : q - 0.5f;
        // A signal far above full scale saturates instead of overflowing.
        int32_t n = 0;
        if (q >= 2147483648.0f) {
            n = std::numeric_limits<int32_t>::max();
        } else if (q <= -2147483648.0f) {
            n = std::numeric_limits<int32_t>::min();
        } else if (q == q) {
            // NaN does not equal itself, so it misses this branch and leaves `n` at 0; casting it
            // would be undefined.
            n = int32_t(q);
        }
        const float quantised = float(n) * outputScale;
        int32_t k = holdCounter - 1;
        float u;
        if (k > 0) {
            u = held;
        } else {
            u = quantised;
            k = 0;
        }
        // With `holdLength` 3 the counter runs 3, 2, 1 and every third sample is fresh; lengths 0
        // and 1 both take every sample.
        if (k <= 0) k = holdLength;
        holdCounter = k;
        held = u;
        samples[i] = bandLimit.Process(u);
    }
    state.holdCounter = holdCounter;
    state.held = held;
    // The copy carries the coefficients too, so an `Update` during the loop would be overwritten
    // here.
    state.bandLimit = bandLimit;
}

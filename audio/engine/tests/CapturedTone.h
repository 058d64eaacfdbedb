// Measuring what the engine's WAV capture wrote: the left channel of its
// 16-bit stereo data, the pitch and level of a tone in it, and the gain a
// centred mono 2-D voice reaches the left speaker with.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/core/SpeakerPan.h"

namespace fv_captured_tone {

// The capture's header is the plain 44-byte one.
inline std::vector<float> LeftChannel(const std::string& wavBytes) {
    std::vector<float> left;
    for (size_t at = 44; at + 4 <= wavBytes.size(); at += 4) {
        int16_t sample = 0;
        std::memcpy(&sample, wavBytes.data() + at, 2);
        left.push_back(sample / 32768.0f);
    }
    return left;
}

// Rising zero crossings, placed between samples, over the window.
inline double MeasureHertz(const std::vector<float>& samples, size_t from, size_t count,
                           double rate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < from + count; ++i) {
        if (!(samples[i - 1] < 0.0f && samples[i] >= 0.0f)) continue;
        const double at = static_cast<double>(i - 1) +
                          samples[i - 1] / static_cast<double>(samples[i - 1] - samples[i]);
        if (first < 0.0) first = at;
        last = at;
        ++crossings;
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

inline double RmsDb(const std::vector<float>& samples, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i) sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

// The pan law's gains folded to two speakers keeping power.
inline float LeftGainOfCentredMono() {
    AuSpeakerVector gains;
    CAuSpeakerPan::Pan2D(0.5f, 0.5f, 0.0f, gains);
    const float front = gains.values[AuSpeaker_FrontLeft];
    const float centre = gains.values[AuSpeaker_Center];
    const float rear = gains.values[AuSpeaker_RearLeft];
    return std::sqrt(front * front + (centre * centre + rear * rear) / 2.0f);
}

}  // namespace fv_captured_tone

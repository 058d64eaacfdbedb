// Helpers of the tone tests: a stage with zero-filled states of its own, and
// the response of a designed section.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "audio/tone/ToneFilterDesigner.h"

template <class Stage>
struct StageRig {
    explicit StageRig(int32_t sampleRate, int32_t channels = 1) : states(size_t(channels)) {
        stage.Attach(states.data(), channels, sampleRate);
    }
    std::vector<typename Stage::ChannelState> states;
    Stage stage;
};

// |H| of a design at the frequency f for the rate fs.
inline double DesignMagnitude(const BiquadDesign& d, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((d.b0 + d.b1 * z1 + d.b2 * z2) / (d.a0 + d.a1 * z1 + d.a2 * z2));
}

inline std::vector<float> SineSignal(double hz, double fs, size_t count, float amplitude) {
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / fs));
    }
    return out;
}

/*
 * Renders vocals as sine tones in two passes over the chart: the first finds how long the signal
 * must be, the second adds each vocal into it. Because tones are added and not assigned,
 * overlapping vocals sound together.
 */
#include "tools/songgen/VocalTake.h"

#include <algorithm>
#include <cmath>

#include "game/play/SongData.h"

namespace songgen {

namespace {

constexpr float kLevel = 0.3f;
constexpr double kEdgeSeconds = 0.01;
constexpr int32_t kIndefinitePitch = 24;
constexpr int32_t kMiddleC = 60;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

Signal SingVocals(const TQSongData& chart, int32_t sampleRate) {
    double end = std::isfinite(chart.songLength) ? std::max(0.0, double(chart.songLength)) : 0.0;
    for (const TQChartVocal& vocal : chart.vocals)
        if (std::isfinite(vocal.time) && std::isfinite(vocal.length))
            end = std::max(end, double(vocal.time) + double(vocal.length));
    // The extra second also keeps the signal from being empty when the chart has no length and no
    // vocals.
    Signal signal(size_t((end + 1.0) * sampleRate), 0.0f);
    for (const TQChartVocal& vocal : chart.vocals) {
        if (!std::isfinite(vocal.time) || !std::isfinite(vocal.length) || vocal.time < 0.0f ||
            vocal.length <= 0.0f)
            continue;
        // Note 69 gives 440 Hz and 57 gives 220 Hz; a note of 24 becomes 60, about 261.6 Hz.
        const int32_t note = vocal.note <= kIndefinitePitch ? kMiddleC : std::min(vocal.note, 127);
        const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        const size_t first = size_t(double(vocal.time) * sampleRate);
        const size_t count = size_t(double(vocal.length) * sampleRate);
        const double edge = kEdgeSeconds * sampleRate;
        for (size_t i = 0; i < count && first + i < signal.size(); ++i) {
            // At 48000 Hz an edge is 480 samples, so sample 240 has half the level.
            const double fade = std::min({1.0, double(i) / edge, double(count - i) / edge});
            signal[first + i] += float(kLevel * fade *
                                       std::sin(2.0 * kPi * frequency * double(i) / sampleRate));
        }
    }
    return signal;
}

}  // namespace songgen

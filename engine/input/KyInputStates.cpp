// The mapping of a raw axis value onto the axis's mapped range.
#include "engine/input/KyInputStates.h"

#include <cmath>

void KyInputAxisState::SetRaw(int32_t value, bool inverted, float deadZone) {
    previousRaw = raw;
    previousMapped = mapped;
    raw = value;
    const int64_t used = inverted ? static_cast<int64_t>(rawMin) + rawMax - value : value;
    const int64_t width = static_cast<int64_t>(rawMax) - rawMin;
    float position = 0.5f;  // a range of zero width has only its centre
    if (width != 0) {
        // Each step is rounded to single precision, as the design's
        // numbers (0.6, 0.4, 127.005) are.
        const float e = static_cast<float>(static_cast<double>(used - rawMin) / static_cast<double>(width));
        const float high = static_cast<float>(0.5 + 0.5 * static_cast<double>(deadZone));
        const float low = static_cast<float>(0.5 - 0.5 * static_cast<double>(deadZone));
        if (e > high) {
            position = static_cast<float>(0.5 + 0.5 * (static_cast<double>(e) - high) / (1.0 - high));
        } else if (e < low) {
            position = static_cast<float>(0.5 * static_cast<double>(e) / low);
        }
    }
    const double product = static_cast<double>(static_cast<int64_t>(mappedMax) - mappedMin) * position;
    mapped = static_cast<int32_t>(mappedMin + static_cast<int64_t>(std::trunc(product)));
}

// The fades of one world text.
#include "game/presentation/texts/WorldTextSlot.h"

#include <algorithm>
#include <cmath>

namespace {

// Script-given seconds: anything but a finite number above 0 is none.
float Seconds(float value) {
    // A 0 from here makes Start mark the fade as done, so Step never divides by it.
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

KyPoint3 FinitePoint(const KyPoint3& point) {
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return {finite(point.x), finite(point.y), finite(point.z)};
}

}  // namespace

uint32_t TQColorLerp(uint32_t a, uint32_t b, float t) {
    if (!(t < 1.0f)) return b;  // NaN ends the fade too
    if (t <= 0.0f) return a;
    uint32_t result = 0;
    for (int channel = 0; channel < 4; ++channel) {
        const float from =
            std::min(255.0f, static_cast<float>(TQColorChannel(a, channel)) * (1.0f - t));
        const float to = std::min(255.0f, static_cast<float>(TQColorChannel(b, channel)) * t);
        // The cast drops the fraction. For a channel going from 200 to 100 at t 0.25, from is 150
        // and to is 25, which gives 175.
        const uint32_t value = std::min<uint32_t>(255, static_cast<uint32_t>(from + to));
        result |= value << (8 * channel);
    }
    return result;
}

void TQWorldTextSlot::Start(const KyPoint3& newPosition, const KyPoint3& newDirection,
                            const KyPoint3& newUp, float newScale, uint32_t newStart,
                            uint32_t newHold, uint32_t newEnd, float fadeIn, float fadeOut,
                            float life, const KyPoint3& newVelocity, bool whilePaused) {
    position = FinitePoint(newPosition);
    direction = FinitePoint(newDirection);
    up = FinitePoint(newUp);
    scale = std::isfinite(newScale) ? newScale : 0.0f;
    startColor = newStart;
    holdColor = newHold;
    endColor = newEnd;
    currentColor = newStart;
    fadeInTime = Seconds(fadeIn);
    fadeOutTime = Seconds(fadeOut);
    // A fade without time starts at 2.0, above the 1.0 that Step tests for, so Step passes over
    // it.
    fadeInProgress = fadeInTime > 0.0f ? 0.0f : kPhaseDone;
    fadeOutProgress = fadeOutTime > 0.0f ? 0.0f : kPhaseDone;
    remainingLife = std::isfinite(life) ? life : 0.0f;
    // Life 5 with fades of 1 and 1 holds for 3 seconds; life 1.5 gives -0.5 and no hold.
    holdTime = remainingLife - fadeInTime - fadeOutTime;
    // A life no longer than its fades leaves no time to hold (and nothing
    // to divide by).
    holdProgress = holdTime > 0.0f ? 0.0f : kPhaseDone;
    velocity = FinitePoint(newVelocity);
    updateWhilePaused = whilePaused;
}

void TQWorldTextSlot::FadeOut() {
    remainingLife = 0.5f;
    fadeInProgress = kPhaseDone;
    holdProgress = kPhaseDone;
    // The same 0.5 s as the life left, so the fade and the text end together.
    fadeOutTime = 0.5f;
    fadeOutProgress = 0.0f;
}

// At most one phase advances per call, and time past its end is not carried into the next. A 1 s
// fade stepped by 0.3 reaches 1.2 on the fourth call, where TQColorLerp answers with the hold
// colour, and the hold begins on the fifth.
void TQWorldTextSlot::Step(float delta) {
    remainingLife -= delta;
    position = KyAdd(position, velocity * delta);
    if (fadeInProgress <= 1.0f) {
        fadeInProgress += delta / fadeInTime;
        currentColor = TQColorLerp(startColor, holdColor, fadeInProgress);
    } else if (holdProgress <= 1.0f) {
        currentColor = holdColor;
        holdProgress += delta / holdTime;
    } else if (fadeOutProgress <= 1.0f) {
        fadeOutProgress += delta / fadeOutTime;
        currentColor = TQColorLerp(holdColor, endColor, fadeOutProgress);
    }
}

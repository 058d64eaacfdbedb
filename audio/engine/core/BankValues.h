// Numbers that banks, and the curves and ranges built from them, hand the
// engine, brought to what they mean where they are read: NaN becomes the
// neutral 0 and anything outside the meaning's range its nearest end, so no
// bad bank can poison a mix, spin a panner or overflow a conversion.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>

#include "audio/engine/core/Curves.h"

namespace AuBankValue {

// What a node keeps of a level in tenths of a decibel (16 bits), and of a
// pitch in cents: the widest values the engine stores, so a bank's value
// that fits a node is never changed.
constexpr float kDecibelReach = 3276.7f;
constexpr float kCentsReach = 32767.0f;
// Distances and the points of curves: finite, far beyond any game world or
// parameter of a plug-in.
constexpr float kValueReach = 1.0e9f;

// `value` within [low, high]; NaN gives 0 (which every caller's range holds).
inline float Clamp(float value, float low, float high) {
    if (!(value == value)) return 0.0f;
    return value < low ? low : (value > high ? high : value);
}

inline float Decibels(float value) {
    return Clamp(value, -kDecibelReach, kDecibelReach);
}
inline float Cents(float value) {
    return Clamp(value, -kCentsReach, kCentsReach);
}
// Low-pass values, spreads and centre percentages: 0..100.
inline float Percent(float value) {
    return Clamp(value, 0.0f, 100.0f);
}
// What may be added to a percentage: -100..100.
inline float PercentOffset(float value) {
    return Clamp(value, -100.0f, 100.0f);
}
// Fractions: 0..1.
inline float Unit(float value) {
    return Clamp(value, 0.0f, 1.0f);
}
// The 2-D pans of a node: -100 (left, rear) .. 100 (right, front).
inline float Pan(float value) {
    return Clamp(value, -100.0f, 100.0f);
}
inline float Finite(float value) {
    return Clamp(value, -kValueReach, kValueReach);
}

// A copy of `count` curve points (which may lie unaligned in a bank) in the
// default pool, made finite (the user of a value curve clamps its result to
// its own meaning; a switch curve keeps its ids in y and has only x made
// finite). Null for no points or without memory; the caller frees it there.
AuCurvePoint* CopyCurvePoints(const void* points, uint32_t count, bool switchIds = false);

}  // namespace AuBankValue

// The table square root, array normalisation and the polynomial arctangent.
#include "tov/Math/FastMath.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "tov/Memory/Memory.h"

namespace tov {
namespace {

constexpr uint32_t kSqrtTableSize = 256;
constexpr uint32_t kMantissaMask = 0x7FFFFF;

// Read on any thread after the foundation's start-up; written only by the
// start-up and the shutdown.
std::atomic<uint32_t*> s_sqrtTable{nullptr};

// Entry i < 128: the mantissa of sqrt(1 + i/128); entry 128 + i: that of
// sqrt(2·(1 + i/128)), the root of a number with an odd exponent.
uint32_t SqrtTableEntry(uint32_t index) {
    float fraction = 1.0f + static_cast<float>(index & 127) / 128.0f;
    if (index >= 128) fraction *= 2.0f;
    return std::bit_cast<uint32_t>(std::sqrt(fraction)) & kMantissaMask;
}

inline float RootFromTable(float value, const uint32_t* table) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
    uint32_t mantissa = bits & kMantissaMask;
    if ((exponent & 1) != 0) mantissa |= 1u << 23;
    uint32_t index = mantissa >> 16;
    uint32_t entry = table != nullptr ? table[index] : SqrtTableEntry(index);
    uint32_t rootBits = (static_cast<uint32_t>((exponent >> 1) + 127) << 23) | entry;
    return std::bit_cast<float>(rootBits);
}

inline void NormalizeOne(float* vector, const uint32_t* table) {
    float lengthSquared = vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2];
    if (lengthSquared == 0.0f) {
        vector[0] = vector[1] = vector[2] = 0.0f;
        return;
    }
    float inverse = 1.0f / RootFromTable(lengthSquared, table);
    vector[0] *= inverse;
    vector[1] *= inverse;
    vector[2] *= inverse;
}

inline float* Advance(float* vector, uint32_t stride) {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(vector) + stride);
}

}  // namespace

void InitSqrtTable() {
    if (s_sqrtTable.load(std::memory_order_acquire) != nullptr) return;
    auto* table = static_cast<uint32_t*>(Malloc(kSqrtTableSize * sizeof(uint32_t)));
    if (table == nullptr) return;  // TableSqrt computes the entries instead
    for (uint32_t i = 0; i < kSqrtTableSize; ++i) table[i] = SqrtTableEntry(i);
    s_sqrtTable.store(table, std::memory_order_release);
}

void ShutdownSqrtTable() {
    uint32_t* table = s_sqrtTable.exchange(nullptr, std::memory_order_acq_rel);
    Free(table);
}

float TableSqrt(float value) {
    if (value == 0.0f) return 0.0f;
    return RootFromTable(value, s_sqrtTable.load(std::memory_order_acquire));
}

void NormalizePoint3Array(float* first, uint32_t count, uint32_t stride) {
    const uint32_t* table = s_sqrtTable.load(std::memory_order_acquire);
    float* vector = first;
    uint32_t left = count;
    for (; left >= 4; left -= 4) {
        float* second = Advance(vector, stride);
        float* third = Advance(second, stride);
        float* fourth = Advance(third, stride);
        NormalizeOne(vector, table);
        NormalizeOne(second, table);
        NormalizeOne(third, table);
        NormalizeOne(fourth, table);
        vector = Advance(fourth, stride);
    }
    for (; left > 0; --left) {
        NormalizeOne(vector, table);
        vector = Advance(vector, stride);
    }
}

float FastAtan2(float y, float x) {
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kPi = 3.1415927f;
    if (x == 0.0f && y == 0.0f) return 0.0f;
    // atan(z) for |z| <= 1 (Abramowitz and Stegun 4.4.49).
    auto atanUnit = [](float z) {
        float z2 = z * z;
        return z * (0.9998660f +
                    z2 * (-0.3302995f + z2 * (0.1801410f + z2 * (-0.0851330f + z2 * 0.0208351f))));
    };
    float result;
    if (std::fabs(x) <= std::fabs(y)) {
        float z = x / y;
        bool negative = z != 0.0f ? z < 0.0f : y < 0.0f;
        result = (negative ? -kHalfPi : kHalfPi) - atanUnit(z);
    } else {
        result = atanUnit(y / x);
    }
    if (x < 0.0f) {
        if (y > 0.0f) {
            result += kPi;
        } else if (y < 0.0f) {
            result -= kPi;
        } else {
            result = kPi;
        }
    }
    return result;
}

}  // namespace tov

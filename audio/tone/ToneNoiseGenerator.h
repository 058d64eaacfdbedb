// The tone effect's noise source: a linear congruential generator whose
// 32-bit state, read as a signed number, gives samples in -0.5..0.5. One per
// effect, shared by its channels, never reseeded.
#pragma once

#include <cstdint>

class ToneNoiseGenerator {
public:
    static constexpr uint32_t kSeed = 784329u;

    float Next() {
        m_state = m_state * 214013u + 2531011u;
        return float(int32_t(m_state)) * (1.0f / 4294967296.0f);
    }
    void Fill(float* out, int32_t count) {
        for (int32_t i = 0; i < count; ++i) out[i] = Next();
    }
    uint32_t GetState() const { return m_state; }

private:
    uint32_t m_state = kSeed;
};

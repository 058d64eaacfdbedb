// A small deterministic generator (xorshift) for tests that make many cases
// from one seed, so every run and every machine sees the same cases.
#pragma once

#include <cstdint>

namespace fv_test {

class XorshiftRandom {
public:
    explicit XorshiftRandom(uint32_t seed) : m_state(seed != 0 ? seed : 1) {}
    uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : Next() % bound; }

    // Usable wherever the standard library wants a bit generator.
    using result_type = uint32_t;
    static constexpr uint32_t min() { return 1; }
    static constexpr uint32_t max() { return UINT32_MAX; }
    uint32_t operator()() { return Next(); }

private:
    uint32_t m_state;
};

}  // namespace fv_test

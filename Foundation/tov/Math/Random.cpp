// The process-wide 15-bit generator: a linear congruential state whose high
// bits are handed out, as the Windows C runtime does.
#include "tov/Math/Random.h"

#include <atomic>

namespace tov {
namespace {

// A compare-and-swap step keeps concurrent callers from losing an update, so
// every caller gets a distinct value of the one sequence.
std::atomic<uint32_t> s_state{1};

constexpr uint32_t Step(uint32_t state) {
    return state * 214013u + 2531011u;
}

}  // namespace

int32_t Rand() {
    uint32_t state = s_state.load(std::memory_order_relaxed);
    uint32_t next = Step(state);
    while (!s_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) {
        next = Step(state);
    }
    return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

float RandomUnit() {
    return static_cast<float>(Rand()) / static_cast<float>(kRandMax);
}

void SRand(uint32_t seed) {
    s_state.store(seed, std::memory_order_relaxed);
}

}  // namespace tov

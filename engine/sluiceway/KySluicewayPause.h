// The pause between two looks of a worker that waits for the lower stages
// of its workflow.
#pragma once

#include <sched.h>
#include <time.h>

#include <cstdint>

// The first looks only yield, so a short wait ends as soon as it can. A
// wait that lasts beyond them is waiting for a kernel of some length (the
// sync list waits for the whole workflow), and a worker that yields all
// that while keeps a processor busy that the kernel's own worker needs on a
// machine without idle cores: one task on four workers measured 0.73-1.08x
// (mean 0.84x) of the same task on one worker that way, one worker having
// no sync list to wait with, and 0.78-1.05x (mean 0.91x) with the naps
// (twelve runs each on a machine loaded 45-50 on 15 cores). Each nap is far
// shorter than such a kernel; the workers ask for a small timer slack, so
// it ends on time.
inline void KySluicewayPause(uint32_t round) {
    constexpr uint32_t kYieldRounds = 64;
    if (round < kYieldRounds) {
        sched_yield();
        return;
    }
    const timespec nap{0, 20000};
    nanosleep(&nap, nullptr);
}

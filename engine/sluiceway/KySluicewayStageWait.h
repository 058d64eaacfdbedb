// The wait of a worker for the lower stages of its workflow.
#pragma once

#include <sched.h>
#include <time.h>

#include <chrono>

// For its first half millisecond the wait only yields, so the short
// workflows of a frame go on as soon as they can. A wait that lasts beyond
// that is waiting for a kernel of some length (the sync list waits for the
// whole workflow), and a worker that yields all that while keeps a
// processor busy that the kernel's own worker needs on a machine without
// idle cores: one task on four workers measured 0.73-1.08x (mean 0.84x)
// of the same task on one worker that way, one worker having no sync list
// to wait with, and 0.78-1.05x (mean 0.91x) napping after its first 64
// yields (twelve runs each on a machine loaded 45-50 on 15 cores). Napping
// that early cost the split kernel (four lists of 0.45 ms) about a tenth,
// so it naps only past the half millisecond, each nap far shorter than such
// a kernel; the workers ask for a small timer slack, so a nap ends on time.
//
// Before that, for its first 50 us, it spins with the processor's pause
// instruction: a client waiting for the last blocks of a frame's kernel
// (12-25 us each) that yielded handed its processor to whatever else was
// runnable there, on a loaded machine for a whole time slice, and came
// back long after the blocks had ended (four workers then ran the crowd's
// kernel slower than one).
class KySluicewayStageWait {
public:
    KySluicewayStageWait() : m_kStart(std::chrono::steady_clock::now()) {}

    void Pause() {
        const auto waited = std::chrono::steady_clock::now() - m_kStart;
        if (waited < kSpinFor) {
            for (int i = 0; i < 16; ++i) PauseInstruction();
            return;
        }
        if (waited < kYieldFor) {
            sched_yield();
            return;
        }
        const timespec nap{0, 20000};
        nanosleep(&nap, nullptr);
    }

private:
    static void PauseInstruction() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    static constexpr std::chrono::microseconds kSpinFor{50};
    static constexpr std::chrono::microseconds kYieldFor{500};
    std::chrono::steady_clock::time_point m_kStart;
};

// The lock of the worker pool's job ring: spins while its holder is
// likely still running, sleeps only past that.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

// The ring's holds are short (a claim, a queueing, an erase: about a
// microsecond) and come in bursts: the moment a list is queued the
// spinning workers and the client all want it. The adaptive mutex it
// replaced spun some hundred tries and then slept on the futex, and on a
// particle step of four workers a thread slept there one and a half
// times a step (the client once in four), each time running again a
// wake-up latency (5-40 us) after the lock was free. This one spins, testing
// before it tries, for kSpinFor, longer than the holds of every other
// thread queued before it; it sleeps only when the holder has lost its
// processor, and then its release wakes one sleeper. Never taken again by
// its holder.
class KySluicewayRingLock {
public:
    KySluicewayRingLock() = default;
    KySluicewayRingLock(const KySluicewayRingLock&) = delete;
    KySluicewayRingLock& operator=(const KySluicewayRingLock&) = delete;

    void lock() {
        uint32_t free = kFree;
        if (m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return;
        LockContended();
    }
    void unlock() {
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithSleepers)
            syscall(SYS_futex, &m_state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    // Held, and a thread may sleep on the futex: the release wakes one.
    static constexpr uint32_t kHeldWithSleepers = 2;
    static constexpr std::chrono::microseconds kSpinFor{50};

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    void LockContended() {
        const auto until = std::chrono::steady_clock::now() + kSpinFor;
        for (uint32_t turn = 1;; ++turn) {
            // A sleeper woken by the last release that finds the lock taken
            // here marks it again before it sleeps: no wake-up is lost.
            uint32_t state = m_state.load(std::memory_order_relaxed);
            if (state == kFree &&
                m_state.compare_exchange_weak(state, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return;
            Pause();
            // The clock every 64 turns (a few microseconds at most).
            if ((turn & 63) == 0 && std::chrono::steady_clock::now() >= until) break;
        }
        // Taken with the mark, so that this thread's release wakes whoever
        // slept meanwhile.
        while (m_state.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
            syscall(SYS_futex, &m_state, FUTEX_WAIT_PRIVATE, kHeldWithSleepers, nullptr, nullptr,
                    0);
    }

    std::atomic<uint32_t> m_state{kFree};
};

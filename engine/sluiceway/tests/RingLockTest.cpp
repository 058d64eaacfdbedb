// The job ring's lock: one holder at a time, whether its waiters spin or
// have gone to sleep on it.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/sluiceway/KySluicewayRingLock.h"

namespace {

struct LockCase {
    const char* name;
    uint32_t threads;
    uint32_t holdsEach;
    // How long each hold lasts; past the lock's spin, the waiters sleep.
    std::chrono::microseconds hold;
};

// Every thread adds to a plain count under the lock and notes whether it
// found another thread inside.
void Contend(const LockCase& row, uint64_t& count, uint32_t& overlaps) {
    KySluicewayRingLock lock;
    std::atomic<uint32_t> inside{0};
    std::atomic<uint32_t> found{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < row.threads; ++t) {
        threads.emplace_back([&] {
            while (!go.load(std::memory_order_acquire)) sched_yield();
            for (uint32_t i = 0; i < row.holdsEach; ++i) {
                std::lock_guard<KySluicewayRingLock> hold(lock);
                if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
                    found.fetch_add(1, std::memory_order_relaxed);
                ++count;
                if (row.hold.count() > 0) {
                    const auto until = std::chrono::steady_clock::now() + row.hold;
                    while (std::chrono::steady_clock::now() < until) sched_yield();
                }
                inside.fetch_sub(1, std::memory_order_relaxed);
            }
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();
    overlaps = found.load();
}

TEST(RingLock, HoldsOneThreadAtATimeAndLosesNoWaiter) {
    const LockCase cases[] = {
        {"short holds, more threads than most machines' processors", 16, 5000,
         std::chrono::microseconds{0}},
        {"short holds, two threads", 2, 50000, std::chrono::microseconds{0}},
        // Each waiter outlasts its spin and sleeps: a lost wake-up hangs.
        {"holds past the spin", 4, 40, std::chrono::microseconds{300}},
    };
    for (const LockCase& row : cases) {
        SCOPED_TRACE(row.name);
        uint64_t count = 0;
        uint32_t overlaps = 0;
        Contend(row, count, overlaps);
        EXPECT_EQ(count, uint64_t{row.threads} * row.holdsEach);
        EXPECT_EQ(overlaps, 0u);
    }
}

// A thread that gave up spinning while the lock was held gets it once the
// holder lets go, and the holder's release is what wakes it.
TEST(RingLock, AWaiterAsleepOnTheLockGetsItWhenReleased) {
    KySluicewayRingLock lock;
    std::atomic<bool> taken{false};
    lock.lock();
    std::thread waiter([&] {
        lock.lock();
        taken.store(true, std::memory_order_release);
        lock.unlock();
    });
    // Well past the waiter's spin: it sleeps on the lock by now.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds{5};
    while (std::chrono::steady_clock::now() < until) sched_yield();
    EXPECT_FALSE(taken.load(std::memory_order_acquire));
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(taken.load(std::memory_order_acquire));
    // And the lock is free again.
    lock.lock();
    lock.unlock();
}

}  // namespace

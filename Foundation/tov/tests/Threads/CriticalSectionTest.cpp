// The re-entrant lock: depth and owner as seen from several threads, and
// mutual exclusion under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tov/Threads/CriticalSection.h"

namespace {

// Follows one lock through nested locking on this thread and attempts from others, then lets eight
// threads compete for it. Each successful Lock or TryLock needs its own Unlock, and the owner
// falls back to 0 only with the last one. Helper threads are joined before their results are read,
// which is what makes the plain variables they write readable here.
TEST(CriticalSection, CountsDepthAndOwnerAcrossThreads) {
    tov::CriticalSection lock;
    const uint32_t self = tov::GetCurrentThreadID();
    lock.Lock();
    lock.Lock();
    EXPECT_EQ(lock.GetLockCount(), 2);
    EXPECT_EQ(lock.GetOwnerThreadID(), self);
    EXPECT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetLockCount(), 3);

    uint32_t otherId = 0;
    uint32_t ownerSeenByOther = 0;
    bool otherGotIt = true;
    std::thread([&] {
        otherId = tov::GetCurrentThreadID();
        ownerSeenByOther = lock.GetOwnerThreadID();
        // Must fail without blocking: this thread holds the lock at depth 3 and is itself waiting
        // in join.
        otherGotIt = lock.TryLock();
    }).join();
    EXPECT_NE(otherId, self);
    EXPECT_EQ(ownerSeenByOther, self);
    EXPECT_FALSE(otherGotIt);

    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetLockCount(), 1);
    EXPECT_EQ(lock.GetOwnerThreadID(), self);
    lock.Unlock();
    EXPECT_EQ(lock.GetLockCount(), 0);
    EXPECT_EQ(lock.GetOwnerThreadID(), 0u);

    std::thread([&] {
        // Released when the lambda ends, so the lock is free again once join returns.
        tov::ScopedLock held(lock);
        ownerSeenByOther = lock.GetOwnerThreadID();
        otherId = tov::GetCurrentThreadID();
    }).join();
    EXPECT_EQ(ownerSeenByOther, otherId);
    EXPECT_EQ(lock.GetOwnerThreadID(), 0u);
    EXPECT_EQ(lock.GetLockCount(), 0);
}

TEST(CriticalSection, KeepsEightThreadsOutOfEachOther) {
    tov::CriticalSection lock;
    // Plain counters: only the lock keeps their updates whole.
    int64_t total = 0;
    int32_t depthErrors = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Taken twice on purpose: each round must see depth 2, which also exercises
                // re-entry under contention.
                tov::ScopedLock outer(lock);
                tov::ScopedLock inner(lock);
                if (lock.GetLockCount() != 2 ||
                    lock.GetOwnerThreadID() != tov::GetCurrentThreadID()) {
                    // Counted and not asserted on the spot; the lock is held here, so the plain
                    // counter is enough.
                    ++depthErrors;
                }
                ++total;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Eight threads of 20000 rounds make 160000; a lost update would leave less.
    EXPECT_EQ(total, int64_t{kThreads} * kRounds);
    EXPECT_EQ(depthErrors, 0);
    EXPECT_EQ(lock.GetLockCount(), 0);
}

}  // namespace

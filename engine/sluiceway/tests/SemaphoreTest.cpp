// The workers' semaphore: a drain takes back the plain counts of wake-ups
// nobody needs any more, but leaves the kept one, which must still reach
// a waiter.
#include <gtest/gtest.h>

#include <thread>

#include "engine/sluiceway/KySluicewaySemaphore.h"

namespace {

TEST(SemaphoreTest, ADrainLeavesTheKeptCount) {
    KySluicewaySemaphore semaphore(0, 4);
    EXPECT_TRUE(semaphore.Release());
    EXPECT_TRUE(semaphore.ReleaseKept());
    EXPECT_EQ(semaphore.GetCount(), 2u);
    semaphore.Drain();
    EXPECT_EQ(semaphore.GetCount(), 1u);
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_FALSE(semaphore.TryWait());
}

TEST(SemaphoreTest, OneKeptCountAtATimeAndNonePastTheMaximum) {
    KySluicewaySemaphore semaphore(0, 2);
    EXPECT_TRUE(semaphore.ReleaseKept());
    EXPECT_FALSE(semaphore.ReleaseKept());
    EXPECT_TRUE(semaphore.Release());
    EXPECT_FALSE(semaphore.Release()) << "the kept count counts towards the maximum";
    EXPECT_EQ(semaphore.ReleaseMany(3), 0u);
    // The plain count is taken first, so the kept one outlasts a drain.
    EXPECT_TRUE(semaphore.TryWait());
    semaphore.Drain();
    EXPECT_TRUE(semaphore.TryWait());
    EXPECT_EQ(semaphore.GetCount(), 0u);
    KySluicewaySemaphore full(2, 2);
    EXPECT_FALSE(full.ReleaseKept());
}

// A waiter gets the kept count even when a drain comes between the
// release and the waiter's wake-up.
TEST(SemaphoreTest, AWaiterWakesForAKeptCountDrainedBeforeItRuns) {
    KySluicewaySemaphore semaphore(0, 4);
    std::thread waiter([&semaphore] { semaphore.Wait(); });
    ASSERT_TRUE(semaphore.ReleaseKept());
    semaphore.Drain();
    waiter.join();
    EXPECT_EQ(semaphore.GetCount(), 0u);
}

}  // namespace

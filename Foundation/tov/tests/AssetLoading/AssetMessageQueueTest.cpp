// The single-producer single-consumer queue between the two managers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tov/Assets/Loading/AssetMessageQueue.h"

namespace {

// Carries a sequence number; counts its own destruction.
class Numbered : public tov::IMessage {
    TOV_DECLARE_CLASS(Numbered, 0xE0F30010)
public:
    // The counter is borrowed and must outlive every message, so the tests declare it before the
    // queue; null turns counting off.
    Numbered(int number, std::atomic<int>* destroyed) : number(number), m_destroyed(destroyed) {}
    ~Numbered() override {
        if (m_destroyed != nullptr) m_destroyed->fetch_add(1);
    }
    int number;

private:
    std::atomic<int>* m_destroyed;
};
TOV_IMPLEMENT_CLASS(Numbered, tov::IMessage)

int PopNumber(tov::AssetMessageQueue& queue) {
    // The popped message is released when this pointer leaves scope, so each successful call also
    // raises the destroyed count.
    tov::IMessagePtr message;
    // -1 can stand for an empty queue because the tests number their messages from 0 upwards.
    if (!queue.Pop(&message)) return -1;
    return tov::QueryInterfaceAs<Numbered>(message.Get())->number;
}

TEST(AssetMessageQueue, DeliversInPushOrderAndRecyclesThePool) {
    std::atomic<int> destroyed{0};
    tov::AssetMessageQueue queue(4);
    tov::IMessagePtr empty;
    EXPECT_FALSE(queue.Pop(&empty));
    // Many rounds of up to four queued messages never leave the pool.
    int next = 0;
    for (int round = 0; round < 50; ++round) {
        // Runs through 1, 2, 3, 4 and starts again, so the fullest round queues exactly as many
        // messages as the pool of 4 holds.
        const int count = round % 4 + 1;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(queue.Push(tov::IMessagePtr(new Numbered(next + i, &destroyed))));
        }
        for (int i = 0; i < count; ++i) EXPECT_EQ(PopNumber(queue), next + i);
        // One more pop shows the queue is empty, so every round starts with all nodes free again.
        EXPECT_EQ(PopNumber(queue), -1);
        next += count;
    }
    EXPECT_EQ(queue.GetExtraNodeCount(), 0u);
    EXPECT_EQ(destroyed.load(), next);
}

TEST(AssetMessageQueue, ABurstBeyondThePoolAllocatesAndDestructionReleasesTheRest) {
    std::atomic<int> destroyed{0};
    {
        tov::AssetMessageQueue queue(2);
        for (int i = 0; i < 6; ++i) queue.Push(tov::IMessagePtr(new Numbered(i, &destroyed)));
        // Six messages against a pool of two: 6 - 2 = 4 nodes had to be allocated.
        EXPECT_EQ(queue.GetExtraNodeCount(), 4u);
        EXPECT_EQ(PopNumber(queue), 0);
        EXPECT_EQ(PopNumber(queue), 1);
        // Consumed nodes, allocated ones included, are taken again.
        for (int i = 6; i < 8; ++i) queue.Push(tov::IMessagePtr(new Numbered(i, &destroyed)));
        EXPECT_EQ(queue.GetExtraNodeCount(), 4u);
        EXPECT_EQ(destroyed.load(), 2);
    }
    // Messages 0 and 1 died when popped; the queue's destructor released 2 to 7, giving 2 + 6 = 8.
    EXPECT_EQ(destroyed.load(), 8);
}

// Run under the sanitizers (ThreadSanitizer too): the hand-over of nodes and
// message contents between the two threads must show no race.
TEST(AssetMessageQueue, OneProducerAndOneConsumerThreadKeepOrderWithoutLoss) {
    constexpr int kCount = 20000;
    std::atomic<int> destroyed{0};
    tov::AssetMessageQueue queue(16);
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            // Each attempt builds a new message, and a refused one would count as destroyed too,
            // so the final count equals kCount only if no push was refused.
            while (!queue.Push(tov::IMessagePtr(new Numbered(i, &destroyed)))) {
            }
        }
    });
    std::vector<int> received;
    received.reserve(kCount);
    while (static_cast<int>(received.size()) < kCount) {
        const int number = PopNumber(queue);
        if (number < 0) {
            std::this_thread::yield();
            continue;
        }
        received.push_back(number);
    }
    // The producer uses the queue and the counter by reference, so it must end before either goes
    // out of scope.
    producer.join();
    bool inOrder = true;
    // Folded into one flag so that a wrong order gives one failure instead of thousands.
    for (int i = 0; i < kCount; ++i) inOrder = inOrder && received[i] == i;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(destroyed.load(), kCount);
}

}  // namespace

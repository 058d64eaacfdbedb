// Posting from several threads while the main thread delivers: nothing is
// lost or delivered twice, each thread's posts keep their order, and every
// message is released once, on whichever thread lets go last.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "MessageTestSupport.h"

namespace {

using messagetest::Listener;
using messagetest::NoteMessage;
using tov::SmartPointer;

constexpr int kThreads = 4;
constexpr int kPerThread = 3000;

TEST(MessagePosting, ThreadsPostAndSendDelayedWhileTheMainThreadDelivers) {
    SmartPointer<tov::MessageService> service(new tov::MessageService());
    messagetest::Log log;
    SmartPointer<Listener> listener(new Listener("l", &log));
    std::vector<tov::Category> channels;
    for (int t = 0; t < kThreads; ++t) {
        channels.emplace_back(0, 0xFFE, 0x07012000 + t);
        service->Subscribe(listener, &channels.back(), 0, false);
    }
    // Posted tags per thread in arrival order; delayed tags counted apart.
    std::vector<std::vector<int>> posted(kThreads);
    std::multiset<int> all;
    listener->onNote = [&](NoteMessage* message) {
        all.insert(message->tag);
        if (message->tag % 2 == 0) posted[message->tag / kPerThread].push_back(message->tag);
    };

    std::atomic<int> destroyed{0};
    std::atomic<int> finished{0};
    std::vector<std::vector<tov::Category>> unique(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const int tag = t * kPerThread + i;
                // Held here too, so the last release races with the main thread's.
                tov::IMessagePtr message(new NoteMessage(tag, &destroyed));
                if (tag % 2 == 0) {
                    service->Send(message, &channels[t], 0);
                } else {
                    service->SendDelayed(message, -1.0, channels[t]);
                }
                if (i % 500 == 0) {
                    unique[t].push_back(service->GetServiceProcessUniqueCategory(0x07012100));
                }
            }
            ++finished;
        });
    }
    while (finished.load() < kThreads) {
        service->OnTick();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads) thread.join();
    service->OnTick();

    ASSERT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(std::is_sorted(posted[t].begin(), posted[t].end())) << "thread " << t;
        EXPECT_EQ(posted[t].size(), size_t(kPerThread / 2));
    }
    EXPECT_EQ(destroyed.load(), kThreads * kPerThread);

    std::set<uint32_t> netIds;
    for (const auto& categories : unique) {
        for (const tov::Category& category : categories) netIds.insert(category.GetNetID());
    }
    EXPECT_EQ(netIds.size(), size_t(kThreads * (kPerThread / 500)));
    EXPECT_EQ(*netIds.rbegin(), netIds.size());
}

}  // namespace

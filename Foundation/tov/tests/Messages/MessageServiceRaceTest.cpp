// Handlers of delayed messages against threads that send: a handler may wait
// for such a thread without the service holding it up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MessageTestSupport.h"

namespace {

using messagetest::Listener;
using messagetest::NoteMessage;

TEST(MessageServiceRace, ADelayedHandlerMayWaitForAThreadThatSends) {
    messagetest::ManualTime time;
    tov::SmartPointer<tov::MessageService> service(new tov::MessageService());
    messagetest::Log log;
    tov::SmartPointer<Listener> listener(new Listener("l", &log));
    const tov::Category channel(0, 0xFFE, 0x07012200);
    service->Subscribe(listener, &channel, 0, false);

    std::thread sender;
    std::atomic<bool> sent{false};
    bool sentWhileHandling = false;
    listener->onNote = [&](NoteMessage* message) {
        if (message->tag != 1) return;
        sender = std::thread([&] {
            service->SendDelayed(new NoteMessage(2), 0.0, channel);
            service->Send(new NoteMessage(3), &channel, 0);
            sent.store(true);
        });
        // Bounded only so that a regression fails instead of hanging: the
        // sender must get through while this handler still runs.
        for (int i = 0; i < 10000 && !sent.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sentWhileHandling = sent.load();
    };
    service->SendDelayed(new NoteMessage(1), 0.0, channel);
    service->OnTick();
    sender.join();

    EXPECT_TRUE(sentWhileHandling);
    // The time stands still, so the thread's message is already due and
    // comes in the same pass, before what was posted.
    EXPECT_EQ(log, (messagetest::Log{"l:1", "l:2", "l:3"}));
    EXPECT_EQ(service->GetDelayedCount(), 0u);
}

}  // namespace

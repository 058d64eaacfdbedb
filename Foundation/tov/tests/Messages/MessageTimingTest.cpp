// Message timing frame by frame, with the message service run by a service
// manager whose time the test steps: 0.25 s per frame.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "MessageTestSupport.h"

namespace {

using messagetest::Listener;
using messagetest::NoteMessage;
using tov::SmartPointer;

// Checks in which frame, and in what order, the message service delivers posted and delayed
// messages. Two ScriptService instances send from inside the manager's frame, one ticking before
// the message service and one after it. The listener's callback notes the current frame and the
// message's tag, and Play returns these pairs for comparison. The frame length of 0.25 is exact in
// binary, so due times fall on frame times without rounding.
constexpr double kFrameSeconds = 0.25;
const tov::Category kChannel(0, 0xFFE, 0x07011003);

// Runs the actions scripted for the current frame in its tick.
class ScriptService : public tov::ISystemService {
    TOV_DECLARE_CLASS(ScriptService, 0xE0F20030)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override {
        ++ticks;
        if (onTick) onTick();
        // Staying pending keeps the manager ticking this service; a tick that answers
        // kStepComplete would be its last.
        return tov::kStepPending;
    }
    int ticks = 0;
    std::function<void()> onTick;
};
TOV_IMPLEMENT_CLASS(ScriptService, tov::ISystemService)

// (frame, tag): frames count from the first frame in which every service ticks.
using Deliveries = std::vector<std::pair<int, int>>;

class MessageTiming : public testing::Test {
protected:
    enum Poster { kBeforeService, kAfterService };
    enum Kind { kPost, kDelay };
    struct Step {
        int frame;
        Poster poster;
        Kind kind;
        int tag;
        double delay;
    };

    void SetUp() override {
        ASSERT_EQ(manager->RegisterSystemServiceDefault(tov::MessageService::kClassID, service), 2);
        // Higher priorities tick first. The message service has 6000, so 7000 puts early before it
        // in a frame and 2000 puts late after it.
        manager->RegisterSystemService(0xE0F20031, early, 7000);
        manager->RegisterSystemService(0xE0F20032, late, 2000);
        listener->onNote = [this](NoteMessage* message) {
            deliveries.emplace_back(frame, message->tag);
        };
        while (late->ticks == 0 && frame < 10) RunFrame();
        // The loop above gives up after 10 frames, so a service that never starts ticking fails
        // here and does not hang the test.
        ASSERT_GT(late->ticks, 0);
        ASSERT_GT(early->ticks, 0);
        service->Subscribe(listener, &kChannel, 0, false);
        frame = 0;
    }

    void RunFrame() {
        // Time follows ticksRun, which is never reset, while frame starts again at 0 for each
        // case. The clock therefore never runs backwards between cases: run 0 reads 100.0, run 4
        // reads 101.0.
        messagetest::ManualTime::Set(100.0 + kFrameSeconds * ticksRun);
        ++ticksRun;
        manager->RunOnce();
        ++frame;
    }

    // Runs the steps in their frames and a few frames more.
    Deliveries Play(const std::vector<Step>& steps) {
        // The closure refers to the caller's steps and does not copy them, so it is valid only
        // during the Play call that installed it. The next call replaces both closures before its
        // first frame.
        auto act = [this, &steps](Poster poster) {
            for (const Step& step : steps) {
                if (step.frame != frame || step.poster != poster) continue;
                if (step.kind == kPost) {
                    service->Send(new NoteMessage(step.tag), &kChannel, 0);
                } else {
                    service->SendDelayed(new NoteMessage(step.tag), step.delay, kChannel);
                }
            }
        };
        early->onTick = [act] { act(kBeforeService); };
        late->onTick = [act] { act(kAfterService); };
        // Covers frames 0 to 7. The latest delivery expected below is in frame 4, so no message is
        // left over for the next case.
        for (int i = 0; i < 8; ++i) RunFrame();
        return deliveries;
    }

    // Declared first, so the manual clock is in place before the manager and services are built
    // and goes away after them.
    messagetest::ManualTime time;
    messagetest::Log log;
    SmartPointer<messagetest::FrameManager> manager{new messagetest::FrameManager()};
    SmartPointer<tov::MessageService> service{new tov::MessageService()};
    SmartPointer<ScriptService> early{new ScriptService()};
    SmartPointer<ScriptService> late{new ScriptService()};
    SmartPointer<Listener> listener{new Listener("listener", &log)};
    Deliveries deliveries;
    int frame = 0;
    int ticksRun = 0;
};

TEST_F(MessageTiming, RegisteredWithItsOwnPriorityAndTicking) {
    EXPECT_EQ(manager->GetSystemServiceAs<tov::MessageService>(), service.Get());
    EXPECT_EQ(manager->FindServiceRecord(tov::MessageService::kClassID)->priority, 6000);
    EXPECT_EQ(manager->GetSystemServiceState(tov::MessageService::kClassID), tov::kServiceTicking);
}

TEST_F(MessageTiming, FrameByFrame) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Deliveries expected;
    };
    // A delay of 0.5 s is two frames: sent in frame 1, it arrives in frame 3. In the due-time
    // case, tag 1 leaves in frame 0 with 1.0 s and arrives in frame 4, while tag 2 leaves in frame
    // 1 with 0.25 s and overtakes it in frame 2.
    const Case cases[] = {
        {"posted in frame n, delivered in frame n+1",
         {{0, kAfterService, kPost, 1, 0},
          {0, kAfterService, kPost, 2, 0},
          {2, kAfterService, kPost, 3, 0}},
         {{1, 1}, {1, 2}, {3, 3}}},
        {"a poster that runs before the service in its frame is delivered in that frame",
         {{0, kBeforeService, kPost, 1, 0}},
         {{0, 1}}},
        {"a due delayed message comes before the posted ones of the tick",
         {{0, kAfterService, kPost, 1, 0}, {0, kAfterService, kDelay, 2, 0.0}},
         {{1, 2}, {1, 1}}},
        {"of two with the same due time the newest comes first",
         {{0, kAfterService, kDelay, 1, 0.5}, {0, kAfterService, kDelay, 2, 0.5}},
         {{2, 2}, {2, 1}}},
        {"due time decides, not the order of sending",
         {{0, kAfterService, kDelay, 1, 1.0}, {1, kAfterService, kDelay, 2, 0.25}},
         {{2, 2}, {4, 1}}},
        {"a delay is counted from the master time of the sending frame",
         {{1, kBeforeService, kDelay, 1, 0.5}},
         {{3, 1}}},
    };
    for (const Case& c : cases) {
        deliveries.clear();
        frame = 0;
        EXPECT_EQ(Play(c.steps), c.expected) << c.name;
    }
}

}  // namespace

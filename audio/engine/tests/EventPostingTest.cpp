// Posting events: the playing id, what a refused post gives back, and the
// posted actions scheduled in the event's order on the audio thread.
#include <gtest/gtest.h>

#include "PendingTestSupport.h"
#include "audio/engine/core/EventPosting.h"
#include "audio/engine/core/ExternalSources.h"

namespace {

class EventPostingTest : public PendingEventsTest {
protected:
    void SetUp() override {
        PendingEventsTest::SetUp();
        AuInstallPostEventHandler();
    }
    AuPlayingID Post(AuUniqueID event, uint32_t sourceCount = 0) {
        AuExternalSourceInfo sources[2];
        sources[0].fileName = L"voice_a.wem";
        sources[1].externalSrcCookie = 9;
        return AU::SoundEngine::PostEvent(event, 5, AU_EndOfEvent, &CountEnd, &endCount,
                                          sourceCount, sources);
    }
};

TEST_F(EventPostingTest, PostedActionsAreScheduledInTheEventsOrder) {
    Event(1000, {Action("second", 256), Action("now", 0), Action("third", 256)});
    pending.SetBufferTick(3);
    AuPlayingID id = Post(1000);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(g_pPlayingMgr->IsPlayingIDActive(id));
    RunCommands();
    const std::string tail = " object 5 playing " + std::to_string(id);
    EXPECT_EQ(PendingRunLog(), (Log{"now tick 3 offset 0" + tail}));
    EXPECT_EQ(endCount, 0);
    Advance(1);
    EXPECT_EQ(PendingRunLog(), (Log{"now tick 3 offset 0" + tail, "second tick 4 offset 0" + tail,
                                    "third tick 4 offset 0" + tail}));
    // Nothing started plays: the playing id ends once its actions are done.
    EXPECT_EQ(endCount, 1);
    EXPECT_FALSE(g_pPlayingMgr->IsPlayingIDActive(id));
}

TEST_F(EventPostingTest, AnEventWithoutActionsEndsOnce) {
    Event(1001, {});
    AuPlayingID id = Post(1001, 2);
    ASSERT_NE(id, 0u);
    RunCommands();
    Advance(3);
    EXPECT_EQ(endCount, 1);
}

TEST_F(EventPostingTest, ARefusedPostLeavesNothingBehind) {
    CAuEvent* event = Event(1002, {Action("a", 0)});
    const uint32_t before = UsedBytes();
    EXPECT_EQ(Post(4242, 2), 0u);  // in no loaded bank
    EXPECT_EQ(UsedBytes(), before);

    // The queue is full and no audio thread will make room.
    AuPlayingID last = 0;
    for (int i = 0; i < 1000; ++i) {
        AuPlayingID id = Post(1002);
        if (id == 0) break;
        last = id;
    }
    ASSERT_NE(last, 0u);
    const uint32_t queued = g_pPlayingMgr->Count();
    const uint32_t references = event->RefCount();
    const uint32_t full = UsedBytes();
    EXPECT_EQ(Post(1002, 2), 0u);
    EXPECT_EQ(g_pPlayingMgr->Count(), queued);
    EXPECT_EQ(event->RefCount(), references);
    EXPECT_EQ(UsedBytes(), full);
    EXPECT_EQ(endCount, 0);

    // The posts that made it hold their event until the queue lets them go.
    audio.Term();
    EXPECT_EQ(event->RefCount(), 1u);
}

TEST_F(EventPostingTest, PostsDrainedAtTermGiveBackTheirEventAndSources) {
    CAuEvent* event = Event(1003, {Action("a", 0)});
    ASSERT_NE(Post(1003, 2), 0u);
    EXPECT_EQ(event->RefCount(), 2u);
    audio.Term();
    EXPECT_EQ(event->RefCount(), 1u);
    EXPECT_TRUE(PendingRunLog().empty());
    ASSERT_EQ(pending.Init(), AU_Success);
    g_pPendingActions = &pending;
}

}  // namespace

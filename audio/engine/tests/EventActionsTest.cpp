// Acting on everything one event started (commands 33 and 37): the play
// actions' targets stop, pause, resume or seek, with what is still pending
// for them; the event's other actions have their own records dropped,
// paused or resumed; unknown events queue nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PendingTestSupport.h"
#include "audio/engine/core/EngineActionHost.h"
#include "audio/engine/core/EventActions.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/StopCommands.h"

namespace {

// A node that logs the actions reaching it: "<id> <kind> <object> <details>".
class EventActionTarget : public TestActor {
public:
    EventActionTarget(AuUniqueID id, std::vector<std::string>& log)
        : TestActor(id, AuNodeActorMixer), m_log(log) {}
    AURESULT ExecuteAction(AuActionRecord& record) override {
        static const char* const kKinds[] = {"stop", "pause", "resume", "break", "seek"};
        std::string line = std::to_string(ID()) + " " + kKinds[record.kind] + " " +
                           (record.gameObject == kAll ? "all" : std::to_string(record.gameObject));
        if (record.kind == AuActionSeek) {
            line += std::string(record.seekRelative ? " fraction " : " ms ") +
                    std::to_string(record.seekValue) + (record.snapToMarker ? " snap" : "");
        } else {
            line += " fade " + std::to_string(record.transitionTime) + " curve " +
                    std::to_string(record.transitionCurve);
        }
        if (record.playingID != 0) line += " playing " + std::to_string(record.playingID);
        m_log.push_back(line);
        return AU_Success;
    }

private:
    std::vector<std::string>& m_log;
};

class EventActionsTest : public PendingEventsTest {
protected:
    void SetUp() override {
        PendingEventsTest::SetUp();
        AuInstallEventActionHandlers();
        AuInstallStopCommandHandlers();
        // Node 2 plays below node 1, the target of the event's play action.
        target = Make<EventActionTarget>(1, nodeLog);
        Actor(2);
        ASSERT_EQ(target->AddChild(2), AU_Success);
        play = Action("play", 0, 1, kPlayWord);
        stop = Action("delayed stop", 512, 9, kStopWord);
        event = Event(300, {play, stop});
    }
    // What waits, as "<list> <action name> <object>" lines.
    std::vector<std::string> Waiting() const {
        std::vector<std::string> lines;
        auto add = [&](const char* list, const CAuPendingActionList& from) {
            for (auto* node = from.First(); node != nullptr; node = node->next) {
                lines.push_back(std::string(list) + " " + std::to_string(node->record->TargetID()) +
                                " " + std::to_string(node->record->gameObject));
            }
        };
        add("pending", pending.Pending());
        add("paused", pending.Paused());
        return lines;
    }

    std::vector<std::string> nodeLog;
    EventActionTarget* target = nullptr;
    LoggedAction* play = nullptr;
    LoggedAction* stop = nullptr;
    CAuEvent* event = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(EventActionsTest, AStopReachesThePlayTargetsAndDropsWhatWaitsForThem) {
    // A delayed play below the target for each object, and the event's own
    // delayed stop, which has records of its own.
    Schedule(Action("below, 5", 1024, 2), 5);
    Schedule(Action("below, 6", 1024, 2), 6);
    Schedule(stop, 6);
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent(300, AuActionOnEventType_Stop, 5, 40,
                                                    AuCurveInterpolation_Sine),
              AU_Success);
    EXPECT_TRUE(nodeLog.empty()) << "nothing runs before the batch ends";
    RunCommands();
    EXPECT_EQ(nodeLog,
              (Lines{"1 stop 5 fade 40 curve " + std::to_string(AuCurveInterpolation_Sine)}));
    // Object 6's play below the target stays; the event's stop goes for every object.
    EXPECT_EQ(Waiting(), (Lines{"pending 2 6"}));
}

TEST_F(EventActionsTest, PauseAndResumeTakeEveryKindAlongAndBringItBack) {
    Schedule(Action("resume below", 1024, 2, kResumeWord), 5);
    Schedule(stop, 5);
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent("Unknown", AuActionOnEventType_Pause), AU_Fail);
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent(300, AuActionOnEventType_Pause), AU_Success);
    RunCommands();
    EXPECT_EQ(Waiting(), (Lines{"paused 2 5", "paused 9 5"}));
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent(300, AuActionOnEventType_Resume), AU_Success);
    RunCommands();
    // Back by launch tick, keeping the delays they had left.
    EXPECT_EQ(Waiting(), (Lines{"pending 9 5", "pending 2 5"}));
    EXPECT_EQ(nodeLog, (Lines{"1 pause all fade 0 curve 4", "1 resume all fade 0 curve 4"}));
}

TEST_F(EventActionsTest, AnObjectTheRegistryDoesNotKnowChangesNothing) {
    Schedule(stop, 5);
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent(300, AuActionOnEventType_Stop, 77), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(300, 77, 1500), AU_Success);
    RunCommands();
    EXPECT_TRUE(nodeLog.empty());
    EXPECT_EQ(Waiting(), (Lines{"pending 9 5"}));
}

TEST_F(EventActionsTest, SeeksReachOnlyThePlayTargetsInMillisecondsOrAsAFraction) {
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(300, 5, 1500), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(300, kAll, 0.25f, true), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(L"Unknown", 5, 0.5f), AU_Fail);
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(static_cast<const char*>(nullptr), 5, 10), AU_Fail);
    RunCommands();
    EXPECT_EQ(nodeLog, (Lines{"1 seek 5 ms " + std::to_string(1500.0f),
                              "1 seek all fraction " + std::to_string(0.25f) + " snap"}));
}

TEST_F(EventActionsTest, MessagesNeverRunGiveTheirEventsBack) {
    const uint32_t before = event->RefCount();
    ASSERT_EQ(AU::SoundEngine::ExecuteActionOnEvent(300, AuActionOnEventType_Stop), AU_Success);
    ASSERT_EQ(AU::SoundEngine::SeekOnEvent(300, 5, 10), AU_Success);
    EXPECT_EQ(event->RefCount(), before + 2);
    audio.Term();
    EXPECT_EQ(event->RefCount(), before);
    EXPECT_TRUE(nodeLog.empty());
}

TEST_F(EventActionsTest, StopAllAndStopPlayingIdReachTheMasterBusAndWhatWaits) {
    auto* master = Make<EventActionTarget>(20, nodeLog);
    AuSetMasterBus(master);
    AuSetActionHost(&AuEngineActionHost());
    Schedule(Action("of 5", 1024, 2), 5, Register(31));
    Schedule(Action("of 6", 1024, 2), 6, Register(32));
    Schedule(Action("also 6", 1024, 2), 6, Register(33));
    // The posts' own uses end; the records keep the playing ids alive.
    for (AuPlayingID id : {31u, 32u, 33u}) g_pPlayingMgr->DecrementPendingCount(id);
    // An object the registry does not know stops nothing.
    AU::SoundEngine::StopAll(77);
    AU::SoundEngine::StopAll(5);
    RunCommands();
    EXPECT_EQ(nodeLog, (Lines{"20 stop 5 fade 0 curve 4"}));
    EXPECT_EQ(Waiting(), (Lines{"pending 2 6", "pending 2 6"}));

    AU::SoundEngine::StopPlayingID(32, 25, AuCurveInterpolation_Sine);
    RunCommands();
    EXPECT_EQ(nodeLog.back(), "20 stop all fade 25 curve " +
                                  std::to_string(AuCurveInterpolation_Sine) + " playing 32");
    EXPECT_EQ(Waiting(), (Lines{"pending 2 6"}));
    // Every object: the stop-all closes its batch itself.
    AU::SoundEngine::StopAll();
    ASSERT_EQ(audio.ProcessCommands(), AU_Success);
    EXPECT_EQ(nodeLog.back(), "20 stop all fade 0 curve 4");
    EXPECT_TRUE(Waiting().empty());
    EXPECT_EQ(endCount, 3) << "every playing id ended once its records went";
    AuSetActionHost(nullptr);
    AuSetMasterBus(nullptr);
}

}  // namespace

// Actions that log when and where they run, and a fixture with the pending
// lists, the playing manager and the node services around them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/objects/Action.h"

// One line per run: "<name> tick <t> offset <o> object <g> playing <p>".
inline std::vector<std::string>& PendingRunLog() {
    static std::vector<std::string> log;
    return log;
}

class LoggedAction : public CAuAction {
public:
    LoggedAction(uint32_t typeWord, AuUniqueID id, AuUniqueID target, int32_t delaySamples,
                 const char* name)
        : CAuAction(typeWord, id), m_name(name) {
        SetTarget(target);
        if (delaySamples != 0) EnsureRandomizer()->delay = delaySamples;
    }
    AURESULT Execute(const AuActionContext& context) override {
        uint32_t tick = g_pPendingActions != nullptr ? g_pPendingActions->BufferTick() : 0;
        PendingRunLog().push_back(m_name + " tick " + std::to_string(tick) + " offset " +
                                  std::to_string(context.sampleOffset) + " object " +
                                  std::to_string(context.gameObject) + " playing " +
                                  std::to_string(context.playingID));
        return AU_Success;
    }

protected:
    AURESULT SetActionParams(AuItemCursor&) override { return AU_Success; }

private:
    std::string m_name;
};

// Type words of the kinds the lists tell apart.
constexpr uint32_t kPlayWord = 0x4011;
constexpr uint32_t kStopWord = 0x1011;
constexpr uint32_t kResumeWord = 0x3011;
constexpr uint32_t kDuckingWord = 0x050100;

using Log = std::vector<std::string>;

class PendingActionsTest : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        PendingRunLog().clear();
        g_pPlayingMgr = AuNew<CAuPlayingMgr>(g_DefaultPoolId, nullptr);
        ASSERT_EQ(pending.Init(), AU_Success);
        g_pPendingActions = &pending;
    }
    void TearDown() override {
        pending.Term();
        g_pPendingActions = nullptr;
        AuDelete(g_DefaultPoolId, g_pPlayingMgr);
        g_pPlayingMgr = nullptr;
        NodeServicesTest::TearDown();
    }

    LoggedAction* Action(const char* name, int32_t delay, AuUniqueID target = 0,
                         uint32_t typeWord = kPlayWord) {
        return Make<LoggedAction>(typeWord, nextActionId++, target, delay, name);
    }
    AuPendingAction* Schedule(LoggedAction* action, AuGameObjectID object = 5,
                              AuPlayingID playingId = 0) {
        AuPendingAction* record =
            AuPendingAction::Create(action, object, playingId, nullptr, nullptr);
        pending.ScheduleAction(record);
        return record;
    }
    // Renders `buffers` buffers: each runs the actions then due.
    void Advance(uint32_t buffers) {
        for (uint32_t i = 0; i < buffers; ++i) {
            pending.SetBufferTick(pending.BufferTick() + 1);
            pending.RunDueActions();
        }
    }
    // A playing id with an end-of-event callback counted in `endCount`.
    AuPlayingID Register(AuPlayingID playingId) {
        AuPostingData posting;
        posting.gameObject = 5;
        posting.playingId = playingId;
        EXPECT_EQ(g_pPlayingMgr->AddPlayingID(posting, &CountEnd, &endCount, AU_EndOfEvent, 77),
                  AU_Success);
        return playingId;
    }
    static void CountEnd(AuCallbackType, AuCallbackInfo* info) {
        ++*static_cast<int*>(info->cookie);
    }

    CAuPendingActions pending;
    AuUniqueID nextActionId = 5000;
    int endCount = 0;
};

// Pending actions with an audio manager of the test's own, whose command
// queue the test runs as the audio pass would, and events held as a bank
// would hold them.
class PendingEventsTest : public PendingActionsTest {
protected:
    void SetUp() override {
        PendingActionsTest::SetUp();
        ASSERT_EQ(audio.Init(2 * CAuCommandQueue::kChunkSize), AU_Success);
        g_pAudioMgr = &audio;
        // The fixture's lists stand in for the manager's own.
        g_pPendingActions = &pending;
    }
    void TearDown() override {
        audio.Term();
        g_pAudioMgr = nullptr;
        for (CAuEvent* event : events) event->Release();
        PendingActionsTest::TearDown();
    }
    CAuEvent* Event(AuUniqueID id, std::vector<LoggedAction*> actions) {
        auto* event = AuNew<CAuEvent>(g_DefaultPoolId, id);
        event->AddRef();
        std::vector<uint32_t> body{id, static_cast<uint32_t>(actions.size())};
        for (LoggedAction* action : actions) body.push_back(action->ID());
        EXPECT_EQ(event->ReadEvent(reinterpret_cast<const uint8_t*>(body.data()),
                                   static_cast<uint32_t>(body.size() * 4)),
                  AU_Success);
        events.push_back(event);
        return event;
    }
    // Ends the batch and runs it as the audio pass would.
    void RunCommands() {
        ASSERT_EQ(audio.RenderAudio(), AU_Success);
        ASSERT_EQ(audio.ProcessCommands(), AU_Success);
    }

    CAuAudioMgr audio;
    std::vector<CAuEvent*> events;
};

// Playback instances, their sorted limit lists, the upper engine's admission
// and notifications, and sounds.
#include <gtest/gtest.h>

#include <vector>

#include "NodeFakes.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/Listener.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/InstanceList.h"
#include "audio/engine/objects/PlaybackInstance.h"
#include "audio/engine/objects/Sound.h"
#include "tools/bankgen/NodeBlocks.h"

namespace {

struct Command {
    CAuPlaybackInstance* instance;
    AuVoiceCommand command;
};

// Takes the place of the voice side: commands are logged in the order they are queued and no voice
// acts on them. A test therefore has to report voice progress and voice ends itself.
class RecordingCommands final : public IAuVoiceCommands {
public:
    void QueueVoiceCommand(CAuPlaybackInstance* instance, AuVoiceCommand command) override {
        commands.push_back({instance, command});
    }
    void AdvanceFrameStamp() override { ++frameStamps; }
    // Filters the log for one instance and keeps its order, so a test can compare a whole sequence
    // or just the last command. The stored pointers are compared and not followed.
    std::vector<AuVoiceCommand> Of(const CAuPlaybackInstance* instance) const {
        std::vector<AuVoiceCommand> out;
        for (const Command& each : commands) {
            if (each.instance == instance) out.push_back(each.command);
        }
        return out;
    }
    std::vector<Command> commands;
    int frameStamps = 0;
};

// Notes the kind of each list that registers or leaves, which lets a test count how often a list
// reports itself.
class CountingRegistry final : public IAuLimiterRegistry {
public:
    void AddLimiter(CAuInstanceList*, AuInstanceListKind kind) override { added.push_back(kind); }
    void RemoveLimiter(CAuInstanceList*, AuInstanceListKind kind) override {
        removed.push_back(kind);
    }
    std::vector<AuInstanceListKind> added;
    std::vector<AuInstanceListKind> removed;
};

// A sound whose virtual-voice behaviour and positioning a test sets.
class TestSound : public CAuSound {
public:
    using CAuSound::CAuSound;
    void SetVirtualBehaviour(uint16_t behaviour) { m_virtualBehaviour = behaviour; }
    using CAuActorNode::EnsurePositioning;
};

// Knows one attenuation, id 900, with a distance curve that ends at 100. Any other id is reported
// as not found and leaves the caller's summary as it was.
class OneAttenuation final : public IAuAttenuations {
public:
    bool GetSummary(AuUniqueID id, AuAttenuationSummary& summary) override {
        if (id != kId) return false;
        summary = AuAttenuationSummary{};
        summary.hasDistanceCurve = true;
        summary.maxDistance = 100.0f;
        return true;
    }
    static constexpr AuUniqueID kId = 900;
};

// Sets both values alike, as if no distance offset had lowered the effective priority below its
// base.
AuInstanceCreateInfo WithPriority(float priority) {
    AuInstanceCreateInfo info;
    info.priority.priority = priority;
    info.priority.basePriority = priority;
    return info;
}

}  // namespace

//===-- limit lists --------------------------------------------------------===//

class InstanceLists : public DefaultPoolTest {
protected:
    // The sequence numbers restart for each test, so the order in which equal priorities rank does
    // not depend on tests that ran before.
    void SetUp() override {
        DefaultPoolTest::SetUp();
        AuResetInstanceSequence();
        g_pVoiceCommands = &commands;
    }
    // The instances come from the default pool, so they are deleted before the base fixture is
    // torn down. The command sink stays hooked up until they are gone.
    void TearDown() override {
        for (CAuPlaybackInstance* each : instances) AuDelete(g_DefaultPoolId, each);
        instances.clear();
        g_pVoiceCommands = nullptr;
        DefaultPoolTest::TearDown();
    }
    // Builds a bare instance with no node or game object and without calling Init. It is therefore
    // in no list until a test inserts it.
    CAuPlaybackInstance* Make(float priority) {
        instances.push_back(AuNew<CAuPlaybackInstance>(g_DefaultPoolId, WithPriority(priority)));
        return instances.back();
    }
    RecordingCommands commands;
    std::vector<CAuPlaybackInstance*> instances;
};

// The list runs from the highest priority down and Enforce stops what lies beyond the limit of 2.
// With oldestFirst the order is 80, first 50, second 50, so the second goes; without it the newer
// 50 ranks ahead and the first goes.
TEST_F(InstanceLists, TheTieOrderDecidesWhichEqualPriorityIsStopped) {
    struct Row {
        bool oldestFirst;
        int stopped;  // index of the instance of priority 50 that goes
    };
    for (const Row row : {Row{true, 1}, Row{false, 0}}) {
        SCOPED_TRACE(row.oldestFirst);
        CAuInstanceList list;
        list.limit = 2;
        list.oldestFirst = row.oldestFirst;
        CAuPlaybackInstance* made[3] = {Make(50), Make(50), Make(80)};
        for (CAuPlaybackInstance* each : made)
            ASSERT_EQ(list.Insert(each, AuInstanceListGlobal), AU_Success);
        EXPECT_EQ(list.At(0), made[2]);
        // Inserting alone stops nothing, so the list may hold more than its limit until this call.
        // The argument comes back as the LimitReason of the stopped instance.
        list.Enforce(1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(made[i]->IsKilled(), i == row.stopped) << i;
        EXPECT_EQ(made[row.stopped]->LimitReason(), 1u);
        // The instances outlive the list, which is local to this round, so each is taken out
        // before the list goes away.
        for (CAuPlaybackInstance* each : made) list.Remove(each, AuInstanceListGlobal);
        EXPECT_EQ(list.Length(), 0u);
    }
}

TEST_F(InstanceLists, AKilledInstanceNeitherCountsNorIsStoppedAgain) {
    CAuInstanceList list;
    list.limit = 2;
    CAuPlaybackInstance* made[4] = {Make(90), Make(80), Make(70), Make(60)};
    for (CAuPlaybackInstance* each : made)
        ASSERT_EQ(list.Insert(each, AuInstanceListNode), AU_Success);
    // With the 80 already killed, the live ones are 90, 70 and 60. The limit of 2 keeps 90 and 70
    // and stops 60; counting the dead entry would have cost the 70 its place as well.
    made[1]->KillForLimit(0);
    // Drops what the kill by hand queued, so the size check below sees the commands of Enforce
    // alone.
    commands.commands.clear();
    list.Enforce(0);
    EXPECT_FALSE(made[0]->IsKilled());
    EXPECT_FALSE(made[2]->IsKilled());
    EXPECT_TRUE(made[3]->IsKilled());
    // Only the newly killed one is told to stop.
    ASSERT_EQ(commands.commands.size(), 1u);
    EXPECT_EQ(commands.commands[0].instance, made[3]);
}

TEST_F(InstanceLists, RaisingAPriorityMovesTheEntryAheadOfLowerOnes) {
    CountingRegistry registry;
    g_pLimiterRegistry = &registry;
    CAuInstanceList list;
    CAuPlaybackInstance* low = Make(10);
    ASSERT_EQ(list.Insert(low, AuInstanceListNode), AU_Success);
    for (float p : {50.0f, 40.0f, 30.0f})
        ASSERT_EQ(list.Insert(Make(p), AuInstanceListNode), AU_Success);
    ASSERT_EQ(list.At(3), low);
    // SetPriority changes the value in the instance, but this list is not told. Until Reorder
    // runs, the entry sits at index 3 with priority 90 and the list is out of order.
    low->SetPriority(90.0f);  // not in a node list of its own: moved here by hand
    list.Reorder(low, 90.0f);
    EXPECT_EQ(list.Length(), 4u);
    EXPECT_EQ(list.At(0), low);
    EXPECT_EQ(list.IndexOf(low), 0u);
    // Moving one entry must leave the others sorted: 90, 50, 40, 30.
    for (uint32_t i = 1; i < list.Length(); ++i) {
        EXPECT_GE(list.At(i - 1)->Priority(), list.At(i)->Priority());
    }
    // Only the first insertion and the last removal reach the registry.
    for (uint32_t i = list.Length(); i-- > 0;) list.Remove(list.At(i), AuInstanceListNode);
    // Four insertions and four removals give one report each way. The removal loop above runs from
    // the end, so the indices still to be visited stay valid.
    EXPECT_EQ(registry.added, std::vector<AuInstanceListKind>{AuInstanceListNode});
    EXPECT_EQ(registry.removed, std::vector<AuInstanceListKind>{AuInstanceListNode});
    // The registry is a local object, so the global pointer is cleared before it goes out of
    // scope.
    g_pLimiterRegistry = nullptr;
}

//===-- instances ----------------------------------------------------------===//

class PlaybackInstances : public NodeServicesTest {
protected:
    void SetUp() override {
        NodeServicesTest::SetUp();
        AuResetInstanceSequence();
        g_pVoiceCommands = &commands;
        sound = Make<TestSound>(AuUniqueID{10});
        sound->SetVirtualBehaviour(1);
    }
    // Instances hold references to the sound and the game object, so they are deleted while the
    // node services still exist.
    void TearDown() override {
        for (CAuPlaybackInstance* each : instances) AuDelete(g_DefaultPoolId, each);
        instances.clear();
        g_pVoiceCommands = nullptr;
        NodeServicesTest::TearDown();
    }
    // Starts an instance on the shared sound and object 5. Passing false leaves the voice not yet
    // playing, a state in which pause and stop take effect without fades.
    CAuPlaybackInstance* Start(bool voiceStarted = true) {
        AuInstanceCreateInfo info = WithPriority(50.0f);
        info.node = sound;
        info.gameObject = g_pRegistryMgr->GetObjAndAddref(5);
        CAuPlaybackInstance* instance = AuNew<CAuPlaybackInstance>(g_DefaultPoolId, info);
        // GetObjAndAddref gave this function a reference of its own. It can be dropped once the
        // instance is constructed, because the instance holds another.
        info.gameObject->Release();
        instances.push_back(instance);
        EXPECT_EQ(instance->Init(), AU_Success);
        if (voiceStarted) instance->SetVoiceProgress(CAuPlaybackInstance::kVoicePlaying);
        return instance;
    }
    RecordingCommands commands;
    TestSound* sound = nullptr;
    std::vector<CAuPlaybackInstance*> instances;
};

TEST_F(PlaybackInstances, APositiveVolumeIsHeldAtZeroBeforeTheFadesScaleIt) {
    sound->SetVolumeAndRange(6.0f, 0.0f, 0.0f);
    CAuPlaybackInstance* instance = Start();
    EXPECT_FLOAT_EQ(instance->GetEffectiveParams().volume, 0.0f);
    // The instance must keep the unclamped sum: 6 - 9 = -3. Had it stored the clamped 0, the same
    // step would have brought it to -9.
    sound->SetVolumeAndRange(-3.0f, 0.0f, 0.0f);  // the instance hears the -9 dB step
    EXPECT_NEAR(instance->GetEffectiveParams().volume, -3.0f, 1e-4);
    instance->StopSilent();
    EXPECT_FLOAT_EQ(instance->EffectiveVolume(), CAuPlaybackInstance::kSilence);
}

TEST_F(PlaybackInstances, AStopFadeRunsItsFramesThenStops) {
    CAuPlaybackInstance* instance = Start();
    instance->StopWithFade(20, AuCurveInterpolation_Linear, false);  // 4 frames of 5 ms
    EXPECT_NE(instance->LifeB() & CAuPlaybackInstance::kStopRequested, 0);
    // A second stop asks for longer: the fade already running keeps its end.
    Step(1);
    // One of the four frames has run. If this call restarted the fade, 100 ms would need 20 more
    // frames and the stop expected after three would not come.
    instance->StopWithFade(100, AuCurveInterpolation_Linear, false);
    Step(2);
    EXPECT_EQ(instance->LifeA() & CAuPlaybackInstance::kStopped, 0);
    EXPECT_GT(instance->PlayStopRatio(), 0.0f);
    // The fourth frame brings the fade to 20 ms, its end. That sets the stopped bit, drops the
    // fade and leaves the ratio at 0.
    Step(1);
    EXPECT_NE(instance->LifeA() & CAuPlaybackInstance::kStopped, 0);
    EXPECT_EQ(instance->PlayStopFade(), nullptr);
    EXPECT_FLOAT_EQ(instance->PlayStopRatio(), 0.0f);
}

// Clearing the global manager makes the fade impossible to create. The stop must still happen, so
// the instance goes straight to the end value instead of waiting 500 ms for a transition that does
// not exist.
TEST_F(PlaybackInstances, AFadeWithoutATransitionBecomesAJump) {
    CAuTransitionMgr* manager = g_pTransitionMgr;
    g_pTransitionMgr = nullptr;
    CAuPlaybackInstance* instance = Start();
    instance->StopWithFade(500, AuCurveInterpolation_Linear, false);
    // Put back before the checks, as the fixture's teardown still works with the node services.
    g_pTransitionMgr = manager;
    EXPECT_NE(instance->LifeA() & CAuPlaybackInstance::kStopped, 0);
    EXPECT_FLOAT_EQ(instance->PlayStopRatio(), 0.0f);
}

// Each pause adds to a count and a plain resume takes one off, so after two pauses the first
// resume leaves the instance paused at a count of 1. A master resume clears the count in one call.
TEST_F(PlaybackInstances, NestedPausesNeedAsManyResumesUnlessTheResumeIsAMaster) {
    for (bool master : {false, true}) {
        SCOPED_TRACE(master);
        CAuPlaybackInstance* instance = Start();
        instance->PauseWithFade(0, AuCurveInterpolation_Linear);
        instance->PauseWithFade(0, AuCurveInterpolation_Linear);
        EXPECT_EQ(instance->PauseCount(), 2u);
        EXPECT_NE(instance->LifeB() & CAuPlaybackInstance::kPaused, 0);
        instance->ResumeWithFade(0, AuCurveInterpolation_Linear, master);
        // Compares the masked bit itself, so one line covers both outcomes: still set after a
        // plain resume, cleared after a master one.
        EXPECT_EQ(instance->LifeB() & CAuPlaybackInstance::kPaused,
                  master ? 0 : CAuPlaybackInstance::kPaused);
        if (!master) {
            instance->ResumeWithFade(0, AuCurveInterpolation_Linear, false);
            EXPECT_EQ(instance->LifeB() & CAuPlaybackInstance::kPaused, 0);
        }
        EXPECT_EQ(instance->PauseCount(), 0u);
        EXPECT_FLOAT_EQ(instance->PauseResumeRatio(), 1.0f);
    }
}

TEST_F(PlaybackInstances, APauseAndStopBeforeTheVoiceStartsQueueWithoutFades) {
    CAuPlaybackInstance* instance = Start(false);
    instance->PauseWithFade(0, AuCurveInterpolation_Linear);
    instance->StopWithFade(0, AuCurveInterpolation_Linear, false);
    // The order matters as much as the content: the voice has to see the pause before the stop.
    // Both are queued although the voice has not started.
    EXPECT_EQ(commands.Of(instance),
              (std::vector<AuVoiceCommand>{AuVoiceCommand_Pause, AuVoiceCommand_Stop}));
    EXPECT_EQ(instance->PauseResumeFade(), nullptr);
    EXPECT_EQ(instance->PlayStopFade(), nullptr);
}

TEST_F(PlaybackInstances, AStopDuringAPauseFadeStopsAtOnceWithoutARequest) {
    CAuPlaybackInstance* instance = Start();
    instance->PauseWithFade(50, AuCurveInterpolation_Linear);
    ASSERT_NE(instance->PauseResumeFade(), nullptr);
    // The instance is already fading out for the pause, so the stop does not begin a second fade.
    // It skips the requested state, sets the stopped bit at once and queues the stop command, in
    // spite of the 50 ms asked for.
    instance->StopWithFade(50, AuCurveInterpolation_Linear, false);
    EXPECT_EQ(instance->LifeB() & CAuPlaybackInstance::kStopRequested, 0);
    EXPECT_NE(instance->LifeA() & CAuPlaybackInstance::kStopped, 0);
    EXPECT_EQ(commands.Of(instance).back(), AuVoiceCommand_Stop);
}

// The counts are taken before the instance exists, so the differences are its own references: one
// on the node and one on the object.
TEST_F(PlaybackInstances, TheInstanceHoldsItsNodeAndObjectUntilTerm) {
    const uint32_t nodeRefs = sound->RefCount();
    // This reference keeps the object readable throughout the test. It is part of the baseline
    // count and is given back at the very end.
    CAuRegisteredObj* object = g_pRegistryMgr->GetObjAndAddref(5);
    const int32_t objectRefs = object->RefCount();
    CAuPlaybackInstance* instance = Start();
    EXPECT_EQ(sound->RefCount(), nodeRefs + 1);
    EXPECT_EQ(object->RefCount(), objectRefs + 1);
    EXPECT_EQ(sound->FirstInstance(), instance);
    // Term gives up both references and leaves the sound's instance list. The memory stays until
    // TearDown deletes the instance, so its destruction must cope with an instance already
    // terminated.
    instance->Term();
    EXPECT_EQ(sound->RefCount(), nodeRefs);
    EXPECT_EQ(object->RefCount(), objectRefs);
    EXPECT_EQ(sound->FirstInstance(), nullptr);
    object->Release();
}

//===-- admission ----------------------------------------------------------===//

class Admission : public PlaybackInstances {
protected:
    void SetUp() override {
        PlaybackInstances::SetUp();
        ASSERT_EQ(CAuUpperEngine::Init(), AU_Success);
        object = g_pRegistryMgr->GetObjAndAddref(5);
    }
    // The engine goes first, because the instances it owns still refer to the sound and the game
    // object. The base teardown then removes those.
    void TearDown() override {
        CAuUpperEngine::Term();
        object->Release();
        g_pNodeAttenuations = nullptr;
        PlaybackInstances::TearDown();
    }
    // Unlike Start, this goes through the engine's admission checks. The instance belongs to the
    // engine, so it is found through First() and is not in the fixture's vector.
    AURESULT Play(TestSound& node) {
        AuPlayRequest request;
        request.gameObject = object;
        request.playingID = 7;
        return CAuUpperEngine::Play(node, request);
    }
    CAuRegisteredObj* object = nullptr;
};

TEST_F(Admission, AtTheVoiceLimitTheLowestLaterInstanceMakesRoom) {
    TestSound* quiet = Make<TestSound>(AuUniqueID{11});
    quiet->SetVirtualBehaviour(1);
    quiet->SetPriority(40.0f, 0.0f);
    quiet->SetOverridePriority(true);
    sound->SetPriority(50.0f, 0.0f);
    sound->SetOverridePriority(true);
    for (uint32_t i = 0; i < CAuUpperEngine::kMaxActiveVoices; ++i)
        ASSERT_EQ(Play(*quiet), AU_Success);
    // The tail is found before the next Play, since the newcomer changes the list. Among 256
    // instances of priority 40, the last one is expected to go.
    CAuPlaybackInstance* last = nullptr;
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        last = each;
    }
    EXPECT_EQ(Play(*sound), AU_Success);
    // 256 plus the newcomer: a killed instance stays in the list until its voice is gone, so the
    // total may pass the voice limit for a while.
    EXPECT_EQ(CAuUpperEngine::Count(), 257u);
    // Of the 256 equals the last in the list is the one stopped.
    uint32_t killed = 0;
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        killed += each->IsKilled() ? 1 : 0;
    }
    EXPECT_EQ(killed, 1u);
    EXPECT_TRUE(last->IsKilled());
    EXPECT_EQ(last->LimitReason(), 1u);
}

// Only a lower priority makes room. A newcomer of 50 against 256 instances of 50 displaces none of
// them and is turned away.
TEST_F(Admission, AtTheVoiceLimitAnEqualPriorityIsRefusedAndItsCountGivenBack) {
    sound->SetPriority(50.0f, 0.0f);
    sound->SetOverridePriority(true);
    for (uint32_t i = 0; i < CAuUpperEngine::kMaxActiveVoices; ++i)
        ASSERT_EQ(Play(*sound), AU_Success);
    EXPECT_EQ(CAuUpperEngine::CheckVoiceLimit(50.0f), AU_VoiceLimitReached);
    EXPECT_EQ(Play(*sound), AU_PlayRefused);
    EXPECT_EQ(CAuUpperEngine::LastRefusal(), CAuUpperEngine::Refusal::Voices);
    EXPECT_EQ(CAuUpperEngine::Count(), 256u);
    // The node counts a play before the engine has decided on the voice limit. A refusal has to
    // take that back, or the count would read 257 with 256 instances alive.
    EXPECT_EQ(sound->Activity()->playCount, 256u);
}

// The offset grows linearly with distance up to the attenuation's maximum of 100. At 50 half of it
// applies, 80 - 25 = 55; at 150 it is held at the full -50, which gives 30. The base priority
// stays 80 throughout.
TEST_F(Admission, DistanceLowersThePriorityTowardTheOffset) {
    OneAttenuation attenuations;
    g_pNodeAttenuations = &attenuations;
    ASSERT_EQ(CAuListener::Init(), AU_Success);
    sound->SetPriority(80.0f, -50.0f);
    sound->SetOverridePriority(true);
    sound->SetApplyDistanceOffset(true);
    sound->EnsurePositioning()->attenuationId = OneAttenuation::kId;
    struct Row {
        float distance;
        float priority;
    };
    for (const Row row : {Row{0.0f, 80.0f}, Row{50.0f, 55.0f}, Row{150.0f, 30.0f}}) {
        SCOPED_TRACE(row.distance);
        const AuSoundPosition at{{row.distance, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        ASSERT_EQ(g_pRegistryMgr->SetObjectPosition(5, &at, 1, MultiPositionType_SingleSource, -1),
                  AU_Success);
        float radius = 0.0f;
        const AuPriorityRecord record = CAuUpperEngine::ComputePriority(*sound, object, radius);
        EXPECT_FLOAT_EQ(radius, 100.0f);
        EXPECT_FLOAT_EQ(record.basePriority, 80.0f);
        EXPECT_NEAR(record.priority, row.priority, 1e-4);
    }
}

// The third play is admitted and one of the three instances is stopped for it, so a node at its
// limit of 2 still accepts a newcomer. With the kill-newest setting the same situation ends in a
// refusal and the running instances stay.
TEST_F(Admission, ANodeLimitStopsTheLowestOfItsInstances) {
    sound->SetMaxNumInstances(2, kAll, nullptr, false);
    ASSERT_TRUE(sound->SetLimitHeldHere(true));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Play(*sound), AU_Success) << i;
    uint32_t killed = 0;
    for (CAuPlaybackInstance* each = CAuUpperEngine::First(); each != nullptr;
         each = each->nextInEngine) {
        killed += each->IsKilled() ? 1 : 0;
    }
    EXPECT_EQ(killed, 1u);
    // The kill-newest setting refuses the newcomer instead.
    sound->SetKillNewest(true);
    EXPECT_EQ(Play(*sound), AU_PlayRefused);
    EXPECT_EQ(CAuUpperEngine::LastRefusal(), CAuUpperEngine::Refusal::InstanceLimit);
    sound->SetKillNewest(false);
    // A successful play also clears the reason left by the refusal before it, so LastRefusal
    // speaks of the latest attempt.
    ASSERT_EQ(Play(*sound), AU_Success);
    EXPECT_EQ(CAuUpperEngine::LastRefusal(), CAuUpperEngine::Refusal::None);
}

TEST_F(Admission, AVoiceGoneDestroysItsInstance) {
    ASSERT_EQ(Play(*sound), AU_Success);
    CAuPlaybackInstance* instance = CAuUpperEngine::First();
    EXPECT_EQ(commands.Of(instance), std::vector<AuVoiceCommand>{AuVoiceCommand_Play});
    // 0 means the object has an instance but no attenuation radius. Once the last instance is gone
    // the answer is -1, so callers can tell the two cases apart.
    EXPECT_EQ(CAuUpperEngine::GetMaxRadius(5), 0.0f);
    // Posting only queues the notification; the instance is destroyed in ProcessNotifications.
    // After that call the local pointer is dangling and must not be used.
    CAuUpperEngine::PostNotification(instance, AuVoiceNotify_Destroyed, 0, 0);
    CAuUpperEngine::ProcessNotifications();
    EXPECT_EQ(CAuUpperEngine::Count(), 0u);
    // The node's activity record goes with its last instance, so a null result here is the idle
    // state.
    EXPECT_EQ(sound->Activity(), nullptr);
    EXPECT_EQ(sound->FirstInstance(), nullptr);
    EXPECT_EQ(CAuUpperEngine::GetMaxRadius(5), -1.0f);
}

//===-- sounds -------------------------------------------------------------===//

TEST_F(Admission, SeeksAreClampedBeforeTheyReachTheInstances) {
    ASSERT_EQ(Play(*sound), AU_Success);
    CAuPlaybackInstance* instance = CAuUpperEngine::First();
    AuActionRecord relative;
    relative.kind = AuActionSeek;
    relative.seekRelative = true;
    relative.seekValue = 1.7f;
    ASSERT_EQ(sound->ExecuteAction(relative), AU_Success);
    float percent = 0.0f;
    // A relative seek is stored as the bit pattern of a float in an integer field, hence the
    // memcpy. The 1.7 asked for is held at 1.0, the end of the sound.
    const uint32_t stored = instance->SeekTarget();
    std::memcpy(&percent, &stored, sizeof(percent));
    EXPECT_FLOAT_EQ(percent, 1.0f);
    AuActionRecord absolute;
    absolute.kind = AuActionSeek;
    // An absolute seek before the start is held at 0. It also replaces the relative target stored
    // just before.
    absolute.seekValue = -20.0f;
    ASSERT_EQ(sound->ExecuteAction(absolute), AU_Success);
    EXPECT_EQ(instance->SeekTarget(), 0u);
    EXPECT_EQ(instance->ModeBits() & 0x30, 0x10);
}

TEST_F(Admission, BreakPlaysToTheEndButNotThroughAnExceptAction) {
    // 0 means loop forever. A break sets the count to 1, so the current pass runs to its end and
    // is not repeated.
    sound->SetLoopCount(0);
    ASSERT_EQ(Play(*sound), AU_Success);
    CAuPlaybackInstance* instance = CAuUpperEngine::First();
    instance->StartVoice();
    EXPECT_EQ(instance->LoopCount(), 0u);
    AuActionRecord record;
    record.kind = AuActionBreak;
    record.targetID = sound->ID();
    // The record names this very sound as its target, and the except form must leave its loop
    // count alone. The same record through ExecuteAction then does change it.
    ASSERT_EQ(sound->ExecuteActionExcept(record), AU_Success);
    EXPECT_EQ(instance->LoopCount(), 0u);
    ASSERT_EQ(sound->ExecuteAction(record), AU_Success);
    EXPECT_EQ(instance->LoopCount(), 1u);
    EXPECT_EQ(commands.Of(instance).back(), AuVoiceCommand_StopLooping);
    // A target that is not loaded is refused.
    record.targetID = 4242;
    EXPECT_EQ(sound->ExecuteAction(record), AU_Fail);
}

// Builds the item byte by byte in the order SetInitialValues reads it: id, source description,
// node base, then the loop count and two more 16-bit words. A field added to the reader has to be
// added here at the same place.
TEST_F(PlaybackInstances, ASoundItemReadsItsSourceBaseAndLoop) {
    struct Row {
        const char* name;
        int16_t loopCount;
        // The cursor is told a smaller size while the bytes stay as they are. A cut of 3 leaves 3
        // of the last 6 bytes: the loop count is whole, but the word after it is one byte short.
        size_t cut;  // bytes dropped from the end
        AURESULT result;
    };
    for (const Row row : {Row{"forever", 0, 0, AU_Success}, Row{"once", 1, 0, AU_Success},
                          Row{"short", 1, 3, AU_BankReadShort}}) {
        SCOPED_TRACE(row.name);
        bankgen::BankBytes bytes;
        bytes.U32(77);
        bytes.U32(0x00010001);  // a codec
        bytes.U32(0);           // in a bank
        bytes.U32(1234);
        bytes.U32(99);
        bytes.U32(0);
        bytes.U32(64);
        bytes.U8(0);
        bankgen::AppendActorNodeBase(bytes, {}, false);
        bytes.U16(static_cast<uint16_t>(row.loopCount));
        bytes.U16(0);
        bytes.U16(0);
        TestSound item(77);
        AuItemCursor cursor(bytes.Data().data(), static_cast<uint32_t>(bytes.Size() - row.cut));
        EXPECT_EQ(item.SetInitialValues(cursor, false, false), row.result);
        // After a failed read the item may be half filled, so its fields are not checked.
        if (row.result != AU_Success) continue;
        EXPECT_EQ(item.LoopCount(), row.loopCount);
        EXPECT_EQ(item.EffectiveLoopCount(), static_cast<uint16_t>(row.loopCount));
        EXPECT_EQ(item.Source().sourceId, 1234u);
        EXPECT_EQ(item.Source().inMemorySize, 64u);
        // Nothing may be left over: a remainder would mean that reader and layout disagree even
        // though the values above happen to match.
        EXPECT_EQ(cursor.Left(), 0u);
    }
}

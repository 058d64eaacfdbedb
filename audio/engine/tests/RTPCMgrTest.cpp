// Game parameters and switches: who hears a change and what value, offsets,
// resets, transitions, subscriptions with several curves, switch groups
// driven by a game parameter, and game objects that go.
#include <gtest/gtest.h>

#include <vector>

#include "ManualFrameClock.h"
#include "PoolFixture.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/TransitionMgr.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/plugin/AuPlugin.h"

namespace {

using fv_frame_test::ManualFrame;
using fv_frame_test::ReadManualFrame;

constexpr AuUniqueID kSpeed = 101;
constexpr AuUniqueID kHeat = 102;
constexpr AuUniqueID kGroup = 500;
constexpr AuGameObjectID kFirst = 1;
constexpr AuGameObjectID kSecond = 2;
// The invalid object id stands for the global scope, both when setting a value and when
// subscribing.
constexpr AuGameObjectID kGlobal = AU_INVALID_GAME_OBJECT;

// y = x over 0..100.
const AuCurvePoint kIdentity[] = {{0, 0, AuCurveInterpolation_Linear},
                                  {100, 100, AuCurveInterpolation_Linear}};
// y = 2x over 0..100.
const AuCurvePoint kDouble[] = {{0, 0, AuCurveInterpolation_Linear},
                                {100, 200, AuCurveInterpolation_Linear}};

// Stands in for a plugin. Each call adds one entry to both lists, so the same index in params and
// values belongs to one notification, and the length of either is the number of notifications.
struct RecordingPlugin : AU::IAuRTPCSubscriber {
    AURESULT SetParam(uint16_t paramId, const void* value, uint32_t size) override {
        EXPECT_EQ(size, 4u);
        float number;
        // The value arrives as an untyped pointer, so it is copied byte by byte instead of being
        // read through a cast pointer. The size check above has to hold for this to be a float.
        std::memcpy(&number, value, sizeof(number));
        params.push_back(paramId);
        values.push_back(number);
        return AU_Success;
    }
    std::vector<uint16_t> params;
    std::vector<float> values;
};

// Stands in for a sound object and keeps its two kinds of message apart: changes come from a value
// that was set, refreshes from a change to the subscription itself.
struct RecordingTarget : IAuRTPCTarget {
    AURESULT SetParamFromRtpc(const AuRTPCChange& change) override {
        changes.push_back(change);
        // The change holds only a pointer to its exceptions, so the ids are copied out during the
        // call. Clearing first makes the list describe the last change alone; a change without
        // exceptions leaves it empty.
        exceptions.clear();
        if (change.exceptions != nullptr) {
            for (AuGameObjectID id : *change.exceptions) exceptions.push_back(id);
        }
        return AU_Success;
    }
    // Tests switch this off to play a node without a running instance, which decides whether some
    // parameters are heard.
    bool IsRtpcActive() const override { return active; }
    void RefreshRtpc(uint32_t paramId, float value) override {
        refreshed.push_back({paramId, value});
    }
    bool active = true;
    std::vector<AuRTPCChange> changes;
    std::vector<AuGameObjectID> exceptions;  // of the last change
    std::vector<std::pair<uint32_t, float>> refreshed;
};

struct RecordingSwitches : IAuSwitchSubscriber {
    void OnSwitchChange(AuUniqueID switchId, AuGameObjectID object) override {
        heard.push_back({switchId, object});
    }
    std::vector<std::pair<AuUniqueID, AuGameObjectID>> heard;
};

struct RecordingListener : IAuRTPCListener {
    void OnRTPCChange(AuUniqueID rtpcId, AuGameObjectID object, float value) override {
        EXPECT_EQ(rtpcId, kSpeed);
        heard.push_back({object, value});
    }
    std::vector<std::pair<AuGameObjectID, float>> heard;
};

// Runs the parameter manager against a real transition manager with a hand-driven clock, so a
// glide moves only when a test calls Frames.
class GameParameters : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        ASSERT_EQ(AuCurves::BuildTables(), AU_Success);
        // The frame counter lives outside the fixture, so it is set back for each test.
        ManualFrame() = 0;
        ASSERT_EQ(transitions.Init(255, AuFrameLengthMs(48000), ReadManualFrame), AU_Success);
        // The parameter manager is never handed the transition manager; it is reachable through
        // this global, which must be set before a timed change starts.
        g_pTransitionMgr = &transitions;
        // Taken after the curve tables and transitions have their memory but before rtpc.Init, so
        // any excess over it belongs to the parameter manager or to work it started.
        baseline = UsedBytes();
        ASSERT_EQ(rtpc.Init(), AU_Success);
    }
    void TearDown() override {
        // The parameter manager goes first, while the transition manager that may still run its
        // glides is alive. One test has already called Term by this point, so a second call must
        // do no harm.
        rtpc.Term();
        transitions.Term();
        g_pTransitionMgr = nullptr;
        AuCurves::FreeTables();
        DefaultPoolTest::TearDown();
    }

    // Processes the current frame before moving the counter on, so the first frame of a glide
    // delivers its start value. A glide of 4 frames therefore needs 5 frames to reach its target.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) transitions.ProcessTransitions(ManualFrame()++);
    }
    // With no object given the value is global, and with no time it is applied at once. A time in
    // milliseconds makes it a glide, whose steps are delivered by Frames.
    AURESULT Set(AuUniqueID id, float value, AuGameObjectID object = kGlobal,
                 int32_t timeMs = 0, AuValueMeaning meaning = AuValueMeaning_Independent) {
        TransParams params;
        params.transitionTime = timeMs;
        return rtpc.SetRTPCInternal(id, value, object, params, meaning);
    }
    AURESULT Subscribe(RecordingTarget& target, AuRTPCSubscriberKind kind, uint32_t paramId,
                       AuGameObjectID object = kGlobal, AuUniqueID id = kSpeed,
                       uint32_t curveId = 1, const AuCurvePoint* points = kIdentity) {
        // The point count is fixed at 2, so another curve passed in needs at least two points.
        return rtpc.SubscribeRTPC(&target, kind, id, paramId, curveId, 0, points, 2, object);
    }

    // Declared before the parameter manager, so it is constructed first and destroyed last.
    CAuTransitionMgr transitions;
    CAuRTPCMgr rtpc;
    uint32_t baseline = 0;
};

TEST_F(GameParameters, OneNotificationPerChange) {
    RecordingPlugin plugin;
    ASSERT_EQ(rtpc.SubscribeRTPC(&plugin, kSpeed, 7, 1, 0, kDouble, 2, kGlobal), AU_Success);
    // Subscribing hands the parameter its value at once (the default, 0).
    ASSERT_EQ(plugin.values.size(), 1u);
    EXPECT_FLOAT_EQ(plugin.values[0], 0.0f);
    EXPECT_EQ(Set(kSpeed, 5.0f), AU_Success);
    // Setting the value it already has succeeds but notifies nobody. The count is therefore 2
    // afterwards: one from subscribing, one from the first 5.
    EXPECT_EQ(Set(kSpeed, 5.0f), AU_Success);
    ASSERT_EQ(plugin.values.size(), 2u);
    EXPECT_EQ(plugin.params[1], 7);
    // Subscribers get the curve's output and not the raw parameter: 5 on y = 2x is 10.
    EXPECT_FLOAT_EQ(plugin.values[1], 10.0f);
    EXPECT_EQ(Set(kSpeed, 6.0f), AU_Success);
    EXPECT_EQ(plugin.values.size(), 3u);
}

TEST_F(GameParameters, AnOffsetAddsToTheValueTheObjectSees) {
    ASSERT_EQ(Set(kSpeed, 3.0f), AU_Success);
    // kFirst has no value of its own yet, so the offset starts from the global one: 3 + 2 = 5. The
    // sum is then stored as the object's own value, and kSecond still sees 3.
    ASSERT_EQ(Set(kSpeed, 2.0f, kFirst, 0, AuValueMeaning_Offset), AU_Success);
    float value = 0.0f;
    bool own = false;
    ASSERT_TRUE(rtpc.GetRTPCValue(kSpeed, kFirst, value, own));
    EXPECT_TRUE(own);
    EXPECT_FLOAT_EQ(value, 5.0f);
    ASSERT_TRUE(rtpc.GetRTPCValue(kSpeed, kSecond, value, own));
    EXPECT_FALSE(own);
    EXPECT_FLOAT_EQ(value, 3.0f);
    // kHeat has neither a value nor a default so far, and the call reports that by returning
    // false.
    EXPECT_FALSE(rtpc.GetRTPCValue(kHeat, kSecond, value, own));
    // Offsets of the global value add to the default.
    ASSERT_EQ(rtpc.SetDefaultValue(kHeat, 10.0f), AU_Success);
    ASSERT_EQ(Set(kHeat, -4.0f, kGlobal, 0, AuValueMeaning_Offset), AU_Success);
    EXPECT_FLOAT_EQ(rtpc.GetCurrentValue(kHeat, kGlobal), 6.0f);
}

TEST_F(GameParameters, AGlobalChangeLeavesParametersOfObjectsWithTheirOwnValue) {
    RecordingPlugin bound;
    RecordingPlugin follower;
    RecordingPlugin global;
    ASSERT_EQ(rtpc.SubscribeRTPC(&bound, kSpeed, 0, 1, 0, kIdentity, 2, kFirst), AU_Success);
    ASSERT_EQ(rtpc.SubscribeRTPC(&follower, kSpeed, 0, 1, 0, kIdentity, 2, kSecond), AU_Success);
    ASSERT_EQ(rtpc.SubscribeRTPC(&global, kSpeed, 0, 1, 0, kIdentity, 2, kGlobal), AU_Success);
    // Reaches only the subscription for kFirst. The other two still have just the value they got
    // on subscribing.
    ASSERT_EQ(Set(kSpeed, 40.0f, kFirst), AU_Success);
    EXPECT_EQ(bound.values.back(), 40.0f);
    EXPECT_EQ(global.values.size(), 1u);  // an object's change is not global

    ASSERT_EQ(Set(kSpeed, 20.0f), AU_Success);
    // Still two entries, the one from subscribing and the 40: kFirst has its own value, so the
    // global 20 passes it by. kSecond has none and follows.
    EXPECT_EQ(bound.values.size(), 2u);
    EXPECT_FLOAT_EQ(follower.values.back(), 20.0f);
    EXPECT_FLOAT_EQ(global.values.back(), 20.0f);
}

TEST_F(GameParameters, ResetReturnsToTheGlobalValueAndForgetsTheObjectsOwn) {
    RecordingPlugin plugin;
    ASSERT_EQ(rtpc.SubscribeRTPC(&plugin, kSpeed, 0, 1, 0, kIdentity, 2, kFirst), AU_Success);
    ASSERT_EQ(rtpc.SetDefaultValue(kSpeed, 1.0f), AU_Success);
    ASSERT_EQ(Set(kSpeed, 3.0f), AU_Success);
    ASSERT_EQ(Set(kSpeed, 7.0f, kFirst), AU_Success);
    EXPECT_EQ(rtpc.NumValues(kSpeed), 2u);

    // Without a time the object's pair is dropped at once and its subscriber hears the global 3 in
    // place of 7.
    rtpc.ResetRTPCValue(kSpeed, kFirst, TransParams{});
    EXPECT_FLOAT_EQ(plugin.values.back(), 3.0f);
    EXPECT_EQ(rtpc.NumValues(kSpeed), 1u);
    float value = 0.0f;
    // Starts true, so the false expected below has to be written by the call.
    bool own = true;
    ASSERT_TRUE(rtpc.GetRTPCValue(kSpeed, kFirst, value, own));
    EXPECT_FALSE(own);

    // Over time: the values glide, then the pair goes.
    ASSERT_EQ(Set(kSpeed, 7.0f, kFirst), AU_Success);
    rtpc.ResetRTPCValue(kSpeed, kFirst, TransParams{20, AuCurveInterpolation_Linear});
    EXPECT_EQ(rtpc.NumTransitions(), 1u);
    // From 7 to 3 in 4 frames is one step down per frame. The first frame delivers 7 and the
    // second 6; the next three give 5, 4 and 3.
    Frames(2);
    EXPECT_FLOAT_EQ(plugin.values.back(), 6.0f);
    // The object's value has to last until the glide ends, since the glide is still writing to it.
    EXPECT_EQ(rtpc.NumValues(kSpeed), 2u);
    Frames(3);
    EXPECT_FLOAT_EQ(plugin.values.back(), 3.0f);
    EXPECT_EQ(rtpc.NumValues(kSpeed), 1u);
    EXPECT_EQ(rtpc.NumTransitions(), 0u);

    // The global value returns to the default; a reset of nothing does nothing.
    rtpc.ResetRTPCValue(kSpeed, kGlobal, TransParams{});
    // Asked through kFirst, which no longer has its own value: the lookup goes to the global
    // scope, and that is back at the default of 1.
    EXPECT_FLOAT_EQ(rtpc.GetCurrentValue(kSpeed, kFirst), 1.0f);
    const size_t heard = plugin.values.size();
    rtpc.ResetRTPCValue(kSpeed, kFirst, TransParams{});
    EXPECT_EQ(plugin.values.size(), heard);
}

TEST_F(GameParameters, TransitionsDeliverTheValuesAndARetargetKeepsOne) {
    RecordingPlugin plugin;
    ASSERT_EQ(rtpc.SubscribeRTPC(&plugin, kSpeed, 0, 1, 0, kIdentity, 2, kGlobal), AU_Success);
    ASSERT_EQ(Set(kSpeed, 50.0f, kGlobal, 20), AU_Success);  // 4 frames
    // Starting a glide notifies nobody; the one entry is from subscribing.
    EXPECT_EQ(plugin.values.size(), 1u);
    // Three frames deliver 0, 12.5 and 25, which makes four entries in all. The current value
    // follows the glide and is not yet the target.
    Frames(3);
    ASSERT_EQ(plugin.values.size(), 4u);
    EXPECT_FLOAT_EQ(plugin.values.back(), 25.0f);
    EXPECT_FLOAT_EQ(rtpc.GetCurrentValue(kSpeed, kGlobal), 25.0f);

    ASSERT_EQ(Set(kSpeed, 75.0f, kGlobal, 500), AU_Success);
    // A new target during a glide reuses the running transition, starting from the 25 reached so
    // far. Both managers still count one.
    EXPECT_EQ(rtpc.NumTransitions(), 1u);
    EXPECT_EQ(transitions.NumTransitions(), 1u);
    Frames(101);
    EXPECT_FLOAT_EQ(plugin.values.back(), 75.0f);
    EXPECT_EQ(rtpc.NumTransitions(), 0u);

    // No time: at once, and a running transition stops.
    ASSERT_EQ(Set(kSpeed, 0.0f, kGlobal, 500), AU_Success);
    // Leaves the glide unfinished, so the immediate set that follows has something to stop.
    Frames(2);
    ASSERT_EQ(Set(kSpeed, 10.0f), AU_Success);
    EXPECT_FLOAT_EQ(plugin.values.back(), 10.0f);
    EXPECT_EQ(rtpc.NumTransitions(), 0u);
    const size_t heard = plugin.values.size();
    // A transition that had survived the immediate set would go on delivering values here.
    Frames(5);
    EXPECT_EQ(plugin.values.size(), heard);
}

// Four targets differ in kind, parameter and activity. All subscribe for the global scope, so what
// each one hears depends on those three alone.
TEST_F(GameParameters, SoundObjectsHearWhatTheirKindAndActivityAllow) {
    RecordingTarget globalNode;
    RecordingTarget objectNode;
    RecordingTarget quietVolume;
    quietVolume.active = false;
    RecordingTarget quietPitch;
    quietPitch.active = false;
    ASSERT_EQ(Subscribe(globalNode, AuRTPCSubscriber_GlobalNode, 2), AU_Success);
    ASSERT_EQ(Subscribe(objectNode, AuRTPCSubscriber_ObjectNode, 2), AU_Success);
    ASSERT_EQ(Subscribe(quietVolume, AuRTPCSubscriber_GlobalNode, 0), AU_Success);
    ASSERT_EQ(Subscribe(quietPitch, AuRTPCSubscriber_GlobalNode, 2), AU_Success);
    // Subscribing reaches a target as a refresh, not as a change, so the lists of changes start
    // empty.
    EXPECT_EQ(globalNode.refreshed.size(), 1u);

    ASSERT_EQ(Set(kSpeed, 30.0f, kFirst), AU_Success);
    EXPECT_TRUE(globalNode.changes.empty());  // global values only
    ASSERT_EQ(objectNode.changes.size(), 1u);
    EXPECT_EQ(objectNode.changes[0].gameObject, kFirst);
    EXPECT_FLOAT_EQ(objectNode.changes[0].value, 30.0f);
    // kFirst had no value before, so the previous value is what it saw until then, the default of
    // 0.
    EXPECT_FLOAT_EQ(objectNode.changes[0].previousValue, 0.0f);

    ASSERT_EQ(Set(kSpeed, 12.0f), AU_Success);
    ASSERT_EQ(globalNode.changes.size(), 1u);
    EXPECT_EQ(globalNode.changes[0].exceptions, nullptr);
    ASSERT_EQ(objectNode.changes.size(), 2u);
    EXPECT_EQ(objectNode.changes[1].gameObject, kGlobal);
    // The object node is told about the global change together with the objects it does not apply
    // to. kFirst holds its own 30, so it is listed and must keep it.
    EXPECT_EQ(objectNode.exceptions, std::vector<AuGameObjectID>{1});
    EXPECT_EQ(quietVolume.changes.size(), 1u);  // volume is heard without an instance
    EXPECT_TRUE(quietPitch.changes.empty());

    ASSERT_EQ(Set(kSpeed, 20.0f), AU_Success);
    EXPECT_FLOAT_EQ(globalNode.changes.back().previousValue, 12.0f);
    EXPECT_FLOAT_EQ(globalNode.changes.back().value, 20.0f);
}

// Two parameters drive parameter 0 of one node through separate curve ids. They share one
// subscription, and its converted value is the sum of the curves.
TEST_F(GameParameters, AParameterDrivenByTwoCurvesGetsTheirSum) {
    RecordingTarget node;
    ASSERT_EQ(Subscribe(node, AuRTPCSubscriber_GlobalNode, 0, kGlobal, kSpeed, 1, kIdentity),
              AU_Success);
    ASSERT_EQ(Subscribe(node, AuRTPCSubscriber_GlobalNode, 0, kGlobal, kHeat, 2, kDouble),
              AU_Success);
    ASSERT_EQ(Set(kSpeed, 10.0f), AU_Success);
    ASSERT_EQ(Set(kHeat, 4.0f), AU_Success);
    // Speed 10 on y = x gives 10, and heat 4 on y = 2x gives 8, together 18.
    EXPECT_FLOAT_EQ(rtpc.GetRTPCConvertedValue(&node, 0, kGlobal), 18.0f);
    // The last refresh dates from the second subscription, when both parameters were still 0.
    // Setting values afterwards sends changes and no refresh.
    EXPECT_FLOAT_EQ(node.refreshed.back().second, 0.0f);
    // Each change carries only its own curves.
    EXPECT_FLOAT_EQ(node.changes.back().value, 8.0f);
    EXPECT_EQ(rtpc.NumSubscriptions(), 1u);

    bool still = false;
    // Removes only curve 2. The flag reports whether another curve still drives the parameter, and
    // the converted value falls from 18 to the 10 of curve 1.
    rtpc.UnsubscribeRTPC(&node, 0, 2, still);
    EXPECT_TRUE(still);
    EXPECT_FLOAT_EQ(rtpc.GetRTPCConvertedValue(&node, 0, kGlobal), 10.0f);
    const size_t heard = node.changes.size();
    ASSERT_EQ(Set(kHeat, 9.0f), AU_Success);
    EXPECT_EQ(node.changes.size(), heard);
    // With the last curve the subscription itself goes, and the converted value of a parameter
    // nothing drives is 0.
    rtpc.UnsubscribeRTPC(&node, 0, 1, still);
    EXPECT_FALSE(still);
    EXPECT_EQ(rtpc.NumSubscriptions(), 0u);
    EXPECT_FLOAT_EQ(rtpc.GetRTPCConvertedValue(&node, 0, kGlobal), 0.0f);
}

TEST_F(GameParameters, SubscribingWithoutPointsOnlyRemovesTheCurve) {
    RecordingTarget node;
    EXPECT_EQ(rtpc.SubscribeRTPC(static_cast<IAuRTPCTarget*>(nullptr),
                                 AuRTPCSubscriber_GlobalNode, kSpeed, 0, 1, 0, kIdentity, 2,
                                 kGlobal),
              AU_InvalidParameter);
    ASSERT_EQ(Subscribe(node, AuRTPCSubscriber_GlobalNode, 0), AU_Success);
    // The same curve id comes again with no points. The call returns an error, but the curve from
    // the call before is gone all the same, so an error here does not mean that nothing changed.
    EXPECT_EQ(rtpc.SubscribeRTPC(&node, AuRTPCSubscriber_GlobalNode, kSpeed, 0, 1, 0, nullptr, 0,
                                 kGlobal),
              AU_InvalidParameter);
    EXPECT_EQ(rtpc.NumSubscriptions(), 0u);
    ASSERT_EQ(Set(kSpeed, 10.0f), AU_Success);
    EXPECT_TRUE(node.changes.empty());
}

TEST_F(GameParameters, ASwitchGroupDrivenByAParameterFollowsItsCurve) {
    // Below 50 switch 10, from 50 on switch 20.
    AuCurvePoint points[2] = {{0, 0, AuCurveInterpolation_Constant},
                              {50, 0, AuCurveInterpolation_Constant}};
    const uint32_t ids[2] = {10, 20};
    // The y of a switch curve carries the bits of the switch id, not its number as a float, hence
    // the raw copy. Interpolation must be constant so that no arithmetic touches those bits.
    std::memcpy(&points[0].y, &ids[0], 4);
    std::memcpy(&points[1].y, &ids[1], 4);

    RecordingSwitches waiting;
    ASSERT_EQ(rtpc.SubscribeSwitch(&waiting, kGroup), AU_Success);
    // The subscriber joined while the group was still plain. Binding the group to a parameter has
    // to take existing subscribers along, as the notifications below show.
    ASSERT_EQ(rtpc.AddSwitchRTPC(kGroup, kSpeed, points, 2), AU_Success);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kFirst), 10u);

    // The switch read 10 before this as well, yet the first value of an object is reported. After
    // that only a change of step is: 30 stays on the first step, 60 reaches the second.
    ASSERT_EQ(Set(kSpeed, 10.0f, kFirst), AU_Success);
    ASSERT_EQ(waiting.heard.size(), 1u);
    EXPECT_EQ(waiting.heard[0].first, 10u);
    EXPECT_EQ(waiting.heard[0].second, kFirst);
    ASSERT_EQ(Set(kSpeed, 30.0f, kFirst), AU_Success);  // same step
    EXPECT_EQ(waiting.heard.size(), 1u);
    ASSERT_EQ(Set(kSpeed, 60.0f, kFirst), AU_Success);
    ASSERT_EQ(waiting.heard.size(), 2u);
    EXPECT_EQ(waiting.heard[1].first, 20u);

    // A global change tells no subscriber, but GetSwitch reads it.
    ASSERT_EQ(Set(kSpeed, 80.0f), AU_Success);
    EXPECT_EQ(waiting.heard.size(), 2u);
    // kSecond has no value of its own, so the curve is read at the global 80, which lies on the
    // step from 50 up.
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kSecond), 20u);
    // Setting a driven group directly tells nobody.
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 99, kSecond), AU_Success);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kSecond), 20u);
    EXPECT_EQ(waiting.heard.size(), 2u);

    // Unbound, the group is plain again and its subscribers with it.
    rtpc.RemoveSwitchRTPC(kGroup);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kSecond), 99u);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 7, kFirst), AU_Success);
    ASSERT_EQ(waiting.heard.size(), 3u);
    EXPECT_EQ(waiting.heard[2].first, 7u);
}

// Looks up a switch in the order own, global, 0, and checks that setting one reaches subscribers
// of that group only.
TEST_F(GameParameters, PlainSwitchesFallBackToTheGlobalSwitchThenZero) {
    RecordingSwitches subscriber;
    RecordingSwitches other;
    EXPECT_EQ(rtpc.SubscribeSwitch(nullptr, kGroup), AU_InvalidParameter);
    ASSERT_EQ(rtpc.SubscribeSwitch(&subscriber, kGroup), AU_Success);
    ASSERT_EQ(rtpc.SubscribeSwitch(&other, kGroup + 1), AU_Success);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kFirst), 0u);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 3, kGlobal), AU_Success);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kFirst), 3u);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 4, kFirst), AU_Success);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kFirst), 4u);
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kSecond), 3u);
    // One for the global switch and one for the object's. In a plain group a global change is
    // told, unlike in a group driven by a parameter.
    EXPECT_EQ(subscriber.heard.size(), 2u);
    EXPECT_TRUE(other.heard.empty());
    // Takes no group: the subscriber alone identifies what to remove.
    rtpc.UnsubscribeSwitch(&subscriber);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 5, kFirst), AU_Success);
    EXPECT_EQ(subscriber.heard.size(), 2u);
}

TEST_F(GameParameters, AGameObjectThatGoesTakesItsValuesSwitchesAndSubscriptions) {
    RecordingPlugin own;
    RecordingListener listener;
    ASSERT_EQ(rtpc.AddRTPCListener(kSpeed, &listener), AU_Success);
    ASSERT_EQ(rtpc.SubscribeRTPC(&own, kSpeed, 0, 1, 0, kIdentity, 2, kFirst), AU_Success);
    ASSERT_EQ(Set(kSpeed, 3.0f), AU_Success);
    // A glide of 100 ms, so setting it tells the listener nothing yet. The single entry checked
    // below is the global 3.
    ASSERT_EQ(Set(kSpeed, 9.0f, kFirst, 100), AU_Success);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup, 4, kFirst), AU_Success);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, kGlobal);
    EXPECT_FLOAT_EQ(listener.heard[0].second, 3.0f);
    Frames(2);
    EXPECT_EQ(listener.heard.back().first, kFirst);

    // Called in the middle of the glide, so the transition has to be stopped along with the value
    // it writes to.
    rtpc.RemoveGameObject(kFirst);
    EXPECT_EQ(rtpc.NumValues(kSpeed), 1u);
    EXPECT_EQ(rtpc.NumTransitions(), 0u);
    EXPECT_EQ(rtpc.NumSubscriptions(), 0u);
    // No global switch was set for this group, so once the object's 4 is gone the answer is 0.
    EXPECT_EQ(rtpc.GetSwitch(kGroup, kFirst), 0u);
    const size_t heard = listener.heard.size();
    // Longer than the rest of the 100 ms glide, at 4 frames to 20 ms. A transition left behind
    // would show up as new entries.
    Frames(30);
    EXPECT_EQ(listener.heard.size(), heard);
    rtpc.RemoveRTPCListener(kSpeed, &listener);
    ASSERT_EQ(Set(kSpeed, 4.0f), AU_Success);
    EXPECT_EQ(listener.heard.size(), heard);
}

// Sets up a node subscription, a driven group with a subscriber, a running glide and a plain
// switch, so that Term has each kind of memory to return.
TEST_F(GameParameters, TermGivesBackEveryBlock) {
    RecordingTarget node;
    RecordingSwitches switches;
    AuCurvePoint point{0, 0, AuCurveInterpolation_Constant};
    ASSERT_EQ(Subscribe(node, AuRTPCSubscriber_ObjectNode, 3, kFirst), AU_Success);
    ASSERT_EQ(rtpc.AddSwitchRTPC(kGroup, kHeat, &point, 1), AU_Success);
    ASSERT_EQ(rtpc.SubscribeSwitch(&switches, kGroup), AU_Success);
    ASSERT_EQ(Set(kSpeed, 4.0f, kSecond, 100), AU_Success);
    ASSERT_EQ(rtpc.SetSwitchInternal(kGroup + 1, 4, kFirst), AU_Success);
    rtpc.Term();
    // Runs one more frame after Term and before counting. The glide of kSecond was still under
    // way, and the frame must end with no transition left.
    transitions.ProcessTransitions(ManualFrame()++);
    EXPECT_EQ(transitions.NumTransitions(), 0u);
    // The baseline predates rtpc.Init, so what Init itself took has to be returned as well.
    EXPECT_EQ(UsedBytes(), baseline);
}

}  // namespace

TEST_F(GameParameters, TheQueryReadsTheGlobalOrTheObjectsValueByName) {
    CAuRTPCMgr* const previous = g_pRTPCMgr;
    // The query finds its manager through this global, so the fixture's own is put there and the
    // previous pointer is restored at the end.
    g_pRTPCMgr = &rtpc;
    const AuUniqueID meter = AU::SoundEngine::GetIDFromString("Meter_Tone_Balance");
    float value = 0.0f;
    // Nothing has been set under this name and it has no default, so the query returns false.
    EXPECT_FALSE(AU::SoundEngine::Query::GetRTPCValue("Meter_Tone_Balance", kGlobal, value));
    ASSERT_EQ(Set(meter, -18.0f), AU_Success);
    ASSERT_EQ(Set(meter, -3.0f, kFirst), AU_Success);
    ASSERT_TRUE(AU::SoundEngine::Query::GetRTPCValue("Meter_Tone_Balance", kGlobal, value));
    EXPECT_FLOAT_EQ(value, -18.0f);
    // The value was set under the id of the mixed-case name. Lower case finds it too, because
    // names that differ only in case give the same id.
    ASSERT_TRUE(AU::SoundEngine::Query::GetRTPCValue("meter_tone_balance", kFirst, value));
    EXPECT_FLOAT_EQ(value, -3.0f);
    ASSERT_TRUE(AU::SoundEngine::Query::GetRTPCValue("Meter_Tone_Balance", kSecond, value));
    EXPECT_FLOAT_EQ(value, -18.0f);  // no value of its own: the global one
    EXPECT_FALSE(AU::SoundEngine::Query::GetRTPCValue(nullptr, kGlobal, value));
    // Without a manager the query must return false and not follow the null pointer.
    g_pRTPCMgr = nullptr;
    EXPECT_FALSE(AU::SoundEngine::Query::GetRTPCValue("Meter_Tone_Balance", kGlobal, value));
    g_pRTPCMgr = previous;
}

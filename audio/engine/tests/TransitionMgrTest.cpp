// Transitions: timing in whole frames, pauses, stealing when full, mirrored
// shapes, retargeting and the users' part in a transition's life.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "ManualFrameClock.h"
#include "PoolFixture.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/TransitionMgr.h"

namespace {

using fv_frame_test::ManualFrame;
using fv_frame_test::ReadManualFrame;

struct Step {
    uint32_t kind;
    float value;
    bool done;
};

// Keeps every call in order, so tests can check how many steps came as well as their values.
struct RecordingUser : IAuTransitionUser {
    void TransUpdate(uint32_t kind, float value, bool done) override {
        steps.push_back({kind, value, done});
    }
    std::vector<Step> steps;
};

class Transitions : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        ASSERT_EQ(AuCurves::BuildTables(), AU_Success);
        // Each test starts at the same frame, wherever an earlier test left the clock.
        ManualFrame() = 100;
        // Room for 255 transitions at 5 ms a frame. The manager reads the clock through the
        // function given here.
        ASSERT_EQ(manager.Init(255, AuFrameLengthMs(48000), ReadManualFrame), AU_Success);
    }
    void TearDown() override {
        // The manager is ended while the curve tables and the pools still exist, the reverse of
        // SetUp(). A test may have called Term() itself already, so this can be the second call.
        manager.Term();
        AuCurves::FreeTables();
        DefaultPoolTest::TearDown();
    }

    // The increment happens before the call, so while frame 100 is processed the clock already
    // reads 101. A transition added between two calls starts in the frame processed next, and its
    // first step shows its start value.
    void Frame() { manager.ProcessTransitions(ManualFrame()++); }
    // Users outlive the manager, whose Term still steps them.
    RecordingUser& NewUser() { return users.emplace_back(); }

    // Defaults give a linear game parameter transition without mirroring or decibels. Tests that
    // need AddTransition's third argument, or a user of another type, fill the parameters
    // themselves.
    CAuTransition* Add(RecordingUser& user, float start, float target, int32_t timeMs,
                       AuCurveInterpolation shape = AuCurveInterpolation_Linear,
                       uint32_t kind = AuTransitionKind_RTPC, bool mirror = false,
                       bool decibels = false) {
        AuTransitionParams params;
        params.user = &user;
        params.kind = kind;
        params.start = start;
        params.target = target;
        params.timeMs = timeMs;
        params.shape = shape;
        params.mirror = mirror;
        params.decibels = decibels;
        return manager.AddTransition(params, true);
    }

    // A deque, because emplace_back leaves references to earlier users valid, and both the tests
    // and the manager hold on to them. Declared before the manager, so it is destroyed after it.
    std::deque<RecordingUser> users;
    CAuTransitionMgr manager;
};

TEST(TransitionFrames, FrameLengthIsWholeMillisecondsOfABuffer) {
    EXPECT_EQ(AuFrameLengthMs(48000), 5u);
    EXPECT_EQ(AuFrameLengthMs(24000), 10u);
}

TEST_F(Transitions, TwelveMillisecondsLastThreeFramesAtFortyEightKilohertz) {
    RecordingUser& user = NewUser();
    CAuTransition* transition = Add(user, 0.0f, 3.0f, 12);
    ASSERT_NE(transition, nullptr);
    // 12 ms are 2.4 frames of 5 ms; the duration is expected as the whole number 3.
    EXPECT_FLOAT_EQ(transition->Duration(), 3.0f);
    // A run of 3 frames takes 4 steps, at progress 0, 1/3, 2/3 and 1, and only the last one says
    // done.
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_EQ(user.steps.size(), 4u);
    const float expected[] = {0.0f, 1.0f, 2.0f, 3.0f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(user.steps[i].value, expected[i], 1e-5);
        EXPECT_EQ(user.steps[i].done, i == 3);
        EXPECT_EQ(user.steps[i].kind, AuTransitionKind_RTPC);
    }
    EXPECT_EQ(manager.NumTransitions(), 0u);
    // One frame more shows that an ended transition is gone and does not call its user again.
    Frame();
    EXPECT_EQ(user.steps.size(), 4u);
}

TEST_F(Transitions, NoTimeReachesTheTargetAtTheFirstStep) {
    // A negative time is treated like zero: the single step carries the target and done, and the
    // start value is not reported.
    for (int32_t time : {0, -20}) {
        SCOPED_TRACE(time);
        RecordingUser& user = NewUser();
        ASSERT_NE(Add(user, 1.0f, 5.0f, time), nullptr);
        Frame();
        ASSERT_EQ(user.steps.size(), 1u);
        EXPECT_FLOAT_EQ(user.steps[0].value, 5.0f);
        EXPECT_TRUE(user.steps[0].done);
    }
}

TEST_F(Transitions, APauseDelaysTheEndByItsLength) {
    RecordingUser& user = NewUser();
    CAuTransition* transition = Add(user, 0.0f, 1.0f, 20);  // 4 frames
    Frame();                                                // progress 0
    Frame();                                                // progress 1/4
    // Pause and resume return the state from before the call, so a running transition answers
    // Running here.
    EXPECT_EQ(manager.PauseTransition(transition), AuTransitionState_Running);
    const size_t stepsBeforePause = user.steps.size();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(user.steps.size(), stepsBeforePause);
    EXPECT_EQ(transition->State(), AuTransitionState_Paused);
    // The resume is a request as well; the return value is still Paused, and steps start again
    // with the next frame.
    EXPECT_EQ(manager.ResumeTransition(transition), AuTransitionState_Paused);
    // The run takes up where it stood: without the pause it would have ended
    // 2 frames after the pause began, now 10 frames later.
    Frame();
    // The last step before the pause was at 1/4, so the next one is at 2/4, as if the ten frames
    // had not passed. 3/4 and the end follow.
    EXPECT_NEAR(user.steps.back().value, 0.5f, 1e-5);
    Frame();
    EXPECT_FALSE(user.steps.back().done);
    Frame();
    EXPECT_TRUE(user.steps.back().done);
    EXPECT_EQ(user.steps.size(), stepsBeforePause + 3);
}

TEST_F(Transitions, PauseAndResumeRequestsCancelEachOther) {
    RecordingUser& user = NewUser();
    CAuTransition* transition = Add(user, 0.0f, 1.0f, 100);
    EXPECT_EQ(manager.PauseTransition(transition), AuTransitionState_Running);
    // No frame lies between the two requests, so the pause has not taken effect: the resume finds
    // PauseRequested and puts the state back to Running.
    EXPECT_EQ(manager.ResumeTransition(transition), AuTransitionState_PauseRequested);
    EXPECT_EQ(transition->State(), AuTransitionState_Running);
    Frame();
    EXPECT_EQ(manager.PauseTransition(transition), AuTransitionState_Running);
    // This frame turns the request into a real pause, which lets the opposite pair be checked: a
    // pause that cancels a pending resume leaves the state at Paused.
    Frame();
    EXPECT_EQ(manager.ResumeTransition(transition), AuTransitionState_Paused);
    EXPECT_EQ(manager.PauseTransition(transition), AuTransitionState_ResumeRequested);
    EXPECT_EQ(transition->State(), AuTransitionState_Paused);
}

TEST_F(Transitions, AFullListFinishesTheMostAdvancedTransitionFirst) {
    // Started again with room for 2 transitions, so that the list is easily filled.
    manager.Term();
    ASSERT_EQ(manager.Init(2, AuFrameLengthMs(48000), ReadManualFrame), AU_Success);
    RecordingUser& slow = NewUser();
    RecordingUser& fast = NewUser();
    RecordingUser& third = NewUser();
    ASSERT_NE(Add(slow, 0.0f, 1.0f, 50), nullptr);  // 10 frames
    ASSERT_NE(Add(fast, 0.0f, 1.0f, 35), nullptr);  // 7 frames
    // Nothing has progressed yet: no room can be made.
    EXPECT_EQ(Add(third, 0.0f, 1.0f, 10), nullptr);
    // The sixth frame stands at progress 5/10 for the slow one and 5/7 for the fast one. The fast
    // one is further on and so is the one to give way.
    for (int i = 0; i < 6; ++i) Frame();  // progress 0.5 and about 0.71
    EXPECT_FALSE(fast.steps.back().done);

    CAuTransition* made = Add(third, 2.0f, 4.0f, 10);
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(fast.steps.empty());
    // The one that gives way is not dropped silently: its user gets a last step with the target
    // value and done.
    EXPECT_TRUE(fast.steps.back().done);
    EXPECT_FLOAT_EQ(fast.steps.back().value, 1.0f);
    EXPECT_FALSE(slow.steps.back().done);
    EXPECT_EQ(manager.NumTransitions(), 2u);
    // The new transition must carry its own user alone, with none left over from the one that made
    // room.
    EXPECT_EQ(made->NumUsers(), 1u);
    Frame();
    // The new one begins at its own start value, not at the progress of the one it replaced.
    EXPECT_FLOAT_EQ(third.steps.back().value, 2.0f);
}

// A user whose last call makes a transition while the list is full gets a
// transition of its own, never the one whose end it is hearing.
TEST_F(Transitions, AUserMakingATransitionAtItsEndDoesNotStealTheOneItHears) {
    manager.Term();
    ASSERT_EQ(manager.Init(2, AuFrameLengthMs(48000), ReadManualFrame), AU_Success);
    struct Chaining : IAuTransitionUser {
        void TransUpdate(uint32_t, float, bool done) override {
            // Reacts to the end alone, and only once, so at most one transition is made from
            // inside the callback.
            if (!done || made != nullptr) return;
            AuTransitionParams params;
            params.user = next;
            params.start = 5.0f;
            params.target = 6.0f;
            params.timeMs = 50;
            made = manager->AddTransition(params, true);
        }
        CAuTransitionMgr* manager = nullptr;
        RecordingUser* next = nullptr;
        CAuTransition* made = nullptr;
    } chaining;
    RecordingUser& next = NewUser();
    RecordingUser& other = NewUser();
    chaining.manager = &manager;
    chaining.next = &next;
    AuTransitionParams params;
    params.user = &chaining;
    params.timeMs = 10;  // 2 frames
    ASSERT_NE(manager.AddTransition(params, true), nullptr);
    ASSERT_NE(Add(other, 0.0f, 1.0f, 50), nullptr);
    // Steps at progress 0, 1/2 and 1. In the third, the user calls AddTransition while the manager
    // is still processing and both places are taken.
    for (int i = 0; i < 3; ++i) Frame();  // the first ends; its user asks for room
    ASSERT_NE(chaining.made, nullptr);
    EXPECT_EQ(chaining.made->NumUsers(), 1u);
    EXPECT_TRUE(other.steps.back().done) << "the other one made the room";
    // The first has ended and the other was finished early, which leaves the chained one.
    EXPECT_EQ(manager.NumTransitions(), 1u);
    Frame();
    // A first step would show just the start value 5; the second shows that the transition really
    // moves, by a tenth of the way to 6.
    Frame();
    ASSERT_FALSE(next.steps.empty());
    EXPECT_GT(next.steps.back().value, 5.0f);
}

TEST_F(Transitions, DownwardFadesRunWithTheMirroredShape) {
    struct Case {
        AuCurveInterpolation shape;
        float start;
        float target;
        bool mirror;
        AuCurveInterpolation expected;
    };
    // Mirroring swaps a shape for its counterpart, Sine for SineRecip and Log3 for Exp3, while the
    // S curves and Constant stay as they are. It needs the mirror flag and a target not above the
    // start: 1 to 1 counts as downward, 0 to 1 does not.
    const Case cases[] = {
        {AuCurveInterpolation_Sine, 1.0f, 0.0f, true, AuCurveInterpolation_SineRecip},
        {AuCurveInterpolation_Log3, 1.0f, 0.0f, true, AuCurveInterpolation_Exp3},
        {AuCurveInterpolation_InvSCurve, 1.0f, 0.0f, true, AuCurveInterpolation_InvSCurve},
        {AuCurveInterpolation_SCurve, 1.0f, 0.0f, true, AuCurveInterpolation_SCurve},
        {AuCurveInterpolation_Constant, 1.0f, 0.0f, true, AuCurveInterpolation_Constant},
        {AuCurveInterpolation_Sine, 0.0f, 1.0f, true, AuCurveInterpolation_Sine},
        {AuCurveInterpolation_Sine, 1.0f, 1.0f, true, AuCurveInterpolation_SineRecip},
        {AuCurveInterpolation_Sine, 1.0f, 0.0f, false, AuCurveInterpolation_Sine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " from " << c.start << " to "
                                        << c.target << " mirror " << c.mirror);
        RecordingUser& user = NewUser();
        CAuTransition* transition =
            Add(user, c.start, c.target, 100, c.shape, AuTransitionKind_FadeStop, c.mirror);
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->Shape(), c.expected);
        // Its only user leaves before any frame runs, so the cases do not pile up in the manager.
        manager.RemoveTransitionUser(transition, &user);
    }
}

TEST_F(Transitions, ARetargetedGameParameterTransitionGoingDownIsMirrored) {
    RecordingUser& user = NewUser();
    CAuTransition* transition = Add(user, 0.0f, 10.0f, 100, AuCurveInterpolation_Log3);
    EXPECT_EQ(transition->Shape(), AuCurveInterpolation_Log3);
    Frame();
    Frame();
    // Going from a value just above 0 down to -5 swaps Log3 for Exp3, though mirroring was not
    // asked for when the transition was added.
    manager.ChangeTransitionTarget(transition, AuTransitionKind_RTPC, -5.0f, 100,
                                   AuCurveInterpolation_Log3, AuValueMeaning_Independent);
    EXPECT_EQ(transition->Shape(), AuCurveInterpolation_Exp3);
    // The new run starts from the value last reported, so the user sees no jump.
    EXPECT_FLOAT_EQ(transition->StartValue(), user.steps.back().value);
}

TEST_F(Transitions, RetargetingAStopFadeNeverLengthensWhatIsLeft) {
    RecordingUser& user = NewUser();
    CAuTransition* stop = Add(user, 0.0f, -96.3f, 30, AuCurveInterpolation_Linear,
                              AuTransitionKind_FadeStop, true, true);  // 6 frames
    Frame();
    Frame();  // 4 frames left
    // 50 ms would be 10 frames, but the same kind of stop fade has 4 left and keeps to those. The
    // call returns the frames the new run takes.
    EXPECT_FLOAT_EQ(manager.ChangeTransitionTarget(stop, AuTransitionKind_FadeStop, -96.3f, 50,
                                                   AuCurveInterpolation_Linear,
                                                   AuValueMeaning_Independent),
                    4.0f);

    RecordingUser& member = NewUser();
    AuTransitionParams params;
    params.user = &member;
    params.kind = AuTransitionKind_Volume;
    params.timeMs = 30;
    params.target = -6.0f;
    params.decibels = true;
    CAuTransition* state = manager.AddTransition(params, true, true);
    Frame();
    // This volume transition also has less than its original 6 frames left, yet gets the full 10:
    // the limit does not apply here.
    EXPECT_FLOAT_EQ(manager.ChangeTransitionTarget(state, AuTransitionKind_Volume, -12.0f, 50,
                                                   AuCurveInterpolation_Linear,
                                                   AuValueMeaning_Independent),
                    10.0f);
    // A different fade kind takes the new time whole.
    EXPECT_FLOAT_EQ(manager.ChangeTransitionTarget(stop, AuTransitionKind_FadePlay, 0.0f, 50,
                                                   AuCurveInterpolation_Linear,
                                                   AuValueMeaning_Independent),
                    10.0f);
}

TEST_F(Transitions, DecibelTransitionsFadeGainsAndReportDecibels) {
    RecordingUser& user = NewUser();
    CAuTransition* transition = Add(user, -96.3f, 0.0f, 10, AuCurveInterpolation_Linear,
                                    AuTransitionKind_FadePlay, true, true);  // 2 frames
    // Retargeted before its first step it keeps its start.
    manager.ChangeTransitionTarget(transition, AuTransitionKind_FadePlay, -6.0206f, 10,
                                   AuCurveInterpolation_Linear, AuValueMeaning_Independent);
    // Decibel transitions hold gains inside: -96.3 dB is a gain of about 0.000015, hence close to
    // 0, while the steps below are reported in decibels.
    EXPECT_NEAR(transition->StartValue(), 0.0f, 1e-4);
    Frame();
    Frame();
    ASSERT_EQ(user.steps.size(), 2u);
    EXPECT_NEAR(user.steps[0].value, -96.3f, 0.05);
    // Halfway between silence and a gain of 0.5 is a gain of 0.25: -12 dB.
    EXPECT_NEAR(user.steps[1].value, -12.04f, 0.05);
    Frame();
    ASSERT_EQ(user.steps.size(), 3u);
    EXPECT_NEAR(user.steps[2].value, -6.02f, 0.05);
    EXPECT_TRUE(user.steps[2].done);
}

TEST_F(Transitions, AnOffsetRetargetAddsOrMultiplies) {
    RecordingUser& linearUser = NewUser();
    CAuTransition* linear = Add(linearUser, 0.0f, 4.0f, 100);
    manager.ChangeTransitionTarget(linear, AuTransitionKind_RTPC, 3.0f, 100,
                                   AuCurveInterpolation_Linear, AuValueMeaning_Offset);
    // For plain values the offset is added to the old target: 4 + 3 = 7.
    EXPECT_FLOAT_EQ(linear->TargetValue(), 7.0f);

    RecordingUser& gainUser = NewUser();
    CAuTransition* gain = Add(gainUser, 0.0f, -6.0206f, 100, AuCurveInterpolation_Linear,
                              AuTransitionKind_Volume, false, true);
    manager.ChangeTransitionTarget(gain, AuTransitionKind_Volume, -6.0206f, 100,
                                   AuCurveInterpolation_Linear, AuValueMeaning_Offset);
    // For gains the offset multiplies, which adds the decibels: -6.02 dB is 0.5, and 0.5 * 0.5 =
    // 0.25, about -12.04 dB.
    EXPECT_NEAR(gain->TargetValue(), 0.25f, 1e-3);
}

TEST_F(Transitions, TheLastUserLeavingEndsTheTransitionSilently) {
    RecordingUser& first = NewUser();
    RecordingUser& second = NewUser();
    CAuTransition* transition = Add(first, 0.0f, 1.0f, 100);
    EXPECT_EQ(manager.AddTransitionUser(transition, &second), AU_Success);
    // Attaching the same user twice is refused; the one step per frame checked below shows that it
    // was not entered twice.
    EXPECT_EQ(manager.AddTransitionUser(transition, &second), AU_TransitionUserAlreadyAttached);
    Frame();
    EXPECT_EQ(first.steps.size(), 1u);
    EXPECT_EQ(second.steps.size(), 1u);

    EXPECT_EQ(manager.RemoveTransitionUser(transition, &first), AU_Success);
    EXPECT_EQ(manager.RemoveTransitionUser(transition, &first), AU_TransitionUserUnknown);
    Frame();
    EXPECT_EQ(second.steps.size(), 2u);
    EXPECT_EQ(manager.RemoveTransitionUser(transition, &second), AU_Success);
    // After the last user left, one more frame runs before the count is checked. Neither user gets
    // another step, so there is no closing call with done.
    Frame();
    EXPECT_EQ(first.steps.size(), 1u);
    EXPECT_EQ(second.steps.size(), 2u);
    EXPECT_EQ(manager.NumTransitions(), 0u);
}

TEST_F(Transitions, AUserListHoldsAtMost255Users) {
    CAuTransition* transition = Add(NewUser(), 0.0f, 1.0f, 100);
    // The first user came with Add(), so the loop attaches 254 more to reach 255; the next one is
    // refused.
    for (size_t i = 1; i < 255; ++i) {
        ASSERT_EQ(manager.AddTransitionUser(transition, &NewUser()), AU_Success);
    }
    EXPECT_EQ(manager.AddTransitionUser(transition, &NewUser()), AU_TransitionUserListFull);
}

TEST_F(Transitions, TermJumpsEveryTransitionToItsTarget) {
    RecordingUser& user = NewUser();
    RecordingUser& member = NewUser();
    Add(user, 0.0f, 8.0f, 1000);
    AuTransitionParams params;
    params.user = &member;
    params.target = 2.0f;
    params.timeMs = 1000;
    ASSERT_NE(manager.AddTransition(params, true, true), nullptr);
    // 1000 ms are 200 frames and this is the first, so both are still at their start values. The
    // target values below can come from Term() alone.
    Frame();
    manager.Term();
    ASSERT_EQ(user.steps.size(), 2u);
    EXPECT_FLOAT_EQ(user.steps.back().value, 8.0f);
    EXPECT_TRUE(user.steps.back().done);
    EXPECT_FLOAT_EQ(member.steps.back().value, 2.0f);
    EXPECT_TRUE(member.steps.back().done);
}

}  // namespace

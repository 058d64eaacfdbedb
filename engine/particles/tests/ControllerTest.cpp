// The emit-particles controller: windows under constant and keyed rates
// and activity, wrapping, the cap at the target's room and the sequence
// path.
#include <cmath>

#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/keys/KyBoolData.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/core/KyPSEmitter.h"
#include "engine/particles/tests/ParticleTestSupport.h"

using namespace particletest;
using PS = KyPSParticleSystem;
using Key = KyAnimationKey;

namespace {

// Records each call's count and ages, then emits as a box of no size.
class RecordingEmitter : public KyPSBoxEmitter {
public:
    // The call is recorded before it is passed on, so a test sees what the controller asked for
    // and not what the system had room for. Reading the ages takes an array of `count` floats;
    // null will do only with a count of 0.
    void EmitParticles(KyPSParticleSystem* system, float time, uint32_t count, const float* ages) override {
        calls.push_back({time, std::vector<float>(ages, ages + count)});
        KyPSBoxEmitter::EmitParticles(system, time, count, ages);
    }
    struct Call {
        float time;
        std::vector<float> ages;
    };
    std::vector<Call> calls;
};

// Builds a linear rate curve from (time, value) pairs. The pairs are written in the order given
// and not sorted, so callers list them by rising time. The array is not freed here: it goes to the
// data, and the data to the interpolator.
KyFloatInterpolator* RateKeys(std::initializer_list<std::pair<float, float>> points) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(count);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_FLOAT, Key::KEY_LINEAR);
    uint32_t i = 0;
    for (const auto& [time, value] : points) {
        auto* key = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, i++, stride));
        // Keys lie `stride` bytes apart, the size of the linear kind, so they are reached through
        // GetKeyAt; indexing a KyFloatKey pointer would step by the size of the base type.
        key->m_time = time;
        key->m_value = value;
    }
    auto* data = new KyFloatData();
    data->SetKeys(keys, count, Key::KEY_LINEAR);
    return new KyFloatInterpolator(data);
}

// Step keys hold their value until the next key: {0, false}, {1, true} is off up to 1 and on from
// there.
KyBoolInterpolator* ActiveKeys(std::initializer_list<std::pair<float, bool>> points) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_BOOL, Key::KEY_STEP)(count);
    uint32_t i = 0;
    for (const auto& [time, value] : points) {
        auto* key = static_cast<KyBoolKey*>(Key::GetKeyAt(keys, i++, sizeof(KyBoolKeyStep)));
        key->m_time = time;
        key->m_bValue = value;
    }
    auto* data = new KyBoolData();
    data->SetKeys(keys, count, Key::KEY_STEP);
    return new KyBoolInterpolator(data);
}

class ControllerTest : public ParticleTest {
protected:
    // The emitter has its name and its place in the system before the controller gets its target,
    // so "spray" can be found there. The life span of 100 outlasts the times used here, so no
    // particle dies during a test and upsets a count.
    void SetUp() override {
        ParticleTest::SetUp();
        system = MakeBare(1000);
        emitter = new RecordingEmitter();
        emitter->SetName(KyFixedString("spray"));
        emitter->m_fSpeed = 0.0f;
        emitter->m_fLifeSpan = 100.0f;
        system->AddEmitter(emitter);
        controller = new KyPSEmitParticlesCtlr(KyFixedString("spray"));
        // Scaled time is the update time unless a test asks for cycles.
        controller->SetFlags(KyTimeController::kActive);
        controller->SetTarget(system);
    }
    // The pointers are released here because the members' own destructors run only after
    // ParticleTest::TearDown, too late for objects that need what the base sets up.
    void TearDown() override {
        controller = nullptr;
        emitter = nullptr;
        system = nullptr;
        ParticleTest::TearDown();
    }
    // One update at t; the ages the emitter got (empty when none).
    std::vector<float> At(float t) {
        // Calls made before this update are skipped by index, so the answer holds only the births
        // of the update at t. Several calls in one update are joined in the order they came.
        const size_t before = emitter->calls.size();
        system->Update(t);
        // Moves the new particles out of the pending state, so that GetNumParticles counts them
        // and the next update starts with none pending.
        system->CompleteAddingParticles(false);
        std::vector<float> ages;
        for (size_t i = before; i < emitter->calls.size(); ++i)
            ages.insert(ages.end(), emitter->calls[i].ages.begin(), emitter->calls[i].ages.end());
        return ages;
    }
    KyPointer<PS> system;
    KyPointer<RecordingEmitter> emitter;
    KyPointer<KyPSEmitParticlesCtlr> controller;
};

void ExpectAges(const std::vector<float>& got, const std::vector<float>& want) {
    // A wrong size leaves this helper at once, before the loop could read past the end of `want`;
    // the calling test still goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
}

}  // namespace

// At 4 a second births fall on multiples of 0.25. The first update only records its time, and none
// falls between 1 and 1.1. The next is due at 1.25, so it is 0.1 old at 1.35. Counting afresh from
// 1.1 would put it at 1.35 with age 0.
TEST_F(ControllerTest, ConstantRateCountsCarryOverBetweenUpdates) {
    ASSERT_EQ(controller->GetEmitter(), emitter.Get());
    controller->SetInterpolator(new KyFloatInterpolator(4.0f), 0);
    controller->SetEmitterActiveInterpolator(new KyBoolInterpolator(true));
    EXPECT_TRUE(At(1.0f).empty());
    EXPECT_TRUE(At(1.1f).empty());
    ExpectAges(At(1.35f), {0.1f});
    EXPECT_EQ(system->GetNumParticles(), 1u);
}

TEST_F(ControllerTest, AWrappedTimeStartsFromZero) {
    controller->SetInterpolator(new KyFloatInterpolator(10.0f), 0);
    controller->SetEmitterActiveInterpolator(new KyBoolInterpolator(true));
    // Looping needs kComputeScaledTime, which SetUp leaves out; without it the controller would
    // see 2.2 and not 0.2.
    controller->SetFlags(KyTimeController::kActive | KyTimeController::kComputeScaledTime);
    controller->SetCycleType(KyTimeController::kLoop);
    controller->SetKeyRange(0.0f, 2.0f);
    // Sets the last time to 1.9. The scaled time 0.2 then lies before it, which is how the wrap
    // shows. The stretch from 1.9 to 2 is given up: a birth at 2.0 would have added a third age,
    // 0.2.
    At(1.9f);
    // 2.2 loops to 0.2: the particles born in (0, 0.2].
    ExpectAges(At(2.2f), {0.1f, 0.0f});
}

TEST_F(ControllerTest, AnOnKeyBetweenUpdatesStartsTheWindowThere) {
    controller->SetInterpolator(new KyFloatInterpolator(10.0f), 0);
    // The window opens at the on key, not at the last update: counted from 0.5 there would be ten
    // births, the oldest 0.9 old. The off key at 10 is needed too, since an on key with no key
    // after it emits nothing.
    controller->SetEmitterActiveInterpolator(ActiveKeys({{0.0f, false}, {1.0f, true}, {10.0f, false}}));
    EXPECT_TRUE(At(0.5f).empty());
    // The first particle is born at 1.1, 0.4 s before 1.5.
    ExpectAges(At(1.5f), {0.4f, 0.3f, 0.2f, 0.1f, 0.0f});
}

TEST_F(ControllerTest, AWindowEndsAtTheOffKeyWithTheRateSampledInItsMiddle) {
    // The rate climbs from 0 to 20: 10 at the middle of the window (0.5).
    controller->SetInterpolator(RateKeys({{0.0f, 0.0f}, {1.0f, 20.0f}}), 0);
    // Activity ends at 1, so the update at 1.3 covers only 0.8 to 1: two births at the middle rate
    // of 10. Sampling the rate at the window's end would give 20, and four births.
    controller->SetEmitterActiveInterpolator(ActiveKeys({{0.0f, true}, {1.0f, false}}));
    At(0.8f);
    // Born at 0.9 and 1.0, aged to the window's end.
    ExpectAges(At(1.3f), {0.1f, 0.0f});
    // The update before, at 1.3, was already past the off key, so no part of the window is left.
    EXPECT_TRUE(At(1.6f).empty());
}

TEST_F(ControllerTest, ALastOnKeyEmitsNothingAfterIt) {
    controller->SetInterpolator(new KyFloatInterpolator(10.0f), 0);
    // No off key closes the window opened at 3. If it counted as open without end, the second from
    // 4 to 5 would give ten births.
    controller->SetEmitterActiveInterpolator(ActiveKeys({{0.0f, false}, {3.0f, true}}));
    At(4.0f);
    EXPECT_TRUE(At(5.0f).empty());
}

TEST_F(ControllerTest, ARateOfZeroOrBelowEmitsNothing) {
    // NaN fails every comparison, so a guard written as rate <= 0 would let it through; the rate
    // has to be tested for being above 0.
    for (float rate : {0.0f, -3.0f, std::nanf("")}) {
        SCOPED_TRACE(rate);
        controller->SetInterpolator(new KyFloatInterpolator(rate), 0);
        controller->SetEmitterActiveInterpolator(new KyBoolInterpolator(true));
        // Each round goes back from 5 to 1, so the controller is stopped and made active again
        // between two rates.
        controller->Stop();
        controller->SetFlags(KyTimeController::kActive);
        At(1.0f);
        EXPECT_TRUE(At(5.0f).empty());
    }
    // Covers the updates at 1 as well, whose ages the loop throws away.
    EXPECT_EQ(system->GetNumParticles(), 0u);
}

TEST_F(ControllerTest, AWindowAsksForNoMoreThanTheTargetHasRoomFor) {
    KyPointer<PS> small = MakeBare(5);
    small->AddEmitter(emitter);
    controller->SetTarget(small);
    controller->SetInterpolator(new KyFloatInterpolator(1000.0f), 0);
    controller->SetEmitterActiveInterpolator(new KyBoolInterpolator(true));
    small->Update(0.0f);
    // Ten seconds at 1000 a second make 10000 births for 5 places. The emitter itself is asked for
    // 5, so the controller makes the cut before the system has to refuse any. `small` is updated
    // directly because At drives `system`; the particles therefore stay pending.
    small->Update(10.0f);
    ASSERT_EQ(emitter->calls.size(), 1u);
    EXPECT_EQ(emitter->calls[0].ages.size(), 5u);
    EXPECT_EQ(small->GetPendingCount(), 5u);
}

// The births a window has counted before an update can pass what a 64-bit
// integer holds; the ages still follow from the count: the particles born
// just after the update at 2 are 1 old at 3.
TEST_F(ControllerTest, AWindowThatHasCountedBeyondAnyIntegerAgesItsBirthsFromTheCount) {
    // A rate of 0 up to 2 keeps all 1000 places free for the update at 3.
    controller->SetInterpolator(new KyFloatInterpolator(0.0f), 0);
    controller->SetEmitterActiveInterpolator(new KyBoolInterpolator(true));
    At(1.0f);
    EXPECT_TRUE(At(2.0f).empty());
    // At 1e20 a second, the two seconds before the last update count for 2e20 births, while a
    // signed 64-bit integer ends near 9.2e18. Converting that count to an integer would overflow.
    controller->SetInterpolator(new KyFloatInterpolator(1e20f), 0);
    const std::vector<float> ages = At(3.0f);
    // The cap is the system's room of 1000. Those births lie 1e-20 s apart, so all of them are 1
    // old within the tolerance.
    ASSERT_EQ(ages.size(), 1000u);
    for (float age : ages) EXPECT_NEAR(age, 1.0f, 1e-3f);
}

TEST_F(ControllerTest, ASequencesTwoChannelsAtOneTimeRunOnce) {
    KyPointer<KyEvaluator> rate = new KyConstFloatEvaluator(4.0f);
    KyPointer<KyEvaluator> active = new KyConstBoolEvaluator(1.0f);
    system->Update(0.0f);
    const int sequence = 0;
    auto deliver = [&](float t, uint16_t channel) {
        // The address of a local int serves as the sequence's identity. This holds only while the
        // controller compares the pointer and never reads through it.
        controller->UpdateValue(t, reinterpret_cast<KyControllerSequence*>(const_cast<int*>(&sequence)),
                                channel == 0 ? rate.Get() : active.Get(), nullptr, channel);
    };
    // The first pair of a new sequence only records the time.
    deliver(1.0f, 0);
    deliver(1.0f, 1);
    EXPECT_TRUE(emitter->calls.empty());
    EXPECT_EQ(controller->GetLastEmissionTime(), 1.0f);
    // This time the activity channel comes first. The emission waits for the second channel of the
    // same time, whichever that is.
    deliver(2.0f, 1);
    EXPECT_TRUE(emitter->calls.empty());
    deliver(2.0f, 0);
    ASSERT_EQ(emitter->calls.size(), 1u);
    // From 1 to 2 at 4 a second: four births in one call, not one call for each channel.
    EXPECT_EQ(emitter->calls[0].ages.size(), 4u);
    // One channel alone at a later time runs nothing.
    deliver(3.0f, 0);
    EXPECT_EQ(emitter->calls.size(), 1u);
}

TEST_F(ControllerTest, ChannelsAndTargets) {
    EXPECT_STREQ(controller->GetInterpolatorID(0), "BirthRate");
    EXPECT_STREQ(controller->GetInterpolatorID(1), "EmitterActive");
    EXPECT_EQ(controller->GetInterpolatorID(2), nullptr);
    EXPECT_EQ(controller->GetInterpolatorIndex("EmitterActive"), 1);
    EXPECT_EQ(controller->GetInterpolatorIndex("Other"), 0xFFFF);
    KyPointer<KyInterpolator> wrong = new KyBoolInterpolator(true);
    EXPECT_FALSE(controller->InterpolatorIsCorrectType(wrong, 0));
    EXPECT_TRUE(controller->InterpolatorIsCorrectType(wrong, 1));
    EXPECT_TRUE(controller->InterpTargetIsCorrectType(system));
    // The same system was accepted just above, so its type is not what fails here: the name "none"
    // finds no emitter in it, and that makes it a wrong target.
    KyPointer<KyPSEmitParticlesCtlr> unnamed = new KyPSEmitParticlesCtlr(KyFixedString("none"));
    unnamed->SetTarget(system);
    EXPECT_EQ(unnamed->GetEmitter(), nullptr);
    EXPECT_FALSE(unnamed->InterpTargetIsCorrectType(system));
}

// The scratch pad: its layout from a clip's evaluators, refills only when
// the time leaves a window, LOD and same-frame rules, the exact slerp and
// squad starts, and the root motion that continues across loops and adds
// up in a frame.
#include <cmath>
#include <vector>

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineEvaluators.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyQuaternionEvaluator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotData.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/pose/KyPoseBinding.h"
#include "engine/animation/pose/KyPoseBuffer.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tov/Memory/Memory.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
// These numbers go to KyPoseBuffer::GetItems and GetCount to pick a channel type. The casts in
// Floats, Points and Rotations depend on them, so a number and its cast must change together.
constexpr uint32_t kFloat = 2;
constexpr uint32_t kPoint3 = 3;
constexpr uint32_t kRotation = 4;
const char kTransform[] = "KyTransformController";

// A sequence as the pad sees it: a clip's evaluators, the manager's binding
// and the sequence's buffer.
class Owner : public KyScratchPad::Owner {
public:
    // A null accumRoot leaves m_kRoot empty and hands the binding false, which the tests use for
    // clips without root accumulation.
    Owner(const char* accumRoot, std::vector<KyPointer<KyEvaluator>> evaluators, float duration)
        : m_evaluators(std::move(evaluators)), m_fDuration(duration) {
        if (accumRoot != nullptr) m_kRoot = KyFixedString(accumRoot);
        m_spBinding = new KyPoseBinding(nullptr, m_kRoot, accumRoot != nullptr);
        // The binding takes plain pointers, while m_evaluators keeps the references that hold the
        // evaluators alive for the owner's lifetime.
        std::vector<KyEvaluator*> raw;
        for (const auto& evaluator : m_evaluators) raw.push_back(evaluator);
        // A fatal ASSERT cannot be used in a constructor because it returns from the function, so
        // a failed binding is only recorded here. The buffer comes after this call because it is
        // built from the finished binding.
        EXPECT_TRUE(m_spBinding->AddBindings(raw.data(), static_cast<uint32_t>(raw.size()), nullptr));
        m_spBuffer = new KyPoseBuffer(m_spBinding);
    }
    uint32_t GetEvaluatorCount() const override { return static_cast<uint32_t>(m_evaluators.size()); }
    KyEvaluator* GetEvaluatorAt(uint32_t index) const override { return m_evaluators[index]; }
    float GetDuration() const override { return m_fDuration; }
    KyControllerSequence* GetSequence() const override { return nullptr; }
    KyPoseBinding* GetPoseBinding() const override { return m_spBinding; }
    KyPoseBuffer* GetPoseBuffer() const override { return m_spBuffer; }
    KyAVObjectPalette* GetPalette() const override { return nullptr; }
    const KyFixedString& GetAccumRootName() const override { return m_kRoot; }
    uint32_t GetLargestScratchPadSize() const override { return m_uiLargest; }
    uint32_t GetLargestUniqueBasisCount() const override { return 0; }
    // The comparison is exact, so a test must store the very manager time it passes to Update. The
    // initial -1 matches none of the manager times used here.
    bool HasPoseBeenApplied(float time) const override { return time == m_fApplied; }

    // Items are indexed in the order the evaluators were given: with Ramp("A") then Ramp("B"), A
    // is item 0 and B is item 1 of the floats.
    float* Floats() const { return static_cast<float*>(m_spBuffer->GetItems(kFloat)); }
    KyPoint3* Points() const { return static_cast<KyPoint3*>(m_spBuffer->GetItems(kPoint3)); }
    tov::Quaternion* Rotations() const {
        return static_cast<tov::Quaternion*>(m_spBuffer->GetItems(kRotation));
    }

    std::vector<KyPointer<KyEvaluator>> m_evaluators;
    float m_fDuration;
    KyFixedString m_kRoot;
    KyPointer<KyPoseBinding> m_spBinding;
    KyPointer<KyPoseBuffer> m_spBuffer;
    uint32_t m_uiLargest = 0;
    float m_fApplied = -1.0f;
};

class ScratchPadTest : public AnimationTest {};

// Linear float keys: value = 2 · time over (0, 0) (0.5, 1) (1, 2) (2, 4).
KyPointer<KyEvaluator> Ramp(const char* object, bool alwaysUpdate = false) {
    // Twice the time holds in each segment, so an expected value can be read off the sequence
    // time: 0.25 gives 0.5 and 0.75 gives 1.5, whichever window is loaded.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(4);
    const float times[] = {0.0f, 0.5f, 1.0f, 2.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        // The stride is the size of the linear key type the array was made with. Plain indexing
        // through KyFloatKey* would step by the base type's size instead.
        auto* key = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, i, sizeof(KyFloatKeyLinear)));
        key->m_time = times[i];
        key->m_value = 2.0f * times[i];
    }
    KyPointer<KyFloatData> data = new KyFloatData();
    data->SetKeys(keys, 4, Key::KEY_LINEAR);
    KyPointer<KyEvaluator> evaluator = new KyFloatEvaluator(data);
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(), KyFixedString("KyAlphaController"),
                        KyFixedString(), KyFixedString());
    // The flag is or-ed in so that the other bits of this byte, which belong to the evaluator,
    // stay as they were.
    if (alwaysUpdate) evaluator->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] |= KyEvaluator::EVAL_FLAG_ALWAYS_UPDATE;
    return evaluator;
}

// A root moving along x from 0 to 2 over one second.
KyPointer<KyEvaluator> Walker(const char* object) {
    // Only position keys are set, so this evaluator adds a single point channel and no rotation or
    // scale. At time t the x value is 2t, for example 0.5 at 0.25.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, 0, sizeof(KyPoint3KeyLinear)));
    auto* last = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, 1, sizeof(KyPoint3KeyLinear)));
    first->m_time = 0.0f;
    first->m_value = {0.0f, 0.0f, 0.0f};
    last->m_time = 1.0f;
    last->m_value = {2.0f, 0.0f, 0.0f};
    auto* evaluator = new KyTransformEvaluator();
    evaluator->SetPosKeys(keys, 2, Key::KEY_LINEAR);
    evaluator->SetIDTag(KyFixedString(object), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                        KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

TEST_F(ScratchPadTest, TheFirstUpdateRefillsEveryWindowAndAClipSizesItsPad) {
    Owner owner(nullptr, {Ramp("A"), Ramp("B"), Walker("Arm")}, 2.0f);
    // The pad is given the address of the owner, so the owner is declared first in each test:
    // locals are destroyed in reverse order and the pad goes before it.
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    // Three evaluators with one animated channel each give three segments. This check is fatal
    // because the loops below index three headers.
    ASSERT_EQ(pad->GetCount(KyScratchPad::SP_SEGMENT_HEADER), 3u);
    EXPECT_EQ(pad->GetCount(KyScratchPad::SP_FLOAT_CUBIC), 2u);
    EXPECT_EQ(pad->GetCount(KyScratchPad::SP_POINT3_CUBIC), 1u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Start above end makes an empty window: no time lies inside it, so whatever time comes
        // first forces a fill.
        EXPECT_EQ(pad->GetHeaders()[i].m_fWindowStart, FLT_MAX);
        EXPECT_EQ(pad->GetHeaders()[i].m_fWindowEnd, -FLT_MAX);
    }
    // The time 0.25 falls in the ramps' first segment, 0 to 0.5, and in the walker's only one, 0
    // to 1. All three curves are 2t, hence 0.5 three times.
    pad->Update(0.25f, 0.25f, 0, owner.m_spBuffer);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(pad->GetHeaders()[i].m_fWindowStart, 0.25f);
        EXPECT_GE(pad->GetHeaders()[i].m_fWindowEnd, 0.25f);
    }
    EXPECT_FLOAT_EQ(owner.Floats()[0], 0.5f);
    EXPECT_FLOAT_EQ(owner.Floats()[1], 0.5f);
    EXPECT_FLOAT_EQ(owner.Points()[0].x, 0.5f);

    // The clip's own count of bytes is the block the pad lays out.
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString("clip"));
    for (const auto& evaluator : owner.m_evaluators) data->AddEvaluator(evaluator);
    // A non-zero start value shows that the call really writes the basis count, since this clip
    // has no B-spline channels and must report 0.
    uint32_t bases = 7;
    EXPECT_EQ(data->GetScratchPadBufferSize(false, nullptr, bases), pad->GetBlockCapacity());
    EXPECT_EQ(bases, 0u);
    // A block at the manager's largest size is kept across Reinit.
    owner.m_uiLargest = pad->GetBlockCapacity() * 4;
    // The clip itself still needs only a quarter of this size, so the growth can come only from
    // the owner's largest size.
    pad->Reinit();
    EXPECT_EQ(pad->GetBlockCapacity(), owner.m_uiLargest);
    const uint32_t kept = pad->GetBlockCapacity();
    // With the largest size back at 0 the smaller need alone would fit a smaller block. The
    // capacity must not shrink, so the larger block is reused.
    owner.m_uiLargest = 0;
    pad->Reinit();
    EXPECT_EQ(pad->GetBlockCapacity(), kept);
}

TEST_F(ScratchPadTest, TheSameFrameEvaluatesOnlyAlwaysUpdateChannelsUnlessTheLODChanges) {
    Owner owner(nullptr, {Ramp("Plain"), Ramp("Always", true)}, 2.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    // This sets the state the first case is compared with: manager time 1 at LOD 0.
    pad->Update(1.0f, 0.25f, 0, owner.m_spBuffer);
    ASSERT_FLOAT_EQ(owner.Floats()[0], 0.5f);
    ASSERT_FLOAT_EQ(owner.Floats()[1], 0.5f);

    // The cases run in order on one pad, and each is judged against the manager time and LOD left
    // by the one before. Reordering them changes what they test: the last row keeps LOD -1 so that
    // only its time is new.
    struct Case {
        const char* name;
        float managerTime;
        int16_t lod;
        bool applied;
        bool plainEvaluated;
        bool alwaysEvaluated;
    };
    const Case cases[] = {
        {"same time and LOD", 1.0f, 0, false, false, true},
        {"same time, pose applied", 1.0f, 0, true, false, false},
        {"same time, another LOD", 1.0f, -1, false, true, true},
        {"a new time", 2.0f, -1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No ramp goes above 4, so a 99 that survives the update proves the channel was not
        // written.
        owner.Floats()[0] = 99.0f;
        owner.Floats()[1] = 99.0f;
        // Storing the manager time makes HasPoseBeenApplied true for this update, and then even
        // the always-update channel is left alone.
        owner.m_fApplied = c.applied ? c.managerTime : -1.0f;
        // The sequence time moves from the 0.25 of the first update to 0.75, so an evaluated
        // channel reads 1.5 and cannot be mistaken for the earlier 0.5.
        pad->Update(c.managerTime, 0.75f, c.lod, owner.m_spBuffer);
        EXPECT_FLOAT_EQ(owner.Floats()[0], c.plainEvaluated ? 1.5f : 99.0f);
        EXPECT_FLOAT_EQ(owner.Floats()[1], c.alwaysEvaluated ? 1.5f : 99.0f);
    }
    // A channel whose LOD is below the current level keeps its value.
    owner.Floats()[0] = 99.0f;
    // The manager time is new, so the same-frame rule cannot be what holds the value back; the LOD
    // is the only cause left.
    pad->Update(3.0f, 0.8f, 1, owner.m_spBuffer);
    EXPECT_FLOAT_EQ(owner.Floats()[0], 99.0f);
}

TEST_F(ScratchPadTest, AWindowsEndRefillsOnlyWhenItsHeaderAsks) {
    Owner owner(nullptr, {Ramp("A")}, 2.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    // This reference points into the pad's own block, so the test must not call Reinit while it is
    // in use.
    KyScratchPad::SegmentHeader& header = pad->GetHeaders()[0];
    pad->Update(0.0f, 0.25f, 0, owner.m_spBuffer);
    ASSERT_FLOAT_EQ(header.m_fWindowStart, 0.0f);
    ASSERT_FLOAT_EQ(header.m_fWindowEnd, 0.5f);
    // A start no fill would give tells whether the segment was refilled.
    header.m_fWindowStart = -1.0f;
    // The complement is computed as an int, so it is cast back to the width of the flag byte
    // before the and.
    header.m_ucFlags &= static_cast<uint8_t>(~KyScratchPad::kFlagRefillAtWindowEnd);
    // A time equal to the window's end still counts as inside when the flag is clear, so the
    // planted start of -1 survives. The manager time rises with each update to keep the same-frame
    // rule out of the way.
    pad->Update(1.0f, 0.5f, 0, owner.m_spBuffer);
    EXPECT_FLOAT_EQ(header.m_fWindowStart, -1.0f);
    header.m_ucFlags |= KyScratchPad::kFlagRefillAtWindowEnd;
    // The time is again 0.5, now with the flag set, so the difference comes from the flag alone.
    // Both 0 to 0.5 and 0.5 to 1 contain this time, which is why the bounds are checked loosely.
    pad->Update(2.0f, 0.5f, 0, owner.m_spBuffer);
    EXPECT_NE(header.m_fWindowStart, -1.0f);
    EXPECT_LE(header.m_fWindowStart, 0.5f);
    EXPECT_GE(header.m_fWindowEnd, 0.5f);
    EXPECT_FLOAT_EQ(owner.Floats()[0], 1.0f);
    // Past the end it always refills.
    header.m_ucFlags &= static_cast<uint8_t>(~KyScratchPad::kFlagRefillAtWindowEnd);
    // The keys at 0.5 and 1 surround 0.75, so the window must start at 0.5 and the ramp gives 1.5.
    pad->Update(3.0f, 0.75f, 0, owner.m_spBuffer);
    EXPECT_FLOAT_EQ(header.m_fWindowStart, 0.5f);
    EXPECT_FLOAT_EQ(owner.Floats()[0], 1.5f);
}

TEST_F(ScratchPadTest, ASlerpAtItsStartIsQ0Exactly) {
    // Not quite unit: a renormalising slerp would change its bits.
    const tov::Quaternion q0{0.6f, 0.8f, 0.004f, 0.0f};
    // The dot product with q0 is only 0.004, so the two are almost orthogonal and the halfway
    // rotation is far from either end. The squared length of q0 is 1.000016, just off unit.
    const tov::Quaternion q1{0.0f, 0.0f, 1.0f, 0.0f};
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyRotKey*>(Key::GetKeyAt(keys, 0, sizeof(KyRotKeyLinear)));
    auto* last = static_cast<KyRotKey*>(Key::GetKeyAt(keys, 1, sizeof(KyRotKeyLinear)));
    first->m_time = 0.0f;
    first->m_quat = q0;
    last->m_time = 1.0f;
    last->m_quat = q1;
    KyPointer<KyRotData> data = new KyRotData();
    data->SetKeys(keys, 2, Key::KEY_LINEAR);
    KyPointer<KyEvaluator> evaluator = new KyQuaternionEvaluator(data);
    evaluator->SetIDTag(KyFixedString("Arm"), KyFixedString(), KyFixedString("KyRotController"),
                        KyFixedString(), KyFixedString());
    Owner owner(nullptr, {evaluator}, 1.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    // This makes sure the linear rotation keys took the slerp path, otherwise the exact
    // comparisons below would test another record type.
    ASSERT_EQ(pad->GetCount(KyScratchPad::SP_ROTATION_SLERP), 1u);
    pad->Update(0.0f, 0.0f, 0, owner.m_spBuffer);
    EXPECT_EQ(owner.Rotations()[0], q0);
    // The single window runs from 0 to 1, so time 0.5 is also the slerp weight, and the result
    // must equal a direct Slerp without any tolerance.
    pad->Update(1.0f, 0.5f, 0, owner.m_spBuffer);
    EXPECT_EQ(owner.Rotations()[0], tov::Quaternion::Slerp(0.5f, q0, q1));
}

TEST_F(ScratchPadTest, ASquadAtItsStartIsQ0Exactly) {
    // A lone TCB key is a squad record whose four quaternions are the key:
    // held at every time, bit for bit, as the interpolator gives it.
    const tov::Quaternion turn{0.8f, 0.36f, 0.0f, 0.48f};
    // The second rotation has three non-zero parts and unit length (0.64 + 0.1296 + 0.2304 = 1),
    // so a mistake that the identity would hide shows up.
    for (const tov::Quaternion& q : {tov::Quaternion{1.0f, 0.0f, 0.0f, 0.0f}, turn}) {
        SCOPED_TRACE(q.w);
        KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_TCB)(1);
        static_cast<KyRotKey*>(keys)->m_time = 0.25f;
        static_cast<KyRotKey*>(keys)->m_quat = q;
        // The derived values are computed from the keys, so this must follow the writes of time
        // and quaternion.
        Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_TCB)(keys, 1, sizeof(KyRotKeyTCB));
        auto* evaluator = new KyTransformEvaluator();
        evaluator->SetRotKeys(keys, 1, Key::KEY_TCB);
        evaluator->SetIDTag(KyFixedString("Arm"), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                            KyFixedString());
        Owner owner(nullptr, {KyPointer<KyEvaluator>(evaluator)}, 2.0f);
        KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
        ASSERT_EQ(pad->GetCount(KyScratchPad::SP_ROTATION_SQUAD), 1u);
        // The times lie before, on and after the key at 0.25. Each also serves as manager time, so
        // each update is a new frame and is evaluated.
        for (float time : {0.0f, 0.25f, 1.5f}) {
            SCOPED_TRACE(time);
            pad->Update(time, time, 0, owner.m_spBuffer);
            EXPECT_EQ(owner.Rotations()[0], q);
        }
    }
}

TEST_F(ScratchPadTest, TheRootMovesOnAcrossLoopsAndAddsItsDeltasWithinAFrame) {
    // Accumulation needs the owner's root name to match the object name in the evaluator's tag;
    // both are "Root" here.
    Owner owner("Root", {Walker("Root")}, 1.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    ASSERT_NE(pad->GetAccumulationEvaluator(), nullptr);
    // The loop delta is the movement from the clip's first to its last pose: 2 - 0 along x. With
    // no scale keys the scale stays 1.
    EXPECT_FLOAT_EQ(pad->GetLoopDelta().m_kTranslate.x, 2.0f);
    EXPECT_FLOAT_EQ(pad->GetLoopDelta().m_fScale, 1.0f);

    struct Step {
        float managerTime;
        float sequenceTime;
        float root;   // channel 0
        float delta;  // channel 1
    };
    // The first update is the origin; the loop at 1.2 continues from 1.6
    // instead of jumping back; the second update at 1.2 adds its delta.
    const Step steps[] = {
        {0.0f, 0.2f, 0.0f, 0.0f}, {0.5f, 0.7f, 1.0f, 1.0f}, {0.8f, 1.0f, 1.6f, 0.6f},
        {1.0f, 0.2f, 2.0f, 0.4f}, {1.0f, 0.3f, 2.2f, 0.6f}, {1.5f, 0.8f, 3.2f, 1.0f},
    };
    // The curve gives x = 2t, so 0.2, 0.7 and 1.0 read 0.4, 1.4 and 2.0 and the root moves 1.0,
    // then 0.6. Wrapping to 0.2 moves it 0.4 + 2.0 - 2.0 = 0.4. At 0.3, in the same frame, it
    // moves 0.2 more, so the frame's delta is 0.6. The next frame starts a new sum: 1.6 - 0.6 =
    // 1.0.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.managerTime);
        SCOPED_TRACE(step.sequenceTime);
        pad->Update(step.managerTime, step.sequenceTime, 0, owner.m_spBuffer);
        // The root is a running sum of float differences, so rounding builds up and a small
        // tolerance is needed.
        EXPECT_NEAR(owner.Points()[0].x, step.root, 1e-5f);
        EXPECT_NEAR(owner.Points()[1].x, step.delta, 1e-5f);
        EXPECT_FLOAT_EQ(owner.Points()[0].y, 0.0f);
    }
}

TEST_F(ScratchPadTest, ARootStartingAtScaleZeroHasANeutralLoopScale) {
    KyPointer<KyEvaluator> root = Walker("Root");
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, 0, sizeof(KyFloatKeyLinear)));
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, 1, sizeof(KyFloatKeyLinear)));
    first->m_time = 0.0f;
    first->m_value = 0.0f;
    last->m_time = 1.0f;
    last->m_value = 2.0f;
    // Walker returns the base type but creates a KyTransformEvaluator, so this downcast is valid.
    // The keys must be set before the owner binds the evaluator's channels.
    static_cast<KyTransformEvaluator*>(root.Get())->SetScaleKeys(keys, 2, Key::KEY_LINEAR);
    Owner owner("Root", {root}, 1.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    ASSERT_NE(pad->GetAccumulationEvaluator(), nullptr);
    // No inverse of a zero scale: the loop keeps the scale as it is.
    EXPECT_EQ(pad->GetLoopDelta().m_fScale, 1.0f);
    EXPECT_FLOAT_EQ(pad->GetLoopDelta().m_kTranslate.x, 2.0f);
    // The sequence time then falls from 0.5 to 0.25 while the manager time rises, which is taken
    // as a loop and brings the loop delta into use.
    pad->Update(0.0f, 0.5f, 0, owner.m_spBuffer);
    pad->Update(1.0f, 0.25f, 0, owner.m_spBuffer);  // wrapped
    // Dividing by the starting scale would give an infinity or a NaN that spreads into scale and
    // position; isfinite rejects both.
    EXPECT_TRUE(std::isfinite(owner.Floats()[0]));
    EXPECT_TRUE(std::isfinite(owner.Points()[0].x));
}

TEST_F(ScratchPadTest, WithoutAnAccumulationRootTheRootChannelsAreOrdinary) {
    // The object is still called "Root", which shows that the name alone does not turn
    // accumulation on.
    Owner owner(nullptr, {Walker("Root")}, 1.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    EXPECT_EQ(pad->GetAccumulationEvaluator(), nullptr);
    pad->Update(0.0f, 0.2f, 0, owner.m_spBuffer);
    pad->Update(1.0f, 0.7f, 0, owner.m_spBuffer);
    // This is the curve's own value, 2 · 0.7. An accumulated root would read 1.0, the movement
    // since the first update at 0.2.
    EXPECT_FLOAT_EQ(owner.Points()[0].x, 1.4f);
    // One point channel means that no extra delta channel was added beside the root's position.
    ASSERT_EQ(owner.m_spBuffer->GetCount(kPoint3), 1u);
}

// Two B-spline channels over one basis lay out one basis copy; every
// frame's pose is the interpolators' value at that time.
TEST_F(ScratchPadTest, BSplineChannelsShareOneBasisCopyAndFollowTheirCurves) {
    KyPointer<KyBSplineData> data = new KyBSplineData();
    auto* points = static_cast<float*>(tov::Malloc(12 * sizeof(float)));
    // The sine gives the two halves of the array different values, so a channel reading the
    // other's control points would fail.
    for (int i = 0; i < 12; ++i) points[i] = std::sin(0.7f * static_cast<float>(i));
    data->SetControlPoints(points, 12);
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    basis->GetBasis().m_uiControlPointCount = 6;
    std::vector<KyPointer<KyEvaluator>> evaluators;
    std::vector<KyPointer<KyBSplineFloatInterpolator>> interpolators;
    // The handles are offsets into the shared array. With 6 control points per curve, A uses
    // points 0 to 5 and B uses 6 to 11, so the second handle must follow the basis count.
    for (uint32_t handle : {0u, 6u}) {
        KyPointer<KyBSplineFloatEvaluator> evaluator = new KyBSplineFloatEvaluator(data, handle, basis);
        evaluator->SetTimeRange(0.0f, 2.0f);
        evaluator->SetIDTag(KyFixedString(handle == 0 ? "A" : "B"), KyFixedString(),
                            KyFixedString("KyAlphaController"), KyFixedString(), KyFixedString());
        evaluators.push_back(evaluator.Get());
        // The interpolator reads the same data, basis, range and handle as the evaluator, which
        // makes it the reference for the pad's own evaluation.
        KyPointer<KyBSplineFloatInterpolator> interpolator = new KyBSplineFloatInterpolator();
        interpolator->SetData(data);
        interpolator->SetBasisData(basis);
        interpolator->SetTimeRange(0.0f, 2.0f);
        interpolator->SetControlHandle(handle, 0);
        interpolators.push_back(interpolator);
    }
    Owner owner(nullptr, evaluators, 2.0f);
    KyPointer<KyScratchPad> pad = new KyScratchPad(&owner);
    EXPECT_EQ(pad->GetCount(KyScratchPad::SP_BSPLINE_BASIS), 1u);
    EXPECT_EQ(pad->GetCount(KyScratchPad::SP_FLOAT_BSPLINE), 2u);
    // Steps of 0.05 up to frame 40 cover the whole range from 0 to 2, both ends included.
    for (int frame = 0; frame <= 40; ++frame) {
        const float time = 0.05f * static_cast<float>(frame);
        SCOPED_TRACE(time);
        pad->Update(time, time, 0, owner.m_spBuffer);
        for (uint32_t i = 0; i < 2; ++i) {
            float expected = 0.0f;
            // A fatal check keeps a failed interpolator from being compared through the 0 that
            // expected starts with.
            ASSERT_TRUE(interpolators[i]->Update(time, nullptr, expected));
            EXPECT_NEAR(owner.Floats()[i], expected, 1e-6f) << i;
        }
    }
}

}  // namespace
}  // namespace animtest

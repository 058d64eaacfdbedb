// Blend interpolators: normalised weights by priority, ease, threshold and
// only-highest; the slot array's growth; the typed blends' arithmetic and
// their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <functional>
#include <limits>
#include <vector>

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

KyFloatInterpolator* Constant(float value) {
    return new KyFloatInterpolator(value);
}

struct Slot {
    float weight;
    int8_t priority;
    float ease;
};
struct WeightsRow {
    const char* name;
    std::vector<Slot> slots;
    float threshold;
    bool onlyHighest;
    std::vector<float> expected;
};

TEST(BlendInterpolator, NormalisedWeightsFollowPriorityEaseAndThreshold) {
    const WeightsRow rows[] = {
        {"equal priorities share by weight", {{1, 0, 1}, {3, 0, 1}}, 0, false, {0.25f, 0.75f}},
        {"the higher item's ease counts twice", {{1, 1, 0.5f}, {1, 0, 1}}, 0, false, {1 / 3.0f, 2 / 3.0f}},
        {"the same when the higher is second", {{1, 0, 1}, {1, 1, 0.5f}}, 0, false, {2 / 3.0f, 1 / 3.0f}},
        {"a higher item at full ease takes all", {{1, 1, 1}, {1, 0, 1}}, 0, false, {1, 0}},
        {"a third priority level gets nothing", {{1, 3, 0.5f}, {1, 2, 1}, {1, 1, 1}}, 0, false, {1 / 3.0f, 2 / 3.0f, 0}},
        {"the threshold drops and rescales", {{1, 0, 1}, {3, 0, 1}, {6, 0, 1}}, 0.2f, false,
         {0, 1 / 3.0f, 2 / 3.0f}},
        {"only-highest ties take the first", {{1, 0, 1}, {1, 0, 1}}, 0, true, {1, 0}},
        {"only-highest of three", {{1, 0, 1}, {2, 0, 1}, {2, 0, 1}}, 0, true, {0, 1, 0}},
        {"no positive weight: all zero", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, 0, false, {0, 0, 0}},
    };
    for (const WeightsRow& row : rows) {
        SCOPED_TRACE(row.name);
        KyBlendFloatInterpolator blend(false, row.threshold, 2);
        blend.SetOnlyUseHighestWeight(row.onlyHighest);
        for (const Slot& slot : row.slots)
            ASSERT_NE(blend.AddInterpInfo(Constant(1.0f), slot.weight, slot.priority, slot.ease), 255);
        blend.ComputeNormalizedWeights();
        for (size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_NEAR(blend.GetNormalizedWeight(static_cast<uint8_t>(i)), row.expected[i], 1e-6f) << i;
    }
}

TEST(BlendInterpolator, PrioritiesFollowAddsAndRemovals) {
    KyBlendFloatInterpolator blend(false, 0, 4);
    blend.AddInterpInfo(Constant(1), 1, 2);
    blend.AddInterpInfo(Constant(1), 1, 5);
    const uint8_t third = blend.AddInterpInfo(Constant(1), 1, 3);
    EXPECT_EQ(blend.GetHighPriority(), 5);
    EXPECT_EQ(blend.GetNextHighPriority(), 3);
    blend.RemoveInterpInfo(third);
    EXPECT_EQ(blend.GetHighPriority(), 5);
    EXPECT_EQ(blend.GetNextHighPriority(), 2);
}

TEST(BlendInterpolator, RemovingTheSecondOfTwoMakesSlotZeroSingle) {
    KyBlendFloatInterpolator blend(false, 0, 2);
    KyPointer<KyFloatInterpolator> first = Constant(2.0f);
    blend.AddInterpInfo(first, 1);
    blend.AddInterpInfo(Constant(4.0f), 1);
    EXPECT_EQ(blend.GetSingleIdx(), 255);
    KyPointer<KyInterpolator> removed = blend.RemoveInterpInfo(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(blend.GetSingleIdx(), 0);
    EXPECT_EQ(blend.GetInterpCount(), 1);
    float value = 0;
    EXPECT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_EQ(value, 2.0f);
    blend.RemoveInterpInfo(0);
    EXPECT_EQ(blend.GetSingleIdx(), 255);
    EXPECT_FALSE(blend.Update(1.0f, nullptr, value));
}

TEST(BlendInterpolator, AFullArrayGrowsByTwoAndStopsAt254) {
    KyBlendFloatInterpolator blend(false, 0, 4);
    for (int i = 0; i < 4; ++i) blend.AddInterpInfo(Constant(1), 1);
    EXPECT_EQ(blend.GetArraySize(), 4);
    EXPECT_EQ(blend.AddInterpInfo(Constant(1), 1), 4);
    EXPECT_EQ(blend.GetArraySize(), 6);
    while (blend.GetInterpCount() < 254) ASSERT_NE(blend.AddInterpInfo(Constant(1), 1), 255);
    EXPECT_EQ(blend.GetArraySize(), 254);
    // 254 + 2 would wrap an 8-bit size to 0 and lose every slot.
    EXPECT_EQ(blend.AddInterpInfo(Constant(1), 1), 255);
    EXPECT_EQ(blend.GetArraySize(), 254);
    EXPECT_EQ(blend.GetInterpCount(), 254);
}

TEST(BlendInterpolator, NoGrowthWhenGrowByIsZero) {
    const uint8_t saved = KyBlendInterpolator::ms_ucArrayGrowBy;
    KyBlendInterpolator::ms_ucArrayGrowBy = 0;
    KyBlendFloatInterpolator blend(false, 0, 1);
    EXPECT_EQ(blend.AddInterpInfo(Constant(1), 1), 0);
    EXPECT_EQ(blend.AddInterpInfo(Constant(1), 1), 255);
    EXPECT_EQ(blend.GetInterpCount(), 1);
    KyBlendInterpolator::ms_ucArrayGrowBy = saved;
}

TEST(TypedBlend, FloatsBlendOverTheSlotsThatAnswer) {
    KyBlendFloatInterpolator blend(false, 0, 2);
    blend.AddInterpInfo(Constant(2.0f), 0.5f);
    const uint8_t second = blend.AddInterpInfo(Constant(4.0f), 0.5f);
    float value = 0;
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_FLOAT_EQ(value, 3.0f);
    blend.RemoveInterpInfo(second);
    blend.AddInterpInfo(new KyFloatInterpolator(), 0.5f);  // no value: fails
    ASSERT_TRUE(blend.Update(1.0f, nullptr, value));
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(blend.GetLastTime(), 1.0f);
}

TEST(TypedBlend, BoolsVoteTrueFromOneHalf) {
    KyBlendBoolInterpolator blend(false, 0, 2);
    blend.AddInterpInfo(new KyBoolInterpolator(true), 0.5f);
    blend.AddInterpInfo(new KyBoolInterpolator(false), 0.5f);
    bool value = false;
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_TRUE(value);
    EXPECT_EQ(blend.GetValue(), 1);
}

TEST(TypedBlend, OppositeQuaternionsBlendOnOneHemisphere) {
    const tov::Quaternion q{0.5f, 0.5f, 0.5f, 0.5f};
    KyBlendQuaternionInterpolator blend(false, 0, 2);
    blend.AddInterpInfo(new KyQuaternionInterpolator(q), 1);
    blend.AddInterpInfo(new KyQuaternionInterpolator(-q), 1);
    tov::Quaternion value;
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_NEAR(value.w, q.w, 1e-6f);
    EXPECT_NEAR(value.x, q.x, 1e-6f);
    EXPECT_NEAR(value.y, q.y, 1e-6f);
    EXPECT_NEAR(value.z, q.z, 1e-6f);
}

TEST(TypedBlend, ATransformScaleFromOneSlotIsNotScaledByTheOther) {
    KyQuatTransform scaled;
    scaled.SetScale(3.0f);
    scaled.SetTranslate({2, 0, 0});
    KyQuatTransform moved;
    moved.SetTranslate({4, 0, 0});
    KyBlendTransformInterpolator blend(false, 0, 2);
    blend.AddInterpInfo(new KyTransformInterpolator(scaled), 1);
    blend.AddInterpInfo(new KyTransformInterpolator(moved), 1);
    KyQuatTransform value;
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_FLOAT_EQ(value.m_fScale, 3.0f);
    EXPECT_FLOAT_EQ(value.m_kTranslate.x, 3.0f);
    EXPECT_FALSE(value.IsRotateValid());
}

TEST(TypedBlend, ManagerControlledItemsWithoutATimeGiveNoValue) {
    KyBlendFloatInterpolator blend(true, 0, 2);
    blend.AddInterpInfo(Constant(2.0f), 1);
    float value = 7.0f;
    EXPECT_FALSE(blend.Update(0.0f, nullptr, value));
    EXPECT_EQ(value, 7.0f);
    blend.AddInterpInfo(Constant(4.0f), 1);
    EXPECT_FALSE(blend.Update(0.0f, nullptr, value));
    blend.SetTime(0.5f, 1);
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    EXPECT_FLOAT_EQ(value, 4.0f);
}

class BlendFileTest : public AnimationTest {};

TEST_F(BlendFileTest, ABlendKeepsItsSlotsThroughAFile) {
    KyPointer<KyBlendFloatInterpolator> blend = new KyBlendFloatInterpolator(false, 0.1f, 3);
    blend->AddInterpInfo(Constant(2.0f), 1, 1, 0.5f);
    blend->AddInterpInfo(Constant(4.0f), 1, 0, 1);
    float before = 0;
    ASSERT_TRUE(blend->Update(0.0f, nullptr, before));
    ASSERT_TRUE(LoadBytes(SaveToBytes({blend})));
    auto* loaded = KyDynamicCast<KyBlendFloatInterpolator>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(blend));
    float after = 0;
    ASSERT_TRUE(loaded->Update(0.0f, nullptr, after));
    EXPECT_FLOAT_EQ(after, before);
}

TEST_F(BlendFileTest, AnInvalidStoredPointKeepsItsFlagFalse) {
    KyPointer<KyBlendPoint3Interpolator> blend = new KyBlendPoint3Interpolator(true, 0, 2);
    ASSERT_TRUE(LoadBytes(SaveToBytes({blend})));
    auto* loaded = KyDynamicCast<KyBlendPoint3Interpolator>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsValueValid());
    EXPECT_EQ(loaded->GetArraySize(), 2);
}

TEST_F(BlendFileTest, ARecordOf255SlotsIsRefused) {
    KyPointer<KyBlendFloatInterpolator> blend = new KyBlendFloatInterpolator(true, 0.375f, 2);
    std::vector<uint8_t> bytes = SaveToBytes({blend});
    // Flags, array size, then the threshold 0.375 (little-endian).
    const std::vector<uint8_t> record = {KyBlendInterpolator::kManagerControlled, 2, 0x00, 0x00, 0xC0, 0x3E};
    auto at = std::search(bytes.begin(), bytes.end(), record.begin(), record.end());
    ASSERT_NE(at, bytes.end());
    ASSERT_TRUE(LoadBytes(bytes));
    *(at + 1) = 254;
    EXPECT_TRUE(LoadBytes(bytes));
    *(at + 1) = 255;
    EXPECT_FALSE(LoadBytes(bytes));
}

// ---- Transform blends over interpolators of one and of several classes.

using Key = KyAnimationKey;

// Position x from 0 to 10 over [0, 1] and a quarter turn about y, linear.
KyPointer<KyTransformData> Motion() {
    KyPointer<KyTransformData> data = new KyTransformData();
    KyAnimationKey* positions = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(2);
    auto* p = static_cast<KyPoint3KeyLinear*>(positions);
    p[0].m_time = 0.0f;
    p[0].m_value = {0.0f, 1.0f, 0.0f};
    p[1].m_time = 1.0f;
    p[1].m_value = {10.0f, 1.0f, 0.0f};
    data->SetPosKeys(positions, 2, Key::KEY_LINEAR);
    KyAnimationKey* rotations = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(2);
    auto* r = static_cast<KyRotKeyLinear*>(rotations);
    r[0].m_time = 0.0f;
    r[0].m_quat = {1.0f, 0.0f, 0.0f, 0.0f};
    r[1].m_time = 1.0f;
    r[1].m_quat = {0.70710678f, 0.0f, 0.70710678f, 0.0f};
    Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(rotations, 2,
                                                                        sizeof(KyRotKeyLinear));
    data->SetRotKeys(rotations, 2, Key::KEY_LINEAR);
    return data;
}

KyTransformInterpolator* Keyed(const KyPointer<KyTransformData>& data, float poseScale) {
    KyQuatTransform pose;
    if (poseScale > 0.0f) pose.SetScale(poseScale);
    auto* interpolator = new KyTransformInterpolator(pose);
    interpolator->SetTransformData(data);
    return interpolator;
}

const KyQuatTransform kPoseA({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 2.0f);
// On the far hemisphere from A's rotation, without a scale.
const KyQuatTransform kPoseB({5.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -0.8f, 0.6f},
                             KyQuatTransform::kInvalid);

// A slot of another class: a blend holding one pose.
KyInterpolator* Nested(const KyQuatTransform& pose) {
    auto* blend = new KyBlendTransformInterpolator(false, 0.0f, 1);
    blend->AddInterpInfo(new KyTransformInterpolator(pose), 1.0f);
    return blend;
}

// The transform blend's rules written out over given answers (null: the
// slot gave none) and normalised weights.
KyQuatTransform ReferenceBlend(const std::vector<const KyQuatTransform*>& answers,
                               const std::vector<float>& weights) {
    KyPoint3 translate{0.0f, 0.0f, 0.0f};
    tov::Quaternion rotate{0.0f, 0.0f, 0.0f, 0.0f};
    float scale = 0.0f, translateTotal = 1.0f, scaleTotal = 1.0f;
    bool anyTranslate = false, anyRotate = false, anyScale = false;
    for (size_t i = 0; i < answers.size(); ++i) {
        const float w = weights[i];
        const KyQuatTransform* answer = answers[i];
        if (answer == nullptr || answer->IsInvalid()) {
            translateTotal -= w;
            scaleTotal -= w;
            continue;
        }
        if (answer->IsTranslateValid()) {
            translate += answer->m_kTranslate * w;
            anyTranslate = true;
        } else {
            translateTotal -= w;
        }
        if (answer->IsScaleValid()) {
            scale += w * answer->m_fScale;
            anyScale = true;
        } else {
            scaleTotal -= w;
        }
        if (answer->IsRotateValid()) {
            tov::Quaternion q = answer->m_kRotate;
            if (anyRotate && rotate.Dot(q) < 0.0f) q = -q;
            rotate = rotate + q * w;
            anyRotate = true;
        }
    }
    KyQuatTransform result;
    if (anyTranslate) result.SetTranslate(translate * (1.0f / translateTotal));
    if (anyScale) result.SetScale(scale / scaleTotal);
    if (anyRotate) {
        rotate.Normalize();
        result.SetRotate(rotate);
    }
    return result;
}

void ExpectTransformNear(const KyQuatTransform& got, const KyQuatTransform& expected,
                         const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.IsTranslateValid(), expected.IsTranslateValid());
    ASSERT_EQ(got.IsRotateValid(), expected.IsRotateValid());
    ASSERT_EQ(got.IsScaleValid(), expected.IsScaleValid());
    if (expected.IsTranslateValid()) {
        EXPECT_NEAR(got.m_kTranslate.x, expected.m_kTranslate.x, 1e-5f);
        EXPECT_NEAR(got.m_kTranslate.y, expected.m_kTranslate.y, 1e-5f);
        EXPECT_NEAR(got.m_kTranslate.z, expected.m_kTranslate.z, 1e-5f);
    }
    if (expected.IsRotateValid()) {
        EXPECT_NEAR(got.m_kRotate.w, expected.m_kRotate.w, 1e-5f);
        EXPECT_NEAR(got.m_kRotate.x, expected.m_kRotate.x, 1e-5f);
        EXPECT_NEAR(got.m_kRotate.y, expected.m_kRotate.y, 1e-5f);
        EXPECT_NEAR(got.m_kRotate.z, expected.m_kRotate.z, 1e-5f);
    }
    if (expected.IsScaleValid()) {
        EXPECT_NEAR(got.m_fScale, expected.m_fScale, 1e-5f);
    }
}

// The blend's answer against the rules over each slot's own answer, asked
// of a twin of the slot's interpolator.
void ExpectBlendOfTwins(KyBlendTransformInterpolator& blend,
                        const std::vector<KyPointer<KyInterpolator>>& twins, float time,
                        const char* what) {
    KyQuatTransform value;
    const bool answered = blend.Update(time, nullptr, value);
    std::vector<KyQuatTransform> answers(twins.size());
    std::vector<const KyQuatTransform*> given;
    std::vector<float> weights;
    for (size_t i = 0; i < twins.size(); ++i) {
        given.push_back(twins[i]->Update(time, nullptr, answers[i]) ? &answers[i] : nullptr);
        weights.push_back(blend.GetNormalizedWeight(uint8_t(i)));
    }
    const KyQuatTransform expected = ReferenceBlend(given, weights);
    EXPECT_EQ(answered, !expected.IsInvalid()) << what;
    ExpectTransformNear(value, expected, what);
}

TEST(TypedBlend, ATransformBlendSumsPlainKeyedFailingAndOtherSlotsAlike) {
    const KyPointer<KyTransformData> motion = Motion();
    struct Row {
        const char* name;
        // Each slot's interpolator is made twice: one for the blend, its
        // twin to ask alone.
        std::vector<std::function<KyInterpolator*()>> slots;
        std::vector<float> weights;
    };
    const std::vector<Row> rows = {
        {"poses only",
         {[] { return new KyTransformInterpolator(kPoseA); },
          [] { return new KyTransformInterpolator(kPoseB); }},
         {0.25f, 0.75f}},
        {"a pose and a failing slot",
         {[] { return new KyTransformInterpolator(kPoseA); },
          [] { return new KyTransformInterpolator(); },
          [] { return new KyTransformInterpolator(kPoseB); }},
         {0.2f, 0.3f, 0.5f}},
        {"keyed with a posed scale and a pose",
         {[&] { return Keyed(motion, 3.0f); }, [] { return new KyTransformInterpolator(kPoseB); }},
         {0.6f, 0.4f}},
        {"another class among plain ones",
         {[] { return new KyTransformInterpolator(kPoseA); }, [] { return Nested(kPoseB); },
          [&] { return Keyed(motion, 0.0f); }},
         {0.3f, 0.3f, 0.4f}},
    };
    for (const Row& row : rows) {
        KyBlendTransformInterpolator blend(false, 0.0f, uint8_t(row.slots.size()));
        std::vector<KyPointer<KyInterpolator>> twins;
        for (size_t i = 0; i < row.slots.size(); ++i) {
            blend.AddInterpInfo(row.slots[i](), row.weights[i]);
            twins.emplace_back(row.slots[i]());
        }
        // Each time twice: the second answers from what the slots kept.
        for (float time : {0.25f, 0.25f, 0.75f, 0.75f, 0.5f})
            ExpectBlendOfTwins(blend, twins, time, row.name);
    }
}

// The bits of a value, -0 and NaNs told apart.
bool SameBits(const KyQuatTransform& a, const KyQuatTransform& b) {
    const float left[8] = {a.m_kTranslate.x, a.m_kTranslate.y, a.m_kTranslate.z, a.m_kRotate.w,
                           a.m_kRotate.x,    a.m_kRotate.y,    a.m_kRotate.z,    a.m_fScale};
    const float right[8] = {b.m_kTranslate.x, b.m_kTranslate.y, b.m_kTranslate.z, b.m_kRotate.w,
                            b.m_kRotate.x,    b.m_kRotate.y,    b.m_kRotate.z,    b.m_fScale};
    for (int i = 0; i < 8; ++i)
        if (std::bit_cast<uint32_t>(left[i]) != std::bit_cast<uint32_t>(right[i])) return false;
    return true;
}

// A slot's interpolator, made anew for each blend that takes it, and a
// blend's slots with their weights.
using MakeSlot = std::function<KyInterpolator*()>;
struct BlendRow {
    const char* name;
    std::vector<MakeSlot> slots;
    std::vector<float> weights;
};

// The blend of a row's slots, and its twin: the same slots and one more of
// weight 0 whose interpolator (`extra`, nested) is of another class, which
// sends the twin down the longer road to the same sums.
struct TwinBlends {
    TwinBlends(const BlendRow& row, const KyQuatTransform& extra)
        : count(static_cast<uint8_t>(row.slots.size())),
          usual(false, 0.0f, count),
          longer(false, 0.0f, static_cast<uint8_t>(count + 1)) {
        for (size_t i = 0; i < row.slots.size(); ++i) {
            usual.AddInterpInfo(row.slots[i](), row.weights[i]);
            longer.AddInterpInfo(row.slots[i](), row.weights[i]);
        }
        longer.AddInterpInfo(Nested(extra), 0.0f);
    }
    const uint8_t count;
    KyBlendTransformInterpolator usual;
    KyBlendTransformInterpolator longer;
};

// A blend of plain interpolators only goes the short way; the same slots
// beside a slot of another class at weight 0 (visited by nobody, but no
// longer all plain) go the longer road. Both must give the same bits, above
// all where slots miss parts and the totals left are not 1.
TEST(TypedBlend, TheUsualTransformBlendGivesTheLongerRoadsBitsWhereSlotsMissParts) {
    const KyPointer<KyTransformData> motion = Motion();
    const KyQuatTransform poseC({-3.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f}, 0.5f);
    KyQuatTransform noTranslate;
    noTranslate.SetRotate({0.0f, 0.6f, 0.0f, 0.8f});
    noTranslate.SetScale(1.5f);
    KyQuatTransform noRotate;
    noRotate.SetTranslate({2.0f, -2.0f, 7.0f});
    noRotate.SetScale(0.75f);
    KyQuatTransform noRotate2;
    noRotate2.SetTranslate({-1.0f, 4.0f, 0.5f});
    noRotate2.SetScale(3.0f);
    auto pose = [](const KyQuatTransform& value) -> MakeSlot {
        return [value] { return new KyTransformInterpolator(value); };
    };
    const MakeSlot failing = [] { return new KyTransformInterpolator(); };
    const std::vector<BlendRow> rows = {
        {"every part of every slot", {pose(kPoseA), pose(poseC)}, {0.3f, 0.7f}},
        {"a scale missing", {pose(kPoseA), pose(kPoseB), pose(poseC)}, {0.1f, 0.2f, 0.7f}},
        {"the first slot without a translation",
         {pose(noTranslate), pose(kPoseA), pose(kPoseB)},
         {0.4f, 0.35f, 0.25f}},
        {"a failing slot between others",
         {pose(kPoseA), failing, pose(poseC), pose(kPoseB)},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"no rotation in any slot", {pose(noRotate), pose(noRotate2)}, {0.45f, 0.55f}},
        {"no scale in any slot",
         {pose(kPoseB), pose(noTranslate), pose(kPoseB)},
         {0.2f, 0.0f, 0.8f}},
        {"every slot failing", {failing, failing}, {0.5f, 0.5f}},
        {"keyed beside a posed one without a scale",
         {[&] { return Keyed(motion, 3.0f); }, pose(kPoseB), [&] { return Keyed(motion, 0.0f); }},
         {0.3f, 0.3f, 0.4f}},
        // Whole poses read first, then a slot that must be made (or, at a
        // time asked again, need not) or that misses a part: the blend
        // starts again from the first slot.
        {"whole poses, then a keyed slot",
         {pose(kPoseA), pose(poseC), [&] { return Keyed(motion, 3.0f); }},
         {0.2f, 0.3f, 0.5f}},
        {"whole poses, then one without a translation",
         {pose(poseC), pose(kPoseA), pose(noTranslate), pose(poseC)},
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"whole poses, then a failing slot",
         {pose(kPoseA), pose(poseC), failing},
         {0.5f, 0.3f, 0.2f}},
    };
    for (const BlendRow& row : rows) {
        SCOPED_TRACE(row.name);
        TwinBlends twins(row, poseC);
        const uint8_t count = twins.count;
        KyBlendTransformInterpolator& usual = twins.usual;
        KyBlendTransformInterpolator& longer = twins.longer;
        for (float time : {0.25f, 0.25f, 0.75f}) {
            KyQuatTransform short_, long_;
            const bool shortAnswered = usual.Update(time, nullptr, short_);
            const bool longAnswered = longer.Update(time, nullptr, long_);
            for (uint8_t i = 0; i < count; ++i)
                ASSERT_EQ(usual.GetNormalizedWeight(i), longer.GetNormalizedWeight(i));
            EXPECT_EQ(shortAnswered, longAnswered);
            EXPECT_TRUE(SameBits(short_, long_));
        }
    }
    // One keyed interpolator in two slots after a pose, each blend with its
    // own: made once at a new time, read where it lies the second time.
    KyPointer<KyInterpolator> sharedShort = Keyed(motion, 3.0f);
    KyPointer<KyInterpolator> sharedLong = Keyed(motion, 3.0f);
    KyBlendTransformInterpolator usual(false, 0.0f, 3);
    KyBlendTransformInterpolator longer(false, 0.0f, 4);
    for (KyBlendTransformInterpolator* blend : {&usual, &longer}) {
        blend->AddInterpInfo(new KyTransformInterpolator(poseC), 0.2f);
        const KyPointer<KyInterpolator>& shared = blend == &usual ? sharedShort : sharedLong;
        blend->AddInterpInfo(shared, 0.3f);
        blend->AddInterpInfo(shared, 0.5f);
    }
    longer.AddInterpInfo(Nested(poseC), 0.0f);
    for (float time : {0.25f, 0.25f, 0.75f}) {
        SCOPED_TRACE("one keyed interpolator in two slots");
        KyQuatTransform short_, long_;
        ASSERT_TRUE(usual.Update(time, nullptr, short_));
        ASSERT_TRUE(longer.Update(time, nullptr, long_));
        EXPECT_TRUE(SameBits(short_, long_));
    }
}

// The usual blend of whole poses sums a value's parts side by side; each
// part's sum, the hemisphere test and the rotation's length must still be
// the longer road's, product for product and in its order of addition. The
// rows are made so that another order, a lane of another part, a sign turned
// in a part that is not the rotation's or a slot of weight 0 visited would
// each give other bits.
TEST(TypedBlend, TheUsualTransformBlendOfWholePosesGivesTheLongerRoadsBits) {
    const KyPointer<KyTransformData> motion = Motion();
    constexpr float kBig = 16777216.0f;  // 2^24: a half added to it is lost
    const float negativeZero = -0.0f;
    const float infinity = std::numeric_limits<float>::infinity();
    auto pose = [](const KyPoint3& translate, const tov::Quaternion& rotate,
                   float scale) -> MakeSlot {
        const KyQuatTransform value(translate, rotate, scale);
        return [value] { return new KyTransformInterpolator(value); };
    };
    const std::vector<BlendRow> rows = {
        {"far hemispheres in turn over six slots",
         {pose({1.0f, 2.0f, 3.0f}, {0.9f, 0.1f, 0.3f, 0.2f}, 2.0f),
          pose({-4.0f, 0.5f, 1.5f}, {-0.8f, -0.2f, -0.4f, 0.1f}, 0.5f),
          pose({7.0f, -3.0f, 0.25f}, {0.7f, 0.3f, -0.5f, 0.4f}, 1.25f),
          pose({0.5f, 9.0f, -6.0f}, {-0.6f, 0.5f, 0.4f, -0.3f}, 3.0f),
          pose({-2.0f, -2.5f, 4.0f}, {0.2f, -0.9f, 0.1f, 0.3f}, 0.75f),
          pose({3.5f, 1.0f, -1.0f}, {-0.3f, 0.6f, -0.6f, -0.4f}, 1.5f)},
         {0.07f, 0.11f, 0.13f, 0.17f, 0.19f, 0.23f}},
        // 0 + -0 is 0: the sums start from 0, not from the first product.
        {"parts of -0 in every slot",
         {pose({negativeZero, 1.0f, negativeZero}, {0.6f, negativeZero, 0.8f, negativeZero},
               negativeZero),
          pose({negativeZero, -1.0f, negativeZero}, {0.8f, negativeZero, 0.6f, negativeZero},
               negativeZero)},
         {0.5f, 0.5f}},
        // Halved, the first rotation times the second is (2^24, 0.5, -2^24,
        // -0.5): only left to right is the dot product below 0.
        {"a hemisphere that only the left-to-right sum turns",
         {pose({1.0f, 0.0f, 0.0f}, {2.0f * kBig, 1.0f, -2.0f * kBig, -1.0f}, 1.0f),
          pose({0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, 2.0f)},
         {0.5f, 0.5f}},
        // The halves of one rotation sum to it exactly; its squares added
        // in pairs or from the end give a length whose inverse turns other
        // bits of the rotation.
        {"a length that only the left-to-right sum gives",
         {pose({2.0f, 0.0f, 0.0f}, {0.1f, 0.1f, 0.7f, 0.3f}, 1.0f),
          pose({0.0f, 0.0f, 2.0f}, {0.1f, 0.1f, 0.7f, 0.3f}, 3.0f)},
         {0.5f, 0.5f}},
        {"a slot of weight 0 holding infinities",
         {pose({1.0f, 2.0f, 3.0f}, {0.9f, 0.1f, 0.3f, 0.2f}, 2.0f),
          pose({infinity, infinity, infinity}, {infinity, infinity, infinity, infinity}, infinity),
          pose({-4.0f, 0.5f, 1.5f}, {-0.8f, -0.2f, -0.4f, 0.1f}, 0.5f)},
         {0.4f, 0.0f, 0.6f}},
        {"far hemispheres, then a keyed slot",
         {pose({1.0f, 2.0f, 3.0f}, {0.9f, 0.1f, 0.3f, 0.2f}, 2.0f),
          pose({-4.0f, 0.5f, 1.5f}, {-0.8f, -0.2f, -0.4f, 0.1f}, 0.5f),
          pose({7.0f, -3.0f, 0.25f}, {0.7f, 0.3f, -0.5f, 0.4f}, 1.25f),
          [&] { return Keyed(motion, 3.0f); }},
         {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    const KyQuatTransform poseC({-3.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f}, 0.5f);
    for (const BlendRow& row : rows) {
        SCOPED_TRACE(row.name);
        TwinBlends twins(row, poseC);
        const uint8_t count = twins.count;
        KyBlendTransformInterpolator& usual = twins.usual;
        KyBlendTransformInterpolator& longer = twins.longer;
        for (float time : {0.25f, 0.25f, 0.75f}) {
            KyQuatTransform short_, long_;
            ASSERT_TRUE(usual.Update(time, nullptr, short_));
            ASSERT_TRUE(longer.Update(time, nullptr, long_));
            EXPECT_TRUE(SameBits(short_, long_));
            // Each slot is left at the time it was read at, as the longer
            // road leaves it.
            for (uint8_t i = 0; i < count; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(usual.GetInterpolator(i)->GetLastTime()),
                          std::bit_cast<uint32_t>(longer.GetInterpolator(i)->GetLastTime()));
        }
    }
}

TEST(TypedBlend, ATransformBlendFollowsItsSlotsAfterTheyChange) {
    KyBlendTransformInterpolator blend(false, 0.0f, 2);
    blend.AddInterpInfo(new KyTransformInterpolator(kPoseA), 0.5f);
    blend.AddInterpInfo(new KyTransformInterpolator(kPoseB), 0.5f);
    ExpectBlendOfTwins(blend,
                       {new KyTransformInterpolator(kPoseA), new KyTransformInterpolator(kPoseB)},
                       1.0f, "two poses");
    // The removed interpolators are kept alive here: a blend that still
    // read one would answer with it.
    const KyPointer<KyInterpolator> removedPose = blend.RemoveInterpInfo(1);
    EXPECT_NE(removedPose, nullptr);
    const KyQuatTransform poseC({-3.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f}, 0.5f);
    blend.AddInterpInfo(Nested(poseC), 0.5f);
    ExpectBlendOfTwins(blend, {new KyTransformInterpolator(kPoseA), Nested(poseC)}, 2.0f,
                       "a pose and a blend in the freed slot");
    const KyPointer<KyInterpolator> removedBlend = blend.RemoveInterpInfo(1);
    EXPECT_NE(removedBlend, nullptr);
    blend.AddInterpInfo(new KyTransformInterpolator(poseC), 0.5f);
    ExpectBlendOfTwins(blend,
                       {new KyTransformInterpolator(kPoseA), new KyTransformInterpolator(poseC)},
                       3.0f, "two poses again");
    // A clone asks its own slots.
    KyPointer<KyBlendTransformInterpolator> clone =
        static_cast<KyBlendTransformInterpolator*>(blend.Clone());
    ASSERT_NE(clone, nullptr);
    ExpectBlendOfTwins(*clone,
                       {new KyTransformInterpolator(kPoseA), new KyTransformInterpolator(poseC)},
                       4.0f, "the clone");
}

// The usual blend keeps the slots it visits with their weights: weights,
// priorities and eases changed between updates, a weight of 0 and back, and
// a normalisation asked for by a caller must each be seen by the next update.
TEST(TypedBlend, ATransformBlendFollowsItsWeightsAfterTheyChange) {
    const KyPointer<KyTransformData> motion = Motion();
    const KyQuatTransform poseC({-3.0f, 0.0f, 1.0f}, {0.6f, 0.8f, 0.0f, 0.0f}, 0.5f);
    KyBlendTransformInterpolator blend(false, 0.0f, 3);
    blend.AddInterpInfo(new KyTransformInterpolator(kPoseA), 0.2f);
    blend.AddInterpInfo(Keyed(motion, 3.0f), 0.3f);
    blend.AddInterpInfo(new KyTransformInterpolator(poseC), 0.5f);
    const std::vector<KyPointer<KyInterpolator>> twins = {new KyTransformInterpolator(kPoseA),
                                                          Keyed(motion, 3.0f),
                                                          new KyTransformInterpolator(poseC)};
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"as added", [] {}},
        {"a weight raised", [&] { blend.SetWeight(2.0f, 0); }},
        {"a weight of 0", [&] { blend.SetWeight(0.0f, 1); }},
        {"the weight back", [&] { blend.SetWeight(0.7f, 1); }},
        {"a higher priority", [&] { blend.SetPriority(2, 2); }},
        {"its ease halved", [&] { blend.SetEaseSpinner(0.5f, 2); }},
        {"normalised by a caller",
         [&] {
             blend.SetPriority(0, 2);
             blend.ComputeNormalizedWeights();
         }},
    };
    float time = 0.1f;
    for (const Step& step : steps) {
        step.change();
        ExpectBlendOfTwins(blend, twins, time, step.name);
        ExpectBlendOfTwins(blend, twins, time + 0.05f, step.name);
        time += 0.1f;
    }
}

// One keyed interpolator in two slots of a manager-controlled blend, each
// slot at its own time: each answer is its own time's.
TEST(TypedBlend, OneInterpolatorInTwoSlotsAnswersEachAtItsOwnTime) {
    const KyPointer<KyTransformData> motion = Motion();
    KyPointer<KyInterpolator> shared = Keyed(motion, 0.0f);
    KyBlendTransformInterpolator blend(true, 0.0f, 2);
    blend.AddInterpInfo(shared, 0.5f);
    blend.AddInterpInfo(shared, 0.5f);
    blend.SetTime(0.2f, 0);
    blend.SetTime(0.8f, 1);
    KyQuatTransform value;
    ASSERT_TRUE(blend.Update(0.0f, nullptr, value));
    KyQuatTransform early, late;
    KyPointer<KyInterpolator> twin = Keyed(motion, 0.0f);
    ASSERT_TRUE(twin->Update(0.2f, nullptr, early));
    ASSERT_TRUE(twin->Update(0.8f, nullptr, late));
    ExpectTransformNear(value, ReferenceBlend({&early, &late}, {0.5f, 0.5f}), "two times");
    EXPECT_NEAR(value.m_kTranslate.x, 5.0f, 1e-5f);
}

// The interpolator itself: keyed parts from the keys, the others from the
// pose, the same answer when asked again at the same time.
TEST(TransformCurves, AKeyedUpdateCopiesKeyedAndPosedPartsAlike) {
    KyPointer<KyTransformInterpolator> interpolator = Keyed(Motion(), 3.0f);
    for (float time : {0.25f, 0.25f, 0.5f, 2.0f}) {
        KyQuatTransform value;
        ASSERT_TRUE(interpolator->Update(time, nullptr, value));
        EXPECT_FLOAT_EQ(value.m_kTranslate.x, 10.0f * std::min(time, 1.0f));
        EXPECT_FLOAT_EQ(value.m_kTranslate.y, 1.0f);
        EXPECT_FLOAT_EQ(value.m_fScale, 3.0f);
        EXPECT_TRUE(value.IsRotateValid());
        EXPECT_EQ(value, interpolator->Evaluate(time));
        EXPECT_EQ(interpolator->GetLastTime(), time);
    }
}

}  // namespace
}  // namespace animtest

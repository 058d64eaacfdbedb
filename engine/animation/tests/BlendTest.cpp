// Blend interpolators: normalised weights by priority, ease, threshold and
// only-highest; the slot array's growth; the typed blends' arithmetic and
// their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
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

}  // namespace
}  // namespace animtest

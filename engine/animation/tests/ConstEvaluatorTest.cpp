// Constant evaluators: channel bytes from the values, posed values, the
// records they fill, quaternion snapping on save, files and clones.
#include <cfloat>
#include <cstring>

#include "engine/animation/curves/KyConstBoolEvaluator.h"
#include "engine/animation/curves/KyConstColorEvaluator.h"
#include "engine/animation/curves/KyConstFloatEvaluator.h"
#include "engine/animation/curves/KyConstPoint3Evaluator.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/tests/AnimationTestSupport.h"

namespace animtest {
namespace {

using Q = tov::Quaternion;
// A component equal to this counts as absent. A value may be absent in part, so one component with
// a real number is enough to keep its channel.
constexpr float kNone = -FLT_MAX;

// A channel byte is zero in these rows when no component is valid, and otherwise names the kind of
// channel. In "transform without scale" the translation has one valid component of three and still
// gives 68, the rotation gives 69, and the absent scale gives 0.
TEST(ConstEvaluators, ChannelBytesFollowWhichPartsAreValid) {
    struct Row {
        const char* name;
        KyPointer<KyEvaluator> evaluator;
        // The first three bytes describe channels and the fourth holds flags. Single-value
        // evaluators use channel 0 alone; transforms use 0, 1 and 2 for translation, rotation and
        // scale, and carry their flag even when every part is absent.
        uint8_t bytes[4];
    };
    const Row rows[] = {
        {"point (-max, 0, 0)", new KyConstPoint3Evaluator({kNone, 0.0f, 0.0f}), {68, 0, 0, 0}},
        {"point all none", new KyConstPoint3Evaluator({kNone, kNone, kNone}), {0, 0, 0, 0}},
        {"quaternion one none",
         new KyConstQuaternionEvaluator({kNone, 0.0f, 0.0f, 1.0f}),
         {69, 0, 0, 0}},
        {"quaternion all none",
         new KyConstQuaternionEvaluator({kNone, kNone, kNone, kNone}),
         {0, 0, 0, 0}},
        {"float", new KyConstFloatEvaluator(0.25f), {67, 0, 0, 0}},
        {"float none", new KyConstFloatEvaluator(kNone), {0, 0, 0, 0}},
        {"colour one none", new KyConstColorEvaluator({kNone, 1.0f, 1.0f, 1.0f}), {65, 0, 0, 0}},
        {"bool", new KyConstBoolEvaluator(1.0f), {66, 0, 0, 0}},
        {"transform without scale",
         new KyConstTransformEvaluator(
             KyQuatTransform({1.0f, kNone, kNone}, {1.0f, 0.0f, 0.0f, 0.0f}, kNone)),
         {68, 69, 0, 2}},
        {"transform none", new KyConstTransformEvaluator(KyQuatTransform()), {0, 0, 0, 2}},
        {"transform default", new KyConstTransformEvaluator(), {0, 0, 0, 2}},
        {"float default", new KyConstFloatEvaluator(), {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(row.evaluator->m_aiEvalChannelTypes[i], row.bytes[i]) << i;
        // Both start at 1, so a call that wrote nothing would leave a sum of 2 and fail.
        float begin = 1.0f, end = 1.0f;
        row.evaluator->GetActiveTimeRange(begin, end);
        EXPECT_EQ(begin + end, 0.0f);
    }
}

TEST(ConstEvaluators, AnEmptyChannelAnswersNothingAndAValidOneOnlyWhenForced) {
    KyPointer<KyConstFloatEvaluator> none = new KyConstFloatEvaluator(kNone);
    // An arbitrary mark: it must still be 3 after the refused calls, which shows that a refusal
    // does not touch the output.
    float value = 3.0f;
    EXPECT_FALSE(none->GetChannelPosedValue(0, &value));
    ChannelDriver driver;
    // The last argument forces initialisation. Even forced, an empty channel has no record to
    // give.
    EXPECT_FALSE(driver.Init(*none, 0, true));
    EXPECT_EQ(value, 3.0f);

    KyPointer<KyConstFloatEvaluator> valid = new KyConstFloatEvaluator(0.5f);
    // A constant needs no work per frame, so its valid channel also declines unless it is forced
    // or, as further down, flagged for updating every time.
    EXPECT_FALSE(driver.Init(*valid, 0));
    ASSERT_TRUE(driver.Init(*valid, 0, true));
    EXPECT_EQ(driver.m_eSegmentType, KyScratchPad::SP_FLOAT_CUBIC);
    EXPECT_EQ(driver.m_uiFillSize, 0u);
    EXPECT_EQ(driver.m_kHeader.m_fWindowStart, 0.0f);
    // With nothing to fill and a window from 0 to FLT_MAX, one record serves every time tried
    // below; 1e30 is still well inside it.
    EXPECT_EQ(driver.m_kHeader.m_fWindowEnd, FLT_MAX);
    for (float time : {0.0f, 2.0f, 1e30f}) {
        ASSERT_TRUE(driver.Evaluate(time, &value));
        EXPECT_EQ(value, 0.5f);
    }
    valid->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] = KyEvaluator::EVAL_FLAG_ALWAYS_UPDATE;
    EXPECT_TRUE(driver.Init(*valid, 0));
    // A channel without the posed flag answers nothing.
    valid->m_aiEvalChannelTypes[0] = KyEvaluator::CHANNEL_FLOAT;
    // The header is still the one from the successful Init, so the changed channel byte alone
    // causes this refusal.
    EXPECT_FALSE(valid->UpdateChannel(0.0f, 0, &driver.m_kHeader, &value));
}

TEST(ConstEvaluators, EveryChannelRecordGivesItsValueBack) {
    const KyQuatTransform transform({1.0f, 2.0f, 3.0f}, {0.6f, 0.0f, 0.8f, 0.0f}, 1.5f);
    KyPointer<KyConstTransformEvaluator> evaluator = new KyConstTransformEvaluator(transform);
    // The flag is added with an OR because the same byte already carries the transform flag, which
    // a plain assignment would drop.
    evaluator->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] |=
        KyEvaluator::EVAL_FLAG_REFERENCED;
    // Indexed by channel: translation, rotation, scale.
    const KyScratchPad::SegmentType types[3] = {KyScratchPad::SP_POINT3_CUBIC,
                                                KyScratchPad::SP_ROTATION_SLERP,
                                                KyScratchPad::SP_FLOAT_CUBIC};
    for (uint32_t channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, channel, true));
        EXPECT_EQ(driver.m_eSegmentType, types[channel]);
        // The record begins with its segment head, which is why the raw bytes can be read through
        // this cast.
        EXPECT_EQ(reinterpret_cast<KyScratchPad::SegmentHead*>(driver.m_aucRecord)->m_usOutputIndex,
                  0xFFFF)
            << "a referenced evaluator has no output of its own";
        // Sixteen bytes fit the largest value, a rotation of four floats. Both buffers start
        // zeroed, so the bytes left over after a 12-byte point or a 4-byte scale compare equal
        // too.
        unsigned char value[16] = {};
        unsigned char posed[16] = {};
        ASSERT_TRUE(driver.Evaluate(4.0f, value));
        ASSERT_TRUE(evaluator->GetChannelPosedValue(channel, posed));
        EXPECT_EQ(0, memcmp(value, posed, sizeof(value)));
    }
    KyPointer<KyConstColorEvaluator> colour = new KyConstColorEvaluator({0.1f, 0.2f, 0.3f, 0.4f});
    ChannelDriver driver;
    // The 9 is the output index. This evaluator is not flagged as referenced, so the record's head
    // keeps that index, as checked below.
    ASSERT_TRUE(driver.Init(*colour, 0, true, 9));
    KyColorA got;
    ASSERT_TRUE(driver.Evaluate(1.0f, &got));
    EXPECT_EQ(got, (KyColorA{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(reinterpret_cast<KyScratchPad::SegmentHead*>(driver.m_aucRecord)->m_usOutputIndex, 9);
    KyPointer<KyConstBoolEvaluator> flag = new KyConstBoolEvaluator(1.0f);
    ASSERT_TRUE(driver.Init(*flag, 0, true));
    // A bool channel is evaluated into a float, with 1 for true.
    float on = 0.0f;
    ASSERT_TRUE(driver.Evaluate(1.0f, &on));
    EXPECT_EQ(on, 1.0f);
}

class ConstFileTest : public AnimationTest {};

// Saving sets tiny quaternion components to zero in the evaluator itself, not just in the file.
// Here 5e-9 and -1e-8 are dropped while 2e-8 survives, so the cut lies between 1e-8 and 2e-8 in
// size.
TEST_F(ConstFileTest, EveryMemberSavesAndLoadsEqualAndQuaternionsAreSnapped) {
    KyPointer<KyConstQuaternionEvaluator> quaternion =
        new KyConstQuaternionEvaluator({0.5f, 5e-9f, -1e-8f, 0.7f});
    KyPointer<KyConstQuaternionEvaluator> kept =
        new KyConstQuaternionEvaluator({0.5f, 2e-8f, 0.0f, 0.7f});
    KyPointer<KyConstTransformEvaluator> transform = new KyConstTransformEvaluator(
        KyQuatTransform({1.0f, 2.0f, 3.0f}, {1.0f, 1e-9f, 0.0f, 0.0f}, kNone));
    transform->SetIDTag(KyFixedString("Root"), KyFixedString(),
                        KyFixedString("KyTransformController"), KyFixedString(), KyFixedString());
    std::vector<KyPointer<KyObject>> objects = {
        quaternion,
        kept,
        transform,
        new KyConstPoint3Evaluator({kNone, 0.0f, 4.0f}),
        new KyConstFloatEvaluator(8.0f),
        new KyConstColorEvaluator({1.0f, 0.5f, 0.25f, 0.0f}),
        new KyConstBoolEvaluator(0.0f),
        new KyConstFloatEvaluator(),
    };
    // Borrowed pointers for the writer; the list above holds the references that keep the objects
    // alive.
    std::vector<KyObject*> raw;
    for (auto& object : objects) raw.push_back(object);
    ASSERT_TRUE(LoadBytes(SaveToBytes(raw))) << m_stream->GetLastErrorMessage();
    EXPECT_EQ(quaternion->GetValue(), (Q{0.5f, 0.0f, 0.0f, 0.7f}))
        << "the evaluator keeps the snapped value";
    EXPECT_EQ(kept->GetValue(), (Q{0.5f, 2e-8f, 0.0f, 0.7f}));
    EXPECT_EQ(transform->GetValue().m_kRotate, (Q{1.0f, 0.0f, 0.0f, 0.0f}));
    ASSERT_EQ(m_stream->GetObjectCount(), objects.size());
    // Top objects come back in the order they were saved. The sources were already snapped by the
    // save, so equality holds for the quaternions as well.
    for (uint32_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i]->GetRTTI()->GetName());
        EXPECT_TRUE(objects[i]->IsEqual(Top(i)));
    }
    auto* loaded = KyDynamicCast<KyConstQuaternionEvaluator>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetValue(), (Q{0.5f, 0.0f, 0.0f, 0.7f}));
    // A clone keeps the bytes and flags of its source.
    KyPointer<KyObject> clone = transform->Clone();
    EXPECT_TRUE(clone->IsEqual(transform));
    EXPECT_EQ(static_cast<KyEvaluator*>(clone.Get())->m_aiEvalChannelTypes[3],
              KyEvaluator::EVAL_FLAG_TRANSFORM);
}

}  // namespace
}  // namespace animtest

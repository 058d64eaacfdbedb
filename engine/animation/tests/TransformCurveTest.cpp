// Transform, quaternion and point3 curves: each interpolator against its
// evaluator, squad and step segments, Euler channels, collapsing, time
// ranges, channels that end at different times, and files.
#include <cfloat>
#include <cmath>

#include "engine/animation/curves/KyPoint3Evaluator.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyQuaternionEvaluator.h"
#include "engine/animation/curves/KyQuaternionInterpolator.h"
#include "engine/animation/curves/KySegmentFills.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;
// Marks a value, or a component of one, as absent; the save test uses it for a pose without scale
// and for a point with an absent x.
constexpr float kNone = -FLT_MAX;

// Some key types need values computed from their neighbours before they can be interpolated. This
// runs that step where the type has one and hands back the same array, so a builder can end with
// it. It must come after the times and values of all keys are set.
KyAnimationKey* Filled(Key::KeyContent content, Key::KeyType type, KyAnimationKey* keys,
                       uint32_t count) {
    if (auto fill = Key::GetFillDerivedFunction(content, type))
        fill(keys, count, Key::GetKeySize(content, type));
    return keys;
}

// Rotations about a tilted axis at 0, 0.6, 1.2, 2.
KyAnimationKey* RotationKeys(Key::KeyType type, uint32_t& count) {
    // An Euler rotation is a single record that holds a separate float array per axis, each with
    // its own type, count and time range. Here x runs from 1 to 3 and z from 0 to 1.5, so the axes
    // begin and end at different times.
    if (type == Key::KEY_EULER) {
        KyAnimationKey* record = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(1);
        KyAnimationKey* x = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_TCB)(3);
        KyAnimationKey* z = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
        auto* xs = static_cast<KyFloatKeyTCB*>(x);
        for (uint32_t i = 0; i < 3; ++i) {
            // The whole key is reset first, so the fields not assigned below have defined values
            // when the fill step runs.
            xs[i] = {};
            xs[i].m_time = 1.0f + i;
            // The values are 0, 0.4 and 1.6: a curve, not a line, so the TCB tangents matter to
            // the result.
            xs[i].m_value = 0.4f * i * i;
        }
        auto* zs = static_cast<KyFloatKeyLinear*>(z);
        zs[0].m_time = 0.0f;
        zs[0].m_value = -0.5f;
        zs[1].m_time = 1.5f;
        zs[1].m_value = 0.75f;
        // The y axis has no keys, and its count, type and array have to say so together: 0,
        // KEY_NONE and null.
        const uint32_t counts[3] = {3, 0, 2};
        const Key::KeyType types[3] = {Key::KEY_TCB, Key::KEY_NONE, Key::KEY_LINEAR};
        KyFloatKey* arrays[3] = {static_cast<KyFloatKey*>(x), nullptr, static_cast<KyFloatKey*>(z)};
        // The record takes over the axis arrays; nothing here frees them afterwards.
        static_cast<KyRotKeyEuler*>(record)->Initialize(counts, types, arrays);
        // The count is that of Euler records, not of the five float keys inside.
        count = 1;
        return Filled(Key::CONTENT_ROTATION, type, record, 1);
    }
    count = 4;
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_ROTATION, type)(count);
    // Keys of different types differ in size, so the array is walked by the stride of its real
    // type. Indexing it as KyRotKey would land between keys for the larger types.
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_ROTATION, type);
    const float times[] = {0.0f, 0.6f, 1.2f, 2.0f};
    for (uint32_t i = 0; i < count; ++i) {
        auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(keys, i, stride));
        key->m_time = times[i];
        const float angle = 0.9f * i;
        const float s = std::sin(0.5f * angle);
        // The axis (0.6, 0, 0.8) has length 1, as 0.36 + 0.64 = 1, so with the half angle's sine
        // and cosine the quaternion is of unit length. The angles are 0, 0.9, 1.8 and 2.7 radians.
        key->m_quat = {std::cos(0.5f * angle), 0.6f * s, 0.0f, 0.8f * s};
        if (type == Key::KEY_TCB) static_cast<KyRotKeyTCB*>(key)->m_tension = 0.25f;
    }
    return Filled(Key::CONTENT_ROTATION, type, keys, count);
}

// Three keys at 0, 1 and 2 with the values (0, 2, 0.5), (1, 1, 0.5) and (2, -2, 0.5). The z value
// is constant, so with linear or step keys it stays at 0.5 throughout.
KyAnimationKey* PositionKeys(Key::KeyType type, uint32_t& count) {
    count = 3;
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, type)(count);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_POINT3, type);
    for (uint32_t i = 0; i < count; ++i) {
        auto* key = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, i, stride));
        key->m_time = static_cast<float>(i);
        key->m_value = {1.0f * i, 2.0f - i * i, 0.5f};
        if (type == Key::KEY_BEZIER) {
            auto* bezier = static_cast<KyPoint3KeyBezier*>(key);
            // The in and out tangents differ, so using the wrong one on either side of a segment
            // changes the curve.
            bezier->m_inTangent = {0.5f, -1.0f, 0.0f};
            bezier->m_outTangent = {1.5f, 0.0f, 2.0f};
        }
        if (type == Key::KEY_TCB) {
            auto* tcb = static_cast<KyPoint3KeyTCB*>(key);
            tcb->m_tension = 0.0f;
            tcb->m_continuity = 0.0f;
            // A bias other than 0 makes the incoming and outgoing neighbours weigh differently, so
            // mixing them up would show.
            tcb->m_bias = 0.5f;
        }
    }
    return Filled(Key::CONTENT_POINT3, type, keys, count);
}

// Scale goes from 1 to 3 over one second and so ends before the position keys do. Linear keys are
// returned as they are, without the fill step.
KyAnimationKey* ScaleKeys(uint32_t& count) {
    count = 2;
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(count);
    static_cast<KyFloatKeyLinear*>(keys)[0].m_time = 0.0f;
    static_cast<KyFloatKeyLinear*>(keys)[0].m_value = 1.0f;
    static_cast<KyFloatKeyLinear*>(keys)[1].m_time = 1.0f;
    static_cast<KyFloatKeyLinear*>(keys)[1].m_value = 3.0f;
    return keys;
}

// Components are compared one by one, so a quaternion and its negative count as different although
// they are the same rotation. Both paths therefore have to choose the same sign too.
void ExpectNear(const Q& got, const Q& expected) {
    EXPECT_NEAR(got.w, expected.w, 2e-5f);
    EXPECT_NEAR(got.x, expected.x, 2e-5f);
    EXPECT_NEAR(got.y, expected.y, 2e-5f);
    EXPECT_NEAR(got.z, expected.z, 2e-5f);
}
void ExpectNear(const KyPoint3& got, const KyPoint3& expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

// Samples 0 to 200 cover -0.5 to 3.0 in steps of 0.0175; sample 100 is at 1.25. The range begins
// before the first key of the curves built here and reaches past most of the last ones, so holding
// at the ends is tested together with the interpolation.
float TimeAt(int sample) {
    return -0.5f + 3.5f * static_cast<float>(sample) / 200.0f;
}

// The same keys are read in two ways: directly by the interpolator, and through segments that the
// drivers fill from the evaluator. The interpolator's pose is the reference for the three
// channels: position, rotation and scale.
TEST(TransformCurves, TheInterpolatorAndItsEvaluatorAgreeAt201TimesOnEveryChannel) {
    for (Key::KeyType rotationType : {Key::KEY_TCB, Key::KEY_EULER, Key::KEY_STEP}) {
        SCOPED_TRACE(rotationType);
        KyPointer<KyTransformData> data = new KyTransformData();
        uint32_t count = 0;
        KyAnimationKey* keys = RotationKeys(rotationType, count);
        // The data object takes over the key array, so the variable is free to hold the next one.
        data->SetRotKeys(keys, count, rotationType);
        keys = PositionKeys(Key::KEY_BEZIER, count);
        data->SetPosKeys(keys, count, Key::KEY_BEZIER);
        keys = ScaleKeys(count);
        data->SetScaleKeys(keys, count, Key::KEY_LINEAR);
        KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
        interpolator->SetTransformData(data);
        KyPointer<KyTransformEvaluator> evaluator = new KyTransformEvaluator(data);
        // Position, rotation and scale have the raw types 4, 5 and 3. A posed channel would have
        // 0x40 added, so these values also show that all three are driven by keys.
        EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 4);
        EXPECT_EQ(evaluator->GetRawEvalChannelType(1), 5);
        EXPECT_EQ(evaluator->GetRawEvalChannelType(2), 3);
        ChannelDriver drivers[3];
        for (uint32_t channel = 0; channel < 3; ++channel)
            ASSERT_TRUE(drivers[channel].Init(*evaluator, channel));
        // TCB rotation alone goes through squad. Euler and step rotation both use the slerp
        // segment and differ in how it is filled: Euler needs larger fill data for its three axes,
        // and step is the one that asks for a refill at the window's end.
        const bool squad = rotationType == Key::KEY_TCB;
        EXPECT_EQ(drivers[1].m_eSegmentType,
                  squad ? KyScratchPad::SP_ROTATION_SQUAD : KyScratchPad::SP_ROTATION_SLERP);
        EXPECT_EQ((drivers[1].m_kHeader.m_ucFlags & kKySegmentFlagSquad) != 0, squad);
        EXPECT_EQ((drivers[1].m_kHeader.m_ucFlags & KyScratchPad::kFlagRefillAtWindowEnd) != 0,
                  rotationType == Key::KEY_STEP);
        EXPECT_EQ(drivers[1].m_uiFillSize,
                  rotationType == Key::KEY_EULER ? sizeof(KyEulerFillData) : sizeof(KyKeyFillData));
        // The drivers are kept from sample to sample while the time rises, so each one has to
        // notice when it leaves its segment and fetch the next.
        for (int s = 0; s <= 200; ++s) {
            const float time = TimeAt(s);
            SCOPED_TRACE(time);
            // Declared inside the loop, so a value left from the sample before cannot hide a
            // channel that was not written.
            KyQuatTransform expected;
            ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
            KyPoint3 position;
            Q rotation;
            float scale = 0.0f;
            ASSERT_TRUE(drivers[0].Evaluate(time, &position));
            ASSERT_TRUE(drivers[1].Evaluate(time, &rotation));
            ASSERT_TRUE(drivers[2].Evaluate(time, &scale));
            ExpectNear(position, expected.m_kTranslate);
            ExpectNear(rotation, expected.m_kRotate);
            EXPECT_NEAR(scale, expected.m_fScale, 1e-5f);
        }
    }
}

// Channels end at different times (scale at 1, position at 2): each holds
// its own last key instead of reading past its array.
TEST(TransformCurves, EachChannelHoldsItsEndsOutsideItsOwnKeys) {
    KyPointer<KyTransformData> data = new KyTransformData();
    uint32_t count = 0;
    KyAnimationKey* keys = PositionKeys(Key::KEY_LINEAR, count);
    data->SetPosKeys(keys, count, Key::KEY_LINEAR);
    keys = ScaleKeys(count);
    data->SetScaleKeys(keys, count, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    KyQuatTransform value;
    // At 1.5 the scale keys are over and the position keys are not, so one channel holds while the
    // other still moves.
    ASSERT_TRUE(interpolator->Update(1.5f, nullptr, value));
    EXPECT_EQ(value.m_fScale, 3.0f);
    EXPECT_FALSE(value.IsRotateValid()) << "no rotation keys and no pose rotation";
    ASSERT_TRUE(interpolator->Update(9.0f, nullptr, value));
    // The comparison is exact because past the end the last key's value is returned as it is,
    // without interpolation.
    EXPECT_EQ(value.m_kTranslate, (KyPoint3{2.0f, -2.0f, 0.5f}));
    KyPointer<KyTransformEvaluator> evaluator = new KyTransformEvaluator(data);
    ChannelDriver scale;
    ASSERT_TRUE(scale.Init(*evaluator, 2));
    float got = 0.0f;
    // The evaluator has to hold the scale in the same way as the interpolator did above at this
    // time.
    ASSERT_TRUE(scale.Evaluate(1.5f, &got));
    EXPECT_EQ(got, 3.0f);

    // The same holds for a point3 curve of its own with TCB keys, where running the cubic on to
    // 5.0 would give values far from the last key.
    KyPointer<KyPosData> points = new KyPosData();
    keys = PositionKeys(Key::KEY_TCB, count);
    points->SetKeys(keys, count, Key::KEY_TCB);
    KyPointer<KyPoint3Evaluator> pointEvaluator = new KyPoint3Evaluator(points);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*pointEvaluator, 0));
    KyPoint3 point;
    ASSERT_TRUE(driver.Evaluate(5.0f, &point));
    EXPECT_EQ(point, (KyPoint3{2.0f, -2.0f, 0.5f}));
}

// One valid channel is enough for an update to succeed, and the others are marked invalid in the
// result. With no channel at all the update fails.
TEST(TransformCurves, ARotationOnlyInterpolatorAndOneWithoutAnything) {
    KyPointer<KyTransformData> data = new KyTransformData();
    uint32_t count = 0;
    KyAnimationKey* keys = RotationKeys(Key::KEY_LINEAR, count);
    data->SetRotKeys(keys, count, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    KyQuatTransform value;
    ASSERT_TRUE(interpolator->Update(0.3f, nullptr, value));
    EXPECT_TRUE(value.IsRotateValid());
    EXPECT_FALSE(value.IsTranslateValid());
    EXPECT_FALSE(value.IsScaleValid());
    // The channels are 0 to 2, so index 3 is out of range; the queries answer it with fixed values
    // instead of reading past the channel arrays.
    EXPECT_EQ(interpolator->GetKeyContent(3), 6);
    EXPECT_EQ(interpolator->GetKeyCount(3), 0u);
    EXPECT_FALSE(interpolator->GetChannelPosed(3));

    KyPointer<KyTransformInterpolator> empty = new KyTransformInterpolator();
    // The pose starts out valid, so finding it invalid afterwards proves that the failing update
    // wrote to it.
    value = KyQuatTransform({1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_FALSE(empty->Update(1.0f, nullptr, value));
    EXPECT_TRUE(value.IsInvalid()) << "the invalid pose is still written";
    // A failed update does not record its time, so the last time stays at its starting value.
    EXPECT_EQ(empty->GetLastTime(), -FLT_MAX);
}

// Three keys of equal value carry no motion. Collapsing moves the value into the pose, marks the
// channel as posed and, as no other channel needs keys, lets go of the data.
TEST(TransformCurves, CollapsingAConstantPositionReleasesTheData) {
    KyPointer<KyTransformData> data = new KyTransformData();
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KyPoint3KeyLinear*>(keys) + i;
        key->m_time = static_cast<float>(i);
        key->m_value = {1.0f, 2.0f, 3.0f};
    }
    data->SetPosKeys(keys, 3, Key::KEY_LINEAR);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    interpolator->Collapse();
    EXPECT_EQ(interpolator->GetTransformData(), nullptr);
    EXPECT_EQ(interpolator->GetPoseValue().m_kTranslate, (KyPoint3{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(interpolator->GetChannelPosed(0));

    // A constant Euler channel collapses to its orientation at time 0; a
    // one-key evaluator position becomes posed and asks for no record.
    KyPointer<KyTransformEvaluator> evaluator = new KyTransformEvaluator();
    KyAnimationKey* one = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(1);
    static_cast<KyPoint3Key*>(one)->m_value = {4.0f, 5.0f, 6.0f};
    evaluator->SetPosKeys(one, 1, Key::KEY_LINEAR);
    uint32_t count = 0;
    keys = RotationKeys(Key::KEY_TCB, count);
    evaluator->SetRotKeys(keys, count, Key::KEY_TCB);
    // One position key is not yet treated as a pose here: the type stays 4 until Collapse turns it
    // into 0x44, which is 4 with the posed bit 0x40.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 4);
    evaluator->Collapse();
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 0x44);
    // The rotation keys differ from each other, so this channel keeps its keys through the
    // collapse. Scale had none, which gives the type 0.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(1), 5);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(2), 0);
    ChannelDriver driver;
    // A posed channel is refused by default because it has no segments to fill. The third argument
    // asks for it all the same, and the driver then returns the constant at whatever time it is
    // given.
    EXPECT_FALSE(driver.Init(*evaluator, 0));
    ASSERT_TRUE(driver.Init(*evaluator, 0, true));
    KyPoint3 point;
    ASSERT_TRUE(driver.Evaluate(2.0f, &point));
    EXPECT_EQ(point, (KyPoint3{4.0f, 5.0f, 6.0f}));
}

// The range is the union over the channels: position covers 0 to 2 and the x axis 1 to 3, which
// makes 0 to 3. The Euler record counts through the keys of its axes.
TEST(TransformCurves, TheActiveTimeRangeSpansPositionAndEulerAxes) {
    KyPointer<KyTransformData> data = new KyTransformData();
    uint32_t count = 0;
    KyAnimationKey* keys = PositionKeys(Key::KEY_LINEAR, count);  // 0 … 2
    data->SetPosKeys(keys, count, Key::KEY_LINEAR);
    KyAnimationKey* record = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(1);
    KyAnimationKey* x = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    static_cast<KyFloatKeyLinear*>(x)[0].m_time = 1.0f;
    static_cast<KyFloatKeyLinear*>(x)[0].m_value = 0.0f;
    static_cast<KyFloatKeyLinear*>(x)[1].m_time = 3.0f;
    static_cast<KyFloatKeyLinear*>(x)[1].m_value = 1.0f;
    const uint32_t counts[3] = {2, 0, 0};
    const Key::KeyType types[3] = {Key::KEY_LINEAR, Key::KEY_NONE, Key::KEY_NONE};
    KyFloatKey* arrays[3] = {static_cast<KyFloatKey*>(x), nullptr, nullptr};
    static_cast<KyRotKeyEuler*>(record)->Initialize(counts, types, arrays);
    data->SetRotKeys(record, 1, Key::KEY_EULER);
    KyPointer<KyTransformInterpolator> interpolator = new KyTransformInterpolator();
    interpolator->SetTransformData(data);
    float begin = 0.0f, end = 0.0f;
    interpolator->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 3.0f);
    KyPointer<KyTransformInterpolator> none = new KyTransformInterpolator();
    // The variables still hold 0 and 3 from the call before, so a sum of 0 shows that an
    // interpolator without data overwrites them.
    none->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin + end, 0.0f);
    // The cut's position keys start at 0.
    KyPointer<KyTransformData> cut = data->CopyRange(1.0f, 2.0f);
    // The keys at 1 and 2 fall inside the cut and the one at 0 does not. Times are then counted
    // from the cut's start, so the key at 1 moves to 0.
    EXPECT_EQ(cut->GetNumPosKeys(), 2u);
    uint8_t stride;
    Key::KeyType type;
    EXPECT_EQ(cut->GetPosKeys(count, type, stride)->m_time, 0.0f);

    KyPointer<KyRotData> rotations = new KyRotData();
    KyAnimationKey* yRecord = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_EULER)(1);
    KyAnimationKey* y = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_STEP)(2);
    static_cast<KyFloatKeyStep*>(y)[0].m_time = 0.5f;
    static_cast<KyFloatKeyStep*>(y)[0].m_value = 0.0f;
    static_cast<KyFloatKeyStep*>(y)[1].m_time = 2.0f;
    static_cast<KyFloatKeyStep*>(y)[1].m_value = 1.0f;
    // The keys are on the y axis alone, so a range taken from just the first axis would miss them.
    const uint32_t yCounts[3] = {0, 2, 0};
    const Key::KeyType yTypes[3] = {Key::KEY_NONE, Key::KEY_STEP, Key::KEY_NONE};
    KyFloatKey* yArrays[3] = {nullptr, static_cast<KyFloatKey*>(y), nullptr};
    static_cast<KyRotKeyEuler*>(yRecord)->Initialize(yCounts, yTypes, yArrays);
    rotations->SetKeys(yRecord, 1, Key::KEY_EULER);
    KyPointer<KyQuaternionEvaluator> quaternions = new KyQuaternionEvaluator(rotations);
    // A key count of 1 makes other rotation keys a constant. For Euler it is the number of
    // records, and the axes inside can still move.
    EXPECT_EQ(quaternions->GetRawEvalChannelType(0), 5) << "one Euler record is not posed";
    quaternions->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.5f);
    EXPECT_EQ(end, 2.0f);
}

// Both sides read the same data object for each key type, so a difference can only come from the
// way they evaluate it. The sweep is the one used for whole transforms, with one driver per type.
TEST(RotationCurves, QuaternionAndPoint3InterpolatorsAgreeWithTheirEvaluators) {
    for (Key::KeyType type :
         {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB, Key::KEY_STEP, Key::KEY_EULER}) {
        SCOPED_TRACE(type);
        KyPointer<KyRotData> data = new KyRotData();
        uint32_t count = 0;
        KyAnimationKey* keys = RotationKeys(type, count);
        data->SetKeys(keys, count, type);
        KyPointer<KyQuaternionInterpolator> interpolator = new KyQuaternionInterpolator(data);
        KyPointer<KyQuaternionEvaluator> evaluator = new KyQuaternionEvaluator(data);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, 0));
        for (int s = 0; s <= 200; ++s) {
            const float time = TimeAt(s);
            SCOPED_TRACE(time);
            Q expected;
            Q got;
            ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
            ASSERT_TRUE(driver.Evaluate(time, &got));
            ExpectNear(got, expected);
        }
    }
    // Euler is missing here because it is a key type for rotations.
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB, Key::KEY_STEP}) {
        SCOPED_TRACE(type);
        KyPointer<KyPosData> data = new KyPosData();
        uint32_t count = 0;
        KyAnimationKey* keys = PositionKeys(type, count);
        data->SetKeys(keys, count, type);
        KyPointer<KyPoint3Interpolator> interpolator = new KyPoint3Interpolator(data);
        KyPointer<KyPoint3Evaluator> evaluator = new KyPoint3Evaluator(data);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, 0));
        for (int s = 0; s <= 200; ++s) {
            const float time = TimeAt(s);
            SCOPED_TRACE(time);
            KyPoint3 expected;
            KyPoint3 got;
            ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
            ASSERT_TRUE(driver.Evaluate(time, &got));
            ExpectNear(got, expected);
        }
    }
}

// Three edge cases: data without keys, a slerp asked for at its first moment, and a point curve of
// one key.
TEST(RotationCurves, EmptyDataCollapsesToNothingAndASlerpAtItsStartIsQ0) {
    KyPointer<KyQuaternionInterpolator> interpolator =
        new KyQuaternionInterpolator(new KyRotData());
    // Data with no keys has no constant to keep, so the collapse releases it and leaves no pose
    // either, which is why the update below fails.
    interpolator->Collapse();
    EXPECT_EQ(interpolator->GetData(), nullptr);
    Q value;
    EXPECT_FALSE(interpolator->Update(0.0f, nullptr, value));

    KyScratchPad::SegmentHeader header;
    KyScratchPad::RotationSlerpSegment segment;
    segment.m_fStartTime = 1.0f;
    // The inverse of the segment's length: 0.5 means two seconds, from 1 to 3.
    segment.m_fInvDeltaTime = 0.5f;
    segment.m_akQuat[0] = {0.9f, 0.1f, 0.0f, 0.0f};  // not unit: a slerp would normalise it
    segment.m_akQuat[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    header.m_pvSegmentData = &segment;
    // At the start the fraction is (1 - 1) * 0.5 = 0, and the first quaternion has to come back
    // bit for bit. Its squared length is 0.82, so any normalising would change it and fail this
    // comparison.
    EXPECT_EQ(KyEvaluateRotationSegment(1.0f, header), segment.m_akQuat[0]);

    KyPointer<KyPosData> one = new KyPosData();
    KyAnimationKey* key = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(1);
    static_cast<KyPoint3Key*>(key)->m_value = {7.0f, 8.0f, 9.0f};
    one->SetKeys(key, 1, Key::KEY_LINEAR);
    KyPointer<KyPoint3Evaluator> evaluator = new KyPoint3Evaluator(one);
    // This evaluator is posed as soon as it is built from one key, whereas the transform evaluator
    // above needed a Collapse for it.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 0x44);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*evaluator, 0, true));
    // A constant has no next segment. With its window ending at FLT_MAX, a driver has no reason to
    // ask for a refill at any time it meets.
    EXPECT_EQ(driver.m_kHeader.m_fWindowEnd, FLT_MAX);
    KyPoint3 point;
    ASSERT_TRUE(driver.Evaluate(3.0f, &point));
    EXPECT_EQ(point, (KyPoint3{7.0f, 8.0f, 9.0f}));
}

class TransformFileTest : public AnimationTest {};

// Each interpolator and evaluator is saved in one file, some of them sharing a data object, and
// compared with what is loaded. Both keyed and posed forms are included, two of them with an
// absent value.
TEST_F(TransformFileTest, TransformRotationAndPositionObjectsSaveAndLoadEqual) {
    KyPointer<KyTransformData> data = new KyTransformData();
    uint32_t count = 0;
    KyAnimationKey* keys = RotationKeys(Key::KEY_EULER, count);
    data->SetRotKeys(keys, count, Key::KEY_EULER);
    keys = PositionKeys(Key::KEY_TCB, count);
    data->SetPosKeys(keys, count, Key::KEY_TCB);
    keys = ScaleKeys(count);
    data->SetScaleKeys(keys, count, Key::KEY_LINEAR);
    KyPointer<KyRotData> rotations = new KyRotData();
    keys = RotationKeys(Key::KEY_BEZIER, count);
    rotations->SetKeys(keys, count, Key::KEY_BEZIER);
    KyPointer<KyPosData> points = new KyPosData();
    keys = PositionKeys(Key::KEY_STEP, count);
    points->SetKeys(keys, count, Key::KEY_STEP);
    KyPointer<KyTransformInterpolator> posed = new KyTransformInterpolator(
        KyQuatTransform({1.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, kNone));
    KyPointer<KyTransformInterpolator> keyed = new KyTransformInterpolator();
    keyed->SetTransformData(data);
    // This vector keeps the objects alive, as several are created right here and have no other
    // owner. The plain pointers collected below do not count as references.
    std::vector<KyPointer<KyObject>> objects = {
        posed,
        keyed,
        new KyTransformEvaluator(data),
        new KyQuaternionInterpolator(rotations),
        new KyQuaternionEvaluator(rotations),
        new KyPoint3Interpolator(points),
        new KyPoint3Evaluator(points),
        new KyPoint3Interpolator(KyPoint3{kNone, 0.0f, 1.0f}),
    };
    std::vector<KyObject*> raw;
    for (auto& object : objects) raw.push_back(object);
    ASSERT_TRUE(LoadBytes(SaveToBytes(raw))) << m_stream->GetLastErrorMessage();
    // Eight objects were passed and eight are counted. The three data objects they link to are in
    // the file as well, but not among the top objects.
    ASSERT_EQ(m_stream->GetObjectCount(), objects.size());
    for (uint32_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i]->GetRTTI()->GetName());
        EXPECT_TRUE(objects[i]->IsEqual(Top(i)));
    }
    // Both are transform interpolators, one posed and one keyed, so equality has to look past the
    // class.
    EXPECT_FALSE(objects[0]->IsEqual(Top(1)));
}


// An Euler array is one record: a file that counts more holds one, and
// nothing walks past it.
TEST_F(TransformFileTest, AnEulerArrayIsOneRecordWhateverCountTheFileGives) {
    kyf::FileBytes file;
    file.classes = {"KyRotData"};
    kyf::FieldWriter record = file.Writer();
    // The record claims two Euler keys, but the bytes of just one follow: the x axis with two
    // linear keys, (0, 0) and (2, 1) as time and value, then an empty y and z.
    record.U32(2).U32(Key::KEY_EULER);
    record.U32(2).U32(Key::KEY_LINEAR).F32(0.0f).F32(0.0f).F32(2.0f).F32(1.0f);
    // An axis without keys is a lone count of 0, with no key type after it.
    record.U32(0).U32(0);
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* data = KyDynamicCast<KyRotData>(Top(0));
    ASSERT_NE(data, nullptr);
    // The count is reduced while loading, so code that uses it later, such as the time range and
    // the save below, stays within the one record.
    EXPECT_EQ(data->GetNumKeys(), 1u);
    KyPointer<KyQuaternionInterpolator> interpolator = new KyQuaternionInterpolator(data);
    float begin = 0.0f, end = 0.0f;
    interpolator->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 2.0f);
    // Saving writes the corrected count, and the result loads back equal to the data first read.
    ASSERT_TRUE(LoadBytes(SaveToBytes({data})));
    EXPECT_TRUE(data->IsEqual(Top(0)));
}

}  // namespace
}  // namespace animtest

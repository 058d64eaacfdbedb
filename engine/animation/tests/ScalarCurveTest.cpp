// Float, colour and bool interpolators and evaluators: agreement of each
// pair, pose values, bool-timeline pulses, channel bytes and records,
// collapsing, sequence cuts and files.
#include <cfloat>
#include <cmath>

#include "engine/animation/curves/KyBoolEvaluator.h"
#include "engine/animation/curves/KyBoolInterpolator.h"
#include "engine/animation/curves/KyBoolTimelineEvaluator.h"
#include "engine/animation/curves/KyColorEvaluator.h"
#include "engine/animation/curves/KyColorInterpolator.h"
#include "engine/animation/curves/KyFloatEvaluator.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/keys/KyBoolKey.h"
#include "engine/animation/keys/KyColorKey.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyMorphData.h"
#include "engine/animation/keys/KyRotData.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;

// Keys at 0, 0.5, 1.5, 2 with values 1, -2, 4, 4 of the type.
KyPointer<KyFloatData> FloatCurve(Key::KeyType type, uint32_t count = 4) {
    // The array is made of the concrete key type, which may be larger than KyFloatKey, so it is
    // walked with GetKeyAt and the type's own stride. Plain indexing through the base pointer
    // would land inside a key. count may be at most 4, the length of the tables below.
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, type)(count);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_FLOAT, type);
    const float times[] = {0.0f, 0.5f, 1.5f, 2.0f};
    const float values[] = {1.0f, -2.0f, 4.0f, 4.0f};
    for (uint32_t i = 0; i < count; ++i) {
        auto* key = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, i, stride));
        key->m_time = times[i];
        key->m_value = values[i];
        // In and out tangents differ on purpose except at key 2, where both are 1: key 0 has 0 and
        // -1, key 1 has 0.5 and 0. An evaluator that swapped the two would drift away from the
        // interpolator.
        if (type == Key::KEY_BEZIER) {
            static_cast<KyFloatKeyBezier*>(key)->m_inTangent = 0.5f * i;
            static_cast<KyFloatKeyBezier*>(key)->m_outTangent = -1.0f + i;
        }
        if (type == Key::KEY_TCB) {
            auto* tcb = static_cast<KyFloatKeyTCB*>(key);
            tcb->m_tension = 0.2f;
            tcb->m_continuity = -0.1f * i;
            tcb->m_bias = 0.3f;
        }
    }
    // Types with nothing to derive have no such function. It must run after the loop, since
    // derived values such as TCB tangents depend on the neighbouring keys and not just on the key
    // itself.
    if (auto fill = Key::GetFillDerivedFunction(Key::CONTENT_FLOAT, type))
        fill(keys, count, stride);
    KyPointer<KyFloatData> data = new KyFloatData();
    // The array goes over to the data; nothing here frees it.
    data->SetKeys(keys, count, type);
    return data;
}

// Builds step keys, whose value holds until the next key. The points must be given in rising time
// order, as nothing here sorts them.
KyPointer<KyBoolData> BoolCurve(std::initializer_list<std::pair<float, bool>> points) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_BOOL, Key::KEY_STEP)(count);
    uint32_t i = 0;
    for (const auto& [time, value] : points) {
        auto* key = static_cast<KyBoolKey*>(Key::GetKeyAt(keys, i++, sizeof(KyBoolKeyStep)));
        key->m_time = time;
        key->m_bValue = value;
    }
    KyPointer<KyBoolData> data = new KyBoolData();
    data->SetKeys(keys, count, Key::KEY_STEP);
    return data;
}

// Keys at 0, 0.75 and 1.5. Red rises by 0.1 a key, green falls by 0.3, and alpha goes 1, 0, 1, so
// a channel mixed up with another shows. The middle key is 0.1, 0.7, 0.5 with alpha 0.
KyPointer<KyColorData> ColorCurve(Key::KeyType type) {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_COLOR, type)(3);
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key = static_cast<KyColorKey*>(Key::GetKeyAt(keys, i, sizeof(KyColorKeyLinear)));
        key->m_time = 0.75f * i;
        key->m_color = {0.1f * i, 1.0f - 0.3f * i, 0.5f, i == 1 ? 0.0f : 1.0f};
    }
    KyPointer<KyColorData> data = new KyColorData();
    data->SetKeys(keys, 3, type);
    return data;
}

// Samples 0 to 200 include both ends, which makes 201 times. From -0.5 to 2.5, sample 100 falls on
// 1.0. The callers choose ranges that reach half a second past the first and last keys, so the
// values held outside the curve are compared too.
float TimeAt(int sample, float first, float last) {
    return first + (last - first) * static_cast<float>(sample) / 200.0f;
}

TEST(ScalarCurves, EachFloatInterpolatorAndItsEvaluatorAgreeAt201Times) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_BEZIER, Key::KEY_TCB, Key::KEY_STEP}) {
        SCOPED_TRACE(type);
        KyPointer<KyFloatData> data = FloatCurve(type);
        KyPointer<KyFloatInterpolator> interpolator = new KyFloatInterpolator(data);
        KyPointer<KyFloatEvaluator> evaluator = new KyFloatEvaluator(data);
        // The interpolator works straight from the keys, while the evaluator goes through a
        // scratch pad record that the driver fills and refills. The two share the key data, so a
        // difference beyond the tolerance points at one of the two paths.
        EXPECT_EQ(evaluator->GetRawEvalChannelType(0), KyEvaluator::CHANNEL_FLOAT);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, 0));
        // The four key types end up in the same cubic segment form, linear and step included, so
        // one kind of record and one fill size serve them.
        EXPECT_EQ(driver.m_eSegmentType, KyScratchPad::SP_FLOAT_CUBIC);
        EXPECT_EQ(driver.m_uiFillSize, KyFloatEvaluator::kFillSize);
        // A step curve jumps at its key, so it has to refill at the very end of the window; the
        // continuous types do without this flag.
        EXPECT_EQ((driver.m_kHeader.m_ucFlags & KyScratchPad::kFlagRefillAtWindowEnd) != 0,
                  type == Key::KEY_STEP);
        for (int s = 0; s <= 200; ++s) {
            const float time = TimeAt(s, -0.5f, 2.5f);
            SCOPED_TRACE(time);
            float expected = 0.0f;
            float got = 0.0f;
            ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
            ASSERT_TRUE(driver.Evaluate(time, &got));
            EXPECT_NEAR(got, expected, 1e-5f);
        }
        // The record is the channel's, with the handle's index as output.
        EXPECT_EQ(reinterpret_cast<KyScratchPad::FloatCubicSegment*>(driver.m_aucRecord)
                      ->m_kHead.m_usOutputIndex,
                  3);
    }
}

TEST(ScalarCurves, ColourAndBoolInterpolatorsAndEvaluatorsAgreeAt201Times) {
    for (Key::KeyType type : {Key::KEY_LINEAR, Key::KEY_STEP}) {
        SCOPED_TRACE(type);
        KyPointer<KyColorData> data = ColorCurve(type);
        KyPointer<KyColorInterpolator> interpolator = new KyColorInterpolator(data);
        KyPointer<KyColorEvaluator> evaluator = new KyColorEvaluator(data);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*evaluator, 0));
        for (int s = 0; s <= 200; ++s) {
            // The range is chosen so that key times are hit exactly: sample 40 is 0, sample 100 is
            // 0.75 and sample 160 is 1.5. For step colours this checks which side of a key its own
            // time belongs to.
            const float time = TimeAt(s, -0.5f, 2.0f);
            SCOPED_TRACE(time);
            KyColorA expected;
            KyColorA got;
            ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
            ASSERT_TRUE(driver.Evaluate(time, &got));
            EXPECT_NEAR(got.r, expected.r, 1e-5f);
            EXPECT_NEAR(got.g, expected.g, 1e-5f);
            EXPECT_NEAR(got.a, expected.a, 1e-5f);
        }
    }
    // The value changes at each key. Samples 40, 80, 120 and 160 fall exactly on the four key
    // times, so the two paths must also agree on the instant of the change.
    KyPointer<KyBoolData> data =
        BoolCurve({{0.0f, false}, {0.5f, true}, {1.0f, false}, {1.5f, true}});
    KyPointer<KyBoolInterpolator> interpolator = new KyBoolInterpolator(data.Get());
    KyPointer<KyBoolEvaluator> evaluator = new KyBoolEvaluator(data);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*evaluator, 0));
    EXPECT_EQ(driver.m_eSegmentType, KyScratchPad::SP_BOOL);
    for (int s = 0; s <= 200; ++s) {
        const float time = TimeAt(s, -0.5f, 2.0f);
        SCOPED_TRACE(time);
        bool expected = false;
        // The evaluator writes a bool as a float of exactly 0 or 1. Starting from -1 lets an
        // output that was not written fail against either answer.
        float got = -1.0f;
        ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
        ASSERT_TRUE(driver.Evaluate(time, &got));
        EXPECT_EQ(got, expected ? 1.0f : 0.0f);
    }
}

TEST(ScalarCurves, PoseValuesWithoutKeysAndInvalidOnesAnswerAsTheyShould) {
    // Without data the interpolator is a constant: it answers the pose value at whatever time it
    // is asked and reports its channel as posed.
    KyPointer<KyFloatInterpolator> posed = new KyFloatInterpolator(2.5f);
    float value = 0.0f;
    EXPECT_TRUE(posed->Update(1.0f, nullptr, value));
    EXPECT_EQ(value, 2.5f);
    EXPECT_TRUE(posed->GetChannelPosed(0));
    EXPECT_TRUE(posed->IsFloatValueSupported());
    EXPECT_FALSE(posed->IsColorAValueSupported());

    // Data without keys keeps the pose value; an invalid pose answers false
    // and leaves the last time alone.
    KyPointer<KyFloatData> empty = new KyFloatData();
    // Neither keys nor a valid pose value: Update fails, value keeps its 7 and the last time stays
    // at -FLT_MAX, which is where it stands before a first successful update.
    KyPointer<KyFloatInterpolator> none = new KyFloatInterpolator(empty);
    value = 7.0f;
    EXPECT_FALSE(none->Update(1.0f, nullptr, value));
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(none->GetLastTime(), -FLT_MAX);
    // Both start at 1, so the zeros below prove that the range was written even though there are
    // no keys.
    float begin = 1.0f, end = 1.0f;
    none->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 0.0f);
    // Collapsing drops the empty data but has no key to take a pose value from, so the channel is
    // still not posed.
    none->Collapse();
    EXPECT_EQ(none->GetData(), nullptr);
    EXPECT_FALSE(none->GetChannelPosed(0));

    // Unlike the float interpolator above, an unset bool interpolator does write its output when
    // it fails: flag starts true and comes back false.
    KyPointer<KyBoolInterpolator> unset = new KyBoolInterpolator();
    bool flag = true;
    EXPECT_FALSE(unset->Update(0.0f, nullptr, flag));
    EXPECT_FALSE(flag);

    // Constant keys collapse to the pose value.
    KyPointer<KyFloatInterpolator> flat = new KyFloatInterpolator();
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    // Plain indexing rests on a linear key adding no fields to KyFloatKey. Wider keys, such as
    // Bezier ones, have to go through GetKeyAt with their stride.
    static_cast<KyFloatKey*>(keys)[0].m_time = 0.0f;
    static_cast<KyFloatKey*>(keys)[0].m_value = 3.0f;
    static_cast<KyFloatKey*>(keys)[1].m_time = 1.0f;
    static_cast<KyFloatKey*>(keys)[1].m_value = 3.0f;
    // The interpolator was made without data, so SetKeys has to create it; the check before
    // Collapse makes sure that there is something to drop.
    flat->SetKeys(keys, 2, Key::KEY_LINEAR);
    ASSERT_NE(flat->GetData(), nullptr);
    flat->Collapse();
    EXPECT_EQ(flat->GetData(), nullptr);
    EXPECT_EQ(flat->GetPoseValue(), 3.0f);
}

TEST(ScalarCurves, ABoolTimelineReportsAPulseBetweenTwoEqualSamples) {
    // false, true, false inside one second; then sampled before and after.
    KyPointer<KyBoolData> data =
        BoolCurve({{0.0f, false}, {0.4f, true}, {0.6f, false}, {2.0f, false}});
    // The timeline interpolator and the driver's record remember the key index of the last sample,
    // so the steps below form one sequence and cannot be reordered. The plain interpolator sees
    // just the value at the given time and misses the pulse.
    KyPointer<KyBoolTimelineInterpolator> timeline = new KyBoolTimelineInterpolator(data);
    KyPointer<KyBoolInterpolator> plain = new KyBoolInterpolator(data.Get());
    KyPointer<KyBoolTimelineEvaluator> evaluator = new KyBoolTimelineEvaluator(data);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*evaluator, 0));
    // The timeline evaluator has a fill record of its own, because it needs the key index of the
    // last sample as well as the current value.
    EXPECT_EQ(driver.m_uiFillSize, sizeof(KyBoolTimelineEvaluator::TimelineFillData));
    struct Step {
        float time;
        bool timeline;
        bool plain;
    };
    // The pulse lies between 0.2 and 1.0: the timeline reports it once.
    const Step steps[] = {{0.2f, false, false},
                          {1.0f, true, false},
                          {1.5f, false, false},
                          // Across the loop: the index goes back past the pulse.
                          {0.3f, false, false},
                          {1.2f, true, false},
                          {0.1f, false, false},
                          {0.5f, true, true}};
    // Going from 0.2 to 1.0 both samples are false, but key 1, true at 0.4, was passed, so the
    // answer is true once. At 1.5 no further key has been passed and it is false again. Going back
    // to 0.3 wraps past keys 3 and 0, both false, and reports nothing. At 0.5 the sample itself is
    // true.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.time);
        // Starts as the opposite of the expected answer, so an Update that succeeds without
        // writing is caught.
        bool value = !step.timeline;
        ASSERT_TRUE(timeline->Update(step.time, nullptr, value));
        EXPECT_EQ(value, step.timeline);
        bool plainValue = !step.plain;
        ASSERT_TRUE(plain->Update(step.time, nullptr, plainValue));
        EXPECT_EQ(plainValue, step.plain);
        float got = -1.0f;
        ASSERT_TRUE(driver.Evaluate(step.time, &got));
        EXPECT_EQ(got, step.timeline ? 1.0f : 0.0f);
    }
    // Keys skipped with a changed sample report the sample.
    EXPECT_FALSE(
        KyBoolTimelineInterpolator::FindOppositeKey(data->GetKeyArray(), 4, 8, 2, 2, false));
    // Looking for a key unlike false, the search from key 3 wraps to key 0 and meets key 1, which
    // is true, before it gets to key 2. From key 2 to key 2, as above, nothing lies in between.
    EXPECT_TRUE(KyBoolTimelineInterpolator::FindOppositeKey(data->GetKeyArray(), 4, 8, 3, 2, false))
        << "wrapping from the last key past key 1";
}

TEST(ScalarCurves, AOneKeyFloatEvaluatorIsPosedAndNeedsNoRecordUnlessForced) {
    KyPointer<KyFloatData> data = FloatCurve(Key::KEY_LINEAR, 1);
    KyPointer<KyFloatEvaluator> evaluator = new KyFloatEvaluator(data);
    // A posed channel reports its value type plus 64: float is 3, so 67, and bool is 2, so 66
    // further down. An unposed curve reports the bare type, and data without keys reports 0.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 67);
    float value = 0.0f;
    ASSERT_TRUE(evaluator->GetChannelPosedValue(0, &value));
    EXPECT_EQ(value, 1.0f);
    ChannelDriver driver;
    // A posed channel needs no per-frame work, so by default no record is made for it and Init
    // answers false. The third argument forces one.
    EXPECT_FALSE(driver.Init(*evaluator, 0));
    ASSERT_TRUE(driver.Init(*evaluator, 0, true));
    // The forced record holds a constant: there is nothing to refill from, and a window that ends
    // at FLT_MAX means that a refill does not come due at the time of 5 used below.
    EXPECT_EQ(driver.m_uiFillSize, 0u);
    EXPECT_EQ(driver.m_kHeader.m_fWindowEnd, FLT_MAX);
    ASSERT_TRUE(driver.Evaluate(5.0f, &value));
    EXPECT_EQ(value, 1.0f);
    // The flag has the same effect as forcing: the posed channel gets a record although Init is
    // called without the third argument.
    evaluator->m_aiEvalChannelTypes[KyEvaluator::EVALFLAGINDEX] =
        KyEvaluator::EVAL_FLAG_ALWAYS_UPDATE;
    EXPECT_TRUE(driver.Init(*evaluator, 0));

    KyPointer<KyFloatEvaluator> empty = new KyFloatEvaluator(new KyFloatData());
    EXPECT_EQ(empty->GetRawEvalChannelType(0), 0);
    // Forcing does not help a channel without keys, since there is no value to put into a record.
    EXPECT_FALSE(driver.Init(*empty, 0, true));
    KyPointer<KyBoolEvaluator> oneBool = new KyBoolEvaluator(BoolCurve({{1.0f, true}}));
    EXPECT_EQ(oneBool->GetRawEvalChannelType(0), 66);
    KyPointer<KyColorEvaluator> colours = new KyColorEvaluator(ColorCurve(Key::KEY_LINEAR));
    // Three keys make a real curve, so the colour type 1 comes without the 64.
    EXPECT_EQ(colours->GetRawEvalChannelType(0), 1);
}

TEST(ScalarCurves, EvaluatorCollapseRewritesTheSharedDataToOneKeyAtZero) {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_BEZIER)(3);
    // The keys lie at 1, 2 and 3 with the same value, and clearing each one first sets its
    // tangents to zero. Equal values with live tangents would still bend the curve between the
    // keys, and it would not be constant.
    for (uint32_t i = 0; i < 3; ++i) {
        auto* key =
            static_cast<KyFloatKeyBezier*>(Key::GetKeyAt(keys, i, sizeof(KyFloatKeyBezier)));
        *key = {};
        key->m_time = 1.0f + i;
        key->m_value = 6.0f;
    }
    KyPointer<KyFloatData> data = new KyFloatData();
    data->SetKeys(keys, 3, Key::KEY_BEZIER);
    KyPointer<KyFloatEvaluator> evaluator = new KyFloatEvaluator(data);
    // Holds the same data object as the evaluator, not a copy, so it can show what a collapse does
    // to the other holders.
    KyPointer<KyFloatInterpolator> sharer = new KyFloatInterpolator(data);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 3);
    // An interpolator drops its data and keeps a pose value, but an evaluator rewrites the data in
    // place: one linear key at time 0 with the value 6, in place of three Bezier keys. The raw
    // type goes from 3 to 67 with it.
    evaluator->Collapse();
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 67);
    ASSERT_EQ(data->GetNumKeys(), 1u);
    EXPECT_EQ(data->GetKeyType(), Key::KEY_LINEAR);
    EXPECT_EQ(data->GetKeyArray()->m_time, 0.0f);
    EXPECT_EQ(static_cast<KyFloatKey*>(data->GetKeyArray())->m_value, 6.0f);
    EXPECT_EQ(sharer->GetKeyCount(0), 1u) << "every holder sees the change";
}

TEST(ScalarCurves, ASequenceCutHasItsOwnKeysFromZero) {
    KyPointer<KyFloatData> data = FloatCurve(Key::KEY_LINEAR);
    KyPointer<KyFloatInterpolator> interpolator = new KyFloatInterpolator(data);
    // Of the keys at 0, 0.5, 1.5 and 2 the cut keeps those at 0.5 and 1.5 and moves them to 0 and
    // 1. It gets data of its own, so the source curve is not shifted along with it.
    KyPointer<KyInterpolator> cut = interpolator->GetSequenceInterpolator(0.5f, 1.5f);
    ASSERT_NE(cut, nullptr);
    auto* floats = static_cast<KyFloatInterpolator*>(cut.Get());
    ASSERT_NE(floats->GetData(), data.Get());
    EXPECT_EQ(floats->GetKeyCount(0), 2u);
    float begin, end;
    floats->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 1.0f);
    KyPointer<KyFloatEvaluator> evaluator = new KyFloatEvaluator(data);
    // The end may lie past the last key. Between 1.9 and 5 there is just the key at 2, so the cut
    // becomes a posed channel.
    KyPointer<KyEvaluator> cutEvaluator = evaluator->GetSequenceEvaluator(1.9f, 5.0f);
    ASSERT_NE(cutEvaluator, nullptr);
    EXPECT_EQ(cutEvaluator->GetRawEvalChannelType(0), 67) << "one key left";
    // Without data a plain clone.
    KyPointer<KyFloatInterpolator> posed = new KyFloatInterpolator(1.0f);
    // The interpolator has a pose value and no keys to cut, so the time range has no effect on the
    // result.
    KyPointer<KyInterpolator> clone = posed->GetSequenceInterpolator(0.0f, 1.0f);
    EXPECT_TRUE(clone->IsEqual(posed));
}

class ScalarFileTest : public AnimationTest {};

TEST_F(ScalarFileTest, InterpolatorsAndEvaluatorsSaveAndLoadEqual) {
    KyPointer<KyFloatData> floats = FloatCurve(Key::KEY_TCB);
    KyPointer<KyBoolData> bools = BoolCurve({{0.0f, true}, {1.0f, false}});
    // The order matters: the checks below address entries 0 and 5 by number, and these two share
    // the same float data. The bool data is shared as well, by entries 3, 4, 7 and 8.
    std::vector<KyPointer<KyObject>> objects = {
        new KyFloatInterpolator(floats),
        new KyFloatInterpolator(-3.0f),
        new KyColorInterpolator(ColorCurve(Key::KEY_STEP)),
        new KyBoolInterpolator(bools.Get()),
        new KyBoolTimelineInterpolator(bools),
        new KyFloatEvaluator(floats),
        new KyColorEvaluator(ColorCurve(Key::KEY_LINEAR)),
        new KyBoolEvaluator(bools),
        new KyBoolTimelineEvaluator(bools),
    };
    // One evaluator gets a filled ID tag, so names are written and read back too and not just
    // empty strings.
    static_cast<KyEvaluator*>(objects[5].Get())
        ->SetIDTag(KyFixedString("Light"), KyFixedString(), KyFixedString("KyFloatController"),
                   KyFixedString(), KyFixedString("Dimmer"));
    std::vector<KyObject*> raw;
    for (auto& object : objects) raw.push_back(object);
    ASSERT_TRUE(LoadBytes(SaveToBytes(raw))) << m_stream->GetLastErrorMessage();
    // The loop compares entry i with top object i, so the counts must match before it starts.
    ASSERT_EQ(m_stream->GetObjectCount(), objects.size());
    for (uint32_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i]->GetRTTI()->GetName());
        EXPECT_TRUE(objects[i]->IsEqual(Top(i)));
    }
    // Shared data stays shared through the file.
    auto* first = static_cast<KyFloatInterpolator*>(Top(0));
    auto* evaluator = static_cast<KyFloatEvaluator*>(Top(5));
    // Comparing the pointers and not the contents shows that the file holds the data once and that
    // both loaded objects refer to it.
    EXPECT_EQ(first->GetData(), evaluator->GetData());
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), 3);
}


// A data object whose key type its content does not have, or whose keys go
// back, stays empty; the object after it loads.
TEST_F(ScalarFileTest, KeyTypesAContentLacksAndKeysOutOfOrderLeaveTheDataEmpty) {
    struct Row {
        const char* name;
        const char* className;
        uint32_t type;
        bool backwards;
    };
    const Row rows[] = {
        {"colour Bezier", "KyColorData", Key::KEY_BEZIER, false},
        {"colour TCB", "KyColorData", Key::KEY_TCB, false},
        {"bool linear", "KyBoolData", Key::KEY_LINEAR, false},
        {"float type 6", "KyFloatData", 6, false},
        {"float none", "KyFloatData", Key::KEY_NONE, false},
        {"float Euler", "KyFloatData", Key::KEY_EULER, false},
        {"colour out of order", "KyColorData", Key::KEY_LINEAR, true},
        {"bool out of order", "KyBoolData", Key::KEY_STEP, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kyf::FileBytes file;
        file.classes = {row.className, "KyFloatInterpolator"};
        kyf::FieldWriter data = file.Writer();
        // The record starts with the key count and the key type; the keys follow. The count of 2
        // is honest, so the type or the order of the times is what keeps the data empty.
        data.U32(2).U32(row.type);
        // A bool key is a time and one byte, and a colour key a time and four floats. The float
        // rows use the colour layout too, as their key types are refused whatever follows.
        const bool boolKeys = std::string(row.className) == "KyBoolData";
        // Backwards means 1 and then 0.5; otherwise the times are 0 and 1.
        for (float time : {row.backwards ? 1.0f : 0.0f, row.backwards ? 0.5f : 1.0f}) {
            data.F32(time);
            if (boolKeys) data.U8(1);
            else data.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
        }
        // A second object stands behind the refused one. Its pose value of 7 must come out intact,
        // which shows that reading picks up at the right place after data that was left empty.
        kyf::FieldWriter next = file.Writer();
        next.F32(7.0f).U32(0xFFFFFFFF);
        file.objects = {{0, data.Get()}, {1, next.Get()}};
        file.topObjects = {0, 1};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        // 99 is not a count that could come from the file, so if the top object is of none of the
        // three classes the check below fails instead of passing on a zero.
        uint32_t keys = 99;
        if (auto* colours = KyDynamicCast<KyColorData>(Top(0))) keys = colours->GetNumKeys();
        if (auto* bools = KyDynamicCast<KyBoolData>(Top(0))) keys = bools->GetNumKeys();
        if (auto* floats = KyDynamicCast<KyFloatData>(Top(0))) keys = floats->GetNumKeys();
        EXPECT_EQ(keys, 0u);
        auto* interpolator = KyDynamicCast<KyFloatInterpolator>(Top(1));
        ASSERT_NE(interpolator, nullptr);
        EXPECT_EQ(interpolator->GetPoseValue(), 7.0f);
    }
}

// A rotation key far from unit length, or keys whose derived values are not
// finite numbers (the stream already reads a NaN as 0 and an infinity as the
// largest float), leave their data empty; the rest of the file loads. Two
// unit keys of opposite hemispheres load and round-trip unchanged.
TEST_F(ScalarFileTest, KeysOfNoFiniteValueOrNoUnitRotationLeaveTheDataEmpty) {
    struct Case {
        const char* what;
        float w, x, y, z;
        bool extremeTcbFloats;  // tangents of +-FLT_MAX neighbours overflow
        bool rotationKept, floatKept;
    };
    const float nan = std::nanf("");
    // 2.7e20 squared is about 7e40, past the largest float of about 3.4e38, so even the squared
    // length overflows. A zero rotation has no direction to normalise, and the NaN case turns into
    // it once the NaN is read as 0. The TCB keys go from FLT_MAX to -FLT_MAX and back, and the
    // difference of such neighbours is infinite.
    const Case cases[] = {
        {"unit keys", 1.0f, 0.0f, 0.0f, 0.0f, false, true, true},
        {"a rotation of length 1e20", 1.0f, 10265.4f, 2.7e20f, 0.63f, false, false, true},
        {"a zero rotation", 0.0f, 0.0f, 0.0f, 0.0f, false, false, true},
        {"a rotation with a NaN, read as 0", nan, 0.0f, 0.0f, 0.0f, false, false, true},
        {"TCB floats whose tangents overflow", 1.0f, 0.0f, 0.0f, 0.0f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyf::FileBytes file;
        file.classes = {"KyRotData", "KyFloatData"};
        kyf::FieldWriter rotation = file.Writer();
        // Bezier keys: time, then w, x, y, z; the second key in the other
        // hemisphere of the first.
        rotation.U32(2).U32(2);
        rotation.F32(0.0f).F32(c.w).F32(c.x).F32(c.y).F32(c.z);
        // Unit length, 0.36 + 0.64 = 1, and its dot product with the first key 1, 0, 0, 0 is -0.6,
        // which puts it in the other hemisphere. It is the same in all cases, so the first key
        // alone decides whether the rotations are kept.
        rotation.F32(1.0f).F32(-0.6f).F32(0.8f).F32(0.0f).F32(0.0f);
        kyf::FieldWriter floats = file.Writer();
        if (c.extremeTcbFloats) {
            // Three TCB keys, each a time, a value and three zero parameters. Value and time are
            // finite as written; it is the derived tangents that overflow.
            floats.U32(3).U32(3);
            for (int k = 0; k < 3; ++k)
                floats.F32(float(k)).F32(k == 1 ? -FLT_MAX : FLT_MAX).F32(0.0f).F32(0.0f).F32(0.0f);
        } else {
            floats.U32(1).U32(5).F32(0.0f).F32(5.0f);
        }
        file.objects = {{0, rotation.Get()}, {1, floats.Get()}};
        file.topObjects = {0, 1};
        ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
        auto* rotations = KyDynamicCast<KyRotData>(Top(0));
        auto* values = KyDynamicCast<KyFloatData>(Top(1));
        ASSERT_NE(rotations, nullptr);
        ASSERT_NE(values, nullptr);
        // The two data objects are judged separately: a refused rotation leaves the float key in
        // place, and refused floats leave both rotation keys.
        EXPECT_EQ(rotations->GetNumKeys(), c.rotationKept ? 2u : 0u);
        EXPECT_EQ(values->GetNumKeys(), c.floatKept ? (c.extremeTcbFloats ? 3u : 1u) : 0u);
        if (!c.rotationKept) continue;
        // The counted pointer has to be taken before the next LoadBytes, because loading replaces
        // the stream's objects and the one under comparison would otherwise go with them.
        KyPointer<KyObject> kept = rotations;
        ASSERT_TRUE(LoadBytes(SaveToBytes({kept.Get()}))) << m_stream->GetLastErrorMessage();
        // Equality here means that the negative w of the second key survives: loading does not
        // flip it into the hemisphere of the first.
        EXPECT_TRUE(Top(0)->IsEqual(kept)) << "saved and read again, the keys are the same";
    }
}

// Morph data's targets times points are bounded by what the record holds,
// and what was read saves into a record that reads back.
TEST_F(ScalarFileTest, MorphDataReadsItsTargetsAndRefusesCountsPastItsRecord) {
    kyf::FileBytes file;
    file.classes = {"KyMorphData"};
    file.strings = {"Smile"};
    kyf::FieldWriter record = file.Writer();
    // One target, two points, the relative flag, then the target's name as string 0 and its
    // points, 2 * 3 = 6 floats. This makes the record exactly as long as its counts ask for.
    record.U32(1).U32(2).U8(1).U32(0).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f).F32(6.0f);
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* morph = KyDynamicCast<KyMorphData>(Top(0));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->GetNumTargets(), 1u);
    EXPECT_TRUE(morph->GetRelativeTargets());
    ASSERT_NE(morph->GetTarget(0), nullptr);
    EXPECT_STREQ(morph->GetTarget(0)->GetName().GetText(), "Smile");
    EXPECT_EQ(morph->GetTarget(0)->GetTargetVerts()[1], (KyPoint3{4.0f, 5.0f, 6.0f}));
    // An index past the last target gives null, so callers can test the pointer instead of the
    // count.
    EXPECT_EQ(morph->GetTarget(1), nullptr);

    // Saved, it loads again with its names and points.
    KyPointer<KyObject> kept = morph;
    ASSERT_TRUE(LoadBytes(SaveToBytes({kept.Get()}))) << m_stream->GetLastErrorMessage();
    // Fetched anew, since the second load made new objects; the first morph lives on through kept
    // alone.
    auto* again = KyDynamicCast<KyMorphData>(Top(0));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsEqual(kept));
    ASSERT_NE(again->GetTarget(0), nullptr);
    EXPECT_STREQ(again->GetTarget(0)->GetName().GetText(), "Smile");
    EXPECT_EQ(again->GetTarget(0)->GetTargetVerts()[0], (KyPoint3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(again->GetTarget(0)->GetTargetVerts()[1], (KyPoint3{4.0f, 5.0f, 6.0f}));

    // Multiplied in 32 bits, 0x10000 * 0x10000 wraps to 0 and 0xFFFFFFFF * 0xFFFFFFFF wraps to 1,
    // so both would seem to fit. The pair 1 and 3 is a near miss without overflow: it asks for 9
    // floats where the record holds 6.
    for (auto counts : {std::pair<uint32_t, uint32_t>{0x10000, 0x10000}, {1, 3}, {0xFFFFFFFF, 0xFFFFFFFF}}) {
        SCOPED_TRACE(counts.first);
        kyf::FieldWriter big = file.Writer();
        big.U32(counts.first).U32(counts.second).U8(0).U32(0).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f).F32(6.0f);
        // Just the object's record is exchanged; the class, the string and the top object list
        // stay as set for the good file.
        file.objects = {{0, big.Get()}};
        // Unlike keys of a refused type, which leave their data empty while the file loads, counts
        // past the record make the whole load fail, with error 6 in all three cases.
        EXPECT_FALSE(LoadBytes(file.Build()));
        EXPECT_EQ(m_stream->GetLastError(), 6u);
    }
}

}  // namespace
}  // namespace animtest

// B-spline evaluators: agreement with their interpolators through a
// scratch-pad channel, channel bytes and poses, fills that hold for their
// own time, ranges of no length, handles that do not fit, clones and files.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/animation/curves/KyBSplineEvaluators.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyDecompressShorts.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tov/Memory/Memory.h"

namespace animtest {
namespace {

// Seven points of dimension 4 (elements 0..27), then seven of dimension 3
// (28..48), then seven floats (49..55): wavy but smooth values.
std::vector<float> Wavy() {
    // A control handle is the index of a point's first element in this flat list, so the handles
    // 0, 28 and 49 used below depend on the order of the three loops.
    std::vector<float> points;
    for (int k = 0; k < 7; ++k) {
        const float a = 0.3f * static_cast<float>(k);
        points.insert(points.end(),
                      {std::cos(a / 2), 0.0f, std::sin(a / 2) * 0.3f, std::sin(a / 2)});
    }
    for (int k = 0; k < 7; ++k)
        points.insert(points.end(), {static_cast<float>(k), std::sin(0.7f * k), -0.5f * k});
    // k * k % 5 runs 0, 1, 4, 4, 1, 0, 1, so the floats are 1, 1.25, 2, 2, 1.25, 1, 1.25. They
    // must not all be equal, or the channel would count as posed.
    for (int k = 0; k < 7; ++k) points.push_back(1.0f + 0.25f * static_cast<float>(k * k % 5));
    return points;
}

std::vector<int16_t> WavyShorts() {
    std::vector<int16_t> shorts;
    // The remainder lies in 0..65534, so the result stays within -32767..32767 and the cast loses
    // nothing. For example, k = 0 gives -32767, k = 8 gives 30585, and k = 9 wraps to -27031.
    for (int k = 0; k < 28; ++k) shorts.push_back(static_cast<int16_t>((k * 7919) % 65535 - 32767));
    return shorts;
}

class BSplineEvaluatorTest : public AnimationTest {};

// Every form's evaluator, driven as a pad drives it, gives its
// interpolator's value at 201 times over and past its range.
TEST_F(BSplineEvaluatorTest, EveryFormAgreesWithItsInterpolator) {
    KyPointer<KyBSplineData> data = MakeBSplineData(Wavy(), WavyShorts());
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(7);
    // Gives both sides of a pair the same range, points and basis. Interpolators take data and
    // basis in two calls and evaluators in one, so the branch must be `if constexpr`: the call for
    // the other family would not compile.
    auto setUp = [&](auto* target) {
        target->SetTimeRange(0.5f, 2.5f);
        if constexpr (std::is_base_of_v<KyBSplineInterpolator,
                                        std::remove_pointer_t<decltype(target)>>) {
            target->SetData(data);
            target->SetBasisData(basis);
        } else {
            target->SetData(data, basis);
        }
    };
    // The pointers keep both objects alive until the loop below has compared them. `dimension` is
    // how many floats of the channel's value are compared.
    struct Pair {
        KyPointer<KyBSplineInterpolator> interpolator;
        KyPointer<KyBSplineEvaluator> evaluator;
        uint32_t channel;
        uint32_t dimension;
    };
    std::vector<Pair> pairs;
    // Takes two new objects and leaves them owned by `pairs`. The same handle and channel go to
    // both sides, so a difference in value can only come from the evaluation.
    auto add = [&](KyBSplineInterpolator* interpolator, KyBSplineEvaluator* evaluator,
                   uint32_t handle, uint32_t channel, uint32_t dimension) {
        setUp(interpolator);
        setUp(evaluator);
        interpolator->SetControlHandle(handle, static_cast<uint16_t>(channel));
        evaluator->SetControlHandle(handle, static_cast<uint16_t>(channel));
        pairs.push_back({interpolator, evaluator, channel, dimension});
    };
    // Each handle points at the block of its own dimension: 49 for floats, 28 for points of three,
    // 0 for points of four. The three transform pairs set one channel each: translation, rotation,
    // then scale.
    add(new KyBSplineFloatInterpolator(), new KyBSplineFloatEvaluator(), 49, 0, 1);
    add(new KyBSplinePoint3Interpolator(), new KyBSplinePoint3Evaluator(), 28, 0, 3);
    add(new KyBSplineColorInterpolator(), new KyBSplineColorEvaluator(), 0, 0, 4);
    add(new KyBSplineTransformInterpolator(), new KyBSplineTransformEvaluator(), 28, 0, 3);
    add(new KyBSplineTransformInterpolator(), new KyBSplineTransformEvaluator(), 0, 1, 4);
    add(new KyBSplineTransformInterpolator(), new KyBSplineTransformEvaluator(), 49, 2, 1);
    {
        auto* interpolator = new KyBSplineCompFloatInterpolator();
        auto* evaluator = new KyBSplineCompFloatEvaluator();
        // The interpolator takes the channel index first and both scalars together, while the
        // evaluator takes them one by one with the index last. Here both sides get offset 1 and
        // half range 3.
        interpolator->SetCompactScalars(0, 1.0f, 3.0f);
        evaluator->SetOffset(1.0f, 0);
        evaluator->SetHalfRange(3.0f, 0);
        add(interpolator, evaluator, 5, 0, 1);
    }
    {
        auto* interpolator = new KyBSplineCompPoint3Interpolator();
        auto* evaluator = new KyBSplineCompPoint3Evaluator();
        interpolator->SetCompactScalars(0, -2.0f, 0.5f);
        evaluator->SetOffset(-2.0f, 0);
        evaluator->SetHalfRange(0.5f, 0);
        // Handle 1 with seven points of dimension 3 uses shorts 1 to 21 of the 28, which shows
        // that a compact handle need not be a multiple of the dimension.
        add(interpolator, evaluator, 1, 0, 3);
    }
    {
        auto* interpolator = new KyBSplineCompColorInterpolator();
        auto* evaluator = new KyBSplineCompColorEvaluator();
        interpolator->SetCompactScalars(0, 0.5f, 0.5f);
        evaluator->SetOffset(0.5f, 0);
        evaluator->SetHalfRange(0.5f, 0);
        add(interpolator, evaluator, 0, 0, 4);
    }
    {
        auto* interpolator = new KyBSplineCompTransformInterpolator();
        auto* evaluator = new KyBSplineCompTransformEvaluator();
        // Index 2 is the scale channel, so the scalars must be set there and not at 0. Handle 3
        // then covers shorts 3 to 9.
        interpolator->SetCompactScalars(2, 1.0f, 0.25f);
        evaluator->SetOffset(1.0f, 2);
        evaluator->SetHalfRange(0.25f, 2);
        add(interpolator, evaluator, 3, 2, 1);
    }
    for (Pair& pair : pairs) {
        SCOPED_TRACE(testing::Message()
                     << pair.evaluator->GetRTTI()->GetName() << " channel " << pair.channel);
        // A posed channel would ask for no record, and the unforced Init below would fail.
        EXPECT_EQ(pair.evaluator->IsEvalChannelPosed(pair.channel), false);
        ChannelDriver driver;
        ASSERT_TRUE(driver.Init(*pair.evaluator, pair.channel));
        for (int i = 0; i <= 200; ++i) {
            // Steps of 0.015 from 0 to 3, with the range from 0.5 to 2.5, so there are samples
            // before, inside and after it.
            const float time = 0.0f + 3.0f * static_cast<float>(i) / 200.0f;
            float expected[4] = {};
            float actual[4] = {};
            // The channel count separates the transform evaluators from the rest, since dimension
            // alone is not enough: a transform's scale also has dimension 1 and its translation
            // dimension 3, yet both must go through the KyQuatTransform branch.
            if (pair.dimension == 1 && pair.channel == 0 &&
                pair.evaluator->GetChannelCount() == 1) {
                ASSERT_TRUE(pair.interpolator->Update(time, nullptr, expected[0]));
            } else if (pair.dimension == 3 && pair.evaluator->GetChannelCount() == 1) {
                KyPoint3 p;
                ASSERT_TRUE(pair.interpolator->Update(time, nullptr, p));
                expected[0] = p.x;
                expected[1] = p.y;
                expected[2] = p.z;
            } else if (pair.evaluator->GetChannelCount() == 1) {
                KyColorA c;
                ASSERT_TRUE(pair.interpolator->Update(time, nullptr, c));
                expected[0] = c.r;
                expected[1] = c.g;
                expected[2] = c.b;
                expected[3] = c.a;
            } else {
                KyQuatTransform q;
                ASSERT_TRUE(pair.interpolator->Update(time, nullptr, q));
                // One row per channel, in channel order, with unused places zero. The rotation is
                // written w first, the order in which the evaluator returns it. Full rows of four
                // floats let the copy below use one size for every channel.
                const float parts[3][4] = {
                    {q.m_kTranslate.x, q.m_kTranslate.y, q.m_kTranslate.z},
                    {q.m_kRotate.w, q.m_kRotate.x, q.m_kRotate.y, q.m_kRotate.z},
                    {q.m_fScale}};
                std::memcpy(expected, parts[pair.channel], sizeof(expected));
            }
            ASSERT_TRUE(driver.Evaluate(time, actual)) << time;
            // The comparison is exact, with no tolerance, so evaluator and interpolator must
            // arrive at the same float. A change to the arithmetic of one side alone can fail
            // here.
            for (uint32_t j = 0; j < pair.dimension; ++j)
                ASSERT_EQ(actual[j], expected[j]) << time << " " << j;
        }
    }
}

// Checks how points, handles and pose values decide a channel's byte, and that the posed value,
// the record and the evaluated value agree with that byte.
TEST_F(BSplineEvaluatorTest, ChannelBytesFollowPointsAndPoses) {
    // Points: four equal floats at 0, four different at 4, three at 8.
    KyPointer<KyBSplineData> data =
        MakeBSplineData({2, 2, 2, 2, 1, 2, 3, 4, 5, 6, 7}, {9, 9, 9, 9, 9, 8});
    // In `byte`, 3 stands for a float channel, 0x40 is added when it is posed, and 0 means there
    // is nothing to evaluate. `posedValue` is compared only when 0x40 is set.
    struct Row {
        const char* what;
        uint32_t points;
        uint32_t handle;
        bool compact;
        uint8_t byte;
        float posedValue;
    };
    // A handle fits when handle + points stays within the data. Of the 11 floats, 8 + 3 fits but 8
    // + 4 does not; of the 6 shorts, 2 + 4 fits but 3 + 4 does not. A compact value is offset +
    // short * (half range * unit), here with offset 1 and half range 2.
    const Row rows[] = {
        {"equal points", 4, 0, false, 3 | 0x40, 2.0f},
        {"different points", 4, 4, false, 3, 0.0f},
        {"three points: held at the first", 3, 8, false, 3 | 0x40, 5.0f},
        {"handle past the data", 4, 8, false, 0, 0.0f},
        {"no handle", 4, KyBSplineData::kInvalidHandle, false, 0, 0.0f},
        {"equal compact points", 4, 0, true, 3 | 0x40, 1.0f + 9.0f * (2.0f * kKyShortToUnit)},
        {"different compact points", 4, 2, true, 3, 0.0f},
        {"compact handle past the data", 4, 3, true, 0, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KyPointer<KyBSplineFloatEvaluator> evaluator =
            row.compact
                ? new KyBSplineCompFloatEvaluator(data, row.handle, MakeBSplineBasis(row.points))
                : new KyBSplineFloatEvaluator(data, row.handle, MakeBSplineBasis(row.points));
        if (row.compact) {
            auto* compact = static_cast<KyBSplineCompFloatEvaluator*>(evaluator.Get());
            // The handle is set again after the scalars, because the posed value expected below is
            // built from both of them.
            compact->SetOffset(1.0f, 0);
            compact->SetHalfRange(2.0f, 0);
            compact->SetControlHandle(row.handle, 0);
        }
        EXPECT_EQ(evaluator->GetRawEvalChannelType(0), row.byte);
        float value = -1.0f;
        EXPECT_EQ(evaluator->GetChannelPosedValue(0, &value), (row.byte & 0x40) != 0);
        if ((row.byte & 0x40) == 0) continue;
        EXPECT_FLOAT_EQ(value, row.posedValue);
        ChannelDriver driver;
        EXPECT_FALSE(driver.Init(*evaluator, 0)) << "posed: no record unless forced";
        // The same driver can be used again because Init replaces the header. When forced, a posed
        // float gets a cubic record without fill data instead of a B-spline one, and gives its
        // held value at whatever time is asked.
        ASSERT_TRUE(driver.Init(*evaluator, 0, true));
        EXPECT_EQ(driver.m_eSegmentType, KyScratchPad::SP_FLOAT_CUBIC);
        EXPECT_EQ(driver.m_uiFillSize, 0u);
        float held = 0.0f;
        ASSERT_TRUE(driver.Evaluate(0.7f, &held));
        EXPECT_FLOAT_EQ(held, row.posedValue);
    }

    // Transform: a pose part without points is posed, neither is absent;
    // a pose setter with data drops the channel's handle.
    KyPointer<KyBSplineTransformEvaluator> transform = new KyBSplineTransformEvaluator();
    EXPECT_TRUE(transform->IsTransformEvaluator());
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(transform->GetRawEvalChannelType(c), 0) << c;
    // Twelve floats make four points of dimension 3 whose x runs from 0 to 3. They differ, so the
    // translation is not posed.
    transform->SetData(MakeBSplineData({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}), MakeBSplineBasis(4));
    transform->SetControlHandle(0, KyEvaluator::POSITION);
    transform->SetPoseScale(2.0f);
    // Three cases side by side: translation has points, rotation has neither points nor pose, and
    // scale has a pose only.
    EXPECT_EQ(transform->GetRawEvalChannelType(0), 4);
    EXPECT_EQ(transform->GetRawEvalChannelType(1), 0);
    EXPECT_EQ(transform->GetRawEvalChannelType(2), 3 | 0x40);
    float scale = 0.0f;
    EXPECT_TRUE(transform->GetChannelPosedValue(2, &scale));
    EXPECT_EQ(scale, 2.0f);
    // The last setter wins: the pose replaces the points, so the handle becomes invalid and the
    // byte gains 0x40.
    transform->SetPoseTranslate({5.0f, 6.0f, 7.0f});
    EXPECT_EQ(transform->GetControlHandle(0), KyBSplineData::kInvalidHandle);
    EXPECT_EQ(transform->GetRawEvalChannelType(0), 4 | 0x40);
    ChannelDriver driver;
    EXPECT_FALSE(driver.Init(*transform, 1));
}

// Follows one channel through its fills by looking straight into the driver's buffers, to tell a
// refill of the window from a copy of control points.
TEST_F(BSplineEvaluatorTest, AFillHoldsForItsOwnTimeAndCopiesOnlyOnANewSpan) {
    KyPointer<KyBSplineData> data = MakeBSplineData({0, 1, 2, 3, 4, 5, 6, 7});
    KyPointer<KyBSplineFloatEvaluator> evaluator =
        new KyBSplineFloatEvaluator(data, 0, MakeBSplineBasis(8));
    // Eight points of a cubic curve give five spans, and a range of length 5 makes the curve
    // parameter equal to the time. Time 0.5 therefore falls in span 0 and time 4 in span 4.
    evaluator->SetTimeRange(0.0f, 5.0f);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*evaluator, 0));
    EXPECT_EQ(driver.m_eSegmentType, KyScratchPad::SP_FLOAT_BSPLINE);
    EXPECT_EQ(driver.m_uiFillSize, KyBSplineEvaluator::kPlainFillSize);
    auto* fill = reinterpret_cast<KyBSplineFillData*>(driver.m_aucFill);
    // Init copies no points. The marker matches no real span, so the first fill has to copy.
    EXPECT_EQ(fill->m_iLastMin, KyBSplineFillData::kNoSpan);
    float value = 0.0f;
    ASSERT_TRUE(driver.Evaluate(0.5f, &value));
    // The window has no length, so every change of time calls the fill function again.
    EXPECT_EQ(driver.m_kHeader.m_fWindowStart, 0.5f);
    EXPECT_EQ(driver.m_kHeader.m_fWindowEnd, 0.5f);
    EXPECT_EQ(fill->m_iLastMin, 0);
    // The same time again does not refill: a changed control stays.
    auto* segment = reinterpret_cast<KyScratchPad::FloatBSplineSegment*>(driver.m_aucRecord);
    // Point 0 has the value 0, so 100 serves as a mark: it survives until the fill copies the
    // points again, and it raises the result as long as it is there.
    segment->m_afControl[0] = 100.0f;
    float again = 0.0f;
    ASSERT_TRUE(driver.Evaluate(0.5f, &again));
    EXPECT_GT(again, value);
    // Another time in the same span refills the window but copies nothing.
    ASSERT_TRUE(driver.Evaluate(0.6f, &again));
    // The span is still 0, as m_iLastMin remembers, so the mark stays although the window has
    // moved to 0.6.
    EXPECT_EQ(segment->m_afControl[0], 100.0f);
    EXPECT_EQ(driver.m_kHeader.m_fWindowStart, 0.6f);
    // A new span copies its points.
    ASSERT_TRUE(driver.Evaluate(4.0f, &again));
    EXPECT_EQ(fill->m_iLastMin, 4);  // u = 0.8 × 5 = 4
    // Span 4 uses points 4 to 7, and each point's value is its index, so the first control must be
    // 4.
    EXPECT_EQ(segment->m_afControl[0], 4.0f);
    // Past the range: the last point; before it: the first.
    ASSERT_TRUE(driver.Evaluate(9.0f, &again));
    EXPECT_EQ(again, 7.0f);
    // Going back from span 4 to span 0 copies again. An exact 0 also shows that the mark of 100 is
    // gone.
    ASSERT_TRUE(driver.Evaluate(-3.0f, &again));
    EXPECT_EQ(again, 0.0f);

    // A range of no length maps every time to the first point.
    evaluator->SetTimeRange(2.0f, 2.0f);
    // A new driver is needed because Init stores the inverse duration in the fill data, and the
    // first driver still has the one for the old range. With 0 as the inverse, time 3 gives (3 -
    // 2) * 0 = 0, the start of the curve.
    ChannelDriver still;
    ASSERT_TRUE(still.Init(*evaluator, 0));
    EXPECT_EQ(reinterpret_cast<KyBSplineFillData*>(still.m_aucFill)->m_fInvDuration, 0.0f);
    ASSERT_TRUE(still.Evaluate(3.0f, &again));
    EXPECT_EQ(again, 0.0f);
}

// Checks what a clone shares and what it copies, then sends all eight forms through one save and
// load.
TEST_F(BSplineEvaluatorTest, ClonesAndFilesKeepEveryForm) {
    KyPointer<KyBSplineData> data = MakeBSplineData(Wavy(), WavyShorts());
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(7);
    // The order matters: raw[0] to raw[3] are cast to fixed types below. This vector owns the
    // evaluators, while `raw` only borrows them.
    std::vector<KyPointer<KyBSplineEvaluator>> evaluators = {
        new KyBSplineTransformEvaluator(), new KyBSplineCompTransformEvaluator(),
        new KyBSplinePoint3Evaluator(),    new KyBSplineCompPoint3Evaluator(),
        new KyBSplineFloatEvaluator(),     new KyBSplineCompFloatEvaluator(),
        new KyBSplineColorEvaluator(),     new KyBSplineCompColorEvaluator(),
    };
    std::vector<KyObject*> raw;
    for (auto& evaluator : evaluators) {
        evaluator->SetData(data, basis);
        evaluator->SetTimeRange(0.0f, 1.0f);
        evaluator->SetControlHandle(0, 0);
        evaluator->SetIDTag(KyFixedString("Arm"), KyFixedString(),
                            KyFixedString("KyTransformController"), KyFixedString(),
                            KyFixedString());
        raw.push_back(evaluator);
    }
    // One compact scalar and one pose value go beyond the setup that all forms share, so the
    // comparison after loading covers them too.
    static_cast<KyBSplineCompTransformEvaluator*>(raw[1])->SetHalfRange(0.5f, 1);
    static_cast<KyBSplineTransformEvaluator*>(raw[0])->SetPoseScale(1.0f);

    // Both clones must use one context. It makes the second clone find the basis already copied
    // for the first, so the two share a new basis as the originals shared theirs, while the
    // control points stay the original object.
    KyCloneContext context;
    KyPointer<KyObject> first = raw[2]->Clone(context);
    KyPointer<KyObject> second = raw[3]->Clone(context);
    auto* a = static_cast<KyBSplineEvaluator*>(first.Get());
    auto* b = static_cast<KyBSplineEvaluator*>(second.Get());
    EXPECT_EQ(a->GetData(), data.Get());
    EXPECT_NE(a->GetBasisData(), basis.Get());
    EXPECT_EQ(a->GetBasisData(), b->GetBasisData());
    EXPECT_TRUE(b->IsEqual(raw[3]));
    EXPECT_EQ(b->GetRawEvalChannelType(0), evaluators[3]->GetRawEvalChannelType(0));

    ASSERT_TRUE(LoadBytes(SaveToBytes(raw))) << m_stream->GetLastErrorMessage();
    // The data and basis that the evaluators link to do not add to this count, so index i in the
    // stream matches index i in `raw`.
    ASSERT_EQ(m_stream->GetObjectCount(), raw.size());
    for (uint32_t i = 0; i < raw.size(); ++i) {
        SCOPED_TRACE(raw[i]->GetRTTI()->GetName());
        EXPECT_EQ(Top(i)->GetRTTI(), raw[i]->GetRTTI());
        EXPECT_TRUE(raw[i]->IsEqual(Top(i)));
        // All four stored bytes are compared, one more than a transform has channels, so the
        // unused ones must survive the file as well.
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_EQ(static_cast<KyEvaluator*>(Top(i))->m_aiEvalChannelTypes[c],
                      evaluators[i]->m_aiEvalChannelTypes[c]);
    }
}

// A file's keyed channel byte over a handle whose points the data does not
// hold is described again when the links are known, so no fill reads past
// the data; a fitting handle keeps its byte.
TEST_F(BSplineEvaluatorTest, AFilesHandlePastItsDataLeavesTheChannelWithoutPoints) {
    // Four points are needed from five floats: handle 1 uses elements 1 to 4 and fits, handle 2
    // would need element 5, and 0xFFF0 lies far outside.
    KyPointer<KyBSplineData> data = MakeBSplineData({0, 1, 2, 3, 4});
    for (uint32_t handle : {1u, 2u, 0xFFF0u}) {
        SCOPED_TRACE(handle);
        KyPointer<KyBSplineFloatEvaluator> evaluator =
            new KyBSplineFloatEvaluator(data, handle, MakeBSplineBasis(4));
        // Written after construction, since the constructor would already have given a handle that
        // does not fit the byte 0.
        evaluator->m_aiEvalChannelTypes[0] = KyEvaluator::CHANNEL_FLOAT;  // as a file may say
        ASSERT_TRUE(LoadBytes(SaveToBytes({evaluator.Get()}))) << m_stream->GetLastErrorMessage();
        // Each pass loads into the same stream, so the object is fetched again and not kept from
        // the pass before.
        auto* loaded = static_cast<KyBSplineFloatEvaluator*>(Top(0));
        EXPECT_EQ(loaded->GetRawEvalChannelType(0), handle == 1u ? KyEvaluator::CHANNEL_FLOAT : 0);
        ChannelDriver driver;
        // With byte 0 the evaluator asks for no record, so Init returns false before any fill is
        // set up.
        EXPECT_EQ(driver.Init(*loaded, 0), handle == 1u);
    }
}

}  // namespace
}  // namespace animtest

// B-spline curves: the open uniform cubic basis, compact decoding, the
// eight interpolators (values, poses, handles that do not fit their data,
// parameters outside the range), cloning and files.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyDecompressShorts.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"
#include "tov/Memory/Memory.h"

namespace animtest {
namespace {

// The Cox–de Boor recursion written out plainly, in double precision.
double CoxDeBoor(int32_t i, int32_t p, double u, uint32_t n) {
    // Knot j is j - 3 clamped to 0..n-3, which repeats the end knots. With n = 5, knots 0 to 8 are
    // 0, 0, 0, 0, 1, 2, 2, 2, 2, so there are two spans of length 1.
    auto knot = [n](int32_t j) {
        return static_cast<double>(std::min(std::max(j - 3, 0), static_cast<int32_t>(n) - 3));
    };
    if (p == 0) {
        // The base spans are half open, so u = n - 3 would fall in none of them and every weight
        // would come out 0. This flag closes the last span that has a length; the empty ones after
        // it stay 0.
        const bool last = u >= knot(static_cast<int32_t>(n) + 3) && knot(i) < knot(i + 1) &&
                          knot(i + 1) == knot(static_cast<int32_t>(n) + 3);
        return (knot(i) <= u && u < knot(i + 1)) || last ? 1.0 : 0.0;
    }
    double value = 0.0;
    const double a = knot(i + p) - knot(i);
    const double b = knot(i + p + 1) - knot(i + 1);
    // Repeated knots make a or b zero. Their term is dropped rather than divided, since 0/0 would
    // turn the whole sum into NaN.
    if (a > 0.0) value += (u - knot(i)) / a * CoxDeBoor(i, p - 1, u, n);
    if (b > 0.0) value += (knot(i + p + 1) - u) / b * CoxDeBoor(i + 1, p - 1, u, n);
    return value;
}

TEST(BSplineBasisTest, WeightsAreTheCoxDeBoorValuesOfTheOpenKnots) {
    for (uint32_t n : {4u, 5u, 7u, 12u}) {
        // 0.99999994f is the largest float below 1. It sits at the edge where a span index could
        // run one too far, so it is tested beside 1.0f itself.
        for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.61f, 0.999f, 0.99999994f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " t " << t);
            KyBSplineBasis basis;
            basis.m_uiControlPointCount = n;
            int32_t min = -1;
            int32_t max = -1;
            basis.Compute(t, min, max);
            // Four consecutive points carry a cubic span, so the answered range must cover exactly
            // four indices and stay within 0..n-1. These are ASSERTs because the comparison below
            // relies on min.
            ASSERT_EQ(max, min + 3);
            ASSERT_GE(min, 0);
            ASSERT_LE(max, static_cast<int32_t>(n) - 1);
            // The curve parameter 0..1 is stretched over the n - 3 spans of the reference knots.
            // With n = 7 and t = 0.61, u is 2.44, which lies in span 2 and uses points 2 to 5.
            const double u = static_cast<double>(t) * (n - 3);
            double sum = 0.0;
            for (int32_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(basis.m_afValues[k], CoxDeBoor(min + k, 3, u, n), 2e-6) << k;
                sum += basis.m_afValues[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-6);
            // Only 0.99999994f passes this condition. Its span must still be the last one,
            // starting at point n - 4; for n = 12 that is points 8 to 11.
            if (t < 1.0f && t > 0.999f) {
                EXPECT_EQ(min, static_cast<int32_t>(n) - 4) << "last span";
            }
        }
    }
    // The ends are exact: the curve starts at the first point and ends at the last.
    KyBSplineBasis basis;
    basis.m_uiControlPointCount = 9;
    int32_t min = 0;
    int32_t max = 0;
    basis.Compute(0.0f, min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(basis.m_afValues[0], 1.0f);
    basis.Compute(1.0f, min, max);
    EXPECT_EQ(max, 8);
    EXPECT_EQ(basis.m_afValues[3], 1.0f);
    // With the last weight exactly 1 and the other three summing to exactly 0, the last control
    // point passes through without rounding. Later tests compare curve ends with EXPECT_EQ and
    // depend on this.
    EXPECT_EQ(basis.m_afValues[0] + basis.m_afValues[1] + basis.m_afValues[2], 0.0f);
}

TEST(BSplineBasisTest, FourPointsAreTheCubicBezierAndTheSameParameterIsCached) {
    KyPointer<KyBSplineData> data = MakeBSplineData({0.0f, 1.0f, 3.0f, -2.0f});
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(4);
    for (float t : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
        SCOPED_TRACE(t);
        float value = 0.0f;
        // One value is read from handle 0, with the weights taken from the shared basis record.
        // After the loop that record holds the weights of t = 1, which the cache check below
        // builds on.
        data->GetValue(t, &value, 1, basis, 0);
        const float s = 1.0f - t;
        // This is the Bernstein form; the s * s * s term is missing because the first point is 0.
        // At t = 0.5 it gives 0.375 + 1.125 - 0.25 = 1.25.
        EXPECT_NEAR(value, 3.0f * t * s * s * 1.0f + 3.0f * t * t * s * 3.0f + t * t * t * -2.0f,
                    1e-5f);
    }
    // A cached parameter answers the record's span without recomputing it.
    KyBSplineBasis& record = basis->GetBasis();
    // The false weight 42 is a marker. It survives Compute(1.0f) only if the weights are left
    // alone for an unchanged parameter, and a new parameter must overwrite it.
    record.m_afValues[0] = 42.0f;
    int32_t min = 0;
    int32_t max = 0;
    record.Compute(1.0f, min, max);
    EXPECT_EQ(record.m_afValues[0], 42.0f);
    record.Compute(0.5f, min, max);
    EXPECT_NE(record.m_afValues[0], 42.0f);
}

TEST(BSplineBasisTest, CompactValuesDecodeWithTheirOffsetAndHalfRange) {
    // Seven values make one group of four and a tail of three. The first and last are both 32767,
    // so each path decodes the same full-scale value.
    const int16_t values[7] = {32767, -32767, 0, 16384, -1, 1, 32767};
    float out[7] = {};
    KyDecompressShorts(values, 2.0f, 0.5f, out, 7);
    EXPECT_NEAR(out[0], 2.5f, 1e-6f);
    EXPECT_NEAR(out[1], 1.5f, 1e-6f);
    EXPECT_EQ(out[2], 2.0f);
    const float scale = 0.5f * kKyShortToUnit;
    // The comparison is exact, so the expected value is built with the half range folded into the
    // scale first, then multiplied and added. Another order of operations could differ in the last
    // bit.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[i], 2.0f + static_cast<float>(values[i]) * scale) << i;
    EXPECT_NEAR(out[6], 2.5f, 1e-6f) << "the one-by-one tail decodes like the four";
}

// The derived fixture adds nothing to AnimationTest; it gives these tests a suite name of their
// own.
class BSplineTest : public AnimationTest {};

TEST_F(BSplineTest, EveryFormStartsAtItsFirstPointAndEndsAtItsLast) {
    // Five points of a point3 channel from 0 on, a float channel from 15.
    std::vector<float> points;
    // Each point stores x, y and z together, so the five points fill elements 0 to 14 and the
    // float channel that follows starts at 5 * 3 = 15.
    for (int k = 0; k < 5; ++k) {
        points.push_back(static_cast<float>(k));
        points.push_back(static_cast<float>(k * k));
        points.push_back(-1.0f);
    }
    for (float f : {4.0f, 3.0f, 2.0f, 1.0f, 9.0f}) points.push_back(f);
    // The second list is the compact store, separate from the floats and indexed from 0 on its
    // own. Its ends are full scale, so they decode to the offset minus and plus the half range.
    KyPointer<KyBSplineData> data = MakeBSplineData(points, {-32767, 0, 100, 200, 32767});
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(5);

    KyPointer<KyBSplinePoint3Interpolator> point3 = new KyBSplinePoint3Interpolator();
    KyPointer<KyBSplineFloatInterpolator> scalar = new KyBSplineFloatInterpolator();
    KyPointer<KyBSplineCompFloatInterpolator> compact = new KyBSplineCompFloatInterpolator();
    KyBSplineInterpolator* all[] = {point3.Get(), scalar.Get(), compact.Get()};
    // All three interpolators read through one data block and one basis record. The time range
    // maps 1 to parameter 0 and 3 to parameter 1.
    for (KyBSplineInterpolator* interpolator : all) {
        interpolator->SetData(data);
        interpolator->SetBasisData(basis);
        interpolator->SetTimeRange(1.0f, 3.0f);
    }
    // A handle is the index of a channel's first element. The float forms count in the float store
    // and the compact form counts in the shorts, so two handles of 0 point at different values.
    point3->SetControlHandle(0, 0);
    scalar->SetControlHandle(15, 0);
    compact->SetControlHandle(0, 0);
    // Offset 10 and half range 2 turn the end shorts -32767 and 32767 into 8 and 12.
    compact->SetCompactScalars(0, 10.0f, 2.0f);

    KyPoint3 p;
    float f = 0.0f;
    ASSERT_TRUE(point3->Update(1.0f, nullptr, p));
    EXPECT_EQ(p, (KyPoint3{0.0f, 0.0f, -1.0f}));
    ASSERT_TRUE(point3->Update(3.0f, nullptr, p));
    EXPECT_EQ(p, (KyPoint3{4.0f, 16.0f, -1.0f}));
    ASSERT_TRUE(scalar->Update(1.0f, nullptr, f));
    EXPECT_EQ(f, 4.0f);
    ASSERT_TRUE(scalar->Update(3.0f, nullptr, f));
    EXPECT_EQ(f, 9.0f);
    ASSERT_TRUE(compact->Update(1.0f, nullptr, f));
    EXPECT_NEAR(f, 8.0f, 1e-5f);
    ASSERT_TRUE(compact->Update(3.0f, nullptr, f));
    EXPECT_NEAR(f, 12.0f, 1e-5f);
    // Times outside the range hold the ends, never a span before the first.
    ASSERT_TRUE(point3->Update(-5.0f, nullptr, p));
    EXPECT_EQ(p, (KyPoint3{0.0f, 0.0f, -1.0f}));
    ASSERT_TRUE(scalar->Update(7.0f, nullptr, f));
    EXPECT_EQ(f, 9.0f);
    // A range of no length is its start.
    scalar->SetTimeRange(2.0f, 2.0f);
    // Scaling 2.5 into this range would divide by zero. The expected 4 is the first scalar point.
    ASSERT_TRUE(scalar->Update(2.5f, nullptr, f));
    EXPECT_EQ(f, 4.0f);

    // The size is points times components times element size: 5 * 3 * 4 = 60 bytes as floats, 5 *
    // 1 * 2 = 10 as shorts. These forms have a single channel, so asking for channel 1 gives 0
    // bytes and an offset of FLT_MAX.
    EXPECT_EQ(point3->GetAllocatedSize(0), 5u * 3u * 4u);
    EXPECT_EQ(compact->GetAllocatedSize(0), 5u * 1u * 2u);
    EXPECT_EQ(point3->GetAllocatedSize(1), 0u);
    EXPECT_EQ(compact->GetOffset(1), FLT_MAX);
}

TEST_F(BSplineTest, ChannelsWithoutFittingPointsKeepTheirPose) {
    KyPointer<KyBSplineData> data = MakeBSplineData({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    // One combination of handle and basis size over six stored floats. The flag moves says whether
    // the channel reads its points or keeps the pose of -7, and atHalf is the value expected at t
    // = 0.5.
    struct Row {
        const char* what;
        uint32_t handle;
        uint32_t points;
        bool moves;
        float atHalf;
    };
    // A float channel fits when handle + points is at most 6. So 2 + 4 = 6 still moves, 3 + 4 = 7
    // keeps the pose, and 5 + 1 = 6 reads the last element. The atHalf of the second row is not
    // used, as its value is computed below.
    const Row rows[] = {
        {"no handle", KyBSplineData::kInvalidHandle, 4, false, -7.0f},
        {"four points inside", 2, 4, true, 0.0f},
        {"handle past the data", 3, 4, false, -7.0f},
        {"handle beyond every element", 0xFFF0, 4, false, -7.0f},
        {"three points: held at the first", 1, 3, true, 2.0f},
        {"one point", 5, 1, true, 6.0f},
        {"no points in the basis", 0, 0, false, -7.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KyPointer<KyBSplineFloatInterpolator> interpolator = new KyBSplineFloatInterpolator();
        // The pose is set before the handle because setting a pose value clears the handle.
        interpolator->SetPoseValue(-7.0f);
        interpolator->SetData(data);
        interpolator->SetBasisData(MakeBSplineBasis(row.points));
        interpolator->SetTimeRange(0.0f, 1.0f);
        interpolator->SetControlHandle(row.handle, 0);
        // A handle that does not fit counts as no points at all, and the channel then reports
        // itself as posed.
        EXPECT_EQ(interpolator->GetControlPointCount(0), row.moves ? row.points : 0u);
        EXPECT_EQ(interpolator->GetChannelPosed(0), !row.moves);
        float value = 0.0f;
        EXPECT_TRUE(interpolator->Update(0.5f, nullptr, value));
        // At t = 0.5 the Bernstein weights are 1, 3, 3, 1 over 8. Points 3, 4, 5, 6 give 36 / 8 =
        // 4.5. With fewer than four points there is no cubic span, so the first point is returned
        // exactly.
        if (row.points == 4 && row.moves) {
            EXPECT_NEAR(value, (3.0f + 3.0f * 4.0f + 3.0f * 5.0f + 6.0f) / 8.0f, 1e-5f);
        } else {
            EXPECT_EQ(value, row.atHalf);
        }
    }
    // A pose setter drops the handle.
    KyPointer<KyBSplineFloatInterpolator> interpolator = new KyBSplineFloatInterpolator();
    interpolator->SetData(data);
    interpolator->SetBasisData(MakeBSplineBasis(4));
    interpolator->SetControlHandle(0, 0);
    interpolator->SetPoseValue(3.5f);
    EXPECT_EQ(interpolator->GetControlHandle(0), KyBSplineData::kInvalidHandle);
    EXPECT_TRUE(interpolator->GetChannelPosed(0));
}

TEST_F(BSplineTest, TransformChannelsPoseAndAnimateOnTheirOwn) {
    // Translation from 0 (four points), rotation from 12 (four identity-ish
    // points), scale compact from 0.
    std::vector<float> points = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    // Unit rotations about z; their blend is shorter than 1 and comes back normalised.
    for (float angle : {0.0f, 0.4f, 0.8f, 1.2f})
        points.insert(points.end(), {std::cos(angle / 2), 0.0f, 0.0f, std::sin(angle / 2)});
    KyPointer<KyBSplineData> data = MakeBSplineData(points);

    KyPointer<KyBSplineTransformInterpolator> none = new KyBSplineTransformInterpolator();
    KyQuatTransform value;
    EXPECT_FALSE(none->Update(0.5f, nullptr, value)) << "three 0xFFFF handles, invalid value";
    // Having no handle is not enough to be posed: these channels have no valid pose value either.
    // Further down, the scale channel has no handle but a pose of 1.5, and it does count as posed.
    for (uint16_t channel = 0; channel < 3; ++channel) EXPECT_FALSE(none->GetChannelPosed(channel));
    float begin = 1.0f;
    float end = 1.0f;
    // Both variables start at 1, so reading 0 proves that the call writes them.
    none->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 0.0f);

    KyPointer<KyBSplineTransformInterpolator> transform = new KyBSplineTransformInterpolator();
    transform->SetData(data);
    transform->SetBasisData(MakeBSplineBasis(4));
    transform->SetTimeRange(0.0f, 2.0f);
    transform->SetPoseScale(1.5f);
    transform->SetControlHandle(0, KyBSplineTransformInterpolator::kTranslation);
    transform->SetControlHandle(12, KyBSplineTransformInterpolator::kRotation);
    EXPECT_FALSE(transform->GetChannelPosed(0));
    EXPECT_FALSE(transform->GetChannelPosed(1));
    EXPECT_TRUE(transform->GetChannelPosed(2));
    // Time 1 in the range 0..2 is parameter 0.5. Translation x is (0 + 3 + 6 + 3) / 8 = 1.5. The
    // rotation blends to a turn of 0.6 about z, so z is near sin(0.3) = 0.296.
    ASSERT_TRUE(transform->Update(1.0f, nullptr, value));
    EXPECT_NEAR(value.m_kTranslate.x, 1.5f, 1e-6f);
    EXPECT_NEAR(value.m_kRotate.Dot(value.m_kRotate), 1.0f, 1e-3f) << "normalised";
    EXPECT_GT(value.m_kRotate.z, 0.2f);
    EXPECT_EQ(value.m_fScale, 1.5f);

    // The compact transform decodes each channel with its own scalars.
    KyPointer<KyBSplineData> shorts = MakeBSplineData(
        {}, {32767, 0, 0, 0, 32767, 0, 0, 0, 32767, 0, 0, 0, 32767, 0, 0, 0, 0, -32767, 0, 32767});
    KyPointer<KyBSplineCompTransformInterpolator> comp = new KyBSplineCompTransformInterpolator();
    comp->SetData(shorts);
    comp->SetBasisData(MakeBSplineBasis(4));
    comp->SetTimeRange(0.0f, 1.0f);
    comp->SetControlHandle(0, KyBSplineTransformInterpolator::kRotation);
    comp->SetControlHandle(16, KyBSplineTransformInterpolator::kScale);
    // Rotation decodes over -1..1 and scale over 0.5..1.5. At parameter 1 the last points alone
    // count, giving w = 1 and scale 1 + 0.5 = 1.5.
    comp->SetCompactScalars(1, 0.0f, 1.0f);
    comp->SetCompactScalars(2, 1.0f, 0.5f);
    ASSERT_TRUE(comp->Update(1.0f, nullptr, value));
    EXPECT_NEAR(value.m_kRotate.w, 1.0f, 1e-3f);
    EXPECT_EQ(value.m_kRotate.z, 0.0f);
    EXPECT_NEAR(value.m_fScale, 1.5f, 1e-5f);
    // The variable still held a valid translation from the earlier transform. Update succeeds with
    // the other two channels and marks this one invalid instead of leaving the old value behind.
    EXPECT_FALSE(value.IsTranslateValid());
    EXPECT_EQ(comp->GetHalfRange(2), 0.5f);
    EXPECT_EQ(comp->GetHalfRange(3), FLT_MAX);
}

TEST_F(BSplineTest, ClonesShareTheDataAndOneClonedBasis) {
    KyPointer<KyBSplineData> data = MakeBSplineData({0, 1, 2, 3});
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(4);
    KyPointer<KyBSplineFloatInterpolator> a = new KyBSplineFloatInterpolator();
    KyPointer<KyBSplineCompFloatInterpolator> b = new KyBSplineCompFloatInterpolator();
    a->SetData(data);
    b->SetData(data);
    a->SetBasisData(basis);
    b->SetBasisData(basis);
    b->SetCompactScalars(0, 1.0f, 2.0f);
    // Both clones are made in one context, which is what lets the second reuse the basis copied
    // for the first. The basis caches its last parameter and weights, while the control points are
    // shared with the originals.
    KyCloneContext context;
    KyPointer<KyObject> aClone = a->Clone(context);
    KyPointer<KyObject> bClone = b->Clone(context);
    auto* first = static_cast<KyBSplineFloatInterpolator*>(aClone.Get());
    auto* second = static_cast<KyBSplineCompFloatInterpolator*>(bClone.Get());
    EXPECT_EQ(first->GetData(), data.Get());
    EXPECT_NE(first->GetBasisData(), basis.Get());
    EXPECT_EQ(first->GetBasisData(), second->GetBasisData());
    EXPECT_TRUE(second->IsEqual(b));
    EXPECT_FALSE(second->IsEqual(a));
}

TEST_F(BSplineTest, FilesKeepEveryFormAndDataEqualityIgnoresValues) {
    KyPointer<KyBSplineData> data =
        MakeBSplineData({0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8});
    KyPointer<KyBSplineBasisData> basis = MakeBSplineBasis(4);
    std::vector<KyPointer<KyBSplineInterpolator>> interpolators = {
        new KyBSplineTransformInterpolator(), new KyBSplineCompTransformInterpolator(),
        new KyBSplinePoint3Interpolator(),    new KyBSplineCompPoint3Interpolator(),
        new KyBSplineFloatInterpolator(),     new KyBSplineCompFloatInterpolator(),
        new KyBSplineColorInterpolator(),     new KyBSplineCompColorInterpolator(),
    };
    // The raw pointers own nothing; the vector above keeps the objects alive. Position matters,
    // because the casts below pick their type by index.
    std::vector<KyObject*> raw;
    for (auto& interpolator : interpolators) {
        interpolator->SetData(data);
        interpolator->SetBasisData(basis);
        interpolator->SetTimeRange(0.5f, 2.5f);
        // Handle 1 with four point3 values would need 13 floats, and only 8 exist. That does not
        // matter here, as nothing is evaluated and the handle only has to survive the file.
        interpolator->SetControlHandle(1, 0);
        raw.push_back(interpolator);
    }
    static_cast<KyBSplineCompTransformInterpolator*>(raw[1])->SetCompactScalars(2, 3.0f, 4.0f);
    // This also clears the handle set in the loop, so the file covers a channel with a pose and no
    // handle.
    static_cast<KyBSplineFloatInterpolator*>(raw[4])->SetPoseValue(2.0f);
    ASSERT_TRUE(LoadBytes(SaveToBytes(raw))) << m_stream->GetLastErrorMessage();
    ASSERT_EQ(m_stream->GetObjectCount(), raw.size());
    for (uint32_t i = 0; i < raw.size(); ++i) {
        SCOPED_TRACE(raw[i]->GetRTTI()->GetName());
        EXPECT_TRUE(raw[i]->IsEqual(Top(i)));
        EXPECT_EQ(Top(i)->GetRTTI(), raw[i]->GetRTTI());
    }
    auto* loaded = static_cast<KyBSplineInterpolator*>(Top(0));
    // The first and last interpolators must share one data object after loading too; a copy for
    // each would also pass the IsEqual checks above.
    EXPECT_EQ(loaded->GetData(), static_cast<KyBSplineInterpolator*>(Top(7))->GetData());
    EXPECT_EQ(loaded->GetData()->GetCompactControlPointCount(), 8u);
    // The arguments are handle, point and components per point, so the element read is handle +
    // point * components. That is 0 + 1 * 3 = 3, holding 4, and below it 0 + 2 * 3 = 6, holding 6.
    EXPECT_EQ(*loaded->GetData()->GetCompactControlPoint(0, 1, 3), 4);
    EXPECT_EQ(*loaded->GetData()->GetControlPoint(0, 2, 3), 6.0f);

    KyPointer<KyBSplineData> other =
        MakeBSplineData({9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0});
    // Equality of data blocks compares the counts only: eight and eight match despite different
    // values, while seven floats against eight do not.
    EXPECT_TRUE(other->IsEqual(data));
    KyPointer<KyBSplineData> shorter =
        MakeBSplineData({9, 9, 9, 9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(shorter->IsEqual(data));
}

TEST_F(BSplineTest, CountsPastTheRecordAreRefused) {
    // The record holds two floats and a zero short count. A claim of 3 would swallow that count as
    // the third float and leave nothing to read after it. A claim of 0x40000000 times 4 bytes is
    // 2^32, which wraps to 0 in 32 bits, so a size check done that way would let it pass.
    for (uint32_t claimed : {3u, 1000u, 0x40000000u}) {
        SCOPED_TRACE(claimed);
        kyf::FileBytes file;
        file.classes = {"KyBSplineData"};
        kyf::FieldWriter data = file.Writer();
        data.U32(claimed).F32(1.0f).F32(2.0f).U32(0);
        file.objects = {{0, data.Get()}};
        file.topObjects = {0};
        EXPECT_FALSE(LoadBytes(file.Build()));
    }
    kyf::FileBytes file;
    file.classes = {"KyBSplineData"};
    kyf::FieldWriter data = file.Writer();
    // The counterpart with honest counts must load: two floats, then a count of one and a single
    // short. It shows that the refusals above come from the claimed count and not from the layout.
    data.U32(2).F32(1.0f).F32(2.0f).U32(1).U16(7);
    file.objects = {{0, data.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* loaded = KyDynamicCast<KyBSplineData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetControlPointCount(), 2u);
    EXPECT_EQ(*loaded->GetCompactControlPoint(0, 0, 1), 7);
}

}  // namespace
}  // namespace animtest

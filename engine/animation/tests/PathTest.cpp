// Path animation: segment lookups with and without constant velocity, arc
// lengths, the followed frame (world-z axes, flip, smoothing across a
// closed path's ends, follow axis, banking), the interpolator against the
// evaluator, caching, paths of one key, replaced paths and files.
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/animation/curves/KyPathEvaluator.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace animtest {
namespace {

using Key = KyAnimationKey;
constexpr float kPi = 3.14159265358979f;

// Input for PathData. Linear paths leave the tangent empty, since it is read for Bezier keys
// alone.
struct PathPoint {
    float time;
    KyPoint3 value;
    KyPoint3 tangent;  // Bezier keys only
};

// Builds a path from plain points: the key type supplies the allocator, the stride and the
// function for derived values, so one loop serves linear and Bezier keys. SetKeys receives the
// finished array, and it is not freed here.
KyPointer<KyPosData> PathData(const std::vector<PathPoint>& points, Key::KeyType type) {
    const auto count = static_cast<uint32_t>(points.size());
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, type)(count);
    const uint8_t stride = Key::GetKeySize(Key::CONTENT_POINT3, type);
    for (uint32_t i = 0; i < count; ++i) {
        // The step has to be the stride of the concrete type. Indexing through KyPoint3Key would
        // land inside the larger Bezier keys.
        auto* key = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, i, stride));
        key->m_time = points[i].time;
        key->m_value = points[i].value;
        if (type == Key::KEY_BEZIER) {
            // One tangent serves both sides, so the curve enters and leaves a key in the same
            // direction.
            static_cast<KyPoint3KeyBezier*>(key)->m_inTangent = points[i].tangent;
            static_cast<KyPoint3KeyBezier*>(key)->m_outTangent = points[i].tangent;
        }
    }
    // Not every key type need have such a function, hence the test. It runs after the loop because
    // derived values depend on the times, values and tangents written there.
    if (auto fill = Key::GetFillDerivedFunction(Key::CONTENT_POINT3, type))
        fill(keys, count, stride);
    KyPointer<KyPosData> data = new KyPosData();
    data->SetKeys(keys, count, type);
    return data;
}

// A linear percentage from (0, from) to (duration, to).
KyPointer<KyFloatData> Percent(float duration, float from, float to) {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyFloatKey*>(keys);
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(keys, 1, sizeof(KyFloatKey)));
    first->m_time = 0.0f;
    first->m_value = from;
    last->m_time = duration;
    last->m_value = to;
    KyPointer<KyFloatData> data = new KyFloatData();
    data->SetKeys(keys, 2, Key::KEY_LINEAR);
    return data;
}

// A circle of radius r in the xy plane through four Bezier keys at
// parameters 0, 1/4, 1/2, 3/4 and back to the start at 1.
KyPointer<KyPosData> Circle(float r) {
    // A cubic matches an arc of angle a best with handles of 4/3·tan(a/4)·r, and a key tangent is
    // three times the handle. For a quarter circle that is 4·tan(π/8)·r, about 1.657 r.
    const float tangent = 4.0f * std::tan(kPi / 8.0f) * r;
    std::vector<PathPoint> points;
    // Five keys make four segments; k = 4 repeats the position of k = 0, which closes the curve.
    // For k = 1 the key has time 0.25, position (0, r, 0) and a tangent along −x.
    for (int k = 0; k <= 4; ++k) {
        const float a = 0.5f * kPi * static_cast<float>(k);
        points.push_back({0.25f * static_cast<float>(k),
                          {r * std::cos(a), r * std::sin(a), 0.0f},
                          {-tangent * std::sin(a), tangent * std::cos(a), 0.0f}});
    }
    return PathData(points, Key::KEY_BEZIER);
}

// Three straight segments of lengths 3, 4 and 5 at key times 0, 0.5, 0.75, 1.
KyPointer<KyPosData> Straight() {
    // The lengths up to the keys are 0, 3, 7 and 12. The key times are deliberately not in
    // proportion: the first segment takes half of the time for a quarter of the length, so a
    // lookup by time and one by arc length give different answers.
    return PathData({{0.0f, {0, 0, 0}, {}},
                     {0.5f, {3, 0, 0}, {}},
                     {0.75f, {3, 4, 0}, {}},
                     {1.0f, {3, 4, 5}, {}}},
                    Key::KEY_LINEAR);
}

// The axes of a frame are the columns of its matrix, so column 0 is the local x axis in world
// space.
KyPoint3 Col(const KyMatrix3& m, int c) {
    return {m.m[0][c], m.m[1][c], m.m[2][c]};
}

void ExpectNear(const KyPoint3& a, const KyPoint3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class PathTest : public AnimationTest {};

// The returned value is the whole length, while entry k of the table is the length from the start
// to key k, not the length of one segment: entry 2 of the straight path is 3 + 4 = 7.
TEST_F(PathTest, ArcLengthsMatchTheClosedForm) {
    KyPointer<KyPathInterpolator> straight = new KyPathInterpolator(Straight(), Percent(1, 0, 1));
    EXPECT_NEAR(straight->ComputeArcLengths(), 12.0f, 1e-4f);
    ASSERT_NE(straight->GetArcLengths(), nullptr);
    EXPECT_NEAR(straight->GetArcLengths()[1], 3.0f, 1e-5f);
    EXPECT_NEAR(straight->GetArcLengths()[2], 7.0f, 1e-5f);
    // With radius 2 the whole is 4π and the table reaches 2π at key 2, halfway round. The
    // tolerance is relative, one part in a thousand, because the cubics only approximate a circle.
    KyPointer<KyPathInterpolator> circle = new KyPathInterpolator(Circle(2.0f), Percent(1, 0, 1));
    EXPECT_NEAR(circle->ComputeArcLengths(), 4.0f * kPi, 4.0f * kPi * 1e-3f);
    EXPECT_NEAR(circle->GetArcLengths()[2], 2.0f * kPi, 2.0f * kPi * 1e-3f);
}

// With constant velocity the percentage is a share of the arc length. Values outside 0 to 1 wrap
// round, yet 1 itself stays at the end of the last segment and does not become 0.
TEST_F(PathTest, ConstantVelocityWrapsAndEndsAtTheKeys) {
    KyPointer<KyPathInterpolator> path = new KyPathInterpolator(Straight(), Percent(1, 0, 1));
    path->SetFlags(PATH_OPEN_CURVE | PATH_CONSTANT_VELOCITY);
    path->ComputeArcLengths();
    // The starting values 9, 9 and −1 are none of the expected answers, so the first lookup has to
    // write all three outputs.
    uint32_t i0 = 9;
    uint32_t i1 = 9;
    float u = -1.0f;
    path->FindPathSegment(0.0f, i0, i1, u);
    EXPECT_EQ(i0, 0u);
    EXPECT_EQ(i1, 1u);
    EXPECT_EQ(u, 0.0f);
    // If 1 were wrapped like 1.25, this would answer segment 0 with u = 0 and a path would jump to
    // its start at the very end.
    path->FindPathSegment(1.0f, i0, i1, u);
    EXPECT_EQ(i0, 2u);
    EXPECT_EQ(i1, 3u);
    EXPECT_EQ(u, 1.0f);
    uint32_t j0 = 0;
    uint32_t j1 = 0;
    float v = 0.0f;
    // 0.75 of 12 is 9: two units into the last segment of 5.
    path->FindPathSegment(0.75f, i0, i1, u);
    EXPECT_EQ(i0, 2u);
    EXPECT_NEAR(u, 0.4f, 1e-4f);
    // −0.25 wraps to 0.75. Both are exact in binary, so the segment and u can be compared without
    // a tolerance.
    path->FindPathSegment(-0.25f, j0, j1, v);
    EXPECT_EQ(j0, i0);
    EXPECT_EQ(v, u);
    // A quarter of 12 is 3, exactly the length of the first segment. A hit on a key belongs to the
    // segment that ends there: segment 0 at u = 1, not segment 1 at u = 0.
    path->FindPathSegment(0.25f, i0, i1, u);
    path->FindPathSegment(1.25f, j0, j1, v);
    EXPECT_EQ(i0, 0u);
    EXPECT_NEAR(u, 1.0f, 1e-4f);
    EXPECT_EQ(j0, i0);
    EXPECT_EQ(v, u);
}

TEST_F(PathTest, WithoutConstantVelocityTheInterpolatorClampsAndTheEvaluatorWraps) {
    // The percentage reaches 1.3 at time 1.3.
    KyPointer<KyFloatData> percent = Percent(2.0f, 0.0f, 2.0f);
    // Both objects share one percentage and equal paths, so the different positions at time 1.3
    // come from how each class treats a percentage above 1.
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(Straight(), percent);
    KyPointer<KyPathEvaluator> evaluator = new KyPathEvaluator(Straight(), percent);
    KyQuatTransform value;
    // 1.3 is held at 1, which is the last key.
    ASSERT_TRUE(interpolator->Update(1.3f, nullptr, value));
    ExpectNear(value.m_kTranslate, {3, 4, 5}, 1e-5f);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*evaluator, 0));
    KyPoint3 position;
    ASSERT_TRUE(driver.Evaluate(1.3f, &position));
    // 0.3 lies in the first segment (0 … 0.5): 0.6 of its 3 units.
    ExpectNear(position, {1.8f, 0, 0}, 1e-4f);
    // A plain search from the hint.
    uint32_t i0 = 0;
    uint32_t i1 = 0;
    float u = 0.0f;
    // Here the percentage is compared with the key times and not with lengths: 0.6 lies between
    // 0.5 and 0.75, and (0.6 − 0.5) / 0.25 = 0.4.
    interpolator->FindPathSegment(0.6f, i0, i1, u);
    EXPECT_EQ(i0, 1u);
    EXPECT_NEAR(u, 0.4f, 1e-5f);
}

// Calls the frame code directly with a segment and a local u, without an interpolator or a
// percentage, so each rule can be checked by itself. The parameters are changed step by step, and
// later checks depend on what earlier ones left set.
TEST_F(PathTest, FramesFollowTheirRules) {
    KyPathFrameParameters parameters;
    // A tangent along z without flip: no y and no z axis.
    KyPointer<KyPosData> up = PathData({{0, {0, 0, 0}, {}}, {1, {0, 0, 5}, {}}}, Key::KEY_LINEAR);
    // KyPathKeys is filled with the array, count, type and stride of the data. The array belongs
    // to the KyPosData, which must stay alive while the keys are used.
    KyPathKeys keys{up->GetKeyArray(), 2, Key::KEY_LINEAR, up->GetKeyStride()};
    KyMatrix3 m = KyPathCurve::Rotation(keys, parameters, 0, 1, 0.5f);
    // The path direction is still there as x. The cross product of two parallel vectors is zero,
    // so y and z vanish and the matrix is no rotation; callers can't count on three unit axes for
    // a vertical path.
    ExpectNear(Col(m, 0), {0, 0, 1}, 1e-6f);
    ExpectNear(Col(m, 1), {0, 0, 0}, 0.0f);
    ExpectNear(Col(m, 2), {0, 0, 0}, 0.0f);

    // Along x: y = z × x, z = x × y; flip negates x and y; follow axis 1
    // puts the path along local y.
    KyPointer<KyPosData> along =
        PathData({{0, {0, 0, 0}, {}}, {1, {2, 0, 0}, {}}}, Key::KEY_LINEAR);
    keys = {along->GetKeyArray(), 2, Key::KEY_LINEAR, along->GetKeyStride()};
    m = KyPathCurve::Rotation(keys, parameters, 0, 1, 0.5f);
    ExpectNear(Col(m, 1), {0, 1, 0}, 1e-6f);
    ExpectNear(Col(m, 2), {0, 0, 1}, 1e-6f);
    parameters.m_usFlags |= PATH_FLIP;
    m = KyPathCurve::Rotation(keys, parameters, 0, 1, 0.5f);
    ExpectNear(Col(m, 0), {-1, 0, 0}, 1e-6f);
    ExpectNear(Col(m, 1), {0, -1, 0}, 1e-6f);
    // The flip is taken out again before the follow axis changes, so the signs below come from the
    // axis alone.
    parameters.m_usFlags &= ~PATH_FLIP;
    parameters.m_usFollowAxis = 1;
    m = KyPathCurve::Rotation(keys, parameters, 0, 1, 0.5f);
    // Column 1 now holds the path direction, and column 0 holds the old y axis negated. The minus
    // sign keeps the frame right-handed when the two axes change places.
    ExpectNear(Col(m, 0), {0, -1, 0}, 1e-6f);
    ExpectNear(Col(m, 1), {1, 0, 0}, 1e-6f);

    // A closed circle with smoothing 0.1 at u = 0.05 of segment 0 weighs
    // the last segment's normal (0.1 − 0.05) / 0.2 = 0.25.
    KyPointer<KyPosData> circle = Circle(1.0f);
    keys = {circle->GetKeyArray(), 5, Key::KEY_BEZIER, circle->GetKeyStride()};
    KyPathFrameParameters smooth;
    // An assignment, not an addition: without PATH_OPEN_CURVE the path counts as closed, and that
    // is what lets segment 0 look back to segment 3.
    smooth.m_usFlags = PATH_ALLOW_FLIP;
    smooth.m_fSmoothing = 0.1f;
    KyPoint3 t1, n1, b1, t2, n2, b2;
    float k1 = 0.0f;
    float k2 = 0.0f;
    // The two normals that are blended are taken at the edges of the smoothing window: 0.1 into
    // the first segment and 1 − 0.1 = 0.9 into the last one.
    KyPoint3Key::CoordinateFrame(0.1f, keys.At(0), keys.At(1), keys.m_eType, t1, n1, b1, k1);
    KyPoint3Key::CoordinateFrame(0.9f, keys.At(3), keys.At(4), keys.m_eType, t2, n2, b2, k2);
    // The weights are 0.75 and 0.25. A blend of two unit vectors is shorter than one, so it is
    // unitized before it can serve as an axis.
    KyPoint3 normal = KyAdd(n1 * 0.75f, n2 * 0.25f);
    KyUnitize(normal);
    m = KyPathCurve::Rotation(keys, smooth, 0, 1, 0.05f);
    // With PATH_ALLOW_FLIP the y axis is the negated normal of the curve, not z × x as in the
    // checks above.
    ExpectNear(Col(m, 1), normal * -1.0f, 1e-5f);
    // Open, there is no segment before the first: the frame's own normal.
    smooth.m_usFlags |= PATH_OPEN_CURVE;
    KyPoint3 t0, n0, b0;
    float k0 = 0.0f;
    // Evaluated at the requested u = 0.05 and not at the window's edge, because without a
    // neighbour there is nothing to blend.
    KyPoint3Key::CoordinateFrame(0.05f, keys.At(0), keys.At(1), keys.m_eType, t0, n0, b0, k0);
    m = KyPathCurve::Rotation(keys, smooth, 0, 1, 0.05f);
    ExpectNear(Col(m, 1), n0 * -1.0f, 1e-6f);

    // Banking at half the maximum curvature: (4/π)·atan(0.5) ≈ 0.5903 of the angle.
    KyPathFrameParameters bank;
    bank.m_usFlags = PATH_BANK;
    bank.m_fMaxBankAngle = 0.8f;
    bank.m_iBankDirection = -1;
    // Supplies the curvature k0 and the tangent t0 at the very point that is banked below; both
    // expectations are built from them.
    KyPoint3Key::CoordinateFrame(0.3f, keys.At(1), keys.At(2), keys.m_eType, t0, n0, b0, k0);
    // Twice the local curvature makes the ratio 0.5, the case in which the arctangent differs
    // clearly from a linear rule.
    bank.m_fMaxCurvature = 2.0f * k0;
    const KyMatrix3 flat = KyPathCurve::Rotation(keys, KyPathFrameParameters(), 1, 2, 0.3f);
    const KyMatrix3 banked = KyPathCurve::Rotation(keys, bank, 1, 2, 0.3f);
    EXPECT_NEAR((4.0f / kPi) * std::atan(0.5f), 0.5903f, 1e-4f);
    // The bank is a turn about the path tangent, applied on the left of the unbanked frame.
    // Direction −1 gives the sign: −0.8 · 0.5903 is about −0.472 radians.
    const KyMatrix3 expected = KyPathCurve::AxisRotation(t0, -0.8f * 0.5903345f) * flat;
    for (int c = 0; c < 3; ++c) ExpectNear(Col(banked, c), Col(expected, c), 1e-5f);
    // At the maximum curvature the whole angle.
    bank.m_fMaxCurvature = k0;
    const KyMatrix3 full = KyPathCurve::Rotation(keys, bank, 1, 2, 0.3f);
    const KyMatrix3 whole = KyPathCurve::AxisRotation(t0, -0.8f) * flat;
    for (int c = 0; c < 3; ++c) ExpectNear(Col(full, c), Col(whole, c), 1e-5f);
}

// A closed circle at constant velocity, following with axis 1 and banking:
// the evaluator's position and rotation are the interpolator's.
TEST_F(PathTest, TheEvaluatorFollowsTheInterpolator) {
    KyPointer<KyPosData> circle = Circle(1.5f);
    KyPointer<KyFloatData> percent = Percent(2.0f, 0.0f, 1.0f);
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(circle, percent);
    KyPointer<KyPathEvaluator> evaluator = new KyPathEvaluator(circle, percent);
    const uint16_t flags = PATH_CONSTANT_VELOCITY | PATH_FOLLOW | PATH_BANK;
    interpolator->SetFlags(flags);
    // Has to stay after SetFlags: the constructor was given the circle while these flags were not
    // yet set.
    interpolator->SetPathData(circle);
    interpolator->SetFollowAxis(1);
    interpolator->SetMaxBankAngle(0.4f);
    evaluator->SetFlags(flags);
    evaluator->SetFollowAxis(1);
    evaluator->SetMaxBankAngle(0.4f);
    // Channel 0 carries the position and channel 1 the rotation. Channel 2 has no type and answers
    // 0.
    EXPECT_EQ(evaluator->GetRawEvalChannelType(0), KyEvaluator::CHANNEL_POINT3);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(1), KyEvaluator::CHANNEL_ROTATION);
    EXPECT_EQ(evaluator->GetRawEvalChannelType(2), 0);
    EXPECT_TRUE(evaluator->IsTransformEvaluator());
    // Compared exactly: for the same keys both classes must arrive at the same length, or their
    // constant-velocity positions would drift apart.
    EXPECT_EQ(interpolator->GetTotalLength(), evaluator->GetTotalLength());
    ChannelDriver position;
    ChannelDriver rotation;
    ASSERT_TRUE(position.Init(*evaluator, 0));
    ASSERT_TRUE(rotation.Init(*evaluator, 1));
    EXPECT_TRUE(position.m_uiFillSize > sizeof(KyPathFillData)) << "room for the table";
    // The channels share one block, as a pad gives them.
    rotation.m_kHeader.m_pvFillData = position.m_kHeader.m_pvFillData;
    // 201 samples from 0 to 2, with both ends included. The percentage runs from 0 to 1 over that
    // time, so the path is covered once, from the first key to the last.
    for (int i = 0; i <= 200; ++i) {
        const float time = 2.0f * static_cast<float>(i) / 200.0f;
        SCOPED_TRACE(time);
        KyQuatTransform expected;
        ASSERT_TRUE(interpolator->Update(time, nullptr, expected));
        KyPoint3 p;
        tov::Quaternion q;
        ASSERT_TRUE(position.Evaluate(time, &p));
        ASSERT_TRUE(rotation.Evaluate(time, &q));
        ExpectNear(p, expected.m_kTranslate, 2e-4f);
        // q and −q are the same rotation, so the absolute value of the dot product is compared
        // with 1.
        EXPECT_NEAR(std::fabs(q.Dot(expected.m_kRotate)), 1.0f, 1e-4f);
        // Constant speed: the arc covered is proportional to the time.
        EXPECT_NEAR(std::sqrt(KyDot(p, p)), 1.5f, 2e-3f);
    }
}

// Several short cases that share one percentage. The order counts: the last case adds keys to that
// percentage, so it has to stay at the end.
TEST_F(PathTest, CachedTimesOneKeyPathsReplacedPathsAndRanges) {
    KyPointer<KyFloatData> percent = Percent(1.0f, 0.0f, 1.0f);
    KyPointer<KyPathInterpolator> path = new KyPathInterpolator(Straight(), percent);
    KyQuatTransform value;
    EXPECT_FALSE(path->Update(-FLT_MAX, nullptr, value)) << "nothing cached yet";
    EXPECT_FALSE(value.IsTranslateValid());
    ASSERT_TRUE(path->Update(0.5f, nullptr, value));
    ExpectNear(value.m_kTranslate, {3, 0, 0}, 1e-6f);
    // A second update at the same time answers the cache, not the keys.
    path->SetPercentData(Percent(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(path->Update(0.5f, nullptr, value));
    ExpectNear(value.m_kTranslate, {3, 0, 0}, 1e-6f);
    ASSERT_TRUE(path->Update(0.6f, nullptr, value));
    ExpectNear(value.m_kTranslate, {3, 4, 5}, 1e-6f);

    // One key: its position, with either class.
    KyPointer<KyPosData> one = PathData({{0.0f, {1, 2, 3}, {}}}, Key::KEY_LINEAR);
    KyPointer<KyPathInterpolator> single = new KyPathInterpolator(one, percent);
    // All flags that need a segment, a length or a tangent are set, although one key offers none
    // of them. The position must still come out unchanged.
    single->SetFlags(PATH_OPEN_CURVE | PATH_CONSTANT_VELOCITY | PATH_FOLLOW);
    ASSERT_TRUE(single->Update(0.4f, nullptr, value));
    ExpectNear(value.m_kTranslate, {1, 2, 3}, 0.0f);
    KyPointer<KyPathEvaluator> singleEvaluator = new KyPathEvaluator(one, percent);
    ChannelDriver driver;
    ASSERT_TRUE(driver.Init(*singleEvaluator, 0));
    KyPoint3 position;
    ASSERT_TRUE(driver.Evaluate(0.4f, &position));
    ExpectNear(position, {1, 2, 3}, 0.0f);

    // A replaced path gets a table of its own.
    KyPointer<KyPathEvaluator> evaluator = new KyPathEvaluator(Straight(), percent);
    evaluator->SetConstantVelocity(true);
    EXPECT_NEAR(evaluator->GetTotalLength(), 12.0f, 1e-4f);
    // The earlier length of 12 must not survive: a unit circle has 2π, about 6.28. A stale table
    // would place constant-velocity positions by the wrong lengths.
    evaluator->SetPathData(Circle(1.0f));
    EXPECT_NEAR(evaluator->GetTotalLength(), 2.0f * kPi, 1e-2f);
    // The path of one key becomes one of four, so the length has to be computed although there was
    // none to speak of before.
    single->SetPathData(Straight());
    EXPECT_NEAR(single->GetTotalLength(), 12.0f, 1e-4f);

    // The range is the percentage's, and only it gains keys.
    float begin = 0.0f;
    float end = 0.0f;
    // Puts the ramp from 0 to 1 back in place of the constant percentage set above, because the
    // checks count this object's keys.
    path->SetPercentData(percent);
    path->GetActiveTimeRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 1.0f);
    // The range reaches past both ends of 0 to 1, so one key is added at each end: 2 + 2 = 4 for
    // the percentage. The path had four keys before and keeps four.
    path->GuaranteeTimeRange(-1.0f, 2.0f);
    EXPECT_EQ(percent->GetNumKeys(), 4u);
    EXPECT_EQ(path->GetPathData()->GetNumKeys(), 4u);
}

// The first half saves both classes and compares them whole. The second half loads a record made
// by hand whose flags and follow axis are out of range, and expects them to be corrected while the
// load succeeds.
TEST_F(PathTest, FilesKeepTheParametersAndClearWhatIsNotThem) {
    KyPointer<KyFloatData> percent = Percent(1.0f, 0.0f, 1.0f);
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(Circle(1.0f), percent);
    interpolator->SetFlags(PATH_CONSTANT_VELOCITY | PATH_FOLLOW | PATH_BANK);
    // The same data is set again because the constructor received it before the flags were there.
    interpolator->SetPathData(interpolator->GetPathData());
    interpolator->SetMaxBankAngle(0.3f);
    interpolator->SetSmoothing(0.1f);
    interpolator->SetFollowAxis(2);
    interpolator->SetBankDirection(-1);
    KyPointer<KyPathEvaluator> evaluator = new KyPathEvaluator(Straight(), percent);
    evaluator->SetFlags(PATH_FOLLOW | PATH_OPEN_CURVE);
    // The top objects come back in the order of this list, which is why Top(0) is cast to the
    // interpolator and Top(1) to the evaluator below. Both refer to the same percentage.
    ASSERT_TRUE(LoadBytes(SaveToBytes({interpolator.Get(), evaluator.Get()})))
        << m_stream->GetLastErrorMessage();
    EXPECT_TRUE(interpolator->IsEqual(Top(0)));
    EXPECT_TRUE(evaluator->IsEqual(Top(1)));
    auto* loaded = static_cast<KyPathInterpolator*>(Top(0));
    EXPECT_EQ(loaded->GetTotalLength(), interpolator->GetTotalLength());
    EXPECT_EQ(loaded->GetMaxCurvature(), interpolator->GetMaxCurvature());
    // Equality with the saved value alone would also hold for two zeros; this shows that there was
    // a curvature to keep.
    EXPECT_GT(loaded->GetMaxCurvature(), 0.0f);
    EXPECT_EQ(static_cast<KyPathEvaluator*>(Top(1))->GetRawEvalChannelType(1), 5);

    // Flags past the seven bits are cleared; a follow axis above 2 reads 0.
    kyf::FileBytes file;
    file.classes = {"KyPathInterpolator"};
    kyf::FieldWriter record = file.Writer();
    // The first field holds the flags and the 7 is the follow axis. The last two fields refer to
    // no object, so the interpolator is loaded without path and percentage.
    record.U16(0xFF23).U32(1).F32(0.0f).F32(0.0f).U16(7).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    file.objects = {{0, record.Get()}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build())) << m_stream->GetLastErrorMessage();
    auto* read = KyDynamicCast<KyPathInterpolator>(Top(0));
    ASSERT_NE(read, nullptr);
    // Seven bits of 0xFF23 leave 0x23, and without PATH_LENGTHS_DIRTY that is 0x22. The dirty bit
    // is masked out because it tells the state of the length table and is no setting of the path.
    EXPECT_EQ(read->GetFlags() & ~PATH_LENGTHS_DIRTY, 0x0022);
    EXPECT_EQ(read->GetFrameParameters().m_usFollowAxis, 0);
    KyQuatTransform none;
    EXPECT_FALSE(read->Update(0.0f, nullptr, none)) << "no keys";
}

}  // namespace
}  // namespace animtest

// Quaternion conversions, logarithm and exponent, and the approximate slerp.
#include <gtest/gtest.h>

#include <cmath>

#include "tov/Math/Quaternion.h"

namespace {

// The fast normalisation leaves a unit quaternion about 4e-4 short of unit
// length, and lengths further from 1 a few thousandths off.
constexpr float kUnitTolerance = 5e-4f;
constexpr float kFastNormalTolerance = 5e-3f;

// The axis must already have unit length, because it is only scaled by the sine of the half angle.
// A turn of 0.5 about z gives w = cos 0.25 = 0.969 and z = sin 0.25 = 0.247.
tov::Quaternion AboutAxis(float angle, tov::Point3 axis) {
    float s = std::sin(angle / 2);
    return {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

// Works on a by-value copy, so the scaled inputs of the slerp and squad tests stay unnormalised
// for the calls that follow.
tov::Quaternion Normalized(tov::Quaternion q) {
    q.Normalize();
    return q;
}

// Compares component by component, so q and -q count as different here although they are the same
// rotation.
void ExpectNear(const tov::Quaternion& a, const tov::Quaternion& b, float tolerance) {
    EXPECT_NEAR(a.w, b.w, tolerance);
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The quaternion of a matrix turns points as the matrix does; the angles cover
// both branches of the conversion (positive and negative trace).
TEST(Quaternion, FromRotationTurnsPointsLikeTheMatrix) {
    // A lone angle of 3 rad has trace 1 + 2 cos 3 = -0.98, and with one such row per angle each
    // diagonal entry gets its turn as the largest.
    const float angles[][3] = {{0.1f, 0.2f, 0.3f}, {3.0f, 0.0f, 0.0f},  {0.0f, 3.0f, 0.0f},
                               {0.0f, 0.0f, 3.0f}, {2.0f, -1.0f, 2.5f}, {-0.5f, 1.4f, -3.1f}};
    const tov::Point3 points[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2.0f, 1.5f}};
    for (const auto& a : angles) {
        tov::Matrix3 matrix;
        matrix.FromEulerAnglesXYZ(a[0], a[1], a[2]);
        tov::Quaternion q;
        q.FromRotation(matrix);
        EXPECT_NEAR(q.Dot(q), 1.0f, 1e-5f);
        for (const tov::Point3& p : points) {
            tov::Point3 expected = matrix * p;
            // Comparing turned points rather than components leaves the sign of q open, since q
            // and -q turn a point alike.
            tov::Point3 actual = q.Rotate(p);
            EXPECT_NEAR(actual.x, expected.x, 1e-5f);
            EXPECT_NEAR(actual.y, expected.y, 1e-5f);
            EXPECT_NEAR(actual.z, expected.z, 1e-5f);
        }
    }
}

TEST(Quaternion, HamiltonProductComposesRotations) {
    // Components are listed w first, so these are the half turns about x, y and z.
    tov::Quaternion i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    EXPECT_EQ(i * i, (tov::Quaternion{-1, 0, 0, 0}));
    // Exact equality can hold because cosine is even and sine odd: the opposite turn has the same
    // w and a negated vector part.
    EXPECT_EQ(AboutAxis(0.5f, {0, 0, 1}).Conjugate(), AboutAxis(-0.5f, {0, 0, 1}));
}

TEST(Quaternion, LogAndExpAreInverse) {
    // At 0 and 0.0005 the sine of the half angle is zero or nearly so, where dividing by it breaks
    // down; at 3.1 w is down to cos 1.55 = 0.02.
    for (float angle : {0.0f, 0.0005f, 0.7f, 2.0f, 3.1f}) {
        tov::Quaternion q = AboutAxis(angle, {0.6f, 0.0f, 0.8f});
        tov::Quaternion log = q.Log();
        EXPECT_EQ(log.w, 0.0f);
        // The logarithm's length is half the turn, so 0.7 gives 0.35.
        EXPECT_NEAR(std::sqrt(log.Dot(log)), angle / 2, 1e-3f) << angle;
        ExpectNear(log.Exp(), q, 1e-5f);
    }
}

TEST(Quaternion, AngleAndAxis) {
    float angle = 0;
    tov::Point3 axis;
    AboutAxis(1.2f, {0, 1, 0}).ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 1.2f, 1e-5f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);

    // The outputs still hold 1.2 and the y axis from the call above, so the zeros show that a tiny
    // turn overwrites both.
    AboutAxis(0.001f, {1, 0, 0}).ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, tov::Point3{});
}

// Three turns about one axis in equal steps: the control point is the middle one.
TEST(Quaternion, IntermediateOfEvenStepsIsTheMiddle) {
    tov::Point3 axis{0, 0.6f, 0.8f};
    tov::Quaternion middle = AboutAxis(0.9f, axis);
    // The neighbours lie 0.5 rad to either side, so their logarithms relative to the middle
    // cancel.
    ExpectNear(tov::Quaternion::Intermediate(AboutAxis(0.4f, axis), middle, AboutAxis(1.4f, axis)),
               middle, 1e-5f);
}

TEST(Quaternion, SlerpEndsAtItsInputsAndFollowsTheArc) {
    tov::Quaternion p{1, 0, 0, 0};
    // The length of 0.9 makes the end point check cover an input that is not normalised.
    tov::Quaternion q = AboutAxis(1.6f, {0, 1, 0}) * 0.9f;
    ExpectNear(tov::Quaternion::Slerp(0.0f, p, q), Normalized(p), kUnitTolerance);
    ExpectNear(tov::Quaternion::Slerp(1.0f, p, q), Normalized(q), kFastNormalTolerance);

    // Against the exact slerp of unit inputs up to a 1.6 rad turn.
    tov::Quaternion from{1, 0, 0, 0};
    tov::Quaternion to = AboutAxis(1.6f, {0, 1, 0});
    // 0.125 is exact in binary, so t reaches 1.0 without drift and the end point is among the nine
    // samples.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
        ExpectNear(tov::Quaternion::Slerp(t, from, to), AboutAxis(1.6f * t, {0, 1, 0}), 1e-3f);
    }
}

TEST(Quaternion, SquadEndsAtItsInputs) {
    tov::Quaternion p = AboutAxis(0.3f, {1, 0, 0}) * 0.98f;
    tov::Quaternion a = AboutAxis(0.5f, {0, 1, 0});
    tov::Quaternion b = AboutAxis(0.8f, {0, 0, 1});
    tov::Quaternion q = AboutAxis(1.0f, {0.6f, 0.8f, 0}) * 0.95f;
    tov::Quaternion out;
    // Squad returns a reference to its own output argument.
    EXPECT_EQ(&tov::Quaternion::Squad(out, 0.0f, p, a, b, q), &out);
    ExpectNear(out, Normalized(p), kFastNormalTolerance);
    tov::Quaternion::Squad(out, 1.0f, p, a, b, q);
    ExpectNear(out, Normalized(q), kFastNormalTolerance);
}

TEST(Quaternion, FastNormalizeNearUnitLength) {
    for (float n : {0.3f, 0.5f, 0.7f, 0.9f, 0.95f, 1.0f, 1.05f}) {
        // n is the squared length: 0.36n + 0.64n = n, so 0.3 means a length of about 0.55.
        tov::Quaternion q{std::sqrt(n) * 0.6f, 0, std::sqrt(n) * 0.8f, 0};
        q.FastNormalize();
        EXPECT_NEAR(std::sqrt(q.Dot(q)), 1.0f, n == 1.0f ? kUnitTolerance : kFastNormalTolerance)
            << n;
    }
}

TEST(Quaternion, SnapClearsOnlyTinyComponents) {
    // The cutoff lies between 1e-8 and 2e-8 and applies to the magnitude, as the negative
    // component shows.
    tov::Quaternion q{1e-9f, -1e-8f, 2e-8f, 1.0f};
    q.Snap();
    EXPECT_EQ(q, (tov::Quaternion{0, 0, 2e-8f, 1}));
}

TEST(Quaternion, ToRotationAndMakeRotationAboutAnAxisAgree) {
    struct Row {
        float angle;
        tov::Point3 axis;
    };
    const Row rows[] = {{0.0f, {0, 0, 1}}, {1.5707964f, {0, 0, 1}}, {0.7f, {0.6f, 0.0f, 0.8f}}, {2.5f, {0, 1, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        tov::Matrix3 about;
        about.MakeRotation(row.angle, row.axis);
        const tov::Matrix3 back = AboutAxis(row.angle, row.axis).ToRotation();
        tov::Quaternion q;
        q.FromRotation(about);
        const tov::Matrix3 round = q.ToRotation();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(back.m[r][c], about.m[r][c], 1e-5f) << r << c;
                EXPECT_NEAR(round.m[r][c], about.m[r][c], 1e-5f) << r << c;
            }
    }
    // A quarter turn about z takes x to y (column vectors).
    tov::Matrix3 quarter;
    // The agreement above would also hold if both conversions turned the wrong way; this fixes the
    // direction.
    quarter.MakeRotation(1.5707964f, {0, 0, 1});
    const tov::Point3 turned = quarter * tov::Point3{1, 0, 0};
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
}

}  // namespace

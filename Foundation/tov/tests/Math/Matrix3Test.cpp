// Matrix arithmetic, rotation conventions and the Euler decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tov/Math/Matrix3.h"

namespace {

// Checks Matrix3 against hand-worked values and against identities such as a matrix times its
// inverse. Results that pass through rounding go to the ExpectNear overloads, while operations
// that only move or clear entries are compared exactly with ==. The quarter turn serves both the
// rotation cases and the Euler angles at the gimbal lock.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const tov::Point3& actual, const tov::Point3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const tov::Matrix3& actual, const tov::Matrix3& expected, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << r << "," << c;
        }
    }
}

// A matrix without symmetry, so swapped rows and columns show. Its determinant is 12.96875, so an
// inverse exists.
tov::Matrix3 Sample() {
    return tov::Matrix3{{{2, -1, 0.5f}, {0.25f, 3, 1}, {-2, 0.75f, 1.5f}}};
}

TEST(Matrix3, RotationsFollowTheirRowConvention) {
    struct Case {
        // Member pointer, so one loop can run all three rotation builders.
        void (tov::Matrix3::*make)(float);
        tov::Point3 in, out;
    };
    // A quarter turn of each: rows X (1,0,0),(0,c,s),(0,-s,c); Y (c,0,-s),(0,1,0),(s,0,c);
    // Z (c,s,0),(-s,c,0),(0,0,1), applied to column vectors.
    const Case cases[] = {
        {&tov::Matrix3::MakeXRotation, {0, 1, 0}, {0, 0, -1}},
        {&tov::Matrix3::MakeXRotation, {0, 0, 1}, {0, 1, 0}},
        {&tov::Matrix3::MakeYRotation, {1, 0, 0}, {0, 0, 1}},
        {&tov::Matrix3::MakeYRotation, {0, 0, 1}, {-1, 0, 0}},
        {&tov::Matrix3::MakeZRotation, {1, 0, 0}, {0, -1, 0}},
        {&tov::Matrix3::MakeZRotation, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        tov::Matrix3 rotation;
        (rotation.*c.make)(kHalfPi);
        // For the first case the rows give (0, c, -s) = (0, 0, -1). The tolerance is needed
        // because the cosine of a float quarter turn is not exactly 0.
        ExpectNear(rotation * c.in, c.out, 1e-6f);
    }
}

TEST(Matrix3, EulerAnglesRoundTrip) {
    // The middle angle stays inside ±π/2 (-1.5 is just within); beyond that, another triple
    // describes the same matrix and the angles would not come back as given.
    const float angles[][3] = {{0.1f, 0.2f, 0.3f}, {-1.2f, 0.7f, 2.5f}, {3.0f, -1.5f, -0.4f}};
    for (const auto& a : angles) {
        tov::Matrix3 matrix;
        matrix.FromEulerAnglesXYZ(a[0], a[1], a[2]);
        tov::Matrix3 expected;
        tov::Matrix3 x, y, z;
        x.MakeXRotation(a[0]);
        y.MakeYRotation(a[1]);
        z.MakeZRotation(a[2]);
        ExpectNear(matrix, x * y * z, 1e-6f);

        float rx = 0, ry = 0, rz = 0;
        EXPECT_TRUE(matrix.ToEulerAnglesXYZ(rx, ry, rz));
        EXPECT_NEAR(rx, a[0], 1e-4f);
        EXPECT_NEAR(ry, a[1], 1e-4f);
        EXPECT_NEAR(rz, a[2], 1e-4f);
    }
}

// At y = ±π/2 only the difference of x and z shows: z becomes 0 and x takes
// the whole turn, so the angles still rebuild the same matrix.
TEST(Matrix3, EulerAnglesAtTheGimbalLockAreNotUnique) {
    // With these row conventions the matrix depends on 0.4 - 0.3 = 0.1 at +π/2 and on 0.4 + 0.3 =
    // 0.7 at -π/2, so x alone can carry the turn.
    for (float y : {kHalfPi, -kHalfPi}) {
        tov::Matrix3 matrix;
        matrix.FromEulerAnglesXYZ(0.4f, y, 0.3f);
        // Starting from 1 shows that the angles are written even though the call returns false.
        float rx = 1, ry = 1, rz = 1;
        EXPECT_FALSE(matrix.ToEulerAnglesXYZ(rx, ry, rz));
        // Near ±1 the arcsine is steep: a sine off by 6e-8 moves the angle by about 3.5e-4, hence
        // the wide tolerance.
        EXPECT_NEAR(ry, y, 1e-3f);
        EXPECT_EQ(rz, 0.0f);
        tov::Matrix3 rebuilt;
        rebuilt.FromEulerAnglesXYZ(rx, ry, rz);
        ExpectNear(rebuilt, matrix, 2e-3f);
    }
}

TEST(Matrix3, InverseAndItsSingularCase) {
    tov::Matrix3 inverse;
    ASSERT_TRUE(Sample().Inverse(inverse));
    tov::Matrix3 identity;
    identity.MakeIdentity();
    ExpectNear(Sample() * inverse, identity, 1e-5f);

    // Rows 0 and 1 alike: det 0; the adjugate comes back unscaled.
    tov::Matrix3 singular{{{1, 2, 3}, {1, 2, 3}, {0, 1, 4}}};
    tov::Matrix3 adjugate;
    EXPECT_FALSE(singular.Inverse(adjugate));
    // Zero tolerance works because the cofactors are small integers, which floats hold exactly;
    // the first is 2*4 - 3*1 = 5.
    ExpectNear(adjugate, tov::Matrix3{{{5, -5, 0}, {-4, 4, 0}, {1, -1, 0}}}, 0.0f);
}

TEST(Matrix3, ProductsTransposesAndTransforms) {
    tov::Matrix3 a = Sample();
    tov::Matrix3 b;
    b.FromEulerAnglesXYZ(0.3f, -0.2f, 1.1f);
    tov::Point3 p{1.5f, -2.0f, 0.25f};

    // A point on the left is a row vector, which equals the transpose applied to a column.
    ExpectNear(p * a, a.Transpose() * p, 1e-6f);
    ExpectNear(a.TransposeTimes(b), a.Transpose() * b, 1e-6f);
    EXPECT_TRUE(a.Transpose().Transpose() == a);
    ExpectNear((a + b) - b, a, 1e-6f);

    tov::Matrix3 columns;
    columns.SetCols({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    EXPECT_TRUE(columns == (tov::Matrix3{{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}}));

    tov::Point3 in[2] = {{1, 0, 0}, {0, 1, 2}};
    tov::Point3 out[2];
    a.TransformPoints(out, in, 2, {10, 20, 30});
    // The first point picks column 0, (2, 0.25, -2), and the offset (10, 20, 30) is added after
    // the product.
    ExpectNear(out[0], {12.0f, 20.25f, 28.0f}, 1e-6f);
    ExpectNear(out[1], {-1.0f + 1.0f + 10.0f, 3.0f + 2.0f + 20.0f, 0.75f + 3.0f + 30.0f}, 1e-6f);
}

TEST(Matrix3, SnapClearsOnlyTinyEntries) {
    // The entries straddle the limit by magnitude: -1e-8 is cleared, while 2e-8 and -3e-8 stay.
    tov::Matrix3 matrix{{{1e-9f, -1e-8f, 2e-8f}, {0.0f, -3e-8f, 1.0f}, {-1e-12f, 5.0f, 0.5f}}};
    matrix.Snap();
    EXPECT_TRUE(matrix == (tov::Matrix3{{{0, 0, 2e-8f}, {0, -3e-8f, 1}, {0, 5, 0.5f}}}));
}

}  // namespace

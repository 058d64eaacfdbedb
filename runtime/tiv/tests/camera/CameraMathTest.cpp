// Camera-frame arithmetic: frames that look where they should, turns that
// stop short of flipping over, fitting and picking, and the line, plane and
// angle helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/tiv/camera/CameraMath.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Math/Matrix3.h"

namespace {

// Checks the camera helpers against values worked out by hand. Frames are read by column: the
// first is the view direction, the second is up and the third is right, the cross product of the
// other two, with Z as the world's up. Looking builds such a frame, Column takes an axis out of it
// and ExpectNear compares points within a tolerance. Several tests start from an eye at (0, -10,
// 0) facing the origin, whose columns are (0, 1, 0), (0, 0, 1) and (1, 0, 0).
constexpr float kPi = 3.14159265f;
const KyPoint3 kZUp{0.0f, 0.0f, 1.0f};

KyPoint3 Column(const KyMatrix3& frame, int column) {
    return {frame.m[0][column], frame.m[1][column], frame.m[2][column]};
}

void ExpectNear(const KyPoint3& actual, const KyPoint3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

KyMatrix3 Looking(const KyPoint3& eye, const KyPoint3& target) {
    KyMatrix3 frame;
    EXPECT_TRUE(cameramath::FrameLookingAt(eye, target, kZUp, frame));
    return frame;
}

KyPoint3 Unit(KyPoint3 v) {
    KyUnitize(v);
    return v;
}

TEST(CameraMathTest, AFrameLooksAtItsTargetAndSurvivesTheRotationPropertysRoundTrip) {
    const KyPoint3 eye{2.0f, -7.0f, 2.5f};
    const KyMatrix3 frame = Looking(eye, KyPoint3{});
    ExpectNear(Column(frame, 0), Unit(KySubtract(KyPoint3{}, eye)));
    EXPECT_GT(KyDot(Column(frame, 1), kZUp), 0.0f);  // up stays up
    EXPECT_NEAR(KyDot(Column(frame, 0), Column(frame, 1)), 0.0f, 1e-5f);
    ExpectNear(Column(frame, 2), KyPoint3::Cross(Column(frame, 0), Column(frame, 1)));

    // The camera entity's degrees: the inverse the camera service writes,
    // rebuilt the way it reads them. The scene demo's camera uses these.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    frame.ToEulerAnglesXYZ(x, y, z);
    // Radians to degrees with the sign turned: pi / 2 becomes -90.
    const float toDegrees = -180.0f / kPi;
    const KyMatrix3 rebuilt =
        SceneGraphService::RotationOfAngles(x * toDegrees, y * toDegrees, z * toDegrees);
    for (int column = 0; column < 3; ++column)
        ExpectNear(Column(rebuilt, column), Column(frame, column));
    const KyMatrix3 demo = SceneGraphService::RotationOfAngles(-90.0f, 74.055f, 161.047f);
    ExpectNear(Column(demo, 0), Column(frame, 0), 1e-3f);

    // There is no frame when eye and target coincide, nor when the view runs along up, since its
    // cross product with up is then zero. On failure the output must stay as it was.
    KyMatrix3 untouched;
    EXPECT_FALSE(cameramath::FrameLookingAt(eye, eye, kZUp, untouched));
    EXPECT_FALSE(cameramath::FrameLookingAt(KyPoint3{}, KyPoint3{0.0f, 0.0f, 5.0f}, kZUp, untouched));
    EXPECT_EQ(untouched, KyMatrix3{});
}

TEST(CameraMathTest, TurnsAndOrbitsStopShortOfTheUpVector) {
    const KyMatrix3 north = Looking(KyPoint3{0.0f, -10.0f, 0.0f}, KyPoint3{});
    // A quarter turn left about Z.
    ExpectNear(Column(cameramath::TurnFrame(north, kPi / 2, 0.0f, kZUp), 0), KyPoint3{-1.0f, 0.0f, 0.0f});
    // A positive pitch lifts the view.
    EXPECT_GT(Column(cameramath::TurnFrame(north, 0.0f, 0.3f, kZUp), 0).z, 0.29f);

    // The view is (0, 0.1, 10) before scaling, about 0.01 radians from vertical, so a pitch of 0.2
    // would carry it over the top.
    const KyMatrix3 steep = Looking(KyPoint3{0.0f, -0.1f, -10.0f}, KyPoint3{});
    ASSERT_GT(KyDot(Column(steep, 0), kZUp), 0.99f);
    // Further up is dropped, back down is not.
    ExpectNear(Column(cameramath::TurnFrame(steep, 0.0f, 0.2f, kZUp), 0), Column(steep, 0));
    EXPECT_LT(Column(cameramath::TurnFrame(steep, 0.0f, -0.2f, kZUp), 0).z, Column(steep, 0).z);

    KyPoint3 position{0.0f, -10.0f, 0.0f};
    KyMatrix3 frame = north;
    // Position and frame change in place. The offset (0, -10, 0) turned a quarter about Z becomes
    // (10, 0, 0).
    cameramath::OrbitAboutTarget(position, frame, KyPoint3{}, kPi / 2, 0.0f, kZUp);
    ExpectNear(position, KyPoint3{10.0f, 0.0f, 0.0f});
    ExpectNear(Column(frame, 0), KyPoint3{-1.0f, 0.0f, 0.0f});  // still on the target
}

TEST(CameraMathTest, FollowsFitsAndZooms) {
    KyMatrix3 identity;
    identity.MakeIdentity();
    // The distance runs back along the third column and the height along the second: 3 - 5 = -2
    // and 2 + 2 = 4.
    ExpectNear(cameramath::PositionBehindTarget(KyPoint3{1.0f, 2.0f, 3.0f}, identity, 5.0f, 2.0f),
               KyPoint3{1.0f, 4.0f, -2.0f});
    ExpectNear(cameramath::MoveAlongFirstAxis(KyPoint3{1.0f, 0.0f, 0.0f}, identity, 3.0f),
               KyPoint3{4.0f, 0.0f, 0.0f});

    KyFrustum frustum;
    frustum.Set(-1.7777778f, 1.7777778f, 1.0f, -1.0f, 1.0f, 100.0f, false);
    // A zoom of 2 scales the sides by 0.9801, which is 0.99 squared, and leaves the near distance
    // alone.
    const KyFrustum zoomed = cameramath::ZoomFrustum(frustum, 2.0f);
    EXPECT_FLOAT_EQ(zoomed.m_fRight, 1.7777778f * 0.9801f);
    EXPECT_FLOAT_EQ(zoomed.m_fBottom, -0.9801f);
    EXPECT_EQ(zoomed.m_fNear, 1.0f);

    // The top is the smaller slope: twice the radius over 1 behind.
    const KyMatrix3 north = Looking(KyPoint3{0.0f, -10.0f, 0.0f}, KyPoint3{});
    // The top slope is 1 / 1, so the distance is 2 * 1.5 / 1 = 3 and the eye backs from y = 5 to y
    // = 2. The right slope of 1.78 would give about 1.69, too near for the height.
    ExpectNear(cameramath::PositionToFitBound(KyBound{KyPoint3{0.0f, 5.0f, 0.0f}, 1.5f}, north, frustum),
               KyPoint3{0.0f, 2.0f, 0.0f});
}

TEST(CameraMathTest, PickRaysThroughPixels) {
    const KyMatrix3 north = Looking(KyPoint3{0.0f, -10.0f, 0.0f}, KyPoint3{});
    KyFrustum frustum;
    frustum.Set(-2.0f, 2.0f, 1.0f, -1.0f, 1.0f, 100.0f, false);
    KyPoint3 origin, direction;
    const KyPoint3 eye{0.0f, -10.0f, 0.0f};
    ASSERT_TRUE(cameramath::PickRay(eye, north, frustum, 640.0f, 360.0f, 1280.0f, 720.0f, origin, direction));
    ExpectNear(origin, eye);
    ExpectNear(direction, KyPoint3{0.0f, 1.0f, 0.0f});
    // The top-left pixel: up by the top slope, left by the right slope.
    ASSERT_TRUE(cameramath::PickRay(eye, north, frustum, 0.0f, 0.0f, 1280.0f, 720.0f, origin, direction));
    ExpectNear(direction, Unit(KyPoint3{-2.0f, 1.0f, 1.0f}));

    // Orthographic: the pixel moves the origin and not the direction. The bottom right corner
    // shifts it by 640 along x and -360 along z.
    frustum.Set(-640.0f, 640.0f, 360.0f, -360.0f, 1.0f, 100.0f, true);
    ASSERT_TRUE(cameramath::PickRay(eye, north, frustum, 1280.0f, 720.0f, 1280.0f, 720.0f, origin, direction));
    ExpectNear(origin, KyPoint3{640.0f, -10.0f, -360.0f}, 1e-2f);
    ExpectNear(direction, KyPoint3{0.0f, 1.0f, 0.0f});
    // A view of zero width leaves nothing to scale the pixel by, so the call refuses.
    EXPECT_FALSE(cameramath::PickRay(eye, north, frustum, 0.0f, 0.0f, 0.0f, 720.0f, origin, direction));
}

TEST(CameraMathTest, LinesPlanesAndAngles) {
    const KyPoint3 xAxis{1.0f, 0.0f, 0.0f}, yAxis{0.0f, 1.0f, 0.0f};
    ExpectNear(cameramath::ClosestPointOnLine(KyPoint3{-3.0f, 0.0f, 0.0f}, xAxis, KyPoint3{2.0f, 0.0f, 1.0f}, kZUp * -1.0f),
               KyPoint3{2.0f, 0.0f, 0.0f});
    // Parallel lines have no single closest point, so the line's own point comes back.
    ExpectNear(cameramath::ClosestPointOnLine(KyPoint3{1.0f, 1.0f, 1.0f}, xAxis, KyPoint3{}, xAxis * 2.0f),
               KyPoint3{1.0f, 1.0f, 1.0f});

    KyPoint3 hit;
    const KyPlane ground{kZUp, 0.0f};
    // The ray falls as fast as it moves along y, so from height 5 it lands at y = 2 + 5 = 7.
    ASSERT_TRUE(cameramath::IntersectRayPlane(KyPoint3{1.0f, 2.0f, 5.0f}, Unit(KyPoint3{0.0f, 1.0f, -1.0f}), ground, hit));
    ExpectNear(hit, KyPoint3{1.0f, 7.0f, 0.0f});
    // No hit for a ray parallel to the plane, nor for the next one, which points up and has the
    // plane behind it.
    EXPECT_FALSE(cameramath::IntersectRayPlane(KyPoint3{0.0f, 0.0f, 5.0f}, xAxis, ground, hit));
    EXPECT_FALSE(cameramath::IntersectRayPlane(KyPoint3{0.0f, 0.0f, 5.0f}, kZUp, ground, hit));

    // From x to y is a positive quarter turn about +Z; reversing the axis reverses the sign.
    EXPECT_NEAR(cameramath::SignedAngleAbout(xAxis, yAxis, kZUp), kPi / 2, 1e-5f);
    EXPECT_NEAR(cameramath::SignedAngleAbout(xAxis, yAxis, kZUp * -1.0f), -kPi / 2, 1e-5f);
    // Only the parts across the axis count.
    EXPECT_NEAR(cameramath::SignedAngleAbout(KyPoint3{1.0f, 0.0f, 4.0f}, KyPoint3{0.0f, 2.0f, -1.0f}, kZUp), kPi / 2, 1e-5f);
    // A vector along the axis has no part across it, so there is no angle to measure and the
    // result is exactly 0.
    EXPECT_EQ(cameramath::SignedAngleAbout(kZUp, yAxis, kZUp), 0.0f);
}

}  // namespace

// Camera-frame arithmetic.
#include "runtime/tiv/camera/CameraMath.h"

#include <algorithm>
#include <cmath>

namespace cameramath {

namespace {

// Builds camera rotations, positions, frustums and picking rays from plain values; nothing here
// keeps state between calls. A frame's columns 0, 1 and 2 serve as forward, up and right.
// TurnFrame and OrbitAboutTarget share one helper, which yields a rotation to multiply onto the
// frame from the left. Functions that can fail report it through a bool and write their outputs
// only on success.
KyPoint3 Column(const KyMatrix3& frame, int column) {
    return {frame.m[0][column], frame.m[1][column], frame.m[2][column]};
}

// The rotation by `angle` radians about the unit vector `axis`.
KyMatrix3 AxisRotation(const KyPoint3& axis, float angle) {
    // Axis-angle formula. It holds only for an axis of unit length, so TurnRotation unitizes both
    // axes before it calls this.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    KyMatrix3 r;
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y - s * z;
    r.m[0][2] = t * x * z + s * y;
    r.m[1][0] = t * x * y + s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z - s * x;
    r.m[2][0] = t * x * z - s * y;
    r.m[2][1] = t * y * z + s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

// The turn both TurnFrame and OrbitAboutTarget apply, as one rotation.
KyMatrix3 TurnRotation(const KyMatrix3& frame, float yaw, float pitch, const KyPoint3& worldUp) {
    KyPoint3 up = worldUp;
    KyUnitize(up);
    KyMatrix3 turn = AxisRotation(up, yaw);
    // Measured on the frame before the yaw, which is enough: a turn about up leaves forward's dot
    // product with up unchanged.
    const float facing = KyDot(Column(frame, 0), up);
    // Only the turn toward the near pole is dropped. With facing at 0.995 a positive pitch is
    // ignored, while a negative one still brings the camera back.
    const bool blocked = (pitch > 0.0f && facing > 0.99f) || (pitch < 0.0f && facing < -0.99f);
    if (pitch != 0.0f && !blocked) {
        // The pitch axis is the right axis after the yaw, so the yaw has to be the first factor
        // applied to the frame.
        KyPoint3 right = turn * Column(frame, 2);
        KyUnitize(right);
        // right = forward × up, so a positive turn about it lifts forward
        // toward up.
        turn = AxisRotation(right, pitch) * turn;
    }
    return turn;
}

}  // namespace

KyPoint3 PositionBehindTarget(const KyPoint3& target, const KyMatrix3& frame, float distance,
                              float height) {
    return KyAdd(target, frame * KyPoint3{0.0f, height, -distance});
}

KyMatrix3 TurnFrame(const KyMatrix3& frame, float yaw, float pitch, const KyPoint3& worldUp) {
    return TurnRotation(frame, yaw, pitch, worldUp) * frame;
}

void OrbitAboutTarget(KyPoint3& position, KyMatrix3& frame, const KyPoint3& target, float yaw,
                      float pitch, const KyPoint3& worldUp) {
    // Computed once, before the frame is overwritten, so position and frame receive the same
    // rotation.
    const KyMatrix3 turn = TurnRotation(frame, yaw, pitch, worldUp);
    // Rotating the offset keeps the distance to the target.
    position = KyAdd(target, turn * KySubtract(position, target));
    frame = turn * frame;
}

KyPoint3 MoveAlongFirstAxis(const KyPoint3& point, const KyMatrix3& frame, float distance) {
    return KyAdd(point, Column(frame, 0) * distance);
}

KyFrustum ZoomFrustum(const KyFrustum& frustum, float power) {
    // Power 10 gives about 0.904, a narrower view; a negative power widens it, and 0 changes
    // nothing.
    const float scale = std::pow(0.99f, power);
    KyFrustum zoomed = frustum;
    zoomed.m_fLeft *= scale;
    zoomed.m_fRight *= scale;
    zoomed.m_fTop *= scale;
    zoomed.m_fBottom *= scale;
    return zoomed;
}

bool FrameLookingAt(const KyPoint3& eye, const KyPoint3& target, const KyPoint3& worldUp,
                    KyMatrix3& frame) {
    KyPoint3 forward = KySubtract(target, eye);
    KyUnitize(forward);
    // A unit vector has squared length 1, so 0.5 tells a usable result from a degenerate one
    // without an exact comparison.
    if (KyDot(forward, forward) < 0.5f) return false;
    const KyPoint3 right = KyUnitCross(forward, worldUp);
    if (KyDot(right, right) < 0.5f) return false;
    const KyPoint3 up = KyUnitCross(right, forward);
    frame.SetCols(forward, up, right);
    return true;
}

KyPoint3 PositionToFitBound(const KyBound& bound, const KyMatrix3& frame, const KyFrustum& frustum) {
    const float slope = std::min(frustum.m_fRight, frustum.m_fTop);
    if (!(slope > 0.0f)) return bound.center;
    // With radius 5 and a slope of 0.5 the camera stands 2 * 5 / 0.5 = 20 units back from the
    // centre.
    return KySubtract(bound.center, Column(frame, 0) * (2.0f * bound.radius / slope));
}

bool PickRay(const KyPoint3& position, const KyMatrix3& frame, const KyFrustum& frustum, float x,
             float y, float width, float height, KyPoint3& origin, KyPoint3& direction) {
    if (!(width > 0.0f) || !(height > 0.0f)) return false;
    // Maps pixels to -1..1 with y flipped: in an 800 by 600 viewport, pixel (600, 150) gives
    // across 0.5 and upward 0.5. Only the right and top extents are used below, so the frustum is
    // taken to be symmetric.
    const float across = 2.0f * x / width - 1.0f;
    const float upward = 1.0f - 2.0f * y / height;
    const KyPoint3 forward = Column(frame, 0);
    const KyPoint3 up = Column(frame, 1) * (upward * frustum.m_fTop);
    const KyPoint3 right = Column(frame, 2) * (across * frustum.m_fRight);
    // Orthographic rays are parallel, so the pixel shifts the origin; in perspective it tilts the
    // direction instead.
    if (frustum.m_bOrtho) {
        origin = KyAdd(position, KyAdd(up, right));
        direction = forward;
        return true;
    }
    origin = position;
    direction = KyAdd(forward, KyAdd(up, right));
    KyUnitize(direction);
    return true;
}

KyPoint3 ClosestPointOnLine(const KyPoint3& p0, const KyPoint3& d0, const KyPoint3& p1,
                            const KyPoint3& d1) {
    const float a = KyDot(d0, d0), b = KyDot(d0, d1), c = KyDot(d1, d1);
    const KyPoint3 w = KySubtract(p0, p1);
    const float d = KyDot(d0, w), e = KyDot(d1, w);
    const float denominator = a * c - b * b;
    // The denominator is a * c times the squared sine of the angle between the lines, so scaling
    // the tolerance by a * c makes the parallel test independent of the directions' lengths.
    if (a <= 1e-12f || c <= 1e-12f || std::fabs(denominator) <= 1e-12f * a * c) return p0;
    return KyAdd(p0, d0 * ((b * e - c * d) / denominator));
}

bool IntersectRayPlane(const KyPoint3& origin, const KyPoint3& direction, const KyPlane& plane,
                       KyPoint3& hit) {
    const float along = KyDot(plane.normal, direction);
    if (std::fabs(along) <= 1e-12f) return false;
    // The plane is the set of points whose dot product with the normal equals the constant. For
    // the plane z = 0, an origin at z = 10 and direction (0, 0, -2), t is -10 / -2 = 5. It counts
    // multiples of the direction, not units of length.
    const float t = (plane.constant - KyDot(plane.normal, origin)) / along;
    if (!(t >= 0.0f)) return false;
    hit = KyAdd(origin, direction * t);
    return true;
}

float SignedAngleAbout(const KyPoint3& from, const KyPoint3& to, const KyPoint3& axis) {
    KyPoint3 unitAxis = axis;
    KyUnitize(unitAxis);
    // Only the parts across the axis turn about it.
    const KyPoint3 a = KySubtract(from, unitAxis * KyDot(from, unitAxis));
    const KyPoint3 b = KySubtract(to, unitAxis * KyDot(to, unitAxis));
    if (KyDot(a, a) <= 1e-12f || KyDot(b, b) <= 1e-12f) return 0.0f;
    // Both arguments carry the same factor, the product of the two lengths, so neither vector
    // needs unitizing. From (1, 0, 0) to (0, 1, 0) about (0, 0, 1) gives a quarter turn, positive.
    return std::atan2(KyDot(KyPoint3::Cross(a, b), unitAxis), KyDot(a, b));
}

}  // namespace cameramath

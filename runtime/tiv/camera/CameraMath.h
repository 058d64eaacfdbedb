// Camera-frame arithmetic for code that places cameras by hand: following
// and orbiting a target, fitting a bound into view, picking through a
// pixel. A camera frame is a rotation whose columns are the camera's
// forward, up and right axes in that order (the axes KyCamera looks along).
#pragma once

#include "engine/main/math/KyMath.h"
#include "engine/main/render/KyFrustum.h"

class KyCamera;

namespace cameramath {

// The point `distance` behind and `height` above the target in the frame
// (target + R·(0, height, -distance)).
KyPoint3 PositionBehindTarget(const KyPoint3& target, const KyMatrix3& frame, float distance,
                              float height);

// The frame turned by `yaw` radians about the world up vector and by
// `pitch` radians about its own right axis. The pitch turn is dropped when
// the forward axis already lies within a dot product of 0.99 of the up
// vector in the direction of the turn, so the camera never flips over.
KyMatrix3 TurnFrame(const KyMatrix3& frame, float yaw, float pitch, const KyPoint3& worldUp);

// The same turn carried about a target point: the camera's position swings
// around the target and its frame turns with it.
void OrbitAboutTarget(KyPoint3& position, KyMatrix3& frame, const KyPoint3& target, float yaw,
                      float pitch, const KyPoint3& worldUp);

// The point moved `distance` along the frame's first (forward) axis.
KyPoint3 MoveAlongFirstAxis(const KyPoint3& point, const KyMatrix3& frame, float distance);

// Left, right, top and bottom scaled by 0.99 raised to `power` (a zoom
// step per unit of power); near, far and the projection kind stay.
KyFrustum ZoomFrustum(const KyFrustum& frustum, float power);

// The camera frame at `eye` looking at `target` with `worldUp` above;
// false (frame unchanged) when the eye is on the target or the view runs
// along the up vector.
bool FrameLookingAt(const KyPoint3& eye, const KyPoint3& target, const KyPoint3& worldUp,
                    KyMatrix3& frame);

// Where a camera of this frame and frustum stands to have the bound fill
// its view: the bound's centre minus the forward axis times twice the
// radius over the smaller of the frustum's right and top.
KyPoint3 PositionToFitBound(const KyBound& bound, const KyMatrix3& frame, const KyFrustum& frustum);

// The ray through pixel (x, y) of a viewport `width` × `height` pixels
// (y downward) of a camera at `position` with this frame and frustum;
// false for an empty viewport.
bool PickRay(const KyPoint3& position, const KyMatrix3& frame, const KyFrustum& frustum, float x,
             float y, float width, float height, KyPoint3& origin, KyPoint3& direction);

// The point of the line (p0, d0) closest to the line (p1, d1); p0 itself
// when the lines are parallel or a direction is zero.
KyPoint3 ClosestPointOnLine(const KyPoint3& p0, const KyPoint3& d0, const KyPoint3& p1,
                            const KyPoint3& d1);

// Where the ray meets the plane, at a distance t ≥ 0 along its direction;
// false when it runs parallel to the plane or points away from it.
bool IntersectRayPlane(const KyPoint3& origin, const KyPoint3& direction, const KyPlane& plane,
                       KyPoint3& hit);

// The angle in radians that turns `from` onto `to` about `axis`, positive
// counter-clockwise when looking down the axis; 0 for a zero vector.
float SignedAngleAbout(const KyPoint3& from, const KyPoint3& to, const KyPoint3& axis);

}  // namespace cameramath

// The minigame camera.
#include "game/minigames/framework/MinigameCamera.h"

#include <algorithm>
#include <cmath>

#include "game/minigames/framework/MinigameKeys.h"

namespace {

// Moves one camera entity by keeping a working position and a target, and writing the position
// back through the services' properties. InitFromEntity comes first: it reads the rest pose and
// axes that framing uses, and Step does nothing until it has run. Framing and following choose
// m_target, and the glide then accelerates and brakes towards it. Update handles the cheat toggle
// and passes the frame time to Step, which runs one of three modes: glide, free flight or attached
// to another entity. MoveTo and Jump skip the glide and place the camera at once.
constexpr float kDegrees = 0.017453292f;
constexpr float kMaxFrameTime = 0.25f;
constexpr float kFreeSpeed = 60.0f;
constexpr float kFreeTurn = 80.0f;

TQVector3 Add(const TQVector3& a, const TQVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TQVector3 Sub(const TQVector3& a, const TQVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TQVector3 Scale(const TQVector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(const TQVector3& a, const TQVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const TQVector3& a) { return std::sqrt(Dot(a, a)); }
TQVector3 Cross(const TQVector3& a, const TQVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of length zero comes back unchanged, which avoids a division by zero; callers must not
// count on unit length then.
TQVector3 Normalised(const TQVector3& a) {
    const float length = Length(a);
    return length > 0.0f ? Scale(a, 1.0f / length) : a;
}
bool Finite(const TQVector3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Rx(-a) Ry(-b) Rz(-c) of the direction's degrees, as rows.
using Matrix = std::array<std::array<float, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    // The braces zero the matrix, which the += below relies on.
    Matrix m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

// The columns of the result are the axes: column 0 forward, column 1 up. For degrees (90, 0, 0)
// forward is (1, 0, 0), up is (0, 0, 1), and their cross product gives right as (0, -1, 0).
Matrix RotationOf(const TQVector3& degrees) {
    const float a = -degrees.x * kDegrees, b = -degrees.y * kDegrees, c = -degrees.z * kDegrees;
    const Matrix rx = {{{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}};
    const Matrix ry = {{{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}}};
    const Matrix rz = {{{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    return Multiply(Multiply(rx, ry), rz);
}

TQVector3 Column(const Matrix& m, int c) {
    return {m[0][c], m[1][c], m[2][c]};
}

// (value - low) / (high - low) held to 0..1; an empty span is a step at
// its bound.
float Fraction(float value, float low, float high) {
    if (high == low) return value < low ? 0.0f : 1.0f;
    return std::clamp((value - low) / (high - low), 0.0f, 1.0f);
}

float ClampFrameTime(float t) {
    // The finite test comes first because clamp would pass a NaN through. An infinite time counts
    // as 0, while a long frame of 2 s moves the camera by 0.25 s only.
    return std::isfinite(t) ? std::clamp(t, 0.0f, kMaxFrameTime) : 0.0f;
}

}  // namespace

TQMinigameCamera::TQMinigameCamera(ITQMinigameServices& services, MinigameEntityId entity)
    : m_services(services), m_entity(entity) {}

TQVector3 TQMinigameCamera::ReadDirection() {
    TQVector3 direction;
    m_services.GetPointProperty(m_entity, kDirectionProperty, direction.x, direction.y,
                                direction.z);
    return direction;
}

void TQMinigameCamera::InitFromEntity() {
    m_services.GetPointProperty(m_entity, kPositionProperty, m_restPosition.x, m_restPosition.y,
                                m_restPosition.z);
    m_restDirection = ReadDirection();
    m_direction = m_restDirection;
    // These axes belong to the rest direction. SetRotation does not work them out again, so
    // FrameTwoPoints keeps measuring in the rest frame after the camera has turned.
    const Matrix rotation = RotationOf(m_restDirection);
    m_forward = Normalised(Column(rotation, 0));
    m_up = Normalised(Column(rotation, 1));
    m_right = Normalised(Cross(m_forward, m_up));
    // Target and position start equal, so the first glide step has no distance to cover.
    m_target = m_restPosition;
    m_position = m_restPosition;
    m_initialised = true;
}

void TQMinigameCamera::WritePosition() {
    m_services.SetPointProperty(m_entity, kPositionProperty, m_position.x, m_position.y,
                                m_position.z);
}

void TQMinigameCamera::MoveTo(const TQVector3& point) {
    // A NaN let in here would stay in m_position, since the glide and free steps add to the old
    // value.
    if (!Finite(point)) return;
    m_position = point;
    // The target moves along with the position; otherwise the next glide step would pull the
    // camera back to the old target.
    m_target = point;
    WritePosition();
}

void TQMinigameCamera::SetRotation(const TQVector3& degrees) {
    if (!Finite(degrees)) return;
    m_direction = degrees;
    m_services.SetPointProperty(m_entity, kDirectionProperty, degrees.x, degrees.y, degrees.z);
}

TQVector3 TQMinigameCamera::GetRotation() const {
    // The matrix's angles times -57.29578 are the angles it was made of.
    return m_direction;
}

float TQMinigameCamera::GetFieldOfView() {
    // Starts at 0, so if the read leaves it untouched FrameTwoPoints sees no field of view and
    // keeps its target.
    float degrees = 0.0f;
    m_services.GetFloatProperty(m_entity, kFieldOfViewProperty, degrees);
    return degrees;
}

void TQMinigameCamera::FrameTwoPoints(const TQVector3& a, const TQVector3& b,
                                      const TQVector3& offset) {
    // Both points are measured from the rest position, not the current one, so repeated calls with
    // the same input give the same target and do not drift.
    const TQVector3 pa = Sub(a, m_restPosition), pb = Sub(b, m_restPosition);
    const float ra = Dot(m_right, pa), fa = Dot(m_forward, pa);
    const float rb = Dot(m_right, pb), fb = Dot(m_forward, pb);
    // The field of view is read every frame but seldom changes: its
    // cotangent is worked out again only when it does.
    const float degrees = GetFieldOfView();
    // Written as a negated equality so that a NaN also enters; the finite test below then turns
    // framing off.
    if (!(degrees == m_framedFieldOfView)) {
        const float h = degrees * kDegrees * 0.5f;
        m_framedFieldOfView = degrees;
        m_fieldOfViewFrames = std::sin(h) != 0.0f && std::isfinite(h);
        m_fieldOfViewCotangent = m_fieldOfViewFrames ? std::cos(h) / std::sin(h) : 0.0f;
    }
    // A first point on the rest plane or no field of view has no framing.
    if (fa == 0.0f || !m_fieldOfViewFrames) return;
    // Slides the first point along its line from the rest position to the depth of the second, so
    // both widths compare at one depth. With ra = -10, fa = 20, rb = 30 and fb = 40, e is -20; the
    // centre lies 5 to the right and the half width is 25.
    const float e = fb / fa * ra;
    const TQVector3 centre = Add(m_restPosition, Scale(m_right, (e + rb) * 0.5f));
    const float k = m_fieldOfViewCotangent;
    // The distance is counted backwards from the rest position, so a negative value moves the
    // target forward. Continuing the example with a 90 degree field of view, k is 1 and dist is 25
    // * 0.75 - 40 = -21.25.
    const float dist = std::fabs(e - rb) * 0.5f * k * 0.75f - fb;
    const TQVector3 target =
        Add(Add(Sub(centre, Scale(m_forward, dist)), Scale(m_up, dist / k)), offset);
    if (Finite(target)) m_target = target;
}

void TQMinigameCamera::Update(float frameTime) {
    if (m_services.GetBoolSetting("TQ.Minigames.EnableCheatPlay", false)) {
        // True on the one update where the key goes up, so holding it does not flip the mode each
        // frame.
        const bool released = m_services.WasKeyDown(KEY_C) && !m_services.IsKeyDown(KEY_C);
        if (released || m_services.IsPadButtonPressed(13)) {
            if (m_mode == kModeFree) {
                // Only the direction is put back. Free flight leaves m_target alone, so the glide
                // carries the position home from wherever the flight ended.
                SetRotation(m_savedDirection);
                m_mode = kModeGlide;
            } else {
                m_savedDirection = ReadDirection();
                m_mode = kModeFree;
            }
        }
    }
    Step(frameTime);
}

void TQMinigameCamera::Step(float frameTime) {
    const float t = ClampFrameTime(frameTime);
    if (t == 0.0f || !m_initialised) return;
    if (m_mode == kModeFree) {
        StepFreeCamera(t);
    } else if (m_mode == kModeAttached) {
        StepAttached(t);
    } else {
        StepGlide(t);
    }
}

void TQMinigameCamera::StepGlide(float t) {
    TQVector3 d = Sub(m_target, m_position);
    // m_lastStep is the last vector to the target; a negative dot product means the target now
    // lies more than 90 degrees off that way. It is not updated while braking, which keeps the old
    // course.
    if (m_speed > 0.0f && Dot(d, m_lastStep) < 0.0f) {
        // The target went behind: keep the old way while braking, and only
        // brake (speeding up again there would never stop the camera).
        m_speed -= t * deceleration;
        if (m_speed > 0.0f && deceleration > 0.0f) {
            m_position = Add(m_position, Scale(Normalised(m_lastStep), m_speed * t));
            WritePosition();
            return;
        }
        m_speed = 0.0f;
        // Reached when braking is over; the code below then sets off towards the target in this
        // same step. While m_moving is set, FollowStep keeps restarting its wait, so clearing it
        // lets the view settle.
        m_moving = false;
    }
    const float distance = Length(d);
    if (distance == 0.0f) {
        m_speed = 0.0f;
        return;
    }
    m_lastStep = d;
    const TQVector3 u = Scale(d, 1.0f / distance);
    float v = m_speed;
    // Brake once the distance left is what braking from v needs.
    if (v > 0.0f && deceleration > 0.0f && v / deceleration > distance / v) {
        // The test amounts to v * v > deceleration * distance. At v = 10 and a deceleration of 20,
        // braking starts below 5 units, while a full stop takes 2.5.
        v -= t * deceleration;
    } else {
        v += t * acceleration;
    }
    // maximumSpeed must not be negative, as std::clamp needs its low bound not above its high one.
    m_speed = std::clamp(v, 0.0f, maximumSpeed);
    const float move = m_speed * t;
    // A step longer than the distance left lands exactly on the target; the next step then finds
    // distance 0 and clears the speed.
    m_position = move > distance ? Add(m_position, d) : Add(m_position, Scale(u, move));
    WritePosition();
}

void TQMinigameCamera::StepFreeCamera(float t) {
    // With both keys of a pair held, the first one wins.
    auto axis = [&](int32_t plus, int32_t minus) {
        if (m_services.IsKeyDown(plus)) return 1.0f;
        if (m_services.IsKeyDown(minus)) return -1.0f;
        return 0.0f;
    };
    const float strafe = axis(KEY_F, KEY_S);
    const float advance = axis(KEY_E, KEY_D);
    float rise = axis(KEY_UP, KEY_DOWN);
    // The pad's rise buttons: 7 is read after 5, so it wins.
    if (m_services.IsPadButtonPressed(5)) rise = -1.0f;
    if (m_services.IsPadButtonPressed(7)) rise = 1.0f;
    const float turn = axis(KEY_L, KEY_J);
    const float tilt = axis(KEY_I, KEY_K);
    TQVector3 direction = ReadDirection();
    const Matrix rotation = RotationOf(direction);
    const TQVector3 forward = Normalised(Column(rotation, 0));
    const TQVector3 up = Normalised(Column(rotation, 1));
    const TQVector3 right = Normalised(Cross(forward, up));
    m_position = Add(m_position, Scale(right, strafe * kFreeSpeed * t));
    m_position = Add(m_position, Scale(forward, advance * kFreeSpeed * t));
    // Rise goes along the world's z axis, not the camera's up, so a tilted camera still climbs
    // straight.
    m_position.z += rise * kFreeSpeed * t;
    direction.y += turn * kFreeTurn * t;
    direction.z += tilt * kFreeTurn * t;
    WritePosition();
    SetRotation(direction);
}

void TQMinigameCamera::AttachToEntity(MinigameEntityId entity, bool useNodeOrientation) {
    // Without this, m_previousMode would become kModeAttached and Detach could no longer leave
    // that mode.
    if (m_mode == kModeAttached) Detach();
    m_useNodeOrientation = useNodeOrientation;
    m_attached = entity;
    TQVector3 node;
    m_services.GetPointProperty(entity, kPositionProperty, node.x, node.y, node.z);
    // Keeps the present gap, so attaching causes no jump unless useNodeOrientation puts the camera
    // on the entity's own point.
    m_attachOffset = Sub(m_position, node);
    m_previousMode = m_mode;
    m_mode = kModeAttached;
}

void TQMinigameCamera::StepAttached(float t) {
    // A requested detach is carried out here and uses up the step; the restored mode moves the
    // camera from the next one.
    if (m_detachRequested) {
        Detach();
        return;
    }
    TQVector3 node;
    if (!m_services.GetPointProperty(m_attached, kPositionProperty, node.x, node.y, node.z)) {
        return;
    }
    m_position = m_useNodeOrientation ? node : Add(node, m_attachOffset);
    WritePosition();
}

void TQMinigameCamera::Detach() {
    if (m_mode != kModeAttached) return;
    m_mode = m_previousMode;
    m_detachRequested = false;
    m_useNodeOrientation = false;
    m_attached = kNoMinigameEntity;
}

void TQMinigameCamera::ResetFollow() {
    // The -1 values lie outside the 0..1 that Fraction returns, and the centre is far off, so the
    // first FollowStep sees a change and takes fresh values.
    m_settledZoom = -1.0f;
    m_settledHeight = -1.0f;
    m_settledCentre = 1000000.0f;
    m_changeTime = 0.0f;
    m_settledSpread = 0.0f;
    m_settled = false;
    m_speed = 0.0f;
    m_lastStep = {};
    m_moving = true;
}

void TQMinigameCamera::StopGlide() {
    TQVector3 position;
    if (m_services.GetPointProperty(m_entity, kPositionProperty, position.x, position.y,
                                    position.z)) {
        // Aiming at the entity's present position leaves the glide no distance to cover, provided
        // m_position matches the property.
        m_target = position;
    }
}

void TQMinigameCamera::StorePosition() {
    m_storedPosition = m_position;
    m_positionStored = true;
    m_target = m_position;
    m_speed = 0.0f;
}

void TQMinigameCamera::RestorePosition() {
    if (!m_positionStored) return;
    // One store serves one restore; a second call does nothing until StorePosition runs again.
    m_positionStored = false;
    MoveTo(m_storedPosition);
}

void TQMinigameCamera::Jump() {
    m_position = m_target;
    WritePosition();
}

// Here t is a running clock that is compared with m_changeTime, not a frame's length. Wide spreads
// choose a view between p2 and p1 at once; narrow ones wait at p2 until things are quiet, then
// move towards p3.
void TQMinigameCamera::FollowStep(float t, const TQVector3& a, const TQVector3& b) {
    if (!std::isfinite(t) || !Finite(a) || !Finite(b)) return;
    const TQVector3& p1 = anchors[0];
    const TQVector3& p2 = anchors[1];
    const TQVector3& p3 = anchors[2];
    const TQVector3& p4 = anchors[3];
    const TQVector3& p5 = anchors[4];
    const float u = b.y - a.y;
    const float zoom = Fraction(u, spreads[1], spreads[2]);
    const float zoomChange = std::fabs(zoom - m_settledZoom);
    if (zoomChange > zoomTolerance || (m_settled && zoomChange > 0.05f)) {
        m_settledZoom = zoom;
        m_changeTime = t;
    }
    TQVector3 candidate = Add(p2, Scale(Sub(p1, p2), m_settledZoom));
    float c = (a.y + b.y) * 0.5f;
    // Keeps the span between a and b inside p5.y..p4.y. For limits -50 and 50 with a.y = 30 and
    // b.y = 70, the centre 50 becomes 30. The upper limit is applied last, so it wins when the
    // span does not fit.
    c = std::max(c, p5.y + u * 0.5f);
    c = std::min(c, p4.y - u * 0.5f);
    const float r = std::fabs(m_settledCentre - c);
    if (r > centreTolerance) {
        m_settledCentre = c;
        m_changeTime = t;
    } else if (!m_settled) {
        // The tolerance shrinks to nothing over 10 units of t, so a small offset is corrected in
        // the end. With centreTolerance 8 and 5 units passed, any offset above 4 is taken.
        const float w = std::clamp((t - m_changeTime) / 10.0f, 0.0f, 1.0f);
        if ((1.0f - w) * centreTolerance < r) {
            m_settledCentre = c;
            m_changeTime = t;
        }
    }
    candidate.y = m_settledCentre;
    // The wait cannot run out while the camera is still on its way to the target.
    if (!m_settled && Length(Sub(m_target, m_position)) >= 0.01f) m_changeTime = t;
    const float size = Length(Sub(b, a));
    // The looser limit once settled stops small movements from breaking the close view.
    if (std::fabs(size - m_settledSpread) > (m_settled ? 7.0f : 1.0f)) {
        m_settledSpread = size;
        m_changeTime = t;
    }
    // r still holds the offset from before any update above, so 5 or more ends the settled view
    // even within centreTolerance.
    if (t - m_changeTime > followDelay && r < 5.0f) {
        m_settled = true;
        // With spreads of 10, 20 and 40 and u = 15, zoom is 0 and the waiting view is p2; once
        // settled, height is 0.5, halfway from p3 to p2.
        const float height = Fraction(u, spreads[0], spreads[1]);
        if (std::fabs(height - m_settledHeight) > zoomTolerance) m_settledHeight = height;
        TQVector3 target = Add(p3, Scale(Sub(p2, p3), m_settledHeight));
        target.y = m_settledCentre;
        m_target = target;
    } else {
        if (m_settled || m_moving) m_changeTime = t;
        m_settledHeight = 0.0f;
        m_settled = false;
        m_target = candidate;
    }
}

// An offset of (0, 0, 10) puts the follower 10 units ahead. The position is taken at the moment of
// the call, so it must be repeated after each camera move.
void PlaceCameraFollower(ITQMinigameServices& services, const TQMinigameCamera& camera,
                         MinigameEntityId follower, const TQVector3& offset) {
    TQVector3 position = camera.GetPosition();
    position = Add(position, Scale(camera.Right(), offset.x));
    position = Add(position, Scale(camera.Up(), offset.y));
    position = Add(position, Scale(camera.Forward(), offset.z));
    services.SetPointProperty(follower, TQMinigameCamera::kPositionProperty, position.x,
                              position.y, position.z);
}

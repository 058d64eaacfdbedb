// Cameras: projection, picking rays, aiming, file records.
#include "engine/main/render/KyCamera.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"

// Turns a camera's world transform and view frustum into a 4x4 world-to-camera matrix, and uses it
// to project points to the viewport. Picking goes the other way, from a viewport point through the
// frustum to a world ray, and works from the axes and frustum directly. The matrix is a cached
// result: changing the frustum or loading a camera does not rebuild it, so UpdateWorldData or
// UpdateWorldToCameraMatrix has to run before points are projected. Aiming does that update
// itself. Saving and loading share one fixed field order, including links that are read and
// dropped.
KY_IMPLEMENT_RTTI(KyCamera, KyAVObject)
KY_IMPLEMENT_CLONING(KyCamera)

namespace {

// The camera's axes are columns of its world rotation: 0 is the view direction, 1 is up and 2 is
// right. LookAtWorldPoint has to fill them in the same order.
KyPoint3 Column(const KyMatrix3& matrix, int column) {
    return {matrix.m[0][column], matrix.m[1][column], matrix.m[2][column]};
}

// 1/extent, or 0 for an empty extent: a frustum read from a file may have
// one, and its projection then reads 0 instead of spreading infinities.
float Reciprocal(float extent) {
    return extent != 0.0f ? 1.0f / extent : 0.0f;
}

void SetRow(float (&row)[4], const KyPoint3& axis, float constant) {
    row[0] = axis.x;
    row[1] = axis.y;
    row[2] = axis.z;
    row[3] = constant;
}

// The point counts as having a fourth component of 1, so the row's constant is added whole.
float ApplyRow(const float (&row)[4], const KyPoint3& point) {
    return row[0] * point.x + row[1] * point.y + row[2] * point.z + row[3];
}

// The vector scaled to unit length, or left as it is when it has none.
KyPoint3 Unitize(const KyPoint3& vector) {
    const float length = std::sqrt(KyDot(vector, vector));
    // A zero vector comes back as zero, which lets LookAtWorldPoint detect a failed cross product
    // from the length of the result.
    return length > 0.0f ? vector * (1.0f / length) : vector;
}

}  // namespace

void KyFrustum::Set(float left, float right, float top, float bottom, float nearPlane, float farPlane,
                    bool orthographic, float offsetX, float offsetY) {
    m_fLeft = left;
    m_fRight = right;
    m_fTop = top;
    m_fBottom = bottom;
    m_fNear = nearPlane;
    m_fFar = farPlane;
    m_bOrtho = orthographic;
    m_fOffsetX = offsetX;
    m_fOffsetY = offsetY;
    m_afFurther[0] = 0.0f;
    m_afFurther[1] = 1.0f;
    m_afFurther[2] = 1.0f;
    m_afFurther[3] = 0.0f;
}

char* KyGetDebugStringFrustum(const char* label, const KyFrustum& frustum) {
    // Six %g of at most 15 characters, the flag and the frame of the format.
    return KyGetDebugStringFormatted(static_cast<uint32_t>(label != nullptr ? std::strlen(label) : 0) + 128,
                                     "%s = (N=%g,F=%g,L=%g,R=%g,T=%g,B=%g,O=%u)", label,
                                     double{frustum.m_fNear}, double{frustum.m_fFar}, double{frustum.m_fLeft},
                                     double{frustum.m_fRight}, double{frustum.m_fTop}, double{frustum.m_fBottom},
                                     frustum.m_bOrtho ? 1u : 0u);
}

char* KyGetDebugStringRect(const char* label, const KyRect& rect) {
    // Four numbers of up to 15 characters, 16 characters of fixed text and the terminator make 77,
    // within the 80 added to the label.
    return KyGetDebugStringFormatted(static_cast<uint32_t>(label != nullptr ? std::strlen(label) : 0) + 80,
                                     "%s = (L=%g,R=%g,T=%g,B=%g)", label, double{rect.m_left},
                                     double{rect.m_right}, double{rect.m_top}, double{rect.m_bottom});
}

KyCamera::KyCamera() {
    // Set directly, so the near plane limits of SetViewFrustum are not applied. It must come
    // before the matrix is built from it.
    m_kViewFrustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f, false);
    UpdateWorldToCameraMatrix();
    m_kWorldBound.center = m_kWorld.translate;
}

void KyCamera::SetViewFrustum(const KyFrustum& frustum) {
    m_kViewFrustum = frustum;
    float nearPlane = frustum.m_fNear;
    // The near plane is only ever moved outwards, and the far plane stays. With far 10000 and a
    // largest ratio of 1000, a near plane of 1 becomes 10; the minimum distance is then applied on
    // top, so it wins when it is larger.
    const float ratioNear = frustum.m_fFar / m_fMaxFarNearRatio;
    if (ratioNear > nearPlane) nearPlane = ratioNear;
    if (m_fMinNearPlaneDist > nearPlane) nearPlane = m_fMinNearPlaneDist;
    m_kViewFrustum.m_fNear = nearPlane;
}

// Aspect is width over height, and the centre of the changed axis is kept, so an off-centre
// frustum stays off-centre. With edges at -0.5 and 0.5 on both axes and aspect 2, the horizontal
// edges become -1 and 1, or, with changeVertical, the vertical ones -0.25 and 0.25.
void KyCamera::AdjustAspectRatio(float aspect, bool changeVertical) {
    KyFrustum& f = m_kViewFrustum;
    if (!changeVertical) {
        const float centre = (f.m_fRight + f.m_fLeft) * 0.5f;
        const float half = aspect * (f.m_fTop - f.m_fBottom) * 0.5f;
        f.m_fRight = centre + half;
        f.m_fLeft = centre - half;
    } else {
        const float centre = (f.m_fTop + f.m_fBottom) * 0.5f;
        const float half = (f.m_fRight - f.m_fLeft) / aspect * 0.5f;
        f.m_fTop = centre + half;
        f.m_fBottom = centre - half;
    }
}

KyPoint3 KyCamera::GetWorldDirection() const {
    return Column(m_kWorld.rotate, 0);
}

KyPoint3 KyCamera::GetWorldUpVector() const {
    return Column(m_kWorld.rotate, 1);
}

KyPoint3 KyCamera::GetWorldRightVector() const {
    return Column(m_kWorld.rotate, 2);
}

void KyCamera::UpdateWorldToCameraMatrix() {
    const KyFrustum& f = m_kViewFrustum;
    const KyPoint3 eye = m_kWorld.translate;
    const KyPoint3 direction = GetWorldDirection();
    const KyPoint3 up = GetWorldUpVector();
    const KyPoint3 right = GetWorldRightVector();
    const float width = Reciprocal(f.m_fRight - f.m_fLeft);
    const float height = Reciprocal(f.m_fTop - f.m_fBottom);
    const float depth = Reciprocal(f.m_fFar - f.m_fNear);
    const float xShift = (f.m_fRight + f.m_fLeft) * width;
    const float yShift = (f.m_fTop + f.m_fBottom) * height;
    // Each row is a linear form of (p - eye): its axis, and the constant
    // that the eye and the frustum add.
    if (!f.m_bOrtho) {
        // The shift is tied to the view direction so that it grows with distance and survives the
        // later division by w. With edges at -0.5 and 0.5, a point 0.5 to the right at distance 1
        // gives 1, the right edge.
        const KyPoint3 row0 = KySubtract(right * (2.0f * width), direction * xShift);
        const KyPoint3 row1 = KySubtract(up * (2.0f * height), direction * yShift);
        const KyPoint3 row2 = direction * (f.m_fFar * depth);
        SetRow(m_aafWorldToCam[0], row0, -KyDot(row0, eye));
        SetRow(m_aafWorldToCam[1], row1, -KyDot(row1, eye));
        // After division by w, depth runs from 0 at the near plane to 1 at the far plane. With
        // near 1 and far 2, distance 1 gives 2 - 2 = 0, and distance 2 gives (4 - 2) / 2 = 1.
        SetRow(m_aafWorldToCam[2], row2, -KyDot(row2, eye) - f.m_fNear * f.m_fFar * depth);
        // This row yields w, the distance from the eye along the view direction.
        SetRow(m_aafWorldToCam[3], direction, -KyDot(direction, eye));
    } else {
        const KyPoint3 row0 = right * (2.0f * width);
        const KyPoint3 row1 = up * (2.0f * height);
        const KyPoint3 row2 = direction * depth;
        // Without a perspective divide the shift is a plain constant, not scaled by distance.
        SetRow(m_aafWorldToCam[0], row0, -KyDot(row0, eye) - xShift);
        SetRow(m_aafWorldToCam[1], row1, -KyDot(row1, eye) - yShift);
        SetRow(m_aafWorldToCam[2], row2, -KyDot(row2, eye) - f.m_fNear * depth);
        // Here w is 1 for every point, so the divide in WorldPtToScreenPt changes nothing, and
        // with a tolerance below 1 even points behind the eye pass its test.
        SetRow(m_aafWorldToCam[3], KyPoint3{0.0f, 0.0f, 0.0f}, 1.0f);
    }
}

void KyCamera::UpdateWorldData() {
    KyAVObject::UpdateWorldData();
    // The matrix is built from m_kWorld, so this has to follow the base class update.
    UpdateWorldToCameraMatrix();
}

void KyCamera::UpdateWorldBound() {
    m_kWorldBound.center = m_kWorld.translate;
}

// ---- Projection and picking

bool KyCamera::WorldPtToScreenPt(const KyPoint3& point, float& x, float& y, float tolerance) const {
    // A negative tolerance would let points at or behind the eye through to the division by w.
    if (tolerance < 0.0f) tolerance = 0.0f;
    const float w = ApplyRow(m_aafWorldToCam[3], point);
    // Written as a negated comparison so that a NaN is rejected as well. The outputs are still
    // set, to FLT_MAX.
    if (!(w > tolerance)) {
        x = FLT_MAX;
        y = FLT_MAX;
        return false;
    }
    const float inverse = 1.0f / w;
    const float frustumX = ApplyRow(m_aafWorldToCam[0], point) * inverse;
    const float frustumY = ApplyRow(m_aafWorldToCam[1], point) * inverse;
    const KyRect& p = m_kPort;
    // Maps -1 to 1 onto the port: with left 0 and right 1, a frustum x of -1 gives 0, and 0 gives
    // 0.5.
    x = (p.m_right - p.m_left) * 0.5f * frustumX + (p.m_right + p.m_left) * 0.5f;
    y = (p.m_top - p.m_bottom) * 0.5f * frustumY + (p.m_top + p.m_bottom) * 0.5f;
    // A point outside the port returns false but keeps its computed coordinates, and the borders
    // count as inside. The near and far planes are not tested.
    return p.m_left <= x && x <= p.m_right && p.m_bottom <= y && y <= p.m_top;
}

void KyCamera::RayFromFrustumPoint(float x, float y, KyPoint3& origin, KyPoint3& direction) const {
    const KyPoint3 view = GetWorldDirection();
    const KyPoint3 across = KyAdd(GetWorldRightVector() * x, GetWorldUpVector() * y);
    if (m_kViewFrustum.m_bOrtho) {
        // Orthographic rays are all parallel, so it is the origin that moves across the view, in
        // the plane through the eye.
        direction = view;
        origin = KyAdd(m_kWorld.translate, across);
    } else {
        direction = Unitize(KyAdd(view * m_kViewFrustum.m_fNear, across));
        origin = m_kWorld.translate;
    }
}

void KyCamera::RayFromViewportPoint(float x, float y, KyPoint3& origin, KyPoint3& direction,
                                    bool inUnitViewport) const {
    if (!inUnitViewport) {
        // Brings port coordinates to 0 to 1, with y counted up from the bottom. An empty port
        // extent gives 0, the left or bottom edge of the frustum.
        x = (x - m_kPort.m_left) * Reciprocal(m_kPort.m_right - m_kPort.m_left);
        y = (y - m_kPort.m_bottom) * Reciprocal(m_kPort.m_top - m_kPort.m_bottom);
    }
    const KyFrustum& f = m_kViewFrustum;
    // Blends between the frustum edges: with left -0.5 and right 0.5, a unit x of 0.75 gives 0.25.
    RayFromFrustumPoint(f.m_fLeft + (f.m_fRight - f.m_fLeft) * x, f.m_fBottom + (f.m_fTop - f.m_fBottom) * y,
                        origin, direction);
}

bool KyCamera::LookAtWorldPoint(const KyPoint3& point, const KyPoint3& worldUp) {
    KyPoint3 toEye = KySubtract(m_kWorld.translate, point);
    // A squared length, so a point closer than 0.00001 to the eye is refused. Each failure returns
    // before SetRotate and leaves the camera as it was.
    if (KyDot(toEye, toEye) < 1e-10f) return false;
    toEye = Unitize(toEye);
    const KyPoint3 right = Unitize(KyPoint3::Cross(worldUp, toEye));
    // The vector is either unit length or zero, and 0.5 tells the two apart. Zero means that
    // worldUp is zero or parallel to the view.
    if (KyDot(right, right) < 0.5f) return false;
    const KyPoint3 up = Unitize(KyPoint3::Cross(toEye, right));
    if (KyDot(up, up) < 0.5f) return false;
    KyMatrix3 rotation;
    rotation.SetCols(toEye * -1.0f, up, right);
    // The rotation so far is in world space, while SetRotate takes one relative to the parent; the
    // transposed parent rotation takes the parent's part out. The parent's world transform must
    // therefore be current.
    if (m_pkParent != nullptr) rotation = m_pkParent->GetWorldTransform().rotate.TransposeTimes(rotation);
    SetRotate(rotation);
    UpdateWorldData();
    UpdateWorldBound();
    return true;
}

// ---- Cloning, equality, debug strings

void KyCamera::CopyMembers(KyCamera* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
    // Copied, not rebuilt, so the clone can project points before its first update.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            clone->m_aafWorldToCam[row][column] = m_aafWorldToCam[row][column];
    clone->m_kWorld.translate = m_kWorld.translate;
    clone->m_kViewFrustum = m_kViewFrustum;
    clone->m_kPort = m_kPort;
    clone->m_fLODAdjust = m_fLODAdjust;
    clone->m_fMinNearPlaneDist = m_fMinNearPlaneDist;
    clone->m_fMaxFarNearRatio = m_fMaxFarNearRatio;
}

bool KyCamera::IsEqual(const KyObject* other) const {
    if (!KyAVObject::IsEqual(other)) return false;
    const auto* camera = static_cast<const KyCamera*>(other);
    const KyFrustum& a = m_kViewFrustum;
    const KyFrustum& b = camera->m_kViewFrustum;
    return a.m_fLeft == b.m_fLeft && a.m_fRight == b.m_fRight && a.m_fTop == b.m_fTop &&
           a.m_fBottom == b.m_fBottom && a.m_fNear == b.m_fNear && a.m_fFar == b.m_fFar &&
           m_kPort == camera->m_kPort && m_fLODAdjust == camera->m_fLODAdjust;
}

void KyCamera::GetDebugStrings(KyDebugStringArray& strings) const {
    KyAVObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyCamera::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFrustum("m_kViewFrustum", m_kViewFrustum));
    strings.Add(KyGetDebugStringRect("m_kPort", m_kPort));
    strings.Add(KyGetDebugStringPoint3("m_kWorldDir", GetWorldDirection()));
    strings.Add(KyGetDebugStringPoint3("m_kWorldUp", GetWorldUpVector()));
    strings.Add(KyGetDebugStringPoint3("m_kWorldRight", GetWorldRightVector()));
    strings.Add(KyGetDebugStringFloat("m_fMinNearPlaneDist", m_fMinNearPlaneDist));
    strings.Add(KyGetDebugStringFloat("m_fMaxFarNearRatio", m_fMaxFarNearRatio));
}

// ---- Streaming

void KyCamera::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    uint16_t reserved = 0;
    stream.Read(reserved);
    KyFrustum& f = m_kViewFrustum;
    // The values go straight into the frustum, so a near plane from a file is not held to the
    // limits of SetViewFrustum.
    stream.Read(f.m_fLeft);
    stream.Read(f.m_fRight);
    stream.Read(f.m_fTop);
    stream.Read(f.m_fBottom);
    stream.Read(f.m_fNear);
    stream.Read(f.m_fFar);
    uint8_t orthographic = 0;
    stream.Read(orthographic);
    f.m_bOrtho = orthographic != 0;
    stream.Read(m_kPort.m_left);
    stream.Read(m_kPort.m_right);
    stream.Read(m_kPort.m_top);
    stream.Read(m_kPort.m_bottom);
    stream.Read(m_fLODAdjust);
    // An object and two lists the file format keeps for others; read and
    // resolved so that the link order holds, then dropped.
    stream.ReadLinkID();
    stream.ReadLinkIDList();
    stream.ReadLinkIDList();
}

void KyCamera::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
    stream.ResolveLinkID();
    for (int list = 0; list < 2; ++list) {
        // The links must be taken in the order they were read: one object, then two lists, each
        // with its own count. Lists of 2 and 0 entries make three ResolveLinkID calls in all.
        const uint32_t count = stream.GetLinkIDCount();
        for (uint32_t i = 0; i < count; ++i) stream.ResolveLinkID();
    }
}

void KyCamera::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    stream.Write(uint16_t{0});
    const KyFrustum& f = m_kViewFrustum;
    // The order has to match the reads in LoadBinary, where top comes before bottom and near
    // before far.
    const float frustum[6] = {f.m_fLeft, f.m_fRight, f.m_fTop, f.m_fBottom, f.m_fNear, f.m_fFar};
    stream.WriteFloats(frustum, 6);
    stream.Write(uint8_t{f.m_bOrtho ? uint8_t{1} : uint8_t{0}});
    const float port[4] = {m_kPort.m_left, m_kPort.m_right, m_kPort.m_top, m_kPort.m_bottom};
    stream.WriteFloats(port, 4);
    stream.Write(m_fLODAdjust);
    // A null link and two empty lists stand where LoadBinary reads its object and two lists. Links
    // that were loaded are thus not written back.
    stream.SaveLinkID(nullptr);
    stream.Write(uint32_t{0});
    stream.Write(uint32_t{0});
}

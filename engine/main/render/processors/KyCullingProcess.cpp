// The culling process: frustum planes and the recursive test.
#include "engine/main/render/processors/KyCullingProcess.h"

#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyAVObject.h"

// Collects visible objects by testing world bounds against the planes of a camera's frustum.
// Processing scenes sets the camera, builds the planes from it, swaps in the caller's array and
// starts each scene's Cull; Process then rejects an object or calls its OnVisible. The plane mask
// is state shared along the descent: it narrows on the way down and is restored on the way back.
// The camera must be set before the frustum, whose planes need its world transform.
const KyRTTI KyCullingProcess::ms_RTTI("KyCullingProcess", nullptr);
const KyRTTI KyFrustumCullingProcess::ms_RTTI("KyFrustumCullingProcess", &KyCullingProcess::ms_RTTI);

namespace {

KyPoint3 Scaled(const KyPoint3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

KyPoint3 Column(const KyMatrix3& m, int column) {
    return {m.m[0][column], m.m[1][column], m.m[2][column]};
}

// A side plane of a perspective frustum through the eye: (a·D + b·A) / len.
KyPlane SidePlane(const KyPoint3& direction, float directionWeight, const KyPoint3& axis, float axisWeight,
                  float slope, const KyPoint3& eye) {
    // The two vectors are perpendicular unit columns weighted by the slope and by 1, so their sum
    // has length sqrt(1 + slope * slope); a slope of 0.75 gives 1.25. The normal must have unit
    // length because Process compares plane distances with a radius.
    const float inverse = 1.0f / std::sqrt(1.0f + slope * slope);
    const KyPoint3 normal = Scaled(KyAdd(Scaled(direction, directionWeight), Scaled(axis, axisWeight)), inverse);
    return KyPlane::FromPoint(normal, eye);
}

}  // namespace

void KyFrustumPlanes::Set(const KyFrustum& frustum, const KyTransform& world) {
    // The rotation's columns are direction, up and right, in that order. All planes built from
    // them have normals pointing into the frustum, so a positive distance means inside.
    const KyPoint3 d = Column(world.rotate, 0);
    const KyPoint3 u = Column(world.rotate, 1);
    const KyPoint3 r = Column(world.rotate, 2);
    const KyPoint3& eye = world.translate;
    const KyPoint3 minusD = Scaled(d, -1.0f);
    m_akPlanes[kNear] = KyPlane::FromPoint(d, KyAdd(eye, Scaled(d, frustum.m_fNear)));
    m_akPlanes[kFar] = KyPlane::FromPoint(minusD, KyAdd(eye, Scaled(d, frustum.m_fFar)));
    if (frustum.m_bOrtho) {
        // Orthographic extents are distances from the eye along right and up, so the side planes
        // are shifted; in the perspective branch the same fields are slopes per unit of depth.
        m_akPlanes[kLeft] = KyPlane::FromPoint(r, KyAdd(eye, Scaled(r, frustum.m_fLeft)));
        m_akPlanes[kRight] = KyPlane::FromPoint(Scaled(r, -1.0f), KyAdd(eye, Scaled(r, frustum.m_fRight)));
        m_akPlanes[kTop] = KyPlane::FromPoint(Scaled(u, -1.0f), KyAdd(eye, Scaled(u, frustum.m_fTop)));
        m_akPlanes[kBottom] = KyPlane::FromPoint(u, KyAdd(eye, Scaled(u, frustum.m_fBottom)));
    } else {
        // With left = -1 the normal is (d + r) / sqrt(2): a point 10 units straight ahead lies
        // about 7.07 inside, and one along the edge d - r lies exactly on the plane.
        m_akPlanes[kLeft] = SidePlane(d, -frustum.m_fLeft, r, 1.0f, frustum.m_fLeft, eye);
        m_akPlanes[kRight] = SidePlane(d, frustum.m_fRight, r, -1.0f, frustum.m_fRight, eye);
        m_akPlanes[kTop] = SidePlane(d, frustum.m_fTop, u, -1.0f, frustum.m_fTop, eye);
        m_akPlanes[kBottom] = SidePlane(d, -frustum.m_fBottom, u, 1.0f, frustum.m_fBottom, eye);
    }
    m_uiActiveMask = kAllPlanes;
}

KyCullingProcess::KyCullingProcess(KyVisibleArray* visible, void* data) : m_pkVisible(visible), m_pvData(data) {}

KyCullingProcess::~KyCullingProcess() = default;

void KyCullingProcess::SetLODCamera(KyCamera* camera) {
    m_spLODCamera = camera;
}

// Separate from the camera that supplies the planes. The LOD camera stays set from one cull to the
// next until it is replaced.
KyCamera* KyCullingProcess::GetDecisionCamera() const {
    return m_spLODCamera ? m_spLODCamera.Get() : m_pkCamera;
}

void KyCullingProcess::Cull(KyCamera* camera, const KySceneList& scenes, KyVisibleArray* visible) {
    PreCull();
    ProcessScenes(camera, scenes, visible);
    PostCull();
}

void KyCullingProcess::SetFrustum(const KyFrustum& frustum) {
    if (m_pkCamera == nullptr) return;
    m_kFrustum = frustum;
    m_kPlanes.Set(frustum, m_pkCamera->GetWorldTransform());
}

void KyCullingProcess::Process(KyAVObject* object) {
    uint32_t& mask = m_kPlanes.m_uiActiveMask;
    // No planes left means an enclosing object was wholly inside all of them, so the bound need
    // not be read.
    if (mask == 0) {
        object->OnVisible(*this);
        return;
    }
    const uint32_t saved = mask;
    const KyBound& bound = object->GetWorldBound();
    for (uint32_t i = 0; i < KyFrustumPlanes::kCount; ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) == 0) continue;
        const KyPlane& plane = m_kPlanes.m_akPlanes[i];
        const float side = KyDot(plane.normal, bound.center) - plane.constant;
        // With a radius of 2, a distance of -2 or less rejects the object, so merely touching the
        // plane from outside counts as out; 2 or more drops the plane, and anything between keeps
        // it active.
        if (side <= -bound.radius) {
            // Earlier planes in this loop may already have cleared bits, which the object's
            // siblings still need.
            mask = saved;
            return;
        }
        // Wholly inside: the subtree need not test this plane again.
        if (side >= bound.radius) mask &= ~bit;
    }
    // Runs while the mask is narrowed, so whatever is processed below this object skips the
    // dropped planes; restoring comes only afterwards.
    object->OnVisible(*this);
    mask = saved;
}

void KyFrustumCullingProcess::ProcessScenes(KyCamera* camera, const KySceneList& scenes, KyVisibleArray* visible) {
    if (camera == nullptr) return;
    SetCamera(camera);
    SetFrustum(camera->GetViewFrustum());
    // The process's own array is put back after the walk, so the caller's array is used for this
    // call only. A null argument collects into the own array.
    KyVisibleArray* own = GetVisibleSet();
    if (visible != nullptr) SetVisibleSet(visible);
    for (uint32_t i = 0; i < scenes.GetCount(); ++i)
        if (KyAVObject* scene = scenes.GetAt(i)) scene->Cull(*this);
    SetVisibleSet(own);
    SetCamera(nullptr);
}

// The same sequence for a single scene, but called directly it does not run PreCull and PostCull,
// which only Cull adds.
void KyFrustumCullingProcess::ProcessScene(KyCamera* camera, KyAVObject* scene, KyVisibleArray* visible) {
    if (camera == nullptr || scene == nullptr) return;
    SetCamera(camera);
    SetFrustum(camera->GetViewFrustum());
    KyVisibleArray* own = GetVisibleSet();
    if (visible != nullptr) SetVisibleSet(visible);
    scene->Cull(*this);
    SetVisibleSet(own);
    SetCamera(nullptr);
}

// KyCamera: the scene object that defines a view. Its world transform places
// the eye (the first column of the world rotation is the view direction, the
// second up, the third right); its frustum, viewport and limits define the
// projection. Render views hand it to the renderer, culling builds planes
// from it, and game code projects points and casts picking rays with it.
// One thread uses a camera at a time, like the rest of its tree.
#pragma once

#include <cstdint>

#include "engine/main/render/KyFrustum.h"
#include "engine/main/scene/KyAVObject.h"

class KyCamera : public KyAVObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyCamera)
    // Frustum (-0.5, 0.5, 0.5, -0.5), near 1, far 2, perspective; viewport
    // (0, 1, 1, 0); near at least 0.1; far/near at most 10000; LOD adjust 1.
    KyCamera();
    ~KyCamera() override = default;

    // Copies the frustum, raising its near plane to at least far divided by
    // the largest far/near ratio and at least the smallest near distance.
    // The projection follows at the next world update.
    void SetViewFrustum(const KyFrustum& frustum);
    const KyFrustum& GetViewFrustum() const { return m_kViewFrustum; }
    void SetViewPort(const KyRect& port) { m_kPort = port; }
    const KyRect& GetViewPort() const { return m_kPort; }
    float GetMinNearPlaneDist() const { return m_fMinNearPlaneDist; }
    void SetMinNearPlaneDist(float distance) { m_fMinNearPlaneDist = distance; }
    float GetMaxFarNearRatio() const { return m_fMaxFarNearRatio; }
    void SetMaxFarNearRatio(float ratio) { m_fMaxFarNearRatio = ratio; }
    float GetLODAdjust() const { return m_fLODAdjust; }
    void SetLODAdjust(float adjust) { m_fLODAdjust = adjust; }

    // Rebuilds the horizontal extent around its centre for width/height =
    // aspect, or with changeVertical the vertical one.
    void AdjustAspectRatio(float aspect, bool changeVertical);

    KyPoint3 GetWorldLocation() const { return m_kWorld.translate; }
    KyPoint3 GetWorldDirection() const;
    KyPoint3 GetWorldUpVector() const;
    KyPoint3 GetWorldRightVector() const;
    // Row-major, applied to (x, y, z, 1) of a world point: rows 0 and 1 give
    // the frustum's x and y scaled by depth, row 2 the depth in 0..1 (times
    // the depth for a perspective camera), row 3 the divisor.
    const float (&GetWorldToCameraMatrix() const)[4][4] { return m_aafWorldToCam; }

    // The point's position in the viewport (0..1 units, y upward). False,
    // with both outputs at the largest float, when the point is not beyond
    // the tolerance in front of the eye; false, with the outputs set, when it
    // falls outside the viewport.
    bool WorldPtToScreenPt(const KyPoint3& point, float& x, float& y, float tolerance = 1e-5f) const;
    // A picking ray through a point in frustum units: unit direction.
    void RayFromFrustumPoint(float x, float y, KyPoint3& origin, KyPoint3& direction) const;
    // The same through a viewport point, or through a point of the unit
    // viewport (0..1 across the camera's viewport) when inUnitViewport.
    void RayFromViewportPoint(float x, float y, KyPoint3& origin, KyPoint3& direction,
                              bool inUnitViewport) const;
    // Turns the camera towards a world point with up as near `worldUp` as it
    // can be; false, with nothing changed, for the eye's own position or an
    // up along the view line.
    bool LookAtWorldPoint(const KyPoint3& point, const KyPoint3& worldUp);

    void UpdateWorldData() override;
    // The bound's centre follows the eye; its radius is kept.
    void UpdateWorldBound() override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void UpdateWorldToCameraMatrix();

    float m_aafWorldToCam[4][4] = {};
    KyFrustum m_kViewFrustum;
    float m_fMinNearPlaneDist = 0.1f;
    float m_fMaxFarNearRatio = 10000.0f;
    KyRect m_kPort{0.0f, 1.0f, 1.0f, 0.0f};
    float m_fLODAdjust = 1.0f;
};

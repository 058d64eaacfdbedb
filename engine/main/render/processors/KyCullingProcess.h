// KyCullingProcess: fills a visible set from a camera and scene graphs. The
// base holds the camera of the current cull, the frustum planes built from
// it with the mask of planes still to test, and the recursive test
// (Process), which a placed object's Cull calls and which hands a visible
// object to its OnVisible: nodes pass the process on to their children,
// render objects append themselves (Append). Level-of-detail nodes choose
// their child with the LOD camera when one is set (shadow passes set the
// main view's camera there, so that both choose the same levels).
//
// How scenes are walked (one or a list, before and after hooks) is the
// subclass's; KyFrustumCullingProcess is the plain walk. One thread culls
// with a process at a time.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/KyVisibleArray.h"

class KyAVObject;
class KyCamera;

// The scenes a view culls.
using KySceneList = KyTCountedList<KyAVObject>;

// Six planes, their inside where normal · X − constant is positive.
struct KyFrustumPlanes {
    enum Plane : uint32_t { kNear = 0, kFar = 1, kLeft = 2, kRight = 3, kTop = 4, kBottom = 5, kCount = 6 };
    static constexpr uint32_t kAllPlanes = 63;

    // From a frustum and the camera's world transform (scale unused).
    void Set(const KyFrustum& frustum, const KyTransform& world);

    KyPlane m_akPlanes[kCount];
    // Bit i: plane i is still tested.
    uint32_t m_uiActiveMask = kAllPlanes;
};

class KyCullingProcess : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;

    // The array to fill (not owned) and data for the subclass.
    KyCullingProcess(KyVisibleArray* visible, void* data);
    ~KyCullingProcess() override;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // The recursive test of one object against the active planes.
    virtual void Process(KyAVObject* object);
    // The walk of a list of scenes, or of one, with the camera's frustum.
    virtual void ProcessScenes(KyCamera* camera, const KySceneList& scenes, KyVisibleArray* visible) = 0;
    virtual void ProcessScene(KyCamera* camera, KyAVObject* scene, KyVisibleArray* visible) = 0;
    virtual void PreCull() = 0;
    virtual void PostCull() = 0;

    // PreCull, ProcessScenes, PostCull.
    void Cull(KyCamera* camera, const KySceneList& scenes, KyVisibleArray* visible);
    // Only while a camera is set: the frustum, its planes from the camera's
    // world transform, every plane active.
    void SetFrustum(const KyFrustum& frustum);

    // For OnVisible: adds a render object to the set being filled.
    void Append(KyRenderObject* object) {
        if (m_pkVisible != nullptr) m_pkVisible->Add(object);
    }
    KyVisibleArray* GetVisibleSet() const { return m_pkVisible; }
    void SetVisibleSet(KyVisibleArray* visible) { m_pkVisible = visible; }
    // The camera of the current cull; null outside one.
    KyCamera* GetCamera() const { return m_pkCamera; }
    // The camera level-of-detail nodes decide with: the LOD camera when set.
    KyCamera* GetLODCamera() const { return m_spLODCamera; }
    void SetLODCamera(KyCamera* camera);
    KyCamera* GetDecisionCamera() const;
    const KyFrustum& GetFrustum() const { return m_kFrustum; }
    const KyFrustumPlanes& GetFrustumPlanes() const { return m_kPlanes; }
    void* GetData() const { return m_pvData; }

protected:
    // The subclass's walk sets and clears the camera around a cull.
    void SetCamera(KyCamera* camera) { m_pkCamera = camera; }

private:
    KyVisibleArray* m_pkVisible;
    void* m_pvData;
    KyCamera* m_pkCamera = nullptr;
    KyPointer<KyCamera> m_spLODCamera;
    KyFrustum m_kFrustum;
    KyFrustumPlanes m_kPlanes;
};

// The plain walk: each scene culls itself under the camera's frustum, into
// the array given (or the process's own). Serves until meshes bring theirs.
class KyFrustumCullingProcess : public KyCullingProcess {
public:
    static const KyRTTI ms_RTTI;
    explicit KyFrustumCullingProcess(KyVisibleArray* visible = nullptr, void* data = nullptr)
        : KyCullingProcess(visible, data) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Nothing without a camera; null scenes are skipped.
    void ProcessScenes(KyCamera* camera, const KySceneList& scenes, KyVisibleArray* visible) override;
    void ProcessScene(KyCamera* camera, KyAVObject* scene, KyVisibleArray* visible) override;
    void PreCull() override {}
    void PostCull() override {}
};

// Render views: where a view click's objects come from. A view fills its
// visible set once per frame id (GetVisibleGeometry), so a view shared by
// several clicks of one frame is culled once; frame id kRecompute culls
// every time (shadow clicks).
//
//   Ky3DRenderView             a camera, a culling process and scenes; with
//                              no camera or culling process, every render
//                              object of the scenes, in depth-first order
//   KyScreenFillingRenderView  one screen-covering quad with its
//                              properties and effects; the mesh library
//                              implements it and fills its creation slot
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyDynamicEffect.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyRenderObject.h"

class KyProperty;
class KyRenderObject;

class KyRenderView : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    static constexpr uint32_t kRecompute = 0xFFFFFFFF;

    KyRenderView();
    ~KyRenderView() override;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // Hands the renderer the view's camera for a click's viewport.
    virtual void SetCameraData(const KyRect& viewport) = 0;
    // Fills the visible set (empty when called).
    virtual void CollectVisibleGeometry() = 0;

    // This frame's visible set, collected at the first call of the frame.
    const KyVisibleArray& GetVisibleGeometry(uint32_t frameID);

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    // When not 0, a view click hands its processor a pointer to this byte
    // instead of the click's processor data.
    uint8_t GetProcessorFlag() const { return m_ucProcessorFlag; }
    uint8_t* GetProcessorFlagAddress() { return &m_ucProcessorFlag; }

protected:
    KyVisibleArray m_kVisible{16, 16};

private:
    uint32_t m_uiLastFrameID = kRecompute;
    KyFixedString m_kName;
    uint8_t m_ucProcessorFlag = 0;
};

class Ky3DRenderView : public KyRenderView {
public:
    static const KyRTTI ms_RTTI;
    // With alwaysUseCameraViewport the camera's own viewport wins over the
    // click's.
    Ky3DRenderView(KyCamera* camera, KyCullingProcess* cullingProcess, bool alwaysUseCameraViewport = false);
    ~Ky3DRenderView() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The camera's data; the screen-space camera without one.
    void SetCameraData(const KyRect& viewport) override;
    void CollectVisibleGeometry() override;

    KyCamera* GetCamera() const { return m_spCamera; }
    void SetCamera(KyCamera* camera) { m_spCamera = camera; }
    KyCullingProcess* GetCullingProcess() const { return m_spCullingProcess; }
    void SetCullingProcess(KyCullingProcess* process) { m_spCullingProcess = process; }
    void AppendScene(KyAVObject* scene) { m_kScenes.Append(scene); }
    bool RemoveScene(KyAVObject* scene) { return m_kScenes.Remove(scene); }
    void RemoveAllScenes() { m_kScenes.RemoveAll(); }
    const KySceneList& GetScenes() const { return m_kScenes; }
    bool GetAlwaysUseCameraViewport() const { return m_bAlwaysUseCameraViewport; }

private:
    // Every render object of the subtree, nothing culled.
    void AddVisibleObjects(KyAVObject* object);

    KyPointer<KyCamera> m_spCamera;
    KyPointer<KyCullingProcess> m_spCullingProcess;
    KySceneList m_kScenes;
    bool m_bAlwaysUseCameraViewport;
};

class KyScreenFillingRenderView : public KyRenderView {
public:
    static const KyRTTI ms_RTTI;
    KyScreenFillingRenderView();
    ~KyScreenFillingRenderView() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Every screen-filling view is made through the process-wide creation
    // slot, which the mesh library fills with its implementation; null
    // while the slot is empty or memory is out.
    using Creator = KyScreenFillingRenderView* (*)();
    static KyScreenFillingRenderView* Create();
    static void SetCreator(Creator creator);
    static Creator GetCreator();

    // The screen-space camera for the viewport.
    void SetCameraData(const KyRect& viewport) override;
    // The quad and its properties: the mesh library's implementation.
    virtual void AttachProperty(KyProperty* property) = 0;
    virtual void DetachProperty(KyProperty* property) = 0;
    virtual void DetachAllProperties() = 0;
    virtual KyProperty* GetProperty(int32_t type) const = 0;
    virtual void DetachPropertyOfType(int32_t type) = 0;

    // The effects the quad is drawn with, in list order; a change takes
    // effect at the next collection of the view's geometry.
    void AttachEffect(KyDynamicEffect* effect);
    bool DetachEffect(KyDynamicEffect* effect);
    void DetachAllEffects();
    KyRenderObject* GetScreenQuad() const { return m_spScreenQuad; }

protected:
    KyTCountedList<KyDynamicEffect> m_kEffects;
    KyPointer<KyDynamicEffectState> m_spEffectState;
    KyPointer<KyRenderObject> m_spScreenQuad;
    bool m_bPropertiesChanged = false;
    bool m_bEffectsChanged = false;
};

// RenderContext: one drawing unit of the render service. It holds an ordered
// list of scene-graph clicks, one 3D view that collects the scene-graph roots
// to draw, the culling process with its visible array, the render-list
// processor of its clicks and a background colour, and draws all its clicks
// between one BeginFrame and one EndFrame/DisplayFrame of the renderer. The
// game derives its own contexts from it. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/processors/KyRenderListProcessor.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tun/Ids.h"

class KyMeshCullingProcess;

class RenderContext : public KySharedObject {
public:
    // With no view of its own the context makes one without camera that
    // hands the renderer its camera's own viewport; the culling process
    // shares the scene-graph service's workflow manager when there is one.
    explicit RenderContext(RenderService* service, Ky3DRenderView* view = nullptr);
    ~RenderContext() override;

    // One renderer frame of every click with a camera; false when nothing
    // was drawn (draw-only-on-request without a request, no renderer, a
    // failed BeginFrame) or the display failed.
    virtual bool Draw(float time);

    virtual void AddEntitySceneRoot(tun::EntityID entity, KyAVObject* root);
    virtual void RemoveEntitySceneRoot(tun::EntityID entity, KyAVObject* root);
    // The core context draws handle scene graphs whatever their options.
    virtual void AddHandleSceneRoot(uint32_t handle, KyAVObject* root, bool option1, bool option2,
                                    bool option3);
    virtual void AddHandleSceneRootPlain(uint32_t handle, KyAVObject* root);
    virtual void RemoveHandleSceneRoot(uint32_t handle, KyAVObject* root);

    // Points the click's view click at this context's view, colour, clear
    // mode and processor (the given one, else the context's, else a new
    // shader sort processor), takes it and tells the delegates.
    void AddSceneGraphClick(SceneGraphClick* click, KyRenderListProcessor* processor = nullptr);
    // Leaves the list unchanged for a click it does not hold; the click is
    // no longer the service's active click.
    void RemoveSceneGraphClick(SceneGraphClick* click);
    void RemoveSceneGraphClickForWindow(win32::WindowHandle window);
    SceneGraphClick* FindSceneGraphClick(win32::WindowHandle window) const;
    uint32_t GetSceneGraphClickCount() const { return static_cast<uint32_t>(m_kClicks.size()); }
    SceneGraphClick* GetSceneGraphClick(uint32_t index) const;

    void SetBackgroundColor(const KyColorA& color);
    const KyColorA& GetBackgroundColor() const { return m_kBackground; }
    Ky3DRenderView* GetView() const { return m_spView; }
    KyRenderListProcessor* GetProcessor() const { return m_spProcessor; }
    KyMeshCullingProcess* GetCullingProcess() const { return m_spCullingProcess; }
    RenderService* GetRenderService() const { return m_pkRenderService; }

    void RequestRedraw() { m_bRedrawRequested = true; }
    void SetDrawOnlyOnRequest(bool onRequest) { m_bDrawOnlyOnRequest = onRequest; }

protected:
    RenderService* m_pkRenderService;  // not counted: the owner
    std::vector<KyPointer<SceneGraphClick>> m_kClicks;
    KyPointer<Ky3DRenderView> m_spView;
    KyPointer<KyRenderListProcessor> m_spProcessor;
    KyPointer<KyMeshCullingProcess> m_spCullingProcess;
    KyVisibleArray m_kVisible{1024, 1024};
    KyColorA m_kBackground{0.5f, 0.5f, 0.5f, 1.0f};
    bool m_bRedrawRequested = true;
    bool m_bDrawOnlyOnRequest = false;
};

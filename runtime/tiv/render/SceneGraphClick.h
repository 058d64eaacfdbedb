// SceneGraphClick: how the render service draws a render context's scene
// graphs into one window. It bundles, for one window handle (its identity),
// a camera, a view click named "SceneGraphClick", the RenderSurfaceStep
// that holds it, and a render-step sequence that holds the step and never
// begins or ends the renderer's frame (its render context does). Other
// services add steps of their own to the sequence. Main thread.
#pragma once

#include <cstdint>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "platform/window/WindowTypes.h"

class RenderContext;
class RenderService;

// The click step of a scene-graph click: its frame id is "recompute", so a
// view shared by several clicks of one frame collects its geometry for each.
class RenderSurfaceStep : public KyDefaultClickRenderStep {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetFrameID() const override { return 0xFFFFFFFFu; }
};

class SceneGraphClick : public KySharedObject {
public:
    static constexpr const char* kViewClickName = "SceneGraphClick";

    // A camera with the framework's defaults, the named view click in the
    // step, the step in a sequence that does not manage the frame.
    SceneGraphClick(win32::WindowHandle window, RenderService* service);
    ~SceneGraphClick() override;

    // Delegates' pre-draw, the sequence's steps and display, the delegates'
    // post-draw. The caller holds the renderer's frame open.
    void Draw(float time);

    win32::WindowHandle GetWindow() const { return m_window; }
    KyCamera* GetCamera() const { return m_spCamera; }
    void SetCamera(KyCamera* camera) { m_spCamera = camera; }
    KyViewRenderClick* GetViewClick() const { return m_spViewClick; }
    // Takes the old click's target, colour and views and its place in the
    // step's list (appended when the step lost it); renames the new one.
    void SetViewClick(KyViewRenderClick* click);
    RenderSurfaceStep* GetRenderStep() const { return m_spStep; }
    KyRenderFrame* GetRenderStepSequence() const { return m_spSequence; }
    // The step's output group (its first click's, else the renderer's default).
    KyRenderTargetGroup* GetRenderTargetGroup() const;

    RenderContext* GetRenderContext() const { return m_pkRenderContext; }
    void SetRenderContext(RenderContext* context) { m_pkRenderContext = context; }
    RenderService* GetRenderService() const { return m_pkRenderService; }

private:
    win32::WindowHandle m_window;
    KyPointer<KyRenderFrame> m_spSequence;
    KyPointer<RenderSurfaceStep> m_spStep;
    KyPointer<KyViewRenderClick> m_spViewClick;
    KyPointer<KyCamera> m_spCamera;
    RenderContext* m_pkRenderContext = nullptr;  // not counted: the context holds the click
    RenderService* m_pkRenderService;            // not counted: the service outlives its clicks
};

// A render context: its clicks, its view of the scene-graph roots and its
// frame.
#include "runtime/tiv/render/RenderContext.h"

#include <algorithm>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Services/ServiceManager.h"

// Ties clicks, scene roots and culling into one drawable unit. One 3D view is shared by every
// click: scene roots go into the view, and adding a click appends that view to the click's own
// view click. Drawing therefore hands the view the camera of each click in turn, just before that
// click draws. Adding and removing a click also goes through the render service, which passes the
// news to its delegates.
RenderContext::RenderContext(RenderService* service, Ky3DRenderView* view)
    : m_pkRenderService(service) {
    m_spView = view != nullptr ? view : new Ky3DRenderView(nullptr, nullptr, true);
    tov::ServiceManager* manager = service != nullptr ? service->GetManager() : nullptr;
    SceneGraphService* scenes =
        manager != nullptr ? manager->GetSystemServiceAs<SceneGraphService>() : nullptr;
    m_spCullingProcess = new KyMeshCullingProcess(
        &m_kVisible, scenes != nullptr ? scenes->GetWorkflowManager() : nullptr);
    m_spView->SetCullingProcess(m_spCullingProcess);
}

// Clicks go without telling anyone: the context is being destroyed.
RenderContext::~RenderContext() {
    m_kClicks.clear();
    m_spView = nullptr;
    m_spProcessor = nullptr;
    m_spCullingProcess = nullptr;
}

// Clicks without a camera are skipped, but the frame is still ended and displayed, so the result
// then depends on DisplayFrame alone.
bool RenderContext::Draw(float time) {
    if (m_bDrawOnlyOnRequest && !m_bRedrawRequested) return false;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || !renderer->BeginFrame()) return false;
    // Cleared only once the frame has begun: after a failed BeginFrame the request stands and the
    // next call tries again.
    m_bRedrawRequested = false;
    const size_t count = m_kClicks.size();
    // The count is taken beforehand, so a click appended while drawing waits for the next frame;
    // the second test keeps the index valid when the list shrinks.
    for (size_t i = 0; i < count && i < m_kClicks.size(); ++i) {
        // The counted pointer keeps the click alive until its turn ends, even if it is dropped
        // from the list meanwhile.
        KyPointer<SceneGraphClick> click = m_kClicks[i];
        KyCamera* camera = click->GetCamera();
        if (camera == nullptr) continue;
        camera->Update(time, true);
        if (KyShadowManager* shadows = KyShadowManager::Get()) shadows->SetSceneCamera(camera);
        KyRenderClickList& clicks = click->GetRenderStep()->GetRenderClicks();
        for (uint32_t c = 0; c < clicks.GetCount(); ++c) {
            KyRenderClick* renderClick = clicks.GetAt(c);
            renderClick->SetViewport(camera->GetViewPort());
            // Every render click gets the viewport, but only view clicks have views, so the cast
            // below depends on this test.
            if (!renderClick->GetRTTI()->IsKindOf(&KyViewRenderClick::ms_RTTI)) continue;
            KyTCountedList<KyRenderView>& views =
                static_cast<KyViewRenderClick*>(renderClick)->GetRenderViews();
            for (uint32_t v = 0; v < views.GetCount(); ++v) {
                KyRenderView* view = views.GetAt(v);
                if (view->GetRTTI()->IsKindOf(&Ky3DRenderView::ms_RTTI))
                    static_cast<Ky3DRenderView*>(view)->SetCamera(camera);
            }
        }
        click->Draw(time);
    }
    renderer->EndFrame();
    return renderer->DisplayFrame();
}

void RenderContext::AddEntitySceneRoot(tun::EntityID, KyAVObject* root) {
    if (root != nullptr) m_spView->AppendScene(root);
}

// The root pointer alone identifies what to remove; the entity ID plays no part.
void RenderContext::RemoveEntitySceneRoot(tun::EntityID, KyAVObject* root) {
    m_spView->RemoveScene(root);
}

void RenderContext::AddHandleSceneRoot(uint32_t, KyAVObject* root, bool, bool, bool) {
    if (root != nullptr) m_spView->AppendScene(root);
}

void RenderContext::AddHandleSceneRootPlain(uint32_t, KyAVObject* root) {
    if (root != nullptr) m_spView->AppendScene(root);
}

void RenderContext::RemoveHandleSceneRoot(uint32_t, KyAVObject* root) {
    m_spView->RemoveScene(root);
}

void RenderContext::AddSceneGraphClick(SceneGraphClick* click, KyRenderListProcessor* processor) {
    if (click == nullptr) return;
    KyViewRenderClick* viewClick = click->GetViewClick();
    viewClick->AppendRenderView(m_spView);
    viewClick->SetFlags(
        static_cast<uint16_t>((viewClick->GetFlags() & ~KyRenderClick::kUseRendererBackground) |
                              KyRenderClick::kPersistBackground));
    viewClick->SetBackgroundColor(m_kBackground);
    viewClick->SetClearMode(KyRenderer::kClearAll);
    // A given processor also becomes the context's own. Add A without one, B with P, then C
    // without one: A keeps the sort processor made for it, while B and C both use P.
    if (processor != nullptr)
        m_spProcessor = processor;
    else if (!m_spProcessor)
        m_spProcessor = new KyShaderSortProcessor(32, 37, 512, 128);
    viewClick->SetProcessor(m_spProcessor, nullptr);
    click->SetRenderContext(this);
    m_kClicks.push_back(click);
    // Told last, so delegates meet a click that is configured, listed and linked to its context.
    if (m_pkRenderService != nullptr) m_pkRenderService->NotifyClickAdded(click);
}

void RenderContext::RemoveSceneGraphClick(SceneGraphClick* click) {
    auto found =
        std::find_if(m_kClicks.begin(), m_kClicks.end(),
                     [click](const KyPointer<SceneGraphClick>& held) { return held == click; });
    if (found == m_kClicks.end()) return;
    // Held until the delegates have heard of it.
    KyPointer<SceneGraphClick> keep = *found;
    // Off the list and unlinked before anyone is told, so a delegate that searches this context no
    // longer finds the click.
    m_kClicks.erase(found);
    click->SetRenderContext(nullptr);
    if (m_pkRenderService != nullptr) {
        if (m_pkRenderService->GetActiveSceneGraphClick() == click)
            m_pkRenderService->SetActiveSceneGraphClick(nullptr);
        m_pkRenderService->NotifyClickRemoved(click);
    }
}

void RenderContext::RemoveSceneGraphClickForWindow(win32::WindowHandle window) {
    if (SceneGraphClick* click = FindSceneGraphClick(window)) RemoveSceneGraphClick(click);
}

SceneGraphClick* RenderContext::FindSceneGraphClick(win32::WindowHandle window) const {
    for (const KyPointer<SceneGraphClick>& click : m_kClicks)
        if (click->GetWindow() == window) return click;
    return nullptr;
}

SceneGraphClick* RenderContext::GetSceneGraphClick(uint32_t index) const {
    return index < m_kClicks.size() ? m_kClicks[index].Get() : nullptr;
}

void RenderContext::SetBackgroundColor(const KyColorA& color) {
    // Kept as well as passed on, since clicks added later take their colour from here.
    m_kBackground = color;
    for (const KyPointer<SceneGraphClick>& click : m_kClicks)
        click->GetViewClick()->SetBackgroundColor(color);
}

// View clicks, shadow clicks and render views.
#include "engine/main/render/frame/KyViewRenderClick.h"

#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "tov/System/PreciseTimer.h"

// Draws visible sets view by view: DrawView gives the renderer the view's camera, fetches the
// view's visible set, runs the processor over it and renders what the processor put in the click's
// output array. View clicks and shadow clicks share that path and differ in the frame id, scissor
// and processor data they pass. A 3D view fills its set through its culling process or by walking
// its scenes, while a screen-filling view only records effect changes here. The output array
// serves all views of a click in turn, so it must be empty between them.
const KyRTTI KyViewRenderClick::ms_RTTI("KyViewRenderClick", &KyRenderClick::ms_RTTI);
const KyRTTI KyShadowRenderClick::ms_RTTI("KyShadowRenderClick", &KyViewRenderClick::ms_RTTI);
const KyRTTI KyRenderView::ms_RTTI("KyRenderView", nullptr);
const KyRTTI Ky3DRenderView::ms_RTTI("Ky3DRenderView", &KyRenderView::ms_RTTI);
const KyRTTI KyScreenFillingRenderView::ms_RTTI("KyScreenFillingRenderView", &KyRenderView::ms_RTTI);

// ---- View clicks

KyViewRenderClick::KyViewRenderClick() = default;
KyViewRenderClick::~KyViewRenderClick() = default;

// DrawView only adds to these numbers, so each Perform calls this before its first view; otherwise
// the totals would grow from frame to frame.
void KyViewRenderClick::ResetStatistics() {
    m_uiObjectsDrawn = 0;
    m_fCullTime = 0.0f;
    m_fRenderTime = 0.0f;
}

void KyViewRenderClick::DrawView(KyRenderView& view, KyRenderListProcessor& processor, uint32_t frameID, void* data,
                                 bool setScissor) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Has to precede the rendering below, since the objects are drawn at once with whatever camera
    // the renderer holds.
    view.SetCameraData(GetViewport());
    if (setScissor && renderer != nullptr) renderer->SetScissorRect(&GetScissorRect());
    const double cullStart = tov::GetCurrentTimeInSec();
    // If another click already collected this view under the same frame id, the kept set comes
    // back without a new cull and adds almost nothing to the cull time.
    const KyVisibleArray& visible = view.GetVisibleGeometry(frameID);
    m_fCullTime += static_cast<float>(tov::GetCurrentTimeInSec() - cullStart);
    // Counts the visible set before the processor has worked on it, so the number can differ from
    // the objects rendered below. A view of 50 objects shared by two clicks counts 50 in each.
    m_uiObjectsDrawn += visible.GetCount();
    m_kOutput.Reserve(visible.GetCount());

    const double renderStart = tov::GetCurrentTimeInSec();
    processor.BeforeProcessList(visible, m_kOutput, data);
    if (renderer != nullptr) {
        for (uint32_t i = 0; i < m_kOutput.GetCount(); ++i) m_kOutput.GetAt(i)->RenderImmediate(*renderer);
    }
    processor.AfterProcessList(m_kOutput, m_pvProcessorData);
    // Without this the next view of the click would draw these objects again under its own camera.
    m_kOutput.RemoveAll();
    m_fRenderTime += static_cast<float>(tov::GetCurrentTimeInSec() - renderStart);
}

void KyViewRenderClick::Perform(uint32_t frameID) {
    if (m_kViews.GetCount() == 0) return;
    KyRenderListProcessor* processor = m_spProcessor ? m_spProcessor.Get() : KyRenderListProcessor::GetDefault();
    if (processor == nullptr) return;
    ResetStatistics();
    for (uint32_t i = 0; i < m_kViews.GetCount(); ++i) {
        KyRenderView* view = m_kViews.GetAt(i);
        void* data = view->GetProcessorFlag() != 0 ? view->GetProcessorFlagAddress() : m_pvProcessorData;
        DrawView(*view, *processor, frameID, data, true);
    }
}

void KyViewRenderClick::ReleaseCaches() {
    if (m_spProcessor) m_spProcessor->ReleaseCaches();
    // The default processor also serves other clicks that have none of their own, so their cached
    // data goes too.
    if (KyRenderListProcessor* fallback = KyRenderListProcessor::GetDefault()) fallback->ReleaseCaches();
    m_kOutput.Release();
}

// ---- Shadow clicks

KyShadowRenderClick::KyShadowRenderClick() {
    SetBackgroundColor({1.0f, 1.0f, 1.0f, 1.0f});
    // With this bit set and kPersistBackground clear, Render would clear with the renderer's own
    // colour and the white set above would have no effect.
    SetFlags(static_cast<uint16_t>(GetFlags() & ~kUseRendererBackground));
}

void KyShadowRenderClick::SetNeedsRendering(bool needs) {
    m_ucFlags = static_cast<uint8_t>(needs ? (m_ucFlags | kNeedsRendering) : (m_ucFlags & ~kNeedsRendering));
}

void KyShadowRenderClick::Perform(uint32_t frameID) {
    if (KyRenderer* renderer = KyRenderer::GetRenderer(); renderer != nullptr && m_pkGenerator != nullptr) {
        // Set before the first DrawView, because objects are rendered immediately and the
        // generator's values must already be in place.
        renderer->SetShadowWriteCulling(m_pkGenerator->GetShadowWriteCulling());
        renderer->SetShadowWriteParameter(m_pkGenerator->GetShadowWriteParameter());
    }
    KyTCountedList<KyRenderView>& views = GetRenderViews();
    if (views.GetCount() == 0) return;
    KyRenderListProcessor* processor = GetProcessor() ? GetProcessor() : KyRenderListProcessor::GetDefault();
    if (processor == nullptr) return;
    ResetStatistics();
    KyShadowManager* manager = KyShadowManager::Get();
    for (uint32_t i = 0; i < views.GetCount(); ++i) {
        KyRenderView* view = views.GetAt(i);
        // The view still culls with its own camera; only the culling process's decision camera
        // becomes the manager's scene camera. It has to be set before DrawView, which runs the
        // cull.
        if (auto* view3D = KyRecordCast<Ky3DRenderView>(view); view3D != nullptr && manager != nullptr &&
                                                                view3D->GetCullingProcess() != nullptr)
            view3D->GetCullingProcess()->SetLODCamera(manager->GetSceneCamera());
        // kRecompute makes the view collect again even if it was already collected in this frame.
        // The view's processor flag is not consulted here, unlike in KyViewRenderClick::Perform.
        DrawView(*view, *processor, KyRenderView::kRecompute, GetProcessorData(), false);
    }
    // Reached only once the views have been drawn: with no views or no processor the returns above
    // leave the bit set, so the click still counts as needing rendering.
    SetNeedsRendering(false);
    m_uiLastRenderedFrameID = frameID;
}

// ---- Views

KyRenderView::KyRenderView() : m_kName("Render View") {}
KyRenderView::~KyRenderView() = default;

const KyVisibleArray& KyRenderView::GetVisibleGeometry(uint32_t frameID) {
    // The second test is needed because the stored id is itself kRecompute at the start and after
    // each forced cull, so two forced calls in a row would otherwise reuse the old set. For the
    // ids 7, 7, kRecompute, 7 the set is collected on the first, third and fourth call. The
    // returned reference is to the member array, so the next collection overwrites what a caller
    // still holds.
    if (frameID != m_uiLastFrameID || frameID == kRecompute) {
        m_kVisible.RemoveAll();
        CollectVisibleGeometry();
    }
    m_uiLastFrameID = frameID;
    return m_kVisible;
}

Ky3DRenderView::Ky3DRenderView(KyCamera* camera, KyCullingProcess* cullingProcess, bool alwaysUseCameraViewport)
    : m_spCamera(camera), m_spCullingProcess(cullingProcess), m_bAlwaysUseCameraViewport(alwaysUseCameraViewport) {}

Ky3DRenderView::~Ky3DRenderView() = default;

void Ky3DRenderView::SetCameraData(const KyRect& viewport) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    if (!m_spCamera) {
        renderer->SetScreenSpaceCameraData(&viewport);
        return;
    }
    renderer->SetCameraData(m_spCamera->GetWorldLocation(), m_spCamera->GetWorldDirection(),
                            m_spCamera->GetWorldUpVector(), m_spCamera->GetWorldRightVector(),
                            m_spCamera->GetViewFrustum(),
                            m_bAlwaysUseCameraViewport ? m_spCamera->GetViewPort() : viewport);
}

void Ky3DRenderView::CollectVisibleGeometry() {
    if (m_spCamera && m_spCullingProcess) {
        m_spCullingProcess->Cull(m_spCamera, m_kScenes, &m_kVisible);
        return;
    }
    for (uint32_t i = 0; i < m_kScenes.GetCount(); ++i) AddVisibleObjects(m_kScenes.GetAt(i));
}

// Depth first, with render objects tested before nodes; an object that is neither adds nothing.
// Child slots may be null and are passed over: a node holding a render object, an empty slot and a
// node with one render object yields two entries, in that order.
void Ky3DRenderView::AddVisibleObjects(KyAVObject* object) {
    if (auto* renderObject = KyDynamicCast<KyRenderObject>(object)) {
        m_kVisible.Add(renderObject);
    } else if (auto* node = KyDynamicCast<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            if (KyAVObject* child = node->GetAt(i)) AddVisibleObjects(child);
    }
}

namespace {

KyScreenFillingRenderView::Creator s_screenFillingCreator = nullptr;  // main thread

}  // namespace

KyScreenFillingRenderView::KyScreenFillingRenderView() = default;
KyScreenFillingRenderView::~KyScreenFillingRenderView() = default;

KyScreenFillingRenderView* KyScreenFillingRenderView::Create() {
    return s_screenFillingCreator != nullptr ? s_screenFillingCreator() : nullptr;
}

void KyScreenFillingRenderView::SetCreator(Creator creator) {
    s_screenFillingCreator = creator;
}

KyScreenFillingRenderView::Creator KyScreenFillingRenderView::GetCreator() {
    return s_screenFillingCreator;
}

void KyScreenFillingRenderView::AttachEffect(KyDynamicEffect* effect) {
    if (m_kEffects.Append(effect)) m_bEffectsChanged = true;
}

bool KyScreenFillingRenderView::DetachEffect(KyDynamicEffect* effect) {
    if (!m_kEffects.Remove(effect)) return false;
    m_bEffectsChanged = true;
    return true;
}

void KyScreenFillingRenderView::DetachAllEffects() {
    m_kEffects.RemoveAll();
    // Raised without looking at the list, so clearing an already empty list also counts as a
    // change, whereas DetachEffect raises it only for an effect it really removed.
    m_bEffectsChanged = true;
}

void KyScreenFillingRenderView::SetCameraData(const KyRect& viewport) {
    if (KyRenderer* renderer = KyRenderer::GetRenderer()) renderer->SetScreenSpaceCameraData(&viewport);
}

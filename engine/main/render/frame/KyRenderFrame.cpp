// Frames, steps and clicks: the order in which a frame draws.
#include "engine/main/render/frame/KyRenderFrame.h"

#include "engine/main/render/KyRenderer.h"

// Drives drawing from the outside in: a frame runs its active steps, a click step runs its active,
// accepted clicks, and a click sets up target group and clearing before its own Perform draws. At
// each level a pre callback answering false skips the work below it along with the post callback.
// The levels share the renderer's state: a click leaves its target group bound, the next click
// goes on in it or replaces it, and the frame unbinds what is left.
const KyRTTI KyRenderStep::ms_RTTI("KyRenderStep", nullptr);
const KyRTTI KyClickRenderStep::ms_RTTI("KyClickRenderStep", &KyRenderStep::ms_RTTI);
const KyRTTI KyDefaultClickRenderStep::ms_RTTI("KyDefaultClickRenderStep", &KyClickRenderStep::ms_RTTI);
const KyRTTI KyRenderClick::ms_RTTI("KyRenderClick", nullptr);
const KyRTTI KyRenderClickValidator::ms_RTTI("KyRenderClickValidator", nullptr);

// ---- Frames

KyRenderFrame::KyRenderFrame(bool useRendererFrame)
    : m_kName("Render Frame"), m_bUseRendererFrame(useRendererFrame) {}

KyRenderFrame::~KyRenderFrame() = default;

void KyRenderFrame::Draw() {
    // Tested before BeginFrame, so a refused frame never leaves the renderer with a frame begun
    // but not ended.
    if (m_pfnPre != nullptr && !m_pfnPre(this, m_pvPreData)) return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    // Steps run whatever BeginFrame answers: outside a frame the renderer
    // refuses every bind and its guarded calls do nothing.
    if (m_bUseRendererFrame && renderer != nullptr) renderer->BeginFrame();
    for (uint32_t i = 0; i < m_kSteps.GetCount(); ++i) {
        KyRenderStep* step = m_kSteps.GetAt(i);
        if (!step->GetActive()) continue;
        m_pkCurrentStep = step;
        if (step->GetPreProcessingCallback() != nullptr &&
            !step->GetPreProcessingCallback()(step, step->GetPreProcessingData()))
            continue;
        step->Perform();
        if (step->GetPostProcessingCallback() != nullptr)
            step->GetPostProcessingCallback()(step, step->GetPostProcessingData());
    }
    m_pkCurrentStep = nullptr;
    if (renderer != nullptr) {
        // Clicks do not unbind their group, so the last one may still be bound here. It has to end
        // before EndFrame closes the frame.
        if (renderer->IsRenderTargetGroupBound()) renderer->EndUsingRenderTargetGroup(true, 0);
        if (m_bUseRendererFrame) renderer->EndFrame();
    }
    if (m_pfnPost != nullptr) m_pfnPost(this, m_pvPostData);
}

void KyRenderFrame::Display() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (m_bUseRendererFrame && renderer != nullptr) renderer->DisplayFrame();
}

void KyRenderFrame::ReleaseCaches() {
    for (uint32_t i = 0; i < m_kSteps.GetCount(); ++i) m_kSteps.GetAt(i)->ReleaseCaches();
}

// ---- Steps

KyRenderStep::KyRenderStep() : m_kName("Render Step") {}
KyRenderStep::~KyRenderStep() = default;

uint32_t KyRenderStep::GetFrameID() const {
    const KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr ? renderer->GetFrameID() : 0;
}

void KyClickRenderStep::RenderClicks(KyRenderClickList& clicks) {
    // Read once, so all clicks of the pass get the same id. Render views reuse their visible set
    // by this id.
    const uint32_t frameID = GetFrameID();
    m_uiObjectsDrawn = 0;
    m_fCullTime = 0.0f;
    m_fRenderTime = 0.0f;
    for (uint32_t i = 0; i < clicks.GetCount(); ++i) {
        KyRenderClick* click = clicks.GetAt(i);
        if (!click->GetActive()) continue;
        if (click->GetValidator() != nullptr && !click->GetValidator()->ValidateClick(click, frameID)) continue;
        click->Render(frameID);
        // With clicks of 10, 7 and 5 objects, the second refused by its validator, the step
        // reports 15.
        m_uiObjectsDrawn += click->GetNumObjectsDrawn();
        m_fCullTime += click->GetCullTime();
        m_fRenderTime += click->GetRenderTime();
    }
}

bool KyClickRenderStep::SetOutputRenderTargetGroup(KyRenderTargetGroup* group) {
    KyRenderClick* last = GetRenderClicks().GetLast();
    if (last == nullptr) return false;
    last->SetRenderTargetGroup(group);
    return true;
}

KyRenderTargetGroup* KyClickRenderStep::GetOutputRenderTargetGroup() {
    const KyRenderClick* last = GetRenderClicks().GetLast();
    if (last == nullptr) return nullptr;
    // The same fallback as in KyRenderClick::Render, so the answer is the group the last click
    // draws into.
    if (last->GetRenderTargetGroup() != nullptr) return last->GetRenderTargetGroup();
    const KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr ? renderer->GetDefaultRenderTargetGroup() : nullptr;
}

void KyClickRenderStep::ReleaseCaches() {
    KyRenderClickList& clicks = GetRenderClicks();
    for (uint32_t i = 0; i < clicks.GetCount(); ++i) clicks.GetAt(i)->ReleaseCaches();
}

// ---- Clicks

KyRenderClick::KyRenderClick() : m_kName("Render Click") {}
KyRenderClick::~KyRenderClick() = default;

void KyRenderClick::SetActive(bool active) {
    m_uFlags = static_cast<uint16_t>(active ? (m_uFlags | kActive) : (m_uFlags & ~kActive));
}

void KyRenderClick::Render(uint32_t frameID) {
    if (m_pfnPre != nullptr && !m_pfnPre(this, m_pvPreData)) return;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer != nullptr) {
        KyRenderTargetGroup* target = m_spRenderTargetGroup
                                          ? m_spRenderTargetGroup.Get()
                                          : renderer->GetDefaultRenderTargetGroup();
        const uint32_t mode = m_uiClearMode | m_uiOneShotClearMode;
        // Consumed only here: a render refused by the pre callback, or made without a renderer,
        // keeps the one-shot bits for the next one. The standing mode in m_uiClearMode stays.
        m_uiOneShotClearMode = 0;
        // The click's colour goes to the renderer unless it clears with the
        // renderer's own; it stays there only when the click says so.
        const bool setColor = (m_uFlags & (kUseRendererBackground | kPersistBackground)) != kUseRendererBackground;
        // With neither flag the click's colour is set and then put back; with kPersistBackground,
        // alone or with the other flag, it is set and stays; with kUseRendererBackground alone the
        // renderer's colour is not touched.
        const bool restoreColor = (m_uFlags & (kUseRendererBackground | kPersistBackground)) == 0;
        KyColorA previous;
        if (setColor) {
            renderer->GetBackgroundColor(previous);
            renderer->SetBackgroundColor(m_kBackground);
        }
        // A click on the group already in use does not bind it again, so it has to clear
        // explicitly, and only inside its own viewport.
        if (target == renderer->GetCurrentRenderTargetGroup()) {
            if (mode != 0) renderer->ClearBuffer(&m_kViewport, mode);
            renderer->SetLastRenderTargetGroup(renderer->GetCurrentRenderTargetGroup());
        } else {
            if (renderer->IsRenderTargetGroupBound()) renderer->EndUsingRenderTargetGroup(true, 0);
            renderer->BeginUsingRenderTargetGroup(target, mode);
        }
        // Must follow both branches above, because the clear in either of them uses the click's
        // colour.
        if (restoreColor) renderer->SetBackgroundColor(previous);
    }
    Perform(frameID);
    if (m_pfnPost != nullptr) m_pfnPost(this, m_pvPostData);
}

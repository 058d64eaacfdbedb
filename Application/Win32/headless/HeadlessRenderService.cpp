// The headless render service's frames.
#include "Application/Win32/headless/HeadlessRenderService.h"

#include "engine/main/render/KyRenderer.h"

TOV_IMPLEMENT_CLASS(HeadlessRenderService, tov::ISystemService)

int32_t HeadlessRenderService::OnInit() {
    m_hasRenderer = true;
    if (!m_pace.Configure(GetManager())) return tov::kStepFailed;
    KyRenderer::Message("headless renderer created: frames are counted, nothing is drawn");
    return tov::kStepComplete;
}

int32_t HeadlessRenderService::OnTick() {
    if (!m_hasRenderer) return tov::kStepPending;
    ++m_displayedFrames;
    m_pace.WaitForDisplay();
    return tov::kStepPending;
}

int32_t HeadlessRenderService::OnShutdown() {
    // The frame may hold render objects: it goes before the renderer.
    m_gameRenderFrame = nullptr;
    m_hasRenderer = false;
    return tov::kStepComplete;
}

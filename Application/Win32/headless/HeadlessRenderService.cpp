// The headless render service's frames.
#include "Application/Win32/headless/HeadlessRenderService.h"

#include <algorithm>

#include "engine/main/render/KyRenderer.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"

// Keeps a renderer's lifecycle without drawing: initialisation raises the renderer flag,
// configures the pace and makes the main frame, after which each tick counts one displayed frame
// and then waits for the pace. Delegates are held as plain pointers in the order they were added,
// and are called here only at shutdown.
TOV_IMPLEMENT_CLASS(HeadlessRenderService, tov::ISystemService)

int32_t HeadlessRenderService::OnInit() {
    m_hasRenderer = true;
    if (!m_pace.Configure(GetManager())) return tov::kStepFailed;
    m_spMainFrame = new KyRenderFrame();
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
    // The loop walks a copy, so a delegate may call RemoveRenderDelegate from its own callback
    // without invalidating the iteration.
    for (IRenderServiceDelegate* delegate : std::vector<IRenderServiceDelegate*>(m_delegates))
        delegate->OnRenderServiceShutdown(nullptr);
    m_delegates.clear();
    m_spMainFrame = nullptr;
    m_hasRenderer = false;
    return tov::kStepComplete;
}

win32::WindowHandle HeadlessRenderService::GetMainRenderWindow() const {
    tov::ServiceManager* manager = GetManager();
    auto* platform = manager != nullptr ? manager->GetSystemServiceAs<tov::Win32PlatformService>() : nullptr;
    return platform != nullptr ? platform->GetWindow() : win32::kNoWindow;
}

void HeadlessRenderService::AddRenderDelegate(IRenderServiceDelegate* delegate) {
    // Null and already registered delegates are ignored, so a delegate added twice gets one
    // shutdown call.
    if (delegate != nullptr && std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end())
        m_delegates.push_back(delegate);
}

void HeadlessRenderService::RemoveRenderDelegate(IRenderServiceDelegate* delegate) {
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate), m_delegates.end());
}

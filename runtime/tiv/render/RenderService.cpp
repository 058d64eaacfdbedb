// The render service: renderer start-up, render contexts, scene-graph clicks
// and delegates.
//
//   [start-up]   OnPreInit, CreateRenderer, the device notifications
//   [frames]     OnTick, OnShutdown
//   [clicks]     creation, surfaces, the active click
//   [contexts]   scene-graph reports, delegates
#include "runtime/tiv/render/RenderService.h"

#include <algorithm>
#include <cstring>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/image/KyDevImageConverter.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/system/KySystem.h"
#include "platform/dialog/MessageBox.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPlacement.h"
#include "runtime/tiv/render/RendererInputAccess.h"
#include "runtime/tiv/render/VisualQuality.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"

// Builds the renderer in OnPreInit and from then on draws each held context from OnTick.
// CreateSceneGraphClick only hands a click to its caller; until a render context holds it, neither
// a window lookup nor a device reset reaches it. After a reset the renderer calls back into
// OnDeviceReset, which sends every context's clicks through RecreateSceneGraphClickSurface. News
// for delegates goes through ForEachDelegate, which stays valid while the list changes under it.
// The destructor, not OnShutdown, lets go of the contexts and the renderer.
TOV_IMPLEMENT_CLASS(RenderService, tov::ISystemService)

namespace {

// The box that ends a start-up without a renderer, in the box's language order.
const LocalizedBoxText kNoGraphicsBox[kBoxLanguageCount] = {
    {"Unable to initialize graphics system.", "Video Error"},
    {"Impossible d'initialiser le syst\xC3\xA8me graphique.", "Erreur vid\xC3\xA9o"},
    {"No se puede inicializar el sistema gr\xC3\xA1"
     "fico.",
     "Error de v\xC3\xAD"
     "deo"},
    {"Grafiksystem konnte nicht initialisiert werden.", "Videofehler"},
    {"Impossibile inizializzare il sistema grafico.", "Errore video"},
    {"\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\x95\xE3\x82\xA3\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xB7\xE3\x82"
     "\xB9\xE3\x83\x86"
     "\xE3\x83\xA0\xE3\x82\x92\xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96\xE3\x81\xA7\xE3\x81\x8D\xE3\x81"
     "\xBE\xE3\x81\x9B"
     "\xE3\x82\x93",
     "\xE3\x83\x93\xE3\x83\x87\xE3\x82\xAA\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"},
    {"Het graphics-systeem kan niet worden ge\xC3\xAF"
     "nitialiseerd.",
     "Videofout"},
};

}  // namespace

RenderService::RenderService(win32::WindowHandle window) : m_window(window) {
    m_priority = kPriority;
}

// Contexts first (their clicks with them), then the shadow manager, then
// the renderer.
RenderService::~RenderService() {
    // The active click is a plain pointer, so it is cleared before the contexts can release the
    // click it names. The delegate list goes last, so a notification raised while the contexts go
    // still has a list to walk.
    m_pkActiveClick = nullptr;
    m_kContexts.clear();
    // Shut down only when OnPreInit started it; a shadow manager that already existed belongs to
    // someone else.
    if (m_bShadowManagerMade) KyShadowManager::Shutdown();
    // Needs m_spRenderer, so it runs before the pointer is dropped. The renderer holds this
    // service as callback data, and another holder could keep the renderer alive after the service
    // is gone.
    UnregisterDeviceNotifications();
    m_spRenderer = nullptr;
    m_kDelegates.clear();
}

//===--- [start-up] ---------------------------------------------------===//

int32_t RenderService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    auto* config =
        manager != nullptr ? manager->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    // A missing configuration service or an empty setting leaves the directory as it was. The
    // default path below is set only when no directory exists at all, so one chosen earlier by
    // other code survives.
    if (config != nullptr) {
        const tov::utf8string folder = config->GetValueString(kShaderCacheSetting);
        if (!folder.empty()) KyGPUProgramCache::SetDefaultDirectory(folder.c_str());
    }
    // Stored with '\' separators: the cache's own rule.
    if (KyGPUProgramCache::GetDefaultDirectory() == nullptr)
        KyGPUProgramCache::SetDefaultDirectory(kDefaultShaderCachePath);
    KyImageConverter::SetImageConverter(new KyDevImageConverter());
    KySourceTexture::SetDefaultMipmapping(true);
    // m_bShadowManagerMade stays false when a manager already exists. The second Get covers a
    // failed Initialize: there is then nothing to enable, and start-up goes on without shadows.
    if (KyShadowManager::Get() == nullptr) {
        m_bShadowManagerMade = KyShadowManager::Initialize();
        if (KyShadowManager* shadows = KyShadowManager::Get()) shadows->SetShadowsEnabled(true, false);
    }
    if (CreateRenderer()) return tov::kPreInitSucceeded;
    // The id can be logged after a failure because CreateRenderer stores m_kLastSettings before it
    // tries to create anything.
    TOV_LOG(tov::kLogErr0, "RenderService: no renderer (RendererID %u)",
            m_kLastSettings.rendererId);
    KyLocalizedMessageBox(kNoGraphicsBox, win32::MB_TOPMOST, win32::kNoWindow);
    return tov::kStepFailed;
}

bool RenderService::CreateRenderer() {
    tov::ServiceManager* manager = GetManager();
    // A window given to the constructor wins; the platform service is asked only when there is
    // none.
    if (m_window == win32::kNoWindow && manager != nullptr) {
        if (auto* platform = manager->GetSystemServiceAs<tov::Win32PlatformService>())
            m_window = platform->GetWindow();
    }
    KyRendererSettings settings;
    char path[260];
    // The sum must stay below 260 to leave room for the terminator. The file name has 13
    // characters, so a directory of up to 246 fits (246 + 13 = 259); a longer one skips the file
    // and keeps the default settings. The name is joined without a separator, so the directory has
    // to end in one.
    if (tov::FilePath::GetExecutableDirectory(path, sizeof(path)) &&
        std::strlen(path) + std::strlen(kSettingsFileName) < sizeof(path)) {
        std::strcat(path, kSettingsFileName);
        settings.LoadFromIni(path);
    }
    if (auto* config =
            manager != nullptr ? manager->GetSystemServiceAs<tov::IConfigManager>() : nullptr) {
        // Read after the file, so what the configuration sets lands on top of the file's values.
        settings.LoadFromConfig(config);
    }
    // A zero width or height means no size was asked for, and the window keeps its own.
    if (m_window != win32::kNoWindow && settings.screenWidth != 0 && settings.screenHeight != 0) {
        SizeWindow(settings.screenWidth, settings.screenHeight);
    }
    // Runs before creation because it can rewrite settings.multisample, which the new device is
    // made with. The copy in m_kLastSettings therefore holds the adjusted value.
    visual_quality::ApplyVisualQuality(settings.visualQuality, settings.multisample);
    m_kLastSettings = settings;
    m_spRenderer = KyCreateRendererFromSettings(settings, m_window, m_window);
    if (!m_spRenderer) return false;
    // The second call is for the renderer just made: the mipmap skip level and the quality setting
    // go to a live renderer, which the first call may not have found.
    visual_quality::ApplyVisualQuality(settings.visualQuality, settings.multisample);
    if (settings.rendererId == KyRendererSettings::kDX9RendererID) {
        if (auto* dx9 = KyDynamicCast<KyDX9Renderer>(m_spRenderer.Get())) {
            // The service passes itself as the callback data, which OnDeviceReset casts back.
            // UnregisterDeviceNotifications must undo all three registrations before the service
            // goes.
            dx9->AddLostDeviceNotification(&RenderService::OnDeviceLost, this);
            dx9->AddResetNotification(&RenderService::OnDeviceReset, this);
            // The input system's device dialog re-creates a full-screen
            // device around itself.
            renderer_input_access::Install(dx9);
        }
    }
    TOV_LOG(tov::kLogLvl0, "RenderService: %s", m_spRenderer->GetDriverInfo());
    return true;
}

// Works from the client size to the outer size, since SetWindowPos takes the latter. For 800 x
// 600, a style with 8-pixel borders and a 31-pixel top gives the rectangle (-8, -31, 808, 608), so
// the window becomes 816 x 639. No menu bar is counted. If the window's style can't be read, its
// size is left alone.
void RenderService::SizeWindow(uint32_t width, uint32_t height) {
    win32::WindowInfo info;
    info.cbSize = win32::kWindowInfoSize;
    if (!win32::GetWindowInfo(m_window, &info)) return;
    win32::Rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    win32::AdjustWindowRect(&rect, info.dwStyle, false);
    // SWP_NOMOVE makes the two zero coordinates ignored, so the window stays where it is.
    win32::SetWindowPos(m_window, win32::kNoWindow, 0, 0, rect.Width(), rect.Height(),
                        win32::SWP_NOMOVE);
}

void RenderService::UnregisterDeviceNotifications() {
    // With any other kind of renderer the cast gives null and there is nothing to take off.
    if (auto* dx9 = KyDynamicCast<KyDX9Renderer>(m_spRenderer.Get())) {
        dx9->RemoveLostDeviceNotification(&RenderService::OnDeviceLost);
        dx9->RemoveResetNotification(&RenderService::OnDeviceReset);
        renderer_input_access::Remove(dx9);
    }
}

bool RenderService::OnDeviceLost(void*) {
    return true;
}

bool RenderService::OnDeviceReset(bool beforeReset, void* data) {
    auto* service = static_cast<RenderService*>(data);
    // The renderer calls this on both sides of a reset. The work waits for the second call, when
    // the device can make surfaces again.
    if (beforeReset || service == nullptr) return true;
    for (const KyPointer<RenderContext>& context : service->m_kContexts) {
        // The result is not looked at, so one click whose swap chain can't be made doesn't keep
        // the rest from being rebuilt.
        for (uint32_t i = 0; i < context->GetSceneGraphClickCount(); ++i)
            service->RecreateSceneGraphClickSurface(context->GetSceneGraphClick(i));
    }
    return true;
}

//===--- [frames] -----------------------------------------------------===//

int32_t RenderService::OnTick() {
    tov::ServiceManager* manager = GetManager();
    const float time =
        manager != nullptr ? static_cast<float>(manager->GetTime(tov::GameClock::kClassID)) : 0.0f;
    // Held: a context's draw may reach code that adds contexts.
    const std::vector<KyPointer<RenderContext>> contexts = m_kContexts;
    for (const KyPointer<RenderContext>& context : contexts) context->Draw(time);
    return tov::kStepPending;
}

int32_t RenderService::OnShutdown() {
    // The contexts and the renderer are still there during this call, so delegates can use them
    // while they let go of their own objects.
    ForEachDelegate(
        [this](IRenderServiceDelegate* delegate) { delegate->OnRenderServiceShutdown(this); });
    return tov::kStepComplete;
}

//===--- [clicks] -----------------------------------------------------===//

KyPointer<SceneGraphClick> RenderService::CreateSceneGraphClick(win32::WindowHandle window) {
    if (window == win32::kNoWindow) window = m_window;
    const bool mainWindow = window == m_window;
    // A second window needs a renderer and a swap chain of its own before a click is made for it.
    // The main window's click is made even without a renderer, and then has no target group set
    // here.
    if (!mainWindow && (!m_spRenderer || !m_spRenderer->CreateSwapChainRenderTargetGroup(window)))
        return nullptr;
    KyPointer<SceneGraphClick> click = new SceneGraphClick(window, this);
    if (m_spRenderer) {
        click->GetViewClick()->SetRenderTargetGroup(
            mainWindow ? m_spRenderer->GetDefaultRenderTargetGroup()
                       : m_spRenderer->GetSwapChainRenderTargetGroup(window));
    }
    // The active click is not counted, so the returned pointer is what keeps the new click alive
    // until a context holds it.
    if (m_pkActiveClick == nullptr) SetActiveSceneGraphClick(click);
    return click;
}

bool RenderService::DestroySceneGraphClickSurface(SceneGraphClick* click) {
    // Swap chains are found by window handle. The answer is true even when there was no renderer
    // or click to work on.
    if (m_spRenderer && click != nullptr)
        m_spRenderer->DestroySwapChainRenderTargetGroup(click->GetWindow());
    return true;
}

bool RenderService::RecreateSceneGraphClickSurface(SceneGraphClick* click) {
    if (click == nullptr || !m_spRenderer) return false;
    // A click on the default group has no swap chain to rebuild and goes straight on to the
    // camera.
    if (click->GetRenderTargetGroup() != m_spRenderer->GetDefaultRenderTargetGroup()) {
        auto* dx9 = m_spRenderer->GetRendererID() == KyRendererSettings::kDX9RendererID
                        ? KyDynamicCast<KyDX9Renderer>(m_spRenderer.Get())
                        : nullptr;
        // On Direct3D 9 the device must be usable before a swap chain can be made on it, so a
        // failed restore ends the work here.
        if (dx9 != nullptr && !dx9->LostDeviceRestore()) return false;
        if (!m_spRenderer->RecreateSwapChainRenderTargetGroup(click->GetWindow())) return false;
    }
    // The main window's buffer is the renderer's own back buffer.
    KyRenderTargetGroup* group = click->GetRenderTargetGroup();
    Ky2DBuffer* buffer = group == m_spRenderer->GetDefaultRenderTargetGroup()
                             ? m_spRenderer->GetDefaultBackBuffer()
                         : group != nullptr ? group->GetBuffer(0)
                                            : nullptr;
    // The casts keep the division in floats: 1280 x 720 gives about 1.78, where integers would
    // give 1. The height test keeps a zero-height target from being divided by.
    if (KyCamera* camera = click->GetCamera();
        camera != nullptr && buffer != nullptr && buffer->GetHeight() != 0) {
        camera->AdjustAspectRatio(
            static_cast<float>(buffer->GetWidth()) / static_cast<float>(buffer->GetHeight()),
            false);
    }
    ForEachDelegate([this, click](IRenderServiceDelegate* delegate) {
        delegate->OnSceneGraphClickRecreated(this, click);
    });
    return true;
}

SceneGraphClick* RenderService::FindSceneGraphClick(win32::WindowHandle window) const {
    for (const KyPointer<RenderContext>& context : m_kContexts)
        if (SceneGraphClick* click = context->FindSceneGraphClick(window)) return click;
    return nullptr;
}

void RenderService::SetActiveSceneGraphClick(SceneGraphClick* click) {
    SceneGraphClick* previous = m_pkActiveClick;
    // Stored before the delegates are told, so one that asks for the active click gets the new
    // one. Setting the same click again still notifies, with both arguments equal.
    m_pkActiveClick = click;
    ForEachDelegate([this, previous, click](IRenderServiceDelegate* delegate) {
        delegate->OnActiveSceneGraphClickChanged(this, previous, click);
    });
}

void RenderService::ActivateSceneGraphClick(win32::WindowHandle window) {
    // A window that no context has a click for leaves no active click.
    SetActiveSceneGraphClick(FindSceneGraphClick(window));
}

//===--- [contexts] ---------------------------------------------------===//

void RenderService::AddEntitySceneGraph(tun::EntityID entity, KyAVObject* root) {
    // Only contexts held now hear of the root; one added later is not given earlier roots by
    // AddRenderContext.
    for (const KyPointer<RenderContext>& context : m_kContexts)
        context->AddEntitySceneRoot(entity, root);
}

void RenderService::RemoveEntitySceneGraph(tun::EntityID entity, KyAVObject* root) {
    for (const KyPointer<RenderContext>& context : m_kContexts)
        context->RemoveEntitySceneRoot(entity, root);
}

void RenderService::AddHandleSceneGraph(uint32_t handle, KyAVObject* root, bool option1,
                                        bool option2, bool option3) {
    for (const KyPointer<RenderContext>& context : m_kContexts)
        context->AddHandleSceneRoot(handle, root, option1, option2, option3);
}

void RenderService::AddHandleSceneGraphRoot(uint32_t handle, KyAVObject* root) {
    for (const KyPointer<RenderContext>& context : m_kContexts)
        context->AddHandleSceneRootPlain(handle, root);
}

void RenderService::RemoveHandleSceneGraph(uint32_t handle, KyAVObject* root) {
    for (const KyPointer<RenderContext>& context : m_kContexts)
        context->RemoveHandleSceneRoot(handle, root);
}

uint32_t RenderService::AddRenderContext(RenderContext* context) {
    if (context == nullptr) {
        TOV_LOG(tov::kLogErr1, "RenderService::AddRenderContext: a null render context is refused");
        return kNoRenderContext;
    }
    m_kContexts.push_back(context);
    // Contexts are only ever appended, so an index stays good for the service's life: with three
    // held, the next gets 3.
    return static_cast<uint32_t>(m_kContexts.size() - 1);
}

RenderContext* RenderService::GetRenderContext(uint32_t index) const {
    // kNoRenderContext is past any real size, so a refused context's index also gives null here.
    return index < m_kContexts.size() ? m_kContexts[index].Get() : nullptr;
}

void RenderService::AddDelegate(IRenderServiceDelegate* delegate) {
    if (delegate == nullptr ||
        std::find(m_kDelegates.begin(), m_kDelegates.end(), delegate) != m_kDelegates.end())
        return;
    m_kDelegates.push_back(delegate);
}

void RenderService::RemoveDelegate(IRenderServiceDelegate* delegate) {
    // The pointer is compared and never followed.
    m_kDelegates.erase(std::remove(m_kDelegates.begin(), m_kDelegates.end(), delegate),
                       m_kDelegates.end());
}

template <typename Call>
void RenderService::ForEachDelegate(Call call) {
    // Callbacks may add or remove delegates, which would break a walk over the live list. With A,
    // B and C listed, if A removes B, the check below skips B and still calls C, so a removed
    // delegate may be destroyed at once. One added meanwhile waits for the next notification.
    const std::vector<IRenderServiceDelegate*> delegates = m_kDelegates;
    for (IRenderServiceDelegate* delegate : delegates) {
        if (std::find(m_kDelegates.begin(), m_kDelegates.end(), delegate) == m_kDelegates.end())
            continue;
        call(delegate);
    }
}

void RenderService::NotifyClickAdded(SceneGraphClick* click) {
    ForEachDelegate([this, click](IRenderServiceDelegate* delegate) {
        delegate->OnSceneGraphClickAdded(this, click);
    });
}

void RenderService::NotifyClickRemoved(SceneGraphClick* click) {
    ForEachDelegate([this, click](IRenderServiceDelegate* delegate) {
        delegate->OnSceneGraphClickRemoved(this, click);
    });
}

// Sent by SceneGraphClick::Draw before its sequence runs, so what a delegate changes on the click
// here still counts for the same frame.
void RenderService::NotifyClickPreDraw(SceneGraphClick* click) {
    ForEachDelegate([this, click](IRenderServiceDelegate* delegate) {
        delegate->OnSceneGraphClickPreDraw(this, click);
    });
}

void RenderService::NotifyClickPostDraw(SceneGraphClick* click) {
    ForEachDelegate([this, click](IRenderServiceDelegate* delegate) {
        delegate->OnSceneGraphClickPostDraw(this, click);
    });
}

KyRenderFrame* RenderService::GetMainRenderFrame() const {
    // Null until a context holds the main window's click, even if CreateSceneGraphClick has
    // already made it.
    SceneGraphClick* click = FindSceneGraphClick(m_window);
    return click != nullptr ? click->GetRenderStepSequence() : nullptr;
}

// The lost device and its reset. A reset destroys every default-pool
// resource, so the renderer releases what it made there (per-frame stream
// buffers, on-screen surfaces, render-target and dynamic textures, depth
// surfaces of engine buffers, shaders' device objects), resets the device
// and makes it all again. Index:
//
//   [SECTION] Notifications and the shader list
//   [SECTION] Lost device
//   [SECTION] Recreate       phase 1 (release, once per loss), phase 2 (the
//                            reset, every attempt), phase 3 (re-create)
//   [SECTION] Recreate2      new presentation settings at run time
//
// Device thread only. Between phase 1 and a successful phase 3 the
// stream-list, source-texture and renderer locks are held, so other
// threads never touch renderer data that is half gone; every way out of a
// reset that reached the device releases them.
#include <algorithm>
#include <thread>
#include <vector>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/render/KyDynamicTexture.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "tov/System/PreciseTimer.h"

using namespace gpu;

namespace {

// Set while the device's resources are in place; one per process, as
// there is one device.
bool s_resourcesInPlace = true;
// Renderers between construction and the start of their destruction.
std::vector<const KyDX9Renderer*> s_live;

uint32_t TaskSystemActivity() {
    const KySluicewayManager* manager = KySluicewayManager::Get();
    return manager != nullptr ? manager->GetActiveTaskCount() : 0;
}

KyDX9Renderer::TaskActivityQuery s_taskActivity = &TaskSystemActivity;

template <typename Entry, typename Function>
int32_t FindEntry(const KyDX9Vector<Entry>& entries, Function function) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].function == function) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

bool KyDX9Renderer::GetResourcesInPlace() {
    return s_resourcesInPlace;
}

bool KyDX9Renderer::IsLive(const KyDX9Renderer* renderer) {
    return renderer != nullptr && std::find(s_live.begin(), s_live.end(), renderer) != s_live.end();
}

void KyDX9Renderer::SetTaskActivityQuery(TaskActivityQuery query) {
    s_taskActivity = query != nullptr ? query : &TaskSystemActivity;
}

// =====================================================================
// [SECTION] Notifications and the shader list
// =====================================================================

uint32_t KyDX9Renderer::AddResetNotification(ResetNotification function, void* data) {
    m_kResetNotifications.push_back({function, data});
    return static_cast<uint32_t>(m_kResetNotifications.size() - 1);
}

bool KyDX9Renderer::RemoveResetNotification(ResetNotification function) {
    const int32_t index = FindEntry(m_kResetNotifications, function);
    if (index < 0) return false;
    m_kResetNotifications.erase(m_kResetNotifications.begin() + index);
    return true;
}

uint32_t KyDX9Renderer::AddLostDeviceNotification(LostDeviceNotification function, void* data) {
    m_kLostNotifications.push_back({function, data});
    return static_cast<uint32_t>(m_kLostNotifications.size() - 1);
}

bool KyDX9Renderer::RemoveLostDeviceNotification(LostDeviceNotification function) {
    const int32_t index = FindEntry(m_kLostNotifications, function);
    if (index < 0) return false;
    m_kLostNotifications.erase(m_kLostNotifications.begin() + index);
    return true;
}

int32_t KyDX9Renderer::FindLostDeviceNotification(LostDeviceNotification function) const {
    return FindEntry(m_kLostNotifications, function);
}

void KyDX9Renderer::MarkLive(bool live) {
    if (live)
        s_live.push_back(this);
    else
        std::erase(s_live, this);
}

void KyDX9Renderer::AddShader(KyShader* shader) {
    if (shader != nullptr &&
        std::find(m_kShaders.begin(), m_kShaders.end(), shader) == m_kShaders.end())
        m_kShaders.push_back(shader);
}

void KyDX9Renderer::RemoveShader(KyShader* shader) {
    std::erase(m_kShaders, shader);
}

void KyDX9Renderer::ReleaseAllShaders() {
    // A shader leaving the list may end itself: walk a copy.
    const KyDX9Vector<KyShader*> shaders = m_kShaders;
    m_kShaders.clear();
    for (KyShader* shader : shaders) KyDX9Seams::GetDefaults().ReleaseShader(shader);
}

// =====================================================================
// [SECTION] Lost device
// =====================================================================

bool KyDX9Renderer::LostDeviceRestore() {
    if (!m_spDevice) return false;
    const HRESULT level = m_spDevice->TestCooperativeLevel();
    if (level == D3DERR_DEVICENOTRESET) return Recreate();
    if (level != D3DERR_DEVICELOST) return true;
    if (m_bDeviceLost) return false;
    m_bDeviceLost = true;
    for (const LostEntry& entry : KyDX9Vector<LostEntry>(m_kLostNotifications)) {
        if (!entry.function(entry.data)) {
            Error("KyDX9Renderer::LostDeviceRestore> Lost device notification function failed\n");
            break;
        }
    }
    return false;
}

// =====================================================================
// [SECTION] Recreate
// =====================================================================

bool KyDX9Renderer::Recreate() {
    if (!m_spDevice) return false;
    // Until the reset succeeds the device draws nothing.
    m_bDeviceLost = true;
    // Phase 1, once per loss.
    if (s_resourcesInPlace) {
        // Running stream tasks may be writing the streams whose buffers are
        // about to go: give them a while to finish. Past that the reset goes
        // on (with tasks always in flight it would otherwise never happen);
        // tasks write the streams' local copies, which the reset keeps, and
        // the locks taken below keep them off the renderer's own data.
        const double start = tov::GetCurrentTimeInSec();
        while (s_taskActivity() != 0) {
            if (tov::GetCurrentTimeInSec() - start > kTaskWaitSeconds) {
                Error(
                    "Sluiceway taking longer than two second to complete its set of currently "
                    "active task. Now attempting to restore the D3D device while Sluiceway is "
                    "active\n");
                break;
            }
            std::this_thread::yield();
        }
        s_resourcesInPlace = false;
        m_kResetLock.Lock();
        GetSourceTextureLock().Lock();
        LockRenderer();
        m_bResetLocksHeld = true;
        ReleaseForReset();
        for (const ResetEntry& entry : KyDX9Vector<ResetEntry>(m_kResetNotifications)) {
            if (!entry.function(true, entry.data)) {
                Error(
                    "KyDX9Renderer::Recreate> Reset notification function failed before device "
                    "reset - FAILING\n");
                return false;
            }
        }
    }
    // Phase 2, every attempt.
    m_bDeviceLost = true;
    Message("KyDX9Renderer::Recreate() Trying to Reset Device");
    D3DPRESENT_PARAMETERS parameters = m_kPresent;
    const HRESULT result = m_spDevice->Reset(&parameters);
    if (FAILED(result)) {
        Error("KyDX9Renderer::Recreate() Device Reset FAILED! result=%s cooperativeLevel=%s",
              GetResultName(result), GetResultName(m_spDevice->TestCooperativeLevel()));
        return false;
    }
    Message("KyDX9Renderer::Recreate() Device Reset SUCCESS");
    m_kPresent = parameters;
    // The window layer keeps the style the caller gave the window; a full
    // screen back buffer puts it at the origin with the back buffer's size.
    if (!m_kPresent.Windowed) PlaceWindow();
    ++m_uiResetCount;
    m_bDeviceLost = false;
    s_resourcesInPlace = true;
    // Phase 3.
    const bool restored = RestoreAfterReset();
    ReleaseResetLocks();
    return restored;
}

bool KyDX9Renderer::ReleaseForReset() {
    // 4.
    if (m_spLightManager) m_spLightManager->ReleaseForReset();
    // 5. Targets 1-3, and what the device itself holds of default-pool
    // resources (textures on samplers, bound buffers): a reset fails while
    // any of them lives.
    for (uint32_t index = 1; index < KyDX9BoundTargets::kMaxTargets; ++index) {
        if (KyDX9BoundTargets::GetRenderTarget(index) == nullptr) continue;
        m_spDevice->SetRenderTarget(index, nullptr);
        KyDX9BoundTargets::SetRenderTarget(index, nullptr);
    }
    for (uint32_t sampler = 0; sampler < KyDX9RenderState::kSamplerCount; ++sampler) {
        if (m_spRenderState) m_spRenderState->ForgetTexture(m_spRenderState->GetTexture(sampler));
        m_spDevice->SetTexture(sampler, nullptr);
    }
    for (uint32_t stream = 0; stream < m_kCaps.MaxStreams; ++stream)
        m_spDevice->SetStreamSource(stream, nullptr, 0, 0);
    m_spDevice->SetIndices(nullptr);
    // 6. Per-frame streams (each keeps itself alive until phase 3).
    {
        tov::ScopedLock hold(m_kResetLock);
        for (KyDX9DataStream* stream : m_kPerFrameStreams) stream->ReleaseForReset();
    }
    // 7.
    for (auto& [window, group] : m_kWindowGroups) {
        if (!group) continue;
        if (Ky2DBuffer* buffer = group->GetBuffer(0))
            if (auto* data = dynamic_cast<KyDX92DBufferData*>(buffer->GetRendererData()))
                data->Shutdown();
        if (KyDepthStencilBuffer* depth = group->GetDepthStencilBuffer())
            if (auto* data = dynamic_cast<KyDX92DBufferData*>(depth->GetRendererData()))
                data->Shutdown();
    }
    // 8. Rendered and dynamic textures lose their data; the textures stay.
    m_kResetTextures.clear();
    for (auto* map : {&m_kRenderedTextures, &m_kRenderedCubeMaps, &m_kDynamicTextures})
        for (auto& [texture, data] : *map)
            m_kResetTextures.push_back(KyPointer<KyTexture>(texture));
    for (KyPointer<KyTexture>& texture : m_kResetTextures) {
        if (KyDynamicCast<KyDynamicTexture>(texture.Get()) != nullptr)
            texture->SetRendererData(nullptr);
        else
            ReleaseTextureRendererData(texture);
    }
    m_kRenderedTextures.clear();
    m_kRenderedCubeMaps.clear();
    m_kDynamicTextures.clear();
    // 9.
    KyDX9AdditionalDepthStencilBufferData::ShutdownAll();
    // 10.
    for (KyShader* shader : KyDX9Vector<KyShader*>(m_kShaders))
        KyDX9Seams::GetDefaults().ShaderDeviceLost(shader);
    KyDX9Direct3D::FlushReleases();
    return true;
}

bool KyDX9Renderer::RestoreAfterReset() {
    IDirect3DDevice9* device = m_spDevice.Get();
    // 1.
    for (auto& [window, group] : m_kWindowGroups) {
        if (!group) continue;
        if (Ky2DBuffer* buffer = group->GetBuffer(0))
            if (auto* data = dynamic_cast<KyDX92DBufferData*>(buffer->GetRendererData()))
                data->Recreate(device);
        if (KyDepthStencilBuffer* depth = group->GetDepthStencilBuffer())
            if (auto* data = dynamic_cast<KyDX92DBufferData*>(depth->GetRendererData()))
                data->Recreate(device);
    }
    // 2. The device was reset and draws again whatever this answers, so it
    // does not stop the steps below: everyone who released resources
    // before the reset must hear that it is over. A failure is still said.
    if (!InitializeRendererFromDevice())
        Error("KyDX9Renderer::Recreate> InitializeRendererFromDevice failed after device reset\n");
    // 3.
    if (m_spLightManager) m_spLightManager->ResetState();
    // 4. Rendered textures come back empty, dynamic ones without contents.
    for (KyPointer<KyTexture>& texture : m_kResetTextures) {
        if (KyDynamicCast<KyRenderedCubeMap>(texture.Get()) != nullptr)
            CreateRenderedCubeMapRendererData(texture);
        else if (KyDynamicCast<KyRenderedTexture>(texture.Get()) != nullptr)
            CreateRenderedTextureRendererData(texture, 0);
        else if (KyDynamicCast<KyDynamicTexture>(texture.Get()) != nullptr)
            CreateDynamicTextureRendererData(texture);
    }
    m_kResetTextures.clear();
    // 5.
    KyDX9AdditionalDepthStencilBufferData::RecreateAll(device);
    // 6. Each stream drops the reference it took in phase 1 (and may go).
    KyDX9Vector<KyDX9DataStream*> streams;
    {
        tov::ScopedLock hold(m_kResetLock);
        streams = m_kPerFrameStreams;
    }
    for (KyDX9DataStream* stream : streams) stream->RecreateAfterReset();
    // 7.
    for (KyShader* shader : KyDX9Vector<KyShader*>(m_kShaders))
        KyDX9Seams::GetDefaults().ShaderDeviceReset(shader);
    // 8.
    for (const ResetEntry& entry : KyDX9Vector<ResetEntry>(m_kResetNotifications)) {
        if (!entry.function(false, entry.data)) {
            Error(
                "KyDX9Renderer::Recreate> Reset notification function failed after device reset - "
                "FAILING\n");
            return false;
        }
    }
    // 9.
    KyDX9Seams::GetNeighbours().RecreateMarkedShadowMaps();
    return true;
}

void KyDX9Renderer::ReleaseResetLocks() {
    if (!m_bResetLocksHeld) return;
    m_bResetLocksHeld = false;
    UnlockRenderer();
    GetSourceTextureLock().Unlock();
    m_kResetLock.Unlock();
}

// =====================================================================
// [SECTION] Recreate2
// =====================================================================

uint32_t KyDX9Renderer::Recreate2(uint32_t width, uint32_t height, uint32_t flags,
                                  win32::WindowHandle window, uint32_t frameBufferFormat,
                                  uint32_t depthStencilFormat, uint32_t presentationInterval,
                                  uint32_t swapEffect, uint32_t multisample,
                                  uint32_t backBufferCount, uint32_t refreshRate) {
    // 1.
    const D3DPRESENT_PARAMETERS saved = m_kPresent;
    const KyDX9CreationParameters savedSettings = m_kSettings;
    // 2. The presentation parameters come from the creation settings.
    KyDX9CreationParameters wanted = m_kSettings;
    wanted.m_uiWidth = width;
    wanted.m_uiHeight = height;
    wanted.m_uiFlags = flags;
    if (window != win32::kNoWindow) wanted.m_hDeviceWindow = window;
    wanted.m_uiFrameBufferFormat = frameBufferFormat;
    wanted.m_uiDepthStencilFormat = depthStencilFormat;
    wanted.m_uiPresentationInterval = presentationInterval;
    wanted.m_uiSwapEffect = swapEffect;
    wanted.m_uiMultisample = multisample;
    wanted.m_uiBackBufferCount = backBufferCount;
    wanted.m_uiRefreshRate = refreshRate;
    m_kSettings = wanted;
    D3DPRESENT_PARAMETERS parameters;
    if (!InitializePresentParams(wanted.m_hDeviceWindow, width, height, parameters)) {
        m_kSettings = savedSettings;
        m_kPresent = saved;
        Error("KyDX9Renderer::Recreate2> InitializePresentParams FAILED ");
        return kRecreateFailed;
    }
    // 3.
    if (window != win32::kNoWindow) parameters.hDeviceWindow = static_cast<HWND>(window);
    m_kPresent = parameters;
    // 4.
    if (Recreate()) return kRecreateApplied;
    // 5.
    Error(
        "KyDX9Renderer::Recreate2> Could not reset device to desired parameters - trying to "
        "recover original "
        "values\n");
    m_kSettings = savedSettings;
    m_kPresent = saved;
    if (Recreate()) return kRecreateRestored;
    Error("KyDX9Renderer::Recreate2> Could not recover original presentation parameters\n");
    return kRecreateFailed;
}

// The session's display device over the Direct3D 9 renderer.
#include "Application/Win32/session/commands/SessionDisplayDevice.h"

#include <cstring>

#include "Application/Win32/session/music/MusicService.h"
#include "engine/dx9/device/KyDX9AdapterList.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/render/KyRendererSettings.h"
#include "platform/window/WindowPlacement.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/VisualQuality.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Files/FilePath.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr uint32_t kNoMove = 0x0002;  // SWP_NOMOVE
constexpr uint32_t kNoSize = 0x0001;  // SWP_NOSIZE
// HWND_NOTOPMOST.
constexpr win32::WindowHandle kNotTopmost = static_cast<win32::WindowHandle>(0xFFFFFFFEu);

// Gives null when the current renderer is not the Direct3D 9 one, so callers test the result
// before use.
KyDX9Renderer* Renderer() { return KyDynamicCast<KyDX9Renderer>(KyRenderer::GetRenderer()); }

tov::Win32PlatformService* Platform() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<tov::Win32PlatformService>() : nullptr;
}

// Appends the settings file name straight to the directory, which must therefore end in a
// separator. The strict comparison leaves room for the terminator: with size 260, lengths adding
// up to 259 fit and 260 is refused. strcat returns `path`, so its test holds and merely keeps the
// append in the chain. After false, don't use the buffer.
bool IniPath(char* path, size_t size) {
    const char* name = RenderService::kSettingsFileName;
    return tov::FilePath::GetExecutableDirectory(path, static_cast<uint32_t>(size)) &&
           std::strlen(path) + std::strlen(name) < size && std::strcat(path, name) != nullptr;
}

// Holds no state: methods fetch the renderer or the platform service at the time of the call, so
// nothing goes stale when either is replaced. Without them the getters give false, 0 or no modes,
// and the setters do nothing.
class SessionDisplayDevice final : public ITQDisplayDevice {
public:
    bool GetPresentation(TQDisplayPresentation& out) override {
        const KyDX9Renderer* renderer = Renderer();
        if (renderer == nullptr) return false;
        const KyDX9CreationParameters& current = renderer->GetCreationParameters();
        out.width = current.m_uiWidth;
        out.height = current.m_uiHeight;
        out.flags = current.m_uiFlags;
        out.multisample = current.m_uiMultisample;
        return true;
    }
    uint32_t Recreate(const TQDisplayPresentation& settings) override {
        KyDX9Renderer* renderer = Renderer();
        if (renderer == nullptr) return KyDX9Renderer::kRecreateFailed;
        // A copy of the running device's parameters. Window, formats, presentation interval, swap
        // effect, buffer count and refresh rate are handed back unchanged; size, flags and
        // multisample come from the settings.
        const KyDX9CreationParameters current = renderer->GetCreationParameters();
        return renderer->Recreate2(settings.width, settings.height, settings.flags,
                                   current.m_hDeviceWindow, current.m_uiFrameBufferFormat,
                                   current.m_uiDepthStencilFormat, current.m_uiPresentationInterval,
                                   current.m_uiSwapEffect, settings.multisample,
                                   current.m_uiBackBufferCount, current.m_uiRefreshRate);
    }
    // The sizes of the renderer's adapter in its display format (every
    // format's when it has none listed); the current size when no adapter
    // is known. The display settings sort, merge and filter them.
    void GetModes(std::vector<std::pair<uint32_t, uint32_t>>& out) override {
        const KyDX9Renderer* renderer = Renderer();
        const KyDX9AdapterList* adapters = KyDX9Direct3D::GetAdapterList();
        const KyDX9AdapterDesc* adapter =
            adapters != nullptr ? adapters->GetAdapter(renderer != nullptr ? renderer->GetAdapter() : 0)
                                : nullptr;
        // Modes are appended to what the caller already has, so the fallbacks compare against this
        // count. If `out` came in with 3 entries and still has 3, nothing was found; testing for
        // empty would miss that.
        const size_t before = out.size();
        if (adapter != nullptr) {
            const gpu::D3DFORMAT format =
                renderer != nullptr ? renderer->GetAdapterFormat() : gpu::D3DFMT_UNKNOWN;
            for (const KyDX9ModeDesc& mode : adapter->m_kModes)
                if (mode.m_eFormat == format) out.emplace_back(mode.m_uiWidth, mode.m_uiHeight);
            // Taking modes of every format can add a size more than once, for example 1920x1080 in
            // two formats; the caller merges them.
            if (out.size() == before) {
                for (const KyDX9ModeDesc& mode : adapter->m_kModes)
                    out.emplace_back(mode.m_uiWidth, mode.m_uiHeight);
            }
        }
        TQDisplayPresentation current;
        // Reached with nothing added when there is no adapter or its mode list is empty. Without a
        // renderer GetPresentation fails and `out` stays as it came.
        if (out.size() == before && GetPresentation(current))
            out.emplace_back(current.width, current.height);
    }
    void SetMipmapSkipLevel(uint16_t levels) override {
        if (KyRenderer* renderer = KyRenderer::GetRenderer()) renderer->SetMipmapSkipLevel(levels);
    }
    uint32_t GetQualityLevel() override {
        const KyDX9Renderer* renderer = Renderer();
        return renderer != nullptr ? renderer->GetQualitySetting() : 0;
    }
    void SetQualityLevel(uint32_t level) override {
        if (KyDX9Renderer* renderer = Renderer()) renderer->SetQualitySetting(level);
    }
    void SetHighQualityFeatures(bool on) override { visual_quality::SetPresentationSwitches(on); }
    // The two flags make the call ignore the zero position and size, so the window keeps its place
    // and only leaves the topmost group.
    void MakeWindowNotTopmost() override {
        const tov::Win32PlatformService* platform = Platform();
        if (platform != nullptr)
            win32::SetWindowPos(platform->GetWindow(), kNotTopmost, 0, 0, 0, 0, kNoMove | kNoSize);
    }
    // Records the position and size in the platform service; the window itself isn't moved by a
    // call here.
    void SetPendingWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) override {
        tov::Win32PlatformService* platform = Platform();
        if (platform == nullptr) return;
        platform->SetX(x);
        platform->SetY(y);
        platform->SetWidth(static_cast<int32_t>(width));
        platform->SetHeight(static_cast<int32_t>(height));
    }
    void SaveDefault(int32_t which, const TQDisplayPresentation& settings, uint32_t quality) override {
        char path[260];
        if (!IniPath(path, sizeof(path))) return;
        KyRendererSettings record;
        // The file is read first because SaveToIni writes the whole record: `which` 0 replaces the
        // fullscreen choice, 1 the size and 2 the quality, and the other fields go back as they
        // were loaded. With `which` 1 and 1280 by 720, the stored quality stays.
        record.LoadFromIni(path);
        if (which == 0) record.fullscreen = (settings.flags & TQDisplayPresentation::kFullscreenFlag) != 0;
        if (which == 1) {
            record.screenWidth = settings.width;
            record.screenHeight = settings.height;
        }
        if (which == 2) record.visualQuality = quality;
        record.SaveToIni(path);
    }
    void ResetDefaults() override {
        char path[260];
        if (!IniPath(path, sizeof(path))) return;
        KyRendererSettings record;
        // The file is loaded before the configuration, so the configuration wins where both set a
        // field. Without a configuration service the record is written back as read.
        record.LoadFromIni(path);
        tov::ServiceManager* services = TQMusicService::GetServiceManager();
        if (auto* config = services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>()
                                               : nullptr) {
            record.LoadFromConfig(config);
        }
        record.SaveToIni(path);
    }
};

}  // namespace

ITQDisplayDevice& TQGetSessionDisplayDevice() {
    // Built on the first call and kept until the program ends, so the reference can be held.
    static SessionDisplayDevice device;
    return device;
}

// The Direct3D 9 renderer made from renderer settings.
#include "engine/dx9/renderer/KyDX9RendererSetup.h"

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "tov/System/StaticDataManager.h"

namespace {

// Null while the library is stopped. Init fills it, and Shutdown deletes the object and sets it
// back to null, so a later Init can make a new one.
KyDX9RendererSetup* s_setup = nullptr;

uint32_t s_registrations = 0;
const tov::LibraryRegistration s_library(s_registrations, "KyDX9RendererSetup",
                                         &KyDX9RendererSetup::Init, &KyDX9RendererSetup::Shutdown,
                                         nullptr, nullptr, "KyDX9Renderer");

}  // namespace

// The switches are independent and their bits add up: fullscreen and stencil alone give 0x04 |
// 0x08 = 0x0C.
uint32_t KyDX9RendererSetup::ChooseFlags(const KyRendererSettings& settings) {
    uint32_t flags = 0;
    if (settings.fullscreen) flags |= KyDX9Renderer::kFlagFullscreen;
    if (settings.stencil) flags |= KyDX9Renderer::kFlagStencil;
    if (settings.use16Bit) flags |= KyDX9Renderer::kFlag16BitFrameBuffer;
    if (settings.multiThread) flags |= KyDX9Renderer::kFlagMultithreaded;
    return flags;
}

// The switches have a fixed precedence: nvPerfHud wins over refRast, which wins over pureDevice.
// With refRast and pureDevice both on and vertexProcessing 2, the kind is 6 and pureDevice is
// ignored.
void KyDX9RendererSetup::ChooseDevice(const KyRendererSettings& settings, uint32_t& adapter,
                                      uint32_t& deviceKind) {
    adapter = settings.adapter;
    if (settings.nvPerfHud) {
        // This is the one branch that overrides the adapter chosen in the settings; it also
        // ignores vertexProcessing.
        adapter = settings.perfHudAdapter;
        deviceKind = 4;
    } else if (settings.refRast) {
        deviceKind = settings.vertexProcessing == 1 ? 5 : settings.vertexProcessing == 2 ? 6 : 4;
    } else if (settings.pureDevice) {
        deviceKind = 0;
    } else {
        // A vertexProcessing value other than 2 or 3 falls back to kind 1.
        deviceKind = settings.vertexProcessing == 2 ? 2 : settings.vertexProcessing == 3 ? 3 : 1;
    }
}

KyPointer<KyRenderer> KyDX9RendererSetup::CreateRenderer(const KyRendererSettings& settings,
                                                         win32::WindowHandle deviceWindow,
                                                         win32::WindowHandle focusWindow) {
    uint32_t adapter = 0, deviceKind = 0;
    ChooseDevice(settings, adapter, deviceKind);
    KyPointer<KyRenderer> renderer = KyDX9Renderer::Create(
        settings.screenWidth, settings.screenHeight, ChooseFlags(settings), deviceWindow,
        focusWindow, adapter, deviceKind, settings.renderTargetFormat, settings.depthStencilFormat,
        settings.vsync ? 1 : 0, 0, settings.multisample, 1, 0);
    return renderer;
}

void KyDX9RendererSetup::Init() {
    // A repeated Init keeps the existing instance.
    if (s_setup == nullptr) s_setup = new KyDX9RendererSetup();
}

void KyDX9RendererSetup::Shutdown() {
    // Deleting null does nothing, so Shutdown without a prior Init has no effect.
    delete s_setup;
    s_setup = nullptr;
}

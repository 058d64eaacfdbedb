// The input system's access to the program's Direct3D 9 renderer.
#include "runtime/tiv/render/RendererInputAccess.h"

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/input/di8/KyDI8InputSystem.h"

namespace renderer_input_access {
namespace {

class Access final : public KyInputRendererAccess {
public:
    bool GetFullScreenSize(uint32_t& width, uint32_t& height) override {
        if (renderer == nullptr) return false;
        const gpu::D3DPRESENT_PARAMETERS& present = renderer->GetPresentParameters();
        if (present.Windowed) return false;
        width = present.BackBufferWidth;
        height = present.BackBufferHeight;
        return true;
    }
    // The dialog asks for a size and full screen (4) or windowed (0); every
    // other setting of the device stays as it was made.
    bool Recreate2(uint32_t width, uint32_t height, uint32_t flags) override {
        if (renderer == nullptr) return false;
        const KyDX9CreationParameters& s = renderer->GetCreationParameters();
        const uint32_t kept = (s.m_uiFlags & ~KyDX9Renderer::kFlagFullscreen) |
                              (flags & KyDX9Renderer::kFlagFullscreen);
        return renderer->Recreate2(width, height, kept, win32::kNoWindow, s.m_uiFrameBufferFormat,
                                   s.m_uiDepthStencilFormat, s.m_uiPresentationInterval,
                                   s.m_uiSwapEffect, s.m_uiMultisample, s.m_uiBackBufferCount,
                                   s.m_uiRefreshRate) != KyDX9Renderer::kRecreateFailed;
    }
    KyDX9Renderer* renderer = nullptr;
};

// One renderer at a time, as there is one device.
Access s_access;

}  // namespace

void Install(KyDX9Renderer* renderer) {
    s_access.renderer = renderer;
    KyDI8InputSystem::SetRendererAccess(renderer != nullptr ? &s_access : nullptr);
}

void Remove(const KyDX9Renderer* renderer) {
    if (renderer == nullptr || s_access.renderer != renderer) return;
    s_access.renderer = nullptr;
    KyDI8InputSystem::SetRendererAccess(nullptr);
}

}  // namespace renderer_input_access

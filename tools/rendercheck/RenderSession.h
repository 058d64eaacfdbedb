// What fv_rendercheck and fv_kyf render share: the engine's libraries with
// the Direct3D 9 one started, reports on standard error, an optional window
// on the screen, and the renderer made on the GL device for it (headless
// without a window). Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "platform/window/WindowTypes.h"

namespace win32 {
class SdlDesktop;
}

namespace rendercheck {

class RenderSession {
public:
    // Starts the libraries unless the program's start-up did
    // (`startLibraries` false); with `window` opens one of the size (or says
    // on standard error why it draws headless).
    RenderSession(const char* title, uint32_t width, uint32_t height, bool window, bool startLibraries = true);
    // The renderer goes, then the window and the libraries.
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Null (with the reason on standard error) when no renderer can be made.
    KyDX9Renderer* CreateRenderer();
    KyDX9Renderer* GetRenderer() const { return m_spRenderer; }
    bool HasWindow() const { return m_hWindow != win32::kNoWindow; }
    // Pumps the window's messages for the seconds given or until it closes.
    void Show(double seconds);

private:
    uint32_t m_uiWidth;
    uint32_t m_uiHeight;
    bool m_bOwnLibraries;
    std::unique_ptr<win32::SdlDesktop> m_pkDesktop;
    win32::WindowHandle m_hWindow = win32::kNoWindow;
    KyPointer<KyDX9Renderer> m_spRenderer;
};

}  // namespace rendercheck

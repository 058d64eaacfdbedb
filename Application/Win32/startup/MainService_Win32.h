// The application on the desktop: the base's services, then the platform
// service with the game window and its window procedure.
#pragma once

#include <memory>

#include "Application/Win32/startup/MainService.h"

class SongKeys;
class TQSessionPadPolicy;

namespace win32 {
class SdlDesktop;
}

class MainService_Win32 : public MainService {
    TOV_DECLARE_CLASS(MainService_Win32, 0x01000601)
public:
    static constexpr uint32_t kIconResource = 109;

    MainService_Win32();
    ~MainService_Win32() override;

    bool Init(win32::ModuleHandle instance, win32::ModuleHandle previousInstance,
              int32_t argumentCount, const char* const* arguments) override;
    // After the base's: the screen's windows go once the renderer drew its
    // last frame into them.
    void Shutdown() override;
    // Stepped every frame; it has nothing to do there.
    int32_t OnTick() override;
    const char* GetDisplayName() const override { return "MainService_Win32"; }
    // "urn:D3D10" when "Renderer.Win32.UseD3D10Renderer" reads true, else
    // "urn:DX9" (also whenever the configuration cannot be read).
    tov::utf8string GetRendererTag() const override;
    // The local time as "yyyy/mm/dd hh:mm:ss.mmm", cut to the buffer; answers
    // the characters written.
    static uint32_t FormatTimeStamp(char* buffer, uint32_t size);

    // The game window's procedure (main thread).
    static win32::LResult WindowProc(win32::WindowHandle window, uint32_t message,
                                     win32::WParam wParam, win32::LParam lParam);

private:
    // False when the input source named by the settings cannot be read.
    bool RegisterInputService();
    // With "Headless.Renderer=gl-window" and a display, the game window is a
    // window on the screen (made before the platform service makes it).
    void OpenScreen();

    std::unique_ptr<win32::SdlDesktop> m_desktop;
    std::unique_ptr<SongKeys> m_songKeys;  // observes the input service
    // The pads the movies hear; kept until the program ends, as the input
    // routers keep it.
    std::unique_ptr<TQSessionPadPolicy> m_padPolicy;
};

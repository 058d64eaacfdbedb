// The screen desktop over SDL2. Installed on the thread that owns the screen,
// it gives each top-level window that thread makes an SDL window (ready for
// OpenGL, so a GL device can draw into it) and turns SDL's window and key
// events into the window layer's messages:
//
//   closing the window         WM_CLOSE posted (DefWindowProcA destroys it)
//   the window destroyed from  WM_CLOSE posted, once; nothing is drawn into it
//     outside (X11)              again (its drawable's errors are let pass)
//   a new client size          WM_SIZE posted, GetClientRect follows
//   focus gained or lost       WM_ACTIVATEAPP sent to every window
//   a key down, up or repeated WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / UP
//                                with Alt held) with the virtual key; the
//                                layer's keyboard state follows the keys
//   text typed                 WM_CHAR per character (the layout's, so
//                                TranslateMessage makes none of its own)
//   the pointer moved          WM_SETCURSOR, then WM_MOUSEMOVE
//   a button down or up        WM_LBUTTONDOWN ... WM_MBUTTONUP
//
// The other way, the layer's ShowCursor and SetCursor (the arrow, the hand)
// show, hide and change the pointer over the screen's windows.
//
// SDL's queue is emptied at each pump: other listeners (the input layer)
// hear SDL's events through event watches as they arrive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/window/NativeDesktop.h"

struct SDL_Window;
struct SDL_Cursor;

namespace win32 {

// SDL unloads EGL and Mesa's driver when its video ends, before the leak
// checker runs at exit; unmapped, the driver's globals no longer hold the
// records they point to (a window surface's, the shader compiler's), and
// Mesa's GL dispatch leaves thread-local entries behind. Keeps the driver's
// modules loaded now (call it again once more of the driver was loaded) until
// the process ends: what they hold stays held, as in a program that never
// unloads them.
void KeepGlDriverModulesLoaded();

class SdlDesktop final : public NativeDesktop {
public:
    // Starts SDL's video and installs the desktop for the calling thread.
    // Null with `error` saying why: no display, SDL's video would not start,
    // or a desktop is installed already.
    static std::unique_ptr<SdlDesktop> Open(std::string* error);
    ~SdlDesktop() override;
    SdlDesktop(const SdlDesktop&) = delete;
    SdlDesktop& operator=(const SdlDesktop&) = delete;

    void* Create(WindowHandle window, const char* title, int32_t clientWidth, int32_t clientHeight,
                 uint32_t style) override;
    void Destroy(void* native) override;
    void Show(void* native, bool visible) override;
    void Resize(void* native, int32_t clientWidth, int32_t clientHeight) override;
    void SetTitle(void* native, const char* title) override;
    void Pump() override;
    void ShowCursor(bool shown) override;
    void SetCursor(uint32_t systemCursor) override;

    // The screen window was taken away from the program (the display
    // destroyed it): marked lost, so that a GL context stops drawing into it
    // (IsLost), and reported to its owner as a close, once.
    void WindowLost(SDL_Window* window);
    static bool IsLost(SDL_Window* window);

    // The virtual key of an SDL key code; 0 for keys the layer has no name for.
    static uint32_t VirtualKeyOf(int32_t sdlKey);

private:
    SdlDesktop() = default;

    // SDL's window ids to the layer's windows.
    std::map<uint32_t, WindowHandle> m_windows;
    // The display's window ids of ours (X11), to SDL's window ids.
    std::map<unsigned long, uint32_t> m_displayWindows;
    // The system cursors made so far, by the layer's cursor id.
    std::map<uint32_t, SDL_Cursor*> m_cursors;
};

}  // namespace win32

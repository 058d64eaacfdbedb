// A desktop that puts the program's windows on a screen, beside the headless
// one. The window layer itself draws nothing and links no windowing library:
// a desktop (the SDL2 one in platform/sdl/) is installed on the thread that
// owns the screen, and from then on the top-level windows that thread makes
// get a window on the screen too. Windows of other threads, and windows made
// before, stay headless.
//
// What the person at the screen does comes back as messages: the desktop's
// Pump runs inside that thread's queue queries (PeekMessageA, GetMessageA)
// and calls the Desktop* functions below.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

class NativeDesktop {
public:
    virtual ~NativeDesktop() = default;
    // The screen's window of a new top-level window, hidden, with the given
    // client size; null leaves the window headless.
    virtual void* Create(WindowHandle window, const char* title, int32_t clientWidth,
                         int32_t clientHeight, uint32_t style) = 0;
    virtual void Destroy(void* native) = 0;
    virtual void Show(void* native, bool visible) = 0;
    virtual void Resize(void* native, int32_t clientWidth, int32_t clientHeight) = 0;
    virtual void SetTitle(void* native, const char* title) = 0;
    // Turns what happened on the screen into messages.
    virtual void Pump() = 0;
};

// Installs the desktop for the calling thread; null takes it away again,
// after the screen's windows it made are destroyed (their headless windows
// live on). The caller keeps the desktop alive while it is installed. False
// when another thread's desktop is installed.
bool SetNativeDesktop(NativeDesktop* desktop);
bool HasNativeDesktop();
// The screen's window of a window (what the desktop's Create answered); null
// for a headless window or an unknown one.
void* GetNativeWindow(WindowHandle window);

// What a desktop's Pump reports. Each answers false for an unknown window.
// The user closed the window: WM_CLOSE is posted to it. A screen window
// destroyed from outside the program is reported the same way (its desktop
// stops drawing into it first): either way the person at the screen is done.
bool DesktopClose(WindowHandle window);
// A key went down or up over the window: WM_KEYDOWN or WM_KEYUP (wParam = the
// virtual key) joins its owner's input.
bool DesktopKey(WindowHandle window, uint32_t virtualKey, bool down);
// The window's client area took a new size: the window's rectangle follows
// and WM_SIZE (lParam = width | height << 16) is posted.
bool DesktopResized(WindowHandle window, int32_t clientWidth, int32_t clientHeight);

}  // namespace win32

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
    // The cursor over the screen's windows: shown or hidden, and the system
    // cursor of that id (IDC_ARROW, IDC_HAND). Called on the desktop's
    // thread when the window layer's cursor changes; a desktop without a
    // pointer ignores them.
    virtual void ShowCursor(bool shown) { (void)shown; }
    virtual void SetCursor(uint32_t systemCursor) { (void)systemCursor; }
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
// A key went down or up over the window: the keyboard state follows (a
// left or right Shift, Control or Alt, 0xA0-0xA5, holds its family too), and
// WM_KEYDOWN or WM_KEYUP (wParam = the virtual key, the family's for the
// sided keys; lParam = repeat count 1, `scanCode` in bits 16-23, bit 30 on a
// repeat or a release, bit 31 on a release) joins its owner's input. While
// Alt is held without Control, and for F10, the messages are WM_SYSKEYDOWN and
// WM_SYSKEYUP with bit 29 set, as a desktop sends keys meant for the window
// frame.
bool DesktopKey(WindowHandle window, uint32_t virtualKey, bool down, bool repeat = false,
                uint32_t scanCode = 0);
// Text typed into the window (after the keyboard layout, dead keys and input
// methods): one WM_CHAR per character, wParam its code point, joins its
// owner's input. A screen window's text comes this way only: TranslateMessage
// makes no characters of its keys. False for an unknown window or a code
// point past U+10FFFF.
bool DesktopText(WindowHandle window, uint32_t codePoint);
// The pointer moved over the window's client area to (x, y), which may lie
// outside it while a button holds the pointer: WM_SETCURSOR (wParam the
// window, lParam HTCLIENT | WM_MOUSEMOVE << 16) then WM_MOUSEMOVE (wParam
// the MK_ bits of the buttons, Shift and Control held, lParam x and y as
// signed 16-bit words) join the owner's input. A move that finds the last
// move of the window still waiting replaces its position, so a burst of
// motion costs one message.
bool DesktopMouseMove(WindowHandle window, int32_t x, int32_t y);
// A pointer button (VK_LBUTTON, VK_RBUTTON or VK_MBUTTON) went down or up at
// (x, y): the keyboard state follows and WM_LBUTTONDOWN ... WM_MBUTTONUP
// (wParam the MK_ bits after the change, lParam as for a move) joins the
// owner's input. False for another key or an unknown window.
bool DesktopMouseButton(WindowHandle window, uint32_t button, bool down, int32_t x, int32_t y);
// The window's client area took a new size: the window's rectangle follows
// and WM_SIZE (lParam = width | height << 16) is posted.
bool DesktopResized(WindowHandle window, int32_t clientWidth, int32_t clientHeight);

}  // namespace win32

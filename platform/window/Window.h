// Windows: creation, destruction, placement, visibility and the default
// procedure. A window belongs to the thread that created it; only that thread
// may destroy it or have messages dispatched to it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/WindowTypes.h"

namespace win32 {

// Frame metrics of the headless desktop.
inline constexpr int32_t kBorderWidth = 1;       // WS_BORDER alone
inline constexpr int32_t kFixedFrameWidth = 3;   // WS_DLGFRAME, so every captioned window
inline constexpr int32_t kSizingFrameWidth = 8;  // WS_THICKFRAME
inline constexpr int32_t kCaptionHeight = 23;
inline constexpr int32_t kMenuHeight = 20;

// Sends WM_CREATE (lParam = createParameter) to the class's procedure before
// it answers; an answer of -1 undoes the creation. Null when the module has no
// such class or the procedure refused. The window is created hidden.
WindowHandle CreateWindowExA(uint32_t extendedStyle, const char* className, const char* title,
                             uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                             WindowHandle parent, uintptr_t menu, ModuleHandle instance,
                             void* createParameter);
// Sends WM_DESTROY, then forgets the window and drops the messages queued for
// it. False for an unknown window, one of another thread, or one already
// being destroyed.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// SW_HIDE hides, every other command shows; answers whether it was visible.
bool ShowWindow(WindowHandle window, int32_t showCommand);
// Nothing to paint headless: counted, so callers can be checked.
bool UpdateWindow(WindowHandle window);
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint);
// The window's title (its caption on the screen, when it has one there).
bool SetWindowTextA(WindowHandle window, const char* text);

// Enlarges a client rectangle to the window rectangle of a window of that
// style; false for a null rectangle.
bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu);
// Screen rectangle of the whole window.
bool GetWindowRect(WindowHandle window, Rect* out);
// The client area, at (0, 0).
bool GetClientRect(WindowHandle window, Rect* out);

// What a test or a tool may want to know about a window.
struct WindowState {
    std::string className;
    std::string title;
    uint32_t style = 0;
    uint32_t extendedStyle = 0;
    bool visible = false;
    int32_t lastShowCommand = -1;  // -1: never shown
    uint32_t updateCount = 0;
    uint32_t moveCount = 0;
};
bool GetWindowState(WindowHandle window, WindowState* out);

// WM_CLOSE destroys the window; every other message answers 0.
LResult DefWindowProcA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// The last message the calling thread handed DefWindowProcA (a message of 0
// when none since the last reset): the headless desktop's record of what
// the default procedure saw, for tests.
Message GetLastDefaultMessage();
void ResetLastDefaultMessage();

}  // namespace win32

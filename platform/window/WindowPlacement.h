// Window information and placement with Win32's GetWindowInfo and
// SetWindowPos, over the window layer's rectangles and states. Any thread
// may ask; placement follows MoveWindow's rules.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

namespace win32 {

inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;

// Win32's WINDOWINFO, 60 bytes; the caller sets cbSize to kWindowInfoSize.
struct WindowInfo {
    uint32_t cbSize = 0;
    Rect rcWindow;
    Rect rcClient;  // in screen coordinates
    uint32_t dwStyle = 0;
    uint32_t dwExStyle = 0;
    uint32_t dwWindowStatus = 0;  // 1 while active; always 0 here
    uint32_t cxWindowBorders = 0;
    uint32_t cyWindowBorders = 0;
    uint16_t atomWindowType = 0;
    uint16_t wCreatorVersion = 0x0400;
};
inline constexpr uint32_t kWindowInfoSize = 60;
static_assert(sizeof(WindowInfo) == kWindowInfoSize, "WINDOWINFO is 60 bytes");

// False for an unknown window, a null structure or a wrong cbSize.
bool GetWindowInfo(WindowHandle window, WindowInfo* info);
// Moves and sizes the window (the z order and insert-after window do not
// exist headless); SWP_NOMOVE keeps the position, SWP_NOSIZE the size.
// False for an unknown window.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags);

}  // namespace win32

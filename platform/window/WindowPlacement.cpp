// GetWindowInfo and SetWindowPos on the window layer's own calls.
#include "platform/window/WindowPlacement.h"

#include "platform/window/Window.h"

namespace win32 {

// Answers a window's geometry and moves it by combining the window layer's own calls, keeping no
// state here. GetWindowInfo frames the client rectangle at (0, 0), so the frame's negative left
// and top give the client's offset: with framed.left -8 and framed.top -31, a window at (100, 50)
// has its client at (108, 81). SetWindowPos reads the current rectangle first and fills in
// whatever the flags keep.
bool GetWindowInfo(WindowHandle window, WindowInfo* info) {
    if (info == nullptr || info->cbSize != kWindowInfoSize) return false;
    WindowState state;
    Rect outer, client;
    if (!GetWindowState(window, &state) || !GetWindowRect(window, &outer) ||
        !GetClientRect(window, &client)) {
        return false;
    }
    // The client area sits where AdjustWindowRect's frame leaves it.
    Rect framed = client;
    AdjustWindowRect(&framed, state.style, false);
    info->rcWindow = outer;
    info->rcClient = Rect{outer.left - framed.left, outer.top - framed.top, 0, 0};
    info->rcClient.right = info->rcClient.left + client.Width();
    info->rcClient.bottom = info->rcClient.top + client.Height();
    info->dwStyle = state.style;
    info->dwExStyle = state.extendedStyle;
    info->dwWindowStatus = 0;
    info->cxWindowBorders = static_cast<uint32_t>(-framed.left);
    // Taken from the bottom edge, because the top also includes the caption.
    info->cyWindowBorders = static_cast<uint32_t>(framed.bottom - client.bottom);
    return true;
}

bool SetWindowPos(WindowHandle window, WindowHandle /*insertAfter*/, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags) {
    Rect outer;
    if (!GetWindowRect(window, &outer)) return false;
    if ((flags & SWP_NOMOVE) != 0) {
        x = outer.left;
        y = outer.top;
    }
    if ((flags & SWP_NOSIZE) != 0) {
        width = outer.Width();
        height = outer.Height();
    }
    return MoveWindow(window, x, y, width, height, true);
}

}  // namespace win32

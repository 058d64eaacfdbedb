// Handles, records and numbers of the headless window and message layer: the
// part of the desktop's interface that the program's window code speaks.
#pragma once

#include <cstdint>

namespace win32 {

// Window handles are never reused, so a stale one fails every call instead of
// reaching a newer window. 0 is no window.
enum class WindowHandle : uint32_t {};
inline constexpr WindowHandle kNoWindow{};

// The module whose classes and resources a call means; 0 is the system.
enum class ModuleHandle : uintptr_t {};
inline constexpr ModuleHandle kSystemModule{};

using Atom = uint16_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

using WindowProcedure = LResult (*)(WindowHandle window, uint32_t message, WParam wParam,
                                    LParam lParam);

// A headless desktop draws nothing, so an icon or a cursor is only the name of
// its resource. A null handle has resource id 0.
struct ResourceHandle {
    ModuleHandle module = kSystemModule;
    uint32_t resourceId = 0;

    bool IsNull() const { return resourceId == 0; }
    friend bool operator==(const ResourceHandle&, const ResourceHandle&) = default;
};
using IconHandle = ResourceHandle;
using CursorHandle = ResourceHandle;

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A message as the queue hands it out; thread messages have no window.
struct Message {
    WindowHandle window = kNoWindow;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// Message numbers.
inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
// The first number free for a program's own messages.
inline constexpr uint32_t WM_USER = 0x0400;

// Class styles.
inline constexpr uint32_t CS_VREDRAW = 0x0001;
inline constexpr uint32_t CS_HREDRAW = 0x0002;
// Ours: the screen desktop makes no window for this class's windows (the
// dialog layer's, which nothing draws).
inline constexpr uint32_t CS_HEADLESS_ONLY = 0x80000000;

// Window styles.
inline constexpr uint32_t WS_OVERLAPPED = 0x00000000;
inline constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr uint32_t WS_SYSMENU = 0x00080000;
inline constexpr uint32_t WS_DLGFRAME = 0x00400000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_CAPTION = 0x00C00000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;

// Show commands.
inline constexpr int32_t SW_HIDE = 0;
inline constexpr int32_t SW_SHOWNORMAL = 1;
inline constexpr int32_t SW_SHOW = 5;

// PeekMessageA's removal flags.
inline constexpr uint32_t PM_NOREMOVE = 0x0000;
inline constexpr uint32_t PM_REMOVE = 0x0001;

// SetThreadExecutionState's flags.
inline constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
inline constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;
inline constexpr uint32_t ES_CONTINUOUS = 0x80000000;

// The system's resources (loaded with the system module).
inline constexpr uint32_t IDI_APPLICATION = 32512;
inline constexpr uint32_t IDC_ARROW = 32512;
inline constexpr uint32_t IDC_HAND = 32649;

// WM_SETCURSOR's hit-test code of the client area.
inline constexpr uint32_t HTCLIENT = 1;
// The pointer buttons held, in the wParam of the mouse messages.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;

// System colours; a class background brush holds colour + 1.
inline constexpr uint32_t COLOR_WINDOW = 5;

// Virtual keys that have a character.
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
// The pointer's buttons, as keys of the keyboard state.
inline constexpr uint32_t VK_LBUTTON = 0x01;
inline constexpr uint32_t VK_RBUTTON = 0x02;
inline constexpr uint32_t VK_MBUTTON = 0x04;
// The key a desktop keeps for the window frame's menu.
inline constexpr uint32_t VK_F10 = 0x79;
// Modifier and lock keys.
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_NUMLOCK = 0x90;
inline constexpr uint32_t VK_SCROLL = 0x91;

}  // namespace win32

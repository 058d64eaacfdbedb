// Installing a screen desktop, and the messages it hands to the windows.
#include "platform/window/NativeDesktop.h"

#include <initializer_list>
#include <vector>

#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ThreadQueue;
using detail::WindowRecord;
using detail::WindowSystem;

namespace {

// Repeat count 1; a release also carries the previous-state and transition bits.
constexpr LParam kKeyDownBits = 1;
// The low 32 bits come to 0xC0000001: the count of 1 plus bits 30 and 31.
constexpr LParam kKeyUpBits = 1 | (LParam{1} << 30) | (LParam{1} << 31);

}  // namespace

// Swaps the desktop in two steps: under the lock the old screen windows are gathered and cut from
// their records, and after it they are destroyed. Installing the desktop that is already there
// destroys nothing, so its windows keep their screen windows. With no desktop installed, any
// thread may call this, and it becomes the desktop's thread.
bool SetNativeDesktop(NativeDesktop* desktop) {
    WindowSystem& system = WindowSystem::Get();
    NativeDesktop* previous = nullptr;
    std::vector<void*> natives;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        const std::thread::id self = std::this_thread::get_id();
        if (system.desktop != nullptr && system.desktopThread != self) return false;
        previous = system.desktop;
        if (previous != nullptr && previous != desktop) {
            for (auto& [id, record] : system.windows) {
                if (record.native == nullptr) continue;
                natives.push_back(record.native);
                // Cleared under the same lock that gathers the pointer, so no other thread can
                // read from the record a screen window that is about to be destroyed.
                record.native = nullptr;
            }
        }
        system.desktop = desktop;
        // A default thread id equals that of no running thread, so without a desktop no thread
        // counts as its owner.
        system.desktopThread = desktop != nullptr ? self : std::thread::id();
    }
    // Runs without the lock because a desktop's Destroy may call back into this layer, and the
    // mutex cannot be taken twice by one thread. The list has entries only when there was a
    // previous desktop, so the pointer needs no check here.
    for (void* native : natives) previous->Destroy(native);
    return true;
}

bool HasNativeDesktop() {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    return system.desktop != nullptr;
}

void* GetNativeWindow(WindowHandle window) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    return record != nullptr ? record->native : nullptr;
}

// Nothing is destroyed here. The window's procedure decides when it gets the message; passing it
// on to DefWindowProcA destroys the window.
bool DesktopClose(WindowHandle window) { return PostMessageA(window, WM_CLOSE, 0, 0); }

namespace {

// The family key that a left or right Shift, Control or Alt reaches window
// procedures as; other keys as they are.
uint32_t PostedKeyOf(uint32_t virtualKey) {
    if (virtualKey == 0xA0 || virtualKey == 0xA1) return VK_SHIFT;
    if (virtualKey == 0xA2 || virtualKey == 0xA3) return VK_CONTROL;
    if (virtualKey == 0xA4 || virtualKey == 0xA5) return VK_MENU;
    return virtualKey;
}

// A held key makes the state negative. A toggle such as Caps Lock being on sets only the low bit
// and does not count as held.
bool Held(uint32_t virtualKey) { return GetKeyState(static_cast<int32_t>(virtualKey)) < 0; }

// Reads the keyboard state as it is now, so a caller that reports a change must call SetKeyDown
// first.
uint32_t ButtonBits() {
    uint32_t bits = 0;
    if (Held(VK_LBUTTON)) bits |= MK_LBUTTON;
    if (Held(VK_RBUTTON)) bits |= MK_RBUTTON;
    if (Held(VK_MBUTTON)) bits |= MK_MBUTTON;
    if (Held(VK_SHIFT)) bits |= MK_SHIFT;
    if (Held(VK_CONTROL)) bits |= MK_CONTROL;
    return bits;
}

// x and y as the signed 16-bit words of a mouse message.
LParam PointerPosition(int32_t x, int32_t y) {
    // The cast to 16 bits comes first so that a negative x cannot spill into y's half: x = -1, y =
    // 2 gives 0x0002FFFF, and x = 10, y = -1 gives 0xFFFF000A.
    return static_cast<LParam>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

// Appends to the input of the window's owner; false for an unknown window.
bool QueueInput(WindowHandle window, std::initializer_list<Message> messages) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    ThreadQueue* queue = system.FindQueue(record->owner);
    if (queue == nullptr) return false;
    // The whole list goes in under one lock, so input from another thread cannot land between
    // messages that belong together, such as WM_SETCURSOR and its WM_MOUSEMOVE.
    for (const Message& message : messages) queue->input.push_back(message);
    WindowSystem::Arrive(*queue);
    return true;
}

}  // namespace

bool DesktopKey(WindowHandle window, uint32_t virtualKey, bool down, bool repeat, uint32_t scanCode) {
    if (virtualKey > 0xFF) return false;
    // The state takes the sided key as reported; only the message carries the family key. It must
    // change before the Held calls below, which decide between system and plain messages.
    SetKeyDown(virtualKey, down);
    const uint32_t posted = PostedKeyOf(virtualKey);
    // Alt's own release is still a system key: Alt was held when it began.
    const bool altHeld = Held(VK_MENU) || (posted == VK_MENU && !down);
    // Control held together with Alt gives plain key messages, while F10 is a system key whatever
    // else is held.
    const bool system = (altHeld && !Held(VK_CONTROL)) || posted == VK_F10;
    // For key 0xA0 with scan code 0x2A and no Alt, a press gives 0x002A0001 and the release
    // 0xC02A0001. The mask keeps a larger scan code out of the bits above 23.
    LParam lParam = (down ? kKeyDownBits : kKeyUpBits) | static_cast<LParam>((scanCode & 0xFF) << 16);
    if (down && repeat) lParam |= LParam{1} << 30;
    // Bit 29 stands for Alt, so F10 leaves it clear although its message is a system one.
    if (system && posted != VK_F10) lParam |= LParam{1} << 29;
    const uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    return QueueInput(window, {Message{window, message, posted, lParam}});
}

bool DesktopText(WindowHandle window, uint32_t codePoint) {
    if (codePoint > 0x10FFFF) return false;
    // A character above U+FFFF stays one message with the full code point, not a pair of
    // surrogates. The last value is a repeat count of 1.
    return QueueInput(window, {Message{window, WM_CHAR, codePoint, 1}});
}

bool DesktopMouseMove(WindowHandle window, int32_t x, int32_t y) {
    const LParam position = PointerPosition(x, y);
    // Read before the lock is taken, so GetKeyState is not called while this thread holds the
    // mutex.
    const WParam buttons = ButtonBits();
    WindowSystem& system = WindowSystem::Get();
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        const WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        ThreadQueue* queue = system.FindQueue(record->owner);
        if (queue == nullptr) return false;
        // Only the newest input is looked at, which keeps the order of events. Moves to (1,1),
        // (2,2) and (3,3) leave one move at (3,3), but a click after (1,1) makes the next move a
        // new entry behind the click.
        if (!queue->input.empty() && queue->input.back().window == window &&
            queue->input.back().message == WM_MOUSEMOVE) {
            queue->input.back().wParam = buttons;
            queue->input.back().lParam = position;
            return true;
        }
    }
    // The block above has let the lock go, because QueueInput takes it again and looks the window
    // up afresh.
    return QueueInput(window, {Message{window, WM_SETCURSOR, static_cast<WParam>(window),
                                       static_cast<LParam>(HTCLIENT | (WM_MOUSEMOVE << 16))},
                               Message{window, WM_MOUSEMOVE, buttons, position}});
}

bool DesktopMouseButton(WindowHandle window, uint32_t button, bool down, int32_t x, int32_t y) {
    uint32_t message = 0;
    switch (button) {
        case VK_LBUTTON: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case VK_RBUTTON: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case VK_MBUTTON: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return false;
    }
    // Checked before the keyboard state changes, so a button reported for an unknown window does
    // not stay marked as held.
    if (!IsWindow(window)) return false;
    SetKeyDown(button, down);
    return QueueInput(window, {Message{window, message, ButtonBits(), PointerPosition(x, y)}});
}

bool DesktopResized(WindowHandle window, int32_t clientWidth, int32_t clientHeight) {
    // Each size must fit 16 bits, since both share one 32-bit value in WM_SIZE.
    if (clientWidth < 0 || clientHeight < 0 || clientWidth > 0xFFFF || clientHeight > 0xFFFF) {
        return false;
    }
    WindowSystem& system = WindowSystem::Get();
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        Rect frame;
        AdjustWindowRect(&frame, record->state.style, false);
        // The rectangle includes the frame, so the frame's own size, got by adjusting an empty
        // rectangle, is added to the client size. Left and top stay where they are.
        record->rect.right = record->rect.left + clientWidth + frame.Width();
        record->rect.bottom = record->rect.top + clientHeight + frame.Height();
    }
    // A client area of 640 by 480 gives 0x01E00280.
    const LParam size = static_cast<LParam>(static_cast<uint32_t>(clientWidth) |
                                            (static_cast<uint32_t>(clientHeight) << 16));
    return PostMessageA(window, WM_SIZE, 0, size);
}

namespace detail {

void PumpDesktop() {
    WindowSystem& system = WindowSystem::Get();
    NativeDesktop* desktop = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        desktop = system.DesktopOfThisThread();
    }
    // Pump calls the Desktop functions, which take the same mutex, so holding the lock here would
    // deadlock.
    if (desktop != nullptr) desktop->Pump();
}

}  // namespace detail

}  // namespace win32

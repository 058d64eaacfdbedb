// Installing a screen desktop, and the messages it hands to the windows.
#include "platform/window/NativeDesktop.h"

#include <vector>

#include "platform/window/MessageQueue.h"
#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ThreadQueue;
using detail::WindowRecord;
using detail::WindowSystem;

namespace {

// Repeat count 1; a release also carries the previous-state and transition bits.
constexpr LParam kKeyDownBits = 1;
constexpr LParam kKeyUpBits = 1 | (LParam{1} << 30) | (LParam{1} << 31);

}  // namespace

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
                record.native = nullptr;
            }
        }
        system.desktop = desktop;
        system.desktopThread = desktop != nullptr ? self : std::thread::id();
    }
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

bool DesktopClose(WindowHandle window) { return PostMessageA(window, WM_CLOSE, 0, 0); }

bool DesktopKey(WindowHandle window, uint32_t virtualKey, bool down) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    ThreadQueue* queue = system.FindQueue(record->owner);
    if (queue == nullptr) return false;
    queue->input.push_back(Message{window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey,
                                   down ? kKeyDownBits : kKeyUpBits});
    WindowSystem::Arrive(*queue);
    return true;
}

bool DesktopResized(WindowHandle window, int32_t clientWidth, int32_t clientHeight) {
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
        record->rect.right = record->rect.left + clientWidth + frame.Width();
        record->rect.bottom = record->rect.top + clientHeight + frame.Height();
    }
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
    if (desktop != nullptr) desktop->Pump();
}

}  // namespace detail

}  // namespace win32

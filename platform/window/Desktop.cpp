// Activation and key presses injected as the desktop would deliver them.
#include "platform/window/Desktop.h"

#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ThreadQueue;
using detail::WindowSystem;

namespace {

// Repeat count 1; a release also carries the previous-state and transition bits.
constexpr LParam kKeyDownBits = 1;
constexpr LParam kKeyUpBits = 1 | (LParam{1} << 30) | (LParam{1} << 31);

}  // namespace

uint32_t SimulateActivateApp(bool active) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    uint32_t count = 0;
    for (const auto& [id, record] : system.windows) {
        if (record.destroying) continue;
        ThreadQueue* queue = system.FindQueue(record.owner);
        if (queue == nullptr) continue;
        queue->sent.push_back(
            Message{static_cast<WindowHandle>(id), WM_ACTIVATEAPP, active ? WParam{1} : 0, 0});
        WindowSystem::Arrive(*queue);
        ++count;
    }
    return count;
}

bool SimulateKeyPress(WindowHandle window, uint32_t virtualKey) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const detail::WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    ThreadQueue* queue = system.FindQueue(record->owner);
    if (queue == nullptr) return false;
    queue->input.push_back(Message{window, WM_KEYDOWN, virtualKey, kKeyDownBits});
    queue->input.push_back(Message{window, WM_KEYUP, virtualKey, kKeyUpBits});
    WindowSystem::Arrive(*queue);
    return true;
}

}  // namespace win32

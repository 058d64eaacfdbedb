// Activation and key presses injected as the desktop would deliver them.
#include "platform/window/Desktop.h"

#include "platform/window/NativeDesktop.h"
#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ThreadQueue;
using detail::WindowSystem;

// Moves the focus of every thread queue and queues WM_ACTIVATEAPP under one hold of the system
// lock, so no other thread can take that lock between the two. No procedure runs here; each
// message waits in its owner's sent list. A key press is two DesktopKey calls, and a failed key
// down skips the key up.
uint32_t SimulateActivateApp(bool active) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    // The keyboard goes with the foreground.
    for (auto& [thread, queue] : system.queues) {
        if (active) {
            if (queue->focus == kNoWindow) queue->focus = queue->focusWhileInactive;
            queue->focusWhileInactive = kNoWindow;
        } else if (queue->focus != kNoWindow) {
            // Reached only while a focus exists, so a repeated deactivation keeps the saved
            // window: focus 5, off, off, on gives 5 back.
            queue->focusWhileInactive = queue->focus;
            queue->focus = kNoWindow;
        }
    }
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
    return DesktopKey(window, virtualKey, true) && DesktopKey(window, virtualKey, false);
}

}  // namespace win32

// The keyboard focus of each thread's windows.
#include "platform/window/Focus.h"

#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::WindowSystem;

// Reads and changes the focus stored in the calling thread's queue, under the system lock. Asking
// never creates a queue: a thread without one has no focus.
WindowHandle GetFocus() {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const detail::ThreadQueue* queue = system.FindQueue(std::this_thread::get_id());
    return queue != nullptr ? queue->focus : kNoWindow;
}

WindowHandle SetFocus(WindowHandle window) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    if (window != kNoWindow) {
        const detail::WindowRecord* record = system.FindWindow(window);
        if (record == nullptr || record->owner != std::this_thread::get_id()) return kNoWindow;
    }
    detail::ThreadQueue& queue = system.CurrentQueue();
    const WindowHandle previous = queue.focus;
    queue.focus = window;
    // Drops the window saved by a deactivation, so the next activation cannot bring back a focus
    // older than this call.
    queue.focusWhileInactive = kNoWindow;
    return previous;
}

}  // namespace win32

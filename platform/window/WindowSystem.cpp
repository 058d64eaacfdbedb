// The desktop's shared records and the clean-up at a thread's end.
#include "platform/window/WindowSystem.h"

#include <cstdio>

#include "platform/window/MessageQueue.h"

namespace win32::detail {

namespace {

// Armed by the first queue of a thread; its destructor runs as the thread ends.
class ThreadExitGuard {
public:
    void Arm() { m_armed = true; }
    ~ThreadExitGuard() {
        // Without the check, a thread whose guard was never armed would be reset too.
        if (m_armed) ResetCurrentThread();
    }

private:
    bool m_armed = false;
};

}  // namespace

WindowSystem& WindowSystem::Get() {
    // Never destroyed: a thread may end after static destruction has begun.
    static WindowSystem* const system = new WindowSystem();
    return *system;
}

ThreadQueue& WindowSystem::CurrentQueue() {
    // The lookup adds an empty slot for a new thread, so the caller must hold the mutex. The queue
    // lives behind a pointer because its condition variable cannot be moved.
    std::unique_ptr<ThreadQueue>& queue = queues[std::this_thread::get_id()];
    if (queue == nullptr) {
        queue = std::make_unique<ThreadQueue>();
        // Built once in each thread that gets here; arming it again for a later queue does no
        // harm.
        static thread_local ThreadExitGuard guard;
        guard.Arm();
    }
    return *queue;
}

ThreadQueue* WindowSystem::FindQueue(std::thread::id thread) {
    const auto found = queues.find(thread);
    return found == queues.end() ? nullptr : found->second.get();
}

WindowRecord* WindowSystem::FindWindow(WindowHandle window) {
    const auto found = windows.find(static_cast<uint32_t>(window));
    // A window being destroyed keeps its record but no longer answers to its handle.
    if (found == windows.end() || found->second.destroying) return nullptr;
    return &found->second;
}

// Only the owner's queue is searched. Passing kNoWindow would drop that thread's windowless
// messages.
void WindowSystem::DropMessagesFor(WindowHandle window, std::thread::id owner) {
    ThreadQueue* queue = FindQueue(owner);
    if (queue == nullptr) return;
    for (std::deque<Message>* list : {&queue->sent, &queue->posted, &queue->input}) {
        std::erase_if(*list, [window](const Message& message) { return message.window == window; });
    }
}

NativeDesktop* WindowSystem::DesktopOfThisThread() const {
    return desktop != nullptr && desktopThread == std::this_thread::get_id() ? desktop : nullptr;
}

void WindowSystem::Arrive(ThreadQueue& queue) {
    // Counted before the wake-up, so a woken waiter can tell an arrival from a spurious wake.
    ++queue.generation;
    queue.arrived.notify_all();
}

std::string ClassKey(ModuleHandle instance, const char* className) {
    char module[32];
    // The colon ends the hexadecimal module number, so module and name cannot run together: the
    // system's "Button" becomes "0:button". Bytes outside A to Z stay as they are.
    std::snprintf(module, sizeof(module), "%zx:", static_cast<size_t>(instance));
    std::string key(module);
    for (const char* cursor = className; *cursor != '\0'; ++cursor) {
        const char c = *cursor;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

}  // namespace win32::detail

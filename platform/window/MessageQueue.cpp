// The per-thread message queue: posting, queries, translation and dispatch.
#include "platform/window/MessageQueue.h"

#include <chrono>
#include <vector>

#include "platform/window/Keyboard.h"
#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::ThreadQueue;
using detail::WindowRecord;
using detail::WindowSystem;

namespace {

// Runs a thread's message loop over its queue of sent, posted and input messages plus a quit
// request. PeekMessageA first delivers sent messages straight to their procedures, then offers
// posted messages, the quit request and input, in that order. GetMessageA repeats that query until
// something matches, sleeping between tries. TranslateMessage posts a character back into the same
// queue, and DispatchMessageA calls the window's procedure. Shared state is read under the system
// lock, which is released before a procedure is called, because procedures may call back into
// these functions.
bool InRange(uint32_t message, uint32_t firstMessage, uint32_t lastMessage) {
    if (firstMessage == 0 && lastMessage == 0) return true;
    return message >= firstMessage && message <= lastMessage;
}

// Takes (or copies) the first message of the list that passes the filter.
bool TakeMatching(std::deque<Message>& list, WindowHandle filter, uint32_t firstMessage,
                  uint32_t lastMessage, bool remove, Message* out) {
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        // A filter of kNoWindow accepts every entry, including those that belong to no window.
        // Skipped entries stay in the list in their order.
        if (filter != kNoWindow && entry->window != filter) continue;
        if (!InRange(entry->message, firstMessage, lastMessage)) continue;
        *out = *entry;
        // Erasing invalidates the iterator, so the message is copied first and the loop ends at
        // once.
        if (remove) list.erase(entry);
        return true;
    }
    return false;
}

// Hands every message sent to the thread's windows to its procedure, one at a
// time and outside the lock: a procedure may send, post or destroy.
void DeliverSentMessages() {
    WindowSystem& system = WindowSystem::Get();
    // The queue is looked up again on each pass, so messages that a procedure sends to this
    // thread's windows are delivered before the call returns.
    for (;;) {
        Message message;
        WindowProcedure procedure = nullptr;
        {
            const std::lock_guard<std::mutex> lock(system.mutex);
            ThreadQueue& queue = system.CurrentQueue();
            if (queue.sent.empty()) return;
            message = queue.sent.front();
            // Removed before its procedure runs; otherwise a procedure that queries the queue
            // itself would be handed the same message again.
            queue.sent.pop_front();
            const WindowRecord* window = system.FindWindow(message.window);
            // The window was destroyed after the message was sent, so the message is dropped and
            // the next one tried.
            if (window == nullptr) continue;
            procedure = window->procedure;
        }
        procedure(message.window, message.message, message.wParam, message.lParam);
    }
}

}  // namespace

bool PostMessageA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    ThreadQueue* queue = nullptr;
    if (window == kNoWindow) {
        // A message without a window goes to the caller's own queue. The loop can take it, but
        // DispatchMessageA answers 0 for it and calls nothing.
        queue = &system.CurrentQueue();
    } else {
        const WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        queue = system.FindQueue(record->owner);
        if (queue == nullptr) return false;
    }
    queue->posted.push_back(Message{window, message, wParam, lParam});
    WindowSystem::Arrive(*queue);
    return true;
}

void PostQuitMessage(int32_t exitCode) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    ThreadQueue& queue = system.CurrentQueue();
    // A flag rather than a list entry: two requests before the loop takes one give a single
    // WM_QUIT, with the later exit code.
    queue.quitRequested = true;
    queue.quitCode = exitCode;
    WindowSystem::Arrive(queue);
}

bool PeekMessageA(Message* out, WindowHandle filter, uint32_t firstMessage, uint32_t lastMessage,
                  uint32_t removeFlags) {
    if (out == nullptr) return false;
    detail::PumpDesktop();
    // Must come before the lock below is taken, since it locks the same non-recursive mutex. It
    // ignores the filter, so sent messages are delivered even when the query finds nothing.
    DeliverSentMessages();
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    ThreadQueue& queue = system.CurrentQueue();
    if (TakeMatching(queue.posted, filter, firstMessage, lastMessage, remove, out)) return true;
    // The quit request belongs to no window, so a window filter never takes it.
    if (queue.quitRequested && filter == kNoWindow && InRange(WM_QUIT, firstMessage, lastMessage)) {
        *out = Message{kNoWindow, WM_QUIT, static_cast<WParam>(queue.quitCode), 0};
        // A query without PM_REMOVE leaves the request pending, so the next one sees WM_QUIT
        // again.
        if (remove) queue.quitRequested = false;
        return true;
    }
    // Input comes last, so the WM_CHAR that TranslateMessage posts for one key is taken before the
    // next key waiting in input.
    return TakeMatching(queue.input, filter, firstMessage, lastMessage, remove, out);
}

int32_t GetMessageA(Message* out, WindowHandle filter, uint32_t firstMessage,
                    uint32_t lastMessage) {
    if (out == nullptr) return -1;
    WindowSystem& system = WindowSystem::Get();
    for (;;) {
        uint64_t seen = 0;
        {
            const std::lock_guard<std::mutex> lock(system.mutex);
            // Checked on every pass, so a filter window destroyed in the meantime ends the call
            // with -1 once the thread wakes.
            if (filter != kNoWindow && system.FindWindow(filter) == nullptr) return -1;
            // Noted before the query. If the generation changes between the query and the wait,
            // the wait's condition already holds and the thread looks again instead of sleeping
            // through the arrival.
            seen = system.CurrentQueue().generation;
        }
        if (PeekMessageA(out, filter, firstMessage, lastMessage, PM_REMOVE)) {
            return out->message == WM_QUIT ? 0 : 1;
        }
        std::unique_lock<std::mutex> lock(system.mutex);
        ThreadQueue& queue = system.CurrentQueue();
        const auto moved = [&queue, seen] { return queue.generation != seen; };
        if (system.DesktopOfThisThread() != nullptr) {
            // The screen tells nobody when something happens there: look again
            // at a pace a person does not notice.
            queue.arrived.wait_for(lock, std::chrono::milliseconds(10), moved);
        } else {
            queue.arrived.wait(lock, moved);
        }
    }
}

bool TranslateMessage(const Message* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return false;
    WindowSystem& system = WindowSystem::Get();
    {
        // The screen's own text input gives its windows their characters.
        const std::lock_guard<std::mutex> lock(system.mutex);
        // The lock covers only this lookup; PostMessageA below takes the same mutex and would
        // deadlock if it were still held.
        const WindowRecord* record = system.FindWindow(message->window);
        if (record != nullptr && record->native != nullptr) return false;
    }
    uint8_t keys[256];
    GetKeyboardState(keys);
    uint16_t character = 0;
    // Bits 16-23 of lParam carry the scan code, where SimulateScanCode puts it.
    if (ToAscii(static_cast<uint32_t>(message->wParam), static_cast<uint32_t>((message->lParam >> 16) & 0xFF), keys,
                &character, 0) != 1) {
        return false;
    }
    return PostMessageA(message->window, WM_CHAR, character, message->lParam);
}

LResult DispatchMessageA(const Message* message) {
    if (message == nullptr || message->window == kNoWindow) return 0;
    WindowSystem& system = WindowSystem::Get();
    WindowProcedure procedure = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        const WindowRecord* record = system.FindWindow(message->window);
        // Only the owner thread runs a window's procedure; a message for another thread's window,
        // or for one already destroyed, answers 0.
        if (record == nullptr || record->owner != std::this_thread::get_id()) return 0;
        procedure = record->procedure;
    }
    return procedure(message->window, message->message, message->wParam, message->lParam);
}

uint32_t GetQueuedMessageCount() {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const ThreadQueue* queue = system.FindQueue(std::this_thread::get_id());
    if (queue == nullptr) return 0;
    // A pending quit request is a flag in no list, so it is not counted.
    return static_cast<uint32_t>(queue->sent.size() + queue->posted.size() + queue->input.size());
}

void ResetCurrentThread() {
    WindowSystem& system = WindowSystem::Get();
    NativeDesktop* desktop = nullptr;
    std::vector<void*> natives;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        const std::thread::id self = std::this_thread::get_id();
        desktop = system.DesktopOfThisThread();
        // The records are erased directly, without queueing any message to their procedures.
        // Native handles are collected first, because they are lost with the records.
        std::erase_if(system.windows, [self, &natives](const auto& entry) {
            if (entry.second.owner != self) return false;
            if (entry.second.native != nullptr) natives.push_back(entry.second.native);
            return true;
        });
        system.queues.erase(self);
    }
    if (desktop != nullptr) {
        // Native windows are destroyed after the lock is released, when no record refers to them
        // any more.
        for (void* native : natives) desktop->Destroy(native);
    }
    detail::ResetExecutionState();
}

}  // namespace win32

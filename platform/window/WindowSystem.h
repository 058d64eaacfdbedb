// The desktop's shared records: window classes, windows and the per-thread
// queues, all under one lock. Private to the window layer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/NativeDesktop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "platform/window/WindowTypes.h"

namespace win32::detail {

struct ClassRecord {
    // Its name pointers point at the two strings below.
    WindowClassEx info;
    std::string className;
    std::string menuName;
};

struct WindowRecord {
    std::thread::id owner;
    std::string classKey;
    WindowProcedure procedure = nullptr;
    Rect rect;  // the whole window, on the screen
    WindowState state;
    bool destroying = false;
    // The screen's window of a native desktop, or null.
    void* native = nullptr;
};

struct ThreadQueue {
    std::deque<Message> sent;
    std::deque<Message> posted;
    std::deque<Message> input;
    bool quitRequested = false;
    int32_t quitCode = 0;
    // The window of this thread that takes the keyboard; none while the
    // program is in the background, when the one it had waits in
    // focusWhileInactive until the program comes back.
    WindowHandle focus = kNoWindow;
    WindowHandle focusWhileInactive = kNoWindow;
    // Raised by every arrival: a waiting GetMessageA looks again when it moved.
    uint64_t generation = 0;
    std::condition_variable arrived;
};

class WindowSystem {
public:
    // Lives until the process ends, so that threads ending late still find it.
    static WindowSystem& Get();

    // Procedures are never called with it held: they post, create and destroy.
    std::mutex mutex;

    // Everything below is guarded by mutex.
    std::map<std::string, ClassRecord> classes;
    std::map<uint32_t, WindowRecord> windows;
    std::map<std::thread::id, std::unique_ptr<ThreadQueue>> queues;
    uint32_t nextWindowId = 1;
    Atom nextAtom = 0xC000;
    // The installed screen desktop and the thread that owns it.
    NativeDesktop* desktop = nullptr;
    std::thread::id desktopThread;

    // The calling thread's queue, made on first use; the thread's end then
    // cleans up after it.
    ThreadQueue& CurrentQueue();
    // Null when that thread has no queue.
    ThreadQueue* FindQueue(std::thread::id thread);
    // Null for unknown windows and windows being destroyed.
    WindowRecord* FindWindow(WindowHandle window);
    // Drops every queued message addressed to the window.
    void DropMessagesFor(WindowHandle window, std::thread::id owner);
    static void Arrive(ThreadQueue& queue);
    // The desktop when the calling thread owns it, else null.
    NativeDesktop* DesktopOfThisThread() const;
};

// Lets the calling thread's desktop report what happened on the screen; a
// thread without one returns at once. Call without the lock.
void PumpDesktop();

// Class table key: the module and the name folded to lower case.
std::string ClassKey(ModuleHandle instance, const char* className);

// Clears the calling thread's execution state.
void ResetExecutionState();

}  // namespace win32::detail

// Windows of the headless desktop and the default window procedure.
#include "platform/window/Window.h"

#include "platform/window/WindowSystem.h"

namespace win32 {

using detail::WindowRecord;
using detail::WindowSystem;

namespace {

// The tests run in order of precedence. WS_CAPTION contains the bits of both WS_DLGFRAME and
// WS_BORDER, so a window with a caption but no sizing frame must meet the WS_DLGFRAME test first
// to get the fixed frame and not the thin border.
int32_t FrameWidth(uint32_t style) {
    if ((style & WS_THICKFRAME) != 0) return kSizingFrameWidth;
    if ((style & WS_DLGFRAME) != 0) return kFixedFrameWidth;
    if ((style & WS_BORDER) != 0) return kBorderWidth;
    return 0;
}

int32_t CaptionHeight(uint32_t style) {
    // WS_CAPTION is two bits, and WS_BORDER alone is one of them. Comparing with the whole mask
    // keeps a window that merely has a border from getting a caption.
    return (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
}

// Forgets the window; answers its screen window, which the caller destroys
// once the lock is let go. Call with the lock held.
void* Forget(WindowSystem& system, WindowHandle window) {
    // Looks in the map itself, so a window already marked as destroying is found too.
    const auto found = system.windows.find(static_cast<uint32_t>(window));
    if (found == system.windows.end()) return nullptr;
    void* native = found->second.native;
    system.DropMessagesFor(window, found->second.owner);
    if (detail::ThreadQueue* queue = system.FindQueue(found->second.owner)) {
        // A focus left on a forgotten window would keep ShowWindow from giving the keyboard to the
        // next window shown, because it does so only when the focus is kNoWindow.
        if (queue->focus == window) queue->focus = kNoWindow;
        if (queue->focusWhileInactive == window) queue->focusWhileInactive = kNoWindow;
    }
    // Comes last: the steps above still read the owner through this iterator.
    system.windows.erase(found);
    return native;
}

Rect ClientRectOf(const WindowRecord& record) {
    Rect frame;
    AdjustWindowRect(&frame, record.state.style, false);
    const int32_t width = record.rect.Width() - frame.Width();
    const int32_t height = record.rect.Height() - frame.Height();
    // A rectangle smaller than its frame has an empty client area, not a negative one: with a
    // frame of 4 on each side, a width of 100 leaves 92 and a width of 5 leaves 0.
    return Rect{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

// A window made by the thread that owns the screen gets a window there too.
// The desktop is called without the lock: it may post, and a procedure may
// be running on another thread.
void AttachNative(WindowSystem& system, WindowHandle window) {
    NativeDesktop* desktop = nullptr;
    std::string title;
    Rect client;
    uint32_t style = 0;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        desktop = system.DesktopOfThisThread();
        const WindowRecord* record = system.FindWindow(window);
        if (desktop == nullptr || record == nullptr) return;
        const auto windowClass = system.classes.find(record->classKey);
        // A class can keep its windows off the screen with this style. If the class is no longer
        // registered, the window is treated as one without the style.
        if (windowClass != system.classes.end() && (windowClass->second.info.style & CS_HEADLESS_ONLY) != 0) return;
        // Copied, because the record may change or vanish once the lock is let go, and the desktop
        // is called after that.
        title = record->state.title;
        client = ClientRectOf(*record);
        style = record->state.style;
    }
    void* native = desktop->Create(window, title.c_str(), client.Width(), client.Height(), style);
    if (native == nullptr) return;
    bool visible = false;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        // WM_CREATE's procedure cannot have destroyed it here, but a desktop
        // taken away meanwhile can: then the screen's window goes at once.
        if (record != nullptr && system.DesktopOfThisThread() == desktop) {
            record->native = native;
            visible = record->state.visible;
            // From here on null means that the record holds the screen window; a pointer still set
            // after the block is one that nobody took over and must be destroyed.
            native = nullptr;
        }
    }
    if (native != nullptr) {
        desktop->Destroy(native);
    } else if (visible) {
        // The procedure may have called ShowWindow during WM_CREATE, when there was no screen
        // window to show. Create makes it hidden, so that request is carried out now.
        desktop->Show(GetNativeWindow(window), true);
    }
}

// Calls the desktop about a window's screen window, if both are there.
template <typename Call>
void WithNative(WindowSystem& system, WindowHandle window, Call call) {
    // Callers change the record first and then come here. The pointers are picked up under the
    // lock, but the call runs without it, so the desktop may use the window functions. A headless
    // window is skipped silently.
    NativeDesktop* desktop = nullptr;
    void* native = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        desktop = system.DesktopOfThisThread();
        const WindowRecord* record = system.FindWindow(window);
        if (desktop == nullptr || record == nullptr || record->native == nullptr) return;
        native = record->native;
    }
    call(*desktop, native);
}

}  // namespace

WindowHandle CreateWindowExA(uint32_t extendedStyle, const char* className, const char* title,
                             uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                             WindowHandle parent, uintptr_t menu, ModuleHandle instance,
                             void* createParameter) {
    // Every window is top-level and has no menu bar: nothing here draws them.
    (void)parent;
    (void)menu;
    if (className == nullptr) return kNoWindow;
    WindowSystem& system = WindowSystem::Get();
    WindowHandle window = kNoWindow;
    WindowProcedure procedure = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        std::string key = detail::ClassKey(instance, className);
        const auto found = system.classes.find(key);
        // Handles are counted upwards and not given out twice. Should the counter come round to 0,
        // creation fails from then on instead of reusing the handle of an earlier window.
        if (found == system.classes.end() || system.nextWindowId == 0) return kNoWindow;
        // Called for its effect only: the thread must have a queue before it owns a window, since
        // posting, input and focus all find the queue through the record's owner.
        system.CurrentQueue();
        window = static_cast<WindowHandle>(system.nextWindowId++);
        WindowRecord& record = system.windows[static_cast<uint32_t>(window)];
        record.owner = std::this_thread::get_id();
        record.classKey = std::move(key);
        // Copied from the class into the record, so finding the procedure later does not need the
        // class.
        record.procedure = found->second.info.windowProcedure;
        record.rect = Rect{x, y, x + width, y + height};
        record.state.className = found->second.className;
        record.state.title = title != nullptr ? title : "";
        record.state.style = style;
        record.state.extendedStyle = extendedStyle;
        procedure = record.procedure;
    }
    // The window is already in the table, so its procedure can use the handle during WM_CREATE.
    // The lock is let go first, because the procedure may call any window function. lParam is
    // createParameter itself, not a structure that contains it.
    const LResult answer =
        procedure(window, WM_CREATE, 0, reinterpret_cast<LParam>(createParameter));
    // An answer of -1 refuses the window: it is forgotten without WM_DESTROY, and the caller gets
    // kNoWindow. The screen window is made only after this point, so Forget has none to hand back.
    if (answer == -1) {
        const std::lock_guard<std::mutex> lock(system.mutex);
        Forget(system, window);
        return kNoWindow;
    }
    AttachNative(system, window);
    return window;
}

// Only the owner thread may destroy a window. WM_DESTROY goes straight to the procedure, not
// through the queue, while the record still exists; after that the record, its waiting messages
// and its focus go, and the screen window last.
bool DestroyWindow(WindowHandle window) {
    WindowSystem& system = WindowSystem::Get();
    WindowProcedure procedure = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        if (record == nullptr || record->owner != std::this_thread::get_id()) return false;
        // A procedure that destroys its window again from WM_DESTROY gets false.
        record->destroying = true;
        procedure = record->procedure;
    }
    procedure(window, WM_DESTROY, 0, 0);
    NativeDesktop* desktop = nullptr;
    void* native = nullptr;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        native = Forget(system, window);
        // Read after the procedure has run and under the same lock as Forget, so the two agree. If
        // the procedure took the desktop away, SetNativeDesktop has already cleared the record's
        // screen window, and nothing is destroyed twice.
        desktop = system.DesktopOfThisThread();
    }
    if (native != nullptr && desktop != nullptr) desktop->Destroy(native);
    return true;
}

bool IsWindow(WindowHandle window) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    return system.FindWindow(window) != nullptr;
}

// Answers whether the window was visible before the call, not whether the call worked: showing a
// new window gives false, and showing it again gives true.
bool ShowWindow(WindowHandle window, int32_t showCommand) {
    WindowSystem& system = WindowSystem::Get();
    bool wasVisible = false;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        wasVisible = record->state.visible;
        // Every command except SW_HIDE counts as visible; the exact command is kept beside it.
        record->state.visible = showCommand != SW_HIDE;
        record->state.lastShowCommand = showCommand;
        // A shown window is activated and takes the keyboard when its thread
        // has no window that holds it; a hidden one gives it up.
        if (detail::ThreadQueue* queue = system.FindQueue(record->owner)) {
            if (record->state.visible && queue->focus == kNoWindow) queue->focus = window;
            if (!record->state.visible && queue->focus == window) queue->focus = kNoWindow;
        }
    }
    WithNative(system, window, [showCommand](NativeDesktop& desktop, void* native) {
        desktop.Show(native, showCommand != SW_HIDE);
    });
    return wasVisible;
}

// Sends no paint message; it only counts the calls.
bool UpdateWindow(WindowHandle window) {
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    ++record->state.updateCount;
    return true;
}

// Changes the outer rectangle and sends the window no message. The desktop is told the new client
// size, worked out from the outer one, but not the position.
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint) {
    (void)repaint;  // nothing to paint
    WindowSystem& system = WindowSystem::Get();
    Rect client;
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        record->rect = Rect{x, y, x + width, y + height};
        ++record->state.moveCount;
        client = ClientRectOf(*record);
    }
    WithNative(system, window, [&client](NativeDesktop& desktop, void* native) {
        desktop.Resize(native, client.Width(), client.Height());
    });
    return true;
}

// A null text clears the title. True means that the window exists, whether or not it has a screen
// window.
bool SetWindowTextA(WindowHandle window, const char* text) {
    WindowSystem& system = WindowSystem::Get();
    const std::string title = text != nullptr ? text : "";
    {
        const std::lock_guard<std::mutex> lock(system.mutex);
        WindowRecord* record = system.FindWindow(window);
        if (record == nullptr) return false;
        record->state.title = title;
    }
    WithNative(system, window, [&title](NativeDesktop& desktop, void* native) {
        desktop.SetTitle(native, title.c_str());
    });
    return true;
}

// Turns a client rectangle into the outer one in place. With a frame of 3 and a caption of 20, {0,
// 0, 640, 480} becomes {-3, -23, 643, 483}. It takes no lock, so code that holds the lock, such as
// ClientRectOf, can call it.
bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu) {
    if (rect == nullptr) return false;
    const int32_t frame = FrameWidth(style);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= frame + CaptionHeight(style) + (hasMenu ? kMenuHeight : 0);
    rect->bottom += frame;
    return true;
}

// On failure the output is left untouched, here and in the two functions below.
bool GetWindowRect(WindowHandle window, Rect* out) {
    if (out == nullptr) return false;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    *out = record->rect;
    return true;
}

// The client area is given in its own coordinates, so left and top are 0 wherever the window
// stands.
bool GetClientRect(WindowHandle window, Rect* out) {
    if (out == nullptr) return false;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    *out = ClientRectOf(*record);
    return true;
}

// Copies the whole state under the lock, so its fields belong together even if another thread
// changes the window right after.
bool GetWindowState(WindowHandle window, WindowState* out) {
    if (out == nullptr) return false;
    WindowSystem& system = WindowSystem::Get();
    const std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = system.FindWindow(window);
    if (record == nullptr) return false;
    *out = record->state;
    return true;
}

namespace {
// One for each thread, so procedures running on different threads do not overwrite each other's
// entry.
thread_local Message t_lastDefault;
}  // namespace

LResult DefWindowProcA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    // Stored before the window is destroyed: DestroyWindow sends WM_DESTROY to the procedure,
    // which may come back here, and then that later message is the one remembered, not WM_CLOSE.
    t_lastDefault = Message{window, message, wParam, lParam};
    if (message == WM_CLOSE) DestroyWindow(window);
    // For WM_CREATE an answer of 0 lets the creation go on, as only -1 refuses it.
    return 0;
}

Message GetLastDefaultMessage() { return t_lastDefault; }
void ResetLastDefaultMessage() { t_lastDefault = Message{}; }

}  // namespace win32

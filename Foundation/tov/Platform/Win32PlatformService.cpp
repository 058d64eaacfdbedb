// The platform window service: window class, window, and the one-message-per-
// frame pump.
#include "tov/Platform/Win32PlatformService.h"

#include "platform/window/ExecutionState.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

// Registers a window class and creates the window during pre-initialisation, then moves the window
// and feeds its messages from the tick. The window procedure is static and cannot reach the
// service, so activation and quitting travel through the thread's queue: the procedure posts a
// message and a later OnTick picks it up and tells the application or the manager. Class name,
// title, icons and procedure are read while the window is made, so they have to be set before
// OnPreInit; size and position may change later.
TOV_IMPLEMENT_CLASS(Win32PlatformService, ISystemService)

namespace {

// Win32 takes a system colour index plus one as a class background, since 0 means no background.
constexpr uintptr_t kWindowBackground = win32::COLOR_WINDOW + 1;

win32::IconHandle LoadClassIcon(win32::ModuleHandle instance, uint32_t resourceId) {
    if (resourceId == 0) return win32::LoadIconA(win32::kSystemModule, win32::IDI_APPLICATION);
    return win32::LoadIconA(instance, resourceId);
}

}  // namespace

Win32PlatformService::Win32PlatformService(win32::ModuleHandle instance, int32_t startArgument1,
                                           int32_t startArgument2, int32_t showCommand)
    : m_instance(instance),
      m_startArgument1(startArgument1),
      m_startArgument2(startArgument2),
      m_showCommand(showCommand) {
    // The base class has already set its default of 2000, and a base member cannot stand in the
    // initialiser list, so 6500 is assigned here.
    m_priority = kPriority;
}

// The window is left to the layer: it ends with the thread that made it.
Win32PlatformService::~Win32PlatformService() = default;

void Win32PlatformService::SetIcons(uint32_t largeIcon, uint32_t smallIcon) {
    m_largeIcon = largeIcon;
    // SetIcons(101, 0) stores 101 twice, while SetIcons(0, 0) leaves both 0 and LoadClassIcon then
    // picks the stock icon for each.
    m_smallIcon = smallIcon != 0 ? smallIcon : largeIcon;
}

void Win32PlatformService::SetWidth(int32_t width) {
    m_width = width;
    m_movePending = true;
}

void Win32PlatformService::SetHeight(int32_t height) {
    m_height = height;
    m_movePending = true;
}

void Win32PlatformService::SetX(int32_t x) {
    m_x = x;
    // CreateMainWindow always places the window at 0, 0, so a position set before start-up takes
    // effect only through this flag, at the first tick.
    m_movePending = true;
}

void Win32PlatformService::SetY(int32_t y) {
    m_y = y;
    m_movePending = true;
}

int32_t Win32PlatformService::OnPreInit() {
    // A refused class shows up as the window creation failing.
    RegisterWindowClass(m_instance);
    return CreateMainWindow(m_instance, m_showCommand) != 0 ? kPreInitSucceeded : 0;
}

win32::Atom Win32PlatformService::RegisterWindowClass(win32::ModuleHandle instance) {
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.style = win32::CS_HREDRAW | win32::CS_VREDRAW;
    // Copied into the class at registration: a procedure set afterwards does not reach the
    // existing window.
    windowClass.windowProcedure = m_windowProcedure;
    windowClass.instance = instance;
    windowClass.icon = LoadClassIcon(instance, m_largeIcon);
    windowClass.cursor = win32::LoadCursorA(win32::kSystemModule, win32::IDC_ARROW);
    windowClass.background = kWindowBackground;
    windowClass.className = m_className.c_str();
    windowClass.smallIcon = LoadClassIcon(instance, m_smallIcon);
    return win32::RegisterClassExA(&windowClass);
}

int32_t Win32PlatformService::CreateMainWindow(win32::ModuleHandle instance, int32_t showCommand) {
    win32::Rect rect{m_x, m_y, m_x + m_width, m_y + m_height};
    // Width and height describe the client area, and the frame is added around it. With x 100 and
    // width 1024 the rectangle starts as 100 to 1124 and grows by the borders; only its size is
    // used afterwards. The last argument says that there is no menu bar.
    win32::AdjustWindowRect(&rect, kWindowStyle, false);
    // The procedure already receives messages during this call, before m_window is assigned.
    m_window =
        win32::CreateWindowExA(0, m_className.c_str(), m_title.c_str(), kWindowStyle, 0, 0,
                               rect.Width(), rect.Height(), win32::kNoWindow, 0, instance, nullptr);
    if (m_window == win32::kNoWindow) return 0;
    // The style has no visible bit, so the window first appears here.
    win32::ShowWindow(m_window, showCommand);
    win32::UpdateWindow(m_window);
    return 1;
}

// Several setter calls between two ticks end in one move, because only the latest values are read.
void Win32PlatformService::ApplyPendingMove() {
    win32::Rect rect{m_x, m_y, m_x + m_width, m_y + m_height};
    win32::AdjustWindowRect(&rect, kWindowStyle, false);
    win32::MoveWindow(m_window, m_x, m_y, rect.Width(), rect.Height(), true);
    win32::UpdateWindow(m_window);
    m_movePending = false;
}

// An application takes precedence, and the manager is then not shut down from here. With neither
// set, nothing happens.
void Win32PlatformService::RequestQuit() {
    if (m_application != nullptr) {
        m_application->RequestQuit();
    } else if (m_manager != nullptr) {
        m_manager->Shutdown(0);
    }
}

int32_t Win32PlatformService::OnTick() {
    // Every frame, so that the display does not power down while the program runs.
    win32::SetThreadExecutionState(win32::ES_DISPLAY_REQUIRED);
    if (m_movePending) ApplyPendingMove();

    // One message per frame: a burst waits for later frames.
    win32::Message message;
    // No window filter: the quit message belongs to the thread and not to a window. Removal
    // matters too, or the same message would come back every frame.
    if (!win32::PeekMessageA(&message, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) {
        return kStepPending;
    }
    switch (message.message) {
        case win32::WM_QUIT:
            RequestQuit();
            return kStepComplete;
        // The two private messages are handled here and never dispatched to the window procedure.
        case kActivatedMessage:
            if (m_manager != nullptr) m_manager->SetDeactivated(false);
            if (m_application != nullptr) m_application->HandleFocus(true);
            return kStepPending;
        case kDeactivatedMessage:
            if (m_application != nullptr) m_application->HandleFocus(false);
            return kStepPending;
        default:
            // The window has no accelerator table, so no key becomes a command
            // before translation.
            win32::TranslateMessage(&message);
            win32::DispatchMessageA(&message);
            return kStepPending;
    }
}

win32::LResult Win32PlatformService::DefaultWindowProcedure(win32::WindowHandle window,
                                                            uint32_t message, win32::WParam wParam,
                                                            win32::LParam lParam) {
    constexpr win32::WParam kEscape = 27;
    switch (message) {
        case win32::WM_DESTROY:
            // Only queues the quit message; the program reacts when a later tick takes it out.
            win32::PostQuitMessage(0);
            return 0;
        case win32::WM_ACTIVATEAPP:
            win32::PostMessageA(window, wParam != 0 ? kActivatedMessage : kDeactivatedMessage, 0,
                                0);
            return 0;
        // Escape needs at least four ticks to end the program: the key press is translated into
        // WM_CHAR, that posts WM_DESTROY, that posts the quit message, and the fourth tick
        // receives it. Only the low byte is compared.
        case win32::WM_CHAR:
            // The window stays: the quit message ends the program, not the window.
            if ((wParam & 0xFF) == kEscape) win32::PostMessageA(window, win32::WM_DESTROY, 0, 0);
            return 0;
        default:
            // Closing the window by its caption button ends up here; the default handling destroys
            // the window, which sends WM_DESTROY and so leads to the same quit message.
            return win32::DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace tov

// The service that owns the program's one top-level window and pumps its
// thread's message queue, one message per frame.
#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"
#include "tov/Platform/IPlatformApplication.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class Win32PlatformService : public ISystemService {
    TOV_DECLARE_CLASS(Win32PlatformService, 0x0700001A)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 6500;
    // Posted to the window when the application was activated / deactivated.
    static constexpr uint32_t kActivatedMessage = 2024;
    static constexpr uint32_t kDeactivatedMessage = 2025;
    // Caption, system menu and minimise box; no sizing border, no maximise box.
    static constexpr uint32_t kWindowStyle = 0x00CA0000;
    static constexpr int32_t kDefaultWidth = 1024;
    static constexpr int32_t kDefaultHeight = 768;

    Win32PlatformService(win32::ModuleHandle instance, int32_t startArgument1,
                         int32_t startArgument2, int32_t showCommand);
    ~Win32PlatformService() override;
    Win32PlatformService(const Win32PlatformService&) = delete;
    Win32PlatformService& operator=(const Win32PlatformService&) = delete;

    // Registers the class and creates the window; fails without a window.
    int32_t OnPreInit() override;
    int32_t OnInit() override { return kStepComplete; }
    // Keeps the display awake, applies a pending move and handles at most one
    // message; complete (never ticked again) once the quit message came.
    int32_t OnTick() override;
    int32_t OnShutdown() override { return kStepComplete; }
    const char* GetDisplayName() const override { return "Win32PlatformService"; }

    // 1 when the window exists, else 0.
    virtual int32_t CreateMainWindow(win32::ModuleHandle instance, int32_t showCommand);
    // The class atom; 0 when refused (creating the window then fails).
    virtual win32::Atom RegisterWindowClass(win32::ModuleHandle instance);

    void SetTitle(const char* title) { m_title = title != nullptr ? title : ""; }
    void SetClassName(const char* className) {
        m_className = className != nullptr ? className : "";
    }
    // A small icon of 0 means the large one; 0 for both: the system's icon.
    void SetIcons(uint32_t largeIcon, uint32_t smallIcon);
    // Each setter marks a move, applied by the next tick.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetX(int32_t x);
    void SetY(int32_t y);
    void SetWindowProcedure(win32::WindowProcedure procedure) { m_windowProcedure = procedure; }
    // Not owned; it must outlive the service's ticks. Without one the quit
    // message shuts the service's own manager down and focus changes only
    // clear the manager's deactivated flag.
    void SetApplication(IPlatformApplication* application) { m_application = application; }

    win32::WindowHandle GetWindow() const { return m_window; }
    win32::ModuleHandle GetInstance() const { return m_instance; }
    bool IsMovePending() const { return m_movePending; }
    int32_t GetStartArgument1() const { return m_startArgument1; }
    int32_t GetStartArgument2() const { return m_startArgument2; }

    // The procedure installed unless the application brings its own: Escape
    // destroys nothing but posts WM_DESTROY, which posts the quit message;
    // activation becomes the two private messages.
    static win32::LResult DefaultWindowProcedure(win32::WindowHandle window, uint32_t message,
                                                 win32::WParam wParam, win32::LParam lParam);

private:
    void ApplyPendingMove();
    void RequestQuit();

    win32::ModuleHandle m_instance;
    int32_t m_startArgument1;
    int32_t m_startArgument2;
    int32_t m_showCommand;
    win32::WindowHandle m_window = win32::kNoWindow;
    utf8string m_title;
    utf8string m_className;
    uint32_t m_largeIcon = 0;
    uint32_t m_smallIcon = 0;
    int32_t m_width = kDefaultWidth;
    int32_t m_height = kDefaultHeight;
    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_movePending = false;
    win32::WindowProcedure m_windowProcedure = &DefaultWindowProcedure;
    IPlatformApplication* m_application = nullptr;
};

}  // namespace tov

// The libraries, the window and the renderer of the render tools.
#include "tools/rendercheck/RenderSession.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Strings/InternedString.h"

namespace rendercheck {
namespace {

// Brings up what a render tool needs and takes it down again in a fixed order. The constructor
// starts the libraries, installs the report hooks, opens the window and records the device choice;
// CreateRenderer then relies on all of these. Show pumps messages until its time is up or
// WindowProcedure has set g_closed. That flag belongs to the whole process and is never set back,
// so after a close each later Show on a window returns without waiting.
bool g_closed = false;

// The renderer's errors and warnings go to standard error.
class ReportToStandardError : public KyRendererReportHook {
public:
    void ReportWarning(const char* line) override { std::fputs(line, stderr); }
    void ReportError(const char* line) override { std::fputs(line, stderr); }
};
// Has static storage because the renderer is given its address, which must stay valid until the
// destructor clears the hook.
ReportToStandardError g_reports;

// The shader factory's reports (compiler messages) too.
uint32_t FactoryErrorToStandardError(const char* text, uint32_t, uint32_t) {
    std::fputs(text, stderr);
    return 0;
}

win32::LResult WindowProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                               win32::LParam lParam) {
    // Answered here because the default handling of WM_CLOSE would destroy the window, while the
    // renderer may still be using it. The destructor destroys it instead.
    if (message == win32::WM_CLOSE) {
        g_closed = true;
        return 0;
    }
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

RenderSession::RenderSession(const char* title, uint32_t width, uint32_t height, bool window, bool startLibraries)
    : m_uiWidth(width), m_uiHeight(height), m_bOwnLibraries(startLibraries) {
    if (m_bOwnLibraries) {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
    }
    KyDX9Library::Init();
    KyRenderer::SetReportHook(&g_reports);
    KyShaderFactory::SetErrorCallback(&FactoryErrorToStandardError);
    if (window) {
        std::string error;
        m_pkDesktop = win32::SdlDesktop::Open(&error);
        // Not fatal: m_hWindow stays kNoWindow, and everything below goes on without a window.
        if (!m_pkDesktop) {
            std::fprintf(stderr, "%s: no window, drawing headless: %s\n", title, error.c_str());
        } else {
            win32::WindowClassEx windowClass;
            windowClass.size = sizeof(windowClass);
            windowClass.windowProcedure = WindowProcedure;
            windowClass.className = title;
            win32::RegisterClassExA(&windowClass);
            constexpr uint32_t kStyle = win32::WS_CAPTION | win32::WS_SYSMENU;
            win32::Rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
            // Grows the rectangle by caption and borders, so that the drawing area, not the outer
            // window, has the size asked for.
            win32::AdjustWindowRect(&rect, kStyle, false);
            m_hWindow = win32::CreateWindowExA(0, title, title, kStyle, 0, 0, rect.Width(), rect.Height(),
                                               win32::kNoWindow, 0, win32::kSystemModule, nullptr);
            win32::ShowWindow(m_hWindow, win32::SW_SHOW);
        }
    }
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    // Follows the handle, not the `window` argument, so a desktop that failed to open leads to a
    // headless device.
    choice.window = m_hWindow != win32::kNoWindow;
    choice.windowTitle = title;
    KyDX9Direct3D::SetDeviceChoice(choice);
}

RenderSession::~RenderSession() {
    // Released first, while its window and the libraries still exist.
    m_spRenderer = nullptr;
    KyShaderFactory::SetErrorCallback(nullptr);
    KyRenderer::ClearReportHook();
    if (m_bOwnLibraries) {
        // The reverse of the constructor's order, with the interned strings last because they were
        // started first.
        KyDX9Library::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Runs in the destructor's body, so m_pkDesktop, a member, is still alive here.
    if (m_hWindow != win32::kNoWindow) win32::DestroyWindow(m_hWindow);
}

// The session keeps the reference and the caller gets a plain pointer, valid until the session
// ends or this is called again.
KyDX9Renderer* RenderSession::CreateRenderer() {
    KyDX9CreationParameters settings;
    settings.m_uiWidth = m_uiWidth;
    settings.m_uiHeight = m_uiHeight;
    settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
    settings.m_uiDeviceKind = 1;
    settings.m_uiPresentationInterval = 1;
    settings.m_hDeviceWindow = m_hWindow;
    settings.m_hFocusWindow = m_hWindow;
    m_spRenderer = KyDX9Renderer::Create(settings);
    if (!m_spRenderer) std::fprintf(stderr, "no renderer: %s\n", KyDX9Direct3D::GetLastFailure());
    return m_spRenderer;
}

void RenderSession::Show(double seconds) {
    if (m_hWindow == win32::kNoWindow) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The steady clock keeps the deadline unaffected by changes to the system time.
    while (!g_closed && std::chrono::steady_clock::now() < end) {
        win32::Message message;
        while (win32::PeekMessageA(&message, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) win32::DispatchMessageA(&message);
        // Keeps the wait from using a full processor core; a close is noticed after about 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace rendercheck

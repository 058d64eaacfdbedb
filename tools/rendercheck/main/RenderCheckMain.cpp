// fv_rendercheck frame [--window] [--seconds N] FOLDER: makes the Direct3D 9
// renderer on the GL device (headless; in a window of the window layer on
// the screen with --window, shown N seconds), prints the adapter, its
// modes, the chosen formats and the driver text, draws a frame of clears
// (the background and four rectangles given as fractions) and writes
// FOLDER/frame.png from the default back buffer. Exit 0 when every
// rectangle is where its fractions say.
// fv_rendercheck compile IN.hlsl OUT.vso|OUT.pso [--entry NAME] [--profile P]:
// the HLSL program compiled into a program file.
// fv_rendercheck shaders [--window] [--seconds N] FOLDER: a lit cube through
// program files and a fragment-shaded cube through the program caches in
// FOLDER/cache, written as FOLDER/shaders.png.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tools/common/ToolCli.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/rendercheck/RenderShaders.h"
#include "tov/Strings/InternedString.h"

// In the sanitizer build: SDL2's window brings up D-Bus, which keeps one
// buffer until the process ends. Only that library's allocations are let go.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
bool g_closed = false;

// The renderer's errors and warnings go to standard error.
class ReportToStandardError : public KyRendererReportHook {
public:
    void ReportWarning(const char* line) override { std::fputs(line, stderr); }
    void ReportError(const char* line) override { std::fputs(line, stderr); }
};

// The shader factory's reports (compiler messages) too.
uint32_t FactoryErrorToStandardError(const char* text, uint32_t, uint32_t) {
    std::fputs(text, stderr);
    return 0;
}

win32::LResult WindowProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                               win32::LParam lParam) {
    if (message == win32::WM_CLOSE) {
        g_closed = true;
        return 0;
    }
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

win32::WindowHandle OpenWindow(std::unique_ptr<win32::SdlDesktop>& desktop) {
    std::string error;
    desktop = win32::SdlDesktop::Open(&error);
    if (!desktop) {
        std::fprintf(stderr, "fv_rendercheck: no window, drawing headless: %s\n", error.c_str());
        return win32::kNoWindow;
    }
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = WindowProcedure;
    windowClass.className = "fv_rendercheck";
    win32::RegisterClassExA(&windowClass);
    constexpr uint32_t kStyle = win32::WS_CAPTION | win32::WS_SYSMENU;
    win32::Rect rect{0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
    win32::AdjustWindowRect(&rect, kStyle, false);
    const win32::WindowHandle window =
        win32::CreateWindowExA(0, "fv_rendercheck", "fv_rendercheck", kStyle, 0, 0, rect.Width(), rect.Height(),
                               win32::kNoWindow, 0, win32::kSystemModule, nullptr);
    win32::ShowWindow(window, win32::SW_SHOW);
    return window;
}

void Show(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!g_closed && std::chrono::steady_clock::now() < end) {
        win32::Message message;
        while (win32::PeekMessageA(&message, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) win32::DispatchMessageA(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

constexpr toolcli::Tool kTool = {
    "fv_rendercheck",
    "usage: fv_rendercheck frame [--window] [--seconds N] FOLDER\n"
    "       fv_rendercheck shaders [--window] [--seconds N] FOLDER\n"
    "       fv_rendercheck compile IN.hlsl OUT.vso|OUT.pso [--entry NAME] [--profile PROFILE]\n"
    "  --seconds N   how long the window shows the frame, 0 to 60 (3)\n"
    "  --entry NAME  the program's entry point (main)\n"
    "  --profile P   vs_2_0 ... vs_3_0 or ps_2_0 ... ps_3_0 (vs_3_0 or ps_3_0 by the output)\n"
    "       fv_rendercheck --help | --version\n"};

int Usage(const std::string& reason) { return toolcli::UsageError(kTool, reason); }

int Compile(int argc, char** argv) {
    std::vector<std::string> files;
    const char* entry = nullptr;
    const char* profile = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 || std::strcmp(argv[i], "--profile") == 0) {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (value == nullptr || toolcli::LooksLikeOption(value))
                return Usage(std::string(argv[i]) + " needs a value");
            (std::strcmp(argv[i], "--entry") == 0 ? entry : profile) = value;
            ++i;
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return Usage("compile takes a source and an output file");
    std::vector<std::string> report;
    std::string error;
    if (!rendercheck::CompileProgramFile(files[0], files[1], entry, profile, &report, &error))
        return toolcli::Failed(kTool, files[0], error);
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    const char* command = argc >= 2 ? argv[1] : "";
    if (std::strcmp(command, "compile") == 0) return Compile(argc, argv);
    const bool shaders = std::strcmp(command, "shaders") == 0;
    if (!shaders && std::strcmp(command, "frame") != 0) {
        if (toolcli::LooksLikeOption(command)) return Usage(std::string("unknown option ") + command);
        return Usage("the commands are frame, shaders and compile");
    }
    std::string folder;
    bool window = false;
    double seconds = 3.0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadNumber(value, 0.0, 60.0, &seconds))
                return toolcli::BadValue(kTool, "--seconds", value, "seconds from 0 to 60");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return Usage(std::string("unknown option ") + argv[i]);
        } else if (!folder.empty()) {
            return Usage(std::string("one folder only (got ") + argv[i] + ")");
        } else {
            folder = argv[i];
        }
    }
    if (folder.empty()) return Usage("name the folder to write the frame into");

    tov::InternedStringTable::Init();
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyDX9Library::Init();
    ReportToStandardError reports;
    KyRenderer::SetReportHook(&reports);
    KyShaderFactory::SetErrorCallback(&FactoryErrorToStandardError);

    std::unique_ptr<win32::SdlDesktop> desktop;
    const win32::WindowHandle shown = window ? OpenWindow(desktop) : win32::kNoWindow;
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    choice.window = shown != win32::kNoWindow;
    choice.windowTitle = "fv_rendercheck";
    KyDX9Direct3D::SetDeviceChoice(choice);

    int status = 1;
    {
        KyDX9CreationParameters settings;
        settings.m_uiWidth = kWidth;
        settings.m_uiHeight = kHeight;
        settings.m_uiFlags = KyDX9Renderer::kFlagStencil;
        settings.m_uiDeviceKind = 1;
        settings.m_uiPresentationInterval = 1;
        settings.m_hDeviceWindow = shown;
        settings.m_hFocusWindow = shown;
        KyPointer<KyDX9Renderer> renderer = KyDX9Renderer::Create(settings);
        if (!renderer) {
            std::fprintf(stderr, "fv_rendercheck: no renderer: %s\n", KyDX9Direct3D::GetLastFailure());
        } else if (shaders) {
            std::vector<std::string> report;
            std::string error;
            rendercheck::ShadersOutcome outcome;
            const bool drawn = rendercheck::DrawShaders(*renderer, folder, outcome, &report, &error);
            for (const std::string& line : report) std::printf("%s\n", line.c_str());
            if (drawn) {
                std::printf("%s/shaders.png: a lit cube and a fragment-shaded cube\n", folder.c_str());
                status = 0;
            } else {
                std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
            }
            if (shown != win32::kNoWindow) {
                rendercheck::ShadersOutcome again;
                std::vector<std::string> ignored;
                rendercheck::DrawShaders(*renderer, folder, again, nullptr, &error);
                Show(seconds);
            }
        } else {
            for (const std::string& line : rendercheck::Describe(*renderer)) std::printf("%s\n", line.c_str());
            std::vector<std::string> report;
            std::string error;
            const bool drawn = rendercheck::DrawFrame(*renderer, folder, &report, &error);
            for (const std::string& line : report) std::printf("%s\n", line.c_str());
            if (drawn) {
                std::printf("%s/frame.png: the background 0x%06X and %zu rectangles\n", folder.c_str(),
                            rendercheck::kBackground, rendercheck::FrameRectangles().size());
                status = 0;
            } else {
                std::fprintf(stderr, "fv_rendercheck: %s\n", error.c_str());
            }
            if (shown != win32::kNoWindow) {
                // Present again so the window shows the frame while it stays.
                std::string again;
                rendercheck::DrawFrame(*renderer, folder, nullptr, &again);
                Show(seconds);
            }
        }
    }
    KyShaderFactory::SetErrorCallback(nullptr);
    KyRenderer::ClearReportHook();
    KyDX9Library::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
    if (shown != win32::kNoWindow) win32::DestroyWindow(shown);
    return status;
}

// fv_gpucheck [--window] [--seconds N] [FOLDER]: draws the check scenes on
// the GL device and writes FOLDER/<scene>.png (FOLDER defaults to "out").
// With --window the scenes are also shown in a window of the window layer on
// the screen, N seconds each (closing the window ends the show).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/gpu/DeviceFactory.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tools/common/ToolCli.h"
#include "tools/gpucheck/GpuScenes.h"

namespace {

double g_seconds = 1.5;
bool g_closed = false;

// The window stays until the device is gone: closing it only ends the show.
win32::LResult WindowProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                               win32::LParam lParam) {
    if (message == win32::WM_CLOSE) {
        g_closed = true;
        return 0;
    }
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

// A window of the window layer on the screen, of a 320 x 240 client area;
// no window (the scenes are drawn headless) when there is no screen.
win32::WindowHandle OpenWindow(std::unique_ptr<win32::SdlDesktop>& desktop) {
    std::string error;
    desktop = win32::SdlDesktop::Open(&error);
    if (!desktop) {
        std::fprintf(stderr, "fv_gpucheck: no window, drawing headless: %s\n", error.c_str());
        return win32::kNoWindow;
    }
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = WindowProcedure;
    windowClass.className = "fv_gpucheck";
    win32::RegisterClassExA(&windowClass);
    constexpr uint32_t kStyle = win32::WS_CAPTION | win32::WS_SYSMENU;
    win32::Rect rect{0, 0, 320, 240};
    win32::AdjustWindowRect(&rect, kStyle, false);
    const win32::WindowHandle window =
        win32::CreateWindowExA(0, "fv_gpucheck", "fv_gpucheck", kStyle, 0, 0, rect.Width(), rect.Height(),
                               win32::kNoWindow, 0, win32::kSystemModule, nullptr);
    win32::ShowWindow(window, win32::SW_SHOW);
    win32::KeepGlDriverModulesLoaded();
    return window;
}

// Shows the scene for the chosen time, handing the window its messages.
void Wait(const gpucheck::Scene& scene) {
    if (g_closed) return;
    std::printf("  showing %s\n", scene.name);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(g_seconds);
    while (!g_closed && std::chrono::steady_clock::now() < end) {
        win32::Message message;
        while (win32::PeekMessageA(&message, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) {
            win32::DispatchMessageA(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "out";
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    choice.windowTitle = "fv_gpucheck";
    static constexpr toolcli::Tool kTool = {
        "fv_gpucheck",
        "usage: fv_gpucheck [--window] [--seconds N] [FOLDER]\n"
        "  draws the check scenes on the GL device and writes FOLDER/<scene>.png (out)\n"
        "  --window     also shows them in a window, N seconds each (0 to 60; 1.5)\n"
        "  --help, --version\n"};
    int code = 0;
    if (toolcli::AnswerHelpOrVersion(kTool, argc, argv, &code)) return code;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            choice.window = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!toolcli::ReadNumber(value, 0.0, 60.0, &g_seconds))
                return toolcli::BadValue(kTool, "--seconds", value, "seconds from 0 to 60");
        } else if (toolcli::LooksLikeOption(argv[i])) {
            return toolcli::UsageError(kTool, std::string("unknown option ") + argv[i]);
        } else if (named) {
            return toolcli::UsageError(kTool, std::string("one folder only (got ") + argv[i] + ")");
        } else {
            named = true;
            folder = argv[i];
            // "out/" names the same folder as "out", and its files as out/clear.png.
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        }
    }
    std::unique_ptr<win32::SdlDesktop> desktop;
    const win32::WindowHandle window = choice.window ? OpenWindow(desktop) : win32::kNoWindow;
    std::string error;
    gpu::Ref<gpu::IDirect3D9> d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
    if (!d3d) {
        std::fprintf(stderr, "fv_gpucheck: no GL device: %s\n", error.c_str());
        return 1;
    }
    gpu::D3DADAPTER_IDENTIFIER9 identifier;
    d3d->GetAdapterIdentifier(0, 0, &identifier);
    std::printf("device: %s\n", identifier.Description);
    gpu::D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 320;
    parameters.BackBufferHeight = 240;
    parameters.BackBufferFormat = gpu::D3DFMT_X8R8G8B8;
    parameters.EnableAutoDepthStencil = gpu::TRUE;
    parameters.AutoDepthStencilFormat = gpu::D3DFMT_D24S8;
    gpu::Ref<gpu::IDirect3DDevice9> device;
    const gpu::HRESULT result = d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, static_cast<gpu::HWND>(window),
                                                  gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                  &parameters, device.Out());
    if (gpu::FAILED(result)) {
        std::fprintf(stderr, "fv_gpucheck: CreateDevice failed: %s\n", gpu::ResultName(result));
        return 1;
    }
    win32::KeepGlDriverModulesLoaded();
    const bool drawn = gpucheck::RunScenes(device.Get(), folder, choice.window ? Wait : nullptr, &error);
    win32::KeepGlDriverModulesLoaded();
    if (!drawn) {
        std::fprintf(stderr, "fv_gpucheck: %s\n", error.c_str());
        return 1;
    }
    for (const gpucheck::Scene& scene : gpucheck::Scenes()) {
        std::printf("%s/%s.png: %s\n", folder.c_str(), scene.name, scene.what);
    }
    return 0;
}

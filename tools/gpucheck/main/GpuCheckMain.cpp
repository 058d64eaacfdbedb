// fv_gpucheck [--window] [--seconds N] [FOLDER]: draws the check scenes on
// the GL device and writes FOLDER/<scene>.png (FOLDER defaults to "out").
// With --window the scenes are also shown in a window, N seconds each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gpu/DeviceFactory.h"
#include "tools/gpucheck/GpuScenes.h"

// In the sanitizer build: SDL2's window brings up D-Bus, which keeps one
// buffer until the process ends. Only that library's allocations are let go.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

double g_seconds = 1.5;

void Wait(const gpucheck::Scene& scene) {
    std::printf("  showing %s\n", scene.name);
    std::this_thread::sleep_for(std::chrono::duration<double>(g_seconds));
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = "out";
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    choice.windowTitle = "fv_gpucheck";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0) {
            choice.window = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            g_seconds = std::atof(argv[++i]);
            if (!(g_seconds >= 0.0 && g_seconds <= 60.0)) g_seconds = 1.5;
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: fv_gpucheck [--window] [--seconds N] [FOLDER]\n");
            return 2;
        } else {
            folder = argv[i];
        }
    }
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
    const gpu::HRESULT result = d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                  &parameters, device.Out());
    if (gpu::FAILED(result)) {
        std::fprintf(stderr, "fv_gpucheck: CreateDevice failed: %s\n", gpu::ResultName(result));
        return 1;
    }
    if (!gpucheck::RunScenes(device.Get(), folder, choice.window ? Wait : nullptr, &error)) {
        std::fprintf(stderr, "fv_gpucheck: %s\n", error.c_str());
        return 1;
    }
    for (const gpucheck::Scene& scene : gpucheck::Scenes()) {
        std::printf("%s/%s.png: %s\n", folder.c_str(), scene.name, scene.what);
    }
    return 0;
}

// Opening the device layer: the GL device (EGL without a display, or an SDL2
// window when a display is there and the caller asks for one) or the
// simulating device, by a setting or by a test. Also the layer's log sink.
//
//   gpu::DeviceChoice choice;
//   choice.kind = gpu::DeviceKind::GL;          // or ParseDeviceKind("gl")
//   std::string error;
//   gpu::Ref<gpu::IDirect3D9> d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(
//       gpu::OpenDirect3D(choice, &error));      // null: error says what is missing
//   ... d3d->CreateDevice(...) as Direct3D 9 does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gpu/D3D9.h"

namespace gpu {

enum class DeviceKind {
    Simulated,  // resources in memory, a call log, scripted loss and failures
    GL,         // OpenGL 4.5 core: headless through EGL, or in a window
};

struct DeviceChoice {
    DeviceKind kind = DeviceKind::GL;
    // GL: draw into an SDL2 window instead of off-screen. Needs a display
    // (DISPLAY or WAYLAND_DISPLAY); without one the device stays headless.
    bool window = false;
    std::string windowTitle = "Fretvault";
};

// "gl", "gl-window", "simulated" (case ignored); false for anything else.
bool ParseDeviceKind(std::string_view text, DeviceChoice* choice);

// The entry object of the chosen device, or null with `error` naming what is
// missing ("no EGL display", "OpenGL 4.5 is needed, the driver offers 3.3",
// "GL_ARB_clip_control missing"...). The caller owns the reference.
IDirect3D9* OpenDirect3D(const DeviceChoice& choice, std::string* error);

// Where the layer's messages go (refused files, compiler errors, GL driver
// warnings). One sink for the process; without one they go to standard
// error. Any thread may log; the sink is called under the layer's lock.
enum class LogLevel { Info, Warning, Error };
using LogSink = std::function<void(LogLevel, std::string_view)>;
void SetLogSink(LogSink sink);
void Log(LogLevel level, std::string_view message);

}  // namespace gpu

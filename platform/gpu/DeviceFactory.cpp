// Choosing a device, and the layer's log sink.
#include "platform/gpu/DeviceFactory.h"

#include <cstdio>
#include <mutex>
#include <strings.h>

#include "platform/gpu/SimulatedDevice.h"

namespace gpu {

// The GL back end's entry (gl/GlDirect3D.cpp).
IDirect3D9* OpenGLDirect3D(const DeviceChoice& choice, std::string* error);

namespace {
std::mutex g_logMutex;
// Empty until SetLogSink is called, and Log then writes to standard error. Read and replaced only
// with g_logMutex held.
LogSink g_logSink;
}  // namespace

// The text is copied because strcasecmp needs a terminated string, which a string_view need not
// be. An unknown name leaves choice unchanged; a known one sets kind and window but not
// windowTitle.
bool ParseDeviceKind(std::string_view text, DeviceChoice* choice) {
    const std::string value(text);
    if (strcasecmp(value.c_str(), "gl") == 0) {
        choice->kind = DeviceKind::GL;
        choice->window = false;
    } else if (strcasecmp(value.c_str(), "gl-window") == 0) {
        choice->kind = DeviceKind::GL;
        choice->window = true;
    } else if (strcasecmp(value.c_str(), "simulated") == 0) {
        choice->kind = DeviceKind::Simulated;
        choice->window = false;
    } else {
        return false;
    }
    return true;
}

IDirect3D9* OpenDirect3D(const DeviceChoice& choice, std::string* error) {
    if (choice.kind == DeviceKind::Simulated) {
        return OpenSimulatedDirect3D({TypicalSimulatedAdapter()});
    }
    return OpenGLDirect3D(choice, error);
}

void SetLogSink(LogSink sink) {
    std::lock_guard lock(g_logMutex);
    g_logSink = std::move(sink);
}

// The sink runs with g_logMutex held and std::mutex is not recursive, so a sink must not call Log
// or SetLogSink itself.
void Log(LogLevel level, std::string_view message) {
    std::lock_guard lock(g_logMutex);
    if (g_logSink) {
        g_logSink(level, message);
        return;
    }
    // Indexed by the value of LogLevel, so the order must stay that of the enum.
    static const char* const kLevels[] = {"info", "warning", "error"};
    std::fprintf(stderr, "gpu %s: %.*s\n", kLevels[static_cast<int>(level)],
                 static_cast<int>(message.size()), message.data());
}

}  // namespace gpu

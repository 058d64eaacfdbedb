// The factory of ring output devices.
#include "platform/audio/RingOutputDevice.h"

#include <atomic>

namespace platform {
namespace {
// Null until a factory is set, and CreateRingDevice returns null meanwhile.
std::atomic<RingDeviceFactory> g_ringDeviceFactory{nullptr};
}

void SetRingDeviceFactory(RingDeviceFactory factory) {
    g_ringDeviceFactory.store(factory, std::memory_order_release);
}

IRingOutputDevice* CreateRingDevice() {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // stores a different one.
    RingDeviceFactory factory = g_ringDeviceFactory.load(std::memory_order_acquire);
    return factory != nullptr ? factory() : nullptr;
}

}  // namespace platform

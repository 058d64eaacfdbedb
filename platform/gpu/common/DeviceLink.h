// What a resource keeps of the device that made it. Resources outlive their
// device when callers hold them longer (Direct3D allows that); the link
// tells them the device is gone, and carries the work a backend must do on
// the device's thread for objects released elsewhere (GL names to delete).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace gpu {
class IDirect3DDevice9;
}

namespace gpu::detail {

class DeviceBase;

struct DeviceLink {
    std::mutex mutex;                 // guards device and deferred
    DeviceBase* device = nullptr;     // null once the device is destroyed
    // Run on the device thread at its next drawing call or at its end.
    std::vector<std::function<void()>> deferred;
    // Whether `deferred` may hold work: the device thread looks here before
    // every draw and takes the lock only when it is set.
    std::atomic<bool> pending{false};
    // Live D3DPOOL_DEFAULT resources other than the implicit swap chain's:
    // Reset refuses while any remain.
    std::atomic<int32_t> liveDefaultPool{0};

    void Defer(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (!device) return;
        deferred.push_back(std::move(work));
        pending.store(true, std::memory_order_release);
    }
    // True when anything ran.
    bool RunDeferred() {
        // Work deferred after this look runs at the next one (the device
        // thread looks before every draw and at the device's end).
        if (!pending.load(std::memory_order_acquire)) return false;
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mutex);
            work.swap(deferred);
            pending.store(false, std::memory_order_relaxed);
        }
        for (auto& item : work) item();
        return !work.empty();
    }
};

// A backend's object for one resource (a GL texture, buffer or program).
// Destroyed with the resource, on whatever thread dropped the last reference.
struct BackendObject {
    virtual ~BackendObject() = default;
};

}  // namespace gpu::detail

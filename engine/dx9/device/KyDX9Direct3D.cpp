// The process-wide Direct3D state and the deferred releases.
#include "engine/dx9/device/KyDX9Direct3D.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/main/render/KyRenderer.h"

namespace KyDX9Direct3D {
namespace {

using namespace gpu;

// Guarded by the Direct3D lock.
struct State {
    // Has to be re-entrant: GetAdapterList calls CreateDirect3D, which calls Load, and each takes
    // it again.
    tov::CriticalSection lock;
    DeviceChoice choice;
    std::vector<SimulatedAdapter> simulatedAdapters;
    // Selects between simulatedAdapters and choice when the object is created; whichever setter
    // ran last decides.
    bool simulated = false;
    bool loaded = false;
    bool initialised = false;
    Ref<IDirect3D9> direct3D;
    // Built from direct3D and the display formats on first request. Formats added later do not
    // appear in it until Shutdown has discarded it.
    std::unique_ptr<KyDX9AdapterList> adapters;
    KyDX9Vector<D3DFORMAT> displayFormats;
    char lastFailure[256] = {};
};

State& GetState() {
    // Constructed on the first call, so other static initializers can use it whatever order they
    // run in.
    static State state;
    return state;
}

// The release lists; guarded by their own lock, so that a worker may queue
// while the device thread draws.
struct Releases {
    tov::CriticalSection lock;
    KyDX9Vector<IUnknown*> lists[kReleaseKindCount];
};

Releases& GetReleases() {
    static Releases releases;
    return releases;
}

}  // namespace

void SetDeviceChoice(const DeviceChoice& choice) {
    tov::ScopedLock guard(GetState().lock);
    // Only affects the next creation; a Direct3D object that is already open stays in use until
    // Shutdown.
    GetState().choice = choice;
    GetState().simulated = false;
}

void UseSimulatedAdapters(std::vector<SimulatedAdapter> adapters) {
    tov::ScopedLock guard(GetState().lock);
    GetState().simulatedAdapters = std::move(adapters);
    GetState().simulated = true;
}

void ClearDeviceChoice() {
    SetDeviceChoice(DeviceChoice());
}

bool Load() {
    // The layer is linked in: "loading" settles which device it opens.
    tov::ScopedLock guard(GetState().lock);
    GetState().loaded = true;
    return true;
}

int32_t CreateDirect3D() {
    State& state = GetState();
    tov::ScopedLock guard(state.lock);
    // Repeated calls succeed without opening a second object.
    if (state.direct3D) return 0;
    if (!Load()) return -1;
    if (state.simulated) {
        state.direct3D = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D(state.simulatedAdapters));
    } else {
        std::string error;
        state.direct3D = Ref<IDirect3D9>::Adopt(OpenDirect3D(state.choice, &error));
        if (!state.direct3D) KyRenderer::Error("KyDX9Renderer> The graphics device layer opened no device: %s", error.c_str());
    }
    return state.direct3D ? 0 : -1;
}

IDirect3D9* GetDirect3D() {
    tov::ScopedLock guard(GetState().lock);
    // No reference is added for the caller. The result is null until CreateDirect3D has succeeded
    // and again after Shutdown.
    return GetState().direct3D.Get();
}

const KyDX9AdapterList* GetAdapterList() {
    State& state = GetState();
    tov::ScopedLock guard(state.lock);
    if (!state.adapters) {
        // A failure is not remembered, so the next call tries again.
        if (CreateDirect3D() != 0) return nullptr;
        state.adapters.reset(new KyDX9AdapterList(state.direct3D.Get(), state.displayFormats));
    }
    return state.adapters.get();
}

tov::CriticalSection& GetLock() {
    return GetState().lock;
}

void AddDisplayFormat(D3DFORMAT format) {
    State& state = GetState();
    tov::ScopedLock guard(state.lock);
    if (std::find(state.displayFormats.begin(), state.displayFormats.end(), format) == state.displayFormats.end())
        state.displayFormats.push_back(format);
}

void SetLastFailure(const char* text) {
    State& state = GetState();
    tov::ScopedLock guard(state.lock);
    // Cleared first, so a null text leaves an empty message.
    state.lastFailure[0] = '\0';
    if (text != nullptr) {
        // strncpy writes no terminator when the text fills the space, hence the explicit one
        // below; a text of 300 characters keeps its first 255.
        std::strncpy(state.lastFailure, text, sizeof(state.lastFailure) - 1);
        state.lastFailure[sizeof(state.lastFailure) - 1] = '\0';
    }
}

const char* GetLastFailure() {
    return GetState().lastFailure;
}

void QueueRelease(IUnknown* object, ReleaseKind kind) {
    if (object == nullptr) return;
    Releases& releases = GetReleases();
    tov::ScopedLock guard(releases.lock);
    // The list takes over one reference from the caller, and an object queued twice is released
    // twice. A kind out of range lands in kReleaseOther.
    releases.lists[kind < kReleaseKindCount ? kind : kReleaseOther].push_back(object);
}

uint32_t FlushReleases() {
    Releases& releases = GetReleases();
    tov::ScopedLock guard(releases.lock);
    uint32_t released = 0;
    for (uint32_t kind = 0; kind < kReleaseKindCount; ++kind) {
        // A release may queue further objects (a texture its surfaces): take
        // the list first.
        KyDX9Vector<IUnknown*> list;
        // Kinds are flushed in ascending order under the lock. Something queued by a release for a
        // later kind still goes in this pass; for the same or an earlier kind it waits for the
        // next flush.
        list.swap(releases.lists[kind]);
        for (IUnknown* object : list) object->Release();
        released += static_cast<uint32_t>(list.size());
    }
    return released;
}

uint32_t GetQueuedReleaseCount(ReleaseKind kind) {
    Releases& releases = GetReleases();
    tov::ScopedLock guard(releases.lock);
    return kind < kReleaseKindCount ? static_cast<uint32_t>(releases.lists[kind].size()) : 0;
}

void Init() {
    State& state = GetState();
    tov::ScopedLock guard(state.lock);
    // Makes repeated calls harmless; Shutdown resets the flag, so the formats it clears are added
    // again by the next Init.
    if (state.initialised) return;
    state.initialised = true;
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5})
        AddDisplayFormat(format);
}

void Shutdown() {
    State& state = GetState();
    {
        // The inner scope frees the state lock before the queued objects are released. The device
        // choice and simulation setting are left alone, so a later CreateDirect3D opens the same
        // kind of device.
        tov::ScopedLock guard(state.lock);
        state.adapters.reset();
        state.direct3D.Reset();
        state.loaded = false;
        state.displayFormats.clear();
        state.lastFailure[0] = '\0';
        state.initialised = false;
    }
    // Objects still queued are released, not dropped: a dropped reference
    // would keep its device memory for the life of the process.
    FlushReleases();
}

}  // namespace KyDX9Direct3D

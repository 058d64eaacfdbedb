// The renderer's process-wide Direct3D state: "loading D3D9.DLL" (opening
// the graphics device layer: the GL device, or the simulating device when
// a test or a setting names it), the one Direct3D object and its adapter
// list, the display formats to describe, the text of the last creation
// failure, the queue of deferred releases, and the library's start-up and
// shutdown.
//
// Threads: the object and the list are made under the Direct3D lock (any
// thread); the release queue has its own lock, so any thread may queue.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dx9/device/KyDX9AdapterList.h"
#include "platform/gpu/DeviceFactory.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tov/Threads/CriticalSection.h"

namespace KyDX9Direct3D {

// ---- Which device the layer opens. Start-up (or a test) only, before the
// Direct3D object exists; a choice made later applies after Shutdown.
void SetDeviceChoice(const gpu::DeviceChoice& choice);
// The simulating device with these adapters instead of the chosen device.
void UseSimulatedAdapters(std::vector<gpu::SimulatedAdapter> adapters);
// Back to the GL device, headless.
void ClearDeviceChoice();

// True once the layer is open and its entry points are known; a second
// call does nothing.
bool Load();
// 0 once the Direct3D object exists (made now if needed), -1 when the
// layer cannot make one (the reason goes to the renderer's error report).
int32_t CreateDirect3D();
// Null until CreateDirect3D succeeded.
gpu::IDirect3D9* GetDirect3D();
// Built on first use (making the Direct3D object first); null without one.
const KyDX9AdapterList* GetAdapterList();
tov::CriticalSection& GetLock();

// The display formats the adapter list describes, in order; each once.
void AddDisplayFormat(gpu::D3DFORMAT format);

// The last "Creation failed: ..." text (at most 255 characters); null or
// an empty text clears it.
void SetLastFailure(const char* text);
const char* GetLastFailure();

// ---- Deferred releases, by kind. A renderer's device thread releases
// objects at once; any other thread queues them for it.
enum ReleaseKind : uint32_t {
    kReleaseSurface = 0,
    kReleaseVertexBuffer = 1,
    kReleaseIndexBuffer = 2,
    kReleaseTexture = 3,
    kReleaseSwapChain = 4,
    kReleaseOther = 5,
    kReleaseVertexDeclaration = 6,
    kReleaseKindCount = 7,
};
void QueueRelease(gpu::IUnknown* object, ReleaseKind kind);
// Releases every queued object, kinds 0 .. 6 in order; answers how many.
uint32_t FlushReleases();
uint32_t GetQueuedReleaseCount(ReleaseKind kind);

// ---- The library. Init fills the display-format list; Shutdown releases
// the Direct3D object and the adapter list, empties the format list and
// releases every deferred release still queued (nothing is leaked). A
// second call in the same state does nothing. Main thread.
void Init();
void Shutdown();

}  // namespace KyDX9Direct3D

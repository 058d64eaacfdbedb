// links: kydx9
// 500 per-frame streams of 4 KB each uploaded every frame: through the
// renderer's shared dynamic buffers (appended with NOOVERWRITE, one DISCARD
// per buffer and frame), against the peer, a dynamic device buffer of their
// own for each, locked with DISCARD: the plain way to stream, which sharing
// should not fall far behind while it saves 498 device buffers. Counters:
// device buffers and locks per frame. On the simulating device (/device:0)
// and on the GL device headless (/device:1), where each stream is drawn
// from (one point, the same on both sides) so that its bytes reach GL, and
// each frame waits for the GPU. Each stream locks only its own range of the
// shared buffer, so the GL device uploads its 4 KB as the peer does.
// On GL the streams of one buffer keep its binding: the device moves their
// whole-vertex offsets into the draw's first vertex. A binding changed after
// its buffer was written had llvmpipe copy its fragment state (64 KB) into
// the frame every draw, 32 MB a frame; freed at once at the frame's end, the
// heap's top went back to the system and was faulted in again the next frame
// (0.18-0.75x, bimodal, 9.8 against 2.5 ms a frame). The peer binds a new
// buffer every draw and still pays the copy.
// Measured (Release, cores 7,8, load 20): 0.60-1.02x on the simulating
// device; 2.05-3.35x on the GL device.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "bench/KyDX9EngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace gpu;

constexpr uint32_t kStreams = 500;
constexpr uint32_t kBytes = 4096;

struct Engine : bench::KyDX9DeviceScope {
    using KyDX9DeviceScope::KyDX9DeviceScope;
    void Frame() {
        renderer->BeginFrame();
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
};

std::unique_ptr<Engine> g_engine;

Engine* EngineFor(const benchmark::State& state) { return bench::DeviceEngineFor(g_engine, state); }

// On the GL device: a point drawn from the stream's bytes (float4 vertices
// read as transformed positions), which uploads them.
void DrawFrom(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer, uint32_t offset) {
    if (g_engine->simulated) return;
    device->SetStreamSource(0, buffer, offset, 16);
    device->DrawPrimitive(D3DPT_POINTLIST, 0, 1);
}

void BeginStreams(IDirect3DDevice9* device) {
    if (g_engine->simulated) return;
    device->SetFVF(D3DFVF_XYZRHW);
    device->BeginScene();
}

void EndStreams(IDirect3DDevice9* device) {
    if (g_engine->simulated) return;
    device->EndScene();
    device->SetStreamSource(0, nullptr, 0, 0);
    glFinish();
}

void BM_PerFrameStreamsInSharedBuffers(benchmark::State& state) {
    if (EngineFor(state) == nullptr) {
        state.SkipWithError("no renderer on this device");
        return;
    }
    IDirect3DDevice9* device = g_engine->renderer->GetD3DDevice();
    std::vector<KyPointer<KyDataStream>> streams;
    for (uint32_t i = 0; i < kStreams; ++i)
        streams.push_back(KyDataStream::CreateSingleElementStream(
            KyDataStreamElement::F_FLOAT32_4, kBytes / 16, KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ,
            KyDataStream::USAGE_VERTEX, nullptr, true));
    for (auto _ : state) {
        g_engine->Frame();
        BeginStreams(device);
        for (KyPointer<KyDataStream>& stream : streams) {
            void* data = stream->Lock(KyDataStream::LOCK_WRITE);
            if (data != nullptr) std::memset(data, 1, kBytes);
            stream->Unlock(KyDataStream::LOCK_WRITE);
            auto* dx9 = static_cast<KyDX9DataStream*>(stream.Get());
            dx9->UpdateBuffer(false);
            DrawFrom(device, dx9->GetVertexBuffer(), dx9->GetOffset());
        }
        EndStreams(device);
    }
    std::set<const void*> buffers;
    for (KyPointer<KyDataStream>& stream : streams)
        buffers.insert(static_cast<KyDX9DataStream*>(stream.Get())->GetVertexBuffer());
    state.SetBytesProcessed(state.iterations() * kStreams * kBytes);
    state.counters["device_buffers"] = static_cast<double>(buffers.size());
    state.counters["locks_per_frame"] = kStreams;
}
BENCHMARK(BM_PerFrameStreamsInSharedBuffers)->ArgName("device")->Arg(0)->Arg(1)->UseRealTime();

void BM_PerFrameStreamsInABufferEach(benchmark::State& state) {
    if (EngineFor(state) == nullptr) {
        state.SkipWithError("no renderer on this device");
        return;
    }
    IDirect3DDevice9* device = g_engine->renderer->GetD3DDevice();
    std::vector<Ref<IDirect3DVertexBuffer9>> buffers(kStreams);
    std::vector<uint8_t> local(kBytes, 1);
    for (Ref<IDirect3DVertexBuffer9>& buffer : buffers)
        device->CreateVertexBuffer(kBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, buffer.Out());
    for (auto _ : state) {
        g_engine->Frame();
        BeginStreams(device);
        for (Ref<IDirect3DVertexBuffer9>& buffer : buffers) {
            std::memset(local.data(), 1, kBytes);
            void* mapped = nullptr;
            if (SUCCEEDED(buffer->Lock(0, 0, &mapped, D3DLOCK_DISCARD))) {
                std::memcpy(mapped, local.data(), kBytes);
                buffer->Unlock();
            }
            DrawFrom(device, buffer.Get(), 0);
        }
        EndStreams(device);
    }
    state.SetBytesProcessed(state.iterations() * kStreams * kBytes);
    state.counters["device_buffers"] = kStreams;
    state.counters["locks_per_frame"] = kStreams;
}
BENCHMARK(BM_PerFrameStreamsInABufferEach)->ArgName("device")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Sharing buys 2 device buffers for 500. The stream side also writes
    // its local copy and then copies it up, twice the bytes the anchor moves,
    // through the stream's lock policy: a quarter of the rate is the floor
    // (0.32x in the unoptimised sanitizer build). On the GL device both
    // sides also upload and draw alike.
    bench::RatioReporter reporter(
        {{"BM_PerFrameStreamsInSharedBuffers/device:0/real_time", "BM_PerFrameStreamsInABufferEach/device:0/real_time", 0.25},
         {"BM_PerFrameStreamsInSharedBuffers/device:1/real_time", "BM_PerFrameStreamsInABufferEach/device:1/real_time", 0.25}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine.reset();
    return 0;
}

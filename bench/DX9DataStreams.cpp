// links: kydx9
// 500 per-frame streams of 4 KB each uploaded every frame: through the
// renderer's shared dynamic buffers (appended with NOOVERWRITE, one DISCARD
// per buffer and frame), against a dynamic device buffer of their own for
// each, locked with DISCARD. Counters: device buffers and locks per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <vector>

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

struct Engine {
    Engine() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        KyDX9Direct3D::UseSimulatedAdapters({TypicalSimulatedAdapter()});
        KyDX9CreationParameters settings;
        settings.m_uiWidth = settings.m_uiHeight = 16;
        settings.m_uiDeviceKind = 1;
        renderer = KyDX9Renderer::Create(settings);
    }
    ~Engine() {
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    void Frame() {
        renderer->BeginFrame();
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
    KyPointer<KyDX9Renderer> renderer;
};

Engine* g_engine = nullptr;

void BM_PerFrameStreamsInSharedBuffers(benchmark::State& state) {
    std::vector<KyPointer<KyDataStream>> streams;
    for (uint32_t i = 0; i < kStreams; ++i)
        streams.push_back(KyDataStream::CreateSingleElementStream(
            KyDataStreamElement::F_FLOAT32_4, kBytes / 16, KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ,
            KyDataStream::USAGE_VERTEX, nullptr, true));
    for (auto _ : state) {
        g_engine->Frame();
        for (KyPointer<KyDataStream>& stream : streams) {
            void* data = stream->Lock(KyDataStream::LOCK_WRITE);
            if (data != nullptr) std::memset(data, 1, kBytes);
            stream->Unlock(KyDataStream::LOCK_WRITE);
            static_cast<KyDX9DataStream*>(stream.Get())->UpdateBuffer(false);
        }
    }
    std::set<const void*> buffers;
    for (KyPointer<KyDataStream>& stream : streams)
        buffers.insert(static_cast<KyDX9DataStream*>(stream.Get())->GetVertexBuffer());
    state.SetBytesProcessed(state.iterations() * kStreams * kBytes);
    state.counters["device_buffers"] = static_cast<double>(buffers.size());
    state.counters["locks_per_frame"] = kStreams;
}
BENCHMARK(BM_PerFrameStreamsInSharedBuffers);

void BM_PerFrameStreamsInABufferEach(benchmark::State& state) {
    IDirect3DDevice9* device = g_engine->renderer->GetD3DDevice();
    std::vector<Ref<IDirect3DVertexBuffer9>> buffers(kStreams);
    std::vector<uint8_t> local(kBytes, 1);
    for (Ref<IDirect3DVertexBuffer9>& buffer : buffers)
        device->CreateVertexBuffer(kBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, buffer.Out());
    for (auto _ : state) {
        g_engine->Frame();
        for (Ref<IDirect3DVertexBuffer9>& buffer : buffers) {
            std::memset(local.data(), 1, kBytes);
            void* mapped = nullptr;
            if (SUCCEEDED(buffer->Lock(0, 0, &mapped, D3DLOCK_DISCARD))) {
                std::memcpy(mapped, local.data(), kBytes);
                buffer->Unlock();
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kStreams * kBytes);
    state.counters["device_buffers"] = kStreams;
    state.counters["locks_per_frame"] = kStreams;
}
BENCHMARK(BM_PerFrameStreamsInABufferEach);

}  // namespace

int main(int argc, char** argv) {
    Engine engine;
    g_engine = &engine;
    if (!engine.renderer) return 1;
    benchmark::Initialize(&argc, argv);
    // Sharing buys 2 device buffers for 500. The stream side also writes
    // its local copy and then copies it up, twice the bytes the anchor moves,
    // through the stream's lock policy: a quarter of the rate is the floor
    // (0.32x in the unoptimised sanitizer build).
    bench::RatioReporter reporter({{"BM_PerFrameStreamsInSharedBuffers", "BM_PerFrameStreamsInABufferEach", 0.25}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine = nullptr;
    return 0;
}

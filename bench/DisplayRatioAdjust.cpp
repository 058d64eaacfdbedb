// links: application presentation kydx9
// The display-ratio adjuster's squeeze of a 1024 x 768 frame into 16:9
// through the session's device part on the GL device (headless through EGL, Mesa's llvmpipe): Adjust (the back
// buffer stretched into the picture rectangle of its surface with linear
// filtering, the surface copied back) against one plain StretchRect of the
// back buffer into a surface of its size. Adjust makes two such copies and
// looks up the back buffer and both descriptions, so it costs about two of
// the plain ones (goal: a ratio of at least 0.45).
//
// Each side waits for the device at a frame's end after its copies, so
// both include that wait. Both are timed by the clock, not by the main
// thread's processor time: llvmpipe copies on its own threads, so the
// processor time of the thread that asks (a tenth of the wall time, and
// swinging with the load) weighed the asking, not the copies. Counters: adjust_share_of_60Hz, one Adjust with
// that wait over 16.7 ms (goal: at most 0.1 on llvmpipe, which copies on
// the processor). Where it stands (Release, a loaded shared machine,
// three cores, three runs): 0.43-0.52x of the plain copy, some 4.8-5.8 ms
// against 2.4-2.5 ms, a share of 0.29-0.35 (above the goal: llvmpipe's
// copies of 1024 x 768 on a loaded processor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Application/Win32/session/music/SessionDisplayRatioDevice.h"
#include "RatioReporter.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/render/DisplayRatioAdjuster.h"
#include "platform/gpu/DeviceFactory.h"
#include "tov/Strings/InternedString.h"

namespace {

constexpr uint32_t kWidth = 1024, kHeight = 768;

// The engine on the GL device for as long as a benchmark runs.
struct GlScope {
    GlScope() {
        tov::InternedStringTable::Init();
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Library::Init();
        gpu::DeviceChoice choice;
        choice.kind = gpu::DeviceKind::GL;
        KyDX9Direct3D::SetDeviceChoice(choice);
        KyDX9CreationParameters settings;
        settings.m_uiWidth = kWidth;
        settings.m_uiHeight = kHeight;
        renderer = KyDX9Renderer::Create(settings);
        TQDisplayRatioAdjuster::SetDevice(&TQSessionDisplayRatioDevice::Get());
    }
    ~GlScope() {
        TQSessionDisplayRatioDevice::Get().ReleaseSurface();
        TQDisplayRatioAdjuster::SetDevice(nullptr);
        renderer = nullptr;
        KyDX9Library::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    GlScope(const GlScope&) = delete;
    GlScope& operator=(const GlScope&) = delete;
    KyPointer<KyDX9Renderer> renderer;
};

// Waits for the device: the copies are queued, and a frame's end is where
// they are done.
void Finish(KyDX9Renderer* renderer) {
    renderer->EndFrame();
    renderer->DisplayFrame();
    renderer->BeginFrame();
}

void BM_DisplayRatioAdjust(benchmark::State& state) {
    GlScope scope;
    if (!scope.renderer) {
        state.SkipWithError((std::string("no GL device: ") + KyDX9Direct3D::GetLastFailure()).c_str());
        return;
    }
    {
        tov::SmartPointer<TQDisplayRatioAdjuster> adjuster = new TQDisplayRatioAdjuster();
        adjuster->Init();
        if (!adjuster->HasSurface()) {
            state.SkipWithError("the adjuster made no surface");
            return;
        }
        scope.renderer->BeginFrame();
        adjuster->AdjustFor(kWidth, kHeight, 0.0f);
        if (!adjuster->IsActive()) {
            state.SkipWithError("a 4:3 frame was not squeezed");
            return;
        }
        double seconds = 0.0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            adjuster->AdjustFor(kWidth, kHeight, 0.0f);
            Finish(scope.renderer);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        scope.renderer->EndFrame();
        scope.renderer->DisplayFrame();
        state.counters["adjust_share_of_60Hz"] = seconds / double(state.iterations()) * 60.0;
        state.SetItemsProcessed(state.iterations());
    }
}
BENCHMARK(BM_DisplayRatioAdjust)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainStretchRectOfTheBackBuffer(benchmark::State& state) {
    GlScope scope;
    if (!scope.renderer) {
        state.SkipWithError((std::string("no GL device: ") + KyDX9Direct3D::GetLastFailure()).c_str());
        return;
    }
    gpu::IDirect3DDevice9* device = scope.renderer->GetD3DDevice();
    gpu::Ref<gpu::IDirect3DSurface9> back, surface;
    gpu::D3DSURFACE_DESC desc;
    if (gpu::FAILED(device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out())) ||
        gpu::FAILED(back->GetDesc(&desc)) ||
        gpu::FAILED(device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, gpu::D3DMULTISAMPLE_NONE, 0,
                                               gpu::FALSE, surface.Out()))) {
        state.SkipWithError("no surface of the back buffer's size");
        return;
    }
    scope.renderer->BeginFrame();
    for (auto _ : state) {
        device->StretchRect(back.Get(), nullptr, surface.Get(), nullptr, gpu::D3DTEXF_LINEAR);
        Finish(scope.renderer);
    }
    scope.renderer->EndFrame();
    scope.renderer->DisplayFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStretchRectOfTheBackBuffer)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_DisplayRatioAdjust/real_time", "BM_PlainStretchRectOfTheBackBuffer/real_time", 0.45}});
}

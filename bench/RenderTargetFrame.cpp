// links: kytestsupport platformgpu
// One frame of eight render-target binds and clears: through the render
// framework (KyRenderer's frame protocol, group binding with its lock and
// guard) and the recording renderer driving the simulating device, against
// the same device calls made directly. The targets are small, so the frame
// is mostly calls rather than cleared bytes.
// Where it stands (Release, pinned to one core, alternating with the tree
// before in the same minutes, single runs at load average 20-22 and medians
// of three repetitions at 9-12, on 15 cores): 0.65-0.68 of the device (goal
// 0.5), 1.00 us a frame against 0.66-0.69 us; the tree before, 0.46-0.57
// (1.19-1.43 us). What changed: the recording renderer's frame, group and
// clear halves built a record of the call (camera fields, frustum, object
// list) and copied it into Log even with the log off; they now take their
// injected failure first and fill a record in the log only while
// recording: about 210 ns of the 540 ns the framework spent above the
// device. What is left above it: the frame state checks, the renderer's
// lock (a mutex and its count) once a bind, the Impl calls through the
// vtable, and the double's group number found by a scan of its sixteen
// handles (three scans a bind: the log's, the validation's and the device
// half's).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "platform/gpu/SimulatedDevice.h"

namespace {

using namespace gpu;

constexpr uint32_t kTargets = 8;
constexpr UINT kSize = 8;

struct Device {
    Device() {
        d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out());
        targets.resize(kTargets);
        for (Ref<IDirect3DSurface9>& target : targets)
            device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, target.Out());
    }
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
    std::vector<Ref<IDirect3DSurface9>> targets;
};

// The recording renderer's halves made on the device; the log is off, so
// what is measured is the framework's part.
class DeviceRenderer : public kytest::RecordingRenderer {
public:
    explicit DeviceRenderer(Device& device) : m_device(device) { SetRecording(false); }

protected:
    bool BeginFrameImpl() override {
        return RecordingRenderer::BeginFrameImpl() && SUCCEEDED(m_device.device->BeginScene());
    }
    bool EndFrameImpl() override { return RecordingRenderer::EndFrameImpl() && SUCCEEDED(m_device.device->EndScene()); }
    bool DisplayFrameImpl() override {
        return RecordingRenderer::DisplayFrameImpl() &&
               SUCCEEDED(m_device.device->Present(nullptr, nullptr, 0, nullptr));
    }
    bool BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) override {
        if (!RecordingRenderer::BeginUsingRenderTargetGroupImpl(group, clearMode)) return false;
        return SUCCEEDED(m_device.device->SetRenderTarget(0, m_device.targets[GroupNumber(group)].Get()));
    }
    void ClearBufferImpl(const KyRect* rect, uint32_t clearMode) override {
        RecordingRenderer::ClearBufferImpl(rect, clearMode);
        m_device.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    }

private:
    Device& m_device;
};

void BM_TargetFrameThroughTheFramework(benchmark::State& state) {
    Device device;
    KyPointer<DeviceRenderer> renderer = new DeviceRenderer(device);
    for (auto _ : state) {
        renderer->BeginFrame();
        for (uint32_t i = 0; i < kTargets; ++i) {
            renderer->BeginUsingRenderTargetGroup(renderer->GetGroup(i), 0);
            renderer->ClearBuffer(nullptr, KyRenderer::kClearBackBuffer);
            renderer->EndUsingRenderTargetGroup();
        }
        renderer->EndFrame();
        if (!renderer->DisplayFrame()) state.SkipWithError("a frame was not displayed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetFrameThroughTheFramework);

void BM_TargetFrameOnTheDevice(benchmark::State& state) {
    Device device;
    IDirect3DDevice9* d = device.device.Get();
    for (auto _ : state) {
        d->BeginScene();
        for (uint32_t i = 0; i < kTargets; ++i) {
            d->SetRenderTarget(0, device.targets[i].Get());
            d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
        }
        d->EndScene();
        if (FAILED(d->Present(nullptr, nullptr, 0, nullptr))) state.SkipWithError("Present failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TargetFrameOnTheDevice);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    benchmark::Initialize(&argc, argv);
    // The framework adds a lock, a state check and a virtual call or two per
    // device call; the floor is a loose mark against regressions.
    bench::RatioReporter reporter({{"BM_TargetFrameThroughTheFramework", "BM_TargetFrameOnTheDevice", 0.5}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

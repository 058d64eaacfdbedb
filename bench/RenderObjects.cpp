// links: kytestsupport kyf platformgpu
// A frame of 10,000 boxes through the render framework: the scene's update,
// the frustum cull of a 3D view, the shader-sort processor (one batch of
// opaque boxes, the blended ones far to near) and every box drawn on the
// simulating device by the test renderer (its world transform and an
// indexed draw of 12 triangles). A quarter of the boxes lie outside the
// frustum and a quarter are blended.
//
// Counters: frame_share_of_60Hz, the frame's time over 1/60 s; and
// allocations_per_frame, the heap blocks a frame takes after warm-up (goal:
// 0), counted through the sanitizer's allocation hooks in sanitized builds
// and by wrapping malloc otherwise.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "bench/KyEngineScope.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/scene/KyNode.h"
#include "engine/testsupport/DeviceRenderer.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/kyf/FVBox.h"

namespace {

std::atomic<int64_t> g_allocations{0};

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's hook entry point (its header is not always
// installed with the compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
void CountMalloc(const volatile void*, size_t) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}
struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(&CountMalloc, &IgnoreFree); }
} g_installHooks;
}  // namespace
#else
// glibc's own entry points behind the counted ones.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* malloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(size_t alignment, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
}
#endif

namespace {

using namespace gpu;

constexpr int kBoxes = 10000;
constexpr int kGroups = 100;
constexpr UINT kSize = 64;

// The test renderer on a simulating device of 64 x 64, its log off.
kytest::DeviceRenderer* MakeRenderer() {
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
    Ref<IDirect3DDevice9> device;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out());
    auto* renderer = new kytest::DeviceRenderer(device.Get());
    renderer->SetRecording(false);
    return renderer;
}

// The camera at the origin looking along +x; 100 groups of 100 boxes in a
// slab before it, a quarter of the groups beside the frustum, every fourth
// group blended.
struct Scene {
    Scene() {
        root = new KyNode(kGroups);
        for (int g = 0; g < kGroups; ++g) {
            KyPointer<KyNode> group = new KyNode(kBoxes / kGroups);
            const bool outside = g % 4 == 3;
            group->SetTranslate({5.0f + static_cast<float>(g / 4), 0, outside ? 400.0f : 0.0f});
            if (g % 4 == 1) {
                KyPointer<KyAlphaProperty> blend = new KyAlphaProperty();
                blend->SetAlphaBlending(true);
                group->AttachProperty(blend);
            }
            for (int b = 0; b < kBoxes / kGroups; ++b) {
                KyPointer<FVBox> box = new FVBox({0.05f, 0.05f, 0.05f});
                box->SetTranslate({static_cast<float>(b % 10) * 0.1f, static_cast<float>(b / 10) * 0.1f - 0.5f,
                                   static_cast<float>(g % 4) * 0.3f - 0.5f});
                renderer->ApplyDefaultMaterial(box);
                group->AttachChild(box);
            }
            root->AttachChild(group);
        }
        root->UpdateProperties();
        root->UpdateEffects();
        camera = new KyCamera();
        KyFrustum frustum;
        frustum.Set(-0.6f, 0.6f, 0.45f, -0.45f, 1.0f, 200.0f, false);
        camera->SetViewFrustum(frustum);
        update = new KyUpdateProcess();
        camera->Update(*update);

        frame = new KyRenderFrame();
        KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
        frame->AppendRenderStep(step);
        KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
        click->SetClearAllBuffers(true);
        click->SetProcessor(new KyShaderSortProcessor(32, 37, 512, 128));
        KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyFrustumCullingProcess());
        view->AppendScene(root);
        click->AppendRenderView(view);
        step->AppendRenderClick(click);
        this->step = step;
    }
    bool Frame() {
        root->Update(*update);
        frame->Draw();
        frame->Display();
        return step->GetNumObjectsDrawn() == kBoxes * 3 / 4;
    }

    KyPointer<kytest::DeviceRenderer> renderer = MakeRenderer();
    KyPointer<KyNode> root;
    KyPointer<KyCamera> camera;
    KyPointer<KyUpdateProcess> update;
    KyPointer<KyRenderFrame> frame;
    KyPointer<KyDefaultClickRenderStep> step;
};

// Argument 1: each box drawn on the simulating device; 0: the framework
// alone, up to the renderer's draw call.
void BM_TenThousandBoxesUpdateCullSortDraw(benchmark::State& state) {
    Scene scene;
    scene.renderer->SetDrawing(state.range(0) != 0);
    if (scene.renderer->GetDevice() == nullptr) {
        state.SkipWithError("no simulated device");
        return;
    }
    // Warm-up: the processor's pools and the visible arrays reach their size.
    for (int i = 0; i < 3; ++i) scene.Frame();
    if (!scene.Frame()) {
        state.SkipWithError("the frame did not draw three quarters of the boxes");
        return;
    }
    const int64_t before = g_allocations.load();
    for (auto _ : state) scene.Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocations_per_frame"] = static_cast<double>(g_allocations.load() - before) / frames;
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_TenThousandBoxesUpdateCullSortDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    kyf::RegisterBoxLoader();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kyf::UnregisterBoxLoader();
    return 0;
}

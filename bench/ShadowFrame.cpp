// links: kytestsupport kyf platformgpu kymesh
// A frame's shadow work: 200 boxes lit by a directional, a spot and a point
// light that cast shadows (1 + 1 + 6 = 8 shadow clicks), through the shadow
// manager and the test renderer on the simulating device, its log off:
// the clicks collected, each map's casters drawn through the sort
// processor. And the collection alone once the casters are known (no
// caster update: the cameras kept, the maps reused). And the same frame
// with the sun split into 4 slices of an atlas by the split click
// generator (a scene camera from 1 to 100) and the variance technique on
// every light: its two blur passes per 2D map (8 + 4 clicks).
//
// Counters: frame_share_of_60Hz, the time over 16.7 ms (goal: at most 0.15
// for the whole frame, 0.20 for the split and blurred one, 0.01 for the
// collection); allocations_per_frame, the heap blocks a frame takes after
// warm-up (goal: 0).
#include <benchmark/benchmark.h>

#include "bench/AllocationCounter.h"
#include "bench/KyEngineScope.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/testsupport/DeviceRenderer.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/kyf/FVBox.h"

namespace {

using namespace gpu;

constexpr int kCasters = 200;
constexpr uint32_t kShadowClicks = 8;
constexpr UINT kSize = 64;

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

// The boxes on a 20 x 10 grid above a floor; the lights above them.
struct Scene {
    Scene() {
        KyShadowManager::Initialize();
        shadows = KyShadowManager::Get();
        shadows->CheckShaderSupport(3, 0, 0, 0, 3, 0);
        root = new KyNode(kCasters + 3);
        for (int i = 0; i < kCasters; ++i) {
            KyPointer<FVBox> box = new FVBox({0.2f, 0.2f, 0.2f});
            box->SetTranslate({static_cast<float>(i % 20) - 10.0f, 1.0f, static_cast<float>(i / 20) - 5.0f});
            renderer->ApplyDefaultMaterial(box);
            root->AttachChild(box);
        }
        sun = new KyDirectionalLight();
        spot = new KySpotLight();
        spot->SetTranslate({0.0f, 12.0f, 0.0f});
        spot->SetSpotAngle(45.0f);
        bulb = new KyPointLight();
        bulb->SetTranslate({3.0f, 4.0f, 0.0f});
        for (KyDynamicEffect* light : {static_cast<KyDynamicEffect*>(sun.Get()), static_cast<KyDynamicEffect*>(spot.Get()),
                                       static_cast<KyDynamicEffect*>(bulb.Get())}) {
            root->AttachChild(light);
            root->AttachEffect(light);
            KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
            generator->SetSizeHint(256);
            shadows->RegisterShadowGenerator(generator);
        }
        update = new KyUpdateProcess();
        root->Update(*update);
        root->UpdateProperties();
        root->UpdateEffects();
        frame = new KyRenderFrame();
        step = new KyDefaultClickRenderStep();
        frame->AppendRenderStep(step);
    }
    ~Scene() {
        if (split) {
            KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
            shadows->SetSceneCamera(nullptr);
        }
        step = nullptr;
        frame = nullptr;
        root = nullptr;
        KyShadowManager::Shutdown();
    }
    // The split click generator active with the sun designated, a scene
    // camera looking over the boxes, every light on the variance technique.
    void SplitAndBlur() {
        split = new KyPSSMShadowClickGenerator(nullptr);
        shadows->AddClickGenerator(split);
        KyPSSMShadowClickGenerator::SetPSSMGenerator(sun->GetShadowGenerator());
        shadows->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName);
        camera = new KyCamera();
        KyFrustum frustum(false);
        frustum.Set(-0.5f, 0.5f, 0.3f, -0.3f, 1.0f, 100.0f, false);
        camera->SetViewFrustum(frustum);
        camera->SetTranslate({0.0f, 6.0f, -14.0f});
        root->AttachChild(camera);
        root->Update(*update);
        shadows->SetSceneCamera(camera);
        for (KyDynamicEffect* light : {static_cast<KyDynamicEffect*>(sun.Get()), static_cast<KyDynamicEffect*>(spot.Get()),
                                       static_cast<KyDynamicEffect*>(bulb.Get())})
            light->GetShadowGenerator()->SetShadowTechnique("KyVSMShadowTechnique", true);
        expectedClicks = kShadowClicks + 4;
    }

    // The light service's shadow step: this frame's clicks, then drawn.
    bool Frame() {
        root->Update(*update);
        KyRenderClickList& clicks = step->GetRenderClicks();
        clicks.RemoveAll();
        KyRenderClickList& collected = shadows->CollectShadowRenderClicks();
        for (uint32_t i = 0; i < collected.GetCount(); ++i) clicks.Append(collected.GetAt(i));
        frame->Draw();
        frame->Display();
        // Every map draws every caster (the validator has no scene camera).
        if (split) return clicks.GetCount() == expectedClicks;
        return clicks.GetCount() == kShadowClicks && step->GetNumObjectsDrawn() == kShadowClicks * kCasters;
    }

    KyPointer<kytest::DeviceRenderer> renderer = MakeRenderer();
    KyShadowManager* shadows = nullptr;
    KyPointer<KyNode> root;
    KyPointer<KyDirectionalLight> sun;
    KyPointer<KySpotLight> spot;
    KyPointer<KyPointLight> bulb;
    KyPointer<KyUpdateProcess> update;
    KyPointer<KyRenderFrame> frame;
    KyPointer<KyDefaultClickRenderStep> step;
    KyPointer<KyPSSMShadowClickGenerator> split;
    KyPointer<KyCamera> camera;
    uint32_t expectedClicks = kShadowClicks;
};

void Report(benchmark::State& state, int64_t before) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocations_per_frame"] = static_cast<double>(bench::HeapBlocks() - before) / frames;
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShadowFrameTwoHundredCastersThreeLights(benchmark::State& state) {
    Scene scene;
    if (scene.renderer->GetDevice() == nullptr) {
        state.SkipWithError("no simulated device");
        return;
    }
    for (int i = 0; i < 3; ++i) scene.Frame();
    if (!scene.Frame()) {
        state.SkipWithError("the frame did not make 8 shadow clicks drawing every caster");
        return;
    }
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) scene.Frame();
    Report(state, before);
    state.SetItemsProcessed(state.iterations() * kCasters);
}
BENCHMARK(BM_ShadowFrameTwoHundredCastersThreeLights)->Unit(benchmark::kMillisecond);

// The blur's screen-filling views are the mesh library's; it runs for this
// case alone, since it also brings its own culling process for the maps.
struct MeshLibraryScope {
    MeshLibraryScope() {
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
    }
    ~MeshLibraryScope() {
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        // The other cases' maps cull with the framework's own process.
        KyShadowManager::SetCullingProcessCreator(nullptr);
        KyScreenFillingRenderView::SetCreator(nullptr);
    }
};

void BM_ShadowFrameSplitSunAndVarianceBlur(benchmark::State& state) {
    MeshLibraryScope meshes;
    Scene scene;
    if (scene.renderer->GetDevice() == nullptr) {
        state.SkipWithError("no simulated device");
        return;
    }
    scene.SplitAndBlur();
    for (int i = 0; i < 3; ++i) scene.Frame();
    if (!scene.Frame()) {
        state.SkipWithError("the frame did not make 8 shadow clicks and 4 blur passes");
        return;
    }
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) scene.Frame();
    Report(state, before);
    state.SetItemsProcessed(state.iterations() * kCasters);
}
BENCHMARK(BM_ShadowFrameSplitSunAndVarianceBlur)->Unit(benchmark::kMillisecond);

void BM_ShadowClickCollectionWithoutCasterUpdates(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 3; ++i) scene.Frame();
    if (!scene.Frame()) {
        state.SkipWithError("the frame did not make 8 shadow clicks");
        return;
    }
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.shadows->CollectShadowRenderClicks().GetCount());
        // A new frame for the click generator.
        scene.renderer->BeginFrame();
        scene.renderer->EndFrame();
        scene.renderer->DisplayFrame();
    }
    Report(state, before);
}
BENCHMARK(BM_ShadowClickCollectionWithoutCasterUpdates)->Unit(benchmark::kMicrosecond);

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

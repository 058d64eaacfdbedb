// links: presentation highwaykit kydx9
// One frame of the kit's highway with a dense chart in view (the board, six
// strings, the instrument body and about a hundred items: 85 gems and 15
// beat lines along the 480 units of the lanes) through the game's render
// frame, on the Direct3D 9 renderer and the simulating device (a small back
// buffer, see kWidth), against the
// same scenes through one plain view click of the engine (the frame's own
// steps, clicks and camera choice are what the ratio weighs).
//
// With the post effects (bloom at strength 1 and glow on, as
// "PostEffect.PostEffect" makes them) the same frame adds the depth pass,
// the chain and its targets; it is weighed against the frame without them
// (its floor), and chain_share_of_60Hz is the chain step's own time over
// 16.7 ms (goal: at most 0.03); chain_passes counts its passes a frame
// (bloom 5, glow 8, asserted in the presentation's tests) and glow_objects
// the objects of the glow pass (none here: no kit item flags glow yet).
// Where it stands (one core, Release): the chain about 0.005 of 16.7 ms
// with 13 passes; the whole frame 0.57x of its floor (goal 0.6x), most of
// the difference the simulating device's clears of the depth and scene
// targets.
//
// Counters: frame_share_of_60Hz, the frame's time over 16.7 ms on one core
// (goal: at most 0.15); draw_calls, the device's draws a frame (the budget
// is in the venue notes of the architecture; later parts of the venue add
// theirs to this frame). Where it stands: about 1.0x of the plain click (goal
// 0.8x), 109 draws, some 5 % of 16.7 ms; the simulating device's clears are
// most of either frame.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KyDX9EngineScope.h"
#include "platform/gpu/SimulatedDevice.h"
#include "RatioReporter.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tiv/render/RenderService.h"
#include "tools/highwaykit/HighwayKit.h"
#include "tov/Object/SmartPointer.h"

namespace {

// A small 16:9 back buffer: the simulating device clears its targets texel
// by texel in memory, which at 1280 x 720 takes some 10 ms a clear and would
// hide the frame's own work (culling, sorting, the renderer's 100 draws).
constexpr uint32_t kWidth = 128, kHeight = 72;
constexpr int kGems = 85, kBeatLines = 15;
constexpr float kFrame = 1.0f / 60.0f;

// Every entity of the bench is drawn in the main view.
class MainLayer : public ITQSceneRecords {
public:
    bool FindRenderLayer(tun::EntityID, uint32_t& layer) const override {
        layer = kTQLayerMain;
        return true;
    }
};

// The scenes of one frame, each an entity's root, updated once.
std::vector<KyPointer<KyNode>> KitScenes() {
    std::vector<KyPointer<KyNode>> scenes;
    scenes.push_back(highwaykit::BuildHighway(false, false, 24));
    for (int s = 0; s < 6; ++s) {
        KyPointer<KyNode> string = highwaykit::BuildString(24);
        string->SetTranslate(highwaykit::KitPoint(0.0f, highwaykit::kStringSpacing * float(s), 0.0f));
        scenes.push_back(string);
    }
    scenes.push_back(highwaykit::BuildBody(6));
    const float colours[6][3] = {{0.9f, 0.1f, 0.1f}, {0.9f, 0.85f, 0.1f}, {0.15f, 0.35f, 0.95f},
                                 {0.95f, 0.5f, 0.1f}, {0.1f, 0.8f, 0.2f},  {0.6f, 0.2f, 0.85f}};
    for (int g = 0; g < kGems; ++g) {
        const int string = g % 6;
        KyPointer<KyNode> gem = highwaykit::BuildGemShape("Gem", colours[string][0], colours[string][1],
                                                          colours[string][2]);
        const float fret = float(1 + (g * 7) % 12);
        gem->SetTranslate(highwaykit::KitPoint(highwaykit::FretBarX(int(fret)) - 1.5f, float(string),
                                               highwaykit::kHighwayDepth * float(g) / float(kGems)));
        scenes.push_back(gem);
    }
    for (int b = 0; b < kBeatLines; ++b) {
        KyPointer<KyNode> line = highwaykit::BuildBar("BeatLine", highwaykit::kNotewayWidth * 6.0f, 0.1f, 0.55f,
                                                      0.55f, 0.6f);
        line->SetTranslate(highwaykit::KitPoint(30.0f, 0.0f, highwaykit::kHighwayDepth * float(b) / float(kBeatLines)));
        scenes.push_back(line);
    }
    for (KyPointer<KyNode>& scene : scenes) {
        scene->Update(0.0f, false);
        scene->UpdateProperties();
        scene->UpdateEffects();
    }
    return scenes;
}

// The program's highway camera: 60 degrees across the height of a 16:9
// picture, from behind the strings over the lanes.
void Aim(KyCamera* camera) {
    const float halfHeight = 0.57735f;
    KyFrustum frustum;
    frustum.Set(-halfHeight * 16.0f / 9.0f, halfHeight * 16.0f / 9.0f, halfHeight, -halfHeight, 0.5f, 1000.0f,
                false);
    camera->SetViewFrustum(frustum);
    camera->SetTranslate(highwaykit::KitPoint(30.0f, 40.0f, -60.0f));
    camera->Update(0.0f, true);
    camera->LookAtWorldPoint(highwaykit::KitPoint(30.0f, 0.0f, 120.0f), KyPoint3{0.0f, 0.0f, 1.0f});
    camera->Update(0.0f, true);
}

uint32_t DrawCount(KyDX9Renderer* renderer) {
    gpu::SimulatedDevice* device = gpu::AsSimulated(renderer->GetD3DDevice());
    return device != nullptr ? device->drawCount : 0;
}

void Report(benchmark::State& state, KyDX9Renderer* renderer, uint32_t drawsBefore, uint32_t drawn) {
    const double frames = double(state.iterations());
    state.counters["draw_calls"] = double(DrawCount(renderer) - drawsBefore) / frames;
    state.counters["objects_drawn"] = double(drawn);
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(frames / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void BM_VenueFrameKitHighwayDenseChart(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || DrawCount(engine.renderer) != 0 || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        if (!frame) {
            state.SkipWithError("the render frame was not made");
            return;
        }
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        float t = 0.0f;
        for (int i = 0; i < 3; ++i) frame->Draw(t += kFrame);
        const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
        if (drawn == 0) {
            state.SkipWithError("the frame drew nothing of the highway");
            return;
        }
        const uint32_t before = DrawCount(engine.renderer);
        for (auto _ : state)
            if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
        Report(state, engine.renderer, before, drawn);
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
    }
}
BENCHMARK(BM_VenueFrameKitHighwayDenseChart)->Unit(benchmark::kMicrosecond);

// The same frame with the post effects: the depth pass, the background
// into the scene target and the chain of bloom and glow into the output.
void BM_VenueFrameWithPostEffects(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    {
        auto manager = std::make_unique<PostEffectManager>();
        manager->SetSettingsReader([](const char* key, std::string& value) {
            if (std::string(key) != "PostEffect.BloomStrength") return false;
            value = "1";
            return true;
        });
        tov::SmartPointer<RenderService> service = new RenderService();
        service->SetRenderer(engine.renderer);
        MainLayer records;
        KyPointer<TQRenderFrame> frame = TQRenderFrame::Create(service, &records);
        PostEffectsStep* chain = frame ? frame->GetPostEffectsStep() : nullptr;
        if (chain == nullptr || manager->GetBloom() == nullptr || manager->GetGlow() == nullptr) {
            state.SkipWithError("the render frame was made without its post effects");
            return;
        }
        manager->StoreAndSetGlow(true, 0.5f);
        frame->SetPreLoadFinished(true);
        Aim(frame->GetRecord()->GetCamera());
        std::vector<KyPointer<KyNode>> scenes = KitScenes();
        tun::EntityID entity = 1;
        for (KyPointer<KyNode>& scene : scenes) frame->AddEntitySceneRoot(entity++, scene);
        float t = 0.0f;
        for (int i = 0; i < 3; ++i) frame->Draw(t += kFrame);
        const uint32_t drawn = frame->GetClick0()->GetNumObjectsDrawn();
        if (drawn == 0 || chain->GetPassCount() == 0) {
            state.SkipWithError("the frame drew nothing of the highway or of the chain");
            return;
        }
        const uint32_t before = DrawCount(engine.renderer);
        double chainSeconds = 0.0;
        for (auto _ : state) {
            if (!frame->Draw(t += kFrame)) state.SkipWithError("a frame was not drawn");
            chainSeconds += chain->GetRenderTime();
        }
        Report(state, engine.renderer, before, drawn);
        const double frames = double(state.iterations());
        state.counters["chain_share_of_60Hz"] = chainSeconds / frames * 60.0;
        state.counters["chain_passes"] = double(chain->GetPassCount());
        state.counters["glow_objects"] = double(manager->GetGlow()->GetObjectsDrawn());
        for (KyPointer<KyNode>& scene : scenes) frame->RemoveEntitySceneRoot(--entity, scene);
        frame = nullptr;
        service = nullptr;
        manager.reset();
        PostEffectTargets::Destroy();
        TQMaterialLibrary::Release();
    }
}
BENCHMARK(BM_VenueFrameWithPostEffects)->Unit(benchmark::kMicrosecond);

// The same scenes through the engine's one view click with the shader sort,
// in a frame of one step.
void BM_PlainClickKitHighwayDenseChart(benchmark::State& state) {
    bench::KyDX9EngineScope engine(kWidth, kHeight);
    if (!engine.renderer || gpu::AsSimulated(engine.renderer->GetD3DDevice()) == nullptr) {
        state.SkipWithError("no simulating device");
        return;
    }
    KyPointer<KyCamera> camera = new KyCamera();
    Aim(camera);
    KyPointer<Ky3DRenderView> view = new Ky3DRenderView(camera, new KyMeshCullingProcess(nullptr, nullptr), true);
    std::vector<KyPointer<KyNode>> scenes = KitScenes();
    for (KyPointer<KyNode>& scene : scenes) view->AppendScene(scene);
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    click->AppendRenderView(view);
    click->SetClearMode(KyRenderer::kClearAll);
    click->SetProcessor(new KyShaderSortProcessor(32, 37, 512, 128), nullptr);
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    step->AppendRenderClick(click);
    KyPointer<KyRenderFrame> frame = new KyRenderFrame(true);
    frame->AppendRenderStep(step);
    auto draw = [&] {
        frame->Draw();
        frame->Display();
        return true;
    };
    for (int i = 0; i < 3; ++i) draw();
    const uint32_t drawn = click->GetNumObjectsDrawn();
    const uint32_t before = DrawCount(engine.renderer);
    for (auto _ : state)
        if (!draw()) state.SkipWithError("a frame was not drawn");
    Report(state, engine.renderer, before, drawn);
}
BENCHMARK(BM_PlainClickKitHighwayDenseChart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_VenueFrameKitHighwayDenseChart", "BM_PlainClickKitHighwayDenseChart", 0.8},
         // The chain at 3 % of 16.7 ms over a frame of some 5 %.
         {"BM_VenueFrameWithPostEffects", "BM_VenueFrameKitHighwayDenseChart", 0.6}});
}

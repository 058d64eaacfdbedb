// links: presentation kytestsupport kyf
// The depth pass's list processor over 2,000 meshes (opaque depth writers,
// every fifth with its own depth property, every seventh blended, which the
// pass leaves out) on the recording renderer with its log off, against the
// engine's material-swap processor drawing the same meshes with the same
// material; and the diamond and line blur kernels against plain loops of
// the same exponentials and normalisation.
//
// Goals: the depth processor at most 1.1 times the swap processor's time (a
// rate ratio of at least 0.91); each kernel at least half the plain loop's
// rate (the floor: the builders add the refusal checks and the four-float
// entries).
//
// The two processors run in 21 alternating rounds of 0.05 s with a paired
// ratio: run once each, one after the other, they met the shared machine at
// different moments (0.93x in one of three sweeps of every benchmark, seven
// at a time beside the worker rows, 1.20x to 1.21x in the other two).
//
// The depth processor's cost beyond the swap processor's draws is the
// decision's reads of each object's property state, its depth and alpha
// properties and its type; the swap processor takes a reference on each
// object's former material (two interlocked counts), which ours does not
// (0.91x to 0.92x while it did; 0.78x while it also wrote every object's
// flags back, changed or not; 0.73x to 0.87x while it told a crowd mesh by a
// virtual call through a per-thread record). Carrying the flags to give back
// across every object's draw was a tenth to a sixth of its time, and then
// asking for the renderer for every object 7 %: an object the rules leave
// as it is (any but a crowd mesh, without forced depth writing) now draws
// without them, and the renderer is asked once a list. Core 6, loads 24 to 31, five
// runs alternating with the build before: 0.95x to 0.99x before (0.86x to
// 1.00x over earlier days, by layout), 1.12x to 1.19x after. Tried and
// left: asking for the objects' blocks eight places ahead and their
// property states four ahead (no gain: 21.6 to 28.7 us against 20.2 to
// 21.8; earlier, a single-stage form, 0.85x to 0.89x against 0.91x to
// 0.99x); deciding the whole list before drawing any of it (22.7 us against
// 17.5 for the same loop deciding as it draws, and it would read a later
// object's flags before an earlier object's draw).
//
// The diamond kernel made its 13 exponentials, their sum and the
// normalisation on every call, 0.52x to 0.55x; the unit weights depend on
// nothing passed, so they are made once, the entries are written whole and
// four divisions give the offsets: 4.0x to 4.2x, to the bit the kernels of
// before (the presentation tests compare them over sizes and strengths to
// the edges of the floats). The line kernel: 0.86x to 0.89x.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/main/materials/KyMaterialSwapProcessor.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/render/PostEffectBloomGlow.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "tools/kyf/FVBox.h"

namespace {

constexpr int kMeshes = 2000;

// The meshes under one root, updated; the renderer inside a frame.
struct Scene {
    Scene() {
        renderer = new kytest::RecordingRenderer();
        renderer->SetRecording(false);
        own = new kytest::RecordingMaterial("Own", renderer->GetShader());
        depth = new kytest::RecordingMaterial("Depth_RT_Only_Pass", renderer->GetShader());
        root = new KyNode(uint32_t(kMeshes));
        for (int i = 0; i < kMeshes; ++i) {
            KyPointer<FVBox> box = new FVBox({0.2f, 0.2f, 0.2f});
            box->SetTranslate({1.0f + float(i % 100) * 0.1f, float(i % 17) - 8.0f, float(i % 13) - 6.0f});
            if (i % 5 == 0) box->AttachProperty(new KyZBufferProperty());
            if (i % 7 == 0) {
                auto* alpha = new KyAlphaProperty();
                alpha->SetAlphaBlending(true);
                box->AttachProperty(alpha);
            }
            box->ApplyMaterialAndActivate(own);
            root->AttachChild(box);
            visible.Add(box);
        }
        root->Update(0.0f);
        root->UpdateProperties();
        root->UpdateEffects();
        renderer->BeginFrame();
        renderer->BeginUsingDefaultRenderTargetGroup(0);
        KyFrustum frustum;
        renderer->SetCameraData({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, frustum, KyRect{0, 1, 1, 0});
    }
    ~Scene() {
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
        visible.RemoveAll();
        root = nullptr;
        own = nullptr;
        depth = nullptr;
        renderer = nullptr;
    }

    KyPointer<kytest::RecordingRenderer> renderer;
    KyPointer<kytest::RecordingMaterial> own;
    KyPointer<kytest::RecordingMaterial> depth;
    KyPointer<KyNode> root;
    KyVisibleArray visible;
};

template <typename Processor>
void RunList(benchmark::State& state, Processor& processor, Scene& scene) {
    KyVisibleArray output(16, 16);
    for (int i = 0; i < 3; ++i) processor.BeforeProcessList(scene.visible, output, nullptr);
    for (auto _ : state) {
        processor.BeforeProcessList(scene.visible, output, nullptr);
        benchmark::DoNotOptimize(output.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}

void BM_DepthListProcessor(benchmark::State& state) {
    Scene scene;
    KyPointer<PostEffectDepthListProcessor> processor =
        new PostEffectDepthListProcessor(scene.depth, 0, true, false);
    RunList(state, *processor, scene);
}

void BM_MaterialSwapProcessor(benchmark::State& state) {
    Scene scene;
    KyPointer<KyMaterialSwapProcessor> processor = new KyMaterialSwapProcessor(scene.depth, 0);
    RunList(state, *processor, scene);
}

void BM_DiamondKernel(benchmark::State& state) {
    PostEffectKernel::DiamondKernel kernel;
    for (auto _ : state) {
        PostEffectKernel::Diamond(320.0f, 180.0f, 1.0f, kernel);
        benchmark::DoNotOptimize(kernel.weights.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same 13 taps with one weight a tap, summed and normalised.
void BM_PlainDiamondExponentials(benchmark::State& state) {
    std::array<float, 26> offsets{};
    std::array<float, 13> weights{};
    for (auto _ : state) {
        float sum = 0.0f;
        int n = 0;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) {
                if (std::abs(i) + std::abs(j) > 2) continue;
                offsets[size_t(2 * n)] = float(i) / 320.0f;
                offsets[size_t(2 * n + 1)] = float(j) / 180.0f;
                weights[size_t(n)] = std::exp(-float(i * i + j * j) / 2.0f) / std::sqrt(2.0f * float(M_PI));
                sum += weights[size_t(n)];
                ++n;
            }
        for (float& w : weights) w /= sum;
        benchmark::DoNotOptimize(weights.data());
        benchmark::DoNotOptimize(offsets.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LineKernel(benchmark::State& state) {
    std::array<float, 36> kernel{};
    for (auto _ : state) {
        PostEffectKernel::Line(true, 1.0f / 320.0f, 1.0f / 180.0f, kernel);
        benchmark::DoNotOptimize(kernel.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlainLineExponentials(benchmark::State& state) {
    std::array<float, 9> offsets{};
    std::array<float, 9> weights{};
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = -4; i <= 4; ++i) {
            offsets[size_t(i + 4)] = float(i) / 320.0f;
            weights[size_t(i + 4)] = std::exp(-float(i * i) / 8.0f) / std::sqrt(8.0f * float(M_PI));
            sum += weights[size_t(i + 4)];
        }
        for (float& w : weights) w /= sum;
        benchmark::DoNotOptimize(weights.data());
        benchmark::DoNotOptimize(offsets.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DiamondKernel);
BENCHMARK(BM_PlainDiamondExponentials);
BENCHMARK(BM_LineKernel);
BENCHMARK(BM_PlainLineExponentials);

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    bench::KyMeshEngineScope engine;
    return bench::RunWithRatios(
        argc, argv,
        {// The two processors in alternating short rounds (see the top).
         bench::PairedRounds({"BM_DepthListProcessor", BM_DepthListProcessor},
                             {"BM_MaterialSwapProcessor", BM_MaterialSwapProcessor}, 0.91, 21,
                             kRoundTime, benchmark::kMicrosecond),
         {"BM_DiamondKernel", "BM_PlainDiamondExponentials", 0.5},
         {"BM_LineKernel", "BM_PlainLineExponentials", 0.5}});
}

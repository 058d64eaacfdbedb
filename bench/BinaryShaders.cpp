// links: kydx9 shadergen
// Binary shaders on the simulating device:
//   loading 100 KSB files (each read, parsed into its shader), against
//   reading the same files' bytes, in alternating rounds paired with their
//   neighbours (below); goal: at least half the rate;
//   a binary shader's stage binding of one draw (2 passes x 4 stages, the
//   textures of the object's texturing property, the filters the map gives),
//   against a plain loop setting the same textures on the same stages, in
//   alternating rounds too; goal: at least half the rate.
// Where it stands (Release, core 2, load 8-13, paired rounds): the loading
// 0.57x to 0.60x in runs with the core to themselves (78k to 87k files a
// second), 0.50x in those whose rates had halved (48k: the core shared; the
// same on the build before, 0.50x to 0.59x); a program-name text's read is
// now inline when empty, yet 72 of a file's 144 are not, and each is a
// string's own copy. Where a file's time goes: the open, read and close the
// floor makes too, the parse (program names, constant map entries with
// their interned keys and data blocks) and the shader's teardown (about a
// quarter of the loading's instructions, most in the small-block heap's
// locked release path). Before (core 7 of the shared machine at loads of 9
// to 18, another program's threads often on the same core): the loading 0.56x
// to 0.59x in the runs that had the core to themselves (the loading at 72k
// to 83k files a second) and 0.47x to 0.55x in those whose rates had halved
// (48k to 54k: the core shared), the stage binding in rounds 0.53x to 0.64x
// (0.49x to 0.81x run once each). The loading's ratio falls as the core is
// shared because the parse and its heap (tens of small blocks and interned
// texts a file, cold after every switch) lose more to another program than
// the system calls do. Earlier: 0.43x to 0.44x while every pass zeroed its
// 48 program names before setting them up, the reader's small reads were
// calls and a file went through a stream buffer and a copy; 0.47x to 0.65x
// with a stream (its block and its lock a file).
// Where the loading goes (shares of its time in a profile): opening,
// reading and closing the file about 0.37 (the open alone 0.22, the same
// call the floor makes), the parse 0.44 (the objects' heap blocks about
// 0.15, the texts' interning under the table's lock 0.06, the program-name
// texts of a pass 0.09), the destruction 0.15.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/KyDX9EngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/dx9/binary/KyBinaryShaderLibrary.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9ShaderSystem.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "tools/shadergen/KsbFiles.h"
#include "tov/Strings/InternedString.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 100;

// The libraries and a 64 x 64 renderer on the simulating device.
struct Engine : bench::KyDX9EngineScope {
    Engine() : bench::KyDX9EngineScope(64, 64) {}
};

Engine* g_engine = nullptr;

// 100 files of the lit demo under names of their own, written once.
const std::vector<std::string>& Files() {
    static std::vector<std::string> paths;
    if (!paths.empty()) return paths;
    const fs::path folder = fs::temp_directory_path() / ("fv_bench_ksb_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ksbgen::Shader shader = ksbgen::DemoLit();
    for (int i = 0; i < kFiles; ++i) {
        shader.name = "Lit" + std::to_string(i);
        const std::string path = (folder / (shader.name + ".ksb")).string();
        if (ksbgen::WriteFile(path, ksbgen::Write(shader, kKSBCurrentVersion, i % 2 == 0))) paths.push_back(path);
    }
    return paths;
}

void BM_LoadKSBFiles(benchmark::State& state) {
    const std::vector<std::string>& paths = Files();
    for (auto _ : state) {
        for (const std::string& path : paths) {
            KyPointer<KSBShader> shader = new KSBShader;
            if (!shader->Load(path.c_str())) state.SkipWithError("a file did not load");
            benchmark::DoNotOptimize(shader.Get());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

void BM_ReadKSBBytes(benchmark::State& state) {
    const std::vector<std::string>& paths = Files();
    std::vector<uint8_t> bytes;
    uint8_t buffer[32768];
    for (auto _ : state) {
        for (const std::string& path : paths) {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) {
                state.SkipWithError("a file did not open");
                break;
            }
            bytes.clear();
            size_t read = 0;
            while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + read);
            std::fclose(file);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}

// A shader of two passes of four base-map stages each, its filters left to
// the map, and an object's texturing property.
struct Binding {
    KyPointer<KyBinaryShader> shader;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyTexturingProperty> texturing;
    KyPointer<KyTexture> texture;
    bool Make() {
        ksbgen::Shader source = ksbgen::DemoLit();
        source.name = "Binding";
        ksbgen::Implementation& impl = source.implementations[0];
        impl.passes.resize(2, impl.passes[0]);
        for (ksbgen::Pass& pass : impl.passes) pass.stages.resize(4, pass.stages[0]);
        const std::vector<uint8_t> bytes = ksbgen::Write(source, kKSBCurrentVersion, true);
        KSBReader reader(bytes.data(), bytes.size());
        KyPointer<KSBShader> file = new KSBShader;
        if (!file->LoadBinary(reader)) return false;
        shader = new KyBinaryShader;
        shader->SetRenderer(g_engine->renderer);
        if (!KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation(*shader, *file->m_kImplementations[0],
                                                                              *file))
            return false;
        texture = KySourceTexture::CreateNoiseTexture(16, 7);
        texturing = new KyTexturingProperty();
        texturing->SetBaseTexture(texture);
        properties = new KyPropertyState();
        properties->SetAt(KyProperty::kTexturing, texturing);
        return shader->GetPassCount() == 2;
    }
};

void BM_BinaryStageBinding(benchmark::State& state) {
    Binding binding;
    if (!binding.Make()) {
        state.SkipWithError("the shader could not be made");
        return;
    }
    KyShaderCallContext context;
    context.m_pkProperties = binding.properties;
    for (auto _ : state) benchmark::DoNotOptimize(binding.shader->UpdateObjectPipeline(context));
    state.SetItemsProcessed(state.iterations());
}

// The same eight stages given the base map's texture and filters by hand.
void BM_StageTexturesByHand(benchmark::State& state) {
    Binding binding;
    if (!binding.Make()) {
        state.SkipWithError("the shader could not be made");
        return;
    }
    std::vector<KyD3DTextureStage*> stages;
    for (uint32_t p = 0; p < binding.shader->GetPassCount(); ++p)
        for (uint32_t s = 0; s < binding.shader->GetPass(p)->GetStagesSet(); ++s)
            stages.push_back(binding.shader->GetPass(p)->GetStage(s));
    for (auto _ : state) {
        const KyTexturingProperty::Map* map = binding.texturing->GetBaseMap();
        for (KyD3DTextureStage* stage : stages) {
            stage->SetTexture(map->GetTexture());
            stage->SetFilterModes(map->GetFilterMode());
        }
        benchmark::DoNotOptimize(stages.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// The loading and its floor in 21 alternating short rounds, registered so
// (main); the ratio is the median of each loading run's rate over that of
// the floor's run next to it (the machine's speed flips between runs, and
// each side's own median could fall in a different regime). The two sides meet the load
// of the shared machine differently (system calls against parsing and
// the heap), and single runs a second apart gave 0.33x to 0.69x within
// minutes; short rounds see both sides in the same mixture of states.
constexpr int kLoadRounds = 21;

void RegisterLoadRounds() {
    for (int round = 0; round < kLoadRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0))
                benchmark::RegisterBenchmark("BM_LoadKSBFiles", BM_LoadKSBFiles)->MinTime(0.05)->UseRealTime();
            else
                benchmark::RegisterBenchmark("BM_ReadKSBBytes", BM_ReadKSBBytes)->MinTime(0.05)->UseRealTime();
        }
    }
}

// The stage binding and its floor the same way: run once each, a second
// apart, they gave 0.49x to 0.81x in minutes on a loaded core (each side
// caught whatever shared the core while it ran); alternating rounds see
// both in the same mixture, the ratio paired the same way.
constexpr int kBindingRounds = 21;

void RegisterBindingRounds() {
    for (int round = 0; round < kBindingRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0))
                benchmark::RegisterBenchmark("BM_BinaryStageBinding", BM_BinaryStageBinding)->MinTime(0.03);
            else
                benchmark::RegisterBenchmark("BM_StageTexturesByHand", BM_StageTexturesByHand)->MinTime(0.03);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Engine engine;
    if (!engine.renderer) return 1;
    g_engine = &engine;
    RegisterLoadRounds();
    RegisterBindingRounds();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        g_engine = nullptr;
        return 1;
    }
    bench::RatioReporter reporter({{"BM_LoadKSBFiles/min_time:0.050/real_time", "BM_ReadKSBBytes/min_time:0.050/real_time", 0.5, true},
                                   {"BM_BinaryStageBinding/min_time:0.030", "BM_StageTexturesByHand/min_time:0.030", 0.5, true}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_engine = nullptr;
    std::error_code ignored;
    if (!Files().empty()) fs::remove_all(fs::path(Files().front()).parent_path(), ignored);
    return 0;
}

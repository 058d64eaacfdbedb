// links: kydx9 shadergen
// Binary shaders on the simulating device:
//   loading 100 KSB files (each read, parsed into its shader), against
//   reading the same files' bytes, in alternating rounds paired with their
//   neighbours (below); goal: at least half the rate;
//   a binary shader's stage binding of one draw (2 passes x 4 stages, the
//   textures of the object's texturing property, the filters the map gives),
//   against a plain loop setting the same textures on the same stages, in
//   alternating rounds too; goal: at least half the rate.
// Where it stands (Release, core 2, load 7-13, paired rounds, against the
// build before in alternating runs): the stage binding 1.07x to 1.12x, the
// same with two busy loops sharing the core (it was 0.53x to 0.59x while
// every stage looked its map up again, read the filter and clamp tables
// through two calls and set each state the map fills even when it held the
// value: a draw's map choice now keeps the map's texture, coordinate set and
// state values, a state holding its value is left alone, and the map stages'
// binding is inlined in the draw's loop, the effect stages having a function
// of their own). Once, for some minutes of a loaded machine, every run of
// the binding was at the old rate (95 ns a draw, 0.56x to 0.59x); 19 later
// runs (8 with two busy loops on the core) did not show it, and its cause
// was not found. The loading 0.60x to 0.63x with the core to itself (85k
// files a second; the build before, which interned each of a file's texts
// anew, 26 a file where this one makes 7, 0.59x to 0.62x), 0.57x to 0.59x
// with two busy loops on the core (28k; the build before 0.56x to 0.59x).
// Where a file's time goes: opening, reading and closing the file about 0.40
// (the calls the floor makes), the parse about 0.44 (program names, constant
// map entries with their interned keys and data blocks, about 50 small heap
// blocks a file) and the shader's teardown about 0.12. The bench's thread
// has the small-block caches the program's main thread has from its
// libraries' start (MemoryManager::PerThreadInit): without them every block
// it took or gave back went through its pool's lock, about 0.17 of the
// loading, which the program never pays (on a quiet core 0.49x to 0.51x
// without them, 0.59x in four runs with them; an earlier build, on a loaded
// machine, 0.72x to 0.73x with them). The ratio falls as the
// core is shared because the parse and its heap (cold after every switch)
// lose more to another program than the system calls do. Earlier: 0.43x to
// 0.44x while every pass zeroed its 48 program names before setting them up,
// the reader's small reads were calls and a file went through a stream
// buffer and a copy; 0.47x to 0.65x with a stream (its block and its lock a
// file).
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
#include "tov/Memory/MemoryManager.h"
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

int RunAll(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    // Set up like the program's main thread, which its libraries' start
    // gives its allocation caches (see the top).
    tov::MemoryManager::PerThreadInit();
    const int result = RunAll(argc, argv);
    tov::MemoryManager::PerThreadShutdown();
    return result;
}

// links: shadergen
// Fragment materials: finding the shader of a material descriptor that was
// built before (the lookup every drawn object makes), against a
// std::unordered_map keyed by the same words; and writing the HLSL text of
// a 12-fragment program, against compiling that text through the device
// layer's compiler (what a generated program costs besides its writing).
// Both sides of the writing are timed in real time: the compiler runs in
// the helper process, so the caller's processor time (about 52 us of a
// 3.5 ms compile) made writing look slower than compiling (0.81x, goal 20x;
// 63x in real time). Measured (Release, shared 15-core machine): the hits
// at 0.52-0.59x against the 0.5 goal (0.09-0.20x while each candidate of a
// bucket was asked for its instance descriptor through two virtual calls
// and a kind check, and the descriptors were compared out of line). The
// table now keeps each shader's built descriptor beside it and the first
// shader of a bucket in the table itself; what is left is the virtual
// lookup and hash of a material that may replace them (the map hashes four
// words in line, about 3.7 ns a hit on 20 keys that stay in the first
// cache, against about 7 ns). The hits and the map run in 21 alternating
// rounds of 0.05 s with a paired ratio: run once each, one after the
// other, they meet the shared machine at different moments.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/main/materials/KyFragmentMaterial.h"
#include "tools/shadergen/DemoMaterial.h"
#include "tools/shadergen/DeviceProgramCache.h"

namespace {

constexpr uint32_t kDescriptors = 20;

bench::KyEngineScope& Engine() {
    static bench::KyEngineScope scope;
    return scope;
}

struct Shaders {
    KyPointer<shadergen::DemoMaterial> material;
    KyPointer<shadergen::DeviceProgramCache> vertex, pixel;
    std::vector<KyPointer<KyMaterialDescriptor>> descriptors;
};

// Twenty descriptors (features that give both programs inputs, and a word
// that tells them apart), each with its shader built.
Shaders& BuiltShaders() {
    static Shaders shaders = [] {
        Engine();
        Shaders made;
        made.material = new shadergen::DemoMaterial("BenchMaterial");
        made.vertex = new shadergen::DeviceProgramCache(0, "vs_3_0");
        made.pixel = new shadergen::DeviceProgramCache(1, "ps_3_0");
        made.material->SetProgramCache(made.vertex, 0);
        made.material->SetProgramCache(made.pixel, 1);
        for (uint32_t i = 0; i < kDescriptors; ++i) {
            KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(4);
            descriptor->SetName("FVDemoMaterialDescriptor");
            static const uint32_t kFeatures[] = {1, 2, 3, 5, 6, 7};
            descriptor->GetWords()[0] = kFeatures[i % 6];
            descriptor->GetWords()[1] = i * 0x01000193u;
            descriptor->GetWords()[3] = 0x80000000u | i;
            made.material->GetShaderForDescriptor(descriptor);
            made.descriptors.push_back(descriptor);
        }
        return made;
    }();
    return shaders;
}

void BM_ShaderForDescriptorHits(benchmark::State& state) {
    Shaders& shaders = BuiltShaders();
    for (auto _ : state) {
        for (const KyPointer<KyMaterialDescriptor>& descriptor : shaders.descriptors)
            benchmark::DoNotOptimize(shaders.material->GetShaderForDescriptor(descriptor));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDescriptors);
}

struct WordsHash {
    size_t operator()(const std::array<uint32_t, 4>& words) const {
        size_t hash = 0;
        for (uint32_t word : words) hash = hash * 33 + word;
        return hash;
    }
};

void BM_UnorderedMapHits(benchmark::State& state) {
    Shaders& shaders = BuiltShaders();
    std::unordered_map<std::array<uint32_t, 4>, KyShader*, WordsHash> map;
    std::vector<std::array<uint32_t, 4>> keys;
    for (const KyPointer<KyMaterialDescriptor>& descriptor : shaders.descriptors) {
        std::array<uint32_t, 4> key;
        std::memcpy(key.data(), descriptor->GetWords(), sizeof(key));
        map[key] = shaders.material->GetShaderForDescriptor(descriptor);
        keys.push_back(key);
    }
    for (auto _ : state) {
        for (const KyPointer<KyMaterialDescriptor>& descriptor : shaders.descriptors) {
            std::array<uint32_t, 4> key;
            std::memcpy(key.data(), descriptor->GetWords(), sizeof(key));
            benchmark::DoNotOptimize(map.find(key)->second);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDescriptors);
}

// A pixel program of twelve fragments: a texel multiplied by eleven tints
// in a chain.
struct TwelveFragments {
    KyPointer<shadergen::DemoMaterial> material;
    KyFragmentMaterialContext context;
    std::string text;
};

TwelveFragments& Program() {
    static TwelveFragments program = [] {
        Engine();
        TwelveFragments made;
        made.material = new shadergen::DemoMaterial("BenchWriter");
        made.context.configurator = new KyMaterialConfigurator(
            "DX9", "hlsl", KyGPUProgramCache::GetValidProfiles("ps_3_0"));
        KyFragmentMaterialContext& context = made.context;
        made.material->CreateContextNodes(context, 1);
        KyMaterialConfigurator& graph = *context.configurator;
        KyPointer<KyMaterialNode> sample = made.material->GetLibraryFragment("SampleTexture");
        graph.AddNode(sample);
        graph.AddBindingToInputName(made.material->AddTextureSampler(context, "Base", 0, 0, 0),
                                    "Sampler", sample);
        graph.AddBindingToInputName(
            context.inputs->AddOutputResource("float2", "TexCoord", "", "UV"), "UV", sample);
        KyMaterialResource* color = sample->GetOutputResourceByVariableName("Color");
        for (int i = 0; i < 11; ++i) {
            KyPointer<KyMaterialNode> multiply =
                made.material->GetLibraryFragment("MultiplyColors");
            graph.AddNode(multiply);
            char name[32];
            std::snprintf(name, sizeof(name), "g_Tint%d", i);
            graph.AddBindingToInputName(color, "A", multiply);
            graph.AddBindingToInputName(
                context.uniforms->AddOutputResource("float4", "Tint", "", name, 1, 2), "B",
                multiply);
            color = multiply->GetOutputResourceByVariableName("Result");
        }
        graph.AddBinding(color, context.outputs->AddInputResource("float4", "Color", "", "Color"));
        KyString text;
        KyMaterialResourceArray uniforms{0, 1};
        graph.Generate(text, "key", 1, uniforms);
        made.text = text.GetText();
        return made;
    }();
    return program;
}

void BM_WriteTwelveFragmentProgram(benchmark::State& state) {
    TwelveFragments& program = Program();
    for (auto _ : state) {
        KyString text;
        KyMaterialResourceArray uniforms{0, 1};
        program.context.configurator->Generate(text, "key", 1, uniforms);
        benchmark::DoNotOptimize(text.GetText());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_WriteTwelveFragmentProgram)->UseRealTime();

void BM_CompileTwelveFragmentProgram(benchmark::State& state) {
    TwelveFragments& program = Program();
    const gpu::D3DXMACRO macros[] = {{"DIRECT3D", "1"}, {nullptr, nullptr}};
    for (auto _ : state) {
        gpu::Ref<gpu::ID3DXBuffer> code, errors;
        gpu::Ref<gpu::ID3DXConstantTable> table;
        const gpu::HRESULT result = gpu::D3DXCompileShader(
            program.text.c_str(), static_cast<gpu::UINT>(program.text.size()), macros, nullptr,
            "Main", "ps_3_0", 0, code.Out(), errors.Out(), table.Out());
        if (gpu::FAILED(result)) {
            state.SkipWithError("the program does not compile");
            break;
        }
        benchmark::DoNotOptimize(code.Get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CompileTwelveFragmentProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Each round's least time a row (see the top).
constexpr double kRoundTime = 0.05;

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {// The hits and the map in alternating short rounds (see the top).
         bench::PairedRounds({"BM_ShaderForDescriptorHits", BM_ShaderForDescriptorHits},
                             {"BM_UnorderedMapHits", BM_UnorderedMapHits}, 0.5, 21, kRoundTime,
                             benchmark::kNanosecond),
         // Writing a program should stay a small part of making it.
         {"BM_WriteTwelveFragmentProgram/real_time", "BM_CompileTwelveFragmentProgram/real_time",
          20.0}});
}

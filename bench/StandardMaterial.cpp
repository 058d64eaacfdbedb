// links: shadergen
// The standard material: the shader of each of 10,000 geometries that
// share 20 descriptors, found as the renderer asks for it every frame
// (descriptor generated from the geometry's streams, properties and lights,
// then the shader table), against a std::unordered_map keyed by the same
// descriptor words; and building and writing the graphs of the 32 common
// programs, against compiling their texts through the device layer.
// Both program rows are timed by the clock: the compiles run in the compile
// helper process (a child of ours), so the asking thread's processor time
// left the compile itself out and weighed only the asking (0.59-0.93x by
// processor time).
//
// Counters: allocations_per_frame, the heap blocks one frame of 10,000
// look-ups takes after warm-up (goal: 0). The engine's small blocks come
// from its own pools, which take heap blocks only when they grow; the
// per-object path also allocates no engine block (one descriptor is reused).
//
// Where it stands (Release, cores 0-1, a loaded shared machine, five
// runs): the shader for an object 5.3-8.7 M/s, 0.04x-0.06x of the map
// (goal 0.03x; 3.6-3.9 M/s, 0.02x, while each field of the descriptor was
// read and written through a call and each property's kind asked its
// virtual type record); building and writing the programs 36x-66x of
// compiling them by the clock.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyRenderObject.h"
#include "tools/shadergen/FragmentPrograms.h"
#include "tools/shadergen/StandardPrograms.h"

namespace {

constexpr uint32_t kGeometries = 10000;
constexpr uint32_t kDescriptors = 20;

bench::KyEngineScope& Engine() {
    static bench::KyEngineScope scope;
    return scope;
}

// Every geometry has positions, normals and one UV set.
class BenchGeometry : public KyRenderObject {
public:
    void RenderImmediate(KyRenderer&) override {}
};
bool NoOption(const KyRenderObject*, const char*) { return false; }
// Handles of the two semantics, interned once the engine runs (the scene
// holds them, so they go before the engine does).
const KyFixedString* g_position = nullptr;
const KyFixedString* g_normal = nullptr;
const KyFixedString* g_texCoord = nullptr;
bool NormalsAndUVs(const KyRenderObject*, const KyFixedString& semantic, uint32_t index) {
    return index == 0 && (semantic == *g_position || semantic == *g_normal || semantic == *g_texCoord);
}

struct Scene {
    KyFixedString position{"POSITION"};
    KyFixedString normal{"NORMAL"};
    KyFixedString texCoord{"TEXCOORD"};
    KyPointer<shadergen::RecordingStandardMaterial> material;
    KyPointer<KySourceTexture> texture;
    std::vector<KyPointer<KyDynamicEffect>> lights;
    std::vector<KyPointer<KyPropertyState>> properties;  // one per descriptor
    std::vector<KyPointer<KyDynamicEffectState>> effects;
    std::vector<KyPointer<BenchGeometry>> geometries;
    std::vector<std::array<uint32_t, 5>> words;  // each geometry's descriptor words
};

// Twenty render states: 0-4 point lights, with or without a base map and
// specular; each shader built once.
Scene& BuiltScene() {
    Engine();
    static Scene made;
    static const bool built = [] {
        g_position = &made.position;
        g_normal = &made.normal;
        g_texCoord = &made.texCoord;
        KyMaterialGeometryQueries::Install({&NoOption, &NormalsAndUVs});
        made.material = new shadergen::RecordingStandardMaterial("BenchStandardMaterial");
        made.texture = new KySourceTexture();
        for (uint32_t d = 0; d < kDescriptors; ++d) {
            KyPointer<KyPropertyState> properties = new KyPropertyState();
            auto* texturing = new KyTexturingProperty();
            if (d & 1)
                texturing->SetMap(KyTexturingProperty::kBase,
                                  new KyTexturingProperty::Map(made.texture, 0, KyTexturingProperty::kWrapSWrapT,
                                                               KyTexturingProperty::kFilterBilerp));
            properties->SetAt(KyProperty::kTexturing, texturing);
            auto* specular = new KySpecularProperty();
            specular->SetSpecular((d & 2) != 0);
            properties->SetAt(KyProperty::kSpecular, specular);
            KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
            for (uint32_t l = 0; l < d / 4; ++l) {
                made.lights.push_back(new KyPointLight());
                effects->AddEffect(made.lights.back());
            }
            made.properties.push_back(properties);
            made.effects.push_back(effects);
        }
        for (uint32_t g = 0; g < kGeometries; ++g) {
            made.geometries.push_back(new BenchGeometry());
            const uint32_t d = g % kDescriptors;
            KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
            made.material->GenerateDescriptor(made.geometries.back(), made.properties[d], made.effects[d],
                                              *descriptor);
            std::array<uint32_t, 5> words;
            std::memcpy(words.data(), descriptor->GetWords(), sizeof(words));
            made.words.push_back(words);
            made.material->GetShaderForObject(made.geometries.back(), made.properties[d],
                                              made.effects[d], 0);
        }
        return true;
    }();
    (void)built;
    return made;
}

void BM_ShaderForObject(benchmark::State& state) {
    Scene& scene = BuiltScene();
    int64_t blocks = 0, frames = 0;
    for (auto _ : state) {
        const int64_t before = bench::HeapBlocks();
        for (uint32_t g = 0; g < kGeometries; ++g) {
            const uint32_t d = g % kDescriptors;
            benchmark::DoNotOptimize(scene.material->GetShaderForObject(
                scene.geometries[g], scene.properties[d], scene.effects[d], 0));
        }
        blocks += bench::HeapBlocks() - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = frames > 0 ? double(blocks) / double(frames) : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kGeometries);
}
BENCHMARK(BM_ShaderForObject)->Unit(benchmark::kMicrosecond);

struct WordsHash {
    size_t operator()(const std::array<uint32_t, 5>& words) const {
        size_t hash = 0;
        for (uint32_t word : words) hash = hash * 33 + word;
        return hash;
    }
};

void BM_UnorderedMapForObject(benchmark::State& state) {
    Scene& scene = BuiltScene();
    std::unordered_map<std::array<uint32_t, 5>, KyShader*, WordsHash> map;
    for (uint32_t g = 0; g < kDescriptors; ++g) {
        const uint32_t d = g % kDescriptors;
        map[scene.words[g]] = scene.material->GetShaderForObject(
            scene.geometries[g], scene.properties[d], scene.effects[d], 0);
    }
    for (auto _ : state)
        for (uint32_t g = 0; g < kGeometries; ++g) benchmark::DoNotOptimize(map.find(scene.words[g])->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * kGeometries);
}
BENCHMARK(BM_UnorderedMapForObject)->Unit(benchmark::kMicrosecond);

// The 32 common programs: their passes, graphs and texts.
struct CommonPrograms {
    KyPointer<shadergen::RecordingStandardMaterial> material;
    std::vector<std::pair<std::string, std::string>> texts;  // (text, profile)
};

uint32_t WriteCommonPrograms(shadergen::RecordingStandardMaterial& material,
                             std::vector<std::pair<std::string, std::string>>* texts) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < KyStandardMaterial::kPrecacheCount; ++i) {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
        KyStandardMaterial::BuildPrecacheDescriptor(i, *descriptor);
        KyFragmentMaterialPassArray passes;
        passes.emplace_back(4, 0, 5);
        uint32_t count = 0;
        material.GeneratePassDescriptors(descriptor, passes, 1, count);
        for (uint32_t type = 0; type < 2; ++type) {
            const char* profile = type == 0 ? "vs_3_0" : "ps_3_0";
            KyFragmentMaterialContext context;
            context.configurator =
                new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles(profile));
            const bool built = type == 0 ? material.GenerateVertexGraph(context, passes[0].vertexDescriptor)
                                         : material.GeneratePixelGraph(context, passes[0].pixelDescriptor);
            KyString text;
            KyMaterialResourceArray uniforms{0, 1};
            if (built && context.configurator->Generate(text, "key", type, uniforms)) ++written;
            if (texts != nullptr) texts->push_back({text.GetText(), profile});
        }
    }
    return written;
}

CommonPrograms& Common() {
    static CommonPrograms programs = [] {
        Engine();
        CommonPrograms made;
        made.material = new shadergen::RecordingStandardMaterial("BenchPrecacheMaterial");
        WriteCommonPrograms(*made.material, &made.texts);
        return made;
    }();
    return programs;
}

void BM_BuildAndWriteCommonPrograms(benchmark::State& state) {
    CommonPrograms& programs = Common();
    for (auto _ : state) benchmark::DoNotOptimize(WriteCommonPrograms(*programs.material, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_BuildAndWriteCommonPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompileCommonPrograms(benchmark::State& state) {
    CommonPrograms& programs = Common();
    for (auto _ : state) {
        for (const auto& [text, profile] : programs.texts) {
            shadergen::CompiledProgram program;
            std::string error;
            if (!shadergen::CompileHlsl(text, profile.c_str(), &program, &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            benchmark::DoNotOptimize(program.code.Get());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
}
BENCHMARK(BM_CompileCommonPrograms)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Finding a geometry's shader includes generating its descriptor (some
    // thirty reads of streams, properties and lights) that the anchor's
    // ready-made words skip: within 35 hash look-ups of them. Building and
    // writing a program should be a small part of compiling it.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_ShaderForObject", "BM_UnorderedMapForObject", 0.03},
                                 {"BM_BuildAndWriteCommonPrograms/real_time", "BM_CompileCommonPrograms/real_time", 5.0}});
}

// The fragment material: shaders per descriptor, the failed table, the
// fallbacks and their errors, programs generated once and found after,
// uniform names and constant-map entries, and program caches.
#include <string>
#include <vector>

#include "engine/main/materials/KyFragmentMaterial.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/shadergen/DemoMaterial.h"
#include "tools/shadergen/DeviceProgramCache.h"
#include "tools/shadergen/RecordingFragmentShader.h"

namespace {

using shadergen::DemoMaterial;
using shadergen::DeviceProgramCache;
using shadergen::RecordingFragmentShader;

// Tests describe a material, ask it for a shader by descriptor, and then read counters: passes
// generated, programs generated, shaders cached, descriptors failed. The counters tell a stored
// answer from a newly built one, which the returned pointer alone often cannot.
class FragmentMaterialTest : public kytest::EngineTest {
protected:
    // A demo material with in-memory caches of the given profiles.
    KyPointer<DemoMaterial> MakeMaterial(const char* name, const char* vertexProfile = "vs_3_0",
                                         const char* pixelProfile = "ps_3_0") {
        KyPointer<DemoMaterial> material = new DemoMaterial(name);
        // Program type 0 is vertex and 1 is pixel throughout. The fixture keeps its own references
        // so that tests can read the caches' counts and error text; a further call replaces them
        // with new, empty caches.
        m_vertexCache = new DeviceProgramCache(0, vertexProfile);
        m_pixelCache = new DeviceProgramCache(1, pixelProfile);
        material->SetProgramCache(m_vertexCache, 0);
        material->SetProgramCache(m_pixelCache, 1);
        return material;
    }
    static KyPointer<KyMaterialDescriptor> Describe(const KyFragmentMaterial& material) {
        KyPointer<KyMaterialDescriptor> descriptor =
            new KyMaterialDescriptor(material.GetMaterialDescriptorSize());
        // The descriptor is taken from the material's state at this moment and does not follow
        // later changes, so a test can describe, change the features and describe again to get two
        // different keys.
        EXPECT_TRUE(material.GenerateDescriptor(nullptr, nullptr, nullptr, *descriptor));
        return descriptor;
    }

    KyPointer<DeviceProgramCache> m_vertexCache;
    KyPointer<DeviceProgramCache> m_pixelCache;
};

TEST_F(FragmentMaterialTest, OneDescriptorOrAnEqualOneGivesOneShader) {
    KyPointer<DemoMaterial> material = MakeMaterial("Shared");
    KyPointer<KyMaterialDescriptor> descriptor = Describe(*material);
    KyShader* shader = material->GetShaderForDescriptor(descriptor);
    ASSERT_NE(shader, nullptr) << m_vertexCache->GetLastError() << m_pixelCache->GetLastError();
    EXPECT_EQ(material->GetShaderForDescriptor(descriptor), shader);
    // This descriptor is a different object with the same words, so the lookup has to compare
    // contents and not addresses. The next line goes further and lets the material generate the
    // descriptor itself.
    EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), shader);
    EXPECT_EQ(material->GetShaderForObject(nullptr, nullptr, nullptr, 0), shader);
    EXPECT_EQ(material->GetCachedShaderCount(), 1u);
    // Four lookups, one generation: only the first built anything.
    EXPECT_EQ(material->GetPassGenerationCount(), 1u);
    EXPECT_TRUE(material->IsShaderUpToDate(shader, nullptr, nullptr, nullptr, 0));
    // Changing the features changes the descriptor the material would generate now, so the shader
    // built earlier no longer matches. A null shader is not up to date either.
    material->SetFeatures(DemoMaterial::kBaseMap);
    EXPECT_FALSE(material->IsShaderUpToDate(shader, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(material->IsShaderUpToDate(nullptr, nullptr, nullptr, nullptr, 0));

    // The pass holds both programs and their uniforms are mapped.
    const auto& passes = static_cast<RecordingFragmentShader*>(shader)->GetPasses();
    // Asserted before `passes[0]` is used in the checks that follow.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_TRUE(passes[0].programs[0] && passes[0].programs[1]);
    ASSERT_TRUE(passes[0].maps[0] && passes[0].maps[1]);
    EXPECT_EQ(passes[0].maps[0]->entries,
              std::vector<std::string>{"predefined WorldViewProj 0 g_WorldViewProj"});
    EXPECT_EQ(passes[0].maps[1]->entries,
              std::vector<std::string>{"predefined MaterialDiffuse 0 g_MaterialDiffuse"});
    EXPECT_EQ(passes[0].samplers, std::vector<std::string>{"Base Base 0 -> 0"});
    EXPECT_TRUE(shader->IsInitialized());
}

TEST_F(FragmentMaterialTest, ALookupFreesADescriptorNobodyHoldsAndLeavesAHeldOneItsCount) {
    KyPointer<DemoMaterial> material = MakeMaterial("Loose");
    KyPointer<KyMaterialDescriptor> held = Describe(*material);
    KyShader* shader = material->GetShaderForDescriptor(held);
    ASSERT_NE(shader, nullptr) << m_vertexCache->GetLastError() << m_pixelCache->GetLastError();
    // Taken after the first lookup, so that whatever reference the table keeps is already counted.
    // The repeated lookup must give back any reference it takes for its own use.
    const uint32_t count = held->GetRefCount();
    EXPECT_EQ(material->GetShaderForDescriptor(held), shader);
    EXPECT_EQ(held->GetRefCount(), count);

    // A descriptor made for the call alone: found, then freed on the way out.
    const uint32_t live = KySharedObject::GetLiveObjectCount();
    // Kept in a raw pointer on purpose, so nobody holds a reference. The lookup takes and drops
    // the only one, which destroys the descriptor: `loose` must not be touched after that call.
    auto* loose = new KyMaterialDescriptor(material->GetMaterialDescriptorSize());
    ASSERT_TRUE(material->GenerateDescriptor(nullptr, nullptr, nullptr, *loose));
    EXPECT_EQ(KySharedObject::GetLiveObjectCount(), live + 1);
    EXPECT_EQ(material->GetShaderForDescriptor(loose), shader);
    // Back to the earlier number of live objects: the descriptor made for the call is gone, and
    // the hit created nothing that stayed.
    EXPECT_EQ(KySharedObject::GetLiveObjectCount(), live);
    EXPECT_EQ(material->GetCachedShaderCount(), 1u);
}

// The table keeps each shader's built descriptor beside it; a hit must give
// what asking every shader of the bucket for its instance descriptor gives,
// with more shaders than buckets, so buckets hold several.
TEST_F(FragmentMaterialTest, AHitAnswersWhatTheShadersOwnDescriptorsAnswerUntilReleased) {
    KyPointer<DemoMaterial> material = MakeMaterial("Many");
    // With 48 entries in 37 buckets at least one bucket must hold two or more, so a lookup has to
    // tell neighbours in a bucket apart and not just find the right bucket.
    constexpr uint32_t kCount = 48;  // more than the table's 37 buckets
    std::vector<KyPointer<KyMaterialDescriptor>> held;
    std::vector<KyPointer<KyShader>> shaders;
    // Makes a descriptor that is unique for each `i` and name. The multiplier is odd, so word 1
    // differs for every index even when the product wraps, and word 3 carries the index again
    // below its top bit.
    auto describe = [&](uint32_t i, const char* name) {
        KyPointer<KyMaterialDescriptor> descriptor = Describe(*material);
        descriptor->SetName(name);
        descriptor->GetWords()[1] = i * 0x01000193u;
        descriptor->GetWords()[3] = 0x80000000u | i;
        return descriptor;
    };
    // Both vectors hold references through the whole test. Old shaders thus stay alive after the
    // table lets them go, and a rebuilt shader cannot land on a freed address and look like the
    // old one.
    for (uint32_t i = 0; i < kCount; ++i) {
        held.push_back(describe(i, "Many"));
        shaders.push_back(material->GetShaderForDescriptor(held.back()));
        ASSERT_TRUE(shaders.back()) << i;
    }
    ASSERT_EQ(material->GetCachedShaderCount(), kCount);
    const uint32_t generations = material->GetPassGenerationCount();
    for (uint32_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        KyPointer<KyMaterialDescriptor> equal = describe(i, "Many");
        KyShader* found = material->GetShaderForDescriptor(equal);
        EXPECT_EQ(found, shaders[i].Get());
        EXPECT_EQ(material->GetShaderForDescriptor(held[i]), shaders[i].Get());
        // The slow route: the one shader whose own descriptor equals it.
        uint32_t matching = 0;
        // Adds one for each shader whose own descriptor equals the key. A sum of exactly 1 rules
        // out both a missing shader and two shaders built for the same key.
        for (const KyPointer<KyShader>& shader : shaders)
            matching += static_cast<RecordingFragmentShader*>(shader.Get())->GetDescriptor()->IsEqual(*equal);
        EXPECT_EQ(matching, 1u);
        // Checks the shader that the table returned against the key directly, so a wrong neighbour
        // from the same bucket would be caught here too.
        EXPECT_TRUE(static_cast<RecordingFragmentShader*>(found)->GetDescriptor()->IsEqual(*equal));
    }
    EXPECT_EQ(material->GetPassGenerationCount(), generations) << "every lookup was a hit";
    // The same words under another name are another descriptor.
    KyShader* renamed = material->GetShaderForDescriptor(describe(5, "Other"));
    ASSERT_NE(renamed, nullptr);
    // The name is part of the key, so the lookup builds a new shader and the count rises by one.
    EXPECT_NE(renamed, shaders[5].Get());
    EXPECT_EQ(material->GetCachedShaderCount(), kCount + 1);

    // Released shaders are not found again: the next lookups build anew.
    material->ReleaseShaders();
    EXPECT_EQ(material->GetCachedShaderCount(), 0u);
    KyPointer<KyShader> rebuilt = material->GetShaderForDescriptor(held[7]);
    ASSERT_TRUE(rebuilt);
    // Meaningful because `shaders[7]` is still held: different pointers prove that the shader was
    // built again.
    EXPECT_NE(rebuilt.Get(), shaders[7].Get());
    EXPECT_EQ(material->GetShaderForDescriptor(describe(7, "Many")), rebuilt.Get());
    EXPECT_EQ(material->GetCachedShaderCount(), 1u);
    // So are those of a material whose program cache was replaced.
    material->SetProgramCache(new DeviceProgramCache(1, "ps_3_0"), 1);
    // The new cache has the same type and profile as the old one. It is the different cache object
    // that empties the table, since the stored shaders were built from the old cache's programs.
    EXPECT_EQ(material->GetCachedShaderCount(), 0u);
    KyPointer<KyShader> again = material->GetShaderForDescriptor(held[7]);
    EXPECT_NE(again.Get(), rebuilt.Get());
    EXPECT_EQ(material->GetShaderForDescriptor(held[7]), again.Get());
}

TEST_F(FragmentMaterialTest, AGeneratedProgramIsFoundOnTheNextLookup) {
    KyPointer<DemoMaterial> material = MakeMaterial("Found");
    KyBitfieldDescriptor vertex(KyFixedString(), 4);
    // The vertex key is set directly to the word for vertex colours. The same key comes up again
    // below, when the material's features are set to vertex colours.
    vertex.GetWords()[0] = DemoMaterial::kVertexColors;
    KyMaterialResourceArray first{0, 1}, second{0, 1};
    KyGPUProgram* program = material->FindProgram(0, vertex, first);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(m_vertexCache->GetGenerateCount(), 1u);
    // The second lookup finds the program without generating it, and still fills the caller's own
    // uniform list, which the checks below confirm.
    EXPECT_EQ(material->FindProgram(0, vertex, second), program);
    EXPECT_EQ(m_vertexCache->GetGenerateCount(), 1u);
    ASSERT_EQ(second.GetSize(), 1u);
    EXPECT_STREQ(second.GetAt(0)->GetVariable().GetText(), "g_WorldViewProj");
    // Two materials' descriptors that share their vertex key share its program.
    KyPointer<KyMaterialDescriptor> tinted = Describe(*material);
    // `tinted` was described before this line and so lacks the vertex colours despite its name;
    // `plain` is described after it and has them.
    material->SetFeatures(DemoMaterial::kVertexColors);
    KyPointer<KyMaterialDescriptor> plain = Describe(*material);
    ASSERT_NE(material->GetShaderForDescriptor(plain), nullptr);
    // Still 1: the shader's vertex key equals the one already passed to `FindProgram`, so that
    // program is reused and only a pixel program is generated.
    EXPECT_EQ(m_vertexCache->GetGenerateCount(), 1u);
    EXPECT_EQ(m_pixelCache->GetGenerateCount(), 1u);
    ASSERT_NE(material->GetShaderForDescriptor(tinted), nullptr);
    // This descriptor has no vertex colours, so its vertex key is new and a second vertex program
    // is generated.
    EXPECT_EQ(m_vertexCache->GetGenerateCount(), 2u);
    EXPECT_EQ(m_vertexCache->GetProgramCount(), 2u);
}

TEST_F(FragmentMaterialTest, AnAllFailDescriptorIsAnsweredFromTheFailedTable) {
    // Without caches every pass lacks its programs.
    KyPointer<DemoMaterial> material = new DemoMaterial("NoCaches");
    KyPointer<KyMaterialDescriptor> descriptor = Describe(*material);
    EXPECT_EQ(material->GetShaderForDescriptor(descriptor), nullptr);
    EXPECT_EQ(material->GetPassGenerationCount(), 1u);
    EXPECT_EQ(material->GetShaderForDescriptor(descriptor), nullptr);
    // An equal descriptor in a new object fails from the table as well. The generation count stays
    // at 1 over all three lookups, so the failure is not worked out again.
    EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    EXPECT_EQ(material->GetPassGenerationCount(), 1u);
    EXPECT_EQ(material->GetFailedDescriptorCount(), 1u);
    EXPECT_TRUE(material->IsDescriptorFailed(descriptor));
    // Here the material makes the descriptor for the object itself and comes to the same failed
    // key.
    EXPECT_FALSE(material->CanShadeObject(nullptr, nullptr, nullptr, 0));
}

// What the fallbacks of one test were handed.
struct FallbackCall {
    // A letter for the fallback that was called, so the order of calls can be checked.
    char which;
    uint32_t error;
    // The data word as it was on entry, before the fallback changed it.
    uint32_t dataIn;
};
// Fallbacks are plain functions without a user pointer, so they record their calls in this global.
// Each test that reads it clears it first, or calls from an earlier test would be counted.
std::vector<FallbackCall> g_calls;

// Answers true once (leaving a mark in its data word), then false.
bool RetryOnce(KyMaterialDescriptor*, uint32_t error, uint32_t, KyFragmentMaterialPassArray& passes,
               uint32_t, uint32_t& passCount, uint32_t& data) {
    // Recorded before the data word changes, so the entry shows what the material passed in.
    g_calls.push_back({'A', error, data});
    // On the first call the word is 0: it becomes 7 and the function answers true for its single
    // pass. On the second call the 7 has been kept, so it answers false and the material moves on.
    if (data != 0) return false;
    data = 7;
    passes[0].vertexDescriptor.GetWords()[3] = 0xA;  // simpler passes, as far as the test can tell
    return passCount == 1;
}

bool GiveUp(KyMaterialDescriptor*, uint32_t error, uint32_t, KyFragmentMaterialPassArray&, uint32_t,
            uint32_t&, uint32_t& data) {
    g_calls.push_back({'B', error, data});
    return false;
}

TEST_F(FragmentMaterialTest, AFallbackThatHelpsRetriesItsPassesAndOneThatCannotMovesOn) {
    g_calls.clear();
    KyPointer<DemoMaterial> material = new DemoMaterial("Fallbacks");
    EXPECT_EQ(material->AddFallback(RetryOnce), 0u);
    EXPECT_EQ(material->AddFallback(nullptr), 1u);  // listed, skipped
    EXPECT_EQ(material->AddFallback(GiveUp), 2u) << "the null entry kept its index";
    // The material has no program caches, so no change to its passes can help. The calls run A
    // with 0, A with 7, then B with 0; B declines at once and the lookup ends with null.
    EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    // Exactly three calls: the null entry between the two functions adds none. Asserted because
    // the entries are read by index.
    ASSERT_EQ(g_calls.size(), 3u);
    // A is tried twice on the same passes (its data word kept); B starts
    // from fresh passes with a fresh data word.
    EXPECT_EQ(g_calls[0].which, 'A');
    EXPECT_EQ(g_calls[0].dataIn, 0u);
    EXPECT_EQ(g_calls[1].which, 'A');
    EXPECT_EQ(g_calls[1].dataIn, 7u);
    EXPECT_EQ(g_calls[2].which, 'B');
    EXPECT_EQ(g_calls[2].dataIn, 0u);
    // Both programs are missing, so the two error codes arrive added together, and they do so on
    // every call, the retry included.
    for (const FallbackCall& call : g_calls)
        EXPECT_EQ(call.error, DemoMaterial::kVertexMissing + DemoMaterial::kPixelMissing);
    // Generated for A, again for B, and once more before giving up.
    EXPECT_EQ(material->GetPassGenerationCount(), 3u);
}

bool AlwaysAgain(KyMaterialDescriptor*, uint32_t, uint32_t, KyFragmentMaterialPassArray&, uint32_t,
                 uint32_t&, uint32_t& data) {
    // Claims success each time without changing the passes, so the lookup can only end through the
    // material's own limit.
    ++data;
    return true;
}

TEST_F(FragmentMaterialTest, AFallbackThatAlwaysAsksAgainDoesNotHoldTheMaterialForEver) {
    KyPointer<DemoMaterial> material = new DemoMaterial("Stubborn");
    material->AddFallback(AlwaysAgain);
    EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    EXPECT_EQ(material->GetFailedDescriptorCount(), 1u);
    // The retries ran on the passes generated once at the start. A null result and one failed
    // descriptor show that the loop ended and was recorded like any other failure.
    EXPECT_EQ(material->GetPassGenerationCount(), 1u);
}

bool RecordError(KyMaterialDescriptor*, uint32_t error, uint32_t, KyFragmentMaterialPassArray&,
                 uint32_t, uint32_t&, uint32_t&) {
    // Answers false, so the material does not retry and each lookup leaves exactly one entry. The
    // data word is not looked at here and is stored as 0.
    g_calls.push_back({'R', error, 0});
    return false;
}

TEST_F(FragmentMaterialTest, ShaderRefusalsReachTheFallbacksAsErrors16And32) {
    // Each row lets the shader refuse one step and leaves the other flags false. Refusing the
    // configuration, the pass or a program gives 16; refusing the constant map, its entries or a
    // sampler gives 32.
    struct Row {
        const char* name;
        shadergen::ShaderRefusals refusals;
        uint32_t error;
    } rows[] = {
        {"not configurable", {.notConfigurable = true}, 16},
        {"pass refused", {.appendPass = true}, 16},
        {"program refused", {.program = true}, 16},
        {"no constant map", {.constantMap = true}, 32},
        {"entries refused", {.mapEntries = true}, 32},
        {"sampler refused", {.samplers = true}, 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_calls.clear();
        // Working caches are needed here: with programs missing, those error codes would arrive as
        // well or in place of the one under test.
        KyPointer<DemoMaterial> material = MakeMaterial(row.name);
        material->SetRefusals(row.refusals);
        material->AddFallback(RecordError);
        EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), nullptr);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].error, row.error);
    }
}

TEST_F(FragmentMaterialTest, ObjectUniformsNameTheirIndexAndUniformsAreAddedOnce) {
    KyPointer<DemoMaterial> material = new DemoMaterial("Uniforms");
    KyPointer<KyMaterialResourceProducerNode> node =
        new KyMaterialResourceProducerNode("Uniforms", "Uniform");
    uint32_t diffuse = 0;
    // `AddObjectUniform` takes a numeric code, so the code for "Diffuse" is looked up by name
    // instead of being written into the test.
    ASSERT_TRUE(KyShaderConstantMap::LookUpObjectMapping("Diffuse", diffuse));
    KyMaterialResource* one = material->AddObjectUniform(*node, diffuse, 2, 1, "Point", 1);
    KyMaterialResource* zero = material->AddObjectUniform(*node, diffuse, 2, 0, "Point", 1);
    KyMaterialResource* plain = material->AddObjectUniform(*node, diffuse, 3, 2, nullptr, 1);
    ASSERT_TRUE(one && zero && plain);
    // The name is "g_", the prefix if there is one, the semantic, and the index, except that index
    // 1 is left out. Index 1 with "Point" gives `g_PointDiffuse`, index 0 gives `g_PointDiffuse0`,
    // and index 2 without a prefix gives `g_Diffuse2`.
    EXPECT_STREQ(one->GetVariable().GetText(), "g_PointDiffuse");
    EXPECT_STREQ(zero->GetVariable().GetText(), "g_PointDiffuse0");
    EXPECT_STREQ(plain->GetVariable().GetText(), "g_Diffuse2");
    EXPECT_STREQ(one->GetType().GetText(), "float4");
    EXPECT_EQ(one->GetSource(), uint32_t{KyMaterialResource::kSourceObject});
    EXPECT_EQ(one->GetObjectType(), 2u);
    EXPECT_EQ(plain->GetExtraData(), 2u);
    EXPECT_EQ(material->AddObjectUniform(*node, 26, 2, 1, "Point", 1),
              nullptr);  // a code without a name
    // Asking again with the same arguments returns the existing resource, so the node still has
    // three outputs. The refused code before it added none either.
    EXPECT_EQ(material->AddObjectUniform(*node, diffuse, 2, 1, "Point", 1), one);
    EXPECT_EQ(node->GetOutputResourceCount(), 3u);

    KyFragmentMaterialContext context;
    context.configurator =
        new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles("ps_2_0"));
    // Program type 1 makes the pixel stage's nodes, which is why the names below begin with
    // "Pixel".
    ASSERT_TRUE(material->CreateContextNodes(context, 1));
    EXPECT_STREQ(context.inputs->GetName().GetText(), "PixelIn");
    EXPECT_STREQ(context.outputs->GetStageType().GetText(), "Pixel");
    EXPECT_EQ(context.configurator->GetNodeCount(), 4u);
    KyMaterialResource* base = material->AddTextureSampler(context, "Base", 0, 0, 0);
    // For samplers it is index 0 that goes without a number, unlike the object uniforms above:
    // "Base" with 0 stays "Base", while "Decal" with 2 becomes "Decal2". The argument before the
    // index picks the type, here 1 for a cube sampler.
    KyMaterialResource* decal = material->AddTextureSampler(context, "Decal", 1, 2, 0);
    EXPECT_STREQ(base->GetVariable().GetText(), "Base");
    EXPECT_STREQ(base->GetType().GetText(), "sampler2D");
    EXPECT_STREQ(decal->GetVariable().GetText(), "Decal2");
    EXPECT_STREQ(decal->GetType().GetText(), "samplerCUBE");
    EXPECT_STREQ(material->GetTexCoordSetName(3).GetText(), "UVSet3");
    EXPECT_STREQ(material->GetTypeNameFromAttributeType(8), "BONEMATRIX_TYPE");
    EXPECT_EQ(material->GetAttributeTypeFromName("UINT"), 3u);
    EXPECT_EQ(material->GetAttributeTypeFromName("float3x4"), 0u);
}

TEST_F(FragmentMaterialTest, ConstantMapEntriesCarryCountsAndObjectOffsets) {
    KyPointer<DemoMaterial> material = new DemoMaterial("Entries");
    KyPointer<RecordingFragmentShader> shader = new RecordingFragmentShader(nullptr);
    uint32_t passIndex = 0;
    // The pass must exist before resources are added, since samplers are recorded in the pass that
    // `passIndex` names.
    ASSERT_TRUE(shader->AppendPass(passIndex));
    KyPointer<shadergen::RecordingConstantMap> map = new shadergen::RecordingConstantMap();
    KyFragmentMaterialPass pass(4, 4, 4);
    pass.objectOffsets.push_back({1, 2, 4});  // pixel programs' point lights start at 4
    pass.objectOffsets.push_back({0, 2, 9});  // another program type's: not taken

    // Takes the fields in the order source, type, semantic, variable, count, extra data, object
    // type, so the rows below read as one resource each.
    auto resource = [](uint32_t source, const char* type, const char* semantic,
                       const char* variable, uint32_t count, uint32_t extra, uint32_t objectType) {
        KyPointer<KyMaterialResource> made = new KyMaterialResource();
        made->SetSource(source);
        made->SetType(type);
        made->SetSemantic(semantic);
        made->SetVariable(variable);
        made->SetCount(count);
        made->SetExtraData(extra);
        made->SetObjectType(objectType);
        return made;
    };
    // Accepted rows cover a predefined value, an object's value, a material attribute and a shadow
    // sampler. The last three have to be refused and must leave no trace in the map or the sampler
    // list.
    struct Row {
        KyPointer<KyMaterialResource> resource;
        bool accepted;
    } rows[] = {
        {resource(2, "float4", "MaterialDiffuse", "g_Diffuse", 3, 5, 0), true},
        {resource(1, "float4", "Diffuse", "g_PointDiffuse", 1, 1, 2), true},
        {resource(4, "float4", "Glow", "Glow", 2, 0, 0), true},
        {resource(2, "sampler2D", "Shadow", "Shadow1", 1, 1, 2), true},
        {resource(4, "sampler", "Map", "Map", 1, 0, 0), false},
        {resource(3, "float4", "", "", 1, 0, 0), false},
        {resource(0, "float4", "Color", "Color", 1, 0, 0), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resource->GetVariable().GetText());
        // The last argument is program type 1, so of the two offsets registered for object type 2
        // the 4 applies and not the 9.
        EXPECT_EQ(
            material->AddResourceToConstantMap(shader, map, *row.resource, pass, passIndex, 1),
            row.accepted);
    }
    // Count and extra data share one number, the count in the upper 16 bits: 3 * 65536 + 5 =
    // 196613, and for the attribute 2 * 65536 + 0 = 131072. The object entry's index is its own 1
    // plus the pass offset 4, so 5.
    EXPECT_EQ(map->entries, (std::vector<std::string>{"predefined MaterialDiffuse 196613 g_Diffuse",
                                                      "object Diffuse g_PointDiffuse 5 2 1",
                                                      "attribute Glow 14 131072 32 16"}));
    // The shadow sampler's map index moves by the point lights' offset.
    EXPECT_EQ(shader->GetPasses()[0].samplers, std::vector<std::string>{"Shadow Shadow1 5 -> 0"});
}

TEST_F(FragmentMaterialTest, AnotherCacheEmptiesTheShaderTableTheSameOneKeepsIt) {
    KyPointer<DemoMaterial> material = MakeMaterial("Caches");
    ASSERT_NE(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    // Setting the cache that is already in place changes nothing, so the shader built above stays
    // in the table.
    material->SetProgramCache(m_vertexCache, 0);
    EXPECT_EQ(material->GetCachedShaderCount(), 1u);
    KyPointer<DeviceProgramCache> other = new DeviceProgramCache(0, "vs_2_0");
    material->SetProgramCache(other, 0);
    // The stored shaders hold programs from the previous cache, so a different one empties the
    // table.
    EXPECT_EQ(material->GetCachedShaderCount(), 0u);
    EXPECT_EQ(material->GetProgramCache(0), other.Get());
    // Unloading empties the caches' memory too; failed descriptors stay.
    ASSERT_NE(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    material->ReleaseShaders();
    EXPECT_EQ(material->GetCachedShaderCount(), 0u);
    // `ReleaseShaders` reaches beyond the shader table: the cache set above has lost its program
    // as well.
    EXPECT_EQ(other->GetProgramCount(), 0u);
    EXPECT_EQ(material->GetProgramVersion(0), (1u << 16) + 1u);
    EXPECT_EQ(material->GetProgramVersion(2), 1u);
}

// The demo material with a transform that does not compile.
class BrokenMaterial : public DemoMaterial {
public:
    BrokenMaterial() : DemoMaterial("Broken") {}
    KyMaterialNode* GetLibraryFragment(const KyFixedString& name) const override {
        // The base class answers first, and any name but "TransformPosition" gets its answer
        // unchanged, null included. Only the position transform is broken, so the rest of the
        // program is generated as usual.
        KyMaterialNode* node = DemoMaterial::GetLibraryFragment(name);
        if (node == nullptr || !name.Equals("TransformPosition")) return node;
        auto* fragment = static_cast<KyMaterialFragmentNode*>(node);
        KyPointer<KyCodeBlock> broken = new KyCodeBlock();
        // Language, platform and target have to fit the vertex cache's `vs_3_0`, so that this
        // block is picked and reaches the compiler. Its text then fails there on the undeclared
        // name.
        broken->SetLanguage("hlsl");
        broken->SetPlatforms("DX9");
        broken->SetTargets("vs_3_0");
        broken->SetText("    ProjPos = undeclared_name;");
        // Clones share their blocks: a new fragment of the same sockets
        // carries the broken one. Like a clone, it is handed over uncounted.
        auto* replaced = new KyMaterialFragmentNode("Vertex", "TransformPosition");
        // The same input and output resources are put on the replacement, so the material connects
        // it like the original and the failure comes from compiling, not from a missing socket.
        for (uint32_t i = 0; i < fragment->GetInputResourceCount(); ++i)
            replaced->InsertInputResource(fragment->GetInputResource(i));
        replaced->InsertOutputResource(fragment->GetOutputResource(0));
        replaced->AddCodeBlock(broken);
        // The node came uncounted, so taking a counted pointer and letting it go out of scope
        // frees it. This has to stay after the socket copying, because `fragment` is the same
        // object.
        KyPointer<KyMaterialNode> dropped(node);
        return replaced;
    }
};

TEST_F(FragmentMaterialTest, AProgramThatDoesNotCompileFailsItsKeyOnce) {
    KyPointer<BrokenMaterial> material = new BrokenMaterial();
    // Made here because `MakeMaterial` always creates a plain `DemoMaterial`.
    KyPointer<DeviceProgramCache> vertex = new DeviceProgramCache(0, "vs_3_0");
    KyPointer<DeviceProgramCache> pixel = new DeviceProgramCache(1, "ps_3_0");
    material->SetProgramCache(vertex, 0);
    material->SetProgramCache(pixel, 1);
    KyBitfieldDescriptor descriptor(KyFixedString(), 4);
    KyMaterialResourceArray uniforms{0, 1};
    EXPECT_EQ(material->FindProgram(0, descriptor, uniforms), nullptr);
    EXPECT_EQ(vertex->GetCompileCount(), 1u);
    EXPECT_EQ(vertex->GetFailedCount(), 1u);
    // The compiler's message is kept and names the identifier, which shows that the program failed
    // for the intended reason and not for some other fault.
    EXPECT_NE(vertex->GetLastError().find("undeclared_name"), std::string::npos)
        << vertex->GetLastError();
    EXPECT_EQ(material->FindProgram(0, descriptor, uniforms), nullptr);
    // The second lookup fails from the recorded key: the compile count does not move.
    EXPECT_EQ(vertex->GetCompileCount(), 1u);
}

TEST_F(FragmentMaterialTest, ALockedCacheMakesNoProgramAndFailsTheKey) {
    KyPointer<DemoMaterial> material = MakeMaterial("Locked");
    // Only the pixel cache is locked, so the two caches can be compared after the same lookup.
    m_pixelCache->SetLocked(true);
    EXPECT_EQ(material->GetShaderForDescriptor(Describe(*material)), nullptr);
    // The locked cache compiles nothing, yet it records the key as failed. The vertex cache has
    // made its program, but a pass needs both, so the lookup gives no shader.
    EXPECT_EQ(m_pixelCache->GetCompileCount(), 0u);
    EXPECT_EQ(m_pixelCache->GetFailedCount(), 1u);
    EXPECT_EQ(m_vertexCache->GetProgramCount(), 1u);
}

}  // namespace

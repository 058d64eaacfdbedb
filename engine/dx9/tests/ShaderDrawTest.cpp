// The drawing loop on the simulating device: the constant lists each
// object updates, passes applied and restored, stream offsets and
// instancing frequencies, shaders without passes, and configuring calls
// that fail when a pool cannot grow.
#include <algorithm>

#include "engine/dx9/shaders/KyD3DShaderBinding.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/scene/KyMaterialInstance.h"

namespace {

using namespace gpu;
using dx9test::ShaderTest;
using dx9test::Starting;
using E = KyDataStreamElement;

// A shader of a given number of passes that records what the loop asks
// of it; objects draw with bindings it made for them.
class ProbeShader : public KyD3DShader {
public:
    // Counts the call, then hands it to the base class and returns the base's result, so the loop
    // runs as it would for a plain KyD3DShader. The two overrides below follow the same pattern.
    int32_t PreProcessPipeline(KyShaderCallContext& context) override {
        ++preProcess;
        return KyD3DShader::PreProcessPipeline(context);
    }
    int32_t PostProcessPipeline(KyShaderCallContext& context) override {
        ++postProcess;
        return KyD3DShader::PostProcessPipeline(context);
    }
    int32_t SetupShaderPrograms(KyShaderCallContext& context) override {
        // The flag word is copied before the base class sees the context, so the list holds what
        // the loop passed in, whatever the base call does with it.
        flagWords.push_back(context.m_uiFlags);
        return KyD3DShader::SetupShaderPrograms(context);
    }
    // Searches the recorded pairs by mesh address. A mesh that was not given to Bind gets null, so
    // each mesh a test draws needs its own Bind call first.
    KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject*, KyMesh* mesh) override {
        for (auto& [made, binding] : bindings)
            if (made == mesh) return binding;
        return nullptr;
    }
    void Bind(KyMesh* mesh) {
        // The binding is made against the semantic table as it stands at this moment. A test that
        // fills the table has to do so before calling Bind, as the instancing test does.
        KyPointer<KyDX9MeshMaterialBinding> binding =
            KyDX9MeshMaterialBinding::Create(mesh, GetSemanticAdapterTable(), false);
        // A fatal assertion leaves this function and not the test that called it. The mesh then
        // has no entry in the list, and GetFallbackBinding returns null for it.
        ASSERT_TRUE(binding);
        // Create hands back a count that belongs to the caller, and the smart pointer holds one of
        // its own. Dropping the extra one leaves the pointers as the owners; it must follow the
        // null check above.
        binding->DecRefCount();
        bindings.push_back({mesh, binding});
    }
    int preProcess = 0;
    int postProcess = 0;
    std::vector<uint32_t> flagWords;
    // Holds the bindings alive for as long as the shader lives. The mesh is a plain pointer used
    // as a key, so the test has to keep the mesh alive itself.
    std::vector<std::pair<KyMesh*, KyPointer<KyDX9MeshMaterialBinding>>> bindings;
};

// Builds probe shaders and draws meshes with them inside one complete frame. A test makes a
// shader, binds its meshes, starts the log and calls Draw, then compares the logged device calls
// or the probe's counters.
class ShaderDrawTest : public ShaderTest {
protected:
    // The semantic table is created before Initialize, and passes are added after it. Each pass
    // gets the same pair of programs, so passes differ just in their index. With zero passes the
    // loop is skipped and the result is an initialized, empty shader.
    KyPointer<ProbeShader> Shader(uint32_t passes) {
        KyPointer<ProbeShader> shader = new ProbeShader();
        shader->CreateSemanticAdapterTable(nullptr);
        EXPECT_TRUE(shader->Initialize());
        for (uint32_t p = 0; p < passes; ++p) {
            KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
            pass->SetVertexShader(VertexProgram("probe.vs", dx9test::kPositionProgram));
            pass->SetPixelShader(PixelProgram("probe.ps", dx9test::kColorPixelProgram));
            EXPECT_TRUE(shader->AddPass(pass));
        }
        return shader;
    }
    void Draw(ProbeShader& shader, std::vector<KyMesh*> meshes) {
        // An array of mesh pointers cannot stand in for an array of base-class pointers, so each
        // one is converted into a new vector whose storage RenderMeshes can take.
        std::vector<KyRenderObject*> objects(meshes.begin(), meshes.end());
        ASSERT_TRUE(renderer->BeginFrame());
        ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
        shader.RenderMeshes(objects.data(), static_cast<uint32_t>(objects.size()));
        renderer->EndUsingRenderTargetGroup();
        renderer->EndFrame();
        renderer->DisplayFrame();
    }
};

TEST_F(ShaderDrawTest, TheFlagWordStartsAtSevenThenFollowsThePassCount) {
    for (uint32_t passes : {1u, 2u}) {
        SCOPED_TRACE(passes);
        KyPointer<ProbeShader> shader = Shader(passes);
        KyPointer<KyMesh> first = TriangleMesh(3, 3), second = TriangleMesh(3, 3);
        shader->Bind(first);
        shader->Bind(second);
        Draw(*shader, {first, second});
        // SetupShaderPrograms runs once for each mesh in each pass: two words with one pass, four
        // with two.
        ASSERT_EQ(shader->flagWords.size(), 2u * passes);
        EXPECT_EQ(shader->flagWords.front(), 7u);
        // With one pass the words are 7 and then 4. With two passes the first is 7 and the last is
        // 6; the words between them are not checked.
        EXPECT_EQ(shader->flagWords.back(), passes < 2 ? 4u : 6u);
    }
}

TEST_F(ShaderDrawTest, AShaderWithoutPassesDrawsNothingButRunsPreAndPost) {
    KyPointer<ProbeShader> shader = Shader(0);
    KyPointer<KyMesh> mesh = TriangleMesh(3, 3);
    shader->Bind(mesh);
    // The log starts after the shader and mesh are ready, so the calls read below come from the
    // draw.
    StartLog();
    Draw(*shader, {mesh});
    EXPECT_EQ(shader->preProcess, 1);
    EXPECT_EQ(shader->postProcess, 1);
    EXPECT_TRUE(Starting(Calls(), "DrawIndexedPrimitive").empty());
    // With no passes, a question about all of them holds and a question about any of them does
    // not.
    EXPECT_TRUE(shader->VertexProgramInAllPasses());
    EXPECT_FALSE(shader->VertexProgramInAnyPass());
    // The index already equals the pass count of zero, so there is no pass to move on to.
    EXPECT_EQ(shader->NextPass(), 0u);
}

TEST_F(ShaderDrawTest, APassSetsItsSavedStatesAndRestoresThemAfterward) {
    KyPointer<ProbeShader> shader = Shader(1);
    KyD3DRenderStateGroup* group = shader->GetPass(0)->GetOrCreateRenderStateGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->SetRenderState(D3DRS_ALPHABLENDENABLE, 1, true));
    KyPointer<KyMesh> mesh = TriangleMesh(3, 3);
    shader->Bind(mesh);
    KyDX9RenderState* state = renderer->GetRenderState();
    // Gives the state a known value that differs from the pass's 1. Both the change and the return
    // to 0 then show up as separate calls. This one is made before the log starts and is not
    // counted.
    state->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    StartLog();
    Draw(*shader, {mesh});
    // D3DRS_ALPHABLENDENABLE has the value 27. The log keeps call order, so the first entry is the
    // pass applying its state and the second is the restore.
    const std::vector<std::string> sets = Starting(Calls(), "SetRenderState(27,");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0], "SetRenderState(27, 1)");
    EXPECT_EQ(sets[1], "SetRenderState(27, 0)");
    EXPECT_EQ(shader->GetCurrentPassIndex(), 1u) << "NextPass leaves the index at the pass count";
}

TEST_F(ShaderDrawTest, StreamOffsetsAreStrideTimesTheRegionStartPlusTheBufferOffset) {
    KyPointer<ProbeShader> shader = Shader(1);
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(2, 0);
    mesh->SetPrimitiveType(0);
    // Nine positions of three floats give a stride of 12 bytes, the factor in the expected offset
    // below.
    KyDataStreamRef* positions = AddStream(*mesh, {{E::F_FLOAT32_3, "POSITION", 0}}, 9);
    KyDataStreamRef* indices = AddStream(*mesh, {{E::F_UINT16_1, "INDEX", 0}}, 6,
                                         KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                         KyDataStream::USAGE_INDEX);
    // Submesh 1 draws vertices 4 .. 6 through indices 3 .. 5.
    positions->BindRegion(1, {4, 3});
    // Index regions count in indices, not bytes. Submesh 1 starts at index 3, and that number
    // returns as the start index of its draw.
    indices->BindRegion(0, {0, 3});
    indices->BindRegion(1, {3, 3});
    shader->Bind(mesh);
    StartLog();
    Draw(*shader, {mesh});
    const std::vector<std::string> sources = Starting(Calls(), "SetStreamSource(0,");
    ASSERT_EQ(sources.size(), 2u);
    // Takes the text between the last two commas. For "SetStreamSource(0, B, 48, 12)" that is "
    // 48", and stoul skips the leading space.
    auto offsetOf = [](const std::string& call) {
        // "SetStreamSource(0, <buffer>, offset, stride)"
        const size_t last = call.rfind(',');
        // Starting the search one character before the last comma keeps it from finding the same
        // comma again.
        const size_t before = call.rfind(',', last - 1);
        return std::stoul(call.substr(before + 1, last - before - 1));
    };
    // The stream's own offset is read and not assumed to be zero, because a stream may sit
    // anywhere in a buffer it shares.
    const auto* stream = static_cast<KyDX9DataStream*>(positions->GetDataStream());
    EXPECT_EQ(offsetOf(sources[0]), stream->GetOffset());
    // Vertex 4 at 12 bytes each is 48 bytes, added to where the stream begins in its buffer.
    EXPECT_EQ(offsetOf(sources[1]), 12u * 4u + stream->GetOffset());
    const std::vector<std::string> draws = Starting(Calls(), "DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    // Arguments are triangle list, base vertex 0, lowest index 0, three vertices, start index 3,
    // one triangle. The base vertex stays 0 because the region start has already moved the stream
    // offset.
    EXPECT_EQ(draws[1], "DrawIndexedPrimitive(4, 0, 0, 3, 3, 1)");
}

TEST_F(ShaderDrawTest, ASharedDataStreamIsBoundWithStrideZeroAndNoRegionOffset) {
    KyPointer<ProbeShader> shader = Shader(1);
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(2, 0);
    mesh->SetPrimitiveType(0);
    KyDataStreamRef* positions = AddStream(*mesh, {{E::F_FLOAT32_3, "POSITION", 0}}, 9);
    KyDataStreamRef* indices = AddStream(*mesh, {{E::F_UINT16_1, "INDEX", 0}}, 6,
                                         KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ,
                                         KyDataStream::USAGE_INDEX);
    // The regions match the previous test on purpose: if the start at vertex 4 were still applied,
    // submesh 1 would show 48 extra bytes.
    positions->BindRegion(1, {4, 3});
    indices->BindRegion(0, {0, 3});
    indices->BindRegion(1, {3, 3});
    // One element serves every vertex of both submeshes.
    positions->GetDataStream()->SetSharedData(true);
    shader->Bind(mesh);
    StartLog();
    Draw(*shader, {mesh});
    const std::vector<std::string> sources = Starting(Calls(), "SetStreamSource(0,");
    ASSERT_EQ(sources.size(), 2u);
    const auto* stream = static_cast<KyDX9DataStream*>(positions->GetDataStream());
    // Direct3D reads the same element for each vertex when the stride is 0. The leading comma and
    // space make the whole offset match, so an expected 8 does not accept 48.
    const std::string tail = ", " + std::to_string(stream->GetOffset()) + ", 0)";
    for (const std::string& call : sources) {
        SCOPED_TRACE(call);
        // Without this check a call shorter than the tail would wrap the unsigned subtraction, and
        // substr would throw.
        ASSERT_GE(call.size(), tail.size());
        EXPECT_EQ(call.substr(call.size() - tail.size()), tail);
    }
}

TEST_F(ShaderDrawTest, PerFrameIndexStreamsSharingABufferDrawFromTheirOwnOffsets) {
    KyPointer<ProbeShader> shader = Shader(1);
    // Two meshes whose per-frame index streams land in one shared buffer,
    // the second three indices past the first.
    std::vector<KyPointer<KyMesh>> meshes;
    // These are plain pointers into the meshes' streams. The meshes vector above keeps the meshes
    // alive after the loop's own pointer is gone.
    std::vector<KyDataStreamRef*> indexRefs;
    for (int m = 0; m < 2; ++m) {
        KyPointer<KyMesh> mesh = new KyMesh();
        mesh->SetSubmeshCount(1, 0);
        mesh->SetPrimitiveType(0);
        AddStream(*mesh, {{E::F_FLOAT32_3, "POSITION", 0}}, 3);
        indexRefs.push_back(AddStream(*mesh, {{E::F_UINT16_1, "INDEX", 0}}, 3,
                                      KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ,
                                      KyDataStream::USAGE_INDEX));
        ASSERT_NE(indexRefs.back(), nullptr);
        shader->Bind(mesh);
        meshes.push_back(mesh);
    }
    StartLog();
    Draw(*shader, {meshes[0], meshes[1]});
    const auto* first = static_cast<KyDX9DataStream*>(indexRefs[0]->GetDataStream());
    const auto* second = static_cast<KyDX9DataStream*>(indexRefs[1]->GetDataStream());
    // The start indices below prove something just when both streams really share a buffer, so
    // this and the offset are fatal checks.
    ASSERT_EQ(first->GetStreamBuffer(), second->GetStreamBuffer())
        << "the streams share one buffer";
    // Three 16-bit indices take 6 bytes, so the second stream begins at byte 6.
    ASSERT_EQ(second->GetOffset(), 6u);
    const std::vector<std::string> draws = Starting(Calls(), "DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], "DrawIndexedPrimitive(4, 0, 0, 3, 0, 1)");
    // Byte 6 divided by 2 bytes per index is start index 3, although the mesh's own region begins
    // at 0.
    EXPECT_EQ(draws[1], "DrawIndexedPrimitive(4, 0, 0, 3, 3, 1)")
        << "the second mesh's indices, not the first's";
}

TEST_F(ShaderDrawTest, InstancedMeshesSetFrequenciesAndResetThemAfterTheDraw) {
    KyPointer<ProbeShader> shader = Shader(1);
    KyPointer<KyMesh> mesh = TriangleMesh(3, 3);
    // Five elements, one per instance; this count appears in the frequency of stream 0.
    KyDataStreamRef* instances = AddStream(*mesh, {{E::F_FLOAT32_4, "TEXCOORD", 4}}, 5);
    instances->SetPerInstance(true);
    mesh->SetInstanced(true);
    KySemanticAdapterTable& table = shader->GetSemanticAdapterTable();
    // The entry count is set before entries 0 and 1 are filled, and both are filled before Bind
    // makes a binding from the table.
    table.SetNumEntries(2);
    table.SetStreamSemantic(0, KyFixedString("POSITION"), 0);
    table.SetShaderSemantic(0, KyFixedString("POSITION"), 0);
    table.SetComponentCount(0, 3);
    table.SetStreamSemantic(1, KyFixedString("TEXCOORD"), 4);
    table.SetShaderSemantic(1, KyFixedString("TEXCOORD"), 4);
    table.SetComponentCount(1, 4);
    shader->Bind(mesh);
    StartLog();
    Draw(*shader, {mesh});
    const std::vector<std::string> frequencies = Starting(Calls(), "SetStreamSourceFreq");
    ASSERT_GE(frequencies.size(), 4u);
    // The high bit pattern 0x40000000 marks indexed geometry and the low part is the instance
    // count of 5. For stream 1, 0x80000000 marks instance data that advances once per instance.
    EXPECT_EQ(frequencies[0], "SetStreamSourceFreq(0, 0x40000005)");
    EXPECT_EQ(frequencies[1], "SetStreamSourceFreq(1, 0x80000001)");
    // Frequencies are device state and outlast the draw. Both streams must go back to 1, or a
    // later mesh without instances would be drawn with these values.
    EXPECT_EQ(frequencies[frequencies.size() - 2], "SetStreamSourceFreq(0, 0x1)");
    EXPECT_EQ(frequencies.back(), "SetStreamSourceFreq(1, 0x1)");
}

TEST_F(ShaderDrawTest, APassPoolThatCannotGrowFailsTheConfiguringCall) {
    KyD3DPool<KyD3DRenderPass>* pool = KyD3DShaderBinding::GetPassPool();
    // Every pass the pool holds is taken, and it may not grow.
    std::vector<KyPointer<KyD3DRenderPass>> taken;
    while (pool->GetFreeCount() != 0 || pool->GetItemCount() == 0) taken.push_back(KyD3DRenderPass::Acquire());
    // The loop above acquires at least once even from an empty pool. Otherwise the item count
    // could be 0 here, and a limit of 0 means no limit.
    pool->SetLimit(pool->GetItemCount());
    KyPointer<KyDX9FragmentShader> shader = new KyDX9FragmentShader(nullptr, nullptr);
    // A value AppendPass would not return for a first pass, so the 0 at the end shows that the
    // call wrote it.
    uint32_t index = 99;
    EXPECT_FALSE(shader->AppendPass(index));
    EXPECT_EQ(shader->GetPassCount(), 0u);
    EXPECT_EQ(KyD3DRenderPass::Acquire(), nullptr);
    // Lifts the limit while the vector still holds the taken passes, so the next append succeeds
    // by growing the pool. It also leaves the pool free to grow for later users.
    pool->SetLimit(0);
    EXPECT_TRUE(shader->AppendPass(index));
    EXPECT_EQ(index, 0u);
}

TEST_F(ShaderDrawTest, AStagePoolThatCannotGrowFailsTheSamplerAssignment) {
    KyPointer<KyDX9FragmentShader> shader = new KyDX9FragmentShader(nullptr, nullptr);
    uint32_t index = 0;
    // The pass is appended before the stage pool is drained, since the sampler assignment needs
    // pass 0 to exist.
    ASSERT_TRUE(shader->AppendPass(index));
    KyD3DPool<KyD3DTextureStage>* pool = KyD3DShaderBinding::GetStagePool();
    std::vector<KyPointer<KyD3DTextureStage>> taken;
    while (pool->GetFreeCount() != 0 || pool->GetItemCount() == 0) taken.push_back(KyD3DTextureStage::Acquire());
    pool->SetLimit(pool->GetItemCount());
    int32_t sampler = -1;
    EXPECT_FALSE(shader->AssignTextureSampler(0, sampler, KyFixedString("Base"), KyFixedString("Base"), 0));
    // The failed assignment must leave the pass as it was, with no stage set.
    EXPECT_EQ(shader->GetPass(0)->GetStagesSet(), 0u);
    pool->SetLimit(0);
    // The same call with the same arguments succeeds once the pool may grow, and replaces the -1
    // in sampler with stage 0.
    EXPECT_TRUE(shader->AssignTextureSampler(0, sampler, KyFixedString("Base"), KyFixedString("Base"), 0));
    EXPECT_EQ(sampler, 0);
    EXPECT_EQ(shader->GetPass(0)->GetStage(0)->GetObjectTextureFlags() >> 20, 2u) << "the base map's selector";
}

}  // namespace

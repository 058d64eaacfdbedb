// Effect techniques and sets: which implementation answers a request on a
// device that cannot run them all, the pass program flags, the bone
// palette a shader gets, and the effect shader's pass steps (Begin that
// fails, End after the last pass, a shader whose technique went away).
#include <string>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/effects/KyD3DXEffectShader.h"
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/effects/KyD3DXEffectTechnique.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/scene/KyNode.h"

namespace {

using dx9test::ShaderTest;

// Builds techniques and technique sets from effect text, then asks them for shaders and steps
// those shaders through their passes without drawing. Load does the building for every test:
// parameters first, then the techniques that use them, then one set for each shader name. A shader
// comes from a set, by implementation number, or straight from its technique; Initialize,
// PreProcessPipeline, FirstPass and NextPass follow in that order. In this text two techniques
// share the name Lit in slots 0 and 1, Unlit has no vertex program, and Empty has no pass.
const char* const kTechniquesLit = R"(
float4 V(float4 p : POSITION) : POSITION { return p; }
float4 P2() : COLOR { return float4(1, 0, 0, 1); }
float4 P3() : COLOR { return float4(0, 1, 0, 1); }
technique Lit_SM3 < string ShaderName = "Lit"; int Implementation = 0; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_3_0 P3(); }
}
technique Lit_SM2 < string ShaderName = "Lit"; int Implementation = 1; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_2_0 P2(); }
    pass { PixelShader = compile ps_2_0 P2(); }
}
technique Unlit { pass { PixelShader = compile ps_2_0 P2(); } }
technique Empty { }
)";

// A format string whose three places all take the palette's name: with "Short" the program is
// VShort, reads Short[i.x] and is compiled as VShort. Both palettes are declared each time, but
// the technique uses just the one named, 20 or 30 matrices against 30 bones a partition.
const char* const kTechniquesSkin = R"(
float4x3 Short[20] : SkinBoneMatrix3;
float4x3 Long[30] : SkinBoneMatrix3;
float4 V%s(float4 p : POSITION, int4 i : BLENDINDICES) : POSITION {
    return float4(mul(p, %s[i.x]), 1);
}
technique Skin < int BonesPerPartition = 30; > {
    pass { VertexShader = compile vs_2_0 V%s(); }
}
)";

class EffectTechniqueTest : public ShaderTest {
protected:
    // Techniques were handed plain pointers to the parameters, so they and the sets that share
    // them are dropped before the parameters. The effect and the state manager follow, all ahead
    // of the base fixture's teardown.
    void TearDown() override {
        techniques.clear();
        sets.clear();
        parameters.clear();
        effect = {};
        KyD3DXEffectStateManager::DestroyEffectStateManager();
        ShaderTest::TearDown();
    }
    // A device that runs pixel programs up to 2.0 only.
    void WithoutPixelShader3() {
        // The caps are changed between the two renderers, so that the new one is made with the
        // lower pixel shader version in place.
        DestroyRenderer();
        adapter.caps.PixelShaderVersion = gpu::D3DPS_VERSION(2, 0);
        ASSERT_NE(Make(), nullptr);
    }
    // Failures are reported with EXPECT because an ASSERT cannot return from a function that
    // yields a value. The caller has to test the result for null, as Load does.
    gpu::Ref<gpu::ID3DXEffect> Compile(const std::string& text) {
        gpu::Ref<gpu::ID3DXEffect> made;
        gpu::Ref<gpu::ID3DXBuffer> errors;
        EXPECT_EQ(gpu::D3DXCreateEffect(renderer->GetD3DDevice(), text.data(), static_cast<gpu::UINT>(text.size()), nullptr,
                                        nullptr, 0, nullptr, made.Out(), errors.Out()),
                  gpu::D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        return made;
    }
    // Every technique of the effect, bound, and the sets of their shader
    // names, as a file builds them.
    void Load(const std::string& text) {
        effect = Compile(text);
        ASSERT_TRUE(effect);
        gpu::D3DXEFFECT_DESC desc;
        ASSERT_EQ(effect->GetDesc(&desc), gpu::D3D_OK);
        // Parameters come before the techniques, which attach to them further down. Those the
        // parser returns nothing for are skipped, so a position in the vector need not equal the
        // effect's parameter index.
        for (uint32_t p = 0; p < desc.Parameters; ++p) {
            const KyD3DXEffectParameterDesc* parsed = parser.ParseParameter(effect.Get(), p);
            if (parsed == nullptr) continue;
            parameters.push_back(std::make_unique<KyD3DXEffectParameter>());
            EXPECT_TRUE(parameters.back()->InitFromDesc(*parsed, attributes));
        }
        for (uint32_t t = 0; t < desc.Techniques; ++t) {
            KyD3DXEffectTechniqueDesc described;
            ASSERT_TRUE(ParseTechnique(effect.Get(), t, described));
            KyPointer<KyD3DXEffectTechnique> technique = new KyD3DXEffectTechnique;
            technique->InitFromDesc(described);
            const gpu::D3DXHANDLE handle = effect->GetTechniqueByName(described.techniqueName.GetText());
            // A technique gets just the parameters its passes use. In the skin text both palettes
            // are parsed, yet only the one the program indexes is attached, and that decides the
            // bone registers.
            for (const auto& parameter : parameters)
                if (effect->IsParameterUsed(effect->GetParameterByName(nullptr, parameter->m_kName.GetText()), handle))
                    technique->AttachParameter(parameter.get());
            technique->BindHandle(effect.Get());
            techniques.push_back(technique);
            // Sets are found by shader name, not technique name: Lit_SM3 makes the set "Lit" and
            // Lit_SM2 joins it.
            KyD3DXEffectTechniqueSet* set = Set(described.shaderName.GetText());
            if (set == nullptr) {
                sets.push_back(new KyD3DXEffectTechniqueSet);
                sets.back()->SetName(described.shaderName);
                set = sets.back();
            }
            set->AddTechnique(technique);
        }
    }
    // Takes the shader name and returns the first match, so sets left from an earlier Load would
    // hide newer ones of the same name.
    KyD3DXEffectTechniqueSet* Set(const char* name) const {
        for (const auto& set : sets)
            if (set->GetName() == KyFixedString(name)) return set;
        return nullptr;
    }
    // Takes the technique's own name, "Lit_SM2" rather than "Lit"; null when there is none.
    KyD3DXEffectTechnique* Technique(const char* name) const {
        for (const auto& technique : techniques)
            if (technique->GetName() == KyFixedString(name)) return technique;
        return nullptr;
    }

    gpu::Ref<gpu::ID3DXEffect> effect;
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
    // Held by unique_ptr so that each parameter keeps its address while the vector grows; the
    // techniques keep plain pointers to them.
    std::vector<std::unique_ptr<KyD3DXEffectParameter>> parameters;
    std::vector<KyPointer<KyD3DXEffectTechnique>> techniques;
    std::vector<KyPointer<KyD3DXEffectTechniqueSet>> sets;
};

TEST_F(EffectTechniqueTest, TheFirstImplementationTheDeviceRunsIsTheBestAndStaysIt) {
    // Has to come before Load, which compiles the effect on the current renderer's device.
    WithoutPixelShader3();
    Load(kTechniquesLit);
    KyD3DXEffectTechniqueSet* lit = Set("Lit");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(Set("Unlit"), nullptr);
    // Size and count agree here because slots 0 and 1 are both filled; they differ once a slot is
    // left empty.
    EXPECT_EQ(lit->GetSize(), 2u);
    EXPECT_EQ(lit->GetTechniqueCount(), 2u);
    EXPECT_EQ(lit->GetTechnique(0), Technique("Lit_SM3"));
    EXPECT_EQ(lit->GetTechnique(1), Technique("Lit_SM2"));

    // Slot 0 needs ps_3_0 and the device stops at 2.0. Slot 1 would run, but a request for a
    // filled slot is answered by that slot alone.
    EXPECT_EQ(lit->GetShader(renderer, 0), nullptr) << "an explicit implementation has no fall-back";
    EXPECT_EQ(Technique("Lit_SM3")->GetMadeShader(), nullptr) << "a failed validation leaves nothing behind";
    // Slot 7 does not exist, which turns the request into one for the best: slot 0 fails
    // validation, slot 1 passes and is taken.
    KyD3DXEffectShader* best = lit->GetShader(renderer, 7);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best, Technique("Lit_SM2")->GetMadeShader());
    EXPECT_EQ(lit->GetBestTechnique(), Technique("Lit_SM2"));
    EXPECT_TRUE(best->GetBestImplementation());
    EXPECT_STREQ(best->GetName().GetText(), "Lit");
    EXPECT_EQ(best->GetImplementation(), 1u);
    EXPECT_EQ(best->GetTechnique(), Technique("Lit_SM2"));
    EXPECT_EQ(lit->GetShader(renderer, 2), best) << "the best is kept";
    // Slot 1 asked for by number leads to the same technique, which hands out the shader it has
    // already made.
    EXPECT_EQ(lit->GetShader(renderer, 1), best) << "one shader a technique";
    EXPECT_EQ(lit->GetBestShader(renderer), best);

    KyD3DXEffectShader* unlit = Set("Unlit")->GetShader(renderer, 0);
    ASSERT_NE(unlit, nullptr);
    EXPECT_FALSE(unlit->GetBestImplementation()) << "asked for by number";
    EXPECT_EQ(unlit->GetName(), KyFixedString("Unlit")) << "the technique names a shader without an annotation";
}

TEST_F(EffectTechniqueTest, ImplementationDescriptionsTakeTheProgramVersions) {
    Load(kTechniquesLit);
    // The description of a single technique has one version for each program kind, so minimum and
    // maximum are equal; a range appears only when a set merges several. Unlit has no vertex
    // program and gets 0, and without a UserVersion annotation the user maximum is 0 too.
    const struct Row {
        const char* technique;
        uint32_t vertex, pixel;
    } rows[] = {
        {"Lit_SM3", gpu::D3DVS_VERSION(2, 0), gpu::D3DPS_VERSION(3, 0)},
        {"Lit_SM2", gpu::D3DVS_VERSION(2, 0), gpu::D3DPS_VERSION(2, 0)},
        {"Unlit", 0, gpu::D3DPS_VERSION(2, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.technique);
        KyShaderRequirementDesc* desc = Technique(row.technique)->GetImplementationDesc();
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kVertexRange).minimum, row.vertex);
        EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kVertexRange).maximum, row.vertex);
        EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kPixelRange).minimum, row.pixel);
        EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kUserRange).maximum, 0u);
        EXPECT_TRUE(desc->GetFlag(KyShaderRequirementDesc::kFlagBit1));
        EXPECT_TRUE(desc->GetFlag(KyShaderRequirementDesc::kFlagBit3));
    }
}

TEST_F(EffectTechniqueTest, PassFlagsTellWhichPassesHavePrograms) {
    Load(kTechniquesLit);
    // Lit_SM2 tells "all" from "any": its first pass has both programs, its second just a pixel
    // program, so vertex is false for all and true for any. Lit_SM3's second vertex flag is false
    // because it has a single pass.
    const struct Row {
        const char* technique;
        bool firstVertex, secondVertex, allVertex, anyVertex, allPixel, anyPixel;
    } rows[] = {
        {"Lit_SM3", true, false, true, true, true, true},
        {"Lit_SM2", true, false, false, true, true, true},
        {"Unlit", false, false, false, false, true, true},
        {"Empty", false, false, true, false, true, false},  // no pass: all of none
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.technique);
        KyD3DXEffectTechnique* technique = Technique(row.technique);
        ASSERT_NE(technique, nullptr);
        EXPECT_EQ(technique->PassHasVertexShader(0), row.firstVertex);
        EXPECT_EQ(technique->PassHasVertexShader(1), row.secondVertex);
        EXPECT_FALSE(technique->PassHasVertexShader(5)) << "past the passes";
        EXPECT_EQ(technique->AllPassesHaveVertexShader(), row.allVertex);
        EXPECT_EQ(technique->AnyPassHasVertexShader(), row.anyVertex);
        EXPECT_EQ(technique->AllPassesHavePixelShader(), row.allPixel);
        EXPECT_EQ(technique->AnyPassHasPixelShader(), row.anyPixel);
        KyD3DXEffectShader* shader = technique->GetShader(renderer);
        ASSERT_NE(shader, nullptr);
        // The shader must give the same answers as its technique, so both are checked against the
        // same row.
        EXPECT_EQ(shader->VertexProgramInAllPasses(), row.allVertex);
        EXPECT_EQ(shader->VertexProgramInAnyPass(), row.anyVertex);
        EXPECT_EQ(shader->PixelProgramInAnyPass(), row.anyPixel);
    }
}

TEST_F(EffectTechniqueTest, APaletteShorterThanAPartitionDoesNotSetTheBoneRegisters) {
    // Long holds 30 matrices, enough for a partition of 30, and its float4x3 type gives 3
    // registers a bone. Short holds 20, fewer than 30, so its type is passed over and the count
    // stays at 4.
    const struct Row {
        const char* palette;
        uint32_t registers;
    } rows[] = {{"Short", 4}, {"Long", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.palette);
        char text[1024];
        std::snprintf(text, sizeof text, kTechniquesSkin, row.palette, row.palette, row.palette);
        // Load appends, and Set returns the first match, so without this the second round would
        // find the "Skin" set of the first and test Short again. Techniques go before the
        // parameters they point to.
        techniques.clear();
        sets.clear();
        parameters.clear();
        Load(text);
        KyD3DXEffectShader* shader = Set("Skin")->GetShader(renderer, 0);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetBoneRegisters(), row.registers);
        EXPECT_FALSE(shader->GetBoneMatrices()) << "skin bone matrices";
    }
}

TEST_F(EffectTechniqueTest, PassesBeginOnceAndEndAfterTheLast) {
    Load(kTechniquesLit);
    KyD3DXEffectShader* shader = Technique("Lit_SM2")->GetShader(renderer);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Initialize());
    KyShaderCallContext call;
    // Zero is success. This step also selects the technique on the effect, which the next line
    // reads back; FirstPass then begins that technique.
    EXPECT_EQ(shader->PreProcessPipeline(call), 0);
    EXPECT_EQ(effect->GetCurrentTechnique(), Technique("Lit_SM2")->GetHandle());
    // FirstPass returns the number of passes and NextPass the number still to draw: 2, then 1 with
    // pass index 1 current, then 0. A draw loop can therefore run until it gets 0.
    EXPECT_EQ(shader->FirstPass(), 2u);
    EXPECT_EQ(shader->NextPass(), 1u);
    EXPECT_EQ(shader->GetCurrentPassIndex(), 1u);
    EXPECT_EQ(shader->NextPass(), 0u);
    // End is refused when no Begin is open, so the error proves that the NextPass that returned 0
    // had closed the effect.
    EXPECT_EQ(effect->End(), gpu::D3DERR_INVALIDCALL) << "the shader ended the effect";

    KyD3DXEffectShader* empty = Technique("Empty")->GetShader(renderer);
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->Initialize());
    EXPECT_EQ(empty->PreProcessPipeline(call), 0);
    // With 0 passes a draw loop would not reach NextPass, so FirstPass itself must close what it
    // began.
    EXPECT_EQ(empty->FirstPass(), 0u);
    EXPECT_EQ(effect->End(), gpu::D3DERR_INVALIDCALL) << "no pass: ended at once";
}

TEST_F(EffectTechniqueTest, AFailedBeginDrawsNoPass) {
    Load(kTechniquesLit);
    KyD3DXEffectTechnique* technique = Technique("Lit_SM2");
    KyD3DXEffectShader* shader = technique->GetShader(renderer);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Initialize());
    KyShaderCallContext call;
    // One complete draw first, so that the shader holds a pass count of 2 that could wrongly
    // survive the failed Begin below.
    ASSERT_EQ(shader->PreProcessPipeline(call), 0);
    ASSERT_EQ(shader->FirstPass(), 2u);
    shader->NextPass();
    shader->NextPass();
    // The file's new effect lost the technique: Begin has none to begin.
    gpu::Ref<gpu::ID3DXEffect> fresh = Compile("float4 Colour;\n");
    // The new effect declares a lone parameter and no technique. Binding changes the technique's
    // side; the shader takes the new effect over when RelinkEffectData is called.
    technique->BindHandle(fresh.Get());
    shader->RelinkEffectData();
    ASSERT_EQ(shader->GetEffect(), fresh.Get());
    EXPECT_EQ(shader->FirstPass(), 0u) << "not the last draw's count";
    EXPECT_EQ(shader->GetPassCount(), 0u);
    EXPECT_EQ(reports.With("ID3DXEffect::Begin failed").size(), 1u);
    // NextPass after a failed FirstPass must also answer 0, so a caller that steps on regardless
    // still draws nothing.
    EXPECT_EQ(shader->NextPass(), 0u);
    shader->ReleaseEffectData();
    technique->ReleaseHandle();
}

TEST_F(EffectTechniqueTest, AShaderOutlivingItsTechniqueDrawsNothing) {
    Load(kTechniquesLit);
    // This reference keeps the shader alive after the technique that made it is gone.
    KyPointer<KyD3DXEffectShader> cached = Technique("Lit_SM2")->GetShader(renderer);
    ASSERT_TRUE(cached);
    ASSERT_TRUE(cached->Initialize());
    // True while the technique lives, so the false further down comes from losing it.
    ASSERT_TRUE(cached->VertexProgramInAnyPass());
    Set("Lit")->AddTechnique(Technique("Lit_SM3"));  // nothing changes for slot 1
    // The techniques are referenced from this vector and from the sets; both have to be emptied
    // before Lit_SM2 goes away.
    techniques.clear();
    sets.clear();  // the file goes away; a cache still holds the shader
    EXPECT_EQ(cached->GetTechnique(), nullptr);
    EXPECT_EQ(cached->GetEffect(), nullptr) << "the effect reference given back";
    EXPECT_FALSE(cached->VertexProgramInAnyPass());
    EXPECT_FALSE(cached->VertexProgramInAllPasses());
    EXPECT_FALSE(cached->PixelProgramInAllPasses());
    // A shader without a technique cannot be made ready again: Initialize and the pipeline step
    // both fail, and FirstPass offers no pass.
    EXPECT_FALSE(cached->Initialize());
    KyShaderCallContext call;
    EXPECT_NE(cached->PreProcessPipeline(call), 0) << "skips the mesh";
    EXPECT_EQ(cached->FirstPass(), 0u);
}

TEST_F(EffectTechniqueTest, WithoutATableTheShaderAdaptsToWhatItsProgramsRead) {
    // Program A reads five inputs and program B three. Without PSIZE and TEXCOORD9 six remain, and
    // POSITION and NORMAL are read by both, which leaves the four rows below.
    Load(R"(
struct In { float4 p : POSITION; float3 n : NORMAL; float2 uv : TEXCOORD1; float3 t : TANGENT; float s : PSIZE; };
float4 A(In i) : POSITION { return i.p + float4(i.n + i.t, i.s) + i.uv.xyxy; }
float4 B(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD9) : POSITION { return p + n.xyzx + uv.xyxy; }
technique Read { pass { VertexShader = compile vs_3_0 A(); } pass { VertexShader = compile vs_3_0 B(); } }
technique Given < string SemanticAdapterTable = "3 Position:0 Position:0;"; > {
    pass { VertexShader = compile vs_3_0 A(); }
}
)");
    KyD3DXEffectShader* shader = Technique("Read")->GetShader(renderer);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Initialize());
    const KySemanticAdapterTable& table = shader->GetSemanticAdapterTable();
    // The size and the first texture coordinate set past 7 are not fed; a
    // pair read again in the second pass is listed once.
    const struct Row {
        const char* stream;
        uint32_t streamIndex;
        const char* program;
        uint32_t programIndex;
    } rows[] = {
        {"POSITION", 0, "POSITION", 0},
        {"NORMAL", 0, "NORMAL", 0},
        {"TEXCOORD", 1, "TEXCOORD", 1},
        {"TANGENT", 0, "TANGENT", 0},
    };
    ASSERT_EQ(table.GetNumFilledTableEntries(), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].program);
        // Entries follow the order in which the inputs are declared, first pass first, so the rows
        // are compared by index.
        const KySemanticAdapterTable::Entry& entry = table.GetEntry(i);
        EXPECT_STREQ(entry.m_kStreamSemantic.GetText(), rows[i].stream);
        EXPECT_EQ(entry.m_uiStreamSemanticIndex, rows[i].streamIndex);
        EXPECT_STREQ(entry.m_kShaderSemantic.GetText(), rows[i].program);
        EXPECT_EQ(entry.m_uiShaderSemanticIndex, rows[i].programIndex);
    }

    // Given compiles the same program A, which would yield four entries by itself. One entry shows
    // that the annotation's table replaces the derived one and is not added to it.
    KyD3DXEffectShader* given = Technique("Given")->GetShader(renderer);
    ASSERT_NE(given, nullptr);
    ASSERT_TRUE(given->Initialize());
    EXPECT_EQ(given->GetSemanticAdapterTable().GetNumFilledTableEntries(), 1u) << "the annotation's table";
}

TEST_F(EffectTechniqueTest, ATechniqueReadingTimeGivesItsObjectsAClock) {
    Load(R"(
float Time : time;
float4 V(float4 p : POSITION) : POSITION { return p * Time; }
technique Pulse { pass { VertexShader = compile vs_2_0 V(); } }
technique Still { pass { VertexShader = compile vs_2_0 V2(); } }
float4 V2(float4 p : POSITION) : POSITION { return p; }
)");
    const struct Row {
        const char* technique;
        bool clock;
    } rows[] = {{"Pulse", true}, {"Still", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.technique);
        // Each round has its own tree, because the flags that Pulse sets would otherwise still be
        // there when Still is checked. The node between root and mesh shows that the flag climbs
        // more than one level.
        KyPointer<KyNode> root = new KyNode;
        KyPointer<KyNode> node = new KyNode;
        root->AttachChild(node);
        KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
        node->AttachChild(mesh);
        KyD3DXEffectShader* shader = Technique(row.technique)->GetShader(renderer);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(Technique(row.technique)->UsesTime(), row.clock);
        // For a technique that uses time, this attaches the time extra data to the mesh and marks
        // the mesh and its parents for selective update. Still must leave all of them untouched.
        shader->PrepareGeometry(mesh, nullptr);
        EXPECT_EQ(mesh->GetExtraData(KyFixedString(KyTimeSyncController::kTimeExtraDataName)) != nullptr, row.clock);
        EXPECT_EQ(mesh->GetFlag(KyAVObject::kSelectiveUpdate), row.clock);
        EXPECT_EQ(root->GetFlag(KyAVObject::kSelectiveUpdate), row.clock) << "up to the root";
        node->DetachChild(mesh);
        root->DetachChild(node);
    }
    // Without a mesh the call returns false, even for a technique that uses time.
    EXPECT_FALSE(Technique("Pulse")->GetShader(renderer)->PrepareGeometry(nullptr, nullptr));
}

TEST_F(EffectTechniqueTest, StagesTheEffectLeavesAloneLoseTheirTextures) {
    Load(kTechniquesLit);
    KyD3DXEffectShader* shader = Technique("Unlit")->GetShader(renderer);
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->Initialize());
    // CreateTexture hands over one reference, which the Release at the end of the test gives back.
    gpu::IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(renderer->GetD3DDevice()->CreateTexture(4, 4, 1, 0, gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_MANAGED, &texture),
              gpu::D3D_OK);
    KyDX9RenderState* state = renderer->GetRenderState();
    // Stages 0 and 3 get a texture that Unlit does not use; the stages between them stay empty to
    // show that those cause no calls.
    state->SetTexture(0, texture);
    state->SetTexture(3, texture);
    KyShaderCallContext call;
    ASSERT_EQ(shader->PreProcessPipeline(call), 0);
    ASSERT_EQ(shader->FirstPass(), 1u);
    // Starts after the two textures are set, so the SetTexture calls counted below are the ones
    // that clear them.
    StartLog();
    EXPECT_EQ(shader->SetupShaderPrograms(call), 0);
    EXPECT_EQ(state->GetTexture(0), nullptr);
    EXPECT_EQ(state->GetTexture(3), nullptr);
    EXPECT_EQ(dx9test::Starting(Calls(), "SetTexture").size(), 2u) << "only the stages that held one";
    // Finishes the started draw; NextPass after the single pass ends the effect.
    shader->PostRenderSubmesh(call);
    shader->NextPass();
    texture->Release();
}

TEST_F(EffectTechniqueTest, ASetDescribesItsShaderOnce) {
    // Gain becomes an attribute through its annotation and Tint through its semantic, hence two
    // attributes. Lit_SM3 gives no implementation and takes slot 0, Lit_SM1 asks for slot 2, and
    // slot 1 stays empty.
    Load(R"(
float Gain < string VarType = "ATTRIBUTE"; > = 1;
float4 Tint : ATTRIBUTE = float4(1, 1, 1, 1);
float4 V(float4 p : POSITION) : POSITION { return p * Gain; }
float4 P2() : COLOR { return Tint; }
float4 P3() : COLOR { return Tint * 2; }
technique Lit_SM3 < string ShaderName = "Lit"; string Desc = "lit, shader model 3"; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_3_0 P3(); }
}
technique Lit_SM1 < string ShaderName = "Lit"; int Implementation = 2; > {
    pass { PixelShader = compile ps_2_0 P2(); }
}
)");
    ASSERT_EQ(attributes.GetCount(), 2u);
    KyShaderDesc* desc = Set("Lit")->GetShaderDesc(attributes);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(Set("Lit")->GetShaderDesc(attributes), desc) << "built once";
    EXPECT_STREQ(desc->GetName(), "Lit");
    EXPECT_STREQ(desc->GetDescription(), "lit, shader model 3") << "slot 0's";
    // Slots keep their numbers: with 2 implementations the valid indexes are 0 and 2, and 1 gives
    // null. Code that walks the slots must not stop at the count.
    EXPECT_EQ(desc->GetImplementationCount(), 2u) << "filled slots, not the size";
    EXPECT_EQ(desc->GetImplementationDesc(0), Technique("Lit_SM3")->GetImplementationDesc());
    EXPECT_EQ(desc->GetImplementationDesc(1), nullptr);
    EXPECT_EQ(desc->GetImplementationDesc(2), Technique("Lit_SM1")->GetImplementationDesc());
    // The set's range spans its techniques: ps_3_0 and ps_2_0 give 2.0 to 3.0. For vertex programs
    // Lit_SM1 has none and counts as 0, which pulls the minimum down to 0 while the maximum stays
    // 2.0.
    EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kPixelRange).minimum, gpu::D3DPS_VERSION(2, 0));
    EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kPixelRange).maximum, gpu::D3DPS_VERSION(3, 0));
    EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kVertexRange).minimum, 0u) << "a pass without one";
    EXPECT_EQ(desc->GetRequirement(KyD3DXEffectTechnique::kVertexRange).maximum, gpu::D3DVS_VERSION(2, 0));
    EXPECT_TRUE(desc->GetFlag(KyShaderRequirementDesc::kFlagBit1 | KyShaderRequirementDesc::kFlagBit3));
    ASSERT_EQ(desc->GetDescriptionCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The copies belong to the shader's description, apart from the file's attribute list, and
        // are matched with it by position.
        auto* copy = static_cast<KyShaderAttributeDesc*>(desc->GetDescriptionAt(i));
        EXPECT_NE(copy, attributes.GetAt(i)) << "a copy";
        EXPECT_STREQ(copy->GetName(), attributes.GetAt(i)->GetName()) << "in list order";
    }
}

}  // namespace

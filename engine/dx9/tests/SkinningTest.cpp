// Hardware-skinned meshes on the renderer: the fixed-function pipeline's
// inputs and its four blend matrices per submesh, and the bone matrices a
// program's "SkinBoneMatrix3" constant receives, on the simulating device.
#include <cstring>
#include <vector>

#include "engine/dx9/defaults/KyD3DDefaultShader.h"
#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace skintest {
namespace {

using namespace gpu;
using dx9test::ShaderTest;
using dx9test::Starting;
using E = KyDataStreamElement;
using S = KyDataStream;
using Entry = KyShaderConstantMapEntry;

// Each skin modifier here is built for six bones, so a palette may name bones 0 to 5. Six vertices
// give two submeshes three vertices each.
constexpr uint32_t kBones = 6;
constexpr uint32_t kVertices = 6;
constexpr uint8_t kVertexAccess = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;

// Where bone b stands: every bone somewhere else, so a wrong bone shows.
KyPoint3 BonePlace(uint32_t b) {
    // Bone 4 stands at (41, 5, 2) and bone 2 at (21, 1, 1). These values are exact in a float, so
    // the tests can compare matrices without a tolerance.
    return {10.0f * b + 1.0f, 2.0f * b - 3.0f, 0.5f * b};
}

// The bind pose of a skinned mesh: positions (x, y, z), three weights and
// the four blend slots per vertex; vertices 3s .. 3s + 2 draw submesh s
// unless an index list is given (one submesh then).
struct BindPose {
    // Positions and weights hold three floats per vertex, slots four bytes. A slot is an index
    // into the submesh's palette, not a bone number: with palette {3, 1, 4, 0}, slot 2 means bone
    // 4.
    std::vector<float> positions, weights;
    std::vector<uint8_t> slots;
    std::vector<uint16_t> indices;
};

// Vertex 4, for example, lies at (0.4, 0.2, 0). The three stored weights add up to 0.875; the
// fixed-function pipeline gives the remaining 0.125 to the fourth matrix.
BindPose Triangles() {
    BindPose pose;
    for (uint32_t v = 0; v < kVertices; ++v) {
        pose.positions.insert(pose.positions.end(), {0.1f * v, 0.2f * (v % 3), 0.0f});
        pose.weights.insert(pose.weights.end(), {0.5f, 0.25f, 0.125f});
        pose.slots.insert(pose.slots.end(), {0, 1, 2, 3});
    }
    return pose;
}

// A hardware-skinned mesh of kBones bones under a root, whose palettes are
// given per submesh.
struct SkinnedMesh {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyMesh> mesh = new KyMesh();
    KyPointer<KySkinningMeshModifier> skin = new KySkinningMeshModifier(kBones);

    // Builds the whole mesh but does not attach the modifier; Attach does that, so a test can
    // still add properties first. The position format must be F_FLOAT32_3 or a format of four
    // halves, because every other format is written as four halves. A pose with an index list must
    // come with exactly one palette.
    explicit SkinnedMesh(const std::vector<std::vector<uint16_t>>& palettes,
                         uint32_t positionFormat = E::F_FLOAT32_3,
                         const BindPose& pose = Triangles(),
                         KyPoint3 (*place)(uint32_t) = &BonePlace) {
        // Bones only translate, so the position alone tells which bone a matrix belongs to.
        for (uint32_t b = 0; b < kBones; ++b) {
            KyPointer<KyNode> bone = new KyNode();
            bone->SetTranslate(place(b));
            root->AttachChild(bone);
            skin->SetBone(b, bone);
        }
        skin->SetRootBoneParent(root);
        skin->SetSoftwareSkinned(false);
        // The update comes after all bones are placed and attached, because the bone task works
        // from the transforms it leaves behind.
        KyUpdateProcess update;
        root->Update(update);

        const auto submeshes = static_cast<uint16_t>(palettes.size());
        const auto vertices = static_cast<uint32_t>(pose.positions.size() / 3);
        mesh->SetSubmeshCount(submeshes, 0);
        // Type 0 is drawn as a Direct3D triangle list, the 4 seen in the logged DrawPrimitive
        // calls.
        mesh->SetPrimitiveType(0);
        std::vector<uint8_t> positions(vertices * KyGetFormatSize(positionFormat));
        for (uint32_t v = 0; v < vertices; ++v) {
            // The fourth component is used only by the half format; the 12-byte copy for three
            // floats stops before it.
            const float p[4] = {pose.positions[3 * v], pose.positions[3 * v + 1],
                                pose.positions[3 * v + 2], 1.0f};
            if (positionFormat == E::F_FLOAT32_3) {
                std::memcpy(&positions[v * 12], p, 12);
            } else {
                // Eight bytes per vertex, two per component: y of vertex 2 goes to byte 2 * 8 + 2
                // * 1 = 18.
                for (int c = 0; c < 4; ++c) {
                    const uint16_t h = KyFloatToHalf(p[c]);
                    std::memcpy(&positions[v * 8 + 2 * c], &h, 2);
                }
            }
        }
        mesh->AddStream(KySemantic::PositionBP(), 0, positionFormat, vertices, kVertexAccess,
                        S::USAGE_VERTEX, positions.data());
        mesh->AddStream(KySemantic::BlendWeight(), 0, E::F_FLOAT32_3, vertices, kVertexAccess,
                        S::USAGE_VERTEX, pose.weights.data());
        mesh->AddStream(KySemantic::BlendIndices(), 0, E::F_UINT8_4, vertices, kVertexAccess,
                        S::USAGE_VERTEX, pose.slots.data());
        // Without indices, each submesh draws its own three vertices, so submesh 1 takes vertices
        // 3 to 5 of every stream. The loop must run before the palette is added, since palette
        // regions have lengths of their own.
        if (pose.indices.empty()) {
            for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r) {
                KyDataStreamRef* ref = mesh->GetStreamRefAt(r);
                ref->SetSubmeshCount(submeshes);
                for (uint16_t s = 0; s < submeshes; ++s) ref->BindRegion(s, {3u * s, 3u});
            }
        } else {
            mesh->AddStream(KyFixedString("INDEX"), 0, E::F_UINT16_1,
                            static_cast<uint32_t>(pose.indices.size()), kVertexAccess,
                            S::USAGE_INDEX, pose.indices.data());
        }
        // All palettes share one stream, laid end to end. {3, 1, 4, 0} and {5, 2} become 3, 1, 4,
        // 0, 5, 2 with the regions (0, 4) and (4, 2).
        std::vector<uint16_t> entries;
        for (const auto& palette : palettes) entries.insert(entries.end(), palette.begin(), palette.end());
        KyDataStreamRef* ref = mesh->AddStream(
            KySemantic::BonePalette(), 0, E::F_UINT16_1, static_cast<uint32_t>(entries.size()),
            S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_USER, entries.data(), false, false);
        uint32_t first = 0;
        // The region is what tells a reader how many bones a submesh uses, so its length must be
        // the exact palette size.
        for (uint16_t s = 0; s < submeshes; ++s) {
            const auto count = static_cast<uint32_t>(palettes[s].size());
            ref->BindRegion(s, {first, count});
            first += count;
        }
    }

    // Call this after the streams and any properties are in place. It succeeds only if the
    // modifier is both taken by the mesh and active; index 0 is right because it is the mesh's
    // first modifier.
    bool Attach() {
        // The default properties: a texturing property without maps, whose
        // vertex colour the fixed-function pass applies.
        mesh->UpdateProperties();
        return mesh->AddModifier(skin, true) && mesh->IsModifierActive(0);
    }

    // The frame's bone task, run to its end.
    void ComputeBones() {
        // The task is queued, started by SubmitAll and finished by CompleteTasks, in that order;
        // the bone matrices may be read only afterwards. The update process is handed over by
        // address, so it has to live until the work is finished.
        KyUpdateProcess process;
        process.m_fTime = 1.0f;
        KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
        skin->SubmitTasks(mesh, {KySync::SYNC_POST_UPDATE, KySync::SYNC_ANY, &process, nullptr},
                          manager);
        manager->SubmitAll(0, 0);
        skin->CompleteTasks(mesh, {KySync::SYNC_ANY, KySync::SYNC_ANY, nullptr, nullptr});
    }
};

// The device's row-vector form of a bone's matrix.
D3DMATRIX DeviceForm(const KyBoneMatrix& bone) {
    // A bone matrix has three rows of four with the translation in the last column. The device
    // wants the transpose, so the translation moves to the fourth row: for bone 4 the 41 in
    // m[0][3] goes to m[3][0]. The row a bone matrix leaves out, (0, 0, 0, 1), becomes the fourth
    // column.
    D3DMATRIX m = {};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) m.m[c][r] = bone.m[r][c];
    m.m[3][3] = 1.0f;
    return m;
}

// Compares bytes, not values: even 0 and -0 count as different.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0;
}

class SkinningTest : public ShaderTest {
protected:
    // Looks the shader up from the current renderer on each call, so no reference is kept from a
    // renderer that was replaced.
    KyD3DDefaultShader& Shader() { return *KyDX9Defaults::GetDefaultShader(*renderer); }
    // The target platform is held by the modifier class, not by one mesh, so it would otherwise
    // carry over into the next test.
    void TearDown() override {
        KyMeshModifier::ClearTargetPlatform();
        ShaderTest::TearDown();
    }
};

// The modifier accepts every mesh below; it is the default shader's semantic adapter table that
// refuses those the fixed-function pipeline can't draw. Each refusal must also name its reason in
// the reports.
TEST_F(SkinningTest, TheFixedFunctionPipelineTakesSubmeshesOfAtMostFourBones) {
    struct Case {
        std::vector<std::vector<uint16_t>> palettes;
        uint32_t positionFormat;
        const char* warning;  // null: accepted
        bool dropPalette = false;  // after the modifier took the mesh
    };
    // The half-float mesh appears twice because it causes two reports, the ignored stream and then
    // the missing positions, while a row checks one text.
    const Case cases[] = {
        {{{0, 1, 2, 3}, {4, 5}}, E::F_FLOAT32_3, nullptr},
        {{{0, 1}, {1, 2, 3, 4, 5}}, E::F_FLOAT32_3, "Submesh 1 requires more than 4 bones"},
        {{{0, 1, 2, 3}}, E::F_FLOAT16_4,
         "POSITION_BP stream 0 ignored because it is not formatted as F_FLOAT32_3"},
        {{{0, 1, 2, 3}}, E::F_FLOAT16_4, "No POSITION_BP stream on skinned mesh"},
        {{{0, 1}}, E::F_FLOAT32_3, "No bone palette on skinned mesh", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.warning != nullptr ? row.warning : "accepted");
        SkinnedMesh skinned(row.palettes, row.positionFormat);
        ASSERT_TRUE(skinned.Attach()) << "the modifier takes the mesh";
        ASSERT_TRUE(skinned.mesh->GetMaterialOption("TRANSFORM_SKINNED"));
        if (row.dropPalette) {
            ASSERT_TRUE(skinned.mesh->RemoveStreamRef(
                skinned.mesh->FindStreamRef(KySemantic::BonePalette(), 0)));
        }
        // Cleared after attaching, so that only reports from building the table can satisfy the
        // check.
        reports.lines.clear();
        const bool accepted = Shader().CreateSemanticAdapterTable(skinned.mesh);
        if (row.warning == nullptr) {
            EXPECT_TRUE(accepted);
            const KySemanticAdapterTable& table = Shader().GetSemanticAdapterTable();
            // The palette is not an entry: it selects matrices and is not data the vertices carry.
            ASSERT_EQ(table.GetNumEntries(), 3u) << "bind-pose positions, weights, blend slots";
            std::vector<std::string> semantics;
            for (uint32_t e = 0; e < table.GetNumEntries(); ++e)
                semantics.push_back(table.GetEntry(e).m_kShaderSemantic.GetText());
            EXPECT_EQ(semantics,
                      (std::vector<std::string>{"POSITION_BP", "BLENDWEIGHT", "BLENDINDICES"}));
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(reports.Has(row.warning));
        }
    }
    // The renderer itself sets no blend matrices for a submesh of five.
    SkinnedMesh skinned({{0, 1}, {1, 2, 3, 4, 5}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    StartLog();
    // Five bones exceed the four blend matrices, so not even the first four are set. The log is
    // not restarted in between, so the two calls counted afterwards come from submesh 0 alone.
    renderer->SetSkinningMatrices(skinned.mesh, 1);
    EXPECT_TRUE(Starting(Calls(), "SetTransform(").empty());
    renderer->SetSkinningMatrices(skinned.mesh, 0);
    EXPECT_EQ(Starting(Calls(), "SetTransform(").size(), 2u);
}

// The palettes start with bones 3 and 5, so using the slot number as the bone number would set
// visibly wrong matrices.
TEST_F(SkinningTest, EachSubmeshDrawsWithItsPalettesBonesAsTheBlendMatrices) {
    SkinnedMesh skinned({{3, 1, 4, 0}, {5, 2}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    const KyBoneMatrix* bones = skinned.skin->GetBoneMatrices();
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones[4].m[0][3], BonePlace(4).x) << "the bone task ran";
    // The material has to be active before the mesh is rendered; it is taken off again at the end,
    // while the renderer still exists.
    ASSERT_TRUE(skinned.mesh->ApplyMaterialAndActivate(KyDX9Defaults::GetDefaultMaterial(*renderer)));
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    StartLog();
    const uint32_t draws = Sim()->drawCount;
    renderer->RenderMesh(skinned.mesh);
    EXPECT_EQ(Sim()->drawCount, draws + 2) << "one draw per submesh";
    // The blend mode stays at three weights even though the last submesh has only two bones,
    // because the vertex layout is the same for both.
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_VERTEXBLEND),
              uint32_t{D3DVBF_3WEIGHTS});
    // The last submesh's two bones are the device's first two blend matrices.
    D3DMATRIX matrix;
    // Read after both draws, matrices 0 and 1 belong to submesh 1, whose palette is {5, 2}.
    ASSERT_EQ(renderer->GetD3DDevice()->GetTransform(D3DTS_WORLDMATRIX(0), &matrix), D3D_OK);
    EXPECT_TRUE(SameMatrix(matrix, DeviceForm(bones[5])));
    ASSERT_EQ(renderer->GetD3DDevice()->GetTransform(D3DTS_WORLDMATRIX(1), &matrix), D3D_OK);
    EXPECT_TRUE(SameMatrix(matrix, DeviceForm(bones[2])));
    EXPECT_EQ(matrix.m[3][0], BonePlace(2).x) << "the translation is the device's fourth row";
    // Before the first draw: the identity world, then four bones; before the
    // second, two.
    std::vector<std::string> sequence;
    for (const std::string& call : Calls()) {
        // D3DTS_WORLDMATRIX(i) is 256 + i, so the prefix matches the four blend matrices, 256 to
        // 259, and leaves out the view and projection transforms, which have the numbers 2 and 3.
        const bool world = call.rfind("SetTransform(25", 0) == 0;
        // A transform is kept up to its closing bracket, a draw only up to its first comma, so the
        // comparison sees the primitive type but not the vertex range.
        if (world || call.rfind("DrawPrimitive(", 0) == 0)
            sequence.push_back(call.substr(0, call.find(world ? ')' : ',') + (world ? 1 : 0)));
    }
    // The identity world is set once for the object, not again for the second submesh, which goes
    // straight to its own bones.
    const std::vector<std::string> expected = {
        "SetTransform(256)", "SetTransform(256)", "SetTransform(257)", "SetTransform(258)",
        "SetTransform(259)", "DrawPrimitive(4",   "SetTransform(256)", "SetTransform(257)",
        "DrawPrimitive(4"};
    EXPECT_EQ(sequence, expected);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    skinned.mesh->ApplyMaterialAndActivate(nullptr);
}

// Blending is device state that outlives a draw. If it stayed on, the plain mesh, which has no
// weights, would be blended with the bones of the skinned one.
TEST_F(SkinningTest, AnUnskinnedObjectAfterASkinnedOneTurnsBlendingOff) {
    SkinnedMesh skinned({{0, 1}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    KyPointer<KyMesh> plain = TriangleMesh(3, 0);
    // The plain mesh has no Attach to do this for it, and it needs its default properties before
    // it is drawn.
    plain->UpdateProperties();
    KyMaterial* material = KyDX9Defaults::GetDefaultMaterial(*renderer);
    ASSERT_TRUE(skinned.mesh->ApplyMaterialAndActivate(material));
    ASSERT_TRUE(plain->ApplyMaterialAndActivate(material));
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    const uint32_t draws = Sim()->drawCount;
    renderer->RenderMesh(skinned.mesh);
    // Checked between the two draws to show that blending really was on, so the disabled state
    // below must come from the plain mesh.
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_VERTEXBLEND),
              uint32_t{D3DVBF_3WEIGHTS});
    renderer->RenderMesh(plain);
    EXPECT_EQ(Sim()->drawCount, draws + 2);
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_VERTEXBLEND),
              uint32_t{D3DVBF_DISABLE});
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    skinned.mesh->ApplyMaterialAndActivate(nullptr);
    plain->ApplyMaterialAndActivate(nullptr);
}

// A program of no code: what the map writes lands in the register cache.
class PlainProgram : public KyD3DVertexShader {};

// A bone takes three registers of four floats, 48 bytes, copied as rows without the transpose the
// fixed-function matrices need.
TEST_F(SkinningTest, SkinBoneMatrix3SendsThreeRowsOfEachPaletteBoneInPaletteOrder) {
    SkinnedMesh skinned({{0, 1}, {4, 1, 5}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    const KyBoneMatrix* bones = skinned.skin->GetBoneMatrices();
    KyD3DConstantRegisterCache* registers = renderer->GetRenderState()->GetConstantRegisterCache();
    // This points into the live register cache, so values written later show through it without
    // fetching it again.
    const float* file = registers->GetFloats(KyD3DConstantRegisterCache::kVertex);
    KyPointer<PlainProgram> program = new PlainProgram();
    KyShaderCallContext context;
    context.m_pkObject = skinned.mesh;
    context.m_pkMesh = skinned.mesh;
    // Selects the palette {4, 1, 5}. Taking submesh 0 by mistake would put bone 0 first.
    context.m_uiSubmesh = 1;

    // Room for two bones at register 10: the third would overwrite what
    // follows, so it is not sent.
    KyD3DShaderConstantMap map(0);
    // The upper 16 bits hold the number of bones the entry has room for. Two bones of three
    // registers fill registers 10 to 15.
    ASSERT_EQ(map.AddPredefinedEntry("SkinBoneMatrix3", 2u << 16, 10u, nullptr), 0u);
    const float guard[4] = {-7, -7, -7, -7};
    // Register 16 is where a third bone would begin, so the guard value there shows an overrun at
    // once.
    ASSERT_TRUE(registers->WriteFloat(KyD3DConstantRegisterCache::kVertex, 16, guard, 1));
    reports.lines.clear();
    // Zero means success. The bone left out is no failure on this path and is not reported.
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 0u);
    EXPECT_TRUE(reports.lines.empty());
    EXPECT_EQ(std::memcmp(file + 10 * 4, bones[4].m, 48), 0) << "palette entry 0 is bone 4";
    EXPECT_EQ(std::memcmp(file + 13 * 4, bones[1].m, 48), 0);
    EXPECT_EQ(file[16 * 4], -7.0f) << "nothing past the entry's six registers";

    // A mesh without a skinning modifier has no bones to send.
    KyPointer<KyMesh> plain = TriangleMesh(3, 0);
    // Submesh goes back to 0 along with the mesh, since the plain mesh has no second submesh.
    context.m_pkObject = context.m_pkMesh = plain;
    context.m_uiSubmesh = 0;
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 1u);
    EXPECT_TRUE(reports.Has("Constant SkinBoneMatrix3 failed to be set"));
}

// Unlike a constant map entry, an effect parameter reports the bones it has no room for, yet still
// counts as set.
TEST_F(SkinningTest, AnEffectPaletteLongerThanItsArraySetsWhatFitsAndSaysSoOnce) {
    SkinnedMesh skinned({{0, 1}, {4, 1, 5}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    const KyBoneMatrix* bones = skinned.skin->GetBoneMatrices();
    const std::string text = "float4x3 Palette[2] : SkinBoneMatrix3;\n";
    Ref<ID3DXEffect> effect;
    ASSERT_EQ(D3DXCreateEffect(nullptr, text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0, nullptr,
                               effect.Out(), nullptr),
              D3D_OK);
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
    KyD3DXEffectParameter palette;
    const KyD3DXEffectParameterDesc* desc = parser.ParseParameter(effect.Get(), 0);
    ASSERT_NE(desc, nullptr);
    ASSERT_TRUE(palette.InitFromDesc(*desc, attributes));
    // For this parameter the count is in array elements, one per bone, not in single registers.
    ASSERT_EQ(palette.m_uiRegisterCount, 2u);
    KyShaderCallContext context;
    context.m_pkObject = context.m_pkMesh = skinned.mesh;
    context.m_uiSubmesh = 1;
    FactoryErrors().clear();
    // Setting it twice with the same palette is what proves that the report is not repeated every
    // frame.
    EXPECT_EQ(palette.SetParameter(context, effect.Get(), true), KyD3DXEffectParameter::kSet);
    EXPECT_EQ(palette.SetParameter(context, effect.Get(), true), KyD3DXEffectParameter::kSet);
    int said = 0;
    for (const std::string& line : FactoryErrors()) said += line.find("a skin palette of 3 bones") != std::string::npos;
    EXPECT_EQ(said, 1) << "once";
    for (uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const KyBoneMatrix& bone = bones[slot == 0 ? 4 : 1];
        D3DMATRIX read;
        ASSERT_EQ(effect->GetMatrix(effect->GetParameterElement("Palette", slot), &read), D3D_OK);
        // The effect's matrix reads back with four rows of three, so it is the transpose of the
        // bone: row 3 holds the translation, and for slot 0 its first value is 41, from bone 4.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(read.m[r][c], bone.m[c][r]) << r << "," << c;
    }
}

TEST_F(SkinningTest, AnHlslBoneArrayLargerThanThePaletteTakesOnlyThePalettesBones) {
    SkinnedMesh skinned({{2, 3}});
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    const KyBoneMatrix* bones = skinned.skin->GetBoneMatrices();
    // Reading Bones[59] keeps the array at its full 60 registers, room for 20 bones; a shader
    // compiler may shorten an array whose end is never used.
    KyD3DVertexShader* program = VertexProgram("Bones",
                                               "float4 Bones[60];\n"
                                               "float4 main(float4 p : POSITION) : POSITION {\n"
                                               "    return float4(dot(Bones[0], p), dot(Bones[1], p),\n"
                                               "                  dot(Bones[59], p), 1.0);\n"
                                               "}\n");
    ASSERT_NE(program, nullptr);
    KyD3DConstantRegisterCache* registers = renderer->GetRenderState()->GetConstantRegisterCache();
    const float* file = registers->GetFloats(KyD3DConstantRegisterCache::kVertex);
    KyShaderCallContext context;
    context.m_pkObject = skinned.mesh;
    context.m_pkMesh = skinned.mesh;
    KyD3DShaderConstantMap map(0);
    ASSERT_EQ(map.AddPredefinedEntry("SkinBoneMatrix3", 20u << 16, 0u, "Bones"), 0u);
    // This first call ties the entry to the program's array. Only then are its register and count
    // known, so the guard is placed afterwards and a second call does the write that is checked.
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 0u);
    const Entry* entry = map.GetEntry("SkinBoneMatrix3");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_uiRegisterCount, 60u) << "the program's array";
    const float guard[4] = {-7, -7, -7, -7};
    // Two bones fill six registers, so the seventh must keep its value.
    ASSERT_TRUE(registers->WriteFloat(KyD3DConstantRegisterCache::kVertex,
                                      entry->m_uiRegister + 6, guard, 1));
    EXPECT_EQ(map.SetShaderConstants(context, program, false), 0u);
    const float* at = file + entry->m_uiRegister * 4;
    EXPECT_EQ(std::memcmp(at, bones[2].m, 48), 0);
    // Twelve floats on is three registers, where the second palette bone starts.
    EXPECT_EQ(std::memcmp(at + 12, bones[3].m, 48), 0);
    EXPECT_EQ(file[(entry->m_uiRegister + 6) * 4], -7.0f) << "two bones, not twenty";
}

// On the GL device: a quad whose bind pose lies far to the right, blended
// half and half by two bones that each carry it back, lands in the middle
// of the picture only when both matrices reach the pipeline whole (their
// translations included) in palette order.
KyPoint3 QuadBonePlace(uint32_t b) {
    // The mean of the two places is (-50, 0, 0), exactly undoing the quad's offset. Every other
    // bone stays at the origin: with one of them in place of bone 2, the quad would move by only
    // -26 and end at x = 24, far out of view.
    return b == 2 ? KyPoint3{-48.0f, 0.5f, 0.0f} : b == 4 ? KyPoint3{-52.0f, -0.5f, 0.0f}
                                                          : KyPoint3{0.0f, 0.0f, 0.0f};
}

TEST_F(SkinningTest, OnTheGlDeviceTheBlendOfTwoBonesCarriesTheQuadIntoView) {
    // The renderer goes before the Direct3D layer it was made from is shut down, and the device
    // choice must be set before the new renderer is created.
    DestroyRenderer();
    KyDX9Direct3D::Shutdown();
    KyDX9Direct3D::Init();
    DeviceChoice choice;
    choice.kind = DeviceKind::GL;
    KyDX9Direct3D::SetDeviceChoice(choice);
    renderer = KyDX9Renderer::Create(Windowed(64, 64));
    ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();

    BindPose pose;
    // A unit square centred on (50, 0). After blending it spans -0.5 to 0.5 on both axes.
    pose.positions = {49.5f, -0.5f, 0, 49.5f, 0.5f, 0, 50.5f, 0.5f, 0, 50.5f, -0.5f, 0};
    for (int v = 0; v < 4; ++v) {
        // The two weights add up to 1, which leaves nothing for the fourth matrix; the unused
        // slots point at entry 0 so that they stay within the two-bone palette.
        pose.weights.insert(pose.weights.end(), {0.5f, 0.5f, 0.0f});
        pose.slots.insert(pose.slots.end(), {0, 1, 0, 0});
    }
    // Each triangle comes in both directions, so the picture does not depend on the cull mode.
    pose.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};  // both windings
    SkinnedMesh skinned({{2, 4}}, E::F_FLOAT32_3, pose, &QuadBonePlace);
    // Unlit white: the emittance alone.
    KyPointer<KyVertexColorProperty> lighting = new KyVertexColorProperty();
    lighting->SetLightingMode(KyVertexColorProperty::kLightingE);
    skinned.mesh->AttachProperty(lighting);
    KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
    material->SetEmittance({1.0f, 1.0f, 1.0f});
    skinned.mesh->AttachProperty(material);
    ASSERT_TRUE(skinned.Attach());
    skinned.ComputeBones();
    ASSERT_TRUE(skinned.mesh->ApplyMaterialAndActivate(KyDX9Defaults::GetDefaultMaterial(*renderer)));

    ASSERT_TRUE(renderer->BeginFrame());
    renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    KyFrustum frustum;
    // The frustum's sides are slopes at distance 1. The camera stands 4 units from the quad, so
    // the view there is 4 units wide, and the unit quad covers 64 / 4 = 16 pixels.
    frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f, false);
    renderer->SetCameraData({0.0f, 0.0f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f},
                           {1.0f, 0.0f, 0.0f}, frustum, KyRect{0.0f, 1.0f, 1.0f, 0.0f});
    renderer->RenderMesh(skinned.mesh);
    renderer->EndUsingRenderTargetGroup();
    ASSERT_TRUE(renderer->EndFrame());

    IDirect3DDevice9* device = renderer->GetD3DDevice();
    Ref<IDirect3DSurface9> back, copy;
    // The picture is read before DisplayFrame, since presenting may leave the back buffer's
    // content undefined.
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.Out()), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source,
    // hence the format taken from the back buffer.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out()),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back.Get(), copy.Get()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are stepped by the pitch, which may be more than 64 * 4 bytes. The mask drops the top
    // byte, so only colour is compared.
    auto pixel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                  y * locked.Pitch + x * 4) &
               0xFFFFFFu;
    };
    // The quad spans a quarter of the view: pixels 24 .. 39 each way.
    EXPECT_EQ(pixel(32, 32), 0xFFFFFFu) << "the blended quad in the middle";
    // Near the corner, this pixel shows that the quad has its full size; the two black ones lie
    // four and five pixels outside its edges.
    EXPECT_EQ(pixel(26, 26), 0xFFFFFFu);
    EXPECT_EQ(pixel(20, 32), 0x000000u) << "nothing left of it";
    EXPECT_EQ(pixel(44, 32), 0x000000u) << "nothing right of it";
    copy->UnlockRect();
    renderer->DisplayFrame();
    skinned.mesh->ApplyMaterialAndActivate(nullptr);
}

}  // namespace
}  // namespace skintest

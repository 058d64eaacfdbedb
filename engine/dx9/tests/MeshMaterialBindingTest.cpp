// Mesh-material bindings: shared table entries combined into one input,
// their malformed forms refused, positions moved to device stream 0, and
// tables that would overflow a declaration refused.
#include "engine/dx9/shaders/KyDX9MeshMaterialBinding.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"

namespace {

using dx9test::ShaderTest;
using E = KyDataStreamElement;

// One entry of the adapter table: the mesh's semantic, the shader's semantic it feeds, its
// component count and its place within a shared input. Rows with the same shader semantic and
// places 0, 1 and so on are combined into one input.
struct TableRow {
    const char* stream;
    uint8_t streamIndex;
    const char* shader;
    uint8_t shaderIndex;
    uint8_t components;
    uint8_t shared;
};

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, and the
// test that called it goes on.
void Fill(KySemanticAdapterTable& table, const std::vector<TableRow>& rows) {
    ASSERT_TRUE(table.SetNumEntries(static_cast<uint32_t>(rows.size())));
    for (uint32_t i = 0; i < rows.size(); ++i) {
        table.SetStreamSemantic(i, KyFixedString(rows[i].stream), rows[i].streamIndex);
        table.SetShaderSemantic(i, KyFixedString(rows[i].shader), rows[i].shaderIndex);
        table.SetComponentCount(i, rows[i].components);
        table.SetSharedPosition(i, rows[i].shared);
    }
}

// Takes over the creation's reference.
KyPointer<KyDX9MeshMaterialBinding> Bind(const KyMesh* mesh, const KySemanticAdapterTable& table) {
    // Create hands over one reference and the smart pointer adds its own, so one is given back, or
    // the binding would never be freed. A refused table gives null, which is passed on.
    KyPointer<KyDX9MeshMaterialBinding> binding = KyDX9MeshMaterialBinding::Create(mesh, table, false);
    if (binding) binding->DecRefCount();
    return binding;
}

class MeshMaterialBindingTest : public ShaderTest {};

TEST_F(MeshMaterialBindingTest, TwoSharedTexCoordPairsBecomeOneFloat4Input) {
    KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
    // The positions are already on the mesh's first stream, so this one becomes stream 1.
    AddStream(*mesh, {{E::F_FLOAT32_2, "TEXCOORD", 0}, {E::F_FLOAT32_2, "TEXCOORD", 1}}, 3);
    KySemanticAdapterTable table;
    // The last two rows both feed TEXCOORD 0, at places 0 and 1: 2 + 2 components make one FLOAT4.
    Fill(table, {{"POSITION", 0, "POSITION", 0, 3, 0},
                 {"TEXCOORD", 0, "TEXCOORD", 0, 2, 0},
                 {"TEXCOORD", 1, "TEXCOORD", 0, 2, 1}});
    KyPointer<KyDX9MeshMaterialBinding> binding = Bind(mesh, table);
    ASSERT_TRUE(binding);
    const auto& elements = binding->GetElements();
    ASSERT_EQ(elements.size(), 3u) << "position, one combined texture input, end";
    EXPECT_EQ(elements[1].Type, gpu::D3DDECLTYPE_FLOAT4);
    EXPECT_EQ(elements[1].Usage, gpu::D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[1].Stream, 1u);
    // The two pairs lie next to each other in the stream, so one 16-byte read from the first
    // pair's offset covers both.
    EXPECT_EQ(elements[1].Offset, 0u);
    // Stream 0xFF marks the end of a Direct3D 9 vertex declaration, which is why the element count
    // is 3 and not 2.
    EXPECT_EQ(elements[2].Stream, 0xFFu);
    EXPECT_EQ(binding->GetStreamCount(), 2u);
}

TEST_F(MeshMaterialBindingTest, MalformedSharedEntriesFailTheBinding) {
    struct Case {
        const char* name;
        std::vector<TableRow> rows;
        const char* message;
    };
    // Each case breaks one rule: places must follow on from 0 without a gap, the components of one
    // input may not exceed 4 (three pairs make 6), and a place may not be above 3.
    const Case cases[] = {
        {"positions 0 and 2",
         {{"TEXCOORD", 0, "TEXCOORD", 0, 2, 0}, {"TEXCOORD", 1, "TEXCOORD", 0, 2, 2}},
         "don't have values that increase monotonically starting with 0"},
        {"three pairs",
         {{"TEXCOORD", 0, "TEXCOORD", 0, 2, 0}, {"TEXCOORD", 1, "TEXCOORD", 0, 2, 1}, {"TEXCOORD", 2, "TEXCOORD", 0, 2, 2}},
         "have too many combined components (6) to fit into a single semantic (max 4)"},
        {"a place above 3",
         {{"TEXCOORD", 0, "TEXCOORD", 0, 2, 0}, {"TEXCOORD", 1, "TEXCOORD", 0, 2, 4}},
         "Malformed semantic adapter table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the lines of the case before, so that a message found below was reported for this
        // one.
        reports.lines.clear();
        KyPointer<KyMesh> mesh = new KyMesh();
        mesh->SetSubmeshCount(1, 0);
        // All three pairs are in the mesh in every case, so a refusal comes from the table and not
        // from missing data.
        AddStream(*mesh,
                  {{E::F_FLOAT32_2, "TEXCOORD", 0}, {E::F_FLOAT32_2, "TEXCOORD", 1}, {E::F_FLOAT32_2, "TEXCOORD", 2}},
                  3);
        KySemanticAdapterTable table;
        Fill(table, c.rows);
        EXPECT_FALSE(Bind(mesh, table));
        EXPECT_TRUE(reports.Has(c.message));
        EXPECT_TRUE(reports.Has("Failing the mesh material binding."));
    }
}

TEST_F(MeshMaterialBindingTest, PositionsOnTheThirdStreamMoveToDeviceStreamZero) {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    AddStream(*mesh, {{E::F_FLOAT32_3, "NORMAL", 0}}, 3);
    AddStream(*mesh, {{E::F_FLOAT32_2, "TEXCOORD", 0}}, 3);
    AddStream(*mesh, {{E::F_FLOAT32_3, "POSITION", 0}}, 3);
    KySemanticAdapterTable table;
    Fill(table, {{"NORMAL", 0, "NORMAL", 0, 3, 0},
                 {"TEXCOORD", 0, "TEXCOORD", 0, 2, 0},
                 {"POSITION", 0, "POSITION", 0, 3, 0}});
    KyPointer<KyDX9MeshMaterialBinding> binding = Bind(mesh, table);
    ASSERT_TRUE(binding);
    // Elements keep the order of the table and only their stream numbers change. Positions and
    // normals swap streams 2 and 0.
    const auto& elements = binding->GetElements();
    EXPECT_EQ(elements[0].Usage, gpu::D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(elements[0].Stream, 2u) << "the first stream took the position stream's number";
    EXPECT_EQ(elements[2].Usage, gpu::D3DDECLUSAGE_POSITION);
    EXPECT_EQ(elements[2].Stream, 0u);
    // Reads the same swap from the binding's stream list: mesh stream 0 is set on device stream 2,
    // and mesh stream 2 on device stream 0.
    EXPECT_EQ(binding->GetStreamsToSet()[0], 2u);
    EXPECT_EQ(binding->GetStreamsToSet()[2], 0u);
}

TEST_F(MeshMaterialBindingTest, ATableOfMoreThanSixtyFourInputsIsRefused) {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    std::vector<TableRow> rows;
    std::vector<std::string> names;
    for (uint32_t s = 0; s < 5; ++s) {
        std::vector<dx9test::ElementSpec> elements;
        // Five streams of 14 elements give 70 inputs, numbered through: stream 2 starts at 2 * 14
        // = 28. Each has its own shader index in the table, so none are combined and the count
        // stays above 64.
        for (uint32_t e = 0; e < 14; ++e) elements.push_back({E::F_FLOAT32_1, "TEXCOORD", s * 14 + e});
        AddStream(*mesh, elements, 1);
    }
    for (uint32_t i = 0; i < 70; ++i)
        rows.push_back({"TEXCOORD", static_cast<uint8_t>(i), "TEXCOORD", static_cast<uint8_t>(i), 1, 0});
    KySemanticAdapterTable table;
    Fill(table, rows);
    EXPECT_FALSE(Bind(mesh, table));
    EXPECT_TRUE(reports.Has("more than 64 vertex elements"));
}

TEST_F(MeshMaterialBindingTest, DataFoundOnlyWithoutGPUReadIsMissing) {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    // The stream can be read by the CPU only. The binding finds the semantic but may not use it,
    // so it reports the access mask first and then the semantic as not found.
    AddStream(*mesh, {{E::F_FLOAT32_3, "POSITION", 0}}, 3, KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC,
              KyDataStream::USAGE_VERTEX, true);
    KySemanticAdapterTable table;
    Fill(table, {{"POSITION", 0, "POSITION", 0, 3, 0}});
    EXPECT_FALSE(Bind(mesh, table));
    EXPECT_TRUE(reports.Has("whose access mask does not include ACCESS_GPU_READ"));
    EXPECT_TRUE(reports.Has("Could not find generic semantic POSITION:0"));
}

TEST_F(MeshMaterialBindingTest, AFormatTheDeviceLacksFailsWithBothMessages) {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    // The mesh does have the NORMAL the table asks for, so the binding can fail only on the
    // element's format.
    AddStream(*mesh, {{E::F_NORMINT_10_10_10_2, "NORMAL", 0}}, 3);
    KySemanticAdapterTable table;
    Fill(table, {{"NORMAL", 0, "NORMAL", 0, 3, 0}});
    EXPECT_FALSE(Bind(mesh, table));
    EXPECT_TRUE(reports.Has("not supported by renderer."));
    EXPECT_TRUE(reports.Has("aren't supported by DX9"));
}

}  // namespace

/*
 * Extends the DX9Test fixture with the shader library, a renderer and a callback that gathers the
 * shader factory's errors in two parallel lists. Mesh helpers turn element descriptions into
 * streams bound by semantic, while program helpers compile HLSL text and keep a reference to each
 * result until TearDown. The helpers work through global factories, so they belong between SetUp
 * and TearDown.
 */
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

#include <cstring>

#include "engine/main/shaders/KyShaderFactory.h"

namespace dx9test {

// The position is the left operand of mul, hence a row vector, and its w of 1 lets the matrix's
// translation take effect.
const char* const kPositionProgram =
    "float4x4 WorldViewProj;\n"
    "float4 MaterialDiffuse;\n"
    "struct VIn { float3 pos : POSITION; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VOut main(VIn i) { VOut o; o.pos = mul(float4(i.pos, 1), WorldViewProj); o.color = MaterialDiffuse; return o; }\n";
const char* const kColorPixelProgram = "float4 main(float4 c : COLOR0) : COLOR { return c; }\n";

namespace {

// CollectError is a free function with no fixture to write to, so these lists sit at file level
// and outlive a test; SetUp empties them.
std::vector<std::string> s_factoryErrors;
std::vector<uint32_t> s_factoryReportFlags;

// Both lists grow together, so entry i of one describes entry i of the other.
uint32_t CollectError(const char* text, uint32_t, uint32_t reportFlag) {
    s_factoryErrors.push_back(text);
    s_factoryReportFlags.push_back(reportFlag);
    return 0;
}

}  // namespace

std::vector<std::string>& ShaderTest::FactoryErrors() { return s_factoryErrors; }
std::vector<uint32_t>& ShaderTest::FactoryReportFlags() {
    return s_factoryReportFlags;
}

void ShaderTest::SetUp() {
    DX9Test::SetUp();
    KyDX9Library::Init();
    FactoryErrors().clear();
    FactoryReportFlags().clear();
    // A failed assertion returns from SetUp here, leaving the callback uninstalled.
    ASSERT_NE(Make(), nullptr);
    KyShaderFactory::SetErrorCallback(&CollectError);
}

void ShaderTest::TearDown() {
    // The program references go first, while the renderer and library are still up.
    programs.clear();
    if (KyShaderFactory::GetInstance() != nullptr) KyShaderFactory::SetErrorCallback(nullptr);
    DX9Test::TearDown();
    KyDX9Library::Shutdown();
}

// The elements must not be empty: the first one names the new stream reference, and the rest are
// bound by their position in the set. Returns null, with the mesh untouched, if the stream can't
// be created.
KyDataStreamRef* ShaderTest::AddStream(KyMesh& mesh, const std::vector<ElementSpec>& elements, uint32_t records,
                                       uint8_t access, uint32_t usage, bool toolStream) {
    KyDataStreamElementSet set;
    for (const ElementSpec& element : elements) set.AddElement(element.format);
    KyPointer<KyDataStream> stream = KyDataStream::CreateDataStream(set, records, access, usage, toolStream);
    if (!stream) return nullptr;
    stream->AddRegion({0, records});
    KyDataStreamRef* ref = mesh.AddStreamRef(stream, KyFixedString(elements[0].semantic), elements[0].index);
    for (uint32_t i = 1; i < elements.size(); ++i)
        ref->BindSemantic(i, KyFixedString(elements[i].semantic), elements[i].index);
    return ref;
}

// Only sizes are set; no vertex or index values are written here. For example, (4, 6) gives four
// positions and six 16-bit indices, while (3, 0) gives no index stream.
KyPointer<KyMesh> ShaderTest::TriangleMesh(uint32_t vertices, uint32_t indices) {
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    AddStream(*mesh, {{KyDataStreamElement::F_FLOAT32_3, "POSITION", 0}}, vertices);
    if (indices != 0)
        AddStream(*mesh, {{KyDataStreamElement::F_UINT16_1, "INDEX", 0}}, indices,
                  KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ, KyDataStream::USAGE_INDEX);
    return mesh;
}

KyD3DVertexShader* ShaderTest::VertexProgram(const char* name, const char* text) {
    KyD3DVertexShader* program = KyD3DShaderProgramFactory::GetInstance()->CreateVertexShaderFromMemory(
        text, static_cast<uint32_t>(std::strlen(text)), "hlsl", name, "main", "vs_2_0", nullptr, 0, true);
    // The stored reference keeps the returned raw pointer usable until TearDown; a failed compile
    // is passed back as null and not stored.
    if (program != nullptr) programs.push_back(program);
    return program;
}

KyD3DPixelShader* ShaderTest::PixelProgram(const char* name, const char* text) {
    KyD3DPixelShader* program = KyD3DShaderProgramFactory::GetInstance()->CreatePixelShaderFromMemory(
        text, static_cast<uint32_t>(std::strlen(text)), "hlsl", name, "main", "ps_2_0", true);
    if (program != nullptr) programs.push_back(program);
    return program;
}

}  // namespace dx9test

// A vertex-colour shader for meshes without one of their own.
#include "Application/Win32/headless/HeadlessMeshShader.h"

#include <cstring>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"

namespace {

// The light factor runs from 0.55 for a normal at right angles to or facing away from the fixed
// direction, where saturate gives 0, up to 1.0 for one along it; alpha passes through unlit. The
// two matrix names must match the entries Build adds to the constant map.
const char* const kVertexProgram =
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float4 color : COLOR0; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    float3 n = normalize(mul(i.normal, (float3x3)World));\n"
    "    float lit = 0.55 + 0.45 * saturate(dot(n, normalize(float3(0.3, -0.8, 0.5))));\n"
    "    o.color = float4(i.color.rgb * lit, i.color.a);\n"
    "    return o;\n"
    "}\n";
const char* const kPixelProgram = "float4 main(float4 color : COLOR0) : COLOR { return color; }\n";

}  // namespace

bool HeadlessMeshShader::Build() {
    // GetFallbackBinding makes its bindings from this same table, so Build has to fill it first.
    // The order and component counts follow VIn: 3 for position, 3 for normal, 4 for colour.
    KySemanticAdapterTable& table = GetSemanticAdapterTable();
    const struct {
        const char* semantic;
        uint32_t components;
    } inputs[] = {{"POSITION", 3}, {"NORMAL", 3}, {"COLOR", 4}};
    table.SetNumEntries(3);
    for (uint32_t i = 0; i < 3; ++i) {
        table.SetStreamSemantic(i, KyFixedString(inputs[i].semantic), 0);
        table.SetShaderSemantic(i, KyFixedString(inputs[i].semantic), 0);
        table.SetComponentCount(i, inputs[i].components);
    }
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
    if (factory == nullptr || !pass) return false;
    KyPointer<KyD3DShaderConstantMap> constants =
        new KyD3DShaderConstantMap(KyGPUProgram::kVertexProgram);
    KyD3DVertexShader* vertex = factory->CreateVertexShaderFromMemory(
        kVertexProgram, static_cast<uint32_t>(std::strlen(kVertexProgram)), "hlsl",
        "HeadlessMesh.vs", "main", "vs_2_0", nullptr, 0, true);
    KyD3DPixelShader* pixel = factory->CreatePixelShaderFromMemory(
        kPixelProgram, static_cast<uint32_t>(std::strlen(kPixelProgram)), "hlsl", "HeadlessMesh.ps",
        "main", "ps_2_0", true);
    // AddPredefinedEntry answers 0 on success. A failure here returns before AddPass, so the
    // shader gains no half-made pass.
    if (vertex == nullptr || pixel == nullptr ||
        constants->AddPredefinedEntry("WorldViewProj", 0, "WorldViewProj") != 0 ||
        constants->AddPredefinedEntry("World", 0, "World") != 0) {
        return false;
    }
    pass->SetVertexShader(vertex);
    pass->SetPixelShader(pixel);
    pass->SetVertexConstantMap(constants);
    SetUsesRenderState(true);
    return AddPass(pass) && Initialize();
}

KyDX9MeshMaterialBinding* HeadlessMeshShader::GetFallbackBinding(KyRenderObject*, KyMesh* mesh) {
    if (mesh == nullptr) return nullptr;
    // A null binding is stored too: a mesh whose Create failed is found here on its next draw and
    // answers null without another attempt.
    auto found = m_kBindings.find(mesh);
    if (found != m_kBindings.end()) return found->second;
    KyDX9MeshMaterialBinding* made =
        KyDX9MeshMaterialBinding::Create(mesh, GetSemanticAdapterTable(), false);
    KyPointer<KyDX9MeshMaterialBinding>& binding = m_kBindings[mesh];
    // The map takes its reference before Create's is dropped below; the other way round, the count
    // could reach zero and the binding be destroyed while still in use.
    binding = made;
    // Create's own reference is the caller's.
    if (made != nullptr) made->DecRefCount();
    // Reached only on a miss, so each mesh is held once.
    m_kMeshes.push_back(mesh);
    return binding;
}

// fv_rendercheck compile and shaders: program files, a lit cube through an
// HLSL pair, a fragment-shaded cube through the GPU program caches.
#include "tools/rendercheck/RenderShaders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/dx9/programs/KyD3DShaderProgramFactory.h"
#include "engine/dx9/programs/KyDX9GPUProgramCache.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "tools/common/ToolCli.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tools/shadergen/DemoMaterial.h"

namespace rendercheck {
namespace {

using namespace gpu;

// ---- The program files the lit cube reads.
const char* const kLitVertex =
    "// The lit cube's vertex program: a directional light, an ambient term.\n"
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "float4 MaterialDiffuse;\n"
    "float4 LightDirection;\n"
    "float4 LightColor;\n"
    "float4 AmbientColor;\n"
    "struct VIn { float3 pos : POSITION; float3 normal : NORMAL; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    float3 n = normalize(mul(i.normal, (float3x3)World));\n"
    "    float lit = saturate(dot(n, -LightDirection.xyz));\n"
    "    o.color = AmbientColor + MaterialDiffuse * LightColor * lit;\n"
    "    o.color.a = 1.0;\n"
    "    return o;\n"
    "}\n";
// The COLOR0 input takes the colour that kLitVertex writes to its own COLOR0 output. This program
// reads no constants, so the lit shader needs a constant map for the vertex stage alone.
const char* const kLitPixel =
    "// The lit cube's pixel program: the interpolated colour.\n"
    "float4 main(float4 color : COLOR0) : COLOR { return color; }\n";

// DrawShaders clears to this colour and later compares the centre pixels with it for exact
// equality, so a cube whose centre came out in precisely this colour would count as not drawn.
constexpr uint32_t kShadersBackground = 0x202838;

// The size test comes first, so the compare never starts before the beginning of a text shorter
// than the suffix. Case is ignored: "Cube.VSO" has 8 characters and ".vso" has 4, so the compare
// runs from offset 4 and matches.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// A material that always answers one shader.
class FixedShaderMaterial : public KyMaterial {
public:
    FixedShaderMaterial(const char* name, KyShader* shader) : KyMaterial(KyFixedString(name)), m_spShader(shader) {}
    // Up to date means being the very shader this material holds; the object, its properties and
    // its effects are not looked at, so changing them never asks for another shader.
    bool IsShaderUpToDate(const KyShader* shader, const KyRenderObject*, const KyPropertyState*,
                          const KyDynamicEffectState*, uint32_t) const override {
        return shader == m_spShader;
    }
    KyShader* GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                 const KyDynamicEffectState*, uint32_t) override {
        return m_spShader;
    }
    // Nothing is dropped here: the member pointer is the one source GetShaderForObject answers
    // from, and it has to outlast a release request.
    void ReleaseShaders() override {}

private:
    KyPointer<KyShader> m_spShader;
};

// The demo fragment material drawing through the renderer's fragment
// shaders: positions and vertex colours, tinted by the material colour.
class CubeMaterial : public shadergen::DemoMaterial {
public:
    // The features must be in place before the first descriptor is generated. Vertex colours use
    // the mesh's COLOR stream, and the tint uses the colour of the KyMaterialProperty that
    // DrawShaders attaches.
    CubeMaterial() : DemoMaterial("FVCubeMaterial") { SetFeatures(kVertexColors | kTint); }
    // The shader applies the object's properties (its z-buffer property
    // above all: the renderer's own default compares nothing).
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor, KyFragmentMaterialPassArray& passes,
                                     uint32_t maxPasses, uint32_t& passCount) override {
        // The base class fills the passes first; the option is then added to its result. A result
        // of 0 counts as success here, as it does for the constant-map entries below.
        const uint32_t result = DemoMaterial::GeneratePassDescriptors(descriptor, passes, maxPasses, passCount);
        // The first pass is touched only after a success that produced at least one pass;
        // otherwise passes[0] might not exist.
        if (result == 0 && passCount > 0) passes[0].shaderOption = true;
        return result;
    }
    KyShader* CreateShader(KyMaterialDescriptor* descriptor) override {
        // A failed allocation gives null rather than an exception, and that null is passed on to
        // the caller as "no shader".
        auto* shader = new (std::nothrow) KyDX9FragmentShader(descriptor, nullptr);
        if (shader == nullptr) return nullptr;
        // Both sides of every face: the cube is seen from outside only, and
        // the frame does not depend on the faces' winding.
        if (KyD3DRenderStateGroup* group = KyD3DRenderStateGroup::Acquire()) {
            group->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, true);
            // The group goes to the shader only if one could be acquired. Without one the shader
            // is still returned, just without a culling state of its own.
            shader->SetRenderStateGroup(group);
        }
        return shader;
    }
    bool CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor*, const KyFragmentMaterialPassArray&,
                                 uint32_t) override {
        // The component counts must agree with the streams MakeCubeMesh adds: three floats of
        // POSITION and four of COLOR. The cube's normals and texture coordinates are not listed,
        // since this material does not use them. The descriptor is ignored, so a change of
        // features in the constructor may need a change here too.
        FillAdapterTable(shader->GetSemanticAdapterTable(), {{"POSITION", 3}, {"COLOR", 4}});
        return true;
    }
};

}  // namespace

// Each face is built from its normal n and two edge directions u and v, so a corner is n plus or
// minus u plus or minus v, scaled by the half extents. The faces share no vertices, because normal
// and colour differ from face to face: 6 x 4 = 24 vertices.
KyPointer<KyMesh> MakeCubeMesh(const KyPoint3& halfExtents) {
    struct Face {
        float n[3], u[3], v[3];
        float colour[4];
    };
    // In every row u cross v equals n (for the first, y cross z is x), which gives all six faces
    // the same winding seen from outside. Keep that when editing a row. The colour channels lie
    // between 0.30 and 0.95, away from black and white.
    const Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.95f, 0.35f, 0.30f, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.30f, 0.85f, 0.40f, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0.35f, 0.45f, 0.95f, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0.95f, 0.85f, 0.30f, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.85f, 0.40f, 0.90f, 1}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0.35f, 0.90f, 0.90f, 1}},
    };
    std::vector<float> positions, normals, colours, uvs;
    std::vector<uint16_t> indices;
    // The corners go round the square, so the triangles 0, 1, 2 and 0, 2, 3 share the diagonal
    // from 0 to 2 and fill it without overlap. Another order would need other indices.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        // Four vertices a face: face 5 starts at 20 and ends at 23, well inside 16-bit indices.
        const uint16_t base = static_cast<uint16_t>(f * 4);
        for (const auto& corner : corners) {
            for (int k = 0; k < 3; ++k) {
                const float half = k == 0 ? halfExtents.x : k == 1 ? halfExtents.y : halfExtents.z;
                // Face 0, corner (-1, -1), half extents of 0.5: n - u - v is (1, -1, -1), so the
                // position is (0.5, -0.5, -0.5). The half extent is chosen by axis, not by face,
                // which is what lets a box have three different sizes.
                positions.push_back(half * (face.n[k] + corner[0] * face.u[k] + corner[1] * face.v[k]));
                normals.push_back(face.n[k]);
            }
            colours.insert(colours.end(), face.colour, face.colour + 4);
            // The corner's -1..1 becomes 0..1, and the second coordinate is flipped so that 0
            // belongs to the +v edge: corner (-1, 1) gets (0, 0) and corner (1, -1) gets (1, 1).
            uvs.push_back(0.5f * (corner[0] + 1.0f));
            uvs.push_back(0.5f * (1.0f - corner[1]));
        }
        // Six indices a face, shifted by its first vertex: face 2 has base 8 and gives 8, 9, 10,
        // 8, 10, 11.
        for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + i));
    }
    KyPointer<KyMesh> mesh = new KyMesh();
    mesh->SetSubmeshCount(1, 0);
    mesh->SetPrimitiveType(0);
    const uint8_t access = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;
    // The count of 24 has to match what the loop pushed: 72 floats of positions, 72 of normals, 96
    // of colours and 48 of texture coordinates. The streams are handed bare pointers, so a changed
    // face or corner count must be carried into these calls by hand.
    mesh->AddStream(KyFixedString("POSITION"), 0, KyDataStreamElement::F_FLOAT32_3, 24, access,
                    KyDataStream::USAGE_VERTEX, positions.data());
    mesh->AddStream(KyFixedString("NORMAL"), 0, KyDataStreamElement::F_FLOAT32_3, 24, access,
                    KyDataStream::USAGE_VERTEX, normals.data());
    mesh->AddStream(KyFixedString("COLOR"), 0, KyDataStreamElement::F_FLOAT32_4, 24, access,
                    KyDataStream::USAGE_VERTEX, colours.data());
    mesh->AddStream(KyFixedString("TEXCOORD"), 0, KyDataStreamElement::F_FLOAT32_2, 24, access,
                    KyDataStream::USAGE_VERTEX, uvs.data());
    mesh->AddStream(KyFixedString("INDEX"), 0, KyDataStreamElement::F_UINT16_1, 36, access, KyDataStream::USAGE_INDEX,
                    indices.data());
    return mesh;
}

namespace {

// The two rotations do not commute, so the order of the product matters: y * x would turn the
// cubes to another pose and show other faces at the centres DrawShaders samples.
KyMatrix3 Turned(float yaw, float pitch) {
    KyMatrix3 y, x;
    y.MakeYRotation(yaw);
    x.MakeXRotation(pitch);
    return x * y;
}

// The lit cube's shader: one pass of the two programs read from files.
KyPointer<KyD3DShader> MakeLitShader(KyD3DVertexShader* vertex, KyD3DPixelShader* pixel, std::string* error) {
    KyPointer<KyD3DShader> shader = new KyD3DShader();
    // Matches VIn in kLitVertex: three floats each of POSITION and NORMAL. The mesh's vertex
    // colours stay out, as this cube takes its colour from the material constant.
    FillAdapterTable(shader->GetSemanticAdapterTable(), {{"POSITION", 3}, {"NORMAL", 3}});
    KyPointer<KyD3DRenderPass> pass = KyD3DRenderPass::Acquire();
    // The map is made for the vertex stage, where all of the lit cube's uniforms are declared.
    KyPointer<KyD3DShaderConstantMap> map = new KyD3DShaderConstantMap(KyGPUProgram::kVertexProgram);
    if (!pass || !map) {
        *error = "no pass or constant map";
        return nullptr;
    }
    using Entry = KyShaderConstantMapEntry;
    // A quarter of the diffuse colour: for DrawShaders' (0.95, 0.6, 0.25) the ambient term is
    // about (0.24, 0.15, 0.06), so faces turned away from the light still differ from black.
    static const float kAmbientScale[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    // Each add returns 0 on success, and the codes are gathered so that one loop can judge them
    // all. The last slot starts at 0 and is filled below, because the operator entry needs the
    // indexes of entries that must already be in the map. The variable names have to match the
    // uniforms in kLitVertex.
    uint32_t results[7] = {
        map->AddPredefinedEntry("WorldViewProj", 0, "WorldViewProj"),
        map->AddPredefinedEntry("World", 0, "World"),
        map->AddPredefinedEntry("MaterialDiffuse", 0, "MaterialDiffuse"),
        map->AddObjectEntry("WorldDirection", "LightDirection", 0, KyShaderConstantMap::kDirectionalLight, 1),
        map->AddObjectEntry("Diffuse", "LightColor", 0, KyShaderConstantMap::kDirectionalLight, 1),
        // An operand only: no register, no variable.
        map->AddConstantEntry("AmbientScale", Entry::kPoint4, 0, Entry::kNoRegister, 1, nullptr, 16, 16,
                              kAmbientScale, true),
        0,
    };
    // AmbientColor = MaterialDiffuse x AmbientScale, component by component.
    const uint32_t first = static_cast<uint32_t>(map->GetEntryIndex("MaterialDiffuse"));
    // The operands are packed as entry indexes, the first in the low bits and the second from bit
    // 12. Indexes 2 and 5, for example, would give 2 | 0x5000 | 0x10000000 = 0x10005002.
    const uint32_t second = static_cast<uint32_t>(map->GetEntryIndex("AmbientScale"));
    results[6] = map->AddOperatorEntry("AmbientColor", 0, first | (second << 12) | (1u << 28), Entry::kNoRegister, 1,
                                       "AmbientColor");
    // The first refused entry stops the set-up and its code goes into the message; a cube drawn
    // with a constant missing would be harder to explain.
    for (uint32_t result : results)
        if (result != 0) {
            *error = Format("a constant-map entry was refused (%u)", result);
            return nullptr;
        }
    // The pass gets its programs and its map before it is added and before Initialize runs, so the
    // shader is initialized over a complete pass.
    pass->SetVertexShader(vertex);
    pass->SetPixelShader(pixel);
    pass->SetVertexConstantMap(map);
    shader->SetUsesRenderState(true);
    if (!shader->AddPass(pass) || !shader->Initialize()) {
        *error = "the lit shader could not be set up";
        return nullptr;
    }
    if (KyD3DRenderStateGroup* group = KyD3DRenderStateGroup::Acquire()) {
        group->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, true);
        shader->SetRenderStateGroup(group);
    }
    return shader;
}

}  // namespace

// The output's extension is judged before anything is read, so a wrong name costs no compile and
// leaves no file. The output is written only after a successful compile; the constants are listed
// after that, for the reader's benefit.
bool CompileProgramFile(const std::string& source, const std::string& output, const char* entry, const char* profile,
                        std::vector<std::string>* report, std::string* error) {
    const bool vertex = EndsWith(output, ".vso");
    if (!vertex && !EndsWith(output, ".pso")) {
        *error = output + ": the output must be a .vso or a .pso file";
        return false;
    }
    std::string text;
    if (!toolcli::ReadWholeFile(source, &text)) {
        *error = "cannot be read";
        return false;
    }
    // The extension picks the model when the caller gives none: "a.vso" compiles as vs_3_0 and
    // "a.pso" as ps_3_0. A profile that is given is used as it stands.
    if (profile == nullptr) profile = vertex ? "vs_3_0" : "ps_3_0";
    if (entry == nullptr) entry = "main";
    KyD3DXInclude include;
    include.SetDirectory(source.c_str());
    // D3DX walks this list until the pair of nulls, so that pair must stay last. A program can
    // test DIRECT3D to tell that it is being compiled here.
    const D3DXMACRO macros[] = {{"DIRECT3D", "1"}, {nullptr, nullptr}};
    Ref<ID3DXBuffer> code, errors;
    Ref<ID3DXConstantTable> table;
    const HRESULT result = D3DXCompileShader(text.data(), static_cast<UINT>(text.size()), macros, &include, entry,
                                             profile, 0, code.Out(), errors.Out(), table.Out());
    // A success without a code buffer is treated as a failure too, since the lines below use the
    // buffer. Errors may be null even on failure, hence the substitute text.
    if (FAILED(result) || !code) {
        *error = Format("Failed to compile shader %s in file %s\nError: %s", entry, source.c_str(),
                      errors ? static_cast<const char*>(errors->GetBufferPointer()) : "NONE REPORTED");
        return false;
    }
    std::string reason;
    if (!toolcli::WriteFile(output, code->GetBufferPointer(), code->GetBufferSize(), &reason)) {
        *error = output + ": " + reason;
        return false;
    }
    if (report != nullptr) {
        report->push_back(Format("%s: %u bytes of %s code from %s (entry %s)", output.c_str(), code->GetBufferSize(),
                               profile, source.c_str(), entry));
        D3DXCONSTANTTABLE_DESC desc;
        if (table && SUCCEEDED(table->GetDesc(&desc)))
            for (UINT i = 0; i < desc.Constants; ++i) {
                D3DXCONSTANT_DESC constant;
                // GetConstantDesc reads this as the room available and writes back the number of
                // descriptions, so it is set to 1 anew for each constant. A constant that cannot
                // be described is left out of the report without failing the compile.
                UINT one = 1;
                if (SUCCEEDED(table->GetConstantDesc(table->GetConstant(nullptr, i), &constant, &one)))
                    report->push_back(Format("  %s: %s%u, %u register(s)", constant.Name,
                                           constant.RegisterSet == D3DXRS_FLOAT4    ? "c"
                                           : constant.RegisterSet == D3DXRS_SAMPLER ? "s"
                                           : constant.RegisterSet == D3DXRS_INT4    ? "i"
                                                                                    : "b",
                                           constant.RegisterIndex, constant.RegisterCount));
            }
    }
    return true;
}

bool DrawShaders(KyDX9Renderer& renderer, const std::string& given, ShadersOutcome& outcome,
                 std::vector<std::string>* report, std::string* error) {
    // Trailing separators are cut from a copy: "out//" becomes "out", while a lone "/" stays,
    // because the loop stops at one character.
    std::string folder = given;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    auto say = [report](const std::string& line) {
        if (report != nullptr) report->push_back(line);
    };
    // ---- Program files: the vertex program as source, the pixel program
    // compiled into a .pso first.
    const std::string programs = folder + "/programs";
    std::string reason;
    if (!toolcli::WriteFile(programs + "/LitCube.hlsl", std::string(kLitVertex), &reason) ||
        !toolcli::WriteFile(programs + "/LitColor.hlsl", std::string(kLitPixel), &reason)) {
        *error = reason;
        return false;
    }
    // This runs the same function as the compile command. The profile is named because the default
    // for a .pso would be ps_3_0, and Direct3D 9 does not pair a shader model 3 pixel program with
    // the vs_2_0 vertex program below.
    if (!CompileProgramFile(programs + "/LitColor.hlsl", programs + "/LitColor.pso", "main", "ps_2_0", report, error))
        return false;
    KyD3DShaderProgramFactory* factory = KyD3DShaderProgramFactory::GetInstance();
    if (factory == nullptr) {
        *error = "no shader program factory (the shader system is not bound)";
        return false;
    }
    // The two calls below pass bare file names, so the folder has to be registered before them.
    factory->AddProgramDirectory(programs.c_str());
    KyPointer<KyD3DVertexShader> vertex =
        factory->CreateVertexShaderFromFile("LitCube.hlsl", "LitCube", "main", "vs_2_0", nullptr, 0, true);
    KyPointer<KyD3DPixelShader> pixel = factory->CreatePixelShaderFromFile("LitColor.pso", "LitColor", nullptr, nullptr, true);
    if (!vertex || !pixel) {
        *error = "the lit cube's programs could not be made from their files";
        return false;
    }
    // The RTTI names in the report show which classes the factory really made for the source file
    // and for the compiled one.
    say(Format("lit cube: vertex program %s (%s), pixel program %s (%s)", vertex->GetName(),
             vertex->GetRTTI()->GetName(), pixel->GetName(), pixel->GetRTTI()->GetName()));
    KyPointer<KyD3DShader> litShader = MakeLitShader(vertex, pixel, error);
    if (!litShader) return false;
    KyPointer<FixedShaderMaterial> litMaterial = new FixedShaderMaterial("FVLitCubeMaterial", litShader);

    // ---- The fragment material and its program caches.
    const std::string cacheFolder = folder + "/cache";
    std::filesystem::create_directories(cacheFolder);
    // Both defaults must be set before SetUpProgramCache makes the caches; set later, they could
    // not decide where these caches look or whether they load at creation.
    KyGPUProgramCache::SetDefaultDirectory(cacheFolder.c_str());
    KyGPUProgramCache::SetLoadOnCreate(true);
    KyPointer<CubeMaterial> cubeMaterial = new CubeMaterial();
    if (!renderer.SetUpProgramCache(cubeMaterial)) {
        *error = "the renderer made no program caches for the fragment material";
        return false;
    }
    KyDX9GPUProgramCache* caches[2] = {dynamic_cast<KyDX9GPUProgramCache*>(cubeMaterial->GetProgramCache(0)),
                                       dynamic_cast<KyDX9GPUProgramCache*>(cubeMaterial->GetProgramCache(1))};
    if (caches[0] == nullptr || caches[1] == nullptr) {
        *error = "the fragment material's caches are not the renderer's";
        return false;
    }
    for (KyDX9GPUProgramCache* cache : caches) {
        // Counted before anything is drawn, so this is what the files held. On a first run it adds
        // 0, and the programs turn up in the compile count after the frame.
        outcome.cachedPrograms += cache->GetProgramCount();
        say(Format("program cache %s: %u program(s) in its file", cache->GetFilePath(), cache->GetProgramCount()));
    }

    // ---- The scene: two cubes, a directional light, their materials.
    KyPointer<KyNode> root = new KyNode();
    // Two meshes rather than one drawn twice, because each carries its own transform, properties
    // and active material.
    KyPointer<KyMesh> litCube = MakeCubeMesh({0.5f, 0.5f, 0.5f}), fragmentCube = MakeCubeMesh({0.5f, 0.5f, 0.5f});
    litCube->SetTranslate({-0.85f, 0.0f, 0.0f});
    litCube->SetRotate(Turned(0.6f, 0.45f));
    fragmentCube->SetTranslate({0.85f, 0.0f, 0.0f});
    fragmentCube->SetRotate(Turned(-0.6f, 0.45f));
    KyPointer<KyMaterialProperty> litColour = new KyMaterialProperty();
    litColour->SetDiffuseColor({0.95f, 0.6f, 0.25f});
    litCube->AttachProperty(litColour);
    KyPointer<KyMaterialProperty> tint = new KyMaterialProperty();
    // White leaves the vertex colours as they are, so the picture shows the six face colours.
    tint->SetDiffuseColor({1.0f, 1.0f, 1.0f});
    fragmentCube->AttachProperty(tint);
    KyPointer<KyDirectionalLight> light = new KyDirectionalLight();
    KyMatrix3 aim;
    // The light's direction is its first column: down, right and away.
    const float d[3] = {0.45f, -0.6f, 0.66f};
    // The squares add up to 0.9981, so the length is about 0.999. Dividing by it keeps the dot
    // product in kLitVertex within the range it expects, and still does so if the numbers are
    // changed.
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const KyPoint3 direction{d[0] / length, d[1] / length, d[2] / length};
    aim.SetCols(direction, {0, 1, 0}, {1, 0, 0});
    light->SetRotate(aim);
    // The light is attached twice on purpose: as a child so that Update gives it a world
    // transform, and as an effect so that UpdateEffects brings it to the meshes below the root.
    root->AttachChild(light);
    root->AttachChild(litCube);
    root->AttachChild(fragmentCube);
    root->AttachEffect(light);
    root->Update(0.0f);
    root->UpdateProperties();
    root->UpdateEffects();
    litCube->ApplyMaterialAndActivate(litMaterial);
    fragmentCube->ApplyMaterialAndActivate(cubeMaterial);

    // ---- The frame.
    if (!renderer.BeginFrame()) {
        *error = "BeginFrame failed";
        return false;
    }
    // Half a step up: the renderer truncates each channel times 255.
    renderer.SetBackgroundColor(ClearColour(kShadersBackground));
    // From BeginFrame on, a failure has to end the frame before returning, as this branch does.
    if (!renderer.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll)) {
        renderer.EndFrame();
        *error = "the default render-target group could not be bound";
        return false;
    }
    SetFrontCamera(renderer);
    renderer.RenderMesh(litCube);
    renderer.RenderMesh(fragmentCube);
    renderer.EndUsingRenderTargetGroup();
    renderer.EndFrame();

    BackBuffer picture;
    // The picture is taken before DisplayFrame, since Direct3D 9 does not promise the back
    // buffer's contents after a present with the discard swap effect. The frame is displayed even
    // if the reading failed, and the failure is returned afterwards.
    const bool read = ReadBackBuffer(renderer, picture, error) && WritePng(picture, folder + "/shaders.png", error);
    renderer.DisplayFrame();
    if (!read) return false;
    // The compile counts are read after the frame, once drawing has asked for the programs. A
    // cache that compiled nothing is not written, so a run served wholly from the files leaves
    // them untouched.
    for (KyDX9GPUProgramCache* cache : caches) {
        outcome.compiledPrograms += cache->GetCompileCount();
        if (cache->GetCompileCount() != 0 && !cache->Save()) {
            *error = std::string("could not write the program cache ") + cache->GetFilePath();
            return false;
        }
    }
    // Each cube's centre in the picture.
    const float aspect = static_cast<float>(picture.width) / static_cast<float>(picture.height);
    // The view is taken as 4 units high and 4 x aspect wide at the cubes' depth. At 800 x 600, x =
    // -0.85 gives 0.5 - 0.85 / 5.333 = 0.3406, so column 272, and row 300. Moving a cube or the
    // camera means changing this too.
    auto centre = [&](float x) {
        return picture.At(static_cast<int32_t>((0.5f + x / (4.0f * aspect)) * static_cast<float>(picture.width)),
                          static_cast<int32_t>(picture.height / 2));
    };
    const uint32_t litPixel = centre(-0.85f), fragmentPixel = centre(0.85f);
    // Background means nothing covered the point, and black means no usable colour. 0xFFFFFFFF is
    // no 24-bit colour, so it cannot stand for a drawn pixel.
    outcome.litCubeDrawn = litPixel != kShadersBackground && litPixel != 0 && litPixel != 0xFFFFFFFF;
    outcome.fragmentCubeDrawn = fragmentPixel != kShadersBackground && fragmentPixel != 0 && fragmentPixel != 0xFFFFFFFF;
    say(Format("lit cube centre: 0x%06X, fragment cube centre: 0x%06X, background 0x%06X", litPixel, fragmentPixel,
             kShadersBackground));
    say(Format("fragment programs: %u from the cache files, %u compiled", outcome.cachedPrograms,
             outcome.compiledPrograms));
    // The materials are taken off the meshes while this function's pointers still hold them and
    // their shaders.
    litCube->ApplyMaterialAndActivate(nullptr);
    fragmentCube->ApplyMaterialAndActivate(nullptr);
    // Judged after the report lines, so a failed run still prints both pixel values.
    if (!outcome.litCubeDrawn || !outcome.fragmentCubeDrawn) {
        *error = "a cube is missing from the picture";
        return false;
    }
    return true;
}

}  // namespace rendercheck

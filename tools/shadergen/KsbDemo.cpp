// The demo binary shaders of fv_shadergen --ksb and the programs they name.
#include <cstring>
#include <filesystem>

#include "platform/gpu/D3DX.h"
#include "tools/common/ToolCli.h"
#include "tools/shadergen/KsbFiles.h"

namespace ksbgen {

namespace {

// Both codes index kFloats in WriteAttribute, where 10 and 7 each give four words. In an entry
// they sit in the low byte of the flags, where Component makes the data swap as 4-byte words.
constexpr uint32_t kColor = 10;
constexpr uint32_t kPoint4 = 7;

// No register is pinned here; the constants are declared in the order of the registers
// CubeVertexMap gives them: 0, 4, 8, 9 and 10. Alpha is put back to Tint.a after the lighting sum
// because Blend draws with it: with 0.5 in both Tint and Ambient, full light would sum to 1.0,
// which is opaque.
const char* const kCubeVertex =
    "// A cube lit by one direction: the tint, an ambient term made from it.\n"
    "float4x4 WorldViewProj;\n"
    "float4x4 World;\n"
    "float4 Tint;\n"
    "float4 LightDir;\n"
    "float4 Ambient;\n"
    "struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    float3 n = normalize(mul(i.normal, (float3x3)World));\n"
    "    float lit = saturate(dot(n, -LightDir.xyz));\n"
    "    o.color = Ambient + Tint * lit;\n"
    "    o.color.a = Tint.a;\n"
    "    o.uv = i.uv;\n"
    "    return o;\n"
    "}\n";
const char* const kLitPixel =
    "// The lit colour times the base map.\n"
    "sampler2D BaseMap;\n"
    "float4 main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR { return color * tex2D(BaseMap, uv); }\n";
const char* const kFlatPixel =
    "// The interpolated colour as it is.\n"
    "float4 main(float4 color : COLOR0) : COLOR { return color; }\n";
// The registers pinned here are the whole link to DemoOld's map, which gives 0 and 4, because
// WriteEntry stores no variable name below version 0x00010002.
const char* const kOldVertex =
    "// The old shader's cube: a flat tint at fixed registers (its file keeps\n"
    "// no variable names).\n"
    "float4x4 WorldViewProj : register(c0);\n"
    "float4 Tint : register(c4);\n"
    "struct VIn { float3 pos : POSITION; };\n"
    "struct VOut { float4 pos : POSITION; float4 color : COLOR0; };\n"
    "VOut main(VIn i) {\n"
    "    VOut o;\n"
    "    o.pos = mul(float4(i.pos, 1.0), WorldViewProj);\n"
    "    o.color = Tint;\n"
    "    return o;\n"
    "}\n";

// The cube's vertex map: predefined matrices, the tint attribute, a
// global light direction and an operator for the ambient term.
Map CubeVertexMap(float ambient) {
    // The order of the first list matters: the operator entry names its operands by position, and
    // the trailing numbers are those positions.
    Map map;
    map.name = "CubeVertex";
    map.programType = 0;
    map.lists[0].push_back(PredefinedEntry("WorldViewProj", 0, 0, 4));  // 0
    map.lists[0].push_back(PredefinedEntry("World", 0, 4, 4));          // 1
    map.lists[0].push_back(AttributeEntry("Tint", kColor, 8, 1));       // 2
    Entry scale = FloatEntry("AmbientScale", 0x10000000u | kPoint4, {ambient, ambient, ambient, 1.0f});
    scale.shaderRegister = 0xFFFFFFFF;  // an operand only
    // FloatEntry copies the key into the variable name, but kCubeVertex declares no AmbientScale,
    // so the name is emptied.
    scale.variable.clear();
    map.lists[0].push_back(scale);                                             // 3
    map.lists[0].push_back(OperatorEntry("Ambient", 2, 3, 0x10, 10, 1));       // Tint x AmbientScale
    // This entry goes into the second list, which WriteMap leaves out below 0x00010004, so the Lit
    // and Blend seeds of version 0x00010001 have no LightDir entry in their maps.
    map.lists[1].push_back(GlobalEntry("LightDir", kPoint4, {0.45f, -0.55f, 0.7f, 0.0f}, 9));
    return map;
}

// An implementation refers to its packing by string, so these names must equal the ones put into
// impl.packing. The short form suits kOldVertex, which reads a position and nothing else.
Packing CubePacking(bool withNormals) {
    Packing packing;
    packing.name = withNormals ? "CubePack" : "PositionPack";
    packing.entries.push_back({0, 0, 0, 2, 0, 0, 0});  // POSITION, three floats
    if (withNormals) {
        packing.entries.push_back({0, 0, 10, 2, 0, 3, 0});  // NORMAL
        packing.entries.push_back({0, 0, 12, 1, 0, 5, 0});  // TEXCOORD0, two floats
    }
    return packing;
}

// Fills all eight platform slots with the same pair, since the slots WriteNames reads depend on
// the version and an empty slot would write empty names. Kind 0 is the vertex program and kind 1
// the pixel program; the vertex kind alone gets a map.
Pass ProgramPass(const char* name, Program vertex, Program pixel, const Map& vertexMap) {
    Pass pass;
    pass.name = name;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        pass.programs[slot][0] = vertex;
        pass.programs[slot][1] = pixel;
    }
    pass.maps[0].push_back(vertexMap);
    return pass;
}

// The vertex and pixel arguments are Direct3D version tokens: a high half of 0xFFFE marks a vertex
// shader, 0xFFFF a pixel shader, and a low half of 0x0300 means 3.0. They have to agree with the
// targets given to ProgramPass.
Implementation CubeImplementation(const char* name, uint32_t index, uint32_t vertex, uint32_t pixel) {
    Implementation impl;
    impl.name = name;
    impl.description = "the cube, lit";
    impl.index = index;
    impl.requirements.vertex = vertex;
    impl.requirements.pixel = pixel;
    impl.requirements.platform = 2;
    impl.requirements.engineRenderState = true;
    return impl;
}

}  // namespace

// Builds one implementation per shader model, 3.0 first, so index 0 pairs with the higher tokens
// and targets. The light direction stands both in the globals here and in CubeVertexMap's entry;
// change the two together.
Shader DemoLit() {
    Shader shader;
    shader.name = "Lit";
    shader.description = "a base-mapped cube lit by one direction";
    Attribute tint = FloatAttribute("Tint", kColor, {1.0f, 0.62f, 0.28f, 1.0f});
    shader.attributes.push_back(tint);
    shader.globals.push_back(FloatAttribute("LightDir", kPoint4, {0.45f, -0.55f, 0.7f, 0.0f}));
    shader.packings.push_back(CubePacking(true));
    const char* targets[2][2] = {{"vs_3_0", "ps_3_0"}, {"vs_2_0", "ps_2_0"}};
    const char* names[2] = {"Lit_SM3", "Lit_SM2"};
    for (uint32_t i = 0; i < 2; ++i) {
        Implementation impl =
            CubeImplementation(names[i], i, i == 0 ? 0xFFFE0300 : 0xFFFE0200, i == 0 ? 0xFFFF0300 : 0xFFFF0200);
        impl.packing = "CubePack";
        // WriteGroup stores the states only when this flag is set; otherwise they are dropped
        // without an error.
        impl.renderStates.present = true;
        impl.renderStates.states.push_back({1, 8, 0, ""});  // CULLMODE none, saved
        Pass pass = ProgramPass("Lit", {"KsbCube.hlsl", "main", targets[i][0]}, {"KsbLit.hlsl", "main", targets[i][1]},
                                CubeVertexMap(0.3f));
        Stage base;
        base.name = "Base";
        base.stage = 0;
        base.textureFlags = 0x200000;  // the base map
        base.samplerStates.present = true;
        // The filters come from the bound map; the addressing is the file's.
        base.samplerStates.states.push_back({4, 4, 0, ""});
        base.samplerStates.states.push_back({4, 5, 0, ""});
        base.samplerStates.states.push_back({0, 0, 0, ""});  // ADDRESSU wrap
        base.samplerStates.states.push_back({0, 1, 0, ""});  // ADDRESSV wrap
        pass.stages.push_back(base);
        impl.passes.push_back(pass);
        shader.implementations.push_back(impl);
    }
    return shader;
}

// Uses the same vertex program as Lit but passes the interpolated colour straight through, so it
// needs no texture stage. Tint's alpha of 0.5 reaches the blend, giving half cube and half
// background.
Shader DemoBlend() {
    Shader shader;
    shader.name = "Blend";
    shader.description = "a see-through cube";
    shader.attributes.push_back(FloatAttribute("Tint", kColor, {0.3f, 0.75f, 1.0f, 0.5f}));
    shader.packings.push_back(CubePacking(true));
    Implementation impl = CubeImplementation("Blend_SM2", 0, 0xFFFE0200, 0xFFFF0200);
    impl.packing = "CubePack";
    impl.renderStates.present = true;
    impl.renderStates.states.push_back({1, 13, 1, ""});  // ALPHABLENDENABLE
    impl.renderStates.states.push_back({1, 6, 4, ""});   // SRCBLEND source alpha
    impl.renderStates.states.push_back({1, 7, 5, ""});   // DESTBLEND inverse source alpha
    impl.renderStates.states.push_back({1, 8, 0, ""});   // CULLMODE none
    // With culling off, both sides of the cube are drawn; a near face drawn first must not leave
    // depth that hides the far one.
    impl.renderStates.states.push_back({1, 3, 0, ""});   // no depth writes
    impl.passes.push_back(
        ProgramPass("Blend", {"KsbCube.hlsl", "main", "vs_2_0"}, {"KsbFlat.hlsl", "main", "ps_2_0"}, CubeVertexMap(0.4f)));
    shader.implementations.push_back(impl);
    return shader;
}

Shader DemoOld() {
    Shader shader;
    shader.name = "Old";
    shader.description = "a flat cube of the first layout";
    shader.attributes.push_back(FloatAttribute("Tint", kColor, {0.55f, 0.9f, 0.35f, 1.0f}));
    shader.packings.push_back(CubePacking(false));
    Implementation impl = CubeImplementation("Old_SM2", 0, 0xFFFE0200, 0xFFFF0200);
    impl.packing = "PositionPack";
    impl.renderStates.present = true;
    impl.renderStates.states.push_back({1, 8, 0, ""});  // CULLMODE none
    // The map's name stays empty, as WriteMap stores names only from 0x00030001. Its entries go in
    // the first list, the one that this version keeps.
    Map map;
    map.programType = 0;
    map.lists[0].push_back(PredefinedEntry("WorldViewProj", 0, 0, 4));
    map.lists[0].push_back(AttributeEntry("Tint", kColor, 4, 1));
    // That layout keeps no pixel entry point: the pixel program is compiled.
    impl.passes.push_back(ProgramPass("Old", {"KsbOld.hlsl", "main", "vs_2_0"}, {"KsbFlat.pso", "", ""}, map));
    shader.implementations.push_back(impl);
    return shader;
}

// The names must match the files named in the passes above. KsbFlat is the one marked for
// compiling because Old refers to its ".pso" form.
std::vector<ProgramFile> DemoProgramFiles() {
    return {{"KsbCube.hlsl", kCubeVertex, false},
            {"KsbLit.hlsl", kLitPixel, false},
            {"KsbFlat.hlsl", kFlatPixel, true},
            {"KsbOld.hlsl", kOldVertex, false}};
}

// Gives 28 seeds: three shaders in four versions and two byte orders make 24, and four damaged or
// unknown forms follow. At 0x00010001 Write ignores the byte order, so the two seeds of each
// shader there are equal.
std::vector<std::vector<uint8_t>> SeedFiles() {
    std::vector<std::vector<uint8_t>> files;
    for (const Shader& shader : {DemoLit(), DemoBlend(), DemoOld()})
        for (uint32_t version : {0x00010001u, 0x00010013u, 0x00020001u, 0x00030012u})
            for (bool little : {true, false}) files.push_back(Write(shader, version, little));
    const std::vector<uint8_t> lit = Write(DemoLit(), 0x00030012, true);
    files.emplace_back(lit.begin(), lit.begin() + static_cast<std::ptrdiff_t>(lit.size() / 2));
    std::vector<uint8_t> magic = lit;
    magic[1] = 'x';
    files.push_back(magic);
    // Write has no upper version limit; a number above the newest takes each of the newest
    // branches, so only the version field differs from a regular file.
    files.push_back(Write(DemoLit(), 0x00030013, true));
    std::vector<uint8_t> longName = lit;
    // The header takes 9 bytes (magic 4, version 4, order flag 1), so the length of the name fills
    // bytes 9 to 12. Byte 12 is its highest, and the 3 of "Lit" becomes 0x7F000003.
    longName[12] = 0x7F;  // the name's length, little-endian, past the end
    files.push_back(longName);
    return files;
}

// Stops at the first failure and leaves the files already written in place. The written list may
// be null; error must not be.
bool WriteDemoFolder(const std::string& folder, bool damaged, std::vector<std::string>* written, std::string* error) {
    std::error_code made;
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = "cannot make " + folder + ": " + made.message();
        return false;
    }
    // A path is appended only after its file was written, so after a failure the list still names
    // just the finished files.
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        if (!toolcli::WriteFile(path, bytes, error)) return false;
        if (written != nullptr) written->push_back(path);
        return true;
    };
    const std::vector<uint8_t> lit = Write(DemoLit(), 0x00030012, true);
    if (!put("Lit.ksb", lit) || !put("Blend.ksb", Write(DemoBlend(), 0x00020001, false)) ||
        !put("Old.ksb", Write(DemoOld(), 0x00010001, true)))
        return false;
    if (damaged && !put("Cut.ksb", std::vector<uint8_t>(lit.begin(), lit.begin() + static_cast<std::ptrdiff_t>(lit.size() / 2))))
        return false;
    for (const ProgramFile& program : DemoProgramFiles()) {
        if (!put(program.name, std::vector<uint8_t>(program.text.begin(), program.text.end()))) return false;
        if (!program.compilePixel) continue;
        gpu::Ref<gpu::ID3DXBuffer> code, errors;
        const gpu::HRESULT result =
            gpu::D3DXCompileShader(program.text.data(), static_cast<gpu::UINT>(program.text.size()), nullptr, nullptr,
                                   "main", "ps_2_0", 0, code.Out(), errors.Out(), nullptr);
        // A call that succeeds without a code buffer counts as a failure too. The error buffer may
        // be absent, hence the fallback text.
        if (gpu::FAILED(result) || !code) {
            *error = program.name + ": " +
                     (errors ? static_cast<const char*>(errors->GetBufferPointer()) : std::string("no compiled code"));
            return false;
        }
        // Drops the five characters of ".hlsl": "KsbFlat.hlsl" becomes "KsbFlat.pso", the name
        // DemoOld uses. A program marked for compiling therefore needs that extension.
        const std::string compiled = program.name.substr(0, program.name.size() - 5) + ".pso";
        const auto* bytes = static_cast<const uint8_t*>(code->GetBufferPointer());
        if (!put(compiled, std::vector<uint8_t>(bytes, bytes + code->GetBufferSize()))) return false;
    }
    return true;
}

}  // namespace ksbgen

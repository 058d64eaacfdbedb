// The effect files of fv_shadergen --effects.
#include "tools/shadergen/EffectFiles.h"

#include <filesystem>

#include "platform/gpu/D3DXEffect.h"
#include "tools/common/ToolCli.h"

namespace shadergen {

namespace {

// SafeNormal floors the squared length at 1e-8, so a zero vector is scaled by 10000 and stays zero
// instead of being multiplied by an infinite rsqrt. Lit.fx includes this text by the bare name
// common.fxh, so the name and the folder given in WriteEffectFiles have to match that include.
const char* const kCommon = R"(// Shared by the effects of this folder.
float3 SafeNormal(float3 v) { return v * rsqrt(max(dot(v, v), 1e-8)); }
float Diffuse(float3 normal, float3 toLight) { return saturate(dot(SafeNormal(normal), SafeNormal(toLight))); }
)";

// Both Lit techniques carry the ShaderName "Lit" and differ by their Implementation number, while
// Unlit has no annotations at all. Shade keeps a floor of ambient light: Diffuse runs from 0 to 1,
// so the light runs from 0.25 to 1. The normal is transformed with w = 0, which leaves out the
// translation of World. LitPixel repeats LitVertex without the position, since these pixel
// profiles do not take POSITION as an input; the remaining TEXCOORD semantics must stay the same
// in both structs.
const char* const kLit = R"(// The lit, tinted, textured surface: two implementations of Lit and Unlit.
#include "common.fxh"

float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4x4 World : WORLD;
float4 LightPosition < string Object = "PointLight"; string ObjectProperty = "WorldPosition"; int LightRef = 0; >;
float4 LightColour < string Object = "PointLight"; string ObjectProperty = "Diffuse"; int LightRef = 0; >;
float4 Tint < string VarType = "ATTRIBUTE"; string UIName = "Tint"; bool color = true; > = float4(1.0, 0.55, 0.25, 1.0);
texture DiffuseTexture : DIFFUSEMAP;
sampler2D DiffuseSampler = sampler_state {
    Texture = <DiffuseTexture>;
    MinFilter = Linear;
    MagFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

struct LitVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 toLight : TEXCOORD2;
};

LitVertex LitVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD0) {
    LitVertex o;
    o.position = mul(position, WorldViewProj);
    o.uv = uv;
    o.normal = mul(float4(normal, 0), World).xyz;
    o.toLight = LightPosition.xyz - mul(position, World).xyz;
    return o;
}

struct LitPixel {
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 toLight : TEXCOORD2;
};

float4 Shade(LitPixel i) {
    const float light = 0.25 + 0.75 * Diffuse(i.normal, i.toLight);
    return float4(tex2D(DiffuseSampler, i.uv).rgb * Tint.rgb * LightColour.rgb * light, 1);
}
float4 LitPS3(LitPixel i) : COLOR { return Shade(i); }
float4 LitPS2(LitPixel i) : COLOR { return Shade(i); }
float4 UnlitPS(LitPixel i) : COLOR { return tex2D(DiffuseSampler, i.uv) * Tint; }

technique Lit_SM3 < string ShaderName = "Lit"; int Implementation = 0; string Description = "lit, shader model 3"; > {
    pass P0 {
        ZEnable = true;
        CullMode = None;
        VertexShader = compile vs_3_0 LitVS();
        PixelShader = compile ps_3_0 LitPS3();
    }
}
technique Lit_SM2 < string ShaderName = "Lit"; int Implementation = 1; string Description = "lit, shader model 2"; > {
    pass P0 {
        ZEnable = true;
        CullMode = None;
        VertexShader = compile vs_2_0 LitVS();
        PixelShader = compile ps_2_0 LitPS2();
    }
}
technique Unlit {
    pass P0 {
        ZEnable = true;
        CullMode = None;
        VertexShader = compile vs_2_0 LitVS();
        PixelShader = compile ps_2_0 UnlitPS();
    }
}
)";

// Glow is added to what Base left, through One and One blending, so the order of the passes
// matters. At Time 0 Base writes (0.1, 0.2, 0.1) and Glow adds (0.6, 0, 0.3), which gives (0.7,
// 0.2, 0.4). Base turns blending off itself because Glow turns it on.
const char* const kPulse = R"(// A quad whose colour follows the time, in two passes.
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float Time : time;

float4 PulseVS(float4 position : POSITION) : POSITION { return mul(position, WorldViewProj); }
float4 BasePS() : COLOR { return float4(0.1, 0.2 + 0.6 * abs(sin(Time)), 0.1, 1); }
float4 GlowPS() : COLOR { return float4(0.6 * abs(cos(Time)), 0, 0.3, 1); }

technique Pulse {
    pass Base {
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
        VertexShader = compile vs_2_0 PulseVS();
        PixelShader = compile ps_2_0 BasePS();
    }
    pass Glow {
        ZEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        VertexShader = compile vs_2_0 PulseVS();
        PixelShader = compile ps_2_0 GlowPS();
    }
}
)";

// The palette takes 20 x 3 = 60 constant registers, and BonesPerPartition repeats the array size,
// so the two numbers change together. Weights of 0.5, 0.3 and 0.1 leave 0.1 for the fourth bone.
// Only the position is blended; the normal follows the first bone alone, which is enough for the
// simple shade.
const char* const kSkin = R"(// A skinned surface: 20 bones a partition, three registers a bone.
float4x4 ViewProj : VIEWPROJECTION;
float4x3 Bones[20] : SkinBoneMatrix3;
float4 Tint < string VarType = "ATTRIBUTE"; bool color = true; > = float4(0.35, 0.75, 1.0, 1.0);

struct SkinVertex { float4 position : POSITION; float shade : TEXCOORD0; };

SkinVertex SkinVS(float4 position : POSITION, float3 normal : NORMAL, float3 weights : BLENDWEIGHT,
                  int4 indices : BLENDINDICES) {
    // Three weights come with the vertex; the fourth is what they leave.
    float last = 1.0 - weights.x - weights.y - weights.z;
    float3 placed = mul(position, Bones[indices.x]) * weights.x + mul(position, Bones[indices.y]) * weights.y +
                    mul(position, Bones[indices.z]) * weights.z + mul(position, Bones[indices.w]) * last;
    float3 turned = mul(float4(normal, 0), Bones[indices.x]);
    SkinVertex o;
    o.position = mul(float4(placed, 1), ViewProj);
    o.shade = 0.4 + 0.6 * abs(turned.z);
    return o;
}
float4 SkinPS(float shade : TEXCOORD0) : COLOR { return float4(Tint.rgb * shade, 1); }

technique Skin < int BonesPerPartition = 20; > {
    pass P0 {
        ZEnable = true;
        CullMode = None;
        VertexShader = compile vs_2_0 SkinVS();
        PixelShader = compile ps_2_0 SkinPS();
    }
}
)";

// The fourth line's pass holds a state that is no state.
const char* const kBroken = R"(// This effect cannot be read: its pass names no state.
float4 BrokenPS() : COLOR { return float4(1, 0, 1, 1); }
technique Broken {
    pass P0 { NoSuchState = 3; PixelShader = compile ps_2_0 BrokenPS(); }
}
)";

}  // namespace

// Writes the sources first, then the compiled skin effect, then the broken one if asked for, and
// stops at the first failure. A path is appended only after its file was written, so on false
// `written` still tells which files are already in the folder; nothing is removed again.
bool WriteEffectFiles(const std::string& given, bool broken, std::vector<std::string>* written, std::string* error) {
    // "out//" becomes "out". The size test keeps a lone "/" and also keeps back() from being
    // called on an empty string.
    std::string folder = given;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    // The overload with an error code reports a failure here instead of throwing, and a folder
    // that exists already is no error. Making "/src" makes the folder above it too, so one call
    // serves both.
    std::error_code made;
    std::filesystem::create_directories(folder + "/src", made);
    if (made) {
        *error = "cannot make " + folder + "/src: " + made.message();
        return false;
    }
    // The names are relative to the folder; src/Skin.fx relies on the directory made above.
    const std::pair<const char*, const char*> texts[] = {
        {"common.fxh", kCommon}, {"Lit.fx", kLit}, {"Pulse.fx", kPulse}, {"src/Skin.fx", kSkin}};
    for (const auto& [name, text] : texts) {
        const std::string path = folder + "/" + name;
        if (!toolcli::WriteFile(path, std::string(text), error)) return false;
        written->push_back(path);
    }

    // The skin shader goes in compiled.
    const std::string source = kSkin;
    // The effect is compiled from the text in memory, without macros and without an include
    // handler. That works because kSkin includes nothing; an include added to it would need a
    // handler here.
    gpu::Ref<gpu::ID3DXEffectCompiler> compiler;
    gpu::Ref<gpu::ID3DXBuffer> errors, compiled;
    // The order of the tests matters: CompileEffect is reached only when the compiler was created.
    // A missing error buffer leaves the message with an empty tail.
    if (gpu::FAILED(gpu::D3DXCreateEffectCompiler(source.data(), static_cast<gpu::UINT>(source.size()), nullptr, nullptr, 0,
                                             compiler.Out(), errors.Out())) ||
        gpu::FAILED(compiler->CompileEffect(0, compiled.Out(), errors.Out())) || !compiled) {
        *error = "src/Skin.fx does not compile: " +
                 (errors ? std::string(static_cast<const char*>(errors->GetBufferPointer())) : std::string());
        return false;
    }
    const std::string skin = folder + "/Skin.fxo";
    // Compiled code can hold zero bytes, so it is written by pointer and size and not as a C
    // string.
    if (!toolcli::WriteFile(skin, compiled->GetBufferPointer(), compiled->GetBufferSize(), error)) return false;
    written->push_back(skin);

    // Broken.fx is written as text and never compiled here, so its bad state does not make this
    // function fail; whoever reads the file meets the error.
    if (broken) {
        const std::string path = folder + "/Broken.fx";
        if (!toolcli::WriteFile(path, std::string(kBroken), error)) return false;
        written->push_back(path);
    }
    return true;
}

}  // namespace shadergen

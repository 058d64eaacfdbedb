// Generated GLSL for Direct3D 9's fixed-function pipeline.
//
// Sections: [LOC] locations; [KEY] keys from state; [VS] vertex stage;
// [PS] pixel stage; [UNI] uniform values.
#include "platform/gpu/gl/FixedFunction.h"

#include <cmath>
#include <cstring>
#include <string>

namespace gpu::detail {

// [LOC] ------------------------------------------------------------------------
int32_t FixedAttributeLocation(uint32_t usage, uint32_t index) {
    // The returned numbers must equal the layout(location = ...) values that
    // GenerateFixedVertexProgram writes: colour 1 gives 5 + 1 = 6, which is a_color1, and texture
    // set 3 gives 7 + 3 = 10, which is a_texcoord3. Both position usages share location 0, since
    // one program reads only one of them. An index outside a usage's range gives -1, so the caller
    // must check before using the result as a location.
    switch (usage) {
        case D3DDECLUSAGE_POSITION:
        case D3DDECLUSAGE_POSITIONT: return index == 0 ? 0 : -1;
        case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? 1 : -1;
        case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? 2 : -1;
        case D3DDECLUSAGE_NORMAL: return index == 0 ? 3 : -1;
        case D3DDECLUSAGE_PSIZE: return index == 0 ? 4 : -1;
        case D3DDECLUSAGE_COLOR: return index < 2 ? 5 + static_cast<int32_t>(index) : -1;
        case D3DDECLUSAGE_TEXCOORD: return index < 8 ? 7 + static_cast<int32_t>(index) : -1;
        default: return -1;
    }
}

// [KEY] ------------------------------------------------------------------------
namespace {

// Everything that changes the text of the vertex program, and nothing else: matrices, colours and
// light parameters travel through FillFixedUniforms instead, so changing them needs no new
// program. FixedVertexKey fills it, Bytes turns it into a string, and GenerateFixedVertexProgram
// reads it back from that string. A new state that alters the generated code needs a field here,
// or two different programs would share one key.
struct VertexKey {
    uint8_t positionT;
    uint8_t blendWeights;     // matrices blended - 1 (0: no blending)
    uint8_t hasNormal, hasColor0, hasColor1, hasPointSize;
    uint8_t texcoordComponents[8];
    uint8_t lighting;
    // Enabled lights are packed from slot 0 without gaps. The slot number also indexes the
    // ff_light arrays, so FillFixedUniforms has to assign slots in the same way.
    uint8_t lightTypes[8];    // 0 none, D3DLIGHTTYPE
    uint8_t normalize, localViewer, specular, colorVertex;
    uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
    // Holds both halves of the state: the low 16 bits name a texture coordinate set, the high 16
    // bits a generated source such as the camera-space normal. That is why it keeps the full 32
    // bits.
    uint32_t stageTexcoordIndex[8];
    uint16_t stageTransform[8];
    // The value 255 lies outside D3DFOGMODE and means that the factor is read from the alpha of
    // v_color1.
    uint8_t vertexFog;        // D3DFOGMODE of per-vertex fog, 0 when off
    uint8_t rangeFog;
    uint8_t flat;
};

// One texture stage as the pixel program sees it. The arguments keep their modifier bits,
// complement and alpha replicate, next to the source selector, and Argument takes them apart.
struct PixelStageKey {
    uint8_t colorOp, colorArg0, colorArg1, colorArg2;
    uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint8_t resultArg;
    // A TextureKind value from 0 to 3. GenerateFixedPixelProgram uses it unchecked as an index
    // into kSamplers and kSwizzle, so a new kind needs an entry in both tables.
    uint8_t textureKind;
    uint8_t projectedCount;  // component to divide by (0: not projected)
};

struct PixelKey {
    PixelStageKey stages[8];
    // Stages before the first one whose colour operation is D3DTOP_DISABLE. With 0 the program
    // passes on the interpolated diffuse colour.
    uint8_t stageCount;
    uint8_t specular;
    uint8_t flat;
    // Whether the fog and the alpha test run at all: off, the program holds
    // no code of theirs (llvmpipe shaded the fog stage and the test in
    // every pixel whatever the uniforms said); their other states stay
    // uniforms.
    uint8_t fog;
    uint8_t alphaTest;
};

// Copies the raw object, padding included. The caller must clear the whole struct with memset
// before filling it, or equal states could yield different strings. VertexKey does have such a
// gap: its 31 leading bytes are followed by an array of uint32_t that starts at offset 32.
template <typename T>
void Bytes(const T& value, std::string* out) {
    out->assign(reinterpret_cast<const char*>(&value), sizeof value);
}

// The inverse of Bytes, for trivially copyable types only. The copy is capped at the shorter of
// the two sizes, so a short string leaves the remaining fields zero and a long one cannot write
// past the value.
template <typename T>
T FromBytes(const std::string& bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

bool FogEnabled(const PipelineState& state) { return state.renderStates[D3DRS_FOGENABLE] != 0; }

}  // namespace

// Zero stands for no texture, and the other results choose the sampler type in the pixel program:
// 1 is sampler2D, 2 samplerCube and 3 sampler3D.
uint32_t TextureKind(IDirect3DBaseTexture9* texture) {
    TextureCore* core = AsTexture(texture);
    if (!core) return 0;
    switch (core->kind) {
        case D3DRTYPE_CUBETEXTURE: return 2;
        case D3DRTYPE_VOLUMETEXTURE: return 3;
        default: return 1;
    }
}

void FixedVertexKey(const PipelineState& state, const VertexDeclarationImpl& declaration, std::string* out) {
    VertexKey key;
    // Clears the padding as well as the fields, because Bytes later copies both into the key.
    std::memset(&key, 0, sizeof key);
    const auto& rs = state.renderStates;
    for (const D3DVERTEXELEMENT9& element : declaration.Elements()) {
        switch (element.Usage) {
            case D3DDECLUSAGE_POSITIONT: key.positionT = element.UsageIndex == 0; break;
            case D3DDECLUSAGE_NORMAL: key.hasNormal |= element.UsageIndex == 0; break;
            case D3DDECLUSAGE_PSIZE: key.hasPointSize = 1; break;
            case D3DDECLUSAGE_COLOR:
                if (element.UsageIndex == 0) key.hasColor0 = 1;
                if (element.UsageIndex == 1) key.hasColor1 = 1;
                break;
            case D3DDECLUSAGE_TEXCOORD:
                if (element.UsageIndex < 8) {
                    // A set that the declaration lacks stays at 0 components, which PaddedSet
                    // turns into the constant (0, 0, 0, 1).
                    key.texcoordComponents[element.UsageIndex] =
                        static_cast<uint8_t>(DeclTypeComponents(element.Type));
                }
                break;
            default: break;
        }
    }
    const DWORD blend = rs[D3DRS_VERTEXBLEND];
    // D3DVBF_1WEIGHTS to D3DVBF_3WEIGHTS have the values 1 to 3, so the state can be stored as the
    // weight count directly. Any other mode leaves 0, and the vertex is then transformed by
    // ff_world[0] alone.
    if (!key.positionT && blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS) {
        key.blendWeights = static_cast<uint8_t>(blend);
    }
    // Pretransformed vertices are never lit, whatever D3DRS_LIGHTING says; their colours pass
    // straight through.
    key.lighting = !key.positionT && rs[D3DRS_LIGHTING];
    if (key.lighting) {
        uint32_t slot = 0;
        for (const auto& [index, light] : state.lights) {
            // This filter and the order of the walk must stay the same as in FillFixedUniforms. If
            // lights 0, 2 and 5 exist and 2 is disabled, light 5 takes slot 1 in both places; a
            // difference would pair one light's type with another light's values. Enabled lights
            // beyond the eighth are ignored.
            if (!light.enabled || slot == 8) continue;
            key.lightTypes[slot++] = static_cast<uint8_t>(light.light.Type);
        }
    }
    key.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    key.specular = rs[D3DRS_SPECULARENABLE] != 0;
    key.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    key.diffuseSource = static_cast<uint8_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    key.ambientSource = static_cast<uint8_t>(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    key.specularSource = static_cast<uint8_t>(rs[D3DRS_SPECULARMATERIALSOURCE]);
    key.emissiveSource = static_cast<uint8_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    for (uint32_t stage = 0; stage < 8; ++stage) {
        key.stageTexcoordIndex[stage] = state.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        key.stageTransform[stage] =
            static_cast<uint16_t>(state.stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS]);
    }
    // Table fog is worked out per pixel from the eye depth, so with a table mode set vertexFog
    // stays 0 and the vertex program writes a factor of 1.0. Pretransformed vertices ignore the
    // vertex fog mode and always end up with 255 here.
    if (FogEnabled(state) && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE) {
        key.vertexFog = key.positionT ? 0 : static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
        // No mode at all: the fog factor is the specular colour's alpha.
        if (key.vertexFog == 0) key.vertexFog = 255;
    }
    key.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    Bytes(key, out);
}

void FixedPixelKey(const PipelineState& state, const uint32_t textureKinds[8], std::string* out) {
    PixelKey key;
    std::memset(&key, 0, sizeof key);
    for (uint32_t stage = 0; stage < 8; ++stage) {
        const auto& s = state.stageStates[stage];
        // The first disabled stage ends the cascade, even if later stages are set up. With stages
        // 0 and 1 active and stage 2 disabled, stageCount is 2 and entries 2 to 7 stay zero, so
        // leftover state in them does not produce a different key.
        if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        PixelStageKey& k = key.stages[stage];
        k.colorOp = static_cast<uint8_t>(s[D3DTSS_COLOROP]);
        k.colorArg0 = static_cast<uint8_t>(s[D3DTSS_COLORARG0]);
        k.colorArg1 = static_cast<uint8_t>(s[D3DTSS_COLORARG1]);
        k.colorArg2 = static_cast<uint8_t>(s[D3DTSS_COLORARG2]);
        k.alphaOp = static_cast<uint8_t>(s[D3DTSS_ALPHAOP]);
        k.alphaArg0 = static_cast<uint8_t>(s[D3DTSS_ALPHAARG0]);
        k.alphaArg1 = static_cast<uint8_t>(s[D3DTSS_ALPHAARG1]);
        k.alphaArg2 = static_cast<uint8_t>(s[D3DTSS_ALPHAARG2]);
        k.resultArg = static_cast<uint8_t>(s[D3DTSS_RESULTARG]);
        k.textureKind = static_cast<uint8_t>(textureKinds[stage]);
        const DWORD flags = s[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte of the flags is the number of coordinates, and the last of those is the
        // divisor: D3DTTFF_COUNT3 with D3DTTFF_PROJECTED stores 3, which later divides by .z.
        // Without the projected bit the field stays 0.
        if (flags & D3DTTFF_PROJECTED) k.projectedCount = static_cast<uint8_t>(flags & 0xFF);
        key.stageCount = static_cast<uint8_t>(stage + 1);
    }
    key.specular = state.renderStates[D3DRS_SPECULARENABLE] != 0;
    key.flat = state.renderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    key.fog = state.renderStates[D3DRS_FOGENABLE] != 0;
    key.alphaTest = state.renderStates[D3DRS_ALPHATESTENABLE] != 0;
    Bytes(key, out);
}

// [VS] -------------------------------------------------------------------------
namespace {

// Both generated programs declare this block, and FillFixedUniforms supplies its contents, so
// member order and sizes here have to agree with FixedUniforms. Single numbers such as the
// material power sit in a vec4, which keeps every member on 16-byte steps under std140: the four
// world matrices take bytes 0 to 255, ff_view starts at 256, ff_projection at 320 and
// ff_textureMatrix at 384.
const char* kFixedBlock =
    "layout(std140, binding = 2) uniform FvFixed {\n"
    "    mat4 ff_world[4];\n"
    "    mat4 ff_view;\n"
    "    mat4 ff_projection;\n"
    "    mat4 ff_textureMatrix[8];\n"
    "    vec4 ff_materialDiffuse, ff_materialAmbient, ff_materialSpecular, ff_materialEmissive;\n"
    "    vec4 ff_materialPower;\n"
    "    vec4 ff_ambient;\n"
    "    vec4 ff_lightDiffuse[8], ff_lightSpecular[8], ff_lightAmbient[8];\n"
    "    vec4 ff_lightPosition[8], ff_lightDirection[8], ff_lightAttenuation[8], ff_lightSpot[8];\n"
    "    vec4 ff_textureFactor;\n"
    "    vec4 ff_stageConstant[8];\n"
    "    vec4 ff_bumpMatrix[8];\n"
    "    vec4 ff_bumpLuminance[8];\n"
    "    vec4 ff_pointSize;\n"
    "};\n";

// Returns the GLSL name to read a material colour from. A vertex colour is used only if
// D3DRS_COLORVERTEX is on and the declaration really has that colour; otherwise the name of the
// material uniform is returned.
std::string MaterialSource(uint8_t source, const VertexKey& key, const char* material) {
    if (key.colorVertex && source == D3DMCS_COLOR1 && key.hasColor0) return "a_color0";
    if (key.colorVertex && source == D3DMCS_COLOR2 && key.hasColor1) return "a_color1";
    return material;
}

// A texture coordinate set padded as Direct3D pads it before a transform.
std::string PaddedSet(uint32_t set, const VertexKey& key) {
    if (set >= 8) return "vec4(0.0)";
    const std::string a = "a_texcoord" + std::to_string(set);
    // The padding puts a 1 right after the last supplied component, so a texture matrix can
    // translate. A two-component set becomes (u, v, 1, 0), and the matrix's third Direct3D row is
    // then added as an offset.
    switch (key.texcoordComponents[set]) {
        case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
        case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
        case 3: return "vec4(" + a + ".xyz, 1.0)";
        case 4: return a;
        default: return "vec4(0.0, 0.0, 0.0, 1.0)";
    }
}

}  // namespace

std::string GenerateFixedVertexProgram(const std::string& bytes) {
    const VertexKey key = FromBytes<VertexKey>(bytes);
    const char* interp = key.flat ? "flat " : "";
    std::string s = "#version 450\n";
    s += "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n";
    s += kFixedBlock;
    s += SystemUniformBlock();
    s += "layout(location = 0) in vec4 a_position;\n"
         "layout(location = 1) in vec4 a_blendweight;\n"
         "layout(location = 3) in vec3 a_normal;\n"
         "layout(location = 4) in float a_psize;\n"
         "layout(location = 5) in vec4 a_color0;\n"
         "layout(location = 6) in vec4 a_color1;\n";
    // All eight sets are declared whether or not the vertex format supplies them. PaddedSet makes
    // sure that a missing one is not read.
    for (int set = 0; set < 8; ++set) {
        s += "layout(location = " + std::to_string(7 + set) + ") in vec4 a_texcoord" +
             std::to_string(set) + ";\n";
    }
    // The varyings are joined to the pixel program by location: 0 to 7 are the texture
    // coordinates, 10 and 11 the colours, 12 the fog. Both keys take flat from the same render
    // state, so the qualifier agrees on the two sides.
    s += std::string("layout(location = 10) ") + interp + "out vec4 v_color0;\n";
    s += std::string("layout(location = 11) ") + interp + "out vec4 v_color1;\n";
    s += "layout(location = 12) out vec4 v_fog;\n";
    for (int stage = 0; stage < 8; ++stage) {
        s += "layout(location = " + std::to_string(stage) + ") out vec4 v_texcoord" +
             std::to_string(stage) + ";\n";
    }
    s += "void main() {\n";
    s += "    vec4 positionView = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vec3 normalView = vec3(0.0, 0.0, 1.0);\n";
    // Here a_position.w holds 1/w. The program recovers w and multiplies the finished position by
    // it, so the later perspective divide gives back the same screen point while the varyings are
    // still interpolated with perspective. Screen y grows downwards, hence the sign change. For x
    // = 320 in a viewport at 0 of width 640, ndc.x is 320.4921875 / 640 * 2 - 1, about 0.0015.
    // positionView.z receives w, which becomes the eye depth for fog.
    if (key.positionT) {
        // Screen pixels with Direct3D's pixel centres on integers, z, 1/w.
        s += "    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "    vec2 ndc = (a_position.xy + 0.4921875 - fv_viewport.xy) / fv_viewport.zw * 2.0 - 1.0;\n"
             "    gl_Position = vec4(ndc.x, -ndc.y, a_position.z, 1.0) * w;\n"
             "    positionView = vec4(0.0, 0.0, w, 1.0);\n";
    } else {
        const uint32_t matrices = key.blendWeights + 1u;
        if (matrices == 1) {
            s += "    vec4 positionWorld = ff_world[0] * vec4(a_position.xyz, 1.0);\n"
                 "    vec3 normalWorld = mat3(ff_world[0]) * a_normal;\n";
        } else {
            // Direct3D supplies one weight fewer than there are matrices, and the last weight is
            // whatever remains up to 1. With blendWeights 2 there are three matrices; for weights
            // 0.5 and 0.3, last falls to 0.5 and then 0.2, and ff_world[2] is applied with 0.2.
            // The subtractions must be written before the final term that uses last.
            s += "    float weights[4] = float[4](a_blendweight.x, a_blendweight.y, a_blendweight.z, 0.0);\n"
                 "    float last = 1.0;\n"
                 "    vec4 positionWorld = vec4(0.0);\n"
                 "    vec3 normalWorld = vec3(0.0);\n";
            for (uint32_t i = 0; i < matrices; ++i) {
                const std::string w = i + 1 == matrices ? "last" : "weights[" + std::to_string(i) + "]";
                if (i + 1 < matrices) s += "    last -= weights[" + std::to_string(i) + "];\n";
                s += "    positionWorld += " + w + " * (ff_world[" + std::to_string(i) +
                     "] * vec4(a_position.xyz, 1.0));\n";
                s += "    normalWorld += " + w + " * (mat3(ff_world[" + std::to_string(i) +
                     "]) * a_normal);\n";
            }
        }
        s += "    positionView = ff_view * positionWorld;\n"
             "    normalView = mat3(ff_view) * normalWorld;\n";
        // Without this step a scaling world or view matrix also scales the normal, and with it the
        // lighting result.
        if (key.normalize) s += "    normalView = normalize(normalView);\n";
        // The offset is multiplied by w because the perspective divide removes that factor again,
        // so the shift on screen is the same at every depth.
        s += "    gl_Position = ff_projection * positionView;\n"
             "    gl_Position.xy += fv_pixelOffset.xy * gl_Position.w;\n";
    }
    // Colours.
    if (key.lighting) {
        s += "    vec4 matDiffuse = " + MaterialSource(key.diffuseSource, key, "ff_materialDiffuse") + ";\n";
        s += "    vec4 matAmbient = " + MaterialSource(key.ambientSource, key, "ff_materialAmbient") + ";\n";
        s += "    vec4 matSpecular = " + MaterialSource(key.specularSource, key, "ff_materialSpecular") + ";\n";
        s += "    vec4 matEmissive = " + MaterialSource(key.emissiveSource, key, "ff_materialEmissive") + ";\n";
        // A declaration without normals gets a zero N: each diffuse and specular term then comes
        // to nothing, and only the emissive and ambient parts remain.
        s += "    vec3 N = " + std::string(key.hasNormal ? "normalView" : "vec3(0.0)") + ";\n"
             "    vec3 V = " + std::string(key.localViewer ? "-normalize(positionView.xyz)" : "vec3(0.0, 0.0, -1.0)") + ";\n"
             "    vec3 diffuse = vec3(0.0), ambient = ff_ambient.rgb, specular = vec3(0.0);\n";
        for (int i = 0; i < 8; ++i) {
            if (!key.lightTypes[i]) continue;
            const std::string n = std::to_string(i);
            s += "    {\n";
            // A directional light has no position and no falloff. Its ff_lightDirection already
            // points towards the light and has unit length, so it serves as L unchanged.
            if (key.lightTypes[i] == D3DLIGHT_DIRECTIONAL) {
                s += "        vec3 L = ff_lightDirection[" + n + "].xyz;\n"
                     "        float atten = 1.0;\n";
            } else {
                // Point and spot lights share this part. The w component of the attenuation is the
                // light's range, beyond which the light contributes nothing. The 1e-20 floors
                // prevent a division by zero when the vertex sits on the light or all three
                // attenuation factors are 0.
                s += "        vec3 toLight = ff_lightPosition[" + n + "].xyz - positionView.xyz;\n"
                     "        float d = length(toLight);\n"
                     "        vec3 L = toLight / max(d, 1e-20);\n"
                     "        vec4 a = ff_lightAttenuation[" + n + "];\n"
                     "        float atten = d > a.w ? 0.0 : 1.0 / max(a.x + a.y * d + a.z * d * d, 1e-20);\n";
                if (key.lightTypes[i] == D3DLIGHT_SPOT) {
                    // spot.x and spot.y are the cosines of half the inner and half the outer cone
                    // angle, and rho is the cosine of the vertex's angle from the axis. For cones
                    // of 60 and 90 degrees they are about 0.866 and 0.707; a rho of 0.8 gives (0.8
                    // - 0.707) / (0.866 - 0.707), about 0.58, raised to the falloff in spot.z.
                    // Inside the inner cone the result is 1, outside the outer one 0.
                    s += "        vec4 spot = ff_lightSpot[" + n + "];\n"
                         "        float rho = dot(-L, -ff_lightDirection[" + n + "].xyz);\n"
                         "        float cone = rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 :\n"
                         "            pow(clamp((rho - spot.y) / max(spot.x - spot.y, 1e-20), 0.0, 1.0), spot.z));\n"
                         "        atten *= cone;\n";
                }
            }
            s += "        ambient += atten * ff_lightAmbient[" + n + "].rgb;\n"
                 "        diffuse += atten * max(dot(N, L), 0.0) * ff_lightDiffuse[" + n + "].rgb;\n";
            if (key.specular) {
                s += "        vec3 H = normalize(L + V);\n"
                     "        if (dot(N, L) > 0.0) specular += atten * pow(max(dot(N, H), 0.0), ff_materialPower.x) * ff_lightSpecular[" + n + "].rgb;\n";
            }
            s += "    }\n";
        }
        // The light sums are multiplied by the material only here, after the loop, and alpha comes
        // from the diffuse material source alone, untouched by any light.
        s += "    v_color0 = clamp(vec4(matEmissive.rgb + ambient * matAmbient.rgb + diffuse * matDiffuse.rgb, matDiffuse.a), 0.0, 1.0);\n"
             "    v_color1 = clamp(vec4(specular * matSpecular.rgb, matSpecular.a), 0.0, 1.0);\n";
    } else {
        // Without lighting the vertex colours are used as they are; a missing diffuse reads as
        // opaque white and a missing specular as zero, so neither changes the later blending.
        s += std::string("    v_color0 = ") + (key.hasColor0 ? "a_color0" : "vec4(1.0)") + ";\n";
        s += std::string("    v_color1 = ") + (key.hasColor1 ? "a_color1" : "vec4(0.0)") + ";\n";
    }
    // Texture coordinates, one set per stage.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        const uint32_t index = key.stageTexcoordIndex[stage];
        const uint32_t set = index & 0xFFFF;
        std::string source;
        // The generated sources use view-space values computed above and ignore the set number.
        // Only the default case reads a vertex attribute.
        switch (index & 0xFFFF0000u) {
            case D3DTSS_TCI_CAMERASPACENORMAL: source = "vec4(normalView, 1.0)"; break;
            case D3DTSS_TCI_CAMERASPACEPOSITION: source = "vec4(positionView.xyz, 1.0)"; break;
            case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
                source = key.localViewer ? "vec4(reflect(normalize(positionView.xyz), normalView), 1.0)"
                                         : "vec4(reflect(vec3(0.0, 0.0, 1.0), normalView), 1.0)";
                break;
            case D3DTSS_TCI_SPHEREMAP:
                source = "vec4(normalView.xy * 0.5 + 0.5, 1.0, 1.0)";
                break;
            default: source = PaddedSet(set, key); break;
        }
        const uint32_t flags = key.stageTransform[stage];
        // The mask drops the projected bit: a stage that sets D3DTTFF_PROJECTED with a count of 0
        // gets no matrix. Pretransformed vertices skip the texture matrix altogether.
        if (!key.positionT && (flags & 0xFF) != D3DTTFF_DISABLE) {
            source = "(ff_textureMatrix[" + std::to_string(stage) + "] * " + source + ")";
        }
        s += "    v_texcoord" + std::to_string(stage) + " = " + source + ";\n";
    }
    // Fog: x the per-vertex factor, y the eye depth for table fog.
    s += "    float eyeDepth = " + std::string(key.rangeFog ? "length(positionView.xyz)" : "abs(positionView.z)") + ";\n";
    switch (key.vertexFog) {
        case D3DFOG_LINEAR:
        case D3DFOG_EXP:
        case D3DFOG_EXP2:
            // The mode is written as a float literal, so D3DFOG_LINEAR, which is 3, becomes
            // fv_fogAt(3.0, eyeDepth).
            s += "    float fog = fv_fogAt(" + std::to_string(key.vertexFog) + ".0, eyeDepth);\n";
            break;
        // Reads the output written by the colour section, so this text has to come after it.
        case 255: s += "    float fog = v_color1.a;\n"; break;
        default: s += "    float fog = 1.0;\n"; break;
    }
    // The depth needs no divisor: the eye depth is a distance already.
    s += "    v_fog = vec4(clamp(fog, 0.0, 1.0), eyeDepth, 0.0, 0.0);\n";
    s += std::string("    gl_PointSize = ") + (key.hasPointSize ? "a_psize" : "ff_pointSize.x") + ";\n";
    s += "}\n";
    return s;
}

// [PS] -------------------------------------------------------------------------
namespace {

// Returns a GLSL vec4 expression for one stage argument. Operation joins these strings without
// adding brackets around them, so each result must be a single operand; that is why the complement
// is wrapped in parentheses.
std::string Argument(uint8_t argument, uint32_t stage) {
    std::string value;
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: value = "diffuse"; break;
        case D3DTA_CURRENT: value = stage == 0 ? "diffuse" : "current"; break;
        case D3DTA_TEXTURE: value = "texel"; break;
        case D3DTA_TFACTOR: value = "ff_textureFactor"; break;
        case D3DTA_SPECULAR: value = "specular"; break;
        case D3DTA_TEMP: value = "temp"; break;
        case D3DTA_CONSTANT: value = "ff_stageConstant[" + std::to_string(stage) + "]"; break;
        default: value = "vec4(1.0)"; break;
    }
    // Alpha replicate is applied before the complement. D3DTA_TEXTURE with both bits gives
    // (vec4(1.0) - vec4(texel.a)), the inverted alpha in all four channels.
    if (argument & D3DTA_ALPHAREPLICATE) value = "vec4(" + value + ".a)";
    if (argument & D3DTA_COMPLEMENT) value = "(vec4(1.0) - " + value + ")";
    return value;
}

// The operation on arguments a0, a1, a2 (already chosen for the channel).
std::string Operation(uint8_t op, const std::string& a0, const std::string& a1,
                      const std::string& a2) {
    // Each case returns an unclamped vec4 expression, and the caller clamps it and takes .rgb or
    // .a. So MODULATE2X of 0.8 and 0.8 gives 1.28 here and 1.0 after the clamp. The same text
    // works for colour and alpha because the swizzle comes last.
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 + " * " + a2;
        case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
        case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
        case D3DTOP_ADD: return a1 + " + " + a2;
        case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
        case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
        case D3DTOP_SUBTRACT: return a1 + " - " + a2;
        case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " * (vec4(1.0) - " + a1 + ")";
        case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", texel.a)";
        case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", ff_textureFactor.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - texel.a)";
        case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
        case D3DTOP_PREMODULATE: return a1;
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + vec4(" + a1 + ".a) * " + a2;
        case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + vec4(" + a1 + ".a)";
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "vec4(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a)";
        case D3DTOP_DOTPRODUCT3:
            return "vec4(dot((" + a1 + ".rgb - 0.5) * 2.0, (" + a2 + ".rgb - 0.5) * 2.0))";
        case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
        // GLSL's mix returns its first argument at weight 0, so a2 comes first: a0 = 1 selects a1,
        // and a0 = 0 selects a2. The blend operations above follow the same order.
        case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default: return "current";  // the bump operations leave the colour as it is
    }
}

}  // namespace

std::string GenerateFixedPixelProgram(const std::string& bytes) {
    const PixelKey key = FromBytes<PixelKey>(bytes);
    const char* interp = key.flat ? "flat " : "";
    std::string s = "#version 450\n";
    s += kFixedBlock;
    s += SystemUniformBlock();
    s += std::string("layout(location = 10) ") + interp + "in vec4 v_color0;\n";
    s += std::string("layout(location = 11) ") + interp + "in vec4 v_color1;\n";
    s += "layout(location = 12) in vec4 v_fog;\n";
    static const char* const kSamplers[] = {"", "sampler2D", "samplerCube", "sampler3D"};
    for (uint32_t stage = 0; stage < key.stageCount; ++stage) {
        const std::string n = std::to_string(stage);
        s += "layout(location = " + n + ") in vec4 v_texcoord" + n + ";\n";
        // Only stages with a texture declare a sampler, and the stage number is its texture
        // binding.
        if (key.stages[stage].textureKind) {
            s += "layout(binding = " + n + ") uniform " + kSamplers[key.stages[stage].textureKind] +
                 " s_stage" + n + ";\n";
        }
    }
    s += "layout(location = 0) out vec4 o_color;\n";
    // These variables carry state from one stage block to the next: current and temp hold results,
    // while bump and luminance pass a bump stage's output to the following lookup. Their starting
    // values have no effect on stage 0.
    s += "void main() {\n"
         "    vec4 diffuse = v_color0;\n"
         "    vec4 specular = v_color1;\n"
         "    vec4 current = diffuse;\n"
         "    vec4 temp = vec4(0.0);\n"
         "    vec4 texel = vec4(1.0);\n"
         "    vec2 bump = vec2(0.0);\n"
         "    float luminance = 1.0;\n";
    for (uint32_t stage = 0; stage < key.stageCount; ++stage) {
        const PixelStageKey& k = key.stages[stage];
        const std::string n = std::to_string(stage);
        s += "    {\n";
        if (k.textureKind) {
            std::string coords = "v_texcoord" + n;
            // The whole vector is divided by its last counted coordinate. With a count of 3, (2,
            // 4, 2, 1) becomes (1, 2, 1, 0.5), and a 2D texture is read at (1, 2). Counts outside
            // 2 to 4 leave the coordinates undivided.
            if (k.projectedCount >= 2 && k.projectedCount <= 4) {
                static const char* const kLast[] = {"", "", ".y", ".z", ".w"};
                coords = "(" + coords + " / " + coords + kLast[k.projectedCount] + ")";
            }
            static const char* const kSwizzle[] = {"", ".xy", ".xyz", ".xyz"};
            std::string c = coords + kSwizzle[k.textureKind];
            // bump is a vec2, so it can be added only to 2D coordinates; cube and volume lookups
            // go without it.
            if (k.textureKind == 1) c = "(" + c + " + bump)";
            s += "        texel = texture(s_stage" + n + ", " + c + ") * luminance;\n";
        } else {
            // A stage without a texture reads it as opaque white.
            s += "        texel = vec4(1.0);\n";
        }
        // The reset comes after the lookup that used the values and before this stage may set new
        // ones. A bump stage therefore affects only the stage right after it.
        s += "        bump = vec2(0.0);\n        luminance = 1.0;\n";
        if (k.colorOp == D3DTOP_BUMPENVMAP || k.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
            s += "        vec4 m = ff_bumpMatrix[" + n + "];\n"
                 "        bump = vec2(texel.r * m.x + texel.g * m.z, texel.r * m.y + texel.g * m.w);\n";
            if (k.colorOp == D3DTOP_BUMPENVMAPLUMINANCE) {
                s += "        luminance = clamp(texel.b * ff_bumpLuminance[" + n + "].x + ff_bumpLuminance[" + n + "].y, 0.0, 1.0);\n";
            }
            // A bump stage writes neither current nor temp, and its alpha operation is not
            // evaluated. It closes its own block here because continue skips the closing brace at
            // the end of the loop.
            s += "    }\n";
            continue;
        }
        const std::string c = "clamp(" +
                               Operation(k.colorOp, Argument(k.colorArg0, stage),
                                         Argument(k.colorArg1, stage), Argument(k.colorArg2, stage)) +
                               ", 0.0, 1.0).rgb";
        std::string a = "current.a";
        // A disabled alpha operation keeps the alpha from before: the running one in current, or
        // the diffuse alpha at stage 0.
        if (k.alphaOp != D3DTOP_DISABLE) {
            a = "clamp(" +
                Operation(k.alphaOp, Argument(k.alphaArg0, stage), Argument(k.alphaArg1, stage),
                          Argument(k.alphaArg2, stage)) +
                ", 0.0, 1.0).a";
        } else if (stage == 0) {
            a = "diffuse.a";
        }
        s += "        vec4 result = vec4(" + c + ", " + a + ");\n";
        // A result sent to temp leaves current alone, so the next stage still sees the earlier
        // colour and can combine the two.
        s += (k.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP ? "        temp = result;\n"
                                                            : "        current = result;\n";
        s += "    }\n";
    }
    // Specular is added after the last stage and before fog, so highlights fade into the fog with
    // the rest of the colour. Neither step touches alpha, and the test below sees the alpha of the
    // stages.
    if (key.specular) s += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    // Fog's modes, colour and range are uniforms: only turning it on or off
    // picks another program. Off, fv_fogFactor's 1 left the colour as it was.
    if (key.fog) s += "    current.rgb = mix(fv_fogColor.rgb, current.rgb, fv_fogFactor(v_fog));\n";
    // Off, the test's function is 0, which passes every pixel.
    if (key.alphaTest) s += "    if (!fv_compare(uint(fv_alphaTest.x), current.a, fv_alphaTest.y)) discard;\n";
    s += "    o_color = current;\n"
         "}\n";
    return s;
}

// [UNI] ------------------------------------------------------------------------
namespace {

void Copy4(float out[4], const D3DCOLORVALUE& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// D3DCOLOR packs alpha, red, green and blue from the top byte down. 0x80FF4000 gives red 1.0,
// green 64 / 255 = 0.251, blue 0 and alpha 128 / 255 = 0.502.
void ColourOf(D3DCOLOR colour, float out[4]) {
    out[0] = ((colour >> 16) & 255) / 255.0f;
    out[1] = ((colour >> 8) & 255) / 255.0f;
    out[2] = (colour & 255) / 255.0f;
    out[3] = (colour >> 24) / 255.0f;
}

// A point (w 1) or a direction (w 0) through a D3D matrix (row vectors).
void Transform(const D3DMATRIX& m, const float in[3], float w, float out[3]) {
    // With w 0 the fourth row, which holds the translation, drops out, so a direction is rotated
    // and scaled but not moved.
    for (int c = 0; c < 3; ++c) {
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + w * m.m[3][c];
    }
}

}  // namespace

void FillFixedUniforms(const PipelineState& state, FixedUniforms* out) {
    // Unused light slots and the spare components of partly filled vectors stay zero instead of
    // holding old memory.
    std::memset(out, 0, sizeof *out);
    // The matrices are copied without a transpose. Direct3D stores rows and multiplies row
    // vectors, while GLSL reads the same 16 floats as columns, so matrix * vector in the shader
    // equals vector * matrix in Direct3D.
    for (int i = 0; i < 4; ++i) std::memcpy(out->world[i], &state.world[i], 64);
    std::memcpy(out->view, &state.view, 64);
    std::memcpy(out->projection, &state.projection, 64);
    for (int i = 0; i < 8; ++i) std::memcpy(out->textureMatrix[i], &state.textureTransforms[i], 64);
    Copy4(out->materialDiffuse, state.material.Diffuse);
    Copy4(out->materialAmbient, state.material.Ambient);
    Copy4(out->materialSpecular, state.material.Specular);
    Copy4(out->materialEmissive, state.material.Emissive);
    out->materialPower[0] = state.material.Power;
    ColourOf(state.renderStates[D3DRS_AMBIENT], out->ambient);
    int slot = 0;
    for (const auto& [index, entry] : state.lights) {
        // The same filter as in FixedVertexKey, so that slot n describes the light whose type is
        // in lightTypes[n].
        if (!entry.enabled || slot == 8) continue;
        const D3DLIGHT9& light = entry.light;
        Copy4(out->lightDiffuse[slot], light.Diffuse);
        Copy4(out->lightSpecular[slot], light.Specular);
        Copy4(out->lightAmbient[slot], light.Ambient);
        const float position[3] = {light.Position.x, light.Position.y, light.Position.z};
        // The light goes into view space here, once per fill, because the shader lights with
        // positionView and normalView.
        Transform(state.view, position, 1.0f, out->lightPosition[slot]);
        // Towards the light, in view space.
        const float direction[3] = {-light.Direction.x, -light.Direction.y, -light.Direction.z};
        float* d = out->lightDirection[slot];
        Transform(state.view, direction, 0.0f, d);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A zero direction cannot be normalised and stays zero; dividing by its length would put
        // NaN into the uniforms.
        if (length > 0) {
            for (int c = 0; c < 3; ++c) d[c] /= length;
        }
        out->lightAttenuation[slot][0] = light.Attenuation0;
        out->lightAttenuation[slot][1] = light.Attenuation1;
        out->lightAttenuation[slot][2] = light.Attenuation2;
        out->lightAttenuation[slot][3] = light.Range;
        // The half angles are turned into cosines here, so the shader can compare them with a dot
        // product and needs no inverse cosine.
        out->lightSpot[slot][0] = std::cos(light.Theta * 0.5f);
        out->lightSpot[slot][1] = std::cos(light.Phi * 0.5f);
        out->lightSpot[slot][2] = light.Falloff;
        ++slot;
    }
    ColourOf(state.renderStates[D3DRS_TEXTUREFACTOR], out->textureFactor);
    for (int stage = 0; stage < 8; ++stage) {
        ColourOf(state.stageStates[stage][D3DTSS_CONSTANT], out->stageConstant[stage]);
        for (int i = 0; i < 4; ++i) {
            // These stage states carry the bits of a float in a DWORD, so they are reinterpreted
            // rather than converted. The four matrix states are numbered consecutively from
            // D3DTSS_BUMPENVMAT00, and the loop relies on that: x and y hold the first row, z and
            // w the second, as the pixel program's bump expression expects.
            out->bumpMatrix[stage][i] = BitsFloat(state.stageStates[stage][D3DTSS_BUMPENVMAT00 + i]);
        }
        out->bumpLuminance[stage][0] = BitsFloat(state.stageStates[stage][D3DTSS_BUMPENVLSCALE]);
        out->bumpLuminance[stage][1] = BitsFloat(state.stageStates[stage][D3DTSS_BUMPENVLOFFSET]);
    }
    out->pointSize[0] = BitsFloat(state.renderStates[D3DRS_POINTSIZE]);
}

}  // namespace gpu::detail

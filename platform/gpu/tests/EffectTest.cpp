// D3DX effects of the layer: the text read into parameters, annotations,
// techniques and passes; includes and macros through the preprocessor;
// errors with file and line; the compiled form read back alike and
// refused when damaged; drawing through a state manager.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/D3DXEffect.h"
#include "platform/gpu/SimulatedDevice.h"

namespace {

using namespace gpu;

// The tests below depend on details of this text. The order of the declarations is the order of
// the parameter indices, COMMON_SCALE comes from the include alone, and the first pass of Unlit
// has no name on purpose. Gains is read by the vertex program and Tint by the pixel program, which
// is what tells the two techniques apart when used parameters are asked for. A change here must be
// carried into the tables that describe it.
const char* const kLit = R"(
#include "common.fxh"
shared float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint < string UIName = "Tint"; float UIMin = -1.5; int Steps = 4; > = float4(1, 0.5, 0.25, 1);
float Gains[3] = {0.5, 1.5, 2.5};
bool UseFog = true;
int Count = 7;
string Label = "lit";
texture DiffuseMap : DIFFUSEMAP;
sampler2D DiffuseSampler = sampler_state {
    Texture = <DiffuseMap>;
    MinFilter = Linear;
    AddressU = Wrap;
};
static float Hidden = 3;

struct VSOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VSOut MainVS(float4 position : POSITION, float3 normal : NORMAL, float2 uv : TEXCOORD1) {
    VSOut o;
    o.position = mul(position, WorldViewProj) + float4(normal * Gains[1], 0);
    o.uv = uv;
    return o;
}
float4 MainPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(DiffuseSampler, uv) * Tint * COMMON_SCALE; }

technique Lit_SM3 < int Implementation = 0; string Description = "lit"; > {
    pass P0 < float Weight = 2; > {
        ZEnable = true;
        CullMode = CCW;
        SrcBlend = SrcAlpha;
        AlphaRef = <Count>;
        VertexShader = compile vs_3_0 MainVS();
        PixelShader = compile ps_3_0 MainPS();
    }
}
technique Unlit {
    pass { FogEnable = false; DepthBias = 0.5; VertexShader = compile vs_2_0 MainVS(); PixelShader = NULL; }
    pass Second { ZWriteEnable = FALSE; }
}
)";

// Serves includes from memory. Open hands out a pointer into the string held by `files`, so the
// map must stay alive and unchanged while a compile reads it, and Close has nothing to free.
class Includes : public ID3DXInclude {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> opened;
    HRESULT Open(D3DXINCLUDE_TYPE, const char* name, const void*, const void** data, UINT* bytes) override {
        // Noted before the lookup, so a name that is not found is listed too.
        opened.push_back(name);
        auto found = files.find(name);
        // A missing file fails the call with the two outputs left unwritten.
        if (found == files.end()) return E_FAIL;
        *data = found->second.data();
        *bytes = static_cast<UINT>(found->second.size());
        return D3D_OK;
    }
    HRESULT Close(const void*) override { return D3D_OK; }
};

// Copies by the buffer's size, not up to a terminator. A null buffer, as when there are no
// messages, gives an empty string.
std::string Text(ID3DXBuffer* buffer) {
    return buffer ? std::string(static_cast<const char*>(buffer->GetBufferPointer()), buffer->GetBufferSize()) : "";
}

// Makes an effect from source text or from compiled bytes, both through the same D3DXCreateEffect
// call. The length is passed along, so zero bytes in a compiled form do not cut it short. By
// default there is no device, which is enough to read, describe and set parameters. A failure
// returns an empty Ref, which tests as false.
Ref<ID3DXEffect> Create(const std::string& text, std::string* errors, Includes* include = nullptr,
                        const D3DXMACRO* macros = nullptr, IDirect3DDevice9* device = nullptr) {
    Ref<ID3DXEffect> effect;
    Ref<ID3DXBuffer> messages;
    const HRESULT result = D3DXCreateEffect(device, text.data(), static_cast<UINT>(text.size()), macros, include, 0,
                                            nullptr, effect.Out(), messages.Out());
    // Copied before the result is looked at, because the failing cases are the ones whose messages
    // the tests read.
    if (errors) *errors = Text(messages.Get());
    if (FAILED(result)) return {};
    return effect;
}

Includes LitIncludes() {
    Includes include;
    include.files["common.fxh"] = "#define COMMON_SCALE 2.0\n";
    return include;
}

// What a state manager was asked, in order.
class Recorder : public ID3DXEffectStateManager {
public:
    std::vector<std::string> calls;
    // The values by register number, each entry four floats. The call log keeps only the start and
    // count of an upload, so the contents have to be looked up here; a later upload to the same
    // register replaces the earlier one.
    std::map<UINT, std::vector<float>> vertexFloats, pixelFloats;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return Call("transform"); }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return Call("material"); }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return Call("light"); }
    HRESULT LightEnable(DWORD, BOOL) override { return Call("lightenable"); }
    // State and value are logged as plain numbers, so an expectation is spelled with the Direct3D
    // constants: CullMode = CCW becomes "rs 22=3".
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return Call("rs " + std::to_string(state) + "=" + std::to_string(value));
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return Call("texture " + std::to_string(stage) + (texture ? " set" : " null"));
    }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return Call("tss"); }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return Call("ss " + std::to_string(sampler) + " " + std::to_string(type) + "=" + std::to_string(value));
    }
    HRESULT SetNPatchMode(float) override { return Call("npatch"); }
    HRESULT SetFVF(DWORD) override { return Call("fvf"); }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return Call("vs"); }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        // Register start + i takes the floats from 4 * i up to 4 * i + 3: in an upload of 4
        // registers from 0, register 3 gets data[12] to data[15].
        for (UINT i = 0; i < count; ++i) vertexFloats[start + i].assign(data + 4 * i, data + 4 * i + 4);
        return Call("vsf " + std::to_string(start) + " " + std::to_string(count));
    }
    HRESULT SetVertexShaderConstantI(UINT, const int32_t*, UINT) override { return Call("vsi"); }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return Call("vsb"); }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return Call("ps"); }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        for (UINT i = 0; i < count; ++i) pixelFloats[start + i].assign(data + 4 * i, data + 4 * i + 4);
        return Call("psf " + std::to_string(start) + " " + std::to_string(count));
    }
    HRESULT SetPixelShaderConstantI(UINT, const int32_t*, UINT) override { return Call("psi"); }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return Call("psb"); }

private:
    // Every setter but QueryInterface ends here and succeeds, so the effect under test is never
    // stopped by a failing state manager.
    HRESULT Call(const std::string& call) {
        calls.push_back(call);
        return D3D_OK;
    }
};

// Checks an effect made from kLit against the text. The source and the compiled form both go
// through it, which is how the two are shown to be alike. It returns void because the ASSERT
// macros need that, and a failed ASSERT leaves this function only, not the test that called it.
void ExpectLitDescriptions(ID3DXEffect* effect) {
    D3DXEFFECT_DESC desc;
    ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Parameters, 8u) << "the static is no parameter";
    EXPECT_EQ(desc.Techniques, 2u);
    // One row for each parameter, in the order of declaration, since the loop below uses the row
    // number as the parameter index. `elements` is 0 for anything that is not an array, so a
    // single value and an array of one stay distinct. A null semantic means the text gives none.
    const struct Row {
        const char* name;
        const char* semantic;
        D3DXPARAMETER_CLASS parameterClass;
        D3DXPARAMETER_TYPE type;
        UINT rows, columns, elements, annotations;
        DWORD flags;
    } rows[] = {
        {"WorldViewProj", "WORLDVIEWPROJECTION", D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4, 0, 0, D3DX_PARAMETER_SHARED},
        {"Tint", nullptr, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 0, 3, 0},
        {"Gains", nullptr, D3DXPC_SCALAR, D3DXPT_FLOAT, 1, 1, 3, 0, 0},
        {"UseFog", nullptr, D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 0, 0, 0},
        {"Count", nullptr, D3DXPC_SCALAR, D3DXPT_INT, 1, 1, 0, 0, 0},
        {"Label", nullptr, D3DXPC_OBJECT, D3DXPT_STRING, 1, 1, 0, 0, 0},
        {"DiffuseMap", "DIFFUSEMAP", D3DXPC_OBJECT, D3DXPT_TEXTURE, 1, 1, 0, 0, 0},
        {"DiffuseSampler", nullptr, D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 0, 0, 0},
    };
    for (UINT i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        D3DXPARAMETER_DESC parameter;
        ASSERT_EQ(effect->GetParameterDesc(effect->GetParameter(nullptr, i), &parameter), D3D_OK);
        EXPECT_STREQ(parameter.Name, rows[i].name);
        // A parameter without a semantic must report a null pointer, not an empty string. An
        // unnamed pass, further down, does report an empty string.
        if (rows[i].semantic) EXPECT_STREQ(parameter.Semantic, rows[i].semantic);
        else EXPECT_EQ(parameter.Semantic, nullptr);
        EXPECT_EQ(parameter.Class, rows[i].parameterClass);
        EXPECT_EQ(parameter.Type, rows[i].type);
        EXPECT_EQ(parameter.Rows, rows[i].rows);
        EXPECT_EQ(parameter.Columns, rows[i].columns);
        EXPECT_EQ(parameter.Elements, rows[i].elements);
        EXPECT_EQ(parameter.Annotations, rows[i].annotations);
        EXPECT_EQ(parameter.Flags, rows[i].flags);
    }
    float tint[4] = {};
    EXPECT_EQ(effect->GetVector("Tint", tint), D3D_OK);
    EXPECT_FLOAT_EQ(tint[1], 0.5f);
    EXPECT_FLOAT_EQ(tint[2], 0.25f);
    float gain = 0;
    // Elements count from 0, so element 2 is the last of {0.5, 1.5, 2.5}.
    EXPECT_EQ(effect->GetFloat(effect->GetParameterElement("Gains", 2), &gain), D3D_OK);
    EXPECT_FLOAT_EQ(gain, 2.5f);
    BOOL fog = FALSE;
    EXPECT_EQ(effect->GetBool("UseFog", &fog), D3D_OK);
    EXPECT_TRUE(fog);
    const char* label = nullptr;
    EXPECT_EQ(effect->GetString("Label", &label), D3D_OK);
    EXPECT_STREQ(label, "lit");
    const char* uiName = nullptr;
    // An annotation is looked up on its owner and yields a handle that the ordinary getters
    // accept. The owner may be given by name, as here, or by handle, as for the technique below.
    EXPECT_EQ(effect->GetString(effect->GetAnnotationByName("Tint", "UIName"), &uiName), D3D_OK);
    EXPECT_STREQ(uiName, "Tint");
    float uiMin = 0;
    EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName("Tint", "UIMin"), &uiMin), D3D_OK);
    EXPECT_FLOAT_EQ(uiMin, -1.5f);
    int32_t steps = 0;
    // Index 2 is the third annotation of Tint, after UIName and UIMin.
    EXPECT_EQ(effect->GetInt(effect->GetAnnotation("Tint", 2), &steps), D3D_OK);
    EXPECT_EQ(steps, 4);
    // The text spells the semantic in capitals, so this lookup must ignore case. Comparing handles
    // shows that both ways reach the same parameter.
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "diffusemap"), effect->GetParameterByName(nullptr, "DiffuseMap"));

    D3DXHANDLE lit = effect->GetTechniqueByName("Lit_SM3");
    D3DXTECHNIQUE_DESC technique;
    ASSERT_EQ(effect->GetTechniqueDesc(lit, &technique), D3D_OK);
    EXPECT_EQ(technique.Passes, 1u);
    EXPECT_EQ(technique.Annotations, 2u);
    // Starts at -1 because the expected value is 0: a getter that wrote nothing would otherwise
    // pass.
    int32_t implementation = -1;
    EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(lit, "Implementation"), &implementation), D3D_OK);
    EXPECT_EQ(implementation, 0);
    D3DXPASS_DESC pass;
    ASSERT_EQ(effect->GetPassDesc(effect->GetPass(lit, 0), &pass), D3D_OK);
    EXPECT_STREQ(pass.Name, "P0");
    EXPECT_EQ(pass.Annotations, 1u);
    ASSERT_NE(pass.pVertexShaderFunction, nullptr);
    ASSERT_NE(pass.pPixelShaderFunction, nullptr);
    EXPECT_EQ(D3DXGetShaderVersion(pass.pVertexShaderFunction), D3DVS_VERSION(3, 0));
    D3DXSEMANTIC semantics[4];
    // Goes in as the size of the array and must come back as the number of inputs, 3.
    UINT count = 4;
    ASSERT_EQ(D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, semantics, &count), D3D_OK);
    ASSERT_EQ(count, 3u);
    std::vector<std::pair<UINT, UINT>> inputs;
    for (UINT i = 0; i < count; ++i) inputs.emplace_back(semantics[i].Usage, semantics[i].UsageIndex);
    // Sorted so that the order in which the program lists its inputs does not matter. The pairs
    // are usage and index: {0, 0} is POSITION0, {3, 0} is NORMAL0 and {5, 1} is TEXCOORD1.
    std::sort(inputs.begin(), inputs.end());
    EXPECT_EQ(inputs, (std::vector<std::pair<UINT, UINT>>{{0, 0}, {3, 0}, {5, 1}}));

    D3DXHANDLE unlit = effect->GetTechnique(1);
    ASSERT_EQ(effect->GetTechniqueDesc(unlit, &technique), D3D_OK);
    EXPECT_STREQ(technique.Name, "Unlit");
    EXPECT_EQ(technique.Passes, 2u);
    ASSERT_EQ(effect->GetPassDesc(effect->GetPass(unlit, 0), &pass), D3D_OK);
    EXPECT_STREQ(pass.Name, "");
    // PixelShader = NULL in the text gives a null function pointer, while the pass itself is still
    // described.
    EXPECT_EQ(pass.pPixelShaderFunction, nullptr);
    EXPECT_EQ(effect->GetPassByName(unlit, "Second"), effect->GetPass(unlit, 1));
}

TEST(Effect, TheTextGivesParametersAnnotationsTechniquesAndPasses) {
    Includes include = LitIncludes();
    std::string errors;
    Ref<ID3DXEffect> effect = Create(kLit, &errors, &include);
    ASSERT_TRUE(effect) << errors;
    // The whole list is compared, so the include has to be asked for exactly once and nothing else
    // may be opened.
    EXPECT_EQ(include.opened, std::vector<std::string>{"common.fxh"});
    ExpectLitDescriptions(effect.Get());
}

TEST(Effect, UsedParametersAreThoseOfThePassProgramsAndStates) {
    Includes include = LitIncludes();
    std::string errors;
    Ref<ID3DXEffect> effect = Create(kLit, &errors, &include);
    ASSERT_TRUE(effect) << errors;
    D3DXHANDLE lit = effect->GetTechniqueByName("Lit_SM3");
    D3DXHANDLE unlit = effect->GetTechniqueByName("Unlit");
    // Use is counted through every path a pass has. Count is reached only by the state AlphaRef =
    // <Count>, and DiffuseMap only through the Texture of the sampler that MainPS reads. UseFog
    // and Label are read by nothing. Unlit runs MainVS without a pixel program, so Gains is used
    // there and Tint is not.
    const struct Row {
        const char* parameter;
        D3DXHANDLE technique;
        bool used;
    } rows[] = {
        {"WorldViewProj", lit, true}, {"Tint", lit, true},     {"Gains", lit, true},
        {"DiffuseSampler", lit, true}, {"DiffuseMap", lit, true}, {"Count", lit, true},
        {"UseFog", lit, false},       {"Label", lit, false},    {"Tint", unlit, false},
        {"Gains", unlit, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.parameter) + (row.technique == lit ? " in Lit_SM3" : " in Unlit"));
        EXPECT_EQ(effect->IsParameterUsed(row.parameter, row.technique), row.used ? TRUE : FALSE);
    }
}

TEST(Effect, MacrosAndIncludesArePreprocessed) {
    Includes include;
    include.files["scale.fxh"] = "float Scale = SCALE_VALUE;\n";
    // The list ends at the pair of nulls. SCALE_VALUE appears only inside the included file, so a
    // Scale of 0.75 shows that macros given by the caller reach the text of includes.
    const D3DXMACRO macros[] = {{"SCALE_VALUE", "0.75"}, {nullptr, nullptr}};
    std::string errors;
    Ref<ID3DXEffect> effect = Create("#include \"scale.fxh\"\ntechnique T { pass { } }\n", &errors, &include, macros);
    ASSERT_TRUE(effect) << errors;
    float scale = 0;
    EXPECT_EQ(effect->GetFloat("Scale", &scale), D3D_OK);
    EXPECT_FLOAT_EQ(scale, 0.75f);
}

TEST(Effect, AnErrorInAnIncludeNamesTheIncludedFile) {
    Includes include;
    include.files["common.fxh"] = "float A;\nfloat B = ;\n";
    std::string errors;
    EXPECT_FALSE(Create("float Before;\n#include \"common.fxh\"\nfloat After;\n", &errors, &include));
    EXPECT_NE(errors.find("common.fxh(2): error"), std::string::npos) << errors;
}

TEST(Effect, TextErrorsNameTheFileAndLine) {
    const struct Row {
        const char* name;
        const char* text;
        const char* expected;  // in the messages
    } rows[] = {
        {"missing semicolon", "float A = 1\nfloat B;\n", "(2): error"},
        {"unknown state", "technique T {\n pass {\n  NoSuchState = 1;\n }\n}\n", "(3): error: unknown state 'NoSuchState'"},
        {"bad state value", "technique T { pass {\n CullMode = Sideways; } }\n", "(2): error: 'Sideways' is no value of CullMode"},
        {"pixel profile for a vertex program", "float4 V() : POSITION { return 0; }\ntechnique T { pass {\n VertexShader = compile ps_2_0 V(); } }\n",
         "(3): error: profile ps_2_0 does not make a vertex program"},
        {"unfinished technique", "technique T { pass {\n", "error: '}' expected"},
        {"program that does not compile", "float4 V() : POSITION { return undefinedThing; }\ntechnique T { pass { VertexShader = compile vs_2_0 V(); } }\n",
         "V (vs_2_0) failed to compile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        EXPECT_FALSE(Create(row.text, &errors));
        EXPECT_NE(errors.find(row.expected), std::string::npos) << errors;
    }
}

TEST(Effect, TheCompiledFormReadsBackAsTheText) {
    Includes include = LitIncludes();
    Ref<ID3DXEffectCompiler> compiler;
    Ref<ID3DXBuffer> errors;
    ASSERT_EQ(D3DXCreateEffectCompiler(kLit, static_cast<UINT>(std::strlen(kLit)), nullptr, &include, 0,
                                       compiler.Out(), errors.Out()),
              D3D_OK)
        << Text(errors.Get());
    Ref<ID3DXBuffer> compiled;
    ASSERT_EQ(compiler->CompileEffect(0, compiled.Out(), errors.Out()), D3D_OK);
    // Built with an explicit size, since binary data may hold zero bytes that would end a plain C
    // string.
    const std::string bytes(static_cast<const char*>(compiled->GetBufferPointer()), compiled->GetBufferSize());
    ASSERT_EQ(bytes.substr(0, 4), "FVFX");
    std::string messages;
    // No include handler is passed this time: the compiled form must already contain what
    // common.fxh supplied.
    Ref<ID3DXEffect> effect = Create(bytes, &messages);
    ASSERT_TRUE(effect) << messages;
    ExpectLitDescriptions(effect.Get());
}

TEST(Effect, ADamagedCompiledFormIsRefusedWithOneReport) {
    Includes include = LitIncludes();
    Ref<ID3DXEffectCompiler> compiler;
    ASSERT_EQ(D3DXCreateEffectCompiler(kLit, static_cast<UINT>(std::strlen(kLit)), nullptr, &include, 0,
                                       compiler.Out(), nullptr),
              D3D_OK);
    Ref<ID3DXBuffer> compiled;
    ASSERT_EQ(compiler->CompileEffect(0, compiled.Out(), nullptr), D3D_OK);
    const std::string good(static_cast<const char*>(compiled->GetBufferPointer()), compiled->GetBufferSize());
    // The low three bytes of a little-endian count become 0xFF, turning 8 parameters into at least
    // 16777215, far more than the file can hold. The reader must notice this from the size of the
    // file.
    std::string huge = good;
    huge[8] = '\xFF';  // the parameter count
    huge[9] = '\xFF';
    huge[10] = '\xFF';
    std::string badCode = good;
    // Finds the last block of program code in the file. Spoiling its first letter leaves the
    // structure around it intact, so only the check of the program code itself can refuse it. The
    // assertion must come before the indexing, which would be out of bounds for npos.
    const size_t code = badCode.rfind("FVPC");
    ASSERT_NE(code, std::string::npos);
    badCode[code] = 'X';
    // The version row is made with an explicit length of 8, because its text contains zero bytes:
    // four letters, then the number 2 in little-endian order.
    const struct Row {
        const char* name;
        std::string bytes;
        const char* expected;
    } rows[] = {
        {"truncated", good.substr(0, good.size() / 2), "compiled effect refused"},
        {"a count past the end", huge, "a count runs past the file"},
        {"program code of no kind", badCode, "is not program code of this layer"},
        {"another version", std::string("FVFX\x02\0\0\0", 8), "version 2 is not read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string messages;
        EXPECT_FALSE(Create(row.bytes, &messages));
        EXPECT_NE(messages.find(row.expected), std::string::npos) << messages;
        // Each report ends in a newline, so one newline means that reading stopped at the first
        // problem without a trail of follow-on errors.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << "one report";
    }
}

TEST(Effect, PassesSetStatesProgramsRegistersAndSamplersThroughTheStateManager) {
    Includes include = LitIncludes();
    std::string errors;
    Ref<ID3DXEffect> effect = Create(kLit, &errors, &include);
    ASSERT_TRUE(effect) << errors;
    Ref<Recorder> recorder = Ref<Recorder>::Adopt(new Recorder());
    ASSERT_EQ(effect->SetStateManager(recorder.Get()), D3D_OK);
    // Each element is 10 * row + column, so a value names its own place: 23 can only come from row
    // 2, column 3. This makes a transposed upload visible.
    D3DMATRIX matrix{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix.m[r][c] = static_cast<float>(10 * r + c);
    ASSERT_EQ(effect->SetMatrix("WorldViewProj", &matrix), D3D_OK);
    ASSERT_EQ(effect->SetTechnique("Lit_SM3"), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // A reference, not a copy, so `has` also sees the log after it is cleared and filled again
    // further down.
    const std::vector<std::string>& calls = recorder->calls;
    auto has = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
    EXPECT_TRUE(has("rs 7=1")) << "ZEnable = true";
    EXPECT_TRUE(has("rs 22=3")) << "CullMode = CCW";
    EXPECT_TRUE(has("rs 19=5")) << "SrcBlend = SrcAlpha";
    EXPECT_TRUE(has("rs 24=7")) << "AlphaRef = <Count>";
    EXPECT_TRUE(has("vs"));
    EXPECT_TRUE(has("ps"));
    EXPECT_TRUE(has("texture 0 null")) << "DiffuseMap has no texture yet";
    EXPECT_TRUE(has("ss 0 6=2")) << "MinFilter = Linear";
    EXPECT_TRUE(has("ss 0 1=1")) << "AddressU = Wrap";
    // The column-major matrix: register c holds column c.
    ASSERT_EQ(recorder->vertexFloats.count(0), 1u);
    EXPECT_EQ(recorder->vertexFloats[0], (std::vector<float>{0, 10, 20, 30}));
    EXPECT_EQ(recorder->vertexFloats[3], (std::vector<float>{3, 13, 23, 33}));
    // Emptied so that what follows comes from CommitChanges alone and not from BeginPass.
    recorder->calls.clear();
    recorder->vertexFloats.clear();
    // Row 0, column 0 was 0 and is the first float of register 0, so the upload expected below
    // differs from the earlier one in that place only.
    matrix.m[0][0] = 99.0f;
    ASSERT_EQ(effect->SetMatrix("WorldViewProj", &matrix), D3D_OK);
    ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    EXPECT_FALSE(has("rs 7=1")) << "states are the pass's beginning only";
    EXPECT_EQ(recorder->vertexFloats[0], (std::vector<float>{99, 10, 20, 30})) << "the new value sent";
    // rfind with position 0 tests for a prefix. "vsf" leaves out the "vs", "vsi" and "vsb"
    // entries, so only uploads of float registers are counted.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("vsf", 0) == 0; }),
              1)
        << "the vertex program's float registers in one call";
    // A refused BeginPass must not disturb the open pass: the EndPass and End after it still
    // succeed. The second End then fails, as no Begin is left to match it.
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL) << "inside a pass";
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
}

TEST(Effect, QueryInterfaceAnswersTheEffectsIdOnly) {
    std::string errors;
    Ref<ID3DXEffect> effect = Create("float A;\n", &errors);
    ASSERT_TRUE(effect) << errors;
    void* object = nullptr;
    ASSERT_EQ(effect->QueryInterface(IID_ID3DXEffect, &object), D3D_OK);
    EXPECT_EQ(object, effect.Get());
    // A successful QueryInterface adds a reference, which has to be given back here or the effect
    // would outlive its Ref.
    static_cast<ID3DXEffect*>(object)->Release();
    EXPECT_EQ(effect->QueryInterface(IID_ID3DXEffectStateManager, &object), E_NOINTERFACE);
    // `object` still held the effect's address from the first query, so null here shows that a
    // refused query clears its output.
    EXPECT_EQ(object, nullptr);
}

}  // namespace

namespace {

using namespace gpu;

// Every one of many parameters, annotations, techniques and passes is found
// by its handle and by its name; a name is never taken for a handle.
TEST(Effect, EveryHandleOfALargeEffectFindsItsObject) {
    // Parameter i starts with the value i and carries an annotation with the same number, so a
    // handle that leads to the wrong object gives itself away by its value.
    constexpr int kParameters = 70;
    std::string text;
    for (int i = 0; i < kParameters; ++i)
        text += "float P" + std::to_string(i) + " < int Order = " + std::to_string(i) + "; > = " + std::to_string(i) + ";\n";
    text += "float4 V(float4 p : POSITION) : POSITION { return p; }\n";
    // All three techniques use the pass names A and B, so a bare pass name cannot tell which pass
    // is meant.
    for (int t = 0; t < 3; ++t)
        text += "technique T" + std::to_string(t) + " { pass A { VertexShader = compile vs_2_0 V(); } pass B { } }\n";
    std::string errors;
    Ref<ID3DXEffect> effect = Create(text, &errors);
    ASSERT_TRUE(effect) << errors;
    for (int i = 0; i < kParameters; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "P" + std::to_string(i);
        const D3DXHANDLE handle = effect->GetParameter(nullptr, static_cast<UINT>(i));
        ASSERT_NE(handle, nullptr);
        D3DXPARAMETER_DESC desc;
        ASSERT_EQ(effect->GetParameterDesc(handle, &desc), D3D_OK);
        EXPECT_EQ(std::string(desc.Name), name);
        // Written through the handle and read back through the name, so both must lead to the same
        // parameter. 2 * i differs from the initial value i for every parameter but the first.
        ASSERT_EQ(effect->SetFloat(handle, float(2 * i)), D3D_OK);
        float read = -1.0f;
        ASSERT_EQ(effect->GetFloat(name.c_str(), &read), D3D_OK);
        EXPECT_EQ(read, float(2 * i));
        int32_t order = -1;
        EXPECT_EQ(effect->GetInt(effect->GetAnnotationByName(handle, "Order"), &order), D3D_OK);
        EXPECT_EQ(order, i);
    }
    for (int t = 0; t < 3; ++t) {
        const D3DXHANDLE technique = effect->GetTechnique(static_cast<UINT>(t));
        D3DXTECHNIQUE_DESC desc;
        ASSERT_EQ(effect->GetTechniqueDesc(technique, &desc), D3D_OK);
        EXPECT_EQ(std::string(desc.Name), "T" + std::to_string(t));
        EXPECT_EQ(effect->GetTechniqueByName(desc.Name), technique);
        D3DXPASS_DESC pass;
        EXPECT_EQ(effect->GetPassDesc(effect->GetPass(technique, 1), &pass), D3D_OK);
        EXPECT_STREQ(pass.Name, "B");
    }
    float read = -1.0f;
    // The names end at P69, so this one matches nothing. A D3DXHANDLE is itself a string pointer,
    // which is why names and handles share one argument and must be told apart.
    EXPECT_EQ(effect->GetFloat("P999", &read), D3DERR_INVALIDCALL);
    D3DXPASS_DESC pass;
    EXPECT_EQ(effect->GetPassDesc("A", &pass), D3DERR_INVALIDCALL) << "a pass is found by its handle only";
}

TEST(Effect, ANullReferenceDeviceTakesTheEffectsProgramsAndDrawsNothing) {
    // Any backend: a null-reference device is a simulating one.
    Ref<IDirect3D9> d3d = Ref<IDirect3D9>::Adopt(OpenSimulatedDirect3D({TypicalSimulatedAdapter()}));
    D3DPRESENT_PARAMETERS parameters;
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    Ref<IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_NULLREF, 0, 0x22, &parameters, device.Out()), D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    // MakeSimulatedDevice copies the requested type into the caps, so the device reports itself as
    // a null-reference one although its class is the simulating one.
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_NULLREF);
    const std::string text =
        "float4 V(float4 p : POSITION) : POSITION { return p; }\n"
        "technique T { pass { VertexShader = compile vs_2_0 V(); } }\n";
    Ref<ID3DXEffect> effect;
    ASSERT_EQ(D3DXCreateEffect(device.Get(), text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                               nullptr, effect.Out(), nullptr),
              D3D_OK);
    UINT passes = 0;
    // With no state manager set, the pass goes to the device itself. Flags of 0 also ask Begin to
    // save the device state and End to restore it, unlike the recorder test.
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    // DoDraw is what raises drawCount, and the test issues no draw, so 0 shows that beginning and
    // ending a pass is not counted as one.
    EXPECT_EQ(AsSimulated(device.Get())->drawCount, 0u);
}

}  // namespace

// The effect parameter parser: predefined values (with the inverse and
// transpose spellings), attributes with their ranges and colours, globals,
// texture maps (named, decals, shader maps counted per file), object
// parameters with their automatic indices, and what is skipped.
#include <cstring>
#include <string>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderFactory.h"

namespace {

using dx9test::ShaderTest;
using Desc = KyD3DXEffectParameterDesc;

// The effect is made with a null device, which is enough to read parameters and annotations. If
// the text does not compile, the compiler's message goes into the failure and an empty reference
// is returned, so callers check it before use.
gpu::Ref<gpu::ID3DXEffect> MakeEffect(const std::string& text) {
    gpu::Ref<gpu::ID3DXEffect> effect;
    gpu::Ref<gpu::ID3DXBuffer> errors;
    const HRESULT result = gpu::D3DXCreateEffect(nullptr, text.data(), static_cast<UINT>(text.size()), nullptr,
                                                 nullptr, 0, nullptr, effect.Out(), errors.Out());
    EXPECT_TRUE(SUCCEEDED(result)) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    return effect;
}

// The parser takes a parameter's position, while the tests know names, so this searches the
// effect's list. An unknown name is recorded as a failure and answered with 0, so the test goes on
// with the wrong parameter but can no longer pass.
uint32_t IndexOf(gpu::ID3DXEffect* effect, const char* name) {
    gpu::D3DXEFFECT_DESC desc;
    effect->GetDesc(&desc);
    for (uint32_t i = 0; i < desc.Parameters; ++i) {
        gpu::D3DXPARAMETER_DESC parameter;
        effect->GetParameterDesc(effect->GetParameter(nullptr, i), &parameter);
        if (std::strcmp(parameter.Name, name) == 0) return i;
    }
    ADD_FAILURE() << name << " is not a parameter";
    return 0;
}

// Fixture for parsing single parameters by name. The parser and the attribute list live as long as
// the test, so the indices the parser hands out and the attributes that are made build up from one
// Make() call to the next.
class EffectParameterTest : public ShaderTest {
protected:
    // The parameter parsed and made, with its attributes; false when the
    // parser skipped it.
    bool Make(gpu::ID3DXEffect* effect, const char* name, KyD3DXEffectParameter& parameter, Desc* copy = nullptr) {
        const Desc* desc = parser.ParseParameter(effect, IndexOf(effect, name));
        if (desc == nullptr) return false;
        if (copy != nullptr) {
            copy->kind = desc->kind;
            copy->mapName = desc->mapName;
            copy->mapIndex = desc->mapIndex;
            copy->objectIndex = desc->objectIndex;
            copy->global = desc->global;
        }
        // InitFromDesc can also answer false, so a false from Make() does not by itself tell which
        // of the two steps refused the parameter.
        return parameter.InitFromDesc(*desc, attributes);
    }
    // One parser serves all calls in a test, so automatic indices depend on the order in which
    // parameters are asked for, not on their order in the effect text.
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
};

TEST_F(EffectParameterTest, PredefinedMatricesAndTheirInverseAndTransposeSpellings) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect(
        "float4x4 WorldViewProj : WORLDVIEWPROJECTION;\n"
        "float4x4 A : worldviewprojit;\nfloat4x4 B : WorldViewProjInverseTranspose;\nfloat4x4 C : invworldviewprojtrans;\n"
        "float4x3 Palette[20] : SkinBoneMatrix3;\n"
        "float4x4 Made < string VarType = \"PREDEFINED\"; string DefinedMapping = \"WorldViewProj\"; int NTMIndex = 3; >;\n");
    ASSERT_TRUE(effect);
    // A, B and C spell the same inverse transpose in three ways and must all give 24. Made has no
    // semantic and gets the code of WorldViewProj from its annotations, with 3 from NTMIndex as
    // the extra index. Palette has 20 elements and reports 20 registers, so the count goes by
    // elements here.
    const struct Row {
        const char* name;
        uint32_t code, registers, extra;
    } rows[] = {{"WorldViewProj", 11, 1, 0}, {"A", 24, 1, 0}, {"B", 24, 1, 0},
                {"C", 24, 1, 0}, {"Palette", 35, 20, 0}, {"Made", 11, 1, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh parameter for each row, so that no value left over from the row before can
        // satisfy a check.
        KyD3DXEffectParameter parameter;
        ASSERT_TRUE(Make(effect.Get(), row.name, parameter));
        EXPECT_EQ(parameter.m_uiKind, static_cast<uint32_t>(Desc::kPredefined));
        EXPECT_EQ(parameter.m_uiPredefinedMapping, row.code);
        EXPECT_EQ(parameter.m_uiRegisterCount, row.registers);
        EXPECT_EQ(parameter.m_uiExtraIndex, row.extra);
    }
    EXPECT_EQ(attributes.GetCount(), 0u) << "predefined values are no attributes";
}

TEST_F(EffectParameterTest, AttributesTakeTheirTypeRangeAndColour) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect(
        "float4 Tint < string VarType = \"ATTRIBUTE\"; bool color = true; > = {1, 0.5, 0.25, 1};\n"
        "float Gain < float uimin = 0; float uimax = 0; > = 0.5;\n"
        "float GainNegative < float uimin = -1; float uimax = 0; >;\n"
        "float GainRanged < float uimin = -1; float uimax = 2; > = 1;\n"
        "float4 Col < float4 uimin = {0, 0, 0, 0}; float4 uimax = {1, 1, 1, 1}; >;\n"
        "float2 Offset;\n"
        "bool Flip = true;\n"
        "int Steps < int uimin = 1; int uimax = 8; > = 3;\n"
        "float3x3 Basis;\n"
        "float Huge = 1e999;\n");
    ASSERT_TRUE(effect);
    // The range's first component, or none: an attribute of a ranged type
    // without a range keeps zeros; the others keep no range at all.
    enum Range { kNoneKept, kZeros, kSet };
    // A range with an upper end of 0 is not taken over: GainNegative asks for -1 to 0 and reads 0
    // to 0, while GainRanged keeps -1 to 2. Steps declares a range too, but as an integer it keeps
    // none. Tint is a colour because of its color annotation; Col, also a float4 but without one,
    // is a four-part point.
    const struct Row {
        const char* name;
        uint32_t type;
        Range range;
        float low, high;
    } rows[] = {{"Tint", KyShaderAttributeDesc::kColor, kZeros, 0, 0},
                {"Gain", KyShaderAttributeDesc::kFloat, kZeros, 0, 0},
                {"GainNegative", KyShaderAttributeDesc::kFloat, kZeros, 0, 0},
                {"GainRanged", KyShaderAttributeDesc::kFloat, kSet, -1, 2},
                {"Col", KyShaderAttributeDesc::kPoint4, kSet, 0, 1},
                {"Offset", KyShaderAttributeDesc::kPoint2, kZeros, 0, 0},
                {"Flip", KyShaderAttributeDesc::kBool, kNoneKept, 0, 0},
                {"Steps", KyShaderAttributeDesc::kUnsignedInt, kNoneKept, 0, 0},
                {"Basis", KyShaderAttributeDesc::kMatrix3, kNoneKept, 0, 0},
                {"Huge", KyShaderAttributeDesc::kFloat, kZeros, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyD3DXEffectParameter parameter;
        ASSERT_TRUE(Make(effect.Get(), row.name, parameter));
        EXPECT_FALSE(parameter.m_bGlobal);
        const KyShaderAttributeDesc* attribute = attributes.Find(row.name);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->GetType(), row.type);
        // The value -9 goes into the first component only, the one compared below. No row expects
        // it, so a GetRange that answers true without writing would be noticed.
        float low[16] = {-9}, high[16] = {-9};
        // The result tells whether the type has a range at all, not whether the effect set one:
        // Offset declares none and still answers true, with zeros.
        EXPECT_EQ(attribute->GetRange(low, high), row.range != kNoneKept);
        if (row.range == kNoneKept) continue;
        EXPECT_EQ(low[0], row.low);
        EXPECT_EQ(high[0], row.high);
    }
    KyColorA tint;
    ASSERT_TRUE(attributes.Find("Tint")->GetValueColor(tint));
    EXPECT_FLOAT_EQ(tint.g, 0.5f);
    // Starts at -1 so that the 0 expected below must really have been written. The literal 1e999
    // is far beyond what a float can hold.
    float huge = -1.0f;
    ASSERT_TRUE(attributes.Find("Huge")->GetValueBytes(KyShaderAttributeDesc::kFloat, &huge, 4));
    EXPECT_EQ(huge, 0.0f) << "a value that is not finite reads 0";
    bool warned = false;
    // Looks for the quoted name in any of the lines, so further messages from other parameters and
    // their order do not matter.
    for (const std::string& line : FactoryErrors()) warned = warned || line.find("\"Huge\"") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(EffectParameterTest, AGlobalIsRegisteredWithTheFactoryAndMakesNoAttribute) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect("float Bias : GLOBAL = 0.25;\nstring Name = \"x\";\n"
                                                   "float Skip : StandardsGlobal;\nfloat Big[300];\n");
    ASSERT_TRUE(effect);
    {
        // The inner block ends the parameter's life. Its destructor has to give up the
        // registration, which the lookup after the block checks.
        KyD3DXEffectParameter parameter;
        ASSERT_TRUE(Make(effect.Get(), "Bias", parameter));
        EXPECT_TRUE(parameter.m_bGlobal);
        EXPECT_EQ(attributes.GetCount(), 0u);
        KyShaderFactory::ShaderRecord* record = KyShaderFactory::FindShader(KyFixedString("Bias"));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_uiKind, static_cast<uint32_t>(KyShaderAttributeDesc::kFloat));
        EXPECT_EQ(record->m_uiValue, 4u);
    }
    EXPECT_EQ(KyShaderFactory::FindShader(KyFixedString("Bias")), nullptr) << "released with its last user";
    // Three different grounds for being skipped: a string, the StandardsGlobal semantic, and an
    // array of 300 floats. A plain float without these becomes an attribute, as the test before
    // this one shows.
    for (const char* skipped : {"Name", "Skip", "Big"}) {
        SCOPED_TRACE(skipped);
        KyD3DXEffectParameter parameter;
        EXPECT_FALSE(Make(effect.Get(), skipped, parameter));
    }
}

TEST_F(EffectParameterTest, TexturesFindTheirMaps) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect(
        "texture Diffuse : DIFFUSEMAP;\n"
        "texture Decal < string UIName = \"decal2\"; >;\n"
        "texture OtherCase < string UIName = \"Decal2\"; >;\n"
        "texture First;\ntexture Second;\n");
    ASSERT_TRUE(effect);
    // Diffuse is matched by its semantic and Decal by its UIName, where the digit gives the slot:
    // "decal2" is kMapDecal + 2. The match is case-sensitive, so "Decal2" becomes an ordinary
    // shader map. Those are numbered in the order the rows are parsed, 0, 1 and 2, and are the
    // ones not hidden.
    const struct Row {
        const char* name;
        uint32_t code;
        bool hidden;
    } rows[] = {{"Diffuse", KyD3DXEffectParameter::kMapBase, true},
                {"Decal", KyD3DXEffectParameter::kMapDecal + 2, true},
                {"OtherCase", KyD3DXEffectParameter::kMapShader + 0, false},
                {"First", KyD3DXEffectParameter::kMapShader + 1, false},
                {"Second", KyD3DXEffectParameter::kMapShader + 2, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyD3DXEffectParameter parameter;
        ASSERT_TRUE(Make(effect.Get(), row.name, parameter));
        EXPECT_EQ(parameter.m_uiMapCode, row.code);
        const KyShaderAttributeDesc* attribute = attributes.Find(row.name);
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->GetType(), static_cast<uint32_t>(KyShaderAttributeDesc::kTexture));
        EXPECT_EQ(attribute->GetHidden(), row.hidden);
    }
    // The next file counts its shader maps from 0 again.
    parser.ResetCounters();
    // First had index 1 above, and three shader maps had been counted. Without the reset it would
    // now get 3, so the 0 expected here can come only from the counter starting over.
    KyD3DXEffectParameter again;
    ASSERT_TRUE(Make(effect.Get(), "First", again));
    EXPECT_EQ(again.m_uiMapCode, KyD3DXEffectParameter::kMapShader + 0);
}

TEST_F(EffectParameterTest, ObjectParametersCountTheirIndicesPerKind) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect(
        "float4 LightA < string Object = \"PointLight\"; string ObjectProperty = \"WorldPosition\"; "
        "string Space = \"Model\"; >;\n"
        "float4 LightB < string Object = \"pointlight\"; string ObjectProperty = \"WorldPosition\"; "
        "string Space = \"Model\"; >;\n"
        "float4 Given < string Object = \"PointLight\"; string ObjectProperty = \"Diffuse\"; int LightRef = 5; >;\n"
        "float4 Fog : Diffuse < string Object = \"FogMap\"; >;\n");
    ASSERT_TRUE(effect);
    // The expected code is looked up by name rather than written as a number, so the test does not
    // depend on how the mapping table is numbered.
    uint32_t modelPosition = 0;
    ASSERT_TRUE(KyShaderConstantMap::LookUpObjectMapping("ModelPosition", modelPosition));
    KyD3DXEffectParameter a, b, given, fog;
    ASSERT_TRUE(Make(effect.Get(), "LightA", a));
    ASSERT_TRUE(Make(effect.Get(), "LightB", b));
    ASSERT_TRUE(Make(effect.Get(), "Given", given));
    EXPECT_EQ(a.m_uiKind, static_cast<uint32_t>(Desc::kObject));
    // The property says WorldPosition, but the Space annotation "Model" turns it into
    // ModelPosition.
    EXPECT_EQ(a.m_uiObjectMapping, modelPosition);
    EXPECT_EQ(b.m_uiObjectMapping, modelPosition);
    EXPECT_EQ(a.m_uiExtraIndex, 0u);
    // LightB spells its object type in lower case and still continues the count of LightA, so both
    // are the same kind. Given states LightRef = 5, and that number is used instead of a counted
    // one.
    EXPECT_EQ(b.m_uiExtraIndex, 1u);
    EXPECT_EQ(given.m_uiExtraIndex, 5u);
    EXPECT_EQ(a.m_uiObjectKind, static_cast<uint32_t>(KyD3DXEffectParser::kPointLight));
    // A light colour on a fog map does not suit the kind: reported, then
    // the parameter is an attribute instead.
    FactoryErrors().clear();
    // The mismatch does not make the call fail: the parameter is still made, just not as an object
    // parameter. The list was cleared beforehand so that the first entry is the message about Fog.
    ASSERT_TRUE(Make(effect.Get(), "Fog", fog));
    EXPECT_NE(fog.m_uiKind, static_cast<uint32_t>(Desc::kObject));
    ASSERT_FALSE(FactoryErrors().empty());
    EXPECT_NE(FactoryErrors()[0].find("incompatible object type on \"Fog\""), std::string::npos);
}

}  // namespace

namespace {

// A fixture without members of its own; the test makes its parser and parameters itself, since it
// has to decide exactly when each parameter dies.
class EffectGlobalTest : public dx9test::ShaderTest {};

TEST_F(EffectGlobalTest, ASharedGlobalNeverPointsIntoAGoneParametersDefault) {
    gpu::Ref<gpu::ID3DXEffect> effect = MakeEffect("float Bias : GLOBAL = 0.25;\n");
    ASSERT_TRUE(effect);
    KyD3DXEffectParser parser;
    KyD3DXEffectAttributeList attributes;
    // Held by pointer so that the two users of the global can be destroyed one at a time, in a
    // chosen order.
    auto first = std::make_unique<KyD3DXEffectParameter>();
    auto second = std::make_unique<KyD3DXEffectParameter>();
    // Bias is the only parameter in the text, hence index 0. Both parameters are made from the
    // same description and share one record in the shader factory.
    ASSERT_TRUE(first->InitFromDesc(*parser.ParseParameter(effect.Get(), 0), attributes));
    ASSERT_TRUE(second->InitFromDesc(*parser.ParseParameter(effect.Get(), 0), attributes));
    uint32_t size = 0;
    void* data = nullptr;
    ASSERT_TRUE(KyShaderFactory::GetShaderInfo(KyFixedString("Bias"), size, data));
    ASSERT_NE(data, nullptr);
    // The record's data points to memory owned by the first parameter, not to a copy, which is
    // what makes the next step dangerous if the pointer is kept.
    EXPECT_EQ(*static_cast<float*>(data), 0.25f) << "the first user's default";
    first.reset();
    ASSERT_TRUE(KyShaderFactory::GetShaderInfo(KyFixedString("Bias"), size, data)) << "the second still uses it";
    // The record lives on for its second user, but its data pointer has been cleared. It does not
    // switch to the second parameter's default, so code reading a global must expect null even
    // when the lookup succeeds.
    EXPECT_EQ(data, nullptr) << "no pointer into the freed default";
    second.reset();
    // With the last user gone the record itself is removed, so the lookup fails rather than
    // succeeding with a null pointer.
    EXPECT_FALSE(KyShaderFactory::GetShaderInfo(KyFixedString("Bias"), size, data));
}

}  // namespace

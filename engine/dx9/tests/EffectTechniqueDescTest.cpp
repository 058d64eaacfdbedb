// Technique descriptions read from effects: shader names and
// implementations, the shader models of the passes, and the annotations
// with their warnings.
#include <string>

#include "engine/dx9/effects/KyD3DXEffectTechniqueDesc.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

namespace {

using dx9test::ShaderTest;
using TechniqueDesc = KyD3DXEffectTechniqueDesc;

// Compiles three techniques into one effect, parses each by its index, compares the description
// with a table row, and then counts the warnings the parsing left behind. Lit_SM3 gives every
// annotation in mixed case; Lit_SM2 writes its own in lower case, apart from UserVersion, and both
// spellings must be found. Unlit has no ShaderName and no pass, so its row shows the defaults: its
// own name as shader name and 0 for both program versions.
const char* const kTechniques = R"(
float4 V(float4 p : POSITION) : POSITION { return p; }
float4 P2() : COLOR { return float4(1, 0, 0, 1); }
float4 P3() : COLOR { return float4(0, 1, 0, 1); }
technique Lit_SM3 < string ShaderName = "Lit"; int Implementation = 0; int BonesPerPartition = 30;
                    string NBTMethod = "max"; string NBTSourceUV = "NBTUVDEFAULT"; bool UseSkyRenderState = true;
                    string SemanticAdapterTable = "3 Position Position; 4 Color:1 Diffuse:0 @2;"; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_3_0 P3(); }
    pass { PixelShader = compile ps_2_0 P2(); }
}
technique Lit_SM2 < string shadername = "Lit"; int implementation = 1; string nbtmethod = "none";
                    int nbtsourceuv = 1; string semanticadaptertable = "3 Position"; int UserVersion = 4; > {
    pass { VertexShader = compile vs_2_0 V(); PixelShader = compile ps_2_0 P2(); }
}
technique Unlit < string NBTMethod = "ati"; > { }
)";

class EffectTechniqueDescTest : public ShaderTest {};

TEST_F(EffectTechniqueDescTest, AnnotationsAndPassesDescribeTheTechnique) {
    const std::string text = kTechniques;
    gpu::Ref<gpu::ID3DXEffect> effect;
    gpu::Ref<gpu::ID3DXBuffer> errors;
    ASSERT_EQ(gpu::D3DXCreateEffect(nullptr, text.data(), static_cast<gpu::UINT>(text.size()), nullptr, nullptr, 0,
                                    nullptr, effect.Out(), errors.Out()),
              gpu::D3D_OK)
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    // Rows stand in the order of the techniques in the text, because the loop index is also the
    // technique index. The source set is read from either type: the string gives the default set,
    // the int 1 gives set 1.
    const struct Row {
        const char* technique;
        const char* shader;
        uint32_t implementation, vertex, pixel, bones, nbt, source, user;
        bool engineRenderState, table;
        uint32_t tableEntries;
    } rows[] = {
        {"Lit_SM3", "Lit", 0, gpu::D3DVS_VERSION(2, 0), gpu::D3DPS_VERSION(3, 0), 30, TechniqueDesc::kNbtEngine,
         TechniqueDesc::kNbtDefaultSet, 0, true, true, 2},
        {"Lit_SM2", "Lit", 1, gpu::D3DVS_VERSION(2, 0), gpu::D3DPS_VERSION(2, 0), 0, TechniqueDesc::kNbtNone, 1, 4, false,
         false, 0},
        {"Unlit", "Unlit", 0, 0, 0, 0, TechniqueDesc::kNbtAti, TechniqueDesc::kNbtDefaultSet, 0, false, false, 0},
    };
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.technique);
        // A fresh description each round, so a default cannot be a value left by the technique
        // before.
        TechniqueDesc desc;
        ASSERT_TRUE(ParseTechnique(effect.Get(), i, desc));
        EXPECT_STREQ(desc.techniqueName.GetText(), row.technique);
        EXPECT_STREQ(desc.shaderName.GetText(), row.shader);
        EXPECT_EQ(desc.implementation, row.implementation);
        EXPECT_EQ(desc.vertexShaderVersion, row.vertex);
        // Lit_SM3 compiles ps_3_0 first and ps_2_0 second, so taking the last pass would give 2.0
        // here.
        EXPECT_EQ(desc.pixelShaderVersion, row.pixel) << "the highest of the passes";
        EXPECT_EQ(desc.bonesPerPartition, row.bones);
        EXPECT_EQ(desc.nbtMethod, row.nbt);
        EXPECT_EQ(desc.nbtSourceSet, row.source);
        EXPECT_EQ(desc.userVersion, row.user);
        EXPECT_EQ(desc.usesEngineRenderState, row.engineRenderState);
        EXPECT_EQ(desc.hasSemanticAdapterTable, row.table);
        // Two complete entries give 2 for Lit_SM3. Lit_SM2's "3 Position" lacks the second
        // semantic: the table is dropped and a warning is left, but the technique still parses.
        EXPECT_EQ(desc.semanticAdapterTable.GetNumFilledTableEntries(), row.tableEntries);
    }
    const auto count = [&](const char* text) {
        int found = 0;
        for (const std::string& line : FactoryErrors()) found += line.find(text) != std::string::npos;
        return found;
    };
    EXPECT_EQ(count("deprecated \"MAX\" value assigned to the \"NBTMethod\" annotation specified on \"Lit_SM3\""), 1);
    EXPECT_EQ(count("Invalid SemanticAdapterTable annotation specified on the\"Lit_SM2\" technique"), 1);
    // The effect has techniques 0 to 2, so 3 is the first index past them.
    TechniqueDesc none;
    EXPECT_FALSE(ParseTechnique(effect.Get(), 3, none));
}

}  // namespace

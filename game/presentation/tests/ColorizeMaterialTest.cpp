// The colorize material: its names and versions, and the pixel program of
// a vertex-coloured, textured object, which is the standard material's
// with the object's selected colour multiplied into colour and opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "tools/shadergen/FragmentPrograms.h"
#include "tov/Strings/InternedString.h"

namespace {

class ColorizeMaterial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
        mesh = nullptr;
        TQEffectMaterialLibrary::Release();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Four vertices with colours and texture coordinates, a base map,
    // vertex colours as the emissive colour: what a trail ribbon is.
    void MakeRibbon() {
        using S = KyDataStream;
        using E = KyDataStreamElement;
        mesh = new KyMesh();
        const float positions[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        const float colours[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const float coordinates[] = {0, 0, 0, 1, 1, 1, 1, 0};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        const uint8_t access = S::CPU_WRITE_STATIC | S::GPU_READ;
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4, access, S::USAGE_VERTEX, positions);
        mesh->AddStream(KySemantic::Color(), 0, E::F_FLOAT32_4, 4, access, S::USAGE_VERTEX, colours);
        mesh->AddStream(KySemantic::TexCoord(), 0, E::F_FLOAT32_2, 4, access, S::USAGE_VERTEX, coordinates);
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 6, access, S::USAGE_INDEX, indices);
        KyPointer<KyTexturingProperty> texturing(new KyTexturingProperty());
        texturing->SetBaseTexture(KyPointer<KySourceTexture>(new KySourceTexture()));
        mesh->AttachProperty(texturing);
        KyPointer<KyVertexColorProperty> colours2(new KyVertexColorProperty());
        colours2->SetSourceMode(KyVertexColorProperty::kSourceEmissive);
        colours2->SetLightingMode(KyVertexColorProperty::kLightingE);
        mesh->AttachProperty(colours2);
        mesh->UpdateProperties();
        mesh->UpdateEffects();
    }
    // The written pixel program of the object's one pass and the fragments
    // it calls.
    std::string PixelProgram(KyStandardMaterial& material, std::vector<std::string>& fragments) {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
        EXPECT_TRUE(material.GenerateDescriptor(mesh, mesh->GetPropertyState(), mesh->GetEffectState(),
                                                *descriptor));
        KyFragmentMaterialPassArray passes;
        for (int i = 0; i < 4; ++i) passes.emplace_back(4, 0, 5);
        uint32_t passCount = 0;
        EXPECT_EQ(material.GeneratePassDescriptors(descriptor, passes, 4, passCount), 0u);
        EXPECT_EQ(passCount, 1u);
        KyFragmentMaterialContext context;
        context.configurator =
            new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles("ps_3_0"));
        EXPECT_TRUE(material.GeneratePixelGraph(context, passes[0].pixelDescriptor));
        KyString written;
        KyMaterialResourceArray uniforms{0, 1};
        EXPECT_TRUE(context.configurator->Generate(written, "TEST", KyGPUProgram::kPixelProgram, uniforms));
        for (uint32_t i = 0; i < context.configurator->GetNodeCount(); ++i) {
            KyMaterialNode* node = context.configurator->GetNodeAt(i);
            if (node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI))
                fragments.push_back(node->GetName().GetText());
        }
        shadergen::CompiledProgram program;
        std::string error;
        EXPECT_TRUE(shadergen::CompileHlsl(written.GetText(), "ps_3_0", &program, &error)) << error;
        return written.GetText();
    }

    KyPointer<KyMesh> mesh;
};

TEST_F(ColorizeMaterial, TheLibraryMakesItUnderItsNamesWithItsOwnVersions) {
    TQEffectMaterialLibrary* library = TQEffectMaterialLibrary::Get();
    ASSERT_NE(library, nullptr);
    // The colorize material is the game library's; the trails' material
    // of the same class is the effects library's. The engine's look-up by
    // name finds both, as both libraries are listed.
    for (const char* name : {"TQColorizeMaterial", "TQTrailEffect"}) {
        SCOPED_TRACE(name);
        KyPointer<KyMaterial> material = KyMaterial::GetOrCreateMaterial(KyFixedString(name));
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName().GetText(), name);
        auto* colorize = dynamic_cast<TQColorizeMaterial*>(material.Get());
        ASSERT_NE(colorize, nullptr);
        // The program versions carry the material's own number above the
        // libraries' sum.
        EXPECT_EQ(colorize->GetProgramVersion(KyGPUProgram::kPixelProgram) >> 16, 0x230Bu);
        EXPECT_EQ(colorize->GetProgramVersion(KyGPUProgram::kVertexProgram) >> 16, 0x1C0Bu);
    }
    // The shader materials' stand-ins are what a single-shader look-up of
    // their names finds.
    for (const char* name : {"TQFretLine", "LEDEffect"}) {
        SCOPED_TRACE(name);
        KyPointer<KyMaterial> found = KySingleShaderMaterial::Create(KyFixedString(name), false);
        ASSERT_NE(found, nullptr);
        EXPECT_NE(dynamic_cast<KyStandardMaterial*>(found.Get()), nullptr);
    }
    EXPECT_EQ(library->GetMaterial("NoSuchMaterial"), nullptr);
}

TEST_F(ColorizeMaterial, ThePixelProgramMultipliesTheSelectedColourIntoColourAndOpacity) {
    MakeRibbon();
    KyPointer<KyStandardMaterial> standard(new KyStandardMaterial());
    KyPointer<TQColorizeMaterial> colorize(new TQColorizeMaterial());
    std::vector<std::string> plain, tinted;
    const std::string standardText = PixelProgram(*standard, plain);
    const std::string colorizeText = PixelProgram(*colorize, tinted);
    EXPECT_EQ(standardText.find("SelectedColor"), std::string::npos);
    EXPECT_NE(colorizeText.find("float4 SelectedColor"), std::string::npos) << colorizeText;
    // The standard fragments, and one split of the selected colour with a
    // multiplication for its colour part and one for its opacity.
    auto count = [](const std::vector<std::string>& names, const char* name) {
        return std::count(names.begin(), names.end(), std::string(name));
    };
    EXPECT_EQ(count(tinted, "SplitColorAndOpacity"), count(plain, "SplitColorAndOpacity") + 1);
    EXPECT_EQ(count(tinted, "MultiplyFloat3"), count(plain, "MultiplyFloat3") + 1);
    EXPECT_EQ(count(tinted, "MultiplyFloat"), count(plain, "MultiplyFloat") + 1);
    EXPECT_EQ(tinted.size(), plain.size() + 3);
}

}  // namespace

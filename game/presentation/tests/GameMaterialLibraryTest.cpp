// The game's material library and its materials: the six names and their
// descriptions, which materials are shared and which are made per object,
// the fragments of the game library, and the pixel programs the materials'
// own steps write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/main/materials/KyGPUProgram.h"
#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/effects/ColorizeMaterial.h"
#include "game/presentation/materials/GameFragmentLibrary.h"
#include "game/presentation/materials/GameMaterials.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "tools/shadergen/FragmentPrograms.h"
#include "tov/Strings/InternedString.h"

namespace {

// Holds the mesh that MakeQuad makes and Build reads, so a test calls MakeQuad before its first
// Build. Calling it again swaps the mesh, which lets one material be tried with and without a map.
class GameMaterialLibrary : public ::testing::Test {
protected:
    // The string table comes first and the mesh library last; TearDown shuts them down in the
    // opposite order.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
        // The fixture's members outlive TearDown, so the mesh has to be let go here, while the
        // libraries it was made with are still up.
        mesh = nullptr;
        // Some materials are kept and shared by the library, so it is released before the engine
        // below it shuts down.
        TQMaterialLibrary::Release();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // A quad with `sets` texture-coordinate sets and the maps asked for.
    struct Maps {
        // A default Maps is the plain case: a base map and nothing else. The tests use it as the
        // counterpart to a quad with the special map.
        bool base = true;
        // At most 3, since MakeQuad indexes decalSets with it.
        uint32_t decals = 0;
        bool dark = false;
        bool detail = false;
        bool shaderMap = false;
        bool glow = false;
        // The texture-coordinate set each decal reads. An entry must be below the `sets` given to
        // MakeQuad, or the quad has no such coordinates.
        uint32_t decalSets[3] = {0, 0, 0};
    };
    void MakeQuad(uint32_t sets, const Maps& maps) {
        using S = KyDataStream;
        using E = KyDataStreamElement;
        mesh = new KyMesh();
        // Four corners of a unit square in the z = 0 plane, three floats a corner.
        const float positions[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        // The coordinates equal each corner's x and y, and every set gets the same ones, so sets
        // differ by index alone.
        const float coordinates[] = {0, 0, 0, 1, 1, 1, 1, 0};
        // Two triangles, 0-1-2 and 0-2-3, sharing the diagonal from corner 0 to corner 2.
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        const uint8_t access = S::CPU_WRITE_STATIC | S::GPU_READ;
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 4, access, S::USAGE_VERTEX, positions);
        for (uint32_t set = 0; set < sets; ++set)
            mesh->AddStream(KySemantic::TexCoord(), set, E::F_FLOAT32_2, 4, access, S::USAGE_VERTEX, coordinates);
        mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 6, access, S::USAGE_INDEX, indices);
        KyPointer<KyTexturingProperty> texturing(new KyTexturingProperty());
        // Makes a new texture at each call, so no two maps share one object.
        auto texture = [] { return KyPointer<KySourceTexture>(new KySourceTexture()); };
        using T = KyTexturingProperty;
        if (maps.base) texturing->SetBaseTexture(texture());
        // The second argument is the texture-coordinate set: 0 here, while the decals below take
        // theirs from decalSets.
        if (maps.dark) texturing->SetMap(T::kDark, new T::Map(texture(), 0, T::kWrapSWrapT, T::kFilterBilerp));
        if (maps.detail) texturing->SetMap(T::kDetail, new T::Map(texture(), 0, T::kWrapSWrapT, T::kFilterBilerp));
        if (maps.glow) texturing->SetMap(T::kGlow, new T::Map(texture(), 0, T::kWrapSWrapT, T::kFilterBilerp));
        for (uint32_t d = 0; d < maps.decals; ++d)
            texturing->SetDecalMap(d, new T::Map(texture(), maps.decalSets[d], T::kWrapSWrapT, T::kFilterBilerp));
        if (maps.shaderMap)
            texturing->SetShaderMap(0, new T::ShaderMap(texture(), 0, T::kWrapSWrapT, T::kFilterBilerp, 0));
        // The property is attached before the two updates, because Build reads the mesh's property
        // state and effect state and both have to reflect these maps.
        mesh->AttachProperty(texturing);
        mesh->UpdateProperties();
        mesh->UpdateEffects();
    }

    // When `built` is false the text and the fragment list stay empty and nothing was compiled.
    struct Program {
        bool built = false;
        std::string text;
        std::vector<std::string> fragments;
        // Compares whole names, so a call of LerpFloat3 does not add to the count for LerpFloat.
        uint32_t count(const char* name) const {
            return static_cast<uint32_t>(std::count(fragments.begin(), fragments.end(), std::string(name)));
        }
    };
    // The written program of the object's one pass (pixel or vertex) and
    // the fragments it calls; compiled when it was built.
    Program Build(KyStandardMaterial& material, bool pixel) {
        // Goes the way from material to shader: descriptor, passes, node graph, written HLSL,
        // compiled program. The checks are EXPECT and not ASSERT because a fatal gtest assertion
        // can only return from a void function.
        Program program;
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
        EXPECT_TRUE(material.GenerateDescriptor(mesh, mesh->GetPropertyState(), mesh->GetEffectState(), *descriptor));
        KyFragmentMaterialPassArray passes;
        // As many passes as the 4 offered to GeneratePassDescriptors below. One is expected to be
        // used, so the rest of the method looks at passes[0] alone.
        for (int i = 0; i < 4; ++i) passes.emplace_back(4, 0, 5);
        uint32_t passCount = 0;
        EXPECT_EQ(material.GeneratePassDescriptors(descriptor, passes, 4, passCount), 0u);
        EXPECT_EQ(passCount, 1u);
        passDescriptor = &passes[0];
        // Copied by value, as the passes end with this call and the tests look at the blending
        // afterwards.
        blending = {passes[0].overrideBlending, passes[0].blendingEnabled};
        KyFragmentMaterialContext context;
        // The same profile picks the configurator's valid profiles and later compiles the text, so
        // both sides agree on the shader model.
        const char* profile = pixel ? "ps_3_0" : "vs_3_0";
        context.configurator = new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles(profile));
        // A false result is a valid answer and not a test failure here: the crowd without a base
        // map expects it. The caller judges `built`.
        program.built = pixel ? material.GeneratePixelGraph(context, passes[0].pixelDescriptor)
                              : material.GenerateVertexGraph(context, passes[0].vertexDescriptor);
        if (!program.built) return program;
        KyString written;
        KyMaterialResourceArray uniforms{0, 1};
        EXPECT_TRUE(context.configurator->Generate(
            written, "TEST", pixel ? KyGPUProgram::kPixelProgram : KyGPUProgram::kVertexProgram, uniforms));
        // The configurator also holds nodes that are no fragments, so the RTTI check picks out the
        // fragments. A fragment used twice is listed twice, which is what makes count() a number
        // of uses.
        for (uint32_t i = 0; i < context.configurator->GetNodeCount(); ++i) {
            KyMaterialNode* node = context.configurator->GetNodeAt(i);
            if (node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI))
                program.fragments.push_back(node->GetName().GetText());
        }
        program.text = written.GetText();
        shadergen::CompiledProgram compiled;
        std::string error;
        // Compiling shows that the text is valid HLSL and not just that it contains the expected
        // words. On failure the message carries the compiler's error and the whole program.
        EXPECT_TRUE(shadergen::CompileHlsl(written.GetText(), profile, &compiled, &error)) << error << program.text;
        return program;
    }

    KyPointer<KyMesh> mesh;
    KyFragmentMaterialPass* passDescriptor = nullptr;
    // First: the pass overrides blending. Second: blending is enabled. Holds the values of the
    // latest Build.
    std::pair<bool, bool> blending;
};

TEST_F(GameMaterialLibrary, AnswersExactlyItsSixNames) {
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    ASSERT_NE(library, nullptr);
    // Fatal, because the loop below relies on six entries.
    ASSERT_EQ(library->GetMaterialCount(), 6u);
    const char* const names[] = {"AlphaMaskMaterial", "CrowdMaterial", "TQGlowMaterial",
                                 "TQColorizeMaterial", "TQBackGrdBoardMaterial", "TQAlphaTestFadeMaterial"};
    // Ties the index order, the lookup by name and the made material's own name together: all
    // three have to agree for each entry.
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(library->GetMaterialName(i), names[i]);
        KyPointer<KyMaterial> made = library->CreateMaterial(KyFixedString(names[i]));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetName().GetText(), names[i]);
    }
    // The first index past the end answers null.
    EXPECT_EQ(library->GetMaterialName(6), nullptr);
    // The last name differs from CrowdMaterial in case only, so the lookup has to be
    // case-sensitive.
    for (const char* other : {"TQTrailEffect", "TQFretLine", "LEDEffect", "NoSuchMaterial", "crowdmaterial"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(library->CreateMaterial(KyFixedString(other)), nullptr);
    }
    // The classes behind the names.
    EXPECT_NE(dynamic_cast<TQColorizeMaterial*>(library->CreateMaterial(KyFixedString("TQColorizeMaterial")).Get()),
              nullptr);
    // The registered name is shorter than the class name, so the lookup goes by
    // "TQBackGrdBoardMaterial" although the class is TQBackGroundBoardMaterial.
    EXPECT_NE(dynamic_cast<TQBackGroundBoardMaterial*>(
                  library->CreateMaterial(KyFixedString("TQBackGrdBoardMaterial")).Get()),
              nullptr);
}

TEST_F(GameMaterialLibrary, SharesTheCachedMaterialsAndMakesMaskAndCrowdPerRequest) {
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    struct Case {
        const char* name;
        bool shared;
    };
    // CrowdMaterial and AlphaMaskMaterial are the two made anew for each request.
    const Case cases[] = {{"TQGlowMaterial", true},          {"TQColorizeMaterial", true},
                          {"TQBackGrdBoardMaterial", true},  {"TQAlphaTestFadeMaterial", true},
                          {"CrowdMaterial", false},          {"AlphaMaskMaterial", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pointers are held until the comparison. Were the first released early, a new
        // material could land at the same address and look shared.
        KyPointer<KyMaterial> first = library->CreateMaterial(KyFixedString(c.name));
        KyPointer<KyMaterial> second = library->CreateMaterial(KyFixedString(c.name));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first.Get() == second.Get(), c.shared);
    }
}

TEST_F(GameMaterialLibrary, WalksItsSixDescriptionsOnce) {
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    // The library keeps the position of the walk: GetFirstMaterialDesc starts it over and
    // GetNextMaterialDesc moves it on by one.
    KyShaderDesc* first = library->GetFirstMaterialDesc();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "AlphaMaskMaterial");
    EXPECT_STREQ(first->GetDescription(), "Alpha mask effect for the guitar.");
    // The standard texture list (eight maps, three decals) and the mask.
    ASSERT_EQ(first->GetDescriptionCount(), 12u);
    // Eight maps take 0 to 7 and three decals 8 to 10, so the mask is at 11, the last of the 12.
    auto* mask = static_cast<KyShaderAttributeDesc*>(first->GetDescriptionAt(11));
    EXPECT_STREQ(mask->GetName(), "AlphaMask");
    EXPECT_TRUE(mask->GetHidden());
    EXPECT_STREQ(static_cast<KyShaderAttributeDesc*>(first->GetDescriptionAt(10))->GetName(), "DecalMap2");
    EXPECT_EQ(first->GetBonesPerPartition(), 30u);
    EXPECT_EQ(first->GetBinormalTangentMethod(), 0x3000u);
    // Attribute counts of materials 1 to 5. Material 0 was checked above, so material i is at i -
    // 1: CrowdMaterial, with i = 1, has 11.
    const uint32_t attributes[] = {11, 0, 0, 0, 0};
    for (uint32_t i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        KyShaderDesc* next = library->GetNextMaterialDesc();
        ASSERT_NE(next, nullptr);
        EXPECT_STREQ(next->GetName(), library->GetMaterialName(i));
        EXPECT_EQ(next->GetDescriptionCount(), attributes[i - 1]);
    }
    // Asking for the first one again gives the same object and also rewinds the walk for the count
    // below.
    EXPECT_STREQ(library->GetFirstMaterialDesc() == first ? "again" : "", "again");
    for (uint32_t i = 1; i <= 5; ++i) ASSERT_NE(library->GetNextMaterialDesc(), nullptr);
    // After the five steps the walk ends with null, and asking once more still gives null: it does
    // not wrap round.
    EXPECT_EQ(library->GetNextMaterialDesc(), nullptr);
    EXPECT_EQ(library->GetNextMaterialDesc(), nullptr);
}

TEST_F(GameMaterialLibrary, TheGameFragmentsAreFoundAfterTheStandardOnes) {
    // A library made for this test, to compare with what a material finds by itself.
    KyPointer<KyMaterialNodeLibrary> game = TQCreateGameFragmentLibrary();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetVersion(), 1u);
    const char* const names[] = {"ComputePlanarCoordinates", "MultiplyAlphaMask", "CrowdFragment", "CrowdNormalScale"};
    ASSERT_EQ(game->GetNodeCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(game->GetNodeAt(i)->GetName().GetText(), names[i]);
    auto* mask = static_cast<KyMaterialFragmentNode*>(game->GetFragmentNode(KyFixedString("MultiplyAlphaMask"), false));
    ASSERT_NE(mask, nullptr);
    // Both libraries have a node called MultiplyAlphaMask, so the description is what tells them
    // apart. It has to match to the character, spaces and spelling included.
    const std::string gameText = "\n      This fragment mulitplies the color.r value with the out alpha\n    ";
    EXPECT_EQ(std::string(mask->GetDescription().GetText()), gameText);
    // Through a material holding both libraries, the standard node answers.
    KyPointer<AlphaMaskMaterial> material = new AlphaMaskMaterial();
    // Found by the same name, but with another description: the standard library is asked first.
    KyPointer<KyMaterialNode> found = material->GetLibraryFragment(KyFixedString("MultiplyAlphaMask"));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(std::string(static_cast<KyMaterialFragmentNode*>(found.Get())->GetDescription().GetText()), gameText);
    // The crowd fragments are only in the game library.
    KyPointer<KyMaterialNode> crowd = material->GetLibraryFragment(KyFixedString("CrowdFragment"));
    ASSERT_NE(crowd, nullptr);
    // Index 2 is CrowdFragment in the list above. The material hands out an object other than the
    // node of the library made here.
    EXPECT_NE(crowd.Get(), game->GetNodeAt(2));
}

TEST_F(GameMaterialLibrary, TheCrowdBlendsItsDecalByTheSecondSetAtTheThirdDecalsCoordinates) {
    Maps maps;
    maps.decals = 3;
    maps.decalSets[0] = 0;
    maps.decalSets[1] = 0;
    maps.decalSets[2] = 1;
    // Two sets, because the third decal reads set 1.
    MakeQuad(2, maps);
    KyPointer<CrowdMaterial> crowd = new CrowdMaterial();
    Program program = Build(*crowd, true);
    ASSERT_TRUE(program.built);
    // Colour and opacity each lerp once between decal and base.
    EXPECT_EQ(program.count("LerpFloat3"), 1u);
    EXPECT_EQ(program.count("LerpFloat"), 1u);
    // One decal sample (decal 0's sampler) besides the base map.
    EXPECT_NE(program.text.find("Decal"), std::string::npos) << program.text;
    // No sampler for the second decal may appear, although three decals are set.
    EXPECT_EQ(program.text.find("Decal1"), std::string::npos);
    EXPECT_TRUE(blending.first && blending.second);
    // Without decals the base opacity fades from 0 by the amount.
    MakeQuad(1, Maps());
    // The same material on a new mesh, so the change in the graph comes from the maps.
    Program plain = Build(*crowd, true);
    ASSERT_TRUE(plain.built);
    // The colour lerp goes away with the decals; the one for opacity stays.
    EXPECT_EQ(plain.count("LerpFloat3"), 0u);
    EXPECT_EQ(plain.count("LerpFloat"), 1u);
    EXPECT_NE(plain.text.find("0.0f"), std::string::npos);
    // Without a base map the crowd's colour stage fails.
    Maps none;
    none.base = false;
    MakeQuad(1, none);
    // Build returns early here, before anything is written or compiled.
    EXPECT_FALSE(Build(*crowd, true).built);
}

TEST_F(GameMaterialLibrary, TheDissolveReadsTheDarkMapAndTheRatio) {
    Maps maps;
    maps.dark = true;
    MakeQuad(1, maps);
    KyPointer<TQAlphaTestFadeMaterial> fade = new TQAlphaTestFadeMaterial();
    Program program = Build(*fade, true);
    ASSERT_TRUE(program.built);
    EXPECT_EQ(program.count("TQAlphaTestFade"), 1u);
    // Both names have to reach the written program, or the material's values would have nothing to
    // drive.
    EXPECT_NE(program.text.find("disappearRatio"), std::string::npos);
    EXPECT_NE(program.text.find("SelectedColor"), std::string::npos);
    // A ratio of 0 keeps the opacity at 1: the fragment drops only for a
    // positive ratio.
    EXPECT_NE(program.text.find("if (fadeRatio > 0.0 && fadeRatio - alphaValue.r > 0.0)"), std::string::npos);
    MakeQuad(1, Maps());
    Program plain = Build(*fade, true);
    ASSERT_TRUE(plain.built);
    // The fragment goes with the dark map, while the selected colour below is used either way.
    EXPECT_EQ(plain.count("TQAlphaTestFade"), 0u);
    EXPECT_NE(plain.text.find("SelectedColor"), std::string::npos);
}

TEST_F(GameMaterialLibrary, TheMaskAndTheBoardAndTheGlowWriteTheirOwnSteps) {
    struct Case {
        const char* what;
        Maps maps;
        KyPointer<KyStandardMaterial> material;
        const char* fragment;
        // How often the fragment is used when its map is present. Without the map the loop expects
        // 0.
        uint32_t withMap;
    };
    Maps shader;
    shader.shaderMap = true;
    Maps detail;
    detail.detail = true;
    Maps glow;
    glow.glow = true;
    std::vector<Case> cases;
    // Each material is paired with the one map that switches its own fragment on.
    cases.push_back({"mask", shader, new AlphaMaskMaterial(), "MultiplyAlphaMask", 1});
    cases.push_back({"board", detail, new TQBackGroundBoardMaterial(), "TQBackGroundBoardAlphaCalculate", 1});
    cases.push_back({"glow", glow, new TQGlowMaterial(), "TQGlowDepthTest", 1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeQuad(1, c.maps);
        Program program = Build(*c.material, true);
        ASSERT_TRUE(program.built);
        EXPECT_EQ(program.count(c.fragment), c.withMap);
        // Same material, plain quad: the step has to vanish with its map and the program still has
        // to compile.
        MakeQuad(1, Maps());
        Program plain = Build(*c.material, true);
        ASSERT_TRUE(plain.built);
        EXPECT_EQ(plain.count(c.fragment), 0u);
    }
    // The mask's vertex program hands the planar coordinates on.
    MakeQuad(1, shader);
    KyPointer<AlphaMaskMaterial> mask = new AlphaMaskMaterial();
    // False asks for the vertex graph, compiled as vs_3_0.
    Program vertex = Build(*mask, false);
    ASSERT_TRUE(vertex.built);
    EXPECT_EQ(vertex.count("ComputePlanarCoordinates"), 1u);
    // The board's detail map is no colour: not doubled, not multiplied in.
    MakeQuad(1, detail);
    KyPointer<TQBackGroundBoardMaterial> board = new TQBackGroundBoardMaterial();
    Program boardProgram = Build(*board, true);
    EXPECT_EQ(boardProgram.text.find("(2.0)"), std::string::npos);
}

}  // namespace

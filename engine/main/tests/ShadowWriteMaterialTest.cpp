// The shadow-write materials: descriptors of casters under shadowed lights,
// the pass, the vertex declaration, the graphs (and that their programs
// compile), and the passes that cannot be built: an empty technique slot,
// an id no technique holds, a writer no library has.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyShadowWriteMaterial.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/shadergen/FragmentPrograms.h"

namespace kytest {
namespace {

using MD = KyStandardMaterialDescriptor;
using VD = KyStandardVertexProgramDescriptor;
using PD = KyStandardPixelProgramDescriptor;

// A stand-alone render object that draws nothing and answers the materials' questions about
// geometry from two sets of strings. A test thus chooses a caster's vertex streams by filling a
// set instead of building a mesh. The two functions below read the sets, and the fixture installs
// them.
class Caster : public KyRenderObject {
public:
    void RenderImmediate(KyRenderer&) override {}
    // Keys are the semantic followed by its index, such as TEXCOORD0.
    std::set<std::string> streams;
    // The tests here leave this set empty, so each option asked about is answered with no.
    std::set<std::string> options;
};

// The cast is unchecked and holds because the fixture installs this function for its own tests,
// where the geometry described is a Caster. Other geometry must not reach it.
bool CasterRequires(const KyRenderObject* geometry, const char* option) {
    return static_cast<const Caster*>(geometry)->options.count(option) != 0;
}
// The key is joined from its parts: TEXCOORD and 1 give TEXCOORD1. Positions count as present for
// any caster, so tests list just the additional streams.
bool CasterHasStream(const KyRenderObject* geometry, const KyFixedString& semantic, uint32_t index) {
    const std::string name = semantic.GetText() + std::to_string(index);
    if (name == "POSITION0" || name == "POSITION_BP0") return true;
    return static_cast<const Caster*>(geometry)->streams.count(name) != 0;
}

// Tests go through the helpers in a fixed order: ShadowedLight sets up the lights, Describe turns
// caster and lights into a material descriptor, Pass turns that into pass descriptors, and Graph
// builds and compiles a program from the first pass. Pass and Graph share the passes member.
class ShadowWriteMaterialTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The queries are static state, so they are in place before any descriptor is generated,
        // and TearDown removes them again.
        KyMaterialGeometryQueries::Install({&CasterRequires, &CasterHasStream});
        renderer = new RecordingRenderer();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        properties = new KyPropertyState();
        effects = new KyDynamicEffectState();
        caster = new Caster();
        texture = new KySourceTexture();
    }
    void TearDown() override {
        // Generators before their lights: a generator leaving unhooks itself.
        generators.clear();
        // The effect state goes before the list of lights, so the lights are released after the
        // objects that refer to them.
        effects = nullptr;
        lights.clear();
        KyShadowManager::Shutdown();
        // Installing an empty set takes the functions out, so that later tests do not run the
        // unchecked cast to Caster on geometry of another class.
        KyMaterialGeometryQueries::Install({});
        properties = nullptr;
        effects = nullptr;
        caster = nullptr;
        texture = nullptr;
        renderer = nullptr;
        EngineTest::TearDown();
    }
    // Null if the manager's material for the kind is of another class; the test of one material
    // per kind checks that it is not.
    KyShadowWriteMaterial* Material(uint32_t kind) {
        return dynamic_cast<KyShadowWriteMaterial*>(manager->GetShadowWriteMaterial(kind));
    }
    // A light whose generator is active with the technique.
    void ShadowedLight(KyDynamicEffect* light, KyShadowTechnique* technique) {
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
        generator->SetHooks(KyShadowGenerator::SingleMapHooks());
        generator->SetShadowTechnique(technique);
        // The generators share the fixture's single map, each in its index 0. The map's content
        // does not matter to descriptors or graphs.
        ASSERT_TRUE(generator->GetHooks().assign(generator, 0, &map, 0));
        light->SetShadowGenerator(generator);
        ASSERT_TRUE(generator->SetActive(true));
        // The vectors keep lights and generators alive until TearDown, and their index is the
        // order of the calls.
        lights.push_back(light);
        generators.push_back(generator);
        effects->AddEffect(light);
    }
    // The descriptor is a snapshot of caster, properties and lights at the time of the call. After
    // a change to any of them it has to be made again.
    KyPointer<KyMaterialDescriptor> Describe(KyShadowWriteMaterial& material) {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
        // An EXPECT is used because the fatal ASSERT forms cannot stand in a function that returns
        // a value.
        EXPECT_TRUE(material.GenerateDescriptor(caster, properties, effects, *descriptor));
        return descriptor;
    }
    // Returns the material's own result, 0 for success. The passes are built anew each time, so
    // nothing from an earlier call is left in them.
    uint32_t Pass(KyShadowWriteMaterial& material, KyMaterialDescriptor* descriptor) {
        passes.clear();
        for (int i = 0; i < 4; ++i) passes.emplace_back(4, 0, 5);
        // 7 is a count no call here produces, so a 0 or 1 seen afterwards was written by the
        // material, on failure too.
        passCount = 7;
        return material.GeneratePassDescriptors(descriptor, passes, 4, passCount);
    }
    // The fragments of a built graph (empty when it fails); the program
    // must compile.
    std::vector<std::string> Graph(KyShadowWriteMaterial& material, uint32_t programType, std::string* text = nullptr) {
        KyBitfieldDescriptor& descriptor =
            programType == 0 ? passes[0].vertexDescriptor : passes[0].pixelDescriptor;
        const char* profile = programType == 0 ? "vs_3_0" : "ps_3_0";
        KyFragmentMaterialContext context;
        // A new configurator for each graph, since nodes gather in it and those of an earlier
        // program would appear among the names.
        context.configurator =
            new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles(profile));
        const bool built = programType == 0 ? material.GenerateVertexGraph(context, descriptor)
                                            : material.GeneratePixelGraph(context, descriptor);
        std::vector<std::string> names;
        // A graph that cannot be built ends here with no names, before anything is generated or
        // compiled; the failure tests look for exactly this.
        if (!built) return names;
        KyString written;
        KyMaterialResourceArray uniforms{0, 1};
        EXPECT_TRUE(context.configurator->Generate(written, "TEST", programType, uniforms));
        for (uint32_t i = 0; i < context.configurator->GetNodeCount(); ++i) {
            KyMaterialNode* node = context.configurator->GetNodeAt(i);
            // The configurator holds other nodes besides the fragments, so the type check keeps
            // the result to fragment names.
            if (node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI)) names.push_back(node->GetName().GetText());
        }
        if (text != nullptr) *text = written.GetText();
        shadergen::CompiledProgram program;
        std::string error;
        // The generated source is really compiled, which catches sockets bound to the wrong type
        // that the names alone would not show. On failure the compiler's message and the source
        // are printed.
        EXPECT_TRUE(shadergen::CompileHlsl(written.GetText(), profile, &program, &error)) << error << written.GetText();
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    KyPointer<RecordingRenderer> renderer;
    KyShadowManager* manager = nullptr;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyDynamicEffectState> effects;
    KyPointer<Caster> caster;
    KyPointer<KySourceTexture> texture;
    // Generators are given the address of this member. TearDown clears them while the fixture, and
    // so the map, still exists.
    KyShadowMap map;
    std::vector<KyPointer<KyDynamicEffect>> lights;
    std::vector<KyPointer<KyShadowGenerator>> generators;
    KyFragmentMaterialPassArray passes;
    uint32_t passCount = 0;
};

// The light kind, the registered name and the run-time type of each material must agree, since the
// other tests fetch materials by kind alone.
TEST_F(ShadowWriteMaterialTest, TheManagerMakesOneWriteMaterialPerKind) {
    struct Row {
        uint32_t kind;
        const char* name;
        const char* type;
    };
    const Row rows[] = {
        {KyShadowTechnique::kDirectional, "KyDirShadowWriteMat", "KyDirectionalShadowWriteMaterial"},
        {KyShadowTechnique::kPoint, "KyPointShadowWriteMat", "KyPointShadowWriteMaterial"},
        {KyShadowTechnique::kSpot, "KySpotShadowWriteMat", "KySpotShadowWriteMaterial"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyShadowWriteMaterial* material = Material(row.kind);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetLightKind(), row.kind);
        // The material found by name is the same object the manager returns, not a second one of
        // the same class.
        EXPECT_EQ(KyMaterial::GetMaterial(KyFixedString(row.name)), material);
        EXPECT_STREQ(material->GetRTTI()->GetName(), row.type);
        // Not a standard material to a type check: it must not be taken for one.
        EXPECT_FALSE(material->GetRTTI()->IsKindOf(&KyStandardMaterial::ms_RTTI));
        EXPECT_TRUE(material->GetRTTI()->IsKindOf(&KyFragmentMaterial::ms_RTTI));
    }
}

TEST_F(ShadowWriteMaterialTest, ARigidCasterUnderAPointLightWritesItsDistance) {
    ShadowedLight(new KyPointLight(), manager->GetActiveTechnique(0));
    KyShadowWriteMaterial& material = *Material(KyShadowTechnique::kPoint);
    KyPointer<KyMaterialDescriptor> d = Describe(material);
    EXPECT_EQ(MD(*d).GetField(MD::TRANSFORM), 0u);
    EXPECT_EQ(MD(*d).GetField(MD::SHADOWTECHNIQUESLOT), 0u);
    ASSERT_EQ(Pass(material, d), 0u);
    ASSERT_EQ(passCount, 1u);
    // The slot in the material descriptor has been turned into a technique id in the pass. Here
    // both are 0, in the strange technique's case further down slot 3 becomes id 6.
    EXPECT_EQ(PD(passes[0].pixelDescriptor.GetWords(), 5).GetField(PD::SHADOWTECHNIQUE), 0u);
    std::string vertexText, pixelText;
    // Names are checked for the vertex graph and also the generated text for the pixel graph,
    // because the depth writers of all light kinds share one name.
    const std::vector<std::string> vertex = Graph(material, 0, &vertexText);
    EXPECT_TRUE(Has(vertex, "TransformPosition"));
    EXPECT_TRUE(Has(vertex, "ProjectPositionWorldToProj"));
    EXPECT_TRUE(Has(vertex, "CalculateViewVector"));
    EXPECT_FALSE(Has(vertex, "TeeFloat4")) << "point maps need no projected copy";
    const std::vector<std::string> pixel = Graph(material, 1, &pixelText);
    // A caster without alpha test needs nothing but the writer, so the pixel graph has a single
    // fragment.
    ASSERT_EQ(pixel.size(), 1u);
    EXPECT_EQ(pixel[0], "WriteDepthToColor");
    EXPECT_NE(pixelText.find("OutputColor.x = sqrt(Depth);"), std::string::npos) << pixelText;
    EXPECT_NE(pixelText.find("WorldViewVector"), std::string::npos);
}

TEST_F(ShadowWriteMaterialTest, ADirectionalVarianceMapWritesDepthAndItsSquare) {
    // The variance technique is fetched by its id and not by slot, and checked before the light is
    // given it.
    KyShadowTechnique* variance = manager->GetKnownTechniqueAt(2);
    ASSERT_NE(variance, nullptr);
    ShadowedLight(new KyDirectionalLight(), variance);
    KyShadowWriteMaterial& material = *Material(KyShadowTechnique::kDirectional);
    KyPointer<KyMaterialDescriptor> d = Describe(material);
    EXPECT_EQ(MD(*d).GetField(MD::SHADOWTECHNIQUESLOT), 2u);
    ASSERT_EQ(Pass(material, d), 0u);
    EXPECT_EQ(PD(passes[0].pixelDescriptor.GetWords(), 5).GetField(PD::SHADOWTECHNIQUE), 2u);
    const std::vector<std::string> vertex = Graph(material, 0);
    // The tee doubles the projected position: the rasterizer takes one copy, and the pixel program
    // reads the other as WorldPosProjected. No view vector is needed, since depth comes from z / w
    // and not from a distance.
    EXPECT_TRUE(Has(vertex, "TeeFloat4"));
    EXPECT_FALSE(Has(vertex, "CalculateViewVector"));
    std::string text;
    const std::vector<std::string> pixel = Graph(material, 1, &text);
    ASSERT_EQ(pixel.size(), 1u);
    EXPECT_EQ(pixel[0], "WriteVSMDepthToColor");
    EXPECT_NE(text.find("OutputColor.y = Depth * Depth;"), std::string::npos) << text;
}

TEST_F(ShadowWriteMaterialTest, TheLargestSlotOfTheShadowedLightsIsTaken) {
    // The two lights have slots 0 and 2, and the larger one, 2, goes into the descriptor. The spot
    // material is asked, yet the directional light counts as well: the kind of light is not
    // filtered here.
    ShadowedLight(new KyDirectionalLight(), manager->GetActiveTechnique(0));
    ShadowedLight(new KySpotLight(), manager->GetActiveTechnique(2));
    KyPointer<KyMaterialDescriptor> d = Describe(*Material(KyShadowTechnique::kSpot));
    EXPECT_EQ(MD(*d).GetField(MD::SHADOWTECHNIQUESLOT), 2u);
    // A generator switched off counts for nothing.
    ASSERT_TRUE(generators[1]->SetActive(false));
    d = Describe(*Material(KyShadowTechnique::kSpot));
    EXPECT_EQ(MD(*d).GetField(MD::SHADOWTECHNIQUESLOT), 0u);
}

TEST_F(ShadowWriteMaterialTest, OnlyAnAlphaTestedCasterSamplesItsBaseMap) {
    // The base map needs texture coordinates, so the caster is given the stream; without it the
    // sampling could not be bound.
    caster->streams = {"TEXCOORD0"};
    auto* texturing = new KyTexturingProperty();
    texturing->SetMap(KyTexturingProperty::kBase,
                      new KyTexturingProperty::Map(texture, 0, KyTexturingProperty::kWrapSWrapT,
                                                   KyTexturingProperty::kFilterBilerp, nullptr));
    properties->SetAt(KyProperty::kTexturing, texturing);
    auto* alpha = new KyAlphaProperty();
    properties->SetAt(KyProperty::kAlpha, alpha);
    KyShadowWriteMaterial& material = *Material(KyShadowTechnique::kSpot);
    for (const bool tested : {true, false}) {
        SCOPED_TRACE(tested ? "alpha-tested" : "not tested");
        // The property already sits in the property state and is changed in place, so each round
        // describes the caster afresh to pick up the new value.
        alpha->SetAlphaTesting(tested);
        alpha->SetTestMode(KyAlphaProperty::kTestGreater);
        KyPointer<KyMaterialDescriptor> d = Describe(material);
        EXPECT_EQ(MD(*d).GetField(MD::ALPHATEST), tested ? 1u : 0u);
        // The texture is attached in both rounds. Without alpha test its colour cannot affect the
        // depth written, so the descriptor counts no base map and the pixel program skips the
        // sample.
        EXPECT_EQ(MD(*d).GetField(MD::BASEMAPCOUNT), tested ? 1u : 0u);
        ASSERT_EQ(Pass(material, d), 0u);
        const std::vector<std::string> pixel = Graph(material, 1);
        EXPECT_EQ(Has(pixel, "ApplyAlphaTest"), tested);
        // Either sampling fragment is accepted when testing; when not testing, neither may appear.
        EXPECT_EQ(Has(pixel, "TextureRGBASample") || Has(pixel, "TextureRGBSample"), tested);
        EXPECT_TRUE(Has(pixel, "WriteDepthToColor"));
        const std::vector<std::string> vertex = Graph(material, 0);
        // The vertex graph has to build and compile in both rounds, with and without the
        // coordinates passed on.
        EXPECT_FALSE(vertex.empty());
    }
}

TEST_F(ShadowWriteMaterialTest, DeclarationsOfSkinnedAndInstancedCasters) {
    KyShadowWriteMaterial& material = *Material(KyShadowTechnique::kDirectional);
    // One caster layout and what its declaration should hold: the stream count, and the entry and
    // kind of the first texture coordinate in stream 0.
    struct Row {
        const char* what;
        uint32_t transform;
        uint32_t uvSets;
        bool made;
        uint32_t streams;
        int32_t firstTexCoordKind;
        uint32_t firstTexCoordEntry;
    };
    // The entry index follows from what stands before it. A rigid caster has the position at 0 and
    // coordinates at 1; a skinned one has two more entries between, so they start at 3. Instancing
    // moves the kind from 12 to 15, and five sets are the most that still give a declaration.
    const Row rows[] = {
        {"rigid", 0, 2, true, 1, 12, 1},
        {"skinned", 1, 1, true, 1, 12, 3},
        {"instanced, 5 sets", 3, 5, true, 2, 15, 1},
        {"instanced, 6 sets", 3, 6, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The descriptor is filled by hand, which allows combinations such as six sets without
        // building a caster for them.
        KyPointer<KyMaterialDescriptor> d = new KyMaterialDescriptor(5);
        d->SetName(MD::kClassName);
        MD(*d).SetField(MD::TRANSFORM, row.transform);
        MD(*d).SetField(MD::UVSETCOUNT, row.uvSets);
        KyPointer<KyShaderDeclaration> declaration =
            KyPointer<KyShaderDeclaration>::Adopt(material.BuildWriteDeclaration(*d));
        ASSERT_EQ(static_cast<bool>(declaration), row.made);
        // A refused layout gives a null declaration, so there is nothing further to look at.
        if (!row.made) continue;
        EXPECT_EQ(declaration->GetStreamCount(), row.streams);
        ASSERT_NE(declaration->GetEntry(0, 0), nullptr);
        EXPECT_EQ(declaration->GetEntry(0, 0)->m_iKind, 0);
        const KyShaderDeclaration::Entry* texCoord = declaration->GetEntry(0, row.firstTexCoordEntry);
        ASSERT_NE(texCoord, nullptr);
        EXPECT_EQ(texCoord->m_iKind, row.firstTexCoordKind);
        if (row.transform == 1) {
            EXPECT_EQ(declaration->GetEntry(0, 2)->m_iKind, 9);
        }
        if (row.transform == 3) {
            // The second stream holds three entries with consecutive kinds 24, 25 and 26, which
            // are present for instanced casters.
            for (uint32_t r = 0; r < 3; ++r) {
                ASSERT_NE(declaration->GetEntry(1, r), nullptr);
                EXPECT_EQ(declaration->GetEntry(1, r)->m_iKind, static_cast<int32_t>(24 + r));
            }
        }
    }
}

// Failure can come at two stages. A wrong descriptor class or an empty slot stops Pass, with a
// code and a count of 0. An unknown id or writer name is not noticed until the pixel graph is
// built.
TEST_F(ShadowWriteMaterialTest, PassesThatCannotBeBuiltFail) {
    KyShadowWriteMaterial& material = *Material(KyShadowTechnique::kDirectional);
    // Another class of descriptor.
    KyPointer<KyMaterialDescriptor> blur = new KyMaterialDescriptor(5);
    blur->SetName("KyVSMBlurMaterialDescriptor");
    EXPECT_EQ(Pass(material, blur), 8u);
    EXPECT_EQ(passCount, 0u);
    // An empty technique slot: no technique to name the writer.
    KyPointer<KyMaterialDescriptor> d = Describe(material);
    // The slot is overwritten by hand, since no light could be given a technique from a slot that
    // is empty.
    MD(*d).SetField(MD::SHADOWTECHNIQUESLOT, 3);
    EXPECT_EQ(Pass(material, d), KyShadowWriteMaterial::kNoTechnique);
    EXPECT_EQ(passCount, 0u);
    // An id no technique holds: the pixel program is not built.
    MD(*d).SetField(MD::SHADOWTECHNIQUESLOT, 0);
    ASSERT_EQ(Pass(material, d), 0u);
    // The pass is made with a valid slot first and its id is changed afterwards, so the failure
    // belongs to the graph and not to Pass.
    PD(passes[0].pixelDescriptor.GetWords(), 5).SetField(PD::SHADOWTECHNIQUE, 7);
    KyFragmentMaterialContext context;
    context.configurator = new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles("ps_3_0"));
    EXPECT_FALSE(material.GeneratePixelGraph(context, passes[0].pixelDescriptor));
    // A technique whose directional writer no library holds.
    KyPointer<KyShadowTechnique> strange =
        new KyShadowTechnique("Strange", "ShadowMap", "ShadowCubeMap", "SpotShadowMap", "NoSuchWriter",
                              "WriteDepthToColor", "WriteDepthToColor", true, false);
    // This fills slot 3, the one that made Pass fail above. The same slot value now gets through
    // and yields id 6.
    ASSERT_TRUE(manager->RegisterTechnique(strange, 3, 6));
    MD(*d).SetField(MD::SHADOWTECHNIQUESLOT, 3);
    ASSERT_EQ(Pass(material, d), 0u);
    EXPECT_EQ(PD(passes[0].pixelDescriptor.GetWords(), 5).GetField(PD::SHADOWTECHNIQUE), 6u);
    // Pass does not look the writer up, so it succeeded; the missing name shows as a graph that is
    // not built.
    EXPECT_TRUE(Graph(material, 1).empty());
    // Its point writer exists: the point material builds.
    ASSERT_EQ(Pass(*Material(KyShadowTechnique::kPoint), d), 0u);
    EXPECT_FALSE(Graph(*Material(KyShadowTechnique::kPoint), 1).empty());
}

}  // namespace
}  // namespace kytest

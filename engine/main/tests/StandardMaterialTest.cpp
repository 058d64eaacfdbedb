// The standard material: descriptors of test geometries, the pass and the
// vertex declaration they give, the vertex and pixel graphs (and that their
// programs compile), fallbacks, and a shadow technique nobody knows.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KySwitchProperties.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/shadergen/DeviceProgramCache.h"
#include "tools/shadergen/FragmentPrograms.h"
#include "tools/shadergen/RecordingFragmentShader.h"
#include "tools/shadergen/StandardPrograms.h"

namespace {

using MD = KyStandardMaterialDescriptor;
using VD = KyStandardVertexProgramDescriptor;
using PD = KyStandardPixelProgramDescriptor;

// A render object with the streams and options a test gives it.
class TestGeometry : public KyRenderObject {
public:
    // These tests inspect descriptors and program text and draw nothing, so the body stays empty.
    void RenderImmediate(KyRenderer&) override {}
    std::set<std::string> streams;  // "NORMAL0", "TEXCOORD1" ...
    // Names TestRequires answers true for, such as "TRANSFORM_SKINNED".
    std::set<std::string> options;
};

// Installed as a query callback, so it sees the base class alone. The cast holds as long as the
// geometries passed to the material here are TestGeometry objects.
bool TestRequires(const KyRenderObject* geometry, const char* option) {
    return static_cast<const TestGeometry*>(geometry)->options.count(option) != 0;
}
// Every test geometry has positions (bind-pose ones when skinned).
bool TestHasStream(const KyRenderObject* geometry, const KyFixedString& semantic, uint32_t index) {
    // Joins semantic and index into the form kept in streams: NORMAL with index 0 becomes
    // "NORMAL0". A test must write its stream names in just this form to have them found.
    const std::string name = semantic.GetText() + std::to_string(index);
    if (name == "POSITION0" || name == "POSITION_BP0") return true;
    return static_cast<const TestGeometry*>(geometry)->streams.count(name) != 0;
}

// The shadow system as the tests need it: one technique, id 3 in slot 1.
class FakeShadows : public KyMaterialShadowQueries {
public:
    bool IsActive() const override { return active; }
    // Slot 0 and the slots from 2 up answer 0, so a descriptor must name slot 1 to get a technique
    // from this fake.
    uint16_t GetActiveTechniqueID(uint32_t slot) const override { return slot == 1 ? techniqueID : 0; }
    bool GetTechnique(uint16_t id, const char* (&fragments)[3], bool& cubeMaps) const override {
        // An id other than 3 is refused. Setting techniqueID to 9 therefore gives a slot that
        // names a technique GetTechnique cannot describe.
        if (id != 3) return false;
        fragments[0] = "ShadowMap";
        fragments[1] = "ShadowCubeMap";
        fragments[2] = "SpotShadowMap";
        cubeMaps = true;
        return true;
    }
    bool GetPSSMSettings(const KyShadowGenerator*, uint32_t& slices, bool& transitions) const override {
        // A slice count of 0, the default, makes this return false, meaning no split shadow; a
        // caller must look at the return value before using slices.
        slices = pssmSlices;
        transitions = false;
        return pssmSlices != 0;
    }
    bool active = true;
    uint16_t techniqueID = 3;
    uint32_t pssmSlices = 0;
};

// Takes one KyStandardMaterial all the way from scene state to compiled programs. A test fills
// geometry, properties and effects; Describe turns them into a material descriptor, Pass turns
// that into the pass's vertex and pixel descriptors, and Graph builds, writes and compiles a
// program from either of these. Vertex, Pixel and passes show what the latest Pass left, so Pass
// has to come first. Some tests skip Describe and set the descriptor fields by hand.
class StandardMaterial : public kytest::EngineTest {
public:
    void SetUp() override {
        kytest::EngineTest::SetUp();
        // The queries are installed through a static function and would outlast the fixture, so
        // TearDown installs empty ones again.
        KyMaterialGeometryQueries::Install({&TestRequires, &TestHasStream});
        material = new KyStandardMaterial();
        properties = new KyPropertyState();
        effects = new KyDynamicEffectState();
        geometry = new TestGeometry();
        texture = new KySourceTexture();
    }
    void TearDown() override {
        // Tests install a FakeShadows that is a local of the test body and is gone by now, so its
        // pointer is cleared before anything else is torn down.
        KyMaterialShadowQueries::Install(nullptr);
        KyMaterialGeometryQueries::Install({});
        // Dropped here rather than in the fixture's destructor, so that these references are
        // released before the engine's own TearDown.
        material = nullptr;
        properties = nullptr;
        effects = nullptr;
        geometry = nullptr;
        texture = nullptr;
        kytest::EngineTest::TearDown();
    }
    // Gives a new descriptor on each call, so a test can change the geometry and describe it
    // again. EXPECT_TRUE reports a failure but still returns the descriptor.
    KyPointer<KyMaterialDescriptor> Describe() {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(5);
        EXPECT_TRUE(material->GenerateDescriptor(geometry, properties, effects, *descriptor));
        return descriptor;
    }
    // Puts a new property in the texturing slot in place of the one before it, and returns it so
    // that the caller can add maps or set the apply mode.
    KyTexturingProperty* Texturing() {
        auto* texturing = new KyTexturingProperty();
        properties->SetAt(KyProperty::kTexturing, texturing);
        return texturing;
    }
    // All maps share the one texture, so they differ just in their coordinate set and in having a
    // transform. The transform keeps its default values; its presence is what the tests are about.
    KyTexturingProperty::Map* Map(uint32_t set, bool transform = false) {
        return new KyTexturingProperty::Map(texture, set, KyTexturingProperty::kWrapSWrapT,
                                            KyTexturingProperty::kFilterBilerp,
                                            transform ? new KyTextureTransform() : nullptr);
    }
    void Light(KyDynamicEffect* light) {
        // The fixture keeps its own reference as well, so an effect outlives a test that replaces
        // effects with a new state.
        lights.push_back(light);
        effects->AddEffect(light);
    }
    // The pass's descriptors of the material descriptor.
    void Pass(KyMaterialDescriptor* descriptor) {
        // Starts from ten blank passes, so no field of an earlier call survives. The sizes 4 and 5
        // match the word counts Vertex and Pixel use below.
        passes.clear();
        for (int i = 0; i < 10; ++i) passes.emplace_back(4, 0, 5);
        passCount = 0;
        // A result of 0 means success. The ASSERT lines leave this helper only; the calling test
        // carries on after a failure.
        ASSERT_EQ(material->GeneratePassDescriptors(descriptor, passes, 10, passCount), 0u);
        ASSERT_EQ(passCount, 1u);
    }
    // A view on the pass's own words rather than a copy: a SetField on the result changes the
    // descriptor that Graph and the fallbacks read next. The same goes for Pixel.
    VD Vertex(uint32_t pass = 0) { return VD(passes[pass].vertexDescriptor.GetWords(), 4); }
    PD Pixel(uint32_t pass = 0) { return PD(passes[pass].pixelDescriptor.GetWords(), 5); }
    // The graph of a program descriptor, written for a profile; empty
    // names when it fails.
    std::vector<std::string> Graph(uint32_t programType, KyBitfieldDescriptor& descriptor,
                                   const char* profile, std::string* text = nullptr) {
        KyFragmentMaterialContext context;
        context.configurator = new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles(profile));
        // Program type 0 is the vertex program and 1 the pixel program, the numbering the program
        // caches use too.
        const bool built = programType == 0 ? material->GenerateVertexGraph(context, descriptor)
                                            : material->GeneratePixelGraph(context, descriptor);
        std::vector<std::string> names;
        // Returns before anything is written or compiled. An empty list is how a caller recognises
        // a graph that could not be built.
        if (!built) return names;
        KyString written;
        KyMaterialResourceArray uniforms{0, 1};
        // Writing has to come before the names are gathered, because nodes can drop out of the
        // configurator while it writes.
        EXPECT_TRUE(context.configurator->Generate(written, "TEST", programType, uniforms));
        // What survived writing: the fragments the program calls.
        for (uint32_t i = 0; i < context.configurator->GetNodeCount(); ++i) {
            KyMaterialNode* node = context.configurator->GetNodeAt(i);
            // The configurator holds nodes of other kinds as well; the fragments alone are
            // reported.
            if (node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI)) names.push_back(node->GetName().GetText());
        }
        if (text != nullptr) *text = written.GetText();
        shadergen::CompiledProgram program;
        std::string error;
        // Compiles for the same profile the graph was configured for. A failure is reported along
        // with the full program, and the names are returned all the same.
        EXPECT_TRUE(shadergen::CompileHlsl(written.GetText(), profile, &program, &error)) << error << written.GetText();
        return names;
    }

    KyPointer<KyStandardMaterial> material;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyDynamicEffectState> effects;
    KyPointer<TestGeometry> geometry;
    KyPointer<KySourceTexture> texture;
    std::vector<KyPointer<KyDynamicEffect>> lights;
    KyFragmentMaterialPassArray passes;
    // Passed to the fallbacks, which raise it when they add a pass.
    uint32_t passCount = 0;
};

// Counts whole-name matches, so "ShadowMap" does not count "SpotShadowMap".
size_t Count(const std::vector<std::string>& names, const char* name) {
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// ---------------------------------------------------------------------------
// Descriptors

TEST_F(StandardMaterial, WithoutNormalsNothingIsLitOrReflected) {
    geometry->streams = {"TEXCOORD0"};
    Texturing();
    Light(new KyDirectionalLight());
    KyPointer<KyTextureEffect> environment = new KyTextureEffect();
    // Type 2 with sphere-map coordinates is what shows up as ENVMAPTYPE 3 below; the projected
    // light maps further down use type 0.
    environment->SetTextureType(2);
    environment->SetCoordinateGenerationType(KyTextureEffect::kSphereMap);
    environment->SetSwitch(true);
    effects->AddEffect(environment);
    KyPointer<KyMaterialDescriptor> d = Describe();
    MD fields(*d);
    // The light and the environment map are both attached at this point, so these zeros come from
    // the missing NORMAL0 stream alone.
    EXPECT_EQ(fields.GetField(MD::DIRLIGHTCOUNT), 0u);
    EXPECT_EQ(fields.GetField(MD::ENVMAPTYPE), 0u);
    // With normals the light and the sphere map (kind 3) are there.
    geometry->streams.insert("NORMAL0");
    d = Describe();
    EXPECT_EQ(MD(*d).GetField(MD::DIRLIGHTCOUNT), 1u);
    EXPECT_EQ(MD(*d).GetField(MD::ENVMAPTYPE), 3u);
}

// The lighting place is chosen from the lights gathered, before geometry
// without normals drops them: a shadowed light still asks for per-pixel
// lighting.
TEST_F(StandardMaterial, TheLightingPlaceIsChosenBeforeLightsWithoutNormalsAreDropped) {
    FakeShadows shadows;
    KyMaterialShadowQueries::Install(&shadows);
    KyPointer<KyShadowTechnique> technique = new KyShadowTechnique();
    KyShadowMap map;
    KyPointer<KyDirectionalLight> light = new KyDirectionalLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    // These hooks supply the assign function called two lines below, which ties the local map to
    // the generator.
    generator->SetHooks(KyShadowGenerator::SingleMapHooks());
    generator->SetShadowTechnique(technique);
    ASSERT_TRUE(generator->GetHooks().assign(generator, 0, &map, 0));
    light->SetShadowGenerator(generator);
    // Fatal because an inactive generator would leave an unshadowed light, and the loop would then
    // test a different case.
    ASSERT_TRUE(generator->SetActive(true));
    Texturing();
    Light(light);
    for (const bool normals : {true, false}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        geometry->streams = {"TEXCOORD0"};
        if (normals) geometry->streams.insert("NORMAL0");
        KyPointer<KyMaterialDescriptor> d = Describe();
        MD fields(*d);
        // The two fields part ways here: the light count drops to 0 without normals, while
        // PERVERTEXLIGHTING stays 0 in both rounds.
        EXPECT_EQ(fields.GetField(MD::DIRLIGHTCOUNT), normals ? 1u : 0u);
        EXPECT_EQ(fields.GetField(MD::PERVERTEXLIGHTING), 0u)
            << "the shadowed light is lit per pixel";
    }
    // The generator was built on this light and the light refers back to it. The fixture's lights
    // list keeps the light beyond this body, where map no longer exists, so the link is cut here.
    light->SetShadowGenerator(nullptr);
}

TEST_F(StandardMaterial, AGeometryWithoutPositionsGetsNoDescriptor) {
    // Answers false for every stream, positions included, in place of TestHasStream, which grants
    // positions to any geometry.
    KyMaterialGeometryQueries::Install({&TestRequires, [](const KyRenderObject*, const KyFixedString&, uint32_t) {
                                            return false;
                                        }});
    KyPointer<KyMaterialDescriptor> d = new KyMaterialDescriptor(5);
    EXPECT_FALSE(material->GenerateDescriptor(geometry, properties, effects, *d));
    // Without a descriptor there is nothing to look up or build a shader from, so the result is
    // null.
    EXPECT_EQ(material->GetShaderForObject(geometry, properties, effects, 0), nullptr);
    EXPECT_FALSE(material->GenerateDescriptor(geometry, nullptr, effects, *d));
}

TEST_F(StandardMaterial, ReplaceModeCollectsNoLightsAndLightsPerVertex) {
    geometry->streams = {"NORMAL0", "TEXCOORD0"};
    // Apply mode 0 is the replace mode; a texturing property left at its default gives mode 1, as
    // the test of derived classes below shows.
    Texturing()->SetApplyMode(0);
    Light(new KyPointLight());
    KyPointer<KyMaterialDescriptor> d = Describe();
    EXPECT_EQ(MD(*d).GetField(MD::APPLYMODE), 0u);
    // The point light is attached to effects and still not counted.
    EXPECT_EQ(MD(*d).GetField(MD::POINTLIGHTCOUNT), 0u);
    Pass(d);
    // Both programs must agree on where lighting happens, and here they choose the vertex side
    // although there is no light to compute.
    EXPECT_EQ(Vertex().GetField(VD::VERTEXLIGHTSONLY), 1u);
    EXPECT_EQ(Pixel().GetField(PD::PERVERTEXLIGHTING), 1u);
    EXPECT_EQ(Vertex().GetField(VD::POINTLIGHTCOUNT), 0u);
}

// Classes of the game's own that add nothing to their engine class keep its
// kind: the descriptor counts them as it counts the engine's classes.
class StageSpotLight : public KySpotLight {};
class StagePointLight : public KyPointLight {};
class StageTexturing : public KyTexturingProperty {};

TEST_F(StandardMaterial, LightsAndPropertiesCountByTheirKindWhateverTheirExactClass) {
    geometry->streams = {"NORMAL0", "TEXCOORD0"};
    // A derived texturing property, so that reading it by its exact class would miss the base map
    // and the apply mode.
    auto* texturing = new StageTexturing();
    texturing->SetMap(KyTexturingProperty::kBase, Map(0));
    properties->SetAt(KyProperty::kTexturing, texturing);
    Light(new KyPointLight());
    Light(new StagePointLight());
    Light(new KySpotLight());
    Light(new StageSpotLight());
    Light(new KySpotLight());
    Light(new KyDirectionalLight());
    Light(new KyAmbientLight());
    KyPointer<KyMaterialDescriptor> d = Describe();
    MD fields(*d);
    EXPECT_EQ(fields.GetField(MD::APPLYMODE), 1u) << "the derived texturing property is read";
    EXPECT_EQ(fields.GetField(MD::BASEMAPCOUNT), 1u);
    // Two point lights, one of each class, and three spots, of which one is a StageSpotLight. The
    // ambient light adds to none of the three counts.
    EXPECT_EQ(fields.GetField(MD::POINTLIGHTCOUNT), 2u);
    EXPECT_EQ(fields.GetField(MD::SPOTLIGHTCOUNT), 3u);
    EXPECT_EQ(fields.GetField(MD::DIRLIGHTCOUNT), 1u);
}

TEST_F(StandardMaterial, DescriptorRulesOfTestGeometries) {
    struct Case {
        const char* name;
        std::set<std::string> streams;
        // A plain function pointer, so the rows' lambdas can capture nothing and receive the
        // fixture as a parameter. They reach its members from outside the class, which is why
        // those are public.
        void (*prepare)(StandardMaterial& test);
        MD::Field field;
        uint32_t expected;
    };
    const Case cases[] = {
        {"nine point lights count eight", {"NORMAL0"},
         [](StandardMaterial& t) {
             t.Texturing();
             // One more than the eight point lights the descriptor will count.
             for (int i = 0; i < 9; ++i) t.Light(new KyPointLight());
         },
         MD::POINTLIGHTCOUNT, 8},
        {"a parallax map without a tangent frame is ignored", {"NORMAL0", "TEXCOORD0"},
         [](StandardMaterial& t) { t.Texturing()->SetMap(KyTexturingProperty::kParallax, new KyTexturingProperty::ParallaxMap(t.texture, 0, KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp)); },
         MD::PARALLAXMAPCOUNT, 0},
        {"a normal map without a tangent frame is ignored", {"NORMAL0", "TEXCOORD0"},
         [](StandardMaterial& t) { t.Texturing()->SetMap(KyTexturingProperty::kNormal, t.Map(0)); },
         MD::NORMALMAPCOUNT, 0},
        {"a normal map with one counts", {"NORMAL0", "BINORMAL0", "TANGENT0", "TEXCOORD0"},
         [](StandardMaterial& t) { t.Texturing()->SetMap(KyTexturingProperty::kNormal, t.Map(0)); },
         MD::NORMALMAPCOUNT, 1},
        {"a bump map without an environment map is ignored", {"NORMAL0", "TEXCOORD0"},
         [](StandardMaterial& t) { t.Texturing()->SetMap(KyTexturingProperty::kBump, new KyTexturingProperty::BumpMap(t.texture, 0, KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp)); },
         MD::BUMPMAPCOUNT, 0},
        {"fog function 2 gives no fog", {"NORMAL0"},
         [](StandardMaterial& t) {
             // Fog is switched on, so the expected type 0 comes from the function chosen and not
             // from missing fog.
             auto* fog = new KyFogProperty();
             fog->SetFog(true);
             fog->SetFogFunction(KyFogProperty::kFogVertexAlpha);
             t.properties->SetAt(KyProperty::kFog, fog);
         },
         MD::FOGTYPE, 0},
        {"range fog is kind 2", {"NORMAL0"},
         [](StandardMaterial& t) {
             auto* fog = new KyFogProperty();
             fog->SetFog(true);
             fog->SetFogFunction(KyFogProperty::kFogRangeSquared);
             t.properties->SetAt(KyProperty::kFog, fog);
         },
         MD::FOGTYPE, 2},
        {"past three decal maps the rest is left out", {"TEXCOORD0"},
         [](StandardMaterial& t) {
             KyTexturingProperty* texturing = t.Texturing();
             for (uint32_t i = 0; i < 4; ++i) texturing->SetDecalMap(i, t.Map(0));
         },
         MD::DECALMAPCOUNT, 3},
        {"a decal slot without a texture is skipped", {"TEXCOORD0"},
         [](StandardMaterial& t) {
             KyTexturingProperty* texturing = t.Texturing();
             // The map in slot 0 has no texture. It must neither count nor stop the search before
             // slot 1, so the expected count is 1.
             texturing->SetDecalMap(0, new KyTexturingProperty::Map());
             texturing->SetDecalMap(1, t.Map(0));
         },
         MD::DECALMAPCOUNT, 1},
        {"past five shader maps the rest is left out", {"TEXCOORD0"},
         [](StandardMaterial& t) {
             KyTexturingProperty* texturing = t.Texturing();
             // All six maps use set 0, so one set is counted; the checks after the loop confirm
             // that five of the maps were kept.
             for (uint32_t i = 0; i < 6; ++i)
                 texturing->SetShaderMap(i, new KyTexturingProperty::ShaderMap(t.texture, 0, KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp, i));
         },
         MD::UVSETCOUNT, 1},
        {"past three projected light maps the rest is left out", {"NORMAL0"},
         [](StandardMaterial& t) {
             t.Texturing();
             for (int i = 0; i < 4; ++i) {
                 auto* projected = new KyTextureEffect();
                 projected->SetTextureType(0);
                 projected->SetSwitch(true);
                 t.lights.push_back(projected);
                 t.effects->AddEffect(projected);
             }
         },
         MD::PROJLIGHTMAPCOUNT, 3},
        // Three bits cannot count eight sets: the map whose set would be
        // the eighth is left out, as other maps over a limit are.
        {"an eighth distinct set is left out", {"TEXCOORD0"},
         [](StandardMaterial& t) {
             KyTexturingProperty* texturing = t.Texturing();
             // The slots take sets 0 to 3, the shader maps 4 and 5 and decal 0 set 6. That makes
             // seven sets, the highest count three bits can hold.
             const uint32_t slots[] = {KyTexturingProperty::kBase, KyTexturingProperty::kDark,
                                       KyTexturingProperty::kDetail, KyTexturingProperty::kGlow};
             for (uint32_t i = 0; i < 4; ++i) texturing->SetMap(slots[i], t.Map(i));
             texturing->SetShaderMap(0, new KyTexturingProperty::ShaderMap(t.texture, 4, KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp, 0));
             texturing->SetShaderMap(1, new KyTexturingProperty::ShaderMap(t.texture, 5, KyTexturingProperty::kWrapSWrapT, KyTexturingProperty::kFilterBilerp, 1));
             // Decal 1 would bring the eighth set; decal 2 reuses set 0.
             texturing->SetDecalMap(0, t.Map(6));
             texturing->SetDecalMap(1, t.Map(7));
             texturing->SetDecalMap(2, t.Map(0));
         },
         MD::DECALMAPCOUNT, 2},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Properties and effects are new for each row, otherwise the lights and maps of one row
        // would add to the next. Streams are replaced as well, while options stay empty
        // throughout.
        properties = new KyPropertyState();
        effects = new KyDynamicEffectState();
        geometry->streams = row.streams;
        row.prepare(*this);
        KyPointer<KyMaterialDescriptor> d = Describe();
        EXPECT_EQ(MD(*d).GetField(row.field), row.expected);
        // The count must stop at 7; an eighth set would wrap round to 0 in three bits.
        if (std::string(row.name) == "an eighth distinct set is left out") {
            EXPECT_EQ(MD(*d).GetField(MD::UVSETCOUNT), 7u);
        }
        // The shader-map row is the one row that asks for UVSETCOUNT. Its set count alone would
        // not show the limit, so the maps are counted too: five, the last of them in custom slot
        // 4.
        if (row.field == MD::UVSETCOUNT) {
            EXPECT_EQ(MD(*d).GetMapCount(), 5u);
            EXPECT_EQ(MD(*d).GetField(MD::CUSTOMMAP04COUNT), 1u);
        }
    }
}

TEST_F(StandardMaterial, SkinnedDeclarationAndInstancingWithSixSets) {
    geometry->options = {"TRANSFORM_SKINNED"};
    // A skinned geometry is asked for its bind-pose normals, so the stream is named NORMAL_BP0;
    // plain NORMAL0 is not given here.
    geometry->streams = {"NORMAL_BP0", "COLOR0", "TEXCOORD0"};
    Texturing()->SetMap(KyTexturingProperty::kBase, Map(0));
    KyPointer<KyMaterialDescriptor> d = Describe();
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(material->BuildShaderDeclaration(*d));
    ASSERT_TRUE(declaration);
    // Compared entry by entry, which fixes the order of the inputs as well as their kinds.
    const int32_t expected[] = {0, 8, 9, 10, 11, 12};
    ASSERT_EQ(declaration->GetEntryCount(0), 6u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(declaration->GetEntry(0, i)->m_iKind, expected[i]) << i;

    // The shader skins on the device: its positions and normals are the
    // mesh's bind pose, the other inputs the mesh's own streams.
    {
        // Records what it is given, so the adapter table can be read back without a device shader.
        KyPointer<shadergen::RecordingFragmentShader> shader = new shadergen::RecordingFragmentShader(d);
        // Hides the fixture's passes inside this block and stays empty, as the declaration is made
        // from the descriptor.
        KyFragmentMaterialPassArray passes;
        ASSERT_TRUE(material->CreateShaderDeclaration(shader, d, passes, 0));
        const KySemanticAdapterTable& table = shader->GetSemanticAdapterTable();
        const char* const streams[] = {"POSITION_BP", "BLENDWEIGHT", "BLENDINDICES", "NORMAL_BP", "COLOR", "TEXCOORD"};
        ASSERT_EQ(table.GetNumEntries(), 6u);
        for (uint32_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(streams[i]);
            // Checked before the text is read, since an entry without a stream semantic has no
            // name to compare.
            ASSERT_TRUE(table.GetEntry(i).m_kStreamSemantic.Exists());
            EXPECT_STREQ(table.GetEntry(i).m_kStreamSemantic.GetText(), streams[i]);
        }
        // A rigid shader reads the streams the mesh draws from.
        MD(*d).SetField(MD::TRANSFORM, 0);
        // A second shader, made after the TRANSFORM field was changed in place, so its table
        // cannot hold entries from the skinned one.
        KyPointer<shadergen::RecordingFragmentShader> rigid = new shadergen::RecordingFragmentShader(d);
        ASSERT_TRUE(material->CreateShaderDeclaration(rigid, d, passes, 0));
        ASSERT_GE(rigid->GetSemanticAdapterTable().GetNumEntries(), 2u);
        EXPECT_STREQ(rigid->GetSemanticAdapterTable().GetEntry(0).m_kStreamSemantic.GetText(), "POSITION");
        EXPECT_STREQ(rigid->GetSemanticAdapterTable().GetEntry(1).m_kStreamSemantic.GetText(), "NORMAL");
        // Restores skinning, because d is used again after this block.
        MD(*d).SetField(MD::TRANSFORM, 1);
    }

    // Instanced coordinates start at 3: six sets do not fit into eight.
    MD fields(*d);
    // fields is a view on d, so these changes are what BuildShaderDeclaration sees.
    fields.SetField(MD::TRANSFORM, 3);
    fields.SetField(MD::UVSETCOUNT, 6);
    EXPECT_EQ(material->BuildShaderDeclaration(*d), nullptr);
    // Five sets take coordinates 3 to 7, the last of the eight, so this declaration can be built.
    fields.SetField(MD::UVSETCOUNT, 5);
    KyPointer<KyShaderDeclaration> five = KyPointer<KyShaderDeclaration>::Adopt(material->BuildShaderDeclaration(*d));
    EXPECT_TRUE(five);
}

TEST_F(StandardMaterial, SharedSetsShareAnOutputAndTransformedOnesDoNot) {
    geometry->streams = {"TEXCOORD0"};
    KyTexturingProperty* texturing = Texturing();
    texturing->SetMap(KyTexturingProperty::kBase, Map(0));
    texturing->SetMap(KyTexturingProperty::kDark, Map(0));
    texturing->SetMap(KyTexturingProperty::kDetail, Map(0, true));
    texturing->SetMap(KyTexturingProperty::kGlow, Map(0, true));
    Pass(Describe());
    // All four maps read set 0. Base and dark share one output, while detail and glow need one
    // each for their transforms, which makes three.
    EXPECT_EQ(Vertex().GetField(VD::OUTPUTUVCOUNT), 3u);
    EXPECT_EQ(Pixel().GetUVSetForMap(0), 0);
    EXPECT_EQ(Pixel().GetUVSetForMap(1), 0);
    EXPECT_EQ(Pixel().GetUVSetForMap(2), 1);
    EXPECT_EQ(Pixel().GetUVSetForMap(3), 2);
}

// ---------------------------------------------------------------------------
// Graphs

TEST_F(StandardMaterial, OnePerVertexDirectionalLightMakesExactlyTheseFragments) {
    geometry->streams = {"NORMAL0"};
    Texturing();
    Light(new KyDirectionalLight());
    Pass(Describe());
    std::vector<std::string> names = Graph(0, passes[0].vertexDescriptor, "vs_3_0");
    // A multiset ignores the order of the fragments but still notices a missing, extra or doubled
    // one.
    std::multiset<std::string> got(names.begin(), names.end());
    const std::multiset<std::string> expected = {"TransformPosition", "TransformNormal", "ProjectPositionWorldToProj",
                                                 "SplitColorAndOpacity", "NormalizeFloat3", "Light",
                                                 "ComputeShadingCoefficients", "CompositeFinalRGBAColor"};
    EXPECT_EQ(got, expected);
    std::string text;
    names = Graph(1, passes[0].pixelDescriptor, "ps_3_0", &text);
    // The light was computed in the vertex program above; the pixel program must not repeat it but
    // take the accumulated diffuse term as an input.
    EXPECT_EQ(Count(names, "Light"), 0u);
    EXPECT_NE(text.find("DiffuseAccum"), std::string::npos);
    // Without fog the two pixel profiles need the same number of fragments; Graph also checks that
    // the ps_2_0 program compiles.
    EXPECT_EQ(Graph(1, passes[0].pixelDescriptor, "ps_2_0").size(), names.size());
}

TEST_F(StandardMaterial, SkinningFogAndAlphaTestShapeTheGraphs) {
    geometry->options = {"TRANSFORM_SKINNED"};
    geometry->streams = {"NORMAL_BP0"};
    Texturing();
    Light(new KyPointLight());
    auto* fog = new KyFogProperty();
    fog->SetFog(true);
    properties->SetAt(KyProperty::kFog, fog);
    Pass(Describe());
    std::string text;
    std::vector<std::string> vertex = Graph(0, passes[0].vertexDescriptor, "vs_3_0", &text);
    EXPECT_EQ(Count(vertex, "TransformSkinnedPosition"), 1u);
    EXPECT_NE(text.find("g_SkinBoneMatrix3[30]"), std::string::npos);
    // CalculateFog works from the view-space position, so the projection goes through view space
    // here instead of straight from world to projection.
    EXPECT_EQ(Count(vertex, "ProjectPositionWorldToViewToProj"), 1u);
    EXPECT_EQ(Count(vertex, "CalculateFog"), 1u);
    // ps_3_0 fogs itself; below it the device does.
    EXPECT_EQ(Count(Graph(1, passes[0].pixelDescriptor, "ps_3_0"), "ApplyFog"), 1u);
    EXPECT_EQ(Count(Graph(1, passes[0].pixelDescriptor, "ps_2_0"), "ApplyFog"), 0u);
    // The alpha test is the device's on Direct3D 9.
    PD pixel = Pixel();
    // Written through the view into passes[0], which is why the Graph call below sees the alpha
    // test without being handed pixel.
    pixel.SetField(PD::ALPHATEST, 1);
    EXPECT_EQ(Count(Graph(1, passes[0].pixelDescriptor, "ps_3_0"), "ApplyAlphaTest"), 0u);
}

// Four slices fit one PSSMChooseSlice. Eight make two groups of four, each with its own
// PSSMChooseSliceArray, and one AddFloat sums the two results into a slice number. The transform
// and the shadow lookup occur once in both cases.
TEST_F(StandardMaterial, SplitShadowSlicesChooseByGroupsOfFour) {
    FakeShadows shadows;
    KyMaterialShadowQueries::Install(&shadows);
    struct Case {
        uint32_t slices;
        size_t single, arrays, adds;
    };
    for (const Case& row : {Case{4, 1, 0, 0}, Case{8, 0, 2, 1}}) {
        SCOPED_TRACE(row.slices);
        // The fields are set by hand, so the test needs neither a light nor a shadow generator.
        KyPointer<KyMaterialDescriptor> d = new KyMaterialDescriptor(5);
        d->SetName(MD::kClassName);
        MD fields(*d);
        fields.SetField(MD::NORMAL, 1);
        fields.SetField(MD::APPLYMODE, 1);
        fields.SetField(MD::LIGHTINGMODE, 1);
        fields.SetField(MD::DIRLIGHTCOUNT, 1);
        fields.SetField(MD::SHADOWMAPFORLIGHT, 1);
        // Slot 1 is the one FakeShadows answers for; the pass descriptor then holds technique id 3
        // in place of the slot.
        fields.SetField(MD::SHADOWTECHNIQUESLOT, 1);
        // The slice count is stored in an encoded form. This scratch descriptor does the encoding,
        // and its raw field is copied into the material descriptor.
        PD code;
        code.SetPSSMSliceCount(row.slices);
        fields.SetField(MD::PSSMSLICECOUNT, code.GetField(PD::PSSMSLICECOUNT));
        Pass(d);
        EXPECT_EQ(Pixel().GetField(PD::SHADOWTECHNIQUE), 3u);
        std::vector<std::string> names = Graph(1, passes[0].pixelDescriptor, "ps_3_0");
        EXPECT_EQ(Count(names, "PSSMChooseSlice"), row.single);
        EXPECT_EQ(Count(names, "PSSMChooseSliceArray"), row.arrays);
        EXPECT_EQ(Count(names, "AddFloat"), row.adds);
        EXPECT_EQ(Count(names, "PSSMTransform"), 1u);
        EXPECT_EQ(Count(names, "ShadowMap"), 1u);
    }
}

TEST_F(StandardMaterial, AnUnknownShadowTechniqueFailsTheGraphAndTheFallbacksDropShadows) {
    FakeShadows shadows;
    shadows.techniqueID = 9;  // in slot 1, but the shadow system does not know it
    KyMaterialShadowQueries::Install(&shadows);
    KyPointer<KyMaterialDescriptor> d = new KyMaterialDescriptor(5);
    d->SetName(MD::kClassName);
    MD fields(*d);
    fields.SetField(MD::NORMAL, 1);
    fields.SetField(MD::APPLYMODE, 1);
    fields.SetField(MD::LIGHTINGMODE, 1);
    fields.SetField(MD::DIRLIGHTCOUNT, 1);
    fields.SetField(MD::SHADOWMAPFORLIGHT, 1);
    fields.SetField(MD::SHADOWTECHNIQUESLOT, 1);
    // Making the pass still succeeds: the unknown id 9 comes to light when the pixel graph looks
    // up the technique's fragments.
    Pass(d);
    EXPECT_TRUE(Graph(1, passes[0].pixelDescriptor, "ps_3_0").empty());

    class Recording : public KyStandardMaterial {
    public:
        // Adds the default fallbacks itself, since they are what this half of the test depends on.
        Recording() : KyStandardMaterial(false) { AddDefaultFallbacks(); }
        KyShader* CreateShader(KyMaterialDescriptor* descriptor) override {
            return new shadergen::RecordingFragmentShader(descriptor);
        }
        // Accepts any shader, so the outcome depends on the programs alone.
        bool CreateShaderDeclaration(KyShader*, KyMaterialDescriptor*, const KyFragmentMaterialPassArray&,
                                     uint32_t) override {
            return true;
        }
    };
    KyPointer<Recording> recording = new Recording();
    // One cache for each program type, with 0 for vertex and 1 for pixel as in SetProgramCache and
    // in pass.programs below.
    KyPointer<shadergen::DeviceProgramCache> vertexCache = new shadergen::DeviceProgramCache(0, "vs_3_0");
    KyPointer<shadergen::DeviceProgramCache> pixelCache = new shadergen::DeviceProgramCache(1, "ps_3_0");
    recording->SetProgramCache(vertexCache, 0);
    recording->SetProgramCache(pixelCache, 1);
    // The cast holds because CreateShader above makes shaders of this class.
    auto* shader = static_cast<shadergen::RecordingFragmentShader*>(recording->GetShaderForDescriptor(d));
    ASSERT_NE(shader, nullptr);
    // Together with the next check this shows the fallback at work: at least one pixel program
    // failed, yet the descriptor as a whole still got its shader.
    EXPECT_EQ(recording->GetFailedDescriptorCount(), 0u);
    EXPECT_GE(pixelCache->GetFailedCount(), 1u);
    for (const auto& pass : shader->GetPasses()) {
        auto* pixel = static_cast<shadergen::DeviceProgram*>(pass.programs[1].Get());
        ASSERT_NE(pixel, nullptr);
        // The bracket makes this a search for calls, and it catches longer names ending in
        // ShadowMap as well.
        EXPECT_EQ(pixel->GetText().find("ShadowMap("), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Fallbacks

class StandardFallbacks : public StandardMaterial {
protected:
    // Builds a single pass by hand with the given light counts. The ambient and emissive terms are
    // switched together, and the vertex descriptor gets the point lights alone.
    void PerPixel(uint32_t points, uint32_t directionals, uint32_t spots, uint32_t applyAmbient = 1) {
        // Clears what an earlier call left, so a test can call this again after a split has
        // changed the array.
        passes.clear();
        for (int i = 0; i < 10; ++i) passes.emplace_back(4, 0, 5);
        passCount = 1;
        PD p = Pixel();
        p.SetField(PD::POINTLIGHTCOUNT, points);
        p.SetField(PD::DIRLIGHTCOUNT, directionals);
        p.SetField(PD::SPOTLIGHTCOUNT, spots);
        p.SetField(PD::APPLYAMBIENT, applyAmbient);
        p.SetField(PD::APPLYEMISSIVE, applyAmbient);
        VD v = Vertex();
        v.SetField(VD::POINTLIGHTCOUNT, points);
        v.SetField(VD::VERTEXLIGHTSONLY, 1);
    }
    // Runs one of the two light-splitting fallbacks on pass 0 with an array limit of ten and a
    // fresh state. The result tells whether a pass was added.
    bool Split(uint32_t error, bool vertex = false) {
        uint32_t state = 0;
        return (vertex ? KyStandardMaterial::FallbackSplitVertexLights
                       : KyStandardMaterial::FallbackSplitPerPixelLights)(nullptr, error, 0, passes, 10, passCount, state);
    }
};

// Six lights split three and three: the first pass keeps two point lights and one directional, the
// second gets one light of each kind.
TEST_F(StandardFallbacks, HalfThePixelLightsMoveWithTheirStartingIndices) {
    PerPixel(3, 2, 1);
    ASSERT_TRUE(Split(KyStandardMaterial::kPixelFailed));
    ASSERT_EQ(passCount, 2u);
    EXPECT_EQ(Pixel(0).GetField(PD::POINTLIGHTCOUNT), 2u);
    EXPECT_EQ(Pixel(0).GetField(PD::DIRLIGHTCOUNT), 1u);
    EXPECT_EQ(Pixel(0).GetField(PD::SPOTLIGHTCOUNT), 0u);
    EXPECT_EQ(Pixel(1).GetField(PD::POINTLIGHTCOUNT), 1u);
    EXPECT_EQ(Pixel(1).GetField(PD::DIRLIGHTCOUNT), 1u);
    EXPECT_EQ(Pixel(1).GetField(PD::SPOTLIGHTCOUNT), 1u);
    // The ambient term stays with the first pass, so drawing both passes applies it once.
    EXPECT_EQ(Pixel(1).GetField(PD::APPLYAMBIENT), 0u);
    EXPECT_EQ(Pixel(0).GetField(PD::APPLYAMBIENT), 1u);
    EXPECT_TRUE(passes[1].overrideBlending);
    EXPECT_EQ(passes[1].sourceBlend, 0u);
    EXPECT_EQ(passes[1].destinationBlend, 0u);
    // Keyed by object type, so the order of the offsets does not matter. Their values are the
    // numbers of lights the first pass kept: 2 point, 1 directional and 0 spot. The second pass
    // therefore starts with the lights after those.
    std::map<uint32_t, uint32_t> offsets;
    for (const KyObjectOffset& offset : passes[1].objectOffsets) offsets[offset.objectType] = offset.offset;
    EXPECT_EQ(offsets, (std::map<uint32_t, uint32_t>{{3, 1}, {4, 0}, {2, 2}}));
}

TEST_F(StandardFallbacks, OneLightSplitsOnlyWithTheAmbientTerm) {
    // One light and no ambient term leave nothing to divide, so the split is refused and the pass
    // count stays 1.
    PerPixel(1, 0, 0, 0);
    EXPECT_FALSE(Split(KyStandardMaterial::kPixelFailed));
    EXPECT_EQ(passCount, 1u);
    PerPixel(1, 0, 0, 1);
    EXPECT_TRUE(Split(KyStandardMaterial::kPixelFailed));
    // With an ambient term there are two things to share out: the light moves to the new pass and
    // the first is left with the ambient term.
    EXPECT_EQ(Pixel(1).GetField(PD::POINTLIGHTCOUNT), 1u);
    EXPECT_EQ(Pixel(0).GetField(PD::POINTLIGHTCOUNT), 0u);
}

TEST_F(StandardFallbacks, AFullArrayAndTheWrongFailureRefuseSplits) {
    PerPixel(3, 2, 1);
    // With nine passes in an array of ten the split is already refused, and the count must stay as
    // it was.
    passCount = 9;
    EXPECT_FALSE(Split(KyStandardMaterial::kPixelFailed));
    EXPECT_EQ(passCount, 9u);
    // A fresh pass with three lights and plenty of room, so a refusal below can only come from the
    // kind of failure.
    PerPixel(3, 0, 0);
    // A pixel failure never splits vertex lights, a vertex failure never
    // the pixel ones.
    EXPECT_FALSE(Split(KyStandardMaterial::kPixelFailed, true));
    EXPECT_FALSE(Split(KyStandardMaterial::kVertexFailed));
    // The same pass does split once failure and fallback match. This comes last because it changes
    // the array.
    EXPECT_TRUE(Split(KyStandardMaterial::kVertexFailed, true));
}

TEST_F(StandardFallbacks, SplitTexturesMovesReflectionAndGlowIntoAnAlphaOnlyPass) {
    PerPixel(0, 0, 0, 0);
    // Base (set 0), a shader map (set 1), glow (set 0, transformed) and a
    // sphere-map environment.
    PD p = Pixel();
    p.SetField(PD::BASEMAPCOUNT, 1);
    p.SetField(PD::GLOWMAPCOUNT, 1);
    p.SetField(PD::CUSTOMMAP00COUNT, 1);
    p.SetField(PD::ENVMAPTYPE, 3);
    p.SetField(PD::PERVERTEXLIGHTING, 1);
    VD v = Vertex();
    v.SetField(VD::ENVMAPTYPE, 3);
    // In map order base, glow, shader map: sets 0, 0 and 1, with the glow alone transformed. The
    // remaining entries are zero and are not read, as the count passed is 3.
    const uint32_t sets[12] = {0, 0, 1};
    const bool transforms[12] = {false, true, false};
    // Comes after the map counts are set, since it assigns outputs to the maps the descriptors
    // hold. The three maps need three outputs: plain set 0, transformed set 0 and set 1.
    KyStandardMaterial::CompactTexCoordSets(v, p, sets, transforms, 3);
    uint32_t state = 0;
    ASSERT_TRUE(KyStandardMaterial::FallbackSplitTextures(nullptr, 1, 0, passes, 10, passCount, state));
    ASSERT_EQ(passCount, 2u);
    EXPECT_EQ(Pixel(0).GetField(PD::GLOWMAPCOUNT), 0u);
    EXPECT_EQ(Pixel(0).GetField(PD::ENVMAPTYPE), 0u);
    EXPECT_EQ(Pixel(0).GetField(PD::CUSTOMMAP00COUNT), 1u);
    // The base map and the shader map remain in the first pass.
    EXPECT_EQ(Pixel(0).GetTextureCount(), 2u);
    // The added pass reads the base for its alpha only, with the glow;
    // its shader-map bit goes with the coordinates it drops.
    EXPECT_EQ(Pixel(1).GetField(PD::BASEMAPALPHAONLY), 1u);
    EXPECT_EQ(Pixel(1).GetField(PD::GLOWMAPCOUNT), 1u);
    EXPECT_EQ(Pixel(1).GetField(PD::ENVMAPTYPE), 3u);
    EXPECT_EQ(Pixel(1).GetField(PD::CUSTOMMAP00COUNT), 0u);
    // Two outputs in each pass: the added one needs set 0 plain for the base and transformed for
    // the glow, the first needs sets 0 and 1.
    EXPECT_EQ(Vertex(1).GetField(VD::OUTPUTUVCOUNT), 2u);
    EXPECT_EQ(Vertex(0).GetField(VD::OUTPUTUVCOUNT), 2u);
}

TEST_F(StandardFallbacks, DroppingTheSplitShadowKeepsTheOthers) {
    PerPixel(0, 2, 0);
    PD p = Pixel();
    // One bit for each light: 3 means that lights 0 and 1 both cast shadows. Light 1 owns the
    // split shadow, so dropping it clears its bit and leaves 1.
    p.SetField(PD::SHADOWMAPFORLIGHT, 3);
    p.SetField(PD::PSSMWHICHLIGHT, 1);
    p.SetPSSMSliceCount(4);
    uint32_t state = 0;
    EXPECT_TRUE(KyStandardMaterial::FallbackDropPSSMShadow(nullptr, 1, 0, passes, 10, passCount, state));
    EXPECT_EQ(Pixel().GetField(PD::SHADOWMAPFORLIGHT), 1u);
    EXPECT_EQ(Pixel().GetField(PD::PSSMSLICECOUNT), 0u);
    // A second call, with failure code 4 and no split shadow left to drop, must return false.
    EXPECT_FALSE(KyStandardMaterial::FallbackDropPSSMShadow(nullptr, 4, 0, passes, 10, passCount, state));
}

}  // namespace

namespace {

// The 32 common descriptors (four lightings by skinning, base map and
// vertex colours) all build one pass whose programs compile.
TEST_F(StandardMaterial, TheThirtyTwoCommonProgramsBuild) {
    KyPointer<shadergen::RecordingStandardMaterial> recording = new shadergen::RecordingStandardMaterial();
    const std::vector<shadergen::PrecacheResult> results = shadergen::PrecacheStandardPrograms(*recording);
    // Four lightings times two choices each for skinning, base map and vertex colours.
    ASSERT_EQ(results.size(), 32u);
    std::set<std::string> keys;
    for (const shadergen::PrecacheResult& result : results) {
        SCOPED_TRACE(result.materialKey);
        EXPECT_TRUE(result.built);
        // A single pass means that no fallback had to split the material.
        EXPECT_EQ(result.passKeys.size(), 1u);
        keys.insert(result.materialKey);
    }
    // The set drops repeated keys, so 32 entries prove that no two descriptors were the same.
    EXPECT_EQ(keys.size(), 32u);
    EXPECT_EQ(recording->GetFailedDescriptorCount(), 0u);
    EXPECT_EQ(recording->GetVertexCache().GetFailedCount() + recording->GetPixelCache().GetFailedCount(), 0u);
}

}  // namespace

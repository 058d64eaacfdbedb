// The binary shader and its library: program files and names, the stage
// limit, constant maps (missing attributes, operators relinked after the
// "@@" cut or refused past the list, globals registered while the map
// lives), every pass keeping its user data, alpha properties and time
// controllers given to objects, stages taking their maps' textures and
// states draw after draw; the registry's refusals, requests past the
// implementations, requests the hardware cannot run, geometry versions past
// the device's, renderers that take no binary shaders, the creation
// callback under both names and damaged files skipped.
#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/dx9/binary/KyBinaryShaderLibrary.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/shadergen/KsbFiles.h"

namespace ksblibrarytest {

using namespace ksbgen;

// A renderer of another kind (the id the library takes no shaders for).
class OtherRenderer : public kytest::RecordingRenderer {
public:
    // The id is fixed at construction, so one class can stand for several renderer kinds;
    // RenderersOfOtherKindsGetNoShader builds one per id it tries.
    explicit OtherRenderer(uint32_t id) : m_uiId(id) {}
    uint32_t GetRendererID() const override { return m_uiId; }

private:
    uint32_t m_uiId;
};

// Builds the smallest implementation the tests start from: version requirements and one pass with
// no programs, stages or maps. The version words follow the Direct3D 9 layout, with the major
// version in bits 8 to 15 and the minor below it, so 0xFFFE0200 asks for vertex shader 2.0 and a
// pixel value of 0xFFFF0100 for pixel shader 1.0. Because the pass is already there, tests can
// write to passes[0] at once.
Implementation PlainImplementation(const std::string& name, uint32_t index, uint32_t pixel) {
    Implementation impl;
    impl.name = name;
    impl.index = index;
    impl.requirements.vertex = 0xFFFE0200;
    impl.requirements.pixel = pixel;
    impl.requirements.user = 0xFFFE0000;
    impl.passes.emplace_back();
    impl.passes.back().name = name + "Pass";
    return impl;
}

// The implementations run from most to least demanding and differ only in pixel version, so the
// choice of the best one depends on that version alone. Position in the vector and index agree (0,
// 1, 2). Tests that need a runnable implementation change implementations[2] and request index 2;
// changing the order or the versions here would alter what they get.
Shader ThreeImplementations() {
    Shader shader;
    shader.name = "Three";
    shader.implementations.push_back(PlainImplementation("High", 0, 0xFFFF0400));  // ps_4_0
    shader.implementations.push_back(PlainImplementation("Middle", 1, 0xFFFF0200));
    shader.implementations.push_back(PlainImplementation("Low", 2, 0xFFFF0100));
    return shader;
}

class KSBShaderLibraryTest : public dx9test::ShaderTest {
protected:
    // The library holds the renderer it was given in Load, so the fixture drops its reference
    // before the base class cleans up.
    void TearDown() override {
        library = nullptr;
        dx9test::ShaderTest::TearDown();
    }

    // Writes the shaders (name, bytes) into the folder and loads it.
    void Load(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        // Every file has to be on disk before LoadKSBShaders goes through the folder. A failed
        // ASSERT leaves only this helper, not the test that called it, so a test goes on after a
        // failed Load and reports further failures of its own.
        for (const auto& file : files) ASSERT_TRUE(WriteFile(folder.Native(file.first), file.second));
        const std::string path = folder.Windows();
        const char* directories[] = {path.c_str()};
        library = KyBinaryShaderLibrary::LoadKSBShaders(1, directories, false);
        ASSERT_TRUE(library);
        // Tests ask the library for shaders right after Load, so the renderer is set here once for
        // all of them.
        library->SetRenderer(renderer);
    }
    // Serialises the description in the current file version. Tests that need a damaged file
    // shorten the returned bytes before writing them.
    static std::vector<uint8_t> Bytes(const Shader& shader) { return Write(shader, kKSBCurrentVersion, true); }
    // Looks up the parsed file in the registry by the name stored inside the shader, not by file
    // name. The name must belong to a shader that was loaded: the EXPECT records a miss but does
    // not stop the function, which then dereferences the result. An ASSERT cannot be used here
    // because the function returns a value.
    KSBShader& Registered(const char* name) {
        KSBShader* shader = KSBShaderLibrary::Peek()->FindShader(name);
        EXPECT_NE(shader, nullptr);
        return *shader;
    }
    // Searches the captured reports only. Factory errors are kept in a separate list, so tests
    // about those go through FactoryErrors() instead.
    bool Warned(const std::string& text) const { return reports.Has(text); }

    // The folder gives two spellings of one place: Native paths for the test's own writes and
    // Windows paths for the library.
    fv_test::TempFolder folder;
    KyPointer<KyBinaryShaderLibrary> library;
};

TEST_F(KSBShaderLibraryTest, ProgramFilesGetTheirKindsExtensionAndLoseTheirFolder) {
    struct Case {
        const char* file;
        const char* entry;
        bool vertex;
        const char* programFile;
        const char* programName;
    };
    // An extension is added only when the file has none, and the vertex flag picks it: Lit becomes
    // Lit.vsh or Lit.psh, while Lit.hlsl and Old.pso stay as they are. The program name joins file
    // and entry with "##" only when there is an entry. The last row mixes both slashes to show
    // that either one ends the folder part, and that the folder is cut from the file but kept in
    // the program name.
    const Case cases[] = {
        {"Lit", "VMain", true, "Lit.vsh", "Lit##VMain"},
        {"Lit", "PMain", false, "Lit.psh", "Lit##PMain"},
        {"Lit.hlsl", "main", true, "Lit.hlsl", "Lit.hlsl##main"},
        {"shaders\\sub/Old.pso", "", false, "Old.pso", "shaders\\sub/Old.pso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        KSBProgramName program;
        program.m_kFileName = c.file;
        program.m_kEntryPoint = c.entry;
        KyD3DString file, name;
        KyBinaryShader::ProgramFileAndName(program, c.vertex, file, name);
        EXPECT_EQ(file, c.programFile);
        EXPECT_EQ(name, c.programName);
    }
}

TEST_F(KSBShaderLibraryTest, AnAssemblyProgramIsRefusedByTheDeviceAndThePassKeepsNone) {
    Shader shader = ThreeImplementations();
    shader.name = "Assembly";
    Implementation& impl = shader.implementations[2];
    impl.adapter.push_back({"POSITION", "POSITION", {0, 0, 3, 0}});
    // The program has a file but no entry point and no extension. The expected name Flat.vsh shows
    // that this slot holds the pass's vertex program.
    impl.passes[0].programs[2][0] = {"Flat", "", ""};
    Load({{"Assembly.ksb", Bytes(shader)}});
    KyShader* made = library->GetShader(renderer, "Assembly", 2);
    ASSERT_NE(made, nullptr);
    auto* binary = static_cast<KyBinaryShader*>(made);
    // A refused program does not fail the whole shader: the shader and its pass exist, and only
    // the vertex program is absent.
    ASSERT_EQ(binary->GetPassCount(), 1u);
    EXPECT_EQ(binary->GetPass(0)->GetVertexShader(), nullptr);
    // The file name may turn up in the reports or in the factory errors. The test accepts either,
    // so it does not fix which channel carries the message.
    const bool named = std::any_of(reports.lines.begin(), reports.lines.end(),
                                   [](const std::string& line) { return line.find("Flat.vsh") != std::string::npos; }) ||
                       std::any_of(FactoryErrors().begin(), FactoryErrors().end(),
                                   [](const std::string& line) { return line.find("Flat.vsh") != std::string::npos; });
    EXPECT_TRUE(named);
}

TEST_F(KSBShaderLibraryTest, APassWithMoreStagesThanTheRendererTakesFailsTheShader) {
    Shader shader = ThreeImplementations();
    shader.name = "Stages";
    // The limit is asked of the renderer rather than written as a number, so the two shaders sit
    // exactly on either side of it whatever the device offers.
    const uint32_t limit = KyBinaryShader::GetStageLimit(renderer);
    shader.implementations[2].passes[0].stages.resize(limit + 1);
    // Copied after the resize and then cut back by one stage, so the shaders differ only in name
    // and in that one stage. The new name is needed because the registry refuses a second shader
    // with the same one.
    Shader fits = shader;
    fits.name = "Fits";
    fits.implementations[2].passes[0].stages.resize(limit);
    Load({{"Stages.ksb", Bytes(shader)}, {"Fits.ksb", Bytes(fits)}});
    EXPECT_EQ(library->GetShader(renderer, "Stages", 2), nullptr);
    EXPECT_TRUE(Warned("Failed to setup the binary shader"));
    EXPECT_NE(library->GetShader(renderer, "Fits", 2), nullptr);
}

TEST_F(KSBShaderLibraryTest, ConstantMapsSkipMissingAttributesAndRelinkOperators) {
    Shader shader = ThreeImplementations();
    // The attribute belongs to the shader, not to the map. ConstructConstantMap is handed the
    // registered shader as well, and that is where the Tint entry below finds its value.
    shader.attributes.push_back(FloatAttribute("Tint", 10, {1.0f, 0.5f, 0.25f, 1.0f}));
    Load({{"Three.ksb", Bytes(shader)}});
    KSBShader& source = Registered("Three");

    KSBConstantMap map;
    map.m_uiProgramType = 0;
    // Turns a generator entry into the engine's entry and appends it. The order of the calls
    // matters, because operator entries name their operands by position in this list. Entries
    // without data pass a null pointer together with a size of zero.
    auto add = [&map](const Entry& e) {
        KyPointer<KyShaderConstantMapEntry> entry = new KyShaderConstantMapEntry;
        entry->m_kKey = KyFixedString(tov::InternedString(e.key.c_str()));
        entry->m_uiFlags = e.flags;
        entry->m_uiExtra = e.extra;
        entry->m_uiRegister = e.shaderRegister;
        entry->m_uiRegisterCount = e.registerCount;
        entry->m_kVariableName = KyFixedString(tov::InternedString(e.variable.c_str()));
        entry->SetData(static_cast<uint32_t>(e.data.size()), e.stride, e.data.empty() ? nullptr : e.data.data(), true);
        EXPECT_TRUE(map.AddEntry(entry));
    };
    // The part of the key from "@@" on is dropped in the finished map, so this entry is found
    // there as "Scale" and the third as "Bias".
    add(FloatEntry("Scale@@first", 0x10000000u | 7, {1, 2, 3, 4}));       // 0
    add(AttributeEntry("Missing", 10, 4, 1));                            // 1: no such attribute
    add(FloatEntry("Bias@@second", 0x10000000u | 7, {0, 0, 0, 1}));      // 2
    add(AttributeEntry("Tint", 10, 5, 1));                               // 3
    // The operands are positions 0 and 2 of the file's list, Scale and Bias. Since the entry at
    // position 1 is dropped on the way, position 2 cannot simply be carried over; the operator has
    // to be relinked to wherever Bias ends up.
    add(OperatorEntry("Scaled", 0, 2, 1, 6, 1));                         // 4
    // The list has six entries, positions 0 to 5, so operand 9 points at nothing and the entry is
    // refused while the rest of the map is still built.
    add(OperatorEntry("Astray", 0, 9, 1, 7, 1));                         // 5: an operand past the list
    KyPointer<KyD3DShaderConstantMap> made = KyBinaryShader::ConstructConstantMap(map, source);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetEntry("Missing"), nullptr);
    EXPECT_EQ(made->GetEntry("Astray"), nullptr);
    ASSERT_NE(made->GetEntry("Scale"), nullptr);
    ASSERT_NE(made->GetEntry("Bias"), nullptr);
    ASSERT_NE(made->GetEntry("Tint"), nullptr);
    // Four floats of 4 bytes each: the size comes from the shader's attribute, which is proof that
    // the entry was resolved and not merely copied.
    EXPECT_EQ(made->GetEntry("Tint")->m_uiDataSize, 16u);
    const KyShaderConstantMapEntry* scaled = made->GetEntry("Scaled");
    ASSERT_NE(scaled, nullptr);
    // The extra word packs the first operand in the low 12 bits, the second in the next 12 and the
    // operator in the top 8. If Scale were at 0 and Bias at 1, operator 1 would give 0x01001000.
    // The expected positions are asked of the finished map, so the test does not depend on how it
    // orders its entries.
    EXPECT_EQ(scaled->m_uiExtra & 0xFFF, static_cast<uint32_t>(made->GetEntryIndex("Scale")));
    EXPECT_EQ((scaled->m_uiExtra >> 12) & 0xFFF, static_cast<uint32_t>(made->GetEntryIndex("Bias")));
    EXPECT_EQ(scaled->m_uiExtra >> 24, 1u);
    // Each dropped entry must leave an error naming its key, so that a shader author can tell
    // which constant is not being set.
    for (const char* key : {"Missing", "Astray"}) {
        SCOPED_TRACE(key);
        const std::string line = std::string("Failed processing of entry ") + key;
        EXPECT_TRUE(std::any_of(FactoryErrors().begin(), FactoryErrors().end(),
                                [&line](const std::string& error) { return error.find(line) != std::string::npos; }));
    }
}

TEST_F(KSBShaderLibraryTest, AGlobalEntryStaysRegisteredWhileItsMapLives) {
    Shader shader = ThreeImplementations();
    Load({{"Three.ksb", Bytes(shader)}});
    KSBConstantMap map;
    KyPointer<KyShaderConstantMapEntry> entry = new KyShaderConstantMapEntry;
    entry->m_kKey = KyFixedString(tov::InternedString("SharedTint"));
    // The low part matches the plain float entries of the test above; only the high bits differ,
    // and they make the finished map register this entry with the shader factory.
    entry->m_uiFlags = 0x40000000u | 7;
    entry->m_uiRegister = 3;
    entry->m_uiRegisterCount = 1;
    const float tint[4] = {1, 0, 0, 1};
    entry->SetData(16, 16, tint, true);
    map.AddEntry(entry);
    const KyFixedString key(tov::InternedString("SharedTint"));
    {
        // Only the finished map is limited to this block. The source map and its entry live on to
        // the end of the test, so the lookup after the block shows that the registration follows
        // the finished map and not the entry it was made from.
        KyPointer<KyD3DShaderConstantMap> made = KyBinaryShader::ConstructConstantMap(map, Registered("Three"));
        ASSERT_TRUE(made);
        ASSERT_NE(made->GetEntry("SharedTint"), nullptr);
        KyShaderFactory::ShaderRecord* record = KyShaderFactory::FindShader(key);
        ASSERT_NE(record, nullptr);
        // The record points at the constant's data, so it is the bytes that are compared: the
        // registered value must be the entry's own four floats.
        EXPECT_EQ(std::memcmp(record->m_pvPointer, tint, 16), 0);
    }
    EXPECT_EQ(KyShaderFactory::FindShader(key), nullptr);
}

TEST_F(KSBShaderLibraryTest, EveryPassKeepsItsUserData) {
    Shader shader = ThreeImplementations();
    Implementation& impl = shader.implementations[2];
    // Growing the vector adds two default passes behind the first. Each then gets a block named
    // after its index, so data attached to the wrong pass, or the last pass's data given to all,
    // shows up as a wrong name.
    impl.passes.resize(3);
    for (uint32_t p = 0; p < 3; ++p) {
        impl.passes[p].userData.present = true;
        Block block;
        block.name = "Pass" + std::to_string(p);
        impl.passes[p].userData.blocks.push_back(block);
    }
    Load({{"Three.ksb", Bytes(shader)}});
    auto* made = static_cast<KyBinaryShader*>(library->GetShader(renderer, "Three", 2));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetPassCount(), 3u);
    for (uint32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        ASSERT_NE(made->GetPassUserData(p), nullptr);
        EXPECT_EQ(std::string(made->GetPassUserData(p)->m_kBlocks.at(0)->m_kBlockName.c_str()), "Pass" + std::to_string(p));
    }
}

TEST_F(KSBShaderLibraryTest, ABlendingShaderKeepsABlendingAlphaAndReplacesAPlainOne) {
    Shader shader = ThreeImplementations();
    shader.implementations[2].renderStates.present = true;
    // This single state is what makes the shader count as a blending one. It is set on the
    // implementation as a whole rather than on a pass.
    shader.implementations[2].renderStates.states.push_back({0, 13, 1, ""});  // ALPHABLENDENABLE
    Load({{"Three.ksb", Bytes(shader)}});
    KyShader* made = library->GetShader(renderer, "Three", 2);
    ASSERT_NE(made, nullptr);

    // The three meshes cover the cases PrepareGeometry tells apart: an alpha property that already
    // blends, one that does not, and none at all.
    KyPointer<KyMesh> blended = TriangleMesh(3, 3), plain = TriangleMesh(3, 3), bare = TriangleMesh(3, 3);
    KyPointer<KyAlphaProperty> own = new KyAlphaProperty();
    own->SetAlphaBlending(true);
    own->SetSrcBlendMode(KyAlphaProperty::kAlphaOne);
    blended->AttachProperty(own);
    KyPointer<KyAlphaProperty> off = new KyAlphaProperty();
    plain->AttachProperty(off);
    for (KyMesh* mesh : {blended.Get(), plain.Get(), bare.Get()}) made->PrepareGeometry(mesh, nullptr);
    // The same pointer must still be attached. A blending object keeps the modes its creator
    // chose, here a source mode of one, instead of getting the shader's default.
    EXPECT_EQ(blended->GetProperty(KyProperty::kAlpha), own.Get());
    auto* replaced = static_cast<KyAlphaProperty*>(plain->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(replaced, nullptr);
    // The local pointer still holds the old property, so its memory cannot be reused for the new
    // one and differing addresses prove that it was replaced, not switched to blending in place.
    // Other objects sharing the old property would therefore be unaffected.
    EXPECT_NE(replaced, off.Get());
    EXPECT_TRUE(replaced->GetAlphaBlending());
    auto* added = static_cast<KyAlphaProperty*>(bare->GetProperty(KyProperty::kAlpha));
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->GetAlphaBlending());
}

TEST_F(KSBShaderLibraryTest, ATimeEntryInTheSecondPassesPixelMapAttachesAController) {
    Shader shader = ThreeImplementations();
    Implementation& impl = shader.implementations[2];
    impl.passes.resize(2);
    Map pixel;
    pixel.programType = 1;
    pixel.lists[0].push_back(PredefinedEntry("sin_time", 0, 0, 1));
    // The entry sits in the last place a search would reach, the pixel map of the second pass. A
    // search that stopped at the first pass, or looked only at vertex maps, would miss it and the
    // object's time would never advance.
    impl.passes[1].maps[1].push_back(pixel);
    Shader still = ThreeImplementations();
    still.name = "Still";
    Load({{"Three.ksb", Bytes(shader)}, {"Still.ksb", Bytes(still)}});
    KyShader* timed = library->GetShader(renderer, "Three", 2);
    KyShader* untimed = library->GetShader(renderer, "Still", 2);
    ASSERT_TRUE(timed != nullptr && untimed != nullptr);
    // Each shader prepares a mesh of its own, so extra data found on one cannot have come from the
    // other.
    KyPointer<KyMesh> mesh = TriangleMesh(3, 3), other = TriangleMesh(3, 3);
    timed->PrepareGeometry(mesh, nullptr);
    untimed->PrepareGeometry(other, nullptr);
    const KyFixedString time(tov::InternedString("ZQL_UpdateTime"));
    // The controller is recognised by the name of the extra data it leaves on the mesh. The second
    // mesh, prepared by a shader without a time entry, must not have it.
    EXPECT_NE(mesh->GetExtraData(time), nullptr);
    EXPECT_EQ(other->GetExtraData(time), nullptr);
}

TEST_F(KSBShaderLibraryTest, AStageTakesItsMapsTextureAndTheFiltersTheFileLeftToTheMap) {
    Shader shader = DemoLit();
    Load({{"Lit.ksb", Bytes(shader)}});
    KSBShader& source = Registered("Lit");
    KyPointer<KyBinaryShader> made = new KyBinaryShader;
    made->SetRenderer(renderer);
    // The shader is set up directly from the parsed implementation, bypassing GetShader, so
    // neither the choice of an implementation nor the library's cache plays a part.
    ASSERT_TRUE(KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation(*made, *source.m_kImplementations[1],
                                                                                 source));
    KyD3DTextureStage* stage = made->GetPass(0)->GetStage(0);
    ASSERT_NE(stage, nullptr);
    KyPointer<KyTexture> texture = KySourceTexture::CreateNoiseTexture(16, 7);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetMap(KyTexturingProperty::kBase,
                      new KyTexturingProperty::Map(texture, 0, KyTexturingProperty::kClampSClampT,
                                                   KyTexturingProperty::kFilterNearest));
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kTexturing, texturing);
    KyShaderCallContext context;
    // The context is given only the property state. That is enough for UpdateObjectPipeline, which
    // finds the stage's map through the texturing property.
    context.m_pkProperties = properties;
    EXPECT_EQ(made->UpdateObjectPipeline(context), 0);
    EXPECT_EQ(stage->GetTexture(), texture.Get());
    // The renderer translates the map's filter mode into device values, with minification at 0 and
    // magnification at 1. Comparing with its table keeps the test independent of the values
    // themselves.
    const uint32_t* filters = KyDX9Renderer::GetFilterModes(KyTexturingProperty::kFilterNearest);
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(stage->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMinFilter, value, saved));
    EXPECT_EQ(value, filters[0]);
    ASSERT_TRUE(stage->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMagFilter, value, saved));
    EXPECT_EQ(value, filters[1]);
    // The state remains marked as taken from the map even after a value was filled in. Without the
    // mark the first draw's filter would stick, and later maps could not change it.
    EXPECT_TRUE(stage->GetStateGroup()->UsesMapValue(KyD3DStageStateGroup::kMinFilter));
    // The addressing is the file's own (wrap), not the map's clamp.
    ASSERT_TRUE(stage->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kAddressU, value, saved));
    EXPECT_EQ(value, 1u);
    // Without a texturing property the stage has no texture.
    KyShaderCallContext bare;
    made->UpdateObjectPipeline(bare);
    EXPECT_EQ(stage->GetTexture(), nullptr);
}

// Eight stages of two passes, each naming a map of the property by its
// selector: every stage gets its own map's texture, coordinate set (top bits
// 1), filters and addressing, stages naming the same map with other top
// bits included; and each change of the property, its maps or a stage's
// selector reaches the next draw.
TEST_F(KSBShaderLibraryTest, EveryStageOfADrawTakesItsOwnMapAndEveryChangeReachesTheNextDraw) {
    Shader shader = DemoLit();
    for (Implementation& impl : shader.implementations) {
        // The copies start with the first pass's and first stage's settings, so the eight stages
        // differ only in what the test sets on them below.
        impl.passes.resize(2, impl.passes[0]);
        for (Pass& pass : impl.passes) pass.stages.resize(4, pass.stages[0]);
    }
    Load({{"Lit.ksb", Bytes(shader)}});
    KSBShader& source = Registered("Lit");
    KyPointer<KyBinaryShader> made = new KyBinaryShader;
    made->SetRenderer(renderer);
    ASSERT_TRUE(KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation(
        *made, *source.m_kImplementations[1], source));
    ASSERT_EQ(made->GetPassCount(), 2u);

    using Texturing = KyTexturingProperty;
    using Pick = const Texturing::Map* (*)(const Texturing&);
    const Pick base = [](const Texturing& t) -> const Texturing::Map* { return t.GetBaseMap(); };
    const Pick decal0 = [](const Texturing& t) -> const Texturing::Map* {
        return t.GetDecalMap(0);
    };
    const Pick decal1 = [](const Texturing& t) -> const Texturing::Map* {
        return t.GetDecalMap(1);
    };
    const Pick shader1 = [](const Texturing& t) -> const Texturing::Map* {
        return t.GetShaderMap(1);
    };
    const Pick none = [](const Texturing&) -> const Texturing::Map* { return nullptr; };
    // Selector and pick describe the same choice in two ways: the stage gets the selector, and the
    // check calls the pick to find the expected map. They must be changed together.
    struct Bound {
        KyD3DTextureStage* stage;
        // As the table below uses it, 0x00200000 names the base map, 0x01000000 plus n decal n and
        // 0x02000000 plus n shader map n, while 0 names none. A 1 in the top four bits also hands
        // the map's coordinate set to the stage: 0x12000001 is shader map 1 with its coordinate
        // set.
        uint32_t selector;
        Pick pick;
    };
    // The first and the last stage name the same map: a draw that kept the
    // last draw's choice would start from it.
    std::vector<Bound> stages = {{nullptr, 0x00200000u, base},    {nullptr, 0x01000000u, decal0},
                                 {nullptr, 0x02000001u, shader1}, {nullptr, 0x10200000u, base},
                                 {nullptr, 0x01000001u, decal1},  {nullptr, 0u, none},
                                 {nullptr, 0x12000001u, shader1}, {nullptr, 0x00200000u, base}};
    for (uint32_t i = 0; i < stages.size(); ++i) {
        // Stages are numbered through both passes, four to each: entry 6 is pass 1, stage 2.
        stages[i].stage = made->GetPass(i / 4)->GetStage(i % 4);
        ASSERT_NE(stages[i].stage, nullptr);
        stages[i].stage->SetObjectTextureFlags(stages[i].selector);
        // The addressing left to the map too (the file keeps its own).
        stages[i].stage->GetStateGroup()->SetSamplerState(KyD3DStageStateGroup::kAddressU, 0, false,
                                                          true);
    }

    // Holds every texture until the test ends. A replaced texture thus keeps its address, and a
    // stage still bound to it cannot pass by chance because a newer texture was created at the
    // same place.
    std::vector<KyPointer<KyTexture>> textures;
    auto texture = [&textures]() {
        textures.push_back(
            KySourceTexture::CreateNoiseTexture(4, static_cast<uint32_t>(textures.size())));
        return textures.back().Get();
    };
    // Gives every map its own texture, coordinate set, filter and addressing, so a stage that took
    // anything from a neighbour's map would fail. There is no second decal, so the stage naming
    // decal 1 starts without a texture.
    auto makeTexturing = [&]() {
        KyPointer<Texturing> t = new Texturing();
        t->SetMap(Texturing::kBase, new Texturing::Map(texture(), 1, Texturing::kClampSClampT,
                                                       Texturing::kFilterNearest));
        t->SetDecalMap(0, new Texturing::Map(texture(), 2, Texturing::kWrapSClampT,
                                             Texturing::kFilterTrilerp));
        t->SetShaderMap(0, new Texturing::ShaderMap(texture(), 3, Texturing::kWrapSWrapT,
                                                    Texturing::kFilterBilerp, 0));
        t->SetShaderMap(1, new Texturing::ShaderMap(texture(), 4, Texturing::kClampSWrapT,
                                                    Texturing::kFilterNearestMipLerp, 1));
        return t;
    };
    KyPointer<Texturing> texturing = makeTexturing();
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kTexturing, texturing);
    KyShaderCallContext context;
    context.m_pkProperties = properties;

    // Runs one draw and compares all the stages with the property as it is now. The expected maps
    // are looked up afresh on each call, so the caller only makes a change and then checks. The
    // text given as the argument appears in a failure, as does the stage's number.
    auto check = [&](const char* change) {
        SCOPED_TRACE(change);
        EXPECT_EQ(made->UpdateObjectPipeline(context), 0);
        const auto* now = static_cast<const Texturing*>(properties->GetAt(KyProperty::kTexturing));
        for (uint32_t i = 0; i < stages.size(); ++i) {
            SCOPED_TRACE(i);
            const Texturing::Map* map = now != nullptr ? stages[i].pick(*now) : nullptr;
            KyD3DTextureStage& stage = *stages[i].stage;
            ASSERT_EQ(stage.GetTexture(), map != nullptr ? map->GetTexture() : nullptr);
            // Without a map only the texture is defined; the sampler states have no source to be
            // compared with.
            if (map == nullptr) continue;
            const KyD3DStageStateGroup& states = *stage.GetStateGroup();
            const uint32_t* filters = KyDX9Renderer::GetFilterModes(map->GetFilterMode());
            uint32_t value = 0;
            bool saved = false;
            ASSERT_TRUE(states.GetSamplerState(KyD3DStageStateGroup::kMinFilter, value, saved));
            EXPECT_EQ(value, filters[0]);
            ASSERT_TRUE(states.GetSamplerState(KyD3DStageStateGroup::kMagFilter, value, saved));
            EXPECT_EQ(value, filters[1]);
            ASSERT_TRUE(states.GetSamplerState(KyD3DStageStateGroup::kAddressU, value, saved));
            EXPECT_EQ(value, KyDX9Renderer::GetClampModes(map->GetClampMode())[0]);
            // The file's addressing of V stays its own (wrap).
            ASSERT_TRUE(states.GetSamplerState(KyD3DStageStateGroup::kAddressV, value, saved));
            EXPECT_EQ(value, 1u);
            // Only stages with 1 in the top bits take the map's coordinate set. At the first draw
            // stage 3 therefore expects set 1 from the base map, while stage 0 names the same map
            // and is not checked for it. The mask drops the upper half of the value, where
            // Direct3D keeps the coordinate generation mode.
            if ((stages[i].selector >> 28) == 1) {
                ASSERT_TRUE(states.GetStageState(D3DTSS_TEXCOORDINDEX, value, saved));
                EXPECT_EQ(value & 0xFFFFu, map->GetTextureIndex());
            }
        }
    };
    check("the first draw");
    // Nothing changed in between, so whatever the shader skips on an unchanged draw must still
    // leave the right textures and states in place.
    check("the same draw again");
    // This and the next three changes alter the map in place. Property and map keep their
    // addresses, so comparing pointers alone would not reveal that the stages need new values.
    texturing->GetBaseMap()->SetTexture(texture());
    check("the base map's texture");
    texturing->GetBaseMap()->SetFilterMode(Texturing::kFilterAnisotropic);
    check("the base map's filter");
    texturing->GetBaseMap()->SetClampMode(Texturing::kWrapSWrapT);
    check("the base map's addressing");
    texturing->GetBaseMap()->SetTextureIndex(5);
    check("the base map's coordinate set");
    // Here the map object itself is exchanged, which must reach all the stages naming the base
    // map, in both passes.
    texturing->SetMap(Texturing::kBase, new Texturing::Map(texture(), 6, Texturing::kClampSWrapT,
                                                           Texturing::kFilterBilerpMipNearest));
    check("a new base map");
    // The stage naming decal 1 had no map so far and gets its first texture with this change.
    texturing->SetDecalMap(
        1, new Texturing::Map(texture(), 7, Texturing::kClampSClampT, Texturing::kFilterBilerp));
    check("a second decal");
    texturing->SetShaderMap(1, new Texturing::ShaderMap(texture(), 2, Texturing::kWrapSClampT,
                                                        Texturing::kFilterTrilerp, 1));
    check("a new shader map");
    texturing->GetDecalMap(0)->SetFilterMode(Texturing::kFilterNearestMipNearest);
    check("the first decal's filter");
    // This stage named nothing until now. The property is untouched, so only the new selector can
    // tell the shader to look again.
    stages[5].selector = 0x01000000u;
    stages[5].pick = decal0;
    stages[5].stage->SetObjectTextureFlags(stages[5].selector);
    check("a stage's selector");
    stages[0].selector = 0x02000000u;
    // No stage has named shader map 0 before. The first stage also stops sharing the base map with
    // the last one, which must keep it.
    stages[0].pick = [](const Texturing& t) -> const Texturing::Map* { return t.GetShaderMap(0); };
    stages[0].stage->SetObjectTextureFlags(stages[0].selector);
    check("the first stage's selector");
    // A fresh property has new maps and again no second decal, so the stage naming decal 1 must
    // lose its texture.
    KyPointer<Texturing> other = makeTexturing();
    properties->SetAt(KyProperty::kTexturing, other);
    check("another texturing property");
    // The first property returns with all the changes made to it, the second decal included, not
    // in the state it was created in.
    properties->SetAt(KyProperty::kTexturing, texturing);
    check("the first property back");
    properties->SetAt(KyProperty::kTexturing, nullptr);
    check("no texturing property");
}

// The one shadow map the test's generator answers for any object.
KyShadowMap* g_pkTestShadowMap = nullptr;
// The hook is a plain function and can carry no state of its own, hence the global. It ignores its
// arguments, so each lookup gives the same map, or null while none is set.
KyShadowMap* TestShadowLookup(KyShadowGenerator*, uintptr_t, uint32_t) { return g_pkTestShadowMap; }

TEST_F(KSBShaderLibraryTest, AStageTakesTheTextureOfTheEffectItsObjectFlagsName) {
    Shader shader = ThreeImplementations();
    Stage stage;
    stage.samplerStates.present = true;
    stage.samplerStates.states.push_back({4, 4, 0, ""});  // the filters come from the bound texture
    stage.samplerStates.states.push_back({4, 5, 0, ""});
    shader.implementations[2].passes[0].stages.push_back(stage);
    Load({{"Three.ksb", Bytes(shader)}});
    KSBShader& source = Registered("Three");
    KyPointer<KyBinaryShader> made = new KyBinaryShader;
    made->SetRenderer(renderer);
    ASSERT_TRUE(KyBinaryShaderLibrary::SetupKyBinaryShaderFromKSBImplementation(*made, *source.m_kImplementations[2],
                                                                                 source));
    KyD3DTextureStage* bound = made->GetPass(0)->GetStage(0);
    ASSERT_NE(bound, nullptr);

    // A shadowed point light whose generator keeps one map, and one texture
    // effect of each kind.
    KyPointer<KyPointLight> light = new KyPointLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    KyShadowGenerator::Hooks hooks;
    hooks.lookup = &TestShadowLookup;
    generator->SetHooks(hooks);
    light->SetShadowGenerator(generator);
    // The generator changes the light's type: with it attached the light counts as kind 5, a
    // shadowed point light. The first row of the table below relies on that.
    ASSERT_EQ(light->GetEffectType(), 5u);
    KyShadowMap shadowMap;
    KyPointer<KyTexture> shadowTexture = new KySourceTexture();
    shadowMap.SetTexture(shadowTexture);
    shadowMap.SetFilterMode(KyTexturingProperty::kFilterNearest);
    g_pkTestShadowMap = &shadowMap;
    KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
    effects->AddEffect(light);
    std::vector<KyPointer<KyTextureEffect>> textureEffects;
    std::vector<KyPointer<KyTexture>> textures;
    // The order fixes the texture indices used in the table: 0 is the projected light, 1 the
    // projected shadow, 2 the environment map and 3 the fog map.
    for (int32_t type : {KyDynamicEffect::kProjectedLight, KyDynamicEffect::kProjectedShadow,
                         KyDynamicEffect::kEnvironmentMap, KyDynamicEffect::kFogMap}) {
        KyPointer<KyTextureEffect> effect = new KyTextureEffect();
        effect->SetTextureType(static_cast<uint32_t>(type));
        textures.push_back(new KySourceTexture());
        effect->SetEffectTexture(textures.back());
        effects->AddEffect(effect);
        textureEffects.push_back(effect);
    }
    KyShaderCallContext context;
    context.m_pkEffects = effects;

    struct Case {
        // The high byte is the kind of effect and the low byte counts within that kind. 0x0501
        // asks for the second shadowed point light, and with only one present it selects nothing.
        uint16_t objectFlags;
        KyTexture* expected;
    };
    const Case cases[] = {
        {0x0500, shadowTexture},   // the shadowed point light's map
        {0x0200, shadowTexture},   // point lights count their shadowed forms after the plain ones
        {0x0501, nullptr},         // no second shadowed point light
        {0x0400, nullptr},         // no spot light
        {0x0300, nullptr},         // no directional light
        {0x0A00, textures[0]},     // projected light 0
        {0x0900, textures[1]},     // projected shadow 0
        {0x0800, textures[2]},     // environment map
        {0x0B00, textures[3]},     // fog map
        {0x0C00, nullptr},         // kinds past 11 select nothing
        {0x0100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectFlags);
        bound->SetShaderMapType(c.objectFlags);
        // Neighbouring rows may expect the same texture, as the first two do. Clearing the stage
        // makes sure that each row finds its texture itself and does not pass on what the row
        // before left bound.
        bound->SetTexture(nullptr);
        EXPECT_EQ(made->UpdateObjectPipeline(context), 0);
        EXPECT_EQ(bound->GetTexture(), c.expected);
    }
    // The shadow map's filter fills the state the file left to the map.
    bound->SetShaderMapType(0x0500);
    // The last row of the table selected nothing, so the shadow map had to be named again before
    // this update for its filter to be taken.
    made->UpdateObjectPipeline(context);
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(bound->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMinFilter, value, saved));
    EXPECT_EQ(value, KyDX9Renderer::GetFilterModes(KyTexturingProperty::kFilterNearest)[0]);

    // Texture flags with 1 in the top bits set the stage's projection from
    // the effect: a world-parallel projected light generates its
    // coordinates from the camera-space position; without them the index
    // stays the file's.
    uint32_t index = 0;
    bound->SetShaderMapType(0x0A00);
    bound->SetObjectTextureFlags(0);
    made->UpdateObjectPipeline(context);
    bound->GetStateGroup()->GetStageState(D3DTSS_TEXCOORDINDEX, index, saved);  // unset leaves 0
    // The projected light's texture is bound in this draw too. What is missing is only the 1 in
    // the top bits, so choosing an effect must not by itself change the stage's coordinate
    // generation.
    EXPECT_NE(index, static_cast<uint32_t>(D3DTSS_TCI_CAMERASPACEPOSITION));
    bound->SetObjectTextureFlags(0x10000000);
    made->UpdateObjectPipeline(context);
    ASSERT_TRUE(bound->GetStateGroup()->GetStageState(D3DTSS_TEXCOORDINDEX, index, saved));
    EXPECT_EQ(index, static_cast<uint32_t>(D3DTSS_TCI_CAMERASPACEPOSITION));
    ASSERT_TRUE(bound->GetStateGroup()->GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, index, saved));
    // The texture transform passes on two coordinates, as a flat projection needs; no division by
    // a third or fourth one is asked for.
    EXPECT_EQ(index, static_cast<uint32_t>(D3DTTFF_COUNT2));
    // The shadow map is a local of this test, so the global must not keep its address once the
    // test has ended.
    g_pkTestShadowMap = nullptr;
    shadowMap.SetTexture(nullptr);
}

TEST_F(KSBShaderLibraryTest, StagesFindTheGlobalTransformsTheyNameAndAMissingOneIsWarnedOf) {
    Shader shader = ThreeImplementations();
    Stage stage;
    stage.transformFlags = 0x10000000;
    stage.globalName = "baseXFORM";  // found ignoring case
    shader.implementations[2].passes[0].stages.push_back(stage);
    // Sixteen floats form a 4 by 4 matrix. The name differs from the stage's only in its capitals.
    Attribute transform = FloatAttribute("BaseXform", 9, std::vector<float>(16, 0.5f));
    shader.globals.push_back(transform);
    Shader missing = shader;
    missing.name = "Missing";
    // The stage still names the transform, but the shader no longer defines it.
    missing.globals.clear();
    Load({{"Three.ksb", Bytes(shader)}, {"Missing.ksb", Bytes(missing)}});
    EXPECT_NE(library->GetShader(renderer, "Three", 2), nullptr);
    EXPECT_FALSE(Warned("Three - Failed to register global texture stage variables."));
    // The registration lasts while the stages are built only.
    EXPECT_EQ(KyShaderFactory::FindShader(KyFixedString(tov::InternedString("BaseXform"))), nullptr);
    // A missing transform costs only warnings; the shader is still made and returned. The release
    // is warned of as well, since there is no registration to undo.
    EXPECT_NE(library->GetShader(renderer, "Missing", 2), nullptr);
    EXPECT_TRUE(Warned("Missing - Failed to register global texture stage variables."));
    EXPECT_TRUE(Warned("Missing - Failed to release global texture stage variables."));
}

TEST_F(KSBShaderLibraryTest, DescriptionsCarryTheSkinningTangentAndSoftwareSettingsAndAttributeFlags) {
    Shader shader = ThreeImplementations();
    Requirements& first = shader.implementations[0].requirements;
    // The first two implementations get different values in every field, so a description that
    // mixed them up would show.
    first.bones = 30;
    first.btMethod = 2;
    first.btSource = 1;
    first.platform = 0x2;
    Requirements& second = shader.implementations[1].requirements;
    second.bones = 12;
    second.btMethod = 1;
    second.platform = 0x8;
    second.softwareAcceptable = true;
    second.softwareRequired = true;
    Attribute hidden = FloatAttribute("Gloss", 4, {0.5f});
    hidden.flags = 0x2;
    Attribute ranged = FloatAttribute("Shine", 4, {0.5f});
    ranged.flags = 0x1;
    // The range is given by two more values of the attribute's own type. Low and high both equal
    // the value 0.5, so the value lies within its range.
    ranged.low = ranged.value;
    ranged.high = ranged.value;
    shader.attributes.push_back(hidden);
    shader.attributes.push_back(ranged);
    Load({{"Three.ksb", Bytes(shader)}});
    KyShaderDesc* desc = KyBinaryShaderLibrary::GetShaderDescription(Registered("Three"));
    ASSERT_NE(desc, nullptr);
    // The shader speaks with its first implementation's set-up.
    EXPECT_EQ(desc->GetBonesPerPartition(), 30u);
    EXPECT_EQ(desc->GetBinormalTangentMethod(), 2u);
    EXPECT_EQ(desc->GetBinormalTangentUVSource(), 1u);
    // The platform flags are the exception to the first implementation speaking for the shader:
    // they are joined over all of them, 0x2 | 0x8 | 0 = 0xA.
    EXPECT_EQ(desc->GetFlags(), 0xAu);
    struct Row {
        uint32_t implementation, bones, method, source, platform;
        bool acceptable, required;
    };
    // 0xFFFF stands where no texture coordinate source was set, as in the second and third
    // implementations. The third sets nothing at all and shows the defaults: no bones, method 0,
    // no platform flags and no software processing.
    const Row rows[] = {{0, 30, 2, 1, 0x2, false, false}, {1, 12, 1, 0xFFFF, 0x8, true, true},
                        {2, 0, 0, 0xFFFF, 0, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.implementation);
        const KyShaderRequirementDesc* requirement = desc->GetImplementationDesc(row.implementation);
        ASSERT_NE(requirement, nullptr);
        EXPECT_EQ(requirement->GetBonesPerPartition(), row.bones);
        EXPECT_EQ(requirement->GetBinormalTangentMethod(), row.method);
        EXPECT_EQ(requirement->GetBinormalTangentUVSource(), row.source);
        EXPECT_EQ(requirement->GetFlags(), row.platform);
        EXPECT_EQ(requirement->GetSoftwareVPAcceptable(), row.acceptable);
        EXPECT_EQ(requirement->GetSoftwareVPRequired(), row.required);
    }
    std::vector<std::pair<std::string, bool>> seen;
    // The cast passes over descriptions that are not attributes. Comparing whole lists also checks
    // that the attributes keep the file's order.
    for (uint32_t i = 0; i < desc->GetDescriptionCount(); ++i)
        if (const auto* attribute = dynamic_cast<const KyShaderAttributeDesc*>(desc->GetDescriptionAt(i)))
            seen.emplace_back(attribute->GetName(), attribute->GetHidden());
    const std::vector<std::pair<std::string, bool>> expected = {{"Gloss", true}, {"Shine", false}};
    EXPECT_EQ(seen, expected);
}

TEST_F(KSBShaderLibraryTest, TheRegistryRefusesARepeatedNameAndSkipsARepeatedBaseName) {
    Shader first = ThreeImplementations();
    // Both files contain a shader called Three. The file names differ, so it is the name inside
    // that makes the second one a repeat.
    Load({{"A.ksb", Bytes(first)}, {"B.ksb", Bytes(first)}});
    EXPECT_EQ(KSBShaderLibrary::Peek()->GetShaderCount(), 1u);
    // A file named like a loaded shader is not read: a damaged one gives no report.
    fv_test::TempFolder other;
    std::vector<uint8_t> cut = Bytes(first);
    // Half a file cannot be read without an error. The unchanged error count below therefore shows
    // that the file was turned away by its name, before its contents were looked at.
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteFile(other.Native("Three.ksb"), cut));
    const size_t errors = FactoryErrors().size();
    // The base name Three matches the loaded shader's name, although that shader came from a file
    // called A.ksb or B.ksb.
    EXPECT_FALSE(library->LoadShader(other.Windows("Three.ksb").c_str()));
    EXPECT_EQ(FactoryErrors().size(), errors);
}

TEST_F(KSBShaderLibraryTest, ARequestPastTheImplementationsGetsTheBestCachedAtItsOwnIndex) {
    Load({{"Three.ksb", Bytes(ThreeImplementations())}});
    // The valid indices are 0 to 2, so 5 names no implementation and the library chooses one
    // itself instead of failing.
    KyShader* made = library->GetShader(renderer, "Three", 5);
    ASSERT_NE(made, nullptr);
    // ps_4_0 is past the device: the middle one is the best.
    EXPECT_EQ(made->GetImplementation(), 1u);
    EXPECT_TRUE(made->GetBestImplementation());
    // The shader is cached under the index it really has. A later request for 1 finds this same
    // object, while nothing is stored under 5, so one implementation is not made twice under two
    // indices.
    EXPECT_EQ(library->FindCachedShader("Three", 1), made);
    EXPECT_EQ(library->FindCachedShader("Three", 5), nullptr);
    EXPECT_EQ(library->GetShader(renderer, "Three", 1), made);
    // Releasing takes the shader out of the cache, so the pointer must not be used after this
    // line.
    EXPECT_TRUE(library->ReleaseShader(made));
    EXPECT_EQ(library->FindCachedShader("Three", 1), nullptr);
}

TEST_F(KSBShaderLibraryTest, ARequestTheHardwareCannotRunWarnsAndFallsBack) {
    Load({{"Three.ksb", Bytes(ThreeImplementations())}});
    KyShader* made = library->GetShader(renderer, "Three", 0);
    ASSERT_NE(made, nullptr);
    // Unlike an index past the end, index 0 exists but needs pixel shader 4.0. The caller gets the
    // best runnable implementation and a warning that it is not the one requested.
    EXPECT_EQ(made->GetImplementation(), 1u);
    EXPECT_TRUE(Warned("Three - Requested implementation (0) invalid on operating hardware."));
    KyShader* low = library->GetShader(renderer, "Three", 2);
    ASSERT_NE(low, nullptr);
    // Implementation 2 can run, so it is returned as asked. The mark stays off because
    // implementation 1 would have been the better choice.
    EXPECT_FALSE(low->GetBestImplementation());
}

TEST_F(KSBShaderLibraryTest, AGeometryVersionPastTheDevicesValidatesButIsNeverChosen) {
    Shader shader = ThreeImplementations();
    // The pixel version is lowered to 2.0, which the device can run, so the geometry version is
    // the only thing left that could rule this implementation out.
    shader.implementations[0].requirements.pixel = 0xFFFF0200;
    shader.implementations[0].requirements.geometry = 0xFFFD0500;
    Load({{"Three.ksb", Bytes(shader)}});
    const KyBinaryShaderCaps caps = KyBinaryShaderCaps::FromRenderer(renderer);
    KSBShader& source = Registered("Three");
    // Validation and choice answer differently here: the implementation validates with a nonzero
    // result, yet the search passes over it and takes the next one. Code that checks only the
    // validation cannot assume that the best choice would be the same.
    EXPECT_NE(KyBinaryShaderLibrary::ValidateImplementation(source.m_kImplementations[0], caps), 0u);
    EXPECT_EQ(KyBinaryShaderLibrary::FindBestImplementation(source, caps), source.m_kImplementations[1].Get());
}

TEST_F(KSBShaderLibraryTest, RenderersOfOtherKindsGetNoShader) {
    Load({{"Three.ksb", Bytes(ThreeImplementations())}});
    for (uint32_t id : {3u, 6u}) {
        SCOPED_TRACE(id);
        KyPointer<OtherRenderer> other = new OtherRenderer(id);
        EXPECT_EQ(library->GetShader(other.Get(), "Three", 1), nullptr);
    }
    // The refusal comes before anything is made or stored, so a wrong renderer leaves no entry
    // behind for the right one to find.
    EXPECT_EQ(library->FindCachedShader("Three", 1), nullptr);
    // Here the renderer is accepted and only the name is unknown; that too gives null rather than
    // a substitute.
    EXPECT_EQ(library->GetShader(renderer, "Nothing", 1), nullptr);
}

TEST_F(KSBShaderLibraryTest, TheCallbackUnderBothNamesLoadsFoldersAndSkipsDamagedFiles) {
    std::vector<uint8_t> cut = Bytes(ThreeImplementations());
    // Only the last three bytes are missing, so most of the file is intact and the damage shows
    // near its end. Even so nothing of it may be registered.
    cut.resize(cut.size() - 3);
    Shader other = ThreeImplementations();
    other.name = "Other";
    ASSERT_TRUE(WriteFile(folder.Native("Cut.ksb"), cut));
    // The capital extension must be accepted like the small one, while the text file beside it
    // must be ignored.
    ASSERT_TRUE(WriteFile(folder.Native("Other.KSB"), Bytes(other)));
    ASSERT_TRUE(WriteFile(folder.Native("Notes.txt"), {'x'}));
    const std::string path = folder.Windows();
    const char* directories[] = {path.c_str()};
    KyBinaryShaderModule::Init();
    for (const char* name : {"KyBinaryShaderLib", "KSBShaderLib"}) {
        SCOPED_TRACE(name);
        KyShaderLibrary* made = nullptr;
        ASSERT_TRUE(KyShaderFactory::CreateLibraryByName(name, renderer, 1, directories, false, made));
        ASSERT_NE(made, nullptr);
        // The fixture's pointer takes hold of the library, so it is released in TearDown even if
        // an ASSERT ends the test early.
        library = static_cast<KyBinaryShaderLibrary*>(made);
        // The library reports the same name whichever of the two it was created under.
        EXPECT_STREQ(made->GetName(), "KyBinaryShaderLib");
        EXPECT_STREQ(made->GetAssetTag(0), "kestrion-binary-shader");
        EXPECT_EQ(KSBShaderLibrary::Peek()->GetShaderCount(), 1u);
        ASSERT_NE(made->GetShaderLibraryDesc(), nullptr);
        EXPECT_EQ(made->GetShaderLibraryDesc()->GetDescriptionCount(), 1u);
        EXPECT_NE(made->GetShader(renderer, "Other", 1), nullptr);
        // Letting go of the library here makes the second round start afresh: it reads the folder
        // again and must again end up with a single shader.
        library = nullptr;
    }
    KyBinaryShaderModule::Shutdown();
    KyShaderLibrary* none = nullptr;
    // After Shutdown the name no longer leads to a creation callback, so the same request now
    // fails.
    EXPECT_FALSE(KyShaderFactory::CreateLibraryByName("KSBShaderLib", renderer, 1, directories, false, none));
    // One error for each round of the loop. The damaged file is reported every time the folder is
    // loaded, and the request after Shutdown adds none because it never gets as far as the folder.
    EXPECT_EQ(std::count_if(FactoryErrors().begin(), FactoryErrors().end(),
                            [](const std::string& line) { return line.find("Cut.ksb") != std::string::npos; }),
              2);
}

}  // namespace ksblibrarytest

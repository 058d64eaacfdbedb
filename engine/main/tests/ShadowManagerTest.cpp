// The shadow manager: map pools and their budget, the closest-size search,
// technique slots and ids, the active-generator limit, shader support, and
// the generators' flags, dirty state and activation through the manager.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace kytest {
namespace {

// Exercises the shadow manager against a recording renderer, so pools, budget and activation can
// be checked by counts, pointers and messages. The main fixture starts the manager, gives it a
// click generator and collects its diagnostics; helpers then register generators on fresh lights
// and assign maps to them. What a generator holds leaves the unassigned list, and that split
// decides what can be reclaimed when the budget is short. A test that shuts the manager down must
// start it again and fetch the new pointer. A second fixture uses a device that fails partway
// through a cube map.
constexpr uint32_t kMiB = 1u << 20;
const KyTexture::FormatRequest kFloat{KyTexture::LAYOUT_R32, KyTexture::ALPHA_AUTO, KyTexture::MIPMAP_OFF};
const KyTexture::FormatRequest kVariance{KyTexture::LAYOUT_FLOAT_RGBA64, KyTexture::ALPHA_AUTO,
                                         KyTexture::MIPMAP_OFF};

// Global because the sink is a plain function with no context argument. SetUp empties it, so sizes
// and indexes in a test count from that test's own messages.
std::vector<std::string> g_diagnostics;

void Collect(const char* text) {
    g_diagnostics.push_back(text);
}

// A click generator that keeps one map per generator, as the default one
// does, so that assignments have somewhere to go.
class OneMapClicks : public KyShadowClickGenerator {
public:
    explicit OneMapClicks(const char* name) : KyShadowClickGenerator(KyFixedString(name)) {}
    // Runs when a directional generator is registered and again when this click generator becomes
    // the active one. The single-map hooks installed here give the generator a place for a map; a
    // generator without hooks reports no maps.
    bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) override {
        generator->SetHooks(KyShadowGenerator::SingleMapHooks());
        ++prepared;
        return true;
    }
    // Counts the calls, so a test can tell that registration or a switch of click generators
    // prepared a generator exactly once.
    uint32_t prepared = 0;
};

class ShadowManagerTest : public EngineTest {
protected:
    // The sink goes in before the manager starts, and the click generator is added before it is
    // activated, because activation goes by name and an unknown name is refused.
    void SetUp() override {
        EngineTest::SetUp();
        g_diagnostics.clear();
        KyShadowManager::SetDiagnosticSink(&Collect);
        renderer = new RecordingRenderer();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        clicks = new OneMapClicks("OneMap");
        ASSERT_TRUE(manager->AddClickGenerator(clicks));
        ASSERT_TRUE(manager->SetActiveClickGenerator("OneMap"));
    }
    // The fixture's references to generators and lights go first, while the manager still runs,
    // then the manager, and the renderer last. Shutdown leaves the raw manager pointer stale; the
    // next test has a fixture of its own.
    void TearDown() override {
        generators.clear();
        lights.clear();
        KyShadowManager::Shutdown();
        KyShadowManager::SetDiagnosticSink(nullptr);
        clicks = nullptr;
        renderer = nullptr;
        EngineTest::TearDown();
    }
    // A registered generator of a switched-on directional light.
    KyShadowGenerator* Generator() {
        KyPointer<KyDirectionalLight> light = new KyDirectionalLight();
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(manager->RegisterShadowGenerator(generator));
        lights.push_back(light);
        generators.push_back(generator);
        // The raw pointer stays valid because the vector above holds a reference until TearDown.
        // Lights and generators are pushed together, so the same index in both vectors names a
        // pair.
        return generator;
    }
    // A map some generator holds (off the unassigned list).
    void Assigned(uint32_t width, uint32_t height) {
        // The new map starts on the unassigned list, and assigning it to a fresh generator takes
        // it off. A call therefore also uses up one of the eight active generator places. A failed
        // ASSERT leaves only this helper, not the calling test.
        KyShadowMap* map = manager->CreateShadowMap(width, height, kFloat, nullptr, 0, 0);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(Generator()->AssignShadowMap(map, 0, nullptr, 0));
    }

    KyPointer<RecordingRenderer> renderer;
    // Not owned. It must be fetched again after a Shutdown and Initialize within a test.
    KyShadowManager* manager = nullptr;
    KyPointer<OneMapClicks> clicks;
    std::vector<KyPointer<KyDirectionalLight>> lights;
    std::vector<KyPointer<KyShadowGenerator>> generators;
};

TEST_F(ShadowManagerTest, MapsAreClampedAndCountedByTheirFormat) {
    struct Row {
        uint32_t width, height;
        KyTexture::FormatRequest format;
        uint32_t madeWidth, madeHeight, bytes;
    };
    const KyTexture::FormatRequest mipmapped{KyTexture::LAYOUT_COLOR_32, KyTexture::ALPHA_AUTO, KyTexture::MIPMAP_ON};
    // Sides are clamped to 2048 one by one, so 4096 x 1024 becomes 2048 x 1024 and, at 4 bytes a
    // texel, 8 MiB. The mipmapped row is 1024 * 1024 * 4 = 4194304 bytes times 4/3, cut to
    // 5592405; adding up the real levels would give 5592404, so the figure pins the formula.
    const Row rows[] = {
        {4096, 1024, kFloat, 2048, 1024, 8 * kMiB},
        {1024, 1024, mipmapped, 1024, 1024, 5592405},
        {512, 256, kVariance, 512, 256, 512 * 256 * 8},
        {2048, 4096, kFloat, 2048, 2048, 16 * kMiB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        // Earlier rows stay in the pool, so a row is measured by the difference. The four together
        // take a little over 30 MiB, which is below the budget, so no reclaim disturbs the count.
        const uint32_t before = manager->GetTextureMemoryInUse();
        KyShadowMap* map = manager->CreateShadowMap(row.width, row.height, row.format, nullptr, 2, 1);
        ASSERT_NE(map, nullptr);
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), row.madeWidth);
        EXPECT_EQ(map->GetTexture()->GetHeight(), row.madeHeight);
        EXPECT_EQ(manager->GetTextureMemoryInUse() - before, row.bytes);
        // The last two arguments of the call differ, 2 and 1, so that swapping clamp and filter
        // mode would show here.
        EXPECT_EQ(map->GetClampMode(), 2u);
        EXPECT_EQ(map->GetFilterMode(), 1u);
        ASSERT_NE(map->GetRenderClick(), nullptr);
        EXPECT_NE(map->GetRenderClick()->GetRenderTargetGroup(), nullptr);
        EXPECT_EQ(map->GetRenderClick()->GetRenderViews().GetCount(), 1u);
    }
    // Half a byte a texel: 64 * 64 / 2 = 2048. This guards against a bytes-per-texel figure that
    // rounds 4 bits down to 0.
    EXPECT_EQ(KyShadowManager::ComputeTextureMemory(64, 64, 1, {KyTexture::LAYOUT_PALETTE_4, 3, 0}), 2048u);
    // The third argument is the number of faces: six faces of 64 x 64 at 4 bytes make 98304.
    EXPECT_EQ(KyShadowManager::ComputeTextureMemory(64, 64, 6, kFloat), 64u * 64 * 6 * 4);
    EXPECT_EQ(manager->GetUnassignedShadowMaps().GetSize(), 4u);
    // A side of 0 is refused.
    EXPECT_EQ(manager->CreateShadowMap(0, 512, kFloat, nullptr, 0, 0), nullptr);
    EXPECT_EQ(manager->CreateShadowCubeMap(0, kFloat, nullptr, 0, 0), nullptr);

    KyShadowCubeMap* cube = manager->CreateShadowCubeMap(256, kFloat, nullptr, 0, 0);
    ASSERT_NE(cube, nullptr);
    // A cube map is drawn through six clicks, one a face, so the single render click that a flat
    // map has is null here.
    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face) EXPECT_NE(cube->GetFaceClick(face), nullptr);
    EXPECT_EQ(cube->GetRenderClick(), nullptr);

    // Flat maps and cube maps are kept in separate pools. The cube map needs its own call before
    // the count can reach 0.
    manager->DestroyAllShadowMaps();
    manager->DestroyShadowCubeMap(cube);
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 0u);
}

// The memory taken back is what was counted, whatever the texture became.
TEST_F(ShadowManagerTest, MemoryReturnsToZeroWhenTheTextureDiffersFromTheRequest) {
    KyShadowMap* map = manager->CreateShadowMap(1024, 1024, kFloat, nullptr, 0, 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 4 * kMiB);
    // The renderer settled on a mipmapped texture of another layout.
    map->GetTexture()->SetFormatRequest({KyTexture::LAYOUT_FLOAT_RGBA128, KyTexture::ALPHA_AUTO,
                                         KyTexture::MIPMAP_ON});
    // The manager must subtract the 4 MiB it added at creation. A size worked out afresh from the
    // texture, now mipmapped and with wider texels, would be larger, and the unsigned total would
    // not come back to 0.
    manager->ReturnShadowMap(map);
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 0u);
}

TEST_F(ShadowManagerTest, OverBudgetRequestsReclaimCubeMapsThenMapsThenFailWithOneDiagnosticARun) {
    // Three maps of 16 MiB and one of 2 MiB are held by generators, so 50 MiB cannot be reclaimed.
    // The cube map adds 512 * 512 * 4 * 6 = 6 MiB and a spare map 4 MiB, which makes 60.
    for (uint32_t i = 0; i < 3; ++i) Assigned(2048, 2048);
    Assigned(1024, 512);
    ASSERT_NE(manager->CreateShadowCubeMap(512, kFloat, nullptr, 0, 0), nullptr);
    ASSERT_NE(manager->CreateShadowMap(1024, 1024, kFloat, nullptr, 0, 0), nullptr);
    ASSERT_EQ(manager->GetTextureMemoryInUse(), 60 * kMiB);

    // Exactly at the budget: no reclaim.
    ASSERT_NE(manager->CreateShadowMap(1024, 1024, kFloat, nullptr, 0, 0), nullptr);
    // 60 + 4 is exactly 64 MiB. The limit itself is allowed; only going past it starts a reclaim.
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 64 * kMiB);
    EXPECT_TRUE(g_diagnostics.empty());

    // 4 MiB more: the cube map goes first, and that is enough.
    ASSERT_NE(manager->CreateShadowMap(1024, 1024, kFloat, nullptr, 0, 0), nullptr);
    // The message comes when the budget is first exceeded, even though the request then succeeds.
    ASSERT_EQ(g_diagnostics.size(), 1u);
    EXPECT_EQ(manager->GetShadowCubeMaps().GetSize(), 0u);
    EXPECT_EQ(manager->GetUnassignedShadowMaps().GetSize(), 3u);
    // 64 - 6 for the cube map + 4 for the new map = 62. The two older spare maps survive because
    // the reclaim stops at the first step that frees enough.
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 62 * kMiB);

    // 16 MiB: every unassigned map goes, and still it does not fit.
    EXPECT_EQ(manager->CreateShadowMap(2048, 2048, kFloat, nullptr, 0, 0), nullptr);
    ASSERT_EQ(g_diagnostics.size(), 2u);
    // The excess is worked out before anything is released: 62 + 16 - 64 = 14 MiB, or 14680064
    // bytes. The earlier success had ended the first run, which is why this request speaks again.
    EXPECT_EQ(g_diagnostics[1],
              "Warning: Requested shadow map exceeds the maximum allowed shadow map texture memory by 14680064 bytes "
              "(14 MB). Attempting to release unused shadow map memory(if any).\n");
    EXPECT_EQ(manager->GetUnassignedShadowMaps().GetSize(), 0u);
    // A failed request still costs the pool its spare maps. Only the 50 MiB held by generators
    // remain, and 50 + 16 is over 64, so the request is refused.
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 50 * kMiB);
    // The same run of failures says nothing more.
    EXPECT_EQ(manager->CreateShadowMap(2048, 2048, kFloat, nullptr, 0, 0), nullptr);
    EXPECT_EQ(g_diagnostics.size(), 2u);
    // A success ends the run.
    ASSERT_NE(manager->CreateShadowMap(2048, 1024, kFloat, nullptr, 0, 0), nullptr);
    // The 8 MiB success brought the total to 58, so 16 more is over budget again. Releasing that
    // spare map leaves 50, which is still too much, and the new run of failures gives its one
    // message.
    EXPECT_EQ(manager->CreateShadowMap(2048, 2048, kFloat, nullptr, 0, 0), nullptr);
    EXPECT_EQ(g_diagnostics.size(), 3u);
}

TEST_F(ShadowManagerTest, TheClosestUnassignedMapOfTheSameFormatIsFound) {
    // Creation order matters: wide and tall have the same 524288 texels, and the first row expects
    // the earlier of the two.
    KyShadowMap* small = manager->CreateShadowMap(512, 512, kFloat, nullptr, 0, 0);
    KyShadowMap* wide = manager->CreateShadowMap(1024, 512, kFloat, nullptr, 0, 0);
    KyShadowMap* tall = manager->CreateShadowMap(512, 1024, kFloat, nullptr, 0, 0);
    KyShadowMap* large = manager->CreateShadowMap(2048, 2048, kFloat, nullptr, 0, 0);
    KyShadowMap* variance = manager->CreateShadowMap(1024, 1024, kVariance, nullptr, 0, 0);
    ASSERT_TRUE(small && wide && tall && large && variance);
    struct Row {
        const char* name;
        uint32_t width, height;
        KyTexture::FormatRequest format;
        bool exactOnly;
        KyShadowMap* expected;
    };
    // Distance is measured in texels, not sides. For 1024 x 1024 (1048576) wide and tall are
    // 524288 away, small 786432 and large 3145728. For the same reason 2048 x 256 counts as an
    // exact match for wide, whose sides are 1024 x 512.
    const Row rows[] = {
        {"closest of equals, the first", 1024, 1024, kFloat, false, wide},
        {"none exact", 1024, 1024, kFloat, true, nullptr},
        {"exact by texel count", 2048, 256, kFloat, true, wide},
        {"exact", 2048, 2048, kFloat, true, large},
        {"format first", 1024, 1024, kVariance, true, variance},
        {"small", 16, 16, kFloat, false, small},
        {"no such format", 512, 512, {KyTexture::LAYOUT_COLOR_32, 3, 0}, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A junk value, so that a search that finds nothing must write null itself to pass. It is
        // compared but not dereferenced.
        KyShadowMap* found = reinterpret_cast<KyShadowMap*>(0x1);
        KyShadowManager::MapList::Node* entry =
            manager->FindUnassignedShadowMap(row.width, row.height, row.format, found, row.exactOnly);
        EXPECT_EQ(found, row.expected);
        // The result comes back twice, as the map and as its list node. Both must agree, and the
        // node is null when nothing matches.
        EXPECT_EQ(entry != nullptr ? entry->item : nullptr, row.expected);
    }

    KyShadowCubeMap* cube128 = manager->CreateShadowCubeMap(128, kFloat, nullptr, 0, 0);
    KyShadowCubeMap* cube512 = manager->CreateShadowCubeMap(512, kFloat, nullptr, 0, 0);
    ASSERT_TRUE(cube128 && cube512);
    KyShadowCubeMap* cube = nullptr;
    // An edge of 400 lies 112 from 512 and 272 from 128, so the larger cube map is the closer one.
    manager->FindUnassignedShadowCubeMap(400, kFloat, cube, false);
    EXPECT_EQ(cube, cube512);
    EXPECT_EQ(manager->FindUnassignedShadowCubeMap(400, kFloat, cube, true), nullptr);
    // The exact search missed and cleared the pointer that the search before it had set.
    EXPECT_EQ(cube, nullptr);
}

TEST_F(ShadowManagerTest, TechniqueConflictsChangeNothing) {
    // Slots 0, 1 and 2 are taken from the start by the standard, PCF and VSM techniques. The
    // conflicts below are made against these.
    KyShadowTechnique* standard = manager->GetActiveTechnique(0);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetName(), KyFixedString("KyStandardShadowTechnique"));
    KyShadowTechnique* variance = manager->GetKnownTechniqueAt(2);
    ASSERT_NE(variance, nullptr);
    EXPECT_TRUE(variance->GetRTTI()->IsKindOf(&KyVSMShadowTechnique::ms_RTTI));
    // The variance technique has a writer of its own for directional lights, while point lights
    // keep the plain depth writer.
    EXPECT_EQ(variance->GetWriteFragmentName(KyShadowTechnique::kDirectional), KyFixedString("WriteVSMDepthToColor"));
    EXPECT_EQ(variance->GetWriteFragmentName(KyShadowTechnique::kPoint), KyFixedString("WriteDepthToColor"));
    EXPECT_EQ(variance->GetShadowMapFormat(), kVariance);
    EXPECT_EQ(manager->GetActiveTechnique(1)->GetReadFragmentName(KyShadowTechnique::kSpot),
              KyFixedString("SpotPCFShadowMap"));
    EXPECT_EQ(standard->GetShadowMapFormat(), kFloat);
    EXPECT_EQ(standard->GetDefaultDepthBias(KyShadowTechnique::kPoint, true), 0.98f);
    EXPECT_EQ(standard->GetDefaultDepthBias(KyShadowTechnique::kSpot, false), 0.0001f);

    KyPointer<KyShadowTechnique> extra =
        new KyShadowTechnique("Extra", "ShadowMap", "ShadowCubeMap", "SpotShadowMap", "WriteDepthToColor",
                              "WriteDepthToColor", "WriteDepthToColor", true, false);
    // Slot 0 is taken and ID 5 is free. The registration must fail as a whole, so ID 5 has to be
    // empty afterwards.
    EXPECT_FALSE(manager->RegisterTechnique(extra, 0, 5));
    ASSERT_EQ(g_diagnostics.size(), 1u);
    EXPECT_EQ(g_diagnostics[0],
              "Error: The ShadowTechnique [Extra] attempted to register itself to an already used active "
              "ShadowTechnique slot.\n The slot [0] is use by the ShadowTechnique [KyStandardShadowTechnique]\n");
    // The opposite case: slot 3 is free but ID 1 is taken. Both have to be checked before either
    // is written, or slot 3 would be left pointing at a refused technique.
    EXPECT_FALSE(manager->RegisterTechnique(extra, 3, 1));
    ASSERT_EQ(g_diagnostics.size(), 2u);
    EXPECT_NE(g_diagnostics[1].find("The ID [1] is use by the ShadowTechnique [KyPCFShadowTechnique]"),
              std::string::npos);
    EXPECT_EQ(manager->GetActiveTechnique(3), nullptr);
    EXPECT_EQ(manager->GetKnownTechniqueAt(5), nullptr);
    EXPECT_EQ(manager->GetActiveTechnique(KyFixedString("Extra")), nullptr);
    EXPECT_EQ(extra->GetActiveSlot(), KyShadowTechnique::kNoSlot);

    // The same slot and ID that the failed attempts named are still free, so this succeeds only if
    // those attempts left nothing behind.
    EXPECT_TRUE(manager->RegisterTechnique(extra, 3, 5));
    EXPECT_EQ(manager->GetActiveTechnique(KyFixedString("Extra")), extra.Get());
    EXPECT_EQ(manager->GetKnownTechnique(KyFixedString("Extra")), extra.Get());
    EXPECT_EQ(extra->GetActiveSlot(), 3u);
    EXPECT_EQ(extra->GetKnownID(), 5u);
}

TEST_F(ShadowManagerTest, ANinthActiveGeneratorIsDeactivated) {
    for (uint32_t i = 0; i < 8; ++i) Generator();
    EXPECT_EQ(manager->GetActiveShadowGenerators().GetCount(), 8u);
    // A light's effect type shows whether its generator is active: 6 is a directional light with
    // shadows, 3 one without.
    EXPECT_EQ(lights[0]->GetEffectType(), 6u);  // registered active: its shadowed form

    KyShadowGenerator* ninth = Generator();
    EXPECT_FALSE(ninth->GetActive());
    EXPECT_EQ(lights.back()->GetEffectType(), 3u);
    EXPECT_EQ(manager->GetActiveShadowGenerators().GetCount(), 8u);
    // The limit of eight applies to active generators only. The ninth is registered and counted,
    // but it starts switched off.
    EXPECT_EQ(manager->GetGeneratorCount(), 9u);
    EXPECT_FALSE(ninth->SetActive(true));
    // A listed generator is refused too while the list is full.
    EXPECT_FALSE(manager->ActivateShadowGenerator(generators[0], true));

    // One leaves: the ninth may come in.
    EXPECT_TRUE(generators[0]->SetActive(false));
    // Eight less one plus one is eight again, so unregistering the ninth below leaves seven.
    // Unregistering also cuts the light's link to the generator and returns the light to its plain
    // form.
    EXPECT_TRUE(ninth->SetActive(true));
    EXPECT_EQ(lights.back()->GetEffectType(), 6u);
    manager->UnregisterShadowGenerator(ninth);
    EXPECT_EQ(manager->GetActiveShadowGenerators().GetCount(), 7u);
    EXPECT_EQ(lights.back()->GetShadowGenerator(), nullptr);
    EXPECT_EQ(lights.back()->GetEffectType(), 3u);
}

TEST_F(ShadowManagerTest, PixelShaderOneLeavesShadowsOffAndEnablingDoesNothing) {
    KyShadowGenerator* generator = Generator();
    EXPECT_TRUE(manager->GetShadowsEnabled());
    // The last two arguments are the pixel shader version, here 1.4. A failed check turns shadows
    // off at once and deactivates the registered generators.
    EXPECT_FALSE(manager->CheckShaderSupport(2, 0, 0, 0, 1, 4));
    EXPECT_FALSE(manager->GetShadowsEnabled());
    EXPECT_FALSE(generator->GetActive());
    EXPECT_EQ(lights[0]->GetEffectType(), 3u);
    // The failed check outlasts this call: enabling is ignored until a later check passes.
    manager->SetShadowsEnabled(true, false);
    EXPECT_FALSE(manager->GetShadowsEnabled());
    EXPECT_FALSE(generator->GetActive());
    EXPECT_EQ(manager->CollectShadowRenderClicks().GetCount(), 0u);

    // After a passing check shadows are asked for explicitly again, and the same generator comes
    // back active without being registered anew.
    EXPECT_TRUE(manager->CheckShaderSupport(3, 0, 0, 0, 3, 0));
    manager->SetShadowsEnabled(true, false);
    EXPECT_TRUE(manager->GetShadowsEnabled());
    EXPECT_TRUE(generator->GetActive());
    EXPECT_EQ(lights[0]->GetEffectType(), 6u);
}

TEST_F(ShadowManagerTest, AResetRendersTheActiveMapsAgain) {
    KyShadowGenerator* generator = Generator();
    EXPECT_EQ(clicks->prepared, 1u);
    KyShadowMap* map = manager->CreateShadowMap(512, 512, kFloat, nullptr, 0, 0);
    ASSERT_TRUE(generator->AssignShadowMap(map, 0, nullptr, 0));
    EXPECT_EQ(manager->GetUnassignedShadowMaps().GetSize(), 0u);
    EXPECT_EQ(generator->GetShadowMapCount(), 1u);
    // The generator's own dirty flag is not the only source: a click that still needs rendering
    // makes the generator report dirty maps as well.
    EXPECT_TRUE(generator->AreShadowMapsDirty());  // the click waits to render
    // Stands in for a finished render. Clearing the click is enough to make the generator clean.
    map->GetRenderClick()->SetNeedsRendering(false);
    EXPECT_FALSE(generator->AreShadowMapsDirty());
    EXPECT_FALSE(generator->GetFlags() & KyShadowGenerator::SHADOWMAPS_DIRTY);

    // Marks through the clicks of the active generators, so the map is drawn again although
    // nothing in the scene has changed.
    manager->MarkActiveShadowMapsDirty();
    EXPECT_TRUE(map->GetRenderClick()->GetNeedsRendering());
    EXPECT_TRUE(generator->AreShadowMapsDirty());

    // Deactivation hands the map back to the pool (and so destroys it).
    EXPECT_TRUE(generator->SetActive(false));
    EXPECT_EQ(generator->GetShadowMapCount(), 0u);
    EXPECT_EQ(manager->GetShadowMaps().GetSize(), 0u);
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 0u);
}

TEST_F(ShadowManagerTest, ANewClickGeneratorTakesEveryMapBackAndPreparesEveryGenerator) {
    KyShadowGenerator* generator = Generator();
    KyShadowMap* map = manager->CreateShadowMap(512, 512, kFloat, nullptr, 0, 0);
    ASSERT_TRUE(generator->AssignShadowMap(map, 0, nullptr, 0));
    ASSERT_NE(manager->CreateShadowMap(256, 256, kFloat, nullptr, 0, 0), nullptr);
    KyShadowCubeMap* cube = manager->CreateShadowCubeMap(64, kFloat, nullptr, 0, 0);
    // The map replaced here goes back to the manager. Together with the 256 x 256 spare, it must
    // be gone after the switch.
    ASSERT_TRUE(generator->AssignShadowMap(cube, 0, nullptr, 0));  // replaces the owned map
    // Cleared so that the flag found set at the end can only come from the switch of click
    // generators.
    generator->SetNodeListsChanged(false);

    KyPointer<OneMapClicks> other = new OneMapClicks("Other");
    EXPECT_TRUE(manager->AddClickGenerator(other));
    // Names are unique: a second generator called Other is refused although it is a different
    // object.
    EXPECT_FALSE(manager->AddClickGenerator(new OneMapClicks("Other")));
    EXPECT_FALSE(manager->SetActiveClickGenerator("Nobody"));
    // An unknown name leaves the current click generator in place instead of clearing it.
    EXPECT_EQ(manager->GetActiveShadowClickGenerator(), clicks.Get());
    EXPECT_TRUE(manager->SetActiveClickGenerator("Other"));
    EXPECT_EQ(manager->GetActiveShadowClickGenerator(), other.Get());
    EXPECT_EQ(manager->GetClickGenerator("OneMap"), clicks.Get());
    // The switch prepares generators that are already registered. Without it this one would keep
    // the hooks of the old click generator.
    EXPECT_EQ(other->prepared, 1u);
    EXPECT_EQ(generator->GetShadowMapCount(), 0u);
    // Flat maps are destroyed by the switch, while the cube map survives it and only becomes
    // unassigned.
    EXPECT_EQ(manager->GetShadowMaps().GetSize(), 0u);
    // No generator holds the cube map now: it is free again.
    EXPECT_EQ(manager->GetUnassignedShadowCubeMaps().GetSize(), 1u);
    EXPECT_TRUE(generator->GetFlags() & KyShadowGenerator::NODE_LISTS_CHANGED);
}

TEST_F(ShadowManagerTest, GeneratorsStartActiveWithAutomaticFittingUnlessTheLightIsOff) {
    KyPointer<KyShadowGenerator> plain = new KyShadowGenerator();
    // Compare with the value expected for a light that is switched off, 0x03D3: the two differ in
    // the single bit 0x0008.
    EXPECT_EQ(plain->GetFlags(), 0x03DBu);
    EXPECT_EQ(plain->GetShadowTechnique(), manager->GetActiveTechnique(0));
    KyPointer<KySpotLight> light = new KySpotLight();
    light->SetSwitch(false);
    KyPointer<KyShadowGenerator> off = new KyShadowGenerator(light);
    EXPECT_EQ(off->GetFlags(), 0x03D3u);
    // Switched off: activation fails and the light keeps its plain form.
    EXPECT_FALSE(off->SetActive(true));
    EXPECT_FALSE(off->GetActive());
    EXPECT_EQ(light->GetEffectType(), 4u);
    EXPECT_FALSE(plain->SetActive(false));  // no light

    // No hooks: no maps, and the maps stay dirty.
    EXPECT_EQ(off->GetShadowMapCount(), 0u);
    EXPECT_TRUE(off->AreShadowMapsDirty());
    EXPECT_TRUE(off->GetFlags() & KyShadowGenerator::SHADOWMAPS_DIRTY);

    KyPointer<KyNode> node = new KyNode();
    EXPECT_TRUE(off->AttachUnaffectedCasterNode(node));
    // Attaching the same node twice is refused and the list keeps one entry. Casters and receivers
    // are separate lists, so the node can be on both.
    EXPECT_FALSE(off->AttachUnaffectedCasterNode(node));
    EXPECT_EQ(off->GetUnaffectedCasterNodes().GetSize(), 1u);
    EXPECT_TRUE(off->AttachUnaffectedReceiverNode(node));
    EXPECT_FALSE(off->AttachUnaffectedReceiverNode(node));
    EXPECT_EQ(off->GetUnaffectedReceiverNodes().GetSize(), 1u);

    // Without a manager nothing changes state.
    KyPointer<KyDirectionalLight> lit = new KyDirectionalLight();
    // Built while the manager still runs and left unregistered, so it starts active and its light
    // has the shadowed form before the shutdown.
    KyPointer<KyShadowGenerator> loose = new KyShadowGenerator(lit);
    KyShadowManager::Shutdown();
    EXPECT_FALSE(loose->SetActive(false));
    EXPECT_TRUE(loose->GetActive());
    EXPECT_EQ(lit->GetEffectType(), 6u);  // follows ACTIVE whatever the result
    ASSERT_TRUE(KyShadowManager::Initialize());
    // The old pointer went stale at Shutdown, and TearDown expects a running manager to shut down.
    manager = KyShadowManager::Get();
}

// ShadowBias: the generator's bias, except that an object drawn with both
// faces under a generator that renders back faces at the technique's
// default gets the front-face default instead.
TEST_F(ShadowManagerTest, TheBiasConstantOfTwoSidedObjectsIsTheFrontFaceDefault) {
    KyShadowGenerator* generator = Generator();  // directional, standard technique
    KyShadowTechnique* technique = generator->GetShadowTechnique();
    ASSERT_NE(technique, nullptr);
    const float backDefault = technique->GetDefaultDepthBias(KyShadowTechnique::kDirectional, true);
    const float frontDefault = technique->GetDefaultDepthBias(KyShadowTechnique::kDirectional, false);
    // If the two defaults were equal, the first row could not tell a replaced bias from an
    // unchanged one.
    ASSERT_NE(backDefault, frontDefault);
    struct Row {
        const char* name;
        KyStencilProperty::DrawMode mode;
        bool renderBackfaces;
        float bias;
        float expected;
    };
    // The replacement needs three things at once: both faces drawn, back faces rendered, and a
    // bias still at the back-face default. Rows two and three drop one of them and expect the
    // generator's bias unchanged.
    const Row rows[] = {
        {"both faces at the default", KyStencilProperty::kDrawBoth, true, backDefault, frontDefault},
        {"one face", KyStencilProperty::kDrawCCW, true, backDefault, backDefault},
        {"a bias of its own", KyStencilProperty::kDrawBoth, true, 0.5f, 0.5f},
        {"front faces rendered", KyStencilProperty::kDrawBoth, false, frontDefault, frontDefault},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        generator->SetFlag(KyShadowGenerator::RENDER_BACKFACES, row.renderBackfaces);
        generator->SetDepthBias(row.bias);
        KyPointer<KyStencilProperty> stencil = new KyStencilProperty();
        stencil->SetDrawMode(row.mode);
        KyPointer<KyPropertyState> state = new KyPropertyState();
        state->SetAt(KyProperty::kStencil, stencil);
        // Filled with -1 so that the zeros checked below must have been written by the hook and
        // not left over.
        float values[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(generator->GetHooks().shaderValue(values, sizeof(values), generator, 0, KyShadowGenerator::kAnySlot,
                                                      KyShadowGenerator::kShadowBias, state, 0, 0, 0, 0));
        EXPECT_EQ(values[0], row.expected);
        EXPECT_EQ(values[1], 0.0f);
        EXPECT_EQ(values[3], 0.0f);
    }
}

// The standard material asks the manager of the moment.
TEST_F(ShadowManagerTest, MaterialsAskTheManagerForItsTechniques) {
    KyMaterialShadowQueries* queries = KyMaterialShadowQueries::Get();
    ASSERT_NE(queries, nullptr);
    EXPECT_TRUE(queries->IsActive());
    EXPECT_EQ(queries->GetActiveTechniqueID(2), 2u);
    // An empty slot answers 0 and not an error, so a caller cannot learn from 0 alone that the
    // slot is empty.
    EXPECT_EQ(queries->GetActiveTechniqueID(3), 0u);  // an empty slot
    const char* fragments[3] = {};
    bool cubeMaps = false;
    // The fragments come in the order directional, point, spot, the same order in which the
    // technique constructor takes its reading fragments.
    ASSERT_TRUE(queries->GetTechnique(1, fragments, cubeMaps));
    EXPECT_STREQ(fragments[0], "PCFShadowMap");
    EXPECT_STREQ(fragments[1], "ShadowCubeMap");
    EXPECT_STREQ(fragments[2], "SpotPCFShadowMap");
    EXPECT_TRUE(cubeMaps);
    EXPECT_FALSE(queries->GetTechnique(9, fragments, cubeMaps));
    uint32_t slices = 0;
    bool transitions = false;
    EXPECT_FALSE(queries->GetPSSMSettings(nullptr, slices, transitions));
    // Pixel shader 1.1 fails the support check, and the queries follow the manager at once.
    manager->CheckShaderSupport(1, 1, 0, 0, 1, 1);
    EXPECT_FALSE(queries->IsActive());
    KyShadowManager::Shutdown();
    // The queries exist only as long as the manager does. The pointer fetched at the top must not
    // be used from here on.
    EXPECT_EQ(KyMaterialShadowQueries::Get(), nullptr);
    ASSERT_TRUE(KyShadowManager::Initialize());
    manager = KyShadowManager::Get();
}


// A device that has no depth buffer to go with the fifth colour buffer it is
// asked about: a cube map's fifth face (face 4) cannot be drawn into.
class FifthBufferWithoutDepth : public RecordingRenderer {
public:
    // Buffers are told apart by address and numbered in the order they are first asked about, so
    // repeated questions about one buffer do not move the count. The fifth is refused each time,
    // while a sixth would pass.
    bool IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depth) override {
        if (std::find(seen.begin(), seen.end(), buffer) == seen.end()) seen.push_back(buffer);
        if (seen.size() >= 5 && buffer == seen[4]) return false;
        return RecordingRenderer::IsDepthBufferCompatible(buffer, depth);
    }
    // Filled by the call above. Tests also clear or preset it to choose which buffer fails.
    std::vector<Ky2DBuffer*> seen;
};

// Needs no click generator or lights, because cube maps are made directly here. The renderer is
// kept by its own type so that a test can reach the list of buffers seen.
class ShadowCubeFaceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new FifthBufferWithoutDepth();
        ASSERT_TRUE(KyShadowManager::Initialize());
    }
    void TearDown() override {
        KyShadowManager::Shutdown();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    KyPointer<FifthBufferWithoutDepth> renderer;
};

TEST_F(ShadowCubeFaceTest, ACubeMapFailingAtFaceFourIsShutDownWhole) {
    KyShadowManager* manager = KyShadowManager::Get();
    EXPECT_EQ(manager->CreateShadowCubeMap(256, kFloat, nullptr, 0, 0), nullptr);
    // Faces 0-3 were made, face 4 failed, face 5 was never tried.
    EXPECT_EQ(renderer->seen.size(), 5u);
    // A failed creation must leave no trace in either list and no bytes counted, or the budget
    // would shrink with each attempt.
    EXPECT_EQ(manager->GetShadowCubeMaps().GetSize(), 0u);
    EXPECT_EQ(manager->GetUnassignedShadowCubeMaps().GetSize(), 0u);
    EXPECT_EQ(manager->GetTextureMemoryInUse(), 0u);

    // The map itself keeps nothing of the faces it made.
    renderer->seen.clear();
    // A local map outside the manager's pools, so the cleanup seen below is the work of Initialize
    // itself.
    KyShadowCubeMap map;
    EXPECT_FALSE(map.Initialize(128, kFloat, nullptr, 0, 0));
    EXPECT_EQ(renderer->seen.size(), 5u);
    EXPECT_EQ(map.GetTexture(), nullptr);
    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face) {
        SCOPED_TRACE(face);
        EXPECT_EQ(map.GetFaceClick(face), nullptr);
    }
    EXPECT_FALSE(map.NeedsRendering());
    // A device that can draw all six faces makes the whole map again.
    renderer->seen.clear();
    // Five null entries fill the places up to the refused one. The fifth is null and matches no
    // real buffer, so all six faces pass.
    renderer->seen.resize(5, nullptr);
    EXPECT_TRUE(map.Initialize(128, kFloat, nullptr, 0, 0));
    for (uint32_t face = 0; face < KyShadowCubeMap::kFaceCount; ++face) EXPECT_NE(map.GetFaceClick(face), nullptr);
    // No pool will release this map, so it gives up its resources here, while the renderer still
    // exists.
    map.DestroyResources();
}

}  // namespace
}  // namespace kytest

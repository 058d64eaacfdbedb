// The world text manager over a recording renderer, with a locator that
// answers when the test says so and a font from our own writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/main/materials/KyStandardMaterial.h"
#include "engine/main/render/font/KyFont.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/render/font/KyFontString.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "game/presentation/tests/HeldLocator.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "tools/font/FontWriter.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

TOV_IMPLEMENT_CLASS(wttest::HeldLocator, tov::IAssetLocatorService)

namespace {

class RecordingScenes : public ITQWorldTextScenes {
public:
    uint32_t CreateSceneGraph(KyMesh* quad) override {
        quads.push_back(quad);
        return static_cast<uint32_t>(quads.size() - 1);
    }
    void RemoveSceneGraph(uint32_t handle) override { removed.push_back(handle); }
    std::vector<KyMesh*> quads;
    std::vector<uint32_t> removed;
};

const KyPoint3 kFacing{0.0f, 0.0f, 1.0f};
const KyPoint3 kUp{0.0f, 1.0f, 0.0f};
const KyPoint3 kStill{};
constexpr uint32_t kRed = TQMakeColor(255, 0, 0, 255);
constexpr uint32_t kClear = TQMakeColor(0, 0, 0, 0);

class WorldTexts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        renderer = new kytest::RecordingRenderer();
        services = new tov::ServiceManager();
        messages = new tov::MessageService();
        locator = new wttest::HeldLocator();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
        services->RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
        folder =
            std::filesystem::temp_directory_path() /
            ("fv_worldtexts_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        fontgen::FontFiles files;
        std::string error;
        ASSERT_TRUE(fontgen::BuildFont(fontgen::FontOptions(), files, error)) << error;
        fontPath = (folder / "texts.kff").string();
        std::ofstream(fontPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(files.font.data()),
                   std::streamsize(files.font.size()));
        manager = new TQWorldTextManager(services, &scenes);
    }
    void TearDown() override {
        manager = nullptr;
        services->ShutdownAndWait();
        services = nullptr;
        renderer = nullptr;
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Init, one update to ask, the answer, one update to make everything.
    void Start() {
        manager->Init(tov::AssetID("urn:uuid:00000000-0000-0000-0000-0000000000f0"));
        manager->Update(0.0f);
        ASSERT_EQ(locator->queries.size(), 1u);
        Answer(locator->queries[0].reply, fontPath);
        manager->Update(0.0f);
        ASSERT_TRUE(manager->IsCreated());
    }
    void Answer(const tov::Category& category, const std::string& path) {
        wttest::AnswerLocation(*messages, category, path);
    }
    int32_t Add(const char* text, float life = 10.0f, float fadeIn = 0.0f, float fadeOut = 0.0f,
                uint32_t start = kClear, uint32_t hold = kRed, uint32_t end = kClear,
                bool whilePaused = false, KyPoint3 velocity = {}) {
        return manager->AddText(text, {}, kFacing, kUp, 1.0f, start, hold, end, fadeIn, fadeOut,
                                life, velocity, whilePaused);
    }
    float Width(const std::string& text) {
        KyPointer<KyFont> font = KyFont::Create(nullptr, fontPath.c_str());
        KyPointer<KyFontString> string =
            new KyFontString(font, 3, 1024, text.c_str(), {1, 1, 1, 1}, 0, false);
        float width = 0, height = 0;
        string->GetTextExtent(width, height);
        return width;
    }

    KyPointer<kytest::RecordingRenderer> renderer;
    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tov::MessageService> messages;
    tov::SmartPointer<wttest::HeldLocator> locator;
    RecordingScenes scenes;
    std::filesystem::path folder;
    std::string fontPath;
    tov::SmartPointer<TQWorldTextManager> manager;
};

TEST(WorldTextColors, LerpKeepsItsEndsAndMixesEachChannelBetween) {
    const uint32_t a = TQMakeColor(200, 0, 100, 255), b = TQMakeColor(0, 200, 100, 0);
    EXPECT_EQ(TQColorLerp(a, b, 0.0f), a);
    EXPECT_EQ(TQColorLerp(a, b, -3.0f), a);
    EXPECT_EQ(TQColorLerp(a, b, 1.0f), b);
    EXPECT_EQ(TQColorLerp(a, b, NAN), b);
    EXPECT_EQ(TQColorLerp(a, b, 0.25f), TQMakeColor(150, 50, 100, 191));
}

TEST(WorldTextColors, AHoldOfNoTimeIsSkippedInsteadOfDividedBy) {
    // Life equal to its fades: nothing to hold, straight from fade-in to fade-out.
    TQWorldTextSlot slot;
    slot.Start({}, kFacing, kUp, 1.0f, kClear, kRed, kClear, 0.5f, 0.5f, 1.0f, {}, false);
    EXPECT_EQ(slot.holdProgress, TQWorldTextSlot::kPhaseDone);
    slot.Step(0.6f);  // fade-in over
    slot.Step(0.25f);
    EXPECT_EQ(slot.currentColor, TQColorLerp(kRed, kClear, 0.5f));
    // Script numbers that are not finite neither poison the slot nor divide by zero.
    slot.Start({NAN, 0, 0}, kFacing, kUp, INFINITY, kRed, kRed, kRed, NAN, -1.0f, NAN,
               {INFINITY, 0, 0}, false);
    slot.Step(0.1f);
    EXPECT_TRUE(std::isfinite(slot.position.x));
    EXPECT_EQ(slot.currentColor, kRed);
    EXPECT_FALSE(slot.IsLive());
}

TEST_F(WorldTexts, TextsAreRefusedUntilTheFontIsLocatedAndTheResourcesMade) {
    manager->Init(tov::AssetID("urn:uuid:00000000-0000-0000-0000-0000000000f0"));
    EXPECT_EQ(Add("early"), -1);
    manager->Update(0.016f);
    ASSERT_EQ(locator->queries.size(), 1u);
    EXPECT_EQ(locator->queries[0].uri, "urn:uuid:00000000-0000-0000-0000-0000000000f0");
    manager->Update(0.016f);  // asked once only
    EXPECT_EQ(locator->queries.size(), 1u);
    EXPECT_EQ(Add("early"), -1);
    // An answer on another category is not the manager's.
    Answer(tov::Category(tov::Category::kUsagePrivate, 7, 7), fontPath);
    EXPECT_TRUE(manager->GetFontPath().empty());
    Answer(locator->queries[0].reply, "/fonts/texts.kff");
    EXPECT_EQ(std::string(manager->GetFontPath().c_str()), "\\fonts\\texts.kff");
    // A font that cannot be read leaves the manager without resources.
    manager->Update(0.016f);
    EXPECT_FALSE(manager->IsCreated());
    EXPECT_EQ(Add("late"), -1);
}

TEST_F(WorldTexts, WithoutAFontAssetNothingIsAskedAndEveryAddFails) {
    manager->Init(tov::AssetID());
    manager->Update(0.016f);
    EXPECT_TRUE(locator->queries.empty());
    EXPECT_EQ(Add("x"), -1);
}

TEST_F(WorldTexts, ResourcesAreOneTextureStringQuadAndSceneGraphPerSlot) {
    Start();
    ASSERT_EQ(scenes.quads.size(), size_t(TQWorldTextManager::kSlotCount));
    for (int32_t i = 0; i < TQWorldTextManager::kSlotCount; ++i) {
        EXPECT_EQ(manager->GetTextureWidth(i), 256u);
        EXPECT_EQ(manager->GetQuad(i), scenes.quads[size_t(i)]);
        EXPECT_STREQ(manager->GetQuad(i)->GetName().GetText(), TQWorldTextManager::kQuadName);
        EXPECT_EQ(manager->GetSceneHandle(i), uint32_t(i));
    }
    manager->RemoveAll();
    EXPECT_FALSE(manager->IsCreated());
    EXPECT_EQ(scenes.removed.size(), size_t(TQWorldTextManager::kSlotCount));
    EXPECT_EQ(manager->GetQuad(5), nullptr);
    EXPECT_EQ(Add("gone"), -1);
}

TEST_F(WorldTexts, SlotZeroIsNeverHandedOutAndAtMost63TextsLive) {
    Start();
    for (int32_t expected = 1; expected < TQWorldTextManager::kSlotCount; ++expected)
        ASSERT_EQ(Add("score"), expected);
    EXPECT_EQ(Add("one too many"), -1);
    manager->RemoveText(17);
    EXPECT_EQ(Add("again"), 17);
    manager->ClearSlots();
    EXPECT_EQ(Add("after clearing"), 1);
}

TEST_F(WorldTexts, AWideTextGetsALargerTextureAndItsScaleGrowsWithIt) {
    Start();
    std::string wide;
    while (Width(wide) <= 300.0f) wide += "W";
    ASSERT_LE(Width(wide), 512.0f);
    const int32_t slot = Add(wide.c_str());
    // Every free slot is too small: the first one's texture is rebuilt.
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(manager->GetTextureWidth(slot), 512u);
    EXPECT_FLOAT_EQ(manager->GetSlot(slot)->scale, 2.0f);
    // Freed, the larger texture is the best fit for the next wide text only.
    manager->RemoveText(slot);
    EXPECT_EQ(Add("small"), 2);
    EXPECT_EQ(Add(wide.c_str()), slot);
    EXPECT_FLOAT_EQ(manager->GetSlot(slot)->scale, 2.0f);
}

TEST_F(WorldTexts, FadesRunThroughTheirColoursAndAZeroFadeInStartsInTheHoldColour) {
    Start();
    const int32_t fading = Add("fade", 3.0f, 1.0f, 1.0f, kClear, kRed, kClear);
    const int32_t direct = Add("direct", 3.0f, 0.0f, 1.0f, kClear, kRed, kClear);
    const int32_t still =
        manager->AddStaticText("static", {}, kFacing, kUp, 1.0f, 3.0f, kStill, kRed);
    struct Row {
        float delta;
        uint32_t fading, direct;
    } rows[] = {
        {0.5f, TQColorLerp(kClear, kRed, 0.5f), kRed},
        {0.6f, kRed, kRed},  // fade-in over (1.1)
        {1.0f, kRed, kRed},
        // The direct one's hold (2 s) passed its end in the last step; its
        // fade-out runs from this one.
        {0.5f, kRed, TQColorLerp(kRed, kClear, 0.5f)},
    };
    float time = 0.0f;
    for (const Row& row : rows) {
        manager->Update(row.delta);
        time += row.delta;
        SCOPED_TRACE(testing::Message() << "at " << time << " s");
        EXPECT_EQ(manager->GetSlot(fading)->currentColor, row.fading);
        EXPECT_EQ(manager->GetSlot(direct)->currentColor, row.direct);
        EXPECT_EQ(manager->GetSlot(still)->currentColor, kRed);
    }
    manager->Update(1.0f);
    EXPECT_FALSE(manager->GetSlot(fading)->IsLive());
    EXPECT_FALSE(manager->GetSlot(still)->IsLive());
}

TEST_F(WorldTexts, WhilePausedOnlyTextsMarkedForItMoveAndAge) {
    Start();
    const KyPoint3 velocity{1.0f, 0.0f, 0.0f};
    const int32_t marked = Add("marked", 5.0f, 0, 0, kRed, kRed, kRed, true, velocity);
    const int32_t unmarked = Add("unmarked", 5.0f, 0, 0, kRed, kRed, kRed, false, velocity);
    manager->SetPaused(true);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(manager->GetTextPosition(marked).x, 0.5f);
    EXPECT_FLOAT_EQ(manager->GetSlot(marked)->remainingLife, 4.5f);
    EXPECT_FLOAT_EQ(manager->GetTextPosition(unmarked).x, 0.0f);
    EXPECT_FLOAT_EQ(manager->GetSlot(unmarked)->remainingLife, 5.0f);
    manager->SetPaused(false);
    manager->Update(0.5f);
    EXPECT_FLOAT_EQ(manager->GetTextPosition(unmarked).x, 0.5f);
}

TEST_F(WorldTexts, FadeOutTextEndsALiveTextHalfASecondLaterWhateverItsLife) {
    Start();
    const int32_t slot = Add("long", 100.0f, 1.0f, 5.0f, kClear, kRed, kClear);
    manager->Update(2.0f);
    manager->FadeOutText(slot);
    manager->Update(0.25f);
    EXPECT_EQ(manager->GetSlot(slot)->currentColor, TQColorLerp(kRed, kClear, 0.5f));
    manager->Update(0.2f);
    EXPECT_TRUE(manager->GetSlot(slot)->IsLive());
    manager->Update(0.1f);
    EXPECT_FALSE(manager->GetSlot(slot)->IsLive());
}

TEST_F(WorldTexts, PerSlotCallsOutsideTheSlotsDoNothing) {
    Start();
    const int32_t slot = Add("here");
    for (int32_t outside : {-1, 64, 1000}) {
        SCOPED_TRACE(outside);
        manager->SetTextPosition(outside, 1, 2, 3);
        manager->RemoveText(outside);
        manager->FadeOutText(outside);
        EXPECT_EQ(manager->GetTextPosition(outside).x, 0.0f);
        float w = 1, h = 1;
        manager->GetTextSize(outside, w, h);
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(h, 0.0f);
    }
    EXPECT_TRUE(manager->GetSlot(slot)->IsLive());
    manager->SetTextPosition(slot, 1, 2, 3);
    EXPECT_FLOAT_EQ(manager->GetTextPosition(slot).z, 3.0f);
}

TEST_F(WorldTexts, DrawingRendersIntoTheSlotsTextureAndShowsOnlyLiveQuads) {
    Start();
    const int32_t slot =
        manager->AddStaticText("pop", {1.0f, 2.0f, 3.0f}, kFacing, kUp, 2.0f, 1.0f, kStill, kRed);
    float w = 0, h = 0;
    manager->GetTextSize(slot, w, h);
    EXPECT_FLOAT_EQ(w, Width("pop") / 256.0f * 2.0f);
    manager->SetGlobalScale(0.5f);
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    const KyRenderTargetGroup* callers = renderer->GetCurrentRenderTargetGroup();
    renderer->ClearLog();
    manager->Draw();
    EXPECT_TRUE(renderer->IsRenderTargetGroupBound());  // the caller's group again
    // The one live text's target is bound and cleared to transparent black,
    // then the caller's group is bound again without a clear.
    std::vector<kytest::RecordingRenderer::Record> binds;
    for (const auto& record : renderer->GetLog())
        if (record.call == kytest::RecordingRenderer::Call::kBeginGroup) binds.push_back(record);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_NE(binds[0].target, callers);
    EXPECT_EQ(binds[0].clearMode, KyRenderer::kClearAll);
    EXPECT_EQ(binds[0].color.a, 0.0f);
    EXPECT_EQ(binds[1].target, callers);
    EXPECT_EQ(binds[1].clearMode, 0u);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    KyMesh* quad = manager->GetQuad(slot);
    EXPECT_FALSE(quad->GetAppCulled());
    EXPECT_TRUE(manager->GetQuad(2)->GetAppCulled());
    EXPECT_TRUE(manager->GetSlot(slot)->built);
    EXPECT_EQ(quad->GetVertexCount(0), 6u);
    // Centred on the position, as wide as the text's share of the texture
    // at the slot's scale times the global one.
    const KyBound& bound = quad->GetModelBound();
    EXPECT_NEAR(bound.center.x, 1.0f, 1e-4f);
    EXPECT_NEAR(bound.center.y, 2.0f, 1e-4f);
    EXPECT_NEAR(bound.center.z, 3.0f, 1e-4f);
    manager->Update(2.0f);
    manager->Draw();
    EXPECT_TRUE(quad->GetAppCulled());
}

// The quads draw with the "LEDEffect" stand-in that the effects' library
// registers, also in a game that drew no trail or board before (which made
// the library until now): a bare single-shader material of that name finds
// no shader and the quads draw without their material.
TEST_F(WorldTexts, TheQuadsDrawWithTheRegisteredLEDEffectEvenWhenNothingMadeTheEffectsLibrary) {
    TQEffectMaterialLibrary::Release();
    Start();
    const int32_t slot = Add("3");
    ASSERT_GT(slot, 0);
    ASSERT_TRUE(renderer->BeginFrame());
    manager->Draw();
    renderer->EndFrame();
    renderer->DisplayFrame();
    KyMaterialInstance* instance = manager->GetQuad(slot)->GetActiveMaterialInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->GetMaterial(), nullptr);
    EXPECT_STREQ(instance->GetMaterial()->GetName().GetText(), "LEDEffect");
    EXPECT_NE(dynamic_cast<KyStandardMaterial*>(instance->GetMaterial()), nullptr)
        << "the quads' material is not the registered stand-in";
}

// A text faces along its direction: its reader stands on the side the
// direction points to and looks back along it (a camera's right is its view
// x up). There the first letter must be on the left and the top up, else
// the text reads mirrored; and the quad's triangles must turn their drawn
// side, counter-clockwise as seen, toward the reader, else the renderer
// culls them as back faces and the text is not seen at all.
TEST_F(WorldTexts, ATextFacesAReaderOnTheSideItsDirectionPointsTo) {
    Start();
    struct Case {
        KyPoint3 direction, up;
    };
    // The last two are the minigames': texts lying on the lake seen from
    // above, and a text standing before a camera that looks along -x.
    const Case cases[] = {{{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}}, {{0, -1, 0}, {0, 0, 1}},
                          {{0, 0, 1}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.x << "," << c.direction.y << ","
                                        << c.direction.z << ", up " << c.up.x << "," << c.up.y << ","
                                        << c.up.z);
        manager->ClearSlots();
        const int32_t slot = manager->AddStaticText("pop", {}, c.direction, c.up, 2.0f, 1.0f, kStill, kRed);
        ASSERT_GT(slot, 0);
        ASSERT_TRUE(renderer->BeginFrame());
        manager->Draw();
        renderer->EndFrame();
        renderer->DisplayFrame();
        KyDataStreamRef* ref = manager->GetQuad(slot)->FindStreamRef(KyFixedString("POSITION"), 0);
        ASSERT_NE(ref, nullptr);
        KyDataStream* stream = ref->GetDataStream();
        const auto* positions = static_cast<const float*>(stream->Lock(KyDataStream::LOCK_READ));
        ASSERT_NE(positions, nullptr);
        KyPoint3 corners[6];
        for (int v = 0; v < 6; ++v) corners[v] = {positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]};
        stream->Unlock(KyDataStream::LOCK_READ);
        // Vertex 0 is the top left corner, vertex 2 the top right.
        const KyPoint3 view = c.direction * -1.0f;
        const KyPoint3 readerRight = KyUnitCross(view, c.up);
        EXPECT_GT(KyDot(KySubtract(corners[2], corners[0]), readerRight), 0.0f) << "the text reads mirrored";
        EXPECT_GT(KyDot(corners[0], c.up), 0.0f) << "the text stands upside down";
        // Counter-clockwise as the reader sees it: the edges' cross product
        // points back at the reader.
        for (int t = 0; t < 2; ++t) {
            const KyPoint3 normal = KyPoint3::Cross(KySubtract(corners[3 * t + 1], corners[3 * t]),
                                                    KySubtract(corners[3 * t + 2], corners[3 * t]));
            EXPECT_GT(KyDot(normal, c.direction), 0.0f) << "triangle " << t << " turns its back to the reader";
        }
    }
}

}  // namespace

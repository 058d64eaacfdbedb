// The background board and its service: the start-up waits, the one board
// a new entity takes, the settings and lookups, the scenery built once the
// paths are in, the fades on the game clock, the fret lines reshaped, the
// sky and clouds scrolled, and a reloaded board built again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/effects/BackgroundService.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/effects/EffectMaterialLibrary.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Messages/MessageService.h"
#include "tov/Strings/InternedString.h"

namespace {

using gameworld::Property;

// What the boards asked of the world, and the scene graphs they made.
class BoardWorld : public ITQEffectWorld {
public:
    // One request of a board. The reply category is kept with the asset because the answer has to
    // come back on that same category for the board to match it to a texture.
    struct Lookup {
        std::string asset;
        tov::Category reply;
    };
    // Claims success but records nothing, so no message reaches a board by this way. Tests call
    // HandleAssetLocated directly, or subscribe the board to a message service of their own.
    bool Subscribe(tov::IBase*, const tov::Category&) override { return true; }
    void Unsubscribe(tov::IBase*, const tov::Category&) override {}
    // The request is accepted and left open. A test can therefore look at the board between asking
    // and being answered, and AnswerLookups later works through this list in order.
    bool Locate(const tov::utf8string& asset, const tov::Category& reply) override {
        lookups.push_back({asset.c_str(), reply});
        return true;
    }
    // A board has to hand over its graphs hidden but with the other three switches on; a graph
    // that breaks this fails whichever test is running. Ids start at 1, so 0 is never handed out.
    uint32_t AddSceneGraph(KyAVObject* root, const TQSceneSwitches& switches) override {
        EXPECT_FALSE(switches.visible);
        EXPECT_TRUE(switches.rendered && switches.option2 && switches.option3);
        return ++made;
    }
    void RemoveSceneGraph(uint32_t) override { ++removed; }

    std::vector<Lookup> lookups;
    uint32_t made = 0;
    uint32_t removed = 0;
};

// The render service the board service waits for.
class RenderStandIn : public tov::ISystemService {
    TOV_DECLARE_CLASS(RenderStandIn, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Stays pending until a test sets ready, which holds the board service's own start-up back for
    // as long as the test needs.
    int32_t OnInit() override { return ready ? tov::kStepComplete : tov::kStepPending; }
    bool ready = false;
};
TOV_IMPLEMENT_CLASS(RenderStandIn, tov::ISystemService)

const char* const kAssetNames[TQBackground::kAssetCount] = {
    "urn:backdrop", "urn:lines", "urn:lines2", "urn:sky", "urn:cloud1", "urn:cloud2", "urn:cloud3"};

// The board's model with every setting; `skip` leaves one out, `scale` and
// `wrap` give those values.
std::string BoardModel(const char* name, uint32_t id, uint32_t skip = 0, const char* scale = "20",
                       bool mixin = true) {
    // The values are chosen for easy sums in the tests: scale 20 shifts the anchor by 5, a line is
    // 0.2 wide and 8 long, and four line repeats make a scroll step of a quarter.
    std::string body;
    auto add = [&](uint32_t property, const char* field, const char* type, const char* value) {
        if (property != skip) body += Property(property, field, type, value);
    };
    using B = TQBackground;
    add(B::kPositionProperty, "Position", "Point3", "0, 0, 0");
    add(B::kRotationProperty, "Rotation", "Point3", "0, 0, 0");
    add(B::kScaleProperty, "Scale", "Float32", scale);
    add(B::kBackdropRepeatProperty, "BackdropRepeat", "Point2", "4, 2");
    add(B::kLineSizeProperty, "LineSize", "Point2", "0.2, 8");
    add(B::kLineRepeatProperty, "LineRepeat", "Float32", "4");
    add(B::kLineWrapProperty, "LineWrap", "Float32", "0.75");
    // The textures are added by asset index, so kAssetProperties and kAssetNames have to keep the
    // same order; a test compares the lookups with kAssetNames position by position.
    for (uint32_t asset = 0; asset < B::kAssetCount; ++asset) {
        const std::string field = "Texture" + std::to_string(asset);
        add(B::kAssetProperties[asset], field.c_str(), "AssetID", kAssetNames[asset]);
    }
    // Only the first cloud moves, by 0.3 a second along x; the cloud wrap test counts on that
    // speed.
    for (uint32_t cloud = 0; cloud < 3; ++cloud) {
        add(B::kCloudSpeedProperties[cloud], ("CloudSpeed" + std::to_string(cloud)).c_str(), "Point2",
            cloud == 0 ? "0.3, 0" : "0, 0");
        add(B::kCloudScaleProperties[cloud], ("CloudScale" + std::to_string(cloud)).c_str(), "Point2", "1, 1");
    }
    std::string model = gameworld::Model(name, id, body);
    if (mixin) {
        // The mixin goes right behind the first '>' of the text, so the model's opening tag has to
        // come first in what gameworld::Model returns.
        model.insert(model.find('>') + 1, "<mixin id=\"" + std::to_string(TQBackgroundService::kBackgroundModelID) +
                                              "\" name=\"TQBackground\" type=\"BuiltinModel\"/>");
    }
    return model;
}

// Frets one unit apart along y at x 3; the unturned board's lines run
// along -x, across y.
void StraightFrets(KyPoint3 (&points)[TQBackground::kMaxFrets]) {
    // Point i lies at y = i. Point 0 is not drawn, so the 21 lines stand at y 1 to 21 and their
    // centre is (1 + 21) / 2 = 11, the number many checks below rest on.
    for (uint32_t i = 0; i < TQBackground::kMaxFrets; ++i) points[i] = {3.0f, float(i), 0.0f};
}

class BackgroundBoard : public ::testing::Test {
protected:
    // The string table and the engine libraries come up before anything that uses them, and the
    // effect world is installed before the game world can create a board. The render service is
    // registered but not ready, so start-up cannot finish until Start.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        TQSetEffectWorld(&boardWorld);
        world = std::make_unique<gameworld::World>();
        service = new TQBackgroundService();
        render = new RenderStandIn();
        world->services->RegisterSystemServiceDefault(RenderStandIn::kClassID, render);
        world->services->RegisterSystemService(TQBackgroundService::kClassID, service,
                                               TQBackgroundService::kPriority);
    }
    // Undoes SetUp from the top down. The entities go first because they hold the boards, then the
    // world with its services. The effect world is uninstalled only after that, and the libraries
    // close last. The sky test also calls this in the middle of its loop, so it must leave a state
    // SetUp can start from.
    void TearDown() override {
        entities.clear();
        world.reset();
        service = nullptr;
        render = nullptr;
        TQSetEffectWorld(nullptr);
        TQEffectMaterialLibrary::Release();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // The ready flag has to be set before the world starts, because the board service stays
    // pending while the render service does.
    void Start() {
        render->ready = true;
        world->Start();
    }
    // A board entity of the model, its board, its lookups answered.
    TQBackground* SpawnBoard(const std::string& model, const char* name, bool answer = true) {
        world->AddModel(model);
        entities.push_back(world->Spawn(name));
        TQBackground* board = service->GetBackground(0);
        if (board != nullptr && answer) AnswerLookups();
        return board;
    }
    // Every lookup not answered yet gets a path (none for `without`).
    void AnswerLookups(const char* without = nullptr) {
        TQBackground* board = service->GetBackground(0);
        for (; answered < boardWorld.lookups.size(); ++answered) {
            const BoardWorld::Lookup& lookup = boardWorld.lookups[answered];
            tov::AssetLocatorResponse response;
            response.SetCategory(lookup.reply);
            if (without == nullptr || lookup.asset != without) {
                tov::AssetLocation location;
                // Dropping the four characters of "urn:" turns "urn:sky" into C:/Data/sky.dds. The
                // forward slashes are deliberate input: the board is expected to report the path
                // with backslashes.
                location.path = tov::utf8string(("C:/Data/" + lookup.asset.substr(4) + ".dds").c_str());
                response.AddLocation(tov::utf8string("1"), location);
            }
            board->HandleAssetLocated(&response, lookup.reply);
        }
    }
    // Brings a board to the built state: started, lookups answered, frets set, then one update.
    // That update has a time step of 0, so it builds the scenery without moving any scroll or
    // fade. Returns null when no board was spawned, which callers check first.
    TQBackground* BuiltBoard(const char* without = nullptr) {
        Start();
        TQBackground* board = SpawnBoard(BoardModel("Board", 0x51000030), "Board", false);
        if (board == nullptr) return nullptr;
        AnswerLookups(without);
        KyPoint3 points[TQBackground::kMaxFrets];
        StraightFrets(points);
        service->SetFretPositionsAll(points);
        board->Update(0.0f);
        return board;
    }
    std::vector<float> Positions(KyMesh* mesh, uint32_t set = 0, bool coordinates = false) {
        std::vector<float> values;
        KyDataStreamLock lock(mesh, coordinates ? KySemantic::TexCoord() : KySemantic::Position(), set, 0,
                              KyDataStream::LOCK_READ);
        const KyDataStreamLock::Range range = lock.GetElementRange(0);
        const uint32_t components = coordinates ? 2 : 3;
        for (uint32_t i = 0; i < range.m_count; ++i) {
            const auto* record = reinterpret_cast<const float*>(range.m_pointer + i * range.m_stride);
            values.insert(values.end(), record, record + components);
        }
        return values;
    }

    BoardWorld boardWorld;
    // Index of the first lookup without an answer. A test that clears the lookups has to set this
    // back to 0 as well, or the next answers would be skipped.
    size_t answered = 0;
    std::unique_ptr<gameworld::World> world;
    tov::SmartPointer<TQBackgroundService> service;
    tov::SmartPointer<RenderStandIn> render;
    std::vector<tun::EntityPtr> entities;
};

// The first OnInit call is made while the render service is pending, and the instance is already
// reachable then. After Start the service is initialised and the model component can be created by
// its id.
TEST_F(BackgroundBoard, InitWaitsForItsServicesAndRegistersTheBuiltinModel) {
    world->services->RunOnce();
    EXPECT_EQ(service->OnInit(), tov::kStepPending);  // the render service is still starting
    EXPECT_EQ(service->GetInstance(), service.Get());
    Start();
    EXPECT_GE(world->services->GetSystemServiceState(TQBackgroundService::kClassID), tov::kServiceInitialized);
    EXPECT_NE(world->models->CreateBuiltinModelComponent(TQBackgroundService::kBackgroundModelID), nullptr);

    // Without the render service the start-up fails.
    tov::SmartPointer<tov::ServiceManager> lone(new gameworld::FrameManager());
    tov::SmartPointer<TQBackgroundService> alone(new TQBackgroundService());
    lone->RegisterSystemServiceDefault(tov::MessageService::kClassID, new tov::MessageService());
    lone->RegisterSystemService(TQBackgroundService::kClassID, alone, TQBackgroundService::kPriority);
    // The message service is brought up first, so the failure below comes from the render service,
    // which this manager was never given. A service still starting means pending; one not
    // registered means failed.
    lone->RunUntilInitialized(tov::MessageService::kClassID);
    EXPECT_EQ(alone->OnInit(), tov::kStepFailed);
    lone->ShutdownAndWait();
}

// Covers who owns a board and who merely lists it. The service lists the newest one in slot 0,
// while an older board lives on with its entity.
TEST_F(BackgroundBoard, ANewBoardEntityTakesSlotZeroAndTheOldBoardLeavesTheService) {
    Start();
    TQBackground* first = SpawnBoard(BoardModel("Board", 0x51000030), "Board");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSlotIndex(), 0);
    // Its entity holds it; the added message ran its Init: seven lookups.
    ASSERT_EQ(boardWorld.lookups.size(), 7u);
    for (uint32_t asset = 0; asset < 7; ++asset) EXPECT_EQ(boardWorld.lookups[asset].asset, kAssetNames[asset]);
    EXPECT_EQ(first->GetLocatedPath(TQBackground::kSkyTexture), "C:\\Data\\sky.dds");
    EXPECT_FLOAT_EQ(first->GetLineWrap(), 0.75f);
    tov::SmartPointer<tun::IBuiltinModel> held = entities[0]->FindBuiltinModel(TQBackground::kClassID);
    // The model was added by the first spawn, so the second entity needs only its name. The count
    // stays at 1 because the new board replaces the old one in the slot instead of taking another.
    entities.push_back(world->Spawn("Board"));
    TQBackground* second = service->GetBackground(0);
    EXPECT_NE(second, first);
    EXPECT_EQ(service->GetBoardCount(), 1u);
    EXPECT_EQ(held.Get(), first);  // still its entity's
    for (int32_t index : {-1, 1, 4, 1000}) EXPECT_EQ(service->GetBackground(index), nullptr) << index;
    // The entity's removal frees the slot.
    world->entities->RemoveEntity(entities[1].Get());
    world->services->RunOnce();
    EXPECT_EQ(service->GetBackground(0), nullptr);
    EXPECT_EQ(service->GetBoardCount(), 0u);
}

// A missing line size or a scale that is not finite stops the set-up before any lookup. A missing
// line wrap does not: the board keeps 0 for it and still asks for its seven textures.
TEST_F(BackgroundBoard, AMissingOrNonFiniteSettingLeavesTheBoardWithoutLookups) {
    Start();
    const struct {
        uint32_t skip;
        const char* scale;
        size_t lookups;
    } rows[] = {{TQBackground::kLineSizeProperty, "20", 0}, {0, "nan", 0}, {0, "inf", 0},
                {TQBackground::kLineWrapProperty, "20", 7}};
    uint32_t id = 0x51000040;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.scale) + " " + std::to_string(row.skip));
        boardWorld.lookups.clear();
        answered = 0;
        // Each row needs a model of its own, so the id goes into the name and then counts up. The
        // name is made first, so both carry the same number.
        const std::string name = "Board" + std::to_string(id);
        TQBackground* board = SpawnBoard(BoardModel(name.c_str(), id++, row.skip, row.scale), name.c_str(), false);
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(boardWorld.lookups.size(), row.lookups);
        EXPECT_EQ(board->GetLineWrap(), 0.0f);  // the wrap is read after the line size
    }
}

// Runs the two conditions one after the other: an update with neither, one with frets but no
// paths, and one with both. Only the last builds.
TEST_F(BackgroundBoard, TheSceneryWaitsForFretsAndPathsThenBuildsOnce) {
    Start();
    TQBackground* board = SpawnBoard(BoardModel("Board", 0x51000030), "Board", false);
    ASSERT_NE(board, nullptr);
    board->Update(0.1f);
    KyPoint3 points[TQBackground::kMaxFrets];
    StraightFrets(points);
    // If this point were used, the bound's centre and the anchor checked below would move far from
    // y 11.
    points[0] = {-50.0f, -50.0f, -50.0f};  // never used
    service->SetFretPositionsAll(points);
    EXPECT_EQ(board->GetFretCount(), 21u);
    board->Update(0.1f);
    EXPECT_FALSE(board->IsSceneryBuilt());  // the paths are not all in
    AnswerLookups();
    board->Update(0.1f);
    ASSERT_TRUE(board->IsSceneryBuilt());
    // Six graphs for seven textures, since the fret lines take two: the backdrop, the lines, the
    // sky and three clouds.
    EXPECT_EQ(board->GetSceneGraphCount(), 6u);
    // 21 lines of four vertices, centred on the first and last fret.
    KyMesh* lines = board->GetFretLines();
    ASSERT_NE(lines, nullptr);
    const std::vector<float> p = Positions(lines);
    ASSERT_EQ(p.size(), 21u * 4 * 3);
    // The first line starts at fret point 1, half a width to its side.
    EXPECT_FLOAT_EQ(p[0], 3.0f);
    EXPECT_FLOAT_EQ(p[1], 1.0f - 0.1f);
    // Index 3 is the x of the second vertex, 3 - 8 = -5. The bound's centre below follows from
    // both ends: (3 - 5) / 2 = -1 in x, and (0.9 + 21.1) / 2 = 11 in y.
    EXPECT_FLOAT_EQ(p[3], 3.0f - 8.0f);  // and runs its length along -x
    EXPECT_NEAR(lines->GetModelBound().center.x, -1.0f, 1e-4f);
    EXPECT_NEAR(lines->GetModelBound().center.y, 11.0f, 1e-4f);
    // The backdrop sits 0.1 behind the middle, shifted by -(scale / 2 - 5).
    EXPECT_EQ(board->GetAnchor(), (KyPoint3{3.0f - 5.0f, 11.0f, -0.1f}));
    KyMesh* sky = board->GetQuad(TQBackground::kSky);
    ASSERT_NE(sky, nullptr);
    // The sky shares the anchor's x and y and lies 100 further back, at -0.1 - 100.
    EXPECT_EQ(sky->GetTranslate(), (KyPoint3{-2.0f, 11.0f, -100.1f}));
    EXPECT_FLOAT_EQ(sky->GetScale(), 20.0f);
    const std::vector<float> backdropUV = Positions(board->GetQuad(TQBackground::kBackdrop), 0, true);
    EXPECT_EQ(backdropUV, (std::vector<float>{0, 0, 0, 2, 4, 2, 4, 0}));
    // The second texture brought the line material and its values.
    EXPECT_TRUE(board->IsLineMaterialApplied());
    auto* wrap = KyDynamicCast<KyFloatExtraData>(lines->GetExtraData(KyFixedString("uvWrap")));
    ASSERT_NE(wrap, nullptr);
    EXPECT_FLOAT_EQ(wrap->GetValue(), 0.75f);
    EXPECT_FLOAT_EQ(board->GetLineScrollStep(), 0.25f);
    // A further update must add no scene graph, or the board would build its scenery again on
    // every frame.
    const uint32_t made = boardWorld.made;
    board->Update(0.1f);
    EXPECT_EQ(boardWorld.made, made);
}

TEST_F(BackgroundBoard, ANegativeScaleDrawsAtItsSizeAndShiftsTheOtherWay) {
    Start();
    TQBackground* board = SpawnBoard(BoardModel("Board", 0x51000030, 0, "-4"), "Board");
    ASSERT_NE(board, nullptr);
    KyPoint3 points[TQBackground::kMaxFrets];
    StraightFrets(points);
    service->SetFretPositionsAll(points);
    board->Update(0.0f);
    // The shift keeps the sign of the scale: -(-4 / 2 - 5) = 7, so x is 3 + 7 = 10. The drawn size
    // takes the absolute value, 4.
    EXPECT_FLOAT_EQ(board->GetAnchor().x, 3.0f + 7.0f);
    EXPECT_FLOAT_EQ(board->GetQuad(TQBackground::kBackdrop)->GetScale(), 4.0f);
}

TEST_F(BackgroundBoard, WithoutTheSecondLineTextureTheLinesKeepTheirPlainLook) {
    // The lookup is answered without a path. That is enough for the scenery to be built; only the
    // line material and its extra data are left out.
    TQBackground* board = BuiltBoard("urn:lines2");
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->GetFretLines(), nullptr);
    EXPECT_FALSE(board->IsLineMaterialApplied());
    EXPECT_EQ(board->GetFretLines()->GetExtraData(KyFixedString("uvWrap")), nullptr);
    // Without the material the lines have no scroll step: a pulse moves nothing.
    board->Pulse();
    EXPECT_FLOAT_EQ(board->GetLineScrollOffset(), 0.0f);
}

// A pulse moves the lines' texture on by one repeat (a quarter here) and
// the next update hands it to the line material; past 1 it wraps by 1.
TEST_F(BackgroundBoard, APulseMovesTheLinesTextureOnByOneRepeatAndWrapsPastOne) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsLineMaterialApplied());
    // Fetched once and read after every pulse, so the update has to write into this same object
    // and not replace it.
    auto* delta = KyDynamicCast<KyFloatExtraData>(
        board->GetFretLines()->GetExtraData(KyFixedString("uvDelta")));
    ASSERT_NE(delta, nullptr);
    // The offset wraps only when it is past 1, so 1.0 itself stays; the next pulse makes 1.25,
    // which becomes 0.25.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f};
    for (float offset : expected) {
        board->Pulse();
        board->Update(0.0f);
        EXPECT_FLOAT_EQ(board->GetLineScrollOffset(), offset);
        EXPECT_FLOAT_EQ(delta->GetValue(), offset);
    }
}

// The fade moves by speed times the time step, so steps of 0 leave it where it is. The last step
// would reach 0.9 + 0.2 = 1.1; it is held at 1 and the speed drops to 0. The fade out runs past
// its end in the same way and stops at 0.
TEST_F(BackgroundBoard, AFadeInTakesOneSecondOfGameTimeAndHoldsWhileTheClockStands) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    service->FadeInAll();
    EXPECT_EQ(board->GetFadeAlpha(), 0.0f);
    board->Update(0.4f);
    EXPECT_FLOAT_EQ(board->GetFadeAlpha(), 0.4f);
    for (int i = 0; i < 5; ++i) board->Update(0.0f);  // paused
    EXPECT_FLOAT_EQ(board->GetFadeAlpha(), 0.4f);
    board->Update(0.5f);
    EXPECT_FLOAT_EQ(board->GetFadeAlpha(), 0.9f);
    EXPECT_EQ(board->GetFadeSpeed(), 1.0f);
    board->Update(0.2f);
    EXPECT_EQ(board->GetFadeAlpha(), 1.0f);
    EXPECT_EQ(board->GetFadeSpeed(), 0.0f);
    service->FadeOutAll();
    board->Update(1.5f);
    EXPECT_EQ(board->GetFadeAlpha(), 0.0f);
}

TEST_F(BackgroundBoard, TheLinesGrowAtTheCentreThenSpreadToTheirFrets) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    const std::vector<float> built = Positions(board->GetFretLines());
    // The first half of the fade grows the length, min(1, 2 * alpha), and the second half spreads
    // the lines, max(0, 2 * alpha - 1). At 0.25 the lines have half their length and lie on the
    // centre; at 0.75 they are full and halfway out.
    const struct {
        float alpha;
        float length;  // of a line, as a fraction of the full length
        float spread;  // of the lines about the centre
    } rows[] = {{0.0f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.75f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alpha);
        // Speed 0 pins the alpha, so the update reshapes the lines for exactly this row.
        board->SetFade(row.alpha, 0.0f);
        board->Update(0.0f);
        const std::vector<float> p = Positions(board->GetFretLines());
        for (uint32_t line : {0u, 20u}) {
            const float* nearSide = &p[3 * (4 * line)];
            const float* farSide = &p[3 * (4 * line + 1)];
            const float length = std::hypot(farSide[0] - nearSide[0], farSide[1] - nearSide[1]);
            EXPECT_NEAR(length, 8.0f * row.length, 1e-4f);
            // The line's place across, against the centre (y 11) of the frets;
            // its middle stays where a full line's middle is.
            const float fret = 1.0f + line;
            const float across = (nearSide[1] + p[3 * (4 * line + 3) + 1]) * 0.5f;
            EXPECT_NEAR(across, 11.0f + (fret - 11.0f) * row.spread, 1e-4f);
            EXPECT_NEAR((nearSide[0] + farSide[0]) * 0.5f, 3.0f - 4.0f, 1e-4f);
        }
    }
    // Compared bit for bit. The lines had no length at alpha 0, so the full shape cannot come from
    // the vertices of the frame before; each reshape has to start from kept values.
    EXPECT_EQ(Positions(board->GetFretLines()), built);
    // Reset collapses the lines at once and leaves them so.
    service->ResetAll();
    // A time step of half a second shows that no fade is running after the reset: the near and far
    // ends still coincide.
    board->Update(0.5f);
    const std::vector<float> collapsed = Positions(board->GetFretLines());
    EXPECT_FLOAT_EQ(collapsed[0], collapsed[3]);
    EXPECT_FLOAT_EQ(collapsed[1], collapsed[4]);
}

TEST_F(BackgroundBoard, TheSkyScrollsAHundredthASecondAndWrapsAtTwoAtAnyFrameRate) {
    for (const int frames : {1, 1000}) {
        SCOPED_TRACE(frames);
        TQBackground* board = BuiltBoard();
        ASSERT_NE(board, nullptr);
        for (int i = 0; i < frames; ++i) board->Update(250.0f / float(frames));
        EXPECT_NEAR(board->GetSkyScroll(), 0.5f, 1e-3f);
        const float s = board->GetSkyScroll();
        EXPECT_EQ(Positions(board->GetQuad(TQBackground::kSky), 0, true),
                  (std::vector<float>{s, 0, s + 2, 0, s + 2, 2, s, 2}));
        // A fresh fixture for the second frame rate. The recorded lookups and the cursor are not
        // reset, but both stand at the same count, so the next board's lookups are still answered
        // from the right place. The framework's own TearDown then closes the last SetUp.
        TearDown();
        SetUp();
    }
}

TEST_F(BackgroundBoard, ACloudAtNineTenthsWrapsToTwoTenthsAfterASecond) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    // Three steps at 0.3 a second give 0.9, still below the wrap. The fourth gives 1.2, which
    // wraps by 1 to 0.2; the cloud keeps the remainder and does not jump to 0.
    for (int i = 0; i < 3; ++i) board->Update(1.0f);
    EXPECT_NEAR(board->GetCloudOffset(0).x, 0.9f, 1e-4f);
    board->Update(1.0f);
    EXPECT_NEAR(board->GetCloudOffset(0).x, 0.2f, 1e-4f);
}

TEST_F(BackgroundBoard, HidingAffectsOnlyTheBackdrop) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    // Hiding culls the backdrop quad alone; the sky and the lines go on being drawn.
    service->SetVisibleAll(false);
    EXPECT_TRUE(board->GetQuad(TQBackground::kBackdrop)->GetAppCulled());
    EXPECT_FALSE(board->GetQuad(TQBackground::kSky)->GetAppCulled());
    EXPECT_FALSE(board->GetFretLines()->GetAppCulled());
    service->SetVisibleAll(true);
    EXPECT_FALSE(board->GetQuad(TQBackground::kBackdrop)->GetAppCulled());
}

TEST_F(BackgroundBoard, AReloadedBoardBuildsAgainOnceItsLookupsAnswer) {
    TQBackground* board = BuiltBoard();
    ASSERT_NE(board, nullptr);
    const uint32_t made = boardWorld.made;
    // A reload drops the six scene graphs and the located paths and asks for the seven textures
    // again, which makes 14 lookups in all. The fret positions survive, so the board can build
    // again without being given them a second time.
    board->Reload();
    EXPECT_EQ(boardWorld.removed, 6u);
    EXPECT_EQ(board->GetSceneGraphCount(), 0u);
    EXPECT_EQ(boardWorld.lookups.size(), 14u);
    EXPECT_TRUE(board->GetLocatedPath(TQBackground::kBackdropTexture).empty());
    board->Update(0.1f);
    EXPECT_FALSE(board->IsSceneryBuilt());
    // An answer on none of the seven categories changes nothing.
    tov::AssetLocatorResponse stray;
    // A newly made category matches none of the board's seven, so this response must be ignored.
    board->HandleAssetLocated(&stray, tov::AssetLocatorService::MakeResponseCategory());
    AnswerLookups();
    board->Update(0.1f);
    EXPECT_TRUE(board->IsSceneryBuilt());
    EXPECT_EQ(boardWorld.made, made + 6);
    EXPECT_EQ(board->GetFretCount(), 21u);
}

// The other tests call HandleAssetLocated themselves. This one sends the answers as messages, so
// it also covers the step from a delivered message to that handler.
TEST_F(BackgroundBoard, TheLocatorsAnswersReachTheBoardThroughTheMessageService) {
    Start();
    TQBackground* board = SpawnBoard(BoardModel("Board", 0x51000030), "Board", false);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(boardWorld.lookups.size(), 7u);
    // The locator answers with its result message; the board hears it only
    // through the handler record bound to that message's type.
    tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
    for (const BoardWorld::Lookup& lookup : boardWorld.lookups) {
        // The effect world's Subscribe does nothing here, so the board is subscribed by hand to
        // the reply category of each lookup before its answer is delivered.
        messages->Subscribe(board, &lookup.reply, 0, false);
        tov::SmartPointer<tov::AssetLocatorResponse> answer(
            new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
        tov::AssetLocation location;
        location.path = tov::utf8string(("C:/Data/" + lookup.asset.substr(4) + ".dds").c_str());
        answer->AddLocation(tov::utf8string("1"), location);
        messages->DeliverToSubscribers(answer, lookup.reply, false);
    }
    EXPECT_EQ(board->GetLocatedPath(TQBackground::kSkyTexture), "C:\\Data\\sky.dds");
    EXPECT_EQ(board->GetLocatedPath(TQBackground::kBackdropTexture).empty(), false);
    // The message service is local to this test and the board lives until TearDown, so each
    // subscription made above is taken back before the service goes.
    for (const BoardWorld::Lookup& lookup : boardWorld.lookups) messages->Unsubscribe(board, &lookup.reply, false);
}

}  // namespace

// The song game's camera director on the program's neighbours: the stage
// camera adapter over a camera component, the render frame's camera ids and
// the entity transforms.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/play/GameSession.h"
#include "game/play/tests/EntitySession.h"
#include "game/presentation/cameras/CameraWorld.h"

namespace {

using namespace cameratest;

// Spawns a camera entity and a game entity, files the camera under a name in the game entity's
// Cameras table, and drives TQSessionCameraWorld directly or through a TQGameCameraDirector.
// Outcomes are read from two places: the entities' own properties, and the camera ids left in
// `session`, which the tests also edit to stage a case. SetUp installs `entitySession` for the
// whole program, so TearDown has to take it out again.
class CameraWorldTest : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model(
            "StageCam", 5101,
            Mixin("TQCamera", TQCamera::kModelID) + Placement("1 2 3", "0 0 90") +
                BaseProperties("TQCamera", "0")));
        // This entity plays three parts: its Cameras table is where a camera is bound by name, its
        // Position and Direction receive the entity transform, and, having no camera component, it
        // is the entity in which no camera may be found.
        world.AddModel(gameworld::Model(
            "CameraGame", 5102,
            "<property id=\"" + Hex(cameraprops::kCameras) +
                "\" name=\"Cameras\" type=\"AssocEntityRef\"><trait value=\"Mutable\"/></property>" +
                gameworld::Property(cameraprops::kBoundCamera, "Bound", "EntityRef", "0") +
                Own(kTQPositionProperty, "Position", "Point3", "0 0 0") +
                Own(kTQDirectionProperty, "Direction", "Point3", "0 0 0")));
        camera = Spawn("StageCam");
        gameEntity = Spawn("CameraGame");
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(gameEntity, nullptr);
        Camera<TQCamera>(camera);
        entitySession.entities = world.entities.Get();
        SetGameSession(&entitySession);
        const tun::EntityID id = camera->GetID();
        // The key must match the name the binding tests pass to BindCamera. The value goes in by
        // address, hence the local copy of the id.
        gameEntity->SetPropertyValueByKey(cameraprops::kCameras, "BotCamera", &id,
                                          tun::kEntityRefDataType);
    }
    // The installed session is a member of this fixture, so the pointer must be cleared before the
    // fixture is destroyed or it would dangle.
    void TearDown() override { SetGameSession(nullptr); }

    // A game that always frames.
    class Game : public ITQCameraGame {
    public:
        const TQSongData* GetChart() override { return nullptr; }
        bool IsHighwayShown() override { return false; }
        int32_t GetHudMode() override { return 0; }
        bool IsTuningOver() override { return true; }
        float GetSongTime() override { return 0.0f; }
        float GetNoteWindowStart() override { return 0.0f; }
        float GetLookAheadTime() override { return 0.0f; }
        float GetSpeed() override { return 1.0f; }
        float GetExplicitEndTime() override { return -1.0f; }
        int32_t GetIterationLevel(int32_t) override { return 0; }
        int32_t GetCurrentAnchorFret() override { return -1; }
        tov::Point3 GetHighwayFretPosition(int32_t) override { return tov::Point3(); }
        uint16_t GetPlayerNumber() override { return player; }
        // Left writable so that one Game serves both halves of the binding test, first as player 1
        // and then as player 2.
        uint16_t player = 1;
    };

    EntitySession entitySession;
    tun::EntityPtr camera;
    tun::EntityPtr gameEntity;
};

TEST_F(CameraWorldTest, TheCameraOfAnEntityIsItsComponentReadThroughItsPlacement) {
    TQSessionCameraWorld cameras(service.Get());
    ITQStageCamera* found = cameras.FindCamera(camera->GetID());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(cameras.FindCamera(camera->GetID()), found) << "one adapter while the camera stays";
    ExpectNear(found->GetPosition(), tov::Point3{1.0f, 2.0f, 3.0f});
    // The model was given the direction 0 0 90, so the expected matrix comes from that same
    // vector. Change one and the other must follow.
    const tov::Matrix3 expected = TQDirectionToRotation(tov::Point3{0.0f, 0.0f, 90.0f});
    const tov::Matrix3 rotation = found->GetRotation();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(testing::Message() << row << "," << column);
            EXPECT_NEAR(rotation.m[row][column], expected.m[row][column], 1e-5f);
        }
    }
    // With this plain camera the focus is the same point as the position.
    ExpectNear(found->GetFocus(), tov::Point3{1.0f, 2.0f, 3.0f});
    // The placement is read again each time.
    Write(camera, kTQPositionProperty, tov::Point3{4.0f, 5.0f, 6.0f});
    ExpectNear(found->GetPosition(), tov::Point3{4.0f, 5.0f, 6.0f});

    // Three ways to find nothing: an entity that exists without a camera, the id 0, and a world
    // built without a service. Each must answer null.
    EXPECT_EQ(cameras.FindCamera(gameEntity->GetID()), nullptr) << "no camera component";
    EXPECT_EQ(cameras.FindCamera(0), nullptr);
    EXPECT_EQ(TQSessionCameraWorld(nullptr).FindCamera(camera->GetID()), nullptr);
    EXPECT_FALSE(cameras.HasFramer()) << "the bot frames the notes itself";
}

TEST_F(CameraWorldTest, BindingTheBotMakesItTheFramesMainCameraOrThePlayersHalf) {
    Game game;
    TQSessionCameraWorld cameras(service.Get());
    {
        // The block ends this director before the split one is made over the same game and
        // cameras.
        TQGameCameraDirector director(&game, &cameras);
        ASSERT_TRUE(director.BindCamera(gameEntity.Get(), "BotCamera", 1));
        EXPECT_EQ(session.mainCamera, camera->GetID());
        EXPECT_EQ(session.player2Camera, 0u);
        // The director's slot is the camera's player number, which the
        // camera keeps as UInt16.
        EXPECT_EQ(Camera<TQCamera>(camera)->GetPlayer(), 1);
    }
    // Zeroed by hand because the first half left the camera's id here. Without this the last check
    // on mainCamera could not tell a leftover id from a new write.
    session.mainCamera = 0;
    game.player = 2;
    TQGameCameraDirector split(&game, &cameras);
    // Split screen is switched on before the binding, since the binding is what writes the frame's
    // ids: now player2Camera instead of mainCamera.
    split.SetSplitScreen(true);
    ASSERT_TRUE(split.BindCamera(gameEntity.Get(), "BotCamera", 2));
    EXPECT_EQ(session.player2Camera, camera->GetID());
    EXPECT_EQ(session.mainCamera, 0u);
    EXPECT_EQ(Camera<TQCamera>(camera)->GetPlayer(), 2);
}

TEST_F(CameraWorldTest, ACameraTheWorldDidNotGiveAndAMissingSessionChangeNoFrameId) {
    TQSessionCameraWorld cameras(service.Get());
    // Implements the interface but did not come from FindCamera, so the world has no entity id to
    // put in the frame for it.
    class Foreign : public ITQStageCamera {
    public:
        tov::Point3 GetPosition() override { return tov::Point3(); }
        tov::Matrix3 GetRotation() override { return tov::Matrix3(); }
        tov::Point3 GetFocus() override { return tov::Point3(); }
    } foreign;
    cameras.SetMainCamera(&foreign);
    cameras.RegisterSplitCamera(&foreign, 1);
    cameras.SetMainCamera(nullptr);
    EXPECT_EQ(session.mainCamera, 0u);
    EXPECT_EQ(session.player1Camera, 0u);
    // Now the camera is a known one and the session is what is absent. The session is put back
    // straight after the call, so that whatever runs after this test has one again.
    TQSetCameraSession(nullptr);
    cameras.SetMainCamera(cameras.FindCamera(camera->GetID()));
    TQSetCameraSession(&session);
    EXPECT_EQ(session.mainCamera, 0u);
}

// The director's look-ahead falls back on the session entity's: the world
// reads that entity's float, and answers none without the entity or the
// property.
TEST_F(CameraWorldTest, SessionFloatsAreTheSessionEntitysOwn) {
    constexpr uint32_t kLookAhead = 0x0B0349D3;
    world.AddModel(gameworld::Model("SessionMain", 5103, Own(kLookAhead, "LookAhead", "Float32", "12.5")));
    world.AddModel(gameworld::Model("SessionBare", 5104, ""));
    TQSessionCameraWorld cameras(service.Get());
    // The -1 is a marker: a read that fails must return false and also leave the caller's value as
    // it was.
    float value = -1.0f;
    EXPECT_FALSE(cameras.ReadSessionFloat(kLookAhead, value)) << "no session entity";
    EXPECT_EQ(value, -1.0f);
    tun::EntityPtr bare = Spawn("SessionBare");
    session.sessionEntity = bare.Get();
    EXPECT_FALSE(cameras.ReadSessionFloat(kLookAhead, value)) << "no such property";
    EXPECT_EQ(value, -1.0f);
    tun::EntityPtr main = Spawn("SessionMain");
    session.sessionEntity = main.Get();
    ASSERT_TRUE(cameras.ReadSessionFloat(kLookAhead, value));
    EXPECT_FLOAT_EQ(value, 12.5f);
    // The session holds a plain pointer, while `bare` and `main` own the entities only until the
    // test ends, so the pointer is cleared first.
    session.sessionEntity = nullptr;
}

TEST_F(CameraWorldTest, EntitiesThatFollowTheCameraArePlacedOnBothSides) {
    TQSessionCameraWorld cameras(service.Get());
    tov::Matrix3 rotation = TQDirectionToRotation(tov::Point3{0.0f, 0.0f, 45.0f});
    // The rotation goes in as a matrix and must come back as the direction 0 0 45 it was made
    // from. The second call, without an entity, must do nothing.
    cameras.SetEntityTransform(gameEntity.Get(), rotation, tov::Point3{7.0f, 8.0f, 9.0f});
    cameras.SetEntityTransform(nullptr, rotation, tov::Point3{});
    ExpectNear(Read(gameEntity, kTQPositionProperty), tov::Point3{7.0f, 8.0f, 9.0f});
    ExpectNear(Read(gameEntity, kTQDirectionProperty), tov::Point3{0.0f, 0.0f, 45.0f});
}

}  // namespace

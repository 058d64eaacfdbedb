// The debug camera's view modes.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraDebug.h"

namespace {

using namespace cameratest;

// Each test starts with the debug camera spawned but inactive, and with a game entity whose
// PlayerViews flag is false. The tests then activate it and read the effects from the session.
class CameraDebugTest : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("DebugCam", 5201,
                                        Mixin("TQCameraDebug", TQCameraDebug::kModelID) + Placement() +
                                            BaseProperties("TQCameraDebug")));
        world.AddModel(gameworld::Model(
            "Game", 5202, Own(TQCameraDebug::kPlayerViewsProperty, "PlayerViews", "Boolean", "false")));
        // Both models must be added before the spawns, and the game is put into the session before
        // the debug camera exists.
        game = Spawn("Game");
        session.game = game;
        entity = Spawn("DebugCam");
        debug = Camera<TQCameraDebug>(entity);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer unchecked.
        ASSERT_NE(debug, nullptr);
    }
    tun::EntityPtr game;
    tun::EntityPtr entity;
    TQCameraDebug* debug = nullptr;
};

TEST_F(CameraDebugTest, BindingFilmsTheSceneAndTicksWithTheGame) {
    SetActive(entity, true);
    EXPECT_EQ(session.mainCamera, entity->GetID());
    EXPECT_EQ(session.listed, std::vector<tun::EntityID>{entity->GetID()});
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0u);
    EXPECT_TRUE(session.listed.empty());
}

TEST_F(CameraDebugTest, ToggleTwiceIsTheSceneViewAgain) {
    SetActive(entity, true);
    EXPECT_TRUE(debug->InvokeBehavior(TQCameraDebug::kToggleDebugView, nullptr));
    EXPECT_EQ(debug->GetViewMode(), TQCameraDebug::kBackgroundView);
    EXPECT_EQ(session.background, entity->GetID());
    EXPECT_EQ(session.mainCamera, 0u);
    EXPECT_TRUE(debug->InvokeBehavior(TQCameraDebug::kToggleDebugView, nullptr));
    EXPECT_EQ(debug->GetViewMode(), TQCameraDebug::kSceneView);
    EXPECT_EQ(session.mainCamera, entity->GetID());
    // An ID that is no behaviour of this camera returns false, which shows that the true results
    // above mean the toggle was recognised.
    EXPECT_FALSE(debug->InvokeBehavior(0x12345678, nullptr));
}

TEST_F(CameraDebugTest, PlayerViewsTakeThePlayerOneCameraWhichTheBackgroundViewKeeps) {
    const bool playerViews = true;
    game->SetPropertyValue(TQCameraDebug::kPlayerViewsProperty, &playerViews, tun::BooleanType::kDataType);
    SetActive(entity, true);
    EXPECT_EQ(session.player1Camera, entity->GetID());
    // With player views on, the camera takes the player one slot instead of the main one, not
    // both.
    EXPECT_EQ(session.mainCamera, 0u);
    debug->InvokeBehavior(TQCameraDebug::kToggleDebugView, nullptr);
    EXPECT_EQ(session.player1Camera, entity->GetID());
    EXPECT_EQ(session.background, entity->GetID());
}

TEST_F(CameraDebugTest, DeactivatingClearsTheMainCameraOnlyWhileItIsTheDebugCamera) {
    SetActive(entity, true);
    // Any ID other than the entity's own will do here. It stands for another camera that took over
    // the slot in the meantime.
    session.mainCamera = 0xBEEF;
    SetActive(entity, false);
    EXPECT_EQ(session.mainCamera, 0xBEEFu);
}

}  // namespace

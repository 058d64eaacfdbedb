// The debug-camera built-ins reach the game camera service through the
// program's presentation: a script switches player 1 to a spawned debug
// camera, reads the camera that films and hands the game's choice back.
#include <gtest/gtest.h>

#include "Application/Win32/script/ProgramPresentation.h"
#include "Application/Win32/tests/ScriptTestSupport.h"
#include "game/presentation/tests/cameras/CameraTestWorld.h"

namespace {

using namespace cameratest;
using namespace scripttest;

class ProgramCameraWorld : public FakeWorld {
public:
    explicit ProgramCameraWorld(TQCameraService* cameras) {
        auto* presentation = new TQProgramPresentation();
        presentation->SetCameraService(cameras);
        m_presentation.reset(presentation);
    }
};

const TQBuiltinSpec& Row(const char* name) {
    return FindRow(TQPresentationBuiltins(), name);
}

class ProgramCameraBuiltinsTest : public World {
protected:
    void SetUp() override {
        const std::string placement = Placement() + BaseProperties("TQCamera");
        world.AddModel(gameworld::Model("StageCam", 5301, Mixin("TQCamera", TQCamera::kModelID) + placement));
        world.AddModel(gameworld::Model("FreeCam", 5302, Mixin("TQCamera", TQCamera::kModelID) + placement));
        stage = Spawn("StageCam");
        ASSERT_NE(stage, nullptr);
        Camera<TQCamera>(stage);
        session.spawn = [this](const char* model) {
            tun::EntityPtr entity = Spawn(model);
            if (entity != nullptr) Camera<TQCamera>(entity);
            return entity;
        };
    }
    int64_t ActiveEntity(ProgramCameraWorld& script, int64_t slot) {
        return CallBody(script, Row("CameraService_GetActiveCameraEntity"), {Integer(slot)}).result.integer;
    }
    bool Flag(ProgramCameraWorld& script, const char* name, int64_t slot) {
        return CallBody(script, Row(name), {Integer(slot)}).result.boolean;
    }
    tun::EntityPtr stage;
};

TEST_F(ProgramCameraBuiltinsTest, AScriptFliesTheDebugCameraAndHandsTheGamesCameraBack) {
    ProgramCameraWorld script(service.Get());
    ASSERT_TRUE(service->ActivateCamera(1, stage->GetID()));
    const auto stageId = static_cast<int64_t>(stage->GetID());
    EXPECT_EQ(ActiveEntity(script, 1), stageId);

    // Not enabled yet: the activation is refused and nothing is spawned.
    CallBody(script, Row("CameraService_SetDebugCameraModelName"), {Integer(1), Text("FreeCam")});
    EXPECT_EQ(service->GetPlayer(1)->debugCameraModelName, tov::utf8string("FreeCam"));
    EXPECT_FALSE(Flag(script, "CameraService_ActivateDebugCamera", 1));
    EXPECT_TRUE(session.spawned.empty());

    CallBody(script, Row("CameraService_EnableDebugCamera"), {Integer(1)});
    EXPECT_TRUE(service->GetPlayer(1)->debugCameraEnabled);
    EXPECT_TRUE(Flag(script, "CameraService_ActivateDebugCamera", 1));
    EXPECT_TRUE(Flag(script, "CameraService_IsDebugCameraActive", 1));
    EXPECT_EQ(session.spawned, std::vector<std::string>{"FreeCam"});
    const int64_t debug = ActiveEntity(script, 1);
    EXPECT_NE(debug, 0);
    EXPECT_NE(debug, stageId);
    EXPECT_EQ(static_cast<tun::EntityID>(debug), service->GetPlayer(1)->debugCameraId);
    // Other players keep their own records.
    EXPECT_FALSE(Flag(script, "CameraService_IsDebugCameraActive", 2));
    EXPECT_EQ(ActiveEntity(script, 2), 0);

    // The game's choice while the debug camera films waits for the hand-back.
    EXPECT_TRUE(service->ActivateCamera(1, stage->GetID()));
    EXPECT_EQ(ActiveEntity(script, 1), debug);
    EXPECT_TRUE(Flag(script, "CameraService_DeactivateDebugCamera", 1));
    EXPECT_FALSE(Flag(script, "CameraService_IsDebugCameraActive", 1));
    EXPECT_EQ(ActiveEntity(script, 1), stageId);

    // Disabling refuses later activations; the spawned camera is kept.
    CallBody(script, Row("CameraService_DisableDebugCamera"), {Integer(1)});
    EXPECT_FALSE(service->GetPlayer(1)->debugCameraEnabled);
    EXPECT_FALSE(Flag(script, "CameraService_ActivateDebugCamera", 1));
    EXPECT_EQ(service->GetPlayer(1)->debugCameraId, static_cast<tun::EntityID>(debug));
}

TEST_F(ProgramCameraBuiltinsTest, SlotsOutsideOneToThreeReachNoRecord) {
    ProgramCameraWorld script(service.Get());
    for (const int64_t slot : {int64_t{0}, int64_t{4}, int64_t{-65535}, int64_t{65537}}) {
        SCOPED_TRACE(slot);
        CallBody(script, Row("CameraService_SetDebugCameraModelName"), {Integer(slot), Text("FreeCam")});
        CallBody(script, Row("CameraService_EnableDebugCamera"), {Integer(slot)});
        EXPECT_FALSE(Flag(script, "CameraService_ActivateDebugCamera", slot));
        EXPECT_EQ(ActiveEntity(script, slot), 0);
    }
    for (uint16_t player = 1; player <= 3; ++player) {
        EXPECT_TRUE(service->GetPlayer(player)->debugCameraModelName.empty());
        EXPECT_FALSE(service->GetPlayer(player)->debugCameraEnabled);
    }
    EXPECT_TRUE(session.spawned.empty());
}

TEST_F(ProgramCameraBuiltinsTest, TheCameraBackgroundGoesToTheSessionsFrame) {
    ProgramCameraWorld script(service.Get());
    CallBody(script, Row("TQMusicService_SetCameraBackground"), {Integer(static_cast<int64_t>(stage->GetID()))});
    EXPECT_EQ(session.background, stage->GetID());
}

}  // namespace

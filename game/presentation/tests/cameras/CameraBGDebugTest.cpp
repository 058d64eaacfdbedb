// The background camera's debug hold: offered only while player 1's debug
// camera flies, then chosen over the other behaviours of its mode when
// exclusive; it never moves the camera.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGDebug.h"
#include "game/presentation/cameras/CameraBackground.h"

namespace {

using namespace cameratest;
using Background = TQCameraBackground;
using Hold = TQCameraBGBehavior_Debug;

// A behaviour model of the component: its common properties and behaviours.
std::string BehaviourModel(const char* source, uint32_t modelId, const char* exclusive) {
    // Just the exclusive flag varies between the models built here, so a difference in which one
    // is chosen comes from that flag.
    return BGBehaviourModel(source, modelId, "1 2 3", "Ambient", "false", exclusive);
}

// One background camera entity is set up, and each test adds holds as separate entities that
// register with it. Control then runs through the camera: tests send it start and update
// behaviours and look at which hold it activated, while the camera service decides whether the
// debug camera is flying.
class CameraBGDebugTest : public World {
protected:
    void SetUp() override {
        const char* source = "TQCameraBackground";
        // The model declares the register and unregister behaviours because the holds are other
        // entities and reach the camera through them.
        world.AddModel(gameworld::Model(
            "BackgroundCamera", 5501,
            Mixin(source, Background::kModelID) + Placement("0 -300 120", "0 0 0") +
                Of(source, Background::kBindOnSetup, "BindOnSetup", "Boolean", "true") +
                Of(source, Background::kUseAsCameraBackground, "UseAsCameraBackground", "Boolean", "true") +
                BuiltinBehavior(source, "RegisterBehavior", Background::kRegisterBehavior) +
                BuiltinBehavior(source, "UnregisterBehavior", Background::kUnregisterBehavior)));
        world.AddModel(
            gameworld::Model("Hold", 5502, BehaviourModel("TQCameraBGBehavior_Debug", Hold::kModelID, "false")));
        world.AddModel(gameworld::Model("ExclusiveHold", 5503,
                                        BehaviourModel("TQCameraBGBehavior_Debug", Hold::kModelID, "true")));
        world.AddModel(gameworld::Model(
            "DebugCam", 5504, Mixin("TQCamera", TQCamera::kModelID) + Placement() + BaseProperties("TQCamera")));
        // Entities spawned through the session get their TQCamera set up before they are handed
        // on. A failed spawn is passed back as null, without that setup.
        session.spawn = [this](const char* model) {
            tun::EntityPtr spawned = Spawn(model);
            if (spawned != nullptr) Camera<TQCamera>(spawned);
            return spawned;
        };
        entity = Spawn("BackgroundCamera");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Background::kClassID);
        camera = tov::QueryInterfaceAs<Background>(found.Get());
        ASSERT_NE(camera, nullptr);
        // The service is handed over before the lifecycle call, and the background camera's own
        // entity then serves as the current flow.
        camera->SetCameraService(service.Get());
        camera->OnLifecycleEnd(3);
        session.flow = entity.Get();
    }
    // A hold registered with the background camera.
    Hold* AddHold(tun::EntityPtr& holder, tun::EntityID background, const char* model = "Hold") {
        // The caller's pointer keeps the entity while the test uses the raw Hold returned. Null
        // means the spawn or the lookup failed, so callers assert on the result.
        holder = Spawn(model);
        if (holder == nullptr) return nullptr;
        tov::SmartPointer<tun::IBuiltinModel> found = holder->FindBuiltinModel(Hold::kClassID);
        Hold* hold = tov::QueryInterfaceAs<Hold>(found.Get());
        if (hold == nullptr) return nullptr;
        hold->SetCameraService(service.Get());
        // The background's ID must be in place before HandleEntitySetFinished, the step at which
        // the hold registers with that camera.
        hold->m_cameraBackground = background;
        hold->HandleEntitySetFinished();
        return hold;
    }
    // Player 1 films through a stage camera, then flies the debug camera.
    void FlyDebugCamera() {
        stage = session.spawn("DebugCam");
        ASSERT_NE(stage, nullptr);
        // Player 1 needs an active camera first; then the debug camera's model is named, the debug
        // camera enabled, and last activated. Stage and debug camera share one model but are
        // separate entities.
        ASSERT_TRUE(service->ActivateCamera(1, stage->GetID()));
        service->SetDebugCameraModelName(1, "DebugCam");
        service->EnableDebugCamera(1);
        ASSERT_TRUE(service->ActivateDebugCamera(1));
    }
    void Send(tun::BehaviorID id) { EXPECT_TRUE(camera->InvokeBehavior(id, nullptr)); }

    tun::EntityPtr entity;
    // Kept in the fixture so that the stage camera outlives FlyDebugCamera.
    tun::EntityPtr stage;
    Background* camera = nullptr;
};

TEST_F(CameraBGDebugTest, WithoutTheDebugCameraItIsNeverChosenEvenWhenExclusive) {
    tun::EntityPtr holder;
    Hold* hold = AddHold(holder, entity->GetID());
    ASSERT_NE(hold, nullptr);
    hold->m_exclusive = true;
    // Ready and available are separate answers: the hold has found its background camera, but with
    // no debug camera flying it is not on offer, and exclusivity does not override that.
    EXPECT_TRUE(hold->IsReady());
    EXPECT_FALSE(hold->IsAvailable());
    // Start, then the ambient mode, then an update, after which a chosen behaviour would show as
    // active.
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    EXPECT_FALSE(camera->IsBehaviorActive());
    EXPECT_FALSE(hold->IsRunning());
}

TEST_F(CameraBGDebugTest, WhileTheDebugCameraFliesTheExclusiveOneHoldsTheBackdropStill) {
    tun::EntityPtr others[3];
    // Three ordinary holds compete in the same mode and are just as available, so picking the
    // fourth shows that the exclusive flag decided, not a lack of alternatives.
    for (tun::EntityPtr& other : others) ASSERT_NE(AddHold(other, entity->GetID()), nullptr);
    tun::EntityPtr holder;
    Hold* hold = AddHold(holder, entity->GetID(), "ExclusiveHold");
    ASSERT_NE(hold, nullptr);
    ASSERT_TRUE(hold->m_exclusive);
    FlyDebugCamera();
    EXPECT_TRUE(hold->IsAvailable());
    // Only for the flows it names.
    hold->m_availableFor["0"] = "Elsewhere";
    EXPECT_FALSE(hold->IsAvailable());
    hold->m_availableFor.clear();
    // Read before the start, so that a turn made on activation would show up as well as one made
    // by the ten later updates.
    const tov::Point3 before = Read(entity, kTQDirectionProperty);
    Send(Background::kStart);
    Send(Background::kStartAmbient);
    Send(Background::kUpdate);
    ASSERT_TRUE(camera->IsBehaviorActive());
    EXPECT_EQ(camera->GetActiveBehavior(), holder->GetID());
    EXPECT_TRUE(hold->IsRunning());
    for (int i = 0; i < 10; ++i) Send(Background::kUpdate);
    ExpectNear(Read(entity, kTQDirectionProperty), before);
    // The debug camera off: no longer offered.
    service->DisableDebugCamera(1);
    ASSERT_FALSE(service->IsDebugCameraActive(1));
    EXPECT_FALSE(hold->IsAvailable());
}

TEST_F(CameraBGDebugTest, ABackgroundThatIsNoEntityLeavesItUnableToStart) {
    tun::EntityPtr holder;
    // The ID matches no entity, so the hold exists but is not ready, and Activate leaves it
    // stopped without failing.
    Hold* hold = AddHold(holder, 0xDEAD);
    ASSERT_NE(hold, nullptr);
    EXPECT_FALSE(hold->IsReady());
    hold->Activate();
    EXPECT_FALSE(hold->IsRunning());
}

}  // namespace

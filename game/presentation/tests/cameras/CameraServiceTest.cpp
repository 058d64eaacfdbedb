// The camera service's records and debug override, and the stage camera's
// easing home and look-at.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraTestWorld.h"

namespace {

using namespace cameratest;

// One rate string serves position, rotation and field of view alike. A blend grows by rate times
// frame time, so the default "2" adds 0.1 in a frame of 0.05 s, and "0" gives a camera whose
// blends never grow.
std::string StageCameraModel(const char* name, uint32_t id, const char* rate = "2") {
    return gameworld::Model(
        name, id,
        Mixin("TQCamera", TQCamera::kModelID) + Placement() + BaseProperties("TQCamera") +
            Of("TQCamera", TQCamera::kPositionRateProperty, "PositionRate", "Float32", rate) +
            Of("TQCamera", TQCamera::kRotationRateProperty, "RotationRate", "Float32", rate) +
            Of("TQCamera", TQCamera::kFieldOfViewRateProperty, "FieldOfViewRate", "Float32", rate));
}

class CameraServiceTest : public World {
protected:
    void SetUp() override {
        world.AddModel(StageCameraModel("StageCam", 5001));
        world.AddModel(StageCameraModel("DebugCam", 5002));
        // This model has no camera component. Its one behaviour is Update, so the names in Heard()
        // show when the service reached it.
        world.AddModel(gameworld::Model(
            "Backdrop", 5003,
            "<behavior id=\"" + Hex(TQCameraService::kUpdateBehavior) +
                "\" name=\"Update\" type=\"C\" source=\"GameTest\"><trait value=\"Immediate\"/></behavior>"));
        // The source and name must match the behaviour's text in the Backdrop model, or Update
        // would not lead to Record.
        tun::RegisterNativeBehavior("GameTest", "Update", &gameworld::Record);
        first = Spawn("StageCam");
        second = Spawn("StageCam");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Called for its side effect: Camera hands the service to the component. The returned
        // pointer is not needed here.
        Camera<TQCamera>(first);
        Camera<TQCamera>(second);
        // The service gets its debug camera through this hook. The new entity needs the service
        // set on its component just as first and second do, and a null entity is passed on so that
        // the session answers 0.
        session.spawn = [this](const char* model) {
            tun::EntityPtr entity = Spawn(model);
            if (entity != nullptr) Camera<TQCamera>(entity);
            return entity;
        };
    }
    tun::EntityPtr first;
    tun::EntityPtr second;
};

TEST_F(CameraServiceTest, WritingTheActivePropertySwitchesThePlayersCamera) {
    // The switch starts from a property write, not from a service call. The models keep the
    // default Player of 1, which is why the record of player 1 changes.
    SetActive(first, true);
    EXPECT_EQ(service->GetActiveCameraEntity(1), first->GetID());
    EXPECT_EQ(session.viewCamera, first->GetID());
    EXPECT_TRUE(Camera<TQCamera>(first)->IsBound());
    SetActive(second, true);
    EXPECT_EQ(service->GetActiveCameraEntity(1), second->GetID());
    EXPECT_FALSE(Camera<TQCamera>(first)->IsBound());
    // The test never writes false to the first camera; losing its place to the second one cleared
    // its Active property.
    EXPECT_FALSE(Active(first));
    // The same value again calls nothing.
    const int binds = session.bindRequests;
    // The session counts a bind request before it looks at the target, so an unchanged count
    // proves that none was made, not merely that none succeeded.
    SetActive(second, true);
    EXPECT_EQ(session.bindRequests, binds);
}

TEST_F(CameraServiceTest, TheActiveCameraAgainChangesNothing) {
    ASSERT_TRUE(service->ActivateCamera(1, first->GetID()));
    const int binds = session.bindRequests;
    // Asking for the camera that is already active succeeds, but it must not release or bind it
    // again.
    EXPECT_TRUE(service->ActivateCamera(1, first->GetID()));
    EXPECT_EQ(session.bindRequests, binds);
    EXPECT_TRUE(Camera<TQCamera>(first)->IsBound());
}

TEST_F(CameraServiceTest, TheNullIdLeavesThePlayerWithoutACamera) {
    ASSERT_TRUE(service->ActivateCamera(1, first->GetID()));
    // Id 0 is a valid request meaning no camera, so it answers true and releases the old one. An
    // id that names no entity is refused instead, as the next test shows with 0xDEAD.
    EXPECT_TRUE(service->ActivateCamera(1, 0));
    EXPECT_EQ(service->GetActiveCameraEntity(1), 0u);
    EXPECT_FALSE(Camera<TQCamera>(first)->IsBound());
}

TEST_F(CameraServiceTest, PlayersOutsideOneToThreeAndUnknownCamerasChangeNothing) {
    // 0 and 4 are the values just outside the accepted range. Every call must refuse them and
    // leave no record to read back.
    for (const uint16_t player : {uint16_t{0}, uint16_t{4}}) {
        SCOPED_TRACE(player);
        EXPECT_FALSE(service->ActivateCamera(player, first->GetID()));
        EXPECT_FALSE(service->DeactivateCamera(player, first->GetID()));
        EXPECT_FALSE(service->CommitPendingCamera(player));
        EXPECT_EQ(service->GetActiveCameraEntity(player), 0u);
    }
    // Player 2 gets a working camera first, so the refused id can be seen to leave it in place.
    // The player argument decides whose record changes, though this camera's own Player property
    // is 1.
    ASSERT_TRUE(service->ActivateCamera(2, first->GetID()));
    EXPECT_FALSE(service->ActivateCamera(2, 0xDEAD));
    EXPECT_EQ(service->GetActiveCameraEntity(2), first->GetID());
    // Another camera than the active one: true, nothing changes.
    EXPECT_TRUE(service->DeactivateCamera(2, second->GetID()));
    EXPECT_EQ(service->GetActiveCameraEntity(2), first->GetID());
}

TEST_F(CameraServiceTest, TheDebugCameraHoldsTheGamesChoiceUntilItIsDisabled) {
    service->SetDebugCameraModelName(1, "DebugCam");
    service->EnableDebugCamera(1);
    EXPECT_TRUE(session.spawned.empty());  // enabling alone spawns nothing
    // Written before the debug camera takes over, because the takeover reads the game camera's
    // position. The values differ on each axis, so a swapped or dropped coordinate would show.
    Write(first, kTQPositionProperty, {5.0f, 6.0f, 7.0f});
    ASSERT_TRUE(service->ActivateCamera(1, first->GetID()));
    ASSERT_TRUE(service->ActivateDebugCamera(1));
    // The spawn hook creates the entity during activation, so its id is known only from the
    // service's record.
    const tun::EntityID debug = service->GetActiveCameraEntity(1);
    ASSERT_NE(debug, first->GetID());
    EXPECT_TRUE(service->IsDebugCameraActive(1));
    // Free flight starts where the game camera was.
    ExpectNear(Read(world.entities->LookupEntity(debug), kTQPositionProperty), {5.0f, 6.0f, 7.0f});

    // The answer is true although the active camera stays the same: while the debug camera films,
    // a request by the game is stored as the pending id.
    EXPECT_TRUE(service->ActivateCamera(1, second->GetID()));
    EXPECT_EQ(service->GetActiveCameraEntity(1), debug);
    EXPECT_EQ(service->GetPlayer(1)->pendingCameraId, second->GetID());
    // Disabling also commits the pending camera. The second one becomes active, its property turns
    // true and it is bound, with no further call by the game.
    service->DisableDebugCamera(1);
    EXPECT_FALSE(service->IsDebugCameraActive(1));
    EXPECT_EQ(service->GetActiveCameraEntity(1), second->GetID());
    EXPECT_TRUE(Active(second));
    EXPECT_TRUE(Camera<TQCamera>(second)->IsBound());
}

TEST_F(CameraServiceTest, CommittingWithoutAPendingCameraKeepsTheDebugCamera) {
    service->SetDebugCameraModelName(1, "DebugCam");
    service->EnableDebugCamera(1);
    // No game camera was active before this, so there is no pending id. The commit below then has
    // nothing to hand over to and still reports success.
    ASSERT_TRUE(service->ActivateDebugCamera(1));
    EXPECT_TRUE(service->CommitPendingCamera(1));
    EXPECT_TRUE(service->IsDebugCameraActive(1));
    // Spawned once, reused.
    EXPECT_FALSE(service->ActivateDebugCamera(1));
    EXPECT_EQ(session.spawned.size(), 1u);
}

TEST_F(CameraServiceTest, AGonePendingCameraLeavesThePlayerWithoutACamera) {
    service->SetDebugCameraModelName(1, "DebugCam");
    service->EnableDebugCamera(1);
    ASSERT_TRUE(service->ActivateDebugCamera(1));
    const tun::EntityID debug = service->GetActiveCameraEntity(1);
    // With the debug camera active, the id is stored without a check that its entity exists, hence
    // true. The same id is refused outright when no debug camera is active.
    EXPECT_TRUE(service->ActivateCamera(1, 0xDEAD));
    // Only the commit looks the entity up. It fails, and the player ends with neither the debug
    // camera nor the game's choice.
    EXPECT_FALSE(service->CommitPendingCamera(1));
    EXPECT_FALSE(service->IsDebugCameraActive(1));
    // Reported off means off: the debug camera does not keep filming.
    EXPECT_EQ(service->GetActiveCameraEntity(1), 0u);
    EXPECT_EQ(service->GetPlayer(1)->activeCamera, nullptr);
    // The debug entity is still in the manager after losing its role, so its component can be
    // asked directly whether it let go of the view.
    tov::SmartPointer<tun::IBuiltinModel> component =
        world.entities->LookupEntity(debug)->FindBuiltinModel(ITQCameraImpl::kClassID);
    EXPECT_FALSE(tov::QueryInterfaceAs<ITQCameraImpl>(component.Get())->IsBound());
}

TEST_F(CameraServiceTest, AnActivationWithoutATargetIsBoundByALaterTick) {
    // Without a target, BindViewCamera answers null. Activation then returns false but keeps the
    // camera in the record, so false does not mean that the request was dropped.
    session.hasTarget = false;
    EXPECT_FALSE(service->ActivateCamera(1, first->GetID()));
    EXPECT_EQ(service->GetActiveCameraEntity(1), first->GetID());
    EXPECT_FALSE(Camera<TQCamera>(first)->IsBound());
    // A tick that still finds no target must leave the camera waiting, so that the tick after the
    // target appears can bind it.
    service->OnTick();
    EXPECT_FALSE(Camera<TQCamera>(first)->IsBound());
    session.hasTarget = true;
    service->OnTick();
    EXPECT_TRUE(Camera<TQCamera>(first)->IsBound());
    EXPECT_EQ(session.viewCamera, first->GetID());
}

TEST_F(CameraServiceTest, ADebugCameraNotYetBoundHasTakenOverAndTheGamesChoiceWaits) {
    ASSERT_TRUE(service->ActivateCamera(1, first->GetID()));
    service->SetDebugCameraModelName(1, "DebugCam");
    service->EnableDebugCamera(1);
    session.hasTarget = false;
    // In the same state ActivateCamera answers false. Here the result tells that the debug camera
    // has taken over the record, whether or not it is bound yet.
    EXPECT_TRUE(service->ActivateDebugCamera(1)) << "recorded as the player's camera, bound later";
    const tun::EntityID debug = service->GetActiveCameraEntity(1);
    ASSERT_NE(debug, first->GetID());
    EXPECT_TRUE(service->IsDebugCameraActive(1));
    // The displaced game camera becomes the pending one, so disabling the debug camera right now
    // would lead back to it.
    EXPECT_EQ(service->GetPlayer(1)->pendingCameraId, first->GetID());
    // The game's next choice waits behind the debug camera.
    EXPECT_TRUE(service->ActivateCamera(1, second->GetID()));
    EXPECT_EQ(service->GetActiveCameraEntity(1), debug);
    session.hasTarget = true;
    // The late binding must go to the debug camera, which holds the record, and not to the second
    // camera waiting behind it.
    service->OnTick();
    EXPECT_EQ(session.viewCamera, debug);
    // The second camera comes back, not the first: a newer request replaces the pending id instead
    // of queueing after it.
    service->DisableDebugCamera(1);
    EXPECT_EQ(service->GetActiveCameraEntity(1), second->GetID());
}

TEST_F(CameraServiceTest, TheBackgroundCamerasUpdateFollowsItsEntityOutOfAndBackIntoTheManager) {
    tun::EntityPtr backdrop = Spawn("Backdrop");
    const tun::EntityID id = backdrop->GetID();
    service->SetBackgroundCamera(true, id);
    // Emptied before the tick, so that the comparison with a single entry also proves that one
    // tick sends Update exactly once.
    gameworld::Heard().clear();
    service->OnTick();
    EXPECT_EQ(gameworld::Heard(), std::vector<std::string>{"Update"});
    // Gone from the manager (still held here): no Update reaches it.
    ASSERT_TRUE(world.entities->RemoveEntity(backdrop));
    gameworld::Heard().clear();
    service->OnTick();
    EXPECT_TRUE(gameworld::Heard().empty());
    // Another entity under the id gets the next one.
    tun::EntityPtr again = world.models->FactoryEntity("Backdrop", id, true);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(world.entities->AddEntity(again, nullptr));
    service->OnTick();
    EXPECT_EQ(gameworld::Heard(), std::vector<std::string>{"Update"});
    // Unbound: nothing more, though the entity stays.
    service->SetBackgroundCamera(false, id);
    gameworld::Heard().clear();
    service->OnTick();
    EXPECT_TRUE(gameworld::Heard().empty());
    world.entities->RemoveEntity(again);
}

TEST_F(CameraServiceTest, APausedSessionMovesNoCameraAndSendsNoUpdate) {
    tun::EntityPtr backdrop = Spawn("Backdrop");
    service->SetBackgroundCamera(true, backdrop->GetID());
    // The service also writes the background to the session, so both places have to be cleared
    // when it is disabled.
    EXPECT_EQ(session.background, backdrop->GetID());
    SetActive(first, true);
    // The camera is already active, so this moves it away from where it was placed, at the origin,
    // and gives it a distance to ease back over.
    Write(first, kTQPositionProperty, {10.0f, 0.0f, 0.0f});
    service->OnTick();  // the first update only starts the clock
    session.paused = true;
    gameworld::Heard().clear();
    // Time goes on during the pause. If the service still updated cameras, x would drop below 10
    // on this tick.
    session.now += 0.05;
    service->OnTick();
    ExpectNear(Read(first, kTQPositionProperty), {10.0f, 0.0f, 0.0f});
    EXPECT_TRUE(gameworld::Heard().empty());
    session.paused = false;
    session.now += 0.05;
    service->OnTick();
    // Only a drop in x is asked for, not an exact value, so the check does not depend on how the
    // paused 0.05 s is counted.
    EXPECT_LT(Read(first, kTQPositionProperty).x, 10.0f);
    EXPECT_EQ(gameworld::Heard(), std::vector<std::string>{"Update"});
    // Disabling another id leaves the background; its own id clears it.
    service->SetBackgroundCamera(false, first->GetID());
    EXPECT_EQ(session.background, backdrop->GetID());
    service->SetBackgroundCamera(false, backdrop->GetID());
    EXPECT_EQ(session.background, 0u);
    EXPECT_EQ(service->GetBackgroundCamera(), 0u);
}

// ---- TQCamera

class StageCameraTest : public World {
protected:
    // StillCam differs from StageCam only in its rates of 0. Target has a position but no camera
    // component and serves as the point to look at.
    void SetUp() override {
        world.AddModel(StageCameraModel("StageCam", 5001));
        world.AddModel(StageCameraModel("StillCam", 5002, "0"));
        world.AddModel(gameworld::Model("Target", 5003, Placement("0 0 50")));
    }
    // Home is captured before activation, from what the entity holds at that moment. A test
    // therefore writes its home values before this call and its away values after it. The entity
    // must carry a TQCamera, and the first Update only sets the time from which the next frame is
    // measured.
    TQCamera* Activated(tun::Entity* entity) {
        TQCamera* camera = Camera<TQCamera>(entity);
        camera->CaptureHome();
        SetActive(entity, true);
        camera->Update();  // starts the clock
        return camera;
    }
    // Advances the session's clock and updates this one camera directly, without the service's
    // tick, so pause and binding play no part in the result.
    void Step(TQCamera* camera, double seconds) {
        session.now += seconds;
        camera->Update();
    }
};

TEST_F(StageCameraTest, AnActiveCameraEasesHomeFasterEachFrame) {
    tun::EntityPtr entity = Spawn("StageCam");
    TQCamera* camera = Activated(entity);
    Write(entity, kTQPositionProperty, {10.0f, 0.0f, 0.0f});
    Step(camera, 0.0);
    ExpectNear(Read(entity, kTQPositionProperty), {10.0f, 0.0f, 0.0f});  // dt 0 does nothing
    // The blend is added up over the frames and applied to the distance that is left: 10 * (1 -
    // 0.1) = 9, then 9 * (1 - 0.2) = 7.2. The growing blend is what makes the camera ease faster.
    Step(camera, 0.05);  // blend 0.1
    ExpectNear(Read(entity, kTQPositionProperty), {9.0f, 0.0f, 0.0f});
    Step(camera, 0.05);  // blend 0.2
    ExpectNear(Read(entity, kTQPositionProperty), {7.2f, 0.0f, 0.0f});
    // A long frame counts 1/15 s: blend 0.2 + 2/15.
    Step(camera, 0.2);
    // The blend is now 0.2 + 0.1333 = 0.3333, which leaves 7.2 * 0.6667 = 4.8. Counting the full
    // 0.2 s would make the blend 0.6 and leave 2.88.
    ExpectNear(Read(entity, kTQPositionProperty), {7.2f * (1.0f - (0.2f + 2.0f / 15.0f)), 0.0f, 0.0f});
}

TEST_F(StageCameraTest, NothingAwayFromHomeOrARateOfZeroKeepsTheBlendsAtZero) {
    struct Case {
        const char* model;
        tov::Point3 position;
        tov::Point3 direction;
        float fieldOfView;
    };
    // The first row is 50 units from home and is held only by its rate. The second is at home in
    // position and direction, and its view of 80 against 60 alone must not start any blend.
    const Case cases[] = {
        {"StillCam", {50.0f, 0.0f, 0.0f}, {0, 0, 0}, 60.0f},   // rate 0: never moves
        {"StageCam", {0.0f, 0.0f, 0.0f}, {0, 0, 0}, 80.0f},    // a wider view alone
        {"StageCam", {0.0f, 0.0f, 0.0f}, {0, 0, 0}, 60.0f},    // home
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.model);
        tun::EntityPtr entity = Spawn(row.model);
        TQCamera* camera = Activated(entity);
        Write(entity, kTQPositionProperty, row.position);
        entity->SetPropertyValue(kTQFieldOfViewProperty, &row.fieldOfView, tun::Float32Type::kDataType);
        Step(camera, 0.05);
        ExpectNear(Read(entity, kTQPositionProperty), row.position);
        // The blends are compared exactly, because they must never have been added to. A tiny
        // blend could slip through the tolerance of the position check.
        EXPECT_EQ(camera->m_positionBlend, 0.0f);
        EXPECT_EQ(camera->m_rotationBlend, 0.0f);
        EXPECT_EQ(camera->m_fieldOfViewBlend, 0.0f);
        // Released before the next row, so that each camera is activated for a player who has
        // none.
        SetActive(entity, false);
    }
}

TEST_F(StageCameraTest, MinusNinetyDegreesIsHomeAtTwoHundredSeventy) {
    tun::EntityPtr entity = Spawn("StageCam");
    // Home is 270 and the camera is then set to -90, the same direction 360 degrees apart. A plain
    // difference of the numbers would start a turn; the blend of 0 shows that whole turns are
    // taken out first.
    Write(entity, kTQDirectionProperty, {270.0f, 0.0f, 0.0f});
    TQCamera* camera = Activated(entity);
    Write(entity, kTQDirectionProperty, {-90.0f, 0.0f, 0.0f});
    Step(camera, 0.05);
    EXPECT_EQ(camera->m_rotationBlend, 0.0f);
    // The direction also keeps the number that was written; it is not rewritten as 270.
    ExpectNear(Read(entity, kTQDirectionProperty), {-90.0f, 0.0f, 0.0f});
}

TEST_F(StageCameraTest, TheDirectionTurnsHomeAlongTheShortArc) {
    tun::EntityPtr entity = Spawn("StageCam");
    TQCamera* camera = Activated(entity);
    Write(entity, kTQDirectionProperty, {0.0f, 0.0f, 40.0f});
    Step(camera, 0.25);  // 1/15 s at rate 2: blend 2/15
    const tov::Point3 turned = Read(entity, kTQDirectionProperty);
    // The frame of 0.25 s counts as 1/15 s, so 40 * 13/15 = 34.67 degrees remain.
    EXPECT_NEAR(turned.z, 40.0f * (1.0f - 2.0f / 15.0f), 0.5f);
    EXPECT_NEAR(turned.x, 0.0f, 1e-3f);
}

// Over the wrap of the angles (350 and 10 name directions 20 degrees
// apart) the camera turns home the short way, as it does elsewhere.
TEST_F(StageCameraTest, TheDirectionTurnsHomeTheShortWayOverTheWrap) {
    // Each pair is 10 or 20 degrees apart by the short way, but all except 10 and -10 lie 340 or
    // 350 apart as plain numbers. The pairs cross both 0 and 180, and in both directions.
    const struct {
        float home;
        float away;
    } cases[] = {{10.0f, 350.0f}, {350.0f, 10.0f}, {10.0f, -10.0f}, {175.0f, -175.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "home " << c.home << ", away " << c.away);
        tun::EntityPtr entity = Spawn("StageCam");
        Write(entity, kTQDirectionProperty, {0.0f, 0.0f, c.home});
        TQCamera* camera = Activated(entity);
        Write(entity, kTQDirectionProperty, {0.0f, 0.0f, c.away});
        Step(camera, 0.25);  // 1/15 s at rate 2: blend 2/15
        const tov::Point3 turned = Read(entity, kTQDirectionProperty);
        // std::remainder gives the signed short way, between -180 and 180. For home 10 and away
        // 350 it turns 340 into -20, and 13/15 of that leaves -17.33.
        const float left = std::remainder(c.away - c.home, 360.0f) * (1.0f - 2.0f / 15.0f);
        // The result is measured from home in the same way, so an angle of -7.33 and one of 352.67
        // both pass for the first pair.
        EXPECT_NEAR(std::remainder(turned.z - c.home, 360.0f), left, 0.5f);
        EXPECT_NEAR(std::remainder(turned.x, 360.0f), 0.0f, 1e-3f);
        SetActive(entity, false);
    }
}

TEST_F(StageCameraTest, AHeldLookAtTurnsTheSceneCameraEveryFrame) {
    tun::EntityPtr target = Spawn("Target");
    struct Case {
        const char* name;
        tov::Point3 camera;
        tov::Point3 forward;
        tov::Point3 up;
    };
    // The target is at (0, 0, 50). From (-50, 0, 50) the way to it is (50, 0, 0), so forward is
    // +x. From (0, 0, 100) it is (0, 0, -50), parallel to the usual z up, which therefore cannot
    // fix the roll.
    const Case cases[] = {
        {"level", {-50.0f, 0.0f, 50.0f}, {1, 0, 0}, {0, 0, 1}},
        // Straight down onto the target: y takes the up's place.
        {"above", {0.0f, 0.0f, 100.0f}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        tun::EntityPtr entity = Spawn("StageCam");
        Write(entity, kTQPositionProperty, row.camera);
        TQCamera* camera = Activated(entity);
        camera->SetLookAtEntityID(target->GetID());
        // All rows share one scene camera. Overwriting its rotation keeps the result of the
        // previous row from passing for this one.
        session.sceneCamera->SetRotate(tov::Matrix3{});
        Step(camera, 0.05);
        const tov::Matrix3& rotation = session.sceneCamera->GetRotate();
        // The matrix is read by columns: the first holds the forward direction and the second the
        // up.
        ExpectNear({rotation.m[0][0], rotation.m[1][0], rotation.m[2][0]}, row.forward);
        ExpectNear({rotation.m[0][1], rotation.m[1][1], rotation.m[2][1]}, row.up);
        SetActive(entity, false);
    }
    // The camera on the point itself: the rotation stays as it was.
    tun::EntityPtr onPoint = Spawn("StageCam");
    // Camera and target share one point, so the way between them has length zero and gives no
    // direction to turn to.
    Write(onPoint, kTQPositionProperty, {0.0f, 0.0f, 50.0f});
    TQCamera* camera = Activated(onPoint);
    camera->SetLookAtEntityID(target->GetID());
    tov::Matrix3 marker;
    // No rotation matrix has an entry above 1, so finding 7 afterwards proves that nothing was
    // written over it.
    marker.m[0][0] = 7.0f;
    session.sceneCamera->SetRotate(marker);
    Step(camera, 0.05);
    EXPECT_EQ(session.sceneCamera->GetRotate().m[0][0], 7.0f);
}

}  // namespace

namespace {

using namespace cameratest;

// A render service that only takes its place under the render id.
class StandInRender : public tov::ISystemService {
    TOV_DECLARE_CLASS(StandInRender, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnInit() override { return tov::kStepComplete; }
    int32_t OnTick() override { return tov::kStepPending; }
    const char* GetDisplayName() const override { return "StandInRender"; }
};

// The service asked by hand, outside the manager's steps.
class ProbedService : public TQCameraService {
public:
    // This service is never registered, so the manager is set here by hand; OnInit can then look
    // for the render service.
    explicit ProbedService(tov::ServiceManager* manager) { m_manager = manager; }
};

}  // namespace

TOV_IMPLEMENT_CLASS(StandInRender, tov::ISystemService)

namespace {

// The three answers differ: failed while no render service exists, pending while the service is
// there without a main target, complete with both. The object under test is the local one, not the
// fixture's own service.
TEST_F(World, InitWaitsForTheRenderServiceAndItsMainTarget) {
    world.Frame();
    tov::SmartPointer<ProbedService> waiting(new ProbedService(world.services));
    EXPECT_EQ(waiting->OnInit(), tov::kStepFailed);  // no render service
    tov::SmartPointer<StandInRender> render(new StandInRender());
    world.services->RegisterSystemServiceDefault(StandInRender::kClassID, render);
    world.Frame();
    world.Frame();
    // The session starts with a target, so it has to be taken away to see the pending answer.
    session.hasTarget = false;
    EXPECT_EQ(waiting->OnInit(), tov::kStepPending);
    session.hasTarget = true;
    EXPECT_EQ(waiting->OnInit(), tov::kStepComplete);
}

}  // namespace

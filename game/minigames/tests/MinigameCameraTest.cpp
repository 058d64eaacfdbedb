// The minigame camera: jumps, the bounded glide and its braking, the free
// flight toggle and its keys, framing two points, the follow step's spans
// and a follower in front of the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Members are built in declaration order: the entity comes out of services, and the camera is
// given both. Moving camera above either of them would hand it a member that is not yet
// constructed.
struct CameraWorld {
    RecordingMinigameServices services;
    MinigameEntityId entity = services.AddEntity("Camera");
    TQMinigameCamera camera{services, entity};
    // At the origin looking along +x (forward), +y up, +z right.
    CameraWorld() {
        services.Find(entity)->points[TQMinigameCamera::kPositionProperty] = {0, 0, 0};
        services.Find(entity)->points[TQMinigameCamera::kDirectionProperty] = {0, 0, 0};
        services.Find(entity)->floats[TQMinigameCamera::kFieldOfViewProperty] = 90.0f;
        // The entity's points and field of view are filled in before the camera is initialised
        // from it, so each test starts from the same known pose.
        camera.InitFromEntity();
    }
    // Reads the position from the recorded entity and not from the camera, so a test that uses it
    // also proves that the camera wrote its motion out to the services.
    std::vector<float> Position() {
        return services.Find(entity)->points[TQMinigameCamera::kPositionProperty];
    }
};

TEST(MinigameCamera, MoveToPlacesTheCameraAtOnce) {
    CameraWorld w;
    w.camera.MoveTo({4, 5, 6});
    EXPECT_EQ(w.Position(), (std::vector<float>{4, 5, 6}));
    // A step after the move must not pull the camera anywhere: MoveTo leaves no glide toward an
    // older target and no speed.
    w.camera.Step(0.125f);
    EXPECT_EQ(w.Position(), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(w.camera.GetSpeed(), 0.0f);
}

TEST(MinigameCamera, TheGlideAcceleratesBrakesAndStopsOnTheTarget) {
    CameraWorld w;
    w.camera.acceleration = 2.0f;
    w.camera.deceleration = 2.0f;
    w.camera.maximumSpeed = 10.0f;
    w.camera.SetTarget({100, 0, 0});
    float previous = 0.0f, fastest = 0.0f;
    bool braked = false;
    int frames = 0;
    // The loop ends on an exact float comparison, so the glide has to land on 100 itself and not
    // merely near it. The limit of 4000 frames only keeps a glide that never arrives from hanging
    // the test.
    for (; frames < 4000 && w.camera.GetPosition().x != 100.0f; ++frames) {
        w.camera.Step(0.125f);
        const float speed = w.camera.GetSpeed();
        // The first drop in speed marks the start of braking, and from then on the acceleration
        // check below is switched off.
        if (!braked && speed < previous) braked = true;
        if (!braked) {
            // Each step may add 2 * 0.125 = 0.25 until less than that is left below the maximum of
            // 10. That takes 40 steps and about 25.6 units. Braking from 10 at 2 needs another 25,
            // so 100 units are enough to reach full speed.
            EXPECT_NEAR(speed - previous, std::min(0.25f, 10.0f - previous), 1e-4f);
        }
        fastest = std::max(fastest, speed);
        previous = speed;
    }
    EXPECT_TRUE(braked);
    // The two checks do different work: this one forbids the slightest overshoot of the maximum,
    // and the next one proves that the maximum was really reached.
    EXPECT_LE(fastest, 10.0f);
    EXPECT_FLOAT_EQ(fastest, 10.0f);
    EXPECT_EQ(w.Position(), (std::vector<float>{100, 0, 0}));
    // The speed is checked only after one more step, which must leave it at zero without moving
    // the camera off the target.
    w.camera.Step(0.125f);
    EXPECT_EQ(w.camera.GetSpeed(), 0.0f);
    EXPECT_EQ(w.Position(), (std::vector<float>{100, 0, 0}));
}

TEST(MinigameCamera, ATargetBehindBrakesAlongTheOldWayFirst) {
    CameraWorld w;
    w.camera.acceleration = 8.0f;
    w.camera.deceleration = 4.0f;
    w.camera.maximumSpeed = 10.0f;
    w.camera.SetTarget({100, 0, 0});
    // The speed grows by 8 * 0.125 = 1 a step, so it reaches the maximum of 10 after ten steps and
    // holds it for the other six. By then the camera is about 14.4 units out, too far from 100 to
    // be braking already.
    for (int i = 0; i < 16; ++i) w.camera.Step(0.125f);
    const float speed = w.camera.GetSpeed();
    ASSERT_GT(speed, 4.0f);
    w.camera.SetTarget({-50, 0, 0});
    float x = w.camera.GetPosition().x;
    int forwardFrames = 0;
    // IsMoving has to turn false in the very step that uses up the old speed, although GetSpeed
    // already shows the start of the new glide. The limit of 100 frames keeps the loop finite.
    while (w.camera.IsMoving() && forwardFrames < 100) {
        w.camera.Step(0.125f);
        if (w.camera.IsMoving()) {
            EXPECT_GT(w.camera.GetPosition().x, x);  // still the old way
            ++forwardFrames;
        }
        x = w.camera.GetPosition().x;
    }
    // Braking takes 4 * 0.125 = 0.5 off the speed each step, so a speed of 10 lasts 20 steps. The
    // last of them is the stopping step and is not counted, which leaves 19.
    EXPECT_EQ(forwardFrames, int(std::ceil(speed / (4.0f * 0.125f))) - 1);
    // The frame it stops in it starts toward the new target.
    EXPECT_FLOAT_EQ(w.camera.GetSpeed(), 8.0f * 0.125f);
    EXPECT_LT(w.camera.GetPosition().x, x + 0.5f);
    // Eight more steps are enough to see the camera travel back, below the x at which the loop
    // left it.
    for (int i = 0; i < 8; ++i) w.camera.Step(0.125f);
    EXPECT_LT(w.camera.GetPosition().x, x);
}

TEST(MinigameCamera, FreeFlightNeedsCheatPlayAndRestoresTheDirection) {
    CameraWorld w;
    // The toggle reads C from keysWereDown, not keysDown. The same key state is used for two
    // updates, so the cheat setting is the only thing that differs between them.
    w.services.keysWereDown = {KEY_C};
    w.camera.Update(0.125f);
    EXPECT_NE(w.camera.GetMode(), TQMinigameCamera::kModeFree);
    w.services.boolSettings["TQ.Minigames.EnableCheatPlay"] = true;
    w.camera.Update(0.125f);
    ASSERT_EQ(w.camera.GetMode(), TQMinigameCamera::kModeFree);
    // Flying: forward at 60 units a second, turning at 80 degrees.
    w.services.keysWereDown.clear();
    w.services.keysDown = {KEY_E, KEY_L};
    w.camera.Update(0.25f);
    // 60 * 0.25 = 15 units and 80 * 0.25 = 20 degrees. The whole 15 lands on x, where a move along
    // the turned direction would give only about 14.1, so the camera moves by the direction it had
    // before this frame's turn.
    EXPECT_NEAR(w.Position()[0], 15.0f, 1e-4f);
    EXPECT_NEAR(w.services.Find(w.entity)->points[TQMinigameCamera::kDirectionProperty][1], 20.0f,
                1e-4f);
    // Both rise buttons: 7 wins.
    w.services.keysDown.clear();
    w.services.padButtons = {5, 7};
    w.camera.Update(0.25f);
    // Button 7 adds 60 * 0.25 = 15 to the third coordinate. The turn of 20 degrees made before
    // does not tilt this movement.
    EXPECT_NEAR(w.Position()[2] - 0.0f, 15.0f, 1e-3f);
    w.services.padButtons.clear();
    // Toggled back: the direction it had, not the position.
    w.services.keysWereDown = {KEY_C};
    w.camera.Update(0.125f);
    EXPECT_EQ(w.camera.GetMode(), TQMinigameCamera::kModeGlide);
    // The turn had left 20 degrees in the direction. Zero here means that the direction held on
    // entering free flight was put back.
    EXPECT_EQ(w.services.Find(w.entity)->points[TQMinigameCamera::kDirectionProperty],
              (std::vector<float>{0, 0, 0}));
    EXPECT_NE(w.Position()[0], 0.0f);
}

TEST(MinigameCamera, FramingTwoPointsAndItsUndefinedCases) {
    CameraWorld w;
    w.camera.FrameTwoPoints({10, 0, -5}, {10, 0, 5}, {0, 0, 0});
    // The points lie 10 units ahead of the rest point and 10 apart, so half their gap is 5. At 90
    // degrees the cotangent of the half angle is 1, and 5 * 1 * 0.75 - 10 = -6.25. The target's x
    // is that distance negated, and its y is the distance divided by the cotangent.
    EXPECT_NEAR(w.camera.GetTarget().x, 6.25f, 1e-4f);
    EXPECT_NEAR(w.camera.GetTarget().y, -6.25f, 1e-4f);
    EXPECT_NEAR(w.camera.GetTarget().z, 0.0f, 1e-4f);
    w.camera.FrameTwoPoints({10, 0, -5}, {10, 0, 5}, {0, 0, -2});
    // The sideways coordinate comes from the rest point: the middle between the two points is
    // still at z 0, yet the target goes to -2.
    EXPECT_NEAR(w.camera.GetTarget().z, -2.0f, 1e-4f);
    // The target now has z -2, while the two calls that follow pass a rest point with z 0. A
    // framing that went through by mistake would therefore show in z.
    const TQVector3 before = w.camera.GetTarget();
    // A first point on the rest plane, and no field of view: unchanged.
    w.camera.FrameTwoPoints({0, 3, -5}, {10, 0, 5}, {0, 0, 0});
    // With no field of view the half angle is 0 and so is its sine, which leaves the cotangent
    // undefined. The call has to give up without touching the target.
    w.services.Find(w.entity)->floats[TQMinigameCamera::kFieldOfViewProperty] = 0.0f;
    w.camera.FrameTwoPoints({10, 0, -5}, {10, 0, 5}, {0, 0, 0});
    EXPECT_EQ(w.camera.GetTarget().x, before.x);
    EXPECT_EQ(w.camera.GetTarget().y, before.y);
    EXPECT_EQ(w.camera.GetTarget().z, before.z);
    // Every change of the field of view reaches the next framing: 90
    // degrees again frames as before, 60 farther back.
    w.services.Find(w.entity)->floats[TQMinigameCamera::kFieldOfViewProperty] = 90.0f;
    w.camera.FrameTwoPoints({10, 0, -5}, {10, 0, 5}, {0, 0, 0});
    EXPECT_NEAR(w.camera.GetTarget().x, 6.25f, 1e-4f);
    EXPECT_NEAR(w.camera.GetTarget().y, -6.25f, 1e-4f);
    w.services.Find(w.entity)->floats[TQMinigameCamera::kFieldOfViewProperty] = 60.0f;
    w.camera.FrameTwoPoints({10, 0, -5}, {10, 0, 5}, {0, 0, 0});
    // The expected values are worked out from the formula instead of being written down. For a
    // half angle of 30 degrees k is about 1.732, so dist is 5 * 1.732 * 0.75 - 10, about -3.505.
    // The target is then near x 3.505 and y -2.024.
    const float k = std::cos(30.0f * 0.017453292f) / std::sin(30.0f * 0.017453292f);
    const float dist = 5.0f * k * 0.75f - 10.0f;
    EXPECT_NEAR(w.camera.GetTarget().x, -dist, 1e-4f);
    EXPECT_NEAR(w.camera.GetTarget().y, dist / k, 1e-4f);
}

TEST(MinigameCamera, FollowSpansOfZeroAreStepsAtTheirBound) {
    struct Case {
        float height;
        float zoom;
        float settledHeight;
    };
    // Below the bound, at it and above it. A height of 3 gives 0, while 5, exactly on the bound,
    // already gives 1, as does 6. The bound belongs to the upper side.
    for (const Case& c : {Case{3.0f, 0.0f, 0.0f}, Case{5.0f, 1.0f, 1.0f}, Case{6.0f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(c.height);
        CameraWorld w;
        // Equal spreads make the spans between them zero wide, so a fraction taken across one
        // would divide by zero. The results must be a clean 0 or 1, which is why they are compared
        // exactly.
        w.camera.spreads = {5.0f, 5.0f, 5.0f};
        w.camera.anchors[3] = {0, 1000, 0};   // P4: the ceiling
        w.camera.anchors[4] = {0, -1000, 0};  // P5: the floor
        w.camera.centreTolerance = 1.0f;
        w.camera.FollowStep(1.0f, {0, 0, 0}, {0, c.height, 0});
        EXPECT_EQ(w.camera.GetSettledZoom(), c.zoom);
        w.camera.Jump();
        w.camera.FollowStep(2.0f, {0, 0, 0}, {0, c.height, 0});
        EXPECT_EQ(w.camera.GetSettledHeight(), c.settledHeight);
    }
}

TEST(MinigameCamera, AFollowerSitsAtItsOffsetBeforeTheCamera) {
    CameraWorld w;
    const MinigameEntityId follower = w.services.AddEntity("Follower");
    w.camera.MoveTo({1, 2, 3});
    // The offset is given in the camera's own axes, with forward as its third part. For a camera
    // at x 1 looking along +x, 10 units forward end at x 11, while y and z stay the camera's.
    PlaceCameraFollower(w.services, w.camera, follower, {0, 0, 10});
    EXPECT_EQ(w.services.Find(follower)->points[TQMinigameCamera::kPositionProperty],
              (std::vector<float>{11, 2, 3}));
}

TEST(MinigameCamera, LongFramesAreClampedAndAttachedCamerasRide) {
    CameraWorld w;
    w.camera.acceleration = 4.0f;
    w.camera.maximumSpeed = 100.0f;
    w.camera.SetTarget({100, 0, 0});
    w.camera.Step(10.0f);  // as 0.25 s: speed 1, a quarter unit
    EXPECT_FLOAT_EQ(w.camera.GetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(w.camera.GetPosition().x, 0.25f);
    const MinigameEntityId boat = w.services.AddEntity("Boat");
    // The boat gets its place before the camera is attached, because the ride is measured from
    // where the boat was at that moment.
    w.services.Find(boat)->points[TQMinigameCamera::kPositionProperty] = {10, 0, 0};
    w.camera.AttachToEntity(boat, false);
    w.services.Find(boat)->points[TQMinigameCamera::kPositionProperty] = {20, 1, 0};
    w.camera.Step(0.125f);
    // The boat moved by (10, 1, 0), and the camera at x 0.25 moves by the same amount, to (10.25,
    // 1). It is not pulled onto the boat, and the unfinished glide toward 100 adds nothing while
    // it is attached.
    EXPECT_FLOAT_EQ(w.camera.GetPosition().x, 10.25f);
    EXPECT_FLOAT_EQ(w.camera.GetPosition().y, 1.0f);
    // Detaching is a request, and the mode is looked at only after the step that follows it.
    w.camera.RequestDetach();
    w.camera.Step(0.125f);
    EXPECT_NE(w.camera.GetMode(), TQMinigameCamera::kModeAttached);
}

}  // namespace

#include "game/minigames/tests/MinigameTestGames.h"

namespace {

TEST(MinigameCamera, TheGameTakesTheSceneCamerasComponentWhichTheCameraServiceSteps) {
    namespace mp = minigame_property;
    TestWorld world;
    const MinigameEntityId cameraEntity = world.services.AddEntity("Camera");
    world.services.Find(cameraEntity)->points[TQMinigameCamera::kPositionProperty] = {1, 0, 0};
    // The reference has to be on the game's entity before InitWithEntity, since the camera is
    // expected to be there as soon as that call returns.
    world.services.Find(world.game)->refs[mp::kSceneCamera] = cameraEntity;
    ScriptedMinigame game;
    game.InitWithEntity(world.game, 0);
    TQMinigameCamera* camera = game.GetCamera();
    ASSERT_NE(camera, nullptr);
    // The component's camera, not one of the game's own; switched on as the
    // frame's background and current camera.
    EXPECT_EQ(camera, world.services.GetCameraComponent(cameraEntity));
    EXPECT_TRUE(world.services.Find(cameraEntity)->bools[mp::kCameraInUse]);
    EXPECT_TRUE(world.services.Find(cameraEntity)->bools[mp::kCameraIsBackground]);
    EXPECT_EQ(world.services.backgroundCamera, cameraEntity);
    EXPECT_EQ(world.services.currentCamera, cameraEntity);
    camera->acceleration = 8.0f;
    camera->maximumSpeed = 100.0f;
    camera->SetTarget({11, 0, 0});
    game.Start();
    game.Tick();
    // The game's frame leaves the motion to the camera service: one step.
    EXPECT_FLOAT_EQ(world.services.Find(cameraEntity)->points[TQMinigameCamera::kPositionProperty][0], 1.0f);
    // One step from rest gives a speed of 8 * 0.125 = 1 and a move of 1 * 0.125, from 1 to 1.125.
    // If the game's tick had stepped the camera too, the check before this line would already
    // fail.
    world.services.StepActiveCameras(world.services.frameTime);
    EXPECT_FLOAT_EQ(world.services.Find(cameraEntity)->points[TQMinigameCamera::kPositionProperty][0],
                    1.0f + 8.0f * 0.125f * 0.125f);

    // A reference to an entity without the component keeps the camera there
    // was and switches nothing.
    const MinigameEntityId plainEntity = world.services.AddEntity("Camera");
    world.services.Find(plainEntity)->cameraComponent = false;
    world.services.Find(world.game)->refs[mp::kSceneCamera] = plainEntity;
    game.SetupBackgroundCamera();
    EXPECT_EQ(game.GetCamera(), camera);
    // Asked with count, because reading the flag with [] would create the entry whose absence is
    // being checked.
    EXPECT_EQ(world.services.Find(plainEntity)->bools.count(mp::kCameraIsBackground), 0u);
    EXPECT_EQ(world.services.currentCamera, cameraEntity);
    // Once the camera's entity is gone the game has none.
    world.services.DespawnEntity(cameraEntity);
    EXPECT_EQ(game.GetCamera(), nullptr);

    // Without a reference or without the component: no camera at all.
    for (const bool component : {true, false}) {
        TestWorld bare;
        if (!component) {
            const MinigameEntityId entity = bare.services.AddEntity("Camera");
            bare.services.Find(entity)->cameraComponent = false;
            bare.services.Find(bare.game)->refs[mp::kSceneCamera] = entity;
        }
        ScriptedMinigame plain;
        plain.InitWithEntity(bare.game, 0);
        EXPECT_EQ(plain.GetCamera(), nullptr) << component;
        EXPECT_EQ(bare.services.backgroundCamera, kNoMinigameEntity) << component;
        EXPECT_EQ(bare.services.currentCamera, kNoMinigameEntity) << component;
    }
}

}  // namespace

namespace {

TEST(MinigameCamera, FollowersFoundAfterTheSceneRideBeforeTheCamera) {
    TestWorld world;
    const MinigameEntityId cameraEntity = world.services.AddEntity("Camera");
    world.services.Find(cameraEntity)->points[TQMinigameCamera::kPositionProperty] = {1, 2, 3};
    world.services.Find(world.game)->refs[minigame_property::kSceneCamera] = cameraEntity;
    const MinigameEntityId actor = world.services.AddEntity("TQCameraFollower_Actor");
    const MinigameEntityId mesh = world.services.AddEntity("TQCameraFollower_Mesh");
    const MinigameEntityId screen = world.services.AddEntity("TQCameraFollower_Mesh");
    world.services.Find(actor)->points[minigame_property::kScreenPoint] = {0, 0, 10};
    world.services.Find(mesh)->points[minigame_property::kScreenPoint] = {2, 1, 0};
    world.services.Find(screen)->points[minigame_property::kScreenPoint] = {2, 1, 0};
    world.services.Find(screen)->bools[minigame_property::kFollowerOnScreen] = true;
    ScriptedMinigame game;
    // The title starts at frame 13, so by frame 14 the scene is done and the followers have been
    // looked up and placed.
    RunFlow(world, game, 14);  // past the scene
    // The order is not the order of creation: the actor was added first but comes last. The two
    // meshes share a name and keep the order in which they were added.
    EXPECT_EQ(game.GetCameraFollowers(), (std::vector<MinigameEntityId>{mesh, screen, actor}));
    EXPECT_EQ(world.services.Find(actor)->points[minigame_property::kPosition],
              (std::vector<float>{11, 2, 3}));
    // Right is +z and up +y for a camera looking along +x.
    EXPECT_EQ(world.services.Find(mesh)->points[minigame_property::kPosition],
              (std::vector<float>{1, 3, 5}));
    // A follower marked as on screen keeps its screen point and is given no world position,
    // although its offset equals that of the other mesh.
    EXPECT_EQ(world.services.Find(screen)->points.count(minigame_property::kPosition), 0u);
}

}  // namespace

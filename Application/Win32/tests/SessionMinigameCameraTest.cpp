// The minigame camera as a stage camera: its property table read from the
// model into the held camera, activation through the camera service, the
// glide on the camera service's tick, and its behaviours.
#include <gtest/gtest.h>

#include "Application/Win32/session/music/SessionMinigameCamera.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/presentation/tests/cameras/CameraTestWorld.h"

namespace {

using namespace cameratest;
using Component = TQMinigameCameraComponent;

// The recording port with the placement properties of the real entities,
// so that the held camera moves the entity the camera service films.
class EntityPort : public RecordingMinigameServices {
public:
    // Takes a reference to the session's pointer and not a copy, so each call uses whatever entity
    // manager the session has at that moment, including none.
    explicit EntityPort(tun::EntityManager*& entities) : m_entities(entities) {}
    // Returns false without touching x, y and z when there is no manager, no such entity or no
    // readable Point3 under that property.
    bool GetPointProperty(MinigameEntityId id, uint32_t property, float& x, float& y, float& z) override {
        tun::EntityPtr entity = m_entities != nullptr ? m_entities->LookupEntity(id) : nullptr;
        tov::Point3 value;
        if (entity == nullptr || entity->GetPropertyValue(property, &value, tun::Point3Type::kDataType) != 0)
            return false;
        x = value.x;
        y = value.y;
        z = value.z;
        return true;
    }
    void SetPointProperty(MinigameEntityId id, uint32_t property, float x, float y, float z) override {
        tun::EntityPtr entity = m_entities != nullptr ? m_entities->LookupEntity(id) : nullptr;
        const tov::Point3 value{x, y, z};
        if (entity != nullptr) entity->SetPropertyValue(property, &value, tun::Point3Type::kDataType);
        // Counts the call even when no entity was found, so a count of zero means that the camera
        // did not even try to write.
        ++pointWrites;
    }
    int pointWrites = 0;

private:
    tun::EntityManager*& m_entities;
};

const char* const kSource = Component::kModelName;

// The five anchors, three spreads and three framing points all have different values within their
// group, so a property id tied to the wrong field shows up in the tests. Other tests here rely on
// these numbers too, such as the speed limit of 10 and the near and far depths of 5 and 500.
std::string Settings() {
    return Of(kSource, 0x6AD6DD50, "DepthOn", "Boolean", "true") +
           Of(kSource, 0xE05958EC, "NearDepth", "Float32", "5") +
           Of(kSource, 0x4F65D692, "FarDepth", "Float32", "500") +
           Of(kSource, 0xC6F0186B, "Acceleration", "Float32", "2") +
           Of(kSource, 0xCEEE0558, "Deceleration", "Float32", "2") +
           Of(kSource, 0x43BC4A60, "MaximumSpeed", "Float32", "10") +
           Of(kSource, 0x13397905, "FollowDelay", "Float32", "1.5") +
           Of(kSource, 0xA26CB968, "StoredValue", "Float32", "0.25") +
           Of(kSource, 0xDAE55633, "FramingPoint1", "Point3", "1 2 3") +
           Of(kSource, 0x82D749E2, "FramingPoint2", "Point3", "4 5 6") +
           Of(kSource, 0x2D135912, "FramingPoint3", "Point3", "7 8 9") +
           Of(kSource, 0x146C806D, "Anchor1", "Point3", "10 0 0") +
           Of(kSource, 0x95CEAD0A, "Anchor2", "Point3", "20 0 0") +
           Of(kSource, 0x23C8477D, "Anchor3", "Point3", "30 0 0") +
           Of(kSource, 0xC6C8BC88, "Anchor4", "Point3", "0 40 0") +
           Of(kSource, 0x21F0BC9A, "Anchor5", "Point3", "0 -40 0") +
           Of(kSource, 0xE58885E3, "Spread0", "Float32", "1") +
           Of(kSource, 0xC301F234, "Spread1", "Float32", "2") +
           Of(kSource, 0x0944A745, "Spread2", "Float32", "3") +
           Of(kSource, 0x803CD171, "CentreTolerance", "Float32", "0.5") +
           Of(kSource, 0xB8F0542B, "ZoomTolerance", "Float32", "0.1") +
           Own(Component::kNearDepthOutProperty, "NearDepthOut", "Float32", "0") +
           Own(Component::kFarDepthOutProperty, "FarDepthOut", "Float32", "0");
}

// Spawns one entity with the minigame camera model. `camera` is the component on that entity; the
// camera it holds does the moving and reaches the entity's position through `port`. The tests
// drive it through properties, behaviours and ticks of the camera service.
class SessionMinigameCameraTest : public World {
protected:
    void SetUp() override {
        // The component's model has to be registered before the model text that mixes it in is
        // added. The port is installed before the spawn, because the held camera already exists
        // once the entity is finished.
        ASSERT_TRUE(TQRegisterMinigameCameraModel(*world.models));
        SetMinigameServices(&port);
        world.AddModel(gameworld::Model("SceneCam", 5301,
                                        Mixin(kSource, Component::kModelID) + Placement("0 0 0") +
                                            BaseProperties(kSource) + Settings()));
        entity = Spawn("SceneCam");
        ASSERT_NE(entity, nullptr);
        camera = Camera<Component>(entity);
        ASSERT_NE(camera, nullptr);
    }
    // The port is a member of this fixture, so the global pointer to it is cleared before the
    // fixture is destroyed.
    void TearDown() override { SetMinigameServices(nullptr); }

    // n ticks of the camera service, dt seconds apart.
    void Tick(int n, double dt) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the tick, so the very first tick already sees dt seconds gone
            // by.
            session.now += dt;
            service->OnTick();
        }
    }

    EntityPort port{session.entities};
    tun::EntityPtr entity;
    Component* camera = nullptr;
};

TEST_F(SessionMinigameCameraTest, TheModelsPropertiesReachTheHeldCamera) {
    ASSERT_NE(camera->GetCamera(), nullptr) << "the finished entity set makes the held camera";
    EXPECT_TRUE(camera->m_depthPropertiesOn);
    EXPECT_FLOAT_EQ(camera->m_nearDepth, 5.0f);
    EXPECT_FLOAT_EQ(camera->m_farDepth, 500.0f);
    EXPECT_FLOAT_EQ(camera->m_storedValue, 0.25f);
    // The framing points stay on the component for now; they become anchors when the framing
    // behaviour is invoked.
    ExpectNear(camera->m_framingPoint3, {7, 8, 9});
    const TQMinigameCamera& held = *camera->GetCamera();
    EXPECT_FLOAT_EQ(held.acceleration, 2.0f);
    EXPECT_FLOAT_EQ(held.deceleration, 2.0f);
    EXPECT_FLOAT_EQ(held.maximumSpeed, 10.0f);
    EXPECT_FLOAT_EQ(held.followDelay, 1.5f);
    const std::array<tov::Point3, 5> anchors = {{{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {0, 40, 0}, {0, -40, 0}}};
    for (size_t i = 0; i < anchors.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear({held.anchors[i].x, held.anchors[i].y, held.anchors[i].z}, anchors[i]);
    }
    EXPECT_FLOAT_EQ(held.spreads[0], 1.0f);
    EXPECT_FLOAT_EQ(held.spreads[1], 2.0f);
    EXPECT_FLOAT_EQ(held.spreads[2], 3.0f);
    EXPECT_FLOAT_EQ(held.centreTolerance, 0.5f);
    EXPECT_FLOAT_EQ(held.zoomTolerance, 0.1f);
    // A property written later reaches the camera before its next step.
    const float faster = 20.0f;
    // The write goes to the entity, not to the held camera. The camera is activated and ticked
    // once, after which the held camera must have the new limit in place of 10.
    ASSERT_EQ(entity->SetPropertyValue(0x43BC4A60, &faster, tun::Float32Type::kDataType), 0);
    SetActive(entity, true);
    Tick(1, 0.1);
    EXPECT_FLOAT_EQ(camera->GetCamera()->maximumSpeed, 20.0f);
}

TEST_F(SessionMinigameCameraTest, TheCameraServiceActivatesItAndItFilmsTheScene) {
    SetActive(entity, true);
    EXPECT_EQ(service->GetActiveCameraEntity(1), entity->GetID());
    EXPECT_EQ(service->FindCamera(entity->GetID()), camera);
    EXPECT_TRUE(camera->IsBound());
    // Activation also makes the entity the session's main camera, and deactivation sets both the
    // service's entry and the session's back to 0.
    EXPECT_EQ(session.mainCamera, entity->GetID());
    SetActive(entity, false);
    EXPECT_EQ(service->GetActiveCameraEntity(1), 0u);
    EXPECT_EQ(session.mainCamera, 0u);
}

TEST_F(SessionMinigameCameraTest, TheGlideOnTheServicesTickStopsOnTheTarget) {
    SetActive(entity, true);
    camera->GetCamera()->SetTarget({100.0f, 0.0f, 0.0f});
    float fastest = 0.0f;
    // 400 ticks of 0.1 s are 40 seconds. At the limit of 10 the 100 units take at least 10
    // seconds, which leaves ample time to speed up, slow down and settle.
    for (int i = 0; i < 400; ++i) {
        Tick(1, 0.1);
        fastest = std::max(fastest, camera->GetCamera()->GetSpeed());
    }
    EXPECT_LE(fastest, 10.0f);
    // The lower bound shows that the camera really built up speed; a crawl that never passed 5
    // would otherwise meet the upper limit as well.
    EXPECT_GT(fastest, 5.0f);
    // A tolerance of zero demands that the glide end exactly on the target, with no small
    // remainder or overshoot.
    ExpectNear(Read(entity.Get(), kTQPositionProperty), {100, 0, 0}, 0.0f);
    // The depth properties follow the camera's x (the reference point is
    // the origin until the framing says otherwise).
    float nearDepth = 0.0f, farDepth = 0.0f;
    entity->GetPropertyValue(Component::kNearDepthOutProperty, &nearDepth, tun::Float32Type::kDataType);
    entity->GetPropertyValue(Component::kFarDepthOutProperty, &farDepth, tun::Float32Type::kDataType);
    // The camera's x of 100 is added to the stored depths: 100 + 5 = 105 for the near one and 100
    // + 500 = 600 for the far one.
    EXPECT_FLOAT_EQ(nearDepth, 105.0f);
    EXPECT_FLOAT_EQ(farDepth, 600.0f);
}

TEST_F(SessionMinigameCameraTest, AnInactiveCameraStaysWhereItIs) {
    // The target lies away from the camera, so an active camera would have moved in these two
    // seconds; standing still is due to its being inactive.
    camera->GetCamera()->SetTarget({100.0f, 0.0f, 0.0f});
    Tick(20, 0.1);
    ExpectNear(Read(entity.Get(), kTQPositionProperty), {0, 0, 0}, 0.0f);
    EXPECT_EQ(port.pointWrites, 0);
}

// Builds the framing behaviour's argument: the reference point as three floats, then for each
// group an unsigned integer and two floats. The stream is reset at the end so that the behaviour
// reads from the first value.
tov::DataStream FramingRecord(const tov::Point3& reference, int groups) {
    tov::DataStream stream;
    stream.WriteFloat32(reference.x);
    stream.WriteFloat32(reference.y);
    stream.WriteFloat32(reference.z);
    for (int i = 0; i < groups; ++i) {
        stream.WriteUInt32(7);
        stream.WriteFloat32(1.0f);
        stream.WriteFloat32(2.0f);
    }
    stream.Reset();
    return stream;
}

TEST_F(SessionMinigameCameraTest, FramingTakesTheReferenceAndTurnsTheFramingPointsIntoAnchors) {
    // Two groups are one too few, and the record is dropped whole: the reference stays at the
    // origin although its three floats were complete. The call still returns true, which says that
    // the behaviour is known and not that it changed anything; the unknown id at the end returns
    // false.
    tov::DataStream shortRecord = FramingRecord({30, 0, 0}, 2);
    EXPECT_TRUE(camera->InvokeBehavior(Component::kSetupFraming, &shortRecord));
    ExpectNear(camera->m_anchor1, {10, 0, 0});
    ExpectNear(camera->m_referencePoint, {0, 0, 0});
    tov::DataStream record = FramingRecord({30, 0, 0}, 3);
    EXPECT_TRUE(camera->InvokeBehavior(Component::kSetupFraming, &record));
    ExpectNear(camera->m_referencePoint, {30, 0, 0});
    ExpectNear(camera->m_anchor1, {1, 2, 3});
    ExpectNear(camera->m_anchor2, {4, 5, 6});
    ExpectNear(camera->m_anchor3, {7, 8, 9});
    // Framing replaces the first three anchors only, so the fourth keeps the value from the model.
    ExpectNear(camera->m_anchor4, {0, 40, 0});
    EXPECT_FALSE(camera->InvokeBehavior(0x12345678, nullptr));
}

TEST_F(SessionMinigameCameraTest, SnapAndHoldMoveTheTargetOrTheCamera) {
    SetActive(entity, true);
    camera->GetCamera()->SetTarget({50.0f, 1.0f, 2.0f});
    // Snapping puts the entity on the target within the call, without a tick or a glide.
    EXPECT_TRUE(camera->InvokeBehavior(Component::kSnapToFocus, nullptr));
    ExpectNear(Read(entity.Get(), kTQPositionProperty), {50, 1, 2}, 0.0f);
    // Holding works the other way round. The entity is moved directly, and the target then takes
    // over its position, so the camera has nowhere left to glide.
    Write(entity.Get(), kTQPositionProperty, {-3, 0, 0});
    EXPECT_TRUE(camera->InvokeBehavior(Component::kHoldFocus, nullptr));
    const TQVector3 target = camera->GetCamera()->GetTarget();
    ExpectNear({target.x, target.y, target.z}, {-3, 0, 0}, 0.0f);
}

TEST_F(SessionMinigameCameraTest, FrameNotesFollowsTheSubjectBetweenTheAnchors) {
    // A subject 2.5 high: half-way between the zoom spreads 2 and 3, so half
    // way from the second anchor to the first, centred on the subject.
    tov::DataStream record;
    // The height of 2.5 gives (2.5 - 2) / (3 - 2) = 0.5. Half-way from the second anchor's x of 20
    // to the first one's 10 is 15, and the middle of the subject's height is 2.5 / 2 = 1.25, which
    // is the target checked below.
    for (const float value : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.5f, 0.0f}) record.WriteFloat32(value);
    record.Reset();
    EXPECT_TRUE(camera->InvokeBehavior(Component::kFrameNotes, &record));
    TQVector3 target = camera->GetCamera()->GetTarget();
    ExpectNear({target.x, target.y, target.z}, {15.0f, 1.25f, 0.0f});
    // A record cut short changes nothing.
    tov::DataStream shortRecord;
    // Five values in place of seven. The first differs from the full record's, so a target worked
    // out from the incomplete values could not pass unnoticed as easily as one from a plain copy.
    for (const float value : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) shortRecord.WriteFloat32(value);
    shortRecord.Reset();
    EXPECT_TRUE(camera->InvokeBehavior(Component::kFrameNotes, &shortRecord));
    target = camera->GetCamera()->GetTarget();
    ExpectNear({target.x, target.y, target.z}, {15.0f, 1.25f, 0.0f});
}

}  // namespace

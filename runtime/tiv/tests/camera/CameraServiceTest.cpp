// The camera service on entities of a stepped world and clicks of a render
// service with the recording renderer: records by model, the frustum on
// entity updates and on the per-frame sync, the suspend flags, bad
// properties, removed clicks and the default camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tiv/tests/entityworld/EntityWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Strings/InternedString.h"

namespace {

using entityworld::GivenRenderService;
using entityworld::Mixin;
using entityworld::Property;

// The two targets differ in shape so that a frustum tells which aspect was used: kWide gets 1280
// by 720 (16:9, 1.7777778) and kSquare gets 1024 by 768 (4:3, 1.3333334).
const win32::WindowHandle kWide{11};
const win32::WindowHandle kSquare{12};

// Runs a CameraService and a GivenRenderService inside one stepped EntityWorld. A test spawns
// entities, writes their properties and steps frames, then reads the cameras of the two clicks.
// The fixture keeps its own references to the services, the context and the clicks, so TearDown
// decides when they are let go.
class CameraServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries start in this order and TearDown shuts them down in the reverse one. The
        // string table is the first up and the last down.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        world = std::make_unique<entityworld::EntityWorld>();
        // The three models share these declarations. The third argument is the default value, so a
        // fresh entity has scale 1, and with a field of view of 90 and near 1 the half height of
        // its frustum is tan(45) * 1 = 1.
        const std::string transform =
            Property(CameraService::kPositionProperty, "Point3") +
            Property(CameraService::kRotationProperty, "Point3") +
            Property(CameraService::kScaleProperty, "Float32", "1");
        const std::string frustum =
            Property(CameraService::kFieldOfViewProperty, "Float32", "90") +
            Property(CameraService::kOrthographicProperty, "Boolean", "false") +
            Property(CameraService::kNearProperty, "Float32", "1");
        world->AddModel("Camera", 0x52000001,
                        Mixin(CameraService::kCameraModel) + transform + frustum +
                            Property(CameraService::kFarProperty, "Float32", "100"));
        // Has the camera mixin but no far property, so it gets a record while its frustum cannot
        // be worked out.
        world->AddModel("FarlessCamera", 0x52000002,
                        Mixin(CameraService::kCameraModel) + transform + frustum);
        // Has a transform but no camera mixin, which shows that the model decides about a record
        // and not the properties an entity happens to have.
        world->AddModel("Prop", 0x52000003, transform);

        renderer = new kytest::RecordingRenderer();
        render = new GivenRenderService();
        // The renderer must be in place before the services run, because GivenRenderService makes
        // none in its start-up steps.
        render->SetRenderer(renderer);
        cameras = new CameraService();
        tov::ServiceManager& services = world->Services();
        // Registered under the class id of RenderService itself, so whoever asks for that id gets
        // the test's subclass.
        services.RegisterSystemService(RenderService::kClassID, render, 1000);
        services.RegisterSystemService(CameraService::kClassID, cameras, cameras->GetPriority());
        // The context and the clicks are added only after this returns, when the camera service
        // has finished its start-up.
        services.RunUntilInitialized(CameraService::kClassID);

        context = new RenderContext(render);
        render->AddRenderContext(context);
        wide = AddClick(kWide, 1280, 720);
        square = AddClick(kSquare, 1024, 768);
    }
    void TearDown() override {
        // The order matters: clicks and context go first, then the world with its entities, then
        // the target groups, the services and the renderer. All of these references must be gone
        // before the libraries below shut down.
        wide = square = nullptr;
        context = nullptr;
        world.reset();
        groups.clear();
        cameras = nullptr;
        render = nullptr;
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // Adds to the shared context a click that draws into a target of the given size. That size is
    // where the click's aspect comes from.
    KyPointer<SceneGraphClick> AddClick(win32::WindowHandle window, uint32_t width,
                                        uint32_t height) {
        KyPointer<SceneGraphClick> click = new SceneGraphClick(window, render);
        KyPointer<KyRenderTargetGroup> group =
            KyRenderTargetGroup::Create(Ky2DBuffer::Create(width, height), renderer);
        // An EXPECT and not an ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_NE(group, nullptr);
        groups.push_back(group);  // the click does not hold it
        click->GetViewClick()->SetRenderTargetGroup(group);
        context->AddSceneGraphClick(click);
        return click;
    }
    // Spawned, and its discovery delivered.
    tun::EntityPtr Spawn(const char* model) {
        tun::EntityPtr entity = world->Spawn(model);
        Frames(2);
        return entity;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) world->Frame();
    }
    // Written and announced: the entity manager announces on its tick, the
    // message service delivers on the next.
    void Write(const tun::EntityPtr& entity, tun::PropertyID id, float value) {
        // A failed ASSERT leaves only this helper and not the calling test, which then runs on
        // without the frames below.
        ASSERT_EQ(entity->SetPropertyValue(id, &value, tun::Float32Type::kDataType), 0);
        Frames(2);
    }
    // The type of the argument picks the overload and with it the data type handed to the entity.
    // An int or a double literal would be ambiguous between the two, so callers write 2.0f or
    // true.
    void Write(const tun::EntityPtr& entity, tun::PropertyID id, bool value) {
        ASSERT_EQ(entity->SetPropertyValue(id, &value, tun::BooleanType::kDataType), 0);
        Frames(2);
    }
    // Checks the four side planes only; near and far are compared where a test needs them.
    // EXPECT_FLOAT_EQ allows a few units in the last place, so rounded literals such as 1.7777778f
    // will do for 16/9.
    static void ExpectFrustum(const KyCamera* camera, float left, float right, float top,
                              float bottom) {
        const KyFrustum& frustum = camera->GetViewFrustum();
        EXPECT_FLOAT_EQ(frustum.m_fLeft, left);
        EXPECT_FLOAT_EQ(frustum.m_fRight, right);
        EXPECT_FLOAT_EQ(frustum.m_fTop, top);
        EXPECT_FLOAT_EQ(frustum.m_fBottom, bottom);
    }

    // TearDown empties these by hand. Left to the member destructors, they would be released after
    // the libraries had already shut down.
    std::unique_ptr<entityworld::EntityWorld> world;
    KyPointer<kytest::RecordingRenderer> renderer;
    tov::SmartPointer<GivenRenderService> render;
    tov::SmartPointer<CameraService> cameras;
    KyPointer<RenderContext> context;
    KyPointer<SceneGraphClick> wide;
    KyPointer<SceneGraphClick> square;
    std::vector<KyPointer<KyRenderTargetGroup>> groups;
};

// The record follows the entity: it is there once the discovery is delivered and gone once the
// removal is. The test still holds the entity pointer after the removal, so its id can be used for
// the last lookups.
TEST_F(CameraServiceTest, OnlyCameraEntitiesGetARecordAndRemovalErasesIt) {
    tun::EntityPtr prop = Spawn("Prop");
    tun::EntityPtr camera = Spawn("Camera");
    EXPECT_EQ(cameras->FindCameraData(prop->GetID()), nullptr);
    ASSERT_NE(cameras->FindCameraData(camera->GetID()), nullptr);
    EXPECT_NE(cameras->FindCameraData(camera->GetID())->GetCamera(), nullptr);
    EXPECT_EQ(cameras->GetCameraCount(), 1u);
    cameras->SetActiveCamera(camera->GetID(), kWide);
    ASSERT_TRUE(world->Entities().RemoveEntity(camera));
    // The removal reaches the camera service through stepped frames, so the record is looked up
    // only after them.
    Frames(2);
    EXPECT_EQ(cameras->FindCameraData(camera->GetID()), nullptr);
    // The active entry stays: a later record under the id is shown again.
    EXPECT_EQ(cameras->GetActiveCamera(kWide), camera->GetID());
}

// Two paths compute the frustum. Activation and entity updates take the aspect of the click's
// target, while UpdateSceneGraphClickCamera uses 16:9 whatever the target is. The half width is t
// * near * aspect, so the 4:3 click shows 1.3333334 on the first path and 1.7777778 on the second.
TEST_F(CameraServiceTest, EntityUpdatesUseTheClicksAspectAndThePerFrameSyncSixteenByNine) {
    // Field of view 90, near 1, far 100: t = tan 45 = 1.
    tun::EntityPtr camera = Spawn("Camera");
    cameras->SetActiveCamera(camera->GetID(), kWide);
    ExpectFrustum(wide->GetCamera(), -1.7777778f, 1.7777778f, 1.0f, -1.0f);
    EXPECT_FLOAT_EQ(wide->GetCamera()->GetViewFrustum().m_fFar, 100.0f);

    // One entity may be active in several windows at once; the position update further down relies
    // on it.
    cameras->SetActiveCamera(camera->GetID(), kSquare);
    ExpectFrustum(square->GetCamera(), -1.3333334f, 1.3333334f, 1.0f, -1.0f);
    // On the 4:3 click the sync replaces the 1.3333334 from the activation with 1.7777778. The
    // wide click could not show this, as both paths agree there.
    cameras->UpdateSceneGraphClickCamera(camera->GetID(), square);
    ExpectFrustum(square->GetCamera(), -1.7777778f, 1.7777778f, 1.0f, -1.0f);
    // The sync gives the record's own camera the same frustum.
    ExpectFrustum(cameras->FindCameraData(camera->GetID())->GetCamera(), -1.7777778f,
                  1.7777778f, 1.0f, -1.0f);

    // An entity update moves both clicks' cameras.
    tov::Point3 position{1.0f, 2.0f, 3.0f};
    ASSERT_EQ(camera->SetPropertyValue(CameraService::kPositionProperty, &position,
                                       tun::Point3Type::kDataType),
              0);
    Frames(2);
    EXPECT_EQ(wide->GetCamera()->GetTranslate(), position);
    EXPECT_EQ(square->GetCamera()->GetTranslate(), position);
    // The entity update has worked the frustum out again with the click's own aspect, undoing the
    // 16:9 of the sync above.
    ExpectFrustum(square->GetCamera(), -1.3333334f, 1.3333334f, 1.0f, -1.0f);
}

// The scale multiplies the full target size to give each half extent: 1280 * 0.5 = 640 to the
// right and 720 * 0.5 = 360 to the top. At 0.5 the whole view is therefore 1280 by 720 units, one
// per pixel.
TEST_F(CameraServiceTest, AnOrthographicFrustumIsTheTargetSizeTimesTheScale) {
    tun::EntityPtr camera = Spawn("Camera");
    // The scale is set on the record and is not an entity property, so writing the orthographic
    // flag next must leave it alone.
    cameras->FindCameraData(camera->GetID())->SetOrthoScale(0.5f);
    Write(camera, CameraService::kOrthographicProperty, true);
    // The camera was never activated for this window. The sync takes the id it is given and does
    // not ask for an active entry.
    cameras->UpdateSceneGraphClickCamera(camera->GetID(), wide);
    ExpectFrustum(wide->GetCamera(), -640.0f, 640.0f, 360.0f, -360.0f);
    EXPECT_TRUE(wide->GetCamera()->GetViewFrustum().m_bOrtho);
}

// The first flag suspends the syncs and the second limits that to a single one. With (true, true)
// the first sync is skipped and clears the suspension, with (true, false) syncs are skipped until
// the flags are set again, and with (false, true) nothing is suspended.
TEST_F(CameraServiceTest, SuspendFlagsSkipOneSyncOrAllOfThem) {
    tun::EntityPtr camera = Spawn("Camera");
    CameraService::CameraDataPointer record = cameras->FindCameraData(camera->GetID());
    const tun::EntityID id = camera->GetID();
    // Changes the entity without stepping a frame, so the click shows the new x only when one of
    // the calls below copies it.
    auto moveTo = [&](float x) {
        tov::Point3 position{x, 0.0f, 0.0f};
        camera->SetPropertyValueQuiet(CameraService::kPositionProperty, &position,
                                      tun::Point3Type::kDataType);
    };
    auto shownX = [&] { return wide->GetCamera()->GetTranslate().x; };

    record->SetSuspendFlags(true, true);
    moveTo(1.0f);
    cameras->UpdateSceneGraphClickCamera(id, wide);
    EXPECT_EQ(shownX(), 0.0f);
    EXPECT_FALSE(record->IsSyncSuspended());
    cameras->UpdateSceneGraphClickCamera(id, wide);
    EXPECT_EQ(shownX(), 1.0f);

    record->SetSuspendFlags(true, false);
    moveTo(2.0f);
    // Three calls, because a suspension for one sync would be used up by the first and the second
    // would already show 2.
    for (int i = 0; i < 3; ++i) cameras->UpdateSceneGraphClickCamera(id, wide);
    EXPECT_EQ(shownX(), 1.0f);
    // Entity updates leave a suspended camera alone too.
    cameras->SetActiveCamera(id, kWide);
    EXPECT_EQ(shownX(), 2.0f);  // an explicit activation still copies
    moveTo(3.0f);
    // Steps frames while x 3 is waiting in the entity. The update for the near plane must not
    // carry the position along, neither to the click's camera nor to the record's.
    Write(camera, CameraService::kNearProperty, 2.0f);
    EXPECT_EQ(shownX(), 2.0f);
    EXPECT_EQ(record->GetCamera()->GetTranslate().x, 2.0f);
    record->SetSuspendFlags(false, true);
    // Nothing was lost during the suspension: the sync reads the entity as it is now, and x goes
    // from 2 straight to 3.
    cameras->UpdateSceneGraphClickCamera(id, wide);
    EXPECT_EQ(shownX(), 3.0f);
}

// A frustum is replaced only when its properties are all there and make sense together. Otherwise
// the camera keeps the last one it had, both on entity updates and on the sync.
TEST_F(CameraServiceTest, MissingOrBrokenFrustumPropertiesKeepTheFrustum) {
    tun::EntityPtr farless = Spawn("FarlessCamera");
    // Held as a copy, because the click's camera is about to be activated and synced and a
    // reference would compare the frustum with itself.
    const KyFrustum before = wide->GetCamera()->GetViewFrustum();
    cameras->SetActiveCamera(farless->GetID(), kWide);
    cameras->UpdateSceneGraphClickCamera(farless->GetID(), wide);
    ExpectFrustum(wide->GetCamera(), before.m_fLeft, before.m_fRight, before.m_fTop,
                  before.m_fBottom);

    tun::EntityPtr camera = Spawn("Camera");
    cameras->SetActiveCamera(camera->GetID(), kWide);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row spoils one property. Angle 0 gives a frustum of no height (tan 0 = 0), 180 asks for
    // the tangent of 90 degrees, which has no finite value, and far 0.5 lies in front of near 1.
    const struct Case {
        const char* name;
        tun::PropertyID id;
        float value;
    } cases[] = {
        {"field of view 0", CameraService::kFieldOfViewProperty, 0.0f},
        {"field of view 180", CameraService::kFieldOfViewProperty, 180.0f},
        {"field of view NaN", CameraService::kFieldOfViewProperty, nan},
        {"far before near", CameraService::kFarProperty, 0.5f},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The camera is active in this window, so the frames inside Write already send the bad
        // value through the entity update. The sync after it tries the other path.
        Write(camera, row.id, row.value);
        cameras->UpdateSceneGraphClickCamera(camera->GetID(), wide);
        ExpectFrustum(wide->GetCamera(), -1.7777778f, 1.7777778f, 1.0f, -1.0f);
        // Both properties are put back, so the next row again starts from a good frustum and has a
        // single bad value.
        Write(camera, CameraService::kFieldOfViewProperty, 90.0f);
        Write(camera, CameraService::kFarProperty, 100.0f);
    }
    // A NaN position is refused; the last good one stays.
    tov::Point3 broken{nan, 0.0f, 0.0f};
    // The entity itself accepts the NaN and returns 0; the refusal shows only in the camera, which
    // stays at the origin it had from the start.
    ASSERT_EQ(camera->SetPropertyValue(CameraService::kPositionProperty, &broken,
                                       tun::Point3Type::kDataType),
              0);
    Frames(2);
    EXPECT_EQ(wide->GetCamera()->GetTranslate(), (KyPoint3{0.0f, 0.0f, 0.0f}));
}

// Active entries belong to windows and records belong to entities. Taking away the square click
// therefore ends its entry, while the entry of the other window and both records stay.
TEST_F(CameraServiceTest, RemovingAClickErasesOnlyItsActiveCamera) {
    tun::EntityPtr first = Spawn("Camera");
    tun::EntityPtr second = Spawn("Camera");
    cameras->SetActiveCamera(first->GetID(), kWide);
    cameras->SetActiveCamera(second->GetID(), kSquare);
    EXPECT_EQ(cameras->GetActiveCameraData(wide), cameras->FindCameraData(first->GetID()).Get());
    context->RemoveSceneGraphClick(square);
    // The test gives the service the notice itself, after the click has left the context.
    cameras->OnSceneGraphClickRemoved(render, square);
    EXPECT_EQ(cameras->GetActiveCameraData(square), nullptr);
    EXPECT_EQ(cameras->GetActiveCamera(kWide), first->GetID());
    EXPECT_EQ(cameras->GetCameraCount(), 2u);
    // An id without a record changes nothing.
    cameras->SetActiveCamera(0x7777, kWide);
    EXPECT_EQ(cameras->GetActiveCamera(kWide), first->GetID());
}

// CreateCamera makes a record for an id that no entity has. The expected values are those of a 60
// degree field of view on the click's target, seen from a height of 96.
TEST_F(CameraServiceTest, TheDefaultCameraLooksFromAboveWithTheTargetsAspect) {
    KyCamera* camera = cameras->CreateCamera(0x4242, wide->GetRenderTargetGroup());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(cameras->FindCameraData(0x4242)->GetCamera(), camera);
    // Half of the 60 degrees, in radians: t is about 0.57735, so the right plane at near 1 is
    // 0.57735 * 1280 / 720, about 1.0264.
    const float t = std::tan(30.0f * 3.1415927f / 180.0f);
    ExpectFrustum(camera, -t * 1280.0f / 720.0f, t * 1280.0f / 720.0f, t, -t);
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fNear, 1.0f);
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fFar, 10000.0f);
    EXPECT_EQ(camera->GetTranslate(), (KyPoint3{0.0f, 0.0f, 96.0f}));
    EXPECT_EQ(camera->GetViewPort().m_right, 1.0f);
    cameras->BindCameraToSceneGraphClick(kWide, 0x4242);
    // The pointers are equal: after binding, the click uses the record's own camera object, so a
    // change to one is a change to the other.
    EXPECT_EQ(wide->GetCamera(), camera);
}

}  // namespace

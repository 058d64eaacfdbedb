// The default shadow click generator: the order of the active generators,
// the maps it acquires, and the light cameras fitted to the casters.
#include <cmath>
#include <limits>
#include <string>

#include "engine/main/effects/KyLight.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowClickValidator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {
namespace {

// Runs the shadow manager's click generation against a recording renderer and checks the cameras,
// maps and flags that come out. A test builds a light with Shadowed(), adds boxes with Caster(),
// then calls Frame(), which collects the clicks and completes a frame; CameraOf() follows
// generator, shadow map, click and view down to the fitted camera. The helpers share one stage and
// one manager, so the scene has to be complete before Frame() is called. A derived fixture further
// down makes the parallel-split generator active and checks its slices through the same helpers.
class ShadowClickGeneratorTest : public EngineTest {
protected:
    // The renderer exists before the manager is initialised, and the shader support check must
    // succeed before a test registers a generator.
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        ASSERT_TRUE(manager->CheckShaderSupport(3, 0, 0, 0, 3, 0));
        stage = new KyNode();
    }
    // Goes through SetUp() backwards: the scene is released while the manager still exists, and
    // the manager is shut down while the renderer still exists.
    void TearDown() override {
        stage = nullptr;
        KyShadowManager::Shutdown();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    // A light of the stage at `position`, with its registered generator.
    template <typename Light>
    KyShadowGenerator* Shadowed(KyPointer<Light>& light, const KyPoint3& position) {
        // The light goes into the caller's pointer, so it lives as long as the test holds it. It
        // is attached twice on purpose: as a child it gets a place in the scene, as an effect it
        // lights the stage and so gives its generator casters.
        light = new Light();
        light->SetTranslate(position);
        stage->AttachChild(light);
        stage->AttachEffect(light);
        // The update brings the light's world position up to date before the generator is built on
        // it.
        stage->Update(0.0f);
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
        EXPECT_TRUE(manager->RegisterShadowGenerator(generator));
        // The local smart pointer ends here and a raw pointer is handed out, so it is registration
        // that has to keep the generator alive. The result must not be used after
        // DeleteShadowGenerator().
        return generator;
    }
    // The box has an extent along x alone, so the radius passed in is also the radius of its
    // bound, which is what the fitting tests calculate with. The update carries the new bound up
    // to the stage.
    void Caster(const KyPoint3& centre, float radius) {
        KyPointer<FVBox> box = new FVBox({radius, 0.0f, 0.0f});
        box->SetTranslate(centre);
        stage->AttachChild(box);
        stage->Update(0.0f);
    }
    // The clicks of one displayed frame.
    uint32_t Frame() {
        // The count is taken before the frame is completed. Displaying the frame is what ends it
        // for the generators, so two calls of Frame() stand for two separate generations.
        const uint32_t count = manager->CollectShadowRenderClicks().GetCount();
        EXPECT_TRUE(renderer->BeginFrame());
        EXPECT_TRUE(renderer->EndFrame());
        EXPECT_TRUE(renderer->DisplayFrame());
        return count;
    }
    // Looks at the first view alone, which is enough for ordinary maps; split maps have several
    // and use SliceCamera(). Null when that view is not a 3D view.
    static KyCamera* CameraOf(KyShadowRenderClick* click) {
        auto* view = KyRecordCast<Ky3DRenderView>(click->GetRenderViews().GetAt(0));
        return view != nullptr ? view->GetCamera() : nullptr;
    }
    // Null when the generator has no map yet or its map has no click, so a test can assert on the
    // camera instead of crashing on the way to it. For a cube map the faces are reached through
    // GetFaceClick() instead.
    static KyCamera* CameraOf(KyShadowGenerator* generator) {
        KyShadowMap* map = generator->GetShadowMap(0);
        return map != nullptr && map->GetRenderClick() != nullptr ? CameraOf(map->GetRenderClick()) : nullptr;
    }

    KyPointer<RecordingRenderer> renderer;
    KyShadowManager* manager = nullptr;
    KyPointer<KyNode> stage;
};

TEST_F(ShadowClickGeneratorTest, InitializeLeavesTheDefaultGeneratorActive) {
    KyShadowClickGenerator* active = manager->GetActiveShadowClickGenerator();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetName(), KyFixedString("KyDefaultShadowClickGenerator"));
    EXPECT_TRUE(active->GetRTTI()->IsKindOf(&KyDefaultShadowClickGenerator::ms_RTTI));
}

// Directional lights first (distance 0), then by squared distance; equal
// distances keep their order, so the later of two at 9 is the one left out.
TEST_F(ShadowClickGeneratorTest, NineGeneratorsAreReorganisedDirectionalFirstAndTiesKeepTheirOrder) {
    // Squared and sorted, with the directional lights as 0, this gives 0, 0, 1, 4, 9, 16, 25, 81,
    // 81 for the generators 2, 7, 5, 6, 3, 8, 0, 1, 4. Eight can be active, so index 4 drops out.
    const float distances[9] = {5, 9, -1, 3, 9, 1, 2, -1, 4};  // -1: directional
    KyShadowGenerator* generators[9];
    KyPointer<KyPointLight> points[9];
    KyPointer<KyDirectionalLight> directionals[9];
    for (uint32_t i = 0; i < 9; ++i) {
        // The directional lights stand at x = 100, farther away than the point lights. Ranked by
        // position they would come last with 10000, so their staying active shows that position
        // does not count for them.
        if (distances[i] < 0) generators[i] = Shadowed(directionals[i], {100.0f, 0.0f, 0.0f});
        else generators[i] = Shadowed(points[i], {distances[i], 0.0f, 0.0f});
    }
    // Registration already refused the ninth.
    EXPECT_FALSE(generators[8]->GetActive());
    // No scene camera: nothing changes.
    manager->ReorganizeActiveGenerators();
    EXPECT_FALSE(generators[8]->GetActive());

    // A new camera stands at the origin, so the x of a point light is its distance. The update is
    // needed for a valid world position.
    KyPointer<KyCamera> camera = new KyCamera();
    camera->Update(0.0f);
    manager->SetSceneCamera(camera);
    manager->ReorganizeActiveGenerators();
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE("generator " + std::to_string(i));
        EXPECT_EQ(generators[i]->GetActive(), i != 4);
    }
    EXPECT_EQ(manager->GetActiveShadowGenerators().GetCount(), 8u);
}

TEST_F(ShadowClickGeneratorTest, AsManyGeneratorsAsTheMaximumAreAllActivatedWithoutACamera) {
    KyPointer<KyPointLight> first, second;
    KyShadowGenerator* a = Shadowed(first, {1.0f, 0.0f, 0.0f});
    KyShadowGenerator* b = Shadowed(second, {2.0f, 0.0f, 0.0f});
    // With two generators there is nothing to rank, so no camera is needed to switch this one back
    // on. With nine, the same call without a camera leaves the active set as it was.
    ASSERT_TRUE(b->SetActive(false));
    manager->ReorganizeActiveGenerators();
    EXPECT_TRUE(a->GetActive());
    EXPECT_TRUE(b->GetActive());
}

// Casters at distances 10 (radius 2) and 20 (radius 1) of a 45° spot.
TEST_F(ShadowClickGeneratorTest, ASpotCameraIsFittedToItsCasters) {
    KyPointer<KySpotLight> spot;
    KyShadowGenerator* generator = Shadowed(spot, {0.0f, 0.0f, 0.0f});
    // The angle is measured from the axis to the edge of the cone: 45 degrees gives a frustum side
    // of tan(45°) = 1, as checked below.
    spot->SetSpotAngle(45.0f);
    Caster({10.0f, 0.0f, 0.0f}, 2.0f);
    Caster({0.0f, 20.0f, 0.0f}, 1.0f);
    ASSERT_EQ(Frame(), 1u);
    // The nearest caster surface is at 10 - 2 = 8 and the near plane is 0.85 of that, 6.8. The
    // farthest is at 20 + 1 = 21 and the far plane is 1.1 times that, 23.1. Distance from the
    // light decides, not depth along its axis: the two boxes lie on different axes.
    EXPECT_FLOAT_EQ(generator->GetNearClippingDistance(), 6.8f);
    EXPECT_FLOAT_EQ(generator->GetFarClippingDistance(), 23.1f);
    KyCamera* camera = CameraOf(generator);
    ASSERT_NE(camera, nullptr);
    const KyFrustum& frustum = camera->GetViewFrustum();
    EXPECT_NEAR(frustum.m_fRight, 1.0f, 1e-6f);
    EXPECT_NEAR(frustum.m_fLeft, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(frustum.m_fNear, 6.8f);
    EXPECT_FALSE(frustum.m_bOrtho);
    // Generation consumes the change flag. If it stayed set, a static generator would be rendered
    // again in each frame.
    EXPECT_FALSE(generator->GetFlags() & KyShadowGenerator::NODE_LISTS_CHANGED);
    EXPECT_EQ(manager->GetShadowMaps().GetSize(), 1u);
    EXPECT_EQ(manager->GetUnassignedShadowMaps().GetSize(), 0u);
    auto* view = KyRecordCast<Ky3DRenderView>(generator->GetShadowMap(0)->GetRenderClick()->GetRenderViews().GetAt(0));
    EXPECT_EQ(view->GetScenes().GetCount(), 2u);  // the casters
}

// Without casters nothing is fitted: the stored distances stay, and a range
// of none becomes 1 .. 2; an angle without a frustum is brought into range.
TEST_F(ShadowClickGeneratorTest, ASpotWithoutCastersKeepsItsDistancesAndAUsableRange) {
    // The stored distances go in as nearPlane and farPlane and must come back unchanged; the
    // expected values are those of the camera. expectedSide is the tangent of the corrected angle:
    // 90 degrees is brought down to 89, while NaN and -10 are brought up to 0.5.
    struct Row {
        const char* name;
        float angle;
        float nearPlane, farPlane;
        float expectedNear, expectedFar, expectedSide;
    };
    const Row rows[] = {
        {"no range", 45.0f, 0.0f, 0.0f, 1.0f, 2.0f, 1.0f},
        {"stored range", 45.0f, 2.0f, 8.0f, 2.0f, 8.0f, 1.0f},
        {"right angle", 90.0f, 0.0f, 0.0f, 1.0f, 2.0f, std::tan(89.0f * 3.14159265358979f / 180.0f)},
        {"no angle", std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f, 2.0f,
         std::tan(0.5f * 3.14159265358979f / 180.0f)},
        {"negative angle", -10.0f, 0.0f, 0.0f, 1.0f, 2.0f, std::tan(0.5f * 3.14159265358979f / 180.0f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh stage for each row, so that no light of the row before is left in the scene.
        stage = new KyNode();
        KyPointer<KySpotLight> spot;
        KyShadowGenerator* generator = Shadowed(spot, {0.0f, 0.0f, 0.0f});
        spot->SetSpotAngle(row.angle);
        stage->DetachEffect(spot);  // it lights nothing: no casters
        generator->SetNearClippingDistance(row.nearPlane);
        generator->SetFarClippingDistance(row.farPlane);
        ASSERT_EQ(Frame(), 1u);
        // The correction to a usable range is made for the camera alone. Writing it back would
        // turn a stored 0 .. 0 into 1 .. 2 for good.
        EXPECT_EQ(generator->GetNearClippingDistance(), row.nearPlane);
        EXPECT_EQ(generator->GetFarClippingDistance(), row.farPlane);
        const KyFrustum& frustum = CameraOf(generator)->GetViewFrustum();
        EXPECT_EQ(frustum.m_fNear, row.expectedNear);
        EXPECT_EQ(frustum.m_fFar, row.expectedFar);
        // The tolerance is relative because the sides range from about 0.0087 (0.5 degrees) to
        // about 57.3 (89 degrees).
        EXPECT_NEAR(frustum.m_fRight, row.expectedSide, 1e-4f * row.expectedSide);
        EXPECT_TRUE(std::isfinite(frustum.m_fTop));
        // Takes this row's generator out of the manager, so that the single click expected in the
        // next row can come from the new generator alone.
        manager->DeleteShadowGenerator(generator);
    }
}

TEST_F(ShadowClickGeneratorTest, ADirectionalCameraStandsTwoRadiiBeforeItsCasters) {
    KyPointer<KyDirectionalLight> sun;
    KyShadowGenerator* generator = Shadowed(sun, {-50.0f, 3.0f, 0.0f});
    Caster({10.0f, 0.0f, 0.0f}, 5.0f);
    // The sun stays attached as an effect and so still lights the stage; only its place among the
    // children goes, which would otherwise stretch the bound being fitted from x = -50 to the box.
    stage->DetachChild(sun);  // only the box casts
    stage->Update(0.0f);
    ASSERT_EQ(Frame(), 1u);
    // The camera stands two radii, 2 * 5 = 10, before the centre of the casters. The bound then
    // reaches from 10 - 5 = 5 to 10 + 5 = 15 along the view, and half the frustum's width is the
    // radius, 5.
    EXPECT_FLOAT_EQ(generator->GetNearClippingDistance(), 5.0f);
    EXPECT_FLOAT_EQ(generator->GetFarClippingDistance(), 15.0f);
    EXPECT_FLOAT_EQ(generator->GetDirectionalFrustumWidth(), 5.0f);
    KyCamera* camera = CameraOf(generator);
    ASSERT_NE(camera, nullptr);
    const KyPoint3& direction = sun->GetWorldDirection();
    const KyPoint3 position = camera->GetWorldTransform().translate;
    // The centre (10, 0, 0) minus 10 times the light's direction. The sun's own position (-50, 3,
    // 0) plays no part while the position is automatic.
    EXPECT_NEAR(position.x, 10.0f - 10.0f * direction.x, 1e-4f);
    EXPECT_NEAR(position.y, -10.0f * direction.y, 1e-4f);
    EXPECT_TRUE(camera->GetViewFrustum().m_bOrtho);
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fRight, 5.0f);

    // A second call in the same frame changes nothing.
    generator->SetNodeListsChanged(true);
    // The cast relies on the default generator being the active one, as it is after Initialize().
    // It gives access to the directional step itself, past the manager's collecting.
    KyDefaultShadowClickGenerator* clicks =
        static_cast<KyDefaultShadowClickGenerator*>(manager->GetActiveShadowClickGenerator());
    // A stored width of 0.5 that must not reach the camera: its side is still the fitted 5 after
    // both the collection and the direct call, and the direct call still reports success.
    generator->SetDirectionalFrustumWidth(0.5f);
    renderer->BeginFrame();  // the frame of the last generation is over only once displayed
    renderer->EndFrame();
    manager->CollectShadowRenderClicks();
    EXPECT_TRUE(clicks->GenerateDirectionalShadowClicks(generator, sun, true, true));
    EXPECT_FLOAT_EQ(camera->GetViewFrustum().m_fRight, 5.0f);
    // Completes the frame begun by hand above, so that the renderer is not torn down in the middle
    // of one.
    renderer->DisplayFrame();
}

TEST_F(ShadowClickGeneratorTest, FixedDirectionalSettingsGetAUsableWidthAndRange) {
    struct Row {
        const char* name;
        bool caster;
        uint16_t automatic;
    };
    // The four flags that let the casters decide near plane, far plane, width and position. The
    // rows switch them together, all off or all on.
    const uint16_t allAutomatic = KyShadowGenerator::AUTO_NEAR | KyShadowGenerator::AUTO_FAR |
                                  KyShadowGenerator::AUTO_DIR_FRUSTUM_WIDTH | KyShadowGenerator::AUTO_DIR_POSITION;
    // Automatic flags without casters fit nothing: the light's place and the
    // stored values, corrected, as without the flags.
    const Row rows[] = {{"fixed", true, 0}, {"automatic without casters", false, allAutomatic}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stage = new KyNode();
        KyPointer<KyDirectionalLight> sun;
        KyShadowGenerator* generator = Shadowed(sun, {-7.0f, 0.0f, 0.0f});
        if (!row.caster) stage->DetachEffect(sun);
        // Replaces the four automatic bits and leaves the others alone, the active bit among them.
        // The cast is needed because the bit operators widen to int.
        generator->SetFlags(static_cast<uint16_t>((generator->GetFlags() & ~allAutomatic) | row.automatic));
        generator->SetDirectionalFrustumWidth(0.5f);
        generator->SetNearClippingDistance(3.0f);
        generator->SetFarClippingDistance(3.0f);
        ASSERT_EQ(Frame(), 1u);
        const KyFrustum& frustum = CameraOf(generator)->GetViewFrustum();
        // A width of 0.5 is raised to 1. The range 3 .. 3 has no depth and is replaced as a whole
        // by 1 .. 2, not stretched to 3 .. 4. The stored near distance stays 3, and the camera
        // stands at the light's own x of -7.
        EXPECT_EQ(frustum.m_fRight, 1.0f);
        EXPECT_EQ(frustum.m_fNear, 1.0f);
        EXPECT_EQ(frustum.m_fFar, 2.0f);
        EXPECT_EQ(CameraOf(generator)->GetWorldTransform().translate.x, -7.0f);
        EXPECT_EQ(generator->GetNearClippingDistance(), 3.0f);
        manager->DeleteShadowGenerator(generator);
    }
}

TEST_F(ShadowClickGeneratorTest, AStaticGeneratorRendersOnlyWhenItsMapsOrCastersChange) {
    KyPointer<KySpotLight> spot;
    KyShadowGenerator* generator = Shadowed(spot, {0.0f, 0.0f, 0.0f});
    Caster({10.0f, 0.0f, 0.0f}, 1.0f);
    generator->SetFlag(KyShadowGenerator::STATIC, true);
    EXPECT_EQ(Frame(), 1u);  // the casters changed
    EXPECT_EQ(Frame(), 1u);  // the map has not rendered yet
    // Frame() collects clicks but draws none of them, so the request is cleared by hand, as if the
    // map had been rendered. Without this the static generator would go on returning its click.
    generator->GetShadowMap(0)->GetRenderClick()->SetNeedsRendering(false);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Frame(), 0u);
    // One change of the casters brings the click back for one collection and is consumed by it.
    generator->SetNodeListsChanged(true);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_FALSE(generator->GetFlags() & KyShadowGenerator::NODE_LISTS_CHANGED);
}

TEST_F(ShadowClickGeneratorTest, PointLightFacesLookAlongTheAxes) {
    KyPointer<KyPointLight> bulb;
    KyShadowGenerator* generator = Shadowed(bulb, {1.0f, 2.0f, 3.0f});
    // The box is 10 away along z with radius 2, so the far plane is 1.1 * (10 + 2) = 13.2. The
    // near plane is 1 here, not fitted to the box as it is for a spot.
    Caster({1.0f, 2.0f, 13.0f}, 2.0f);
    ASSERT_EQ(Frame(), 6u);
    auto* cube = KyRecordCast<KyShadowCubeMap>(generator->GetShadowMap(0));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(generator->GetNearClippingDistance(), 1.0f);
    EXPECT_FLOAT_EQ(generator->GetFarClippingDistance(), 1.1f * 12.0f);
    // Indexed by cube face. Face 4 looks along -z and face 5 along +z, the reverse of the x and y
    // pairs, so the order must not be tidied up. The two y faces take their up vector from z, as
    // an up vector parallel to the view direction would define no camera.
    const KyPoint3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
    const KyPoint3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}};
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        KyCamera* camera = CameraOf(cube->GetFaceClick(face));
        ASSERT_NE(camera, nullptr);
        const KyPoint3 direction = camera->GetWorldDirection(), up = camera->GetWorldUpVector();
        EXPECT_NEAR(direction.x, directions[face].x, 1e-5f);
        EXPECT_NEAR(direction.y, directions[face].y, 1e-5f);
        EXPECT_NEAR(direction.z, directions[face].z, 1e-5f);
        EXPECT_NEAR(up.x, ups[face].x, 1e-5f);
        EXPECT_NEAR(up.y, ups[face].y, 1e-5f);
        EXPECT_NEAR(up.z, ups[face].z, 1e-5f);
        EXPECT_EQ(camera->GetWorldTransform().translate.z, 3.0f);
        // A side of 1 is tan(45°), a view of 90 degrees, so six faces meet edge to edge around the
        // light.
        EXPECT_EQ(camera->GetViewFrustum().m_fRight, 1.0f);
        EXPECT_EQ(cube->GetFaceClick(face)->GetBackgroundColor().a, 0.0f);
    }
}

}  // namespace
}  // namespace kytest

namespace kytest {
namespace {

TEST_F(ShadowClickGeneratorTest, TheValidatorRendersAMapOnlyWhileItsLightShowsSomething) {
    auto* validator = KyRecordCast<KyShadowClickValidator>(manager->GetClickValidator());
    ASSERT_NE(validator, nullptr);
    KyPointer<KySpotLight> spot;
    KyShadowGenerator* generator = Shadowed(spot, {0.0f, 0.0f, 0.0f});
    Caster({10.0f, 0.0f, 0.0f}, 1.0f);
    ASSERT_EQ(Frame(), 1u);
    KyShadowRenderClick* click = generator->GetShadowMap(0)->GetRenderClick();
    ASSERT_EQ(click->GetValidator(), validator);
    EXPECT_EQ(click->GetGenerator(), generator);

    // What cannot be tested renders: other clicks, and any without a camera.
    KyPointer<KyViewRenderClick> plain = new KyViewRenderClick();
    // Not a shadow click, so it is let through.
    EXPECT_TRUE(validator->ValidateClick(plain, 0));
    // Cleared before each check so that a set flag afterwards can only come from the validator,
    // which requests the rendering itself when it accepts a shadow click.
    click->SetNeedsRendering(false);
    EXPECT_TRUE(validator->ValidateClick(click, 0));
    EXPECT_TRUE(click->GetNeedsRendering());

    KyPointer<KyCamera> camera = new KyCamera();
    KyFrustum frustum;
    // The view reaches from 1 to 100 and holds the box at x = 10, so the light has something to
    // show and the click is accepted.
    frustum.Set(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);
    manager->SetSceneCamera(camera);
    KyPointer<KyFrustumCullingProcess> culling = new KyFrustumCullingProcess();
    validator->SetCullingProcess(culling);
    // A set owned by the test and put into the shared process. The validator has to cull into a
    // set of its own and restore this one: it must come back installed and still empty, with the
    // process's camera null again.
    KyVisibleArray own(0, 4);
    culling->SetVisibleSet(&own);

    click->SetNeedsRendering(false);
    EXPECT_TRUE(validator->ValidateClick(click, 0));
    EXPECT_TRUE(click->GetNeedsRendering());
    // The shared process is left as it was found.
    EXPECT_EQ(culling->GetVisibleSet(), &own);
    EXPECT_EQ(culling->GetCamera(), nullptr);
    EXPECT_EQ(own.GetCount(), 0u);

    // Nothing the light affects shows: refused, the request left alone.
    stage->SetAppCulled(true);
    click->SetNeedsRendering(false);
    EXPECT_FALSE(validator->ValidateClick(click, 0));
    EXPECT_FALSE(click->GetNeedsRendering());
    // A click that renders always is not tested.
    click->SetRenderAlways(true);
    EXPECT_TRUE(validator->ValidateClick(click, 0));
    EXPECT_TRUE(click->GetNeedsRendering());
}


// The parallel-split generator active, a scene camera looking down +x from
// 1 to 100 and the sun designated for split maps.
class SplitShadowClickTest : public ShadowClickGeneratorTest {
protected:
    // The culling creator is set through a static call, so it can be in place before the base
    // SetUp() initialises the manager. The split generator has to be added before it can be made
    // active by name.
    void SetUp() override {
        // Fitting to casters culls the slice's scenes.
        KyShadowManager::SetCullingProcessCreator([]() -> KyCullingProcess* { return new KyFrustumCullingProcess(); });
        ShadowClickGeneratorTest::SetUp();
        split = new KyPSSMShadowClickGenerator(nullptr);
        ASSERT_TRUE(manager->AddClickGenerator(split));
        ASSERT_TRUE(manager->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName));
        sceneCamera = new KyCamera();
        KyFrustum frustum(false);
        frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 100.0f, false);
        sceneCamera->SetViewFrustum(frustum);
        sceneCamera->Update(0.0f, true);
        manager->SetSceneCamera(sceneCamera);
        generator = Shadowed(sun, {0.0f, 50.0f, 0.0f});
        // Removed from the children but still attached as an effect, so the sun lights the stage
        // without adding its own position to the casters' bound.
        stage->DetachChild(sun);
        stage->Update(0.0f);
        KyPSSMShadowClickGenerator::SetPSSMGenerator(generator);
    }
    // The designated generator and the culling creator are static and would outlive the test. The
    // designation is cleared first, while its generator still exists, and the creator last, after
    // the manager is gone.
    void TearDown() override {
        KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
        split = nullptr;
        sceneCamera = nullptr;
        ShadowClickGeneratorTest::TearDown();
        KyShadowManager::SetCullingProcessCreator(nullptr);
    }
    // Fetched afresh on each call, since the number of views changes with the slice count. A map
    // must exist, so Frame() has to have run.
    KyTCountedList<KyRenderView>& Views() { return generator->GetShadowMap(0)->GetRenderClick()->GetRenderViews(); }
    KyCamera* SliceCamera(uint32_t i) {
        auto* view = KyRecordCast<Ky3DRenderView>(Views().GetAt(i));
        return view != nullptr ? view->GetCamera() : nullptr;
    }

    KyPointer<KyPSSMShadowClickGenerator> split;
    KyPointer<KyCamera> sceneCamera;
    KyPointer<KyDirectionalLight> sun;
    KyShadowGenerator* generator = nullptr;
};

TEST_F(SplitShadowClickTest, TheDesignatedSunIsDrawnInFourAtlasSlices) {
    Caster({20.0f, 0.0f, 0.0f}, 2.0f);
    ASSERT_EQ(Frame(), 1u);
    ASSERT_NE(generator->GetShadowMap(0), nullptr);
    ASSERT_EQ(Views().GetCount(), 4u);
    // With false the settings are looked up and not created, so a non-null result shows that the
    // frame made them.
    const KyPSSMSplitSettings* settings = split->GetSettings(generator, false);
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->GetSlicesChanged());
    // The first split of 1 .. 100 into four is the mean of the logarithmic one, 100^(1/4) = 3.16,
    // and the even one, 1 + 99 / 4 = 25.75, which is 14.46.
    EXPECT_NEAR(settings->GetSplitDistances()[1], 14.46f, 0.005f);
    float previousRadius = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        KyCamera* camera = SliceCamera(i);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetViewPort(), settings->GetAtlasViewports()[i]);
        // Drawn into that rectangle, not over the click's whole map.
        EXPECT_TRUE(KyRecordCast<Ky3DRenderView>(Views().GetAt(i))->GetAlwaysUseCameraViewport());
        EXPECT_TRUE(camera->GetViewFrustum().m_bOrtho);
        // Further slices are wider.
        EXPECT_GT(camera->GetViewFrustum().m_fRight, previousRadius);
        previousRadius = camera->GetViewFrustum().m_fRight;
        EXPECT_EQ(static_cast<Ky3DRenderView*>(KyRecordCast<Ky3DRenderView>(Views().GetAt(i)))->GetScenes().GetCount(),
                  1u);
    }
    // This array is indexed by slice: entry 3 is the end of the fourth slice, the camera's far
    // plane at 100. In the split distances, entry 1 is already the end of the first slice.
    EXPECT_FLOAT_EQ(settings->GetPaddedSplitDistances()[3], 100.0f);
    EXPECT_FLOAT_EQ(settings->GetAtlasTransforms()[0], 2.0f);
}

TEST_F(SplitShadowClickTest, OneSliceOrNoSceneCameraDrawsAnOrdinaryDirectionalMap) {
    Caster({20.0f, 0.0f, 0.0f}, 2.0f);
    ASSERT_EQ(Frame(), 1u);
    ASSERT_EQ(Views().GetCount(), 4u);
    KyPSSMSplitSettings* settings = split->GetSettings(generator, false);
    // With a single slice the four views must shrink to one, and its camera must cover the whole
    // map again instead of an atlas rectangle. The change flag is consumed on this path as well.
    settings->SetSliceCount(1);
    generator->SetNodeListsChanged(true);
    ASSERT_EQ(Frame(), 1u);
    ASSERT_EQ(Views().GetCount(), 1u);
    EXPECT_EQ(SliceCamera(0)->GetViewPort(), (KyRect{0.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_FALSE(settings->GetSlicesChanged());

    settings->SetSliceCount(4);
    // Four slices are asked for again, but without a scene camera there is no view range to split,
    // so one view remains.
    manager->SetSceneCamera(nullptr);
    generator->SetNodeListsChanged(true);
    ASSERT_EQ(Frame(), 1u);
    EXPECT_EQ(Views().GetCount(), 1u);
}

TEST_F(SplitShadowClickTest, FittingToCastersShrinksOnlyWhenTheCastersAreSmaller) {
    struct Case {
        float casterRadius;
        bool shrinks;
    };
    // The box at x = 5 lies within the first slice, 1 .. 14.46. A radius of 0.5 is smaller than
    // the slice and replaces its width; a radius of 400 is larger, and the slice's own width
    // stays.
    for (const Case& c : {Case{0.5f, true}, Case{400.0f, false}}) {
        SCOPED_TRACE(c.casterRadius);
        for (uint32_t i = 0; i < stage->GetArrayCount(); ++i) stage->DetachChildAt(i);
        stage->Update(0.0f);
        Caster({5.0f, 0.0f, 0.0f}, c.casterRadius);
        // True creates the settings, as no frame has run yet in the first case. In the second case
        // they still hold the fitting switched on by the first, hence the reset below.
        KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
        settings->SetFitToCasters(false);
        // Off for both measurements, so that fitting to casters is the one setting that differs
        // between sliceRadius and fitted.
        settings->SetStabilize(false);
        generator->SetNodeListsChanged(true);
        ASSERT_EQ(Frame(), 1u);
        const float sliceRadius = SliceCamera(0)->GetViewFrustum().m_fRight;
        settings->SetFitToCasters(true);
        generator->SetNodeListsChanged(true);
        ASSERT_EQ(Frame(), 1u);
        const float fitted = SliceCamera(0)->GetViewFrustum().m_fRight;
        if (c.shrinks) {
            EXPECT_NEAR(fitted, c.casterRadius, 1e-3f);
            EXPECT_LT(fitted, sliceRadius);
        } else {
            EXPECT_FLOAT_EQ(fitted, sliceRadius);
        }
    }
}


TEST_F(SplitShadowClickTest, SliceTransitionsMakeTheNoiseMapOnceAndFillTheTransitionMatrix) {
    Caster({20.0f, 0.0f, 0.0f}, 2.0f);
    ASSERT_EQ(Frame(), 1u);
    // Without transitions no noise map is made; the first generation with them enabled creates it,
    // and the pointer compared at the end shows that later ones reuse it.
    EXPECT_EQ(split->GetNoiseMap(), nullptr);
    KyPSSMSplitSettings* settings = split->GetSettings(generator, false);
    settings->SetTransitionsEnabled(true);
    settings->SetNoiseScale(0.5f);
    generator->SetNodeListsChanged(true);
    ASSERT_EQ(Frame(), 1u);
    KyNoiseMap* noise = split->GetNoiseMap();
    ASSERT_NE(noise, nullptr);
    ASSERT_NE(noise->GetTexture(), nullptr);
    EXPECT_EQ(noise->GetTexture()->GetWidth(), 128u);
    EXPECT_EQ(noise->GetClampMode(), 3u);
    const float (&m)[4][4] = settings->GetTransitionCamera()->GetWorldToCameraMatrix();
    for (uint32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        // The flat array holds four values per row. The first two columns of the world-to-camera
        // matrix are scaled by the noise scale of 0.5 and the third is zeroed, so depth along that
        // camera has no influence on the noise coordinates.
        EXPECT_FLOAT_EQ(settings->GetTransitionMatrix()[row * 4], 0.5f * m[row][0]);
        EXPECT_FLOAT_EQ(settings->GetTransitionMatrix()[row * 4 + 1], 0.5f * m[row][1]);
        EXPECT_EQ(settings->GetTransitionMatrix()[row * 4 + 2], 0.0f);
    }
    generator->SetNodeListsChanged(true);
    ASSERT_EQ(Frame(), 1u);
    EXPECT_EQ(split->GetNoiseMap(), noise);
}

}  // namespace
}  // namespace kytest


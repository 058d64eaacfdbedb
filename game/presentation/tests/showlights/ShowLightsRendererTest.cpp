// The show-light renderer: preparing a light's geometry when its scene
// appears, the colour constants, culling of dark lights and of halos that
// face away from the camera, and the objects it leaves alone.
#include <gtest/gtest.h>

#include <cmath>

#include "ShowLightsTestWorld.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/presentation/showlights/ShowLightsRenderer.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace showlighttest;

// Runs a TQShowLightsRenderer inside a show-lights system that holds one white light in group
// "left", then reads back what the renderer wrote on the scene objects. Each test builds a scene
// graph, places a camera, may write the light's record directly, and steps the system, which
// drives the renderer as its presenter. Scene gives the same root and camera for whatever entity
// is asked about. Both pointers start null, so a test decides when the light's scene appears.
class Scene : public ITQShowLightsScene {
public:
    KyAVObject* GetSceneRoot(tun::EntityID) override { return root.Get(); }
    KyCamera* GetBackgroundCamera() override { return camera.Get(); }
    KyPointer<KyNode> root;
    KyPointer<KyCamera> camera;
};

class ShowLightsRendererTest : public World {
public:
    // The order matters: the string table and engine libraries come up before the renderer, and
    // the presenter is set before system->Init(), because Init hands the light over. The first
    // test relies on this when it counts one entry before any frame has run.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = std::make_unique<TQShowLightsRenderer>();
        renderer->SetScene(&scene);
        system->SetPresenter(renderer.get());
        light = Light("left");
        Set(light, kTQLightBaseColorProperty, tov::Color{1.0f, 1.0f, 1.0f}, tun::ColorType::kDataType);
        Set(light, kTQLightBaseIntensityProperty, 1.0f, tun::Float32Type::kDataType);
        system->Init();
        game.Sections({"verse"});
    }
    // Undoes SetUp from the top down. The presenter is detached first because the system was given
    // a raw pointer to the renderer. The scene and mesh pointers are emptied by hand because
    // fixture members are destroyed only after TearDown, when the libraries are already shut down.
    void TearDown() override {
        system->SetPresenter(nullptr);
        renderer.reset();
        scene.root = nullptr;
        scene.camera = nullptr;
        lamp = halo = device = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Meshes made here differ only in their name, so any difference in how the renderer treats
    // lamp, halo and device comes from that name.
    static KyPointer<KyMesh> Mesh(const char* name) {
        KyPointer<KyMesh> mesh = new KyMesh();
        mesh->SetName(KyFixedString(name));
        KyBound bound;
        bound.radius = 1.0f;
        mesh->SetModelBound(bound);
        return mesh;
    }
    // The light's scene: a lamp, a halo pointing along +x and the device.
    void BuildScene() {
        scene.root = new KyNode();
        lamp = Mesh("lamp");
        halo = Mesh("PS_CameraHalo");
        device = Mesh("lightDevice");
        scene.root->AttachChild(lamp);
        scene.root->AttachChild(halo);
        scene.root->AttachChild(device);
        scene.root->Update(0.0f);
    }
    // The camera 100 units away at the angle (degrees) from the halo's axis.
    void CameraAt(float degrees) {
        // Each call makes a new camera, so a pointer to an earlier one goes stale. No rotation is
        // set; only the position varies. At 30 degrees it is about (86.6, 50, 0), at 45 degrees
        // about (70.7, 70.7, 0).
        scene.camera = new KyCamera();
        const float radians = degrees * 3.14159265f / 180.0f;
        scene.camera->SetTranslate(KyPoint3{100.0f * std::cos(radians), 100.0f * std::sin(radians), 0.0f});
        scene.camera->Update(0.0f);
    }
    // Gives -1 in every channel when the cast yields no colour data. The tests expect values of
    // zero or more, so an absent constant fails the comparison even where 0 is expected.
    static KyColorA Constant(KyAVObject* object, const char* name) {
        auto* extra = KyDynamicCast<KyColorExtraData>(object->GetExtraData(KyFixedString(name)));
        return extra != nullptr ? extra->GetValue() : KyColorA{-1.0f, -1.0f, -1.0f, -1.0f};
    }
    // A sixtieth of a second is below the system's cap of a fifteenth, so the step counts in full.
    void Frame() { system->Update(1.0f / 60.0f); }

    // Declared before the renderer, which keeps a pointer to it, so it is also destroyed after the
    // renderer.
    Scene scene;
    std::unique_ptr<TQShowLightsRenderer> renderer;
    tun::EntityPtr light;
    KyPointer<KyMesh> lamp, halo, device;
};

TEST_F(ShowLightsRendererTest, ALateSceneIsPreparedOnTheFirstFrameItExists) {
    ASSERT_EQ(renderer->GetEntries().size(), 1u);
    // With no root yet, frames must leave the entry unprepared without giving up on it: the same
    // entry is prepared on the third frame, once the root exists. No camera is set in this test,
    // so preparing must work without one.
    Frame();
    Frame();
    EXPECT_FALSE(renderer->GetEntries()[0].prepared);
    BuildScene();
    Frame();
    ASSERT_TRUE(renderer->GetEntries()[0].prepared);
    // Three meshes hang under the root, but only lamp and halo are taken.
    EXPECT_EQ(renderer->GetEntries()[0].geometries.size(), 2u);
    auto* depth = KyDynamicCast<KyZBufferProperty>(lamp->GetProperty(KyProperty::kZBuffer));
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->GetZBufferTest());
    EXPECT_FALSE(depth->GetZBufferWrite());
    // The device keeps what it had: no constants, no depth property.
    EXPECT_EQ(device->GetExtraData(KyFixedString("LightColor")), nullptr);
    EXPECT_EQ(device->GetProperty(KyProperty::kZBuffer), nullptr);
}

TEST_F(ShowLightsRendererTest, TheConstantsCarryColourTimesIntensity) {
    BuildScene();
    CameraAt(0.0f);
    // This frame prepares the geometry. The record is written after it, and the next frame carries
    // the new values into the constants.
    Frame();
    system->GetRecord(0)->color = tov::Color{1.0f, 0.5f, 0.0f};
    system->GetRecord(0)->intensity = 0.5f;
    Frame();
    // Each channel is multiplied by the intensity: 1.0 * 0.5 = 0.5, 0.5 * 0.5 = 0.25 and 0 * 0.5 =
    // 0. Alpha stays 1 and is not scaled.
    const KyColorA color = Constant(lamp, "LightColor");
    EXPECT_FLOAT_EQ(color.r, 0.5f);
    EXPECT_FLOAT_EQ(color.g, 0.25f);
    EXPECT_FLOAT_EQ(color.b, 0.0f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
    // The direction along the halo's +x axis is stored with length 600, not as a unit vector.
    // CameraPos holds the real camera x of 100 on the halo, but 1 on the lamp.
    EXPECT_FLOAT_EQ(Constant(halo, "WorldLightDir").r, 600.0f);
    EXPECT_FLOAT_EQ(Constant(halo, "CameraPos").r, 100.0f);
    EXPECT_FLOAT_EQ(Constant(lamp, "CameraPos").r, 1.0f);
    EXPECT_FALSE(lamp->GetAppCulled());
    EXPECT_FALSE(halo->GetAppCulled());
}

TEST_F(ShowLightsRendererTest, DarkLightsAndHalosFacingAwayAreCulled) {
    // Darkness is judged on the sum of the scaled channels: 3 * 0.2 * 0.01 = 0.006 culls both
    // objects, even with the halo facing the camera, while 3 * 0.2 * 1.0 = 0.6 does not. The angle
    // affects the halo alone, and its limit lies somewhere between cosine 0.707 and 0.866.
    const struct {
        float r, intensity, cameraDegrees;
        bool lampCulled, haloCulled;
    } rows[] = {
        {0.2f, 0.01f, 0.0f, true, true},    // sums to 0.006
        {0.2f, 1.0f, 0.0f, false, false},   // points at the camera
        {0.2f, 1.0f, 45.0f, false, true},   // cosine 0.707
        {0.2f, 1.0f, 30.0f, false, false},  // cosine 0.866
    };
    BuildScene();
    // The rows share one scene, so their order is part of the test: the second row must show what
    // the first one culled, and the fourth must bring back the halo culled by the third.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cameraDegrees);
        CameraAt(row.cameraDegrees);
        system->GetRecord(0)->color = tov::Color{row.r, row.r, row.r};
        system->GetRecord(0)->intensity = row.intensity;
        // In the first row this frame also has to prepare the geometry, so the checks follow a
        // second frame that starts with it prepared.
        Frame();
        Frame();
        EXPECT_EQ(lamp->GetAppCulled(), row.lampCulled);
        EXPECT_EQ(halo->GetAppCulled(), row.haloCulled);
    }
}

TEST_F(ShowLightsRendererTest, AParticleHaloIsPreparedAndCulledLikeAMeshHalo) {
    // The light's scene with its halo made of particles, and a spark system
    // beside the lamp: both take part, the halo as a halo.
    scene.root = new KyNode();
    lamp = Mesh("lamp");
    KyPointer<KyPSParticleSystem> particles = new KyPSParticleSystem();
    particles->SetName(KyFixedString("PS_CameraHalo"));
    KyPointer<KyPSParticleSystem> sparks = new KyPSParticleSystem();
    sparks->SetName(KyFixedString("sparks"));
    for (KyPSParticleSystem* ps : {particles.Get(), sparks.Get()}) {
        KyBound bound;
        bound.radius = 1.0f;
        ps->SetModelBound(bound);
        scene.root->AttachChild(ps);
    }
    scene.root->AttachChild(lamp);
    scene.root->Update(0.0f);
    CameraAt(0.0f);
    Frame();
    ASSERT_TRUE(renderer->GetEntries()[0].prepared);
    const auto& geometries = renderer->GetEntries()[0].geometries;
    ASSERT_EQ(geometries.size(), 3u);
    // The count is needed beside the check in the loop, which would pass without testing anything
    // if no geometry were marked as a halo.
    int halos = 0;
    for (const auto& g : geometries) {
        if (g.halo) {
            ++halos;
            EXPECT_EQ(g.object.Get(), particles.Get());
        }
    }
    EXPECT_EQ(halos, 1);
    Frame();
    EXPECT_FLOAT_EQ(Constant(particles, "WorldLightDir").r, 600.0f);
    EXPECT_FLOAT_EQ(Constant(particles, "CameraPos").r, 100.0f);
    // The white base colour times the intensity of 1 from SetUp gives 1; the spark system is lit
    // like the lamp.
    EXPECT_FLOAT_EQ(Constant(sparks, "LightColor").r, 1.0f);
    EXPECT_FALSE(particles->GetAppCulled());
    // At cosine 0.707 the particle halo is culled as the mesh halo is, while the sparks ignore the
    // angle.
    CameraAt(45.0f);
    Frame();
    EXPECT_TRUE(particles->GetAppCulled());
    EXPECT_FALSE(sparks->GetAppCulled());
    particles = nullptr;
    sparks = nullptr;
}

}  // namespace

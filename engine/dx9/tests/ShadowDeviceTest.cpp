// The shadow manager on the Direct3D 9 renderer: the device's shader
// versions decide whether shadows are supported, and a device reset makes
// the active maps render again.
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"

namespace {

using namespace gpu;

class ShadowDeviceTest : public dx9test::DX9Test {
protected:
    // The manager starts after the base fixture and is shut down before it. Shadows are requested
    // here, before a test calls Make(), so the tests see what device creation makes of a standing
    // request.
    void SetUp() override {
        DX9Test::SetUp();
        ASSERT_TRUE(KyShadowManager::Initialize());
        KyShadowManager::Get()->SetShadowsEnabled(true, false);
    }
    void TearDown() override {
        // The light is a fixture member and would otherwise outlive the manager, together with
        // anything it still holds.
        light = nullptr;
        KyShadowManager::Shutdown();
        DX9Test::TearDown();
    }
    // Begin's result is kept and tested last, so EndFrame and DisplayFrame run even when
    // BeginFrame fails. With the operands swapped, a lost device would skip DisplayFrame.
    bool Frame() {
        const bool begun = renderer->BeginFrame();
        renderer->EndFrame();
        return renderer->DisplayFrame() && begun;
    }
    KyPointer<KySpotLight> light;
};

// The renderer sets up the program caches of the materials its neighbours
// name at device creation: the shadow manager's three write materials while
// it exists, none after.
TEST_F(ShadowDeviceTest, TheNeighboursNameTheManagersWriteMaterials) {
    KyDX9NeighbourSeam& neighbours = KyDX9Seams::GetNeighbours();
    KyShadowManager* shadows = KyShadowManager::Get();
    ASSERT_EQ(neighbours.GetShadowWriteMaterialCount(), 3u);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_NE(neighbours.GetShadowWriteMaterial(kind), nullptr);
        EXPECT_EQ(neighbours.GetShadowWriteMaterial(kind), shadows->GetShadowWriteMaterial(kind));
    }
    // Valid kinds are 0 to 2; the first one past them answers null.
    EXPECT_EQ(neighbours.GetShadowWriteMaterial(3), nullptr);
    KyShadowManager::Shutdown();
    EXPECT_EQ(neighbours.GetShadowWriteMaterialCount(), 0u);
    EXPECT_EQ(neighbours.GetShadowWriteMaterial(0), nullptr);
    // Restores the manager, so that TearDown finds the same state as after SetUp.
    ASSERT_TRUE(KyShadowManager::Initialize());
}

TEST_F(ShadowDeviceTest, PixelShadersBelowTwoLeaveShadowsOff) {
    // Direct3D keeps the major version in the second-lowest byte and the minor in the lowest, so
    // this is pixel shader 1.4. It has to be set before Make() creates the device.
    adapter.caps.PixelShaderVersion = 0xFFFF0104;
    ASSERT_NE(Make(), nullptr);
    KyShadowManager* shadows = KyShadowManager::Get();
    EXPECT_FALSE(shadows->GetShadowsSupported());
    EXPECT_FALSE(shadows->GetShadowsEnabled());
    // Asking again does not help: missing support outweighs the request.
    shadows->SetShadowsEnabled(true, false);
    EXPECT_FALSE(shadows->GetShadowsEnabled());
}

// Does not ask for shadows itself, so the enabled state comes from the request in SetUp.
TEST_F(ShadowDeviceTest, ShaderModelThreeSupportsShadows) {
    ASSERT_NE(Make(), nullptr);
    EXPECT_TRUE(KyShadowManager::Get()->GetShadowsSupported());
    EXPECT_TRUE(KyShadowManager::Get()->GetShadowsEnabled());
}

TEST_F(ShadowDeviceTest, AResetRendersTheActiveMapsAgain) {
    ASSERT_NE(Make(), nullptr);
    KyShadowManager* shadows = KyShadowManager::Get();
    light = new KySpotLight();
    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
    ASSERT_TRUE(shadows->RegisterShadowGenerator(generator));
    KyShadowMap* map = shadows->CreateShadowMap(256, 256, generator->GetShadowTechnique()->GetShadowMapFormat(),
                                                nullptr, 0, 3);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(generator->AssignShadowMap(map, 0, nullptr, 0));
    // Clears the map's flag first, so that the dirty state seen after the reset can only have come
    // from the frames in between.
    map->GetRenderClick()->SetNeedsRendering(false);
    ASSERT_FALSE(generator->AreShadowMapsDirty());

    // The device is first lost, then ready for a reset, with a frame in each state. One reset in
    // total is expected over both.
    Sim()->SetCooperativeLevel(D3DERR_DEVICELOST);
    Frame();
    Sim()->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    Frame();
    ASSERT_EQ(renderer->GetResetCount(), 1u);
    EXPECT_TRUE(map->GetRenderClick()->GetNeedsRendering());
    EXPECT_TRUE(generator->AreShadowMapsDirty());
    shadows->DeleteShadowGenerator(generator);
}

}  // namespace

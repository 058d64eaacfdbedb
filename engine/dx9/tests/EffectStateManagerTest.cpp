// The effects' state manager: states and programs already in the
// renderer's cache send nothing, textures raise the highest stage, bool
// constants past their file are refused, and the instance follows the
// renderer's cache.
#include <string>

#include "engine/dx9/effects/KyD3DXEffectStateManager.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"

namespace {

using dx9test::ShaderTest;
using dx9test::Starting;

// Calls the manager directly, as an effect would, and reads the outcome from the call log, the
// renderer's cached states and the constant register cache. The instance sits behind a static
// getter, so both tests fetch it with the fixture's renderer, and TearDown destroys it before the
// base fixture goes down. One test counts the calls that got through; the other covers the stage
// mark, the constant range check and the interface query.
class EffectStateManagerTest : public ShaderTest {
protected:
    void TearDown() override {
        KyD3DXEffectStateManager::DestroyEffectStateManager();
        ShaderTest::TearDown();
    }
};

TEST_F(EffectStateManagerTest, WhatTheCacheHoldsAlreadySendsNothing) {
    KyD3DXEffectStateManager* manager = KyD3DXEffectStateManager::GetEffectStateManager(renderer);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(KyD3DXEffectStateManager::GetEffectStateManager(renderer), manager) << "one instance";
    EXPECT_EQ(KyD3DXEffectStateManager::GetEffectStateManager(nullptr), nullptr);
    // Values other than those the cache holds now.
    KyDX9RenderState* state = renderer->GetRenderState();
    // Picks a cull mode the cache does not hold: CW cached gives CCW, anything else gives CW. The
    // first set below is then a real change, whatever the start state. The filter is chosen the
    // same way.
    const uint32_t cull = state->GetRenderState(gpu::D3DRS_CULLMODE) == gpu::D3DCULL_CW ? gpu::D3DCULL_CCW : gpu::D3DCULL_CW;
    const uint32_t filter =
        state->GetSamplerState(0, gpu::D3DSAMP_MINFILTER) == gpu::D3DTEXF_POINT ? gpu::D3DTEXF_LINEAR : gpu::D3DTEXF_POINT;
    StartLog();
    ASSERT_EQ(manager->SetRenderState(gpu::D3DRS_CULLMODE, cull), gpu::D3D_OK);
    ASSERT_EQ(manager->SetRenderState(gpu::D3DRS_CULLMODE, cull), gpu::D3D_OK);
    ASSERT_EQ(manager->SetSamplerState(0, gpu::D3DSAMP_MINFILTER, filter), gpu::D3D_OK);
    ASSERT_EQ(manager->SetSamplerState(0, gpu::D3DSAMP_MINFILTER, filter), gpu::D3D_OK);
    // Answers D3D_OK all the same, so the result does not tell a caller that nothing was sent.
    ASSERT_EQ(manager->SetFVF(0), gpu::D3D_OK);
    ASSERT_EQ(manager->SetFVF(gpu::D3DFVF_XYZ), gpu::D3D_OK);
    ASSERT_EQ(manager->SetFVF(gpu::D3DFVF_XYZ), gpu::D3D_OK);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(Starting(calls, "SetRenderState").size(), 1u);
    EXPECT_EQ(Starting(calls, "SetSamplerState").size(), 1u);
    EXPECT_EQ(Starting(calls, "SetFVF").size(), 1u) << "0 ignored, the same one once";
    EXPECT_EQ(state->GetRenderState(gpu::D3DRS_CULLMODE), cull);
}

TEST_F(EffectStateManagerTest, TexturesRaiseTheHighestStageAndConstantsMustFit) {
    KyD3DXEffectStateManager* manager = KyD3DXEffectStateManager::GetEffectStateManager(renderer);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetHighestTextureStage(), -1);
    // The mark goes by stage number, so null textures count too, and stage 1 after stage 2 leaves
    // it at 2.
    manager->SetTexture(2, nullptr);
    manager->SetTexture(1, nullptr);
    EXPECT_EQ(manager->GetHighestTextureStage(), 2);
    manager->ResetHighestTextureStage();
    EXPECT_EQ(manager->GetHighestTextureStage(), -1);

    KyD3DConstantRegisterCache* registers = renderer->GetRenderState()->GetConstantRegisterCache();
    ASSERT_NE(registers, nullptr);
    const uint32_t bools = registers->GetBooleanCount(KyD3DConstantRegisterCache::kPixel);
    // Keeps the unsigned bools - 2 below from wrapping around.
    ASSERT_GT(bools, 1u);
    const gpu::BOOL values[2] = {TRUE, TRUE};
    // Start plus count may equal the file's size: with 16 registers 14 + 2 fits, while 15 + 2 does
    // not.
    EXPECT_EQ(manager->SetPixelShaderConstantB(bools - 2, values, 2), gpu::D3D_OK);
    EXPECT_EQ(manager->SetPixelShaderConstantB(bools - 1, values, 2), gpu::D3DERR_INVALIDCALL) << "one past the file";
    const float floats[4] = {1, 2, 3, 4};
    EXPECT_EQ(manager->SetVertexShaderConstantF(0, floats, 1), gpu::D3D_OK);
    EXPECT_EQ(registers->GetFloats(KyD3DConstantRegisterCache::kVertex)[2], 3.0f) << "into the register cache";
    void* object = nullptr;
    ASSERT_EQ(manager->QueryInterface(gpu::IID_ID3DXEffectStateManager, &object), gpu::D3D_OK);
    EXPECT_EQ(object, manager);
    // Gives back the reference that came with the queried pointer.
    manager->Release();
    EXPECT_EQ(manager->QueryInterface(gpu::IID_ID3DXEffect, &object), gpu::E_NOINTERFACE);
}

}  // namespace

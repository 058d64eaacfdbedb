// Render-state groups, stage-state groups and texture stages: one node per
// state, indexes past the limits ignored, the texture rules of
// non-power-of-two and unmipmapped textures, and the projection kinds.
#include "engine/dx9/shaders/KyD3DRenderStateGroup.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/render/KySourceTexture.h"

namespace {

using namespace gpu;
using dx9test::ShaderTest;
using dx9test::Starting;

// Hands the stage a device texture with the properties the test names.
class TextureSeam : public KyDX9DefaultsSeam {
public:
    IDirect3DBaseTexture9* PrepareTextureForRendering(KyDX9Renderer&, KyTexture*, bool& mipmapped,
                                                      bool& nonPowerOfTwo) override {
        mipmapped = this->mipmapped;
        nonPowerOfTwo = this->nonPowerOfTwo;
        return texture;
    }
    IDirect3DBaseTexture9* texture = nullptr;
    bool mipmapped = true;
    bool nonPowerOfTwo = false;
};

class StateGroupTest : public ShaderTest {
protected:
    void SetUp() override {
        // A device with conditional support for non-power-of-two textures.
        adapter.caps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
        ShaderTest::SetUp();
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(renderer->GetD3DDevice()->CreateTexture(6, 6, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        seam.texture = Ref<IDirect3DBaseTexture9>::Adopt(texture);
        defaults.texture = seam.texture.Get();
        formerDefaults = KyDX9Seams::SetDefaults(&defaults);
        engineTexture = new KySourceTexture();
    }
    void TearDown() override {
        KyDX9Seams::SetDefaults(formerDefaults);
        engineTexture = nullptr;
        seam.texture.Reset();
        ShaderTest::TearDown();
    }
    struct {
        Ref<IDirect3DBaseTexture9> texture;
    } seam;
    TextureSeam defaults;
    KyDX9DefaultsSeam* formerDefaults = nullptr;
    KyPointer<KyTexture> engineTexture;
};

TEST_F(StateGroupTest, AStateIsOneNodeThatMovesBetweenTheSavedAndUnsavedLists) {
    KyD3DRenderStateGroup* group = KyD3DRenderStateGroup::Acquire();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->SetRenderState(D3DRS_CULLMODE, 1, false));
    EXPECT_TRUE(group->SetRenderState(D3DRS_CULLMODE, 2, false));
    EXPECT_EQ(group->GetUnsavedCount(), 1u);
    EXPECT_TRUE(group->SetRenderState(D3DRS_CULLMODE, 3, true));
    EXPECT_EQ(group->GetUnsavedCount(), 0u);
    EXPECT_EQ(group->GetSavedCount(), 1u);
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(group->GetRenderState(D3DRS_CULLMODE, value, saved));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(saved);
    group->RemoveRenderState(D3DRS_ZENABLE);
    EXPECT_EQ(group->GetSavedCount(), 1u) << "removing a state the group lacks changes nothing";
    group->RemoveRenderState(D3DRS_CULLMODE);
    EXPECT_FALSE(group->GetRenderState(D3DRS_CULLMODE, value, saved));
    KyD3DRenderStateGroup::Release(group);
}

TEST_F(StateGroupTest, StageAndSamplerIndexesPastTheirLimitsAreIgnored) {
    KyD3DStageStateGroup* group = KyD3DStageStateGroup::Acquire();
    ASSERT_NE(group, nullptr);
    group->SetStageState(33, 1, false);
    group->SetSamplerState(14, 1, false, false);
    EXPECT_EQ(group->GetUnsavedStageCount() + group->GetUnsavedSamplerCount(), 0u);
    group->SetStageState(32, 5, true);
    group->SetStageState(32, 6, false);
    EXPECT_EQ(group->GetSavedStageCount(), 0u);
    EXPECT_EQ(group->GetUnsavedStageCount(), 1u);
    KyD3DStageStateGroup::Release(group);
}

TEST_F(StateGroupTest, ConditionalNonPowerOfTwoTexturesClampAndTurnWrappingOff) {
    KyPointer<KyD3DTextureStage> stage = KyD3DTextureStage::Acquire();
    ASSERT_TRUE(stage);
    stage->SetTexture(engineTexture);
    defaults.nonPowerOfTwo = true;
    KyDX9RenderState* state = renderer->GetRenderState();
    state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(130), 1);  // WRAP2
    state->SetRenderState(static_cast<D3DRENDERSTATETYPE>(200), 3);  // WRAP10
    state->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    ASSERT_NE(renderer->GetFlags() & KyDX9Renderer::kCapNonPow2Conditional, 0u);
    ASSERT_EQ(renderer->GetFlags() & KyDX9Renderer::kCapNonPow2, 0u);
    stage->Apply();
    EXPECT_EQ(state->GetSamplerState(0, D3DSAMP_ADDRESSU), static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(state->GetSamplerState(0, D3DSAMP_ADDRESSV), static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(state->GetRenderState(static_cast<D3DRENDERSTATETYPE>(130)), 0u);
    EXPECT_EQ(state->GetRenderState(static_cast<D3DRENDERSTATETYPE>(200)), 0u);
}

TEST_F(StateGroupTest, AnUnmipmappedTextureDrawsWithoutMipFiltering) {
    KyPointer<KyD3DTextureStage> stage = KyD3DTextureStage::Acquire();
    ASSERT_TRUE(stage);
    stage->SetTexture(engineTexture);
    stage->SetFilterModes(6);  // the table's trilinear row
    defaults.mipmapped = false;
    stage->Apply();
    EXPECT_EQ(renderer->GetRenderState()->GetSamplerState(0, D3DSAMP_MIPFILTER), static_cast<uint32_t>(D3DTEXF_NONE));
    EXPECT_EQ(renderer->GetRenderState()->GetTexture(0), seam.texture.Get());
}

TEST_F(StateGroupTest, ProjectionKindFourIsOneFixedMatrix) {
    D3DMATRIX source, view;
    for (int i = 0; i < 16; ++i) {
        source.m[i / 4][i % 4] = static_cast<float>(i + 1);
        view.m[i / 4][i % 4] = static_cast<float>(16 - i);
    }
    D3DMATRIX out;
    ASSERT_TRUE(KyD3DTextureStage::ComputeProjection(4, source, view, out));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool half = (r == 1 && c == 1) || (r == 2 && c == 0) || (r == 3 && c == 0) || (r == 3 && c == 1);
            EXPECT_EQ(out.m[r][c], half ? 0.5f : 0.0f) << r << "," << c;
        }
    EXPECT_FALSE(KyD3DTextureStage::ComputeProjection(7, source, view, out));
}

TEST_F(StateGroupTest, AStageWithoutTextureBindsNoneAndSkipsItsTransform) {
    KyPointer<KyD3DTextureStage> stage = KyD3DTextureStage::Acquire();
    ASSERT_TRUE(stage);
    stage->SetTextureSource(KyD3DTextureStage::kSourceProjected | 1, nullptr);
    StartLog();
    stage->Apply();
    EXPECT_TRUE(Starting(Calls(), "SetTransform").empty());
}

}  // namespace

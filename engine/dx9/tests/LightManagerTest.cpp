// The fixed-function light manager on the simulating device: unlit
// replacing textures, the eight-light limit, dim lights, the ambient sum,
// calls kept to what changed, and indexes freed by a reset.
#include "engine/dx9/lights/KyDX9FixedLightManager.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9TestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyVertexColorProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"

namespace {

using namespace gpu;
using dx9test::DX9Test;
using dx9test::Starting;

// Hands a hand-built effect state straight to the light manager, so no scene has to be drawn.
// `lights` holds the lights in creation order and keeps the raw pointers returned by Point and
// Ambient valid. Lights() goes through the renderer, so a test calls Make before it.
class LightManagerTest : public DX9Test {
protected:
    KyDX9FixedLightManager& Lights() { return *renderer->GetLightManager(); }
    KyPointLight* Point(float dimmer = 1.0f) {
        KyPointer<KyPointLight> light = new KyPointLight();
        light->SetDimmer(dimmer);
        light->SetDiffuseColor(KyColor{1.0f, 1.0f, 1.0f});
        lights.push_back(KyPointer<KyLight>(light.Get()));
        state->AddEffect(light);
        return light;
    }
    KyAmbientLight* Ambient(float red) {
        KyPointer<KyAmbientLight> light = new KyAmbientLight();
        // Only red is set, so the sum of several lights can be read from one channel.
        light->SetAmbientColor(KyColor{red, 0.0f, 0.0f});
        lights.push_back(KyPointer<KyLight>(light.Get()));
        state->AddEffect(light);
        return light;
    }
    // Lit with the emissive, ambient and diffuse terms.
    KyPointer<KyVertexColorProperty> Lit() {
        KyPointer<KyVertexColorProperty> property = new KyVertexColorProperty();
        property->SetLightingMode(KyVertexColorProperty::kLightingEAD);
        return property;
    }
    // Counts the calls since the last StartLog. Callers pass the opening bracket with the name,
    // which keeps out calls whose longer names begin the same way.
    uint32_t Count(const char* call) {
        return static_cast<uint32_t>(Starting(Calls(), call).size());
    }

    KyPointer<KyDynamicEffectState> state = new KyDynamicEffectState();
    std::vector<KyPointer<KyLight>> lights;
};

TEST_F(LightManagerTest, ABaseTextureThatReplacesTheColourIsDrawnUnlit) {
    ASSERT_NE(Make(), nullptr);
    Point();
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    KyPointer<KySourceTexture> texture = new KySourceTexture();
    texturing->SetBaseTexture(texture);
    // Mode 0 lets the texture replace the colour and mode 2 multiplies the two, so lighting
    // matters only for the second.
    texturing->SetApplyMode(0);
    StartLog();
    Lights().SetState(state, texturing, Lit());
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(Count("SetLight("), 0u);
    texturing->SetApplyMode(2);
    Lights().SetState(state, texturing, Lit());
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_LIGHTING), 1u)
        << "a modulated base is lit";
    // The log was not restarted, so this one call is the total for both states: the unlit one sent
    // nothing although the light was already in it.
    EXPECT_EQ(Count("SetLight("), 1u);
}

TEST_F(LightManagerTest, TheFirstEightLightsInTheStatesOrderAreEnabled) {
    ASSERT_NE(Make(), nullptr);
    // Two more than the eight lights that can be enabled at once.
    for (int i = 0; i < 10; ++i) Point();
    StartLog();
    Lights().SetState(state, nullptr, Lit());
    EXPECT_EQ(Count("SetLight("), 8u);
    EXPECT_EQ(Count("LightEnable("), 8u);
    EXPECT_EQ(Lights().GetActiveLightCount(), 8u);
    // The state keeps its lights sorted by their serial index: creation order.
    for (size_t i = 0; i < lights.size(); ++i) {
        SCOPED_TRACE(i);
        // Lights 0 to 7 must hold an index, and lights 8 and 9 a negative one.
        EXPECT_EQ(Lights().GetLightIndex(lights[i]) >= 0, i < 8);
    }
}

TEST_F(LightManagerTest, DimLightsAreLeftOutAndAmbientLightsSumToASaturatedColour) {
    ASSERT_NE(Make(), nullptr);
    // The dimmer is small but not zero, so the light is left out for being too faint, not for
    // being switched off.
    KyPointLight* dim = Point(0.005f);
    Ambient(0.5f);
    Ambient(0.75f);
    Lights().SetState(state, nullptr, Lit());
    EXPECT_EQ(Lights().GetLightIndex(dim), -1);
    // Ambient lights go into the D3DRS_AMBIENT colour instead of taking a device light, so the
    // count stays at zero with two of them in the state.
    EXPECT_EQ(Lights().GetActiveLightCount(), 0u);
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_AMBIENT), 0xFFFF0000u)
        << "0.5 + 0.75 red is 255";
}

TEST_F(LightManagerTest, TheSameStateTwiceMakesNoLightCalls) {
    ASSERT_NE(Make(), nullptr);
    Point();
    Point();
    // One property object serves all the calls; a new one from Lit() would be a changed input.
    KyPointer<KyVertexColorProperty> lit = Lit();
    Lights().SetState(state, nullptr, lit);
    StartLog();
    Lights().SetState(state, nullptr, lit);
    EXPECT_EQ(Count("SetLight("), 0u);
    EXPECT_EQ(Count("LightEnable("), 0u);
    // A light whose revision moved is sent again once the state is new.
    lights[0]->IncRevision();
    // State and property are still the same objects, so it is the new frame that makes the manager
    // look at the lights again.
    Lights().BeginFrame();
    // Restarted after BeginFrame, so the calls that switch the lights off are not counted. Then
    // both lights are enabled again, but only the one with the new revision has its data sent.
    StartLog();
    Lights().SetState(state, nullptr, lit);
    EXPECT_EQ(Count("SetLight("), 1u);
    EXPECT_EQ(Count("LightEnable("), 2u) << "the frame switched both off";
}

TEST_F(LightManagerTest, AResetFreesEveryIndexAndLightsGetIndexesAgain) {
    ASSERT_NE(Make(), nullptr);
    Point();
    Point();
    Lights().SetState(state, nullptr, Lit());
    EXPECT_EQ(Lights().GetUsedIndexCount(), 2u);
    // The two halves of a device reset, in order: ReleaseForReset forgets the lights and their
    // indexes, and ResetState prepares the manager for use again. The same state must afterwards
    // send both lights anew.
    Lights().ReleaseForReset();
    EXPECT_EQ(Lights().GetUsedIndexCount(), 0u);
    EXPECT_EQ(Lights().GetMappedLightCount(), 0u);
    Lights().ResetState();
    StartLog();
    Lights().SetState(state, nullptr, Lit());
    EXPECT_EQ(Lights().GetUsedIndexCount(), 2u);
    EXPECT_EQ(Count("SetLight("), 2u);
    // Releasing through the renderer has to reach the light manager, or the index of a light that
    // is gone would stay taken.
    EXPECT_TRUE(renderer->ReleaseEffectRendererData(lights[0]));
    EXPECT_EQ(Lights().GetUsedIndexCount(), 1u) << "a light that goes frees its index";
}

}  // namespace

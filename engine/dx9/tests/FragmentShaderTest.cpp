// Fragment and shadow-write shaders: configuration calls and their bounds,
// per-object stage textures (the n-th switched-on projected light, the
// coordinate set of a map), the shadow-write cull rule, and the shaders and
// caches the renderer makes.
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shaders/KyBitfieldDescriptor.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderDesc.h"

namespace {

using namespace gpu;
using dx9test::ShaderTest;

// Configures shaders by hand, runs their object update or pipeline step with a small call context,
// and reads the outcome from the pass, its stages or the renderer's cached states without drawing.
// Shader() gives most tests their start, an initialized shader with pass 0 alone, so calls that
// name pass 1 or higher are the refused cases. A context carries just what the step under test
// reads: dynamic effects for projected lights, a property state for texturing or stencil.
class FragmentShaderTest : public ShaderTest {
protected:
    // Uses EXPECT because an ASSERT cannot return from a function that yields a value.
    KyPointer<KyDX9FragmentShader> Shader() {
        KyPointer<KyDX9FragmentShader> shader = new KyDX9FragmentShader(nullptr, nullptr);
        uint32_t index = 0;
        EXPECT_TRUE(shader->AppendPass(index));
        EXPECT_TRUE(shader->Initialize());
        return shader;
    }
};

TEST_F(FragmentShaderTest, ConfigurationCallsRefuseMissingPassesAndKeepTheirMaps) {
    KyPointer<KyDX9FragmentShader> shader = Shader();
    // The second argument picks one of two separate maps, 0 or 1; 2 has no map, nor has pass 1.
    // Asking again returns the same map, so constants added earlier are not lost.
    KyShaderConstantMap* vertexMap = shader->GetPassConstantMap(0, 0);
    ASSERT_NE(vertexMap, nullptr);
    EXPECT_EQ(shader->GetPassConstantMap(0, 0), vertexMap);
    EXPECT_NE(shader->GetPassConstantMap(0, 1), vertexMap);
    EXPECT_EQ(shader->GetPassConstantMap(0, 2), nullptr);
    EXPECT_EQ(shader->GetPassConstantMap(1, 0), nullptr);
    // Starts at 9, a value no check expects, so the 1 read after the pixel program is set must
    // come from the call.
    uint32_t kind = 9;
    EXPECT_FALSE(shader->SetPassProgram(3, VertexProgram("v", dx9test::kPositionProgram), kind));
    EXPECT_TRUE(shader->SetPassProgram(0, PixelProgram("p", dx9test::kColorPixelProgram), kind));
    EXPECT_EQ(kind, 1u);
    EXPECT_NE(shader->GetPass(0)->GetPixelShader(), nullptr);
    EXPECT_FALSE(shader->SetPassAlphaBlend(2, true, false, 6, false, 7));
}

TEST_F(FragmentShaderTest, AlphaBlendingKeepsTheFactorsInForceWhenAskedTo) {
    KyPointer<KyDX9FragmentShader> shader = Shader();
    // The factors are the engine's own numbers and are converted: 6 becomes D3DBLEND_SRCALPHA,
    // whose Direct3D value is 5.
    ASSERT_TRUE(shader->SetPassAlphaBlend(0, true, false, 6, false, 7));
    KyD3DRenderStateGroup* group = shader->GetPass(0)->GetRenderStateGroup();
    ASSERT_NE(group, nullptr);
    uint32_t value = 0;
    bool saved = true;
    ASSERT_TRUE(group->GetRenderState(D3DRS_SRCBLEND, value, saved));
    EXPECT_EQ(value, static_cast<uint32_t>(D3DBLEND_SRCALPHA));
    EXPECT_FALSE(saved);
    // Keeping the source factor takes its entry out of the pass's group, so the 6 from the first
    // call is not applied again. The destination still changes, from 7 to 1, which is
    // D3DBLEND_ZERO.
    ASSERT_TRUE(shader->SetPassAlphaBlend(0, true, true, 6, false, 1));
    EXPECT_FALSE(group->GetRenderState(D3DRS_SRCBLEND, value, saved)) << "a kept source factor is not set";
    ASSERT_TRUE(group->GetRenderState(D3DRS_DESTBLEND, value, saved));
    EXPECT_EQ(value, static_cast<uint32_t>(D3DBLEND_ZERO));
    // Switching blending off writes an explicit 0 instead of removing the entry, so blending left
    // on by an earlier pass is turned off.
    ASSERT_TRUE(shader->SetPassAlphaBlend(0, false, false, 0, false, 0));
    ASSERT_TRUE(group->GetRenderState(D3DRS_ALPHABLENDENABLE, value, saved));
    EXPECT_EQ(value, 0u);
}

TEST_F(FragmentShaderTest, AProjectedLightStageTakesTheNthSwitchedOnEffect) {
    KyPointer<KyDX9FragmentShader> shader = Shader();
    int32_t sampler = -1;
    // The two calls fill stages 0 and 1 of the pass. The last argument says which projected light
    // each wants: 1 exists among the two switched-on ones, 5 does not.
    ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyTextureEffect::GetTextureTypeName(0), KyFixedString("L"), 1));
    ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyTextureEffect::GetTextureTypeName(0), KyFixedString("M"), 5));
    KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
    std::vector<KyPointer<KyTextureEffect>> lights;
    std::vector<KyPointer<KyTexture>> textures;
    for (int i = 0; i < 3; ++i) {
        KyPointer<KyTextureEffect> effect = new KyTextureEffect();
        effect->SetTextureType(KyDynamicEffect::kProjectedLight);
        textures.push_back(new KySourceTexture());
        effect->SetEffectTexture(textures.back());
        effect->SetSwitch(i != 0);  // the first is off
        effects->AddEffect(effect);
        lights.push_back(effect);
    }
    KyShaderCallContext context;
    context.m_pkEffects = effects;
    shader->UpdateObjectPipeline(context);
    // Index 1 counts the switched-on ones only: the list's third effect.
    KyTexture* chosen = shader->GetPass(0)->GetStage(0)->GetTexture();
    ASSERT_NE(chosen, nullptr);
    // The expected texture is worked out from the effects' own list, so the test does not rely on
    // whether AddEffect puts new entries first or last.
    const KyDynamicEffectState::ListNode* node = effects->GetProjectedLights();
    std::vector<KyTexture*> onTextures;
    for (; node != nullptr; node = node->next)
        if (node->effect->GetSwitch()) onTextures.push_back(static_cast<KyTextureEffect*>(node->effect)->GetEffectTexture());
    ASSERT_EQ(onTextures.size(), 2u);
    EXPECT_EQ(chosen, onTextures[1]);
    EXPECT_EQ(shader->GetPass(0)->GetStage(1)->GetTexture(), nullptr) << "an index past the list gives no texture";
}

TEST_F(FragmentShaderTest, AMapStageTakesTheMapsCoordinateSetOnlyWhenItsSelectorSaysSo) {
    KyPointer<KyDX9FragmentShader> shader = Shader();
    int32_t sampler = -1;
    ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyFixedString("Base"), KyFixedString("Base"), 0));
    KyD3DTextureStage* stage = shader->GetPass(0)->GetStage(0);
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    KyPointer<KyTexture> texture = new KySourceTexture();
    texturing->SetBaseTexture(texture);
    texturing->GetBaseMap()->SetTextureIndex(3);
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kTexturing, texturing);
    KyShaderCallContext context;
    context.m_pkProperties = properties;
    shader->UpdateObjectPipeline(context);
    EXPECT_EQ(stage->GetTexture(), texture.Get());
    uint32_t index = 99;
    bool saved = false;
    // False means the stage's group has no coordinate index at all, although the map asks for set
    // 3.
    EXPECT_FALSE(stage->GetStateGroup()->GetStageState(D3DTSS_TEXCOORDINDEX, index, saved))
        << "the stage keeps its own coordinate index";
    // The flag is added to those already there, because they also tell the stage to take its
    // texture from the base map. With it, the next update writes the map's 3.
    stage->SetObjectTextureFlags(stage->GetObjectTextureFlags() | KyDX9FragmentShader::kSelectorUVFromMap);
    shader->UpdateObjectPipeline(context);
    ASSERT_TRUE(stage->GetStateGroup()->GetStageState(D3DTSS_TEXCOORDINDEX, index, saved));
    EXPECT_EQ(index, 3u);
}

TEST_F(FragmentShaderTest, ShadowWriteCullingFollowsTheDrawModeOnlyWhileOn) {
    KyPointer<KyDX9ShadowWriteShader> shader = new KyDX9ShadowWriteShader(nullptr, nullptr);
    ASSERT_TRUE(shader->Initialize());
    KyPointer<KyStencilProperty> stencil = new KyStencilProperty();
    // The draw mode starts at bit 10 of the flags, so mode 2 is 2 << 10 = 2048.
    stencil->SetFlags(static_cast<uint16_t>(2u << 10));  // draw mode 2
    KyPointer<KyPropertyState> properties = new KyPropertyState();
    properties->SetAt(KyProperty::kStencil, stencil);
    KyShaderCallContext context;
    context.m_pkProperties = properties;
    KyDX9RenderState* state = renderer->GetRenderState();
    // NONE is neither of the two modes the shader sets for this draw mode, so the first check
    // shows that it left the state alone.
    state->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    renderer->SetShadowWriteCulling(false);
    shader->PreProcessPipeline(context);
    EXPECT_EQ(state->GetRenderState(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_NONE));
    renderer->SetShadowWriteCulling(true);
    shader->PreProcessPipeline(context);
    EXPECT_EQ(state->GetRenderState(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_CW));
    // A swap turns the chosen side around: the same draw mode that gave CW now gives CCW. It is
    // set back below because this state belongs to the renderer.
    state->SetCullSwap(true);
    shader->PreProcessPipeline(context);
    EXPECT_EQ(state->GetRenderState(D3DRS_CULLMODE), static_cast<uint32_t>(D3DCULL_CCW));
    state->SetCullSwap(false);
}

TEST_F(FragmentShaderTest, TheRendererMakesFragmentShadersAndRefusesCachesForOtherMaterials) {
    KyPointer<KyShader> fragment = renderer->CreateFragmentShader(nullptr);
    ASSERT_TRUE(fragment);
    EXPECT_TRUE(fragment->IsConfigurable());
    KyPointer<KyShader> shadow = renderer->CreateShadowWriteShader(nullptr);
    ASSERT_TRUE(shadow);
    EXPECT_STREQ(shadow->GetRTTI()->GetName(), "KyDX9ShadowWriteShader");
    // Without a description the renderer returns null here, whereas both shader calls above accept
    // one that is null.
    EXPECT_FALSE(renderer->CreateGPUProgramCache(nullptr, false, false, false, false, nullptr));
    // A fragment material's descriptor rides as the description's first one.
    KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor();
    KyPointer<KyShaderDesc> description = new KyShaderDesc();
    ASSERT_TRUE(description->AddDescription(descriptor));
    KyPointer<KyShader> built = renderer->CreateFragmentShader(description);
    ASSERT_TRUE(built);
    const auto* instance = static_cast<KyFragmentShaderInstanceDescriptor*>(built->GetInstanceDescriptor());
    // Compares addresses: the instance refers to the very descriptor put into the description, not
    // to a copy.
    EXPECT_EQ(instance->GetDescriptor(), descriptor.Get());
}

}  // namespace

// The fixed-function default shader's vertex inputs and passes, and the
// error shader's colours and drawing, on the simulating device.
#include "engine/dx9/defaults/KyD3DDefaultShader.h"
#include "engine/dx9/defaults/KyDX9Defaults.h"
#include "engine/dx9/defaults/KyDX9ErrorShader.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "tov/Math/Random.h"

namespace {

using namespace gpu;
using dx9test::ElementSpec;
using dx9test::ShaderTest;
using dx9test::Starting;
using E = KyDataStreamElement;
using Map = KyTexturingProperty::Map;

// Tests put properties and effects into the two state objects below, call Build, and read the
// passes back through StageState and PassBlend. Nothing is drawn on this route. The state objects
// last for the whole test, so a second Build also sees what the first one was given.
class DefaultShaderTest : public ShaderTest {
protected:
    KyD3DDefaultShader& Shader() { return *KyDX9Defaults::GetDefaultShader(*renderer); }
    KyPointer<KyTexture> Texture() {
        KyPointer<KyPixelData> pixels = KyPixelData::Create(4, 4, KyPixelFormat::FMT_A8R8G8B8, 1);
        // Preload is a static setting, so it is switched off just around Create and then put back
        // to the value it had, not to a fixed one. Otherwise textures made later would be created
        // under the changed setting.
        const bool preload = KySourceTexture::GetPreload();
        KySourceTexture::SetPreload(false);
        KyPointer<KyTexture> texture =
            KySourceTexture::Create(pixels, KyTexture::FormatRequest(), false);
        KySourceTexture::SetPreload(preload);
        return texture;
    }
    // A textured mesh: positions and one set of coordinates.
    KyPointer<KyMesh> Mesh() {
        KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
        AddStream(*mesh, {{E::F_FLOAT32_2, "TEXCOORD", 0}}, 3);
        return mesh;
    }
    // The fixture and the property state share this one object, so a test can still change it
    // through `texturing`, for example by adding a decal map, and the next Build takes the change
    // up.
    KyTexturingProperty& Texturing(uint32_t applyMode) {
        texturing = new KyTexturingProperty();
        texturing->SetApplyMode(applyMode);
        texturing->SetBaseTexture(Texture());
        properties->SetAt(KyProperty::kTexturing, texturing);
        return *texturing;
    }
    KyTextureEffect* ProjectedLight(bool clipped) {
        KyPointer<KyTextureEffect> effect = new KyTextureEffect();
        effect->SetTextureType(0);
        effect->SetEffectTexture(Texture());
        effect->SetClippingPlaneEnable(clipped);
        effects->AddEffect(effect);
        // The caller gets a raw pointer. The reference held in `kept` keeps it valid for as long
        // as the fixture lives.
        kept.push_back(KyPointer<KyObject>(effect.Get()));
        return effect;
    }
    // The same mesh serves as mesh and as object. A test may build repeatedly: the pass count
    // afterwards is that of the latest build, not a running total, as the fog test shows when it
    // goes from 2 to 3 and then to 1.
    void Build(KyMesh* mesh) {
        KyShaderCallContext context;
        context.m_pkMesh = mesh;
        context.m_pkObject = mesh;
        context.m_pkProperties = properties;
        context.m_pkEffects = effects;
        Shader().BeginFrame();
        Shader().UpdateObjectPipeline(context);
    }
    // The pass and the stage must exist, so tests assert GetPassCount before they read a state.
    uint32_t StageState(uint32_t pass, uint32_t stage, D3DTEXTURESTAGESTATETYPE type) {
        uint32_t value = 0;
        bool saved = false;
        Shader().GetPass(pass)->GetStage(stage)->GetStateGroup()->GetStageState(type, value, saved);
        return value;
    }
    // The pass's blend as its group sets it; (0, 0) when it sets none.
    std::pair<uint32_t, uint32_t> PassBlend(uint32_t pass) {
        // Zero is no D3DBLEND value, as D3DBLEND_ZERO is 1. A pair of zeros therefore can't be
        // mistaken for a blend that the pass really sets.
        uint32_t source = 0, destination = 0;
        bool saved = false;
        if (KyD3DRenderStateGroup* group = Shader().GetPass(pass)->GetRenderStateGroup()) {
            group->GetRenderState(D3DRS_SRCBLEND, source, saved);
            group->GetRenderState(D3DRS_DESTBLEND, destination, saved);
        }
        return {source, destination};
    }
    // True needs both halves: no adapter table was made, and the warning was reported. The reports
    // are cleared first so that a warning from an earlier mesh can't satisfy the second half.
    bool Refused(std::vector<ElementSpec> elements, const char* warning) {
        KyPointer<KyMesh> mesh = new KyMesh();
        mesh->SetSubmeshCount(1, 0);
        AddStream(*mesh, elements, 3);
        reports.lines.clear();
        return !Shader().CreateSemanticAdapterTable(mesh) && reports.Has(warning);
    }

    KyPointer<KyPropertyState> properties = new KyPropertyState();
    KyPointer<KyDynamicEffectState> effects = new KyDynamicEffectState();
    KyPointer<KyTexturingProperty> texturing;
    std::vector<KyPointer<KyObject>> kept;
};

TEST_F(DefaultShaderTest, TheFixedFunctionPipelineTakesOnlyTheInputsItCanDraw) {
    EXPECT_TRUE(
        Refused({{E::F_FLOAT32_4, "POSITION", 0}}, "No POSITION or POSITIONT stream on mesh"));
    // Position at 0 (12 bytes), something unused at 12, the normal at 16.
    EXPECT_TRUE(Refused({{E::F_FLOAT32_3, "POSITION", 0},
                         {E::F_FLOAT32_1, "TANGENT", 0},
                         {E::F_FLOAT32_3, "NORMAL", 0}},
                        "Expected to find datastream element with offset 12 but found 16"));
    // These elements leave no gap: the position at 0, the normal at 12 and the coordinates at 24.
    EXPECT_FALSE(Refused({{E::F_FLOAT32_3, "POSITION", 0},
                          {E::F_FLOAT32_3, "NORMAL", 0},
                          {E::F_FLOAT32_2, "TEXCOORD", 0}},
                         "KyD3DDefaultShader"));
    // A false result above could also come from a refusal with some other message. Three entries,
    // one for each element, show that the table was really built.
    EXPECT_EQ(Shader().GetSemanticAdapterTable().GetNumEntries(), 3u);
}

TEST_F(DefaultShaderTest, ABaseMapThatModulatesIsOnePassOfOneStage) {
    Texturing(2);
    KyPointer<KyMesh> mesh = Mesh();
    Build(mesh);
    ASSERT_EQ(Shader().GetPassCount(), 1u);
    ASSERT_EQ(Shader().GetPass(0)->GetStagesSet(), 1u);
    EXPECT_EQ(StageState(0, 0, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, 0, D3DTSS_ALPHAOP), static_cast<uint32_t>(D3DTOP_MODULATE));
    EXPECT_EQ(StageState(0, 0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(StageState(0, 0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(StageState(0, 0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
}

TEST_F(DefaultShaderTest, TwoClippedLightsAndABaseMapAreThreePassesWithTheirBlends) {
    Texturing(0);
    // Each clipped light gets a pass of its own, and the passes of the lights come before that of
    // the base map.
    ProjectedLight(true);
    ProjectedLight(true);
    KyPointer<KyMesh> mesh = Mesh();
    Build(mesh);
    ASSERT_EQ(Shader().GetPassCount(), 3u);
    EXPECT_EQ(PassBlend(0), std::make_pair(0u, 0u)) << "the object's own blending";
    // The three blends add up to (first light + second light) * base. With lights of 0.25 and 0.5
    // and a base of 0.5, pass 0 leaves 0.25, ONE and ONE raise it to 0.75, and ZERO with SRCCOLOR
    // multiplies it down to 0.375.
    EXPECT_EQ(PassBlend(1), std::make_pair(uint32_t{D3DBLEND_ONE}, uint32_t{D3DBLEND_ONE}));
    EXPECT_EQ(PassBlend(2), std::make_pair(uint32_t{D3DBLEND_ZERO}, uint32_t{D3DBLEND_SRCCOLOR}));
    EXPECT_EQ(Shader().GetPass(0)->GetStagesSet(), 2u) << "the light and its clip";
    EXPECT_EQ(StageState(0, 1, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_MODULATE));
    // The clip stage makes its coordinates from the vertex position in camera space instead of
    // reading the mesh's set. The low bits of this state hold a coordinate index, so the plain
    // comparison also requires that index to be 0.
    EXPECT_EQ(StageState(0, 1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEPOSITION);
    EXPECT_EQ(Shader().GetPass(0)->GetStage(1)->GetTexture(),
              KyDX9Defaults::GetDefaultTexture(*renderer))
        << "the clip stage samples the black-and-white default texture";
    ASSERT_EQ(Shader().GetPass(2)->GetStagesSet(), 1u) << "the base map alone";
    // SELECTARG1 passes its first argument through unchanged. The multiplication with the light
    // already in the target is left to the blend of this pass.
    EXPECT_EQ(StageState(2, 0, D3DTSS_COLOROP), static_cast<uint32_t>(D3DTOP_SELECTARG1));
}

TEST_F(DefaultShaderTest, FogOverTwoPassesAddsAPassOfTheFogColour) {
    Texturing(2);
    texturing->SetDecalMap(0, new Map(Texture(), 0, KyTexturingProperty::kWrapSWrapT,
                                      KyTexturingProperty::kFilterBilerp));
    KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
    alpha->SetFlags(0x200);  // alpha testing: the decal goes into a pass of its own
    properties->SetAt(KyProperty::kAlpha, alpha);
    KyPointer<KyMesh> mesh = Mesh();
    Build(mesh);
    ASSERT_EQ(Shader().GetPassCount(), 2u) << "base, then the decal blended over";
    EXPECT_EQ(PassBlend(1),
              std::make_pair(uint32_t{D3DBLEND_SRCALPHA}, uint32_t{D3DBLEND_INVSRCALPHA}));
    KyPointer<KyFogProperty> fog = new KyFogProperty();
    fog->SetFog(true);
    properties->SetAt(KyProperty::kFog, fog);
    // The alpha property and the decal map are still in place, so this build differs from the one
    // before by the fog alone.
    Build(mesh);
    ASSERT_EQ(Shader().GetPassCount(), 3u);
    EXPECT_TRUE(Shader().GetPassFogFlag(0));
    EXPECT_TRUE(Shader().GetPassFogFlag(1));
    EXPECT_EQ(StageState(2, 0, D3DTSS_COLORARG1), D3DTA_TFACTOR)
        << "the fog colour over black-fogged passes";
    // A destination factor of ONE keeps what the first two passes drew and adds the fog colour to
    // it. The source factor isn't checked here.
    EXPECT_EQ(PassBlend(2).second, uint32_t{D3DBLEND_ONE});
    // One pass: no fog pass.
    properties->SetAt(KyProperty::kAlpha, nullptr);
    texturing->SetDecalMap(0, nullptr);
    Build(mesh);
    EXPECT_EQ(Shader().GetPassCount(), 1u);
}

TEST_F(DefaultShaderTest, TheErrorShadersColoursAreBrightAndOpaque) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        tov::SRand(seed);
        uint32_t lowest = 255, highest = 0;
        // 2000 colours give 6000 channel values. Spread evenly over 128 to 255, each value would
        // turn up about 47 times, so the narrow bounds below leave ample room for chance.
        for (int i = 0; i < 2000; ++i) {
            const uint32_t color = KyDX9ErrorShader::NextColor();
            // The colour is packed as ARGB: alpha is in the top byte, and the shifts 16, 8 and 0
            // reach red, green and blue.
            ASSERT_EQ(color >> 24, 0xFFu);
            for (uint32_t shift : {0u, 8u, 16u}) {
                const uint32_t channel = (color >> shift) & 0xFF;
                lowest = std::min(lowest, channel);
                highest = std::max(highest, channel);
            }
        }
        EXPECT_GE(lowest, 128u);
        EXPECT_LE(highest, 255u);
        EXPECT_LT(lowest, 132u) << "the whole range is reached";
        EXPECT_GT(highest, 250u);
    }
}

TEST_F(DefaultShaderTest, AnObjectWithoutAShaderIsDrawnByTheErrorShader) {
    KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
    ASSERT_NE(renderer->GetErrorShader(), nullptr);
    EXPECT_TRUE(renderer->PrecacheShader(mesh)) << "the error shader binds its positions";
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    StartLog();
    // The count is taken after the render target is begun, so the difference covers just what
    // follows from RenderMesh on.
    const uint32_t draws = Sim()->drawCount;
    renderer->RenderMesh(mesh);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    EXPECT_EQ(Sim()->drawCount, draws + 1);
    // State 60 is D3DRS_TEXTUREFACTOR. Only the start of the call is matched, because the colour
    // that follows varies.
    EXPECT_FALSE(Starting(Calls(), "SetRenderState(60, ").empty())
        << "the colour goes in as the texture factor";
}

TEST_F(DefaultShaderTest, ADecalPassBlendsOverTheBasePass) {
    KyPointer<KyMesh> mesh = TriangleMesh(3, 0);
    AddStream(*mesh, {{KyDataStreamElement::F_FLOAT32_2, "TEXCOORD", 0}}, 3);
    // This local hides the fixture's member of the same name. Here the property reaches the shader
    // through the mesh and a real draw, not through `properties` and Build.
    KyPointer<KyTexturingProperty> texturing = new KyTexturingProperty();
    texturing->SetBaseTexture(Texture());
    texturing->SetApplyMode(2);
    texturing->SetDecalMap(
        0, new KyTexturingProperty::Map(Texture(), 0, KyTexturingProperty::kWrapSWrapT,
                                        KyTexturingProperty::kFilterBilerp));
    mesh->AttachProperty(texturing);
    mesh->UpdateProperties();
    ASSERT_TRUE(mesh->ApplyMaterialAndActivate(KyDX9Defaults::GetDefaultMaterial(*renderer)));
    ASSERT_TRUE(renderer->BeginFrame());
    ASSERT_TRUE(renderer->BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    StartLog();
    const uint32_t draws = Sim()->drawCount;
    renderer->RenderMesh(mesh);
    renderer->EndUsingRenderTargetGroup();
    renderer->EndFrame();
    renderer->DisplayFrame();
    EXPECT_EQ(Sim()->drawCount, draws + 2) << "the base pass and the decal pass";
    const std::vector<std::string> calls = Calls();
    // Gives the position of the first call that matches the whole string, or -1 if there is none.
    auto index = [&](const std::string& call) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return static_cast<int64_t>(i);
        return int64_t{-1};
    };
    EXPECT_GE(index("SetRenderState(27, 1)"), 0) << "blending on for the decal";
    // The blend functions go through the state cache (which may hold them).
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_SRCBLEND),
              uint32_t{D3DBLEND_SRCALPHA});
    // Both factors are read after the frame has ended, so they are the last ones set. The check
    // relies on the decal pass being drawn after the base pass.
    EXPECT_EQ(renderer->GetRenderState()->GetRenderState(D3DRS_DESTBLEND),
              uint32_t{D3DBLEND_INVSRCALPHA});
    mesh->ApplyMaterialAndActivate(nullptr);
}

}  // namespace

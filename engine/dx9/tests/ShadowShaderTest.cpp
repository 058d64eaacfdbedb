// What shaders read of the shadow system: stages that sample a shadowed
// light's map (and the noise stage that finds nothing yet), and the object
// constants a light's generator gives receivers (its map's camera and size,
// its technique's values through the generator's hook).
#include <memory>

#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyDX9FragmentShader.h"
#include "engine/dx9/tests/KyDX9ShaderTestSupport.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"

namespace {

using dx9test::ShaderTest;

// Keeps what the map sends, by entry key.
class ShadowValueRecorder : public KyD3DVertexShader {
public:
    // Copies four floats per register and treats a count of 0 as one register, so data must point
    // to at least that many. A later send under the same key replaces the earlier one. Returning
    // true lets the constant map count no failure.
    bool SetShaderConstant(KyShaderConstantMapEntry* entry, const void* data, uint32_t count) override {
        const float* f = static_cast<const float*>(data);
        sent[entry->m_kKey.GetText()] = std::vector<float>(f, f + 4 * std::max<uint32_t>(count, 1));
        return true;
    }
    std::map<std::string, std::vector<float>> sent;
};

// A technique's hook: split matrices numbered 1, 2, 3 ... in the order
// they come; the transition size is refused after scribbling; bias and
// the variance values as the standard hook gives them.
bool NumberingHook(void* buffer, uint32_t size, KyShadowGenerator* generator, uintptr_t value0, uintptr_t value1,
                   uint32_t code, const KyPropertyState* properties, uintptr_t value2, uintptr_t value3,
                   uintptr_t value4, uintptr_t value5) {
    auto* out = static_cast<float*>(buffer);
    if (code == KyD3DShaderConstantMap::kShadowPSSMSplitMatrices) {
        // Fills whatever size is asked for, so the numbering runs on across slices: two matrices
        // are 32 floats, numbered 1 to 32.
        for (uint32_t i = 0; i < size / sizeof(float); ++i) out[i] = static_cast<float>(i + 1);
        return true;
    }
    if (code == KyD3DShaderConstantMap::kShadowPSSMTransitionSize) {
        // Writes before refusing, so a caller that sent the buffer regardless of the result would
        // show 7 instead of 0.
        out[0] = 7.0f;
        return false;
    }
    // Codes not handled above get the real values, so the bias and the variance constants are
    // checked against the standard hook.
    return KyShadowGenerator::StandardShaderValue(buffer, size, generator, value0, value1, code, properties, value2,
                                                  value3, value4, value5);
}

class ShadowShaderTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        effects = new KyDynamicEffectState();
        object = TriangleMesh(3, 3);
        // Object, mesh and effects are all that tie the context to a light: shader updates find
        // lights through the effect state, so a light counts only once it is added there.
        context.m_pkObject = object;
        context.m_pkMesh = object;
        context.m_pkEffects = effects;
        context.m_uiFlags = 7;
    }
    void TearDown() override {
        // The generator was given the map as a plain pointer, and the effect state may hold the
        // light as well. Both are therefore let go before the map is destroyed.
        light = nullptr;
        effects = nullptr;
        object = nullptr;
        map.reset();
        ShaderTest::TearDown();
    }
    // A shadowed directional light whose generator holds one 32 x 16 map
    // (clamp mode 2, filter mode 3, anisotropy 4) rendered from a camera
    // at (1, 2, 3).
    void AddShadowedLight() {
        light = new KyDirectionalLight();
        KyPointer<KyShadowGenerator> generator = new KyShadowGenerator(light);
        generator->SetHooks(KyShadowGenerator::SingleMapHooks());
        generator->SetDepthBias(0.25f);
        // Attaching the generator and making it active is what turns the light's effect type into
        // the shadowed one, which the assertion below checks. Samplers and constants for shadowed
        // lights depend on that type.
        light->SetShadowGenerator(generator);
        ASSERT_TRUE(generator->SetActive(true));
        ASSERT_EQ(light->GetEffectType(), KyShaderConstantMap::kShadowDirectionalLight);
        map = std::make_unique<KyShadowMap>();
        // The clamp mode sits from bit 12 up and the filter mode from bit 8 up: 0x2000 | 0x0300
        // gives 0x2300.
        map->SetFlags(static_cast<uint16_t>((2u << 12) | (3u << 8)));
        map->SetMaxAnisotropy(4);
        // Width and height differ, so a swapped size would show up in TexSizeShadow.
        KyPointer<KyTexture> texture = KyRenderedTexture::Create(32, 16, renderer);
        ASSERT_NE(texture, nullptr);
        map->SetTexture(texture);
        camera = new KyCamera();
        camera->SetTranslate({1.0f, 2.0f, 3.0f});
        // The translation has to be carried into the camera's world data before its matrices are
        // read.
        camera->Update(0.0f);
        KyPointer<KyShadowRenderClick> click = new KyShadowRenderClick();
        // The render view is how the map's camera is reached: the shadow matrix constant is later
        // compared with this camera's world-to-camera matrix.
        click->AppendRenderView(new Ky3DRenderView(camera, nullptr));
        map->SetRenderClick(click);
        // Assigns through the generator's own hook. Only the plain pointer is passed, so the
        // fixture remains the map's owner.
        ASSERT_TRUE(generator->GetHooks().assign(generator, 0, map.get(), 0));
        effects->AddEffect(light);
    }

    KyPointer<KyDynamicEffectState> effects;
    KyPointer<KyMesh> object;
    KyPointer<KyDirectionalLight> light;
    KyPointer<KyCamera> camera;
    std::unique_ptr<KyShadowMap> map;
    KyShaderCallContext context;
};

TEST_F(ShadowShaderTest, ShadowSamplersNameTheirLightKindAndIndex) {
    struct Case {
        const char* name;
        uint32_t index;
        uint16_t mapType;
    };
    // In the expected map type the high byte is the kind and the low byte the index: DirShadow
    // with index 2 gives 0x0D00 | 2 = 0x0D02. The lower-case row shows that case is ignored, and
    // "Shadowless" that merely starting with "Shadow" is not enough.
    const Case cases[] = {
        {"DirShadow", 2, 0x0D02},
        {"PointShadow", 0, 0x0C00},
        {"spotshadow", 1, 0x0E01},
        {"GreyscaleNoise", 3, 0x0F00},
        {"Shadowless", 0, 0x0000},
    };
    for (const Case& c : cases) {
        // A fresh shader for each case, so the sampler lands in stage 0 every time. Starting
        // sampler at -1 proves that the call wrote the 0.
        KyPointer<KyDX9FragmentShader> shader = new KyDX9FragmentShader(nullptr, nullptr);
        uint32_t pass = 0;
        ASSERT_TRUE(shader->AppendPass(pass));
        int32_t sampler = -1;
        ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyFixedString(c.name), KyFixedString("S"), c.index));
        EXPECT_EQ(sampler, 0);
        EXPECT_EQ(shader->GetPass(0)->GetStage(0)->GetShaderMapType(), c.mapType) << c.name;
    }
}

TEST_F(ShadowShaderTest, AShadowStageSamplesTheMapItsLightsGeneratorAnswers) {
    AddShadowedLight();
    KyPointer<KyDX9FragmentShader> shader = new KyDX9FragmentShader(nullptr, nullptr);
    uint32_t pass = 0;
    ASSERT_TRUE(shader->AppendPass(pass));
    int32_t sampler = -1;
    // Each assignment takes the next free stage: 0 directional, 1 point and 2 noise here, then 3
    // for a second directional light, which does not exist.
    for (const char* name : {"DirShadow", "PointShadow", "GreyscaleNoise"})
        ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyFixedString(name), KyFixedString("S"), 0));
    ASSERT_TRUE(shader->AssignTextureSampler(0, sampler, KyFixedString("DirShadow"), KyFixedString("S"), 1));
    ASSERT_TRUE(shader->Initialize());
    // Stages get their textures during this call, so each change to lights, hooks or click
    // generators below needs another one before it can be seen.
    shader->UpdateObjectPipeline(context);

    KyD3DTextureStage* directional = shader->GetPass(0)->GetStage(0);
    EXPECT_EQ(directional->GetTexture(), map->GetTexture());
    uint32_t value = 0;
    bool saved = false;
    ASSERT_TRUE(directional->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kAddressU, value, saved));
    // Mode 2 is the clamp mode packed into the map's flags by AddShadowedLight, as filter mode 3
    // is below.
    EXPECT_EQ(value, KyDX9Renderer::GetClampModes(2)[0]);
    ASSERT_TRUE(directional->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMinFilter, value, saved));
    EXPECT_EQ(value, KyDX9Renderer::GetFilterModes(3)[0]);
    ASSERT_TRUE(directional->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMaxAnisotropy, value, saved));
    // The map asks for 4, but the device's limit wins when it is lower.
    EXPECT_EQ(value, std::min<uint32_t>(4, renderer->GetMaxAnisotropy()));

    EXPECT_EQ(shader->GetPass(0)->GetStage(1)->GetTexture(), nullptr) << "no shadowed point light";
    EXPECT_EQ(shader->GetPass(0)->GetStage(2)->GetTexture(), nullptr) << "the default click generator holds no noise map";
    EXPECT_EQ(shader->GetPass(0)->GetStage(3)->GetTexture(), nullptr) << "one shadowed directional light only";

    // The active split click generator's noise map, once it has one,
    // wrapped, nearest and anisotropy 1.
    ASSERT_TRUE(KyShadowManager::Initialize());
    KyShadowManager* manager = KyShadowManager::Get();
    ASSERT_NE(manager, nullptr);
    KyPointer<KyPSSMShadowClickGenerator> split = new KyPSSMShadowClickGenerator(nullptr);
    ASSERT_TRUE(manager->AddClickGenerator(split));
    ASSERT_TRUE(manager->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName));
    // The current generator is set for the whole class, not for one click generator. It is
    // therefore set just before the clicks are generated and reset to null straight afterwards.
    KyPSSMShadowClickGenerator::SetPSSMGenerator(light->GetShadowGenerator());
    KyPSSMSplitSettings* settings = split->GetSettings(light->GetShadowGenerator(), true);
    // The noise map is expected only after clicks have been generated with transitions enabled and
    // a scene camera set.
    settings->SetTransitionsEnabled(true);
    KyPointer<KyCamera> sceneCamera = new KyCamera();
    manager->SetSceneCamera(sceneCamera);
    EXPECT_TRUE(split->GenerateDirectionalShadowClicks(light->GetShadowGenerator(), light, true, false));
    KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
    // Must stop the test when there is no noise map, because the comparison below dereferences it.
    ASSERT_NE(split->GetNoiseMap(), nullptr);
    shader->UpdateObjectPipeline(context);
    KyD3DTextureStage* noise = shader->GetPass(0)->GetStage(2);
    EXPECT_EQ(noise->GetTexture(), split->GetNoiseMap()->GetTexture());
    ASSERT_TRUE(noise->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kAddressU, value, saved));
    EXPECT_EQ(value, KyDX9Renderer::GetClampModes(3)[0]);
    ASSERT_TRUE(noise->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMinFilter, value, saved));
    EXPECT_EQ(value, KyDX9Renderer::GetFilterModes(0)[0]);
    ASSERT_TRUE(noise->GetStateGroup()->GetSamplerState(KyD3DStageStateGroup::kMaxAnisotropy, value, saved));
    EXPECT_EQ(value, 1u);
    // Another active click generator binds no noise.
    ASSERT_TRUE(manager->SetActiveClickGenerator(KyDefaultShadowClickGenerator::kName));
    // The stage held the noise texture a moment ago, so a null here shows that the old binding is
    // cleared and not merely left alone.
    shader->UpdateObjectPipeline(context);
    EXPECT_EQ(noise->GetTexture(), nullptr);
    // The manager lets go of the scene camera, and the test of its click generator, before the
    // manager is shut down.
    manager->SetSceneCamera(nullptr);
    split = nullptr;
    KyShadowManager::Shutdown();

    // A generator that answers no map leaves the stage untextured.
    light->GetShadowGenerator()->SetHooks(KyShadowGenerator::Hooks());
    shader->UpdateObjectPipeline(context);
    EXPECT_EQ(directional->GetTexture(), nullptr);
}

TEST_F(ShadowShaderTest, AGeneratorGivesItsMapsCameraAndSizeAndItsTechniquesValues) {
    AddShadowedLight();
    // The lambda is called on the spot: it copies the single-map hooks and swaps only the value
    // hook. The map assigned by AddShadowedLight therefore still answers for the matrix and the
    // size.
    light->GetShadowGenerator()->SetHooks([] {
        KyShadowGenerator::Hooks hooks = KyShadowGenerator::SingleMapHooks();
        hooks.shaderValue = &NumberingHook;
        return hooks;
    }());
    const uint32_t type = KyShaderConstantMap::kShadowDirectionalLight;
    KyD3DShaderConstantMap constants(0);
    // The second argument is the first register and the last the number of elements. The function
    // returns 0 on success.
    ASSERT_EQ(constants.AddObjectEntry("WorldToShadowMapMatrix", 0u, nullptr, 0, type, 1), 0u);
    ASSERT_EQ(constants.AddObjectEntry("TexSizeShadow", 4u, nullptr, 0, type, 1), 0u);
    ASSERT_EQ(constants.AddObjectEntry("ShadowBias", 5u, nullptr, 0, type, 1), 0u);
    ASSERT_EQ(constants.AddObjectEntry("ShadowVSMPowerEpsilon", 6u, nullptr, 0, type, 1), 0u);
    // Two matrices of four registers each take 7 to 14, which is why the next entry starts at 15.
    ASSERT_EQ(constants.AddObjectEntry("ShadowPSSMSplitMatrices", 7u, nullptr, 0, type, 2), 0u);
    ASSERT_EQ(constants.AddObjectEntry("ShadowPSSMTransitionSize", 15u, nullptr, 0, type, 1), 0u);
    ShadowValueRecorder* recorder = new ShadowValueRecorder();
    // The counted pointer keeps the recorder alive through the test, while the plain one gives
    // access to what was sent.
    KyPointer<ShadowValueRecorder> held = recorder;
    // A result of 0 means no failures, even though the hook refuses the transition size.
    EXPECT_EQ(constants.SetShaderConstants(context, recorder, false), 0u);

    const float(&m)[4][4] = camera->GetWorldToCameraMatrix();
    const std::vector<float>& matrix = recorder->sent["WorldToShadowMapMatrix"];
    // Reading a key that was not sent creates an empty vector, so the size is checked before the
    // loop indexes it.
    ASSERT_GE(matrix.size(), 16u);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(matrix[r * 4 + c], m[c][r]) << r << "," << c;
    EXPECT_EQ(std::vector<float>(recorder->sent["TexSizeShadow"].begin(), recorder->sent["TexSizeShadow"].begin() + 4),
              (std::vector<float>{32, 16, 0, 0}));
    // The value given to SetDepthBias, which reaches the shader through the numbering hook's
    // fallback.
    EXPECT_EQ(recorder->sent["ShadowBias"][0], 0.25f);
    EXPECT_EQ(recorder->sent["ShadowVSMPowerEpsilon"][0], 10.0f);
    EXPECT_EQ(recorder->sent["ShadowVSMPowerEpsilon"][1], 0.001f);
    // Each slice's matrix on its own is transposed: 1 2 3 4 / 5 6 7 8 ...
    // becomes 1 5 9 13 / 2 6 10 14 ...; the second starts at 17.
    const std::vector<float>& slices = recorder->sent["ShadowPSSMSplitMatrices"];
    ASSERT_GE(slices.size(), 32u);
    EXPECT_EQ(slices[1], 5.0f);
    EXPECT_EQ(slices[4], 2.0f);
    EXPECT_EQ(slices[15], 16.0f);
    EXPECT_EQ(slices[16], 17.0f);
    // Float 17 is the second component of the second slice's first register. It comes from row 1,
    // column 0 of that slice: 16 + 4 + 1 = 21.
    EXPECT_EQ(slices[17], 21.0f);
    EXPECT_EQ(recorder->sent["ShadowPSSMTransitionSize"][0], 0.0f) << "a refused value is sent as zeros";
}

// The fragment materials hand an array's count in the high half of the
// entry's extra word (the light's index in the low half): the array still
// reads the light's values.
TEST_F(ShadowShaderTest, ObjectArraysFindTheirLightByTheLowHalfOfTheirExtraWord) {
    AddShadowedLight();
    light->GetShadowGenerator()->SetHooks([] {
        KyShadowGenerator::Hooks hooks = KyShadowGenerator::SingleMapHooks();
        hooks.shaderValue = &NumberingHook;
        return hooks;
    }());
    const uint32_t type = KyShaderConstantMap::kShadowDirectionalLight;
    KyD3DShaderConstantMap constants(0);
    // The extra word is 4 << 16 = 262144. Taken whole as a light index it would match no light and
    // zeros would be sent; its low half is 0, the light that was added.
    ASSERT_EQ(constants.AddObjectEntry("ShadowPSSMSplitMatrices", 0u, nullptr, (4u << 16) | 0u, type, 4), 0u);
    KyPointer<ShadowValueRecorder> recorder = new ShadowValueRecorder();
    EXPECT_EQ(constants.SetShaderConstants(context, recorder, false), 0u);
    const std::vector<float>& slices = recorder->sent["ShadowPSSMSplitMatrices"];
    ASSERT_GE(slices.size(), 64u);
    EXPECT_EQ(slices[0], 1.0f);
    // Three slices of 16 floats come before it, so it starts at float 48 with value 49. A corner
    // element stays in place when its slice is transposed.
    EXPECT_EQ(slices[48], 49.0f) << "the fourth slice";
}

TEST_F(ShadowShaderTest, WithoutAShadowedLightOrItsGeneratorTheValuesAreZeros) {
    KyD3DShaderConstantMap constants(0);
    // The effect state is still empty here, so there is no light of any kind to answer for this
    // entry.
    ASSERT_EQ(constants.AddObjectEntry("TexSizeShadow", 0u, nullptr, 0, KyShaderConstantMap::kShadowSpotLight, 1), 0u);
    KyPointer<ShadowValueRecorder> recorder = new ShadowValueRecorder();
    constants.SetShaderConstants(context, recorder, false);
    // Shows that zeros were really sent. Without it, the indexing below could not tell a missing
    // entry from a sent one.
    ASSERT_EQ(recorder->sent.count("TexSizeShadow"), 1u);
    EXPECT_EQ(recorder->sent["TexSizeShadow"][0], 0.0f);
    EXPECT_EQ(recorder->sent["TexSizeShadow"][1], 0.0f);
    // A light without a generator sends zeros and is no failure.
    KyPointer<KyDirectionalLight> plain = new KyDirectionalLight();
    // With no generator the light keeps the plain directional type, so the entry below asks for
    // kDirectionalLight and does find a light.
    effects->AddEffect(plain);
    // A second map keeps the spot-light entry out of this check, so the result 0 speaks for
    // ShadowBias alone.
    KyD3DShaderConstantMap plainMap(0);
    ASSERT_EQ(plainMap.AddObjectEntry("ShadowBias", 0u, nullptr, 0, KyShaderConstantMap::kDirectionalLight, 1), 0u);
    EXPECT_EQ(plainMap.SetShaderConstants(context, recorder, false), 0u);
    EXPECT_EQ(recorder->sent["ShadowBias"][0], 0.0f);
}

}  // namespace

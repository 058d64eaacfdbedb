// The parallel-split click generator: split settings, split distances,
// atlas rectangles, texel snapping and the split shader constants.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/main/effects/KyLight.h"
#include "engine/main/materials/KyMaterialShadowQueries.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/image/KyPixelData.h"
#include "engine/main/shadows/KyNoiseMap.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace kytest {
namespace {

// Gives each test a running shadow manager with the split click generator registered and active,
// and one directional light whose shadow generator is active. The tests then call the split
// generator directly on that shadow generator.
class PSSMClickGeneratorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        split = new KyPSSMShadowClickGenerator(nullptr);
        // Registration comes first because the next call picks the active click generator by name.
        ASSERT_TRUE(manager->AddClickGenerator(split));
        ASSERT_TRUE(manager->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName));
        light = new KyDirectionalLight();
        generator = new KyShadowGenerator(light);
        ASSERT_TRUE(manager->AddShadowGenerator(generator));
        ASSERT_TRUE(generator->SetActive(true));
    }
    void TearDown() override {
        // The designated generator is static state, so it would carry over into the next test
        // unless it is cleared here.
        KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
        // The test's references go before the manager shuts down. The manager member is a plain
        // pointer and owns nothing.
        generator = nullptr;
        split = nullptr;
        KyShadowManager::Shutdown();
        EngineTest::TearDown();
    }

    KyShadowManager* manager = nullptr;
    KyPointer<KyPSSMShadowClickGenerator> split;
    KyPointer<KyDirectionalLight> light;
    KyPointer<KyShadowGenerator> generator;
};

TEST_F(PSSMClickGeneratorTest, SplitDistancesBlendUniformAndLogarithmicSplits) {
    KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetSliceCount(), 4u);
    EXPECT_FLOAT_EQ(settings->GetSplitBlend(), 0.5f);
    split->ComputeSplitDistances(generator, 1.0f, 100.0f);
    // Over 1 to 100 the uniform splits are 25.75, 50.5 and 75.25, and the logarithmic ones, 100 to
    // the power i/4, are 3.16, 10 and 31.62. Blend 0.5 takes the mean of each pair: (25.75 + 3.16)
    // / 2 = 14.46, then 30.25 and 53.44. Four slices need five distances, as both ends are stored.
    const std::vector<float> expected = {1.0f, 14.46f, 30.25f, 53.44f, 100.0f};
    ASSERT_EQ(settings->GetSplitDistances().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The expected values are rounded to two decimals, so the tolerance is half of the last
        // digit.
        EXPECT_NEAR(settings->GetSplitDistances()[i], expected[i], 0.005f);
    }
    // Blend 0 is uniform, 1 logarithmic.
    settings->SetSplitBlend(0.0f);
    split->ComputeSplitDistances(generator, 1.0f, 100.0f);
    // Index 2 of 4 is the halfway split: 1 + 99 / 2 = 50.5.
    EXPECT_NEAR(settings->GetSplitDistances()[2], 50.5f, 1e-4f);
    settings->SetSplitBlend(1.0f);
    split->ComputeSplitDistances(generator, 1.0f, 100.0f);
    // The logarithmic halfway split is the geometric mean of the ends, the square root of 1 * 100.
    EXPECT_NEAR(settings->GetSplitDistances()[2], 10.0f, 1e-4f);
}

TEST_F(PSSMClickGeneratorTest, AtlasRectanglesFillRowsFromTheBottomWithTheLastSliceFirst) {
    struct Case {
        uint32_t slices;
        uint32_t padding;
        std::vector<KyRect> ports;  // slice 0 first
    };
    // Two texels as a fraction of the 2048-texel map, since rectangles are stored from 0 to 1
    // while padding is given in texels.
    const float pad = 2.0f / 2048.0f;
    // Rectangles are left, right, top, bottom, with top above bottom. Four slices make a 2 x 2
    // grid filled from the bottom left starting with the last slice: 3 bottom left, 2 bottom
    // right, 1 top left and 0 top right. A row with fewer slices than columns stretches them over
    // the full width.
    const std::vector<Case> cases = {
        {4, 0, {{0.5f, 1, 1, 0.5f}, {0, 0.5f, 1, 0.5f}, {0.5f, 1, 0.5f, 0}, {0, 0.5f, 0.5f, 0}}},
        // Two rows: slices 2 and 1 at the bottom, slice 0 across the top.
        {3, 0, {{0, 1, 1, 0.5f}, {0.5f, 1, 0.5f, 0}, {0, 0.5f, 0.5f, 0}}},
        // Two texels between neighbours, none after a row's last cell or
        // above the top row.
        {4, 2,
         {{0.5f, 1, 1, 0.5f}, {0, 0.5f - pad, 1, 0.5f}, {0.5f, 1, 0.5f - pad, 0}, {0, 0.5f - pad, 0.5f - pad, 0}}},
        {1, 2, {{0, 1, 1, 0}}},
    };
    KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
    for (const Case& c : cases) {
        // The label joins both inputs: 42 means four slices with a padding of 2.
        SCOPED_TRACE(c.slices * 10 + c.padding);
        // The slice count sets how many rectangles there are, so it must be in place before they
        // are computed.
        settings->SetSliceCount(c.slices);
        split->ComputeAtlasViewports(generator, 2048, 2048, c.padding);
        ASSERT_EQ(settings->GetAtlasViewports().size(), c.ports.size());
        for (size_t i = 0; i < c.ports.size(); ++i) {
            SCOPED_TRACE(i);
            const KyRect& port = settings->GetAtlasViewports()[i];
            EXPECT_FLOAT_EQ(port.m_left, c.ports[i].m_left);
            EXPECT_FLOAT_EQ(port.m_right, c.ports[i].m_right);
            EXPECT_FLOAT_EQ(port.m_top, c.ports[i].m_top);
            EXPECT_FLOAT_EQ(port.m_bottom, c.ports[i].m_bottom);
        }
    }
}

TEST_F(PSSMClickGeneratorTest, SettingsKeepTheirArraysInStepAndRefuseUnusableValues) {
    KyPSSMSplitSettings settings;
    EXPECT_EQ(settings.GetFlags(), KyPSSMSplitSettings::kDefaultFlags);
    struct Case {
        uint32_t asked;
        uint32_t kept;
        size_t padded;
    };
    // The count is held between 1 and 28, so 0 becomes 1 and 255 becomes 28. The padded distances
    // round the count up to a multiple of four: 5 needs 8 entries, while 28 already fits.
    for (const Case& c : {Case{0, 1, 4}, Case{1, 1, 4}, Case{4, 4, 4}, Case{5, 5, 8}, Case{28, 28, 28},
                          Case{29, 28, 28}, Case{255, 28, 28}}) {
        SCOPED_TRACE(c.asked);
        // Clearing the flag first shows that the setter raises it every time, even when the count
        // stays the same: asking for 29 right after 28 keeps 28 and still marks the slices as
        // changed.
        settings.SetSlicesChanged(false);
        settings.SetSliceCount(c.asked);
        EXPECT_EQ(settings.GetSliceCount(), c.kept);
        EXPECT_TRUE(settings.GetSlicesChanged());
        // These arrays are sized from the kept count, not the asked one: one more distance than
        // slices, 16 floats per matrix and 4 per atlas transform.
        EXPECT_EQ(settings.GetSplitDistances().size(), c.kept + 1);
        EXPECT_EQ(settings.GetAtlasViewports().size(), c.kept);
        EXPECT_EQ(settings.GetSplitMatrices().size(), c.kept * 16);
        EXPECT_EQ(settings.GetAtlasTransforms().size(), c.kept * 4);
        EXPECT_EQ(settings.GetPaddedSplitDistances().size(), c.padded);
    }
    // There is a single transition matrix, so its size stays at 16 floats although the last count
    // was 28.
    EXPECT_EQ(settings.GetTransitionMatrix().size(), 16u);

    settings.SetTransitionSize(250.0f);
    settings.SetNoiseScale(0.5f);
    settings.SetCameraDistanceFactor(3.0f);
    // Each setter must keep its earlier value for all four. NaN makes every ordered comparison
    // false and infinity is greater than zero, so neither would be caught by a check for values of
    // zero or less.
    for (float bad : {std::nanf(""), INFINITY, 0.0f, -1.0f}) {
        SCOPED_TRACE(bad);
        settings.SetTransitionSize(bad);
        settings.SetNoiseScale(bad);
        settings.SetCameraDistanceFactor(bad);
        EXPECT_FLOAT_EQ(settings.GetTransitionSize(), 250.0f);
        EXPECT_FLOAT_EQ(settings.GetNoiseScale(), 0.5f);
        EXPECT_FLOAT_EQ(settings.GetCameraDistanceFactor(), 3.0f);
    }
    // The blend is clamped to 0 to 1 instead of being refused: 3 becomes 1 and -3 becomes 0. NaN
    // must also leave a usable number, here 0.
    settings.SetSplitBlend(3.0f);
    EXPECT_FLOAT_EQ(settings.GetSplitBlend(), 1.0f);
    settings.SetSplitBlend(-3.0f);
    EXPECT_FLOAT_EQ(settings.GetSplitBlend(), 0.0f);
    settings.SetSplitBlend(std::nanf(""));
    EXPECT_FLOAT_EQ(settings.GetSplitBlend(), 0.0f);

    // A generator's copy keeps values and flags but not the padding.
    settings.SetAtlasPadding(3);
    settings.SetTransitionsEnabled(true);
    settings.SetFitToCasters(true);
    const KyPSSMSplitSettings copy(settings);
    EXPECT_EQ(copy.GetFlags(), settings.GetFlags());
    EXPECT_EQ(copy.GetSliceCount(), settings.GetSliceCount());
    EXPECT_FLOAT_EQ(copy.GetNoiseScale(), 0.5f);
    EXPECT_EQ(copy.GetAtlasPadding(), 0u);
    // The copy has a transition camera of its own, so moving one camera does not disturb the other
    // settings.
    EXPECT_NE(copy.GetTransitionCamera(), settings.GetTransitionCamera());
}

TEST_F(PSSMClickGeneratorTest, ShaderDataPlacesEachSliceInItsRectangle) {
    KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
    settings->SetSliceCount(3);
    // Distances and rectangles come first, because UpdateShaderData below turns them into the
    // padded distances, matrices and transforms.
    split->ComputeSplitDistances(generator, 1.0f, 100.0f);
    split->ComputeAtlasViewports(generator, 1024, 1024, 0);
    std::vector<KyPointer<KyCamera>> cameras;
    // UpdateShaderData takes plain pointers. The cameras vector beside this one holds the
    // references that keep them valid.
    std::vector<const KyCamera*> pointers;
    for (uint32_t i = 0; i < 3; ++i) {
        cameras.push_back(new KyCamera());
        KyFrustum frustum(true);
        frustum.Set(-2.0f, 2.0f, 2.0f, -2.0f, 0.1f, 10.0f, true);
        cameras.back()->SetViewFrustum(frustum);
        // Each camera stands at a different x, so a matrix built from the wrong slice's camera
        // would not match.
        cameras.back()->SetTranslate({static_cast<float>(i), 1.0f, 2.0f});
        cameras.back()->Update(0.0f, true);
        pointers.push_back(cameras.back());
    }
    settings->UpdateShaderData(pointers.data(), 3);
    // Slice 1 is bottom right: (0.5, 1, 0.5, 0).
    const float* transform = &settings->GetAtlasTransforms()[4];
    // Each slice has four floats, so index 4 starts slice 1. The two scales are 2, one over the
    // rectangle's width and height of 0.5, and the two offsets are -0.5.
    EXPECT_FLOAT_EQ(transform[0], 2.0f);
    EXPECT_FLOAT_EQ(transform[1], 2.0f);
    EXPECT_FLOAT_EQ(transform[2], -0.5f);
    EXPECT_FLOAT_EQ(transform[3], -0.5f);
    const float (&m)[4][4] = cameras[1]->GetWorldToCameraMatrix();
    // Sixteen floats a slice put slice 1 at index 16, stored row by row. The first two rows are
    // the camera's rows scaled by the rectangle's size of 0.5; the third is taken over unscaled.
    const float* matrix = &settings->GetSplitMatrices()[16];
    for (uint32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FLOAT_EQ(matrix[c], 0.5f * m[0][c]);
        EXPECT_FLOAT_EQ(matrix[4 + c], 0.5f * m[1][c]);
        EXPECT_FLOAT_EQ(matrix[8 + c], m[2][c]);
    }
    // The fourth column also takes the slice's offset, +0.5 in x and -0.5 in y, so the camera's x
    // lands in the right half of the map.
    EXPECT_FLOAT_EQ(matrix[3], 0.5f * m[0][3] + 0.5f);
    EXPECT_FLOAT_EQ(matrix[7], 0.5f * m[1][3] - 0.5f);
    // split[1..3], then the far distance up to four entries.
    const std::vector<float>& padded = settings->GetPaddedSplitDistances();
    ASSERT_EQ(padded.size(), 4u);
    EXPECT_FLOAT_EQ(padded[0], settings->GetSplitDistances()[1]);
    // With three slices entry 2 is the last split, which is the far distance itself, and entry 3
    // is filler repeating it.
    EXPECT_FLOAT_EQ(padded[2], 100.0f);
    EXPECT_FLOAT_EQ(padded[3], 100.0f);
    // Without atlas viewports every slice reads the whole map.
    settings->SetAtlasViewports(false);
    // Changing the viewport setting is followed by a new update, which rebuilds the transforms.
    // Slice 1 then has scale 1 at index 4 and offset 0 at index 6.
    settings->UpdateShaderData(pointers.data(), 3);
    EXPECT_FLOAT_EQ(settings->GetAtlasTransforms()[4], 1.0f);
    EXPECT_FLOAT_EQ(settings->GetAtlasTransforms()[6], 0.0f);
}

TEST_F(PSSMClickGeneratorTest, TheSplitHookNeverWritesPastItsOutputAndPassesOtherKindsOn) {
    // This call installs the split hook on the generator; the next line checks it before the test
    // calls through it.
    split->PrepareDirectionalShadowGenerator(generator);
    ASSERT_EQ(generator->GetHooks().shaderValue, &KyPSSMShadowClickGenerator::SplitShaderValue);
    KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
    settings->SetSliceCount(8);
    split->ComputeSplitDistances(generator, 1.0f, 100.0f);
    // No cameras are passed, yet the padded distances are still filled from the splits computed
    // above, as the check on kind 30 needs.
    settings->UpdateShaderData(nullptr, 0);
    struct Case {
        uint32_t kind;
        uint32_t outputFloats;
    };
    // Kinds 30, 31 and 34 are asked with a small and a larger buffer. For kind 30 the eight slices
    // give eight distances, so 4 floats cut the data short and 12 leave room to fill.
    for (const Case& c : {Case{30, 4}, Case{30, 12}, Case{31, 16}, Case{31, 200}, Case{32, 4}, Case{33, 2},
                          Case{34, 8}, Case{34, 40}}) {
        SCOPED_TRACE(c.kind * 1000 + c.outputFloats);
        // Four extra floats of -7 follow the part the hook is told about, whose size is passed in
        // bytes. If any of them changes, the hook wrote past its output.
        std::vector<float> buffer(c.outputFloats + 4, -7.0f);
        const KyShadowGenerator::ShaderValueHook hook = generator->GetHooks().shaderValue;
        EXPECT_TRUE(hook(buffer.data(), c.outputFloats * 4, generator, 0, 0, c.kind, nullptr, 0, 0, 0, 0));
        for (uint32_t i = c.outputFloats; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], -7.0f) << i;
        if (c.kind == 30) {
            // The first entries are the split distances; past the padded
            // eight, zeros.
            EXPECT_FLOAT_EQ(buffer[0], settings->GetSplitDistances()[1]);
            for (uint32_t i = 8; i < c.outputFloats; ++i) EXPECT_EQ(buffer[i], 0.0f) << i;
        }
        if (c.kind == 33) {
            EXPECT_FLOAT_EQ(buffer[0], 300.0f);
        }
    }
    // Kind 29 goes to the standard hook: power and epsilon.
    float values[4] = {};
    EXPECT_TRUE(generator->GetHooks().shaderValue(values, sizeof(values), generator, 0, 0,
                                                  KyShadowGenerator::kShadowVSMPowerEpsilon, nullptr, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(values[0], 10.0f);
    // Neither hook answers kind 77, so the split hook must hand back the standard hook's false
    // instead of reporting success.
    EXPECT_FALSE(generator->GetHooks().shaderValue(values, sizeof(values), generator, 0, 0, 77, nullptr, 0, 0, 0,
                                                   0));
}

TEST_F(PSSMClickGeneratorTest, TheDesignatedGeneratorIsASplitOneOnlyOnAShadowedDirectionalLight) {
    // Being the active click generator's shadow generator is not enough; the answer stays false
    // until SetPSSMGenerator names it.
    EXPECT_FALSE(KyPSSMShadowClickGenerator::IsPSSMGenerator(generator, light));
    KyPSSMShadowClickGenerator::SetPSSMGenerator(generator);
    ASSERT_EQ(light->GetEffectType(), 6u);
    EXPECT_TRUE(KyPSSMShadowClickGenerator::IsPSSMGenerator(generator, light));
    KyPointer<KyPointLight> point = new KyPointLight();
    // The generator is still the designated one, but a point light's effect type rules it out.
    EXPECT_FALSE(KyPSSMShadowClickGenerator::IsPSSMGenerator(generator, point));
    // Both start at values the query must change, 0 to 4 and true to false, so the checks prove
    // that it wrote them.
    uint32_t slices = 0;
    bool transitions = true;
    ASSERT_TRUE(KyMaterialShadowQueries::Get()->GetPSSMSettings(generator, slices, transitions));
    EXPECT_EQ(slices, 4u);
    EXPECT_FALSE(transitions);
    KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
    // The split settings still exist, but without the designation the query refuses to report
    // them.
    EXPECT_FALSE(KyMaterialShadowQueries::Get()->GetPSSMSettings(generator, slices, transitions));
}

TEST_F(PSSMClickGeneratorTest, SnappingPutsTheWorldOriginOnATexelCorner) {
    KyPointer<KyCamera> camera = new KyCamera();
    KyFrustum frustum(true);
    frustum.Set(-10.0f, 10.0f, 10.0f, -10.0f, 0.1f, 50.0f, true);
    camera->SetViewFrustum(frustum);
    camera->SetViewPort({0.5f, 1.0f, 0.5f, 0.0f});
    const uint32_t size = 1024;
    // The slice is 512 texels of the 1024-texel map across 20 units.
    const float texel = 20.0f / 512.0f;
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        // In y, 0.3 units are 7.68 texels and each step adds a tenth, reaching 8.08, so the
        // unsnapped positions lie on both sides of a whole texel. In z, 0.17 units are 4.35
        // texels, also off the grid.
        camera->SetTranslate({-20.0f, 0.3f + 0.1f * texel * static_cast<float>(step), 0.17f});
        camera->Update(0.0f, true);
        KyPSSMShadowClickGenerator::SnapToTexels(camera, size, size);
        // No Update comes between snapping and this projection, so SnapToTexels must leave the
        // camera's matrices matching its moved position.
        float x = 0.0f, y = 0.0f;
        camera->WorldPtToScreenPt({0.0f, 0.0f, 0.0f}, x, y);
        // Screen positions are fractions of the whole map. The slice starts at x = 0.5 and y = 0,
        // so only x has an edge to subtract before counting texels.
        const float texelsX = (x - 0.5f) * 1024.0f;
        const float texelsY = y * 1024.0f;
        EXPECT_NEAR(texelsX, std::round(texelsX), 0.01f);
        EXPECT_NEAR(texelsY, std::round(texelsY), 0.01f);
    }
}


TEST(NoiseMapTest, SeedZeroGivesTheSameGreyTexelsEveryTime) {
    // Without a renderer the texture keeps its source pixels, which the checks below read. A
    // renderer left over from another test would change that path.
    ASSERT_EQ(KyRenderer::GetRenderer(), nullptr);
    KyPointer<KyNoiseMap> first = new KyNoiseMap();
    KyPointer<KyNoiseMap> second = new KyNoiseMap();
    EXPECT_EQ(first->GetTexture(), nullptr);
    // The arguments are filter mode, clamp mode, size and seed, as the flags here and on the map
    // called other show.
    ASSERT_TRUE(first->Initialize(0, 3, 128, 0));
    ASSERT_TRUE(second->Initialize(0, 3, 128, 0));
    EXPECT_EQ(first->GetFlags(), 0x0600u);  // clamp 3 in bits 9-12, filter 0 in bits 2-8
    EXPECT_EQ(first->GetFilterMode(), 0u);
    EXPECT_EQ(first->GetClampMode(), 3u);
    // Without a renderer the texels wait for one.
    ASSERT_NE(first->GetTexture(), nullptr);
    EXPECT_EQ(first->GetTexture()->GetRendererData(), nullptr);
    const KyPixelData* a = first->GetTexture()->GetSourcePixelData();
    const KyPixelData* b = second->GetTexture()->GetSourcePixelData();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first->GetTexture()->GetWidth(), 128u);
    EXPECT_EQ(first->GetTexture()->GetHeight(), 128u);
    // These pin the sequence seed 0 produces, one byte a texel, so a change to the generator shows
    // even if both maps still agree with each other.
    const uint8_t expected[8] = {0, 60, 165, 19, 69, 92, 65, 252};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a->GetPixels()[i], expected[i]) << i;
    EXPECT_EQ(std::memcmp(a->GetPixels(), b->GetPixels(), 128 * 128), 0);

    KyPointer<KyNoiseMap> other = new KyNoiseMap();
    ASSERT_TRUE(other->Initialize(1, 0, 16, 7));
    // Filter 1 shifted to bit 2 gives 4, and clamp 0 adds nothing.
    EXPECT_EQ(other->GetFlags(), 0x0004u);
    // This map is only 16 x 16, so the comparison stops after its first row of 16 bytes.
    EXPECT_NE(std::memcmp(a->GetPixels(), other->GetTexture()->GetSourcePixelData()->GetPixels(), 16), 0);
}

TEST(NoiseMapTest, ARendererThatCannotMakeTheTextureLeavesNone) {
    KyPointer<RecordingRenderer> renderer = new RecordingRenderer();
    // Only one texture creation fails. The first Initialize must then return false and drop its
    // texture, and the second shows that the same object can be used again.
    renderer->failTextures = 1;
    // Declared after the renderer, so the noise map and its texture go away first.
    KyPointer<KyNoiseMap> noise = new KyNoiseMap();
    EXPECT_FALSE(noise->Initialize(0, 3, 128, 0));
    EXPECT_EQ(noise->GetTexture(), nullptr);
    EXPECT_TRUE(noise->Initialize(0, 3, 128, 0));
    ASSERT_NE(noise->GetTexture(), nullptr);
    // With a renderer present Initialize creates the renderer's data at once, while without one
    // the texture waits.
    EXPECT_NE(noise->GetTexture()->GetRendererData(), nullptr);
}

}  // namespace
}  // namespace kytest

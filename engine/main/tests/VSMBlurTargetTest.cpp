// The variance technique's blur target: it grows with the maps it blurs,
// both sides at once; a renderer that cannot make it leaves the map
// unblurred; and the kernel size stays where the tent's weights sum to one.
#include <string>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace kytest {
namespace {

// Checks the blur target through a fixture that builds a recording renderer, the shadow manager
// and one technique, in that order, and lets them go in reverse. The tests that need a map get it
// from the manager in the variance format below, hand it to PrepareBlurTarget, and read the
// outcome from the technique's getters. The renderer is also the probe: it can be told to fail a
// texture, and it lists the materials that were cached. Maps made in a test belong to the manager,
// so they go back through it or fall to its shutdown.
const KyTexture::FormatRequest kBlurVariance{KyTexture::LAYOUT_FLOAT_RGBA64, KyTexture::ALPHA_AUTO,
                                         KyTexture::MIPMAP_OFF};

class VSMBlurTargetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        // A failure here ends SetUp before the technique exists. The test body is then skipped but
        // TearDown still runs, which is why it only clears pointers and does not call into the
        // technique.
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        technique = new KyVSMShadowTechnique("KyVSMShadowTechnique", "VSMShadowMap", "ShadowCubeMap",
                                             "SpotVSMShadowMap", "WriteVSMDepthToColor", "WriteDepthToColor",
                                             "WriteVSMDepthToColor", true, false);
        technique->SetShadowMapFormat(kBlurVariance);
    }
    void TearDown() override {
        // The technique goes before the manager shuts down, and the renderer stays until after it.
        technique = nullptr;
        KyShadowManager::Shutdown();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    KyShadowMap* Map(uint32_t width, uint32_t height) {
        // A fatal assertion needs a function returning void, so this one only records the failure
        // and callers stop on null themselves.
        KyShadowMap* map = manager->CreateShadowMap(width, height, kBlurVariance, nullptr, 2, 2);
        EXPECT_NE(map, nullptr);
        return map;
    }

    KyPointer<RecordingRenderer> renderer;
    KyShadowManager* manager = nullptr;
    KyPointer<KyVSMShadowTechnique> technique;
};

TEST_F(VSMBlurTargetTest, TheTargetTakesBothSidesOfAWiderOrTallerMap) {
    struct Row {
        // The size is the map's; the rest is what the target must be after it. The remade column
        // compares with the row before, so the rows depend on their order: 512 x 512 finds the
        // 1024 x 1024 target already there and keeps it.
        uint32_t width, height;
        float targetWidth, targetHeight;
        bool remade;
    };
    // Starts at 512 x 512; a map no larger in either side keeps the target.
    const Row rows[] = {
        {256, 256, 512.0f, 512.0f, false},
        {1024, 1024, 1024.0f, 1024.0f, true},
        {512, 512, 1024.0f, 1024.0f, false},
        {2048, 512, 2048.0f, 512.0f, true},
    };
    // Held so that a new texture cannot take the old one's address.
    KyPointer<KyRenderedTexture> last;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        KyShadowMap* map = Map(row.width, row.height);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(technique->PrepareBlurTarget(map));
        EXPECT_EQ(technique->GetBlurTargetWidth(), row.targetWidth);
        EXPECT_EQ(technique->GetBlurTargetHeight(), row.targetHeight);
        KyRenderedTexture* texture = technique->GetBlurTexture();
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(technique->GetBlurTargetGroup(), nullptr);
        EXPECT_EQ(technique->GetBlurTargetGroup()->GetBuffer(0), texture->GetBuffer());
        EXPECT_EQ(technique->GetBlurTargetGroup()->GetDepthStencilBuffer(), nullptr);
        EXPECT_EQ(texture->GetWidth(), static_cast<uint32_t>(row.targetWidth));
        EXPECT_EQ(texture->GetHeight(), static_cast<uint32_t>(row.targetHeight));
        // The first row has no earlier texture, so its remade value is not compared.
        if (last != nullptr) {
            EXPECT_EQ(texture != last, row.remade);
        }
        last = texture;
        manager->DestroyShadowMap(map);
    }
}

TEST_F(VSMBlurTargetTest, NoTargetMeansNoBlurAndTheNextMapTriesAgain) {
    KyShadowMap* map = Map(512, 512);
    ASSERT_NE(map, nullptr);
    // One failed texture is enough to refuse the first call. The same map succeeds on the second,
    // so a failure is not remembered against it.
    renderer->failTextures = 1;
    EXPECT_FALSE(technique->PrepareBlurTarget(map));
    EXPECT_EQ(technique->GetBlurTexture(), nullptr);
    EXPECT_EQ(technique->GetBlurTargetGroup(), nullptr);
    EXPECT_TRUE(technique->PrepareBlurTarget(map));
    EXPECT_NE(technique->GetBlurTargetGroup(), nullptr);

    technique->SetBlurDisabled(true);
    EXPECT_FALSE(technique->PrepareBlurTarget(map));
    EXPECT_FALSE(technique->PrepareBlurTarget(nullptr));
}

TEST_F(VSMBlurTargetTest, TheFirstTargetMakesTheBlurMaterialOnceAndSetsUpItsCaches) {
    EXPECT_EQ(technique->GetBlurMaterial(), nullptr);
    EXPECT_EQ(technique->GetBlurFragmentLibrary(), nullptr);
    KyShadowMap* map = Map(512, 512);
    ASSERT_NE(map, nullptr);
    // Cleared after the map is made, so the list holds just what PrepareBlurTarget sets up.
    renderer->cachedMaterials.clear();
    ASSERT_TRUE(technique->PrepareBlurTarget(map));
    KyVSMBlurMaterial* material = technique->GetBlurMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(technique->GetBlurFragmentLibrary(), nullptr);
    // Ties the test to the number of nodes in the library: adding or removing one there changes
    // this figure.
    EXPECT_EQ(technique->GetBlurFragmentLibrary()->GetNodeCount(), 44u);
    EXPECT_EQ(KyMaterial::GetMaterial(KyFixedString("KyVSMBlurMaterial")), material);
    // Set up by the technique, once: the material's own construction did not.
    EXPECT_EQ(renderer->cachedMaterials, (std::vector<const KyMaterial*>{material}));
    // A wider map remakes the target, not the material.
    KyShadowMap* wider = Map(1024, 1024);
    ASSERT_NE(wider, nullptr);
    ASSERT_TRUE(technique->PrepareBlurTarget(wider));
    EXPECT_EQ(technique->GetBlurMaterial(), material);
    EXPECT_EQ(renderer->cachedMaterials.size(), 1u);
    manager->DestroyShadowMap(map);
    manager->DestroyShadowMap(wider);
}

TEST_F(VSMBlurTargetTest, KernelSizesAreOffOrEvenUpToSixteen) {
    // Pairs of the size set and the size read back. An odd size goes up to the next even one, 3 to
    // 4 and 15 to 16, while the upper limit holds 17 at 16 instead of 18. Zero stays zero and so
    // remains distinct from the smallest kernel, 2.
    const uint32_t sizes[][2] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {15, 16}, {16, 16}, {17, 16}, {1000, 16}};
    // The default has to be read before the loop overwrites it.
    EXPECT_EQ(technique->GetBlurKernelSize(), 4u);
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        technique->SetBlurKernelSize(size[0]);
        EXPECT_EQ(technique->GetBlurKernelSize(), size[1]);
    }
}

}  // namespace
}  // namespace kytest

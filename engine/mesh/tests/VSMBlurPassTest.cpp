// The variance technique's blur passes through the mesh library's
// screen-filling views: a horizontal pass from the map into the corner of
// the blur target the map covers and a vertical one back into the map's own
// target, from clicks the click generator pools; no pass for cube maps, an
// off kernel or an off blur.
#include <string>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/properties/KyStencilProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/shadows/KyShadowClickGenerator.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace meshtest {
namespace {

// Drives the technique's post-process step through the shadow manager and checks the clicks that
// land in the manager's list. Each test makes its maps with Map, passes the fixture's own click
// generator to AddPostProcessRenderClicks, then unpacks the results with ViewOf and Texturing. The
// manager's list and the generator's pool are counted separately, so a test empties the list
// before a call whose clicks it counts on their own. Maps are destroyed by the test that made
// them, before TearDown shuts the manager down.
class VSMBlurPassTest : public MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        renderer = new kytest::RecordingRenderer();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
        // The cast gives null both for an unknown name and for a technique of another class, so
        // the one assertion below covers both. A fatal failure here keeps the test body from
        // running, which is why the tests use technique unchecked.
        technique = dynamic_cast<KyVSMShadowTechnique*>(manager->GetKnownTechnique(KyFixedString("KyVSMShadowTechnique")));
        ASSERT_NE(technique, nullptr);
        clicks = new KyDefaultShadowClickGenerator();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the clicks go before the manager, and the renderer after it.
        // googletest calls this even when SetUp failed part way, so each step may run with its
        // object never made.
        clicks = nullptr;
        KyShadowManager::Shutdown();
        renderer = nullptr;
        MeshTest::TearDown();
    }
    KyShadowMap* Map(uint32_t side) {
        KyShadowMap* map = manager->CreateShadowMap(side, side, technique->GetShadowMapFormat(), nullptr, 2, 2);
        // ASSERT_NE needs a function returning void, so this only records the failure; callers
        // must check the pointer again before they use it.
        EXPECT_NE(map, nullptr);
        return map;
    }
    static KyScreenFillingRenderView* ViewOf(KyRenderClick* click) {
        auto* viewClick = dynamic_cast<KyViewRenderClick*>(click);
        // Only the first view is looked at. A click of another class, an empty view list and a
        // first view of another class all give null.
        if (viewClick == nullptr || viewClick->GetRenderViews().GetCount() == 0) return nullptr;
        return dynamic_cast<KyScreenFillingRenderView*>(viewClick->GetRenderViews().GetAt(0));
    }
    static KyTexturingProperty* Texturing(KyScreenFillingRenderView* view) {
        return dynamic_cast<KyTexturingProperty*>(view->GetProperty(KyProperty::kTexturing));
    }

    KyPointer<kytest::RecordingRenderer> renderer;
    // Plain pointers fetched in SetUp; the fixture never deletes them, and they are not to be used
    // after Shutdown.
    KyShadowManager* manager = nullptr;
    KyVSMShadowTechnique* technique = nullptr;
    KyPointer<KyDefaultShadowClickGenerator> clicks;
};

TEST_F(VSMBlurPassTest, AMapIsBlurredAcrossIntoItsCornerOfTheTargetAndBackDown) {
    // The target grows to 1024 x 1024 first; a 512 x 512 map then covers
    // half of it each way.
    KyShadowMap* large = Map(1024);
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(technique->PrepareBlurTarget(large));
    KyShadowMap* map = Map(512);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->GetRenderClick(), nullptr);
    // Emptied so that the count of two below comes from the one call under test.
    manager->GetRenderClicks().RemoveAll();
    // Raised by hand so that the check for false below proves that the call lowered it.
    technique->SetBlurMaterialsChanged(true);
    technique->AddPostProcessRenderClicks(map, clicks);

    KyRenderClickList& added = manager->GetRenderClicks();
    // Fatal, because the loop below takes entries 0 and 1 without looking at the count again.
    ASSERT_EQ(added.GetCount(), 2u);
    EXPECT_EQ(clicks->GetPooledClicksInUse(), 2u);
    EXPECT_FALSE(technique->GetBlurMaterialsChanged());
    KyMaterial* material = KyMaterial::GetMaterial(KyFixedString("KyVSMBlurMaterial"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material, technique->GetBlurMaterial());

    // What one pass is expected to hold; the pointers are only compared, never owned.
    struct Pass {
        const char* name;
        KyRect viewport;
        const KyRenderTargetGroup* target;
        const KyTexture* source;
        uint32_t applyMode;
        bool transformed;
    };
    // The passes cross over: the first reads the map's texture and writes the blur target, the
    // second reads the blur texture and writes the map's own target, so their order matters. The
    // first viewport spans 0 to 0.5 one way and 0.5 to 1 the other, since 512 / 1024 = 0.5; the
    // second spans 0 to 1 both ways.
    const Pass passes[] = {
        {"across", {0.0f, 0.5f, 1.0f, 0.5f}, technique->GetBlurTargetGroup(), map->GetTexture(), 0, false},
        {"down", {0.0f, 1.0f, 1.0f, 0.0f}, map->GetRenderClick()->GetRenderTargetGroup(), technique->GetBlurTexture(),
         2, true},
    };
    for (uint32_t i = 0; i < 2; ++i) {
        const Pass& pass = passes[i];
        SCOPED_TRACE(pass.name);
        KyRenderClick* click = added.GetAt(i);
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->GetViewport(), pass.viewport);
        EXPECT_EQ(click->GetRenderTargetGroup(), pass.target);
        EXPECT_EQ(click->GetClearMode(), 7u);
        KyScreenFillingRenderView* view = ViewOf(click);
        ASSERT_NE(view, nullptr);
        KyTexturingProperty* texturing = Texturing(view);
        ASSERT_NE(texturing, nullptr);
        ASSERT_NE(texturing->GetBaseMap(), nullptr);
        EXPECT_EQ(texturing->GetBaseMap()->GetTexture(), pass.source);
        EXPECT_EQ(texturing->GetApplyMode(), pass.applyMode);
        const KyTextureTransform* transform = texturing->GetBaseMap()->GetTextureTransform();
        // Only the second pass needs a transform, as it reads a texture of which the map fills
        // just a part.
        EXPECT_EQ(transform != nullptr, pass.transformed);
        if (transform != nullptr) {
            // 512 / 1024 = 0.5 on each axis; the minus sign mirrors the second coordinate.
            EXPECT_EQ(transform->GetScale()[0], 0.5f);
            EXPECT_EQ(transform->GetScale()[1], -0.5f);
        }
        auto* zbuffer = dynamic_cast<KyZBufferProperty*>(view->GetProperty(KyProperty::kZBuffer));
        ASSERT_NE(zbuffer, nullptr);
        // With neither test nor write, depth values already in the target cannot reject the quad's
        // pixels, and the quad leaves them unchanged.
        EXPECT_FALSE(zbuffer->GetZBufferTest());
        EXPECT_FALSE(zbuffer->GetZBufferWrite());
        auto* stencil = dynamic_cast<KyStencilProperty*>(view->GetProperty(KyProperty::kStencil));
        ASSERT_NE(stencil, nullptr);
        EXPECT_EQ(stencil->GetDrawMode(), KyStencilProperty::kDrawBoth);
        ASSERT_NE(view->GetScreenQuad(), nullptr);
        ASSERT_NE(view->GetScreenQuad()->GetActiveMaterialInstance(), nullptr);
        EXPECT_EQ(view->GetScreenQuad()->GetActiveMaterialInstance()->GetMaterial(), material);
    }
    manager->DestroyShadowMap(map);
    manager->DestroyShadowMap(large);
}

TEST_F(VSMBlurPassTest, PooledClicksComeBackInOrderAndTheSecondPassCoversItsWholeTarget) {
    KyShadowMap* map = Map(512);
    ASSERT_NE(map, nullptr);
    technique->AddPostProcessRenderClicks(map, clicks);
    ASSERT_EQ(manager->GetRenderClicks().GetCount(), 2u);
    // Counted references keep both clicks alive while the list is emptied, so the address
    // comparisons below cannot be fooled by a new click made at an old address.
    KyPointer<KyRenderClick> first = manager->GetRenderClicks().GetAt(0);
    KyPointer<KyRenderClick> second = manager->GetRenderClicks().GetAt(1);
    // Some other use of the pooled click left its viewport behind.
    second->SetViewport(KyRect{0.25f, 0.5f, 0.75f, 0.5f});

    // A reset gives the clicks back and drops their target groups, but the pool keeps the objects
    // for the next use.
    clicks->ResetPooledClicks();
    EXPECT_EQ(first->GetRenderTargetGroup(), nullptr);
    EXPECT_EQ(second->GetRenderTargetGroup(), nullptr);
    EXPECT_EQ(clicks->GetPooledClicksInUse(), 0u);
    manager->GetRenderClicks().RemoveAll();
    technique->AddPostProcessRenderClicks(map, clicks);
    ASSERT_EQ(manager->GetRenderClicks().GetCount(), 2u);
    EXPECT_EQ(manager->GetRenderClicks().GetAt(0), first);
    EXPECT_EQ(manager->GetRenderClicks().GetAt(1), second);
    // Still two clicks in the pool: the second call made no third one.
    EXPECT_EQ(clicks->GetPooledClickCount(), 2u);
    // The leftover 0.25 to 0.75 viewport must be gone, so the pass has to set its viewport even
    // when it covers the whole target.
    EXPECT_EQ(second->GetViewport(), (KyRect{0.0f, 1.0f, 1.0f, 0.0f}));
    manager->DestroyShadowMap(map);
}

TEST_F(VSMBlurPassTest, CubeMapsAnOffKernelAndAnOffBlurTakeNoPass) {
    KyShadowCubeMap* cube = manager->CreateShadowCubeMap(256, technique->GetShadowMapFormat(), nullptr, 2, 2);
    ASSERT_NE(cube, nullptr);
    KyShadowMap* map = Map(512);
    ASSERT_NE(map, nullptr);
    struct Row {
        const char* name;
        KyShadowMap* map;
        uint32_t kernel;
        bool disabled;
    };
    // Each row turns off one thing and leaves the others fit for a blur, so an empty result can
    // only come from the condition the row names.
    const Row rows[] = {{"cube map", cube, 4, false}, {"kernel 0", map, 0, false}, {"blur off", map, 4, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both settings are written on every row, so none carries over from the row before.
        technique->SetBlurKernelSize(row.kernel);
        technique->SetBlurDisabled(row.disabled);
        manager->GetRenderClicks().RemoveAll();
        technique->AddPostProcessRenderClicks(row.map, clicks);
        EXPECT_EQ(manager->GetRenderClicks().GetCount(), 0u);
        // The pool is not reset between rows, so a click taken and then dropped would show here
        // and in the rows after it.
        EXPECT_EQ(clicks->GetPooledClicksInUse(), 0u);
    }
    manager->DestroyShadowCubeMap(cube);
    manager->DestroyShadowMap(map);
}

}  // namespace
}  // namespace meshtest

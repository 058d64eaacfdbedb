// Culling against frustum planes, and the render-list processors' orders,
// batches and drops, drawn through the recording renderer.
#include <string>
#include <vector>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/render/processors/KyShaderSortProcessor.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {
namespace {

using Names = std::vector<std::string>;
using Call = RecordingRenderer::Call;

// A box named and placed along the x axis (the test camera's view).
KyPointer<FVBox> MakeBox(const char* name, float x, float halfExtent = 0.1f) {
    KyPointer<FVBox> box = new FVBox({halfExtent, halfExtent, halfExtent});
    box->SetName(KyFixedString(name));
    box->SetTranslate({x, 0, 0});
    return box;
}

void Blend(KyAVObject* object, bool noSorter = false) {
    auto* alpha = new KyAlphaProperty();
    alpha->SetAlphaBlending(true);
    alpha->SetNoSorter(noSorter);
    object->AttachProperty(alpha);
}

class CullingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        camera = new KyCamera();  // at the origin, looking along +x
        camera->Update(0.0f);
    }
    Names Cull(KyAVObject* scene) {
        KyVisibleArray visible;
        KyPointer<KyFrustumCullingProcess> culler = new KyFrustumCullingProcess(&visible);
        KySceneList scenes;
        scenes.Append(scene);
        culler->Cull(camera, scenes, nullptr);
        Names names;
        for (uint32_t i = 0; i < visible.GetCount(); ++i) names.push_back(visible.GetAt(i)->GetName().GetText());
        return names;
    }
    KyPointer<KyCamera> camera;
};

TEST_F(CullingTest, TheDefaultFrustumKeepsWhatLiesBetweenItsPlanes) {
    KyPointer<KyNode> root = new KyNode();
    root->AttachChild(MakeBox("ahead", 1.5f, 0.1f / std::sqrt(3.0f)));
    root->AttachChild(MakeBox("far", 2.2f, 0.1f / std::sqrt(3.0f)));
    root->AttachChild(MakeBox("behind", -1.5f));
    KyPointer<FVBox> aside = MakeBox("aside", 1.5f);
    aside->SetTranslate({1.5f, 0, 1.5f});
    root->AttachChild(aside);
    root->Update(0.0f);
    EXPECT_EQ(Cull(root), Names({"ahead"}));
}

TEST_F(CullingTest, TouchingAPlaneFromOutsideCullsAndFromInsideClearsIt) {
    // The near plane is x = 1. Bounds are set directly: no update runs.
    KyPointer<KyNode> touchingOutside = new KyNode(), touchingInside = new KyNode();
    KyPointer<FVBox> a = MakeBox("a", 0), b = MakeBox("b", 0);
    touchingOutside->AttachChild(a);
    touchingInside->AttachChild(b);
    touchingOutside->SetWorldBound({{0.9f, 0, 0}, 0.1f});
    touchingInside->SetWorldBound({{1.125f, 0, 0}, 0.125f});
    // Each child lies in front of the near plane only: it is delivered only
    // when its parent cleared that plane.
    a->SetWorldBound({{0.5f, 0, 0}, 0.01f});
    b->SetWorldBound({{0.5f, 0, 0}, 0.01f});
    EXPECT_EQ(Cull(touchingOutside), Names());
    EXPECT_EQ(Cull(touchingInside), Names({"b"}));
}

TEST_F(CullingTest, ANodeWhollyInsideDeliversItsSubtreeUntested) {
    KyPointer<KyNode> node = new KyNode();
    KyPointer<FVBox> outside = MakeBox("outside", 0);
    node->AttachChild(outside);
    node->SetWorldBound({{1.5f, 0, 0}, 0.2f});
    outside->SetWorldBound({{-50, 0, 0}, 1});
    EXPECT_EQ(Cull(node), Names({"outside"}));
    // A set-up after a cull that left early activates every plane again.
    node->SetWorldBound({{-50, 0, 0}, 0.2f});
    EXPECT_EQ(Cull(node), Names());
    node->SetWorldBound({{1.5f, 0, 0}, 0.2f});
    outside->SetAppCulled(true);
    EXPECT_EQ(Cull(node), Names());
}

class ProcessorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        renderer->BeginFrame();
        renderer->BeginUsingDefaultRenderTargetGroup(0);
        KyFrustum frustum;
        renderer->SetCameraData({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, frustum, KyRect{0, 1, 1, 0});
        renderer->ClearLog();
        root = new KyNode();
    }
    void TearDown() override {
        root = nullptr;
        renderer->EndFrame();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    FVBox* Add(const char* name, float x) {
        KyPointer<FVBox> box = MakeBox(name, x);
        box->ApplyMaterialAndActivate(renderer->GetMaterial());
        root->AttachChild(box);
        visible.Add(box);
        return box;
    }
    // Updates the tree and runs the processor as a view click would, then
    // draws what it left in the output.
    void Process(KyRenderListProcessor& processor) {
        root->Update(0.0f);
        root->UpdateProperties();
        root->UpdateEffects();
        KyVisibleArray output(4, 4);
        processor.BeforeProcessList(visible, output, nullptr);
        for (uint32_t i = 0; i < output.GetCount(); ++i) output.GetAt(i)->RenderImmediate(*renderer);
        processor.AfterProcessList(output, nullptr);
        outputLeft = output.GetCount();
    }
    KyPointer<RecordingRenderer> renderer;
    KyPointer<KyNode> root;
    KyVisibleArray visible;
    uint32_t outputLeft = 0;
};

TEST_F(ProcessorTest, ThePlainProcessorDrawsInVisibleOrderAndLeavesNoOutput) {
    Add("a", 5);
    Add("b", 1);
    Add("c", 3);
    KyPointer<KyRenderListProcessor> plain = new KyRenderListProcessor();
    Process(*plain);
    EXPECT_EQ(renderer->DrawnNames(), Names({"a", "b", "c"}));
    EXPECT_EQ(outputLeft, 0u);
}

TEST_F(ProcessorTest, SortersDrawBlendedObjectsFarToNear) {
    Blend(Add("five", 5));
    Blend(Add("one", 1));
    Blend(Add("three", 3));
    Add("opaque", 2);
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(32, 37, 512, 128);
    Process(*sorter);
    EXPECT_EQ(renderer->DrawnNames(), Names({"opaque", "five", "three", "one"}));
    EXPECT_EQ(outputLeft, 0u);

    renderer->ClearLog();
    KyPointer<KyBackToFrontSortProcessor> backToFront = new KyBackToFrontSortProcessor();
    Process(*backToFront);
    EXPECT_EQ(renderer->DrawnNames(), Names({"five", "three", "opaque", "one"}));

    // By closest point a large near object can come after a small far one.
    renderer->ClearLog();
    static_cast<FVBox*>(root->GetAt(0))->SetHalfExtents({0, 0, 0});  // depth 5, radius 0
    static_cast<FVBox*>(root->GetAt(2))->SetHalfExtents({4, 4, 4});   // depth 3, radius 6.9
    backToFront->SetSortByClosestPoint(true);
    Process(*backToFront);
    EXPECT_EQ(renderer->DrawnNames(), Names({"five", "opaque", "one", "three"}));
}

TEST_F(ProcessorTest, TheShaderSorterBatchesOpaqueObjectsAndDropsWhatItCannotPrepare) {
    Add("dropped", 1);
    Add("a", 2);
    FVBox* individual = Add("individual", 3);
    Blend(individual);
    individual->SetFlag(KyAVObject::kNoDepthSort, true);
    Blend(Add("hinted", 4), true);
    KyPointer<RecordingMaterial> other = new RecordingMaterial("Other", renderer->GetShader());
    Add("b", 5)->ApplyMaterialAndActivate(other);
    Add("c", 6);
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(32, 37, 512, 128);
    renderer->FailPrecache(1);
    Process(*sorter);
    // One batch per material, in order of first appearance; then the object
    // not to be sorted, on its own.
    const std::vector<RecordingRenderer::Record> batches = renderer->Find(Call::kRenderBatch);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].objects.size(), 3u);  // a, hinted (treated as opaque), c
    EXPECT_EQ(batches[1].objects.size(), 1u);  // b
    EXPECT_EQ(sorter->GetBatchCount(), 2u);
    const Names drawn = renderer->DrawnNames();
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn.back(), "individual");
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "dropped"), 0);

    // Without observing the hint, the hinted object is sorted with the
    // blended ones: drawn last.
    renderer->ClearLog();
    sorter->SetObserveNoSortHint(false);
    Process(*sorter);
    EXPECT_EQ(renderer->DrawnNames().back(), "hinted");
}

TEST_F(ProcessorTest, ObjectsOfOneEffectStateStayTogetherInTheirBatch) {
    KyPointer<TestEffect> light = new TestEffect();
    KyPointer<KyNode> lit = new KyNode();
    lit->AttachEffect(light);
    root->AttachChild(lit);
    Add("plain1", 1);
    KyPointer<FVBox> litA = MakeBox("litA", 2), litB = MakeBox("litB", 3);
    for (FVBox* box : {litA.Get(), litB.Get()}) {
        box->ApplyMaterialAndActivate(renderer->GetMaterial());
        lit->AttachChild(box);
        visible.Add(box);
    }
    KyPointer<KyShaderSortProcessor> sorter = new KyShaderSortProcessor(0, 1, 0, 0);
    Process(*sorter);
    // Lit and unlit objects never share a batch; the lit ones are neighbours.
    EXPECT_EQ(renderer->DrawnNames(), Names({"plain1", "litA", "litB"}));
    EXPECT_EQ(renderer->Find(Call::kRenderBatch).size(), 2u);
}

}  // namespace
}  // namespace kytest

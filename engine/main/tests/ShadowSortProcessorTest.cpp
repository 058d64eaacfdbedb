// The shadow sort processor: the write material swapped on, one shader call
// per shader state, and every object's own material back.
#include <string>
#include <vector>

#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/shadows/KyShadowSortProcessor.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {
namespace {

// Runs the shadow sort processor over lists of boxes and reads the result from the recording
// renderer's log. The fixture has a write material and the boxes' own material on separate
// shaders, so a logged batch shows which one was in force. Processing swaps materials, groups the
// objects by shader state, draws the groups and puts the materials back. The tests therefore check
// both the log and the boxes afterwards.
class ShadowSortProcessorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        writeShader = new RecordingShader(renderer, "Write");
        write = new RecordingMaterial("ShadowSortWrite", writeShader);
        ownShader = new RecordingShader(renderer, "Own");
        own = new RecordingMaterial("ShadowSortOwn", ownShader);
    }
    // Releases users before what they use: boxes, then materials, then shaders, and the renderer
    // last.
    void TearDown() override {
        boxes.clear();
        own = nullptr;
        write = nullptr;
        ownShader = nullptr;
        writeShader = nullptr;
        renderer = nullptr;
        EngineTest::TearDown();
    }
    void Boxes(uint32_t count, KyVisibleArray& visible) {
        for (uint32_t i = 0; i < count; ++i) {
            KyPointer<FVBox> box = new FVBox();
            // The names number the boxes from 0 in list order. The tests later compare them with
            // the names the renderer drew.
            box->SetName(KyFixedString(("Box" + std::to_string(i)).c_str()));
            box->ApplyMaterialAndActivate(own);
            box->Update(0.0f);
            boxes.push_back(box);
            visible.Add(box);
        }
    }
    // Counts over the whole log, so a test that processes twice has to clear the log in between.
    uint32_t Batches() const {
        uint32_t count = 0;
        for (const RecordingRenderer::Record& record : renderer->GetLog())
            if (record.call == RecordingRenderer::Call::kRenderBatch) ++count;
        return count;
    }

    KyPointer<RecordingRenderer> renderer;
    KyPointer<RecordingShader> writeShader, ownShader;
    KyPointer<RecordingMaterial> write, own;
    std::vector<KyPointer<FVBox>> boxes;
};

TEST_F(ShadowSortProcessorTest, CastersOfOneWriteStateAreOneCallAndKeepTheirMaterials) {
    KyVisibleArray visible(0, 4), output(0, 4);
    Boxes(5, visible);
    // This box is still drawn with the write material, so the batch holds five objects. Restoring
    // must bring back having none, not the write material.
    boxes[4]->SetActiveMaterial(nullptr);  // none active: none again after
    KyPointer<KyShadowSortProcessor> processor = new KyShadowSortProcessor(write);
    processor->BeforeProcessList(visible, output, nullptr);
    // Fatal on purpose: the pointer found by the loop below is dereferenced, and it would be null
    // without a batch.
    ASSERT_EQ(Batches(), 1u);
    const RecordingRenderer::Record* batch = nullptr;
    for (const RecordingRenderer::Record& record : renderer->GetLog())
        if (record.call == RecordingRenderer::Call::kRenderBatch) batch = &record;
    EXPECT_EQ(batch->shader, writeShader.Get());
    EXPECT_EQ(batch->objects.size(), 5u);
    EXPECT_EQ(output.GetCount(), 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("box " + std::to_string(i));
        ASSERT_NE(boxes[i]->GetActiveMaterialInstance(), nullptr);
        EXPECT_EQ(boxes[i]->GetActiveMaterialInstance()->GetMaterial(), own.Get());
    }
    EXPECT_EQ(boxes[4]->GetActiveMaterialInstance(), nullptr);
}

TEST_F(ShadowSortProcessorTest, AnObjectThatCannotBePreparedIsNotDrawnYetGetsItsMaterialBack) {
    KyVisibleArray visible(0, 4), output(0, 4);
    Boxes(3, visible);
    KyPointer<KyShadowSortProcessor> processor = new KyShadowSortProcessor(write);
    // Set before the run, so the first box prepared, Box0, is the one that fails. It drops out of
    // the batch, yet its material was already swapped and must still be restored.
    renderer->FailPrecache(1);
    processor->BeforeProcessList(visible, output, nullptr);
    EXPECT_EQ(renderer->DrawnNames(), (std::vector<std::string>{"Box1", "Box2"}));
    EXPECT_EQ(boxes[0]->GetActiveMaterialInstance()->GetMaterial(), own.Get());
}

// Two states, then one: the second batch stays, empty and not drawn.
TEST_F(ShadowSortProcessorTest, FewerStatesLeaveTheSurplusBatchesEmpty) {
    KyVisibleArray visible(0, 4), output(0, 4);
    Boxes(4, visible);
    // With no write material the objects are sorted by their own active materials.
    KyPointer<KyShadowSortProcessor> processor = new KyShadowSortProcessor(nullptr);
    KyPointer<RecordingShader> otherShader = new RecordingShader(renderer, "Other");
    KyPointer<RecordingMaterial> other = new RecordingMaterial("ShadowSortOther", otherShader);
    boxes[1]->ApplyMaterialAndActivate(other);
    boxes[3]->ApplyMaterialAndActivate(other);
    processor->BeforeProcessList(visible, output, nullptr);
    EXPECT_EQ(Batches(), 2u);
    // Groups come in the order their state first appears, and list order holds inside a group: 0
    // and 2, then 1 and 3.
    EXPECT_EQ(renderer->DrawnNames(), (std::vector<std::string>{"Box0", "Box2", "Box1", "Box3"}));
    EXPECT_EQ(processor->GetBatchCount(), 2u);

    renderer->ClearLog();
    // Both boxes still carry their first material, so it only has to be made active again.
    boxes[1]->SetActiveMaterial(own);
    boxes[3]->SetActiveMaterial(own);
    processor->BeforeProcessList(visible, output, nullptr);
    EXPECT_EQ(Batches(), 1u);
    EXPECT_EQ(processor->GetKeyCount(), 1u);
    // One state is in use, but the second batch object is kept for later lists. Only ReleaseCaches
    // brings the count down to 0.
    EXPECT_EQ(processor->GetBatchCount(), 2u);

    processor->ReleaseCaches();
    EXPECT_EQ(processor->GetBatchCount(), 0u);
}

}  // namespace
}  // namespace kytest

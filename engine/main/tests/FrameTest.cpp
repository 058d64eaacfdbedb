// Frames of steps, clicks and views on the recording renderer: binds,
// clears and their colours, callbacks, validators, shared and shadow views.
#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {
namespace {

using Call = RecordingRenderer::Call;
using Names = std::vector<std::string>;

// Counts its culls; delivers every box of its scenes.
class CountingView : public Ky3DRenderView {
public:
    CountingView() : Ky3DRenderView(nullptr, nullptr) {}
    void CollectVisibleGeometry() override {
        ++culls;
        Ky3DRenderView::CollectVisibleGeometry();
    }
    int culls = 0;
};

// Notes the frame number each time it is asked, even when it answers no, so a test can tell a
// refused click from one that was not asked.
class RecordingValidator : public KyRenderClickValidator {
public:
    bool ValidateClick(KyRenderClick*, uint32_t frameID) override {
        frames.push_back(frameID);
        return accept;
    }
    bool accept = true;
    std::vector<uint32_t> frames;
};

class FrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        frame = new KyRenderFrame();
        step = new KyDefaultClickRenderStep();
        frame->AppendRenderStep(step);
    }
    // The frame and the step hold the clicks, and the clicks hold groups taken from the renderer,
    // so those two let go before the renderer does, and all three before the base class tears
    // down.
    void TearDown() override {
        frame = nullptr;
        step = nullptr;
        renderer = nullptr;
        EngineTest::TearDown();
    }
    // Hands back a raw pointer that stays valid only while the step holds the click: the local
    // smart pointer drops its own reference on return.
    KyViewRenderClick* AddClick(uint32_t group, uint32_t clearMode) {
        KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
        click->SetRenderTargetGroup(renderer->GetGroup(group));
        click->SetClearMode(clearMode);
        step->AppendRenderClick(click);
        return click;
    }
    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        for (const RecordingRenderer::Record& record : renderer->GetLog()) calls.push_back(record.call);
        return calls;
    }
    KyPointer<RecordingRenderer> renderer;
    KyPointer<KyRenderFrame> frame;
    KyPointer<KyDefaultClickRenderStep> step;
};

TEST_F(FrameTest, ClicksIntoOneTargetBindItOnceAndClearOnlyTheirViewport) {
    AddClick(1, KyRenderer::kClearAll);
    KyViewRenderClick* second = AddClick(1, KyRenderer::kClearBackBuffer);
    second->SetViewport({0.5f, 1.0f, 1.0f, 0.0f});
    AddClick(2, KyRenderer::kClearZBuffer);
    frame->Draw();
    frame->Display();
    // The first click's clear travels with the bind. The second finds group 1 still bound, so its
    // clear needs a call of its own. The third ends group 1 and binds group 2 with its own clear
    // mode.
    EXPECT_EQ(Calls(), (std::vector<Call>{Call::kBeginFrame, Call::kBeginGroup, Call::kClear, Call::kEndGroup,
                                          Call::kBeginGroup, Call::kEndGroup, Call::kEndFrame, Call::kDisplayFrame}));
    const auto binds = renderer->Find(Call::kBeginGroup);
    EXPECT_EQ(binds[0].group, 1);
    EXPECT_EQ(binds[0].clearMode, KyRenderer::kClearAll);
    EXPECT_EQ(binds[1].group, 2);
    EXPECT_EQ(binds[1].clearMode, KyRenderer::kClearZBuffer);
    const auto clears = renderer->Find(Call::kClear);
    EXPECT_EQ(clears[0].clearMode, KyRenderer::kClearBackBuffer);
    EXPECT_EQ(clears[0].rect, second->GetViewport());
    EXPECT_EQ(renderer->GetLastRenderTargetGroup(), renderer->GetGroup(2));
    EXPECT_FALSE(renderer->IsRenderTargetGroupBound());
}

TEST_F(FrameTest, AOneShotClearHappensOnceAndColoursFollowTheFlags) {
    KyViewRenderClick* click = AddClick(0, 0);
    // Stands in for the click's own mode, 0, for one draw: the first bind below clears the back
    // buffer and the second carries 0 again.
    click->SetOneShotClearMode(KyRenderer::kClearBackBuffer);
    click->SetBackgroundColor({1, 0, 0, 1});
    renderer->SetBackgroundColor(KyColorA{0, 0, 1, 1});
    frame->Draw();
    frame->Display();
    frame->Draw();
    const auto binds = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].clearMode, KyRenderer::kClearBackBuffer);
    EXPECT_EQ(binds[1].clearMode, 0u);

    // Bit 1 (the default) keeps the renderer's colour; neither bit lends the
    // click's for its clear; bit 2 leaves it on the renderer.
    KyColorA color;
    renderer->GetBackgroundColor(color);
    EXPECT_EQ(color, (KyColorA{0, 0, 1, 1}));
    struct Row {
        uint16_t flags;
        KyColorA after;
    };
    for (const Row& row : {Row{KyRenderClick::kActive, {0, 0, 1, 1}},
                           Row{KyRenderClick::kActive | KyRenderClick::kPersistBackground, {1, 0, 0, 1}}}) {
        SCOPED_TRACE(row.flags);
        renderer->SetBackgroundColor(KyColorA{0, 0, 1, 1});
        // This sets the flags as a whole, which is why both rows name kActive: without it the
        // click would not draw. Blue afterwards means the renderer's colour came back, red that
        // the click's stayed.
        click->SetFlags(row.flags);
        // The click is rendered directly, without a frame or step, so the test opens and closes
        // the renderer's frame around it.
        renderer->BeginFrame();
        click->Render(0);
        renderer->EndFrame();
        renderer->GetBackgroundColor(color);
        EXPECT_EQ(color, row.after);
    }
}

TEST_F(FrameTest, FalsePreCallbacksSkipWithoutTheirPostCallbacks) {
    // The callbacks are lambdas without captures, so their state comes through the data pointer.
    // Each must be given the address of a Counts, since they cast it back unchecked.
    struct Counts {
        int pre = 0;
        int post = 0;
        bool answer = false;
    } stepCounts, clickCounts;
    step->SetPreProcessingCallback(
        [](KyRenderStep*, void* data) {
            auto* counts = static_cast<Counts*>(data);
            ++counts->pre;
            return counts->answer;
        },
        &stepCounts);
    step->SetPostProcessingCallback([](KyRenderStep*, void* data) { ++static_cast<Counts*>(data)->post; }, &stepCounts);
    KyViewRenderClick* click = AddClick(0, 0);
    click->SetPreProcessingCallback(
        [](KyRenderClick*, void* data) {
            auto* counts = static_cast<Counts*>(data);
            ++counts->pre;
            return counts->answer;
        },
        &clickCounts);
    click->SetPostProcessingCallback([](KyRenderClick*, void* data) { ++static_cast<Counts*>(data)->post; },
                                     &clickCounts);
    frame->Draw();
    // The step's no ends its work there: its own post callback does not run and its click is not
    // even asked.
    EXPECT_EQ(stepCounts.pre, 1);
    EXPECT_EQ(stepCounts.post, 0);
    EXPECT_EQ(clickCounts.pre, 0);
    // With the step saying yes, the click's own no takes effect: its bind and its post callback
    // are left out, while the step's post callback still runs.
    stepCounts.answer = true;
    frame->Draw();
    EXPECT_EQ(stepCounts.post, 1);
    EXPECT_EQ(clickCounts.pre, 1);
    EXPECT_EQ(clickCounts.post, 0);
    EXPECT_TRUE(renderer->Find(Call::kBeginGroup).empty());
}

TEST_F(FrameTest, ValidatorsAndTheActiveFlagDecideWhichClicksDraw) {
    KyViewRenderClick* first = AddClick(1, 0);
    KyViewRenderClick* second = AddClick(2, 0);
    KyPointer<RecordingValidator> validator = new RecordingValidator();
    validator->accept = false;
    first->SetValidator(validator);
    second->SetActive(false);
    frame->Draw();
    frame->Display();
    EXPECT_TRUE(renderer->Find(Call::kBeginGroup).empty());
    // The validator is asked even though it refuses, with frame number 0. Display then moves the
    // number on, so the second Draw asks with 1.
    EXPECT_EQ(validator->frames, std::vector<uint32_t>{0});
    frame->Draw();
    EXPECT_EQ(validator->frames, (std::vector<uint32_t>{0, 1}));
    // The step's output is the group of its last click, even though that click is inactive and
    // drew nothing. Once the click has no group, the answer falls back to the renderer's default.
    EXPECT_EQ(step->GetOutputRenderTargetGroup(), renderer->GetGroup(2));
    second->SetRenderTargetGroup(nullptr);
    EXPECT_EQ(step->GetOutputRenderTargetGroup(), renderer->GetDefaultRenderTargetGroup());
}

// A group that says when it is gone.
class WatchedGroup : public KyRenderTargetGroup {
public:
    // The flag is held by reference and written in the destructor, so it has to outlive the group.
    explicit WatchedGroup(bool& gone) : KyRenderTargetGroup(0), m_gone(gone) {}
    ~WatchedGroup() override { m_gone = true; }

private:
    bool& m_gone;
};

// The click holds its group: whoever made it (a window's surface) may let
// it go, and the click still binds a live group, freed with the click.
TEST_F(FrameTest, AClickKeepsItsGroupAliveUntilTheClickGoes) {
    bool gone = false;
    KyPointer<KyRenderTargetGroup> group = new WatchedGroup(gone);
    KyViewRenderClick* click = AddClick(0, 0);
    click->SetRenderTargetGroup(group);
    // A raw address lets the test compare identity without adding a reference, which would spoil
    // the count of 1 below.
    KyRenderTargetGroup* address = group.Get();
    group = nullptr;
    EXPECT_FALSE(gone);
    ASSERT_EQ(click->GetRenderTargetGroup(), address);
    EXPECT_EQ(address->GetRefCount(), 1u);
    frame->Draw();
    const auto binds = renderer->Find(Call::kBeginGroup);
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].target, address);
    frame->Display();
    // Drops the last reference. That the flag is set at once shows that neither the frame nor the
    // renderer kept one after Display.
    click->SetRenderTargetGroup(nullptr);
    EXPECT_TRUE(gone);
}

TEST_F(FrameTest, AViewSharedByTwoClicksIsCulledOnceAShadowClickCullsEachTime) {
    KyPointer<KyNode> scene = new KyNode();
    KyPointer<FVBox> box = new FVBox();
    box->SetName(KyFixedString("box"));
    scene->AttachChild(box);
    KyPointer<CountingView> view = new CountingView();
    view->AppendScene(scene);
    AddClick(0, 0)->AppendRenderView(view);
    KyViewRenderClick* second = AddClick(0, 0);
    second->AppendRenderView(view);
    second->SetScissorRect({0.25f, 0.75f, 0.75f, 0.25f});
    frame->Draw();
    // One cull serves both clicks, yet each draws the box, so its name appears twice and the step
    // counts 2 objects.
    EXPECT_EQ(view->culls, 1);
    EXPECT_EQ(renderer->DrawnNames(), Names({"box", "box"}));
    EXPECT_EQ(step->GetNumObjectsDrawn(), 2u);
    const auto scissors = renderer->Find(Call::kScissor);
    ASSERT_EQ(scissors.size(), 2u);
    EXPECT_EQ(scissors[1].rect, second->GetScissorRect());
    // A view without a camera hands the renderer the screen-space camera.
    EXPECT_EQ(renderer->Find(Call::kScreenSpaceCamera).size(), 2u);

    KyPointer<KyShadowGenerator> generator = new KyShadowGenerator();
    generator->SetFlag(KyShadowGenerator::RENDER_BACKFACES, true);
    generator->SetShadowWriteParameter(42);
    KyPointer<KyShadowRenderClick> shadow = new KyShadowRenderClick();
    shadow->SetGenerator(generator);
    shadow->SetClearAllBuffers(true);
    step->AppendRenderClick(shadow);
    frame->Display();
    frame->Draw();
    EXPECT_TRUE(shadow->GetNeedsRendering());  // no views: nothing rendered
    shadow->AppendRenderView(view);
    frame->Display();
    // Leaves only the next Draw in the log; otherwise the scissor count below would be 6, two for
    // each of three frames. The view's cull counter is not reset and keeps adding up from the
    // first frame.
    renderer->ClearLog();
    frame->Draw();
    EXPECT_EQ(view->culls, 4);  // once for the two clicks, twice for the shadow click
    EXPECT_FALSE(shadow->GetNeedsRendering());
    // Frame numbers start at 0 and each Display adds one, so the third Draw is frame 2.
    EXPECT_EQ(shadow->GetLastRenderedFrameID(), 2u);
    EXPECT_TRUE(renderer->shadowWriteCulling);
    EXPECT_EQ(renderer->shadowWriteParameter, 42u);
    EXPECT_EQ(renderer->Find(Call::kScissor).size(), 2u);  // the shadow click sets none
    frame->Display();
    frame->Draw();
    // A further frame adds two: one cull shared by the view clicks and one for the shadow click.
    EXPECT_EQ(view->culls, 6);
}

TEST_F(FrameTest, AFrameWithoutTheRendererFrameDrawsItsStepsInsideAnotherOne) {
    // With false, Draw and Display leave the renderer's frame alone, so the caller has to open it
    // before and close it after. The inner click's group is still bound and ended within that
    // frame.
    KyPointer<KyRenderFrame> inner = new KyRenderFrame(false);
    KyPointer<KyDefaultClickRenderStep> innerStep = new KyDefaultClickRenderStep();
    inner->AppendRenderStep(innerStep);
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    innerStep->AppendRenderClick(click);
    renderer->BeginFrame();
    inner->Draw();
    inner->Display();
    EXPECT_EQ(Calls(), (std::vector<Call>{Call::kBeginFrame, Call::kBeginGroup, Call::kEndGroup}));
    EXPECT_EQ(renderer->GetFrameState(), KyRenderer::kFrameOpen);
    renderer->EndFrame();
}

}  // namespace
}  // namespace kytest

// The game's render frame on the recording renderer: its step order, the
// routing of scenes by layer, the background camera's clears, split screen,
// the loading indicator and the background hook.
#include "game/presentation/render/RenderFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tiv/render/RenderService.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/InternedString.h"

namespace {

using kytest::RecordingRenderer;
using Call = RecordingRenderer::Call;

// Stands in for the scene records and gives the frame an entity's layer. The map is read at each
// call, so tests may change it after the frame is created. An entity without an entry answers
// false and leaves the layer argument as it was, which is different from having layer 0.
class FakeRecords : public ITQSceneRecords {
public:
    bool FindRenderLayer(tun::EntityID entity, uint32_t& layer) const override {
        auto found = layers.find(entity);
        if (found == layers.end()) return false;
        layer = found->second;
        return true;
    }
    std::map<tun::EntityID, uint32_t> layers;
};

// What the Flash overlay does when the main window's click comes: its own
// empty step at the end of the sequence.
class OverlayStep : public IRenderServiceDelegate {
public:
    void OnSceneGraphClickAdded(RenderService*, SceneGraphClick* click) override {
        KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
        // The order tests find the step by this name, between the frame's own "Banner Render" and
        // "Fixed Camera Post UI Step".
        step->SetName(KyFixedString(TQRenderFrame::kOverlayStep));
        click->GetRenderStepSequence()->AppendRenderStep(step);
    }
};

// Gives each test a render service on a recording renderer and one frame made from it. Tests
// change the frame through its public calls, then look at its clicks and views or at the
// renderer's log. The service and the frame are given the addresses of the overlay and records
// members, so these must outlive their use.
class RenderFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries start in this order and TearDown stops them in the reverse one, after the
        // objects that use them have been released.
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new RecordingRenderer();
        service = new RenderService();
        service->SetRenderer(renderer);
        // Delegates have to be registered before Create, because the main window's click is
        // announced while the frame is being made. One added later would miss it and its step
        // would not be in the sequence.
        service->AddDelegate(&overlay);
        AddDelegates();
        // The pulse and the depth list flag are static and so shared by all frames. Without these
        // resets a test would start with what the last one left behind.
        TQPreLoadRenderClick::ResetPulse();
        TQRenderFrame::SetDepthListDirty(false);
        frame = TQRenderFrame::Create(service, &records);
        ASSERT_TRUE(frame);
    }
    // Further services that hear of the main window's click, after the
    // overlay.
    virtual void AddDelegates() {}
    void TearDown() override {
        // The overlay is a plain member of the fixture, so the service must forget its address
        // while both still exist. The frame is then let go before the service and the renderer it
        // was built on.
        service->RemoveDelegate(&overlay);
        // Only the fixture with lights sets this pointer; in the plain one it stays null.
        if (lights) service->RemoveDelegate(lights.Get());
        lights = nullptr;
        frame = nullptr;
        service = nullptr;
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Looks for the root itself by pointer. A root that is merely a child of a listed scene does
    // not count.
    static bool Holds(Ky3DRenderView* view, KyAVObject* root) {
        const KySceneList& scenes = view->GetScenes();
        for (uint32_t i = 0; i < scenes.GetCount(); ++i)
            if (scenes.GetAt(i) == root) return true;
        return false;
    }
    // The views holding the root, by name.
    std::vector<std::string> ViewsHolding(KyAVObject* root) const {
        std::vector<std::string> names;
        // The answer follows the order of this table, not the order in which the root was added,
        // so expected lists must name the views in the same order.
        const std::pair<const char*, Ky3DRenderView*> views[] = {
            {"main", frame->GetMainView()},
            {"Back", frame->GetBackView()},
            {"BackPCB", frame->GetBackPCBView()},
            {"Upper", frame->GetUpperView()},
            {"Lower", frame->GetLowerView()},
            {"PostUI", frame->GetPostUIView()},
            {"Fixed", frame->GetFixedCameraView()},
            {"FixedPostUI", frame->GetFixedCameraPostUIView()},
        };
        for (const auto& [name, view] : views)
            if (Holds(view, root)) names.push_back(name);
        return names;
    }
    // The scissor rectangles set in the last frame, in order.
    std::vector<KyRect> Scissors() const {
        std::vector<KyRect> rects;
        // Scissor records without a rectangle are left out. Positions in the answer therefore
        // compare rectangles with each other and are not indices into the log.
        for (const auto& record : renderer->GetLog())
            if (record.call == Call::kScissor && record.hasRect) rects.push_back(record.rect);
        return rects;
    }

    KyPointer<RecordingRenderer> renderer;
    tov::SmartPointer<RenderService> service;
    OverlayStep overlay;
    tov::SmartPointer<LightService> lights;
    FakeRecords records;
    KyPointer<TQRenderFrame> frame;
};

TEST_F(RenderFrameTest, StepsRunInTheGameOrderAroundTheOverlay) {
    std::vector<std::string> names;
    for (const char* name : frame->GetStepNames()) names.push_back(name);
    // The overlay added its step while the frame was being created, yet it stands seventh of nine:
    // the frame places six of its steps before it and two after it.
    EXPECT_EQ(names, (std::vector<std::string>{"Text Step", "Background Step", "Draw Resolve MSAA Step",
                                               "Fixed Camera Step", "Render Step", "Banner Render",
                                               "GFx Overlay Movie Step", "Fixed Camera Post UI Step",
                                               "post GFx Step"}));
    std::vector<std::string> clicks;
    // The clicks of the main render step are drawn in list order. Click2 standing before Click1 is
    // what makes the lower half come first in split screen.
    KyRenderClickList& list = frame->GetRecord()->GetRenderStep()->GetRenderClicks();
    for (uint32_t i = 0; i < list.GetCount(); ++i) clicks.push_back(list.GetAt(i)->GetName().GetText());
    EXPECT_EQ(clicks, (std::vector<std::string>{"Click2", "Click1", "Click0", "PreLoading click"}));
    // The frame is the service's one context and its record the active click.
    EXPECT_EQ(service->GetRenderContextCount(), 1u);
    EXPECT_EQ(service->GetActiveSceneGraphClick(), frame->GetRecord());
    // A new frame starts on the full screen without a background camera: Click0 is on, both halves
    // and the background are off, and the loading indicator is showing.
    EXPECT_TRUE(frame->GetClick0()->GetActive());
    EXPECT_FALSE(frame->GetClick1()->GetActive());
    EXPECT_FALSE(frame->GetClick2()->GetActive());
    EXPECT_FALSE(frame->GetBackgroundClick()->GetActive());
    EXPECT_TRUE(frame->GetPreLoadClick()->GetActive());
}

// With the light service, which appends its shadow step to every click it
// hears of.
class RenderFrameWithLightsTest : public RenderFrameTest {
protected:
    // The base SetUp calls this after adding the overlay and before creating the frame, so the
    // light service is the second to hear of the click. The service is kept in the base's member,
    // which lets TearDown remove it.
    void AddDelegates() override {
        lights = new LightService(true);
        service->AddDelegate(lights.Get());
    }
};

// The step's callback is a plain function and cannot capture the test's vector, so it reaches it
// through this pointer. It is null except while the test draws, and the callback then notes
// nothing.
std::vector<std::string>* g_drawn = nullptr;

bool NoteShadowStep(KyRenderStep*, void*) {
    if (g_drawn != nullptr) g_drawn->push_back("ShadowStep");
    return true;
}

TEST_F(RenderFrameWithLightsTest, TheShadowStepRunsBeforeEveryStepOfTheGame) {
    std::vector<std::string> names;
    for (const char* name : frame->GetStepNames()) names.push_back(name);
    // The light service appended its step behind the overlay's, yet it has to come out first, with
    // the game's order behind it unchanged.
    EXPECT_EQ(names, (std::vector<std::string>{"ShadowStep", "Text Step", "Background Step",
                                               "Draw Resolve MSAA Step", "Fixed Camera Step", "Render Step",
                                               "Banner Render", "GFx Overlay Movie Step",
                                               "Fixed Camera Post UI Step", "post GFx Step"}));
    // It is the light service's own step, its callback kept.
    KyRenderStep* shadow = frame->GetRecord()->GetRenderStepSequence()->GetRenderSteps().GetAt(0);
    EXPECT_EQ(shadow->GetPreProcessingCallback(), &LightService::ShadowStepCallback);
    // Drawn, it runs before the world texts of the first step of the game.
    std::vector<std::string> drawn;
    g_drawn = &drawn;
    // This replaces the service's own callback, so it has to come after the check that the
    // callback was kept.
    shadow->SetPreProcessingCallback(&NoteShadowStep, nullptr);
    // The frame keeps this function, which refers to a local vector. The frame must therefore not
    // be drawn again once the test body has ended.
    frame->SetWorldTextDraw([&drawn] { drawn.push_back("Text Step"); });
    ASSERT_TRUE(frame->Draw(0.0f));
    // Cleared before the vector goes out of scope, so that no later draw writes through a dangling
    // pointer.
    g_drawn = nullptr;
    EXPECT_EQ(drawn, (std::vector<std::string>{"ShadowStep", "Text Step"}));
}

TEST_F(RenderFrameTest, EachLayerGoesToItsView) {
    // Layers 0, 2, 3, 4, 5, 7, 10 and 11 each have a view of their own, and 100 is drawn nowhere.
    // Other values, tried here with 1 and 0xFFFFFFFF, fall back to Back. An entity without a
    // record goes into four views at once, so keeping a scene hidden takes an explicit layer 100.
    struct Row {
        const char* name;
        bool hasRecord;
        uint32_t layer;
        std::vector<std::string> views;
    } rows[] = {
        {"layer 0", true, 0, {"main"}},
        {"layer 2", true, 2, {"PostUI"}},
        {"layer 3", true, 3, {"Fixed"}},
        {"layer 4", true, 4, {"FixedPostUI"}},
        {"layer 5", true, 5, {"BackPCB"}},
        {"layer 7", true, 7, {"Back"}},
        {"layer 10", true, 10, {"Upper"}},
        {"layer 11", true, 11, {"Lower"}},
        {"layer 100", true, 100, {}},
        {"layer 1", true, 1, {"Back"}},
        {"layer 0xFFFFFFFF", true, 0xFFFFFFFFu, {"Back"}},
        {"no record", false, 0, {"main", "Back", "Upper", "Lower"}},
    };
    tun::EntityID entity = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has an entity of its own, from 101 on, so no earlier row's layer can be found
        // for the row without a record.
        ++entity;
        if (row.hasRecord) records.layers[entity] = row.layer;
        KyPointer<KyNode> root = new KyNode();
        frame->AddEntitySceneRoot(entity, root);
        EXPECT_EQ(ViewsHolding(root), row.views);
        // Removal has to clear every view the root went into, be it one, four or, for layer 100,
        // none.
        frame->RemoveEntitySceneRoot(entity, root);
        EXPECT_TRUE(ViewsHolding(root).empty());
    }
}

TEST_F(RenderFrameTest, OnlyBackAndBackPCBChangesMarkTheDepthListDirty) {
    struct Row {
        const char* name;
        uint32_t layer;
        bool dirty;
    } rows[] = {
        {"main", 0, false}, {"PostUI", 2, false}, {"BackPCB", 5, true},
        {"Back", 7, true},  {"Upper", 10, false}, {"hidden", 100, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share entity 7, so its layer is overwritten each time and must be looked up
        // afresh.
        records.layers[7] = row.layer;
        KyPointer<KyNode> root = new KyNode();
        TQRenderFrame::SetDepthListDirty(false);
        frame->AddEntitySceneRoot(7, root);
        EXPECT_EQ(TQRenderFrame::IsDepthListDirty(), row.dirty);
        // Cleared again between adding and removing, so that the removal has to raise the flag by
        // itself.
        TQRenderFrame::SetDepthListDirty(false);
        frame->RemoveEntitySceneRoot(7, root);
        EXPECT_EQ(TQRenderFrame::IsDepthListDirty(), row.dirty);
    }
    // A frame drawn clears the flag.
    KyPointer<KyNode> root = new KyNode();
    // A plain handle scene goes to Back, which is one of the two views whose changes raise the
    // flag.
    frame->AddHandleSceneRootPlain(1, root);
    EXPECT_TRUE(TQRenderFrame::IsDepthListDirty());
    frame->Draw(0.0f);
    EXPECT_FALSE(TQRenderFrame::IsDepthListDirty());
}

TEST_F(RenderFrameTest, HandleScenesGoToTheForegroundViewsOrTheBack) {
    KyPointer<KyNode> front = new KyNode(), both = new KyNode(), back = new KyNode(), plain = new KyNode();
    // The first flag chooses between the foreground and Back. The other two, given together, add
    // Upper and Lower, but only in the foreground: with false, true, true the scene lands in Back
    // alone.
    frame->AddHandleSceneRoot(1, front, true, false, false);
    frame->AddHandleSceneRoot(2, both, true, true, true);
    frame->AddHandleSceneRoot(3, back, false, true, true);
    frame->AddHandleSceneRootPlain(4, plain);
    EXPECT_EQ(ViewsHolding(front), (std::vector<std::string>{"main"}));
    EXPECT_EQ(ViewsHolding(both), (std::vector<std::string>{"main", "Upper", "Lower"}));
    EXPECT_EQ(ViewsHolding(back), (std::vector<std::string>{"Back"}));
    EXPECT_EQ(ViewsHolding(plain), (std::vector<std::string>{"Back"}));
    for (KyNode* root : {front.Get(), both.Get(), back.Get(), plain.Get()}) {
        // Removal goes by the root, not by the handle. The scenes were added under 1 to 4, and
        // passing 0 still takes each one out.
        frame->RemoveHandleSceneRoot(0, root);
        EXPECT_TRUE(ViewsHolding(root).empty());
    }
}

TEST_F(RenderFrameTest, ABackgroundCameraKeepsTheForegroundFromClearingColour) {
    constexpr uint32_t colour = KyRenderer::kClearBackBuffer;
    EXPECT_NE(frame->GetClick0()->GetClearMode() & colour, 0u);
    // The background is drawn in an earlier step than these three clicks. If one of them cleared
    // the colour, it would wipe the background picture, so the colour bit is taken out of all
    // three while the other bits stay.
    frame->SetCameraBackground(42);
    EXPECT_EQ(frame->GetCameraBackground(), 42u);
    for (KyViewRenderClick* click : {frame->GetClick0(), frame->GetClick1(), frame->GetClick2()}) {
        SCOPED_TRACE(click->GetName().GetText());
        EXPECT_EQ(click->GetClearMode() & colour, 0u);
        // Depth and stencil are still cleared.
        EXPECT_EQ(click->GetClearMode() | colour, KyRenderer::kClearAll);
    }
    EXPECT_TRUE(frame->GetBackgroundClick()->GetActive());
    frame->SetCameraBackground(tun::kInvalidEntityID);
    // Without a background the first foreground click drawn clears the colour: Click0 on the full
    // screen, Click2 in split screen. Click1 follows Click2 and still leaves the colour alone.
    EXPECT_NE(frame->GetClick0()->GetClearMode() & colour, 0u);
    EXPECT_EQ(frame->GetClick1()->GetClearMode() & colour, 0u);
    EXPECT_NE(frame->GetClick2()->GetClearMode() & colour, 0u);
    EXPECT_FALSE(frame->GetBackgroundClick()->GetActive());
}

TEST_F(RenderFrameTest, SplitScreenDrawsTheLowerHalfFirstAndLeavingRestores) {
    frame->SetCameraBackground(tun::kInvalidEntityID);
    frame->EnterSplitScreen();
    EXPECT_TRUE(frame->IsSplitScreen());
    EXPECT_FALSE(frame->GetClick0()->GetActive());
    EXPECT_TRUE(frame->GetClick1()->GetActive());
    EXPECT_TRUE(frame->GetClick2()->GetActive());
    EXPECT_FALSE(frame->GetBackgroundClick()->GetActive());
    // Drops what was logged before, so that the scissors compared below come from this one draw.
    renderer->ClearLog();
    ASSERT_TRUE(frame->Draw(0.0f));
    // Click2's scissor (bottom half) comes before Click1's (top half).
    const std::vector<KyRect> scissors = Scissors();
    const auto lower = std::find(scissors.begin(), scissors.end(), TQRenderFrame::kBottomHalf);
    const auto upper = std::find(scissors.begin(), scissors.end(), TQRenderFrame::kTopHalf);
    // A rectangle that was never set gives end(), which could still pass the comparison of
    // positions below. Both have to be found before their order means anything.
    ASSERT_NE(lower, scissors.end());
    ASSERT_NE(upper, scissors.end());
    EXPECT_LT(lower - scissors.begin(), upper - scissors.begin());
    // The halves are cut out by the scissor alone; the viewport of both clicks stays the full
    // screen.
    EXPECT_EQ(frame->GetClick1()->GetViewport(), TQRenderFrame::kFull);
    EXPECT_EQ(frame->GetClick2()->GetViewport(), TQRenderFrame::kFull);
    EXPECT_EQ(frame->GetClick1()->GetClearMode() & KyRenderer::kClearBackBuffer, 0u);
    // Without camera entities both halves film through the record's camera.
    for (KyViewRenderClick* click : {frame->GetClick1(), frame->GetClick2()}) {
        auto* view = static_cast<Ky3DRenderView*>(click->GetRenderViews().GetAt(0));
        EXPECT_EQ(view->GetCamera(), frame->GetRecord()->GetCamera());
    }

    frame->SetCameraBackground(9);
    // Entering again while already split is allowed. With a background camera now set, the
    // background click is on and confined to the middle band.
    frame->EnterSplitScreen();
    EXPECT_TRUE(frame->GetBackgroundClick()->GetActive());
    EXPECT_EQ(frame->GetBackgroundClick()->GetScissorRect(), TQRenderFrame::kMiddleBand);
    // Leaving gives the background its full scissor back but keeps it on, since camera 9 is still
    // set.
    frame->LeaveSplitScreen();
    EXPECT_FALSE(frame->IsSplitScreen());
    EXPECT_TRUE(frame->GetClick0()->GetActive());
    EXPECT_FALSE(frame->GetClick1()->GetActive());
    EXPECT_FALSE(frame->GetClick2()->GetActive());
    EXPECT_TRUE(frame->GetBackgroundClick()->GetActive());
    EXPECT_EQ(frame->GetBackgroundClick()->GetScissorRect(), TQRenderFrame::kFull);
    frame->SetCameraBackground(tun::kInvalidEntityID);
    // Leaving when the screen is not split is allowed too, and does not turn the background on
    // without a camera.
    frame->LeaveSplitScreen();
    EXPECT_FALSE(frame->GetBackgroundClick()->GetActive());
}

TEST_F(RenderFrameTest, OneFrameIsOneRendererFrameAndNoneInsideAnother) {
    renderer->ClearLog();
    ASSERT_TRUE(frame->Draw(0.0f));
    EXPECT_EQ(renderer->Find(Call::kBeginFrame).size(), 1u);
    EXPECT_EQ(renderer->Find(Call::kDisplayFrame).size(), 1u);
    // With a renderer frame already open, Draw must answer false and not begin a second one. The
    // log is cleared after this call, so that the frame opened by hand is not counted.
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->ClearLog();
    EXPECT_FALSE(frame->Draw(0.0f));
    EXPECT_TRUE(renderer->Find(Call::kBeginFrame).empty());
    // Closes the frame opened by hand, so that TearDown does not run inside it.
    renderer->EndFrame();
}

TEST_F(RenderFrameTest, TheLoadingIndicatorPulsesBetweenItsTwoPictures) {
    TQPreLoadRenderClick* click = frame->GetPreLoadClick();
    // The pointer is taken once and read after every Perform, so the click has to keep its blend
    // factors in the same place.
    const float* factor = click->GetBlendFactor();
    EXPECT_EQ(factor[0], 1.0f);
    int32_t lowest = 0, highest = 0;
    bool sawTop = false, sawBottomAgain = false;
    // At one step a call, 2 * kPulseTop calls reach the top and come back to 0. Ten more go past
    // the lower turn, to show that the pulse stays between 0 and kPulseTop there as well.
    for (int i = 1; i <= 2 * TQPreLoadRenderClick::kPulseTop + 10; ++i) {
        click->Perform(0);
        const int32_t pulse = TQPreLoadRenderClick::GetPulse();
        lowest = std::min(lowest, pulse);
        highest = std::max(highest, pulse);
        if (pulse == TQPreLoadRenderClick::kPulseTop) {
            sawTop = true;
            EXPECT_FLOAT_EQ(factor[0], 0.0f);
            EXPECT_FLOAT_EQ(factor[1], 1.0f);
        }
        // The pulse starts at 0, so a zero counts only after the top has been seen; this proves
        // the way back and not the start.
        if (sawTop && pulse == 0) {
            sawBottomAgain = true;
            EXPECT_FLOAT_EQ(factor[0], 1.0f);
            EXPECT_FLOAT_EQ(factor[1], 0.0f);
        }
        // The first two factors are the shares of the two pictures and add up to 1 at every step:
        // 1 and 0 at the bottom, 0 and 1 at the top. The other two stay 0.
        EXPECT_FLOAT_EQ(factor[0] + factor[1], 1.0f);
        EXPECT_EQ(factor[2], 0.0f);
        EXPECT_EQ(factor[3], 0.0f);
    }
    EXPECT_TRUE(sawTop);
    EXPECT_TRUE(sawBottomAgain);
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, TQPreLoadRenderClick::kPulseTop);
}

TEST_F(RenderFrameTest, ThePreLoadFlagTurnsTheIndicatorOffForGood) {
    struct Row {
        const char* name;
        std::vector<bool> sets;
        bool active;
        // The flag is the last value set, while the indicator remembers that true was ever given.
        // After true and then false the flag is false and the indicator is still off, so one
        // cannot be worked out from the other.
        bool flag;
    } rows[] = {
        {"never set", {}, true, false},
        {"false alone", {false}, true, false},
        {"true", {true}, false, true},
        {"true twice", {true, true}, false, true},
        {"false after true", {true, false}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row needs a new frame, because an indicator turned off by one row would stay off
        // for the next.
        KyPointer<TQRenderFrame> fresh = TQRenderFrame::Create(service, &records);
        ASSERT_TRUE(fresh);
        for (bool set : row.sets) fresh->SetPreLoadFinished(set);
        EXPECT_EQ(fresh->GetPreLoadClick()->GetActive(), row.active);
        EXPECT_EQ(fresh->GetPreLoadFinished(), row.flag);
    }
}

TEST_F(RenderFrameTest, TheBackgroundHookSuppressesOnlyTheFlaggedView) {
    KyShaderSortDirectionProcessor* processor = frame->GetBackgroundProcessor();
    ASSERT_NE(processor->GetHook(), nullptr);
    EXPECT_EQ(processor->GetHook()->GetMode(), uint32_t(TQRenderListHook::kOff));
    // Switching the hook on with false leaves it at kOff; only true brings it to kNotify.
    frame->SetBackgroundHookOn(false);
    EXPECT_EQ(processor->GetHook()->GetMode(), uint32_t(TQRenderListHook::kOff));
    frame->SetBackgroundHookOn(true);
    EXPECT_EQ(processor->GetHook()->GetMode(), uint32_t(TQRenderListHook::kNotify));
    frame->SetBackgroundHookOff();
    EXPECT_EQ(processor->GetHook()->GetMode(), uint32_t(TQRenderListHook::kOff));

    // The frame's own switches, as used above, give just kOff and kNotify, so kSuppress is set on
    // the hook directly.
    processor->GetHook()->SetMode(TQRenderListHook::kSuppress);
    // The background click is active only while a background camera is set. Without one its views
    // would not be drawn and there would be no list to suppress.
    frame->SetCameraBackground(5);
    ASSERT_TRUE(frame->Draw(0.0f));
    // BackPCB carries the flag byte, Back does not: one list of two.
    EXPECT_EQ(processor->GetSuppressedCount(), 1u);
}

}  // namespace

namespace {

TEST_F(RenderFrameTest, CameraIdsWithoutACameraKeepTheRecordsCamera) {
    // None of these ids belongs to an entity with a camera. The frame must accept them and draw
    // all the same.
    frame->SetMainCamera(1234);
    frame->SetCameraBackground(5678);
    frame->SetPlayerCamera(1, 11);
    frame->SetPlayerCamera(3, 33);  // no such player
    EXPECT_EQ(frame->GetPlayerCamera(1), 11u);
    // The call for player 3 stores nothing, and asking for that player answers the invalid id.
    EXPECT_EQ(frame->GetPlayerCamera(3), tun::kInvalidEntityID);
    ASSERT_TRUE(frame->Draw(0.0f));
    // An id that yields no camera leaves the views on the record's own camera, with the click's
    // viewport still full. This is checked after a draw, so drawing must not leave a view without
    // a camera.
    KyCamera* record = frame->GetRecord()->GetCamera();
    for (KyViewRenderClick* click : {frame->GetClick0(), frame->GetBackgroundClick()}) {
        SCOPED_TRACE(click->GetName().GetText());
        auto* view = static_cast<Ky3DRenderView*>(click->GetRenderViews().GetAt(0));
        EXPECT_EQ(view->GetCamera(), record);
        EXPECT_EQ(click->GetViewport(), TQRenderFrame::kFull);
    }
}

}  // namespace

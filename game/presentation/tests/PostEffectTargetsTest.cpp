// The post-effect targets on the recording renderer: their sizes (a
// shifted size is at least 1), the multisample resolve, the device reset
// and the depth pass with its list rules.
#include "game/presentation/render/PostEffectTargets.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tov/Strings/InternedString.h"

namespace {

using namespace post_effect_ids;

// A window of a size and a multisample setting; counts its copies.
class WindowRenderer : public kytest::RecordingRenderer {
public:
    // Set in the constructor so that it already holds when a test creates its targets, because the
    // windows here have sizes such as 7 by 5 and 1280 by 720.
    WindowRenderer() { flags = KyRenderedTexture::kFlagAnySizeTargets; }
    // Each call replaces the buffer and the group of the call before. Targets that already exist
    // don't follow the new window by themselves: a test has to destroy and create them again, or
    // go through both halves of HandleDeviceReset. The group has the buffer in slot 0, the slot
    // the tests read.
    void SetWindow(uint32_t width, uint32_t height, uint32_t multisample) {
        m_spBuffer = Ky2DBuffer::Create(width, height);
        m_spBuffer->SetRendererData(new Ky2DBuffer::RendererData(nullptr, multisample));
        m_spGroup = KyRenderTargetGroup::Create(1, this);
        m_spGroup->AttachBuffer(m_spBuffer, 0);
    }
    // Null until SetWindow has run, so each test that creates targets calls SetWindow first. The
    // renderer keeps the ownership.
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override { return m_spGroup; }
    // Moves no pixels and drops both rectangles: it notes the call and reports success. The noted
    // buffers are plain pointers that keep nothing alive, so they have to be compared before the
    // targets are destroyed.
    bool Copy(const Ky2DBuffer* from, Ky2DBuffer* to, const KyPixelRect*, const KyPixelRect*, uint32_t filter) override {
        copies.push_back({from, to, filter});
        return true;
    }
    struct CopyRecord {
        const Ky2DBuffer* from;
        const Ky2DBuffer* to;
        uint32_t filter;
    };
    std::vector<CopyRecord> copies;

private:
    KyPointer<Ky2DBuffer> m_spBuffer;
    KyPointer<KyRenderTargetGroup> m_spGroup;
};

// What a crowd mesh answers to the depth pass.
class CrowdCards : public KyMesh {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
};
// The name given here differs from the C++ class name. LargerCrowdCards adds no entry of its own,
// so it answers this same one through the inherited GetRTTI.
const KyRTTI CrowdCards::ms_RTTI("TQCrowdMesh", &KyMesh::ms_RTTI);

// A type of its own that still answers the crowd class, and one below it
// that answers a class of its own.
class LargerCrowdCards : public CrowdCards {};
class CardsOfAnotherClass : public CrowdCards {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
};
// The parent entry leads to the crowd class, yet the mixed list test expects such an object to be
// treated as a plain mesh. What counts is the class an object answers itself, not one further up
// its chain.
const KyRTTI CardsOfAnotherClass::ms_RTTI("TQCardsOfAnotherClass", &CrowdCards::ms_RTTI);

class PostEffectTargetsTest : public ::testing::Test {
protected:
    // The string table comes first and the renderer last, after the libraries; TearDown goes the
    // opposite way. The quality switches are static and outlive a test, so they are put to a known
    // state here as well as at the end.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        renderer = new WindowRenderer();
        PostEffectTargets::SetQualitySwitches(true);
    }
    void TearDown() override {
        // Runs while the renderer and the libraries are still up. Tests that destroyed their
        // targets themselves, or made none, come through here too, so Destroy is also called with
        // nothing to destroy.
        PostEffectTargets::Destroy();
        PostEffectTargets::SetQualitySwitches(true);
        // Drops the fixture's reference before the libraries shut down. In DepthListTest it is
        // already null by now.
        renderer = nullptr;
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Needs existing targets, since the result of Get is used unchecked. A missing texture gives
    // 0, which no expected size equals, so it shows up as a failed comparison and not as a crash.
    static uint32_t Width(uint32_t id) {
        KyTexture* texture = PostEffectTargets::Get()->GetTexture(id);
        return texture != nullptr ? texture->GetWidth() : 0;
    }
    static uint32_t Height(uint32_t id) {
        KyTexture* texture = PostEffectTargets::Get()->GetTexture(id);
        return texture != nullptr ? texture->GetHeight() : 0;
    }
    KyPointer<WindowRenderer> renderer;
};

TEST_F(PostEffectTargetsTest, TargetsTakeTheirShiftedSizesAndNeverFallBelowOnePixel) {
    // One window size, one target and the size that target must get in it.
    struct Case {
        uint32_t width, height;
        uint32_t id, expectedWidth, expectedHeight;
    };
    // The halves, quarters and eighths shift the window size right by 1, 2 and 3 and round down. A
    // 7 by 5 window gives 7 >> 1 = 3 and 5 >> 1 = 2 for the half size, and 1 by 1 for the quarter.
    // For the eighth both shifts give 0, which is raised to 1. The strips take the full window
    // width but a fixed height of 30, even when the window is only 5 high.
    const Case cases[] = {
        {1280, 720, kPingPongA, 1280, 720}, {1280, 720, kPingPongB, 1280, 720},
        {1280, 720, kDepth, 1280, 720},     {1280, 720, kObjectsHalf, 640, 360},
        {1280, 720, kObjectsQuarter, 320, 180}, {1280, 720, kQuarterA, 320, 180},
        {1280, 720, kQuarterB, 320, 180},   {1280, 720, kEighthA, 160, 90},
        {1280, 720, kEighthB, 160, 90},     {1280, 720, kGlow, 1280, 720},
        {1280, 720, kGlowHalf, 640, 360},   {1280, 720, kStripA, 1280, 30},
        {1280, 720, kStripB, 1280, 30},     {7, 5, kPingPongA, 7, 5},
        {7, 5, kObjectsHalf, 3, 2},         {7, 5, kQuarterA, 1, 1},
        {7, 5, kEighthA, 1, 1},             {7, 5, kEighthB, 1, 1},
        {7, 5, kStripA, 7, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " id " << std::hex << c.id);
        renderer->SetWindow(c.width, c.height, Ky2DBuffer::kNoMultisampleSetting);
        ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
        // A second step after Create. The tests that look only at the scene, ping-pong and depth
        // targets do without it.
        ASSERT_TRUE(PostEffectTargets::Get()->CreateEffectTargets());
        EXPECT_EQ(Width(c.id), c.expectedWidth);
        EXPECT_EQ(Height(c.id), c.expectedHeight);
        // Clears the way for the next row, which has to build its targets from its own window
        // size.
        PostEffectTargets::Destroy();
    }
}

TEST_F(PostEffectTargetsTest, TheSceneSharesTheFirstTextureAndOnlyAMultisampledWindowResolves) {
    // The copies field counts the copies of one resolve, not of the whole row.
    struct Case {
        uint32_t multisample;
        size_t copies;
    };
    // 4 samples, quality 0; no setting; one sample.
    const Case cases[] = {{0x400, 2}, {Ky2DBuffer::kNoMultisampleSetting, 0}, {0x100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multisample);
        // One renderer serves all the rows, so copies noted for the row before would spoil the
        // count.
        renderer->copies.clear();
        renderer->SetWindow(64, 32, c.multisample);
        ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
        PostEffectTargets* targets = PostEffectTargets::Get();
        EXPECT_EQ(targets->GetTexture(kScene), targets->GetTexture(kPingPongA));
        auto* scene = static_cast<KyRenderedTexture*>(targets->GetTexture(kPingPongA));
        // True when the scene group draws right into the buffer of the ping-pong texture. Then
        // there is nothing to resolve. Otherwise the scene is drawn into a buffer of its own, and
        // its content reaches the texture only through a copy.
        const bool drawnStraight = targets->GetGroup(kScene)->GetBuffer(0) == scene->GetBuffer();
        EXPECT_EQ(drawnStraight, c.copies == 0);
        // Two frames show that the resolve repeats each time it is called: a window with 4 samples
        // gives 2 * 2 = 4 copies in all, the others 0.
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_TRUE(PostEffectTargets::ResolveMultisample(nullptr, targets));
        ASSERT_EQ(renderer->copies.size(), 2 * c.copies);
        // Within a resolve the colour goes first and the depth second, so entries 0 and 1 belong
        // to the first frame. The count was asserted above, which makes both indexes valid.
        if (c.copies != 0) {
            EXPECT_EQ(renderer->copies[0].to, scene->GetBuffer());
            EXPECT_EQ(renderer->copies[0].filter, 0u);
            EXPECT_EQ(renderer->copies[1].to,
                      static_cast<KyRenderedTexture*>(targets->GetTexture(kDepth))->GetBuffer());
        }
        PostEffectTargets::Destroy();
    }
}

TEST_F(PostEffectTargetsTest, AResetMakesTheMainTargetsAgainAtTheNewSizeAndListsTheViewsAgain) {
    renderer->SetWindow(1280, 720, Ky2DBuffer::kNoMultisampleSetting);
    ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
    PostEffectTargets* targets = PostEffectTargets::Get();
    // The background step holds one click with two views. The depth step is to take its views from
    // there, in the same order.
    KyPointer<KyDefaultClickRenderStep> background = new KyDefaultClickRenderStep();
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    KyPointer<Ky3DRenderView> back = new Ky3DRenderView(nullptr, nullptr);
    KyPointer<Ky3DRenderView> front = new Ky3DRenderView(nullptr, nullptr);
    click->AppendRenderView(back);
    click->AppendRenderView(front);
    background->AppendRenderClick(click);
    KyPointer<KyDefaultClickRenderStep> depth = targets->CreateDepthStep(background);
    ASSERT_TRUE(depth);
    EXPECT_STREQ(depth->GetName().GetText(), "DepthStep");
    EXPECT_EQ(depth->GetOutputRenderTargetGroup(), targets->GetGroup(kDepth));
    ASSERT_EQ(targets->GetDepthClick()->GetRenderViews().GetCount(), 2u);
    // The first half, before the device is reset, gives up the main groups. The window may change
    // size only between the two halves, as the second half reads the new size.
    EXPECT_TRUE(targets->HandleDeviceReset(true));
    EXPECT_EQ(targets->GetGroup(kPingPongA), nullptr);
    EXPECT_EQ(targets->GetGroup(kPingPongB), nullptr);
    renderer->SetWindow(800, 600, Ky2DBuffer::kNoMultisampleSetting);
    // Emptied by hand, so that the two views found below can only come from the second half of the
    // reset. That call gets no step passed in, so the targets must have kept hold of the
    // background step from CreateDepthStep.
    targets->GetDepthClick()->GetRenderViews().RemoveAll();
    EXPECT_TRUE(targets->HandleDeviceReset(false));
    EXPECT_EQ(Width(kPingPongA), 800u);
    EXPECT_EQ(Height(kPingPongB), 600u);
    EXPECT_EQ(targets->GetTexture(kScene), targets->GetTexture(kPingPongA));
    ASSERT_EQ(targets->GetDepthClick()->GetRenderViews().GetCount(), 2u);
    // The order counts as well: the view appended first is first in the list again.
    EXPECT_EQ(targets->GetDepthClick()->GetRenderViews().GetAt(0), back.Get());
}

TEST_F(PostEffectTargetsTest, AResetKeepsTheDepthFlagTheTargetsWereMadeWith) {
    renderer->SetWindow(320, 200, Ky2DBuffer::kNoMultisampleSetting);
    // The first argument decides whether there is a depth target. The reset below doesn't get it
    // again and has to go by the value remembered from here.
    ASSERT_TRUE(PostEffectTargets::Create(false, nullptr));
    PostEffectTargets* targets = PostEffectTargets::Get();
    EXPECT_EQ(targets->GetGroup(kDepth), nullptr);
    EXPECT_TRUE(targets->HandleDeviceReset(true));
    EXPECT_TRUE(targets->HandleDeviceReset(false));
    EXPECT_EQ(targets->GetGroup(kDepth), nullptr);
    EXPECT_NE(targets->GetGroup(kPingPongA), nullptr);
    // No depth target: no depth step.
    KyPointer<KyDefaultClickRenderStep> background = new KyDefaultClickRenderStep();
    EXPECT_EQ(KyPointer<KyDefaultClickRenderStep>(targets->CreateDepthStep(background)), nullptr);
}

TEST_F(PostEffectTargetsTest, TheDepthPassListsTheVenueViewsOnlyAtTheHigherQualities) {
    renderer->SetWindow(320, 200, Ky2DBuffer::kNoMultisampleSetting);
    ASSERT_TRUE(PostEffectTargets::Create(true, nullptr));
    PostEffectTargets* targets = PostEffectTargets::Get();
    KyPointer<KyDefaultClickRenderStep> background = new KyDefaultClickRenderStep();
    KyPointer<KyViewRenderClick> click = new KyViewRenderClick();
    // The local pointer is gone after this line; the view lives on through the reference that the
    // click holds.
    click->AppendRenderView(KyPointer<Ky3DRenderView>(new Ky3DRenderView(nullptr, nullptr)));
    background->AppendRenderClick(click);
    KyPointer<KyDefaultClickRenderStep> depth = targets->CreateDepthStep(background);
    ASSERT_TRUE(depth);
    // The click hands out its processor by base type. The cast both proves the type and gives
    // access to the settings checked below.
    auto* processor = dynamic_cast<PostEffectDepthListProcessor*>(targets->GetDepthClick()->GetProcessor());
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->GetOnlyDepthWriters());
    EXPECT_FALSE(processor->GetForceDepthWrite());
    EXPECT_EQ(targets->GetDepthClick()->GetClearMode(), 7u);
    // Quality 2 turns the switches off.
    PostEffectTargets::SetQualitySwitches(false);
    // Rebuilding replaces the list and doesn't add to it: it falls to 0 views with the switches
    // off, and comes back to 1, not 2, with them on.
    targets->RebuildDepthViews(background);
    EXPECT_EQ(targets->GetDepthClick()->GetRenderViews().GetCount(), 0u);
    PostEffectTargets::SetQualitySwitches(true);
    targets->RebuildDepthViews(background);
    EXPECT_EQ(targets->GetDepthClick()->GetRenderViews().GetCount(), 1u);
}

TEST_F(PostEffectTargetsTest, TheDepthListKeepsOpaqueDepthWritersAndTreatsCrowdCardsApart) {
    // The switches, the processor setting and the object of one decision. In the expected value
    // the four flags stand for draw, depth writing off, depth writing on and blending off.
    struct Case {
        const char* what;
        bool crowd;
        int depthWrite;  // -1 no depth property
        bool blended;
        bool crowdDepth;
        bool force;
        PostEffectDepthListProcessor::Decision expected;
    };
    using D = PostEffectDepthListProcessor::Decision;
    // An object without a depth property counts as a writer. Blending rules out a plain mesh but
    // not a crowd mesh, which draws with its blending switched off. A crowd mesh still needs its
    // own depth writing on to be listed, although it then draws with it off. Without crowd depth
    // it is dropped even if opaque and writing.
    const Case cases[] = {
        {"opaque writer", false, 1, false, true, false, D{true, false, false, false}},
        {"no depth property", false, -1, false, true, false, D{true, false, false, false}},
        {"does not write depth", false, 0, false, true, false, D{}},
        {"blended", false, 1, true, true, false, D{}},
        {"forced writer", false, 1, false, true, true, D{true, false, true, false}},
        {"crowd", true, 1, true, true, false, D{true, true, false, true}},
        {"crowd without crowd depth", true, 1, false, false, false, D{}},
        {"crowd not writing depth", true, 0, false, true, false, D{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Decide is called, because the decision for a crowd mesh depends on it.
        PostEffectTargets::SetQualitySwitches(c.crowdDepth);
        KyPointer<KyMesh> object = c.crowd ? new CrowdCards() : new KyMesh();
        if (c.depthWrite >= 0) {
            KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
            depth->SetZBufferWrite(c.depthWrite == 1);
            object->AttachProperty(depth);
        }
        KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
        alpha->SetAlphaBlending(c.blended);
        object->AttachProperty(alpha);
        // Has to follow the attachments, so that the property state the decision goes by includes
        // them.
        object->UpdateProperties();
        // Decide only judges the object and draws nothing, so the processor needs no material
        // here.
        PostEffectDepthListProcessor processor(nullptr, 0, true, c.force);
        const D decision = processor.Decide(object);
        EXPECT_EQ(decision.draw, c.expected.draw);
        EXPECT_EQ(decision.depthWriteOff, c.expected.depthWriteOff);
        EXPECT_EQ(decision.depthWriteOn, c.expected.depthWriteOn);
        EXPECT_EQ(decision.blendingOff, c.expected.blendingOff);
    }
}

// Counts the depth comparisons the processor asks of the device.
class CountingDevice : public ITQPostEffectDevice {
public:
    // The depth list tests ask nothing of resets or multisampled buffers, so these are empty; only
    // the depth comparison is counted.
    void AddResetNotification(ResetNotification, void*) override {}
    void RemoveResetNotification(ResetNotification) override {}
    KyPointer<Ky2DBuffer> CreateMultisampledBuffer(KyTexture*, uint32_t) override { return nullptr; }
    void SetDepthLessEqual() override { ++depthLessEqual; }
    int depthLessEqual = 0;
};

// Notes each drawn object's depth writing, blending and material as they
// are while it draws.
class FlagRenderer : public WindowRenderer {
public:
    // A snapshot by value of the flags. The object and the material are plain pointers, kept alive
    // by the fixture.
    struct Draw {
        const KyRenderObject* object;
        bool depthWrite;
        bool blending;
        const KyMaterial* material;
    };
    std::vector<Draw> draws;

protected:
    void RenderMeshImpl(KyRenderObject* object) override {
        KyPropertyState* state = object->GetPropertyState();
        // A missing state or depth property counts as writing, as in the processor's rules. For
        // the alpha property it is the other way round: missing means not blending.
        auto* depth = state != nullptr ? static_cast<KyZBufferProperty*>(state->GetAt(KyProperty::kZBuffer)) : nullptr;
        auto* alpha = state != nullptr ? static_cast<KyAlphaProperty*>(state->GetAt(KyProperty::kAlpha)) : nullptr;
        const KyMaterialInstance* active = object->GetActiveMaterialInstance();
        // Taken before the base class draws. The processor puts the flags and the material back
        // afterwards, so a look at the object after the list would show nothing of what it was
        // drawn with.
        draws.push_back({object, depth == nullptr || depth->GetZBufferWrite(),
                         alpha != nullptr && alpha->GetAlphaBlending(),
                         active != nullptr ? active->GetMaterial() : nullptr});
        WindowRenderer::RenderMeshImpl(object);
    }
};

class DepthListTest : public PostEffectTargetsTest {
protected:
    void SetUp() override {
        PostEffectTargetsTest::SetUp();
        // Lets the plain renderer go before the next one is made, so that the two don't exist side
        // by side.
        renderer = nullptr;
        flagRenderer = new FlagRenderer();
        flagRenderer->SetWindow(16, 16, Ky2DBuffer::kNoMultisampleSetting);
        PostEffectTargets::SetDevice(&device);
        // The processor draws at once when it gets its list, so a frame and a target group have to
        // be open for the whole test. TearDown closes them in reverse order.
        flagRenderer->BeginFrame();
        flagRenderer->BeginUsingDefaultRenderTargetGroup(0);
        // Both materials use the shader of the new renderer and so can't be made before it. Having
        // two lets a test tell the depth material from the object's own.
        depthMaterial = new kytest::RecordingMaterial("Depth_RT_Only_Pass", flagRenderer->GetShader());
        ownMaterial = new kytest::RecordingMaterial("Own", flagRenderer->GetShader());
    }
    void TearDown() override {
        // The targets hold a plain pointer to a member of this fixture, so it is taken back before
        // the fixture goes away.
        PostEffectTargets::SetDevice(nullptr);
        flagRenderer->EndUsingRenderTargetGroup();
        flagRenderer->EndFrame();
        // The objects go before the fixture lets go of the materials they use, and the renderer
        // goes last. All of it has to happen before the base class shuts the libraries down.
        objects.clear();
        depthMaterial = nullptr;
        ownMaterial = nullptr;
        flagRenderer = nullptr;
        PostEffectTargetsTest::TearDown();
    }
    // An object with a depth property (writing or not, -1 none) and an
    // alpha property that blends or not, drawn with its own material.
    KyMesh* Add(bool crowd, int depthWrite, bool blended) {
        return Add(crowd ? new CrowdCards() : new KyMesh(), depthWrite, blended);
    }
    // Takes ownership of a newly made mesh. The returned pointer is a plain one and stays valid
    // until the objects list is cleared.
    KyMesh* Add(KyMesh* made, int depthWrite, bool blended) {
        KyPointer<KyMesh> object = made;
        if (depthWrite >= 0) {
            KyPointer<KyZBufferProperty> depth = new KyZBufferProperty();
            depth->SetZBufferWrite(depthWrite == 1);
            object->AttachProperty(depth);
        }
        KyPointer<KyAlphaProperty> alpha = new KyAlphaProperty();
        alpha->SetAlphaBlending(blended);
        object->AttachProperty(alpha);
        object->UpdateProperties();
        // Gives the object an active material other than the depth material, so that a test can
        // see whether the processor put it back.
        object->ApplyMaterialAndActivate(ownMaterial);
        objects.push_back(object);
        return object;
    }
    // Runs the whole list through the processor in the order of the Add calls. The output list
    // must stay empty: the processor draws the objects itself and passes none on for later
    // drawing.
    void Process(PostEffectDepthListProcessor& processor) {
        KyVisibleArray visible(4, 4);
        for (const KyPointer<KyMesh>& object : objects) visible.Add(object);
        KyVisibleArray output(4, 4);
        processor.BeforeProcessList(visible, output, nullptr);
        EXPECT_EQ(output.GetCount(), 0u);
    }
    // Reads the flag as it is now, outside of a draw. It relies on the property state that Add has
    // built, so it suits only objects made there.
    static bool Writes(KyMesh* object) {
        auto* depth = static_cast<KyZBufferProperty*>(object->GetPropertyState()->GetAt(KyProperty::kZBuffer));
        return depth == nullptr || depth->GetZBufferWrite();
    }
    static bool Blends(KyMesh* object) {
        auto* alpha = static_cast<KyAlphaProperty*>(object->GetPropertyState()->GetAt(KyProperty::kAlpha));
        return alpha != nullptr && alpha->GetAlphaBlending();
    }

    CountingDevice device;
    KyPointer<FlagRenderer> flagRenderer;
    KyPointer<kytest::RecordingMaterial> depthMaterial;
    KyPointer<kytest::RecordingMaterial> ownMaterial;
    std::vector<KyPointer<KyMesh>> objects;
};

TEST_F(DepthListTest, WithoutAMaterialNothingHappensNotEvenTheDepthComparison) {
    // An object that would be drawn if there were a material, so the empty result is due to the
    // missing material alone.
    Add(false, 1, false);
    PostEffectDepthListProcessor processor(nullptr, 0, true, false);
    Process(processor);
    EXPECT_EQ(device.depthLessEqual, 0);
    EXPECT_TRUE(flagRenderer->draws.empty());
}

TEST_F(DepthListTest, AnEmptyListSetsTheDepthComparisonAndDrawsNothing) {
    PostEffectDepthListProcessor processor(depthMaterial, 0, true, false);
    Process(processor);
    // The comparison is set once for the list and not per object, even when no object follows.
    EXPECT_EQ(device.depthLessEqual, 1);
    EXPECT_TRUE(flagRenderer->draws.empty());
}

TEST_F(DepthListTest, ACrowdMeshDrawsWithNeitherBlendingNorDepthWritingAndGetsBothBack) {
    // Blends on purpose: the same flags on the plain mesh below keep that one out of the list,
    // while this one is drawn.
    KyMesh* crowd = Add(true, 1, true);
    KyMesh* opaque = Add(false, 1, false);
    KyMesh* nonWriter = Add(false, 0, false);
    KyMesh* blender = Add(false, 1, true);
    PostEffectDepthListProcessor processor(depthMaterial, 0, true, false);
    Process(processor);
    // The non-writer and the blending mesh are left out; the other two keep their list order.
    ASSERT_EQ(flagRenderer->draws.size(), 2u);
    EXPECT_EQ(flagRenderer->draws[0].object, crowd);
    EXPECT_FALSE(flagRenderer->draws[0].depthWrite);
    EXPECT_FALSE(flagRenderer->draws[0].blending);
    EXPECT_EQ(flagRenderer->draws[0].material, depthMaterial);
    EXPECT_EQ(flagRenderer->draws[1].object, opaque);
    EXPECT_TRUE(flagRenderer->draws[1].depthWrite);
    // Afterwards every object is as it was, with its own material active.
    EXPECT_TRUE(Writes(crowd));
    EXPECT_TRUE(Blends(crowd));
    EXPECT_FALSE(Writes(nonWriter));
    EXPECT_FALSE(Blends(nonWriter));
    EXPECT_TRUE(Blends(blender));
    for (const KyPointer<KyMesh>& object : objects) {
        EXPECT_EQ(object->GetActiveMaterialInstance()->GetMaterial(), ownMaterial);
    }
}

TEST_F(DepthListTest, CrowdMeshesDrawOnlyAtTheHigherQualities) {
    for (bool crowdDepth : {false, true}) {
        SCOPED_TRACE(crowdDepth ? "quality 4 or 8" : "quality 2");
        flagRenderer->draws.clear();
        PostEffectTargets::SetQualitySwitches(crowdDepth);
        // Each pass starts with a single fresh crowd mesh; without this the second pass would draw
        // two.
        objects.clear();
        Add(true, 1, false);
        PostEffectDepthListProcessor processor(depthMaterial, 0, true, false);
        Process(processor);
        EXPECT_EQ(flagRenderer->draws.size(), crowdDepth ? 1u : 0u);
    }
}

TEST_F(DepthListTest, EachObjectOfAMixedListIsJudgedByItsOwnClass) {
    // Forced depth writing: a crowd mesh draws without depth writing, any
    // other object with it, whatever came before it in the list.
    struct Row {
        // The lambdas capture nothing and so convert to this plain function pointer. Each call
        // makes a new mesh, which Add takes over.
        const char* what;
        KyMesh* (*make)();
        bool crowd;
    };
    const Row rows[] = {
        {"crowd cards", [] { return static_cast<KyMesh*>(new CrowdCards()); }, true},
        {"a plain mesh", [] { return new KyMesh(); }, false},
        {"crowd cards again", [] { return static_cast<KyMesh*>(new CrowdCards()); }, true},
        {"a type of its own answering the crowd class", [] { return static_cast<KyMesh*>(new LargerCrowdCards()); }, true},
        {"a type below it answering another class", [] { return static_cast<KyMesh*>(new CardsOfAnotherClass()); }, false},
        {"a plain mesh again", [] { return new KyMesh(); }, false},
        {"crowd cards last", [] { return static_cast<KyMesh*>(new CrowdCards()); }, true},
    };
    // Objects are added in row order, so objects[i] and draws[i] both belong to rows[i] below.
    // Crowd and other meshes take turns, so a decision carried over from the object before would
    // show.
    for (const Row& row : rows) Add(row.make(), 1, false);
    PostEffectDepthListProcessor processor(depthMaterial, 0, true, true);
    Process(processor);
    ASSERT_EQ(flagRenderer->draws.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(flagRenderer->draws[i].object, objects[i].Get());
        // Forcing doesn't win over the crowd rule: the crowd rows draw with depth writing off, the
        // others with it on.
        EXPECT_EQ(flagRenderer->draws[i].depthWrite, !rows[i].crowd);
        EXPECT_EQ(processor.Decide(objects[i]).depthWriteOff, rows[i].crowd);
    }
}

// Every object of a list draws as the rules decide it, for each setting of
// the processor and the quality: a crowd mesh or not, writing depth or not,
// blending or not, mixed in one list. Drawn objects draw in list order with
// the depth material and the decided flags; afterwards every object has its
// own flags and material back.
TEST_F(DepthListTest, TheListDrawsWhatTheRulesDecideForEverySetting) {
    struct Kind {
        bool crowd;
        int depthWrite;
        bool blended;
    };
    std::vector<Kind> kinds;
    // Gives 2 * 2 * 2 = 8 kinds, the plain meshes at 0 to 3 and the crowd meshes at 4 to 7.
    for (bool crowd : {false, true})
        for (int depthWrite : {0, 1})
            for (bool blended : {false, true}) kinds.push_back({crowd, depthWrite, blended});
    // Each kind in runs of one and two, so that a crowd mesh follows and
    // precedes every other kind.
    std::vector<Kind> list;
    // Makes 8 * 3 = 24 entries. For i = 0 these are the kinds 0, 3, 3, for i = 1 they are 1, 4, 4,
    // and for i = 7 the index wraps around to give 7, 2, 2.
    for (size_t i = 0; i < kinds.size(); ++i) {
        list.push_back(kinds[i]);
        list.push_back(kinds[(i + 3) % kinds.size()]);
        list.push_back(kinds[(i + 3) % kinds.size()]);
    }
    // Added once and used for all eight settings, so a flag or material left changed by one
    // setting would also upset the next.
    for (const Kind& kind : list) Add(kind.crowd, kind.depthWrite, kind.blended);
    for (bool crowdDepth : {false, true})
        for (bool onlyWriters : {false, true})
            for (bool force : {false, true}) {
                SCOPED_TRACE(testing::Message() << "crowd depth " << crowdDepth << " only writers " << onlyWriters
                                                << " force " << force);
                PostEffectTargets::SetQualitySwitches(crowdDepth);
                flagRenderer->draws.clear();
                PostEffectDepthListProcessor processor(depthMaterial, 0, onlyWriters, force);
                std::vector<FlagRenderer::Draw> expected;
                for (size_t i = 0; i < objects.size(); ++i) {
                    // The expected draws come from Decide itself, asked before the list runs. This
                    // test checks that the list follows the decisions; whether these are right is
                    // checked by the table of decisions above.
                    const PostEffectDepthListProcessor::Decision decision = processor.Decide(objects[i]);
                    if (!decision.draw) continue;
                    // A decision may switch depth writing on or off, or leave it, and then the
                    // object's own flag holds. A blending crowd mesh that writes depth, with crowd
                    // depth on and nothing forced, is expected to draw with both flags false.
                    const bool write = decision.depthWriteOn    ? true
                                       : decision.depthWriteOff ? false
                                                                : list[i].depthWrite == 1;
                    expected.push_back({objects[i].Get(), write, list[i].blended && !decision.blendingOff,
                                        depthMaterial.Get()});
                }
                Process(processor);
                // Stops here on a different count, since the loop below indexes both lists by the
                // same n.
                ASSERT_EQ(flagRenderer->draws.size(), expected.size());
                for (size_t n = 0; n < expected.size(); ++n) {
                    SCOPED_TRACE(n);
                    EXPECT_EQ(flagRenderer->draws[n].object, expected[n].object);
                    EXPECT_EQ(flagRenderer->draws[n].depthWrite, expected[n].depthWrite);
                    EXPECT_EQ(flagRenderer->draws[n].blending, expected[n].blending);
                    EXPECT_EQ(flagRenderer->draws[n].material, expected[n].material);
                }
                // Goes over all 24 objects, including those that were not drawn, as these must
                // come out unchanged too.
                for (size_t i = 0; i < objects.size(); ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(Writes(objects[i]), list[i].depthWrite == 1);
                    EXPECT_EQ(Blends(objects[i]), list[i].blended);
                    EXPECT_EQ(objects[i]->GetActiveMaterialInstance()->GetMaterial(), ownMaterial);
                }
            }
}

TEST_F(DepthListTest, ForcedDepthWritingDrawsANonWriterWritingAndRestoresIt) {
    KyMesh* nonWriter = Add(false, 0, false);
    // With the restriction to depth writers off, a plain mesh that doesn't write depth gets into
    // the list. Forcing then switches its writing on, but only for the draw.
    PostEffectDepthListProcessor processor(depthMaterial, 0, false, true);
    Process(processor);
    ASSERT_EQ(flagRenderer->draws.size(), 1u);
    EXPECT_TRUE(flagRenderer->draws[0].depthWrite);
    EXPECT_FALSE(Writes(nonWriter));
}

}  // namespace

// The renderer base: the frame protocol, group binding and its lock, the
// drawing guard, reports and shader macros, through the recording renderer.
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/main/materials/KyGPUProgramCache.h"
#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace {

using kytest::RecordingRenderer;
using Call = RecordingRenderer::Call;

// Stores each report as one string, with a letter and a bar in front for its kind. A test can thus
// check kind, order and exact text together; the line is kept as delivered, with its closing
// newline.
class RecordingHook : public KyRendererReportHook {
public:
    void ReportMessage(const char* line) override { lines.push_back(std::string("M|") + line); }
    void ReportWarning(const char* line) override { lines.push_back(std::string("W|") + line); }
    void ReportError(const char* line) override { lines.push_back(std::string("E|") + line); }
    std::vector<std::string> lines;
};

// Drives the renderer base through a recording renderer that logs device calls and can be told to
// fail the next call of a kind. Tests call the public functions and then compare the frame state,
// the lock depth, the log and the lines caught by the hook. Renderer and hook are set up anew for
// each test.
class KyRendererTest : public kytest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        KyRenderer::SetReportHook(&hook);
    }
    // The hook is a member of the fixture and the renderer class holds its address, so it is
    // cleared before the fixture goes away. Clearing it first also keeps reports made while the
    // renderer is released out of `lines`.
    void TearDown() override {
        KyRenderer::ClearReportHook();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    KyPointer<RecordingRenderer> renderer;
    RecordingHook hook;
};

// An ordinary frame goes from idle to open, then ended, then back to idle by being displayed. A
// call made from the wrong state returns false and leaves the state as it was.
TEST_F(KyRendererTest, FramesMoveOnlyFromTheirOwnStates) {
    RecordingRenderer& r = *renderer;
    EXPECT_EQ(KyRenderer::GetRenderer(), &r);
    EXPECT_FALSE(r.EndFrame());
    EXPECT_EQ(r.GetFrameState(), KyRenderer::kFrameIdle);
    ASSERT_TRUE(r.BeginFrame());
    EXPECT_FALSE(r.DisplayFrame());
    EXPECT_FALSE(r.BeginFrame());
    EXPECT_EQ(r.GetFrameState(), KyRenderer::kFrameOpen);
    ASSERT_TRUE(r.EndFrame());
    ASSERT_TRUE(r.DisplayFrame());
    // The frame ID rises on a successful display, not on begin or end.
    EXPECT_EQ(r.GetFrameID(), 1u);

    // A failing end drops the frame: nothing to display.
    r.FailNext(Call::kEndFrame);
    ASSERT_TRUE(r.BeginFrame());
    EXPECT_FALSE(r.EndFrame());
    EXPECT_EQ(r.GetFrameState(), KyRenderer::kFrameIdle);
    EXPECT_FALSE(r.DisplayFrame());
    // A failing display returns to idle uncounted.
    r.FailNext(Call::kDisplayFrame);
    ASSERT_TRUE(r.BeginFrame());
    ASSERT_TRUE(r.EndFrame());
    EXPECT_FALSE(r.DisplayFrame());
    EXPECT_EQ(r.GetFrameState(), KyRenderer::kFrameIdle);
    EXPECT_EQ(r.GetFrameID(), 1u);
    r.FailNext(Call::kBeginFrame);
    EXPECT_FALSE(r.BeginFrame());
    EXPECT_EQ(r.GetFrameState(), KyRenderer::kFrameIdle);

    // Render-only frames bind and clear like others, and are never counted.
    ASSERT_TRUE(r.BeginRenderOnlyFrame());
    // An ordinary end does not close a render-only frame; the frame stays open for the group calls
    // below.
    EXPECT_FALSE(r.EndFrame());
    ASSERT_TRUE(r.BeginUsingRenderTargetGroup(r.GetGroup(3), KyRenderer::kClearAll));
    r.ClearBuffer(nullptr, KyRenderer::kClearBackBuffer);
    ASSERT_TRUE(r.EndUsingRenderTargetGroup());
    EXPECT_FALSE(r.DisplayFrame());
    ASSERT_TRUE(r.EndRenderOnlyFrame());
    EXPECT_EQ(r.GetFrameID(), 1u);
    // Only the explicit ClearBuffer appears as a clear. The clear mode handed to the group binding
    // is kept in the group's own record.
    EXPECT_EQ(r.Find(Call::kClear).size(), 1u);
    EXPECT_EQ(r.Find(Call::kBeginGroup).back().group, 3);
}

// Drawing calls need a bound group and not just an open frame. Binding takes the renderer lock and
// unbinding gives it back.
TEST_F(KyRendererTest, GroupsHoldTheLockAndGuardTheDrawingCalls) {
    RecordingRenderer& r = *renderer;
    ASSERT_TRUE(r.BeginFrame());
    // Outside a group nothing reaches the device.
    r.ClearBuffer(nullptr, KyRenderer::kClearAll);
    KyPointer<KyCamera> camera = new KyCamera();
    r.SetCameraData(camera);
    EXPECT_TRUE(r.Find(Call::kClear).empty());
    EXPECT_TRUE(r.Find(Call::kSetCamera).empty());

    EXPECT_FALSE(r.BeginUsingRenderTargetGroup(nullptr, 0));
    ASSERT_EQ(hook.lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and ignores the
    // rest of the message.
    EXPECT_EQ(hook.lines[0].rfind("W|KyRenderer WARNING: KyRenderer::BeginUsingRenderTargetGroup> Failed - NULL", 0), 0u);

    ASSERT_TRUE(r.BeginUsingDefaultRenderTargetGroup(KyRenderer::kClearAll));
    EXPECT_EQ(r.GetRendererLockDepth(), 1);
    // Groups do not nest: the second binding is refused, and the first group stays current with
    // the lock depth unchanged.
    EXPECT_FALSE(r.BeginUsingRenderTargetGroup(r.GetGroup(1), 0));
    EXPECT_EQ(r.GetCurrentRenderTargetGroup(), r.GetGroup(0));
    r.SetCameraData(camera);
    const KyRect rect{0.25f, 0.75f, 0.75f, 0.25f};
    r.ClearBuffer(&rect, KyRenderer::kClearBackBuffer);
    ASSERT_EQ(r.Find(Call::kSetCamera).size(), 1u);
    EXPECT_EQ(r.Find(Call::kSetCamera)[0].direction, (KyPoint3{1, 0, 0}));
    ASSERT_EQ(r.Find(Call::kClear).size(), 1u);
    EXPECT_EQ(r.Find(Call::kClear)[0].rect, rect);
    ASSERT_TRUE(r.EndUsingRenderTargetGroup());
    EXPECT_EQ(r.GetRendererLockDepth(), 0);
    EXPECT_EQ(r.GetLastRenderTargetGroup(), r.GetGroup(0));

    // A group whose binding fails leaves the lock free.
    r.FailNext(Call::kBeginGroup);
    EXPECT_FALSE(r.BeginUsingRenderTargetGroup(r.GetGroup(2), 0));
    // The lock must be given back on this path too, because no EndUsingRenderTargetGroup follows a
    // failed binding.
    EXPECT_EQ(r.GetRendererLockDepth(), 0);
    EXPECT_TRUE(r.EndFrame());
}

// Both kinds of frame must be able to close even if the device refuses to unbind; otherwise the
// group and the lock would carry over into the next frame.
TEST_F(KyRendererTest, AFrameEndReleasesAGroupWhoseUnbindingFailed) {
    RecordingRenderer& r = *renderer;
    for (bool renderOnly : {false, true}) {
        SCOPED_TRACE(renderOnly);
        hook.lines.clear();
        ASSERT_TRUE(renderOnly ? r.BeginRenderOnlyFrame() : r.BeginFrame());
        ASSERT_TRUE(r.BeginUsingRenderTargetGroup(r.GetGroup(1), 0));
        // Two failures are needed: the explicit unbinding uses the first, and the frame's end,
        // which tries once more, uses the second.
        r.FailNext(Call::kEndGroup, 2);
        EXPECT_FALSE(r.EndUsingRenderTargetGroup());
        EXPECT_TRUE(r.IsRenderTargetGroupBound());
        EXPECT_EQ(r.GetRendererLockDepth(), 1);
        // The end still succeeds. It lets go of the group and the lock and reports this with a
        // single line.
        EXPECT_TRUE(renderOnly ? r.EndRenderOnlyFrame() : r.EndFrame());
        EXPECT_FALSE(r.IsRenderTargetGroupBound());
        EXPECT_EQ(r.GetRendererLockDepth(), 0);
        ASSERT_EQ(hook.lines.size(), 1u);
        EXPECT_NE(hook.lines[0].find("still bound"), std::string::npos);
        // A render-only frame is never displayed. An ordinary one must be, to return to idle
        // before the next pass begins its frame.
        if (!renderOnly) {
            EXPECT_TRUE(r.DisplayFrame());
        }
    }
    // The next frame binds again.
    ASSERT_TRUE(r.BeginFrame());
    EXPECT_TRUE(r.BeginUsingRenderTargetGroup(r.GetGroup(1), 0));
    EXPECT_TRUE(r.EndUsingRenderTargetGroup());
    EXPECT_TRUE(r.EndFrame());
}

// With the log off (as a renderer that drives a device runs) the injected
// failures still apply, call by call, and nothing is kept; back on, every
// record carries what it did before.
TEST_F(KyRendererTest, InjectedFailuresApplyWithTheLogOffAndRecordsResumeWhole) {
    RecordingRenderer& r = *renderer;
    // Switched off before the first call, so the log must still be empty at the check below.
    r.SetRecording(false);
    // One failure for each kind of call, all set in advance. Each waits for its own kind, so the
    // first call of a kind fails and the next one succeeds.
    r.FailNext(Call::kBeginFrame);
    r.FailNext(Call::kBeginGroup);
    r.FailNext(Call::kEndGroup);
    r.FailNext(Call::kEndFrame);
    r.FailNext(Call::kDisplayFrame);
    EXPECT_FALSE(r.BeginFrame());
    ASSERT_TRUE(r.BeginFrame());
    EXPECT_FALSE(r.BeginUsingRenderTargetGroup(r.GetGroup(3), 0));
    EXPECT_EQ(r.GetCurrentRenderTargetGroup(), nullptr);
    ASSERT_TRUE(r.BeginUsingRenderTargetGroup(r.GetGroup(3), 0));
    EXPECT_EQ(r.GetCurrentRenderTargetGroup(), r.GetGroup(3));
    r.ClearBuffer(nullptr, KyRenderer::kClearBackBuffer);
    // A failed unbinding keeps the group bound, which is why the same call can be repeated and
    // then succeeds.
    EXPECT_FALSE(r.EndUsingRenderTargetGroup());
    ASSERT_TRUE(r.EndUsingRenderTargetGroup());
    EXPECT_EQ(r.GetLastRenderTargetGroup(), r.GetGroup(3));
    EXPECT_FALSE(r.EndFrame());
    // The failed end dropped the frame to idle, so a new one has to begin before a display can be
    // tried.
    ASSERT_TRUE(r.BeginFrame());
    ASSERT_TRUE(r.EndFrame());
    EXPECT_FALSE(r.DisplayFrame());
    EXPECT_TRUE(r.GetLog().empty());

    r.SetRecording(true);
    r.SetBackgroundColor(KyColorA{0.25f, 0.5f, 0.75f, 1.0f});
    // Set before the group is bound with a clear mode of its own. That clear must not use up the
    // failure; it belongs to the first ClearBuffer.
    r.FailNext(Call::kClear);
    ASSERT_TRUE(r.BeginFrame());
    ASSERT_TRUE(r.BeginUsingRenderTargetGroup(r.GetGroup(2), KyRenderer::kClearAll));
    const KyRect rect{0.0f, 0.5f, 0.5f, 0.0f};
    r.ClearBuffer(&rect, KyRenderer::kClearBackBuffer);
    r.ClearBuffer(nullptr, KyRenderer::kClearAll);
    ASSERT_TRUE(r.EndUsingRenderTargetGroup());
    ASSERT_TRUE(r.EndFrame());
    ASSERT_TRUE(r.DisplayFrame());
    const std::vector<RecordingRenderer::Record>& log = r.GetLog();
    const Call calls[] = {Call::kBeginFrame, Call::kBeginGroup, Call::kClear, Call::kClear,
                          Call::kEndGroup,   Call::kEndFrame,   Call::kDisplayFrame};
    // Checks the size first, because the loop and the lines after it index the log directly.
    ASSERT_EQ(log.size(), std::size(calls));
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].call, calls[i]) << i;
    EXPECT_EQ(log[1].group, 2);
    EXPECT_EQ(log[1].target, r.GetGroup(2));
    EXPECT_EQ(log[1].clearMode, KyRenderer::kClearAll);
    EXPECT_EQ(log[1].color, (KyColorA{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_FALSE(log[2].succeeded) << "the injected clear failure is the next clear's";
    EXPECT_TRUE(log[2].hasRect);
    EXPECT_EQ(log[2].rect, rect);
    EXPECT_EQ(log[2].clearMode, KyRenderer::kClearBackBuffer);
    EXPECT_TRUE(log[3].succeeded);
    EXPECT_FALSE(log[3].hasRect);
    EXPECT_EQ(log[3].color, (KyColorA{0.25f, 0.5f, 0.75f, 1.0f}));
    for (size_t i : {0u, 1u, 4u, 5u, 6u}) EXPECT_TRUE(log[i].succeeded) << i;
}

TEST_F(KyRendererTest, NormalisedPositionsBecomePixelsOfTheBackBuffer) {
    // Starts at 7 so that a result of 0 shows the outputs were written.
    uint32_t x = 7, y = 7;
    renderer->ConvertFromNormalizedToPixels(0.5f, 0.5f, x, y);
    EXPECT_EQ(x, 0u) << "no back buffer: the origin";
    EXPECT_EQ(y, 0u);
    KyPointer<Ky2DBuffer> back = Ky2DBuffer::Create(640, 480);
    renderer->defaultBackBuffer = back;
    // NaN compares false with everything, so a plain range check can let it through, and
    // converting it to an unsigned integer is undefined in C++. It has to end at 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        uint32_t pixelX, pixelY;
    } cases[] = {
        {0.5f, 0.25f, 320, 120},
        {0.999f, 0.999f, 639, 479},  // truncated toward zero
        {1.0f, 0.0f, 640, 0},
        {-0.5f, 2.0f, 0, 480},  // held to the edges
        {nan, nan, 0, 0},
    };
    // Worked through for 640 by 480: 0.999 gives 639.36 and 479.52, cut to 639 and 479. The value
    // 2.0 is held to 1 and gives 480, and 1.0 gives 640, one past the last pixel column.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        renderer->ConvertFromNormalizedToPixels(c.x, c.y, x, y);
        EXPECT_EQ(x, c.pixelX);
        EXPECT_EQ(y, c.pixelY);
    }
    // Resets the renderer's back buffer before the local reference goes out of scope.
    renderer->defaultBackBuffer = nullptr;
}

// The hooks run when the lock is first taken and when it is finally released, not at the levels
// between. The owner is the calling thread while the lock is held and 0 once it is free.
TEST_F(KyRendererTest, NestedLocksCallEachHookOnce) {
    RecordingRenderer& r = *renderer;
    r.LockRenderer();
    r.LockRenderer();
    EXPECT_EQ(r.GetRendererLockOwner(), tov::GetCurrentThreadID());
    r.UnlockRenderer();
    // The first unlock only lowers the depth from 2 to 1, so the release hook has not run yet.
    EXPECT_EQ(r.GetLastUnlockCount(), 0u);
    r.UnlockRenderer();
    EXPECT_EQ(r.GetFirstLockCount(), 1u);
    EXPECT_EQ(r.GetLastUnlockCount(), 1u);
    EXPECT_EQ(r.GetRendererLockOwner(), 0u);
}

TEST_F(KyRendererTest, ReportsCarryTheirPrefixAndAreCutToOneLine) {
    KyRenderer::Message("device %d", 2);
    // This text already ends in a newline and must not get a second one; the message above has
    // none and is given one.
    KyRenderer::Error("lost\n");
    const std::string longText(3000, 'x');
    KyRenderer::Warning("%s", longText.c_str());
    ASSERT_EQ(hook.lines.size(), 3u);
    EXPECT_EQ(hook.lines[0], "M|KyRenderer MESSAGE: device 2\n");
    EXPECT_EQ(hook.lines[1], "E|KyRenderer ERROR: lost\n");
    // The 2 is the hook's own "W|" and the 1 is the newline, which is added after the cut and so
    // is not lost with it.
    EXPECT_EQ(hook.lines[2].size(), 2 + KyRenderer::kMaxReportLine + 1);
    EXPECT_EQ(hook.lines[2].back(), '\n');
    KyRenderer::ClearReportHook();
    // Without a hook the report is dropped, and the count stays at 3.
    KyRenderer::Error("nobody listens");
    EXPECT_EQ(hook.lines.size(), 3u);
}

// Three sources are merged: macros for any file type, registered with an empty type, then those of
// one type, then the caller's own. A later source replaces an earlier value of the same name.
TEST_F(KyRendererTest, ExplicitMacrosOverrideFileTypeOnesWhichOverrideGlobalOnes) {
    RecordingRenderer& r = *renderer;
    const KyFixedString hlsl("hlsl"), fx("fx"), none("");
    r.AddShaderMacro("QUALITY", "1", none);
    r.AddShaderMacro("GLOBAL", "g", none);
    r.AddShaderMacro("QUALITY", "2", hlsl);
    r.AddShaderMacro("TYPE", "t", hlsl);
    // A macro without a name is not stored; if it were, the count of 3 at the end would be 4 for
    // hlsl.
    r.AddShaderMacro("", "ignored", hlsl);
    // No macro was registered for fx, so it has no map. The empty type has none either, even with
    // the second argument true, as global macros are kept elsewhere.
    EXPECT_EQ(r.GetShaderMacroMap(fx, false), nullptr);
    EXPECT_EQ(r.GetShaderMacroMap(none, true), nullptr);
    KyShaderMacroMap explicitMacros;
    explicitMacros.Insert("TYPE", "e");
    struct Row {
        const KyFixedString* type;
        const char* quality;
        const char* typeMacro;
    };
    // For hlsl, QUALITY is the type's 2 and the explicit "e" replaces "t". For fx, QUALITY falls
    // back to the global 1, and TYPE comes from the explicit map alone.
    for (const Row& row : {Row{&hlsl, "2", "e"}, Row{&fx, "1", "e"}}) {
        SCOPED_TRACE(row.type->GetText());
        KyShaderMacroMap result;
        r.GetShaderMacros(*row.type, &explicitMacros, result);
        KyFixedString value;
        ASSERT_TRUE(result.Find("QUALITY", value));
        EXPECT_STREQ(value.GetText(), row.quality);
        ASSERT_TRUE(result.Find("TYPE", value));
        EXPECT_STREQ(value.GetText(), row.typeMacro);
        EXPECT_TRUE(result.Find("GLOBAL", value));
        EXPECT_EQ(result.GetCount(), 3u);
    }
}

// Covers loading in slices, merging a companion cache, the settings shared by all caches, and the
// error shader.
TEST_F(KyRendererTest, ProgramCachesLoadInSlicesAndTheErrorShaderIsKept) {
    class SlicedCache : public KyGPUProgramCache {
    public:
        explicit SlicedCache(uint32_t entries) : remaining(entries) {}
        bool BeginLoad() override { return !loaded; }
        bool LoadEntries(uint32_t count) override {
            // Stops at 0, because an unsigned subtraction past it would wrap to a huge count. For
            // example, 1 left and a slice of 2 gives 0.
            remaining = remaining > count ? remaining - count : 0;
            // True means entries are left. A companion starts with 0, so its first slice already
            // ends the load.
            return remaining > 0;
        }
        void EndLoad() override { loaded = true; }
        bool IsLoaded() const override { return loaded; }
        KyGPUProgramCache* CreateCompanion(const char*) override { return new SlicedCache(0); }
        void Merge(const KyGPUProgramCache&) override { ++merges; }
        uint32_t remaining;
        bool loaded = false;
        int merges = 0;
    };
    RecordingRenderer& r = *renderer;
    // With slices of two, this cache goes 5, 3, 1, 0. The first two calls return true; in the
    // third, everything is finished and the loop ends without counting it.
    KyPointer<SlicedCache> a = new SlicedCache(5);
    KyPointer<SlicedCache> b = new SlicedCache(2);
    ASSERT_TRUE(r.RegisterGPUProgramCache("vertex", a));
    ASSERT_TRUE(r.RegisterGPUProgramCache("pixel", b));
    int calls = 0;
    while (r.LoadGPUProgramCaches(2)) ++calls;
    // Five entries take three slices of two and two take one; a call goes on
    // to the next cache only when one finishes, so two calls leave work.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(a->loaded && b->loaded);
    // Makes a companion of the "pixel" cache and merges it into that cache. The next call names an
    // unregistered cache and changes nothing.
    r.LookUpRendererResource("pixel", "other");
    r.LookUpRendererResource("missing", "other");
    EXPECT_EQ(b->merges, 1);
    KyTArray<KyFixedString> names(0, 4);
    r.GetGPUProgramCacheNames(names);
    // Still two names, so the companion was not registered as a cache of its own.
    EXPECT_EQ(names.GetSize(), 2u);

    KyGPUProgramCache::SetAutoSave(true);
    ASSERT_TRUE(KyGPUProgramCache::SetDefaultDirectory("Data/Shaders//Generated"));
    // Forward slashes become backslashes and the doubled separator becomes one.
    EXPECT_STREQ(KyGPUProgramCache::GetDefaultDirectory(), "Data\\Shaders\\Generated");
    EXPECT_FALSE(KyGPUProgramCache::SetDefaultDirectory("C:\\Cache"));
    EXPECT_TRUE(r.SetUpProgramCache(r.GetDefaultMaterial()));
    // The refused absolute path is still the directory handed to the cache setup, but automatic
    // saving arrives as off, although it was turned on above.
    EXPECT_FALSE(r.lastCacheAutoSave);
    EXPECT_STREQ(r.lastCacheDirectory, "C:\\Cache");
    // These settings are static and would otherwise carry over into tests that run later in the
    // same process.
    KyGPUProgramCache::SetDefaultDirectory(nullptr);
    KyGPUProgramCache::SetAutoSave(true);

    KyPointer<KyShader> shader = new KyShader();
    r.SetErrorShader(shader);
    // Null is ignored, so an error shader that was once set stays available.
    r.SetErrorShader(nullptr);
    EXPECT_EQ(r.GetErrorShader(), shader.Get());
    EXPECT_STREQ(r.GetDefaultMaterial()->GetName().GetText(), "KyStandardMaterial");
}

// Three properties are attached across the two nodes but only two releases are counted: the two
// material ones, not the alpha one. The child's material shows that the call descends the tree.
TEST_F(KyRendererTest, ReleasingRendererDataReachesMaterialsEffectsAndChildren) {
    KyPointer<KyNode> root = new KyNode();
    KyPointer<KyNode> child = new KyNode();
    root->AttachChild(child);
    root->AttachProperty(new kytest::TestProperty(KyProperty::kMaterial));
    child->AttachProperty(new kytest::TestProperty(KyProperty::kMaterial));
    child->AttachProperty(new kytest::TestProperty(KyProperty::kAlpha));
    KyPointer<kytest::TestEffect> effect = new kytest::TestEffect();
    root->AttachEffect(effect);
    root->ReleaseRendererData(*renderer);
    EXPECT_EQ(renderer->releasedProperties, 2u);
    EXPECT_EQ(renderer->releasedEffects, 1u);
    // The static form goes to the current renderer, which is handed the null as well and counts it
    // as a third release.
    KyRenderer::ReleasePropertyData(nullptr);
    EXPECT_EQ(renderer->releasedProperties, 3u);
}

}  // namespace

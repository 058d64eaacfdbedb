// The music context base without a running engine: references, children,
// and the pause count (without a transition manager every fade lands at
// once).
#include <gtest/gtest.h>

#include "PoolFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/music/MusicContext.h"

namespace {

// A child that records what reached it.
class MusicCtxRecordingChild final : public CAuChildCtx {
public:
    void OnPlayed(int32_t frameOffset) override { played = frameOffset; }
    void OnStopped(int32_t frameOffset) override { stopped = frameOffset; }
    void OnPaused() override { ++paused; }
    void OnResumed() override { ++resumed; }
    void SetFade(const void* key, float value) override {
        lastKey = key;
        lastFade = value;
    }
    void AddRef() override { ++refs; }
    void Release() override { --refs; }

    int32_t played = -2;
    int32_t stopped = -2;
    int paused = 0;
    int resumed = 0;
    int refs = 0;
    const void* lastKey = nullptr;
    float lastFade = -1.0f;
};

// A context below a parent: the parent keeps one reference for it.
class MusicCtxBaseTest : public DefaultPoolTest {
protected:
    CAuMusicCtx* MakeChildOf(CAuMusicCtx* parent) {
        auto* ctx = AuNew<CAuMusicCtx>(g_DefaultPoolId);
        EXPECT_EQ(ctx->Init(parent), AU_Success);
        return ctx;
    }
};

constexpr AuMusicFade kNoFade{0, 4, 0};

TEST_F(MusicCtxBaseTest, ChildrenHoldTheirParentAndTheLastReleaseUnlinks) {
    CAuMusicCtx* top = MakeChildOf(nullptr);
    top->AddRef();  // the test's own
    CAuMusicCtx* child = MakeChildOf(top);
    child->AddRef();
    EXPECT_EQ(top->RefCount(), 2u);
    EXPECT_EQ(top->FirstChild(), child);
    EXPECT_EQ(child->ParentCtx(), top);
    const uint32_t before = UsedBytes();
    child->Release();
    EXPECT_EQ(top->FirstChild(), nullptr);
    EXPECT_EQ(top->RefCount(), 1u);
    EXPECT_LT(UsedBytes(), before);
    // Without a renderer the last release of a top-level context only frees it.
    top->Release();
}

TEST_F(MusicCtxBaseTest, TwoPausesAndOneResumeStayPausedUntilAMasterResume) {
    CAuMusicCtx* ctx = MakeChildOf(nullptr);
    ctx->AddRef();
    MusicCtxRecordingChild child;
    ctx->AddChild(&child);
    ASSERT_EQ(ctx->Play(kNoFade, 0), AU_Success);
    EXPECT_TRUE(ctx->IsPlaying());
    EXPECT_FLOAT_EQ(ctx->PlayStopFactor(), 1.0f);

    (void)ctx->Pause(kNoFade);
    (void)ctx->Pause(kNoFade);
    EXPECT_TRUE(ctx->IsPaused());
    EXPECT_EQ(child.paused, 2);
    EXPECT_FLOAT_EQ(ctx->PauseResumeFactor(), 0.0f);

    (void)ctx->Resume(kNoFade, false);
    EXPECT_TRUE(ctx->IsPaused());
    EXPECT_EQ(child.resumed, 0);
    EXPECT_EQ(ctx->PauseCount(), 1);

    (void)ctx->Pause(kNoFade);
    (void)ctx->Resume(kNoFade, true);
    EXPECT_FALSE(ctx->IsPaused());
    EXPECT_EQ(child.resumed, 1);
    EXPECT_EQ(ctx->PauseCount(), 0);
    EXPECT_EQ(child.lastKey, ctx->PauseResumeFactorKey());
    EXPECT_FLOAT_EQ(child.lastFade, 1.0f);

    (void)ctx->Stop(kNoFade, 17);
    EXPECT_EQ(child.stopped, 17);
    EXPECT_EQ(child.refs, 0);  // each reference taken for the stop was given back
    EXPECT_FALSE(ctx->IsPlaying());
    ctx->RemoveChild(&child);
    ctx->Release();
}

}  // namespace

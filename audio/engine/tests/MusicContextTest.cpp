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
    // Keeps the latest call alone, so a test that cares about one particular call must clear
    // lastKey before it. The key is an address that tells the two factors apart.
    void SetFade(const void* key, float value) override {
        lastKey = key;
        lastFade = value;
    }
    // These just count. The child lives on the test's stack, so Release must not delete it the way
    // a pooled object would delete itself at zero.
    void AddRef() override { ++refs; }
    void Release() override { --refs; }

    // -2 means "no call yet". Zero would be a real offset, and -1 is what a finished fade-out
    // reports.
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
    // The returned context carries no reference of the caller's, so each test calls AddRef before
    // using it. A failed Init is reported but the context is still returned.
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
    // One reference is the test's own and the other was taken for the child.
    EXPECT_EQ(top->RefCount(), 2u);
    EXPECT_EQ(top->FirstChild(), child);
    EXPECT_EQ(child->ParentCtx(), top);
    // Measured once both contexts exist, so the later drop can come only from freeing the child.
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
    // The second pause reaches the child too, although the context was already paused.
    EXPECT_EQ(child.paused, 2);
    EXPECT_FLOAT_EQ(ctx->PauseResumeFactor(), 0.0f);

    (void)ctx->Resume(kNoFade, false);
    // The count goes from 2 to 1, so the context stays paused and the child hears nothing.
    EXPECT_TRUE(ctx->IsPaused());
    EXPECT_EQ(child.resumed, 0);
    EXPECT_EQ(ctx->PauseCount(), 1);

    (void)ctx->Pause(kNoFade);
    (void)ctx->Resume(kNoFade, true);
    // The third pause brings the count back to 2. The master resume clears it to 0 in one step,
    // where a plain resume would have left 1, and the child is resumed once and not once per
    // pause.
    EXPECT_FALSE(ctx->IsPaused());
    EXPECT_EQ(child.resumed, 1);
    EXPECT_EQ(ctx->PauseCount(), 0);
    EXPECT_EQ(child.lastKey, ctx->PauseResumeFactorKey());
    EXPECT_FLOAT_EQ(child.lastFade, 1.0f);

    (void)ctx->Stop(kNoFade, 17);
    EXPECT_EQ(child.stopped, 17);
    EXPECT_EQ(child.refs, 0);  // each reference taken for the stop was given back
    EXPECT_FALSE(ctx->IsPlaying());
    // The child goes out of scope with the test, so it is unlinked before the context's last
    // release.
    ctx->RemoveChild(&child);
    ctx->Release();
}

// What each fade target's value does: the factor it sets and passes down,
// and what its end brings.
TEST_F(MusicCtxBaseTest, EachFadeTargetSetsItsFactorAndItsEndStopsOrPauses) {
    // The expected factors follow 1 + valueDb / 96.3: -48.15 gives 0.5, -72.225 gives 0.25 and
    // -96.3 gives 0.
    struct Row {
        const char* name;
        uint32_t target;
        float valueDb;
        bool done;
        float playStop, pauseResume;  // the factors afterwards
        bool toPauseKey;              // which factor reached the child
        int32_t stopped;              // the child's stop offset (-2 none)
        int paused;
        bool playing;
    };
    const Row rows[] = {
        {"fade-in half way", CAuMusicCtx::kFadePlay, -48.15f, false, 0.5f, 1.0f, false, -2, 0, true},
        {"fade-in ends", CAuMusicCtx::kFadePlay, 0.0f, true, 1.0f, 1.0f, false, -2, 0, true},
        {"fade-out under way", CAuMusicCtx::kFadeStop, -72.225f, false, 0.25f, 1.0f, false, -2, 0, true},
        {"fade-out ends: stopped at once", CAuMusicCtx::kFadeStop, -96.3f, true, 0.0f, 1.0f, false, -1, 0,
         false},
        {"pause under way", CAuMusicCtx::kFadePause, -24.075f, false, 1.0f, 0.75f, true, -2, 0, true},
        {"pause ends: paused", CAuMusicCtx::kFadePause, -96.3f, true, 1.0f, 0.0f, true, -2, 1, true},
        {"resume ends", CAuMusicCtx::kFadeResume, 0.0f, true, 1.0f, 1.0f, true, -2, 0, true},
        {"another target is ignored", 0x10000000u, -96.3f, true, 1.0f, 1.0f, false, -2, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh context per row keeps the factors and the pause count of one row out of the
        // next.
        CAuMusicCtx* ctx = MakeChildOf(nullptr);
        ctx->AddRef();
        MusicCtxRecordingChild child;
        ctx->AddChild(&child);
        ASSERT_EQ(ctx->Play(kNoFade, 0), AU_Success);
        // Cleared after Play, so a key seen below can come only from TransUpdateValue.
        child.lastKey = nullptr;
        // Called directly, in place of a running transition, so that every value and end is under
        // the test's control.
        ctx->TransUpdateValue(row.target, row.valueDb, row.done);
        EXPECT_NEAR(ctx->PlayStopFactor(), row.playStop, 1e-5f);
        EXPECT_NEAR(ctx->PauseResumeFactor(), row.pauseResume, 1e-5f);
        if (row.target == 0x10000000u) {
            EXPECT_EQ(child.lastKey, nullptr);
        } else {
            EXPECT_EQ(child.lastKey,
                      row.toPauseKey ? ctx->PauseResumeFactorKey() : ctx->PlayStopFactorKey());
            EXPECT_NEAR(child.lastFade, row.toPauseKey ? row.pauseResume : row.playStop, 1e-5f);
        }
        EXPECT_EQ(child.stopped, row.stopped);
        EXPECT_EQ(child.paused, row.paused);
        EXPECT_EQ(ctx->IsPlaying(), row.playing);
        ctx->RemoveChild(&child);
        ctx->Release();
    }
}

}  // namespace

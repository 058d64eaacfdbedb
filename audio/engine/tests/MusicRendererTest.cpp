// The music renderer's held-back state changes, with contexts and music
// instances of the test's own: which context a change waits for, when it
// applies at once, and how a newer change of a group supersedes an older.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicRenderer.h"

namespace {

// Both state ids differ from 0, which is what GetState reports for this group before anything is
// posted, so a test can tell a held change from an applied one.
constexpr AuUniqueID kRendererGroup = 0x6001;
constexpr AuUniqueID kRendererCalm = 0x6002;
constexpr AuUniqueID kRendererTense = 0x6003;

// A music instance whose sync point the test sets.
class RendererTestInstance final : public IAuMusicInstance {
public:
    AURESULT Init(const AuMusicUserParams& params, CAuRegisteredObj*) override {
        m_params = params;
        return AU_Success;
    }
    void Term() override {}
    // Pairs with the plain new in RendererTestCtx::CreateInstance; the two must change together.
    void Destroy() override { delete this; }
    AuPlayingID PlayingID() const override { return m_params.playingID; }
    CAuRegisteredObj* GameObject() const override { return nullptr; }
    const AuMusicUserParams& UserParams() const override { return m_params; }
    void FrameStep() override {}
    // One number serves as both position and delay. It is read afresh on each call, so a test can
    // move the sync point between two calls into the renderer.
    int32_t GetStateChangeDelay(AuUniqueID, uint32_t& itemsAhead, int32_t& position) override {
        itemsAhead = 0;
        position = delay;
        return delay;
    }
    // A refusal records nothing. On success only the pointer is kept, so a record scheduled twice
    // appears twice; the tests hand these pointers back to the renderer to play the part of a
    // command that fires or is dropped.
    AURESULT ScheduleStateChange(AuPendingStateChange* record, uint32_t, int32_t) override {
        if (!accepts) return AU_Fail;
        scheduled.push_back(record);
        return AU_Success;
    }

    int32_t delay = 0;
    bool accepts = true;
    std::vector<AuPendingStateChange*> scheduled;

private:
    AuMusicUserParams m_params;
};

class RendererTestCtx final : public CAuMusicCtx {
public:
    IAuMusicInstance* CreateInstance() override { return new RendererTestInstance; }
    AURESULT GetSegmentInfo(AuSegmentInfo& out) override {
        out = info;
        return AU_Success;
    }
    AuSegmentInfo info;
    // The unchecked cast holds because CreateInstance makes no other type. It needs an existing
    // instance, so AddContext calls it only after AddTopLevel.
    RendererTestInstance& TestInstance() const {
        return *static_cast<RendererTestInstance*>(Instance());
    }
};

class MusicRendererStates : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        ASSERT_EQ(g_pStateMgr->AddStateGroup(kRendererGroup), AU_Success);
    }
    void TearDown() override {
        {
            // The inner braces end the lock before the base teardown runs, and the contexts are
            // released while the engine is still up.
            tov::ScopedLock guard(AuGlobalLock());
            for (RendererTestCtx* ctx : contexts) ctx->Release();
        }
        EngineTest::TearDown();
    }
    // A top-level context, playing unless asked otherwise, held by the test.
    // The list puts the newest first.
    RendererTestInstance& AddContext(int32_t delay, bool playing = true,
                                     AuPlayingID playingId = 0) {
        auto* ctx = AuNew<RendererTestCtx>(g_DefaultPoolId);
        // This is the test's own reference. It is given back once, either in TearDown or by a test
        // that also removes the context from the list.
        ctx->AddRef();
        contexts.push_back(ctx);
        AuMusicUserParams params;
        params.playingID = playingId;
        EXPECT_EQ(Renderer().AddTopLevel(ctx, params, nullptr), AU_Success);
        if (playing) (void)ctx->Play(AuMusicFade{0, 4, 0}, 0);
        ctx->TestInstance().delay = delay;
        return ctx->TestInstance();
    }
    static CAuMusicRenderer& Renderer() { return *CAuMusicRenderer::Get(); }

    std::vector<RendererTestCtx*> contexts;
};

TEST_F(MusicRendererStates, AChangeWaitsForTheNearestSyncPointMoreThanABufferAway) {
    struct Row {
        const char* name;
        // These run opposite to the renderer's list, which has the newest context first. For
        // {3000, 3000} the context at index 1 was added last, so it is met first and wins the tie.
        std::vector<int32_t> delays;  // oldest context first
        bool lastPlays;
        int held;  // index of the context that holds the change, -1 for none
    };
    // The limit is one buffer of 256 samples and is strict: 256 applies at once, 257 waits. A
    // delay of 0 competes like any other, so {5000, 0} holds nothing although the first music
    // could wait. With {5000, 10} the 10 belongs to a music that is not playing, which leaves 5000
    // and index 0.
    const Row rows[] = {
        {"no music", {}, true, -1},
        {"a point within a buffer", {256}, true, -1},
        {"a point past a buffer", {257}, true, 0},
        {"the nearer of two", {5000, 3000}, true, 1},
        {"of two equal, the first in the list", {3000, 3000}, true, 1},
        {"another music does not use the group", {5000, 0}, true, -1},
        {"a music that does not play is not asked", {5000, 10}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tov::ScopedLock guard(AuGlobalLock());
        std::vector<RendererTestInstance*> instances;
        for (size_t i = 0; i < row.delays.size(); ++i) {
            // Only the last context of a row can be silent; for the ones before it i + 1 is below
            // the size, whatever lastPlays says.
            const bool playing = i + 1 < row.delays.size() || row.lastPlays;
            instances.push_back(&AddContext(row.delays[i], playing));
        }
        EXPECT_EQ(Renderer().OnStateChange(kRendererGroup, kRendererTense), row.held >= 0);
        for (size_t i = 0; i < instances.size(); ++i) {
            EXPECT_EQ(instances[i]->scheduled.size(), row.held == static_cast<int>(i) ? 1u : 0u)
                << "context " << i;
        }
        EXPECT_EQ(Renderer().PendingStateChangeCount(), row.held >= 0 ? 1u : 0u);
        // Clean slate for the next row: the change applies, the music goes.
        if (row.held >= 0) {
            // Applying posts kRendererTense, so the rows after the first held one start with the
            // group already in that state. They still expect the change to be held, which means
            // OnStateChange must not drop a repeat of the current state.
            Renderer().ApplyPendingStateChange(instances[row.held]->scheduled[0]);
        }
        for (RendererTestCtx* ctx : contexts) ctx->Release();
        // Without this, the next row's releases and TearDown would release the same contexts
        // again.
        contexts.clear();
        EXPECT_EQ(Renderer().TopLevelCount(), 0u);
    }
}

TEST_F(MusicRendererStates, AnInstanceThatCannotScheduleLetsTheChangeApplyAtOnce) {
    tov::ScopedLock guard(AuGlobalLock());
    // A delay of 5000 is far enough to hold the change, so the refusal alone decides the result,
    // and no record may stay behind.
    AddContext(5000).accepts = false;
    EXPECT_FALSE(Renderer().OnStateChange(kRendererGroup, kRendererTense));
    EXPECT_EQ(Renderer().PendingStateChangeCount(), 0u);
}

TEST_F(MusicRendererStates, TheNewerChangeOfAGroupSupersedesTheOlder) {
    tov::ScopedLock guard(AuGlobalLock());
    RendererTestInstance& instance = AddContext(5000);
    ASSERT_TRUE(Renderer().OnStateChange(kRendererGroup, kRendererCalm));
    ASSERT_TRUE(Renderer().OnStateChange(kRendererGroup, kRendererTense));
    // The second change does not withdraw the first: both commands stay scheduled and both will
    // fire.
    ASSERT_EQ(instance.scheduled.size(), 2u);
    AuPendingStateChange* older = instance.scheduled[0];
    AuPendingStateChange* newer = instance.scheduled[1];

    // The newer command fires first: its state is posted, the older is done.
    Renderer().ApplyPendingStateChange(newer);
    EXPECT_EQ(g_pStateMgr->GetState(kRendererGroup), kRendererTense);
    // The older record is marked applied but remains pending, because its own command still refers
    // to it. It has to outlive the newer one until that command fires.
    EXPECT_EQ(older->flags, AuPendingStateChange::kApplied | AuPendingStateChange::kPending);
    // The late command only retires its record. Posting kRendererCalm here would turn the group
    // back to the older state.
    Renderer().ApplyPendingStateChange(older);
    EXPECT_EQ(g_pStateMgr->GetState(kRendererGroup), kRendererTense);
    EXPECT_EQ(Renderer().PendingStateChangeCount(), 0u);
}

TEST_F(MusicRendererStates, ADroppedCommandWaitsAgainOrAppliesAtOnce) {
    tov::ScopedLock guard(AuGlobalLock());
    RendererTestInstance& instance = AddContext(5000);
    ASSERT_TRUE(Renderer().OnStateChange(kRendererGroup, kRendererCalm));
    AuPendingStateChange* record = instance.scheduled[0];

    // Another sync point lies ahead: the record waits for it.
    Renderer().ReschedulePendingStateChange(record);
    // Two commands were scheduled but for one record, hence a pending count of 1 below.
    EXPECT_EQ(instance.scheduled.size(), 2u);
    EXPECT_EQ(g_pStateMgr->GetState(kRendererGroup), 0u);
    EXPECT_EQ(Renderer().PendingStateChangeCount(), 1u);

    // None is left: the state is posted now.
    instance.delay = 0;
    // With a delay of 0 no point lies more than a buffer ahead, so the same call now posts the
    // state and retires the record.
    Renderer().ReschedulePendingStateChange(record);
    EXPECT_EQ(g_pStateMgr->GetState(kRendererGroup), kRendererCalm);
    EXPECT_EQ(Renderer().PendingStateChangeCount(), 0u);
}

TEST_F(MusicRendererStates, ThePositionIsKeptOnlyForPlaysThatAskAndExtrapolatedWithDurations) {
    // Only this test's frame steps store positions.
    g_pAudioMgr->Stop();
    AuPostingData asks;
    asks.playingId = 0x7001;
    // The two plays differ in this flag, which decides whether a frame step stores a position for
    // them.
    ASSERT_EQ(g_pPlayingMgr->AddPlayingID(asks, nullptr, nullptr, AU_EnableGetMusicPlayPosition, 1),
              AU_Success);
    AuPostingData plain;
    plain.playingId = 0x7002;
    ASSERT_EQ(g_pPlayingMgr->AddPlayingID(plain, nullptr, nullptr, 0, 1), AU_Success);
    {
        tov::ScopedLock guard(AuGlobalLock());
        AddContext(0, true, asks.playingId);
        AddContext(0, true, plain.playingId);
        contexts[0]->info = AuSegmentInfo{1234, 0, 0, 0, 0};
        Renderer().FrameStep();
    }
    AuSegmentInfo out;
    // Its context went through the same FrameStep, so the failure comes from the flag not being
    // set.
    EXPECT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(plain.playingId, out, false), AU_Fail);
    struct Row {
        const char* name;
        AuSegmentInfo stored;
        bool grows;
    };
    const Row rows[] = {
        {"no durations: as stored", {1234, 0, 0, 0, 0}, false},
        {"an active duration: it grows", {1234, 0, 4000, 0, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            tov::ScopedLock guard(AuGlobalLock());
            contexts[0]->info = row.stored;
            // Each row stores its position anew, which restarts the time that extrapolation counts
            // from.
            Renderer().FrameStep();
        }
        // The sleep is outside the lock and lasts at least 20 ms, so the growing row must reach
        // 1234 + 20 = 1254. There is no upper bound, since a sleep may overrun.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Both rows ask for extrapolation, so the first shows that without durations the stored
        // 1234 comes back unchanged even then.
        ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(asks.playingId, out, true), AU_Success);
        if (row.grows) {
            EXPECT_GE(out.currentPosition, 1234 + 20);
        } else {
            EXPECT_EQ(out.currentPosition, 1234);
        }
        EXPECT_EQ(out.activeDuration, row.stored.activeDuration);
    }
    // The music's end takes the entry away.
    {
        tov::ScopedLock guard(AuGlobalLock());
        contexts[0]->Release();
        // Erasing keeps TearDown from releasing this context a second time; the other one is left
        // for it.
        contexts.erase(contexts.begin());
    }
    EXPECT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(asks.playingId, out, false), AU_Fail);
}

}  // namespace

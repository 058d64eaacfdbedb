// Segment chains and music instances: the frame walk of a chain, a segment
// played by an event with its beat and bar callbacks on the samples of the
// capture, look-ahead before the first anchor, stingers, held-back state
// changes and seeking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CapturedTone.h"
#include "EngineFixture.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/StateMgr.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicChain.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicInstance.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTrack.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/SegmentBank.h"

namespace {

constexpr uint32_t kChainFrame = AU_NUM_SAMPLES_PER_FRAME;
constexpr int32_t kChainBeat = 24000;  // 120 beats per minute at 48 kHz
constexpr int32_t kChainBar = 96000;

//===-- the frame walk -----------------------------------------------------===//

// A chain that counts what its walk tells it.
class CountingChain final : public CAuMusicChain {
public:
    CountingChain() : CAuMusicChain(nullptr) {}
    void OnItemBecameCurrent(CAuChainItem* item, int32_t) override { current.push_back(item); }
    void StopGenerating() override { ++stops; }
    std::vector<CAuChainItem*> current;
    uint32_t stops = 0;
};

class ChainWalk : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
    }
};

TEST_F(ChainWalk, AnchorsBecomeCurrentInTheirFrameAndLaterItemsCountFromThem) {
    CountingChain chain;
    // A is 100 samples away, B 300 after A, C 50 after B.
    CAuChainItem* a = chain.AppendItem(100, nullptr);
    CAuChainItem* b = chain.AppendItem(300, nullptr);
    CAuChainItem* c = chain.AppendItem(50, nullptr);
    ASSERT_NE(c, nullptr);

    chain.Process(kChainFrame);
    EXPECT_EQ(chain.Current(), a);
    EXPECT_EQ(a->Delay(), 100 - 256);
    EXPECT_EQ(b->Delay(), 300 - 156);  // now counted from the frame's end
    EXPECT_EQ(c->Delay(), 50);         // still from B's anchor

    // B's anchor at 144 and C's at 194 both come in the second frame.
    chain.Process(kChainFrame);
    EXPECT_EQ(chain.current, (std::vector<CAuChainItem*>{a, b, c}));
    EXPECT_EQ(chain.Current(), c);
    EXPECT_EQ(b->Delay(), 144 - 256);
    EXPECT_EQ(c->Delay(), 194 - 256);
    // Empty items that have passed go once their successor has come; the
    // last one stays.
    EXPECT_EQ(chain.Count(), 3u);
    chain.Process(kChainFrame);
    EXPECT_EQ(chain.Count(), 3u) << "only terminal items are removed";
}

TEST_F(ChainWalk, TerminalItemsGoOnceTheirSuccessorHasCome) {
    CountingChain chain;
    CAuChainItem* first = chain.AppendItem(-1, nullptr);
    first->SetTerminal();
    CAuChainItem* second = chain.AppendItem(10, nullptr);
    second->SetTerminal();
    CAuChainItem* last = chain.AppendItem(500, nullptr);
    last->SetTerminal();

    chain.Process(kChainFrame);
    EXPECT_EQ(chain.Head(), second) << "the marker went as the second anchor came";
    chain.Process(kChainFrame);
    chain.Process(kChainFrame);
    EXPECT_EQ(chain.Head(), last) << "the last item has no successor and stays";
    EXPECT_EQ(chain.Count(), 1u);
}

TEST_F(ChainWalk, MoreThanSixtyFourNodesStopTheWalkAndTheGenerating) {
    CountingChain chain;
    std::vector<CAuChainItem*> items;
    for (int i = 0; i < 70; ++i) items.push_back(chain.AppendItem(i == 0 ? 10 : 0, nullptr));

    chain.Process(kChainFrame);
    EXPECT_EQ(chain.stops, 1u);
    // The 65th is processed but not announced; those after it are untouched.
    EXPECT_EQ(chain.current.size(), 64u);
    EXPECT_EQ(chain.Current(), items[64]);
    EXPECT_EQ(items[64]->Delay(), -246);
    EXPECT_EQ(items[65]->Delay(), 0);
    EXPECT_EQ(items[69]->Delay(), 0);
}

TEST_F(ChainWalk, TheStartMarkerMakesTheFirstItemWaitForItsEarliestEvent) {
    CountingChain chain;
    CAuChainItem* first = chain.AppendItem(0, nullptr);
    first->SetPlay(AuMusicFade{}, -10000);  // an event 10000 samples before its anchor
    CAuChainItem* second = chain.AppendItem(500, nullptr);
    second->SetPlay(AuMusicFade{}, -12000);  // 11500 before the first anchor
    ASSERT_EQ(chain.PrependStartMarker(), AU_Success);
    EXPECT_EQ(first->Delay(), 11500);
    ASSERT_NE(chain.Current(), nullptr);
    EXPECT_EQ(chain.Current(), chain.Head());
    EXPECT_EQ(chain.Current()->SegmentCtx(), nullptr);
    EXPECT_EQ(chain.Count(), 3u);
}

//===-- segments in the engine ---------------------------------------------===//

struct HeardSync {
    AuCallbackType type;
    uint32_t frame;  // the buffer being rendered when it came
};

class MusicChains : public fv_captured_tone::CapturedEngineTest {
protected:
    void StartSegments(const bankgen::SegmentBankOptions& options, float lookAheadRatio = 1.0f) {
        // Track look-ahead is fixed as the bank loads.
        AuSetMusicLookAheadRatio(lookAheadRatio);
        StartWithBank(bankgen::MakeSegmentBank(options), 7);
        AuMusicSettings music;
        music.lookAheadRatio = lookAheadRatio;
        ASSERT_EQ(AU::MusicEngine::Init(&music), AU_Success);
        s_fixture = this;
    }
    void TearDown() override {
        (void)EndMusic();
        AuSetMusicLookAheadRatio(1.0f);
        s_fixture = nullptr;
        CapturedEngineTest::TearDown();
    }

    static void OnCallback(AuCallbackType type, AuCallbackInfo*) {
        if (s_fixture != nullptr) s_fixture->heard.push_back({type, s_fixture->sink->rendered});
    }
    // The segment bank with "Segment" a member of the state group at
    // `syncType` (-1: not a member); the group's id.
    AuUniqueID StartStateSegments(int32_t syncType) {
        bankgen::SegmentBankOptions options;
        options.stateSyncType = syncType;
        StartSegments(options);
        return bankgen::BankIdFromName(bankgen::kSegmentStateGroup);
    }
    // Sets the group's state and closes the command batch.
    static AURESULT PostState(AuUniqueID group, AuUniqueID state) {
        const AURESULT result = AU::SoundEngine::SetState(group, state);
        AU::SoundEngine::RenderAudio();
        return result;
    }
    AuPlayingID PostSegment(const char* event, uint32_t flags) {
        const AuPlayingID id = AU::SoundEngine::PostEvent(event, object, flags, OnCallback);
        EXPECT_NE(id, 0u);
        AU::SoundEngine::RenderAudio();
        return id;
    }
    // Where the first tone at or after `from` starts: the bank's tones start
    // at phase 0, so their first sample is silent. -1 when none sounds.
    static int64_t FirstSound(const std::vector<float>& left, size_t from) {
        for (size_t i = from; i < left.size(); ++i) {
            if (left[i] != 0.0f) return static_cast<int64_t>(i) - 1;
        }
        return -1;
    }
    CAuChainCtx* TopLevel() const {
        CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
        return renderer != nullptr ? static_cast<CAuChainCtx*>(renderer->FirstTopLevel()) : nullptr;
    }

    // The segment "Next" follows the playing segment's exit cue (one bar),
    // as a playlist would plan it: an item between the segment's and the
    // closing one. Null when it could not be made.
    CAuChainItem* PlanNextSegment() {
        CAuChainCtx* ctx = TopLevel();
        if (ctx == nullptr) return nullptr;
        tov::ScopedLock guard(AuGlobalLock());
        CAuMusicChain& chain = *ctx->GetChain();
        CAuChainItem* segmentItem = chain.FirstSegmentItem();
        auto* next = static_cast<CAuMusicSegment*>(
            g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, bankgen::BankIdFromName("Next")));
        if (segmentItem == nullptr || next == nullptr) return nullptr;
        CAuSegmentCtx* nextCtx = CAuSegmentCtx::Create(*next);
        next->Release();
        if (nextCtx == nullptr) return nullptr;
        nextCtx->AddRef();
        CAuChainItem* item =
            nextCtx->Init(ctx) == AU_Success ? CAuChainItem::Create(0, nextCtx) : nullptr;
        nextCtx->Release();
        if (item == nullptr) return nullptr;
        item->SetStart(0, AuMusicFade{}, false);
        // The segment's anchor has passed: the delay counts from now.
        item->SetDelay(kChainBar + segmentItem->Delay());
        item->SetStop(AuMusicFade{}, 2 * kChainBar);
        chain.InsertAfter(segmentItem, item);
        chain.Tail()->SetDelay(2 * kChainBar);
        return item;
    }

    std::vector<HeardSync> heard;
    static MusicChains* s_fixture;
};
MusicChains* MusicChains::s_fixture = nullptr;

TEST_F(MusicChains, AnItemPlacesItsSegmentByEntryFadeAndPreEntry) {
    bankgen::SegmentBankOptions options;
    options.preEntryMs = 500.0;  // 24000 samples
    StartSegments(options);
    auto* segment = static_cast<CAuMusicSegment*>(
        g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, bankgen::BankIdFromName("Segment")));
    ASSERT_NE(segment, nullptr);
    struct Case {
        const char* name;
        int32_t entry;
        AuMusicFade fadeIn;
        bool playPreEntry;
        int32_t delay;  // the play comes that long before the anchor
    };
    const Case cases[] = {
        {"at the entry cue", 0, AuMusicFade{}, false, 0},
        {"with the whole pre-entry", 0, AuMusicFade{}, true, 24000},
        {"from a fade-in's offset", 0, AuMusicFade{100, 4, -4800}, true, 4800},
        {"at a user position", 48000, AuMusicFade{}, true, 24000},
    };
    tov::ScopedLock guard(AuGlobalLock());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CAuSegmentCtx* ctx = CAuSegmentCtx::Create(*segment);
        ASSERT_NE(ctx, nullptr);
        ctx->AddRef();
        ASSERT_EQ(ctx->Init(nullptr), AU_Success);
        CAuChainItem* item = CAuChainItem::Create(0, ctx);
        ctx->Release();
        ASSERT_NE(item, nullptr);
        item->SetStart(row.entry, row.fadeIn, row.playPreEntry);
        EXPECT_EQ(item->Delay(), row.delay);
        EXPECT_EQ(item->PlayTime(), -row.delay);
        EXPECT_EQ(item->StartPosition(), row.entry);
        EXPECT_EQ(item->Earliest(), -row.delay);
        // A stop before the play moves to it, its fade shorter by as much.
        item->SetStop(AuMusicFade{200, 4, 0}, -row.delay - 4800);
        EXPECT_EQ(item->StopTime(), -row.delay);
        EXPECT_EQ(item->FadeOut().time, 100u);
        item->Destroy();
    }
    segment->Release();
}

TEST_F(MusicChains, ASegmentPlaysWithItsBeatsAndBarsOnTheSamplesOfTheCapture) {
    StartSegments(bankgen::SegmentBankOptions{});
    ASSERT_TRUE(StartCapture());
    PostSegment("Play_Segment",
                AU_MusicSyncBeat | AU_MusicSyncBar | AU_MusicSyncEntry | AU_EndOfEvent);
    Render(760);  // the two bars and a little more
    const fv_captured_tone::Tone tone = StopCapture();
    // At its end the segment lets its context go, and the event ends.
    EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 0u);
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const HeardSync& sync) { return sync.type == AU_EndOfEvent; }),
              1);
    const int64_t start = FirstSound(tone.left, 0);
    ASSERT_GE(start, 0) << "the segment's tone never sounded";

    std::vector<int64_t> beats;
    std::vector<int64_t> bars;
    uint32_t entries = 0;
    for (const HeardSync& sync : heard) {
        if (sync.type == AU_MusicSyncBeat) beats.push_back(sync.frame);
        if (sync.type == AU_MusicSyncBar) bars.push_back(sync.frame);
        if (sync.type == AU_MusicSyncEntry) ++entries;
    }
    EXPECT_EQ(entries, 1u);
    ASSERT_EQ(beats.size(), 9u) << "the beats of two bars, the exit cue's included";
    ASSERT_EQ(bars.size(), 3u);
    // Each line is told in the buffer that holds its sample (one that ends
    // exactly on it tells it).
    auto toldIn = [&](int64_t frame, int64_t line) {
        const int64_t sample = start + line;
        return frame * kChainFrame <= sample && sample <= (frame + 1) * kChainFrame;
    };
    for (size_t i = 0; i < beats.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "beat " << i);
        EXPECT_TRUE(toldIn(beats[i], static_cast<int64_t>(i) * kChainBeat)) << beats[i];
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "bar " << i);
        EXPECT_TRUE(toldIn(bars[i], static_cast<int64_t>(i) * kChainBar)) << bars[i];
    }
}

struct ChainLeadCase {
    const char* name;
    uint32_t streamedLookAheadMs;
    double preEntryMs;
    int64_t toneStart;    // the tone lies at the segment's start
    int32_t lookAheadMs;  // left as the second buffer renders
};

class MusicChainLead : public MusicChains, public testing::WithParamInterface<ChainLeadCase> {};

TEST_P(MusicChainLead, LookAheadAndPreEntryDelayTheFirstAnchorInsteadOfBeingLost) {
    const ChainLeadCase& row = GetParam();
    // 200 ms at this ratio is 10000 samples.
    constexpr float kRatio = 10000.0f / (200.0f * 48.0f);
    bankgen::SegmentBankOptions options;
    options.streamedLookAheadMs = row.streamedLookAheadMs;
    options.preEntryMs = row.preEntryMs;
    StartSegments(options, kRatio);
    ASSERT_TRUE(StartCapture());
    const AuPlayingID id = PostSegment("Play_Segment", AU_EnableGetMusicPlayPosition);
    Render(2);
    AuSegmentInfo info;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, info, false), AU_Success);
    EXPECT_EQ(info.remainingLookAhead, row.lookAheadMs);
    EXPECT_EQ(info.preEntryDuration, static_cast<int32_t>(row.preEntryMs));
    Render(60);
    const fv_captured_tone::Tone tone = StopCapture();
    EXPECT_EQ(FirstSound(tone.left, 0), row.toneStart);
}

INSTANTIATE_TEST_SUITE_P(
    Leads, MusicChainLead,
    testing::Values(ChainLeadCase{"InMemory", 0, 0.0, 0, 0},
                    ChainLeadCase{"TenThousandSamplesOfLookAhead", 200, 0.0, 10000, 203},
                    ChainLeadCase{"HalfASecondOfPreEntry", 0, 500.0, 0, 0}),
    [](const testing::TestParamInfo<ChainLeadCase>& info) { return std::string(info.param.name); });

TEST_F(MusicChains, ThePlayingPositionFollowsTheSegmentWithAndWithoutExtrapolation) {
    bankgen::SegmentBankOptions options;
    options.preEntryMs = 250.0;
    options.postExitMs = 500.0;
    StartSegments(options);
    const AuPlayingID plain = PostSegment("Play_Segment", 0);
    const AuPlayingID id = PostSegment("Play_Segment", AU_EnableGetMusicPlayPosition);
    AuSegmentInfo info;
    EXPECT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(plain, info, false), AU_Fail);
    Render(101);
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, info, false), AU_Success);
    EXPECT_EQ(info.preEntryDuration, 250);
    EXPECT_EQ(info.activeDuration, 4000);
    EXPECT_EQ(info.postExitDuration, 500);
    EXPECT_EQ(info.remainingLookAhead, 0);
    // The whole pre-entry plays first: 100 buffers in, the entry cue lies
    // 250 ms after the start.
    EXPECT_NEAR(info.currentPosition, 100 * 256 / 48 - 250, 6);
    AuSegmentInfo extrapolated;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, extrapolated, true), AU_Success);
    EXPECT_GE(extrapolated.currentPosition, info.currentPosition);
    EXPECT_EQ(extrapolated.activeDuration, info.activeDuration);
}

class MusicChainStingers : public MusicChains, public testing::WithParamInterface<uint32_t> {};

TEST_P(MusicChainStingers, AStingerLandsOnTheNextBeatAndItsDontRepeatTimeBlocksTheTrigger) {
    const uint32_t dontRepeatMs = GetParam();
    bankgen::SegmentBankOptions options;
    options.stinger = true;
    options.stingerDontRepeatMs = dontRepeatMs;
    StartSegments(options);
    ASSERT_TRUE(StartCapture());
    PostSegment("Play_Segment", 0);
    Render(10);
    EXPECT_EQ(AU::SoundEngine::PostTrigger(bankgen::kSegmentTrigger, object), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(110);  // past the first sting's tone
    EXPECT_EQ(AU::SoundEngine::PostTrigger(bankgen::kSegmentTrigger, object), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(200);
    const fv_captured_tone::Tone tone = StopCapture();
    // The segment's own tone lasts 12000 samples: after it only stings sound.
    std::vector<int64_t> stings;
    for (int64_t from = 12000; from >= 0;) {
        const int64_t at = FirstSound(tone.left, static_cast<size_t>(from));
        if (at < 0) break;
        stings.push_back(at);
        from = at + 12000;  // the sting's tone is as long
    }
    // Within the don't-repeat time the second trigger plays nothing.
    const std::vector<int64_t> expected = dontRepeatMs == 0
                                              ? std::vector<int64_t>{kChainBeat, 2 * kChainBeat}
                                              : std::vector<int64_t>{kChainBeat};
    EXPECT_EQ(stings, expected);
}

INSTANTIATE_TEST_SUITE_P(DontRepeat, MusicChainStingers, testing::Values(0u, 2000u));

class MusicChainMovingStingers : public MusicChains,
                                 public testing::WithParamInterface<uint32_t> {};

TEST_P(MusicChainMovingStingers, AStingerWithoutSyncPointMovesToTheNextSegmentOnlyWithLookAhead) {
    const uint32_t lookAhead = GetParam();
    bankgen::SegmentBankOptions options;
    options.activeBars = 1;
    options.stinger = true;
    options.stingerSyncType = AuMusicSync_NextUserCue;  // the segment has none
    options.stingerLookAhead = lookAhead;
    StartSegments(options);
    PostSegment("Play_Segment", 0);
    Render(1);
    ASSERT_NE(PlanNextSegment(), nullptr);
    ASSERT_TRUE(StartCapture());
    ASSERT_EQ(AU::SoundEngine::PostTrigger(bankgen::kSegmentTrigger, object), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(500);
    const fv_captured_tone::Tone tone = StopCapture();
    // "Next" sounds from its anchor for 12000 samples; its user cue lies
    // 600 ms after it.
    const int64_t capturedFrom = 1 * kChainFrame;
    const int64_t cue = kChainBar + 28800 - capturedFrom;
    const int64_t heard = FirstSound(tone.left, static_cast<size_t>(cue - 1000));
    if (lookAhead == 1) {
        EXPECT_EQ(heard, cue);
    } else {
        EXPECT_EQ(heard, -1) << "dropped without look-ahead";
    }
}

INSTANTIATE_TEST_SUITE_P(SegmentLookAhead, MusicChainMovingStingers, testing::Values(0u, 1u));

TEST_F(MusicChains, ReschedulingMovesAStingerThatMayMoveToTheNextSegment) {
    bankgen::SegmentBankOptions options;
    options.activeBars = 1;
    options.stinger = true;
    options.stingerLookAhead = 1;
    StartSegments(options);
    PostSegment("Play_Segment", 0);
    Render(1);
    CAuChainItem* next = PlanNextSegment();
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(AU::SoundEngine::PostTrigger(bankgen::kSegmentTrigger, object), AU_Success);
    AU::SoundEngine::RenderAudio();
    Render(1);
    CAuChainCtx* ctx = TopLevel();
    ASSERT_NE(ctx, nullptr);
    tov::ScopedLock guard(AuGlobalLock());
    CAuChainItem* current = ctx->GetChain()->FirstSegmentItem();
    ASSERT_EQ(current->CommandCount(), 1u) << "the stinger waits for the next beat";
    // A transition takes over after the current position: the stinger moves
    // on to the next segment's first beat, its anchor.
    ctx->MusicInstance()->RescheduleCommands(current, next, 0);
    EXPECT_EQ(current->CommandCount(), 0u);
    ASSERT_EQ(next->CommandCount(), 1u);
    EXPECT_EQ(next->Command(0).time, 0);
    EXPECT_EQ(ctx->MusicInstance()->StingerRecordCount(), 1u);
    EXPECT_EQ(ctx->MusicInstance()->FirstStingerRecord()->flags & AuStingerRecord::kMayMove, 0)
        << "a moved stinger moves no further";
}

struct ChainStateCase {
    const char* name;
    int32_t syncType;        // -1: the segment does not list the group
    uint32_t buffersBefore;  // when the change is set
    uint32_t appliedAfter;   // the buffer after which it holds
};

class MusicChainStates : public MusicChains, public testing::WithParamInterface<ChainStateCase> {};

TEST_P(MusicChainStates, AStateChangeWaitsForTheSegmentsSyncPointUnlessItIsWithinABuffer) {
    const ChainStateCase& row = GetParam();
    const AuUniqueID group = StartStateSegments(row.syncType);
    PostSegment("Play_Segment", 0);
    Render(row.buffersBefore);
    ASSERT_EQ(PostState(group, 42), AU_Success);
    uint32_t appliedAfter = 0;
    for (uint32_t buffer = row.buffersBefore + 1; buffer <= 400 && appliedAfter == 0; ++buffer) {
        Render(1);
        if (g_pStateMgr->GetState(group) == 42) appliedAfter = buffer;
    }
    // Posted at the sync point, it takes hold with the next buffer's commands.
    EXPECT_GE(appliedAfter, row.appliedAfter);
    EXPECT_LE(appliedAfter, row.appliedAfter + 1);
}

INSTANTIATE_TEST_SUITE_P(SyncPoints, MusicChainStates,
                         testing::Values(
                             // The beat at 24000 is 192 samples from buffer 93: at once.
                             ChainStateCase{"BeatWithinABuffer", AuMusicSync_NextBeat, 93, 94},
                             // From buffer 90 it is 960 samples away: the change waits for it.
                             ChainStateCase{"BeatLater", AuMusicSync_NextBeat, 90, 94},
                             ChainStateCase{"Bar", AuMusicSync_NextBar, 10, 375},
                             ChainStateCase{"Immediate", AuMusicSync_Immediate, 10, 11},
                             ChainStateCase{"GroupNotListed", -1, 10, 11}),
                         [](const testing::TestParamInfo<ChainStateCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MusicChains, OfTwoHeldChangesOfAGroupTheNewerIsTheOneThatHolds) {
    const AuUniqueID group = StartStateSegments(AuMusicSync_NextBar);
    PostSegment("Play_Segment", 0);
    Render(10);
    ASSERT_EQ(PostState(group, 41), AU_Success);
    Render(100);
    ASSERT_EQ(PostState(group, 42), AU_Success);
    Render(100);
    EXPECT_EQ(g_pStateMgr->GetState(group), 0u) << "both wait for the bar";
    EXPECT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 2u);
    Render(180);
    EXPECT_EQ(g_pStateMgr->GetState(group), 42u);
    EXPECT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 0u);
}

// "Next" plays without the group: a change has nothing to wait for there.
TEST_F(MusicChains, AChangeIsAppliedAtOnceWhenOtherPlayingMusicDoesNotUseTheGroup) {
    const AuUniqueID group = StartStateSegments(AuMusicSync_NextBar);
    PostSegment("Play_Next", 0);
    // The newest music comes first in the renderer's list: the one that
    // would hold the change is asked first.
    PostSegment("Play_Segment", 0);
    Render(10);
    ASSERT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 2u);
    ASSERT_EQ(PostState(group, 42), AU_Success);
    Render(1);
    EXPECT_EQ(g_pStateMgr->GetState(group), 42u);
    EXPECT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 0u);
}

TEST_F(MusicChains, AChangeAppliedAtOnceOverridesTheHeldChangesOfItsGroup) {
    const AuUniqueID group = StartStateSegments(AuMusicSync_NextBar);
    PostSegment("Play_Segment", 0);
    Render(10);
    ASSERT_EQ(PostState(group, 41), AU_Success);
    Render(1);
    ASSERT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 1u) << "41 waits for the bar";
    // Music without the group lets the next change through at once.
    PostSegment("Play_Next", 0);
    Render(1);
    ASSERT_EQ(PostState(group, 42), AU_Success);
    Render(1);
    ASSERT_EQ(g_pStateMgr->GetState(group), 42u);
    // The bar passes: the older change's command fires and posts nothing.
    Render(400);
    EXPECT_EQ(g_pStateMgr->GetState(group), 42u);
    EXPECT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 0u);
}

TEST_F(MusicChains, AHeldChangeWhoseMusicStopsIsAppliedAtOnce) {
    const AuUniqueID group = StartStateSegments(AuMusicSync_NextBar);
    PostSegment("Play_Segment", 0);
    Render(10);
    ASSERT_EQ(PostState(group, 42), AU_Success);
    Render(10);
    EXPECT_EQ(g_pStateMgr->GetState(group), 0u);
    // The segment's item lets its command go; no music is left to wait for.
    PostSegment("Stop_Segment", 0);
    Render(3);
    EXPECT_EQ(g_pStateMgr->GetState(group), 42u);
    EXPECT_EQ(CAuMusicRenderer::Get()->PendingStateChangeCount(), 0u);
}

TEST_F(MusicChains, SeekingStartsTheSegmentAgainFromTheNewPosition) {
    StartSegments(bankgen::SegmentBankOptions{});
    const AuPlayingID id = PostSegment("Play_Segment", AU_EnableGetMusicPlayPosition);
    Render(20);
    CAuChainCtx* ctx = TopLevel();
    ASSERT_NE(ctx, nullptr);
    {
        tov::ScopedLock guard(AuGlobalLock());
        float fraction = 0.6f;
        EXPECT_EQ(ctx->SeekByPercent(fraction, true), AU_Success);
        // The nearest marker (the exit cue left out) is the entry cue.
        EXPECT_EQ(fraction, 0.0f);
        int32_t milliseconds = 1500;
        EXPECT_EQ(ctx->SeekByTime(milliseconds, false), AU_Success);
        EXPECT_EQ(milliseconds, 1500);
    }
    Render(2);
    AuSegmentInfo info;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, info, false), AU_Success);
    EXPECT_NEAR(info.currentPosition, 1500 + 256 / 48, 6);
    {
        // Past the end nothing is left to play: the music ends.
        tov::ScopedLock guard(AuGlobalLock());
        int32_t pastTheEnd = 10000;
        EXPECT_EQ(ctx->SeekByTime(pastTheEnd, false), AU_Fail);
    }
    Render(4);
    EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 0u);
}

}  // namespace

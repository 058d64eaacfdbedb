// Playlist contexts heard through the engine's capture: a playlist of two
// one-bar segments plays them in turn on the bar lines, planned a few
// segments ahead, and the music ends after the last; jumps for switch rules
// start the plan over from an item.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CapturedTone.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicChain.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/PlaylistContext.h"
#include "audio/engine/music/SegmentContext.h"
#include "tools/bankgen/PlaylistBank.h"

namespace {

constexpr int64_t kPlaylistBar = 96000;  // 120 beats per minute in 4/4 at 48 kHz
constexpr size_t kPlaylistTone = 12000;  // each segment's tone

class PlaylistPlays : public fv_captured_tone::CapturedEngineTest {
protected:
    void StartPlaylists(const bankgen::PlaylistBankOptions& options) {
        StartWithBank(bankgen::MakePlaylistBank(options), 7);
        AuMusicSettings music;
        ASSERT_EQ(AU::MusicEngine::Init(&music), AU_Success);
    }
    // Stops the music and both engines, so that a test may start again.
    void StopPlaylists() {
        (void)EndMusic();
        AU::SoundEngine::Term();
        std::free(bank);
        bank = nullptr;
    }
    void TearDown() override {
        StopPlaylists();
        CapturedEngineTest::TearDown();
    }
    CAuPlaylistCtx* TopLevel() const {
        CAuMusicRenderer* renderer = CAuMusicRenderer::Get();
        return renderer != nullptr ? static_cast<CAuPlaylistCtx*>(renderer->FirstTopLevel())
                                   : nullptr;
    }
    // Where each tone of the capture starts (its first sample is silent:
    // the tones start at phase 0).
    static std::vector<int64_t> ToneStarts(const std::vector<float>& left) {
        std::vector<int64_t> starts;
        for (size_t i = 0; i < left.size(); ++i) {
            if (left[i] == 0.0f) continue;
            starts.push_back(static_cast<int64_t>(i) - 1);
            i += kPlaylistTone;
        }
        return starts;
    }
    // The capture holds one tone a bar, of each of `hertz` in turn.
    static void ExpectOneToneABar(const std::vector<float>& left,
                                  const std::vector<double>& hertz) {
        const std::vector<int64_t> starts = ToneStarts(left);
        ASSERT_EQ(starts.size(), hertz.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(starts[i] - starts[0], static_cast<int64_t>(i) * kPlaylistBar);
            EXPECT_NEAR(fv_captured_tone::MeasureHertz(left, static_cast<size_t>(starts[i]) + 1,
                                                       kPlaylistTone - 2, 48000.0),
                        hertz[i], 1.0);
        }
    }
};

// The rule's sync type: the exit cue, or the next bar (a bar line on the
// segment's own start is no place to leave it: it moves on at the exit cue).
class PlaylistBarLines : public PlaylistPlays, public testing::WithParamInterface<uint32_t> {};

TEST_P(PlaylistBarLines, TwoOneBarSegmentsPlayInTurnOnTheBarLinesAndThenTheMusicEnds) {
    {
        StartPlaylists(bankgen::PlaylistBankOptions{"Playlists", 2, GetParam()});
        ASSERT_TRUE(StartCapture());
        Post("Play_Playlist");
        Render(4 * 375 + 200);  // four bars and a little more
        const fv_captured_tone::Tone tone = StopCapture();
        ASSERT_NO_FATAL_FAILURE(
            ExpectOneToneABar(tone.left, {bankgen::kPlaylistLowHz, bankgen::kPlaylistHighHz,
                                          bankgen::kPlaylistLowHz, bankgen::kPlaylistHighHz}));
        EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 0u) << "the music ended";
    }
}

INSTANTIATE_TEST_SUITE_P(SyncTypes, PlaylistBarLines, testing::Values(7u, 2u));

TEST_F(PlaylistPlays, TransitionSegmentsPlayBetweenAndAMissingSegmentEndsTheMusic) {
    struct Row {
        const char* name;
        bankgen::PlaylistBankOptions options;
        std::vector<double> hertz;
    };
    // Made field by field: braced in the rows, GCC 12 took the options'
    // names for uninitialised in optimised builds (-Wmaybe-uninitialized),
    // a false alarm.
    auto options = [](const char* name, bool bridge, uint32_t missingSegmentId) {
        bankgen::PlaylistBankOptions made;
        made.name = name;
        made.loopCount = 1;
        made.syncType = 7;
        made.bridge = bridge;
        made.missingSegmentId = missingSegmentId;
        return made;
    };
    const Row rows[] = {
        {"a transition segment from Low to High",
         options("Bridged", true, 0),
         {bankgen::kPlaylistLowHz, bankgen::kPlaylistBridgeHz, bankgen::kPlaylistHighHz}},
        {"a segment the bank lacks",
         options("Missing", false, 0xBAD5E6),
         {bankgen::kPlaylistLowHz}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartPlaylists(row.options);
        ASSERT_TRUE(StartCapture());
        Post("Play_Playlist");
        Render(4 * 375);
        const fv_captured_tone::Tone tone = StopCapture();
        ASSERT_NO_FATAL_FAILURE(ExpectOneToneABar(tone.left, row.hertz));
        EXPECT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 0u) << "the music ended";
        StopPlaylists();
    }
}

TEST_F(PlaylistPlays, ASwitchRuleIntoThePlaylistStartsItFromTheRulesItem) {
    struct Row {
        const char* name;
        uint32_t jumpTo;
        std::vector<double> hertz;
    };
    const Row rows[] = {
        {"from its start",
         0,
         {bankgen::kPlaylistBridgeHz, bankgen::kPlaylistLowHz, bankgen::kPlaylistHighHz}},
        {"from High's item", 3, {bankgen::kPlaylistBridgeHz, bankgen::kPlaylistHighHz}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bankgen::PlaylistBankOptions options{"Moods", 1, 7};
        options.mood = true;
        options.moodJumpTo = row.jumpTo;
        StartPlaylists(options);
        ASSERT_TRUE(StartCapture());
        Post("Play_Mood");
        Render(10);
        EXPECT_EQ(AU::SoundEngine::SetSwitch(bankgen::kPlaylistMoodGroup, "Tense", object),
                  AU_Success);
        AU::SoundEngine::RenderAudio();
        Render(4 * 375);
        const fv_captured_tone::Tone tone = StopCapture();
        ASSERT_NO_FATAL_FAILURE(ExpectOneToneABar(tone.left, row.hertz));
        StopPlaylists();
    }
}

TEST_F(PlaylistPlays, TheChainIsPlannedTwoSegmentsAheadAndAJumpStartsItOver) {
    StartPlaylists(bankgen::PlaylistBankOptions{"Playlists", 0, 7});
    Post("Play_Playlist");
    Render(2);
    CAuPlaylistCtx* ctx = TopLevel();
    ASSERT_NE(ctx, nullptr);
    {
        // Held here: a jump that finds nothing leaves the context with no
        // segment below it.
        tov::ScopedLock guard(AuGlobalLock());
        ctx->AddRef();
    }
    auto planned = [&] {
        std::vector<AuUniqueID> segments;
        for (CAuChainNode* node = ctx->GetChain()->Head(); node != nullptr; node = node->Next()) {
            if (!node->IsActive()) continue;
            const CAuSegmentCtx* segment = static_cast<CAuChainItem*>(node)->SegmentCtx();
            segments.push_back(segment != nullptr ? segment->Segment().ID() : 0);
        }
        return segments;
    };
    const AuUniqueID low = bankgen::BankIdFromName("Low");
    const AuUniqueID high = bankgen::BankIdFromName("High");
    {
        tov::ScopedLock guard(AuGlobalLock());
        // The current segment and the next (the start marker has gone).
        EXPECT_EQ(planned(), (std::vector<AuUniqueID>{low, high}));
        EXPECT_FALSE(ctx->Iterator().IsPlanning()) << "a play commits its plan";
        // Asked for more, the chain plans Low on High's exit cue, held as
        // High is.
        auto* next = static_cast<CAuChainItem*>(ctx->GetChain()->Tail());
        next->SetHoldCount(2);
        int32_t delay = 0;
        CAuChainItem* generated = ctx->GetChain()->GenerateNext(delay);
        ASSERT_NE(generated, nullptr);
        EXPECT_EQ(delay, kPlaylistBar) << "from High's anchor, which has not come";
        EXPECT_EQ(generated->HoldCount(), 2u);
        EXPECT_EQ(next->StopTime(), kPlaylistBar) << "High stops where Low starts";
        next->SetHoldCount(0);
        generated->SetHoldCount(0);
    }
    Render(375);
    {
        tov::ScopedLock guard(AuGlobalLock());
        // The second bar: the first segment has gone, the one asked for
        // above is still the next.
        EXPECT_EQ(planned(), (std::vector<AuUniqueID>{high, low}));
        // To the second item: High first, then the loop goes on.
        CAuChainItem* first = ctx->JumpTo(3);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(ctx->GetChain()->Current(), first);
        ASSERT_NE(first->SegmentCtx(), nullptr);
        EXPECT_EQ(first->SegmentCtx()->Segment().ID(), high);
        EXPECT_EQ(ctx->JumpTo(0), first) << "item 0 keeps the plan";
        EXPECT_EQ(ctx->JumpTo(99), nullptr);
        EXPECT_EQ(ctx->GetChain()->Count(), 0u);
        ctx->Release();
    }
}

}  // namespace

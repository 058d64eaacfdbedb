// Clip voices through the running engine: they start and stop on the
// samples their clips give, a stop with a fade reaches silence before the
// voices end, a start inside a clip begins at the right place of its source
// (wrapped by the source's length), also for a streamed clip met inside the
// first look-ahead, clips ending together stop in the order they started,
// and the music engine's end returns with music playing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "BankTestSupport.h"
#include "CapturedTone.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/music/ChainContext.h"
#include "audio/engine/music/MusicEngine.h"
#include "audio/engine/music/MusicNode.h"
#include "audio/engine/music/MusicRenderer.h"
#include "audio/engine/music/MusicTrack.h"
#include "audio/engine/music/MusicVoice.h"
#include "audio/engine/music/SegmentContext.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

constexpr uint32_t kClipsRate = 48000;
constexpr uint32_t kClipsMedia = 1;
// No sample of this tone is 0 but its first: a zero marks silence.
constexpr float kClipsToneHz = 997.0f;
constexpr double kClipsSourceMs = 1000.0;
constexpr uint32_t kClipsStreamFile = 0x5EA12;

// One bar (2 s at 120 beats per minute) with three clips cut from one
// second of tone: 50 ms at 0, 100 ms at 500 ms, the whole second at 1 s.
// "Wrapped": one 600 ms clip at 100 ms that starts 900 ms into its source.
// Events: Play_<segment>; for Clips a stop with a 200 ms fade, a pause, a
// plain resume and a master resume.
bankgen::BankDescription MakeClipsBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("Clips");
    bank.media.push_back(
        Media{kClipsMedia,
              WriteWave(MakeSineWave(WaveEncoding::Pcm16, kClipsToneHz,
                                     static_cast<uint32_t>(kClipsSourceMs) * kClipsRate / 1000,
                                     kClipsRate, 1, 0.25f))});
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));

    auto addEvent = [&](const std::string& event, uint32_t typeWord, uint32_t target,
                        uint32_t fadeMs, uint32_t flag) {
        ActionDescription action;
        action.typeWord = typeWord;
        action.target = target;
        action.fadeMs = fadeMs;
        action.flag = flag;
        AddOneActionEvent(bank, event, action);
    };
    auto addTracks = [&](const std::string& name, const std::vector<TrackDescription>& tracks) {
        SegmentDescription segment;
        for (const TrackDescription& track : tracks) {
            bank.items.push_back(MusicTrackItem(track));
            segment.node.children.push_back(track.id);
        }
        segment.node.id = BankIdFromName(name);
        segment.node.nodeBlock = PlainNodeBlock(master.id, true);
        segment.node.overrideMeter = true;
        segment.durationMs = 2000.0;
        segment.markers = {{1, 0.0}, {2, 2000.0}};
        bank.items.push_back(MusicSegmentItem(segment));
        addEvent("Play_" + name, 0x4011, segment.node.id, 0, 1);
    };
    auto inMemoryTrack = [&](const std::string& name, std::vector<ClipDescription> clips) {
        TrackDescription track;
        track.id = BankIdFromName(name);
        SourceDescription source;
        (void)InMemorySource(bank, kClipsMedia, source);
        track.sources.push_back(source);
        track.clips = std::move(clips);
        track.nodeBlock = PlainNodeBlock(0, false);
        return track;
    };
    auto addSegment = [&](const std::string& name, std::vector<ClipDescription> clips) {
        addTracks(name, {inMemoryTrack(name + "_Track", std::move(clips))});
    };
    addSegment("Clips", {ClipDescription{0, kClipsMedia, 0.0, 0.0, -950.0, kClipsSourceMs},
                         ClipDescription{0, kClipsMedia, 500.0, 0.0, -900.0, kClipsSourceMs},
                         ClipDescription{0, kClipsMedia, 1000.0, 0.0, 0.0, kClipsSourceMs}});
    const uint32_t clipsId = BankIdFromName("Clips");
    addEvent("Stop_Clips_Slowly", 0x1011, clipsId, 200, 0);
    addEvent("Pause_Clips", 0x2011, clipsId, 0, 1);
    addEvent("Resume_Clips", 0x3011, clipsId, 0, 0);
    addEvent("Resume_Clips_Master", 0x3011, clipsId, 0, 1);
    addSegment("Wrapped", {ClipDescription{0, kClipsMedia, -800.0, 900.0, 500.0, kClipsSourceMs}});
    // "SameEnd": the second track's clip starts first (at 0), the first
    // track's at 400 ms; both end at 1 s.
    addTracks("SameEnd",
              {inMemoryTrack("SameEnd_Late",
                             {ClipDescription{0, kClipsMedia, 400.0, 0.0, -400.0, kClipsSourceMs}}),
               inMemoryTrack("SameEnd_Early",
                             {ClipDescription{0, kClipsMedia, 0.0, 0.0, 0.0, kClipsSourceMs}})});
    // "Streamed": a 500 ms clip at 250 ms that starts 980 ms into a second
    // streamed with 100 ms of look-ahead (from a file no one wrote: only
    // where its voice starts counts).
    TrackDescription streamed;
    streamed.id = BankIdFromName("Streamed_Track");
    streamed.sources.push_back(StreamedSource(kClipsStreamFile, kCodecPcm));
    streamed.clips = {ClipDescription{0, kClipsStreamFile, -730.0, 980.0, 480.0, kClipsSourceMs}};
    streamed.nodeBlock = PlainNodeBlock(0, false);
    streamed.lookAheadMs = 100;
    addTracks("Streamed", {streamed});
    return bank;
}

constexpr int64_t SamplesAt(double ms) {
    return static_cast<int64_t>(ms * kClipsRate / 1000.0);
}

class MusicVoices : public fv_captured_tone::CapturedEngineTest {
protected:
    void SetUp() override {
        CapturedEngineTest::SetUp();
        StartWithBank(MakeClipsBank(), 7);
    }
    void TearDown() override {
        // The contexts go on this thread's passes, before the music engine ends.
        (void)EndMusic();
        CapturedEngineTest::TearDown();
    }
    static CAuMusicRenderer& Renderer() { return *CAuMusicRenderer::Get(); }
    // The first sample that sounds at or after `from`; the tone's own first
    // sample is 0, so a clip starts one before. -1 for none.
    static int64_t FirstSound(const std::vector<float>& left, int64_t from) {
        for (size_t i = static_cast<size_t>(from); i < left.size(); ++i) {
            if (left[i] != 0.0f) return static_cast<int64_t>(i) - 1;
        }
        return -1;
    }
    // The segment context of the playing music that started last, or null.
    static CAuSegmentCtx* NewestSegment() {
        CAuMusicCtx* top = Renderer().FirstTopLevel();
        if (top == nullptr) return nullptr;
        for (CAuChildCtx* child = top->FirstChild(); child != nullptr;
             child = child->NextSibling()) {
            if (auto* segment = dynamic_cast<CAuSegmentCtx*>(child)) return segment;
        }
        return nullptr;
    }
    static const CAuMusicPBI* FirstVoiceOf(const CAuSegmentCtx& segment) {
        for (CAuChildCtx* each = segment.FirstChild(); each != nullptr;
             each = each->NextSibling()) {
            if (auto* voice = dynamic_cast<const CAuMusicPBI*>(each)) return voice;
        }
        return nullptr;
    }
    static int64_t LastSoundBefore(const std::vector<float>& left, int64_t to) {
        for (int64_t i = std::min<int64_t>(to, static_cast<int64_t>(left.size())) - 1; i >= 0;
             --i) {
            if (left[static_cast<size_t>(i)] != 0.0f) return i;
        }
        return -1;
    }
};

TEST_F(MusicVoices, ClipsStartAndEndOnTheirSamples) {
    ASSERT_TRUE(StartCapture());
    Post("Play_Clips");
    Render(160);  // 0.85 s: the first two clips
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t start = FirstSound(tone.left, 0);
    ASSERT_GE(start, 0) << "the first clip never sounded";
    // The first clip is cut to 50 ms though its source lasts a second.
    const int64_t firstEnd = start + SamplesAt(50.0);
    EXPECT_GE(LastSoundBefore(tone.left, firstEnd), firstEnd - 24);
    EXPECT_EQ(FirstSound(tone.left, firstEnd), start + SamplesAt(500.0));
    const int64_t secondEnd = start + SamplesAt(600.0);
    EXPECT_GE(LastSoundBefore(tone.left, secondEnd), secondEnd - 24);
    EXPECT_EQ(FirstSound(tone.left, secondEnd + 1), -1);
}

TEST_F(MusicVoices, AStopWithAFadeReachesSilenceAndThenEndsTheMusic) {
    ASSERT_TRUE(StartCapture());
    Post("Play_Clips");
    Render(200);  // 1.07 s: inside the third clip
    const int64_t stopAt = 200 * 256;
    Post("Stop_Clips_Slowly");
    Render(60);  // 320 ms
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t fade = SamplesAt(200.0);
    const double before = fv_captured_tone::RmsDb(tone.left, stopAt - 4800, 4800);
    const double halfway = fv_captured_tone::RmsDb(tone.left, stopAt + fade / 2 - 1200, 2400);
    EXPECT_LT(halfway, before - 3.0);
    EXPECT_GT(halfway, before - 40.0);
    // Silent once the fade is over (a buffer of slack for its last step),
    // and the music is gone.
    EXPECT_EQ(FirstSound(tone.left, stopAt + fade + 256), -1);
    EXPECT_EQ(Renderer().TopLevelCount(), 0u);
}

TEST_F(MusicVoices, PauseTwiceResumeOnceStaysSilentUntilAMasterResume) {
    Post("Play_Clips");
    Render(196);  // inside the third clip
    struct Step {
        const char* name;
        std::vector<const char*> events;
        bool heard;
    };
    const Step steps[] = {
        {"two pauses", {"Pause_Clips", "Pause_Clips"}, false},
        {"one plain resume", {"Resume_Clips"}, false},
        {"a master resume", {"Resume_Clips_Master"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (const char* event : step.events) Post(event);
        Render(2);  // the voices take the change at the next buffer
        ASSERT_TRUE(StartCapture());
        Render(4);
        const fv_captured_tone::Tone tone = StopCapture();
        EXPECT_EQ(tone.heard, step.heard);
    }
}

TEST_F(MusicVoices, AnExtrapolatedPositionGrowsWithTheTimeSinceItWasStored) {
    const AuPlayingID id =
        AU::SoundEngine::PostEvent("Play_Clips", object, AU_EnableGetMusicPlayPosition);
    ASSERT_NE(id, 0u);
    AU::SoundEngine::RenderAudio();
    Render(10);
    AuSegmentInfo stored;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, stored, false), AU_Success);
    EXPECT_EQ(stored.activeDuration, 2000);
    // No buffer is rendered meanwhile: only the clock moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    AuSegmentInfo again;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, again, false), AU_Success);
    EXPECT_EQ(again.currentPosition, stored.currentPosition);
    AuSegmentInfo extrapolated;
    ASSERT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, extrapolated, true), AU_Success);
    EXPECT_GE(extrapolated.currentPosition, stored.currentPosition + 40);
    EXPECT_EQ(extrapolated.activeDuration, stored.activeDuration);
}

TEST_F(MusicVoices, AStartInsideAClipBeginsItsSourceThereWrappedByItsLength) {
    // The clip starts 900 ms into its one-second source, 100 ms into the
    // segment; a seek to 300 ms is 200 ms into the clip: 100 ms into the
    // source once wrapped.
    Post("Play_Wrapped");
    Render(2);
    CAuMusicCtx* top = Renderer().FirstTopLevel();
    ASSERT_NE(top, nullptr);
    {
        tov::ScopedLock guard(AuGlobalLock());
        int32_t milliseconds = 300;
        ASSERT_EQ(top->SeekByTime(milliseconds, false), AU_Success);
    }
    Render(1);
    tov::ScopedLock guard(AuGlobalLock());
    // Children come first in the list when newest: the segment the seek made.
    const CAuMusicPBI* voice = nullptr;
    for (CAuChildCtx* child = top->FirstChild(); child != nullptr && voice == nullptr;
         child = child->NextSibling()) {
        auto* segment = dynamic_cast<CAuSegmentCtx*>(child);
        if (segment == nullptr) continue;
        for (CAuChildCtx* each = segment->FirstChild(); each != nullptr;
             each = each->NextSibling()) {
            if (auto* found = dynamic_cast<CAuMusicPBI*>(each); found != nullptr) voice = found;
        }
    }
    ASSERT_NE(voice, nullptr) << "no clip voice after the seek";
    EXPECT_EQ(voice->Clip().sourceOffset, SamplesAt(900.0));
    EXPECT_EQ(voice->SourcePosition(), SamplesAt(100.0));
}

TEST_F(MusicVoices, ClipsEndingOnTheSameSampleStopInTheOrderTheyStarted) {
    ASSERT_TRUE(StartCapture());
    Post("Play_SameEnd");
    Render(120);  // 640 ms: both clips play
    {
        tov::ScopedLock guard(AuGlobalLock());
        const CAuSegmentCtx* segment = NewestSegment();
        ASSERT_NE(segment, nullptr);
        ASSERT_EQ(segment->StopListLength(), 2u);
        // The second track's clip started first, so it stops first.
        EXPECT_EQ(segment->StopListVoice(0)->Clip().startPosition, 0);
        EXPECT_EQ(segment->StopListVoice(1)->Clip().startPosition, SamplesAt(400.0));
    }
    Render(80);  // past 1 s
    const fv_captured_tone::Tone tone = StopCapture();
    const int64_t start = FirstSound(tone.left, 0);
    ASSERT_GE(start, 0);
    const int64_t end = start + SamplesAt(1000.0);
    EXPECT_GE(LastSoundBefore(tone.left, end), end - 24);
    EXPECT_EQ(FirstSound(tone.left, end + 1), -1) << "both voices end on the clips' last sample";
    tov::ScopedLock guard(AuGlobalLock());
    ASSERT_NE(NewestSegment(), nullptr);
    EXPECT_EQ(NewestSegment()->StopListLength(), 0u);
}

TEST_F(MusicVoices, AStreamedClipInsideTheFirstLookAheadStartsFromItsWrappedSourceOffset) {
    // A seek to 300 ms positions the segment 100 ms early for the streamed
    // clip's look-ahead; the clip starts at 250 ms, inside that window: it is
    // heard 50 ms in, from 980 + 50 ms into its one-second source, wrapped
    // to 30 ms, once the look-ahead is over.
    Post("Play_Streamed");
    Render(2);
    tov::ScopedLock guard(AuGlobalLock());
    CAuMusicCtx* top = Renderer().FirstTopLevel();
    ASSERT_NE(top, nullptr);
    int32_t milliseconds = 300;
    ASSERT_EQ(top->SeekByTime(milliseconds, false), AU_Success);
    // Only the music's step: the stream of a file no one wrote would end
    // the voice in the lower engine's pass.
    Renderer().FrameStep();
    const CAuSegmentCtx* segment = NewestSegment();
    ASSERT_NE(segment, nullptr);
    const CAuMusicPBI* voice = FirstVoiceOf(*segment);
    ASSERT_NE(voice, nullptr) << "no clip voice after the seek";
    EXPECT_EQ(voice->Clip().sourceOffset, SamplesAt(980.0));
    EXPECT_EQ(voice->SourcePosition(), SamplesAt(30.0));
    EXPECT_GE(voice->StartDelay(), SamplesAt(100.0));
    EXPECT_LT(voice->StartDelay(), SamplesAt(100.0) + 256);
}

}  // namespace

namespace {

// The music engine's end with the engine's own audio thread rendering in
// real time (or stopped): it returns, and every context is gone.
class MusicEngineEnd : public EngineTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Start(), AU_Success);
        ASSERT_EQ(banks.Load(MakeClipsBank()), AU_Success);
        ASSERT_EQ(AU::SoundEngine::RegisterGameObj(7, "music"), AU_Success);
    }
    fv_bank_test::InPlaceBanks banks;
};

TEST_P(MusicEngineEnd, ReturnsOnceEveryContextIsReleased) {
    const bool audioThreadRuns = GetParam();
    const AuPlayingID id = AU::SoundEngine::PostEvent("Play_Clips", 7);
    ASSERT_NE(id, 0u);
    AU::SoundEngine::RenderAudio();
    // The audio thread renders in real time: the music starts within a few
    // buffers.
    for (int i = 0; i < 400 && CAuMusicRenderer::Get()->TopLevelCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(CAuMusicRenderer::Get()->TopLevelCount(), 1u);
    if (!audioThreadRuns) g_pAudioMgr->Stop();

    AU::MusicEngine::Term();
    EXPECT_EQ(CAuMusicRenderer::Get(), nullptr);
    // With the audio thread running the voices went before their contexts
    // and the last release ended the event; a stopped thread leaves the
    // voices to the sound engine's end.
    if (audioThreadRuns) {
        // The voice's own end follows its context's within the same pass.
        tov::ScopedLock guard(AuGlobalLock());
        EXPECT_FALSE(g_pPlayingMgr->IsPlayingIDActive(id));
    }
    AuSegmentInfo info;
    EXPECT_EQ(AU::MusicEngine::GetPlayingSegmentInfo(id, info, false), AU_Fail);
}

INSTANTIATE_TEST_SUITE_P(AudioThread, MusicEngineEnd, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Running") : std::string("Stopped");
                         });

}  // namespace

// Playing ids, their callbacks and cancellation, and the play-position table.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/tests/EngineFixture.h"
#include "audio/engine/tests/PoolFixture.h"

namespace {

// One entry per callback. The values are copied out during the call, so a test can check them
// after the notifying method has returned.
struct CallRecord {
    AuCallbackType type;
    void* cookie;
    AuPlayingID playingId;
    AuUniqueID eventId;
};
// Callbacks are plain functions with no test object to write to, hence a global. It has no lock:
// the tests that use it notify from their own thread, and SetUp empties it before each one.
std::vector<CallRecord> g_calls;

void RecordingCallback(AuCallbackType type, AuCallbackInfo* info) {
    AuUniqueID eventId = 0;
    // The static_cast is unchecked, so it is made only for types whose info is read as an event
    // info. The end of a dynamic sequence item, and types with a bit of 0x7F00 set, are recorded
    // with event id 0.
    if (type != AU_EndOfDynamicSequenceItem && (type & 0x7F00) == 0) {
        eventId = static_cast<AuEventCallbackInfo*>(info)->eventID;
    }
    g_calls.push_back({type, info->cookie, info->playingID, eventId});
}

AuPostingData Posting(AuPlayingID playingId, AuExternalSourceArray* sources = nullptr) {
    AuPostingData posting;
    posting.gameObject = 7;
    posting.playingId = playingId;
    posting.externalSources = sources;
    return posting;
}

// Counted in ticks, not milliseconds. Tests that move time set it to 1000 plus the elapsed
// milliseconds times the ticks per millisecond.
int64_t g_counter = 0;
int64_t ManualCounter() {
    return g_counter;
}

// Gives each test an empty call list and a clock that stands still until the test moves g_counter,
// so extrapolated positions come out as exact numbers.
class PlayingMgrTest : public DefaultPoolTest {
protected:
    void SetUp() override {
        DefaultPoolTest::SetUp();
        g_calls.clear();
        CAuPlayPositionMgr::SetCounterSource(ManualCounter);
        g_counter = 1000;
    }
    void TearDown() override {
        // The counter source is set on the class, not on one table, so it would outlast the test
        // if it were not put back here.
        CAuPlayPositionMgr::SetCounterSource(nullptr);
        DefaultPoolTest::TearDown();
    }
};

// A new playing id starts with one pending posting and no active instance. It ends, with its
// callback, when both counts are zero, whichever falls last: the pending count for id 6, the
// active count for id 5.
TEST_F(PlayingMgrTest, EndOfEventComesOnceWhenPostingAndInstancesAreDone) {
    int cookie = 0;
    CAuPlayingMgr playing(nullptr);
    ASSERT_EQ(playing.AddPlayingID(Posting(5), RecordingCallback, &cookie, AU_EndOfEvent, 99),
              AU_Success);
    ASSERT_EQ(playing.AddPlayingID(Posting(6), RecordingCallback, &cookie, AU_EndOfEvent, 98),
              AU_Success);

    // Nothing started: the processed posting ends it.
    playing.DecrementPendingCount(6);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].playingId, 6u);
    EXPECT_EQ(g_calls[0].eventId, 98u);
    EXPECT_EQ(g_calls[0].cookie, &cookie);

    // The return value is the set of flags the id was registered with, so the caller learns what
    // it has to report.
    EXPECT_EQ(playing.IncrementActiveCount(5), static_cast<uint32_t>(AU_EndOfEvent));
    playing.DecrementPendingCount(5);
    EXPECT_EQ(g_calls.size(), 1u) << "an instance still plays";
    playing.DecrementActiveCount(5);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].type, AU_EndOfEvent);
    EXPECT_FALSE(playing.IsPlayingIDActive(5));

    // Late decrements for an id that has ended must do nothing: no second callback, and no record
    // brought back.
    playing.DecrementActiveCount(5);
    playing.DecrementPendingCount(5);
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(playing.Count(), 0u);
}

TEST_F(PlayingMgrTest, WithoutCallbackOnlyMarkerAndBookkeepingBitsStay) {
    CAuPlayingMgr playing(nullptr);
    uint32_t flags = AU_EndOfEvent | AU_Marker | AU_Duration | AU_EnableGetSourcePlayPosition;
    // With a null callback nobody can receive the end of event or the duration, so those two bits
    // are dropped on registration. The other two are still returned to whoever starts an instance.
    ASSERT_EQ(playing.AddPlayingID(Posting(3), nullptr, nullptr, flags, 1), AU_Success);
    EXPECT_EQ(playing.IncrementActiveCount(3),
              static_cast<uint32_t>(AU_Marker | AU_EnableGetSourcePlayPosition));
    playing.DecrementActiveCount(3);
    playing.DecrementPendingCount(3);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(playing.IncrementActiveCount(3), 0u) << "unknown once ended";
}

// The registered flags act as a filter. Two markers and one bar get through, which makes three
// calls; the duration, the sequence item and the beat were not asked for, and id 40 was never
// added.
TEST_F(PlayingMgrTest, NotifiersCallOnlyForTheKindsAsked) {
    CAuPlayingMgr playing(nullptr);
    int cookie = 0;
    ASSERT_EQ(playing.AddPlayingID(Posting(4), RecordingCallback, &cookie,
                                   AU_Marker | AU_MusicSyncBar, 77),
              AU_Success);
    AuMarker markers[2] = {{1, 100, "a"}, {2, 200, nullptr}};
    // One callback is made for each marker in the array, so this line alone gives the first two
    // records. The null label of the second is no reason to skip it.
    playing.NotifyMarkers(4, markers, 2);
    playing.NotifyDuration(4, 1.0f, 1.0f, 3);
    playing.NotifyEndOfDynamicSequenceItem(4, nullptr, 3);
    playing.NotifyMusicSync(4, AU_MusicSyncBeat, AuSegmentTiming{});
    playing.NotifyMusicSync(4, AU_MusicSyncBar, AuSegmentTiming{48000, 96000, 0, 0, 48000});
    playing.NotifyMarker(40, markers[0]);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].type, AU_Marker);
    EXPECT_EQ(g_calls[0].eventId, 77u);
    EXPECT_EQ(g_calls[2].type, AU_MusicSyncBar);
}

TEST_F(PlayingMgrTest, MusicSyncDurationsAreSecondsOfTheOutput) {
    // Static because the lambda must convert to a plain function pointer and so cannot capture.
    // The info is copied whole, to be checked after the call.
    static AuMusicSyncCallbackInfo seen;
    CAuPlayingMgr playing(nullptr);
    ASSERT_EQ(playing.AddPlayingID(
                  Posting(4),
                  [](AuCallbackType, AuCallbackInfo* info) {
                      seen = *static_cast<AuMusicSyncCallbackInfo*>(info);
                  },
                  nullptr, AU_MusicSyncGrid, 1),
              AU_Success);
    // The last field is the sample rate that the others are divided by: 24000 / 48000 = 0.5 s a
    // beat, 96000 / 48000 = 2 s a bar, 12000 / 48000 = 0.25 s a grid and 6000 / 48000 = 0.125 s of
    // offset.
    playing.NotifyMusicSync(4, AU_MusicSyncGrid, AuSegmentTiming{24000, 96000, 12000, 6000, 48000});
    EXPECT_EQ(seen.musicSyncType, AU_MusicSyncGrid);
    EXPECT_FLOAT_EQ(seen.beatDuration, 0.5f);
    EXPECT_FLOAT_EQ(seen.barDuration, 2.0f);
    EXPECT_FLOAT_EQ(seen.gridDuration, 0.25f);
    EXPECT_FLOAT_EQ(seen.gridOffset, 0.125f);
}

// Cancelling takes away the callback but not the record: the counts go on as before, and the
// position entry lives until they reach zero.
TEST_F(PlayingMgrTest, CancelledPlayingIdKeepsItsPositionUntilItEnds) {
    CAuPlayPositionMgr positions;
    CAuPlayingMgr playing(&positions);
    int cookie = 0;
    ASSERT_EQ(playing.AddPlayingID(Posting(9), RecordingCallback, &cookie,
                                   AU_EndOfEvent | AU_EnableGetSourcePlayPosition, 1),
              AU_Success);
    ASSERT_EQ(playing.AddPlayingID(Posting(10), RecordingCallback, &cookie, AU_EndOfEvent, 2),
              AU_Success);
    EXPECT_EQ(playing.IncrementActiveCount(9),
              static_cast<uint32_t>(AU_EndOfEvent | AU_EnableGetSourcePlayPosition));
    // 48000 samples at 48 kHz is the 1000 ms read back below. The owner is only an address that
    // identifies who reports.
    ASSERT_EQ(positions.SetPosition(9, AuPositionInfo{48000, 1.0f, 96000, 48000}, &playing),
              AU_Success);

    // Both ids were added with this cookie, so the one call silences both.
    playing.CancelEventCallbackCookie(&cookie);
    int32_t ms = -1;
    EXPECT_EQ(positions.GetPosition(9, ms, false), AU_Success);
    EXPECT_EQ(ms, 1000);

    playing.DecrementPendingCount(9);
    playing.DecrementActiveCount(9);
    playing.DecrementPendingCount(10);
    EXPECT_TRUE(g_calls.empty());
    // The entry went when id 9 ended. A failed read also writes 0, so the 1000 from the earlier
    // read does not linger in ms.
    EXPECT_EQ(positions.GetPosition(9, ms, false), AU_Fail);
    EXPECT_EQ(ms, 0);
}

TEST_F(PlayingMgrTest, RecordHoldsItsExternalSourcesUntilItEnds) {
    // The baseline is taken before anything is allocated, so that the last check can ask for the
    // exact same figure.
    uint32_t before = UsedBytes();
    AuExternalSourceInfo infos[2];
    infos[0].fileName = L"voice.wem";
    infos[1].externalSrcCookie = 3;
    AuExternalSourceArray* sources = AuExternalSourceArray::Create(2, infos);
    ASSERT_NE(sources, nullptr);
    // This compares pointers, not text: a different address means the name does not depend on the
    // caller's string.
    EXPECT_NE((*sources)[0].fileName, infos[0].fileName) << "the block keeps its own name";
    EXPECT_EQ((*sources)[1].externalSrcCookie, 3u);

    CAuPlayingMgr playing(nullptr);
    ASSERT_EQ(playing.AddPlayingID(Posting(2, sources), nullptr, nullptr, 0, 1), AU_Success);
    // Gives up the test's own reference. The record holds another, so the block lives on until the
    // playing id ends.
    sources->Release();
    EXPECT_GT(UsedBytes(), before);
    playing.DecrementPendingCount(2);
    // Ending the id must give back the record and the last reference to the sources; a leak of
    // either would leave the figure above the baseline.
    EXPECT_EQ(UsedBytes(), before);
}

// Once a cancel has returned, the caller may destroy its cookie, so the cancel has to wait for a
// callback already running. One thread is held inside the callback while a second one cancels.
TEST_F(PlayingMgrTest, CancelWaitsForTheCallbackInFlight) {
    static std::atomic<bool> entered{false};
    static std::atomic<bool> release{false};
    static std::atomic<bool> finished{false};
    CAuPlayingMgr playing(nullptr);
    int cookie = 0;
    ASSERT_EQ(playing.AddPlayingID(
                  Posting(1),
                  [](AuCallbackType, AuCallbackInfo*) {
                      entered = true;
                      while (!release) std::this_thread::yield();
                      finished = true;
                  },
                  &cookie, AU_Duration, 1),
              AU_Success);
    // The callback spins until release is set. Waiting for entered afterwards ensures that the
    // cancel starts while the callback is running.
    std::thread notifier([&] { playing.NotifyDuration(1, 1.0f, 1.0f, 1); });
    while (!entered) std::this_thread::yield();
    std::atomic<bool> finishedAtReturn{false};
    std::thread canceller([&] {
        playing.CancelEventCallbackCookie(&cookie);
        // Sampled the moment the cancel returns. Reading finished after the joins would prove
        // nothing, as the callback has ended by then in either case.
        finishedAtReturn = finished.load();
    });
    // Gives the canceller time to get into its call while the callback is still held, so that a
    // cancel that does not wait would return with finished still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    canceller.join();
    notifier.join();
    EXPECT_TRUE(finishedAtReturn);
}

// The first reporter of a playing id owns its entry. A report from another owner fails and changes
// nothing: the answer stays 4800 / 48000 = 100 ms, not the 200 ms of the refused one.
TEST_F(PlayingMgrTest, SecondOwnerOfAPositionIsRefused) {
    CAuPlayPositionMgr positions;
    int first = 0;
    int second = 0;
    ASSERT_EQ(positions.SetPosition(4, AuPositionInfo{4800, 1.0f, 48000, 48000}, &first),
              AU_Success);
    EXPECT_EQ(positions.SetPosition(4, AuPositionInfo{9600, 1.0f, 48000, 48000}, &second),
              AU_Fail);
    int32_t ms = 0;
    ASSERT_EQ(positions.GetPosition(4, ms, false), AU_Success);
    EXPECT_EQ(ms, 100);
    // Ownership goes by playing id, so the owner refused for id 4 can still take id 5.
    EXPECT_EQ(positions.SetPosition(5, AuPositionInfo{0, 1.0f, 48000, 48000}, &second),
              AU_Success);
    EXPECT_EQ(positions.Count(), 2u);
    positions.RemovePosition(4);
    EXPECT_EQ(positions.GetPosition(4, ms, false), AU_Fail);
    EXPECT_EQ(positions.Count(), 1u);
}

TEST_F(PlayingMgrTest, ExtrapolationFollowsTheRateAndStopsAtTheDuration) {
    CAuPlayPositionMgr positions;
    const auto ticksPerMs = static_cast<int64_t>(CAuPlayPositionMgr::TicksPerMillisecond());
    int owner = 0;
    // 1 s into a 2 s source.
    ASSERT_EQ(positions.SetPosition(8, AuPositionInfo{48000, 1.0f, 96000, 48000}, &owner),
              AU_Success);
    struct Row {
        int64_t elapsedMs;
        float rate;
        int32_t expectedMs;
    };
    // The answer is 1000 ms plus elapsed time times rate, capped at the duration: 1000 + 250 * 2 =
    // 1500, while 1000 + 5000 = 6000 is cut to 96000 / 48000 = 2 s.
    const Row rows[] = {{0, 1.0f, 1000}, {250, 1.0f, 1250}, {250, 2.0f, 1500}, {5000, 1.0f, 2000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.elapsedMs);
        // The new rate counts for the whole time since the last report, not just from this call
        // on.
        positions.SetRate(8, row.rate);
        g_counter = 1000 + row.elapsedMs * ticksPerMs;
        int32_t ms = 0;
        ASSERT_EQ(positions.GetPosition(8, ms, true), AU_Success);
        EXPECT_EQ(ms, row.expectedMs);
        // Without extrapolation the clock and the rate play no part: the reported place comes back
        // in every row.
        ASSERT_EQ(positions.GetPosition(8, ms, false), AU_Success);
        EXPECT_EQ(ms, 1000);
    }
    // A rendered buffer moves the table's time stamp; the next report takes
    // it. The same place reported again does not take the clock back from
    // what it answered; a source gone back (a seek) does.
    positions.UpdateTimeStamp();
    ASSERT_EQ(positions.SetPosition(8, AuPositionInfo{48000, 1.0f, 96000, 48000}, &owner),
              AU_Success);
    int32_t ms = 0;
    ASSERT_EQ(positions.GetPosition(8, ms, true), AU_Success);
    // The last row answered 2000, so the repeated report of 1000 ms is held at 2000.
    EXPECT_EQ(ms, 2000);
    ASSERT_EQ(positions.SetPosition(8, AuPositionInfo{24000, 1.0f, 96000, 48000}, &owner),
              AU_Success);
    ASSERT_EQ(positions.GetPosition(8, ms, true), AU_Success);
    // 24000 samples are 500 ms. This is behind the previous report and not merely behind the
    // answer, which is what tells a seek from a late device.
    EXPECT_EQ(ms, 500);
}

TEST_F(PlayingMgrTest, ExtrapolatedPositionNeverStepsBackWithoutTheSourceGoingBack) {
    CAuPlayPositionMgr positions;
    const auto ticksPerMs = static_cast<int64_t>(CAuPlayPositionMgr::TicksPerMillisecond());
    int owner = 0;
    int64_t wallMs = 0;
    // A device that takes 10 ms buffers, read each 5 ms; step: the position
    // the device reports at that time (-1: no report).
    struct Step {
        int64_t atMs;
        int32_t reportedMs;
        int32_t lowestExpected;  // the answer is at least this
        int32_t highestExpected;
    };
    const Step steps[] = {
        {0, 0, 0, 0},
        {10, 10, 10, 10},
        {20, 20, 20, 20},
        // The device is late: no report for 2 s; extrapolation runs on.
        {1020, -1, 1020, 1020},
        {2020, -1, 2020, 2020},
        // It reports again, 30 ms further than before: the answer holds at
        // the last one given (read 5 ms after the 2020 ms report).
        {2030, 30, 2025, 2025},
        {2040, 40, 2025, 2025},
        {3040, 1040, 2025, 2025},
        // The source has caught up with what was answered: it leads again.
        {4060, 2060, 2060, 2060},
        {4070, 2070, 2070, 2070},
    };
    int32_t previous = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        g_counter = 1000 + step.atMs * ticksPerMs;
        wallMs = step.atMs;
        if (step.reportedMs >= 0) {
            // The stamp must be taken before the report, because SetPosition dates the report with
            // the table's stamp and not with the counter itself.
            positions.UpdateTimeStamp();
            // 48 samples make a millisecond at 48 kHz, so a report of 30 ms is 1440 samples. The
            // duration of 480000 is 10 s, beyond every step, so the cap never hides a wrong
            // answer.
            const auto frames = static_cast<uint32_t>(step.reportedMs) * 48u;
            ASSERT_EQ(positions.SetPosition(3, AuPositionInfo{frames, 1.0f, 480000, 48000},
                                            &owner),
                      AU_Success);
        }
        // Each step is read at its own time and again 5 ms later. The second read is checked only
        // for not going back, and it becomes the floor for the next step: 2025 after the step at
        // 2020 ms.
        for (int64_t readMs : {int64_t{0}, int64_t{5}}) {
            g_counter = 1000 + (wallMs + readMs) * ticksPerMs;
            int32_t ms = 0;
            ASSERT_EQ(positions.GetPosition(3, ms, true), AU_Success);
            EXPECT_GE(ms, previous);
            if (readMs == 0) {
                EXPECT_GE(ms, step.lowestExpected);
                EXPECT_LE(ms, step.highestExpected);
            }
            previous = ms;
        }
    }
    // A seek takes the source back: the clock goes back with it at once.
    positions.UpdateTimeStamp();
    ASSERT_EQ(positions.SetPosition(3, AuPositionInfo{48000, 1.0f, 480000, 48000}, &owner),
              AU_Success);
    int32_t ms = 0;
    ASSERT_EQ(positions.GetPosition(3, ms, true), AU_Success);
    // The counter has not moved since the stamp, so nothing is extrapolated and the answer is
    // exactly 48000 / 48 = 1000 ms.
    EXPECT_EQ(ms, 1000);
    // The raw report is what the source said, held or not.
    ASSERT_EQ(positions.GetPosition(3, ms, false), AU_Success);
    EXPECT_EQ(ms, 1000);
}

class PlayingEngineTest : public EngineTest {};

// Atomic because the test's thread and the audio thread share them: the id goes to the audio
// thread, and the flag comes back.
std::atomic<AuPlayingID> g_endOnAudioThread{0};
std::atomic<bool> g_cancelReturned{false};

void EndPostingOnAudioThread(bool lastCall) {
    // The exchange takes the id and leaves 0, so the pending count is decremented once at most,
    // however often this callback runs.
    AuPlayingID playingId = g_endOnAudioThread.exchange(0);
    if (!lastCall && playingId != 0) g_pPlayingMgr->DecrementPendingCount(playingId);
}

// The end of event is raised on the audio thread, and its callback cancels its own cookie. Waiting
// there for callbacks in flight would be waiting for itself, so the cancel must recognise this
// case and return.
TEST_F(PlayingEngineTest, CancelFromInsideACallbackReturnsAtOnce) {
    ASSERT_EQ(Start(), AU_Success);
    static int cookie = 0;
    g_cancelReturned = false;
    ASSERT_EQ(g_pPlayingMgr->AddPlayingID(
                  Posting(12),
                  [](AuCallbackType, AuCallbackInfo* info) {
                      AU::SoundEngine::CancelEventCallbackCookie(info->cookie);
                      // Reached only if the cancel has come back; the loop below watches this
                      // flag.
                      g_cancelReturned = true;
                  },
                  &cookie, AU_EndOfEvent, 1),
              AU_Success);
    ASSERT_EQ(AU::SoundEngine::RegisterGlobalCallback(EndPostingOnAudioThread), AU_Success);
    // Set only after the record and the global callback are in place, since from here on the audio
    // thread may end the posting.
    g_endOnAudioThread = 12;
    // Waits for about 5 s at most (500 turns of 10 ms), so a cancel that hangs ends the loop and
    // fails the check below.
    for (int i = 0; i < 500 && !g_cancelReturned; ++i) {
        AU::SoundEngine::RenderAudio();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(g_cancelReturned);
    EXPECT_EQ(AU::SoundEngine::UnregisterGlobalCallback(EndPostingOnAudioThread), AU_Success);
    int32_t ms = 0;
    // A null result pointer is reported as a bad parameter, while an id with no position entry is
    // a plain failure, so callers can tell the two apart.
    EXPECT_EQ(AU::SoundEngine::GetSourcePlayPosition(12, nullptr, false), AU_InvalidParameter);
    EXPECT_EQ(AU::SoundEngine::GetSourcePlayPosition(12, &ms, false), AU_Fail);
}

}  // namespace

// The music time grid: meters from item fields and their fallbacks, marker
// queries, sync points, entry points, segment items and the music-sync
// notifications of a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/music/MusicMeter.h"
#include "audio/engine/music/SegmentGrid.h"
#include "audio/engine/tests/PoolFixture.h"

namespace {

// One millisecond is 48 samples at this rate, which is how the expected positions below are
// derived.
constexpr uint32_t kMusicGridRate = 48000;

// Sets overrideMeter for each row, so the rows differ in their numbers alone.
AuMusicMeterFields MusicGridFields(float tempo, uint8_t beatsPerBar, uint8_t beatValue,
                                   double gridMs, double offsetMs = 0.0) {
    AuMusicMeterFields fields;
    fields.tempo = tempo;
    fields.beatsPerBar = beatsPerBar;
    fields.beatValue = beatValue;
    fields.gridPeriodMs = gridMs;
    fields.gridOffsetMs = offsetMs;
    fields.overrideMeter = 1;
    return fields;
}

// Takes sample counts directly and skips AuSetMusicMeter, so the grid queries are tested apart
// from the conversion. It also allows grids that match no bar, such as a period of 1000 with an
// offset of 250.
AuMusicMeter MusicGridMeter(int32_t beat, int32_t bar, int32_t grid, int32_t offset) {
    AuMusicMeter meter;
    meter.beatDuration = beat;
    meter.barDuration = bar;
    meter.gridPeriod = grid;
    meter.gridOffset = offset;
    meter.hasOwnMeter = true;
    return meter;
}

// Appends the value's bytes as they lie in memory, without padding between values. A marker
// written as an id and a double therefore takes 12 bytes, not the 16 a struct could take.
template <typename T>
void MusicGridPut(std::vector<uint8_t>& bytes, T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// 120 bpm in 4/4 at 48 kHz: beats of 24000, bars of 96000.
const AuMusicMeter kMusicGrid120 = MusicGridMeter(24000, 96000, 96000, 0);

// Pre-entry of 48000, user cues 100000 and 200000 after the entry, an active
// part of four bars and a post-exit of 68000.
class MusicGridSegment : public DefaultPoolTest {
protected:
    // The base class sets up the pool first, since the segment's markers are allocated from it.
    void SetUp() override {
        DefaultPoolTest::SetUp();
        // Marker positions count from the start of the segment, while the queries below count from
        // the entry cue. The marker at 148000 is therefore found at 148000 - 48000 = 100000, and
        // the exit at 432000 - 48000 = 384000, which is four bars of 96000.
        const AuMusicMarker markers[] = {{10, 48000}, {11, 148000}, {12, 248000}, {13, 432000}};
        m_segment.emplace();
        ASSERT_TRUE(m_segment->Set(500000, markers, 4));
    }
    // The markers live in the pool: they go before it does.
    void TearDown() override {
        m_segment.reset();
        DefaultPoolTest::TearDown();
    }
    // Optional, so that the segment can be built after the pool and destroyed before it, which a
    // plain member could not do.
    std::optional<CAuSegmentGrid> m_segment;
};

}  // namespace

// A beat is rate * 60 / tempo * 4 / beatValue samples. For 90 bpm in 6/8 that is 32000 * 4 / 8 =
// 16000, and six of them make a bar of 96000. The grid comes from milliseconds by itself: 250 ms
// is 12000 samples and the offset of 62.5 ms is 3000.
TEST(MusicMeter, ComesFromTempoSignatureAndGrid) {
    struct Row {
        float tempo;
        uint8_t beatsPerBar;
        uint8_t beatValue;
        double gridMs;
        double offsetMs;
        int32_t beat, bar, grid, offset;
    } rows[] = {
        {120.0f, 4, 4, 2000.0, 0.0, 24000, 96000, 96000, 0},
        {90.0f, 6, 8, 250.0, 62.5, 16000, 96000, 12000, 3000},
        {100.0f, 3, 4, 0.01, -0.01, 28800, 86400, 0, 0},  // grid rounds to 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.tempo << " bpm " << int(row.beatsPerBar) << "/" << int(row.beatValue));
        AuMusicMeter meter;
        AURESULT result = AuSetMusicMeter(
            meter,
            MusicGridFields(row.tempo, row.beatsPerBar, row.beatValue, row.gridMs, row.offsetMs),
            kMusicGridRate);
        // 0.01 ms is 0.48 samples, which rounds to a period of 0, so the whole meter is refused
        // although its tempo and signature are valid.
        if (row.grid == 0) {
            // A grid shorter than half a sample would be divided by.
            EXPECT_EQ(result, AU_InvalidParameter);
            EXPECT_FALSE(meter.hasOwnMeter);
            continue;
        }
        ASSERT_EQ(result, AU_Success);
        EXPECT_TRUE(meter.hasOwnMeter);
        EXPECT_EQ(meter.beatDuration, row.beat);
        EXPECT_EQ(meter.barDuration, row.bar);
        EXPECT_EQ(meter.gridPeriod, row.grid);
        EXPECT_EQ(meter.gridOffset, row.offset);
    }
}

// A refusal must do two things: clear hasOwnMeter, so the node falls back to an ancestor, and
// leave the durations as they were, so that no half-written meter remains.
TEST(MusicMeter, InvalidFieldsAreRefusedAndLeaveTheDurations) {
    // NaN needs its own row because it compares false with everything, so a plain test for tempo
    // <= 0 lets it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last three rows have fields that are valid one by one but whose results do not fit. 1e9
    // bpm gives a beat of about 0.003 samples and 1e-6 bpm one of about 2.9e12. At 0.02 bpm with a
    // beat value of 1 the beat is 576000000, which still fits 32 bits, but 255 of them do not.
    const AuMusicMeterFields rows[] = {
        MusicGridFields(0.0f, 4, 4, 500.0),
        MusicGridFields(-120.0f, 4, 4, 500.0),
        MusicGridFields(nan, 4, 4, 500.0),
        MusicGridFields(120.0f, 0, 4, 500.0),
        MusicGridFields(120.0f, 4, 0, 500.0),
        MusicGridFields(120.0f, 4, 4, 0.0),
        MusicGridFields(120.0f, 4, 4, -1.0),
        MusicGridFields(1e9f, 4, 4, 500.0),     // a beat below half a sample
        MusicGridFields(1e-6f, 4, 4, 500.0),    // a beat beyond 32 bits
        MusicGridFields(0.02f, 255, 1, 500.0),  // a bar beyond 32 bits
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        // Starts from a valid meter, so both the cleared flag and the kept durations can be seen.
        AuMusicMeter meter = kMusicGrid120;
        EXPECT_EQ(AuSetMusicMeter(meter, rows[i], kMusicGridRate), AU_InvalidParameter);
        EXPECT_FALSE(meter.hasOwnMeter);
        EXPECT_EQ(meter.beatDuration, 24000);
        EXPECT_EQ(meter.barDuration, 96000);
    }
}

TEST(MusicMeter, NodeWithoutValidMeterTakesItsAncestorsElseTheDefault) {
    AuMusicMeter invalidOwn;
    ASSERT_EQ(AuSetMusicMeter(invalidOwn, MusicGridFields(0.0f, 4, 4, 500.0), kMusicGridRate),
              AU_InvalidParameter);
    AuMusicMeter grandparent;
    ASSERT_EQ(
        AuSetMusicMeter(grandparent, MusicGridFields(60.0f, 3, 4, 1000.0, 10.0), kMusicGridRate),
        AU_Success);
    AuMusicMeter none;

    // The order is from the node upwards, and the first entry with a meter of its own wins. Null
    // entries and entries without a valid meter are passed over, so the search reaches the last
    // one here: 60 bpm in 3/4, with an offset of 10 ms or 480 samples.
    const AuMusicMeter* chain[] = {&invalidOwn, nullptr, &none, &grandparent};
    AuMusicMeter effective = AuEffectiveMusicMeter(chain, 4, kMusicGridRate);
    EXPECT_EQ(effective.beatDuration, 48000);
    EXPECT_EQ(effective.barDuration, 144000);
    EXPECT_EQ(effective.gridOffset, 480);

    for (uint32_t rate : {48000u, 24000u}) {
        SCOPED_TRACE(rate);
        // A length of 3 leaves the grandparent out, so no entry has a meter and the default
        // applies. Its beat is half a second and its bar two seconds, that is 120 bpm in 4/4,
        // scaled to the rate.
        AuMusicMeter fallback = AuEffectiveMusicMeter(chain, 3, rate);
        EXPECT_EQ(fallback.beatDuration, static_cast<int32_t>(rate / 2));
        EXPECT_EQ(fallback.barDuration, static_cast<int32_t>(rate * 2));
        EXPECT_EQ(fallback.gridPeriod, fallback.barDuration) << "the bar is the grid";
        EXPECT_EQ(fallback.gridOffset, 0);
    }
}

TEST(MusicMeter, ConversionsRoundHalvesAwayFromZeroAndSaturate) {
    // 2.5 ms at 1000 Hz is exactly 2.5 samples. Rounding halves to even would give 2, and adding
    // 0.5 before truncating would give -2 for the negative case.
    EXPECT_EQ(AuMusicMsToSamples(2.5, 1000), 3);
    EXPECT_EQ(AuMusicMsToSamples(-2.5, 1000), -3);
    EXPECT_EQ(AuMusicMsToSamples(1000.0, kMusicGridRate), 48000);
    // NaN and values out of range need a defined result, since casting such a double to an integer
    // is undefined in C++.
    EXPECT_EQ(AuMusicMsToSamples(std::nan(""), kMusicGridRate), 0);
    EXPECT_EQ(AuMusicMsToSamples(1e300, kMusicGridRate), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(AuMusicMsToSamples(-1e300, kMusicGridRate), std::numeric_limits<int32_t>::min());
    // 24 samples are exactly half a millisecond and round up to 1, while 23 are about 0.48 and
    // round to 0.
    EXPECT_EQ(AuMusicSamplesToMs(24, kMusicGridRate), 1);
    EXPECT_EQ(AuMusicSamplesToMs(-24, kMusicGridRate), -1);
    EXPECT_EQ(AuMusicSamplesToMs(23, kMusicGridRate), 0);
    EXPECT_EQ(AuMusicSamplesToMs(96000, kMusicGridRate), 2000);
    // One sample per second makes this 1000 times the largest 32-bit value in milliseconds, so the
    // way back has to saturate as well.
    EXPECT_EQ(AuMusicSamplesToMs(std::numeric_limits<int32_t>::max(), 1),
              std::numeric_limits<int32_t>::max());
}

TEST_F(MusicGridSegment, GeometryComesFromTheFirstAndLastMarkers) {
    EXPECT_EQ(m_segment->GetEntryPosition(), 48000);
    EXPECT_EQ(m_segment->GetActiveDuration(), 384000);
    EXPECT_EQ(m_segment->GetPostExitDuration(), 68000);
    EXPECT_EQ(m_segment->GetDuration(), 500000);

    // A grid that was never set still has an entry and an exit marker, so the geometry queries
    // need no special case for it.
    CAuSegmentGrid fresh;
    EXPECT_EQ(fresh.MarkerCount(), 2u) << "two markers at 0 until the item is read";
    EXPECT_EQ(fresh.GetEntryPosition(), 0);
    EXPECT_EQ(fresh.GetActiveDuration(), 0);
}

TEST_F(MusicGridSegment, SyncPositionsFollowTheGrid) {
    // Its lines lie at 250, 1250, 2250 and so on. From 260 the next one is 1250. From 383500 it
    // would be 384250, which is past the exit at 384000, so that search fails.
    const AuMusicMeter offsetGrid = MusicGridMeter(24000, 96000, 1000, 250);
    // Positions count from the entry cue, so negative ones lie in the pre-entry, which reaches
    // back to -48000. Bar, beat and grid searches accept a line at the position itself, and so
    // does the marker search. The user cue search does not: from the cue at 100000 it goes on to
    // 200000. Immediate is held to the start of the segment, or to 0 when the pre-entry is not to
    // be played.
    struct Row {
        const char* what;
        const AuMusicMeter& meter;
        int32_t position;
        uint32_t syncType;
        bool noPreEntry;
        AURESULT result;
        int32_t at;
    } rows[] = {
        {"next bar from 1", kMusicGrid120, 1, AuMusicSync_NextBar, false, AU_Success, 96000},
        {"next bar from 0", kMusicGrid120, 0, AuMusicSync_NextBar, false, AU_Success, 0},
        {"next bar from the pre-entry", kMusicGrid120, -100, AuMusicSync_NextBar, false, AU_Success,
         0},
        {"next beat", kMusicGrid120, 24001, AuMusicSync_NextBeat, false, AU_Success, 48000},
        {"next grid past the offset", offsetGrid, 260, AuMusicSync_NextGrid, false, AU_Success,
         1250},
        {"next grid on a line", offsetGrid, 250, AuMusicSync_NextGrid, false, AU_Success, 250},
        {"next grid beyond the exit", offsetGrid, 383500, AuMusicSync_NextGrid, false, AU_Fail, 0},
        {"last bar is the exit", kMusicGrid120, 383999, AuMusicSync_NextBar, false, AU_Success,
         384000},
        {"immediate before the start", kMusicGrid120, -100000, AuMusicSync_Immediate, false,
         AU_Success, -48000},
        {"immediate without pre-entry", kMusicGrid120, -100, AuMusicSync_Immediate, true,
         AU_Success, 0},
        {"immediate in the post-exit", kMusicGrid120, 384001, AuMusicSync_Immediate, false, AU_Fail,
         0},
        {"bar in the post-exit", kMusicGrid120, 384001, AuMusicSync_NextBar, false, AU_Fail, 0},
        {"marker at a cue", kMusicGrid120, 100000, AuMusicSync_NextMarker, true, AU_Success,
         100000},
        {"user cue at a cue", kMusicGrid120, 100000, AuMusicSync_NextUserCue, false, AU_Success,
         200000},
        {"no user cue left", kMusicGrid120, 200000, AuMusicSync_NextUserCue, false, AU_Fail, 0},
        {"entry cue before the entry", kMusicGrid120, -10, AuMusicSync_EntryCue, false, AU_Success,
         0},
        {"entry cue at the entry", kMusicGrid120, 0, AuMusicSync_EntryCue, false, AU_Success, 0},
        {"entry cue once started", kMusicGrid120, 1, AuMusicSync_EntryCue, false, AU_Fail, 0},
        {"entry cue without pre-entry", kMusicGrid120, -10, AuMusicSync_EntryCue, true, AU_Fail, 0},
        {"exit cue", kMusicGrid120, 5, AuMusicSync_ExitCue, false, AU_Success, 384000},
        {"unknown type", kMusicGrid120, 5, 8, false, AU_Fail, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int32_t at = -1;
        AURESULT result =
            m_segment->GetSyncPosition(row.meter, row.position, row.syncType, row.noPreEntry, at);
        EXPECT_EQ(result, row.result);
        // The position is compared on success alone. After a failure callers should not rely on
        // it.
        if (row.result == AU_Success) {
            EXPECT_EQ(at, row.at);
        }
    }
}

TEST_F(MusicGridSegment, MarkerQueries) {
    EXPECT_EQ(m_segment->FindNextMarker(0, false), 0) << "the entry cue itself";
    // With true, the marker at the entry is passed over and the first user cue is found.
    EXPECT_EQ(m_segment->FindNextMarker(0, true), 100000);
    EXPECT_EQ(m_segment->FindNextMarker(200001, true), 384000) << "the exit cue counts";
    // 0 is also the position of the entry cue, so a caller cannot tell the two apart by the value
    // alone.
    EXPECT_EQ(m_segment->FindNextMarker(384001, true), 0) << "none left";

    // The range includes its start and leaves out its end, so adjoining ranges count a cue exactly
    // once.
    EXPECT_EQ(m_segment->CountUserCues(0, 100000), 0u) << "the end is left out";
    EXPECT_EQ(m_segment->CountUserCues(100000, 100001), 1u);
    EXPECT_EQ(m_segment->CountUserCues(-48000, 384001), 2u) << "entry and exit are no user cues";

    // The result is a marker index, not a position.
    EXPECT_EQ(m_segment->FindNearestMarker(-5000), 0u);
    // 150000 is 50000 away from both user cues, and the lower index wins.
    EXPECT_EQ(m_segment->FindNearestMarker(150000), 1u) << "a tie goes to the first";
    // The exit is only 4000 away and the cue at index 2 is 180000 away, yet the cue is chosen.
    EXPECT_EQ(m_segment->FindNearestMarker(380000), 2u) << "never the exit cue";
}

TEST_F(MusicGridSegment, EntryPoints) {
    struct Row {
        // Same time takes over the source position as long as it lies before the exit. At 384000
        // the active part is over, so it fails. The types 4 and 7 are refused.
        uint32_t entryType;
        int32_t source;
        AURESULT result;
        int32_t at;
    } rows[] = {
        {AuMusicEntry_EntryCue, 5000, AU_Success, 0},
        {AuMusicEntry_SameTime, 5000, AU_Success, 5000},
        {AuMusicEntry_SameTime, 384000, AU_Fail, 0},
        {4, 0, AU_Fail, 0},
        {7, 0, AU_Fail, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "entry type " << row.entryType << " from " << row.source);
        int32_t at = -1;
        uint32_t index = 99;
        EXPECT_EQ(m_segment->GetEntryPoint(row.entryType, row.source, at, index), row.result);
        if (row.result == AU_Success) {
            EXPECT_EQ(at, row.at);
        }
    }

    std::set<int32_t> randomMarkers;
    std::set<uint32_t> randomCues;
    // The choice is random, so it is drawn often enough that missing one of three markers is
    // practically impossible if the draws are even: about (2/3)^200.
    for (int draw = 0; draw < 200; ++draw) {
        int32_t at = -1;
        uint32_t index = 99;
        ASSERT_EQ(m_segment->GetEntryPoint(AuMusicEntry_RandomMarker, 0, at, index), AU_Success);
        randomMarkers.insert(at);
        ASSERT_EQ(m_segment->GetEntryPoint(AuMusicEntry_RandomUserCue, 0, at, index), AU_Success);
        // The index and the position must name the same marker. The index refers to the segment's
        // marker list, so the entry position is taken off before comparing.
        EXPECT_EQ(at, m_segment->Marker(index).position - 48000);
        randomCues.insert(index);
    }
    // Comparing whole sets checks both directions: no marker outside the set was drawn, and every
    // one inside it was.
    EXPECT_EQ(randomMarkers, (std::set<int32_t>{0, 100000, 200000})) << "any but the exit";
    EXPECT_EQ(randomCues, (std::set<uint32_t>{1, 2}));
}

// With one or two markers there is nothing between entry and exit to choose from. Both random
// types then succeed with marker 0 instead of failing, while a search for the next user cue still
// fails.
TEST_F(MusicGridSegment, FewMarkersEnterAtTheEntryCue) {
    const AuMusicMarker one[] = {{5, 1000}};
    const AuMusicMarker two[] = {{5, 1000}, {6, 9000}};
    for (uint32_t count : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << count << " markers");
        CAuSegmentGrid segment;
        ASSERT_TRUE(segment.Set(10000, count == 1 ? one : two, count));
        for (uint32_t type : {AuMusicEntry_RandomMarker, AuMusicEntry_RandomUserCue}) {
            int32_t at = -1;
            uint32_t index = 99;
            EXPECT_EQ(segment.GetEntryPoint(type, 0, at, index), AU_Success);
            EXPECT_EQ(at, 0);
            EXPECT_EQ(index, 0u);
        }
        int32_t cue = 0;
        EXPECT_EQ(segment.GetSyncPosition(kMusicGrid120, 0, AuMusicSync_NextUserCue, false, cue),
                  AU_Fail);
    }
}

TEST_F(MusicGridSegment, SegmentItemEndIsReadOrRefusedWhole) {
    // The layout is the duration as a double, a 32-bit marker count, then an id and a position in
    // milliseconds for each marker.
    std::vector<uint8_t> body;
    MusicGridPut(body, 2000.0);  // duration, ms
    MusicGridPut(body, uint32_t{3});
    for (auto [id, ms] : {std::pair{1u, 500.0}, std::pair{2u, 1000.5}, std::pair{3u, 1500.0}}) {
        MusicGridPut(body, uint32_t{id});
        MusicGridPut(body, ms);
    }
    {
        AuItemCursor cursor(body.data(), static_cast<uint32_t>(body.size()));
        ASSERT_EQ(m_segment->ReadItem(cursor, kMusicGridRate), AU_Success);
        // The reader must consume exactly its own part, since whatever follows in an item is read
        // from where the cursor stands.
        EXPECT_EQ(cursor.Left(), 0u);
        EXPECT_EQ(m_segment->GetDuration(), 96000);
        ASSERT_EQ(m_segment->MarkerCount(), 3u);
        EXPECT_EQ(m_segment->Marker(1).id, 2u);
        // 1000.5 ms * 48 = 48024 samples, so fractions of a millisecond are kept.
        EXPECT_EQ(m_segment->Marker(1).position, 48024);
        // From 500 ms to 1500 ms, that is 72000 - 24000.
        EXPECT_EQ(m_segment->GetActiveDuration(), 48000);
    }
    // A count that runs past the item changes nothing.
    std::vector<uint8_t> cut(body.begin(), body.end() - 1);
    // One byte is missing, so the third marker is incomplete. The read is refused as a whole: the
    // cursor stays at the start and the markers of the earlier read remain.
    AuItemCursor cutCursor(cut.data(), static_cast<uint32_t>(cut.size()));
    EXPECT_EQ(m_segment->ReadItem(cutCursor, kMusicGridRate), AU_BankReadShort);
    EXPECT_EQ(cutCursor.Offset(), 0u);
    EXPECT_EQ(m_segment->MarkerCount(), 3u);

    std::vector<uint8_t> noMarkers;
    MusicGridPut(noMarkers, 10.0);
    MusicGridPut(noMarkers, uint32_t{0});
    AuItemCursor keep(noMarkers.data(), static_cast<uint32_t>(noMarkers.size()));
    ASSERT_EQ(m_segment->ReadItem(keep, kMusicGridRate), AU_Success);
    // The duration is replaced even though the markers are kept: 10 ms is 480 samples.
    EXPECT_EQ(m_segment->GetDuration(), 480);
    EXPECT_EQ(m_segment->MarkerCount(), 3u) << "no markers keeps the ones there are";

    AuMusicMeterFields fields;
    // The same 12 bytes are too few for the meter fields, and here too a short read leaves the
    // cursor where it was.
    AuItemCursor shortMeter(noMarkers.data(), static_cast<uint32_t>(noMarkers.size()));
    EXPECT_EQ(AuReadMeterFields(shortMeter, fields), AU_BankReadShort);
    EXPECT_EQ(shortMeter.Offset(), 0u);
}

// Windows are 256 samples long. A beat, bar or grid line on the end of a window belongs to that
// window and not to the one starting there, except that a window starting at 0 counts the line at
// 0. User cues go the other way: one at the start counts and one on the end is left to the next
// window.
TEST_F(MusicGridSegment, WindowNotificationsCountEachBoundaryOnce) {
    const uint32_t all = AU_MusicSyncBeat | AU_MusicSyncBar | AU_MusicSyncEntry | AU_MusicSyncExit |
                         AU_MusicSyncGrid | AU_MusicSyncUserCue;
    const AuMusicMeter offsetGrid = MusicGridMeter(24000, 96000, 1000, 250);
    // The counts are listed as entry, bars, beats, grids, user cues and exits. The exit row asks
    // for exits alone because the exit at 384000 is also a bar line, which would be counted with
    // it.
    struct Row {
        const char* what;
        const AuMusicMeter& meter;
        int32_t position;
        uint32_t flags;
        AuMusicSyncCounts counts;
    } rows[] = {
        {"the entry window", kMusicGrid120, 0, all, {1, 1, 1, 1, 0, 0}},
        {"from the pre-entry", kMusicGrid120, -300, all, {1, 1, 1, 1, 0, 0}},
        {"inside a bar", kMusicGrid120, 1000, all, {}},
        {"ends on a bar line", kMusicGrid120, 96000 - 256, all, {0, 1, 1, 1, 0, 0}},
        {"starts on that bar line", kMusicGrid120, 96000, all, {}},
        {"crosses a beat", kMusicGrid120, 23900, all, {0, 0, 1, 0, 0, 0}},
        {"grid line after the offset", offsetGrid, 1, AU_MusicSyncGrid, {0, 0, 0, 1, 0, 0}},
        {"user cue at the start", kMusicGrid120, 100000, all, {0, 0, 0, 0, 1, 0}},
        {"user cue on the end", kMusicGrid120, 100000 - 256, all, {0, 0, 0, 0, 0, 0}},
        {"exit on the end", kMusicGrid120, 384000 - 256, AU_MusicSyncExit, {0, 0, 0, 0, 0, 1}},
        {"nothing asked", kMusicGrid120, 96000 - 256, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AuMusicSyncCounts counts =
            AuCountMusicSyncs(row.meter, &*m_segment, row.position, 256, row.flags);
        EXPECT_EQ(counts.entry, row.counts.entry);
        EXPECT_EQ(counts.bars, row.counts.bars);
        EXPECT_EQ(counts.beats, row.counts.beats);
        EXPECT_EQ(counts.grids, row.counts.grids);
        EXPECT_EQ(counts.userCues, row.counts.userCues);
        EXPECT_EQ(counts.exits, row.counts.exits);
    }
    // Frame by frame over two bars: the lines at 0, 96000 and 192000 (the end
    // of the last window) each once.
    AuMusicSyncCounts total;
    // 192000 / 256 is exactly 750 windows, so the last one ends on the line at 192000. That gives
    // bars at 0, 96000 and 192000, and nine beats from 0 to 192000 in steps of 24000. Counting
    // lines at both ends of a window would give more, and at neither end fewer.
    for (int32_t at = 0; at < 2 * 96000; at += 256) {
        AuMusicSyncCounts counts = AuCountMusicSyncs(kMusicGrid120, &*m_segment, at, 256, all);
        total.bars += counts.bars;
        total.beats += counts.beats;
    }
    EXPECT_EQ(total.bars, 3u);
    EXPECT_EQ(total.beats, 9u);
}

namespace {
// The callback below captures nothing and reports through these globals, so the test clears the
// list before it starts.
std::vector<AuCallbackType> g_musicGridCalls;
float g_musicGridBarSeconds = 0.0f;
}  // namespace

TEST_F(MusicGridSegment, NotificationsReachOnlyTheKindsAsked) {
    g_musicGridCalls.clear();
    CAuPlayingMgr playing(nullptr);
    AuPostingData posting;
    posting.playingId = 9;
    ASSERT_EQ(playing.AddPlayingID(
                  posting,
                  [](AuCallbackType type, AuCallbackInfo* info) {
                      g_musicGridCalls.push_back(type);
                      // The cast holds because music sync kinds are the only ones this posting
                      // asks for. The value is overwritten by each call, so the last one is what
                      // gets checked.
                      g_musicGridBarSeconds =
                          static_cast<AuMusicSyncCallbackInfo*>(info)->barDuration;
                  },
                  nullptr, AU_MusicSyncBar | AU_MusicSyncBeat | AU_MusicSyncExit, 1),
              AU_Success);
    AuMusicSyncCounts counts;
    // An entry is counted but was not asked for, so it must not show up among the calls.
    counts.entry = 1;
    counts.bars = 1;
    counts.beats = 2;
    counts.exits = 1;
    AuSendMusicSyncs(playing, 9, counts, kMusicGrid120, kMusicGridRate);
    // A count of two beats becomes two separate calls, and the kinds arrive in a fixed order: bar,
    // beats, exit.
    EXPECT_EQ(g_musicGridCalls, (std::vector<AuCallbackType>{AU_MusicSyncBar, AU_MusicSyncBeat,
                                                             AU_MusicSyncBeat, AU_MusicSyncExit}));
    // The callback gets the bar in seconds, not in samples or milliseconds: 96000 / 48000 = 2.
    EXPECT_FLOAT_EQ(g_musicGridBarSeconds, 2.0f);
    playing.DecrementPendingCount(9);
}

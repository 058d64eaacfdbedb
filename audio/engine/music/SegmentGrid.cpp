// Markers, sync points, entry points and the music-sync notifications of a
// segment.
#include "audio/engine/music/SegmentGrid.h"

#include <algorithm>
#include <cstdlib>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/ItemCursor.h"
#include "audio/engine/core/PlayingMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "tov/Assert/Assert.h"

namespace {

// Turns a segment's bank data into sample positions and answers where music may leave or enter
// that segment. ReadItem or Set fills the duration and the marker array. The queries go through
// MarkerCount and Marker, which stand in two markers at 0 while the array is empty, so the entry
// cue (first) and exit cue (last) can be read without a check. Stored markers are relative to the
// segment start, and the queries subtract the entry position to answer from the entry cue. For
// notifications, AuCountMusicSyncs first counts what a window holds and AuSendMusicSyncs then
// delivers those counts.
constexpr AuMusicMarker kInitialMarkers[2] = {{0, 0}, {0, 0}};
// Size of a marker in the bank, a 4-byte id and an 8-byte time in ms. It is not
// sizeof(AuMusicMarker), whose position is a 32-bit sample count.
constexpr uint32_t kMarkerBytes = 4 + 8;

// The first candidate start + k x step (k >= 0) at or after `position`;
// false when it lies past `limit`. 64-bit so that no step overflows.
bool NextGridLine(int64_t start, int64_t step, int64_t position, int64_t limit, int32_t& line) {
    int64_t candidate = start;
    // Rounds the distance up to whole steps. With start 100, step 48 and position 150: (50 + 47) /
    // 48 = 2, so the line is 196. A position already on a line, such as 148, gives itself.
    if (position > start) candidate = start + (position - start + step - 1) / step * step;
    if (candidate > limit) return false;
    line = static_cast<int32_t>(candidate);
    return true;
}

// Lines of period `step` starting at `start` that lie at or before `end`.
uint64_t LinesUpTo(int64_t end, int64_t start, int64_t step) {
    // The line at `end` counts too: end 96, start 0 and step 48 give 3 lines (0, 48, 96). The step
    // must be above 0, which the callers test first.
    if (end < start) return 0;
    return static_cast<uint64_t>(end - start) / static_cast<uint64_t>(step) + 1;
}

}  // namespace

CAuSegmentGrid::CAuSegmentGrid() = default;

bool CAuSegmentGrid::ReserveMarkers(uint32_t count) {
    // The pool is taken at the first growth, so that a grid made before the
    // engine's pools exist still stores its markers in the default pool.
    if (m_markers.Reserved() == 0) m_markers.SetPool(g_DefaultPoolId);
    return m_markers.Reserve(count);
}

uint32_t CAuSegmentGrid::MarkerCount() const {
    return m_markers.Length() == 0 ? 2 : m_markers.Length();
}

const AuMusicMarker& CAuSegmentGrid::Marker(uint32_t index) const {
    TOV_ASSERT(index < MarkerCount() && "a marker past the segment's markers");
    return m_markers.Length() == 0 ? kInitialMarkers[index] : m_markers[index];
}

AURESULT CAuSegmentGrid::ReadItem(AuItemCursor& cursor, uint32_t sampleRate) {
    double durationMs = 0.0;
    uint32_t count = 0;
    if (!cursor.Has(8 + 4)) return AU_BankReadShort;
    // Reads ahead on a copy, so a short item leaves both the caller's cursor and the grid as they
    // were. The copy is taken over once the markers are known to fit.
    AuItemCursor ahead = cursor;
    (void)ahead.Read(durationMs);
    (void)ahead.Read(count);
    // The product is formed in 64 bits, so a huge count from the bank cannot wrap to a small size
    // and pass.
    if (!ahead.Has(static_cast<uint64_t>(count) * kMarkerBytes)) return AU_BankReadShort;
    cursor = ahead;
    m_duration = std::max(0, AuMusicMsToSamples(durationMs, sampleRate));
    if (count == 0) return AU_Success;
    m_markers.RemoveAll();
    // The old markers are gone by now, so a failure leaves the two at 0. The cursor is still moved
    // past the marker data, to where a successful read would end.
    if (!ReserveMarkers(count)) {
        (void)cursor.Skip(static_cast<uint64_t>(count) * kMarkerBytes);
        return AU_Fail;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The reservation above made room for all `count` markers, so the result is used without a
        // null test.
        AuMusicMarker* marker = m_markers.AddLast();
        double positionMs = 0.0;
        (void)cursor.Read(marker->id);
        (void)cursor.Read(positionMs);
        // Positions count from the segment start; a negative one from a
        // damaged bank would make the geometry overflow.
        marker->position = std::max(0, AuMusicMsToSamples(positionMs, sampleRate));
    }
    return AU_Success;
}

// Unlike ReadItem, a count of 0 clears the markers there were, and the positions are stored as
// given, without raising negative ones to 0.
bool CAuSegmentGrid::Set(int32_t duration, const AuMusicMarker* markers, uint32_t count) {
    m_duration = duration;
    m_markers.RemoveAll();
    if (count == 0) return true;
    if (!ReserveMarkers(count)) return false;
    for (uint32_t i = 0; i < count; ++i) *m_markers.AddLast() = markers[i];
    return true;
}

// With markers at 100, 400 and 900 the entry is 100 and the relative positions are 0, 300 and 800;
// position 350 gives 800. A result of 0 can also be the entry cue itself, so it does not prove
// that the search failed.
int32_t CAuSegmentGrid::FindNextMarker(int32_t position, bool skipEntry) const {
    int32_t entry = GetEntryPosition();
    for (uint32_t i = skipEntry ? 1 : 0; i < MarkerCount(); ++i) {
        int32_t relative = Marker(i).position - entry;
        if (relative >= position) return relative;
    }
    return 0;
}

AURESULT CAuSegmentGrid::FindNextUserCue(int32_t position, int32_t& cuePosition) const {
    int32_t entry = GetEntryPosition();
    // Starts after the entry cue and stops before the exit cue; with two markers or fewer the loop
    // does not run and the search fails.
    for (uint32_t i = 1; i + 1 < MarkerCount(); ++i) {
        int32_t relative = Marker(i).position - entry;
        if (relative > position) {
            cuePosition = relative;
            return AU_Success;
        }
    }
    return AU_Fail;
}

uint32_t CAuSegmentGrid::CountUserCues(int32_t from, int32_t to) const {
    // On absolute positions, so a cue placed before the segment start (only a
    // damaged bank has one) is never counted.
    int64_t entry = GetEntryPosition();
    int64_t fromAbsolute = static_cast<int64_t>(from) + entry;
    int64_t toAbsolute = static_cast<int64_t>(to) + entry;
    if (fromAbsolute < 0) fromAbsolute = 0;
    uint32_t count = 0;
    for (uint32_t i = 1; i + 1 < MarkerCount(); ++i) {
        int64_t at = Marker(i).position;
        // The range is half open, so of two adjoining windows just one counts a cue: one at 1000
        // belongs to [1000, 1200) and not to [800, 1000).
        if (at >= 0 && at >= fromAbsolute && at < toAbsolute) ++count;
    }
    return count;
}

// Works in 64 bits so that the distance cannot overflow. With relative positions 0, 400, 900 and
// an exit cue at 1000, position 650 is 250 away from both 400 and 900, and index 1 wins. A lone
// marker skips the loop and gives index 0.
uint32_t CAuSegmentGrid::FindNearestMarker(int32_t position) const {
    int64_t entry = GetEntryPosition();
    uint32_t nearest = 0;
    int64_t nearestDistance = INT64_MAX;
    for (uint32_t i = 0; i + 1 < MarkerCount(); ++i) {
        int64_t distance = std::llabs(Marker(i).position - entry - position);
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

AURESULT CAuSegmentGrid::GetSyncPosition(const AuMusicMeter& meter, int32_t position,
                                         uint32_t syncType, bool noPreEntry,
                                         int32_t& syncPosition) const {
    int32_t p = position;
    // Brings the position into the range where a sync point is allowed. With the entry cue at 480,
    // a position of -1000 becomes -480, or 0 with noPreEntry.
    if (noPreEntry && p < 0) {
        p = 0;
    } else if (p < -GetEntryPosition()) {
        p = -GetEntryPosition();
    }
    int32_t active = GetActiveDuration();
    // A position exactly on the exit cue is still accepted.
    if (p > active) return AU_Fail;

    switch (syncType) {
        case AuMusicSync_Immediate:
            syncPosition = p;
            return AU_Success;
        case AuMusicSync_NextGrid:
            if (meter.gridPeriod < 1) return AU_Fail;
            return NextGridLine(meter.gridOffset, meter.gridPeriod, p, active, syncPosition)
                       ? AU_Success
                       : AU_Fail;
        case AuMusicSync_NextBar:
            if (meter.barDuration < 1) return AU_Fail;
            return NextGridLine(0, meter.barDuration, p, active, syncPosition) ? AU_Success
                                                                               : AU_Fail;
        case AuMusicSync_NextBeat:
            if (meter.beatDuration < 1) return AU_Fail;
            return NextGridLine(0, meter.beatDuration, p, active, syncPosition) ? AU_Success
                                                                                : AU_Fail;
        case AuMusicSync_NextMarker:
            // noPreEntry also leaves the entry cue out of the search. No failure is needed: p is
            // at most the active duration here, which is the exit cue's own relative position.
            syncPosition = FindNextMarker(p, noPreEntry);
            return AU_Success;
        case AuMusicSync_NextUserCue:
            return FindNextUserCue(p, syncPosition);
        case AuMusicSync_EntryCue:
            if (p > 0 || noPreEntry) return AU_Fail;
            syncPosition = 0;
            return AU_Success;
        case AuMusicSync_ExitCue:
            syncPosition = active;
            return AU_Success;
        default:
            return AU_Fail;
    }
}

AURESULT CAuSegmentGrid::GetEntryPoint(uint32_t entryType, int32_t sourcePosition,
                                       int32_t& position, uint32_t& markerIndex) const {
    uint32_t count = MarkerCount();
    markerIndex = 0;
    switch (entryType) {
        case AuMusicEntry_EntryCue:
            position = 0;
            return AU_Success;
        case AuMusicEntry_SameTime:
            // The exit cue itself is refused as well: entering there would leave no active part to
            // play.
            if (sourcePosition >= GetActiveDuration()) return AU_Fail;
            position = sourcePosition;
            return AU_Success;
        case AuMusicEntry_RandomMarker:
            // Any marker but the exit cue; a segment with a single marker has
            // nothing to draw from but its entry cue.
            if (count > 1) markerIndex = static_cast<uint32_t>(AuMath::Rand()) % (count - 1);
            position = Marker(markerIndex).position - GetEntryPosition();
            return AU_Success;
        case AuMusicEntry_RandomUserCue:
            if (count < 3) {
                position = 0;
                return AU_Success;
            }
            // Draws from index 1 to count - 2; with 5 markers that is 1 + r % 3, so 1, 2 or 3. The
            // unsigned cast keeps the remainder from being negative, and the test above keeps the
            // divisor at 1 or more.
            markerIndex = 1 + static_cast<uint32_t>(AuMath::Rand()) % (count - 2);
            position = Marker(markerIndex).position - GetEntryPosition();
            return AU_Success;
        default:
            return AU_Fail;
    }
}

AuMusicSyncCounts AuCountMusicSyncs(const AuMusicMeter& meter, const CAuSegmentGrid* segment,
                                    int32_t position, uint32_t window, uint32_t callbackFlags) {
    AuMusicSyncCounts counts;
    // A meter with a zero duration never reaches here from a node; a
    // hand-made one sends nothing of that kind rather than divide by zero.
    int64_t beat = meter.beatDuration;
    int64_t bar = meter.barDuration;
    int64_t grid = meter.gridPeriod;
    uint64_t beatsDone = 0;
    uint64_t barsDone = 0;
    uint64_t gridsDone = 0;
    int64_t from = 0;
    int64_t end = window;
    if (position > 0) {
        from = position;
        end = static_cast<int64_t>(position) + window;
        if (beat > 0) beatsDone = LinesUpTo(position, 0, beat);
        if (bar > 0) barsDone = LinesUpTo(position, 0, bar);
        if (grid > 0) gridsDone = LinesUpTo(position, meter.gridOffset, grid);
    } else if ((callbackFlags & AU_MusicSyncEntry) != 0) {
        // The window holds the entry cue: its bar, beat and grid line (at
        // offset 0) count here too.
        counts.entry = 1;
    }
    // Gives 0 where the unsigned subtraction would wrap.
    auto more = [](uint64_t atEnd, uint64_t done) {
        return atEnd > done ? static_cast<uint32_t>(atEnd - done) : 0u;
    };
    if ((callbackFlags & AU_MusicSyncBar) != 0 && bar > 0) {
        counts.bars = more(LinesUpTo(end, 0, bar), barsDone);
    }
    if ((callbackFlags & AU_MusicSyncBeat) != 0 && beat > 0) {
        counts.beats = more(LinesUpTo(end, 0, beat), beatsDone);
    }
    if ((callbackFlags & AU_MusicSyncGrid) != 0 && grid > 0) {
        counts.grids = more(LinesUpTo(end, meter.gridOffset, grid), gridsDone);
    }
    if ((callbackFlags & AU_MusicSyncUserCue) != 0 && segment != nullptr) {
        // CountUserCues takes 32-bit positions, while position + window may exceed them.
        int64_t to = end > INT32_MAX ? INT32_MAX : end;
        counts.userCues =
            segment->CountUserCues(static_cast<int32_t>(from), static_cast<int32_t>(to));
    }
    if ((callbackFlags & AU_MusicSyncExit) != 0) {
        // An item without a segment is taken to have an active duration of 0.
        int64_t active = segment != nullptr ? segment->GetActiveDuration() : 0;
        if (active <= end) counts.exits = 1;
    }
    return counts;
}

void AuSendMusicSyncs(CAuPlayingMgr& playingMgr, AuPlayingID playingId,
                      const AuMusicSyncCounts& counts, const AuMusicMeter& meter,
                      uint32_t sampleRate) {
    // The durations are passed on in samples with the rate beside them. One timing serves all the
    // notifications of the call.
    AuSegmentTiming timing;
    timing.beatSamples = static_cast<uint32_t>(meter.beatDuration);
    timing.barSamples = static_cast<uint32_t>(meter.barDuration);
    timing.gridSamples = static_cast<uint32_t>(meter.gridPeriod);
    timing.gridOffsetSamples = static_cast<uint32_t>(meter.gridOffset);
    timing.sampleRate = sampleRate;
    struct Kind {
        uint32_t count;
        AuCallbackType type;
    };
    const Kind kinds[] = {
        {counts.entry, AU_MusicSyncEntry},      {counts.bars, AU_MusicSyncBar},
        {counts.beats, AU_MusicSyncBeat},       {counts.grids, AU_MusicSyncGrid},
        {counts.userCues, AU_MusicSyncUserCue}, {counts.exits, AU_MusicSyncExit},
    };
    for (const Kind& kind : kinds) {
        for (uint32_t i = 0; i < kind.count; ++i) {
            playingMgr.NotifyMusicSync(playingId, kind.type, timing);
        }
    }
}

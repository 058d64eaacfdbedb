// The time grid of one music segment: its duration and cue markers, the
// marker queries, the search for the next sync point of each sync type, the
// choice of an entry point in a destination segment, and the beat, bar,
// grid, cue, entry and exit notifications of one stretch of an audio frame.
// A music segment node owns one `CAuSegmentGrid`; its meter is the node's
// effective meter (MusicMeter.h), handed to the calls that need it.
//
// Positions are signed sample counts at the output rate, measured from the
// entry cue: negative ones lie in the pre-entry, those past the active
// duration in the post-exit.
//
// Thread safety: read into on the bank thread and queried on the audio
// thread, both under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/music/MusicMeter.h"

class AuItemCursor;
class CAuPlayingMgr;

struct AuMusicMarker {
    uint32_t id;       // the cue's id from the bank
    int32_t position;  // samples from the segment start (not from the entry cue)
};

// Where a transition, stinger or state change may land.
enum AuMusicSyncType : uint32_t {
    AuMusicSync_Immediate = 0,
    AuMusicSync_NextGrid = 1,
    AuMusicSync_NextBar = 2,
    AuMusicSync_NextBeat = 3,
    AuMusicSync_NextMarker = 4,  // any marker, the exit cue included
    AuMusicSync_NextUserCue = 5,
    AuMusicSync_EntryCue = 6,  // only before the segment has started
    AuMusicSync_ExitCue = 7,
};

// Where a destination segment is entered.
enum AuMusicEntryType : uint32_t {
    AuMusicEntry_EntryCue = 0,
    AuMusicEntry_SameTime = 1,      // the source's position
    AuMusicEntry_RandomMarker = 2,  // any marker but the exit cue
    AuMusicEntry_RandomUserCue = 3,
};

// How many notifications of each kind one stretch of a frame sends, in the
// order they are sent.
struct AuMusicSyncCounts {
    uint32_t entry = 0;
    uint32_t bars = 0;
    uint32_t beats = 0;
    uint32_t grids = 0;
    uint32_t userCues = 0;
    uint32_t exits = 0;
};

class CAuSegmentGrid {
public:
    // Until an item is read the segment has two markers at 0.
    CAuSegmentGrid();
    CAuSegmentGrid(const CAuSegmentGrid&) = delete;
    CAuSegmentGrid& operator=(const CAuSegmentGrid&) = delete;

    // The end of a segment item after its common music-node part: the
    // duration (f64 ms), the marker count and the markers (u32 id, f64 ms).
    // AU_BankReadShort, with nothing changed, when the item ends inside them
    // or the count runs past it; AU_Fail when the markers cannot be stored
    // (the duration is read). A count of 0 keeps the markers there were.
    [[nodiscard]] AURESULT ReadItem(AuItemCursor& cursor, uint32_t sampleRate);
    // Sets the duration and markers directly (writers and tests); false when
    // the markers cannot be stored. No markers: the two at 0.
    [[nodiscard]] bool Set(int32_t duration, const AuMusicMarker* markers, uint32_t count);

    // -- Geometry ------------------------------------------------------------
    int32_t GetEntryPosition() const { return First().position; }  // from the segment start
    int32_t GetActiveDuration() const { return Last().position - First().position; }
    int32_t GetPostExitDuration() const { return m_duration - Last().position; }
    int32_t GetDuration() const { return m_duration; }
    uint32_t MarkerCount() const;
    const AuMusicMarker& Marker(uint32_t index) const;

    // -- Marker queries (positions from the entry cue) -----------------------
    // The first marker in array order (from the second with skipEntry) at or
    // after `position`; 0 when there is none.
    int32_t FindNextMarker(int32_t position, bool skipEntry) const;
    // The first user cue strictly after `position`; AU_Fail when none.
    [[nodiscard]] AURESULT FindNextUserCue(int32_t position, int32_t& cuePosition) const;
    // User cues with from <= position < to.
    uint32_t CountUserCues(int32_t from, int32_t to) const;
    // The index of the marker, the exit cue left out, nearest to `position`;
    // the first in array order wins a tie.
    uint32_t FindNearestMarker(int32_t position) const;

    // -- Sync points ---------------------------------------------------------
    // The first point of `syncType` at or after `position` (never before the
    // segment start; with noPreEntry never before the entry cue). AU_Fail
    // when the segment has none left, and for a position in the post-exit.
    [[nodiscard]] AURESULT GetSyncPosition(const AuMusicMeter& meter, int32_t position,
                                           uint32_t syncType, bool noPreEntry,
                                           int32_t& syncPosition) const;
    // Where this segment is entered by a transition whose destination asks
    // for `entryType`. `markerIndex` is the marker chosen (0 for the entry
    // cue or the source's time). AU_Fail for entry types above 3 and for
    // the source's time past this segment's active duration.
    [[nodiscard]] AURESULT GetEntryPoint(uint32_t entryType, int32_t sourcePosition,
                                         int32_t& position, uint32_t& markerIndex) const;

private:
    const AuMusicMarker& First() const { return Marker(0); }
    const AuMusicMarker& Last() const { return Marker(MarkerCount() - 1); }
    [[nodiscard]] bool ReserveMarkers(uint32_t count);

    int32_t m_duration = 0;
    AuArray<AuMusicMarker> m_markers;  // empty: the two initial markers at 0
};

// The notifications of one chain item for `window` samples of a frame that
// start at `position` (from the entry cue), for the music-sync kinds of
// `callbackFlags`. `segment` is null for an item without a segment. A
// boundary that falls exactly on the end of the window is counted in it.
AuMusicSyncCounts AuCountMusicSyncs(const AuMusicMeter& meter, const CAuSegmentGrid* segment,
                                    int32_t position, uint32_t window, uint32_t callbackFlags);

// Sends `counts` to the playing id with the meter in seconds: entry, bars,
// beats, grid lines, user cues, exit. The playing manager calls the game
// only for the kinds the playing id asked for.
void AuSendMusicSyncs(CAuPlayingMgr& playingMgr, AuPlayingID playingId,
                      const AuMusicSyncCounts& counts, const AuMusicMeter& meter,
                      uint32_t sampleRate);

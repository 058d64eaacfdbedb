// The segment bank: one segment played by itself, with its stingers, for
// the tests of segment chains, stingers and held-back state changes.
//   Segment  at 120 beats per minute in 4/4 (beats of 500 ms, bars of 2 s):
//            an optional pre-entry, `activeBars` bars, an optional
//            post-exit; its track holds one tone clip over the whole
//            segment. Optional user cues, an optional second track streamed
//            from a missing file (only its look-ahead counts), and the
//            state group "Mood" on its node with a sync type.
//   Sting    a one-bar segment of a higher tone: the stinger's segment.
// Each tone clip lasts 250 ms (12000 samples) from its segment's start.
//   Next     a two-bar segment with a user cue after its first beat.
// Events: Play_Segment, Stop_Segment, Play_Next; trigger "Hit" (a stinger
// of Segment and Next when asked).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

inline constexpr const char* kSegmentStateGroup = "Mood";
inline constexpr const char* kSegmentTrigger = "Hit";

struct SegmentBankOptions {
    std::string name = "Segments";
    double preEntryMs = 0.0;
    uint32_t activeBars = 2;
    double postExitMs = 0.0;
    std::vector<double> userCuesMs;  // from the entry cue
    // The track's look-ahead is only needed by streamed sources: a second
    // track streams from a file that does not exist, to ask for it.
    uint32_t streamedLookAheadMs = 0;
    bool stinger = false;
    uint32_t stingerSyncType = 3;  // next beat
    uint32_t stingerDontRepeatMs = 0;
    uint32_t stingerLookAhead = 0;
    bool stingerHasSegment = true;
    // The segment is a member of "Mood" with this sync type; none when -1.
    int32_t stateSyncType = -1;
};

// Tone frequencies of the segments' clips.
inline constexpr float kSegmentToneHz = 440.0f;
inline constexpr float kStingToneHz = 1320.0f;
inline constexpr float kNextToneHz = 660.0f;

BankDescription MakeSegmentBank(const SegmentBankOptions& options);

}  // namespace bankgen

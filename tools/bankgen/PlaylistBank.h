// The playlist bank: a music playlist container over two one-bar segments,
// for the tests of playlist contexts and the music benchmark.
//   Low, High  segments of one bar at 120 beats per minute in 4/4 (2 s);
//              each track holds one tone clip of 250 ms (12000 samples) at
//              the segment's start: 440 Hz in Low, 660 Hz in High.
//   Bridge     a one-bar segment of 880 Hz: with `bridge`, the rule from
//              Low to High plays it between them.
//   Playlist   Low then High in sequence, `loopCount` times (0: forever),
//              moving on by one rule of `syncType` without fades. With
//              `missingSegmentId`, an item of a segment the bank lacks
//              comes between them.
//   Mood       with `mood`: a music switch on the switch group "PlaylistMood":
//              "Calm" (the default) plays Bridge, "Tense" the playlist; its
//              rule into the playlist jumps to the item `moodJumpTo` (2 is
//              Low's, 3 High's; 0 starts the playlist from its start).
// Events: Play_Playlist, Stop_Playlist, Play_Mood.
#pragma once

#include <cstdint>
#include <string>

#include "tools/bankgen/BankDescription.h"

namespace bankgen {

inline constexpr float kPlaylistLowHz = 440.0f;
inline constexpr float kPlaylistHighHz = 660.0f;
inline constexpr float kPlaylistBridgeHz = 880.0f;
inline constexpr const char* kPlaylistMoodGroup = "PlaylistMood";

struct PlaylistBankOptions {
    std::string name = "Playlists";
    uint16_t loopCount = 2;
    uint32_t syncType = 7;  // the exit cue
    bool bridge = false;
    uint32_t missingSegmentId = 0;
    bool mood = false;
    uint32_t moodJumpTo = 0;
};

BankDescription MakePlaylistBank(const PlaylistBankOptions& options);

}  // namespace bankgen

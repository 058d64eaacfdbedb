// Bodies of the music items the engine reads: segments (type 10) with their
// meter, stingers and markers; tracks (type 11) with sources, clips and
// subtracks; music switches (type 12) with transition rules and switch
// entries; playlist containers (type 13) with nested playlists. Children
// come before the node that lists them. Times are in milliseconds, as the
// items hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/BankWriter.h"

namespace bankgen {

struct StingerDescription {
    uint32_t triggerId = 0;
    uint32_t segmentId = 0;  // 0: plays nothing
    uint32_t syncType = 3;   // next beat
    uint32_t dontRepeatTimeMs = 0;
    uint32_t segmentLookAhead = 0;
};

// What segments, switches and playlists start with. `nodeBlock` is the
// node base block as AppendActorNodeBase writes it.
struct MusicNodeDescription {
    uint32_t id = 0;
    std::vector<uint8_t> nodeBlock;
    std::vector<uint32_t> children;
    double gridPeriodMs = 2000.0;
    double gridOffsetMs = 0.0;
    float tempo = 120.0f;
    uint8_t beatsPerBar = 4;
    uint8_t beatValue = 4;
    bool overrideMeter = false;  // true: the node has a meter of its own
    std::vector<StingerDescription> stingers;
};

struct MarkerDescription {
    uint32_t id = 0;
    double positionMs = 0.0;
};
struct SegmentDescription {
    MusicNodeDescription node;
    double durationMs = 0.0;
    std::vector<MarkerDescription> markers;  // entry cue first, exit cue last
};
Item MusicSegmentItem(const SegmentDescription& segment);
// The segment `name` over the one track `trackId`, `durationMs` long: its
// entry cue "<name>_Entry" at its start, its exit cue "<name>_Exit" at its
// end, and a child's node block (bus 0).
SegmentDescription OneTrackSegment(const std::string& name, uint32_t trackId, double durationMs);

struct ClipDescription {
    uint32_t subtrack = 0;
    uint32_t sourceId = 0;
    double playAtMs = 0.0;
    double beginTrimOffsetMs = 0.0;
    double endTrimOffsetMs = 0.0;
    double sourceDurationMs = 0.0;
};
struct TrackDescription {
    uint32_t id = 0;
    std::vector<SourceDescription> sources;
    std::vector<ClipDescription> clips;
    uint32_t subtrackCount = 1;  // written only with clips
    std::vector<uint8_t> nodeBlock;
    int16_t loopCount = 1;
    uint16_t loopMinimum = 0;
    uint16_t loopMaximum = 0;
    uint32_t trackType = 0;  // 0 normal, 1 random, 2 sequence
    uint32_t lookAheadMs = 0;
};
Item MusicTrackItem(const TrackDescription& track);
// A track `trackId` with one source, the bank's own media `mediaId` played
// from memory, and no clips yet; its node block is a child's (bus 0).
TrackDescription InMemoryTrack(const BankDescription& bank, uint32_t trackId, uint32_t mediaId);

struct FadeDescription {
    uint32_t timeMs = 0;
    uint32_t curve = 4;  // linear
    int32_t offsetMs = 0;
};
struct TransitionRuleDescription {
    uint32_t sourceId = 0xFFFFFFFF;  // any
    uint32_t destinationId = 0xFFFFFFFF;
    FadeDescription sourceFade;
    uint32_t syncType = 2;  // next bar
    bool playPostExit = false;
    FadeDescription destinationFade;
    uint32_t cueFilter = 0;
    uint32_t jumpToItem = 0;
    uint16_t entryType = 0;  // entry cue
    bool playPreEntry = false;
    bool hasTransitionSegment = false;
    uint32_t transitionSegmentId = 0;
    FadeDescription transitionFadeIn;
    FadeDescription transitionFadeOut;
    bool transitionPlayPreEntry = false;
    bool transitionPlayPostExit = false;
};

struct MusicSwitchEntry {
    uint32_t switchValue = 0;
    uint32_t nodeId = 0;
};
struct MusicSwitchDescription {
    MusicNodeDescription node;
    std::vector<TransitionRuleDescription> rules;
    uint32_t groupType = 0;  // 0 switch group, 1 state group
    uint32_t groupId = 0;
    uint32_t defaultSwitch = 0;
    bool continuePlayback = false;
    std::vector<MusicSwitchEntry> entries;
};
Item MusicSwitchItem(const MusicSwitchDescription& musicSwitch);

// A playlist item as the item holds them: depth first, each group followed
// by its `childCount` children.
struct PlaylistItemDescription {
    uint32_t segmentId = 0;  // 0: a group
    uint32_t playlistItemId = 0;
    uint32_t childCount = 0;
    uint32_t rsType =
        0;  // 0 sequence-continuous, 1 sequence-step, 2 random-continuous, 3 random-step
    uint16_t loopCount = 1;
    uint16_t weight = 50;
    uint16_t avoidRepeatCount = 0;
    bool isShuffle = false;
};
struct MusicPlaylistDescription {
    MusicNodeDescription node;
    std::vector<TransitionRuleDescription> rules;
    std::vector<PlaylistItemDescription> items;
};
Item MusicPlaylistItem(const MusicPlaylistDescription& playlist);

}  // namespace bankgen

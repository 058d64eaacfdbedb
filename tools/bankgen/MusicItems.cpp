// Music items, field by field in the order the engine reads them.
#include "tools/bankgen/MusicItems.h"

#include "tools/bankgen/BankBytes.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

// The part that segments, switches and playlists have in common, written at the start of their
// bodies. The node block goes in raw and without a length, so it must be complete; lists are
// preceded by their count.
void AppendMusicNode(BankBytes& out, const MusicNodeDescription& node) {
    out.Bytes(node.nodeBlock);
    out.U32(static_cast<uint32_t>(node.children.size()));
    for (uint32_t child : node.children) out.U32(child);
    // The grid, tempo and meter are written even when `overrideMeter` is false; the flag comes
    // after them, so the layout does not depend on it.
    out.F64(node.gridPeriodMs);
    out.F64(node.gridOffsetMs);
    out.F32(node.tempo);
    out.U8(node.beatsPerBar);
    out.U8(node.beatValue);
    out.U8(node.overrideMeter ? 1 : 0);
    out.U32(static_cast<uint32_t>(node.stingers.size()));
    for (const StingerDescription& stinger : node.stingers) {
        out.U32(stinger.triggerId);
        out.U32(stinger.segmentId);
        out.U32(stinger.syncType);
        out.U32(stinger.dontRepeatTimeMs);
        out.U32(stinger.segmentLookAhead);
    }
}

void AppendMusicFade(BankBytes& out, const FadeDescription& fade) {
    out.U32(fade.timeMs);
    out.U32(fade.curve);
    // The cast keeps the bits of a negative offset: -1 becomes 0xFFFFFFFF.
    out.U32(static_cast<uint32_t>(fade.offsetMs));
}

// Each rule takes 79 bytes whatever its settings. The transition segment's id, fades and flags are
// written even when `hasTransitionSegment` is false; leaving them out would shift every later
// field.
void AppendTransitionRules(BankBytes& out, const std::vector<TransitionRuleDescription>& rules) {
    out.U32(static_cast<uint32_t>(rules.size()));
    for (const TransitionRuleDescription& rule : rules) {
        out.U32(rule.sourceId);
        out.U32(rule.destinationId);
        AppendMusicFade(out, rule.sourceFade);
        out.U32(rule.syncType);
        out.U8(rule.playPostExit ? 1 : 0);
        AppendMusicFade(out, rule.destinationFade);
        out.U32(rule.cueFilter);
        out.U32(rule.jumpToItem);
        out.U16(rule.entryType);
        out.U8(rule.playPreEntry ? 1 : 0);
        out.U8(rule.hasTransitionSegment ? 1 : 0);
        out.U32(rule.transitionSegmentId);
        AppendMusicFade(out, rule.transitionFadeIn);
        AppendMusicFade(out, rule.transitionFadeOut);
        out.U8(rule.transitionPlayPreEntry ? 1 : 0);
        out.U8(rule.transitionPlayPostExit ? 1 : 0);
    }
}

}  // namespace

// The id travels in the Item and not in the body written here; the same holds for the other music
// items.
Item MusicSegmentItem(const SegmentDescription& segment) {
    BankBytes body;
    AppendMusicNode(body, segment.node);
    body.F64(segment.durationMs);
    body.U32(static_cast<uint32_t>(segment.markers.size()));
    for (const MarkerDescription& marker : segment.markers) {
        body.U32(marker.id);
        body.F64(marker.positionMs);
    }
    return Item{AuBankItem_MusicSegment, segment.node.id, body.Take()};
}

// A track does not start with the common music node: its sources and clips come first, and the
// node block follows them.
Item MusicTrackItem(const TrackDescription& track) {
    BankBytes body;
    body.U32(static_cast<uint32_t>(track.sources.size()));
    for (const SourceDescription& source : track.sources) AppendSourceDescription(body, source);
    body.U32(static_cast<uint32_t>(track.clips.size()));
    for (const ClipDescription& clip : track.clips) {
        body.U32(clip.subtrack);
        body.U32(clip.sourceId);
        body.F64(clip.playAtMs);
        body.F64(clip.beginTrimOffsetMs);
        body.F64(clip.endTrimOffsetMs);
        body.F64(clip.sourceDurationMs);
    }
    // Present only when there are clips. A track without clips goes from a clip count of 0
    // straight to the node block, so an unconditional write would push that block 4 bytes out of
    // place.
    if (!track.clips.empty()) body.U32(track.subtrackCount);
    body.Bytes(track.nodeBlock);
    body.U16(static_cast<uint16_t>(track.loopCount));
    body.U16(track.loopMinimum);
    body.U16(track.loopMaximum);
    body.U32(track.trackType);
    body.U32(track.lookAheadMs);
    return Item{AuBankItem_MusicTrack, track.id, body.Take()};
}

// Gives the segment one child and two markers, entry at 0 and exit at the full duration, so a 2000
// ms segment has them at 0 and 2000. Marker ids are derived from the segment's name.
SegmentDescription OneTrackSegment(const std::string& name, uint32_t trackId, double durationMs) {
    SegmentDescription segment;
    segment.node.id = BankIdFromName(name);
    segment.node.nodeBlock = PlainNodeBlock(0, false);
    segment.node.children = {trackId};
    segment.durationMs = durationMs;
    segment.markers = {{BankIdFromName(name + "_Entry"), 0.0},
                       {BankIdFromName(name + "_Exit"), durationMs}};
    return segment;
}

// The media must be in `bank` before the call, as the source is described from it and the result
// is not checked. No clip is added; the caller does that, using the same media id as the clip's
// source.
TrackDescription InMemoryTrack(const BankDescription& bank, uint32_t trackId, uint32_t mediaId) {
    TrackDescription track;
    track.id = trackId;
    SourceDescription source;
    (void)InMemorySource(bank, mediaId, source);
    track.sources.push_back(source);
    track.nodeBlock = PlainNodeBlock(0, false);
    return track;
}

Item MusicSwitchItem(const MusicSwitchDescription& musicSwitch) {
    BankBytes body;
    AppendMusicNode(body, musicSwitch.node);
    AppendTransitionRules(body, musicSwitch.rules);
    body.U32(musicSwitch.groupType);
    body.U32(musicSwitch.groupId);
    body.U32(musicSwitch.defaultSwitch);
    body.U8(musicSwitch.continuePlayback ? 1 : 0);
    // Each entry pairs a switch value with the node to play for it. The node ids are not compared
    // with the node's children here, so the caller has to keep the two lists in step.
    body.U32(static_cast<uint32_t>(musicSwitch.entries.size()));
    for (const MusicSwitchEntry& entry : musicSwitch.entries) {
        body.U32(entry.switchValue);
        body.U32(entry.nodeId);
    }
    return Item{AuBankItem_MusicSwitch, musicSwitch.node.id, body.Take()};
}

Item MusicPlaylistItem(const MusicPlaylistDescription& playlist) {
    BankBytes body;
    AppendMusicNode(body, playlist.node);
    AppendTransitionRules(body, playlist.rules);
    // The tree is written as a flat list in the caller's order, with `childCount` giving its
    // shape. Neither the order nor the counts are checked here.
    body.U32(static_cast<uint32_t>(playlist.items.size()));
    for (const PlaylistItemDescription& item : playlist.items) {
        body.U32(item.segmentId);
        body.U32(item.playlistItemId);
        body.U32(item.childCount);
        body.U32(item.rsType);
        body.U16(item.loopCount);
        body.U16(item.weight);
        body.U16(item.avoidRepeatCount);
        // A fixed zero byte ahead of the shuffle flag; with it each item takes 24 bytes, and
        // without it the flag and all later items would be misread.
        body.U8(0);
        body.U8(item.isShuffle ? 1 : 0);
    }
    return Item{AuBankItem_MusicRanSeq, playlist.node.id, body.Take()};
}

}  // namespace bankgen

// The segment bank, item by item in the order the engine reads them: the
// bus, the tracks and segments, then the actions and events.
#include "tools/bankgen/SegmentBank.h"

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

// A whole number of kilohertz, so the rate divides by 1000 without remainder when the tones' frame
// counts are worked out.
constexpr uint32_t kSegmentRate = 48000;
constexpr double kSegmentBarMs = 2000.0;  // 120 beats per minute in 4/4
constexpr double kSegmentToneMs = 250.0;
constexpr uint32_t kSegmentMedia = 1;
constexpr uint32_t kStingMedia = 2;
constexpr uint32_t kNextMedia = 3;
constexpr uint32_t kMissingStreamFile = 0x5EA11;

// The id is the hash of the name, so an event reaches the segment by hashing the same string.
// Children and stingers are left for the caller to fill in before the segment item is written.
MusicNodeDescription SegmentNode(const std::string& name, uint32_t busId) {
    MusicNodeDescription node;
    node.id = BankIdFromName(name);
    node.nodeBlock = PlainNodeBlock(busId, busId != 0);
    node.overrideMeter = true;
    node.gridPeriodMs = kSegmentBarMs;
    return node;
}

// Takes the bank as it stands at the call, which is why MakeSegmentBank fills bank.media before it
// builds the first track.
TrackDescription ToneTrack(const BankDescription& bank, const std::string& name, uint32_t mediaId,
                           double playAtMs) {
    TrackDescription track = InMemoryTrack(bank, BankIdFromName(name), mediaId);
    track.clips.push_back(ClipDescription{0, mediaId, playAtMs, 0.0, 0.0, kSegmentToneMs});
    return track;
}

}  // namespace

BankDescription MakeSegmentBank(const SegmentBankOptions& options) {
    BankDescription bank = NamedBank(options.name);
    GameSyncs syncs;
    // Declared whether or not the segment joins the group, under the same hash that the node's
    // state group uses further down.
    syncs.stateGroups.push_back(StateGroup{BankIdFromName(kSegmentStateGroup), 0, {}});
    bank.gameSyncs = syncs;
    const struct {
        uint32_t id;
        float hertz;
    } tones[] = {
        {kSegmentMedia, kSegmentToneHz}, {kStingMedia, kStingToneHz}, {kNextMedia, kNextToneHz}};
    for (const auto& tone : tones) {
        // The cast to whole milliseconds comes first: 250 * (48000 / 1000) = 12000 frames. A
        // fraction of a millisecond in the constant would be dropped here but kept in the clip's
        // length.
        const auto frames = static_cast<uint32_t>(kSegmentToneMs) * (kSegmentRate / 1000);
        bank.media.push_back(Media{tone.id, MakeToneWave(tone.hertz, frames, kSegmentRate, 0.25f)});
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));

    // The stinger's segment and the next segment.
    const TrackDescription sting = ToneTrack(bank, "Sting_Track", kStingMedia, 0.0);
    // Each track is written before the segment that lists it as a child, and the bus before them
    // both.
    bank.items.push_back(MusicTrackItem(sting));
    SegmentDescription stingSegment;
    stingSegment.node = SegmentNode("Sting", master.id);
    stingSegment.node.children = {sting.id};
    stingSegment.durationMs = kSegmentBarMs;
    // Marker 1 is the entry cue and marker 2 the exit cue. Here they span the whole bar, 0 to 2000
    // ms, so there is no pre-entry or post-exit.
    stingSegment.markers = {{1, 0.0}, {2, kSegmentBarMs}};
    bank.items.push_back(MusicSegmentItem(stingSegment));

    // Built once its segment has an id, then copied into both Next and Segment. With
    // stingerHasSegment off it names segment 0, while the Sting items stay in the bank all the
    // same.
    StingerDescription stinger{
        BankIdFromName(kSegmentTrigger), options.stingerHasSegment ? stingSegment.node.id : 0u,
        options.stingerSyncType, options.stingerDontRepeatMs, options.stingerLookAhead};

    const TrackDescription next = ToneTrack(bank, "Next_Track", kNextMedia, 0.0);
    bank.items.push_back(MusicTrackItem(next));
    SegmentDescription nextSegment;
    nextSegment.node = SegmentNode("Next", master.id);
    nextSegment.node.children = {next.id};
    if (options.stinger) nextSegment.node.stingers.push_back(stinger);
    nextSegment.durationMs = 2 * kSegmentBarMs;
    // In order of time, not of id. The cue at 600 ms falls 100 ms after the first beat ends, and
    // the exit cue is at 4000 ms.
    nextSegment.markers = {{1, 0.0}, {3, 600.0}, {2, 2 * kSegmentBarMs}};
    bank.items.push_back(MusicSegmentItem(nextSegment));

    // The segment: its tone starts with the segment, pre-entry included.
    SegmentDescription segment;
    segment.node = SegmentNode("Segment", master.id);
    const TrackDescription tone = ToneTrack(bank, "Segment_Track", kSegmentMedia, 0.0);
    bank.items.push_back(MusicTrackItem(tone));
    segment.node.children = {tone.id};
    if (options.streamedLookAheadMs != 0) {
        TrackDescription streamed;
        streamed.id = BankIdFromName("Segment_Streamed");
        streamed.sources.push_back(StreamedSource(kMissingStreamFile, kCodecPcm));
        // The clip below names its media by this id, so the two must agree.
        streamed.sources.back().mediaId = kMissingStreamFile;
        streamed.clips.push_back(
            ClipDescription{0, kMissingStreamFile, 0.0, 0.0, 0.0, kSegmentToneMs});
        streamed.nodeBlock = PlainNodeBlock(0, false);
        streamed.lookAheadMs = options.streamedLookAheadMs;
        bank.items.push_back(MusicTrackItem(streamed));
        segment.node.children.push_back(streamed.id);
    }
    if (options.stateSyncType >= 0) {
        // This replaces the block SegmentNode made instead of adding to it, so the master bus has
        // to be named again.
        ActorNodeBase base;
        base.outputBusId = master.id;
        base.positioning.overrideParent = true;
        base.stateGroups.push_back(NodeStateGroup{
            BankIdFromName(kSegmentStateGroup), static_cast<uint8_t>(options.stateSyncType), {}});
        segment.node.nodeBlock = ActorNodeBlock(base);
    }
    if (options.stinger) segment.node.stingers.push_back(stinger);
    // With a pre-entry of 500 ms, two bars and a post-exit of 1000 ms, the active part is 4000 ms
    // and the segment 5500 ms, with its entry cue at 500 and its exit cue at 4500.
    const double activeMs = options.activeBars * kSegmentBarMs;
    segment.durationMs = options.preEntryMs + activeMs + options.postExitMs;
    segment.markers.push_back({1, options.preEntryMs});
    // User cues count up from 10, clear of the entry and exit ids. Their times are shifted by the
    // pre-entry but not sorted, so the caller lists them in rising order and inside the active
    // bars to keep the markers ordered by time.
    uint32_t cueId = 10;
    for (double cue : options.userCuesMs)
        segment.markers.push_back({cueId++, options.preEntryMs + cue});
    segment.markers.push_back({2, options.preEntryMs + activeMs});
    bank.items.push_back(MusicSegmentItem(segment));

    // The targets are hashes of the names passed to SegmentNode, so a segment renamed there must
    // be renamed here too.
    AddOneActionEvent(bank, "Play_Segment", 0x4011, BankIdFromName("Segment"));
    AddOneActionEvent(bank, "Stop_Segment", 0x1011, BankIdFromName("Segment"));
    AddOneActionEvent(bank, "Play_Next", 0x4011, BankIdFromName("Next"));
    return bank;
}

}  // namespace bankgen

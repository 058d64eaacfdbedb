// The playlist bank, item by item in the order the engine reads them: the
// bus, the tracks and segments, the playlist container, then the events.
#include "tools/bankgen/PlaylistBank.h"

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

// Builds the bank in memory from generated tones: they become media 1 to 3, each gets a track and
// a segment, and containers then refer to the segments by id. Ids are derived from names, so a
// name must be spelled the same where an item is made and where it is referred to. The options
// shape the playlist and its rules, and `mood` puts a music switch on top of the finished
// playlist.
constexpr uint32_t kPlaylistRate = 48000;
constexpr double kPlaylistBarMs = 2000.0;  // 120 beats per minute in 4/4
constexpr double kPlaylistToneMs = 250.0;

void AddToneSegment(BankDescription& bank, const std::string& name, uint32_t mediaId,
                    uint32_t busId) {
    TrackDescription track = InMemoryTrack(bank, BankIdFromName(name + "_Track"), mediaId);
    track.clips.push_back(ClipDescription{0, mediaId, 0.0, 0.0, 0.0, kPlaylistToneMs});
    bank.items.push_back(MusicTrackItem(track));

    SegmentDescription segment;
    segment.node.id = BankIdFromName(name);
    // Bus 0 marks a child of a container: it then also gives up its own positioning and follows
    // the container's.
    segment.node.nodeBlock = PlainNodeBlock(busId, busId != 0);
    segment.node.children = {track.id};
    segment.durationMs = kPlaylistBarMs;
    // The exit cue sits at the full 2000 ms, the same as the duration, so nothing of the segment
    // lies behind it.
    segment.markers = {{1, 0.0}, {2, kPlaylistBarMs}};
    bank.items.push_back(MusicSegmentItem(segment));
}

}  // namespace

BankDescription MakePlaylistBank(const PlaylistBankOptions& options) {
    BankDescription bank = NamedBank(options.name);
    const struct {
        uint32_t id;
        float hertz;
    } tones[] = {{1, kPlaylistLowHz}, {2, kPlaylistHighHz}, {3, kPlaylistBridgeHz}};
    for (const auto& tone : tones) {
        // 250 * (48000 / 1000) = 12000 frames. The integer division is exact only for rates that
        // are multiples of 1000.
        const auto frames = static_cast<uint32_t>(kPlaylistToneMs) * (kPlaylistRate / 1000);
        bank.media.push_back(
            Media{tone.id, MakeToneWave(tone.hertz, frames, kPlaylistRate, 0.25f)});
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));
    AddToneSegment(bank, "Low", 1, 0);
    AddToneSegment(bank, "High", 2, 0);
    // Bridge is built whatever the options say, but it is not a child of the playlist; only the
    // bridge rule and the mood switch refer to it.
    AddToneSegment(bank, "Bridge", 3, 0);

    MusicPlaylistDescription playlist;
    playlist.node.id = BankIdFromName("Playlist");
    playlist.node.nodeBlock = PlainNodeBlock(master.id, true);
    playlist.node.children = {BankIdFromName("Low"), BankIdFromName("High")};
    playlist.node.overrideMeter = true;
    playlist.node.gridPeriodMs = kPlaylistBarMs;
    TransitionRuleDescription rule;
    rule.syncType = options.syncType;
    playlist.rules.push_back(rule);
    // The general rule was copied into the list, so changing `rule` here leaves that copy alone
    // and the second one keeps its sync type. Rules are searched from the last, so the narrower
    // Low to High rule has to come after the general one.
    if (options.bridge) {
        rule.sourceId = BankIdFromName("Low");
        rule.destinationId = BankIdFromName("High");
        rule.hasTransitionSegment = true;
        rule.transitionSegmentId = BankIdFromName("Bridge");
        playlist.rules.push_back(rule);
    }
    // The group's child count must equal the number of items that follow it. The extra item takes
    // id 4, giving the order 1, 2, 4, 3, so Low and High keep the ids that `moodJumpTo` uses.
    const uint32_t children = options.missingSegmentId != 0 ? 3 : 2;
    playlist.items = {{0, 1, children, 0, options.loopCount, 50, 0, false},
                      {BankIdFromName("Low"), 2, 0, 0, 1, 50, 0, false}};
    if (options.missingSegmentId != 0) {
        playlist.items.push_back({options.missingSegmentId, 4, 0, 0, 1, 50, 0, false});
    }
    playlist.items.push_back({BankIdFromName("High"), 3, 0, 0, 1, 50, 0, false});
    bank.items.push_back(MusicPlaylistItem(playlist));

    AddOneActionEvent(bank, "Play_Playlist", 0x4011, playlist.node.id);
    AddOneActionEvent(bank, "Stop_Playlist", 0x1011, playlist.node.id);
    if (!options.mood) return bank;

    // The playlist and Bridge move under the switch.
    MusicSwitchDescription mood;
    mood.node.id = BankIdFromName("Mood");
    mood.node.nodeBlock = PlainNodeBlock(master.id, true);
    mood.node.children = {BankIdFromName("Bridge"), playlist.node.id};
    mood.node.overrideMeter = true;
    mood.node.gridPeriodMs = kPlaylistBarMs;
    TransitionRuleDescription leave;
    leave.syncType = 7;
    mood.rules.push_back(leave);
    TransitionRuleDescription intoPlaylist = leave;
    intoPlaylist.destinationId = playlist.node.id;
    intoPlaylist.jumpToItem = options.moodJumpTo;
    // Pushed last so that it is found before `leave`, which would match this change too; a change
    // to Bridge falls through to `leave`.
    mood.rules.push_back(intoPlaylist);
    mood.groupId = BankIdFromName(kPlaylistMoodGroup);
    mood.defaultSwitch = BankIdFromName("Calm");
    mood.entries = {{BankIdFromName("Calm"), BankIdFromName("Bridge")},
                    {BankIdFromName("Tense"), playlist.node.id}};
    bank.items.push_back(MusicSwitchItem(mood));
    AddOneActionEvent(bank, "Play_Mood", 0x4011, mood.node.id);
    return bank;
}

}  // namespace bankgen

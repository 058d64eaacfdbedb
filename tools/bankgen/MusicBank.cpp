// The music bank, item by item in the order the engine reads them: the bus,
// the tracks, the segments above them, then the switch and the playlist.
#include "tools/bankgen/MusicBank.h"

#include <vector>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

constexpr uint32_t kMusicRate = 48000;
constexpr double kBarMs = 2000.0;  // 120 beats per minute in 4/4
constexpr double kToneMs = 500.0;

// A one-bar segment whose track loops the tone of `mediaId` over the bar.
void AddMusicSegment(BankDescription& bank, const std::string& name, uint32_t mediaId) {
    // The tone must already be in `bank.media`, since the track's source is described from it. The
    // track is pushed before the segment that lists it as a child.
    TrackDescription track = InMemoryTrack(bank, BankIdFromName(name + "_Track"), mediaId);
    // The end trim is positive and extends the clip beyond its source: 500 ms of tone plus 1500 ms
    // make the 2000 ms bar, so the tone is heard four times.
    track.clips.push_back(ClipDescription{0, mediaId, 0.0, 0.0, kBarMs - kToneMs, kToneMs});
    track.lookAheadMs = 100;
    bank.items.push_back(MusicTrackItem(track));

    bank.items.push_back(MusicSegmentItem(OneTrackSegment(name, track.id, kBarMs)));
}

}  // namespace

BankDescription MakeMusicBank(const std::string& name) {
    BankDescription bank = NamedBank(name);
    const float hertz[] = {220.0f, 329.63f, 880.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        // 500 ms x 48 frames per ms = 24000 frames.
        const auto frames = static_cast<uint32_t>(kToneMs) * (kMusicRate / 1000);
        // Media ids run from 1 to 3 and are the numbers passed to AddMusicSegment below.
        bank.media.push_back(Media{i + 1, MakeToneWave(hertz[i], frames, kMusicRate, 0.25f)});
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));

    AddMusicSegment(bank, "Calm", 1);
    AddMusicSegment(bank, "Tense", 2);
    AddMusicSegment(bank, "Sting", 3);
    // Verse and Chorus reuse the first two tones, but get tracks and segments of their own because
    // those ids come from the name.
    AddMusicSegment(bank, "Verse", 1);
    AddMusicSegment(bank, "Chorus", 2);

    MusicSwitchDescription mood;
    mood.node.id = BankIdFromName("Mood");
    mood.node.nodeBlock = PlainNodeBlock(master.id);
    // Children are linked by id alone, so these strings must match the names given to
    // AddMusicSegment.
    mood.node.children = {BankIdFromName("Calm"), BankIdFromName("Tense")};
    mood.node.overrideMeter = true;
    mood.node.gridPeriodMs = kBarMs;
    // Sting is not among the children; only this stinger refers to it.
    mood.node.stingers.push_back(
        StingerDescription{BankIdFromName("Hit"), BankIdFromName("Sting"), 3, 1000, 0});
    // Source and destination ids keep their defaults, and the same rule serves the playlist below.
    TransitionRuleDescription rule;
    rule.sourceFade.timeMs = 100;
    rule.destinationFade.timeMs = 100;
    mood.rules.push_back(rule);
    mood.groupId = BankIdFromName(kMusicSwitchGroup);
    mood.defaultSwitch = BankIdFromName(kMusicSwitchCalm);
    mood.entries = {{BankIdFromName(kMusicSwitchCalm), BankIdFromName("Calm")},
                    {BankIdFromName(kMusicSwitchTense), BankIdFromName("Tense")}};
    bank.items.push_back(MusicSwitchItem(mood));

    MusicPlaylistDescription song;
    song.node.id = BankIdFromName("Song");
    song.node.nodeBlock = PlainNodeBlock(master.id);
    song.node.children = {BankIdFromName("Verse"), BankIdFromName("Chorus")};
    song.node.overrideMeter = true;
    song.node.gridPeriodMs = kBarMs;
    song.rules.push_back(rule);
    // The tree is flattened with each parent ahead of its children, and the third field is the
    // child count: item 1 owns items 2 and 3, item 3 owns 4 and 5. Groups have segment id 0. In
    // the random group the weights 70 and 30 favour Chorus.
    song.items = {
        {0, 1, 2, 0, 2, 50, 0, false},                         // the root: in sequence, twice
        {BankIdFromName("Verse"), 2, 0, 0, 1, 50, 0, false},   //
        {0, 3, 2, 3, 1, 50, 1, false},                         // one of two at random
        {BankIdFromName("Chorus"), 4, 0, 0, 1, 70, 0, false},  //
        {BankIdFromName("Verse"), 5, 0, 0, 1, 30, 0, false},   //
    };
    bank.items.push_back(MusicPlaylistItem(song));
    return bank;
}

}  // namespace bankgen

// The music-switch bank, item by item in the order the engine reads them:
// the bus, each segment's track before the segment, the switch, then the
// play action and its event.
#include "tools/bankgen/MusicSwitchBank.h"

#include <vector>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/MusicItems.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

constexpr uint32_t kSwitchBankRate = 48000;
constexpr double kSwitchBankBeatMs = 500.0;  // 120 beats per minute
constexpr uint32_t kSwitchBankBeats = 16;    // four bars of 4/4

// Four bars of the tone of `mediaId`: one clip a beat, each starting the
// 500 ms tone again (a whole number of periods, so the beats join).
void AddBarsSegment(BankDescription& bank, const std::string& name, uint32_t mediaId) {
    TrackDescription track = InMemoryTrack(bank, BankIdFromName(name + "_Track"), mediaId);
    for (uint32_t beat = 0; beat < kSwitchBankBeats; ++beat) {
        track.clips.push_back(
            ClipDescription{0, mediaId, beat * kSwitchBankBeatMs, 0.0, 0.0, kSwitchBankBeatMs});
    }
    bank.items.push_back(MusicTrackItem(track));

    const double durationMs = kSwitchBankBeats * kSwitchBankBeatMs;
    bank.items.push_back(MusicSegmentItem(OneTrackSegment(name, track.id, durationMs)));
}

}  // namespace

BankDescription MakeMusicSwitchBank(const std::string& name) {
    BankDescription bank = NamedBank(name);
    const float hertz[] = {220.0f, 330.0f};
    const auto frames = static_cast<uint32_t>(kSwitchBankBeatMs) * (kSwitchBankRate / 1000);
    for (uint32_t i = 0; i < 2; ++i) {
        bank.media.push_back(Media{i + 1, MakeToneWave(hertz[i], frames, kSwitchBankRate, 0.25f)});
    }
    BusDescription master;
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));
    AddBarsSegment(bank, "Calm_Bars", 1);
    AddBarsSegment(bank, "Tense_Bars", 2);

    MusicSwitchDescription moods;
    moods.node.id = BankIdFromName("Moods");
    moods.node.nodeBlock = PlainNodeBlock(master.id);
    moods.node.children = {BankIdFromName("Calm_Bars"), BankIdFromName("Tense_Bars")};
    moods.node.overrideMeter = true;
    moods.node.gridPeriodMs = 4 * kSwitchBankBeatMs;
    // Rules are searched from the last: the first segment comes in from
    // silence at once, every later change waits for the next bar.
    TransitionRuleDescription nextBar;
    nextBar.syncType = 2;
    nextBar.sourceFade.timeMs = 100;
    nextBar.destinationFade.timeMs = 100;
    TransitionRuleDescription fromSilence;
    fromSilence.sourceId = 0;
    fromSilence.syncType = 0;
    moods.rules = {nextBar, fromSilence};
    moods.groupId = BankIdFromName(kMusicSwitchBankGroup);
    moods.defaultSwitch = BankIdFromName(kMusicSwitchBankCalm);
    moods.entries = {{BankIdFromName(kMusicSwitchBankCalm), BankIdFromName("Calm_Bars")},
                     {BankIdFromName(kMusicSwitchBankTense), BankIdFromName("Tense_Bars")}};
    bank.items.push_back(MusicSwitchItem(moods));

    ActionDescription play;
    play.id = BankIdFromName("Moods_Play");
    play.target = moods.node.id;
    bank.items.push_back(ActionItem(play));
    bank.items.push_back(EventItem(BankIdFromName(kMusicSwitchBankEvent), {play.id}));
    return bank;
}

}  // namespace bankgen

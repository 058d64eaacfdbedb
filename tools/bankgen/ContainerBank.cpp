// The container bank, item by item in the order the engine reads them: the
// bus, the sounds, the containers above them, the actions, the events.
#include "tools/bankgen/ContainerBank.h"

#include <vector>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ContainerItems.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"

namespace bankgen {

namespace {

// Divides evenly by 1000, so a tone length in milliseconds becomes whole frames: 300 ms is 300 *
// 48 = 14400.
constexpr uint32_t kContainerRate = 48000;

// 2-D, routed to `busId`; a child (bus 0) follows its container.
std::vector<uint8_t> ContainerNodeBlock(uint32_t busId) {
    return PlainNodeBlock(busId, busId != 0);
}

void AddContainerSound(BankDescription& bank, const std::string& name, uint32_t mediaId,
                       int16_t loops) {
    // The media must already be in the bank, because the source's offset is worked out from the
    // media list. An unknown media id leaves the default source, with nothing reported.
    SoundDescription sound;
    sound.id = BankIdFromName(name);
    sound.loopCount = loops;
    (void)InMemorySource(bank, mediaId, sound.source);
    sound.nodeBlock = ContainerNodeBlock(0);
    bank.items.push_back(SoundItem(sound));
}

}  // namespace

BankDescription MakeContainerBank(const ContainerBankOptions& options) {
    BankDescription bank = NamedBank(options.name);
    // A major triad on A3, and the two footstep tones.
    const float hertz[] = {220.0f, 277.18f, 329.63f, 110.0f, 660.0f};
    const uint32_t frames = options.toneMs * (kContainerRate / 1000);
    for (uint32_t i = 0; i < 5; ++i) {
        // The footstep tones loop: a whole number of periods each.
        const uint32_t length = i < 3 ? frames : kContainerRate / 10;
        // Media ids run from 1 to 5 in the order of the table: 1 to 3 are the triad, 4 and 5 the
        // footsteps. The footstep tones last 4800 frames, a tenth of a second, which holds 11
        // periods of 110 Hz and 66 of 660 Hz.
        bank.media.push_back(Media{i + 1, MakeToneWave(hertz[i], length, kContainerRate, 0.25f)});
    }
    BusDescription master;
    // The containers made below carry this id in their node blocks.
    master.id = BankIdFromName("Master");
    bank.items.push_back(BusItem(master, false));

    // Each of the four containers gets three sounds of its own, "Strum_1" to "Chord_3". These
    // twelve sounds share the first three media.
    const char* kinds[] = {"Strum", "Steps", "Arpeggio", "Chord"};
    for (const char* kind : kinds) {
        for (uint32_t i = 0; i < 3; ++i)
            AddContainerSound(bank, std::string(kind) + "_" + std::to_string(i + 1), i + 1, 1);
    }
    // Rebuilds the ids from the same name pattern as the loop above; if one pattern changes, the
    // containers point at sounds that don't exist.
    auto triad = [](const std::string& kind) {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < 3; ++i)
            ids.push_back(BankIdFromName(kind + "_" + std::to_string(i + 1)));
        return ids;
    };
    auto ranSeq = [&](const std::string& kind, uint8_t mode, bool continuous) {
        RanSeqDescription container;
        container.id = BankIdFromName(kind);
        container.nodeBlock = ContainerNodeBlock(master.id);
        container.mode = mode;
        container.continuous = continuous;
        // Only the continuous container takes the loop option; the others get 1.
        container.loopCount = continuous ? options.arpeggioLoops : 1;
        // Avoiding repeats is set for random mode alone; a sequence gets 0.
        container.avoidRepeatCount = mode == 0 ? 1 : 0;
        container.children = triad(kind);
        // Equal weights give the three tones the same chance in the random container.
        for (uint32_t id : container.children) container.playlist.push_back(PlaylistEntry{id, 50});
        bank.items.push_back(RanSeqContainerItem(container));
    };
    ranSeq("Strum", 0, false);
    ranSeq("Steps", 1, false);
    ranSeq("Arpeggio", 1, true);

    // No layers are added, so the item's layer count is 0 and the chord is just its three
    // children.
    LayerContainerDescription chord;
    chord.id = BankIdFromName("Chord");
    chord.nodeBlock = ContainerNodeBlock(master.id);
    chord.children = triad("Chord");
    bank.items.push_back(LayerContainerItem(chord));

    // Loop count 0 marks the looping tones; the triad sounds are given 1.
    AddContainerSound(bank, "Footstep_Low", 4, 0);
    AddContainerSound(bank, "Footstep_High", 5, 0);
    SwitchDescription footsteps;
    footsteps.id = BankIdFromName("Footsteps");
    footsteps.nodeBlock = ContainerNodeBlock(master.id);
    footsteps.groupType = 0;
    footsteps.groupId = BankIdFromName(kContainerSwitchGroup);
    // Has to be one of the value ids listed below, or the default would select no child.
    footsteps.defaultValue = BankIdFromName(kContainerSwitchLow);
    footsteps.continuous = true;
    footsteps.children = {BankIdFromName("Footstep_Low"), BankIdFromName("Footstep_High")};
    footsteps.values = {{BankIdFromName(kContainerSwitchLow), {BankIdFromName("Footstep_Low")}},
                        {BankIdFromName(kContainerSwitchHigh), {BankIdFromName("Footstep_High")}}};
    for (uint32_t child : footsteps.children) {
        // Filled by position: not first-only, not carried across a switch, stopped on switching
        // away (1), then fade-out and fade-in. Reordering the struct's fields would silently
        // change what these mean.
        footsteps.settings.push_back(SwitchChildSettings{
            child, false, false, 1, options.switchFadeMs, options.switchFadeMs});
    }
    bank.items.push_back(SwitchContainerItem(footsteps));

    // Event targets are found by hashing the container's name again, so these strings must match
    // those used above.
    for (const char* kind : {"Strum", "Steps", "Arpeggio", "Chord", "Footsteps"})
        AddOneActionEvent(bank, std::string("Play_") + kind, 0x4011, BankIdFromName(kind));
    AddOneActionEvent(bank, "Stop_Footsteps", 0x1011, BankIdFromName("Footsteps"));
    return bank;
}

}  // namespace bankgen

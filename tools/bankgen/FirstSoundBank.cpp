// The first-sound bank, item by item in the order the engine reads them:
// the bus, the sounds, the actions, the events.
#include "tools/bankgen/FirstSoundBank.h"

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace bankgen {

namespace {

// One row gives a sound, the event that plays it, the media it reads and its pitch shift.
struct FirstSound {
    const char* sound;
    const char* event;
    uint32_t mediaId;
    float pitchCents;
};

}  // namespace

BankDescription MakeFirstSoundBank(const FirstSoundOptions& options) {
    BankDescription bank;
    bank.bankId = BankIdFromName(options.name);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, options.name}}});
    // The product is taken in 64 bits because at 48000 Hz it would pass 32 bits from 89479 ms on.
    // The division rounds down: 1 ms at 44100 Hz gives 44 frames.
    const uint32_t pcmFrames =
        static_cast<uint32_t>(uint64_t{options.durationMs} * kFirstSoundPcmRate / 1000);
    const uint32_t adpcmFrames =
        static_cast<uint32_t>(uint64_t{options.durationMs} * kFirstSoundAdpcmRate / 1000);
    // Both media go in before the sounds, since InMemorySource is handed the bank and a media id
    // to fill each source.
    bank.media.push_back(
        Media{kFirstSoundPcmMedia,
              WriteWave(MakeSineWave(WaveEncoding::Pcm16, kFirstSoundHertz, pcmFrames,
                                     kFirstSoundPcmRate, 1, options.amplitude))});
    bank.media.push_back(
        Media{kFirstSoundAdpcmMedia,
              WriteWave(MakeSineWave(WaveEncoding::Adpcm, kFirstSoundHertz, adpcmFrames,
                                     kFirstSoundAdpcmRate, 1, options.amplitude))});

    const uint32_t busId = options.masterBus ? BankIdFromName(kFirstSoundMasterBus) : 0;
    if (options.masterBus) {
        BusDescription bus;
        bus.id = busId;
        bank.items.push_back(BusItem(bus, false));
    }

    // The octave row reuses the PCM media and differs by pitch alone, so two media serve three
    // sounds.
    const FirstSound sounds[] = {
        {kFirstSoundPcmSound, kFirstSoundPcmEvent, kFirstSoundPcmMedia, 0.0f},
        {kFirstSoundAdpcmSound, kFirstSoundAdpcmEvent, kFirstSoundAdpcmMedia, 0.0f},
        {kFirstSoundOctaveSound, kFirstSoundOctaveEvent, kFirstSoundPcmMedia,
         kFirstSoundOctaveCents},
    };
    for (const FirstSound& entry : sounds) {
        SoundDescription sound;
        sound.id = BankIdFromName(entry.sound);
        // A sound whose source can't be filled is left out of the bank.
        if (!InMemorySource(bank, entry.mediaId, sound.source)) continue;
        ActorNodeBase base;
        base.outputBusId = busId;
        base.params.pitch.value = entry.pitchCents;
        // The override makes the sound's own 2-D setting count instead of its parent's.
        base.positioning.overrideParent = true;
        base.positioning.threeD = false;
        sound.nodeBlock = ActorNodeBlock(base);
        bank.items.push_back(SoundItem(sound));
    }
    // Separate loops over the same table keep all sounds ahead of all actions, and all actions
    // ahead of all events.
    for (const FirstSound& entry : sounds) {
        ActionDescription action;
        // The event loop below rebuilds this name to get the same id, so the suffix must change in
        // both places.
        action.id = BankIdFromName(std::string(entry.event) + "_Action");
        action.typeWord = 0x4011;  // play the target for the posting game object
        action.target = BankIdFromName(entry.sound);
        action.bankId = bank.bankId;
        bank.items.push_back(ActionItem(action));
    }
    for (const FirstSound& entry : sounds) {
        bank.items.push_back(EventItem(BankIdFromName(entry.event),
                                       {BankIdFromName(std::string(entry.event) + "_Action")}));
    }
    return bank;
}

}  // namespace bankgen

// The beat-marked music bank the baseball and block slider kits share.
#include "tools/minigamekit/BeatMusicBank.h"

#include <cmath>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/WaveWriter.h"

namespace minigamekit {

// Builds the chain from the far end back: media 1 holds the wave, the sound plays that media, the
// action targets the sound and the event lists the action. Each link is an id hashed from a name,
// so the three names in `music` must differ.
std::vector<uint8_t> BeatMusicBankBytes(const BeatMusic& music) {
    using namespace bankgen;
    constexpr uint32_t kRate = 48000;
    // The negated comparison also turns away NaN, which `beatSeconds <= 0.0f` would let through.
    if (music.beats == 0 || !(music.beatSeconds > 0.0f) || music.beatSeconds > 60.0f) return {};
    // Rounded once per beat, so the loop is a whole number of equal beats: 0.5 s gives 24000
    // samples, and four beats 96000 with markers at 0, 24000, 48000 and 72000.
    const uint32_t beatSamples = uint32_t(std::lround(double(music.beatSeconds) * kRate));
    BankDescription bank;
    bank.bankId = BankIdFromName(music.bankName);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, music.bankName}}});
    WaveDescription wave =
        MakeSineWave(WaveEncoding::Pcm16, music.pitch, music.beats * beatSamples, kRate, 1, 0.05f);
    for (uint32_t beat = 0; beat < music.beats; ++beat)
        wave.markers.push_back({beat + 1, beat * beatSamples, "beat" + std::to_string(beat + 1)});
    bank.media.push_back(Media{1, WriteWave(wave)});
    SoundDescription sound;
    sound.id = BankIdFromName(music.soundName);
    sound.loopCount = 0;
    // Looks up media 1, so the wave has to be in the bank already.
    if (!InMemorySource(bank, 1, sound.source)) return {};
    ActorNodeBase base;
    base.positioning.overrideParent = true;
    base.positioning.threeD = false;
    sound.nodeBlock = ActorNodeBlock(base);
    bank.items.push_back(SoundItem(sound));
    ActionDescription action;
    // The suffix gives the action an id apart from its event's.
    action.id = BankIdFromName(music.playEvent + "_Action");
    action.typeWord = 0x4011;  // play the target for the posting game object
    action.target = sound.id;
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    bank.items.push_back(EventItem(BankIdFromName(music.playEvent), {action.id}));
    return WriteBank(bank);
}

// Both names go unescaped into single-quoted Lua strings, so they must hold no quote or backslash.
std::string BeatMusicLoaderScript(const std::string& module, const std::string& bankFile) {
    return "module('" + module + "', package.seeall)\n"
           "function OnGameStart(id, args)\n"
           "  -- the game music with its beat markers\n"
           "  toskSound.LoadBank('" + bankFile + "')\n"
           "end\n";
}

}  // namespace minigamekit

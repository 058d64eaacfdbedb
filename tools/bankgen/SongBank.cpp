// A song's sound bank, item by item in the order the engine reads them: the
// buses (the master first), the sounds, then each event after its actions.
#include "tools/bankgen/SongBank.h"

#include <cmath>

#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ExternalSourceSound.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/VorbisEncoder.h"

namespace bankgen {

namespace {

// Type words: the kind, acting on the target for every game object.
constexpr uint32_t kPlay = 0x4011;  // for the posting object
// The last digit sets the scope: 1 in kPlay for the posting object, 0 here for all of them.
constexpr uint32_t kStopAll = 0x1010;
constexpr uint32_t kPauseAll = 0x2010;
constexpr uint32_t kResumeAll = 0x3010;

constexpr float kSilentDb = -96.3f;
constexpr uint32_t kCurveLinear = 4;
constexpr uint32_t kCurveVolume = 1;  // the node's first curve

// 0..100 percent of a slider onto a bus's volume: silence at 0, full at 100,
// with most of the travel in the upper half where the ear hears it.
NodeRtpc SongPercentVolume(const char* parameter) {
    // Points stand in rising order of the parameter. A slider at 75 lies halfway between -12 and 0
    // dB and gives -6 dB; at the starting value of 100 the bus is left at 0 dB.
    return NodeRtpc{
        BankIdFromName(parameter),
        0,
        kCurveVolume,
        0,
        {CurvePoint{0.0f, kSilentDb, kCurveLinear}, CurvePoint{25.0f, -24.0f, kCurveLinear},
         CurvePoint{50.0f, -12.0f, kCurveLinear}, CurvePoint{100.0f, 0.0f, kCurveLinear}}};
}

// A null parent makes a top bus with parent id 0, and a null parameter leaves the bus without a
// volume curve.
Item SongBus(const char* name, const char* parent, const char* volumeParameter) {
    BusDescription bus;
    bus.id = BankIdFromName(name);
    bus.parentBusId = parent != nullptr ? BankIdFromName(parent) : 0;
    if (volumeParameter != nullptr) bus.rtpcs.push_back(SongPercentVolume(volumeParameter));
    return BusItem(bus, false);
}

// A short decaying tone: the metronome's tick.
WaveDescription SongClick(float frequency, float amplitude) {
    WaveDescription wave;
    constexpr uint32_t kFrames = 2400;  // 50 ms
    wave.frames.resize(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / wave.sampleRate;
        // Over the tick's 50 ms the envelope falls to exp(-4.5), about 1 percent, so cutting the
        // wave off there leaves no audible step.
        const double envelope = std::exp(-t * 90.0);
        // Amplitudes up to 1 stay within 16 bits, since the envelope and the sine never exceed 1.
        wave.frames[i] = int16_t(
            std::lround(32767.0 * amplitude * envelope * std::sin(2.0 * M_PI * frequency * t)));
    }
    return wave;
}

// The action is a copy: the ids set here don't reach the caller's struct, and the new id comes
// back only through `actions`. The caller then writes the event from that list, after its actions.
void AddSongAction(BankDescription& bank, const std::string& name, ActionDescription action,
                   std::vector<uint32_t>& actions) {
    action.id = BankIdFromName(name);
    action.bankId = bank.bankId;
    bank.items.push_back(ActionItem(action));
    actions.push_back(action.id);
}

// Shorthand for an event of one action. The target is given by name, so it must be spelled exactly
// as where the item's id was hashed.
void AddSongEvent(BankDescription& bank, const std::string& event, uint32_t typeWord,
                  const char* target) {
    ActionDescription action;
    action.typeWord = typeWord;
    action.target = BankIdFromName(target);
    AddOneActionEvent(bank, event, action);
}

}  // namespace

std::string SongBankFileName(const std::string& key) {
    return "Song_" + key + ".bnk";
}

std::string SongPlayEvent(const std::string& key) {
    return "Play_" + key;
}

std::string SongPreviewEvent(const std::string& key) {
    return "Play_30Sec_" + key;
}

std::string SongStreamFileName(uint32_t streamId) {
    return std::to_string(streamId) + ".wem";
}

// The names are spelled out again, not collected from a built bank, so a name changed in
// MakeSongBank must be changed here as well.
std::vector<std::string> SongBankNames(const std::string& key) {
    return {SongPlayEvent(key),
            SongPreviewEvent(key),
            "Song_" + key + "_Sound",
            "Song_" + key + "_Preview",
            "Song_" + key + "_Stream",
            kSongMasterBus,
            kSongVolumeBus,
            kSongMusicBus,
            kSongPreviewBus,
            kSongClickBus,
            kSongReplayBus,
            kStopMusicEvent,
            kPauseMusicEvent,
            kResumeMusicEvent,
            kFreezeMusicEvent,
            kUnfreezeMusicEvent,
            kStopPreviewEvent,
            kClickEvent,
            kAccentClickEvent,
            kReplayPlayEvent,
            kReplayStopEvent,
            kReplaySource,
            kReplaySound,
            kMusicVolumeParameter,
            kMasterVolumeParameter};
}

SongBank MakeSongBank(const std::string& key, const WaveDescription& audio) {
    SongBank song;
    BankDescription& bank = song.bank;
    const std::string fileName = SongBankFileName(key);
    // The id is taken from the file name with its ending, while the name recorded beside it has
    // none.
    bank.bankId = BankIdFromName(fileName);
    bank.names.push_back(BankNameGroup{1, {BankName{bank.bankId, "Song_" + key}}});

    // The parameters start where the song is heard in full.
    GameSyncs syncs;
    syncs.defaults = {{BankIdFromName(kMusicVolumeParameter), 100.0f},
                      {BankIdFromName(kMasterVolumeParameter), 100.0f}};
    bank.gameSyncs = syncs;

    const std::string clickName = "Song_Click";
    const std::string accentName = "Song_Click_Accent";
    // The media ids are hashes of the click names. The loop that makes the click sounds finds the
    // media by the same hashes, so the media must be in the bank before it runs.
    bank.media.push_back(Media{BankIdFromName(clickName), WriteWave(SongClick(1500.0f, 0.35f))});
    bank.media.push_back(Media{BankIdFromName(accentName), WriteWave(SongClick(2200.0f, 0.5f))});

    // The same master as every bank of the game brings: the first bus read.
    bank.items.push_back(SongBus(kSongMasterBus, nullptr, nullptr));
    // All the song's other buses hang under this one, so Master_Volume reaches each of them.
    // MusicVolume sits on the music bus alone: fading the music leaves the clicks, the preview and
    // the replay at their level.
    bank.items.push_back(SongBus(kSongVolumeBus, kSongMasterBus, kMasterVolumeParameter));
    bank.items.push_back(SongBus(kSongMusicBus, kSongVolumeBus, kMusicVolumeParameter));
    bank.items.push_back(SongBus(kSongPreviewBus, kSongVolumeBus, nullptr));
    bank.items.push_back(SongBus(kSongClickBus, kSongVolumeBus, nullptr));
    bank.items.push_back(SongBus(kSongReplayBus, kSongVolumeBus, nullptr));

    // A copy, so that the encoding can be switched while the caller's audio stays as it was.
    WaveDescription stream = audio;
    stream.encoding = WaveEncoding::Vorbis;
    // The sound refers to the stream by this id alone, so song.stream has to be stored under
    // SongStreamFileName(song.streamId) to be found.
    song.streamId = BankIdFromName("Song_" + key + "_Stream");
    song.stream = WriteWave(stream);
    // Success is read back from the codec of the written bytes. When it is false the bank is still
    // filled in, so callers check ok before using the result.
    song.ok = !audio.frames.empty() && CodecKeyOfWave(song.stream) == kCodecVorbis;

    SoundDescription music;
    music.id = BankIdFromName("Song_" + key + "_Sound");
    music.source = StreamedSource(song.streamId, kCodecVorbis);
    music.nodeBlock = PlainNodeBlock(BankIdFromName(kSongMusicBus));
    bank.items.push_back(SoundItem(music));
    // Shares the music's source, so both sounds play the one streamed file. Only the id and the
    // bus differ, which lets the music bus be stopped or paused without touching the preview.
    SoundDescription preview = music;
    preview.id = BankIdFromName("Song_" + key + "_Preview");
    preview.nodeBlock = PlainNodeBlock(BankIdFromName(kSongPreviewBus));
    bank.items.push_back(SoundItem(preview));
    const std::pair<const std::string*, const char*> clicks[] = {{&clickName, kClickEvent},
                                                                 {&accentName, kAccentClickEvent}};
    // The pairs point at the two local strings above, which outlive the loop.
    for (const auto& [name, event] : clicks) {
        SoundDescription click;
        click.id = BankIdFromName(*name + "_Sound");
        if (!InMemorySource(bank, BankIdFromName(*name), click.source)) return song;
        click.nodeBlock = PlainNodeBlock(BankIdFromName(kSongClickBus));
        bank.items.push_back(SoundItem(click));
        // Written after the click's sound, so the action's target already stands in the bank.
        AddSongEvent(bank, event, kPlay, (*name + "_Sound").c_str());
    }

    AddSongEvent(bank, SongPlayEvent(key), kPlay, ("Song_" + key + "_Sound").c_str());
    // The preview plays from where the game seeks it, for thirty seconds.
    std::vector<uint32_t> actions;
    ActionDescription play;
    play.typeWord = kPlay;
    play.target = preview.id;
    AddSongAction(bank, SongPreviewEvent(key) + "_Action", play, actions);
    // The second action of the same event: it waits 30000 ms, then fades for 1000 ms, so the
    // preview is silent about 31 seconds after the post. Seeking moves the place in the song, not
    // this delay.
    ActionDescription end;
    end.typeWord = kStopAll;
    end.target = preview.id;
    end.delayMs = kPreviewMs;
    end.fadeMs = 1000;
    AddSongAction(bank, SongPreviewEvent(key) + "_End", end, actions);
    // Lists both action ids, play first, and follows the two action items it refers to.
    bank.items.push_back(EventItem(BankIdFromName(SongPreviewEvent(key)), actions));

    // A replay's recorded sound: no media in the bank, the post brings it.
    bank.items.push_back(SoundItem(ExternalSound(
        BankIdFromName(kReplaySound), BankIdFromName(kReplaySource), BankIdFromName(kSongReplayBus))));
    AddSongEvent(bank, kReplayPlayEvent, kPlay, kReplaySound);
    AddSongEvent(bank, kReplayStopEvent, kStopAll, kReplaySound);

    // These target buses, not sounds, so they act on whatever plays there and need no song key.
    // That lets the shared events be the same in each song's bank.
    AddSongEvent(bank, kStopPreviewEvent, kStopAll, kSongPreviewBus);
    AddSongEvent(bank, kStopMusicEvent, kStopAll, kSongMusicBus);
    AddSongEvent(bank, kPauseMusicEvent, kPauseAll, kSongMusicBus);
    AddSongEvent(bank, kResumeMusicEvent, kResumeAll, kSongMusicBus);
    // Freeze and unfreeze carry the same action types and target as pause and resume; only the
    // event names differ.
    AddSongEvent(bank, kFreezeMusicEvent, kPauseAll, kSongMusicBus);
    AddSongEvent(bank, kUnfreezeMusicEvent, kResumeAll, kSongMusicBus);
    return song;
}

}  // namespace bankgen

// The audio service over the sound engine: banks found through the media
// path hook, loads answered on the engine's bank thread, and a song whose
// position moves with the buffers the main thread renders (or with the clock
// when no bank holds it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Application/Win32/headless/HeadlessMix.h"
#include "Application/Win32/session/audio/AudioTextMessage.h"
#include "Application/Win32/session/audio/EngineAudioService.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/audio/SoundEngineService.h"
#include "Application/Win32/session/audio/SoundMediaPaths.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/songs/SessionRecording.h"
#include "Application/Win32/tests/LogLinesTestSupport.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/WavCapture.h"
#include "game/play/SongGame.h"
#include "game/play/tests/GameWorld.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"
#include "tools/bankgen/NodeBlocks.h"
#include "tools/bankgen/SongBank.h"
#include "tov/Log/Logger.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

namespace {

constexpr const char* kKey = "Test";

// Where the hook sends the engine: the test's folder.
fv_test::TempFolder* s_folder = nullptr;

bool HookIntoFolder(const char*, const char* fileName, char* out, size_t capacity) {
    if (s_folder == nullptr || !s_folder->Exists(fileName)) return false;
    std::snprintf(out, capacity, "%s", s_folder->Windows(fileName).c_str());
    return true;
}

// Answers of bank callbacks, with the thread each came on.
struct Answers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> heard;
    std::vector<std::thread::id> threads;

    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20),
                                [&] { return heard.size() >= count; });
    }
};

void Heard(const char* bankName, int32_t result, void* cookie) {
    auto* answers = static_cast<Answers*>(cookie);
    std::lock_guard<std::mutex> hold(answers->lock);
    answers->heard.push_back(std::string(bankName) + " " + std::to_string(result));
    answers->threads.push_back(std::this_thread::get_id());
    answers->changed.notify_all();
}

// An unload's callback carries no cookie: its answers go here.
Answers* s_unloads = nullptr;
void HeardUnload(const char* bankName, int32_t result, void*) {
    Heard(bankName, result, s_unloads);
}

// Two seconds of a stereo 220 Hz tone as the song.
bankgen::WaveDescription SongWave() {
    bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Pcm16, 220.0f, 96000, 48000, 2, 0.3f);
    return wave;
}

// A voice-over: a short line with two labelled markers.
bankgen::BankDescription VoiceBank() {
    using namespace bankgen;
    BankDescription bank = NamedBank("Voice.bnk");
    WaveDescription line = MakeSineWave(WaveEncoding::Pcm16, 300.0f, 4800, 48000);
    line.markers = {WaveMarker{1, 100, "$VO_Hello"}, WaveMarker{2, 2400, "$VO_World"}};
    bank.media.push_back(Media{41, WriteWave(line)});
    SoundDescription sound;
    sound.id = BankIdFromName("VO_Line");
    (void)InMemorySource(bank, 41, sound.source);
    sound.nodeBlock = PlainNodeBlock(0);
    bank.items.push_back(SoundItem(sound));
    AddOneActionEvent(bank, "Play_VO_Line", 0x4011, sound.id);
    return bank;
}

// Hears the audio service's text notifications.
class TextListener : public tov::IBase {
    TOV_DECLARE_CLASS(TextListener, 0xE0F26C30)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnText(TQAudioTextMessage* message, const tov::Category&) {
        heard.push_back(std::string(message->textKey.c_str()) + (message->clear ? " clear" : "") +
                        (message->voiceOverComplete ? " complete" : ""));
    }
    std::vector<std::string> heard;
};

class EngineAudio : public testing::Test {
protected:
    void SetUp() override {
        s_folder = &folder;
        const bankgen::SongBank song = bankgen::MakeSongBank(kKey, SongWave());
        ASSERT_TRUE(song.ok);
        const std::vector<uint8_t> bank = bankgen::WriteBank(song.bank);
        folder.Write(bankgen::SongBankFileName(kKey), bank);
        folder.Write(bankgen::SongStreamFileName(song.streamId), song.stream);
        // Cut short, and no bank at all.
        folder.Write("Song_Cut.bnk", std::vector<uint8_t>(bank.begin(), bank.begin() + 40));
        folder.Write("Song_Text.bnk", std::string("not a bank"));
        folder.Write("Voice.bnk", bankgen::WriteBank(VoiceBank()));
        SetSoundMediaPathHook(&HookIntoFolder);
        world.Start();
        ASSERT_EQ(engine->OnInit(), tov::kStepComplete);
        ASSERT_NE(world.services->RegisterSystemService(AudioService::kClassID, audio, 2000), 0);
        world.Frame(0.016);
        std::string reason;
        ASSERT_TRUE(render.Start(tov::utf8string(), 0.0, reason));
    }
    void TearDown() override {
        audio->OnShutdown();
        engine->OnShutdown();
        SetSoundMediaPathHook(nullptr);
        s_folder = nullptr;
    }

    // Loads the bank and waits for its callback; the callback's answer.
    std::string Load(const char* bank) {
        Answers answers;
        EXPECT_EQ(audio->LoadBank(bank, &Heard, &answers), kBankLoadStarted);
        EXPECT_TRUE(answers.WaitFor(1));
        return answers.heard.empty() ? "" : answers.heard[0];
    }
    int32_t Position(uint32_t playingId) {
        int32_t position = -1;
        return audio->GetPlayPosition(playingId, position) ? position : -1;
    }

    fv_test::TempFolder folder;
    gameworld::World world;
    tov::SmartPointer<SoundEngineService> engine{new SoundEngineService()};
    tov::SmartPointer<EngineAudioService> audio{new EngineAudioService()};
    TQHeadlessRender render;
};

TEST_F(EngineAudio, BankLoadsAnswerUnknownStartedOrLoadedAndCallBackFromTheBankThread) {
    Answers answers;
    EXPECT_EQ(audio->LoadBank("Song_Missing.bnk", &Heard, &answers), kBankUnknown);
    EXPECT_EQ(audio->LoadBank("..\\Song_Test.bnk", &Heard, &answers), kBankUnknown);
    {
        // The bank thread reads the bank under the engine's global lock: held
        // here, the load cannot end before the second caller asks.
        tov::ScopedLock hold(AuGlobalLock());
        EXPECT_EQ(audio->LoadBank("Song_Test.bnk", &Heard, &answers), kBankLoadStarted);
        // A second caller while the load runs hears its end too.
        EXPECT_EQ(audio->LoadBank("Song_Test.bnk", &Heard, &answers), kBankLoadStarted);
    }
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_EQ(answers.heard, (std::vector<std::string>{"Song_Test.bnk 0", "Song_Test.bnk 0"}));
    EXPECT_NE(answers.threads[0], std::this_thread::get_id()) << "outside the caller's frame";
    EXPECT_EQ(audio->LoadBank("Song_Test.bnk", &Heard, &answers), kBankAlreadyLoaded);
    EXPECT_EQ(audio->GetBankState("Song_Test.bnk"), kBankLoaded);

    s_unloads = &answers;
    EXPECT_TRUE(audio->UnloadBank("Song_Test.bnk", &HeardUnload));
    ASSERT_TRUE(answers.WaitFor(3));
    s_unloads = nullptr;
    EXPECT_EQ(answers.heard[2], "Song_Test.bnk 0");
    EXPECT_EQ(audio->GetBankState("Song_Test.bnk"), kBankUnloaded);
    EXPECT_FALSE(audio->UnloadBank("Song_Test.bnk", nullptr)) << "not loaded any more";
}

TEST_F(EngineAudio, ABankCutShortOrNoBankAtAllFailsItsLoadAndItsSongPlaysOnTheClock) {
    for (const char* bank : {"Song_Cut.bnk", "Song_Text.bnk"}) {
        SCOPED_TRACE(bank);
        EXPECT_EQ(Load(bank), std::string(bank) + " -1");
        EXPECT_EQ(audio->GetBankState(bank), kBankUnloaded);
    }
    const uint32_t song = audio->PostEvent("Play_Cut", kPostEventPositionQueries, nullptr, nullptr);
    ASSERT_GE(song, EngineAudioService::kFirstClockPlayingId);
    ASSERT_LE(song, 0x7FFFFFFFu) << "games keep playing ids signed";
    world.Frame(1.5);
    EXPECT_EQ(Position(song), 1500);
    audio->SeekOnEvent("Play_Cut", 10000);
    world.Frame(0.5);
    EXPECT_EQ(Position(song), 10500);
    EXPECT_EQ(audio->PostEvent("Play_Cut", 0, nullptr, nullptr), 0u) << "nothing to follow";
}

TEST_F(EngineAudio, AnEventsSoundsTakeAndLoseTheSlotEffectOnlyOnceItsBankIsIn) {
    EXPECT_FALSE(TQSetEventEffect("Default_Time_Stretch", "Play_Test")) << "no bank: no sounds";
    ASSERT_EQ(Load("Song_Test.bnk"), "Song_Test.bnk 0");
    struct Case {
        const char* name;
        bool (*change)();
        bool changed;
    };
    const Case cases[] = {
        {"the song's sounds take the stretch",
         [] { return TQSetEventEffect("Default_Time_Stretch", "Play_Test"); }, true},
        {"and lose it", [] { return TQClearEventEffects("Play_Test"); }, true},
        {"an event the banks lack",
         [] { return TQSetEventEffect("Default_Time_Stretch", "Play_Nothing"); }, false},
        {"no effect name", [] { return TQSetEventEffect(nullptr, "Play_Test"); }, false},
        {"no event name", [] { return TQClearEventEffects(nullptr); }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.change(), row.changed);
    }
}

TEST_F(EngineAudio, ASongsPositionMovesWithTheRenderedBuffersSeeksAndPauses) {
    ASSERT_EQ(Load("Song_Test.bnk"), "Song_Test.bnk 0");
    const uint32_t song =
        audio->PostEvent("Play_Test", kPostEventPositionQueries, nullptr, nullptr);
    ASSERT_NE(song, 0u);
    ASSERT_LT(song, EngineAudioService::kFirstClockPlayingId) << "the engine plays it";
    // The engine counts whole milliseconds of the last buffer's start, and
    // moves on from there with the clock: within a millisecond.
    render.RenderTo(3 * 256);
    EXPECT_NEAR(Position(song), 3 * 256 / 48, 1) << "three buffers in";
    render.RenderTo(768 + 384);  // one and a half buffers more: the clock stands between them
    EXPECT_NEAR(Position(song), (768 + 384) / 48, 1);

    audio->SeekOnEvent("Play_Test", 1000);
    render.RenderTo(render.GetRenderedFrames() + 4 * 256);
    const int32_t sought = Position(song);
    EXPECT_GE(sought, 1000);
    EXPECT_LE(sought, 1000 + 4 * 256 / 48 + 1);

    // Paused for twenty buffers, the song goes on from where it stopped
    // (give or take the buffer the pause lands in).
    const int32_t paused = Position(song);
    (void)audio->PostEvent(bankgen::kPauseMusicEvent, 0, nullptr, nullptr);
    render.RenderTo(render.GetRenderedFrames() + 20 * 256);
    (void)audio->PostEvent(bankgen::kResumeMusicEvent, 0, nullptr, nullptr);
    render.RenderTo(render.GetRenderedFrames() + 3 * 256);
    EXPECT_NEAR(Position(song), paused + 3 * 256 / 48, 256 / 48 + 1);
}

// The song game's side: the song event posted with position queries, and
// the song time taken from the engine's position.
class SongThroughTheService : public ITQSongAudio {
public:
    explicit SongThroughTheService(AudioService& audio) : m_audio(audio) {}
    int32_t PostEvent(const char*, bool trackPosition) override {
        const uint32_t id = m_audio.PostEvent(
            "Play_Test", trackPosition ? kPostEventPositionQueries : 0, nullptr, nullptr);
        return id != 0 ? int32_t(id) : -1;
    }
    void SeekEvent(const char*, int32_t milliseconds) override {
        m_audio.SeekOnEvent("Play_Test", milliseconds);
    }
    bool GetPlayPosition(int32_t playingId, int32_t& milliseconds) override {
        return playingId > 0 && m_audio.GetPlayPosition(uint32_t(playingId), milliseconds);
    }

private:
    AudioService& m_audio;
};

TEST_F(EngineAudio, TheSongGamesTimeFollowsTheEnginesPosition) {
    ASSERT_EQ(Load("Song_Test.bnk"), "Song_Test.bnk 0");
    SongThroughTheService port(*audio);
    TQGame_PlaySong game;
    TQSongGamePorts ports;
    ports.audio = &port;
    game.SetPorts(ports);
    game.SyncAudioPosition();
    ASSERT_GT(game.GetSongPlayingId(), 0);
    game.SyncSongTime();
    EXPECT_EQ(game.GetSongTime(), 0.0f) << "no buffer yet: the time stays";
    for (uint64_t frames : {768u, 1536u, 48000u}) {
        render.RenderTo(frames);
        game.SyncSongTime();
        EXPECT_NEAR(game.GetSongTime(), float(frames) / 48000.0f, 0.0015f) << frames;
    }
}

// What an event's callback heard: the kinds, with the playing id and cookie.
struct EventsHeard {
    std::mutex lock;
    std::vector<uint32_t> kinds;
    std::vector<uint32_t> playingIds;
    std::vector<void*> cookies;
};

void HeardEvent(uint32_t kind, uint32_t playingId, void* cookie) {
    auto* heard = static_cast<EventsHeard*>(cookie);
    std::lock_guard<std::mutex> hold(heard->lock);
    heard->kinds.push_back(kind);
    heard->playingIds.push_back(playingId);
    heard->cookies.push_back(cookie);
}

TEST_F(EngineAudio, APostingHearsTheKindsItAskedForWithItsCookieAndTheEndOnce) {
    ASSERT_EQ(Load("Voice.bnk"), "Voice.bnk 0");
    const struct {
        const char* name;
        uint32_t flags;
        std::vector<uint32_t> kinds;
    } rows[] = {
        {"markers and the end", kEventMarker | kEventEnded, {kEventMarker, kEventMarker, kEventEnded}},
        {"the end only", kEventEnded, {kEventEnded}},
        // The end still frees the record, but the caller did not ask for it.
        {"markers only", kEventMarker, {kEventMarker, kEventMarker}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EventsHeard heard;
        const uint32_t playing = audio->PostEvent("Play_VO_Line", row.flags, &HeardEvent, &heard);
        ASSERT_NE(playing, 0u);
        render.RenderTo(render.GetRenderedFrames() + 20 * 256);  // the line lasts 100 ms
        std::lock_guard<std::mutex> hold(heard.lock);
        EXPECT_EQ(heard.kinds, row.kinds);
        for (size_t i = 0; i < heard.kinds.size(); ++i) {
            EXPECT_EQ(heard.playingIds[i], playing);
            EXPECT_EQ(heard.cookies[i], &heard);
        }
    }
    EXPECT_EQ(audio->PostEvent("Play_Nothing", kEventEnded, &HeardEvent, nullptr), 0u)
        << "no bank holds it: nothing plays and nothing calls back";
}

TEST_F(EngineAudio, AVoiceOversMarkersAndItsEndBecomeTextNotifications) {
    ASSERT_EQ(Load("Voice.bnk"), "Voice.bnk 0");
    tov::SmartPointer<TextListener> listener(new TextListener());
    world.messages->Subscribe(listener, &TQMusicService::kSessionCategory, 0, false);
    ASSERT_NE(audio->PlayVoiceOver("Play_VO_Line"), 0u);
    EXPECT_EQ(audio->PlayVoiceOver("Play_Nothing"), 0u);
    render.RenderTo(20 * 256);  // the line lasts 100 ms
    world.Frame(0.016);         // the service sends, the message service delivers
    world.Frame(0.016);
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{"$VO_Hello", "$VO_World", " clear complete"}));
    world.messages->Unsubscribe(listener, &TQMusicService::kSessionCategory, false);
}


// The loudest sample the engine handed its sink while the tap listened.
void LoudestSample(void* context, const float* interleaved, uint32_t frames, AuChannelMask mask) {
    if (interleaved == nullptr) return;
    float& loudest = *static_cast<float*>(context);
    const uint32_t count = frames * AuChannelCount(mask);
    for (uint32_t i = 0; i < count; ++i) loudest = std::max(loudest, std::fabs(interleaved[i]));
}

// A replay's recording given by name to the song bank's external source is
// heard until its stop event; one whose header is broken is refused and
// plays nothing.
TEST_F(EngineAudio, TheRecordingPlaysThroughTheSongBanksReplaySourceUntilItsStop) {
    ASSERT_EQ(Load("Song_Test.bnk"), "Song_Test.bnk 0");
    std::vector<int16_t> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(16000.0 * std::sin(2.0 * M_PI * 600.0 * double(i) / 48000.0));
    const std::vector<uint8_t> wave =
        TQSessionRecorder::EncodeWave(tone.data(), tone.size(), TQSessionRecorder::kSampleRate);
    folder.Write(TQSessionRecorder::kFileName, wave);
    // Broken headers: a format tag nothing decodes, a format chunk that runs
    // past the file, a file cut inside its format.
    std::vector<uint8_t> unknownTag = wave;
    unknownTag[20] = 0x55;
    unknownTag[21] = 0x55;
    std::vector<uint8_t> longFormat = wave;
    longFormat[16] = 0xFF;
    longFormat[17] = 0xFF;
    const std::vector<uint8_t> cut(wave.begin(), wave.begin() + 30);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> brokenFiles = {
        {"UnknownTag.wav", unknownTag}, {"LongFormat.wav", longFormat}, {"Cut.wav", cut}};
    for (const auto& [name, bytes] : brokenFiles) folder.Write(name, bytes);

    float loudest = 0.0f;
    AuSetOutputTap(&LoudestSample, &loudest);
    const auto listen = [&](uint32_t buffers) {
        loudest = 0.0f;
        render.RenderTo(render.GetRenderedFrames() + buffers * 256);
        return loudest;
    };
    tov::SmartPointer<sessiontest::LogLines> log(new sessiontest::LogLines("EngineAudioTestLines"));
    ASSERT_TRUE(tov::GetLogger()->AddDestination(log, true, false));
    for (const auto& [name, bytes] : brokenFiles) {
        SCOPED_TRACE(name);
        EXPECT_NE(audio->PostEventWithExternalFile(bankgen::kReplayPlayEvent,
                                                   bankgen::kReplaySource, name),
                  0u)
            << "the event posts; its source refuses the file";
        EXPECT_EQ(listen(20), 0.0f);
        EXPECT_TRUE(log->Has(std::string("the file \"") + name + "\" does not play"));
    }
    tov::GetLogger()->RemoveDestination(log);

    ASSERT_NE(audio->PostEventWithExternalFile(bankgen::kReplayPlayEvent, bankgen::kReplaySource,
                                               TQSessionRecorder::kFileName),
              0u);
    EXPECT_GT(listen(20), 0.1f) << "the recorded tone is heard";
    (void)audio->PostEvent(bankgen::kReplayStopEvent, 0, nullptr, nullptr);
    listen(4);  // the stop's own buffer
    EXPECT_EQ(listen(8), 0.0f);
    AuSetOutputTap(nullptr, nullptr);
}

}  // namespace

TOV_IMPLEMENT_CLASS(TextListener, tov::IBase)

namespace {

const tov::MessageHandler<TQAudioTextMessage, TextListener> s_textHandler(
    TQAudioTextMessage::kClassID, &TextListener::OnText);

}  // namespace

// The music service: its start-up, the frame time, and the order in which it
// drives a recording game from creation through play, pause and the save to
// its deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Application/Win32/session/commands/SessionModulePort.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/headless/SongPlayerAudioService.h"
#include "Application/Win32/run/HeadlessHighway.h"
#include "Application/Win32/run/SongKeys.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/audio/SoundScriptModule.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/entities/EntityServices.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/CurrentGameObserver.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "Application/Win32/session/music/SessionSceneRecords.h"
#include "Application/Win32/standins/HeadlessFlowService.h"
#include "Application/Win32/tests/ProfilesTestSupport.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQToneManager.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/Game.h"
#include "game/play/GameRegistry.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGame.h"
#include "game/play/tests/GameWorld.h"
#include "game/presentation/render/RenderLayers.h"
#include "platform/time/MultimediaTime.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/tests/Lua/LuaTestSupport.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Config/ConfigManager.h"

namespace {

using gameworld::Heard;

// Every call of the music service, in order.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A game whose noting overrides write their name to Calls() and take their answers from counters
// and flags the test sets, so the service's behaviour can be compared with an exact list. The
// comma operator notes the call first and then yields the answer. Overrides without a Note, such
// as IsMinigame and Init, stay out of those lists.
class RecordingGame : public TQGame {
public:
    // The cast is unchecked: call this only while the current game is a RecordingGame or there is
    // none. With no current game the result is null, which the tests use to wait for a game to
    // appear.
    static RecordingGame* Current() {
        return static_cast<RecordingGame*>(TQMusicService::GetCurrentGame());
    }

    bool RefreshArrangement() override { return Note("RefreshArrangement"), true; }
    // Counts down at each poll and is ready once the counter falls below zero. With notReadyPolls
    // = 2 the polls leave 1, 0 and -1, so the third one answers true; with 0 the first one does.
    bool IsSongDataReady() override { return Note("IsSongDataReady"), --notReadyPolls < 0; }
    void LoadSongData() override { Note("LoadSongData"); }
    // True means that the save is still going on. With savingFrames = 2 the calls leave 1, 0 and
    // -1 and answer true, true, false, so the service has to call three times before the save is
    // over.
    bool PrepareSession() override { return Note("PrepareSession"), --savingFrames >= 0; }
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override { return Note("Start"), true; }
    void Stop() override {
        Note("Stop");
        TQGame::Stop();
    }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    void OnAssetLocated(tov::AssetID assetId, const tov::utf8string& name) override {
        Note(("OnAssetLocated " + std::string(assetId.urn.c_str()) + " " + name.c_str()).c_str());
    }
    bool IsMinigame() override { return minigame; }
    bool GameIsAskingInGameMenu() override { return askingForMenu; }
    bool Init() override { return true; }
    void ReadPlaybackSettings() override { Note("ReadPlaybackSettings"); }
    void Restart() override { Note("Restart"); }
    // The base Refresh still has to run after the note, because the run limit of a test run counts
    // from there; TestRunEnds depends on it.
    void Refresh() override {
        Note("Refresh");
        TQGame::Refresh();
    }
    int32_t ResetVisuals() override { return Note("ResetVisuals"), kGameStepDone; }
    // False ends the play. With ticksLeft = 2 the ticks answer true, true, false, so three Tick
    // calls are noted; setting it to 0 in a running game ends the play at the very next tick.
    bool Tick() override {
        Note("Tick");
        return --ticksLeft >= 0;
    }
    void UpdateHud() override { Note("UpdateHud"); }
    // Works like the save counter, with step codes for answers: unloadingFrames = 2 gives pending,
    // pending, done, and so three noted calls. With the default of 0 the first call is already
    // done.
    int32_t UnloadSong() override {
        return Note("UnloadSong"), --unloadingFrames >= 0 ? kGameStepPending : kGameStepDone;
    }

    int notReadyPolls = 0;
    int savingFrames = 0;
    // High enough that no game here runs out of ticks by itself; a test that wants the end of play
    // lowers it.
    int ticksLeft = 1000;
    bool minigame = false;
    bool askingForMenu = false;
    int unloadingFrames = 0;

private:
    void Note(const char* call) { Calls().push_back(call); }
};

TQGame* MakeRecordingGame() {
    return new RecordingGame();
}

// The initialiser runs before main, so the type name is known to CreateGame by the time a test
// uses it. The result is kept so that SetUp can assert that the registration worked.
const bool s_recordingGameRegistered = TQRegisterGameType("TQGame_Recording", &MakeRecordingGame);

// The song event of the session's audio service, whatever the chart names.
class SessionSongAudio : public ITQSongAudio {
public:
    // Ignores the name the game passes and posts "Play_Song", so no chart has to name an event.
    // The audio service answers 0 when nothing was posted; that, and a missing audio service,
    // become -1, which lets callers test for an id of 0 or more.
    int32_t PostEvent(const char*, bool trackPosition) override {
        AudioService* audio = TQMusicService::GetAudioService();
        const uint32_t id =
            audio != nullptr
                ? audio->PostEvent("Play_Song", trackPosition ? kPostEventPositionQueries : 0,
                                   nullptr, nullptr)
                : 0;
        return id != 0 ? int32_t(id) : -1;
    }
    // Seeks on the same fixed event name that PostEvent uses; with another name the seek would
    // miss the song that was posted.
    void SeekEvent(const char*, int32_t milliseconds) override {
        if (AudioService* audio = TQMusicService::GetAudioService())
            audio->SeekOnEvent("Play_Song", milliseconds);
    }
};

// A song game reduced to its song: it starts at once, keeps running, and
// plays its song when told to.
class PlayingSong : public TQGame_PlaySong {
public:
    // Unlike the recording game's accessor this one checks the type, so it yields null when the
    // current game is of another kind.
    static PlayingSong* Current() {
        return dynamic_cast<PlayingSong*>(TQMusicService::GetCurrentGame());
    }
    // The port is a pointer to this object's own member. Members are constructed before the
    // constructor's body runs, so the address already names a finished object when SetPorts takes
    // it.
    PlayingSong() {
        TQSongGamePorts ports;
        ports.audio = &m_audio;
        SetPorts(ports);
    }

    bool IsSongDataReady() override { return true; }
    void LoadSongData() override {}
    bool Start() override { return true; }
    bool Tick() override { return true; }
    void Refresh() override {}
    void ReadPlaybackSettings() override {}
    int32_t ResetVisuals() override { return kGameStepDone; }

private:
    SessionSongAudio m_audio;
};

TQGame* MakePlayingSong() {
    return new PlayingSong();
}

const bool s_playingSongRegistered = TQRegisterGameType("TQGame_PlayingSong", &MakePlayingSong);

// A service that only has to be there.
class StandIn : public tov::ISystemService {
    TOV_DECLARE_CLASS(StandIn, 0xE0F26C01)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // While ready is false the service stays in its initialisation; the start-up test holds the
    // database back this way and later lets it finish by setting the flag.
    int32_t OnInit() override { return ready ? tov::kStepComplete : tov::kStepPending; }
    int32_t OnTick() override { return tov::kStepPending; }
    bool ready = true;
};

class RenderStandIn : public tov::ISystemService, public ISessionRender {
    TOV_DECLARE_CLASS(RenderStandIn, 0xE0F26C02)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    bool HasRenderer() const override { return hasRenderer; }
    // Tells the session whether the render service already has its renderer. The service itself
    // can be registered and running while this is false, which is the case NoRendererYet tries.
    bool hasRenderer = true;
};

// Keeps just the last order it was given, so a test can read from paused whether the session has
// stopped the animations or let them go on.
class AnimationStandIn : public tov::ISystemService, public ISessionAnimation {
    TOV_DECLARE_CLASS(AnimationStandIn, 0xE0F26C03)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    void PauseAllAnimations() override { paused = true; }
    void ResumeAllAnimations() override { paused = false; }
    bool paused = false;
};

}  // namespace

TOV_IMPLEMENT_CLASS(StandIn, tov::ISystemService)
TOV_IMPLEMENT_CLASS(RenderStandIn, tov::ISystemService)
TOV_IMPLEMENT_CLASS(AnimationStandIn, tov::ISystemService)

namespace {

constexpr tov::ClassID kAssetLocatorID = 0x0700000E;
constexpr uint32_t kMaxScoreProperty = 0x64085AAA;
constexpr uint32_t kMusicMuteProperty = 0x90BA0965;
constexpr tov::ClassID kEntityLoaderID = 0x07001004;

// The values the music manager's UpdateCrowdMinimumDensity heard.
std::vector<int32_t>& Densities() {
    static std::vector<int32_t> heard;
    return heard;
}
// Records a value only if the message has arguments and an integer can be read from them. A
// message that lost its argument therefore shows as a missing entry and not as a wrong number.
void RecordDensity(tun::Entity*, tov::DataStream* arguments) {
    int32_t value = -1;
    if (arguments != nullptr && arguments->ReadInt32(value)) Densities().push_back(value);
}

// The session with the services it waits for; the scripts' entities are
// made but announced only when a test says so.
class Session : public testing::Test {
protected:
    // Builds the session in a fixed order: services first, then models and native behaviours, then
    // the start of the world, then the entities. A fatal failure in this function's own checks
    // keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(s_recordingGameRegistered);
        Calls().clear();
        win32::UseManualMultimediaTime(1000);
        Register(kAssetLocatorID, new StandIn(), 2110);
        Register(kEntityLoaderID, new StandIn(), 2200);
        Register(TQMusicService::kLightServiceClassID, light, 1480);
        Register(tun::kAnimationServiceClassID, animation, 1800);
        Register(TQMusicService::kRenderServiceClassID, render, 1000);
        Register(TQMusicService::kDatabaseServiceClassID, database, 2000);
        Register(AudioService::kClassID, audio, audio->GetPriority());
        Register(TQMusicService::kClassID, music, music->GetPriority());

        // The model carries the properties the service reads from the announced entity and the
        // behaviours it sends to it. Behaviours made by gameworld::Behavior show up in Heard();
        // UpdateCrowdMinimumDensity is written out by hand as a native one, so that RecordDensity
        // can read its argument.
        world.AddModel(gameworld::Model(
            "TQMusicManager", 800,
            gameworld::Property(TQMusicService::kSecondEntityProperty, "SessionHold", "EntityRef",
                                "") +
                gameworld::Property(0x9128EC69, "ProfileContainer", "EntityRef", "") +
                gameworld::Property(0xDD9FFE91, "Preloader", "EntityRef", "") +
                gameworld::Property(TQMusicService::kShowAllSongsProperty, "ShowAllSongs",
                                    "Boolean", "true") +
                gameworld::Property(kMusicMuteProperty, "MusicMute", "Boolean", "false") +
                gameworld::Behavior("SelectShippingProfile", 820) +
                gameworld::Behavior("OnGameSaveBegin", 821) +
                gameworld::Behavior("OnGameSaveEnd", 822) + gameworld::Behavior("PauseGame", 823) +
                gameworld::Behavior("AddSong", 824) +
                "<behavior id=\"825\" name=\"UpdateCrowdMinimumDensity\" type=\"C\" "
                "source=\"MusicTest\"/>"));
        // The source and the behaviour name must match the strings in the model's markup, since
        // the native function is found by that pair.
        tun::RegisterNativeBehavior("MusicTest", "UpdateCrowdMinimumDensity", &RecordDensity);
        // A listed entity's per-frame Update (an immediate behaviour).
        tun::RegisterNativeBehavior("MusicTest", "Update", &gameworld::Record);
        world.AddModel(gameworld::Model(
            "ListedFlow", 804,
            "<behavior id=\"" + std::to_string(0x45A3D847u) +
                "\" name=\"Update\" type=\"C\" source=\"MusicTest\"><trait "
                "value=\"Immediate\"/></behavior>"));
        Densities().clear();
        // The frame hold starts released, or no game would ever be driven. AdvancedUnitTest is not
        // read by the service's frame here but written by it, and a test reads it back from this
        // entity.
        world.AddModel(
            gameworld::Model("MusicHold", 801,
                             gameworld::Property(TQMusicService::kHoldFrameProperty, "HoldFrame",
                                                 "Boolean", "false") +
                                 gameworld::Property(TQMusicService::kAdvancedTestProperty,
                                                     "AdvancedUnitTest", "Boolean", "false")));
        world.AddModel(gameworld::Model(
            "RecordingGameEntity", 802,
            gameworld::Property(kMaxScoreProperty, "MaxScore", "Float64", "2500.5")));
        // The services initialise here, so whatever they need has to be registered before this
        // line. The entities are spawned afterwards from the models added above.
        world.Start();
        manager = world.Spawn("TQMusicManager");
        hold = world.Spawn("MusicHold");
        gameEntity = world.Spawn("RecordingGameEntity");
        const tun::EntityID holdId = hold->GetID();
        // The link has to be in place before a test calls SetMusicManagerEntity, because the
        // service reads the second entity at that moment. Without it the service would not find
        // the hold entity and its HoldFrame flag.
        ASSERT_EQ(manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &holdId,
                                            tun::kEntityRefDataType),
                  0);
        ASSERT_TRUE(music->IsInitDone());
    }
    // The manual clock is process-wide, so it has to be given back or the following tests would
    // run on a time that stands still.
    void TearDown() override { win32::UseSystemMultimediaTime(); }

    bool TestRunEnds(bool advanced, bool enabled);

    void Register(tov::ClassID id, tov::ISystemService* service, int32_t priority) {
        ASSERT_NE(world.services->RegisterSystemService(id, service, priority), 0);
    }

    // One frame of ms milliseconds on both clocks.
    void Frame(uint32_t ms = 16) {
        // The multimedia clock moves before the world runs its frame, so services ticked in that
        // frame already read the new time. The world takes seconds: 16 ms become 0.016.
        win32::StepMultimediaTime(ms);
        world.Frame(ms / 1000.0);
    }

    // The scripts' side: the entities, the game bound to its entity, the start.
    void AnnounceAndStart(int notReadyPolls = 0) {
        // The manager entity is announced before the game is made. In this order the calls leave
        // ResetVisuals and RefreshArrangement in the record; without the announcement just
        // ResetVisuals appears and no start follows. The poll counter is set before any frame can
        // ask for the song data.
        music->SetMusicManagerEntity(manager->GetID());
        music->CreateGame("TQGame_Recording");
        ASSERT_NE(RecordingGame::Current(), nullptr);
        RecordingGame::Current()->notReadyPolls = notReadyPolls;
        RecordingGame::Current()->InitWithEntity(gameEntity->GetID(), 0);
        music->RequestGameStart();
    }

    // The calls of the game since the last look, without the per-frame
    // ReadPlaybackSettings.
    std::vector<std::string> TakeCalls() {
        // The whole record is cleared, the filtered entries included, so each look shows what was
        // called since the one before. Code that needs the unfiltered order reads Calls()
        // directly.
        std::vector<std::string> calls;
        for (const std::string& call : Calls()) {
            if (call != "ReadPlaybackSettings") calls.push_back(call);
        }
        Calls().clear();
        return calls;
    }

    // Members are destroyed in reverse order: first the entity pointers and the test's references
    // to the services, then the world, and json last. Keep new pointers to services or entities
    // below world, so that they are released while it still exists.
    profiletest::JsonLibrary json;
    gameworld::World world;
    tov::SmartPointer<StandIn> light{new StandIn()};
    tov::SmartPointer<StandIn> database{new StandIn()};
    tov::SmartPointer<AnimationStandIn> animation{new AnimationStandIn()};
    tov::SmartPointer<RenderStandIn> render{new RenderStandIn()};
    tov::SmartPointer<SongPlayerAudioService> audio{new SongPlayerAudioService()};
    tov::SmartPointer<TQMusicService> music{new TQMusicService()};
    tun::EntityPtr manager;
    tun::EntityPtr hold;
    tun::EntityPtr gameEntity;
};

using Strings = std::vector<std::string>;

// Follows one game through its life. With two unready polls the third frame loads and starts it,
// four frames count down, and the fifth brings the first Refresh and Tick together. After that a
// frame brings just a Tick until the game ends its play, is saved, and is destroyed at the end.
TEST_F(Session, DrivesTheGameInTheContractOrder) {
    AnnounceAndStart(2);
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals", "RefreshArrangement"}));
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"IsSongDataReady", "IsSongDataReady"}));
    Frame();  // ready: the start sequence, no tick yet
    EXPECT_EQ(TakeCalls(), (Strings{"IsSongDataReady", "LoadSongData", "Start"}));
    EXPECT_TRUE(music->IsGameRunning());
    // The countdown is 5 at the start and loses one per frame, so these four frames leave it at 1
    // and must not reach the game.
    for (int frame = 1; frame <= 4; ++frame) {
        Frame();
        EXPECT_TRUE(TakeCalls().empty()) << "countdown frame " << frame;
    }
    Frame();  // the fifth frame after the start
    EXPECT_EQ(TakeCalls(), (Strings{"Refresh", "Tick"}));
    EXPECT_EQ(music->GetPlayTime(), 0.0f);
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"Tick"}));

    // The game ends its play; the save takes three frames.
    RecordingGame::Current()->ticksLeft = 0;
    // Three PrepareSession calls follow from this 2, as the answers are true, true, false. The
    // five frames below cover the last tick, the stop, the save and the final Restart.
    RecordingGame::Current()->savingFrames = 2;
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"Tick", "Stop", "PrepareSession", "PrepareSession",
                                    "PrepareSession", "Restart"}));
    EXPECT_FALSE(music->IsGameRunning());
    // PrepareSession was called three times, yet the scripts hear one begin and one end: the
    // events mark the edges of the save and not its frames.
    EXPECT_EQ(Heard(), (Strings{"SelectShippingProfile", "OnGameSaveBegin", "OnGameSaveEnd"}))
        << "each event once";
    Frame();
    EXPECT_TRUE(TakeCalls().empty()) << "a stopped game stays current and idle";

    // With unloadingFrames at 0 the first UnloadSong is already done, so the game is gone when the
    // call returns and no further frame is needed.
    music->DestroyGame();
    EXPECT_EQ(TakeCalls(), (Strings{"UnloadSong"}));
    EXPECT_EQ(TQMusicService::GetCurrentGame(), nullptr);
}

// Walks through the sources of the detection time: the service's own clock while no song game
// runs, the game's held song time during the count-in, the play position of the audio once the
// song sounds, and the service's clock again after another game has replaced the song game.
TEST_F(Session, DetectionStampsFramesWithTheSongsTimeWhileASongGameRuns) {
    ASSERT_TRUE(s_playingSongRegistered);
    auto detectionTime = [] { return TQSessionDetectionEnvironment::Get().GetGameTime(); };
    music->SetMusicManagerEntity(manager->GetID());
    music->CreateGame("TQGame_PlayingSong");
    PlayingSong* song = PlayingSong::Current();
    ASSERT_NE(song, nullptr);
    Frame();
    EXPECT_FLOAT_EQ(detectionTime(), music->GetNow()) << "not started: only differences count";

    song->InitWithEntity(gameEntity->GetID(), 0);
    music->RequestGameStart();
    // The limit of eight frames makes a start that does not come fail at the assertion below
    // instead of looping for ever.
    for (int i = 0; i < 8 && !music->IsGameRunning(); ++i) Frame();
    ASSERT_TRUE(music->IsGameRunning());
    song->SetSongTime(3.25f);
    Frame();
    EXPECT_FLOAT_EQ(detectionTime(), 3.25f) << "the count-in: where the game holds its song";

    // The wall clock stands near 1 s; the song plays 100 s in.
    song->SetSongPosition(100.0f);
    song->SetSongTime(3.25f);  // the game has not read the audio yet
    // Starts the song's event at the position set above, so from here on the game has a playing
    // id. The assertion has to come before the cast, because -1 stands for no event and would turn
    // into a huge unsigned id.
    song->SyncAudioPosition();
    ASSERT_GE(song->GetSongPlayingId(), 0);
    const uint32_t playingId = uint32_t(song->GetSongPlayingId());
    for (int i = 0; i < 3; ++i) {
        Frame();
        int32_t position = 0;
        ASSERT_TRUE(audio->GetPlayPosition(playingId, position));
        // The audio answers in milliseconds and detection in seconds. The tolerance of 0.02 s is a
        // little more than one 16 ms frame, so the two may be read at slightly different moments
        // but must not drift apart.
        EXPECT_NEAR(detectionTime(), position / 1000.0f, 0.02f);
        EXPECT_GT(detectionTime(), 100.0f);
    }
    int32_t position = 0;
    ASSERT_TRUE(TQMusicService::GetSongPlayPosition(position));
    EXPECT_GE(position, 100000);

    music->CreateGame("TQGame_Recording");
    Frame();
    EXPECT_FLOAT_EQ(detectionTime(), music->GetNow()) << "no song game: the wall time again";
}

// A long frame must not make the game jump: 200 ms are reported as a frame delta of 0.2 but reach
// the game as 1/15 s, about 0.0667. The 66 ms row lies just under the limit and passes unchanged.
// The frame rate comes from the unclamped delta, so 200 ms count as 5 frames per second.
TEST_F(Session, TheGameDeltaIsTheFrameDeltaClampedToAFifteenthOfASecond) {
    AnnounceAndStart();
    // Six frames reach the first tick: one for the start, four of countdown and one for Refresh
    // and Tick. Calls() is read unfiltered, so the per-frame settings read must come before the
    // tick in the frame.
    for (int frame = 0; frame < 6; ++frame) Frame();
    ASSERT_EQ(Calls().back(), "Tick");
    const struct {
        uint32_t ms;
        float frameDelta;
        float gameDelta;
    } cases[] = {{200, 0.2f, 0.0666667f}, {10, 0.01f, 0.01f}, {66, 0.066f, 0.066f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ms);
        Frame(row.ms);
        EXPECT_FLOAT_EQ(music->GetFrameDelta(), row.frameDelta);
        EXPECT_FLOAT_EQ(music->GetGameDelta(), row.gameDelta);
        EXPECT_FLOAT_EQ(music->GetFps(), 1.0f / row.frameDelta);
    }
    EXPECT_LE(music->GetMinimumFps(), 5.0f);
    // The millisecond clock wraps between two frames; a frame of no time
    // counts as 1000 frames per second.
    win32::UseManualMultimediaTime(0xFFFFFFF0u);
    // This empty frame takes the new clock value as its base. The next step goes from 0xFFFFFFF0
    // to 0x10, and the unsigned difference across the wrap is still 32 ms, hence a delta of 0.032.
    Frame(0);
    Frame(32);
    EXPECT_FLOAT_EQ(music->GetFrameDelta(), 0.032f);
    // No time has passed, so a plain division would be by zero; the service answers with a fixed
    // rate of 1000 while the game's delta stays 0.
    Frame(0);
    EXPECT_EQ(music->GetFps(), 1000.0f);
    EXPECT_EQ(music->GetGameDelta(), 0.0f);
}

// Two frames after the start have taken the countdown from 5 to 3. Paused frames leave it there
// and update the HUD instead; after the resume it goes 2, 1, 0, and the third frame brings the
// first Refresh and Tick.
TEST_F(Session, APauseInTheCountdownKeepsItAndResumeGoesOn) {
    AnnounceAndStart();
    Frame();  // started
    Frame();
    Frame();
    EXPECT_EQ(music->GetStartCountdown(), 3u);
    TakeCalls();
    music->Pause();
    EXPECT_TRUE(animation->paused);
    Frame();
    Frame();
    EXPECT_EQ(music->GetStartCountdown(), 3u);
    EXPECT_EQ(TakeCalls(), (Strings{"Pause", "UpdateHud", "UpdateHud"}));
    music->TogglePause();
    EXPECT_FALSE(animation->paused);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"Resume"}));
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"Refresh", "Tick"}));
}

// The song keys' events: PauseSong pauses the running game and resumes it;
// before a game runs it does nothing. QuitSong ends the run as an interrupt
// does (in a child process: the request is the process's for good).
TEST_F(Session, TheSongKeysPauseResumeAndQuit) {
    SongKeys keys(nullptr);
    keys.OnInputEvent(SongKeys::kPauseEvent, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(music->IsPaused()) << "no game runs yet";
    AnnounceAndStart();
    // One frame is enough: the song data is ready at the first poll, so the game starts in it. The
    // countdown is still on, but the game already counts as running and can be paused.
    Frame();
    ASSERT_TRUE(music->IsGameRunning());
    TakeCalls();
    keys.OnInputEvent(SongKeys::kPauseEvent, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(music->IsPaused());
    EXPECT_TRUE(animation->paused);
    keys.OnInputEvent("Jump", 1, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(music->IsPaused()) << "other events leave the song be";
    keys.OnInputEvent(SongKeys::kPauseEvent, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(music->IsPaused());
    EXPECT_EQ(TakeCalls(), (Strings{"Pause", "Resume"}));
    // The child leaves with 0 only if no interrupt was requested before the key, one is requested
    // after it, and its signal number is 0, which tells it from an interrupt by a real signal.
    // _Exit ends the child at once, without running destructors or exit handlers.
    EXPECT_EXIT(
        {
            const bool before = tov::ServiceManager::IsInterruptRequested();
            keys.OnInputEvent(SongKeys::kQuitEvent, 2, 1.0f, 0.0f, 0.0f, 0.0f);
            std::_Exit(!before && tov::ServiceManager::IsInterruptRequested() &&
                               tov::ServiceManager::GetInterruptSignal() == 0
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Session, AMinigamesPauseLeavesTheAnimationsRunning) {
    AnnounceAndStart();
    // The flag is set after the game is made and before it is paused. The pause still reaches the
    // game and the service still counts as paused; just the animation service is left alone.
    RecordingGame::Current()->minigame = true;
    Frame();
    music->Pause();
    EXPECT_TRUE(music->IsPaused());
    EXPECT_FALSE(animation->paused);
    music->Resume();
    EXPECT_FALSE(music->IsPaused());
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals", "RefreshArrangement", "IsSongDataReady",
                                    "LoadSongData", "Start", "Pause", "Resume"}));
}

TEST_F(Session, NothingRunsUntilTheScriptsAnnounceTheirEntitiesOrWhileTheyHoldTheFrame) {
    music->CreateGame("TQGame_Recording");
    RecordingGame::Current()->InitWithEntity(gameEntity->GetID(), 0);
    music->RequestGameStart();
    // Eight frames would be more than enough to start the game and get past its countdown. Without
    // the announced entity not even IsSongDataReady is asked, and the frame delta stays 0.
    for (int frame = 0; frame < 8; ++frame) Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals"})) << "no entity: no start";
    EXPECT_EQ(music->GetFrameDelta(), 0.0f);

    music->SetMusicManagerEntity(manager->GetID());
    const bool holding = true;
    ASSERT_EQ(hold->SetPropertyValue(TQMusicService::kHoldFrameProperty, &holding,
                                     tun::BooleanType::kDataType),
              0);
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
    // A held frame puts the start off but does not drop the request: the first frame after the
    // release polls, loads and starts without a second RequestGameStart.
    EXPECT_TRUE(music->IsStartPending());
    const bool released = false;
    hold->SetPropertyValue(TQMusicService::kHoldFrameProperty, &released,
                           tun::BooleanType::kDataType);
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"IsSongDataReady", "LoadSongData", "Start"}));
}

TEST_F(Session, AGameWithoutItsInstrumentAsksTheScriptsForAPause) {
    AnnounceAndStart();
    // Seven frames take the game one tick past its countdown, so it is really playing when it
    // begins to ask for its instrument.
    for (int frame = 0; frame < 7; ++frame) Frame();
    EXPECT_EQ(Heard(), (Strings{"SelectShippingProfile"}));
    RecordingGame::Current()->askingForMenu = true;
    EXPECT_TRUE(music->IsInputMissing());
    // The game goes on asking during both frames, but PauseGame is heard a single time; the
    // scripts are not sent a new request in each frame.
    Frame();
    Frame();
    EXPECT_EQ(Heard(), (Strings{"SelectShippingProfile", "PauseGame"}));
}

TEST_F(Session, AnUnlistedGameTypeLeavesNoGameAndTheStartRunsWithout) {
    music->SetMusicManagerEntity(manager->GetID());
    music->CreateGame("TQGame_NoSuchGame");
    EXPECT_EQ(TQMusicService::GetCurrentGame(), nullptr);
    music->RequestGameStart();
    Frame();
    EXPECT_TRUE(music->IsStartPending()) << "the start waits for a game's data";
    // StartGame is called directly here, past the wait for song data. With no game it does not set
    // the running state, and StopGame then answers false because there is nothing to stop.
    music->StartGame();
    EXPECT_FALSE(music->IsGameRunning());
    EXPECT_FALSE(music->StopGame());
}

TEST_F(Session, TheScriptsEntitiesAreReadWhenAnnounced) {
    music->SetMusicManagerEntity(manager->GetID());
    EXPECT_EQ(music->GetSecondEntityID(), hold->GetID());
    EXPECT_EQ(music->GetSongDirectory()->GetFlag(), 1) << "show-all from the music manager";
    // The tone bank needs two frames after the announcement, as a bank finishes loading in a frame
    // after the one that asked for it. The default of -1 passed to GetParameter shows that the 0
    // below was really set and is not just a missing value.
    Frame();
    Frame();
    EXPECT_TRUE(audio->IsBankLoaded("ToneDesigner.bnk"));
    EXPECT_EQ(audio->GetParameter("Instrument_Mode", -1.0f), 0.0f);
}

// A headless run that names a tone for the first player.
class HeadlessToneSession : public Session {
protected:
    // The configuration has to be registered before the base SetUp, which starts the world: the
    // tone system reads the named tone while the session starts. The first argument takes the
    // place of the program's name, and the count includes it.
    void SetUp() override {
        const char* arguments[] = {"fretvault", "Headless.Tone=Crunch"};
        config = new tov::ConfigManager("", 2, arguments, false);
        Register(tov::IConfigManager::kClassID, config.Get(), tov::ConfigManager::kServicePriority);
        Session::SetUp();
    }
    tov::SmartPointer<tov::ConfigManager> config;
};

TEST_F(HeadlessToneSession, TheHeadlessToneWaitsUntilTheToneBankIsIn) {
    TQToneSystem* tones = TQToneSystem::Get();
    ASSERT_NE(tones, nullptr);
    EXPECT_TRUE(tones->IsHeadlessTonePending());
    // The tick by hand comes before any frame, so the bank cannot be there yet. The try must leave
    // the tone pending, or it would be lost and never applied once the bank arrives.
    tones->Tick();
    EXPECT_FALSE(audio->IsBankLoaded("ToneDesigner.bnk"));
    EXPECT_TRUE(tones->IsHeadlessTonePending()) << "tried before its bank";
    Frame();
    Frame();
    EXPECT_TRUE(audio->IsBankLoaded("ToneDesigner.bnk"));
    EXPECT_FALSE(tones->IsHeadlessTonePending());
}

TEST_F(Session, ASignOutEndsTheTonesMultiplayerModeThroughTheToneSystem) {
    TQToneSystem* tones = TQToneSystem::Get();
    ASSERT_NE(tones, nullptr);
    // The mode is switched on at the tone manager and ended through the player inputs, which
    // proves that both work on the same manager. Detection sees the state as a setting of 1 or 0.
    tones->GetManager().BeginMultiplayerMode();
    EXPECT_EQ(TQSessionDetectionEnvironment::Get().GetToneMultiplayerSetting(), 1);
    music->GetPlayerInputs().OnActivePlayerSignOut(0);
    EXPECT_FALSE(tones->GetManager().IsMultiplayerMode());
    EXPECT_EQ(TQSessionDetectionEnvironment::Get().GetToneMultiplayerSetting(), 0);
}

TEST_F(Session, DetectionReadsTheCalibratedNoiseFloorTheToneSetsThroughTheSession) {
    TQToneSystem* tones = TQToneSystem::Get();
    ASSERT_NE(tones, nullptr);
    // The two values differ, so reading back -57.5 shows that the last argument is the noise
    // floor. Player index 0 appears in the parameter's name as P1. An unknown name is answered
    // with false and not with a value of 0.
    tones->GetInputs().TQSetInputCalibrationParameters(0, -20.0f, -57.5f);
    float floor = 0.0f;
    ASSERT_TRUE(TQSessionDetectionEnvironment::Get().GetGlobalRTPC("P1_NoiseFloor", floor));
    EXPECT_FLOAT_EQ(floor, -57.5f);
    EXPECT_FALSE(TQSessionDetectionEnvironment::Get().GetGlobalRTPC("P9_Unknown", floor));
}

// The mute counts as false while no entity has been announced. Afterwards it is read from the
// entity at each question, so a change made after the announcement is seen without announcing it
// again.
TEST_F(Session, TheMusicMuteIsTheMusicManagersProperty) {
    ITQToneSession* session = TQToneSystem::Get()->GetManager().GetServices().session;
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->GetEntityMusicMute());
    music->SetMusicManagerEntity(manager->GetID());
    EXPECT_FALSE(session->GetEntityMusicMute());
    const bool mute = true;
    ASSERT_EQ(manager->SetPropertyValue(kMusicMuteProperty, &mute, tun::BooleanType::kDataType), 0);
    EXPECT_TRUE(session->GetEntityMusicMute());
}

TEST_F(Session, TheChartCodeFindsItsSongsAndGameValuesThroughTheSession) {
    ASSERT_EQ(GetPlaySession(), music.Get());
    tov::ID128 id;
    id.bytes[0] = 7;
    TQArrangementInfo record;
    record.displayName = "Probe";
    ASSERT_TRUE(music->GetSongDirectory()->InsertRecord(id, record));
    ASSERT_NE(TQSongDirectory::FindSong(id), nullptr);
    EXPECT_EQ(TQSongDirectory::FindSong(id)->displayName, "Probe");

    // Three questions for one value: without a game the answer is false, with a bound game the
    // property is read from the game's entity, and an id that the entity does not have is false
    // again.
    double maxScore = 0.0;
    EXPECT_FALSE(music->GetGameEntityFloat64(kMaxScoreProperty, maxScore)) << "no game";
    music->CreateGame("TQGame_Recording");
    RecordingGame::Current()->InitWithEntity(gameEntity->GetID(), 0);
    EXPECT_TRUE(music->GetGameEntityFloat64(kMaxScoreProperty, maxScore));
    EXPECT_EQ(maxScore, 2500.5);
    EXPECT_FALSE(music->GetGameEntityFloat64(0x12345678, maxScore));
}

TEST_F(Session, TheSongDirectoryHearsRemovedArrangementsUntilTheSessionShutsDown) {
    TQSongDirectory* directory = music->GetSongDirectory();
    world.AddModel(gameworld::Model(
        "Arrangement", kTQArrangementModelID,
        gameworld::Property(kTQArrangementAssetProperty, "SongAsset", "AssetID", "urn:song:a")));
    tun::EntityPtr arrangement = world.Spawn("Arrangement");
    tov::ID128 id;
    id.bytes[0] = 9;
    // The entity's data id equals the key of the directory's record. That link is how the removal
    // of the entity finds the record it has to take out.
    arrangement->SetDataID(id);
    TQArrangementInfo record;
    record.persistentId = id;
    ASSERT_TRUE(directory->InsertRecord(id, record));
    directory->AddPendingBlockLoad(tov::AssetID("urn:block:a"), id);

    world.entities->RemoveEntity(arrangement);
    Frame();
    EXPECT_EQ(directory->FindArrangement(id), nullptr) << "a record built from the entity goes";
    // The pending block load is kept apart from the arrangement records, so its asset is still
    // listed after the arrangement has gone. It is the session's shutdown below that empties the
    // list.
    EXPECT_EQ(directory->GetAssetList().size(), 1u);

    world.services->Shutdown(0);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(directory->GetAssetList().empty());
    // A subscription left behind would have the message service call a directory that no longer
    // exists, so the count for this subscriber has to be zero after the shutdown.
    EXPECT_EQ(world.messages->GetSubscriptionCount(
                  directory, TQSongDirectory::GetProcessWideCategory(), false),
              0);
}

TEST_F(Session, ShutdownWaitsUntilTheGameHasUnloaded) {
    AnnounceAndStart();
    Frame();
    // The answers are pending, pending, done, so the shutdown must ask in three frames. The six
    // frames below leave room to show that UnloadSong is not called again once it is done.
    RecordingGame::Current()->unloadingFrames = 2;
    TakeCalls();
    world.services->Shutdown(0);
    for (int frame = 0; frame < 6; ++frame) Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"UnloadSong", "UnloadSong", "UnloadSong"}));
    EXPECT_EQ(world.services->GetSystemServiceState(TQMusicService::kClassID),
              tov::kServiceShutDown);
    EXPECT_FALSE(TQNoteDetectionHost::HostsExist()) << "the session's hosts go with it";
    EXPECT_FALSE(world.services->HasFailure());
}

// The second argument selects the advanced kind. The modes are set before the announcement,
// because the service writes the kind into the hold entity's property when it learns of the
// scripts' entities.
TEST_F(Session, ATestRunTellsTheScriptsWhichKindItIs) {
    music->SetUnitTestModes(false, true);
    music->SetMusicManagerEntity(manager->GetID());
    bool advanced = false;
    ASSERT_EQ(hold->GetPropertyValue(TQMusicService::kAdvancedTestProperty, &advanced,
                                     tun::BooleanType::kDataType),
              0);
    EXPECT_TRUE(advanced);
}

// The pause belongs to the game, so destroying a paused game must also let the animations go;
// otherwise they would stand still with nobody left to resume them.
TEST_F(Session, DestroyingTheGameEndsThePauseAndTheFreeze) {
    AnnounceAndStart();
    Frame();
    music->Pause();
    ASSERT_TRUE(animation->paused);
    music->DestroyGame();
    EXPECT_FALSE(music->IsPaused());
    EXPECT_FALSE(music->AreAnimationsFrozen());
    EXPECT_FALSE(animation->paused);
    EXPECT_EQ(TQMusicService::GetCurrentGame(), nullptr);
}

// A model "Marked" whose entities carry the presentation component.
std::string MarkedModel(uint32_t id) {
    // The mixin refers to the builtin component model by its id, so the tests call
    // TQRegisterGameComponents before they add this model. The id is a parameter so that each test
    // can give its model an id of its own.
    return gameworld::Model("Marked", id,
                            "<mixin id=\"" + std::to_string(kTQComponentModelID) +
                                "\" name=\"TQComponent\" type=\"BuiltinModel\"/>" +
                                gameworld::Property(TQComponent::kEntityVisibleProperty, "Visible",
                                                    "Boolean", "true"));
}

TEST_F(Session, APresentationComponentJoinsTheRegistryWhenAttachedAndLeavesWhenDetached) {
    TQRegisterGameComponents(*world.models);
    world.AddModel(MarkedModel(0x51000002));
    tun::EntityPtr marked = world.Spawn("Marked");
    ASSERT_NE(marked, nullptr);
    TQSessionRegistries& registries = music->GetRegistries();
    // The component registered itself when the entity was spawned; the test adds nothing. The
    // registry is asked by entity id, and after the removal below the same question must find
    // nothing.
    ITQComponentState* component = registries.FindMarker(marked->GetID());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetOwner(), marked.Get());
    EXPECT_TRUE(component->IsShown());
    // The session's word now reaches the entity.
    registries.SetMarkerStyle(0);
    // Starts as true so that the false expected below can only come from the property itself.
    bool visible = true;
    ASSERT_EQ(marked->GetPropertyValue(TQComponent::kEntityVisibleProperty, &visible,
                                       tun::BooleanType::kDataType),
              0);
    EXPECT_FALSE(visible);
    ASSERT_TRUE(world.entities->RemoveEntity(marked.Get()));
    EXPECT_EQ(registries.FindMarker(marked->GetID()), nullptr);
}

// The split game's halves draw in the render frame's Upper and Lower views
// (render layers 10 and 11): what the pools make while on a half takes the
// half's render group in its presentation component, and the session's
// scene records route its scene by that group.
TEST_F(Session, WhatThePoolsMakeOnASplitHalfIsRoutedToThatHalfsView) {
    TQRegisterGameComponents(*world.models);
    world.AddModel(MarkedModel(0x51000003));
    world.AddModel(gameworld::Model(
        "Layered", 0x51000004,
        gameworld::Property(kTQRenderLayerProperty, "RenderLayer", "UInt32", "1")));
    world.AddModel(gameworld::Model("Plain", 0x51000005, ""));
    Frame();
    TQEntityPools* pools = music->GetEntityPools();
    ASSERT_NE(pools, nullptr);
    TQSessionSceneRecords records(world.entities);
    uint32_t layer = 0;
    // For half 1 the pool's entity gets group 10 and for half 2 group 11. The group is then
    // switched to the other half's, and the record has to show the new value at the next question,
    // so it may not be remembered from the first one.
    for (const int32_t half : {1, 2}) {
        music->SetCurrentPlayerSlot(half);
        tun::EntityPtr marked = pools->SpawnEntityByModelName("Marked");
        ASSERT_NE(marked, nullptr);
        ITQComponentState* component = music->GetRegistries().FindMarker(marked->GetID());
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->GetRenderGroup(), half == 1 ? 10u : 11u);
        ASSERT_TRUE(records.FindRenderLayer(marked->GetID(), layer));
        EXPECT_EQ(layer, half == 1 ? 10u : 11u);
        // Moved to the other half's group, the record follows.
        records.SetRenderGroup(marked->GetID(), half == 1 ? 11 : 10);
        ASSERT_TRUE(records.FindRenderLayer(marked->GetID(), layer));
        EXPECT_EQ(layer, half == 1 ? 11u : 10u);
    }
    // Slot 0 is no half, so the pool sets no group. The model has no layer property either, which
    // leaves nothing to route by, and the lookup answers false instead of layer 0.
    music->SetCurrentPlayerSlot(0);
    tun::EntityPtr unsplit = pools->SpawnEntityByModelName("Marked");
    ASSERT_NE(unsplit, nullptr);
    EXPECT_FALSE(records.FindRenderLayer(unsplit->GetID(), layer))
        << "no layer and no group: no record";
    // A layered entity's group overrides its layer until it is cleared; a
    // plain one is given a record by a group.
    tun::EntityPtr layered = world.Spawn("Layered");
    tun::EntityPtr plain = world.Spawn("Plain");
    ASSERT_NE(layered, nullptr);
    ASSERT_NE(plain, nullptr);
    // Group 0 means no group. The layered entity goes from its own layer 1 to 10 and back to 1
    // when the group is cleared; the plain one has no layer to fall back on, so for it a cleared
    // group means no record at all.
    records.SetRenderGroup(layered->GetID(), 10);
    ASSERT_TRUE(records.FindRenderLayer(layered->GetID(), layer));
    EXPECT_EQ(layer, 10u);
    records.SetRenderGroup(layered->GetID(), 0);
    ASSERT_TRUE(records.FindRenderLayer(layered->GetID(), layer));
    EXPECT_EQ(layer, 1u);
    records.SetRenderGroup(plain->GetID(), 0);
    EXPECT_FALSE(records.FindRenderLayer(plain->GetID(), layer));
    records.SetRenderGroup(plain->GetID(), 11);
    ASSERT_TRUE(records.FindRenderLayer(plain->GetID(), layer));
    EXPECT_EQ(layer, 11u);
}

// The highway's scene groups (its instrument, pegs, strings and second
// piece) go through the entities' presentation components: the default
// group is the current split half's, a set group stays, a player's group
// follows the half it is assigned on.
TEST_F(Session, TheHighwaysSceneGroupsGoThroughThePresentationComponent) {
    TQRegisterGameComponents(*world.models);
    world.AddModel(MarkedModel(0x51000006));
    world.AddModel(gameworld::Model("Plain", 0x51000007, ""));
    Frame();
    HeadlessHighwayWorld highway(*music, world.services);
    struct Row {
        int32_t slot;
        uint32_t group;
    };
    // Slots 1 and 2 are the halves and give groups 10 and 11. Slot 0 and the out-of-range 3 both
    // give 0, which stands for no group.
    for (const Row row : {Row{1, 10}, Row{2, 11}, Row{0, 0}, Row{3, 0}}) {
        music->SetCurrentPlayerSlot(row.slot);
        EXPECT_EQ(highway.GetDefaultHighwayGroup(), row.group) << "slot " << row.slot;
    }
    music->SetCurrentPlayerSlot(0);
    tun::EntityPtr set = world.Spawn("Marked");
    tun::EntityPtr assigned = world.Spawn("Marked");
    tun::EntityPtr plain = world.Spawn("Plain");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(assigned, nullptr);
    ASSERT_NE(plain, nullptr);
    TQSessionRegistries& registries = music->GetRegistries();
    ASSERT_NE(registries.FindMarker(set->GetID()), nullptr);
    // The two ways to set a group differ. SetSceneGroup writes just where no group is set yet, so
    // the 10 two lines on is ignored. AssignPlayerSceneGroup replaces an existing group with that
    // of the current half, and does nothing while no half is current.
    highway.SetSceneGroup(set->GetID(), 11);
    EXPECT_EQ(registries.FindMarker(set->GetID())->GetRenderGroup(), 11u);
    highway.SetSceneGroup(set->GetID(), 10);
    EXPECT_EQ(registries.FindMarker(set->GetID())->GetRenderGroup(), 11u) << "a group once set stays";
    music->SetCurrentPlayerSlot(1);
    highway.AssignPlayerSceneGroup(assigned->GetID());
    EXPECT_EQ(registries.FindMarker(assigned->GetID())->GetRenderGroup(), 10u);
    music->SetCurrentPlayerSlot(2);
    highway.AssignPlayerSceneGroup(assigned->GetID());
    EXPECT_EQ(registries.FindMarker(assigned->GetID())->GetRenderGroup(), 11u) << "a half's group follows the half";
    music->SetCurrentPlayerSlot(0);
    highway.AssignPlayerSceneGroup(assigned->GetID());
    EXPECT_EQ(registries.FindMarker(assigned->GetID())->GetRenderGroup(), 11u) << "no half: left as it was";
    // Without a component nothing is grouped (and nothing breaks).
    highway.SetSceneGroup(plain->GetID(), 10);
    highway.AssignPlayerSceneGroup(plain->GetID());
    // This id belongs to no entity. The call has to pass it over quietly, just like an entity that
    // exists but has no component.
    highway.SetSceneGroup(0xDEAD, 10);
    EXPECT_EQ(registries.FindMarker(plain->GetID()), nullptr);
}

// A note gem that counts its references.
class CountedGem final : public ITQPresentationObject {
public:
    // The object deletes itself when its last reference goes, so it has to be made with new and
    // must not be touched after the final DecRefCount.
    void IncRefCount() override { ++refs; }
    void DecRefCount() override {
        if (--refs == 0) delete this;
    }
    void UpdatePresentation() override {}
    // Starts at zero because the maker holds no reference: the first one is taken by whoever
    // stores the gem, so PushRecentGem can be given a fresh object directly.
    int refs = 0;
};

TEST_F(Session, WhatTheSplitGameMakesWhileOnAHalfCountsAsThatHalfs) {
    TQSessionRegistries& registries = music->GetRegistries();
    // The split game's player slot while it works on a half: 1 and 2 are the
    // halves, anything else no half.
    struct Row {
        int32_t slot;
        int32_t half;
    };
    // The half is noted when a gem is pushed, so the slot has to be set before the push. Slot 3 is
    // counted as no half and not as a third one.
    for (const Row row : {Row{1, 1}, Row{2, 2}, Row{0, 0}, Row{3, 0}}) {
        music->SetCurrentPlayerSlot(row.slot);
        registries.PushRecentGem(new CountedGem());
        ASSERT_FALSE(registries.GetRecentGems().empty());
        EXPECT_EQ(registries.GetRecentGems().back().splitHalf, row.half) << "slot " << row.slot;
    }
    music->SetCurrentPlayerSlot(0);
    // Each turn takes the front gem out of the list, and with its last reference the gem deletes
    // itself. The list is read anew in each turn because the removal changes it.
    while (!registries.GetRecentGems().empty())
        registries.RemoveRecentGem(registries.GetRecentGems().front().gem.Get());
}

TEST_F(Session, SongDataSlotsHoldOneReferencePerPlayer) {
    // The test's own pointer is the first reference. Slot 0 adds one, even though it is set twice
    // with the same object; slots 2 and -1 are out of range and ignored. That makes 2, and
    // clearing slot 0 brings the count back to 1.
    TQRefObjectPtr data(new TQRefObject());
    music->SetSongDataSlot(0, data.Get());
    music->SetSongDataSlot(0, data.Get());
    music->SetSongDataSlot(2, data.Get());
    music->SetSongDataSlot(-1, data.Get());
    EXPECT_EQ(data->GetRefCount(), 2);
    EXPECT_EQ(music->GetSongDataSlot(0).Get(), data.Get());
    EXPECT_EQ(music->GetSongDataSlot(1).Get(), nullptr);
    EXPECT_EQ(music->GetSongDataSlot(2).Get(), nullptr);
    music->SetSongDataSlot(0, nullptr);
    EXPECT_EQ(data->GetRefCount(), 1);
}

TEST_F(Session, LocatedAssetsOfTheFirstResponseCategoryReachTheGameOnce) {
    music->CreateGame("TQGame_Recording");
    TakeCalls();
    // The game is told the path after its first backslash and without the extension:
    // "C:\Songs\Intro.xml" becomes "Songs\Intro". Both message types count, but just in category
    // 0. A row without a heard text must reach the game with no call at all.
    const struct {
        uint32_t type;
        int32_t category;
        const char* path;
        const char* heard;
    } cases[] = {
        {tov::kAssetLocatorResultType, 0, "C:\\Songs\\Intro.xml",
         "OnAssetLocated urn:uuid:1 Songs\\Intro"},
        {tov::kAssetLocatorResponseType, 0, "C:\\Songs\\Intro.xml",
         "OnAssetLocated urn:uuid:1 Songs\\Intro"},
        {tov::kAssetLocatorResultType, 1, "C:\\Songs\\Intro.xml", nullptr},
        {tov::kAssetLocatorResultType, 0, "C:\\abc",
         nullptr},  // nothing left without the extension
        {tov::kAssetLocatorResultType, 0, "NoBackslash.xml", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        tov::SmartPointer<tov::AssetLocatorResponse> answer(
            new tov::AssetLocatorResponse(row.type));
        answer->AddLocation("urn:uuid:1", "Intro", "", "", row.path, "");
        // The category is taken from the service, which is subscribed to it. Since the whole list
        // is compared, an answer delivered twice would fail the row just as a missing one would.
        const tov::Category category = music->GetResponseCategory(row.category);
        world.messages->Send(answer, &category, 0);
        Frame();
        EXPECT_EQ(TakeCalls(), row.heard != nullptr ? Strings{row.heard} : Strings{});
    }
}

TEST_F(Session, TheHeadlessFlowPlaysAGameToItsSaveAndQuits) {
    tov::SmartPointer<HeadlessFlowService> flow(new HeadlessFlowService("TQGame_Recording"));
    Register(HeadlessFlowService::kClassID, flow, flow->GetPriority());
    // The flow makes the game in one of its first frames; the limit of five turns a game that
    // never appears into a failed assertion.
    for (int frame = 0; frame < 5 && RecordingGame::Current() == nullptr; ++frame) Frame();
    ASSERT_NE(RecordingGame::Current(), nullptr);
    EXPECT_EQ(RecordingGame::Current()->GetGameEntityID(), flow->GetGameEntityID());
    EXPECT_EQ(RecordingGame::Current()->GetInputCode(), 0);
    // Here the flow supplies what the scripts otherwise would: it makes the manager entity and the
    // game's entity itself, and the service must know both by the flow's ids.
    EXPECT_EQ(music->GetMusicManagerEntityID(), flow->GetMusicManagerID());
    EXPECT_NE(music->GetSecondEntityID(), 0u);
    // Two more ticks give three Tick calls, and one saving frame gives two PrepareSession calls.
    // The loop below stops at the quit request, so its 30 frames are just an upper bound.
    RecordingGame::Current()->ticksLeft = 2;
    RecordingGame::Current()->savingFrames = 1;
    for (int frame = 0; frame < 30 && !world.services->IsQuitRequested(); ++frame) Frame();
    EXPECT_TRUE(world.services->IsQuitRequested());
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals", "RefreshArrangement", "IsSongDataReady",
                                    "LoadSongData", "Start", "Refresh", "Tick", "Tick", "Tick",
                                    "Stop", "PrepareSession", "PrepareSession", "Restart"}));
    EXPECT_EQ(Heard(), (Strings{"SelectShippingProfile", "OnGameSaveBegin", "OnGameSaveEnd"}));
}

// Without a game type the flow makes nothing itself: it follows the game
// the scripts make, bound to the scripts' own entity, to its save and quits.
TEST_F(Session, TheHeadlessFlowFollowsTheGameTheScriptsStartToItsSaveAndQuits) {
    tov::SmartPointer<HeadlessFlowService> flow(new HeadlessFlowService(""));
    Register(HeadlessFlowService::kClassID, flow, flow->GetPriority());
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_EQ(TQMusicService::GetCurrentGame(), nullptr);
    EXPECT_EQ(flow->GetMusicManagerID(), 0u) << "the scripts announce their own manager";
    EXPECT_FALSE(world.services->IsQuitRequested());
    AnnounceAndStart();
    RecordingGame::Current()->ticksLeft = 2;
    RecordingGame::Current()->savingFrames = 1;
    for (int frame = 0; frame < 30 && !world.services->IsQuitRequested(); ++frame) Frame();
    EXPECT_TRUE(world.services->IsQuitRequested());
    EXPECT_FALSE(world.services->HasFailure());
    // The game keeps the entity that AnnounceAndStart bound it to; the flow must not bind it again
    // to one of its own.
    EXPECT_EQ(RecordingGame::Current()->GetGameEntityID(), gameEntity->GetID());
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals", "RefreshArrangement", "IsSongDataReady",
                                    "LoadSongData", "Start", "Refresh", "Tick", "Tick", "Tick",
                                    "Stop", "PrepareSession", "PrepareSession", "Restart"}));
}

// A song game of the scripts plays what their music manager names; one that
// names nothing ends the run as failed instead of playing no song.
TEST_F(Session, TheHeadlessFlowFailsAScriptsSongGameWithoutAnArrangement) {
    tov::SmartPointer<HeadlessFlowService> flow(new HeadlessFlowService(""));
    Register(HeadlessFlowService::kClassID, flow, flow->GetPriority());
    // This frame lets the flow get going before a game exists, so it meets the new game as one
    // made by the scripts.
    Frame();
    music->SetMusicManagerEntity(manager->GetID());
    music->CreateGame("TQGame_PlaySong_Flow");
    // The check is on the type because the flow treats song games differently: the recording game
    // above played without an arrangement, while a song game needs one, and this manager model has
    // no property that names it.
    ASSERT_NE(dynamic_cast<TQGame_PlaySong*>(TQMusicService::GetCurrentGame()), nullptr);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(world.services->HasFailure());
}

// What plays the game around the session hears each new game with its type
// name before anyone sets it up, and a start waits while it says so.
TEST_F(Session, TheGameObserverHearsEachNewGameAndHoldsItsStart) {
    struct Observer : ITQCurrentGameObserver {
        void OnCurrentGameCreated(TQGame& game, const char* typeName) override {
            heard.push_back(typeName);
            // The game's entity id is still 0 at this point, because InitWithEntity comes after
            // CreateGame returns. An observer can therefore prepare the game before it is bound,
            // but cannot read anything from its entity yet.
            boundAtCreation = game.GetGameEntityID() != 0;
        }
        bool IsCurrentGameStartAllowed(TQGame&) override { return allowed; }
        Strings heard;
        bool boundAtCreation = false;
        bool allowed = false;
    } observer;
    music->SetCurrentGameObserver(&observer);
    AnnounceAndStart();
    EXPECT_EQ(observer.heard, (Strings{"TQGame_Recording"}));
    EXPECT_FALSE(observer.boundAtCreation);
    TakeCalls();
    // The data is ready at each poll, but the observer still refuses. The service goes on polling
    // and keeps the request; LoadSongData and Start come in the first frame after allowed turns
    // true.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_TRUE(music->IsStartPending());
    EXPECT_FALSE(music->IsGameRunning());
    EXPECT_EQ(TakeCalls(), (Strings{"IsSongDataReady", "IsSongDataReady", "IsSongDataReady"}));
    observer.allowed = true;
    Frame();
    EXPECT_EQ(TakeCalls(), (Strings{"IsSongDataReady", "LoadSongData", "Start"}));
    EXPECT_TRUE(music->IsGameRunning());
    music->CreateGame("TQGame_NoSuchGame");
    EXPECT_EQ(observer.heard, (Strings{"TQGame_Recording"})) << "no game, nothing heard";
    // The observer is a local of this test and the service outlives it, so the pointer has to be
    // taken back before the function ends.
    music->SetCurrentGameObserver(nullptr);
}

TEST_F(Session, TheHeadlessFlowQuitsWhenItsGameTypeIsUnknown) {
    tov::SmartPointer<HeadlessFlowService> flow(new HeadlessFlowService("NoSuchGame"));
    Register(HeadlessFlowService::kClassID, flow, flow->GetPriority());
    // An unknown type has to end the run by itself. Without the quit request a run with nobody at
    // the keys would wait for a game that never comes.
    for (int frame = 0; frame < 5; ++frame) Frame();
    EXPECT_TRUE(world.services->IsQuitRequested());
    EXPECT_EQ(TQMusicService::GetCurrentGame(), nullptr);
}

// A test run with a simple run limit of 1 s and an advanced one of 100 s;
// the game arms the test timing at its Refresh. True when the run ended
// within two seconds of play.
bool Session::TestRunEnds(bool advanced, bool enabled) {
    // Exactly one of the two kinds is on: the first argument is the simple run, the second the
    // advanced one. Modes and limits are set before the entities are announced and the game is
    // started.
    music->SetUnitTestModes(!advanced, advanced);
    music->SetRunLimits(1.0f, 100.0f);
    music->EnableRunLimit(enabled);
    AnnounceAndStart();
    Frame();
    EXPECT_TRUE(music->IsTitlePending()) << "a test run holds at the title";
    EXPECT_EQ(TakeCalls(), (Strings{"ResetVisuals", "RefreshArrangement"}));
    music->EnterTitleScreen();
    // At 100 ms a frame these six cover the start, the countdown and the first Refresh and Tick.
    // They add up to 0.6 s, but the limit counts from the Refresh, so hardly any of it has been
    // used.
    for (int frame = 0; frame < 6; ++frame) Frame(100);
    EXPECT_EQ(TakeCalls().back(), "Tick");
    EXPECT_FALSE(world.services->IsQuitRequested()) << "the run starts at the game's Refresh";
    // Up to 20 frames of 100 ms make two seconds of play: past the simple limit of 1 s and far
    // below the advanced one of 100 s. The answer therefore also tells which of the limits was
    // compared.
    for (int frame = 0; frame < 20 && !world.services->IsQuitRequested(); ++frame) Frame(100);
    return world.services->IsQuitRequested();
}

TEST_F(Session, ASimpleTestRunEndsByItsRunLimit) {
    EXPECT_TRUE(TestRunEnds(false, true));
}

TEST_F(Session, AnAdvancedTestRunComparesTheAdvancedRunLimit) {
    // With the simple limit of 1 s the run would have ended within the two seconds, so false shows
    // that the limit of 100 s was used.
    EXPECT_FALSE(TestRunEnds(true, true));
}

TEST_F(Session, ATestRunWithoutTheRunLimitNeverEndsByItself) {
    EXPECT_FALSE(TestRunEnds(false, false));
}

// The start-up alone: which services are there and ready.
struct StartUpCase {
    const char* name;
    bool light;        // the light service is registered
    bool renderer;     // the render service has its renderer
    bool databaseUp;   // the database service has initialised
    int32_t expected;  // 0 failed, 1 waiting, 2 ready
};

class SessionStartUp : public testing::TestWithParam<StartUpCase> {};

TEST_P(SessionStartUp, WaitsForItsServicesAndFailsWithoutOne) {
    const StartUpCase& row = GetParam();
    // Builds its own world instead of using the Session fixture, because that one registers every
    // service and asserts that the start-up has succeeded.
    gameworld::World world;
    tov::SmartPointer<StandIn> database(new StandIn());
    database->ready = row.databaseUp;
    tov::SmartPointer<RenderStandIn> render(new RenderStandIn());
    render->hasRenderer = row.renderer;
    tov::SmartPointer<TQMusicService> music(new TQMusicService());
    tov::ServiceManager& services = *world.services;
    services.RegisterSystemService(kAssetLocatorID, new StandIn(), 2110);
    services.RegisterSystemService(kEntityLoaderID, new StandIn(), 2200);
    if (row.light)
        services.RegisterSystemService(TQMusicService::kLightServiceClassID, new StandIn(), 1480);
    services.RegisterSystemService(tun::kAnimationServiceClassID, new AnimationStandIn(), 1800);
    services.RegisterSystemService(TQMusicService::kRenderServiceClassID, render, 1000);
    services.RegisterSystemService(TQMusicService::kDatabaseServiceClassID, database, 2000);
    services.RegisterSystemService(TQMusicService::kClassID, music, music->GetPriority());
    for (int frame = 0; frame < 5; ++frame) world.Frame(0.016);
    const int32_t state = services.GetSystemServiceState(TQMusicService::kClassID);
    // A failure is looked for first, since it decides whatever state the service is in. Any state
    // from initialised onwards counts as complete, and everything before it as still waiting.
    const int32_t answer = services.HasFailure()               ? tov::kStepFailed
                           : state >= tov::kServiceInitialized ? tov::kStepComplete
                                                               : tov::kStepPending;
    EXPECT_EQ(answer, row.expected);
    EXPECT_EQ(music->IsInitDone(), row.expected == tov::kStepComplete);
    // The hosts depend on the renderer and not on the database: in the row DatabaseStillLoading
    // they already exist although the start-up is not done. After a failed start there must be
    // none.
    EXPECT_EQ(TQNoteDetectionHost::HostsExist(), row.expected != tov::kStepFailed && row.renderer)
        << "the session makes the detection hosts once the renderer is there";
    // Just the row that waits for the database alone goes on from here, as it can still be
    // completed by setting one flag.
    if (row.expected != tov::kStepPending || !row.renderer) return;

    // Passes that waited for the database took the subscriptions once: an
    // answer reaches the game once.
    database->ready = true;
    world.Frame(0.016);
    ASSERT_TRUE(music->IsInitDone());
    Calls().clear();
    music->CreateGame("TQGame_Recording");
    tov::SmartPointer<tov::AssetLocatorResponse> answerMessage(new tov::AssetLocatorResponse());
    answerMessage->AddLocation("urn:uuid:2", "Outro", "", "", "D:\\Outro.wem", "");
    const tov::Category category = music->GetResponseCategory(0);
    world.messages->Send(answerMessage, &category, 0);
    world.Frame(0.016);
    // Calls() is read unfiltered. CreateGame accounts for the ResetVisuals, and the answer appears
    // once although the start-up went through several waiting frames before it was done.
    EXPECT_EQ(Calls(), (Strings{"ResetVisuals", "OnAssetLocated urn:uuid:2 Outro"}));
    music->DestroyGame();
}

TEST_F(Session, AnnouncesTheSongsOnceTheScriptsAreThereAndNewOnesAtOnce) {
    auto record = [](uint8_t last, const char* name) {
        TQArrangementInfo info;
        // The number goes into the last byte of the id. Record 2 is inserted before record 1, yet
        // First is announced before Second, so the order follows the ids and not the insertion.
        info.persistentId.bytes[15] = last;
        info.displayName = name;
        return info;
    };
    TQSongDirectory& directory = *music->GetSongDirectory();
    ASSERT_TRUE(directory.InsertRecord(record(2, "Second").persistentId, record(2, "Second")));
    ASSERT_TRUE(directory.InsertRecord(record(1, "First").persistentId, record(1, "First")));
    // A song added while no manager is known is not queued. It is also not in the directory, so it
    // does not turn up later among the announced ones.
    music->AddSong("Early", record(3, "Early").persistentId);
    Frame();
    EXPECT_TRUE(Heard().empty()) << "nothing before the scripts' entities";
    music->SetMusicManagerEntity(manager->GetID());
    Frame();
    Frame();
    EXPECT_EQ(Heard(), (Strings{"SelectShippingProfile", "AddSong First", "AddSong Second"}));
    // Emptied so that the next comparison sees just the new songs. Of the three calls below one is
    // heard: an empty name and an id of zero are both turned away.
    Heard().clear();
    music->AddSong("New", record(4, "New").persistentId);
    music->AddSong("", record(5, "").persistentId);
    music->AddSong("Zero", tov::ID128());
    Frame();
    EXPECT_EQ(Heard(), (Strings{"AddSong New"}));
}

TEST_F(Session, TheMasterVolumeIsAPercentage) {
    // Values above 100 are cut to 100 and negative ones raised to 0. NaN needs its own row,
    // because comparisons with it are false and a plain clamp could let it through; it becomes 0.
    // The read default of -1 lies outside the range, so a value that was not set would show.
    const struct {
        float percent;
        float applied;
    } rows[] = {{150.0f, 100.0f}, {-5.0f, 0.0f}, {std::nanf(""), 0.0f}, {42.5f, 42.5f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.percent);
        TQSetMasterVolume(row.percent);
        EXPECT_EQ(audio->GetParameter("Master_Volume", -1.0f), row.applied);
    }
}

TEST_F(Session, ScriptsReachTheAudioServiceThroughTheirModule) {
    // A bare Lua state with just the standard libraries and this module. The calls still reach the
    // fixture's audio service, so the module finds it through the session and not through the
    // state.
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    luaopen_toskSound(state);
    EXPECT_EQ(luatest::Eval(state, "return toskSound.PostEvent('Play_Cue')"), "true");
    EXPECT_EQ(luatest::Eval(state, "return toskSound.SetGlobalRTPC('MusicVolume', 40)"), "true");
    // The whole number 40 comes back as 40.0 because parameters are held as floating point values.
    // A name that was never set gives nil, which a script can tell from a value of 0.
    EXPECT_EQ(luatest::Eval(state, "return toskSound.GetRTPC('MusicVolume')"), "40.0");
    EXPECT_EQ(luatest::Eval(state, "return toskSound.GetRTPC('Unknown')"), "nil");
    EXPECT_EQ(luatest::Eval(state, "return toskSound.SetRTPC('MusicVolume', 0/0)"), "false")
        << "not a number";
    EXPECT_EQ(luatest::Eval(state, "return toskSound.LoadBank('Song_A.bnk')"), "2");
    EXPECT_EQ(luatest::Eval(state, "return toskSound.LoadBank('')"), "-1");
    EXPECT_EQ(luatest::ErrorOf(state, "toskSound.PostEvent()"),
              "Error in toskSound::PostEvent expected 1..1 args, got 0");
    lua_close(state);
}

// The last argument makes the test names from the rows. gtest wants such names to be unique and
// without spaces, so a new row needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStartUp,
    testing::Values(StartUpCase{"AllThere", true, true, true, tov::kStepComplete},
                    StartUpCase{"NoLightService", false, true, true, tov::kStepFailed},
                    StartUpCase{"NoRendererYet", true, false, true, tov::kStepPending},
                    StartUpCase{"DatabaseStillLoading", true, true, false, tov::kStepPending}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

TEST(SongPlayer, TheSongPlaysOnTheMasterClockAtTheTimeStretch) {
    gameworld::World world;
    tov::SmartPointer<SongPlayerAudioService> audio(new SongPlayerAudioService());
    world.services->RegisterSystemService(AudioService::kClassID, audio, audio->GetPriority());
    world.Start();
    const uint32_t song =
        audio->PostEvent("Play_Song", kPostEventPositionQueries, nullptr, nullptr);
    const uint32_t cue = audio->PostEvent("Play_Cue", 0, nullptr, nullptr);
    ASSERT_NE(song, 0u);
    ASSERT_NE(cue, song);
    EXPECT_EQ(audio->PostEvent("", 0, nullptr, nullptr), 0u);
    int32_t position = -1;
    world.Frame(2.0);
    ASSERT_TRUE(audio->GetPlayPosition(song, position));
    EXPECT_EQ(position, 2000);
    // The parameter is a percentage: at 50 the next two seconds add 1000 ms to the 2000 already
    // played. It does not change the position reached so far, just the speed from here on.
    audio->SetGlobalRTPC(kTimeStretchParameter, 50.0f);
    world.Frame(2.0);
    ASSERT_TRUE(audio->GetPlayPosition(song, position));
    EXPECT_EQ(position, 3000) << "two seconds at half speed";
    // The seek sets the position to 10000 ms and leaves the time stretch in force, so one more
    // second adds 500 and gives 10500.
    audio->SeekOnEvent("Play_Song", 10000);
    world.Frame(1.0);
    ASSERT_TRUE(audio->GetPlayPosition(song, position));
    EXPECT_EQ(position, 10500);
    EXPECT_FALSE(audio->GetPlayPosition(cue, position)) << "posted without position queries";
    EXPECT_FALSE(audio->GetPlayPosition(999, position));
}

// Filled by NoteBank as the bank's name and its result. It outlives a single test, so a test has
// to clear it before it loads a bank.
std::vector<std::string> s_bankCallbacks;
void NoteBank(const char* bankName, int32_t result, void*) {
    s_bankCallbacks.push_back(std::string(bankName) + " " + std::to_string(result));
}

TEST(SongPlayer, ABankLoadsInTheNextFrameAndOnlyOnce) {
    gameworld::World world;
    tov::SmartPointer<SongPlayerAudioService> audio(new SongPlayerAudioService());
    world.services->RegisterSystemService(AudioService::kClassID, audio, audio->GetPriority());
    world.Start();
    s_bankCallbacks.clear();
    // An empty name is refused at once and leaves no callback behind: the list after the frame
    // below holds just the entry for Song.bnk.
    EXPECT_EQ(audio->LoadBank("", &NoteBank, nullptr), kBankUnknown);
    EXPECT_EQ(audio->LoadBank("Song.bnk", &NoteBank, nullptr), kBankLoadStarted);
    EXPECT_TRUE(s_bankCallbacks.empty()) << "the callback comes outside the caller's frame";
    world.Frame();
    EXPECT_EQ(s_bankCallbacks, (Strings{"Song.bnk 0"}));
    EXPECT_EQ(audio->LoadBank("Song.bnk", &NoteBank, nullptr), kBankAlreadyLoaded);
    // The bank is loaded once although LoadBank was called twice, so a single unload removes it
    // and the second one has nothing left to do.
    EXPECT_TRUE(audio->UnloadBank("Song.bnk", nullptr));
    EXPECT_FALSE(audio->UnloadBank("Song.bnk", nullptr));
    EXPECT_FALSE(audio->IsBankLoaded("Song.bnk"));
}

TEST_F(Session, AnAutosaveTheMenusHoldBackIsWrittenAtShutdown) {
    // The scripts' preloader lets the profiles load; the content's profile
    // models.
    world.AddModel(gameworld::Model("Preloader", 850,
                                    gameworld::Property(0xA6669130, "ProfilesReady", "Boolean",
                                                        "true")));
    world.AddModel(gameworld::Model(
        "TQProfileContainer", 0x40DAB6E4,
        gameworld::Property(851, "Profile1", "EntityRef", "") +
            gameworld::Property(852, "Profile2", "EntityRef", "")));
    world.AddModel(gameworld::Model(
        "TQProfile", 0xC3B97765,
        "<property id=\"853\" name=\"SongsPlayed\" type=\"SInt32\"><set value=\"0\"/>"
        "<trait value=\"Persisted\"/></property>"));
    tun::EntityPtr preloader = world.Spawn("Preloader");
    const tun::EntityID preloaderId = preloader->GetID();
    // The manager's Preloader reference must be set before the announcement further down, as the
    // service looks at the scripts' entities from then on and the profiles wait for the
    // preloader's word.
    ASSERT_EQ(manager->SetPropertyValue(0xDD9FFE91, &preloaderId, tun::kEntityRefDataType), 0);
    fv_test::TempFolder temp;
    tov::SmartPointer<TQSteamService_Win32> steam(new TQSteamService_Win32());
    steam->Configure(1, temp.Native("cloud").c_str(), true);
    Register(TQSteamService::kClassID, steam, 2000);
    tov::SmartPointer<TQProfileService_Win32> profiles(new TQProfileService_Win32());
    Register(TQProfileService_Win32::kClassID, profiles, 2000);
    music->SetMusicManagerEntity(manager->GetID());
    Frame();
    ASSERT_NE(profiles->GetLocalProfiles(), nullptr);

    // Ann signs in and gets new save data.
    ASSERT_TRUE(profiles->AssignPad(0, 0));
    // Signing in takes several frames. When the selector opens in the expected state, the profile
    // is made and selected, and the loop ends once the selection has gone through. The limit of
    // 1000 frames keeps a sign-in that hangs from stopping the tests.
    for (int frame = 0; frame < 1000 && !profiles->IsProfileSelected(0); ++frame) {
        Frame();
        if (profiles->IsSelectorOpen() && profiles->GetSignInState() == 3) {
            JSONObjectPtr created = profiles->CreateNewLocalProfile("Ann");
            ASSERT_NE(created, nullptr);
            profiles->SelectLocalProfile(0, profiles->GetLocalProfiles()->GetEntries()[0].uniqueId);
        }
    }
    for (int frame = 0; frame < 1000 && profiles->GetSignInState() != kSignInIdle; ++frame) Frame();
    // There was no file for this profile, so the load reports it as missing and new save data is
    // written. Its bytes are kept below as the state that must not change until the shutdown.
    ASSERT_EQ(profiles->GetLoadResult(), kSaveLoadMissing);
    const tov::ID128 id = profiles->GetLocalProfiles()->GetEntries()[0].uniqueId;
    const std::string newSaveData = temp.Read("cloud/1/" + std::string(TQMakeSaveFileName(&id, "PROFILE").c_str()));
    ASSERT_FALSE(newSaveData.empty());

    // A song ends: its capture waits for a save the menus must allow.
    tun::Entity* profile = world.entities->LookupEntity(music->GetProfileEntityID(0));
    ASSERT_NE(profile, nullptr);
    // The property starts at 0 in the model and is marked as persisted. Setting it to 5 makes the
    // captured data differ from the new save, so a later write can be recognised.
    const int32_t songs = 5;
    ASSERT_EQ(profile->SetPropertyValue(853, &songs, tun::SInt32Type::kDataType), 0);
    music->GetProfileSaveSlots().DeferredCapture();
    // The menus' port sees the waiting save and takes it once; captured
    // again, it waits for the menus below.
    ITQSessionPort& port = TQGetSessionModulePort();
    EXPECT_FALSE(port.AreDeferredNotificationsComplete()) << "a save waits";
    EXPECT_TRUE(port.TakeDeferredSave());
    EXPECT_FALSE(port.TakeDeferredSave()) << "taken once";
    // A saved custom tone brings the records up to date at once: no capture
    // is left waiting for the menus.
    music->GetProfileSaveSlots().DeferredCapture();
    ASSERT_TRUE(music->GetProfileSaveSlots().IsCaptured());
    // Uses up the capture just made, so that afterwards none is captured and none can be taken by
    // the menus.
    port.SyncProfileSaves();
    EXPECT_FALSE(music->GetProfileSaveSlots().IsCaptured());
    EXPECT_FALSE(port.TakeDeferredSave());
    // Captured once more, because the calls above have used up the earlier captures. This is the
    // one that the shutdown has to write.
    music->GetProfileSaveSlots().DeferredCapture();
    EXPECT_FALSE(music->IsSaveAllowed());
    // Forty frames are more than the countdown's 30, so a countdown that ran would reach zero and
    // save. While saving is not allowed it must stay at 29 or 30.
    for (int frame = 0; frame < 40; ++frame) {
        Frame();
        EXPECT_GE(music->GetSaveCountdown(), 29u);
        EXPECT_LE(music->GetSaveCountdown(), 30u);
    }
    EXPECT_EQ(temp.Read("cloud/1/" + std::string(TQMakeSaveFileName(&id, "PROFILE").c_str())),
              newSaveData) << "the menus are not up: nothing is saved";

    // Waits until the services are down, so the file can be read right after it. The shutdown
    // writes the held capture without asking the menus.
    world.services->ShutdownAndWait();
    EXPECT_EQ(music->GetSaveCountdown(), 0u);
    TQSaveBytes document;
    TQSaveBytes stored;
    {
        const std::string bytes = temp.Read("cloud/1/" + std::string(TQMakeSaveFileName(&id, "PROFILE").c_str()));
        stored.assign(bytes.begin(), bytes.end());
    }
    EXPECT_NE(std::string(stored.begin(), stored.end()), newSaveData);
    const uint64_t user = 1;
    // Being different from the new save is not enough, so the file is unpacked as well. The user
    // number has to be the one given to Configure; the result is the document from which the
    // profile's tree is read.
    ASSERT_EQ(TQSaveContainer::Unpack(TQSaveCipher(TQDefaultSaveKey()), &user, stored.data(),
                                      stored.size(), document),
              kSaveLoadSuccess);
    TQSaveChunkList chunks;
    std::unique_ptr<TQProfileSaveBlob> blob =
        TQProfileSaveBlob::Unpack(document.data(), document.size(), chunks);
    ASSERT_NE(blob, nullptr);
    EXPECT_NE(profiletest::Text(blob->GetTree()).find("\"SongsPlayed\" : 5"), std::string::npos)
        << profiletest::Text(blob->GetTree());
}


// The note highway's world in a headless session: options from the
// Headless.Option settings over the catalogue's defaults, written options
// over both, and entities from the session's pools with their properties.
class HeadlessHighwaySession : public Session {
protected:
    void SetUp() override {
        const char* arguments[] = {"fretvault", "Headless.Option.LeftHandGuitar=1",
                                   "Headless.Option.GuitarKey=Halden_Other"};
        config = new tov::ConfigManager("", 3, arguments, false);
        Register(tov::IConfigManager::kClassID, config.Get(), tov::ConfigManager::kServicePriority);
        // The model has to be added before the base SetUp, which starts the world, and the same
        // goes for the configuration registered above.
        world.AddModel(gameworld::Model(
            "HighwayPiece", 803,
            gameworld::Property(0x17AEBA8E, "Operational", "Boolean", "false") +
                gameworld::Property(0xFD95CA52, "Position", "Point3", "<0, 0, 0>") +
                gameworld::Property(0x12383CEA, "ActorFile", "String", "")));
        Session::SetUp();
    }
    tov::SmartPointer<tov::ConfigManager> config;
};

TEST_F(HeadlessHighwaySession, OptionsComeFromTheSettingsThenTheDefaultsAndWrittenOnesWin) {
    HeadlessHighwayWorld highway(*music, world.services);
    bool left = false;
    ASSERT_TRUE(highway.ReadOptionBool(0, "LeftHandGuitar", left));
    EXPECT_TRUE(left);
    std::string key;
    ASSERT_TRUE(highway.ReadOptionText(0, "GuitarKey", key));
    EXPECT_EQ(key, "Halden_Other");
    ASSERT_TRUE(highway.ReadOptionText(0, "GuitarBassKey", key));
    EXPECT_EQ(key, "Halden_Stormbird_Bass") << "the catalogue's default";
    // A false answer covers two cases here: an option that has no value at all, and one whose
    // value cannot be read as the type asked for. The variables for the results are used again, so
    // a result counts just where the call returned true.
    EXPECT_FALSE(highway.ReadOptionText(0, "GuitarClass", key)) << "no arrangement named";
    EXPECT_FALSE(highway.ReadOptionBool(0, "GuitarKey", left)) << "a name is no flag";
    // The setting says 1 and the written value false, so the next read shows that the written one
    // is looked up first.
    highway.WriteOptionBool(0, "LeftHandGuitar", false);
    ASSERT_TRUE(highway.ReadOptionBool(0, "LeftHandGuitar", left));
    EXPECT_FALSE(left);
}

TEST_F(HeadlessHighwaySession, EntitiesComeFromThePoolsAndWithoutAnActorStayUnusable) {
    HeadlessHighwayWorld highway(*music, world.services);
    EXPECT_EQ(highway.SpawnFromPool(0xDEAD), tun::kInvalidEntityID) << "an unknown model";
    const tun::EntityID piece = highway.SpawnFromPool(803);
    ASSERT_NE(piece, tun::kInvalidEntityID);
    EXPECT_TRUE(highway.Exists(piece));
    EXPECT_EQ(highway.GetModelID(piece), 803u);
    highway.WritePoint3(piece, 0xFD95CA52, {1.0f, 2.0f, 3.0f});
    tov::Point3 at;
    ASSERT_TRUE(highway.ReadPoint3(piece, 0xFD95CA52, at));
    EXPECT_FLOAT_EQ(at.y, 2.0f);
    // Starts as true so that the false below is known to come from the entity.
    bool operational = true;
    ASSERT_TRUE(highway.ReadBool(piece, 0x17AEBA8E, operational));
    EXPECT_FALSE(operational) << "no scene-graph service, no actor";
    EXPECT_EQ(highway.GetActorRoot(piece), nullptr);
    EXPECT_EQ(highway.GetAnimation(), nullptr) << "no animation service";
    highway.WriteAsset(piece, 0x12383CEA, "urn:uuid:nothing");
    std::string urn;
    ASSERT_TRUE(highway.ReadAsset(piece, 0x12383CEA, urn));
    EXPECT_EQ(urn, "urn:uuid:nothing");
    EXPECT_FALSE(highway.ReadBool(0, 0x17AEBA8E, operational)) << "id 0 names nothing";
    // Gives the spawned entities back while the session and its pools still exist.
    highway.ReleaseAll();
}

TEST(SessionAudioHelpers, WithoutAnAudioServiceTheyAnswerNothing) {
    // Holds just when no session is alive, so the fixtures of earlier tests must have let go of
    // theirs. A service kept alive by a stray reference would show here.
    ASSERT_EQ(TQMusicService::GetSession(), nullptr);
    EXPECT_EQ(TQMusicService::GetRTPCValue("ScoreBar_Player1"), 0.0f);
    EXPECT_FALSE(TQMusicService::PostSoundEventForEntity("Play_VO", "OnVoiceOverEnd", true, 42));
    TQMusicService::SetRTPCValue("ScoreBar_Player1", 5.0f);  // nothing to set, nothing breaks
}

TEST_F(Session, AParameterSetThroughTheSessionReadsBackGlobally) {
    EXPECT_EQ(TQMusicService::GetRTPCValue("ScoreBar_Player1"), 0.0f) << "never set";
    TQMusicService::SetRTPCValue("ScoreBar_Player1", 87.5f);
    EXPECT_EQ(TQMusicService::GetRTPCValue("ScoreBar_Player1"), 87.5f);
    float value = 0.0f;
    // Asks the audio service directly as well, to show that the static helpers write to its global
    // parameters and do not keep a copy of their own.
    ASSERT_TRUE(audio->GetGlobalRTPC("ScoreBar_Player1", value));
    EXPECT_EQ(value, 87.5f);
}

TEST_F(Session, TheCrowdsMinimumDensityReachesTheMusicManagerWithItsValue) {
    music->SetMusicManagerEntity(manager->GetID());
    music->SendCrowdMinimumDensity(1);
    // The value is sent as a message argument and arrives in a frame, so the record is still empty
    // before this one.
    Frame();
    EXPECT_EQ(Densities(), std::vector<int32_t>{1});
}

TEST_F(Session, ListedEntitiesGetTheirUpdateOnceAFrameUntilUnlisted) {
    music->SetMusicManagerEntity(manager->GetID());
    tun::EntityPtr flow = world.Spawn("ListedFlow");
    Heard().clear();
    music->AddEntityToList(flow->GetID());
    music->AddEntityToList(flow->GetID());  // listed once
    EXPECT_TRUE(music->IsEntityListed(flow->GetID()));
    Frame();
    Frame();
    // Two frames give two updates. Had the second AddEntityToList made another entry, there would
    // be four. After the removal the count must stay at 2, and one removal has to be enough.
    EXPECT_EQ(std::count(Heard().begin(), Heard().end(), "Update"), 2);
    music->RemoveEntityFromList(flow->GetID());
    Frame();
    EXPECT_EQ(std::count(Heard().begin(), Heard().end(), "Update"), 2);
}

TEST_F(Session, AnEndNoticeIsKeptUntilItsEventEndsAndDroppedWhenNothingPlays) {
    // The song player hears nothing, so nothing ends: the notice waits.
    EXPECT_TRUE(TQMusicService::PostSoundEventForEntity("Play_VO", "OnVoiceOverEnd", true,
                                                        manager->GetID()));
    EXPECT_EQ(audio->GetPendingNoticeCount(), 1u);
    // Asking for ended notices hands out those whose event is over and leaves the others waiting,
    // as the unchanged count below shows.
    EXPECT_TRUE(audio->TakeEndedNotices().empty());
    EXPECT_EQ(audio->GetPendingNoticeCount(), 1u);
    // An empty event name posts nothing and keeps no notice.
    EXPECT_FALSE(TQMusicService::PostSoundEventForEntity("", "OnVoiceOverEnd", true, 1));
    EXPECT_EQ(audio->GetPendingNoticeCount(), 1u);
}

}  // namespace

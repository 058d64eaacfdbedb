// Stand-in of the menu flows until the flow components are built.
// Stands in for the game-flow scripts of a headless run ("Headless.Game" set
// to a game type): it makes the scripts' entities from the models below and
// announces them to the session, creates the game of that type, binds it to
// its game entity with input code 0 and asks for the start; once the game
// has stopped and its results are saved, it quits the program. A song game
// plays the arrangement "Headless.Arrangement" names from the songs
// manifest, once the song's sound bank has loaded (its "SongKey" names it);
// its tuning step passes ("Headless.Tuner=pass", the default) or
// waits for a tuner nobody can play and ends the run ("wait"). The result
// goes to standard output (hits, misses, accuracy, score, and how the notes
// were played), and with "Headless.Report=<file>" every booked note to a
// CSV file, or a JSON one when the name ends in ".json"; a song flow's
// results (the results screen's "SongPostPlays" and the last-song record)
// go to "Headless.Results=<file>". A run that cannot
// do what it was asked (no such game or arrangement, a chart that does not
// read, a song that never ends) says why on standard error and fails, so
// the program exits with 1. The events the session and the game raise on
// these entities are written to the log.
// After the last game, as the results scripts do, the three leaderboard
// views of its board are asked for player 0 ("TQOnlineService_
// RequestLeaderboardData") and their answers waited for, a bounded while.
// With the content's menus in (the block of "--load-block" whose music
// manager says "MenusEndTheRun": `fv_menukit`'s urn:Menus), the game waits
// for the block and then for the sign-in a person (or a key script's
// "sign-in <name>") makes through their Profiles screen, a bounded while;
// it counts the song in the signed-in profile, and the program quits once
// the autosave that follows the song is written. The sign-in's end
// ("OnSignInFlowComplete", "OnSignInFlowError") and each leaderboard
// answer are heard on the content database's "UI" and "Leaderboard"
// channels; an answer is logged as the leaderboard screen would show it:
// "ui: leaderboard <Filter>: <n> rows" or "... error <text>".
//
// Without "Headless.Game" it follows the game the content's flow scripts
// make (TourStage's TQMusicService_SetGame, GameInit and Start): it hears the
// session's new game as its observer, gives it the same ports, plays the
// arrangement the scripts' music manager names (or "Headless.Arrangement")
// once its bank is in, holding the start until then, and ends the run with
// the same result line after the game's save. Nothing happens in a run whose
// scripts start no game. When the scripts' music manager says its menus end
// the run (Boolean "MenusEndTheRun", kMenusEndTheRunProperty: the menus of
// `fv_menukit`), the run goes on after the song's result line, follows each
// song the menus start, and ends by their Quit or "--frames".
//
// A tuner or intro game ("Headless.Game=TQGame_Tuner", "TQGame_Intro")
// hears the takes of "Headless.Input" and "Headless.Input2"; each second
// the log says the pitch (tuner) or each instrument's level (intro), and
// the run ends once the takes are over. A tuner without takes listens to
// the live instrument and plays until it is told to stop: an interrupt
// (SIGINT, SIGTERM, the window's close) or "Headless.TunerSeconds=<s>"; it
// logs each pitch that holds on one note.
//
// "Headless.StartCommand=<file.json>" gives the games the transient
// "GameStartCommand" object the menus would set (the chord teacher's chord,
// a lesson's full song); the practice modes' "Performance" record goes to
// "Headless.Results" with the rest.
//
// A game that hands the session over to another at its end (the session
// state entity's next game) has that game played next, after any chain.
//
// "Headless.Game=A,B" plays a chain: once A has stopped, saved and printed
// its result, B starts on the same entities (a replay after the song it
// replays). The run ends after the last.
//
// A minigame ("Headless.Game=MinigameGeese") plays on the world of its
// block, urn:<type>: once the block has added an entity whose model derives
// from "TQGame", the game is bound to it and started. After each round (its
// leaderboards after its results) the rounds are counted; once
// "Headless.MinigameRounds" (1) are done the game is told
// "ExitGameConfirmed", stopped and saved, and the result line says
// "<type>: score <s>, level <l>, streak <k>, local rank <r>". 600 s of game
// time without a round fail the run. "Headless.Player=good|late|wrong|
// silent" is the synthesised player (HeadlessMinigamePlayer.h) striking the
// game's play hint into the instrument input on the stepped clock, for
// "Headless.PlayerSeconds" (60); "Headless.PlayerTake=<wav>" writes what it
// played and "Headless.HudLog=<file>" a line per HUD call (the function, a
// tab, the arguments joined by "|"). "Headless.MinigameChoice=<a>,<b>"
// (0,0) is the choice the player makes on a game's selector (the scale
// climber's scale and key).
//
// Main thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "Application/Win32/run/WindowTitle.h"
#include "Application/Win32/session/music/CurrentGameObserver.h"
#include "Application/Win32/session/songs/SessionLessonPorts.h"
#include "data/database/DatabaseMessageSystem.h"
#include "data/json/JSONObject.h"
#include "runtime/tun/Ids.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class IConfigManager;
}

class DatabaseService;
class HeadlessCameraRig;
class HeadlessVocalsHost;
class HeadlessVenue;
class HeadlessGameScene;
class HeadlessHighway;
class HeadlessHighwayWorld;
class TQHighwayPresentationWorld;
class HeadlessMinigamePlayer;
class TQMinigame;
class TQSessionResultsPorts;
class HeadlessSongPorts;
class TQGame_PlaySong;
class TQGame_PlaySong_Tuner;
class TQGame_Split;
class TQMusicService;
class TQSessionSongInput;
class TQSessionCalibration;
class TQSessionSongTone;

class HeadlessFlowService : public tov::ISystemService,
                            public ITQCurrentGameObserver,
                            public IDatabaseMessageHandler {
    TOV_DECLARE_CLASS(HeadlessFlowService, 0x0100FFF3)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // After the session (1000) in each frame, so that what it starts here
    // the session sees in the next frame.
    static constexpr int32_t kPriority = 950;
    // The music manager's Boolean: its menus end the run, not a song's end.
    static constexpr uint32_t kMenusEndTheRunProperty = 0x4D4E5532;
    // The session's music manager is such menus' (their movies then answer
    // the profiles and the dialogs too).
    static bool MenusEndTheRun();
    // How long the tuning step may wait with "Headless.Tuner=wait", and how
    // long a song may run past its length, before the run ends as failed.
    static constexpr int32_t kTunerWaitFrames = 600;
    static constexpr float kSongOverrunSeconds = 60.0f;
    // How long a song game may load (in the machine's time: its loads run on
    // other threads) before the run ends as failed.
    static constexpr double kSongLoadWaitSeconds = 120.0;
    // A song time this far behind the last frame's is the song taken again.
    static constexpr float kSongTakenAgainSeconds = 0.5f;
    // How long a tuner or intro game runs without a take, and at most with
    // one that never ends.
    static constexpr double kInputGameIdleSeconds = 5.0;
    static constexpr double kInputGameLimitSeconds = 600.0;
    // How long a tuner's pitch stays near one note before it counts as
    // stable, and how near (in semitones).
    static constexpr double kStablePitchSeconds = 0.25;
    static constexpr float kStablePitchSemitones = 0.3f;
    // How long a minigame may play without ending a round, in game time,
    // and how long (wall clock: the loader's threads do not follow the
    // stepped clock) its block may take to bring its game entity.
    static constexpr double kMinigameRoundLimitSeconds = 600.0;
    static constexpr double kMinigameBlockWaitSeconds = 60.0;

    // An empty type: the run follows the scripts' game instead. Types
    // separated by commas are played one after the other.
    explicit HeadlessFlowService(const tov::utf8string& gameTypes);
    ~HeadlessFlowService() override;

    // Waits for the session and the entity framework; then observes the
    // session's current game.
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;

    // ITQCurrentGameObserver: the game's ports (and, for a game of the
    // scripts, its arrangement and bank); its start waits for the bank.
    void OnCurrentGameCreated(TQGame& game, const char* typeName) override;
    bool IsCurrentGameStartAllowed(TQGame& game) override;
    const char* GetDisplayName() const override { return "HeadlessFlow"; }

    // The sign-in's end on "UI", leaderboard answers on "Leaderboard".
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override;

    // The music manager, the entity it names and the game entity; 0 before
    // they are made.
    tun::EntityID GetMusicManagerID() const { return m_musicManagerId; }
    tun::EntityID GetGameEntityID() const { return m_gameEntityId; }

private:
    enum class Step {
        kFollow,  // waits for the scripts to make a game and ask for its start
        kWaitForMenus,  // the command's block, then the menus' sign-in
        kAnnounce,
        kWaitForCareerEvents,  // the career's missing event, once its models are in
        kWaitForSongBank,
        kWaitForMinigameBlock,  // a minigame's block brings its game entity
        kWaitForStart,
        kPlaying,
        kNextGame,      // waits for the last game's autosave, then starts the next
        kLeaderboards,  // as the results scripts: the song's boards, answered
        kQuit,
        kDone
    };

    // False when a model or an entity could not be made.
    bool MakeEntities();
    // Asks for the last game's leaderboards once; true once answered (or
    // waited for long enough).
    bool AwaitLeaderboards();
    // "SaveGame_PlayNext_AddNewSongs" for the profile entity, as a script calls it.
    void CallAddNewSongs(uint64_t profile);
    // As the career scripts after a sign-in: player 0's missing event, once
    // the event models are in (or the wait is over); the line says what was
    // made or why nothing was. True once done.
    bool GenerateMissingEvent();
    double m_eventWaitStart = -1.0;  // master time the wait for the event models began
    // The songs manifest's records into the session's song directory.
    void ListSongs();
    // The arrangement to play (and whether the instrument plays through its
    // tone) onto the music manager, and its song's bank asked for.
    void NameArrangement();
    // A song game of the scripts: Headless.Arrangement, else what their
    // music manager names. False (the run failed) when neither names one
    // the song directory holds.
    bool ChooseScriptsArrangement();
    // The ports of one song game: a single game's, or one split half's.
    struct SongPortSet {
        std::unique_ptr<HeadlessSongPorts> song;
        // The presentation steps' world (the game root's entities, actors,
        // movies and clip fades) of the results' game; before the results,
        // which reach it, so it goes after them.
        std::unique_ptr<HeadlessHighwayWorld> stepWorld;
        std::unique_ptr<TQHighwayPresentationWorld> steps;
        std::unique_ptr<TQSessionResultsPorts> results;  // a song flow's results
        std::unique_ptr<TQSessionSongInput> input;
        std::unique_ptr<TQSessionSongTone> tone;
        std::unique_ptr<HeadlessCameraRig> camera;  // the bot director
        std::unique_ptr<HeadlessVenue> venue;       // the clip fades' settings
        std::unique_ptr<HeadlessVocalsHost> vocals;  // a song flow's
        std::unique_ptr<TQSessionCalibration> calibration;  // the calibration play's
        std::unique_ptr<TQSessionLessonPort> lesson;         // the lesson modes'
        std::unique_ptr<TQSessionRiffCareer> riffCareer;     // the riff games'
        tun::EntityID spawnedBot = 0;   // of the content's bot model, once spawned
        uint32_t botCameraWaits = 0;    // frames its model and camera component were waited for
        std::chrono::steady_clock::time_point botCameraAsked;  // when the first of them was
    };
    // The song, tuner and intro games' ports, owned here; a split game's
    // halves get theirs as the split game makes them.
    void InstallPorts(TQGame& game);
    // The set's session ports (scripts, sound, input, tone), new.
    void MakeSessionPorts(SongPortSet& set, TQGame* own);
    // New ports in the set for the song game; `own` is the game the ports
    // serve when it is not the session's current one (a split half).
    void InstallSongPorts(TQGame_PlaySong& song, SongPortSet& set, TQGame* own);
    // The halves play on the two player entities, one take each.
    void InstallSplitPorts(TQGame_Split& split);
    // A camera entity for each song game's director whose game entity is
    // there and that is not bound yet: the venue's bot camera of its player,
    // else one spawned of the content's "BotCamera" model (the highway kit
    // writes it), once its camera component is there.
    void BindCameras();
    // How long a bot camera's model and component are waited for before its
    // game plays without a camera: at least these frames and these seconds
    // (the model and the entity's set-up load on the loader threads, which
    // a loaded machine slows down while frames go on); a model whose load
    // was answered without it is not waited for.
    static constexpr uint32_t kBotCameraWaits = 300;
    static constexpr int kBotCameraWaitSeconds = 30;
    // The song games of the current game: itself, or a split game's halves.
    static std::vector<TQGame_PlaySong*> CurrentSongGames();
    // A split game's halves: each play state they enter is logged once,
    // with whether both are in it; the render frame's split screen follows
    // the split game's view.
    void FollowSplitStates();
    // The song's sound bank "Song_<key>.bnk", the key from the songs
    // manifest, through the audio service.
    void LoadSongBank(DatabaseService* database);
    static void OnSongBankLoaded(const char* bankName, int32_t result, void* cookie);
    // A song game: the tuning step as "Headless.Tuner" says, and play ends
    // once the song's states are over. False when the song cannot go on.
    bool FollowSongGame();
    // A tuner or intro game: what it hears, each second, and its end once
    // the takes are over.
    void FollowInputGame();
    // The result line of each song game; false when the report could not
    // be written.
    bool PrintSongResults();
    // `split`: the line names the half's player.
    bool PrintSongResults(TQGame_PlaySong& song, bool split);
    // The profile's phrase levels to the log, and "Headless.Results" when
    // named; false when the file could not be written.
    bool WriteResults();
    // The calibration play's stored options on standard output.
    void PrintCalibration(const TQGame_PlaySong_Tuner& tuner);
    // A game that named the next one in the session state entity (a
    // lesson's full song) has it played after it, as the scripts would.
    void FollowHandOver();
    // Says why on standard error and in the log; the next tick fails the run.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The arrangement is named, is an id and is in the song directory.
    bool CheckArrangement();
    // Creates the game and asks for its start.
    void StartGame();
    // False, with a line on standard error, for a file that holds no JSON object.
    bool ReadStartCommand(const char* path);
    // The song counts in the first player's profile.
    void CountSongInProfile();
    // Some song game still loads its game, its scenes or its chart.
    static bool IsLoading(const std::vector<TQGame_PlaySong*>& songs);
    // Ends the playing song as a quit when a signal asked the run to end.
    void FollowInterrupt(const std::vector<TQGame_PlaySong*>& songs);
    // The live tuner logs each pitch that stays near one note a while.
    void FollowStablePitch(double now);
    // What one game of a chain watched starts over for the next.
    void ResetForNextGame();
    // Back to following the scripts after a song the menus started.
    void ResetForMenus();
    // A minigame's settings; false (said on standard error) for a value
    // that is none of the key's.
    bool ReadMinigameSettings(tov::IConfigManager& config);
    // Asks for the block urn:<type>; false when the loader refused it.
    bool RequestMinigameBlock();
    // The entity of the block whose model derives from "TQGame"; 0 before
    // the block has added all its entities (`blockIn` false) or without one.
    tun::EntityID FindMinigameEntity(bool& blockIn) const;
    // Binds the minigame to its entity and asks for its start.
    void StartMinigame(tun::EntityID entity);
    // Each frame of a minigame: the player, the rounds, the exit and stop.
    void FollowMinigame(TQMinigame& game);
    // The result line; false when the take or the HUD log was not written.
    bool PrintMinigameResult();

    tov::utf8string m_gameType;       // empty until the scripts make a game, when following
    std::vector<tov::utf8string> m_chain;  // the games after the current one, in order
    bool m_follows = false;           // no game type given: the scripts' game is followed
    bool m_gameSeen = false;          // the scripts made a game (when following)
    bool m_arrangementGiven = false;  // "Headless.Arrangement" was set
    Step m_step = Step::kWaitForMenus;
    tun::EntityID m_musicManagerId = 0;
    tun::EntityID m_gameEntityId = 0;
    tov::utf8string m_arrangement;  // "Headless.Arrangement"; empty: none
    tov::utf8string m_report;       // "Headless.Report"; empty: none
    tov::utf8string m_results;      // "Headless.Results"; empty: none
    // "Headless.StartCommand": the game-start command read from its file,
    // set as the transient "GameStartCommand" before the game is made.
    JSONObjectPtr m_startCommand;
    bool m_tunerPasses = true;      // "Headless.Tuner": pass (true) or wait
    int32_t m_tuningFrames = 0;     // frames the tuning step has waited
    float m_playStart = -1.0f;      // session time when the game (or its attempt) was loaded
    // The song game's load in progress (unset: not loading): when it was
    // first seen, and the frames it has lasted.
    struct LoadWait {
        std::chrono::steady_clock::time_point seen;
        int32_t frames = 0;
    };
    std::optional<LoadWait> m_load;
    float m_lastSongTime = 0.0f;    // the song time of the frame before
    bool m_failed = false;
    // [0]: a single game's (and a tuner's or intro's); [1], [2]: a split
    // game's halves.
    SongPortSet m_ports[3];
    tun::EntityID m_playerEntityIds[2] = {0, 0};  // a split game's player entities
    uint16_t m_splitStates[2] = {0, 0};           // the halves' states last logged
    // The note highways, by the slots of m_ports: a single song game's, or
    // each half's of a split game.
    std::unique_ptr<HeadlessHighway> m_highways[3];
    std::unique_ptr<HeadlessGameScene> m_scene;
    double m_inputGameStart = -1.0;  // master time a tuner or intro game began
    double m_nextReport = 0.0;       // master time of its next report
    // "Headless.TunerSeconds": how long a live tuner plays; < 0 until told.
    double m_tunerSeconds = -1.0;
    // The live tuner's pitch that holds: the note it is near and since when
    // (master time), and the note last logged as stable (-1 none).
    int32_t m_heldNote = -1;
    double m_heldSince = 0.0;
    int32_t m_stableNote = -1;
    bool m_songTimeStarted = false;  // the song's time passed 0 (logged once)
    bool m_stopping = false;  // the song's states are over; the session saves
    // A SIGINT or SIGTERM came while the song played: it ends as a quit, what
    // it has is written, and the run ends after it.
    bool m_interrupted = false;
    SongWindowTitleKeeper m_title;  // the window's title names the song and its state
    float m_cutShortAt = -1.0f;  // the song time the interrupt ended it at
    uint64_t m_careerPointsBefore = 0;  // player 0's points when the game started
    uint32_t m_quitWait = 0;  // frames waited for the autosave
    // The leaderboard wait: master time it began (-1: not asked yet), the
    // answers heard before, the frames waited.
    double m_boardsStart = -1.0;
    uint32_t m_boardsAnswersBefore = 0;
    uint32_t m_boardsFrames = 0;
    double m_signInStart = -1.0;  // master time the wait for the menus began
    bool m_awaitSignIn = false;   // the menus are in: their sign-in comes first
    // What the database's channels said.
    bool m_listening = false;
    bool m_signInEnded = false;
    bool m_signInSucceeded = false;
    uint32_t m_leaderboardAnswers = 0;
    // Listens to the channels once the database is up.
    void Listen();
    // The content's models of the players' records, once.
    void LoadRecordModels();
    // Every movie entity told to hide (the run's own game is drawn).
    void HideMenus();
    // The menus' music manager's signed-in profiles onto the run's own.
    void KeepSignedInProfiles(TQMusicService& session);
    bool m_recordModelsLoaded = false;
    void ShowLeaderboard(const tov::utf8string& message, JSONValue* payload);
    // A minigame of the run and what follows it.
    bool m_minigamePlayed = false;     // a minigame started in this game of the run
    int32_t m_minigameRounds = 1;      // "Headless.MinigameRounds"
    int32_t m_minigameChoice[2] = {0, 0};  // "Headless.MinigameChoice"
    int32_t m_roundsDone = 0;
    uint16_t m_minigameState = 0;      // the state seen last frame
    double m_minigameStart = -1.0;     // master time the game started
    double m_lastRoundAt = 0.0;        // game time the last round ended
    std::chrono::steady_clock::time_point m_blockAsked;  // when the block was asked for
    bool m_minigameExited = false;     // "ExitGameConfirmed" sent
    // The round's result as it stood when the last round ended (the stop
    // restarts the game).
    int32_t m_resultScore = 0, m_resultLevel = 1, m_resultStreak = 0, m_resultRank = 11;
    std::unique_ptr<HeadlessMinigamePlayer> m_player;  // "Headless.Player"; null: none
    tov::utf8string m_playerTake;  // "Headless.PlayerTake"; empty: not written
    std::FILE* m_hudLog = nullptr;  // "Headless.HudLog"; null: not written
    bool m_playerFeedFailed = false;  // said once
    bool m_instrumentHeard = false;  // "Headless.Input" names the instrument's file
    bool m_waitForSongBank = false;
    std::atomic<bool> m_songBankDone{false};  // set on the engine's bank thread
};

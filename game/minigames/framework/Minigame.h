// The base of every minigame: the per-frame driver, the screen state
// machine with its fade curtain, pause and resume, the UI commands, the
// score with its combo and miss streaks, the voice-over tables, the score
// HUD and target bar, the two noise meters and the ten effect entities.
// Everything it reaches of the program goes through ITQMinigameServices.
//
// States: 1 LoadingGame, 2 GameStart, 3 Scene, 4 Title, 5 Intro, 6 Play,
// 7 Results, 8 Leaderboards, 10 NoisePause, 11 Transition (the fade);
// 0 not started, 9 has no handlers. Each change publishes the state to the
// game entity's Int32 property 0x3895BCB3. The score-attack face
// (ScoreAttackMinigame.h) runs the same machine under its own names.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/MinigameScoreTable.h"
#include "game/minigames/framework/MinigameServices.h"
#include "game/play/Game.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class DataStream;
}

enum TQMinigameState : uint16_t {
    kMinigameNotStarted = 0,
    kMinigameLoadingGame = 1,
    kMinigameGameStart = 2,
    kMinigameScene = 3,
    kMinigameTitle = 4,
    kMinigameIntro = 5,
    kMinigamePlay = 6,
    kMinigameResults = 7,
    kMinigameLeaderboards = 8,
    kMinigameNoisePause = 10,
    kMinigameTransition = 11,
};

// Property ids of the entities the base reads and writes.
namespace minigame_property {
constexpr uint32_t kState = 0x3895BCB3;          // Int32, game entity
constexpr uint32_t kScoreTable = 0x105AD985;     // Int32, game entity
constexpr uint32_t kCover = 0x1AE273E1;          // Boolean, game entity
constexpr uint32_t kResumeRequest = 0xAD8D72AE;  // Boolean, game entity
constexpr uint32_t kViewSwitch = 0xA94365FF;     // Int32, game entity
constexpr uint32_t kUiMovie = 0xA12CA83C;        // EntityRef, game entity
constexpr uint32_t kOverlay = 0x6662E7BF;        // EntityRef, game entity
constexpr uint32_t kComboEntity = 0x67818A23;
constexpr uint32_t kScoreBar = 0x2E82F4E4;
constexpr uint32_t kScoreBar2 = 0x1E68E11F;
constexpr uint32_t kReferenceA = 0x871403FA;
constexpr uint32_t kReferenceB = 0xB418032F;
constexpr uint32_t kModeWord = 0xBCEFD851;
constexpr uint32_t kTitleReady = 0x037F273C;     // Boolean, UI movie entity
constexpr uint32_t kCurtainUp = 0xB8410888;      // Boolean, overlay entity
constexpr uint32_t kPauseMenuOpen = 0x2683E9EC;  // Boolean, overlay entity
constexpr uint32_t kStillLoading = 0x825139D5;   // Boolean, session entity
constexpr uint32_t kMayRecord = 0x8BFCC1AB;      // Int32, session entity
constexpr uint32_t kInitMagic = 0x1CAB093C;      // Int32, music manager entity
constexpr uint32_t kPosition = 0xFD95CA52;       // Point3
constexpr uint32_t kScreenPoint = 0xA6C67A48;    // Point3
constexpr uint32_t kMessagesAsset = 0x135D234E;  // String, game entity
constexpr uint32_t kWorldTextAsset = 0xB224A9DD;  // AssetID (font), game entity
constexpr uint32_t kSceneCamera = 0xD3FB9FD6;    // EntityRef, game entity
constexpr uint32_t kFollowerOnScreen = 0xABE57AD0;  // Boolean, camera follower
constexpr uint32_t kCameraInUse = 0x38823B4F;    // Boolean, camera entity
constexpr uint32_t kCameraIsBackground = 0xB2DEB2BB;  // Boolean, camera entity
}  // namespace minigame_property

constexpr int32_t kMinigameScoreCap = 999999999;
constexpr int32_t kTuningValueCount = 23;
// The tuning value of the title's time-out before attract play (20 to 22
// are the attract play's and the leaderboards' times).
constexpr int32_t kTitleTimeoutSlot = 19;
// How long the leaderboards screen keeps the boards up.
constexpr int32_t kBoardsTimeSlot = 22;
constexpr int32_t kEffectEntityCount = 10;
constexpr float kDefaultFadeSeconds = 0.4f;

class TQMinigame : public TQGame {
public:
    // Takes the installed port (GetMinigameServices); the player's guitar
    // class and "GuitarSimulated" are read here once.
    TQMinigame();
    ~TQMinigame() override;

    // ---- The game interface.
    // The stored local table into the loaded table, then loaded -> working.
    bool RefreshArrangement() override;
    // Stores the working table into the profile data; the profile's own
    // save is the session's (false: no save busy here).
    bool PrepareSession() override;
    void OnPlayerProfileReloaded(int32_t player) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    // A command that carries only its name, handed in as the movie hands
    // its commands: in a stream read from its start.
    void HandleNamedCommand(const char* name, int32_t player);
    void UpdateInputState() override;
    void StartInput() override;
    bool IsMinigame() override { return true; }
    bool Init() override;
    void ReadPlaybackSettings() override;
    void Restart() override;
    int32_t ResetVisuals() override { return kGameStepDone; }
    bool Tick() override;
    void UpdateHud() override;
    int32_t UnloadSong() override;

    // ---- Minigame operations.
    virtual bool IsInputMissing() { return m_guitarError != 0; }
    virtual void ResetPlayVisuals() {}
    virtual bool UpdateResumeCountDown(bool menuClosed);
    virtual const char* GetScoreKey() = 0;
    virtual const char* GetGameTypeName() = 0;
    virtual void PreStateStep(float frameTime) {}
    // The enter and exit dispatchers (the score-attack face replaces them).
    virtual void EnterState(uint16_t previous, uint16_t state);
    virtual void ExitState(uint16_t state);
    virtual bool CanLeaveState(uint16_t state, uint16_t& result);
    // The update of a state 3..10 with its result.
    virtual uint16_t UpdateState(uint16_t state, float frameTime);

    virtual void EnterLoadingGame() { BodyEnterLoadingGame(); }
    virtual void ExitLoadingGame() { BodyExitLoadingGame(); }
    virtual void EnterGameStart() { BodyEnterGameStart(); }
    virtual void ExitGameStart() {}
    virtual void EnterScene() { BodyEnterScene(); }
    virtual uint16_t UpdateScene(float frameTime) { return BodyUpdateScene(frameTime); }
    virtual void ExitScene() { BodyExitScene(); }
    virtual void EnterTitle() { BodyEnterTitle(); }
    virtual uint16_t UpdateTitle(float frameTime) { return BodyUpdateTitle(frameTime); }
    virtual void ExitTitle() { BodyExitTitle(); }
    virtual void EnterIntro() { BodyEnterIntro(); }
    virtual uint16_t UpdateIntro(float frameTime) { return BodyUpdateIntro(frameTime); }
    virtual void ExitIntro() {}
    virtual void EnterPlay() { BodyEnterPlay(); }
    virtual uint16_t UpdatePlay(float frameTime) { return BodyUpdatePlay(frameTime); }
    virtual void ExitPlay() { BodyExitPlay(); }
    virtual void EnterResults() { BodyEnterResults(); }
    virtual uint16_t UpdateResults(float frameTime) { return 1; }
    virtual void ExitResults() {}
    virtual bool HideMakeSomeNoise();
    virtual bool HoldTitle();
    virtual bool ShowExitConfirm();
    virtual void EnterLeaderboards() { BodyEnterLeaderboards(); }
    virtual uint16_t UpdateLeaderboards(float frameTime) {
        return BodyUpdateLeaderboards(frameTime);
    }
    virtual void ExitLeaderboards() {}
    virtual void EnterNoisePause() { Pause(); }
    virtual uint16_t UpdateNoisePause(float frameTime);
    virtual void ExitNoisePause() { Resume(); }
    virtual void ResetTitleScreen();
    // One online view ("Friends", "World", "MyScore") of the game's board.
    virtual void RequestGameLeaderboards(const char* view, bool force);
    // Hands the round's result to the online board when it may be recorded.
    virtual void RecordScore();
    virtual bool CanRecordScore();
    // What the game stores beside its table; null: nothing.
    virtual ITQMinigameScoreDecorator* GetHighScoreKeyDecorator() { return nullptr; }
    // The default table from the configuration's "DefaultLeaderboard".
    virtual void SetupLeaderboards();
    // The round's row and the ten rows of the working table to the UI.
    virtual void SetLocalLeaderboardData();
    virtual int32_t GetBestScore() { return m_loadedTable.Score(9); }
    // The scene's camera from the game entity's camera reference: the
    // camera entity's component becomes the game's camera, the render
    // frame's background camera and, switched active, its current camera. A
    // missing reference or component keeps the camera there was.
    virtual void SetupBackgroundCamera();
    // Null without a scene camera (or once its entity is gone).
    TQMinigameCamera* GetCamera() const { return Services().GetCameraComponent(m_cameraEntity); }
    MinigameEntityId GetCameraEntity() const { return m_cameraEntity; }
    // The entities of "TQCameraFollower_Mesh", then "TQCameraFollower_Actor".
    void DiscoverCameraFollowers();
    // Each follower at its offset (Point3 0xA6C67A48) along the camera's
    // right, up and forward axes. Followers placed on the screen wait for
    // the camera service's view rays and stay where they are.
    void PlaceCameraFollowers();
    const std::vector<MinigameEntityId>& GetCameraFollowers() const { return m_followers; }
    // One more entity kept before the camera (an entity already there is
    // not added twice).
    void AddCameraFollower(MinigameEntityId entity);
    virtual void MutePlayerInput() { Post("Mute_Player1"); }
    virtual void UnmutePlayerInput() { Post("UnMute_Player1"); }
    virtual void SetMenuShineVolume() { Post("Set_Volume_Mini_generic_Menu_shine"); }
    virtual void ResetMenuShineVolume() { Post("Reset_Volume_Mini_generic_Menu_shine"); }
    virtual void SetMakeSomeNoiseCover(bool on);
    // The flat model of the effect entities; null: none.
    virtual const char* GetEffectEntityModel() { return nullptr; }
    virtual void UpdateFrameHud() {}
    virtual void PlayComboVoiceOver(int32_t combo);
    virtual void PlayMissVoiceOver(int32_t count);
    virtual void PlayVoiceOverById(int32_t id);
    virtual void UpdateScoreHud();
    virtual void RefreshScore();
    virtual bool ShowTargetScores(bool& allPassed);
    // Index 0..9 of the next target of the loaded table for the score, -1
    // above the best row, -2 without targets; updates next and previous.
    virtual int32_t FindTargetScore(int32_t score);
    virtual bool UpdateTitleNoiseMeter(float frameTime, bool count);
    virtual bool UpdateNoiseMeter(float frameTime, bool count);

    // ---- Non-virtual helpers of the games.
    void ChangeState(uint16_t state, bool withFade);
    // The state step (answers the update result; 2 ends the game).
    uint16_t StepState(float frameTime);
    void StartFade(bool fadeIn, float seconds);
    void ResetNoiseCounters();
    void CallGameBehavior(const char* name);
    void PlaceEntity(MinigameEntityId& slot, const char* model, float x, float y, float z);
    bool IsNotePlayed(int32_t string, int32_t fret);
    // The player's detector: a strum of the instrument's open strings, the
    // newest onset note after the frame id (-1: none), the current rising
    // note near a note and the newest onset note near it (-1: none).
    bool IsOpenStrumPlayed();
    int32_t FindRecentNote(int32_t& lastFrameId);
    int32_t FindMatchedNoteNear(int32_t note);
    int32_t FindLastNoteNear(int32_t note);
    bool IsConfirmPressed();
    bool IsBackPressed();
    bool IsSkipPressed();
    bool IsDirectionPressed();
    bool IsPadActive();
    bool IsNoiseSkipPressed();
    bool IsCheatInputActive(int32_t button, int32_t key);
    bool IsCheatInputHeld(int32_t button, int32_t key);
    void ApplyGameTone(bool on);
    bool UpdateGuitarError();
    static void SaturatingAdd(int32_t amount, int32_t& score);
    static int32_t ClampScore(int32_t value);
    static bool IsScaleTone(int32_t note, int32_t root);
    // "%d" with "," before each group of three digits.
    static tov::utf8string FormatScore(int32_t value);
    void PlaySound(const char* name);
    void PlayGameMusic();
    void ShowComboNumber();
    void EndCombo(const char* event, bool hide);
    void BreakCombo(const char* event);
    void ShowLeaderboardLabel(bool show);
    void ShowExitGameLabel(bool show);
    void ShowLeaderboards(const char* voiceOver);
    void HideLeaderboards();
    void SetScoreBarActive(bool active);
    // The byte onto the object-effect property of every geometry of the
    // entity's scene.
    void SetGeometryPropertyFlag(MinigameEntityId entity, uint8_t flag);
    void SpawnEffectEntities();
    void ShowEffectAt(float x, float y, float z);
    void UpdateEffectEntities(float frameTime);
    // An empty view steps local -> world -> friend -> local.
    void SwitchLeaderboard(const char* view, bool withSound);
    void SwitchLeaderboardView(bool withSound) { SwitchLeaderboard("", withSound); }
    // Ten empty online rows (the UI fills them from the online replies).
    void SetLeaderboardData();
    // Both insert nothing in attract play; the local one ranks the round
    // (11: not ranked).
    void InsertLoadedScore(int32_t score, int32_t level, int32_t streak);
    // The round's result as a game stores it: score, level and best streak,
    // with the result marked available.
    void SetRoundResult(int32_t score, int32_t level, int32_t bestStreak);
    void InsertLocalHighScore(int32_t score, int32_t level, int32_t streak);

    // ---- Reading.
    uint16_t GetState() const { return m_state; }
    // Seconds of frame time the game has ticked since its Start: the clock
    // the game's own timers follow, which a pause stops.
    double GetGameClock() const { return m_gameClock; }
    uint16_t GetPreviousState() const { return m_previousState; }
    uint16_t GetPendingState() const { return m_pendingState; }
    int32_t GetFramesInState() const { return m_framesInState; }
    bool IsFading() const { return m_fadeLeft > 0.0f; }
    float GetTuningValue(int32_t index) const { return m_tuning[size_t(index)]; }
    int32_t GetScore() const { return m_score; }
    void SetScore(int32_t score) { m_score = ClampScore(score); m_scoreDirty = true; }
    void AddPoints(int32_t amount) { SaturatingAdd(amount, m_score); m_scoreDirty = true; }
    int32_t GetCombo() const { return m_combo; }
    int32_t GetBestStreak() const { return m_bestStreak; }
    int32_t GetMissesInRow() const { return m_missesInRow; }
    int32_t GetMostMissesInRow() const { return m_mostMisses; }
    int32_t GetGuitarError() const { return m_guitarError; }
    bool IsAttractPlay() const { return m_attractPlay; }
    bool AreLeaderboardsShown() const { return m_leaderboardsShown; }
    bool IsPaused() const { return m_paused; }
    bool IsExiting() const { return m_exiting; }
    bool IsResultAvailable() const { return m_resultAvailable; }
    int32_t GetColourStep() const { return m_colourStep; }
    int32_t GetTargetIndex() const { return m_targetIndex; }
    float GetNoiseCharge() const { return m_noiseCharge; }
    MinigameEntityId GetEffectEntity(int32_t slot) const { return m_effects[size_t(slot)].entity; }
    float GetEffectTimeLeft(int32_t slot) const { return m_effects[size_t(slot)].timeLeft; }
    const char* GetLeaderboardView() const { return m_leaderboardView.c_str(); }
    int32_t GetLowestOpenNote() const;
    // The ten scores of the loaded table, ascending (row 9 the best), with
    // their row names; the leaderboards' own readers fill it.
    void SetLoadedTable(const std::array<int32_t, 10>& scores);
    int32_t GetAchievementScore() const { return m_achievementScore; }
    int32_t GetLocalRank() const { return m_localRank; }
    int32_t GetLevel() const { return m_level; }
    const TQMinigameScoreTable& GetDefaultTable() const { return m_defaultTable; }
    const TQMinigameScoreTable& GetLoadedTable() const { return m_loadedTable; }
    const TQMinigameScoreTable& GetWorkingTable() const { return m_workingTable; }
    void SetAchievementScore(int32_t score) { m_achievementScore = score; }

protected:
    // Screen bodies: one member per screen, called by both faces.
    void BodyEnterLoadingGame();
    void BodyExitLoadingGame();
    void BodyEnterGameStart();
    void BodyEnterScene();
    uint16_t BodyUpdateScene(float frameTime);
    void BodyExitScene();
    void BodyEnterTitle();
    uint16_t BodyUpdateTitle(float frameTime);
    void BodyExitTitle();
    void BodyEnterIntro();
    uint16_t BodyUpdateIntro(float frameTime);
    void BodyEnterPlay();
    uint16_t BodyUpdatePlay(float frameTime);
    void BodyExitPlay();
    void BodyEnterResults();
    void BodyEnterLeaderboards();
    uint16_t BodyUpdateLeaderboards(float frameTime);

    // For games with their own target ladder (FindTargetScore).
    void SetTargetBounds(int32_t previous, int32_t next) {
        m_previousTarget = previous;
        m_nextTarget = next;
    }
    ITQMinigameServices& Services() const { return *m_services; }
    MinigameEntityId GameEntity() const { return m_gameEntity; }
    MinigameEntityId UiMovie() const { return m_uiMovie; }
    void Hud(const char* function, const char* argument = "");
    void HudInt(const char* function, int32_t argument);
    void HudList(const char* function, const std::vector<tov::utf8string>& arguments);
    void Post(const char* event);
    // The channel of the player's instrument (-1: none).
    int32_t PlayerInputChannel() { return PlayerChannel(); }
    // The streak the round records (a game may record its own count).
    void SetBestStreak(int32_t streak) { m_bestStreak = streak; }
    void PublishState();
    bool KeyWentDown(int32_t key);
    tov::utf8string PlayerName();

    // Set by the concrete game's constructor.
    tov::utf8string m_startMusicEvent;
    tov::utf8string m_stopMusicEvent;
    tov::utf8string m_toneName;
    tov::utf8string m_configPath;
    int32_t m_toneSlot = -1;
    int32_t m_comboThreshold = 0;
    bool m_targetsEnabled = false;
    int32_t m_guitarClass = 1;
    bool m_guitarSimulated = false;
    bool m_inPlay = false;
    int32_t m_level = 1;
    // Column names are the games' (1 is theirs; 0 "Score", 2 "Level").
    TQMinigameScoreTable m_defaultTable;
    float m_idleTime = 0.0f;
    double m_gameClock = 0.0;
    bool m_exitConfirmShown = false;

private:
    // Noise meter rows: charging, quiet for 5 s, fired.
    struct NoiseMeterNames {
        const char* charging;
        const char* quiet[2];
        const char* fired[3];
        bool stopVoiceOnCooldown;
    };
    bool RunNoiseMeter(float frameTime, bool count, const NoiseMeterNames& names);
    void AdvanceFade(float frameTime);
    void HandleTransition();
    int32_t PlayerChannel();
    int32_t MenuPlayerIndex() const;

    struct EffectSlot {
        MinigameEntityId entity = kNoMinigameEntity;
        float timeLeft = 0.0f;
    };

    ITQMinigameServices* m_services;
    MinigameEntityId m_gameEntity = kNoMinigameEntity;
    MinigameEntityId m_uiMovie = kNoMinigameEntity;
    MinigameEntityId m_overlay = kNoMinigameEntity;
    MinigameEntityId m_curtain = kNoMinigameEntity;
    MinigameEntityId m_comboEntity = kNoMinigameEntity;
    MinigameEntityId m_scoreBar = kNoMinigameEntity;
    MinigameEntityId m_scoreBar2 = kNoMinigameEntity;
    MinigameEntityId m_referenceA = kNoMinigameEntity;
    MinigameEntityId m_referenceB = kNoMinigameEntity;
    std::array<EffectSlot, kEffectEntityCount> m_effects{};
    std::array<float, kTuningValueCount> m_tuning{};
    uint16_t m_modeWord = 1;
    uint16_t m_state = 0;
    uint16_t m_previousState = 0;
    uint16_t m_pendingState = 0;
    int32_t m_framesInState = 0;
    bool m_fadeIn = false;
    float m_fadeTotal = -1.0f;
    float m_fadeLeft = -1.0f;
    bool m_curtainPrepared = false;
    bool m_instrumentRecord = false;
    bool m_paused = false;
    bool m_pauseMenuFlag = false;
    float m_resumeTimer = 0.0f;
    bool m_inputMissing = false;
    int32_t m_score = 0;
    bool m_scoreDirty = false;
    int32_t m_roundBest = 0;
    int32_t m_combo = 0;
    int32_t m_bestStreak = 0;
    int32_t m_missesInRow = 0;
    int32_t m_mostMisses = 0;
    bool m_comboShown = false;
    float m_comboPoint[3] = {0, 0, 0};
    float m_scoreBarPoint[3] = {0, 0, 0};
    bool m_scoreBarActive = false;
    int32_t m_targetIndex = 0;
    int32_t m_nextTarget = 500;
    int32_t m_previousTarget = 0;
    int32_t m_colourStep = 1;
    bool m_allTargetsPassed = false;
    bool m_hudStarted = false;
    TQMinigameScoreTable m_loadedTable;
    TQMinigameScoreTable m_workingTable;
    int32_t m_localRank = 11;
    int32_t m_scoreTableCounter = 0;
    float m_noiseCharge = 0.0f;
    float m_quietTime = 0.0f;
    float m_noiseCooldown = 0.0f;
    bool m_chargeSoundOn = false;
    bool m_attractPlay = false;
    bool m_leaderboardsShown = false;
    int32_t m_guitarError = 0;
    bool m_toneActive = false;
    bool m_idleVoiceOverPlayed = false;
    bool m_exiting = false;
    bool m_reopenPauseMenu = false;
    bool m_resultAvailable = false;
    tov::utf8string m_leaderboardView;
    int32_t m_lowestOpenNote = 0;
    int32_t m_achievementScore = 123456789;
    std::array<bool, 6> m_uiButtons{};
    // The camera's entity: its component, not the game, owns the motion.
    MinigameEntityId m_cameraEntity = kNoMinigameEntity;
    std::vector<MinigameEntityId> m_followers;
};

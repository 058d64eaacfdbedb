// The game that plays one arrangement with one player: it loads the chart,
// waits for the scene, presents the intro, lets the player tune, counts in,
// plays and judges the song, presents the outro and ends. Every song-playing
// mode derives from it and overrides some of its handlers; a split game runs
// two of them and decides when both change state.
//
// Play states, each with an enter, an update (0 = done, next state) and an
// exit handler:
//   1 loading game   2 game         3 scene      4 loading completed
//   5 intro          6 idle         7 tuning     8 song intro
//   9 song          10 outro       11 feature intro (never left on its own)
//
// Main thread only.
//
// Index:
//   construction, states, tick, pause and resume   SongGame.cpp
//   song state, count-in, audio and timing         SongGameTiming.cpp
//   initialisation, player input, tone, commands   SongGameInput.cpp
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/ArrangementInfo.h"
#include "game/play/Game.h"
#include "game/play/SongGamePorts.h"
#include "tov/Math/ID128.h"

class TQArrangementProgress;
class TQReplay;

enum TQPlayState : uint16_t {
    kPlayStateNone = 0,
    kPlayStateLoadingGame = 1,
    kPlayStateGame = 2,
    kPlayStateScene = 3,
    kPlayStateLoadingCompleted = 4,
    kPlayStateIntroPresentation = 5,
    kPlayStateIdle = 6,
    kPlayStateTuning = 7,
    kPlayStateSongIntro = 8,
    kPlayStateSong = 9,
    kPlayStateOutroPresentation = 10,
    kPlayStateFeatureIntro = 11,
};

// Property ids of the script entities that the song game reads and writes.
namespace songprops {
// Music manager: the arrangement to play, per player (index 1, others).
constexpr uint32_t kArrangementIdIndexOne = 0x26F63969;
constexpr uint32_t kArrangementKeyIndexOne = 0x8E4A2F2B;
constexpr uint32_t kArrangementIdOthers = 0xD54B3969;
constexpr uint32_t kArrangementKeyOthers = 0x8E7B2F2B;
// Game entity: set by the scripts when the player has tuned.
constexpr uint32_t kTuningFinished = 0xF089B3FE;
constexpr uint32_t kTuningNeeded = 0xE3DD653A;
// Music manager playback settings.
constexpr uint32_t kSpeedSetting = 0xBDEDF0C7;
constexpr uint32_t kRequestedLevelSetting = 0x26196652;
constexpr uint32_t kForcedLevelSetting = 0x81551A03;
constexpr uint32_t kCountInClicksSetting = 0x77DFBB19;
constexpr uint32_t kSongProgressOut = 0x61332F37;
constexpr uint32_t kSongTimeOut = 0x3FC892EC;
// Game entity: the current level, the chart's duration.
constexpr uint32_t kCurrentLevelOut = 0x8AACB5BF;
constexpr uint32_t kChartDurationOut = 0xE0F588BF;
}  // namespace songprops

// The slot a split parent keeps per half for the state each half asks for.
class ITQSplitParent {
public:
    virtual ~ITQSplitParent() = default;
    // half 0 first, 1 second.
    virtual void RequestHalfState(int32_t half, uint16_t state) = 0;
};

class TQGame_PlaySong : public TQGame {
public:
    // The answer of a state update that keeps the state.
    static constexpr int32_t kStay = 1;
    static constexpr int32_t kDone = 0;
    // Frames counted before the loading-completed state passes on.
    static constexpr int32_t kLoadingCompletedFrames = 9;

    // player: 1 single player or first half, 2 second half.
    explicit TQGame_PlaySong(uint16_t playerNumber = 1);
    ~TQGame_PlaySong() override;

    // The ports stay with their owner and must outlive the game; null
    // entries are the do-nothing ports.
    void SetPorts(const TQSongGamePorts& ports);
    void SetSplitParent(ITQSplitParent* parent, bool secondHalf, TQGame_PlaySong* linked);

    // ---- TQGame
    bool RefreshArrangement() override;
    bool IsSongDataReady() override;
    void LoadSongData() override;
    bool SaveGameResults() override;
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void SongSeek(float songTime) override;
    void SetSpeedPercent(float percent) override;
    void SetTimeScale(float scale) override;
    double GetSmoothedSongTime() override { return m_smoothedSongTime; }
    bool Init() override;
    void ReadPlaybackSettings() override;
    void Restart() override;
    void Refresh() override;
    int32_t ResetVisuals() override;
    bool Tick() override;
    void UpdateHud() override;
    int32_t UnloadSong() override;
    bool DoGameSupportRestart() override { return true; }
    bool DoGameSupportSpeedOption() override { return true; }
    bool DoGameSupportInGameMenu() override;
    bool GameIsAskingInGameMenu() override;
    void UpdateInputState() override;
    void StartInput() override;
    void StopInput() override;
    void OnGuitarSimulatedChanged() override;
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    void HandleCommandForCurrentPlayer(tov::DataStream* arguments) override;

    // ---- Player input and tone
    void SetupGuitarTone(int32_t playerIndex);
    // The arrangement's tone chain when the game plays its own input event
    // (its two-player variant in two-player mode); empty otherwise.
    tov::utf8string GetToneName();
    // The arrangement's input event, or "Play_Microphone".
    tov::utf8string GetInputEventName() const;
    float GetVisualLag() const { return m_visualLag; }
    bool IsInputAbsent() const { return m_inputAbsent; }
    bool IsUsingDefaultAuthenticTone() const { return m_useDefaultAuthenticTone; }
    bool HasOwnInputEvent() const { return m_ownInputEvent; }
    bool HasOwnTone() const { return m_ownTone; }
    bool IsSkipFreeze() const { return m_skipFreeze; }
    // The fret the hand is placed at on the highway; -1 for none.
    virtual int32_t GetCurrentAnchorFret() const { return -1; }
    // The player's name to the entity that shows it; the scene state's.
    virtual void SetPlayerName() {}
    // The player's guitar class to the scripts; the scene state's.
    virtual void PublishGuitarClass() {}
    // After the instrument changed, the modes that simulate the chart run
    // their simulation again.
    virtual void RunGuitarSimulation() {}

    // ---- Replay recorder: on makes a new one that records; off lets it go.
    void SetReplayRecording(bool on);
    TQReplay* GetReplay() const { return m_replay; }

    // ---- Song audio and time
    virtual void PauseSongAudio();
    virtual void ResumeSongAudio();
    virtual void FreezeSongAudio(bool post);
    virtual void UnfreezeSongAudio(bool post);
    virtual bool IsFrozen() const { return m_frozen; }
    virtual void UpdateSmoothedTime();
    virtual bool IsStartAllowed() { return true; }

    // ---- State machine
    void ChangeState(uint16_t state);
    void ChangeStateClearPending(uint16_t state);
    // True when the game changes state itself (no split parent).
    bool RequestState(uint16_t state);
    void StepStateMachine();
    void SetPendingState(uint16_t state) { m_pendingState = state; }

    virtual void EnterState(uint16_t previous, uint16_t state);
    virtual void ExitState(uint16_t state);
    virtual void OnGameStart();
    virtual void OnGameEnd();
    virtual void OnLoadingGameStart();
    virtual int32_t UpdateLoadingGame();
    virtual int32_t UpdateGame();
    virtual void OnSceneStart();
    virtual int32_t UpdateScene();
    virtual void OnSceneEnd();
    virtual void OnLoadingCompletedStart();
    virtual int32_t UpdateLoadingCompleted();
    virtual void OnLoadingCompletedEnd();
    virtual void OnPresentIntroStart();
    virtual int32_t UpdatePresentIntro();
    virtual void OnPresentIntroEnd();
    virtual void OnTuningStart();
    virtual int32_t UpdateTuning();
    virtual void OnTuningEnd();
    virtual void OnIntroStart();
    virtual int32_t UpdateIntro();
    virtual void OnIntroEnd();
    virtual void OnSongStart();
    virtual int32_t UpdateSong();
    virtual void OnSongEnd();
    virtual void OnPresentOutroStart();
    virtual int32_t UpdatePresentOutro();
    virtual void OnPresentOutroEnd();
    virtual void OnFeatureIntroStart();

    // ---- Judging road (the song game's share)
    virtual bool IsSongFinished();
    // The song audio was asked to play: a count-in is prepared or the song
    // event plays; a second half asks the first.
    virtual bool HasSongAudio();
    virtual void SyncSongTime();
    // Every unhit gem inside its range is booked as a miss; the judging
    // objects hook in here.
    virtual void FailNotesInWindow(float /*songTime*/) {}
    // Note lists rebuilt at a resume, cleared at restart and unload.
    virtual void RebuildNoteLists() {}
    virtual void ClearNoteLists() {}
    virtual void ResetAnchors() {}
    virtual void DisplayScore() {}
    virtual void ResetDynamicDifficulty() {}
    virtual void ApplyDynamicDifficulty() {}
    virtual void ApplyFixedLevel() {}
    virtual void LoadDifficultyProfile() {}
    virtual void SaveDifficultyProfile() {}
    // The levels summary for the sound engine and the note look-ahead; init
    // sets the look-ahead at once.
    virtual void PublishDifficultySummary(bool /*init*/) {}
    // True while the session statistics are still being written.
    virtual bool ReportSessionStats() { return false; }
    virtual void RestartAtPhrase();

    // ---- Count-in and timing
    void PrepareCountIn(bool shortCountIn, bool alignToMeasure);
    void CountIn();
    void FindBeats(float t);
    void FindPhraseIterationAtSongTime(int32_t& next, int32_t& current) const;
    void PlaySongAudio();
    float GetWindowEndTime(float noteWindow) const;
    void ApplyPlayerVolume(bool refresh);

    // ---- Arrangement road
    bool LoadArrangement();
    void SetChart(TQSongData* chart);
    void ReleaseChart();
    void ResetPhraseLevels();

    // ---- Reading
    uint16_t GetPlayerNumber() const { return m_playerNumber; }
    int32_t GetPlayerIndex() const;
    uint16_t GetCurrentState() const { return m_currentState; }
    uint16_t GetPreviousState() const { return m_previousState; }
    uint16_t GetPendingState() const { return m_pendingState; }
    int32_t GetFramesInState() const { return m_framesInState; }
    bool IsSecondHalf() const { return m_secondHalf; }
    TQSongData* GetChart() const { return m_chart.Get(); }
    TQArrangementProgress* GetProgress() const { return m_progress.get(); }
    const tov::ID128& GetArrangementId() const { return m_arrangementId; }
    void SetArrangementId(const tov::ID128& id) { m_arrangementId = id; }
    const TQArrangementInfo& GetArrangementRecord() const { return m_arrangement; }
    float GetSongTime() const { return m_songTime; }
    void SetSongTime(float t) { m_songTime = t; }
    float GetTimeFactor() const { return m_timeFactor; }
    float GetSpeed() const { return m_speed; }
    float GetAudioStartPosition() const { return m_audioStartPosition; }
    float GetStartPosition() const { return m_startPosition; }
    float GetResumeMark() const { return m_resumeMark; }
    float GetPauseMark() const { return m_pauseMark; }
    float GetCountInStart() const { return m_countInStart; }
    float GetCountInLength() const { return m_countInLength; }
    float GetCount() const { return m_count; }
    float GetAverageBeatLength() const { return m_averageBeatLength; }
    int32_t GetNextBeatIndex() const { return m_nextBeatIndex; }
    int32_t GetSongPlayingId() const { return m_songPlayingId; }
    bool IsSongPositionKnown() const { return m_songPositionKnown; }
    bool IsSongEndReached() const { return m_songEndReached; }
    bool HasDeferredUnfreeze() const { return m_deferredUnfreeze != 0; }
    bool IsCountInClicksOn() const { return m_countInClicks; }
    bool IsAutoPlay() const { return m_autoPlay; }
    // Auto-play as the timed judge and the technique events take it: the
    // setting, or no input while the session is not quitting; the waiting
    // judge takes no input alone.
    bool IsJudgeAutoPlay() const {
        return m_autoPlay || (m_inputAbsent && !Scripts().IsQuitRequested());
    }
    bool IsWaitingAutoPlay() const { return m_autoPlay || m_inputAbsent; }
    void SetAutoPlay(bool on) { m_autoPlay = on; }
    void SetInputAbsent(bool absent) { m_inputAbsent = absent; }
    int32_t GetCurrentLevel() const { return m_currentLevel; }
    int32_t GetRequestedLevel() const { return m_requestedLevel; }
    int32_t GetForcedLevel() const { return m_forcedLevel; }
    void SetRestartPhrase(int32_t iteration) { m_restartPhrase = iteration; }
    bool IsDynamicDifficultyWanted() const { return m_dynamicDifficultyWanted; }
    // Playback settings of the music manager for the judging road.
    bool IsDynamicDifficultyActive() const { return m_dynamicDifficultyActive; }
    float GetLevelUpAccuracy() const { return m_levelUpAccuracy; }
    float GetFailAccuracy() const { return m_failAccuracy; }
    float GetHardFailAccuracy() const { return m_hardFailAccuracy; }
    float GetAnchorLead() const { return m_anchorLead; }
    float GetAnchorBlend() const { return m_anchorBlend; }

protected:
    ITQSongScripts& Scripts() const { return *m_ports.scripts; }
    ITQSongAudio& Audio() const { return *m_ports.audio; }
    ITQHighway& Highway() const { return *m_ports.highway; }
    ITQCameraDirector& Camera() const { return *m_ports.camera; }
    ITQVenue& Venue() const { return *m_ports.venue; }
    ITQHud& Hud() const { return *m_ports.hud; }
    ITQModeCompanions& Companions() const { return *m_ports.companions; }
    ITQHighwayPort& NoteHighway() const { return *m_ports.notes; }
    ITQStringEffectsPort& StringEffects() const { return *m_ports.strings; }
    ITQDifficultyPort& DifficultyPort() const { return *m_ports.difficulty; }
    ITQGameTone& Tone() const { return *m_ports.tone; }
    ITQPlayerInputPort& Input() const { return *m_ports.input; }
    void SetMusicVolume(float volume) { Audio().SetParameter("MusicVolume", volume); }

    // The state update of a state; kDone asks for the next state.
    int32_t UpdateState(uint16_t state);

    float m_songTime = 0.0f;
    float m_smoothedSongTime = 0.0f;
    float m_visualLag = 0.0f;
    float m_timeFactor = 1.0f;
    float m_speed = 1.0f;
    float m_endTime = -1.0f;  // -1: the chart's length
    float m_audioStartPosition = 0.0f;
    float m_startPosition = 0.0f;
    float m_seekTarget = 0.0f;
    float m_resumeMark = 0.0f;
    float m_pauseMark = -1.0f;
    float m_freezeTime = -1.0f;
    bool m_frozen = false;
    int32_t m_deferredUnfreeze = 0;
    bool m_songEndReached = false;
    bool m_songPositionKnown = false;
    bool m_audioStarted = false;

private:
    class EntityScripts;

    uint16_t m_playerNumber;
    uint16_t m_currentState = kPlayStateNone;
    uint16_t m_previousState = kPlayStateNone;
    uint16_t m_pendingState = kPlayStateNone;
    int32_t m_sceneStep = 0;
    double m_crowdWaitStart = -1.0;  // frame time of the first crowd wait
    int32_t m_framesInState = 0;
    bool m_secondHalf = false;
    TQGame_PlaySong* m_linkedGame = nullptr;
    ITQSplitParent* m_splitParent = nullptr;

    tov::ID128 m_arrangementId;
    TQSongDataPtr m_chart;
    std::unique_ptr<TQArrangementProgress> m_progress;
    TQArrangementInfo m_arrangement;
    tov::ID128 m_heldSong;  // the song-id holder: one use of its chart data
    tov::utf8string m_songEventName;

    // Count-in and beats
    bool m_countInPrepared = false;
    int32_t m_nextBeatIndex = -1;
    float m_averageBeatLength = 1.0f;
    float m_countInStart = 0.0f;
    float m_countInLastClick = 0.0f;
    float m_countInLength = 0.0f;
    float m_count = -1.0f;  // the next count; -1: no count-in running
    bool m_countInFadesMusic = false;
    bool m_countInClicks = false;
    double m_songStartClock = 0.0;
    int32_t m_songPlayingId = -1;
    bool m_speedFromSettings = true;

    bool m_inputAbsent = false;
    bool m_autoPlay = false;
    bool m_introDone = false;
    bool m_outroDone = false;
    bool m_hudHideRequested = false;
    bool m_hudHiddenMark = false;
    bool m_tuningPrompt = false;
    bool m_dynamicDifficultyWanted = false;
    int32_t m_forcedLevel = -1;
    int32_t m_fixedSpeed = -1;
    int32_t m_requestedLevel = -1;
    int32_t m_currentLevel = -1;
    int32_t m_restartPhrase = -1;
    bool m_dynamicDifficultyActive = false;
    float m_levelUpAccuracy = 100.0f;
    float m_failAccuracy = 0.0f;
    float m_hardFailAccuracy = 0.0f;
    float m_anchorLead = 0.0f;
    float m_anchorBlend = 0.0f;

    // Player input and tone
    bool m_useDefaultAuthenticTone = false;
    bool m_ownInputEvent = false;  // playback setting: the arrangement's input event and tone
    bool m_ownTone = false;        // the current tone is one activated for this game
    bool m_skipFreeze = false;

    // Replay recorder, counted; written at the end of the save.
    TQReplay* m_replay = nullptr;
    bool m_replayWritten = false;

    TQSongGamePorts m_ports;
    std::unique_ptr<EntityScripts> m_entityScripts;
};

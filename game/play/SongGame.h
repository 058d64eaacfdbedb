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
//   HUD, venue, beat markers, presentation helpers SongGamePresentation.cpp
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/play/ArrangementInfo.h"
#include "game/play/Game.h"
#include "game/play/LateNoteCheck.h"
#include "game/play/NoteGem.h"
#include "game/play/SongGamePorts.h"
#include "tov/Math/ID128.h"

class TQAnchorZoneMarkerList;
class TQArrangementProgress;
class TQGameView;
class TQNoteBook;
class TQNoteJudge;
class TQNoteSpawner;
class TQPhraseLevels;
class TQRefObject;
class TQReplay;
class TQTechniqueEvents;
class TQTunerString;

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

// The popup of the song shown while it loads: made for the first player's
// game by what shows it, hidden again when the song unloads.
struct TQSongPopupMarker {
    bool armed = true;   // the popup may still be shown
    bool shown = false;  // the popup is on screen
};

// What a finished song leaves behind; kept after the game restarts.
struct TQSongResults {
    int32_t playedNotes = 0;   // notes of the chart at the levels the iterations ended at
    int32_t bookedNotes = 0;   // played notes booked at least once
    int32_t doubleBooked = 0;  // played notes booked more than once
    float hits = 0.0f;
    float misses = 0.0f;
    float accuracy = 0.0f;  // counted hits over counted judged notes
    double score = 0.0;
    bool autoPlayed = false;            // notes were booked under auto-play
    bool instrumentPassedOver = false;  // auto-play was asked with an instrument plugged in
    bool inputAbsent = false;           // no instrument was heard from: nothing could be hit
    bool finished = false;              // the song state ended
};

// One booked note, in booking order.
struct TQNoteOutcome {
    float noteTime = 0.0f;
    int32_t string = -1;  // -1 for a chord
    int32_t fret = -1;    // -1 for a chord
    int32_t chordTemplate = -1;
    bool hit = false;
    float heardAt = -1.0f;  // song time the judge heard it; -1 for a miss
    // A miss the late window heard after all: how long after the miss it
    // came, seconds; -1 when it heard nothing.
    float lateBy = -1.0f;
};

// How a song mode judges: the timed judge of normal play, or the waiting
// judge that holds the song until the current note is played.
enum class TQJudgeStyle : uint8_t { kTimed, kWaiting };

// The slot a split parent keeps per half for the state each half asks for.
class ITQSplitParent {
public:
    virtual ~ITQSplitParent() = default;
    // half 0 first, 1 second.
    virtual void RequestHalfState(int32_t half, uint16_t state) = 0;
    // The half has finished loading.
    virtual void OnHalfLoaded(int32_t /*half*/) {}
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
    // A mode's own companions, used while the installed ports name none;
    // the mode keeps them alive as long as the game.
    void SetModeCompanions(ITQModeCompanions* companions);
    void SetSplitParent(ITQSplitParent* parent, bool secondHalf, TQGame_PlaySong* linked);
    // The camera director frames one half of a split screen.
    void SetSplitScreenCamera(bool on) { Camera().SetSplitScreen(on); }

    // ---- TQGame
    bool RefreshArrangement() override;
    bool IsSongDataReady() override;
    void LoadSongData() override;
    bool PrepareSession() override;
    void OnPlayerProfileReloaded(int32_t) override {}
    bool Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void SetSongPosition(float songTime) override;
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
    // Set where the HUD was hidden for play (the end of tuning, the song
    // intro); a game start that finds it set shows the HUD again.
    bool IsHudHiddenMarked() const { return m_hudHiddenMark; }
    bool IsUsingDefaultAuthenticTone() const { return m_useDefaultAuthenticTone; }
    bool HasOwnTone() const { return m_ownTone; }
    bool IsSkipFreeze() const { return m_skipFreeze; }
    // The fret the hand is placed at on the highway; -1 for none.
    virtual int32_t GetCurrentAnchorFret() const;
    // The player's name to the entity that shows it (a split game's halves).
    virtual void SetPlayerName();
    // The highway's instrument to the scripts and the tuner strings.
    virtual void PublishGuitarClass();
    // After the instrument changed: the judging road over the new progress
    // (the song's counters and score stay), then the whole chart simulated
    // at the levels 1, 9, 17 and 25.
    virtual void RunGuitarSimulation();

    // ---- HUD, presentation and venue
    virtual void OnShowHudMenu();
    virtual void OnHideHudMenu();
    // The HUD flags of both entities cleared; the second entity's hide
    // request joins the game's.
    virtual void ResetSessionFlags();
    virtual void UpdateRichPresence();
    // An extra tick's object for the note display of the highway's
    // instrument: the song game shows none; the modes that show it forward
    // it (ForwardToNoteDisplay). Null: nothing to show.
    virtual void OnExtraTick(ITQNoteDisplayObject* /*object*/) {}
    // The models a mode wants loaded with the scene; none here.
    virtual std::vector<tov::utf8string> GetPreloadModels() { return {}; }
    // The camera director starts over.
    void UpdatePresentation() override;
    virtual void UpdateVenueReaction();
    virtual void UpdateVenueEffects();
    virtual void UpdateCameraTarget();
    virtual void RestartClipFade();
    // The venue crowd at the song's state at once (the arrangement's), and
    // that state remembered; nothing while no crowd is active.
    virtual void UpdateLinkedObject();
    // Beat markers of the chart's marked beats in [lower, upper) of the two
    // times, each once per play.
    virtual void SpawnBeatMarkers(float from, float to);
    // A marker gem of a mode: a pooled entity whose beat component takes the
    // four values, judged with the other gems; null without one.
    TQGem* SpawnMarkerGem(int32_t value, const TQChartNote* record, float first, float second);
    // An object given up by a mode: deleted when nobody else counts it,
    // else the caller's count let go. True in every case.
    static bool ReleaseObject(TQRefObject* object);
    // The first player's popup marker (made once); null for other players.
    void CreateSongPopupMarker();
    TQSongPopupMarker* GetSongPopupMarker() const {
        return m_playerNumber == 1 ? m_songPopup.get() : nullptr;
    }
    int32_t GetSceneStep() const { return m_sceneStep; }
    // The highway values of the music manager read at ResetVisuals.
    float GetHighwayValueA() const { return m_highwayValueA; }
    float GetHighwayValueB() const { return m_highwayValueB; }
    float GetHighwayValueC() const { return m_highwayValueC; }
    // The crowd state the song set; -1 when none is remembered.
    int32_t GetCrowdState() const { return m_crowdState; }

    // ---- Replay recorder, the overlay that keeps the play: active makes a
    // new one that records; inactive lets it go.
    void SetOverlayActive(bool on);
    TQReplay* GetReplay() const { return m_replay; }
    // ---- The player's sound, recorded by the session while a replay is
    // recorded (never by a second half): started with the song's audio,
    // capped at the song's length (and the session's margin), ended with
    // the song or the game. A game that plays no instrument records nothing.
    virtual void StartRecording();
    virtual void StopRecording();
    bool IsRecordingSound() const { return m_soundRecording; }
    // A play that starts over records afresh: while a replay records (never
    // for a second half), what the session recorded so far is dropped and
    // the next song audio starts a new recording.
    void RestartRecording();

    // ---- Song audio and time
    // The session's pause: the music silenced and paused, the notes in
    // their window failed, the place kept; the resume comes back there with
    // a count-in. Pause and Resume run them.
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
    // The idle state between the intro and the tuning; it passes at once
    // unless a mode has work to do there first.
    virtual int32_t UpdateIdle() { return kDone; }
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

    // ---- Judging road: the gems of the played levels spawned as they come
    // into view, the fret-hand anchor, the judge, the booking of every
    // result once and the technique events. Every song mode judges through
    // it (SongGameJudging.cpp).
    virtual bool IsSongFinished();
    // The song audio was asked to play: a count-in is prepared or the song
    // event plays; a second half asks the first.
    virtual bool HasSongAudio();
    virtual void SyncSongTime();
    // Makes the road over the chart set on the game: levels, book, judge,
    // spawner and technique events. LoadSongData runs it; a caller that sets
    // the chart itself runs it after.
    void BuildJudgingRoad();
    bool HasJudgingRoad() const { return m_judge != nullptr; }
    // One song frame of the road at the song time, in order: phrase
    // instance, levels (PreparePhrases), anchors and gems spawned over the
    // look-ahead, finished gems recycled, the judge of the style
    // (OnMissedBeatLate, or JudgeNotesAt that waits), the held notes, the
    // gems in view (UpdateNotesInWindow) and their next-note marks
    // (UpdateNoteGems). The mode's UpdateSong calls it after the song time
    // moved, and ends the state once the song is over.
    void UpdateNoteRoad(TQJudgeStyle style);
    // The level the phrase iterations of the phrase play at when none has
    // been played yet: the requested level, or the top when none is asked,
    // never above the phrase's maximum.
    int32_t PlayedLevelOfPhrase(int32_t phrase) const;
    // The default level handed to the levels: the requested one, or the top.
    int32_t DefaultLevel() const;
    // Where a phrase nobody has played yet starts with a fixed level: where
    // it plays (PlayedLevelOfPhrase) unless a mode starts it elsewhere.
    virtual int32_t StartLevelOfUnplayedPhrase(int32_t phrase) const {
        return PlayedLevelOfPhrase(phrase);
    }
    // Every unhit gem inside its range is booked as a miss.
    virtual void FailNotesInWindow(float songTime);
    // Each string and fret's nearest coming gem shows its next-note marker
    // there; t is the song time.
    virtual void UpdateNoteGems(float t);
    // The highway's items learn which held notes the player still holds.
    virtual void UpdateSustainedNotes();
    // The gems in view move to the song time (shown the visual lag later).
    virtual void UpdateNotesInWindow(float t);
    // Note lists rebuilt at a resume or a seek (the booked notes are not
    // spawned again, the rest as the song reaches them), cleared at restart
    // and unload.
    virtual void RebuildNoteLists();
    virtual void ClearNoteLists();
    virtual void ResetAnchors();
    virtual void DisplayScore();
    virtual void ResetDynamicDifficulty();
    virtual void ApplyDynamicDifficulty();
    // The phrases at the levels they play at this frame, through
    // BuildPhraseLevels.
    virtual void PreparePhrases();
    // Every phrase iteration's level: the forced level, or each iteration's
    // own; a mode may lay out its own.
    virtual void BuildPhraseLevels();
    virtual void LoadDifficultyProfile();
    virtual void SaveDifficultyProfile();
    // The levels summary for the sound engine and the note look-ahead; init
    // sets the look-ahead at once.
    virtual void PublishDifficultySummary(bool init);
    // True while the session statistics are still being written.
    virtual bool ReportSessionStats() { return false; }
    // The player's saved phrase levels go into a progress just made from
    // the chart; a game without saves starts every phrase unset.
    virtual void LoadSavedPhraseLevels() {}

    // ---- The judge's and the booking's hooks
    // The per-frame judging at the song time: each gem whose window passed
    // unplayed is missed, played ones are hit (the timed judge).
    virtual void OnMissedBeatLate(float t);
    // The waiting judge: `waiting` the frozen flag as the mode keeps it,
    // `unfreeze` the deferred unfreeze word; JudgeNotesAt passes a copy of
    // the game's frozen flag and its own word.
    virtual void JudgeNotes(float t, bool& waiting, int32_t& unfreeze);
    void JudgeNotesAt(float t);
    // A chord struck again under the same chord counts only when it sounds
    // anew (the judge's re-strike guard); kept over a rebuilt road.
    void EnableChordRestrikeGuard();
    bool IsChordRestrikeGuardOn() const { return m_restrikeGuard; }
    // One final result of a gem; called once per gem.
    virtual void BookNoteResult(bool hit, TQGem& gem);
    // The score step of each booking: the book adds the note's points and
    // shows the total. The modes that keep no note score (the practice
    // modes, the calibration, a replay that shows its recorded score)
    // override it with nothing.
    virtual void UpdateNoteState(bool hit, const TQGem& gem);
    virtual void UpdateTechniqueEvents(TQGem& gem);
    virtual void EndTechniqueEvents(TQGem& gem);
    virtual void UpdatePhraseLevels(int32_t iteration);
    virtual bool IsDynamicDifficultyEnabled();
    // While a replay records: the hit note, and after every booking the
    // level of each iteration and the score.
    virtual void RecordReplayHit(const TQGem& gem);
    // The fret side's answer to a verdict: a hit clears the wrong-note marks
    // and flashes the note's fret, or a chord's four-fret span from the
    // anchor (else its lowest fretted fret); a miss flashes the note's fret
    // as failed.
    virtual void ShowHitFretEffects(const TQGem& gem);
    virtual void ShowMissFretEffects(const TQGem& gem);
    // What was played of the gem as a record knows it: 1 played, 0 not; -1
    // (no record here) lets the detector decide.
    virtual int32_t DetectRecordedNote(const TQGem& /*gem*/) { return -1; }
    virtual void RecordReplayProgress(float t);
    // The background click of the player's view: the player index, the
    // click shown or its pending list cleared unless a split screen is in
    // split mode for the second player.
    virtual int32_t ShowBackgroundClick();
    virtual int32_t ResetBackgroundClick();

    // ---- Simulation run: the whole chart spawned and played without audio
    // at one level, nothing booked.
    void BeginSimulation() { m_simulating = true; }
    void EndSimulation() { m_simulating = false; }
    bool IsSimulating() const { return m_simulating; }
    // Where the next simulation step starts; the current iteration goes
    // back to the first.
    void StartSimulationAt(float t);
    // 1 while more of the chart is left, 0 when done or not simulating.
    int32_t SimulateStep(float level);
    // Every gem, its record and its anchor let go; the spawned set emptied.
    void ClearAllNotes();

    // One frame's fret-zone markers: the anchors in view keep theirs.
    void UpdateZoneMarkers();

    const TQSongResults& GetResults() const { return m_results; }
    // A song that ends before its end (a quit): the results of the notes
    // booked so far, taken as the song's end takes them.
    void TakeResultsSoFar() {
        if (!m_songEndReached) TakeResults();
    }
    // The booked notes of the song, in booking order; kept after the game
    // restarts, until the next song starts.
    const std::vector<TQNoteOutcome>& GetOutcomes() const { return m_outcomes; }
    // The late window over the latest missed note: on when the mode's
    // companions turn the late-play watch on (IsLatePlayWatchOn).
    const TQLateNoteCheck& GetLateNoteCheck() const { return m_lateCheck; }
    // A missed gem: the late window listens for it (a mode may do more).
    virtual void StartLatePlayWatch(const TQGem& gem);
    // One song frame of the late window with the pause state since the
    // last one; a late hit marks the missed note's outcome.
    void UpdateLateNoteCheck();
    const TQNoteBook* GetBook() const { return m_book.get(); }
    TQNoteBook* GetBook() { return m_book.get(); }
    const TQPhraseLevels* GetLevels() const { return m_levels.get(); }
    TQPhraseLevels* GetLevels() { return m_levels.get(); }
    const TQNoteSpawner* GetSpawner() const { return m_spawner.get(); }
    const TQNoteJudge* GetJudge() const { return m_judge.get(); }
    const TQNoteList& GetNotes() const { return m_notes; }

    // ---- Count-in and timing
    // The count-in before the song time: a short one counts 4 beats from
    // count 4, a full one 8 from count 0.
    virtual void UpdateCountIn(bool shortCountIn, bool alignToMeasure);
    void CountIn();
    void FindBeats(float t);
    // The song event from the audio start position, and the recording of
    // the player's sound with it; nothing for a second half.
    virtual void SyncAudioPosition();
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
    bool IsSecondHalf() const { return m_secondHalf; }
    TQSongData* GetChart() const { return m_chart.Get(); }
    TQArrangementProgress* GetProgress() const { return m_progress.get(); }
    const tov::ID128& GetArrangementId() const { return m_arrangementId; }
    void SetArrangementId(const tov::ID128& id) { m_arrangementId = id; }
    const TQArrangementInfo& GetArrangementRecord() const { return m_arrangement; }
    float GetSongTime() const { return m_songTime; }
    // Mean gap of the chart's beats near the song time; 1.0 until measured.
    float GetBeatPeriod() const { return m_averageBeatLength; }
    // The last phrase iteration starting before the song time (0 when none
    // does); -1 without a chart or iterations.
    int32_t GetCurrentMarkerIndex() const;
    // The end a mode set; -1 for the chart's end.
    float GetExplicitEndTime() const { return m_endTime; }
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
    int32_t GetSongPlayingId() const { return m_songPlayingId; }
    bool IsSongPositionKnown() const { return m_songPositionKnown; }
    // The replay went out at the last results pass; the next one names it.
    bool IsReplayWritten() const { return m_replayWritten; }
    bool IsSongEndReached() const { return m_songEndReached; }
    bool HasDeferredUnfreeze() const { return m_deferredUnfreeze != 0; }
    bool IsCountInClicksOn() const { return m_countInClicks; }
    bool IsAutoPlay() const { return m_autoPlay; }
    // Auto-play as the timed judge and the technique events take it: the
    // setting only. A missing instrument plays nothing: every note it was
    // asked for is a miss, never a hit nobody played. The waiting judge
    // lets the song go on without an instrument instead of holding it for
    // ever.
    bool IsJudgeAutoPlay() const { return m_autoPlay; }
    bool IsWaitingAutoPlay() const { return m_autoPlay || m_inputAbsent; }
    void SetAutoPlay(bool on) { m_autoPlay = on; }
    void SetInputAbsent(bool absent) { m_inputAbsent = absent; }
    int32_t GetCurrentLevel() const { return m_currentLevel; }
    int32_t GetRequestedLevel() const { return m_requestedLevel; }
    int32_t GetForcedLevel() const { return m_forcedLevel; }
    bool IsDynamicDifficultyWanted() const { return m_dynamicDifficultyWanted; }
    // Playback settings of the music manager for the judging road.
    bool IsDynamicDifficultyActive() const { return m_dynamicDifficultyActive; }
    float GetLevelUpAccuracy() const { return m_levelUpAccuracy; }
    float GetFailAccuracy() const { return m_failAccuracy; }
    float GetHardFailAccuracy() const { return m_hardFailAccuracy; }
    float GetAnchorLead() const { return m_anchorLead; }
    float GetAnchorBlend() const { return m_anchorBlend; }
    // The highway the game draws its notes on (a do-nothing one until set).
    ITQHighway& GetHighwayVisuals() const { return Highway(); }

protected:
    void ClearHudHiddenMark() { m_hudHiddenMark = false; }
    ITQSongScripts& Scripts() const { return *m_ports.scripts; }
    ITQSongAudio& Audio() const { return *m_ports.audio; }
    ITQHighway& Highway() const { return *m_ports.highway; }
    // The venue crowd in the state without a blend, the state remembered;
    // nothing while no crowd is active.
    void SetCrowdStateAtOnce(int32_t state);
    // A non-null object to the note display of the highway's instrument.
    void ForwardToNoteDisplay(ITQNoteDisplayObject* object) {
        if (object != nullptr) Highway().ForwardToNoteDisplay(*object);
    }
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
    // The song's audio event; an empty name plays no song audio.
    void SetSongEventName(const char* name) { m_songEventName = name; }
    const tov::utf8string& GetSongEventName() const { return m_songEventName; }
    // -1: no level forced; a forced level keeps dynamic difficulty off.
    void SetForcedLevel(int32_t level) { m_forcedLevel = level; }

    // The state update of a state; kDone asks for the next state.
    int32_t UpdateState(uint16_t state);
    // The song's score as its results take it: the book's total; a replay
    // takes the score it recorded.
    virtual double GetResultScore() const;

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
    bool m_soundRecording = false;

private:
    class EntityScripts;
    class RoadPorts;

    void ShowHudMenu(bool shown);
    // The arrangement's vocals asset to the vocals controller.
    void HandVocalsAsset(const tov::ID128& arrangement);
    // The game's settings as the levels read them.
    void SyncLevelSettings();
    void StartPhrasesAtFixedLevel();
    void SpawnNotes(float untilTime);
    // Spawning starts again from the song time of the next road frame; the
    // booked notes count as spawned.
    void RestartSpawning();
    // Gems whose result is booked and whose window is over leave the list;
    // their technique ends and their matcher record is given back.
    void RecycleNoteEntities(float t);
    void ReleaseNote(TQGem& gem);
    void TakeResults();

    class NullTunerWorld;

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
    bool m_instrumentPassedOver = false;  // auto-play over a plugged-in instrument
    bool m_introDone = false;
    bool m_outroDone = false;
    bool m_hudHideRequested = false;
    bool m_hudHiddenMark = false;
    bool m_tuningPrompt = false;
    bool m_venueBound = false;  // the venue reaction ran; its effects are reset at unload
    int32_t m_crowdState = -1;
    float m_highwayValueA = 4.0f;
    float m_highwayValueB = 1.0f;
    float m_highwayValueC = 4.0f;
    std::vector<tov::utf8string> m_preloadModels;
    std::unique_ptr<TQSongPopupMarker> m_songPopup;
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
    // What StartInput started, for StopInput to undo: the detection of an
    // input code, and a tone for a player or an input event on a code.
    int32_t m_detectionCode = -1;
    int32_t m_tonePlayer = -2;      // -2: none activated
    int32_t m_inputEventCode = -1;  // -1: no input event played

    // The judging road.
    std::unique_ptr<RoadPorts> m_roadPorts;
    TQNoteList m_notes;
    std::unique_ptr<TQPhraseLevels> m_levels;
    std::unique_ptr<TQNoteJudge> m_judge;
    std::unique_ptr<TQNoteBook> m_book;
    std::unique_ptr<TQNoteSpawner> m_spawner;
    std::unique_ptr<TQTechniqueEvents> m_techniques;
    TQGemWindowOffsets m_offsets;
    // How often each note record was booked.
    std::unordered_map<const TQChartNote*, int32_t> m_bookings;
    std::vector<TQNoteOutcome> m_outcomes;
    TQLateNoteCheck m_lateCheck;
    int64_t m_lateOutcome = -1;   // index in m_outcomes of the note listened for
    double m_lateClock = -1.0;    // frame time of the late window's previous step
    bool m_pausedSinceLateStep = false;
    // Where the next spawning pass starts: everything before it was
    // offered. NaN: from the song time of the next road frame.
    float m_spawnedUntil = 0.0f;
    double m_lastFrameTime = -1.0;
    bool m_simulating = false;
    float m_simulationClock = 0.0f;
    bool m_restrikeGuard = false;  // every judge of the road starts with the guard on
    TQSongResults m_results;

    // Replay recorder, counted; written at the end of the save.
    TQReplay* m_replay = nullptr;
    bool m_replayWritten = false;

    TQSongGamePorts m_ports;
    ITQModeCompanions* m_installedCompanions = nullptr;  // as SetPorts was given them
    ITQModeCompanions* m_modeCompanions = nullptr;
    std::unique_ptr<EntityScripts> m_entityScripts;
    std::unique_ptr<NullTunerWorld> m_nullTunerWorld;
    std::unique_ptr<TQAnchorZoneMarkerList> m_zoneMarkers;
    std::unique_ptr<TQGameView> m_gameView;
    // Made for the installed world; released at the end of tuning and at stop.
    std::unique_ptr<TQTunerString> m_tunerStrings;
};

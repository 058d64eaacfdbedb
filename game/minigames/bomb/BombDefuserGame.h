// The bomb defuser ("Defusal Overtones"): a bomb with a count-down clock
// floats before the camera; each level it shows a growing sequence of
// strings, then opens, and each natural harmonic the player sounds on the
// asked string at fret 7 cuts one wire. The last wire defuses the bomb,
// banks the time and perfect bonuses and starts the next level. Loud
// playing that is not the harmonic, held past the noise period, rings the
// alarm; a second alarm before the next cut sets the bomb off. The game ends
// when the clock reaches 0 or the bomb explodes. A score-attack game: the
// framework's machine runs its title (4), count-down (5), play (6), game
// over (7) and results (8) screens.
//
// The bomb goes through the process-wide bomb world (SetBombDefuserWorld);
// everything else through the minigame port. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/minigames/bomb/BombDefuserBomb.h"
#include "game/minigames/bomb/BombDefuserConfig.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"

namespace bomb_property {
constexpr uint32_t kMarker = 0x990DB2AF;           // EntityRef, game entity
constexpr uint32_t kSide = 0x494A48AB;             // EntityRef, game entity
constexpr uint32_t kBombModel = 0xA690108D;        // EntityRef, game entity
constexpr uint32_t kBombLight = 0x08A625F8;        // EntityRef, game entity
constexpr uint32_t kResultsEffect = 0xDDDC054E;    // EntityRef, game entity
constexpr uint32_t kHighScoreEffect = 0x159B0706;  // EntityRef, game entity
constexpr uint32_t kCountDown = 0x105AD985;        // Float, game entity
constexpr uint32_t kSongStarted = 0x2683E9EC;      // Boolean, HUD movie
constexpr uint32_t kDirection = 0x68C7C29D;        // Point3
}  // namespace bomb_property

// The bomb world the bomb defuser plays on; null: an empty recording world.
void SetBombDefuserWorld(IBombDefuserWorld* world);
IBombDefuserWorld& GetBombDefuserWorld();

// The game's values one process keeps from one game to the next.
struct BombDefuser_GameProcessState {
    float attractAccumulator = 0.0f;
    float attractDelay = 0.0f;
    bool attractDelayDrawn = false;
    float resumeAccumulator = 0.0f;
    float pulse = 0.0f;
    float pulseDirection = 1.0f;
    bool detonationBefore = false;
    bool resultsMusic = false;
    float addBase = 0.0f, addTime = 0.0f, addPerfect = 0.0f;

    static BombDefuser_GameProcessState& Get();
    static void Reset() { Get() = BombDefuser_GameProcessState{}; }
};

class TQMinigame_BombDefuser : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kScoreCap = 999999999;
    static constexpr float kNoTimer = -86400.0f;
    static constexpr int32_t kWorldTextSlots = 64;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_DefusalOvertones";

    TQMinigame_BombDefuser();

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    bool Init() override;
    void Pause() override;
    void Resume() override;
    // After the pause menu: "3", "2", "1" with their voices in whole
    // seconds of the music service's frame time, then the base's resume;
    // restart starts the count again. True while counting.
    bool UpdateResumeCountDown(bool restart) override;

    // ---- Screens.
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void EnterIntro() override;
    uint16_t UpdateIntro(float frameTime) override;
    void EnterSong() override;
    uint16_t UpdateSong(float frameTime) override;
    void ExitSong() override;
    void EnterGameOver() override;
    uint16_t UpdateGameOver(float frameTime) override;
    void ExitGameOver() override;
    void EnterResults() override;
    uint16_t UpdateResults(float frameTime) override;
    void ExitResults() override;
    void UpdateFrameHud() override;
    // The clearing hooks: the play's HUD, world texts and bomb at the title
    // and when play ends; the same with the bomb's entities on a restart
    // of the board and leaving the results; the title, score table, alarm
    // filter, music and world texts when the game ends or unloads.
    void ClearPlayfield() override;
    void DestroyEntities() override;
    void ResetPresentation() override;

    // ---- Play steps.
    bool StepCountDown(float frameTime);
    void UpdateInput(float frameTime);
    void JudgeInput(float frameTime);
    void CutWire();
    void StartNextLevel();
    void AdvanceWire();
    void UpdateCameraZoom(float frameTime);
    void UpdateBombLight(float frameTime);
    void FindBombLight();
    void SetAlarmFilter(bool on);
    void SetAlarmFilterColor(float r, float g, float b, float a);
    void PulseAlarmFilter(float frameTime);
    void UpdateLevelAudio();
    // ---- Scoring.
    void ComputeBombBonus();
    void UpdateScoreSequence(float frameTime);
    void FinishScore();
    void ShowScoreTable(int32_t score);
    // The harmonic a good player would sound now: {string, fret}, string -1
    // while the bomb is closed.
    BombDefuser_Challenge GetPlayHint() const;

    // ---- Reading.
    BombDefuser_Config& Config() { return m_config; }
    BombDefuser_Bomb& Bomb() { return *m_holder.bomb; }
    const BombDefuser_Bomb& GetBomb() const { return *m_holder.bomb; }
    float GetClock() const { return m_clock; }
    void SetClock(float clock) { m_clock = clock; }
    bool IsPerfect() const { return m_perfect; }
    bool IsSettling() const { return m_settling; }
    bool IsLevelUpPending() const { return m_levelUpPending; }
    int32_t GetPerfectBombs() const { return m_perfectBombs; }
    int32_t GetPendingWireScore() const { return m_pendingWire; }
    int32_t GetPendingTimeScore() const { return m_pendingTime; }
    int32_t GetPendingPerfectScore() const { return m_pendingPerfect; }
    int32_t GetQueuedBase() const { return m_queuedBase; }
    float GetSidePositionX() const { return m_sideX; }
    int32_t GetZoomState() const { return m_zoomState; }
    float GetLightLevel() const { return m_lightCurrent; }
    const BombDefuser_Challenge& GetCurrentWire() const { return m_wire; }
    void SetMessageTable(TQMinigameMessageTable texts) { m_texts = std::move(texts); }
    void SetNewHighScore(bool on) { m_newHighScore = on; }
    void SetPerfect(bool on) { m_perfect = on; }
    // A bass played as one (not a guitar standing in for it).
    bool IsBass() const { return m_guitarClass == 2 && !m_guitarSimulated; }

private:
    bool IsBassType() const { return m_guitarClass == 2; }
    void PlaceSide(float x);
    void ShowEntity(MinigameEntityId entity, bool shown);
    void ResetLight();
    void ResetCamera();
    void HideEffectEntities();
    void ShowHighScoreEffect();
    void PopNewHighScore();
    const char* FirstText(const char* key) const;
    void AddNow(int32_t& queued);
    void DrawAttractDelay();

    BombDefuser_Config m_config;
    tov::utf8string m_configFile;
    BombDefuser_BombHolder m_holder;
    BombDefuser_Challenge m_wire;
    float m_clock = 0.0f;
    bool m_secondChanged = false;
    TQVector3 m_cameraHome, m_cameraCurrent, m_cameraTarget;
    float m_cameraSpeed = 0.0f;
    float m_zoomDistance = 0.0f;
    int32_t m_zoomState = 0;
    MinigameEntityId m_lightEntity = kNoMinigameEntity;
    bool m_lightFound = false;
    float m_lightFull = 0.0f, m_lightCurrent = 0.0f, m_lightTarget = 0.0f, m_lightRate = 0.0f;
    int32_t m_lightDirection = 0;
    bool m_perfect = true;
    bool m_levelUpPending = false;
    bool m_nextWireAfterLevelUp = false;
    bool m_wireDelayRunning = false;
    bool m_nextWirePending = false;
    bool m_noisy = false;
    bool m_settling = false;
    float m_levelUpDelay = 0.0f, m_wireDelay = 0.0f, m_noiseTime = 0.0f, m_settleTime = 0.0f;
    int32_t m_perfectBombs = 0;
    MinigameEntityId m_marker = kNoMinigameEntity;
    MinigameEntityId m_side = kNoMinigameEntity;
    float m_sideX = -120.0f;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    TQMinigameMessageTable m_texts;
    size_t m_highScoreTexts = 0;
    bool m_newHighScore = false;
    float m_stateTimer = 0.0f;
    float m_titleTimer = 0.0f;
    float m_countDown = 0.0f;
    // Scores.
    int32_t m_pendingWire = 0, m_pendingTime = 0, m_pendingPerfect = 0;
    int32_t m_queuedBase = 0, m_queuedTime = 0, m_queuedPerfect = 0;
    float m_bonusTimer = kNoTimer, m_timeTimer = kNoTimer, m_perfectTimer = kNoTimer;
    float m_wireToTimeTimer = kNoTimer, m_timeToPerfectTimer = kNoTimer;
    float m_timeLeftValue = 0.0f;
};

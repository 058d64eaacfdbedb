// The super-geese minigame: geese, each carrying a note (a string and a
// fret), appear behind the frets of the fretboard and fly down their fret's
// lane toward the player; the note fires a laser bolt along its string that
// shoots the nearest goose of that string and fret. A goose that completes
// its flight waits with its jetpacks lit and escapes past the camera, which
// costs one of six lives. Six kills make a wave, waves make a level; a level
// raises speed and points and gives a life back. Now and then an explosive
// goose comes: shooting it destroys every goose on screen. The game ends
// when the last life is gone. A score-attack game.
//
// Entities come from the scene the game's world placed (geese, bolts, fret
// markers, effect and explosion pools, fireworks); the fret table from the
// highway. Everything goes through the minigame port. Main thread only,
// but for the music's beat, which only raises a flag.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/common/GeeseMessages.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"
#include "game/minigames/supergeese/SuperGeeseConfig.h"
#include "game/minigames/supergeese/SuperGeeseNotes.h"

namespace supergeese_property {
constexpr uint32_t kMarker = 0x027EE672;          // EntityRef, game entity
constexpr uint32_t kFurther = 0xD06B3E12;         // EntityRef, game entity
constexpr uint32_t kScoreboard = 0xAD580811;      // EntityRef, game entity
constexpr uint32_t kFretboardView = 0x990DB2AF;   // EntityRef, game entity
constexpr uint32_t kBolts = 0x5654D31D;           // keyed entity list, game entity
constexpr uint32_t kFretMarkers = 0x66D943E4;     // keyed entity list, game entity
constexpr uint32_t kShotEffects = 0xC39371D1;     // keyed entity list, game entity
constexpr uint32_t kAppearEffects = 0x963083CD;   // keyed entity list, game entity
constexpr uint32_t kExplosions = 0x531D1D2F;      // keyed entity list, game entity
constexpr uint32_t kFireworks = 0x40634E56;       // keyed entity list, game entity
constexpr uint32_t kSpawnPeriod = 0xA47BEAF8;     // Float, game entity
constexpr uint32_t kBasePoints = 0xA6A87246;      // Float, game entity
constexpr uint32_t kString = 0xA296AFC5;          // Int32, bolt, effect, explosion
constexpr uint32_t kKind = 0xEB8B03AB;            // Int32, explosion and firework
constexpr uint32_t kScale = 0x2D7CAD2D;           // Float, bolt and marker
constexpr uint32_t kDirection = 0x68C7C29D;       // Point3, any entity
constexpr uint32_t kCameraNear = 0xC6F0186B;      // Float, camera entity
constexpr uint32_t kCameraFar = 0x43BC4A60;       // Float, camera entity
}  // namespace supergeese_property

class TQMinigame_SuperGeeseEXP : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kSlots = 30;
    static constexpr int32_t kStrings = 6;
    static constexpr int32_t kBoltsPerString = 6;
    static constexpr int32_t kMarkers = 21;
    static constexpr int32_t kPoolSize = 20;
    static constexpr int32_t kFireworks = 20;
    static constexpr int32_t kMaxLives = 6;
    static constexpr int32_t kKillsPerWave = 6;
    // At most this many re-picks of a clashing note before it is kept.
    static constexpr int32_t kMaxRepicks = 32;
    static constexpr int32_t kPlayAchievement = 3;
    static constexpr int32_t kScoreAchievement = 4;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_SuperGeese";
    static constexpr int32_t kBeatNotification = 0x100;

    struct Point {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    enum GooseState : int32_t { kFree = 0, kFlying = 1, kAppearing = 2, kEscaping = 3 };
    struct Goose {
        MinigameEntityId entity = kNoMinigameEntity;
        MinigameEntityId appearEffect = kNoMinigameEntity;
        MinigameEntityId jetPacks[2] = {kNoMinigameEntity, kNoMinigameEntity};
        MinigameEntityId bigJetPack = kNoMinigameEntity;
        MinigameEntityId ring = kNoMinigameEntity;
        float escapeCountdown = -1.0f;
        Point escapeDirection;
        float appearCountdown = 0.0f;
        int32_t fret = 1;
        int32_t string = 0;
        float speed = 0.0f, baseSpeed = 0.0f, enterSpeed = 0.0f;
        Point position, previous;
        int32_t state = kFree;
        bool costsLife = true;
        bool explosive = false;
        bool holdsCamera = false;
        bool bigJetPackLit = false;
        // Hung under the goose's rocket nodes (they then fly with it);
        // otherwise they are moved with it.
        bool jetPackAttached[2] = {false, false};
        bool bigJetPackAttached = false;
        bool teasing = false;  // its "tease" started
    };
    struct Bolt {
        MinigameEntityId entity = kNoMinigameEntity;
        float speed = 700.0f;
        int32_t targetFret = 0;
        bool flying = false;
    };

    TQMinigame_SuperGeeseEXP();
    ~TQMinigame_SuperGeeseEXP() override;

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    bool Init() override;
    void Pause() override;
    void Resume() override;
    void PlayComboVoiceOver(int32_t combo) override;
    void ClearPlayfield() override;
    void DestroyEntities() override;
    void ResetPresentation() override;

    // ---- Screens.
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void ExitTitle() override;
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
    // The prompt's base step; when it was shown, the game's loops stop.
    bool HideNoisePrompt() override;
    // After the pause menu: "3", "2", "1" with their voices in whole
    // seconds of the music service's frame time, then the base's resume.
    bool UpdateResumeCountDown(bool restart) override;

    // ---- Notes.
    TQSuperGeeseNote PickWaveNote(int32_t level, int32_t wave, int32_t n);
    // True when the note clashed with a goose on screen (same pitch, other
    // string or fret) and was re-picked in place.
    bool ResolveNoteClash(TQSuperGeeseNote& note);
    // The draws of the note walk and the clash (tests script them).
    void SetDraw(supergeese::Draw draw) { m_draw = std::move(draw); }

    // ---- Play steps (each song frame: bolts, geese, detonation, input).
    void JudgeInput(float frameTime);
    void UpdateLaserBolts(float frameTime);
    void UpdateGeese(float frameTime, float scaledTime);
    void UpdateGoose(int32_t slot, int32_t order, float frameTime, float scaledTime);
    void SpawnGoose();
    void DetonateExplosiveGoose(float frameTime);
    void OnGooseShot(int32_t slot);
    void ApplyLevelUp();
    void AwardKillPoints(const Goose& goose);
    void PlayExplosion(const Point& at, int32_t string);
    void PlayUltraExplosion(const Point& at, int32_t string);
    void PlayShotEffect(const Point& at, int32_t string);
    // Every highway string's sustain and bend back to rest.
    void ResetStringEffects();
    void UpdateMusicDynamics();
    void ShakeCamera();
    void ResetGooseSlot(Goose& goose);
    // The jetpacks and the ring back to their pools, the attached ones
    // taken down from the goose first.
    void ReleaseGooseEntities(Goose& goose);
    void PlayAppearEffect(Goose& goose, const Point& at);
    void AttachJetPacks(int32_t slot);
    void FireBigJetPack(int32_t slot);
    void ShowExplosiveRing(int32_t slot);
    void PulseBackground();
    // The sound engine's callback: a beat notification raises the flag.
    static void OnMusicBeat(int32_t kind);
    static bool IsBeatFlagged() { return s_beat.load(); }

    // ---- The fretboard.
    // The midpoint of fret wires f and f + 1, f clamped to 0..20.
    Point GetFretPosition(int32_t fret) const;
    void FrameFrets(int32_t fretA, int32_t fretB);
    // The fretboard view's sphere drawn (intro and play) or culled (title).
    void ShowFretboardView(bool show);
    void CaptureFretTable();
    void SetFretMarkerVisible(bool visible, int32_t fret);
    void ShowLives();
    int32_t ShowFretNumber(int32_t fret);
    void ClearFretNumbers();
    void ShowFinalScore(int32_t score);
    void ClearBoard();
    // Kind 0..15 at the text anchor (hit kinds at the point); the slot or -1.
    int32_t ShowMessage(int32_t kind, const Point& point);

    // The note a good player strikes now: that of the goose nearest the
    // player (largest x) among the appearing and flying ones; -1 without.
    int32_t GetPlayHint() const;

    // ---- Reading and test hooks.
    const TQSuperGeeseConfig& GetConfig() const { return m_config; }
    TQSuperGeeseConfig& Config() { return m_config; }
    const Goose& GetGoose(int32_t slot) const { return m_geese[size_t(slot)]; }
    Goose& GooseRecord(int32_t slot) { return m_geese[size_t(slot)]; }
    const Bolt& GetBolt(int32_t string, int32_t index) const {
        return m_bolts[size_t(string)][size_t(index)];
    }
    Bolt& BoltRecord(int32_t string, int32_t index) { return m_bolts[size_t(string)][size_t(index)]; }
    int32_t GetBoltCount(int32_t string) const { return m_boltCount[size_t(string)]; }
    int32_t GetNextBolt(int32_t string) const { return m_nextBolt[size_t(string)]; }
    int32_t GetLives() const { return m_lives; }
    void SetLives(int32_t lives) { m_lives = lives; }
    int32_t GetKillsInWave() const { return m_killsInWave; }
    int32_t GetWavesCleared() const { return m_wavesCleared; }
    int32_t GetSpawnedInWave() const { return m_spawnedInWave; }
    float GetTimeSinceSpawn() const { return m_sinceSpawn; }
    void SetTimeSinceSpawn(float t) { m_sinceSpawn = t; }
    float GetSpeedFactor() const { return m_speedFactor; }
    float GetEnterFactor() const { return m_enterFactor; }
    double GetPointsMultiplier() const { return m_pointsMultiplier; }
    void SetPointsMultiplier(double m) { m_pointsMultiplier = m; }
    void SetBasePoints(float points) { m_basePoints = points; }
    void SetFastStreak(int32_t streak) { m_fastStreak = streak; }
    bool IsLevelUpPending() const { return m_levelUpPending; }
    void SetLevelUpPending(bool on) { m_levelUpPending = on; }
    float GetDetonationTimer() const { return m_detonationTimer; }
    bool IsExplosiveAvailable() const { return m_explosiveAvailable; }
    bool IsCameraHeld() const { return m_cameraHold; }
    float GetTimeLeft() const { return m_timeLeft; }
    float GetGooseLineX() const { return m_gooseLine.x; }
    int32_t GetSmallCount(int32_t string) const { return m_smallCount[size_t(string)]; }
    MinigameEntityId GetSmall(int32_t string, int32_t i) const {
        return m_small[size_t(string)][size_t(i)];
    }
    MinigameEntityId GetBig(int32_t string, int32_t i) const {
        return m_big[size_t(string)][size_t(i)];
    }
    MinigameEntityId GetUltra(int32_t string) const { return m_ultra[size_t(string)]; }
    MinigameEntityId GetMarker(int32_t index) const { return m_markers[size_t(index)]; }
    MinigameEntityId GetHighlight() const { return m_highlight; }
    int32_t GetFireworkCount() const { return int32_t(m_fireworks.size()); }
    const std::array<Point, 22>& GetFretTable() const { return m_fretTable; }
    void SetFretTable(const std::array<Point, 22>& table) { m_fretTable = table; }
    void SetMinimumSpan(float span) { m_minimumSpan = span; }
    const Point& GetTextAnchor() const { return m_textAnchor; }
    void SetMessageTables(TQMinigameMessageTable texts, TQMinigameMessageTable audio);
    bool LoadMessageTables();
    const std::vector<int32_t>& GetShownKinds() const { return m_shownKinds; }
    void SetNewHighScore(bool on) { m_newHighScore = on; }
    float GetEndTimer() const { return m_endTimer; }
    int32_t GetBackgroundPulses() const { return m_pulses; }
    const std::vector<int32_t>& GetFretNumbers() const { return m_fretNumbers; }
    bool IsExplosivePending() const { return !m_explosiveWaiting; }

    minigames::GeeseTextStyle textStyle;
    float pointsTextScale = 1.0f;
    float fretNumberScale = 40.0f;
    float fretNumberScaleTwoDigits = 32.0f;
    float countdownTextScale = 1.0f;

private:
    bool IsBass() const { return m_guitarClass == 2 && !m_guitarSimulated; }
    bool IsBassType() const { return m_guitarClass == 2; }
    Point ReadPosition(MinigameEntityId entity) const;
    void WritePosition(MinigameEntityId entity, const Point& p);
    void ShowPooled(MinigameEntityId entity, const Point& at);
    void HideBolts();
    void LoseLife(Goose& goose);
    void LaunchFireworks();
    bool StepStartCountdown(float frameTime);
    void ShowCountdownSecond(int32_t second, const Point& at);
    int32_t ActiveGeese() const;

    TQSuperGeeseConfigFile m_file;
    TQSuperGeeseConfig m_config;
    TQSuperGeeseSpawnTable m_spawnTable;
    supergeese::Draw m_draw;
    std::array<Goose, kSlots> m_geese{};
    std::array<std::array<Bolt, kBoltsPerString>, kStrings> m_bolts{};
    std::array<int32_t, kStrings> m_boltCount{};
    std::array<int32_t, kStrings> m_nextBolt{};
    float m_boltInitialValue = -1.0f;
    float m_trailDivisor = 1.0f;
    float m_trailCap = 1.0f;
    std::array<MinigameEntityId, kMarkers> m_markers{};
    std::array<Point, kMarkers> m_markerScales{};
    std::array<std::array<MinigameEntityId, kBoltsPerString>, kStrings> m_shotEffects{};
    std::array<int32_t, kStrings> m_shotCount{};
    std::array<int32_t, kStrings> m_nextShot{};
    std::vector<MinigameEntityId> m_appearEffects;
    int32_t m_nextAppear = 0;
    float m_appearDuration = 0.0f;
    std::array<std::array<MinigameEntityId, kPoolSize>, kStrings> m_small{};
    std::array<std::array<MinigameEntityId, kPoolSize>, kStrings> m_big{};
    std::array<int32_t, kStrings> m_smallCount{};
    std::array<int32_t, kStrings> m_bigCount{};
    std::array<int32_t, kStrings> m_nextSmall{};
    std::array<int32_t, kStrings> m_nextBig{};
    std::array<MinigameEntityId, kStrings> m_ultra{};
    std::vector<MinigameEntityId> m_fireworks;
    std::vector<Point> m_fireworkDirections;
    Point m_fireworksCentre;
    MinigameEntityId m_scoreboard = kNoMinigameEntity;
    MinigameEntityId m_fretboardView = kNoMinigameEntity;
    // The goose marker the world placed: never a goose, hidden at song
    // start; its direction is every new goose's (when it has one).
    MinigameEntityId m_highlight = kNoMinigameEntity;
    Point m_gooseRotation;
    bool m_hasGooseRotation = false;
    std::array<Point, 22> m_fretTable{};
    Point m_textAnchor;
    Point m_gooseLine;
    float m_gooseLift = 0.5f;
    float m_boltLift = 0.5f;
    float m_minimumSpan = 30.0f;
    float m_jetPackWait = 1.0f;
    float m_gooseSpeed = 0.0f, m_gooseEnterSpeed = 0.0f, m_escapeSpeed = 0.0f;
    float m_basePoints = 100.0f;
    float m_spawnPeriod = 0.0f;
    int32_t m_baseNote = 40;
    // Play state.
    float m_timeLeft = 0.0f;
    bool m_secondTick = false;
    int32_t m_lives = kMaxLives;
    int32_t m_killsInWave = 0;
    int32_t m_wavesCleared = 0;
    int32_t m_spawnedInWave = 0;
    float m_sinceSpawn = 0.0f;
    float m_speedFactor = 1.0f, m_enterFactor = 1.0f;
    double m_pointsMultiplier = 1.0;
    int32_t m_hitsSinceLevelUp = 0;
    int32_t m_fastStreak = 0;
    int32_t m_explosiveCounter = 0;
    float m_sinceHit = 0.0f;
    float m_sinceExplosiveCheck = 0.0f;
    bool m_explosiveAvailable = true;
    // An explosive goose is on screen (its sound loop runs).
    bool m_explosiveWaiting = false;
    float m_detonationTimer = 0.0f;
    int32_t m_detonationString = -1;
    bool m_levelUpPending = false;
    bool m_cameraHold = false;
    int32_t m_nextSlot = 0;
    // Input.
    int32_t m_lastFrameId = -1;
    float m_sinceShot = 10000.0f;
    float m_coolDown = 0.0f;
    float m_autoPlayTimer = 0.0f;
    float m_noteIdle = 0.0f;
    // Screens.
    float m_introTimer = 0.0f;
    float m_endTimer = 0.0f;
    float m_coverTimer = 0.0f;
    float m_resumeCountdown = 0.0f;
    // The score the HUD last showed, and the best the round has to beat.
    int32_t m_hudScore = 0;
    int32_t m_roundBest = 0;
    bool m_newHighScore = false;
    int32_t m_pulses = 0;
    std::vector<int32_t> m_shownKinds;
    std::vector<int32_t> m_fretNumbers;
    TQMinigameMessageTable m_texts;
    TQMinigameMessageTable m_audio;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    // The world texts' depth counter lives for the process, as the beat.
    static float s_depthCounter;
    static std::atomic<bool> s_beat;
};

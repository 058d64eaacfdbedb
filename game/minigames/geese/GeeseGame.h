// The geese minigame: geese fly away along the fretboard, each on a fret;
// the note of that fret on the lowest string launches a rocket up the fret,
// and a rocket that catches its goose destroys it and scores. The game runs
// against a clock; every few kills the level rises, play speeds up, points
// grow and time is added. A score-attack game: the framework's machine runs
// its song (6), game-over (7) and results (8) screens.
//
// Entities come from the scene the game's world placed (geese, rockets and
// their reflections, explosion pools, the goose marker, the scoreboard);
// the lake's fret table from the highway. Everything goes through the
// minigame port. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"
#include "game/minigames/geese/GeeseConfig.h"

namespace geese_property {
constexpr uint32_t kMarker = 0x027EE672;          // EntityRef, game entity
constexpr uint32_t kScoreboard = 0xAD580811;      // EntityRef, game entity
constexpr uint32_t kExplosions = 0x531D1D2F;      // keyed entity list, game entity
constexpr uint32_t kScoreExplosions = 0x40634E56;  // keyed entity list, game entity
constexpr uint32_t kGooseSpeed = 0x3AA65877;      // Float, game entity
constexpr uint32_t kRocketSpeed = 0x1D357E38;     // Float, game entity
constexpr uint32_t kKillsPerLevel = 0x651F9804;   // Int32, game entity
constexpr uint32_t kBasePoints = 0xA6A87246;      // Float, game entity
constexpr uint32_t kTimeExtension = 0x5BCD605A;   // Float, game entity
constexpr uint32_t kDirection = 0x68C7C29D;       // Point3, any entity
constexpr uint32_t kExplosionSize = 0xEB8B03AB;   // Int32, explosion entity
constexpr uint32_t kFretNumberColour = 0x10F3E203;  // ColorA, game entity
}  // namespace geese_property

class TQMinigame_Geese : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kGooseCount = 2;
    static constexpr int32_t kRocketCount = 6;
    static constexpr int32_t kPoolSize = 10;
    static constexpr int32_t kScoreExplosionCount = 15;
    static constexpr float kLift = 0.5f;
    // The platform achievements of a first game and of the unlock score.
    static constexpr int32_t kPlayAchievement = 1;
    static constexpr int32_t kScoreAchievement = 2;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_Geese";

    struct Point {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };
    struct Goose {
        MinigameEntityId entity = kNoMinigameEntity;
        MinigameEntityId reflection = kNoMinigameEntity;
        float escapeCountdown = -1.0f;
        int32_t fret = 1;
        float speed = 0.0f;
        Point position;
        int32_t state = 0;  // 0 idle, 1 flying or waiting, 2 escaping
    };
    struct Rocket {
        MinigameEntityId entity = kNoMinigameEntity;
        MinigameEntityId reflection = kNoMinigameEntity;
        float speed = 0.0f;
        int32_t fret = 0;
        bool shown = false;
    };

    TQMinigame_Geese();

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    const char* GetEffectEntityModel() override { return "TQGame_FireSFX"; }
    bool Init() override;
    // The base's pause and resume, with the game's own sounds and the score
    // bar's pause.
    void Pause() override;
    void Resume() override;

    // ---- Screens.
    void EnterTitle() override;
    // The title waits for noise: once the HUD movie's title meter is on
    // (0x037F273C) and the title's noise meter fills, cover play ends and a
    // real game starts (0); past the title time-out (tuning value 19) cover
    // play starts (3); else 1.
    uint16_t UpdateTitle(float frameTime) override;
    float GetCoverTimer() const { return m_coverTimer; }
    // The base's intro, then the message tables from the messages document,
    // the intro's 4 s and the start countdown's timer.
    void EnterIntro() override;
    // The start countdown ("3", "2", "1", then a "GameStart" message): 0
    // once it has ended; in cover play 3 once the intro's time is over
    // first; else 1.
    uint16_t UpdateIntro(float frameTime) override;
    // One frame of the start countdown; true at its end (second 4).
    bool StepStartCountdown(float frameTime);
    // After the pause menu: "3", "2", "1" with their voices in whole seconds
    // of the music service's frame time, beside fret 5 at the camera's
    // height, then the base's resume. restart starts the count again.
    // True while counting.
    bool UpdateResumeCountDown(bool restart) override;
    float GetResumeCountdown() const { return m_resumeCountdown; }
    float GetIntroTimer() const { return m_introTimer; }
    void EnterSong() override;
    uint16_t UpdateSong(float frameTime) override;
    void ExitSong() override;
    void EnterGameOver() override;
    uint16_t UpdateGameOver(float frameTime) override;
    void ExitGameOver() override;
    // The results screen (state 8): the leaderboards once the score table
    // has shown, then back to the title (0) when they have been on screen
    // for the boards' time (tuning value 22); else 1.
    void EnterResults() override;
    uint16_t UpdateResults(float frameTime) override;
    void ExitResults() override;
    void UpdateFrameHud() override;

    // ---- Play steps (each frame of the song, in this order).
    void StepRockets(float scaledTime);
    void JudgeShot(float frameTime);
    void StepGeese(float frameTime, float scaledTime);
    void ScoreHit(Goose& goose);
    void LevelUp();
    void UpdateMusicDynamics();
    void FrameCamera(int32_t fretA, int32_t fretB);
    void CaptureFretTable();
    void HideAllActors();
    // The midpoint of fret-table entries fret and fret + 1 (a fret outside
    // 0..20 is the wave-centre fret's).
    Point FretMidpoint(int32_t fret) const;
    // The note a good player would strike now: the current goose's fret on
    // the lowest string, -1 when no goose flies.
    int32_t GetPlayHint() const;

    // ---- Reading.
    const TQGeeseConfig& GetConfig() const { return m_config; }
    TQGeeseConfig& Config() { return m_config; }
    const Goose& GetGoose(int32_t index) const { return m_geese[size_t(index)]; }
    Goose& GooseRecord(int32_t index) { return m_geese[size_t(index)]; }
    const Rocket& GetRocket(int32_t index) const { return m_rockets[size_t(index)]; }
    int32_t GetCurrentGoose() const { return m_currentGoose; }
    int32_t GetExplosionCount(int32_t size) const { return m_poolCount[size_t(size)]; }
    int32_t GetScoreExplosionCount() const { return int32_t(m_scoreExplosions.size()); }
    // In the order of the fireworks (shuffled at time-up).
    MinigameEntityId GetScoreExplosion(int32_t index) const {
        return m_scoreExplosions[size_t(index)];
    }
    // The score explosion's firework direction (x, y in -1..1, z 0), given
    // when the score table shows.
    const Point& GetFireworkDirection(int32_t index) const {
        return m_fireworkDirections[size_t(index)];
    }
    float GetClock() const { return m_clock; }
    void SetClock(float clock) { m_clock = clock; }
    double GetPointsMultiplier() const { return m_pointsMultiplier; }
    float GetSpeedScale() const { return m_speedScale; }
    int32_t GetKillsThisLevel() const { return m_killsThisLevel; }
    const std::array<Point, 22>& GetFretTable() const { return m_fretTable; }
    void SetFretTable(const std::array<Point, 22>& table) { m_fretTable = table; }
    // The message conditions asked for so far, shown or not.
    const std::vector<std::string>& GetShownMessages() const { return m_shownMessages; }

    // ---- Messages and world texts.
    // The messages document's tables: condition -> texts and -> audio
    // events (entry i of both belongs together).
    void SetMessageTables(TQMinigameMessageTable texts, TQMinigameMessageTable audio);
    // The tables from the messages document (the asset the game entity's
    // kMessagesAsset names, asked for at Init); false, the tables kept,
    // while the document is not located or holds no "messages" section.
    bool LoadMessageTables();
    // The messages document's factory; null before Init.
    const TQMinigame_MessageFactory* GetMessagesDocument() const { return m_messagesDocument.get(); }
    // A message of the condition in its kind's style, at the text anchor
    // (hit kinds: at the point). A condition without texts shows nothing;
    // the audio entry is taken only when the list has it. The slot, or -1.
    int32_t ShowMessage(const char* condition, const Point& point);
    // "%d", or tens over units from 10 on, before the fret; a static text.
    int32_t ShowFretNumber(int32_t fret);
    // Seconds 0..5 left at the anchor, scaled from the 0 s to the 5 s size.
    int32_t ShowCountdownNumber(int32_t seconds);
    // "Minigame Geese|quack|Score: <s>|quack|HighScore: <true|false>|quack".
    void ShowScoreTable(int32_t score);
    void ClearStaticTexts();
    const std::vector<int32_t>& GetStaticTexts() const { return m_staticTexts; }
    void SetTextAnchor(const Point& anchor) { m_textAnchor = anchor; }
    void SetNewHighScore(bool on) { m_newHighScore = on; }

    // Text sizes of the styles.
    float startTextScale = 1.0f;
    float infoTextScale = 1.0f;
    float idleTextScale = 1.0f;
    float hitTextScale = 1.0f;
    float missTextScale = 1.0f;
    float pointsTextScale = 1.0f;
    float countdownTextScale = 1.0f;  // the start countdown's "3", "2", "1"
    float countdownScaleAtZero = 1.0f;
    float countdownScaleAtFive = 2.0f;
    float fretNumberScale = 40.0f;
    float fretNumberScaleTwoDigits = 32.0f;
    float hitTextDrift = -20.0f;
    float missTextDrift = -20.0f;
    float countdownDrift = -20.0f;

private:
    bool IsBass() const { return m_guitarClass == 2 && !m_guitarSimulated; }
    bool IsBassType() const { return m_guitarClass == 2; }
    Point ReadPosition(MinigameEntityId entity) const;
    void WritePosition(MinigameEntityId entity, const Point& point);
    void ShowMessage(const char* condition);
    void Explode(int32_t size, const Point& at);
    // The time-up fireworks of a new high score, as far as the end timer has come.
    void LaunchFireworks();
    // "PopMsg" with a random "NewHighScoreCondition1" text (none: nothing).
    void PopNewHighScore();
    void SpawnGoose();
    int32_t PickNextFret(int32_t previous);
    void Fire(int32_t fret);
    void ShowRocket(Rocket& rocket, bool shown);
    // "3", "2" or "1" for 1 s, with its voice, for a countdown at second 1..3.
    void ShowCountdownSecond(int32_t second, const Point& at);

    TQGeeseConfig m_config;
    tov::utf8string m_configFile;
    std::array<Goose, kGooseCount> m_geese{};
    std::array<Rocket, kRocketCount> m_rockets{};
    int32_t m_currentGoose = 0;
    int32_t m_currentRocket = 0;
    std::array<std::array<MinigameEntityId, kPoolSize>, 3> m_pools{};
    std::array<int32_t, 3> m_poolCount{};
    std::array<int32_t, 3> m_poolIndex{};
    std::vector<MinigameEntityId> m_scoreExplosions;
    // The time-up fireworks: each score explosion's direction from the
    // centre (the scoreboard's position) and whether it has gone off.
    std::vector<Point> m_fireworkDirections;
    std::vector<bool> m_fireworksFired;
    Point m_explosionCentre;
    MinigameEntityId m_marker = kNoMinigameEntity;
    MinigameEntityId m_scoreboard = kNoMinigameEntity;
    Point m_markerDirection;
    Point m_start;
    std::array<Point, 22> m_fretTable{};
    float m_clock = 0.0f;
    bool m_secondTick = false;
    float m_speedScale = 1.0f;
    double m_pointsMultiplier = 1.0;
    int32_t m_killsThisLevel = 0;
    int32_t m_killsPerLevel = 0;
    float m_gooseSpeed = 0.0f;
    float m_rocketSpeed = 0.0f;
    float m_basePoints = 0.0f;
    float m_timeExtension = 0.0f;
    int32_t m_waveCounter = 0;
    int32_t m_waveCentre = 1;
    int32_t m_lastGooseFret = 1;
    int32_t m_nextFret = -1;
    int32_t m_lastPlayedFret = -1;
    int32_t m_currentEntry = 0;
    int32_t m_lastFrameId = -1;
    float m_noteIdleTime = 0.0f;  // since the last played note
    float m_autoFireTimer = 0.0f;
    float m_minimumSpan = 30.0f;
    float m_endTimer = 0.0f;
    float m_introTimer = 0.0f;
    float m_resumeCountdown = 0.0f;
    float m_coverTimer = 0.0f;  // the title's wait for noise
    int32_t m_noisePromptSlot = -1;  // the "MAKE\nSOME NOISE" text's slot
    bool m_newHighScore = false;
    Point m_textAnchor;
    std::vector<std::string> m_shownMessages;
    TQMinigameMessageTable m_texts;
    TQMinigameMessageTable m_audio;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    std::vector<int32_t> m_staticTexts;
    float m_depthCounter = 0.0f;
};

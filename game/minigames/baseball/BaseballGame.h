// The baseball minigame: the player stands at bat with a real guitar or
// bass. Each pitch names a string and fret (a fast ball) or a string, fret
// and bend (a curve ball); a count-down of five beats, kept in step with
// the markers of the game music, announces it, and the player must play
// that note so that it lands close to the expected moment. The closeness
// decides the hit (home run, triple, double, single or a miss); misses,
// wrong notes and late swings are strikes, three strikes an out and three
// outs end the game. Each hit raises the level, which moves through the
// note ranges and tempo levels of the configuration file.
//
// A score-attack game: the framework's machine runs its prepare (3), title
// (4), intro (5), song (6), game-over (7) and results (8) screens. Sections:
//   BaseballGame.cpp   construction, Init, the screens, pause and resume
//   BaseballAtBat.cpp  the at-bat sub-states, pitch choice, judging, scoring
//   BaseballLooks.cpp  the pitch display, spotlights, lights, signs, boards
//
// Everything goes through the minigame port; main thread only, except the
// music marker callback (see TQBaseballMusicMarkerCallback).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/minigames/baseball/BaseballBall.h"
#include "game/minigames/baseball/BaseballConfig.h"
#include "game/minigames/baseball/BaseballRunner.h"
#include "game/minigames/common/TextureLoaders.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"

namespace baseball_property {
constexpr uint32_t kTitlePrompt = 0x2FBC9D93;  // EntityRef, game entity
constexpr uint32_t kPitcher = 0xB7BD6236;
constexpr uint32_t kBall = 0xE00F9B5B;
constexpr uint32_t kCrowd = 0x94B2A764;
constexpr uint32_t kHomeRunBall = 0xF5A35DCF;
constexpr uint32_t kTripleBall = 0x78753622;
constexpr uint32_t kGroundHit = 0x8FEEFE97;
constexpr uint32_t kHitFlash = 0x7769061F;
constexpr uint32_t kFielders[7] = {0x7681C44A, 0x192938E5, 0x527440E0, 0xBBD0AD80,
                                   0x9BABCC45, 0x13DBF730, 0x8C0C221B};
constexpr uint32_t kStringPanel = 0xF4B587C1;
constexpr uint32_t kStringPanelBack = 0x9DB54913;
constexpr uint32_t kStringLanes = 0x97C40F7F;  // keyed list; index Int32 below
constexpr uint32_t kLaneIndex = 0xEFC04AB2;
constexpr uint32_t kSpotlights = 0xDADE4C73;  // keyed list
constexpr uint32_t kSpotlightIndex = 0xE3FC77BF;
constexpr uint32_t kSpotlightCones = 0xCA0DBECE;  // keyed list
constexpr uint32_t kConeIndex = 0xDB6C2F7F;
constexpr uint32_t kStringMarker = 0xF8AA3A95;
constexpr uint32_t kHitSign = 0x3A1C3923;
constexpr uint32_t kScoreboard = 0xACF992F1;
constexpr uint32_t kTopScoreboard = 0x4B01C017;
constexpr uint32_t kBaseBoards = 0x2F0C9FC2;  // keyed list
constexpr uint32_t kBaseBoardIndex = 0xBB32F42D;
constexpr uint32_t kStadiumLights = 0x3EC3D075;  // keyed list, at most 3
constexpr uint32_t kFieldView = 0xC8436666;      // EntityRef, game entity
constexpr uint32_t kPitchView = 0xBC9DF8D6;
constexpr uint32_t kGrandSlamA = 0x71704750;
constexpr uint32_t kGrandSlamB = 0x5FAD5F44;
constexpr uint32_t kDirection = 0x68C7C29D;  // Point3, any entity
constexpr uint32_t kScale = 0x2D7CAD2D;      // Float, any entity
// The four texture names of the texture loader (asset ids, game entity):
// the first and third light the hit sign.
constexpr uint32_t kTextureNames[4] = {0x34DA2A19, 0xAA031290, 0xD35ADE1E, 0xBFAF3FA7};
// The camera entity's two lens values the end sequence widens (Float).
constexpr uint32_t kCameraValueA = 0xC6F0186B;
constexpr uint32_t kCameraValueB = 0x43BC4A60;
}  // namespace baseball_property

// The marker callback of the game music, called by the sound engine on its
// own thread with the callback kind: a marker (4) arms the next count-down
// beat once the beat timer has run out; any other kind disarms it. Once the
// game's song has ended (or before it began) it reaches nothing.
void TQBaseballMusicMarkerCallback(int32_t kind);

class TQMinigame_Baseball : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kRunners = 4;
    static constexpr int32_t kScoreCap = 999999999;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_SlugfestDiamond";
    static constexpr int32_t kPlayAchievement = 9;
    static constexpr int32_t kScoreAchievement = 10;

    TQMinigame_Baseball();
    ~TQMinigame_Baseball() override;

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override { return "Minigame_Baseball"; }
    bool Init() override;
    void Pause() override;
    void Resume() override;
    bool UpdateResumeCountDown(bool restart) override;

    // ---- Screens.
    uint16_t UpdatePrepare(float frameTime) override;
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
    void RecordScore() override;
    void UpdateFrameHud() override;
    void SetLocalLeaderboardData() override;

    // ---- The at-bat (BaseballAtBat.cpp).
    bool UpdateAtBat(float dt);
    void ChoosePitch();
    bool JudgeSwing();
    int32_t ClassifyHit(float error);
    void StepCountDown(int32_t value);
    // The curve ball's bend on the player's note matcher: one expected
    // bend of 10 s, the previous one released.
    void SetupBendTarget(int32_t string, int32_t fret, int32_t bend);
    void ReleaseBendTarget();
    bool IsBendPlayed();
    bool IsWrongInput();
    void ScoreBaseReached(int32_t base);
    void BankAtBatScore();
    void ShowResultMessage(int32_t kind);
    void UpdateCountLights();
    void ToggleGrandSlamCheat();
    bool AreBasesLoaded() const;
    void NextBatter();
    void UpdateRunners(float dt);
    void ReleaseBall();
    // The note a good player would strike now (-1 none), the seconds until
    // it is expected (valid while the count-down runs or has run), and the
    // bend of a curve ball in half steps.
    int32_t GetPlayHint(float& secondsToGo, int32_t& bend) const;
    int32_t MidiNoteOf(int32_t string, int32_t fret) const;

    // ---- The looks (BaseballLooks.cpp).
    void LayOutStringLanes();
    void ShowStringLanes(bool shown);
    void HidePitchDisplay();
    void ShowStringTarget();
    void ResetSpotlights();
    void SetSpotlight(int32_t index, bool on);
    // The light, its cone and the geometry flag of the spotlight's scene
    // together; the lights-off leaves the flag as it is.
    void SwitchSpotlight(int32_t index, bool on);
    void AdvanceSpotlights(int32_t step);
    void UpdateLightsOff(float dt);
    void SetCrowdLightLevel(float level);
    void CreateCelebrationEffects();
    void StartCelebration(int32_t kind);
    void UpdateCelebration(float dt);
    void StopCelebration();
    void DestroyCelebrationEffects();
    void CollectSpotlights();
    void LoadHitSignTextures();
    void ShowHitSign(int32_t kind, bool lit);
    void StartHitSignBlink();
    void BlinkHitSign(float dt);
    void PlayMakeScoreBoard(int32_t base);
    void FlashHitPoint();
    void PlayCrowdAnimation(const char* name);
    void HideScoreboards();
    void PlayScoreboards();
    void MoveCameraToView(uint32_t viewProperty);
    void ShowFretCountDown(int32_t step);

    // ---- Reading (tests, the headless player).
    const TQBaseballConfig& GetConfig() const { return m_config; }
    TQBaseballConfig& Config() { return m_config; }
    TQBaseballRunner& Runner(int32_t i) { return m_runners[size_t(i)]; }
    const TQBaseballBall& GetBall() const { return m_ball; }

    // The at-bat state (names as the design gives them).
    int16_t atBatState = 0;
    float atBatTimer = 0.0f;
    int16_t countDown = -1;
    float swingTime = 0.0f;
    float expectedTime = 0.0f;
    float swingDelay = 0.0f;
    float timingError = 0.0f;
    bool wrongInput = false;
    int32_t hitKind = 0;
    bool struckOut = false;
    bool basesLoaded = false;
    int32_t strikeVariant = 0;
    bool ballInHand = true;
    float swingAnimTime = -1.0f;
    float crowdDelay = 1.0f;
    float flyTime = 0.0f;
    int32_t tempoLevel = 1;
    float tempoRatio = 1.0f;
    int32_t pitchString = 0;
    int32_t pitchFret = 1;
    bool curveBall = false;
    int32_t bendLevel = 0;
    int32_t level = 1;
    int32_t streak = 0;
    int32_t homeRuns = 0;
    int32_t outs = 0;
    int32_t atBatPoints = 0;
    int32_t totalScore = 0;
    int32_t currentBatter = 0;
    bool grandSlamCheat = false;
    int32_t beatHintCounter = 0;
    // The bend record: string, fret and bend level of the curve ball, and
    // its slot in the player's note matcher (-1 none).
    struct BendRecord {
        int32_t string = -1;
        int32_t fret = 0;
        int32_t level = 0;
        int32_t slot = -1;
    };
    BendRecord bendRecord;

    // Seconds the count-down has waited for a marker past its beat timer.
    float markerWait = 0.0f;
    bool markerWaitLogged = false;
    // The celebration groups (two of ten entries) and their state.
    struct CelebrationEntry {
        MinigameEntityId entity = kNoMinigameEntity;
        float startTime = 0.0f;
        bool played = true;
    };
    struct CelebrationGroup {
        std::array<CelebrationEntry, 10> entries{};
        bool active = false;
        float timer = 0.0f;
    };
    std::array<CelebrationGroup, 2> celebrations{};
    // Hit sign: lit flag, blink flag and timer, blinks left.
    bool signBlinking = false;
    bool signLit = false;
    float signTimer = 0.0f;
    int32_t signBlinksLeft = 0;
    std::array<bool, 4> lightOff{};
    float lightsOffTimer = 2.4f;
    std::array<bool, 4> spotlightOn{};

private:
    bool IsBass() const { return m_guitarClass == 2 && !m_guitarSimulated; }
    int32_t StringCount() const { return IsBass() ? 4 : 6; }
    void ResetHud();
    void ShowScoreTable(int32_t score);
    void Show(MinigameEntityId entity, bool shown);
    void PlayOn(MinigameEntityId entity, const char* sequence, bool reset);
    void PlayPitcher(const char* flagSet, const char* flagClear);
    void ReadEntities();
    void PopNewHighScore();
    void ReadInstrumentFlags();
    void SaveCameraValues();
    void RestoreCameraValues();

    TQBaseballConfig m_config;
    TQBaseballBall m_ball;
    TQBaseballFielders m_fielders;
    std::array<TQBaseballRunner, kRunners> m_runners{};
    bool m_runnersReady = false;
    // The handedness flag of the player's instrument settings (clear: the
    // batters' first set, the pitcher's second) and the inverted strings
    // (the lanes laid out from the last to the first, the bends turned).
    bool m_handed = false;
    bool m_invertedStrings = false;
    int32_t m_lastFrameId = -1;

    MinigameEntityId m_titlePrompt = kNoMinigameEntity;
    MinigameEntityId m_pitcher = kNoMinigameEntity;
    MinigameEntityId m_crowd = kNoMinigameEntity;
    MinigameEntityId m_hitFlash = kNoMinigameEntity;
    MinigameEntityId m_stringPanel = kNoMinigameEntity;
    MinigameEntityId m_stringPanelBack = kNoMinigameEntity;
    std::array<MinigameEntityId, 6> m_lanes{};
    std::array<TQBaseballPoint, 6> m_lanePositions{};
    std::array<MinigameEntityId, 4> m_spotlights{};
    std::array<MinigameEntityId, 4> m_cones{};
    MinigameEntityId m_stringMarker = kNoMinigameEntity;
    MinigameEntityId m_hitSign = kNoMinigameEntity;
    MinigameEntityId m_scoreboard = kNoMinigameEntity;
    MinigameEntityId m_topScoreboard = kNoMinigameEntity;
    std::array<MinigameEntityId, 4> m_baseBoards{};
    std::array<MinigameEntityId, 3> m_stadiumLights{};
    std::array<float, 3> m_stadiumIntensities{};
    int32_t m_stadiumLightCount = 0;
    std::array<MinigameEntityId, 2> m_grandSlam{};

    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    TQMinigameMessageTable m_texts;
    float m_introTimer = 0.0f;
    float m_gameOverTimer = 0.0f;
    float m_resumeTimer = 0.0f;
    float m_secondsCounter = 0.0f;
    bool m_secondTick = false;
    bool m_newHighScore = false;
    int32_t m_recordScore = 0;
    int32_t m_recordLevel = 1;
    int32_t m_recordHomeRuns = 0;
    bool m_gameEnded = false;
    // Spotlights whose light texture is kept while they are dark (the
    // others are shown and hidden), the hit sign's textures (without them
    // its parts are dimmed and brightened), and the loader of their names.
    std::array<bool, 4> m_spotlightTextured{};
    bool m_hitSignUnlitKept = false;
    bool m_hitSignTextured = false;
    std::unique_ptr<Baseball_TextureLoader> m_textureLoader;
    // The camera's lens values as the game over found them (restored at its
    // end; only those the camera has).
    std::array<float, 2> m_savedCameraValues{};
    std::array<bool, 2> m_cameraValuesSaved{};
    int32_t m_trailFrames = 0;
    bool m_trailRunning = false;
};

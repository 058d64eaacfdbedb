// The scale climber as a game of the arcade: the player picks a scale and a
// key, then a runner crosses platforms that lay out that scale's fretboard,
// jumping onto the platform whose note is played. Landings score and raise
// the speed, a wrong note stumbles, running off a platform falls; when the
// game time runs out the runner runs on to the end of the scale. The best
// score of every scale is kept; the leaderboards get their sum.
//
// The framework's machine runs its loading (3), title (4), scale selection
// (5), play (6), results (7) and leaderboards (8) screens. The run, the
// stage, the ninja and the wall (the process's one) do the playing; the
// looks the game calls (messages, camera moves, fireworks, the fretboard
// display) are members with empty bodies until they are built. Everything
// goes through the minigame port. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/climber/ScaleClimberElement.h"
#include "game/minigames/climber/ScaleClimberNinja.h"
#include "game/minigames/climber/ScaleClimberRun.h"
#include "game/minigames/climber/ScaleClimberScaleScores.h"
#include "game/minigames/climber/ScaleClimberScoring.h"
#include "game/minigames/climber/ScaleClimberSelector.h"
#include "game/minigames/climber/ScaleClimberStage.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/Minigame.h"

namespace climber_property {
constexpr uint32_t kJumpEffect = 0x73B56007;     // EntityRef, game entity
constexpr uint32_t kLandingEffect = 0x9732DE2D;  // EntityRef, game entity
constexpr uint32_t kHudEntities[3] = {0x2DDBCB9A, 0x148467B1, 0x70A595A1};  // EntityRef
constexpr uint32_t kNinja = 0xE598DA8E;          // EntityRef, game entity
constexpr uint32_t kSpray = 0xEFD928F2;          // EntityRef, game entity
constexpr uint32_t kFontAsset = 0x8BE8821E;      // String, game entity
constexpr uint32_t kCameraNear = 0xC6F0186B;     // Float, camera entity
constexpr uint32_t kCameraFar = 0x43BC4A60;      // Float, camera entity
constexpr uint32_t kSongStarted = 0x2683E9EC;    // Boolean, HUD movie
}  // namespace climber_property

// The configuration file of the instrument kind, with native separators.
tov::utf8string ScaleClimberConfigPath(bool bass);

class ScaleClimber : public TQMinigame, public ScaleClimberElement, public IScaleClimberRunHost {
public:
    static constexpr const char* kRewardPreset = "Preset_MiniGame_ScaleClimber";
    static constexpr int32_t kPlayAchievement = 5;
    static constexpr int32_t kScoreAchievement = 6;
    static constexpr float kEndSeconds = 4.0f;

    ScaleClimber();
    ~ScaleClimber() override;

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    bool Init() override;
    void Pause() override;
    void Resume() override;
    void HandleCommand(tov::DataStream* arguments, int32_t player) override;
    void Restart() override;
    void UpdateHud() override;
    int32_t UnloadSong() override;
    void ResetPlayVisuals() override;
    bool UpdateResumeCountDown(bool restart) override;

    // ---- Screens.
    uint16_t UpdateScene(float frameTime) override;
    void ExitScene() override;
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void ExitTitle() override;
    void EnterIntro() override;
    uint16_t UpdateIntro(float frameTime) override;
    void EnterPlay() override;
    uint16_t UpdatePlay(float frameTime) override;
    void ExitPlay() override;
    void EnterResults() override;
    uint16_t UpdateResults(float frameTime) override;
    void ExitResults() override;
    void EnterLeaderboards() override;
    uint16_t UpdateLeaderboards(float frameTime) override;
    void ExitLeaderboards() override;
    bool HideMakeSomeNoise() override;
    void ResetTitleScreen() override;
    void UpdateFrameHud() override;
    void PlayComboVoiceOver(int32_t combo) override;
    int32_t GetBestScore() override;
    int32_t FindTargetScore(int32_t score) override;
    void SetLocalLeaderboardData() override;
    ITQMinigameScoreDecorator* GetHighScoreKeyDecorator() override { return &m_scaleScores; }

    // ---- ScaleClimberElement: the checkpoint of the stage, wall and ninja.
    void Reset() override {}
    void Restore() override;
    void Store() override {}

    // ---- What the run asks of the game.
    void PostSound(const char* name) override;
    void ShowMessage(int32_t kind) override;
    bool RunStartCountDown(float dt) override;
    void OnGo() override;
    void OnSpeedLevel(int32_t level, bool raised) override;
    void OnLanding(const ScaleClimberPlatform& target) override;
    void EndCombo() override;
    bool OnEndOfScale() override;

    // What a good player would send or play now: on the selector the UI
    // command that picks `scale` or `key` ("" once both are chosen); in play
    // the note of the first candidate platform (-1 when there is none).
    std::string GetSelectorHint(int32_t scale, int32_t key) const;
    int32_t GetPlayHint() const;

    void OnLook(Look look, const ClimberPoint& at) override;

    // The end of the game time: the stage closes the run with its End
    // platform, the score bar goes and the camera spins.
    void StartEndSpin();

    // ---- Camera moves and effects.
    // Saves the camera's home at the first call, then one of: the fall
    // follow, the glide home of the start delay, the end spin, a side turn.
    void UpdateCamera(float dt);
    // Off: drawn at its stored values; on: a pulse that fades over the
    // stage's ZoomInBlurFadeTime (at once when that is 0).
    void ResetZoomBlur(bool off);
    void UpdateZoomBlur(float dt);
    // The jump and landing effects keep their places on the scrolling wall.
    void FollowStage();
    void MoveComboLights(float dt);
    void UpdateFireworks(float dt);
    void LaunchFirework(bool big, float x, float y, float z);
    // (a·wa + b·wb) / (wa + wb) per component; b when the weights sum to 0.
    static TQVector3 BlendPoints(const TQVector3& a, const TQVector3& b, float wa, float wb);

    // ---- The fretboard display on the HUD movie.
    // The selected scale in the selected key (with the key's and scale's
    // names when asked); nothing without a selected scale.
    void ShowScale(bool withName);
    void ClearFretboard();
    // The cells of the platforms with the two ids marked (-1: none).
    void HighlightStrings(int32_t idA, int32_t idB);
    int32_t GetFirstShownFret() const { return m_firstShownFret; }
    int32_t FretboardColumn(int32_t fret) const;
    int32_t FretboardRow(int32_t string) const;

    // ---- Messages and floating texts.
    // The floating texts' two anchors from the wall and the stage.
    void SetTextLayout();
    void ShowIdleMessage(bool noScore);
    // A moving text on both sides of the stage; the texts already flying
    // are pushed off at the high speed.
    void AddFloatingText(const tov::utf8string& text, float size,
                         const std::array<std::array<uint8_t, 4>, 3>& colours, float fadeIn,
                         float fadeOut);
    void UpdateFloatingTexts(float dt);
    // Idle and failure texts; a jump cuts them to half a second.
    void UpdateFadingTexts(float dt);
    void ShowCountDownDigit(int32_t seconds, float size);
    void ShowScoreTable(int32_t score);
    struct MovingText {
        int32_t slot = -1;
        uint8_t side = 0;
        ClimberPoint at;
        float timeLeft = 0.0f;
        float stopTime = 0.0f;
        bool pushed = false;
    };
    struct FadingText {
        int32_t slot = -1;
        float timeLeft = 0.0f;
        bool cut = false;
    };
    const std::vector<MovingText>& MovingTexts() const { return m_movingTexts; }
    const std::vector<FadingText>& FadingTexts() const { return m_fadingTexts; }
    const ClimberPoint& TextAnchor(int32_t side) const { return m_textAnchors[side != 0 ? 1 : 0]; }
    // The message lists as the intro reads them from the messages asset.
    void SetMessageTexts(const TQMinigameMessageTable& texts) { m_texts = texts; }

    // The platform-number models, read once per program run.
    void LoadPlatformNumbers();

    // ---- Reading (tests, the headless player).
    ScaleClimberStage* Stage() { return m_stage.get(); }
    ScaleClimberRun* Run() { return m_run.get(); }
    ScaleClimberNinja& Ninja() { return m_ninja; }
    ScaleClimberSelector& Selector() { return m_selector; }
    ScaleClimberScaleScores& ScaleScores() { return m_scaleScores; }
    // The fireworks: [0] small, [1] big, five of each.
    const std::vector<MinigameEntityId>& Fireworks(bool big) const { return m_fireworks[big ? 1 : 0]; }
    struct Spin {
        bool on = false;
        bool reverse = false;
        float elapsed = 0.0f;
        float angle = 0.0f;
        float t1 = 0.0f;
        float a1 = 0.0f;
        float speedFactor = 0.0f;
    };
    const Spin& GetSpin() const { return m_spin; }
    bool IsCameraHomeSaved() const { return m_cameraHomeSaved; }
    struct CameraMoves {
        bool fallFollow = false;
        bool introMove = false;
        bool sideTurn = false;
        int32_t side = 1;
        float followWeight = 0.5f;
        float introWeight = 1.0f;
        float turnWeight = 0.8f;
    };
    const CameraMoves& GetCameraMoves() const { return m_cameraMoves; }
    void SetSpin(const Spin& spin) { m_spin = spin; }
    struct Blur {
        float blend = 0.0f;
        float strength = 0.0f;
    };
    const Blur& GetBlur() const { return m_blur; }
    int32_t GetFireworkCounter() const { return m_fireworkCounter; }
    const ClimberPoint& GetComboLightPosition() const { return m_comboLight; }
    const tov::utf8string& ConfigFile() const { return m_configFile; }
    const tov::utf8string& ToneName() const { return m_toneName; }
    float GetGameTimeLeft() const { return m_timeLeft; }
    void SetGameTimeLeft(float seconds) { m_timeLeft = seconds; }
    float GetEndTimer() const { return m_endTimer; }
    int32_t GetBonusTotal() const { return m_bonusTotal; }
    int32_t GetSpeedLevel() const { return m_run != nullptr ? m_run->speedLevel : 1; }
    bool IsTimeUp() const { return m_run != nullptr && m_run->timeUp; }

private:
    bool IsBassType() const { return m_guitarClass == 2; }
    bool PlaysBass() const { return IsBassType() && !m_guitarSimulated; }
    ScaleClimberSelector::Scene SelectorScene();
    void ShowEntity(MinigameEntityId entity, bool shown);
    void ResetStageEntities();
    // "FinalRotateT1", "FinalRotateA1" and "CameraRotateSpeedFactor" of the
    // configuration's GameConfig; true when all three are there.
    bool ReadFinalRotate();
    void ResetCameraForPlay();
    void PlaceEffect(MinigameEntityId effect, ClimberPoint& offset, const ClimberPoint& at);
    void ClearSelection();
    void ReadCheatKeys();
    int32_t HeardNote();

    tov::utf8string m_configFile;
    std::unique_ptr<ScaleClimberStage> m_stage;
    ScaleClimberNinja m_ninja;
    std::unique_ptr<ScaleClimberRun> m_run;
    ScaleClimberSelector m_selector;
    ScaleClimberScaleScores m_scaleScores;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    TQMinigameMessageTable m_texts;
    ClimberPlayerSettings m_player;
    climber::StartCountDown m_startCountDown;
    climber::TimeVoiceOvers m_timeVoiceOvers;
    MinigameEntityId m_jumpEffect = kNoMinigameEntity;
    MinigameEntityId m_landingEffect = kNoMinigameEntity;
    MinigameEntityId m_hud[3] = {kNoMinigameEntity, kNoMinigameEntity, kNoMinigameEntity};
    MinigameEntityId m_ninjaEntity = kNoMinigameEntity;
    MinigameEntityId m_sprayEntity = kNoMinigameEntity;
    MinigameEntityId m_comboLights[2] = {kNoMinigameEntity, kNoMinigameEntity};
    float m_speedOfLevel1 = 0.0f;
    float m_timeTotal = 0.0f;
    float m_timeLeft = 0.0f;
    bool m_secondChanged = false;
    float m_endTimer = kEndSeconds;
    int32_t m_bonusTotal = 0;
    bool m_resultsDone = false;
    bool m_returnToIntro = false;
    bool m_startCountDownOn = false;
    float m_savedCamera[2] = {0.0f, 0.0f};
    bool m_savedCameraHas[2] = {false, false};
    float m_resumeClock = 0.0f;
    float m_noiseHold = 0.0f;
    int32_t m_lastFrameId = -1;
    tov::utf8string m_scoreText;
    tov::utf8string m_multiplierText;
    int32_t m_shownSpeed = -1;
    std::vector<MinigameEntityId> m_fireworks[2];
    Spin m_spin;
    TQVector3 m_cameraHome;
    TQVector3 m_cameraHomeDirection;
    bool m_cameraHomeSaved = false;
    bool m_cameraResetRequest = false;
    CameraMoves m_cameraMoves;
    Blur m_blur;
    static constexpr int32_t kFireworkCount = 5;
    int32_t m_fireworkCounter = 0;
    float m_fireworkTimer = 1.0f;
    bool m_bigFireworks = false;
    ClimberPoint m_jumpOffset;
    ClimberPoint m_landingOffset;
    ClimberPoint m_comboLight;
    float m_comboLightSpeed = 0.0f;
    int32_t m_firstShownFret = 0;
    static constexpr float kTextSeconds = 5.0f;
    std::vector<MovingText> m_movingTexts;
    std::vector<FadingText> m_fadingTexts;
    bool m_textStop = false;
    ClimberPoint m_textAnchors[2];
    bool m_newHighScore = false;
};

// The block slider as a game of the arcade: a board of coloured cubes, new
// rows pushing in from the bottom, the held cube caught by the note of its
// string at its column's fret, slid along the string and dropped with an
// open strum; same-coloured groups clear, levels rise with cleared groups
// and the game ends when the board overflows. The framework's machine runs
// its loading (3), title (4), count-down (5), play (6), results (7) and
// leaderboards (8) screens; the board, the background and the effect set
// are the `SuperSlider` record's, which the game makes when its entity is
// known (Init).
//
// The scene goes through the process-wide slider world (SetSuperSliderWorld),
// everything else through the minigame port. Main thread only, except
// `OnMusicMarker`, which the sound engine calls from its own thread.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/Minigame.h"
#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderBackground.h"

namespace slider_property {
constexpr uint32_t kTitleLogo = 0x675D65B5;       // EntityRef, game entity
constexpr uint32_t kBubbleBig = 0xC689B4CA;       // EntityRef, game entity
constexpr uint32_t kBubbleSmall = 0x80A5219C;     // EntityRef, game entity
constexpr uint32_t kBubbleScore = 0x7CDFAECB;     // EntityRef, game entity
constexpr uint32_t kBubbleTopScore = 0x5B29B4D4;  // EntityRef, game entity
constexpr uint32_t kFontAsset = 0x8BE8821E;       // String, game entity
constexpr uint32_t kCameraNear = 0xC6F0186B;      // Float, camera entity
constexpr uint32_t kCameraFar = 0x43BC4A60;       // Float, camera entity
constexpr uint32_t kSongStarted = 0x2683E9EC;     // Boolean, HUD movie
}  // namespace slider_property

// The configuration file of the instrument kind, with native separators.
tov::utf8string SuperSliderConfigPath(bool bass);

struct SuperSlider_Cube;

class TQMinigame_SuperSlider : public TQMinigame, private ITQMinigameSequenceListener {
public:
    static constexpr int32_t kWorldTextSlots = 64;
    // A condition keeps at most this many texts.
    static constexpr size_t kMaxConditionTexts = 1000;
    // The camera's glide ends this close to its target.
    static constexpr float kGlideTolerance = 0.01f;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_SuperSlider";
    // The order of the conditions the messages document lists.
    static const char* const kConditionNames[22];

    TQMinigame_SuperSlider();
    ~TQMinigame_SuperSlider() override;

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
    bool UpdateResumeCountDown(bool menuClosed) override;
    void PreStateStep(float frameTime) override;

    // ---- Screens.
    uint16_t UpdateScene(float frameTime) override;
    void ExitScene() override;
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void ExitTitle() override;
    bool HoldTitle() override;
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
    // The title logo's end of its fall.
    void OnSequenceEnd(MinigameEntityId entity, const char* sequence) override;
    static constexpr const char* kTitleFall = "SuperSlider_Title_Fall";

    // ---- Play steps.
    // The start count-down's "3", "2", "1"; true once done (4 s).
    bool RunStartCountDown(float frameTime);
    // The held cube's catch, follow, slide and release, and the open-strum
    // drop, into the pending command (the automatic placement's in attract
    // play).
    void ReadInput();
    // Carries the pending command out.
    void ApplyInput();
    void AddExplosionScore(int32_t points);
    // The next preview cube held at the cell; an occupied cell ends the
    // game.
    void BringNextCube(int32_t column, int32_t row);
    // The music's beat marker: raises the beat flag the play step reads.
    // Called by the sound engine on its own thread; only a marker callback
    // (type 4) counts, and only while a game's music plays with markers
    // (from the intro's posting until the title or the game's end).
    static void OnMusicMarker(int32_t callbackType);
    static bool IsMusicMarkerRaised();

    // ---- Floating texts.
    void ShowStartMessage();
    void ShowTimeWarning(int32_t seconds, float size);
    void ShowScoreTable();
    // A text of the condition (CRand() mod its size), or null for a
    // condition without texts.
    const char* PickText(const char* condition);
    // The messages document's tables, each condition's list cut to
    // kMaxConditionTexts with a log line.
    void SetMessageTable(TQMinigameMessageTable texts);

    // What a good player would play now: the held cube's note at its
    // column's fret, slid once caught to the fret of the column the
    // automatic placement would choose and let go there; 0.3 s later a
    // strum of the open strings drops the cube.
    struct PlayHint {
        int32_t string = -1;   // 0 = the lowest; -1 without a held cube
        int32_t note = -1;     // the note to strike and hold (-1: none)
        int32_t slideTo = -1;  // the note the slide ends on
        bool strum = false;    // strum the open strings
    };
    PlayHint GetPlayHint();

    // ---- Reading.
    SuperSlider* Record() { return m_slider.get(); }
    SuperSlider_Board* Board() { return m_slider != nullptr ? m_slider->board.get() : nullptr; }
    SuperSlider_Background* Background() { return m_background.get(); }
    float GetGameTimeLeft() const { return m_timeLeft; }
    void SetGameTimeLeft(float seconds) { m_timeLeft = seconds; }
    bool IsTimeUp() const { return m_timeUp; }
    int32_t GetPendingCommand() const { return m_command; }
    void SetPendingCommand(int32_t command) { m_command = command; }
    int32_t GetCaughtNote() const { return m_caughtNote; }
    int32_t GetFollowedNote() const { return m_followedNote; }
    bool IsSliding() const { return m_sliding; }
    bool IsSpeedUp() const { return m_speedUp; }
    float GetSpeedUpInterval() const { return m_speedUpInterval; }
    bool IsCameraMovePending() const;
    bool IsPlayActive() const { return m_playActive; }
    float GetResultsTimer() const { return m_resultsTimer; }
    // The world-text layout beside the board.
    SliderPoint popUpAnchor[2];
    SliderPoint popUpDirection[2];
    SliderPoint textUp{0.0f, 0.0f, 1.0f};
    SliderPoint noiseAnchor;
    float textDuration = 2.0f;

private:
    bool IsBassType() const { return m_guitarClass == 2; }
    void ReadEntityRefs();
    void ShowEntity(MinigameEntityId entity, bool shown);
    void StartSequence(MinigameEntityId entity, const char* sequence);
    void SetCameraProperties(bool intro);
    void StepBoardAndBackground(float frameTime);
    void ApplyGridLevelAtOnce();
    void LayOutTexts();
    void ExpireNoiseText();
    void StepCamera(float frameTime);
    void PlaceBubbles();
    void PostMusicWithMarkers();
    // Stops listening to the logo's fall; and forgets the logo.
    void StopListeningToLogo();
    void DropTitleLogo();
    int32_t NoteOf(int32_t string, int32_t fret) const;

    std::unique_ptr<SuperSlider> m_slider;
    std::unique_ptr<SuperSlider_Background> m_background;
    tov::utf8string m_configFile;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    TQMinigameMessageTable m_texts;
    bool m_configRead = false;
    float m_timeLeft = 0.0f;
    bool m_timeUp = false;
    bool m_secondChanged = false;
    bool m_playActive = false;
    bool m_playRunning = false;
    int32_t m_command = 0;
    int32_t m_caughtNote = -1;
    int32_t m_followedNote = -1;
    bool m_sliding = false;
    int32_t m_lastFrameId = -1;
    float m_resultsTimer = 0.0f;
    float m_countDown = 0.0f;
    int32_t m_noiseSlot = -1;
    float m_coverBeatTimer = 0.0f;
    float m_bubbleTimer = 0.0f;
    bool m_speedUp = false;
    float m_speedUpTimer = 0.0f;
    float m_speedUpInterval = 1.0f;
    bool m_titleFallDone = false;
    bool m_listeningToLogo = false;
    MinigameEntityId m_logo = kNoMinigameEntity;
    MinigameEntityId m_bubbles[2] = {kNoMinigameEntity, kNoMinigameEntity};
    MinigameEntityId m_bubbleScore = kNoMinigameEntity;
    MinigameEntityId m_bubbleTopScore = kNoMinigameEntity;
    float m_savedCamera[2] = {0.0f, 0.0f};
    bool m_savedCameraHas[2] = {false, false};
    float m_resumeTimer = 0.0f;
    int32_t m_recordedScore = 0;
    int32_t m_recordedLevel = 0;
    bool m_newBest = false;
    // The play hint's cube, its target column, its catch, and the time
    // since it was let go.
    const SuperSlider_Cube* m_hintCube = nullptr;
    int32_t m_hintTarget = 0;
    bool m_hintCaught = false;
    float m_releaseTimer = 0.0f;
};

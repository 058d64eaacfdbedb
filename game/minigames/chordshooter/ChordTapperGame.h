// The chord shooter ("Vaze Ve Ded Evevoder"): zombies climb out of grave
// mounds laid out like a fretboard and walk at the car; the game asks one
// chord at a time with its name and fingering diagram and raises one zombie
// on every fretted string position of it; while the player sounds the chord
// the car's gun fires and the wave dies. Zombies that reach the car bite
// off life, and the game ends when the life is gone and a wave has reached
// the car. Levels rise after cleared chords. A score-attack game: the
// framework's machine runs its title (4), intro (5), play (6), results (7)
// and leaderboards (8).
//
// Everything goes through the minigame port. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/chordshooter/ChordPicker.h"
#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/chordshooter/ChordTapperHud.h"
#include "game/minigames/chordshooter/ChordTapperRules.h"
#include "game/minigames/chordshooter/ChordTapperScene.h"
#include "game/minigames/chordshooter/ChordTapperWave.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"

namespace chordshooter_property {
constexpr uint32_t kLifeLamps[3] = {0xAC3949AA, 0xDF244FC4, 0x9A5013BE};  // EntityRef, game entity
constexpr uint32_t kTitle = 0x10B8BE5F;         // EntityRef, game entity
constexpr uint32_t kCameraShake = 0x4C78491D;   // EntityRef, game entity
constexpr uint32_t kFollowers[3] = {0x51995E9E, 0x81E5B8C6, 0xF3269F3F};  // EntityRef, game entity
constexpr uint32_t kEndShell = 0xE2B05C4C;      // EntityRef, game entity
constexpr uint32_t kEndHoles = 0x7551DE5E;      // EntityRef, game entity
constexpr uint32_t kMessages = 0x135D234E;      // String, game entity
constexpr uint32_t kTextFont = 0x26FB582A;      // String, game entity
constexpr uint32_t kSongStarted = 0x2683E9EC;   // Boolean, HUD movie
}  // namespace chordshooter_property

// The chord name's flight from the centre into its box.
constexpr float kNameFlightSeconds = 0.5f;

class TQMinigame_ChordTapper : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kWaveCount = 12;
    static constexpr int32_t kPlayAchievement = 15;
    static constexpr int32_t kScoreAchievement = 16;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_DawnOfTheZarororo";
    // Play phases.
    enum : int32_t { kStart = 0, kCountDown = 1, kReady = 2, kChord = 3, kBetween = 4, kIdle = 5, kLost = 6 };

    TQMinigame_ChordTapper();
    ~TQMinigame_ChordTapper() override;

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    bool Init() override;
    void Pause() override;
    void Resume() override;
    bool UpdateResumeCountDown(bool restart) override;
    void ResetPlayVisuals() override;
    void UpdateFrameHud() override;
    bool HideMakeSomeNoise() override;
    // The zombies, the scenery and the gun's effects go back to the pool
    // here, while the session still holds their entities: a game deleted
    // later must not reach services that are gone.
    int32_t UnloadSong() override;

    // ---- Screens.
    void ExitPrepare() override;
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void ExitTitle() override;
    void EnterIntro() override;
    uint16_t UpdateIntro(float frameTime) override;
    void EnterSong() override;
    uint16_t UpdateSong(float frameTime) override;
    void ExitSong() override;
    // Results (7): 12 s down to 5, the score table 1 s in, the end 3 s in.
    void EnterGameOver() override;
    uint16_t UpdateGameOver(float frameTime) override;
    void ExitGameOver() override;
    // Leaderboards (8).
    void EnterResults() override;
    uint16_t UpdateResults(float frameTime) override;
    void ExitResults() override;

    // ---- Play.
    void SetPlayPhase(int32_t phase);
    void UpdatePlayPhase(float dt);
    void OnChordCleared();
    void LevelUp();
    void ApplyDamage(int32_t amount);
    void CommitDamage(int32_t amount);
    void AddZombieScore(const chordshooter::ScoreEvent& event);
    void UpdateCameraFollow(float dt);
    // The notes a good player would strum now: the current chord's expected
    // notes while the front wave walks and the chord is judged (empty
    // otherwise).
    std::vector<int32_t> GetPlayHint() const;

    // ---- Reading.
    ChordTapper_Config& Config() { return *m_config; }
    int32_t GetPlayPhase() const { return m_phase; }
    bool IsJudging() const { return m_judging; }
    int32_t GetInputResult() const { return m_judge.result; }
    const chordshooter::ChordTapperLife& GetLife() const { return m_life; }
    const chordshooter::ChordTapperProgress& GetProgress() const { return m_progress; }
    const ChordTapper_ChordRef& GetCurrentChord() const { return m_queue.Current(); }
    chordshooter::ChordTapper_Wave& FrontWave() { return *m_waves.front(); }
    const chordshooter::ChordTapper_Background& GetBackground() const { return *m_background; }
    const chordshooter::ChordTapper_MachineGun& GetGun() const { return *m_gun; }
    bool IsGameOver() const { return m_gameOver; }
    void SetMessageTable(TQMinigameMessageTable texts) { m_texts = std::move(texts); }
    void SetHandedness(bool leftHanded, bool reversedFrets) {
        m_leftHanded = leftHanded;
        m_reversedFrets = reversedFrets;
    }

private:
    bool IsBass() const { return m_guitarClass == 2 && !m_guitarSimulated; }
    bool IsBassType() const { return m_guitarClass == 2; }
    void StopAmbience();
    void SetMusicLevel(float level);
    void HudCalls(const std::vector<chordshooter::HudCall>& calls);
    void ShowChordMap();
    void ShowChordName();
    void ShowChordMapAndName(bool shown);
    void ResetLife();
    void ShowLamps();
    void SetDangerFilter(bool on, float strength);
    void RequestChord(bool advance, bool restart);
    MinigameWorldText CentreNameText() const;
    void ShowCentreName();
    void FlyCentreName();
    chordshooter::GridVector NameBoxPoint() const;
    void StepNameFlight(float dt);
    void HideCentreName();
    void HideChordNames();
    void ShowScoreTable();
    void RotateWaves();

    std::unique_ptr<ChordTapper_Config> m_config;
    std::unique_ptr<chordshooter::ChordTapper_Background> m_background;
    std::unique_ptr<chordshooter::ChordTapper_MachineGun> m_gun;
    std::unique_ptr<chordshooter::ChordTapper_JumpTargets> m_targets;
    std::vector<std::unique_ptr<chordshooter::ChordTapper_Wave>> m_waves;
    ChordTapperChordQueue m_queue;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    TQMinigameMessageTable m_texts;
    std::array<MinigameEntityId, 3> m_lamps{};
    MinigameEntityId m_title = kNoMinigameEntity;
    MinigameEntityId m_shake = kNoMinigameEntity;
    std::array<MinigameEntityId, 3> m_followers{};
    MinigameEntityId m_endShell = kNoMinigameEntity;
    MinigameEntityId m_endHoles = kNoMinigameEntity;
    bool m_leftHanded = false;
    bool m_reversedFrets = false;

    int32_t m_phase = kStart;
    bool m_judging = false;
    // Developer play: keys and the first pad stand in for the player's
    // chord after the detector has judged.
    void ApplyCheatInput();
    chordshooter::ChordJudge m_judge;
    chordshooter::ChordTapperProgress m_progress;
    chordshooter::ChordTapperLife m_life;
    chordshooter::ChordPresentation m_presentation;
    bool m_alternativesOnly = false;
    float m_timeLeft = 0.0f;
    bool m_timeFrozen = false;
    float m_nextChordTimer = 0.0f;
    float m_autoPlayTimer = 0.0f;
    bool m_gameOver = false;
    bool m_noMoreScoring = false;
    float m_resultsTimer = 0.0f;
    float m_countDown = 0.0f;
    float m_resumeCountDown = 0.0f;
    float m_filterFade = 0.0f;
    bool m_titleSkipped = false;
    // The title's end: its sequence's length from the port, and the time
    // it has played (no end without a length).
    float m_titleLength = -1.0f;
    float m_titlePlayed = 0.0f;
    int32_t m_centreText = -1;
    int32_t m_flyingText = -1;        // the name on its way into the box
    float m_flightLeft = 0.0f;        // seconds of that flight still to go
    bool m_chordNamesLoaded = false;  // the port holds the chords' 3D names
    // Camera follow.
    bool m_followActive = false;
    bool m_cameraCaptured = false;
    TQVector3 m_savedCamera{};
    float m_thirdFollowerOffset = 0.0f;
};

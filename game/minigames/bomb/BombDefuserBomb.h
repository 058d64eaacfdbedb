// The bomb of the bomb defuser: its body with the animation actor, one wire
// per string (cut and grown back), the rings and fret marker that name the
// string to play, the four-digit clock, the two balls that close in as the
// time runs out, the alarm and the detonation. The game makes one bomb and
// keeps it for its life; Setup builds the bomb's parts into its scene once
// per game, Teardown removes them.
//
// Each level the bomb first shows the growing sequence of strings (a timed
// demonstration at level 1, a spin with one cycle per string above), then
// opens its gate (state 5: the clock runs and wires can be cut) until the
// last wire of the level is cut (state 6). Everything goes through the bomb
// world; the ends of the actors' sequences come back through
// OnSequenceEnd. Main thread only; one bomb runs at a time (its
// demonstration timers are process-wide, BombDefuser_ProcessState).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/bomb/BombDefuserConfig.h"
#include "game/minigames/bomb/BombDefuserWorld.h"

namespace bomb_defuser {
constexpr uint32_t kCutEffectModel = 0x82298F45;
constexpr uint32_t kAlarmEffectModel = 0xFC07593D;
constexpr uint32_t kBallAlarmModel = 0x58CD889B;
constexpr uint32_t kExtraModel = 0x6204B27F;
constexpr uint32_t kRingsModel = 0x4FC0FB35;
constexpr uint32_t kGateEffectProperty = 0x5BD18D2D;  // EntityRef, bomb entity
constexpr int32_t kSlots = 6;
constexpr int32_t kDigitPositions = 4;

// The colour of a string slot (6 or more, or below 0: white).
BombColour StringColour(int32_t slot);
// Whole seconds and hundredths of a clock time, clamped to 0..99.99 first:
// {tens, seconds, tenths, hundredths}.
std::array<int32_t, 4> ClockDigits(float time);
// "Play_Harmo_s<string + 1>_f<fret>".
std::string HarmonicEvent(int32_t string, int32_t fret);
}  // namespace bomb_defuser

struct BombDefuser_Challenge {
    int32_t string = 0;
    int32_t fret = 0;
};

// The values one bomb and one game share across the process: the bomb's
// demonstration and spin bookkeeping. Tests reset it.
struct BombDefuser_ProcessState {
    float demonstrationInterval = 0.0f;
    float demonstrationStepTimer = 0.0f;
    int32_t cyclesShown = 0;
    float cycleDuration = 1.0f;
    float spinHideTime = 0.0f;
    bool spinHideTimeKnown = false;

    static BombDefuser_ProcessState& Get();
    static void Reset() { Get() = BombDefuser_ProcessState{}; }
};

class BombDefuser_Bomb {
public:
    explicit BombDefuser_Bomb(IBombDefuserWorld& world) : m_world(world) {}
    virtual ~BombDefuser_Bomb() = default;

    // The player's instrument: its string count (1..6) and whether it is
    // played mirrored (both of the minigame base's mirror flags).
    void SetInstrument(int32_t stringCount, bool mirrored);
    int32_t GetStringCount() const { return m_stringCount; }

    // ---- The game's operations.
    // Builds the bomb for a game at `position` from the bomb entity.
    void Setup(const BombPoint& position, MinigameEntityId bomb);
    // Shows the bomb body facing (0, 0, 0); the zoom request and state 0.
    void ShowBomb();
    void StartLevel(const BombDefuser_BombLevel& bomb, int32_t level);
    void SetTimeLeft(float seconds);
    // The play work of state 5, then the state step.
    void Update(float dt);
    void SetTimerColour(const BombColour& colour);
    void RaiseAlarm();
    void CutWire();
    void Teardown();
    void ResetVisuals();
    // The end of an actor's sequence (null: its sequence 0).
    void OnSequenceEnd(MinigameEntityId entity, const char* sequence);

    // ---- Parts the level sequence and the game use.
    void AddChallenge();
    void ResetLevelFields();
    void CreateTimerDisplay();
    void DestroyTimerDisplay();
    void UpdateTimerDisplay();
    void CreateWires();
    void PlaceWires(bool allSix, bool show);
    void SetWiresColourEffect(bool on);
    void DetachWires();
    void SetRing(int32_t ring, int32_t slot);
    void ShowFretMarker(int32_t slot);
    void ShowChallenge(int32_t slot);
    void HideChallenge() { ShowChallenge(-1); }
    // The node pair (0..5) of a string slot: n - 1 - slot when mirrored.
    int32_t NodePair(int32_t slot) const;

    // ---- Reading.
    int32_t GetState() const { return m_state; }
    int32_t GetLevel() const { return m_level; }
    int32_t GetHarmonicFret() const { return m_harmonicFret; }
    const std::vector<BombDefuser_Challenge>& GetChallenges() const { return m_challenges; }
    // The challenges to change in place (their count stays).
    std::vector<BombDefuser_Challenge>& Challenges() { return m_challenges; }
    int32_t GetChallengeCount() const { return m_challengeCount; }
    int32_t GetChallengeIndex() const { return m_challengeIndex; }
    // The game advances the index before it asks for a challenge.
    void SetChallengeIndex(int32_t index) { m_challengeIndex = index; }
    float GetTimeLimit() const { return m_timeLimit; }
    float GetTimeLeft() const { return m_timeLeft; }
    bool IsTimeChanged() const { return m_timeChanged; }
    float GetProgress() const { return m_progress; }
    bool IsExplosionPending() const { return m_explosionPending; }
    bool IsExploded() const { return m_exploded; }
    int32_t GetAlarmCount() const { return m_alarmCount; }
    bool IsDemonstrationDone() const { return m_demonstrationDone; }
    int32_t GetDemonstrationStep() const { return m_demonstrationStep; }
    int32_t GetDemonstrationIndex() const { return m_demonstrationIndex; }
    const BombPoint& GetCutPoint() const { return m_cutPoint; }
    const BombPoint& GetPosition() const { return m_position; }
    const BombPoint& GetBallRest(int32_t ball) const { return m_ballRest[size_t(ball)]; }
    // 1 zoom in, -1 zoom out, 0 none; the game clears it.
    int32_t GetZoomRequest() const { return m_zoomRequest; }
    void ClearZoomRequest() { m_zoomRequest = 0; }
    MinigameEntityId GetBombEntity() const { return m_bomb; }
    MinigameEntityId GetFretMarker() const { return m_fretMarker; }
    MinigameEntityId GetDigit(int32_t position, int32_t digit) const {
        return m_digits[size_t(position * 10 + digit)];
    }
    MinigameEntityId GetColon() const { return m_colon; }
    MinigameEntityId GetWire(int32_t kind, int32_t slot) const {
        return m_wires[size_t(kind)][size_t(slot)];
    }
    MinigameEntityId GetAlarmEffect(int32_t index) const { return m_alarmEffects[size_t(index)]; }
    MinigameEntityId GetRingsEntity() const { return m_rings; }
    MinigameEntityId GetCutEffect() const { return m_cutEffect; }
    MinigameEntityId GetGateEffect() const { return m_gateEffect; }

    // Wire kinds.
    static constexpr int32_t kPlainWire = 0;
    static constexpr int32_t kCutWire = 1;
    static constexpr int32_t kGrowingWire = 2;

private:
    void Show(MinigameEntityId entity, bool shown) { m_world.SetVisible(entity, shown); }
    // Position (0, 0, 0), hidden, actor reset onto its sequence 0.
    void Prepare(MinigameEntityId entity);
    void Restart(MinigameEntityId entity);
    void CreateParts();
    void DestroyParts();
    void StepState(float dt);
    void DemonstrationStep(float dt);
    void DemonstrationSubstep();
    void StepBalls();
    void EnterState(int32_t state);

    IBombDefuserWorld& m_world;
    int32_t m_stringCount = 6;
    bool m_mirrored = false;
    bool m_firstSetup = true;
    int32_t m_level = 1;
    int32_t m_harmonicFret = 0;
    MinigameEntityId m_bomb = kNoMinigameEntity;
    float m_timeLimit = 0.0f;
    float m_timeLeft = 0.0f;
    float m_previousTimeLeft = 0.0f;
    bool m_timeChanged = true;
    int32_t m_challengeIndex = -1;
    int32_t m_state = 0;
    int32_t m_zoomRequest = 0;
    BombPoint m_position;
    std::array<BombPoint, 2> m_ballRest{};
    BombPoint m_halfSpan;
    BombPoint m_anchor;
    BombPoint m_cutPoint;
    float m_progress = 0.0f;
    float m_previousProgress = 0.0f;
    float m_markerTimer = 0.0f;
    float m_stateTimer = 0.0f;
    float m_pauseTimer = 0.0f;
    float m_gateTimer = 0.0f;
    float m_explosionTimer = 0.0f;
    bool m_demonstrationDone = false;
    bool m_explosionPending = false;
    bool m_exploded = false;
    std::array<MinigameEntityId, 40> m_digits{};
    MinigameEntityId m_colon = kNoMinigameEntity;
    MinigameEntityId m_cutEffect = kNoMinigameEntity;
    // The first ball's, the second ball's and the third alarm effect.
    std::array<MinigameEntityId, 3> m_alarmEffects{};
    MinigameEntityId m_gateEffect = kNoMinigameEntity;
    MinigameEntityId m_extra = kNoMinigameEntity;
    std::array<std::array<MinigameEntityId, 6>, 3> m_wires{};
    std::array<int32_t, 6> m_wirePair{};  // the node pair each slot's wires hang under
    MinigameEntityId m_rings = kNoMinigameEntity;
    std::array<MinigameEntityId, 6> m_flares{};
    MinigameEntityId m_fretMarker = kNoMinigameEntity;
    std::vector<BombDefuser_Challenge> m_challenges;
    int32_t m_challengeCount = 0;
    bool m_demonstrationActive = false;
    int32_t m_demonstrationIndex = 0;
    int32_t m_demonstrationStep = 0;
    int32_t m_alarmCount = 0;
};

// The owner the game holds the bomb through.
struct BombDefuser_BombHolder {
    explicit BombDefuser_BombHolder(IBombDefuserWorld& world)
        : bomb(std::make_unique<BombDefuser_Bomb>(world)) {}
    virtual ~BombDefuser_BombHolder() = default;
    std::unique_ptr<BombDefuser_Bomb> bomb;
};

// The block slider's effect set: every effect entity it shows (explosions
// by colour and level, growth, link and spawn effects, row markers, the
// catch, landing-marker and highlight entities of the game's scene) and its
// four HUD messages (bonus score, left and right messages, centre score).
// Everything shown during play is spawned by Load; playing an effect moves,
// shows and animates an entity that already exists. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "game/minigames/slider/SuperSliderWorld.h"

// Entities used in turn, named by the sequence their entities play.
struct SuperSlider_EffectPool {
    std::vector<MinigameEntityId> entities;
    uint32_t cursor = 0;
    std::string name;

    void Add(ISuperSliderWorld& world, MinigameEntityId entity);
    MinigameEntityId Next();
    void Clear(ISuperSliderWorld& world);
};

struct SuperSlider_TimedEffect {
    MinigameEntityId entity = kNoMinigameEntity;
    float duration = 0.0f;
    float elapsed = 0.0f;
    bool persistent = false;
};

// Kind 0 left message, 1 right message, 2 centre score; others make no call.
struct SuperSlider_Message {
    std::string text;
    std::string secondText;
    int32_t kind = 0;
    float duration = 2.0f;
    float elapsed = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// The flat-model name of explosion pool colour * 3 + level.
const char* SuperSliderExplosionModel(int32_t colour, int32_t level);

class SuperSlider_Effects {
public:
    static constexpr float kIdleTimer = -500000.0f;
    static constexpr float kSideMessageSeconds = 3.0f;

    explicit SuperSlider_Effects(ISuperSliderWorld& world);
    SuperSlider_Effects(const SuperSlider_Effects&) = delete;
    SuperSlider_Effects& operator=(const SuperSlider_Effects&) = delete;

    // Spawns and gathers every entity. `cellSize` and `origin` place the row
    // markers.
    void Load(MinigameEntityId gameEntity, MinigameEntityId hudEntity,
              float centerScoreDisappearTime, float cellSize, const SliderPoint& origin);
    // Returns the spawned entities to the music service; the game's own
    // entities stay.
    void Release();

    bool Update(float dt);
    void UpdateMessages(float dt);
    void PostMessage(const SuperSlider_Message& message);
    void ShowBonusScore(int32_t a, int32_t b);
    void HideBonusScore();
    void PlayEffect(const SliderPoint& at, MinigameEntityId entity, const std::string& name);
    void PlayColorEffect(const SliderPoint& at, MinigameEntityId entity);
    void PlayReadySpawningFlare(MinigameEntityId entity);
    void PlayScaledEffect(const SliderPoint& at, MinigameEntityId entity, float scale,
                          const std::string& name);
    void PlayBlockSpawning(const SliderPoint& at);
    // Hides the entity and takes it out of the timed list.
    void Retire(MinigameEntityId entity);

    // ---- The slots (the board reads and plays them).
    std::array<SuperSlider_EffectPool, 18> explosions;
    std::array<SuperSlider_EffectPool, 3> smallPools;
    std::array<MinigameEntityId, 20> growthEffects{};
    std::array<MinigameEntityId, 20> rowMarkers{};
    std::array<MinigameEntityId, 240> linkEffects{};
    // Per string 2n: the catch marker, 2n + 1: its sequence player.
    std::array<MinigameEntityId, 12> pairedEntities{};
    std::array<MinigameEntityId, 12> colourEffects{};
    std::array<MinigameEntityId, 6> landingMarkers{};    // set B, per string
    std::array<MinigameEntityId, 6> highlights{};        // set C, per string
    std::array<MinigameEntityId, 4> wallPieces{};        // set D
    MinigameEntityId singleSpawned = kNoMinigameEntity;  // the drop trail
    MinigameEntityId referenceA = kNoMinigameEntity;     // the sweep
    MinigameEntityId blockSpawn = kNoMinigameEntity;
    MinigameEntityId flare = kNoMinigameEntity;
    MinigameEntityId boardSpawn = kNoMinigameEntity;
    std::array<MinigameEntityId, 3> references{};  // E (score marker), F, G
    bool bonusShown = false;
    float rightTimer = kIdleTimer, leftTimer = kIdleTimer, centreTimer = kIdleTimer;
    const std::vector<SuperSlider_TimedEffect>& TimedEffects() const { return m_timed; }
    const std::list<SuperSlider_Message>& Messages() const { return m_messages; }

private:
    void PlaceEffect(MinigameEntityId entity, const SliderPoint& at, bool persistent);
    void ShowTimedEffect(MinigameEntityId entity);
    void Hud(const char* function, const std::vector<std::string>& arguments);
    template <size_t N>
    void ReadIndexedSet(uint32_t property, std::array<MinigameEntityId, N>& set, bool hide);

    ISuperSliderWorld& m_world;
    MinigameEntityId m_gameEntity = kNoMinigameEntity;
    MinigameEntityId m_hud = 0xF000000000000000ull;
    float m_centreSeconds = 0.0f;
    // In the order shown; a retired record's room is kept, so a burst of
    // explosions allocates nothing once the board has played as many at
    // once.
    std::vector<SuperSlider_TimedEffect> m_timed;
    std::list<SuperSlider_Message> m_messages;
};

// Small helpers of the arcade minigames: a pool that hands out its objects
// in turn, and the bomb-defusing game's bookkeeping of its light fade, its
// camera's home, its current wire and the scores of a defused bomb.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/minigames/framework/MinigameCamera.h"
#include "game/minigames/framework/MinigameServices.h"
#include "tov/Strings/utf8string.h"

// ---- Placement and tracking. Every helper does nothing for entity 0.

namespace minigame_placement {
constexpr uint32_t kVisibleProperty = 0xA0B6B179;   // Boolean (with the root's culled flag)
constexpr uint32_t kPositionProperty = 0xFD95CA52;  // Point3
constexpr uint32_t kNameProperty = 0x3FF293C8;      // String
// Property writers of the game actions and the career (0xFFFFFFFF: unset).
constexpr uint32_t kUnsignedValue = 0x8AF9BB88;  // UInt32
constexpr uint32_t kSignedValue = 0x27A50339;    // Int32
constexpr uint32_t kRaisedValue = 0x4AD4044C;    // UInt32
constexpr uint32_t kForcedValue = 0xC5B3F313;    // UInt32
constexpr uint32_t kStartValue = 0x69DD4D6A;     // UInt32
constexpr uint32_t kStarted = 0xE19A466E;        // Boolean
constexpr uint32_t kUnset = 0xFFFFFFFFu;
}  // namespace minigame_placement

// An entity whose animation runs for a known length.
struct TQTrackedEntity {
    MinigameEntityId entity = kNoMinigameEntity;
    float length = 0.0f;  // of the actor's sequence 0 when registered
    float elapsed = 0.0f;
    bool repeat = false;
};

// The tracked entities in insertion order.
class TQSequenceTracker {
public:
    explicit TQSequenceTracker(ITQMinigameServices& services) : m_services(services) {}
    // Places and shows the entity and tracks it.
    void PlayEntitySequence(MinigameEntityId entity, const TQVector3& position, bool repeat);
    // Shows and tracks the entity where it stands.
    void TrackEntity(MinigameEntityId entity);
    // Hides the entity and forgets its first record; an untracked entity
    // changes nothing.
    void UntrackEntity(MinigameEntityId entity);
    // Pauses the entity's animation; its records run for `time` from now,
    // without repeating.
    void FreezeTrackedEntity(MinigameEntityId entity, float time);
    const std::vector<TQTrackedEntity>& GetRecords() const { return m_records; }

private:
    void Append(MinigameEntityId entity, bool repeat);

    ITQMinigameServices& m_services;
    std::vector<TQTrackedEntity> m_records;
};

// Hides every entity present in the slots.
void TQHideEntitySlots(ITQMinigameServices& services, const std::array<MinigameEntityId, 12>& slots);
void TQPauseEntityAnimation(ITQMinigameServices& services, MinigameEntityId entity, bool paused);

// Entities with the name of the first one that has one.
struct TQNamedEntityList {
    std::vector<MinigameEntityId> entities;
    tov::utf8string name;
    void Add(ITQMinigameServices& services, MinigameEntityId entity);
};

// The writers of the game actions and the career.
void TQStoreUnsignedValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value);
void TQStoreSignedValue(ITQMinigameServices& services, MinigameEntityId entity, int32_t value);
// Stores the value when it is above the stored one or nothing is stored
// yet; an unset value stores nothing.
void TQRaiseValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value);
// As TQRaiseValue, unconditionally with `force` (an unset value still
// stores nothing).
void TQRaiseOrForceValue(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value,
                         bool force);
// The starting value of a progress counter, and the mark that it is known.
void TQMarkStarted(ITQMinigameServices& services, MinigameEntityId entity, uint32_t value);

// Hands out its objects in turn; a pool that shrank below the stored index
// starts again at the first. Holds plain pointers: the owner keeps the
// objects alive as long as the pool.
template <typename T>
class TQRotatingPool {
public:
    std::vector<T*>& Objects() { return m_objects; }
    // Null for an empty pool.
    T* Next() {
        if (m_objects.empty()) return nullptr;
        if (m_next >= m_objects.size()) m_next = 0;
        T* object = m_objects[m_next];
        if (++m_next >= m_objects.size()) m_next = 0;
        return object;
    }
    size_t GetNextIndex() const { return m_next; }

private:
    std::vector<T*> m_objects;
    size_t m_next = 0;
};

// The engine light the bomb-defusing game dims; the game's adapter sets the
// dimmer as the engine does (the light's revision goes up).
class ITQMinigameLight {
public:
    virtual ~ITQMinigameLight() = default;
    virtual void SetDimmer(float dimmer) = 0;
};

// The harmonic the player has to play: string (0 = first) and fret.
struct TQBombWire {
    int32_t string = 0;
    int32_t fret = 0;
};

// The fields of the bomb-defusing game its helpers read and write.
struct TQBombDefuserState {
    TQVector3 cameraHome;
    TQVector3 cameraPosition;
    TQVector3 cameraTarget;
    int32_t cameraMove = 0;  // 0 none, 1 forward, -1 back
    ITQMinigameLight* light = nullptr;  // null when the named entity has none
    float lightLevel = 0.0f;
    float lightTarget = 0.0f;
    int32_t lightFade = 0;  // +1 up, -1 down, 0 none
    std::vector<TQBombWire> wires;  // the bomb's wire list
    int32_t wireIndex = -1;
    TQBombWire wire;
    float noiseTime = 0.0f;
    bool noiseFlag = false;
    float remainingTime = 0.0f;
    bool perfect = true;
    float shownTime = 0.0f;
    int32_t timeScore = 0;
    int32_t perfectScore = 0;
    float perfectBonus = 2.0f;  // "PerfectBonus" of the settings file
};

// No fade and a dark light (the light itself only when the game found it).
void TQBombDefuserResetLightFade(TQBombDefuserState& game);
// Home, position and target become the camera's position; no move runs.
void TQBombDefuserStoreCameraHome(TQBombDefuserState& game, const TQMinigameCamera& camera);
// The next wire of the bomb becomes the current one, with the noise meter
// cleared. An index past the wire list keeps the last wire.
void TQBombDefuserNextWire(TQBombDefuserState& game);
// Shown time, time score and perfect score of the defused bomb at the
// level with the combo count; both scores saturate at the 32-bit bounds.
void TQBombDefuserScoreDefusedBomb(TQBombDefuserState& game, int32_t level, int32_t combo);

// Small helpers of the arcade minigames: a pool that hands out its objects
// in turn, and the bomb-defusing game's bookkeeping of its light fade, its
// camera's home, its current wire and the scores of a defused bomb.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/framework/MinigameCamera.h"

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

// What the games without a chart (the tuner and the intro) drive around
// them: the tone manager and its input routing records, the players' inputs
// with their detection hosts, the sound engine, and the scene the game shows.
// A null port is a shared do-nothing one, as in the song game.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/PlayerInputPorts.h"
#include "runtime/tun/Ids.h"

class ITQSongAudio;

// The scene around a game that has no highway.
class ITQGameScene {
public:
    virtual ~ITQGameScene() = default;
    // Through the entity's presentation component, or its visibility.
    virtual void SetEntityShown(tun::EntityID /*entity*/, bool /*shown*/) {}
    // The render service's scene click clears to this colour.
    virtual void SetSceneBackground(const float (&/*rgba*/)[4]) {}
};

struct TQInputGamePorts {
    ITQGameTone* tone = nullptr;
    ITQPlayerInputPort* input = nullptr;
    ITQSongAudio* audio = nullptr;
    ITQGameScene* scene = nullptr;
};

// The ports with every null one replaced by the shared do-nothing port.
TQInputGamePorts TQCompleteInputGamePorts(const TQInputGamePorts& ports);

// The player whose profile an input code belongs to: 1 for the second
// instrument (code 2), else 0.
inline int32_t TQPlayerOfInputCode(int32_t inputCode) {
    return inputCode == 2 ? 1 : 0;
}

// The note-detection mode of the player's instrument: a bass (class 2)
// detects as a bass unless the player plays it simulated on a guitar.
int32_t TQPlayerInstrumentMode(ITQPlayerInputPort& input, int32_t playerIndex);

namespace tun {
class Entity;
}

// The tuner or intro entity the game entity names; 0 when it names none.
tun::EntityID TQReadSceneEntity(tun::Entity* game);
// Its Boolean that says whether its game runs; nothing for an unknown entity.
void TQSetSceneEntityActive(tun::EntityID entity, bool active);

// Boolean of the tuner and intro entities: set while their game runs.
constexpr uint32_t kGameEntityActiveProperty = 0xB2DEB2BB;
// Entity reference of the game entity naming the tuner or intro entity.
constexpr uint32_t kGameSceneEntityProperty = 0xD3FB9FD6;

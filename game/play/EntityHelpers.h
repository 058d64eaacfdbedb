// Small entity helpers the highway's gems and the game modes share with the
// song game: starting and stopping an actor's animation sequence, stretching
// an entity between two points of the highway, and the camera director's
// controllers by name.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

namespace tun {
class IAnimationService;
}
class ITQCameraDirector;

// ---- Actor sequences. The actor is the entity's, reached through the
// animation service; a null service or the invalid entity is no actor.
// tun::kNoSequence (-2) names no sequence.

// Deactivated at once (ease-out 0).
void TQStopActorSequence(tun::IAnimationService* animation, tun::EntityID actor, uint32_t sequence);
// Activated with priority 0, weight 1, no ease-in and no time-sync sequence
// from its start; `restart` first stops it, `watchEnd` listens for its end.
// False without an actor or a sequence.
bool TQStartActorSequence(tun::IAnimationService* animation, tun::EntityID actor, uint32_t sequence,
                          float frequency, bool watchEnd, bool restart);

// ---- Stretching. The entity's scale (Point3 0x2931E182) and offset (Point3
// 0x51E2B771) make it span the highway's depth between the points, whose y
// is the depth negated; the reference handed in is let go.
constexpr uint32_t kStretchScaleProperty = 0x2931E182;
constexpr uint32_t kStretchOffsetProperty = 0x51E2B771;
// `width` wide, shifted left by half of it.
void TQStretchEntityBetween(tun::EntityPtr entity, float width, const tov::Point3& a,
                            const tov::Point3& b);
// Its own width, centred.
void TQStretchEntityAlong(tun::EntityPtr entity, const tov::Point3& a, const tov::Point3& b);

// ---- Camera controllers of the camera director.
class TQCameraController {
public:
    enum class Kind : uint8_t { kScripted, kBot };
    TQCameraController(Kind kind, ITQCameraDirector* owner) : m_kind(kind), m_owner(owner) {}
    Kind GetKind() const { return m_kind; }
    ITQCameraDirector* GetOwner() const { return m_owner; }

private:
    Kind m_kind;
    ITQCameraDirector* m_owner;  // not owned
};

// "ScriptedCamera" or "BotCamera"; null for any other name.
std::unique_ptr<TQCameraController> TQMakeCameraController(const char* name,
                                                           ITQCameraDirector* owner);

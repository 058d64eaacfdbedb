// Small operations the highway parts, the song game and the game modes
// share: animation sequences of an entity by name or id through its actor,
// positions of named nodes in an entity's scene, and the well-known
// entities reached from the music service's root entity.
//
// Main thread only. Every operation answers -2 (no sequence), false, null,
// 0 or the zero vector instead of failing; a miss sets the operation's
// once-only warning flag (read by TQPresentationWarnings, nothing is logged).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/tun/Ids.h"
#include "tov/Math/Point3.h"

class ITQHighwayWorld;
class KyAVObject;
class KyCamera;
class KyNode;
namespace tun {
class IActorAnimation;
}
namespace tov {
class utf8string;
}

constexpr int32_t kTQNoSequence = -2;

// Which operations have warned once.
enum TQPresentationWarning : uint32_t {
    kTQWarnActorRoot = 1u << 0,
    kTQWarnResetAnimation = 1u << 1,
    kTQWarnPlaySequence = 1u << 2,
    kTQWarnSequenceWeight = 1u << 3,
    kTQWarnStopByName = 1u << 4,
    kTQWarnNodePosition = 1u << 5,
    kTQWarnBoneTail = 1u << 6,
    kTQWarnSetNodePosition = 1u << 7,
};
uint32_t TQPresentationWarnings();
void TQClearPresentationWarnings();

bool TQEntityHasActor(ITQHighwayWorld& world, tun::EntityID entity);
KyNode* TQGetEntityActorRoot(ITQHighwayWorld& world, tun::EntityID entity);
void TQResetEntityAnimation(ITQHighwayWorld& world, tun::EntityID entity);
// Resets the actor when there is one.
void TQResetActor(tun::IActorAnimation* actor);
int32_t TQGetEntitySequenceID(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name);
int32_t TQPlayEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                             float frequency, bool notifyEnd);
int32_t TQBlendEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                              float frequency, float weight);
// The general start the strings use: weight, frequency and start offset.
int32_t TQStartEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                              float weight, float frequency, float startOffset);
int32_t TQSetEntityTargetSequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                                  float frequency, bool notifyEnd);
// The same by id; nothing for kTQNoSequence, an id the actor does not hold
// or no actor.
void TQSetEntityTargetSequenceById(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence,
                                   float frequency);
void TQSetEntitySequenceWeight(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                               float weight);
// The same with the name already in the actors' form (no heap block).
void TQSetEntitySequenceWeightByKey(ITQHighwayWorld& world, tun::EntityID entity, const tov::utf8string& name,
                                    float weight);
void TQStopEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence);
void TQStopEntitySequenceByName(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name);
bool TQIsSequenceFinished(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence);
bool TQIsCurrentSequence(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence);
float TQSequenceDuration(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence, float frequency);
// A speed or rate a model gives as a Float32 property: finite and above 0,
// otherwise (or when the property is missing) the fallback.
float TQReadEntityRate(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property, float fallback);

// ---- Named nodes (depth-first search by name).
KyAVObject* TQFindNode(KyAVObject* scene, const std::string& name);
bool TQGetNodeWorldPosition(KyAVObject* scene, const std::string& name, tov::Point3& out);
bool TQGetBoneTailPosition(KyAVObject* scene, tov::Point3& out);
bool TQSetNodeWorldPosition(KyAVObject* scene, const std::string& name, const tov::Point3& point);
bool TQSetNodeLocalPosition(KyAVObject* scene, const std::string& name, const tov::Point3& point);
// The first camera of the subtree, depth-first with the scene itself first;
// null when none.
KyCamera* TQFindSceneCamera(KyAVObject* scene);

// ---- Entities reached from the root entity; 0 when a link is missing.
tun::EntityID TQGetGameRootEntity(ITQHighwayWorld& world);
tun::EntityID TQGetDialogRootEntity(ITQHighwayWorld& world);
tun::EntityID TQGetRootLinkedEntity(ITQHighwayWorld& world);
tun::EntityID TQGetGameRootReference(ITQHighwayWorld& world);
tun::EntityID TQGetRootKeyedEntity(ITQHighwayWorld& world, const std::string& key);
bool TQHasRootKeyedEntity(ITQHighwayWorld& world, const std::string& key);
// The loading screen: the entity its holder (named by the root entity)
// names, only while its movie is ready and it is active.
tun::EntityID TQGetLoadingScreenEntity(ITQHighwayWorld& world);
// A Float32 property of the entity; false for an unknown entity or a
// failed read (the value is left alone).
bool TQGetEntityFloat(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property,
                      float& value);

// ---- The loading screen's movie: nothing while there is no loading
// screen; true when the movie took the call.
bool TQFadeOutLoadingScreen(ITQHighwayWorld& world);
bool TQFadeInLoadingScreen(ITQHighwayWorld& world);

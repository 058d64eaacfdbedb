// The session's bomb world.
#include "Application/Win32/session/music/BombDefuserWorld.h"

#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/music/MinigameSceneNodes.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/scene/KyAVObject.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/minigames/bomb/BombDefuserGame.h"
#include "game/minigames/common/MinigamePlacement.h"
#include "game/presentation/materials/MaterialLibrary.h"
#include "game/presentation/render/ObjectEffectProperty.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Bit 0x400 of a root attached under another entity's node.
constexpr uint16_t kWorldAttachedFlag = 0x400;
// Set while an entity is hidden, so SetVisible passes the opposite of its argument.
constexpr uint16_t kWorldHiddenFlag = 0x200;
// Also has the negative sense: SetNodeDrawn sets it to stop the drawing and clears it to resume.
constexpr uint16_t kWorldNotDrawnFlag = 0x1;
constexpr uint32_t kWorldNoSequence = 0xFFFFFFFEu;  // the actor's answer for an unknown name

// Null when there is no service manager or it has no animation service. The service is fetched on
// each use, so callers check every time.
AnimationService* WorldAnimation() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<AnimationService>() : nullptr;
}

// A null name stands for sequence 0, which is a valid id and not a failure. Failure is
// kWorldNoSequence, returned here when there is no animation service, so callers compare with that
// value and never with 0.
uint32_t WorldSequenceId(MinigameEntityId entity, const char* sequence) {
    if (sequence == nullptr) return 0;
    AnimationService* animation = WorldAnimation();
    return animation != nullptr ? animation->GetSequenceID(tun::EntityID(entity), sequence)
                                : kWorldNoSequence;
}

BombPoint WorldPointOf(const KyPoint3& p) { return {p.x, p.y, p.z}; }

}  // namespace

TQSessionBombDefuserWorld::~TQSessionBombDefuserWorld() {
    for (auto& [actor, record] : m_listened) {
        // The recorded actor pointer is used only if the animation service still gives that same
        // actor for the entity. If the entity has gone or has a new actor, the old pointer is just
        // compared and not called through. Clearing the callback keeps a living actor from calling
        // this object after its destruction.
        if (WorldAnimation() != nullptr && WorldAnimation()->GetActorManager(tun::EntityID(record.first)) == actor)
            actor->SetCallbackObject(nullptr);
    }
}

MinigameEntityId TQSessionBombDefuserWorld::SpawnFlatModel(uint32_t flatModel) {
    TQEntityPools* pools = m_music.GetEntityPools();
    if (pools == nullptr) return kNoMinigameEntity;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityWithLog(tun::FlatModelID(flatModel));
    // The smart pointer is dropped on return and the caller gets only the id, which later calls
    // resolve to an entity again. A failed spawn gives kNoMinigameEntity.
    return entity ? entity->GetID() : kNoMinigameEntity;
}

MinigameEntityId TQSessionBombDefuserWorld::SpawnModel(const char* model) {
    TQEntityPools* pools = m_music.GetEntityPools();
    if (pools == nullptr || model == nullptr) return kNoMinigameEntity;
    tov::SmartPointer<tun::Entity> entity = pools->SpawnEntityByModelName(model);
    return entity ? entity->GetID() : kNoMinigameEntity;
}

void TQSessionBombDefuserWorld::Despawn(MinigameEntityId entity) {
    TQEntityPools* pools = m_music.GetEntityPools();
    // The id is resolved first, so an id with no entity behind it is ignored, as is a call without
    // pools.
    if (tun::Entity* target = minigamescene::EntityOf(m_music, entity); pools != nullptr && target != nullptr)
        pools->DespawnEntity(target, false);
}

MinigameEntityId TQSessionBombDefuserWorld::NamedEntityProperty(MinigameEntityId entity,
                                                                const char* name) {
    tun::Entity* owner = minigamescene::EntityOf(m_music, entity);
    if (owner == nullptr || name == nullptr) return kNoMinigameEntity;
    // Only the name is resolved here; EntityProperty then reads the value and applies its own
    // checks.
    return EntityProperty(entity, owner->GetPropertyIDByName(name));
}

MinigameEntityId TQSessionBombDefuserWorld::EntityProperty(MinigameEntityId entity,
                                                           uint32_t property) {
    tun::Entity* owner = minigamescene::EntityOf(m_music, entity);
    tun::EntityID id = 0;
    // GetPropertyValue returns 0 on success, so any other result means that there is no reference
    // to follow.
    if (owner == nullptr || owner->GetPropertyValue(property, &id, tun::kEntityRefDataType) != 0)
        return kNoMinigameEntity;
    // The stored id is returned only if it still resolves to an entity. A property that names an
    // entity no longer present therefore reads as none, and the caller does not get a stale id.
    return minigamescene::EntityOf(m_music, id) != nullptr ? id : kNoMinigameEntity;
}

void TQSessionBombDefuserWorld::SetVisible(MinigameEntityId entity, bool shown) {
    if (minigamescene::EntityOf(m_music, entity) == nullptr) return;
    // Visibility is kept in two places, the session's record of the entity and the hidden flag on
    // its scene root, and both are changed together here.
    m_music.SetEntityShown(tun::EntityID(entity), shown);
    minigamescene::SetFlag(minigamescene::RootOf(m_music, entity), kWorldHiddenFlag, !shown);
    // The bomb and its wires are actors.
    if (shown) minigamescene::AskToDrawOnce(minigamescene::EntityOf(m_music, entity));
}

bool TQSessionBombDefuserWorld::IsVisible(MinigameEntityId entity) {
    tun::Entity* target = minigamescene::EntityOf(m_music, entity);
    bool shown = false;
    // The value counts only if the read succeeded, so a missing entity or an unreadable property
    // is reported as not visible.
    return target != nullptr &&
           target->GetPropertyValue(minigame_placement::kVisibleProperty, &shown,
                                    tun::BooleanType::kDataType) == 0 &&
           shown;
}

void TQSessionBombDefuserWorld::SetPosition(MinigameEntityId entity, const BombPoint& position) {
    if (tun::Entity* target = minigamescene::EntityOf(m_music, entity)) {
        const tov::Point3 point{position.x, position.y, position.z};
        // Entities are moved through their position property, while SetNodeLocalPosition writes
        // straight to a scene node.
        target->SetPropertyValue(minigame_placement::kPositionProperty, &point,
                                 tun::Point3Type::kDataType);
    }
}

void TQSessionBombDefuserWorld::SetDirection(MinigameEntityId entity, const BombPoint& direction) {
    if (tun::Entity* target = minigamescene::EntityOf(m_music, entity)) {
        const tov::Point3 point{direction.x, direction.y, direction.z};
        target->SetPropertyValue(bomb_property::kDirection, &point, tun::Point3Type::kDataType);
    }
}

bool TQSessionBombDefuserWorld::NodeWorldPosition(MinigameEntityId entity, const char* node,
                                                  BombPoint& at) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    if (object == nullptr) return false;
    // This is the position in the world, with the transforms of the parents included.
    // NodeLocalPosition reads the translation relative to the parent, and only that one matches
    // what SetNodeLocalPosition writes.
    at = WorldPointOf(object->GetWorldTransform().translate);
    return true;
}

bool TQSessionBombDefuserWorld::NodeLocalPosition(MinigameEntityId entity, const char* node,
                                                  BombPoint& at) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    // When the node is missing, the caller's point is left untouched and only the false result
    // tells.
    if (object == nullptr) return false;
    at = WorldPointOf(object->GetTranslate());
    return true;
}

void TQSessionBombDefuserWorld::SetNodeLocalPosition(MinigameEntityId entity, const char* node,
                                                     const BombPoint& at) {
    if (KyAVObject* object = minigamescene::NodeOf(m_music, entity, node)) {
        KyPoint3 point;
        point.x = at.x;
        point.y = at.y;
        point.z = at.z;
        object->SetTranslate(point);
    }
}

float TQSessionBombDefuserWorld::NodeBoundRadius(MinigameEntityId entity, const char* node) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    // A missing node also gives 0, so use HasNode where that must be told apart from an empty
    // bound.
    return object != nullptr ? object->GetWorldBound().radius : 0.0f;
}

bool TQSessionBombDefuserWorld::HasNode(MinigameEntityId entity, const char* node) {
    return minigamescene::NodeOf(m_music, entity, node) != nullptr;
}

void TQSessionBombDefuserWorld::SetNodeDrawn(MinigameEntityId entity, const char* node,
                                             bool drawn) {
    minigamescene::SetFlag(minigamescene::NodeOf(m_music, entity, node), kWorldNotDrawnFlag, !drawn);
}

void TQSessionBombDefuserWorld::SetNodeColour(MinigameEntityId entity, const char* node,
                                              const BombColour& colour, bool create) {
    minigamescene::SetSelectedColour(minigamescene::NodeOf(m_music, entity, node), colour.r, colour.g,
                                     colour.b, colour.a, create);
}

void TQSessionBombDefuserWorld::SetNodeColourEffect(MinigameEntityId entity, const char* node,
                                                    bool on) {
    // The switch is the first byte of the node's object-effect property,
    // which the render steps read from the node itself.
    if (KyAVObject* object = minigamescene::NodeOf(m_music, entity, node)) {
        TQAttachedProperty<TQObjectEffectProperty>(*object, KyProperty::kObjectEffect)->flagA =
            on ? 1 : 0;
    }
}

void TQSessionBombDefuserWorld::ApplyColourizeMaterial(MinigameEntityId entity,
                                                       const char* node) {
    KyAVObject* object = minigamescene::NodeOf(m_music, entity, node);
    TQMaterialLibrary* library = TQMaterialLibrary::Get();
    if (object == nullptr || library == nullptr) return;
    KyPointer<KyMaterial> material = library->GetMaterial("TQColorizeMaterial");
    // Only a render object can take a material. A node that merely groups others fails the cast
    // and is left alone, and its children are not visited.
    if (auto* drawn = KyDynamicCast<KyRenderObject>(object); drawn != nullptr && material != nullptr)
        drawn->ApplyMaterialAndActivate(material);
}

bool TQSessionBombDefuserWorld::Attach(MinigameEntityId parent, const char* node,
                                       MinigameEntityId child) {
    // The holder must be a KyNode because only such nodes have children; a named leaf object fails
    // the cast. Holder and child root are both found before anything changes, so a false result
    // leaves the scene as it was.
    auto* holder = KyDynamicCast<KyNode>(minigamescene::NodeOf(m_music, parent, node));
    KyAVObject* root = minigamescene::RootOf(m_music, child);
    if (holder == nullptr || root == nullptr) return false;
    holder->AttachChild(root);
    // The flag follows the attachment: Attach sets it after linking the root and Detach clears it
    // after unlinking. A new path that moves a root must keep the two in step.
    minigamescene::SetFlag(root, kWorldAttachedFlag, true);
    return true;
}

void TQSessionBombDefuserWorld::Detach(MinigameEntityId parent, const char* node,
                                       MinigameEntityId child) {
    auto* holder = KyDynamicCast<KyNode>(minigamescene::NodeOf(m_music, parent, node));
    KyAVObject* root = minigamescene::RootOf(m_music, child);
    // Nothing is changed unless both ends are found, so the attached flag stays set if the holder
    // can no longer be resolved.
    if (holder == nullptr || root == nullptr) return;
    holder->DetachChild(root);
    minigamescene::SetFlag(root, kWorldAttachedFlag, false);
}

void TQSessionBombDefuserWorld::ResetActor(MinigameEntityId entity) {
    AnimationService* animation = WorldAnimation();
    KyActorManager* actor =
        animation != nullptr ? animation->GetActorManager(tun::EntityID(entity)) : nullptr;
    if (actor != nullptr) actor->Reset();
}

void TQSessionBombDefuserWorld::SetTargetSequence(MinigameEntityId entity, const char* sequence) {
    AnimationService* animation = WorldAnimation();
    if (animation == nullptr || minigamescene::EntityOf(m_music, entity) == nullptr) return;
    // Null selects sequence 0 by id, the same meaning that WorldSequenceId gives to a null name.
    if (sequence == nullptr) {
        animation->SetTargetAnimationById(tun::EntityID(entity), 0);
    } else {
        animation->SetTargetAnimationByName(tun::EntityID(entity), sequence);
    }
}

void TQSessionBombDefuserWorld::ActivateSequence(MinigameEntityId entity, const char* sequence) {
    AnimationService* animation = WorldAnimation();
    const uint32_t id = WorldSequenceId(entity, sequence);
    KyActorManager* actor =
        animation != nullptr ? animation->GetActorManager(tun::EntityID(entity)) : nullptr;
    // An unknown name stops here, so the "no sequence" value is never passed to the actor as an id
    // to activate.
    if (actor == nullptr || id == kWorldNoSequence) return;
    // A clip that holds its last frame is still active, and the actor would
    // refuse it again: the bomb opens its gate once a level, from the start.
    actor->DeactivateSequence(id, 0.0f);
    actor->ActivateSequence(id, 0, 1.0f, 0.0f, kWorldNoSequence, -1.0f, 0.0f);
}

void TQSessionBombDefuserWorld::DeactivateSequence(MinigameEntityId entity,
                                                   const char* sequence) {
    AnimationService* animation = WorldAnimation();
    const uint32_t id = WorldSequenceId(entity, sequence);
    KyActorManager* actor =
        animation != nullptr ? animation->GetActorManager(tun::EntityID(entity)) : nullptr;
    if (actor != nullptr && id != kWorldNoSequence) actor->DeactivateSequence(id, 0.0f);
}

void TQSessionBombDefuserWorld::SetSequenceFrequency(MinigameEntityId entity,
                                                     const char* sequence, float frequency) {
    AnimationService* animation = WorldAnimation();
    const uint32_t id = WorldSequenceId(entity, sequence);
    if (animation != nullptr && id != kWorldNoSequence)
        animation->SetSequenceFrequencyById(tun::EntityID(entity), id, frequency);
}

float TQSessionBombDefuserWorld::SequenceDuration(MinigameEntityId entity, const char* sequence) {
    AnimationService* animation = WorldAnimation();
    const uint32_t id = WorldSequenceId(entity, sequence);
    // The actor is fetched only for a known id, and each further step tolerates a null from the
    // one before. The duration is 0 if any link is missing, so a caller that divides by it must
    // check first.
    tun::IActorAnimation* actor =
        animation != nullptr && id != kWorldNoSequence ? animation->GetActorAnimation(tun::EntityID(entity))
                                                  : nullptr;
    tun::IAnimationSequence* found = actor != nullptr ? actor->GetSequence(id) : nullptr;
    return found != nullptr ? found->GetDuration() : 0.0f;
}

void TQSessionBombDefuserWorld::ListenForEnd(MinigameEntityId entity, const char* sequence,
                                             bool listen) {
    AnimationService* animation = WorldAnimation();
    const uint32_t id = WorldSequenceId(entity, sequence);
    KyActorManager* actor =
        animation != nullptr ? animation->GetActorManager(tun::EntityID(entity)) : nullptr;
    if (actor == nullptr || id == kWorldNoSequence) return;
    // The lookup creates an empty record for an actor not listened to before, even when the call
    // is meant to stop listening. The empty check at the end removes such a record again.
    auto& record = m_listened[actor];
    record.first = entity;
    if (listen) {
        actor->SetCallbackObject(this);
        // Insert reports whether the id is new, so each id is registered with the actor once.
        // Asking twice for sequence 7 registers it once, and a single stop then unregisters it.
        if (record.second.insert(id).second)
            actor->RegisterCallback(KyActorManager::END_OF_SEQUENCE, id);
        return;
    }
    // Unregisters only an id that was recorded, so stopping twice or without a start does not
    // reach the actor's registration.
    if (record.second.erase(id) != 0) actor->UnregisterCallback(KyActorManager::END_OF_SEQUENCE, id);
    // The callback object is shared by all ids of the actor and goes only with the last one. With
    // 0 and 7 recorded, stopping 7 leaves it in place for 0; stopping 0 then clears it and erases
    // the record.
    if (record.second.empty()) {
        actor->SetCallbackObject(nullptr);
        m_listened.erase(actor);
    }
}

void TQSessionBombDefuserWorld::EndOfSequence(KyActorManager* manager, uint32_t id,
                                              KyControllerSequence*, float) {
    auto found = m_listened.find(manager);
    // Ends from actors or sequences that nobody asked for through ListenForEnd are ignored.
    if (found == m_listened.end() || found->second.second.count(id) == 0) return;
    // The cast also covers the case of no current game: a null pointer or another kind of game
    // gives null, and the end is dropped.
    auto* game = dynamic_cast<TQMinigame_BombDefuser*>(TQMusicService::GetCurrentGame());
    if (game == nullptr) return;
    // The entity is copied out because the game's handler may call ListenForEnd and erase this
    // record. Nothing below uses the iterator again, so the second notification still has a valid
    // id.
    const MinigameEntityId entity = found->second.first;
    // Sequence 0 is told as such (the wires listen for it) and, when it has
    // a name, by its name too (the rings listen for theirs).
    if (id == 0) game->Bomb().OnSequenceEnd(entity, nullptr);
    AnimationService* animation = WorldAnimation();
    const tov::utf8string name = animation != nullptr
                                     ? animation->GetAnimationNameFromId(tun::EntityID(entity), id)
                                     : tov::utf8string();
    // A named sequence 0 is told twice, first with null and then with its name, while a named
    // sequence 3 is told once. An unnamed sequence other than 0 is not told at all.
    if (!name.empty()) game->Bomb().OnSequenceEnd(entity, name.c_str());
}

void TQSessionBombDefuserWorld::PostSound(const char* event) {
    // A null event name is ignored, so callers can pass an optional sound without checking it.
    if (event != nullptr) TQMusicService::PostAudioEvent(event);
}

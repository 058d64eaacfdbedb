// What the minigames' session worlds reach of the scenes: an entity by its
// id, its scene root and its nodes by name, flag bits on a node and the
// "SelectedColor" datum the colourize material draws.
#pragma once

#include <cstdint>

#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/render/AlphaSortingProperty.h"
#include "game/minigames/framework/MinigameServices.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "tov/Services/ServiceManager.h"

namespace minigamescene {

inline tun::Entity* EntityOf(TQMusicService& music, MinigameEntityId id) {
    tun::EntityManager* entities = music.GetEntityManager();
    return entities != nullptr && id != kNoMinigameEntity ? entities->LookupEntity(id) : nullptr;
}

inline SceneGraphService* Scenes() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
}

// The scene root of an entity the entity manager holds.
inline KyAVObject* RootOf(TQMusicService& music, MinigameEntityId entity) {
    SceneGraphService* scenes = Scenes();
    return scenes != nullptr && EntityOf(music, entity) != nullptr
               ? scenes->GetSceneGraphFromEntity(tun::EntityID(entity))
               : nullptr;
}

// An actor's model is loaded deferred and not drawn until it is asked for;
// asked once only, as each asking adds it to the views again.
inline void AskToDrawOnce(tun::Entity* entity) {
    SceneGraphService* scenes = Scenes();
    if (entity == nullptr || scenes == nullptr) return;
    const SceneGraphService::SceneGraphRecord* record = scenes->FindEntityRecord(entity->GetID());
    if (record == nullptr || (record->flags & SceneGraphService::kRendered) == 0) scenes->RequestRender(entity);
}

inline KyAVObject* NodeOf(TQMusicService& music, MinigameEntityId entity, const char* node) {
    KyAVObject* root = RootOf(music, entity);
    return root != nullptr && node != nullptr ? Scenes()->GetObjectByName(root, node) : nullptr;
}

inline void SetFlag(KyAVObject* object, uint16_t flag, bool on) {
    if (object == nullptr) return;
    const uint16_t flags = object->GetFlags();
    object->SetFlags(static_cast<uint16_t>(on ? flags | flag : flags & ~flag));
}

// The node's "SelectedColor", made when it has none and `create` says so.
inline void SetSelectedColour(KyAVObject* object, float r, float g, float b, float a, bool create) {
    if (object == nullptr) return;
    const KyFixedString name("SelectedColor");
    auto* datum = KyDynamicCast<KyColorExtraData>(object->GetExtraData(name));
    if (datum == nullptr) {
        if (!create) return;
        KyPointer<KyColorExtraData> made = new KyColorExtraData();
        made->SetName(name);
        // Refused when a datum of another kind holds the name: left alone.
        if (!object->AddExtraData(made)) return;
        datum = made;
    }
    datum->SetValue(r, g, b, a);
}

// The node's see-through sorting value, its sorting property made (in place
// of one of another class) when it has none.
inline void SetAlphaSorting(KyAVObject* object, uint16_t value) {
    if (object == nullptr) return;
    auto* sorting = KyDynamicCast<TQAlphaSortingProperty>(object->GetProperty(KyProperty::kAlphaSorting));
    if (sorting == nullptr) {
        object->RemoveProperty(KyProperty::kAlphaSorting);  // a property of another class
        sorting = new TQAlphaSortingProperty();
        object->AttachProperty(sorting);
    }
    sorting->m_sortFlags = value;
    object->UpdateProperties();
}

}  // namespace minigamescene

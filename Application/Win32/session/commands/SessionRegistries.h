// The small registries that the session keeps and visits each frame: entities
// whose update behaviour runs every frame, the highway's note-gem objects and
// the last gems made, and the presentation components with the show-flags
// word and animation freeze that apply to all of them.
//
// The music service holds one TQSessionRegistries. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "Application/Win32/session/entities/EntityServices.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

namespace tun {
class Entity;
}

class TQSessionRegistries {
public:
    static constexpr size_t kRecentGemLimit = 6;

    // Null services stand for none; the services must outlive the registries.
    explicit TQSessionRegistries(ITQEntityServices* services);
    ~TQSessionRegistries();
    TQSessionRegistries(const TQSessionRegistries&) = delete;
    TQSessionRegistries& operator=(const TQSessionRegistries&) = delete;

    // ---- Registered entities (no duplicate check; remove takes the first
    // entry of the same id).
    void AddEntityToList(tun::Entity* entity);
    void RemoveEntityFromList(tun::Entity* entity);

    // ---- Presentation objects (remove takes the first entry of the object).
    void AddPresentationObject(ITQPresentationObject* object);
    void RemovePresentationObject(ITQPresentationObject* object);
    size_t GetPresentationObjectCount() const { return m_presentationObjects.size(); }

    // ---- Recent gems: at the limit one older gem is handed to the highway
    // for destruction before the new one joins, with the current split half.
    void PushRecentGem(ITQPresentationObject* gem);
    void RemoveRecentGem(ITQPresentationObject* gem);
    void SetSplitHalf(int32_t half) { m_splitHalf = half; }
    struct RecentGem {
        tov::SmartPointer<ITQPresentationObject> gem;
        int32_t splitHalf = 0;  // the split half current when it was made
    };
    const std::deque<RecentGem>& GetRecentGems() const { return m_recentGems; }

    // ---- Presentation components by owning entity id.
    void AddMarker(ITQComponentState* component);
    ITQComponentState* FindMarker(tun::EntityID entityId) const;
    void RemoveMarker(tun::EntityID entityId);
    // Stores the show-flags word and applies it to every registered component.
    void SetMarkerStyle(int32_t word);
    int32_t GetMarkerStyle() const { return m_visibilityWord; }
    // Pauses the animation of every animated component that is not exempt
    // (frozen), or resumes it.
    void ApplyAnimationFreeze(bool frozen);
    // Only notes the session's flag for components added later: an unfreeze
    // resumes the animation service as a whole, not each actor.
    void SetAnimationsFrozenFlag(bool frozen) { m_frozen = frozen; }
    bool AreAnimationsFrozen() const { return m_frozen; }

    // Runs each registered entity's update behaviour at once, then each
    // presentation object's update; both over copies, so either may change
    // the lists.
    void Tick();

private:
    void ApplyFreezeTo(ITQComponentState* component);

    ITQEntityServices* m_services;
    std::vector<tov::SmartPointer<tun::Entity>> m_entities;
    std::vector<tov::SmartPointer<ITQPresentationObject>> m_presentationObjects;
    std::deque<RecentGem> m_recentGems;
    std::map<tun::EntityID, tov::SmartPointer<ITQComponentState>> m_markers;
    int32_t m_visibilityWord = -1;
    bool m_frozen = false;
    int32_t m_splitHalf = 0;
};

// The session's per-frame registries.
#include "Application/Win32/session/commands/SessionRegistries.h"

#include <algorithm>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// Named, not anonymous: unity batches join this folder's files.
namespace fv_session_registries {

// The per-frame update behaviour of a registered entity.
constexpr tun::BehaviorID kRegistryUpdateBehavior = 0x45A3D847;
// AddMarker reads this boolean from the owner entity to give a newly added component its first
// shown state.
constexpr tun::PropertyID kRegistryVisibleProperty = 0xA0B6B179;

TQNullEntityServices s_noRegistryServices;

}  // namespace fv_session_registries

using namespace fv_session_registries;

// m_services is never null after this, which is why PushRecentGem and ApplyFreezeTo call it
// without a check.
TQSessionRegistries::TQSessionRegistries(ITQEntityServices* services)
    : m_services(services != nullptr ? services : &s_noRegistryServices) {}

// Defined here, where tun::Entity is a complete type: the header only forward-declares it, and
// destroying the lists releases smart pointers to it.
TQSessionRegistries::~TQSessionRegistries() = default;

//===-- Registered entities and presentation objects -----------------------===//

void TQSessionRegistries::AddEntityToList(tun::Entity* entity) {
    if (entity != nullptr) m_entities.emplace_back(entity);
}

// Matches by id, not by pointer. The held pointers need no check because AddEntityToList refuses
// null.
void TQSessionRegistries::RemoveEntityFromList(tun::Entity* entity) {
    if (entity == nullptr) return;
    const tun::EntityID id = entity->GetID();
    auto found = std::find_if(m_entities.begin(), m_entities.end(),
                              [id](const auto& held) { return held->GetID() == id; });
    if (found != m_entities.end()) m_entities.erase(found);
}

void TQSessionRegistries::AddPresentationObject(ITQPresentationObject* object) {
    if (object != nullptr) m_presentationObjects.emplace_back(object);
}

// A null object simply matches nothing, since null is never added.
void TQSessionRegistries::RemovePresentationObject(ITQPresentationObject* object) {
    auto found = std::find_if(m_presentationObjects.begin(), m_presentationObjects.end(),
                              [object](const auto& held) { return held == object; });
    if (found != m_presentationObjects.end()) m_presentationObjects.erase(found);
}

void TQSessionRegistries::Tick() {
    // The copy holds its own references, so an entity that a behaviour removes during the pass
    // stays alive and still gets its update this frame; one added during the pass waits for the
    // next Tick.
    const std::vector<tov::SmartPointer<tun::Entity>> entities = m_entities;
    for (const auto& entity : entities) {
        tun::FlatModel* model = entity->GetModel();
        entity->CallImmediateBehavior(kRegistryUpdateBehavior,
                                      model != nullptr ? model->GetID() : 0, nullptr, 0,
                                      tun::kInvalidEntityID);
    }
    // Copied only after the entity pass, so presentation objects that a behaviour has just added
    // are updated in this same frame.
    const std::vector<tov::SmartPointer<ITQPresentationObject>> objects = m_presentationObjects;
    for (const auto& object : objects) object->UpdatePresentation();
}

//===-- Recent gems ---------------------------------------------------------===//

void TQSessionRegistries::PushRecentGem(ITQPresentationObject* gem) {
    if (gem == nullptr) return;
    if (m_recentGems.size() >= kRecentGemLimit) {
        const auto ofThisHalf = std::count_if(
            m_recentGems.begin(), m_recentGems.end(),
            [this](const RecentGem& entry) { return entry.splitHalf == m_splitHalf; });
        // Each half keeps a few of its own: only a half that already holds
        // three gives one up.
        const bool takeOwnHalf = ofThisHalf >= 3;
        // The search runs from the front, where the oldest entries are. Example with six held and
        // half 1 current: if two belong to half 1, takeOwnHalf is false and the oldest gem of
        // another half goes; if three do, the oldest of half 1 goes. At the limit one of the two
        // cases finds an entry.
        auto chosen = std::find_if(m_recentGems.begin(), m_recentGems.end(),
                                   [this, takeOwnHalf](const RecentGem& entry) {
                                       return (entry.splitHalf == m_splitHalf) == takeOwnHalf;
                                   });
        if (chosen != m_recentGems.end()) {
            // A reference of its own, not the iterator: DestroyGem may lead back into
            // RemoveRecentGem, which would erase the entry that chosen points to and could drop
            // the last reference to the gem.
            tov::SmartPointer<ITQPresentationObject> victim = chosen->gem;
            m_services->DestroyGem(victim);
            // The highway takes its gem out; one it kept must still leave.
            RemoveRecentGem(victim);
        }
    }
    m_recentGems.push_back({tov::SmartPointer<ITQPresentationObject>(gem), m_splitHalf});
}

// Does nothing when the gem is no longer listed, so PushRecentGem can call it after DestroyGem
// whether or not the entry has already gone.
void TQSessionRegistries::RemoveRecentGem(ITQPresentationObject* gem) {
    auto found = std::find_if(m_recentGems.begin(), m_recentGems.end(),
                              [gem](const RecentGem& entry) { return entry.gem == gem; });
    if (found != m_recentGems.end()) m_recentGems.erase(found);
}

//===-- Components ----------------------------------------------------------===//

void TQSessionRegistries::AddMarker(ITQComponentState* component) {
    if (component == nullptr) return;
    tun::Entity* owner = component->GetOwner();
    const tun::EntityID id = owner != nullptr ? owner->GetID() : tun::kInvalidEntityID;
    // emplace does not replace: while an id has an entry, that first component stays the
    // registered one until RemoveMarker. Components without an owner share the invalid id as their
    // key.
    m_markers.emplace(id, tov::SmartPointer<ITQComponentState>(component));
    if (owner != nullptr) {
        bool visible = false;
        // Only a result of 0 counts as a successful read; otherwise the component keeps the shown
        // state it came with.
        if (owner->GetPropertyValue(kRegistryVisibleProperty, &visible,
                                    tun::BooleanType::kDataType) == 0)
            component->SetShown(visible);
    }
    // A component that joins late must catch up with the show-flags word and the freeze already
    // applied to the others.
    component->ApplyShowFlags(m_visibilityWord);
    ApplyFreezeTo(component);
}

// The pointer is borrowed: the map keeps its reference, so hold a smart pointer if the component
// must outlive its RemoveMarker.
ITQComponentState* TQSessionRegistries::FindMarker(tun::EntityID entityId) const {
    auto found = m_markers.find(entityId);
    return found != m_markers.end() ? found->second.Get() : nullptr;
}

void TQSessionRegistries::RemoveMarker(tun::EntityID entityId) {
    m_markers.erase(entityId);
}

void TQSessionRegistries::SetMarkerStyle(int32_t word) {
    m_visibilityWord = word;
    for (auto& [id, component] : m_markers) component->ApplyShowFlags(word);
}

void TQSessionRegistries::ApplyAnimationFreeze(bool frozen) {
    m_frozen = frozen;
    for (auto& [id, component] : m_markers) ApplyFreezeTo(component);
}

void TQSessionRegistries::ApplyFreezeTo(ITQComponentState* component) {
    if (!component->IsAnimated()) return;
    tun::Entity* owner = component->GetOwner();
    if (owner == nullptr) return;
    // An exempt component is actively unpaused, not skipped: with m_frozen true and the exemption
    // set, the call passes false.
    m_services->SetActorPaused(owner->GetID(), m_frozen && !component->IsFreezeExempt());
}

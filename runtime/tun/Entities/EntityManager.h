// The service that owns every entity of the process: creates entities (at
// once when their model is loaded, else through the asset factory manager),
// drives them to "ready" (with the optional preload exchange), finds them by
// id or data id, and announces additions, updates and removals.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "tov/Math/ID128.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"
#include "tov/Streams/DataStream.h"

namespace tov {
class MessageService;
}

namespace tun {

class Entity;
class EntityFactoryResponse;
class EntityPreloadResponse;
class FlatModel;
class FlatModelManager;

// Hashes an id as its low 32 bits XOR its high 32 bits.
struct EntityIDHash {
    size_t operator()(EntityID id) const {
        return static_cast<uint32_t>(id) ^ static_cast<uint32_t>(id >> 32);
    }
};

// Main thread only; no locks.
class EntityManager : public tov::ISystemService {
    TOV_DECLARE_CLASS(EntityManager, 0x07001000)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 5450;
    // The category on which factory responses for this manager arrive.
    static constexpr tov::Category kOwnCategory{tov::Category::kUsageGloballyUnique, 0xFFE,
                                                0x07001000};

    EntityManager();
    ~EntityManager() override;

    // Takes the message service; installs the entity factory function.
    int32_t OnPreInit() override;
    // Waits for the flat-model manager (and a registered scheduler); registers
    // the entity factory with the asset factory manager when there is one.
    int32_t OnInit() override;
    // Announces the entities updated since the last tick.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "EntityManager"; }

    // ---- Virtual operations (after those of tov::ISystemService).
    // False for null or a known id; else the entity is managed and OnAdded runs.
    virtual bool AddEntity(Entity* entity, tov::DataStream* arguments);
    // False for null or unknown; else announced, detached and forgotten.
    virtual bool RemoveEntity(Entity* entity);
    virtual void OnLifecycleBegin(Entity* entity, int32_t step) {}
    virtual void OnEntityLifecycle(Entity* entity, int32_t step);
    virtual void SendEntityAdded(Entity* entity);
    virtual void SendEntityUpdated(Entity* entity);
    virtual void SendEntityRemoved(Entity* entity);
    // A "Preloadable" model whose Boolean property 0x710A7FA3 reads true.
    virtual bool IsPreloadable(Entity* entity);

    // ---- Lookup.
    // The most used lookup of the program: no reference is added.
    Entity* LookupEntity(EntityID id) const {
        auto found = m_entities.find(id);
        return found != m_entities.end() ? found->second.Get() : nullptr;
    }
    // Adds every entity indexed under the data id (one block loaded twice
    // gives two); answers the count added.
    template <typename Set>
    size_t FindEntitiesByDataID(const tov::ID128& dataId, Set& out) const;
    // The one of them added last, or null.
    Entity* FindEntityByDataID(const tov::ID128& dataId) const;
    size_t GetEntityCount() const { return m_entities.size(); }
    // Changes whenever an entity joins or leaves the table: a caller that
    // looked entities up by id may keep what it found while this stays the
    // same.
    uint64_t GetMembershipVersion() const { return m_membership; }
    // Iteration in the table's order; null at the end.
    Entity* GetFirstEntity() const;
    Entity* GetNextEntity(const Entity* current) const;
    using EntityFilter = bool (*)(Entity* entity, void* context);
    Entity* GetFirstEntity(EntityFilter filter, void* context) const;
    Entity* GetNextEntity(const Entity* current, EntityFilter filter, void* context) const;

    // ---- Creation.
    // The new entity's id (requestedId, or a fresh one when 0). The answer,
    // an EntityFactoryResponse, reaches callbackCategory when the entity is
    // ready or its creation failed. 0, and nothing created, for the invalid
    // callback category or when a synchronous creation yields no entity (a
    // failed response is then posted to the callback category).
    EntityID CreateEntity(const tov::utf8string& modelName, const tov::Category& callbackCategory,
                          tov::DataStream* arguments, EntityID requestedId, bool owned);
    void HandleEntityFactoryResponse(EntityFactoryResponse* response,
                                     const tov::Category& category);

    // Called by Entity::OnPropertyChanged: a managed entity joins the updated set.
    void MarkUpdated(Entity* entity);
    // The mark of an entity entered in the updated set as it is now: most
    // writes are not an entity's first of the tick, and a writer that
    // compares its mark first makes no call for them (its entities keep the
    // epoch's place and read it there: Entity::SetEntityManager).
    const uint64_t& GetUpdatedEpoch() const { return m_updatedEpoch; }
    bool IsCreating(const Entity* entity) const;

    // ---- Preloading.
    void RegisterPreloadParticipant(const tov::Category& category);
    static tov::Category GetPreloadRequestCategory();
    void HandleEntityPreloadResponse(EntityPreloadResponse* response,
                                     const tov::Category& category);

    tov::MessageService* GetMessageService() const { return m_messageService; }
    FlatModelManager* GetFlatModelManager() const;

private:
    using EntityTable =
        std::unordered_map<EntityID, tov::SmartPointer<Entity>, EntityIDHash,
                           std::equal_to<EntityID>,
                           tov::StdAllocator<std::pair<const EntityID, tov::SmartPointer<Entity>>>>;
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;
    struct PendingCreation {
        tov::Category callbackCategory;
        tov::DataStreamPtr arguments;
        tov::SmartPointer<EntityFactoryResponse> response;  // the synchronous path's answer
    };
    using CategorySet = std::set<tov::Category, std::less<>, tov::StdAllocator<tov::Category>>;
    using PreloadMap = std::multimap<Entity*, tov::Category, std::less<>,
                                     tov::StdAllocator<std::pair<Entity* const, tov::Category>>>;

    // Whether the table holds the entity: LookupEntity(entity->GetID()) ==
    // entity, read from the entity while only this manager's table holds it.
    bool Holds(const Entity* entity) const;
    // The table took the entity in, or let it go.
    void EnterOwner(Entity* entity);
    void LeaveOwner(Entity* entity);
    void BecomeReady(Entity* entity);
    // Takes the entity out of the updated set.
    void ForgetUpdated(const Entity& entity);
    void StartPreload(Entity* entity);
    void Announce(EntityChangeMessage& message, Entity* entity);

    tov::SmartPointer<tov::MessageService> m_messageService;
    EntityTable m_entities;
    EntityTable m_updated;
    // A stamp (NextPropertyLayoutStamp) taken again whenever m_updated loses
    // members: an entity marked under the current one is in the table.
    uint64_t m_updatedEpoch;  // set by the constructor
    EntityTable m_announced;  // the updated set being announced, emptied after
    bool m_announcing = false;
    uint64_t m_membership = 0;
    // Equal data ids in the order their entities were added.
    using DataIDIndex =
        std::multimap<tov::ID128, tov::SmartPointer<Entity>, std::less<>,
                      tov::StdAllocator<std::pair<const tov::ID128, tov::SmartPointer<Entity>>>>;
    DataIDIndex m_byDataId;  // entities of m_entities
    tov::SmartPointer<EntityChangeMessage> m_addedMessage;
    tov::SmartPointer<EntityChangeMessage> m_updatedMessage;
    tov::SmartPointer<EntityChangeMessage> m_removedMessage;
    // Asked of every entity added: made once.
    tov::utf8string m_preloadableName;
    Map<EntityID, PendingCreation> m_pendingCreations;
    bool m_hasAssetFactoryManager = false;
    tov::IBasePtr m_entityFactory;
    CategorySet m_preloadParticipants;
    PreloadMap m_outstandingPreloads;
};

template <typename Set>
size_t EntityManager::FindEntitiesByDataID(const tov::ID128& dataId, Set& out) const {
    size_t count = 0;
    const auto range = m_byDataId.equal_range(dataId);
    for (auto it = range.first; it != range.second; ++it, ++count) out.insert(it->second.Get());
    return count;
}

}  // namespace tun

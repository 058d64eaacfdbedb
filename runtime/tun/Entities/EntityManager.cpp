// The entity manager: the entity table, creation, the lifecycle up to
// "ready", the preload exchange and the change announcements.
//
// Index:
//   [Service]    pre-initialisation, initialisation, tick, shutdown
//   [Table]      adding, removing, lookups, iteration
//   [Creation]   CreateEntity, factory responses, becoming ready
//   [Messages]   preloading and announcements
#include "runtime/tun/Entities/EntityManager.h"

#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(tun::EntityManager, tov::ISystemService)

namespace tun {

namespace {

const tov::MessageHandler<EntityFactoryResponse, EntityManager> s_managerFactoryResponseHandler(
    EntityFactoryResponse::kClassID, &EntityManager::HandleEntityFactoryResponse);
const tov::MessageHandler<EntityPreloadResponse, EntityManager> s_managerPreloadResponseHandler(
    EntityPreloadResponse::kClassID, &EntityManager::HandleEntityPreloadResponse);

// The tables start with 193 buckets, the first prime not below 100.
constexpr size_t kInitialBuckets = 100;
// The Boolean property that makes an entity of a "Preloadable" model preload.
constexpr PropertyID kPreloadPropertyID = 0x710A7FA3;
// Creations that yield no entity answer with this result.
constexpr int32_t kCreationFailed = tov::kAssetLoadParseFailed;

// The entity factory function the manager installs.
tov::SmartPointer<Entity> MakeDefaultEntity(FlatModel* model, EntityID id, bool owned) {
    return tov::SmartPointer<Entity>(new Entity(model, id, owned));
}

}  // namespace

//===-- [Service] --------------------------------------------------------===//

EntityManager::EntityManager()
    : m_entities(kInitialBuckets),
      m_updated(kInitialBuckets),
      m_announced(kInitialBuckets),
      m_addedMessage(new EntityChangeMessage(kEntityAddedMessage)),
      m_updatedMessage(new EntityChangeMessage(kEntityUpdatedMessage)),
      m_removedMessage(new EntityChangeMessage(kEntityRemovedMessage)),
      m_preloadableName("Preloadable") {
    m_updatedEpoch = NextPropertyLayoutStamp();
    m_priority = kPriority;
    m_entities.max_load_factor(1.0f);
    m_updated.max_load_factor(1.0f);
    m_announced.max_load_factor(1.0f);
}

EntityManager::~EntityManager() {
    // Entities that outlive the table must not name this manager, whose
    // address a later one may take.
    for (auto& entry : m_entities) LeaveOwner(entry.second.Get());
}

FlatModelManager* EntityManager::GetFlatModelManager() const {
    tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetSystemServiceAs<FlatModelManager>() : nullptr;
}

int32_t EntityManager::OnPreInit() {
    tov::ServiceManager* services = GetManager();
    m_messageService =
        services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (m_messageService == nullptr) return tov::kStepFailed;
    m_messageService->Subscribe(this, &tov::InvalidCategory, 0, false);
    m_messageService->Subscribe(this, &kOwnCategory, 0, false);
    if (FlatModelManager* models = GetFlatModelManager()) {
        models->SetEntityFactory(&MakeDefaultEntity, 0);
    }
    return tov::kPreInitSucceeded;
}

int32_t EntityManager::OnInit() {
    tov::ServiceManager* services = GetManager();
    const int32_t modelsState = services->GetSystemServiceState(FlatModelManager::kClassID);
    if (modelsState == 0) return tov::kStepFailed;
    if (modelsState == 1 || modelsState == 2) return tov::kStepPending;
    m_hasAssetFactoryManager =
        services->GetSystemServiceState(tov::AssetFactoryManager::kClassID) != 0;
    if (!m_hasAssetFactoryManager) return tov::kStepComplete;
    const int32_t schedulerState = services->GetSystemServiceState(Scheduler::kClassID);
    if (schedulerState == 1 || schedulerState == 2) return tov::kStepPending;
    FlatModelManager* models = GetFlatModelManager();
    auto* flatModelFactory = static_cast<FlatModelFactory*>(models->GetFlatModelFactory());
    if (flatModelFactory != nullptr) {
        tov::SmartPointer<EntityFactory> factory(new EntityFactory(flatModelFactory));
        if (tov::AssetFactoryManager::RegisterAssetFactory(kOwnCategory, factory)) {
            m_entityFactory = static_cast<tov::IBase*>(factory.Get());
        }
    }
    return tov::kStepComplete;
}

int32_t EntityManager::OnTick() {
    // Each entity changed since the last tick is announced once; entities
    // still being created are dropped without an announcement.
    // The set of the last tick is swapped back in emptied, its buckets kept,
    // so a tick makes no table (an announcement that ticks the manager again
    // gets a table of its own).
    EntityTable local;
    EntityTable& updated = m_announcing ? local : m_announced;
    const bool outer = !m_announcing;
    m_announcing = true;
    updated.swap(m_updated);
    m_updatedEpoch = NextPropertyLayoutStamp();
    for (auto& entry : updated) {
        Entity* entity = entry.second;
        if (entity->IsBeingCreated() || LookupEntity(entry.first) != entity) continue;
        SendEntityUpdated(entity);
        entity->ClearChangedProperties();
    }
    updated.clear();
    if (outer) m_announcing = false;
    return tov::kStepPending;
}

int32_t EntityManager::OnShutdown() {
    if (m_entityFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(kOwnCategory);
        m_entityFactory = nullptr;
    }
    if (m_messageService != nullptr) {
        for (const tov::Category& category : m_preloadParticipants) {
            m_messageService->Unsubscribe(this, &category, false);
        }
        m_messageService->Unsubscribe(this, &tov::InvalidCategory, false);
        m_messageService->Unsubscribe(this, &kOwnCategory, false);
    }
    m_preloadParticipants.clear();
    // Entities and the services they point at go now: each leaves its
    // scheduler (which shuts down after this service) and forgets the
    // manager, which breaks the holds between entities and their queued
    // behaviours.
    std::vector<tov::SmartPointer<Entity>, tov::StdAllocator<tov::SmartPointer<Entity>>> entities;
    for (auto& entry : m_entities) entities.push_back(entry.second);
    m_outstandingPreloads.clear();
    m_updated.clear();
    m_updatedEpoch = NextPropertyLayoutStamp();
    m_byDataId.clear();
    for (auto& entity : entities) LeaveOwner(entity.Get());
    m_entities.clear();
    ++m_membership;
    m_pendingCreations.clear();
    for (auto& entity : entities) {
        entity->SetBeingCreated(false);
        entity->Detach();
        entity->SetEntityManager(nullptr);
    }
    m_messageService = nullptr;
    return tov::kStepComplete;
}

//===-- [Table] ----------------------------------------------------------===//

bool EntityManager::AddEntity(Entity* entity, tov::DataStream* arguments) {
    // A refused entity is left as it came (its holder's, not held here).
    if (entity == nullptr || !m_entities.try_emplace(entity->GetID(), entity).second) return false;
    tov::SmartPointer<Entity> hold(entity);
    EnterOwner(entity);
    ++m_membership;
    entity->SetBeingCreated(true);
    if (!entity->GetDataID().IsZero()) m_byDataId.emplace(entity->GetDataID(), entity);
    entity->SetEntityManager(this);
    entity->OnAdded(arguments);
    return true;
}

bool EntityManager::RemoveEntity(Entity* entity) {
    if (entity == nullptr) return false;
    auto found = m_entities.find(entity->GetID());
    if (found == m_entities.end() || found->second != entity) return false;
    tov::SmartPointer<Entity> hold(entity);
    SendEntityRemoved(entity);
    // The entity leaves every table before it detaches: the ends of the
    // lifecycle steps that the detach cancels then find no managed entity,
    // so a removed entity is never announced as added.
    // Only this entity's entry goes: a namesake from another load of the
    // same block stays findable.
    if (!entity->GetDataID().IsZero()) {
        const auto range = m_byDataId.equal_range(entity->GetDataID());
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == entity) {
                m_byDataId.erase(it);
                break;
            }
        }
    }
    m_outstandingPreloads.erase(entity);
    ForgetUpdated(*entity);
    m_entities.erase(entity->GetID());
    LeaveOwner(entity);
    ++m_membership;
    entity->SetBeingCreated(false);
    entity->Detach();
    entity->SetEntityManager(nullptr);
    return true;
}

Entity* EntityManager::FindEntityByDataID(const tov::ID128& dataId) const {
    const auto range = m_byDataId.equal_range(dataId);
    return range.first != range.second ? std::prev(range.second)->second.Get() : nullptr;
}

Entity* EntityManager::GetFirstEntity() const {
    return m_entities.empty() ? nullptr : m_entities.begin()->second.Get();
}

Entity* EntityManager::GetNextEntity(const Entity* current) const {
    if (current == nullptr) return nullptr;
    auto found = m_entities.find(current->GetID());
    if (found == m_entities.end() || ++found == m_entities.end()) return nullptr;
    return found->second.Get();
}

Entity* EntityManager::GetFirstEntity(EntityFilter filter, void* context) const {
    Entity* entity = GetFirstEntity();
    while (entity != nullptr && filter != nullptr && !filter(entity, context)) {
        entity = GetNextEntity(entity);
    }
    return entity;
}

Entity* EntityManager::GetNextEntity(const Entity* current, EntityFilter filter,
                                     void* context) const {
    Entity* entity = GetNextEntity(current);
    while (entity != nullptr && filter != nullptr && !filter(entity, context)) {
        entity = GetNextEntity(entity);
    }
    return entity;
}

void EntityManager::MarkUpdated(Entity* entity) {
    if (entity == nullptr) return;
    // Most writes are not an entity's first of the tick: the entity carries
    // the epoch of the table it was entered in, which moves whenever the
    // table loses members.
    if (entity->GetUpdateMark() == m_updatedEpoch) return;
    // Only a managed entity is entered (and the table holds only managed
    // ones: a removed entity leaves it), so the table is probed once.
    if (!Holds(entity)) return;
    const auto [marked, fresh] = m_updated.try_emplace(entity->GetID(), entity);
    if (!fresh && marked->second.Get() != entity) marked->second = entity;
    entity->SetUpdateMark(m_updatedEpoch);
}

void EntityManager::ForgetUpdated(const Entity& entity) {
    // Only the entity itself is ever entered under its id, and it carries a
    // mark from then on: one never marked (made ready before its first
    // write) is not searched for.
    if (entity.GetUpdateMark() == 0) return;
    // Only a table that lost a member moves the epoch: an entity made ready
    // before its first write leaves the marks of the others standing (a
    // document read writes each parent again after every child it adds).
    if (m_updated.erase(entity.GetID()) != 0) m_updatedEpoch = NextPropertyLayoutStamp();
}

bool EntityManager::Holds(const Entity* entity) const {
    const EntityManager* owner = entity->m_tableOwner;
    if (owner == this) return true;
    return owner == Entity::SeveralTables() && LookupEntity(entity->GetID()) == entity;
}

void EntityManager::EnterOwner(Entity* entity) {
    entity->m_tableOwner = entity->m_tableOwner == nullptr ? this : Entity::SeveralTables();
}

void EntityManager::LeaveOwner(Entity* entity) {
    // Once several tables held it, each asks its own from then on.
    if (entity->m_tableOwner == this) entity->m_tableOwner = nullptr;
}

bool EntityManager::IsCreating(const Entity* entity) const {
    // Only a managed entity carries the mark: a removed one loses it.
    return entity != nullptr && entity->IsBeingCreated();
}

//===-- [Creation] -------------------------------------------------------===//

EntityID EntityManager::CreateEntity(const tov::utf8string& modelName,
                                     const tov::Category& callbackCategory,
                                     tov::DataStream* arguments, EntityID requestedId, bool owned) {
    if (callbackCategory == tov::InvalidCategory) return kInvalidEntityID;
    const EntityID id = requestedId != 0 ? requestedId : GenerateEntityID();
    if (id == kInvalidEntityID) return kInvalidEntityID;
    FlatModelManager* models = GetFlatModelManager();
    const tov::utf8string urn = MakeFlatModelURN(modelName);
    const bool modelLoaded = models != nullptr && models->FindModel(modelName) != nullptr;
    if (m_hasAssetFactoryManager && m_messageService != nullptr && !modelLoaded) {
        m_pendingCreations.insert_or_assign(id,
                                            PendingCreation{callbackCategory, arguments, nullptr});
        tov::IMessagePtr request(new EntityFactoryRequest(urn, kOwnCategory, "", id, owned));
        m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
        return id;
    }
    tov::SmartPointer<EntityFactoryResponse> response(
        new EntityFactoryResponse(urn, callbackCategory, tov::kAssetLoadLoaded, "", id));
    m_pendingCreations.insert_or_assign(id, PendingCreation{callbackCategory, arguments, response});
    tov::SmartPointer<Entity> entity =
        models != nullptr ? models->FactoryEntity(modelName, id, owned) : nullptr;
    if (entity == nullptr || !AddEntity(entity, arguments)) {
        // Nothing was created: the requester hears of the failure instead
        // of waiting for an answer that never comes.
        m_pendingCreations.erase(id);
        response->SetResult(kCreationFailed);
        if (m_messageService != nullptr) {
            m_messageService->PostNextTick(response, callbackCategory, false);
        }
        return kInvalidEntityID;
    }
    return id;
}

void EntityManager::HandleEntityFactoryResponse(EntityFactoryResponse* response,
                                                const tov::Category&) {
    if (response == nullptr) return;
    auto found = m_pendingCreations.find(response->GetEntityID());
    if (found == m_pendingCreations.end()) return;
    if (response->GetEntity() == nullptr) {
        const tov::Category callback = found->second.callbackCategory;
        m_pendingCreations.erase(found);
        if (m_messageService != nullptr) {
            m_messageService->PostNextTick(response, callback, false);
        }
        return;
    }
    found->second.response = response;
    tov::DataStreamPtr arguments = found->second.arguments;
    if (FlatModelManager* models = GetFlatModelManager()) {
        models->HandleAssetLoadMsg(response, kOwnCategory);
    }
    AddEntity(response->GetEntity(), arguments);
}

void EntityManager::OnEntityLifecycle(Entity* entity, int32_t step) {
    // Entities that are no longer managed (removed while a step ended) are
    // left alone.
    if (entity == nullptr || !Holds(entity)) return;
    switch (step) {
        case 1:
            if (IsPreloadable(entity)) {
                StartPreload(entity);
            } else {
                entity->OnAssetsLoaded();
            }
            return;
        case 2:
            if (IsCreating(entity)) BecomeReady(entity);
            return;
        case 4:
            RemoveEntity(entity);
            return;
        default:
            return;
    }
}

void EntityManager::BecomeReady(Entity* entity) {
    tov::SmartPointer<Entity> hold(entity);
    entity->SetBeingCreated(false);
    auto found = m_pendingCreations.find(entity->GetID());
    if (found != m_pendingCreations.end()) {
        tov::SmartPointer<EntityFactoryResponse> response = found->second.response;
        const tov::Category callback = found->second.callbackCategory;
        m_pendingCreations.erase(found);
        if (response != nullptr && m_messageService != nullptr) {
            if (response->GetEntity() == nullptr) response->SetEntity(entity);
            m_messageService->DeliverToSubscribers(response, callback, false);
        }
    }
    entity->ClearChangedProperties();
    ForgetUpdated(*entity);
    SendEntityAdded(entity);
    if (entity->GetDataID().IsZero() && Holds(entity)) {
        entity->OnEntitySetFinished();
    }
}

//===-- [Messages] -------------------------------------------------------===//

bool EntityManager::IsPreloadable(Entity* entity) {
    if (entity == nullptr || entity->GetModel() == nullptr) return false;
    // Most models have no such property, and the model-name check takes the
    // flat-model manager's lock: the property is asked of the model first.
    if (entity->GetModel()->GetPropertyDescriptor(kPreloadPropertyID) == nullptr) return false;
    if (!entity->GetModel()->ContainsModelByName(m_preloadableName)) return false;
    bool preload = false;
    return entity->GetPropertyValue(kPreloadPropertyID, &preload, BooleanType::kDataType) ==
               PropertyResult_Ok &&
           preload;
}

void EntityManager::StartPreload(Entity* entity) {
    if (m_preloadParticipants.empty() || m_messageService == nullptr) {
        entity->OnAssetsLoaded();
        return;
    }
    for (const tov::Category& participant : m_preloadParticipants) {
        m_outstandingPreloads.emplace(entity, participant);
    }
    tov::SmartPointer<EntityPreloadRequest> request(new EntityPreloadRequest());
    request->SetEntity(entity);
    m_messageService->PostNextTick(request, PreloadRequestCategory, false);
}

void EntityManager::RegisterPreloadParticipant(const tov::Category& category) {
    if (!m_preloadParticipants.insert(category).second) return;
    if (m_messageService != nullptr) m_messageService->Subscribe(this, &category, 0, false);
}

tov::Category EntityManager::GetPreloadRequestCategory() {
    return PreloadRequestCategory;
}

void EntityManager::HandleEntityPreloadResponse(EntityPreloadResponse* response,
                                                const tov::Category& category) {
    Entity* entity = response != nullptr ? response->GetEntity() : nullptr;
    if (entity == nullptr) return;
    auto range = m_outstandingPreloads.equal_range(entity);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second != category) continue;
        m_outstandingPreloads.erase(it);
        if (m_outstandingPreloads.count(entity) == 0 && LookupEntity(entity->GetID()) == entity) {
            entity->OnAssetsLoaded();
        }
        return;
    }
}

void EntityManager::Announce(EntityChangeMessage& message, Entity* entity) {
    if (m_messageService == nullptr) return;
    // A listener that adds, changes or removes entities while it hears of
    // one gets a message of its own, so the one under delivery keeps its entity.
    tov::SmartPointer<EntityChangeMessage> nested;
    EntityChangeMessage* sent = &message;
    if (message.GetEntity() != nullptr) {
        nested = new EntityChangeMessage(static_cast<uint32_t>(message.GetClassID()));
        sent = nested;
    }
    sent->SetEntity(entity);
    m_messageService->DeliverToSubscribers(sent, sent->GetDestinationCategory(), false);
    sent->SetEntity(nullptr);
}

void EntityManager::SendEntityAdded(Entity* entity) {
    Announce(*m_addedMessage, entity);
}

void EntityManager::SendEntityUpdated(Entity* entity) {
    Announce(*m_updatedMessage, entity);
}

void EntityManager::SendEntityRemoved(Entity* entity) {
    Announce(*m_removedMessage, entity);
}

}  // namespace tun

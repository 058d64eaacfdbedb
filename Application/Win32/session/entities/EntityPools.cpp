// Spawning through the pools, despawning into them, eviction, pre-warming and
// release.
#include "Application/Win32/session/entities/EntityPools.h"

#include <algorithm>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Log/Log.h"

// Named, not anonymous: unity batches join this folder's files.
namespace fv_entity_pools {

// Keeps despawned entities in one queue per model id and hands them out again, reset to their
// model's defaults. A spawn takes the earliest entity of the queue or has a new one made; a
// despawn resets, hides and queues the entity, or destroys it. The queues, the index m_queued and
// the counts describe the same entities, so a path that adds or takes one has to update them
// together. Pre-warming fills the queues by making entities and despawning them at once, and
// ReleasePools empties everything again.
constexpr tun::PropertyID kPoolablePropertyID = 0xEE542887;
// True on every entity handed out by a poolable model, false in the pool.
constexpr tun::PropertyID kPooledInstancePropertyID = 0xB7C84AFF;
// Survives the pool's reset when it was true.
constexpr tun::PropertyID kKeepTruePropertyID = 0x17AEBA8E;
// The same id as kEntityVisibleProperty in EntityServices.cpp. The two must stay equal:
// SpawnEntity reads the property here and TQSetEntityShown writes it there.
constexpr tun::PropertyID kVisiblePropertyID = 0xA0B6B179;
// Either one on the model: the scene, lights and animation sleep in the pool.
constexpr tun::PropertyID kSuspendInPoolPropertyID = 0x12383CEA;
constexpr tun::PropertyID kSuspendInPoolOtherPropertyID = 0x770E5FC6;
// On the model: the entity carries the spawned flag.
constexpr tun::PropertyID kHasSpawnedFlagPropertyID = 0xB9DB1CD7;
constexpr tun::PropertyID kSpawnedPropertyID = 0x2A681049;

constexpr tun::FlatModelID kFallbackModelByID = 0xC88D91DA;
constexpr tun::FlatModelID kFallbackModelByName = 0xB9EBC5D6;
// Register models carry whole registers of gems; a few are plenty.
constexpr uint32_t kRegisterPrewarmCap = 6;

constexpr tov::ClassID kPoolBoolType = tun::BooleanType::kDataType;

// Takes the place of null services in the constructor, so m_services is not null and the methods
// call it unchecked. It has no state, so several pools can share it.
TQNullEntityServices s_noEntityServices;

// Written only when it differs: a write of the same value still gives the
// entity an override of its own, which only the next reset takes away.
void WritePoolBool(tun::Entity* entity, tun::PropertyID id, bool value) {
    // Starts as the opposite of the wanted value, so a read that succeeds without filling it in
    // still leads to the write.
    bool current = !value;
    if (entity->GetPropertyValue(id, &current, kPoolBoolType) == 0 && current == value) return;
    entity->SetPropertyValue(id, &value, kPoolBoolType);
}

bool SuspendsInPool(const tun::FlatModel* model) {
    return model->HasProperty(kSuspendInPoolPropertyID) ||
           model->HasProperty(kSuspendInPoolOtherPropertyID);
}

}  // namespace fv_entity_pools

using namespace fv_entity_pools;

bool TQIsPoolableModel(const tun::FlatModel* model) {
    if (model == nullptr) return false;
    const tun::PropertyDescriptor* descriptor = model->GetPropertyDescriptor(kPoolablePropertyID);
    if (descriptor == nullptr || descriptor->GetDefaultValue() == nullptr) return false;
    tun::IProperty* value = descriptor->GetDefaultValue();
    // The type is checked first because GetValue is given a bare address: a default of another
    // type could write more than the bool holds.
    if (value->GetDataType(kPoolablePropertyID) != kPoolBoolType) return false;
    bool poolable = false;
    return value->GetValue(kPoolablePropertyID, &poolable) == 0 && poolable;
}

TQEntityPools::TQEntityPools(tun::FlatModelManager* models, tun::EntityManager* entities,
                             tun::Scheduler* scheduler, ITQEntityServices* services)
    : m_models(models),
      m_entities(entities),
      m_scheduler(scheduler),
      m_services(services != nullptr ? services : &s_noEntityServices) {}

// Drops the pool's references and nothing more. Taking the entities out through the scheduler or
// the entity manager is the work of ReleasePools, which has to run before this.
TQEntityPools::~TQEntityPools() = default;

const TQEntityPools::ModelFlags& TQEntityPools::FlagsOf(const tun::FlatModel* model) {
    // The stamp moves whenever the model's properties are added or replaced
    // (a reload included), and no two models ever share one.
    if (m_flags.model == model && m_flags.layoutStamp == model->GetLayoutStamp()) return m_flags;
    // There is one slot, and the returned reference points into it. A call for another model
    // overwrites it, so callers read a flag at once or copy it instead of keeping the reference.
    m_flags.model = model;
    m_flags.layoutStamp = model->GetLayoutStamp();
    m_flags.poolable = TQIsPoolableModel(model);
    m_flags.keepDefined = model->HasProperty(kKeepTruePropertyID);
    m_flags.suspendsInPool = SuspendsInPool(model);
    m_flags.hasSpawnedFlag = model->HasProperty(kHasSpawnedFlagPropertyID);
    return m_flags;
}

//===-- Spawning -----------------------------------------------------------===//

tov::SmartPointer<tun::Entity> TQEntityPools::SpawnEntity(tun::FlatModelID modelId) {
    if (m_models == nullptr) return nullptr;
    tov::SmartPointer<tun::FlatModel> model = m_models->FindModelByID(modelId);
    if (model == nullptr) model = m_models->FindModelByID(kFallbackModelByID);
    if (model == nullptr) return nullptr;
    const bool poolable = FlagsOf(model).poolable;

    // Looked up by the model's own id, not by modelId: after the fallback above the two differ.
    auto pooled = poolable ? m_pool.find(model->GetID()) : m_pool.end();
    if (pooled != m_pool.end() && !pooled->second.empty()) {
        // Despawns push at the back and spawns take from the front, so the entity that has rested
        // longest goes out first. The local pointer keeps it alive once it has left the queue.
        tov::SmartPointer<tun::Entity> entity = std::move(pooled->second.front());
        pooled->second.pop_front();
        Unqueue(entity);
        --m_poolSize;
        ResetForPool(entity, model);
        // The despawn hid the entity through its component if it has one, and a property reset
        // need not undo that. The visibility that the reset left in the property is therefore read
        // back and applied to the component.
        bool visible = false;
        if (entity->GetPropertyValue(kVisiblePropertyID, &visible, kPoolBoolType) == 0)
            TQSetEntityShown(*m_services, entity, visible);
        WritePoolBool(entity, kPooledInstancePropertyID, true);
        if (FlagsOf(model).suspendsInPool) TQSetEntitySuspended(*m_services, entity, false);
        if (FlagsOf(model).hasSpawnedFlag) WritePoolBool(entity, kSpawnedPropertyID, true);
        --m_pooledCount;
        // A pooled entity may still carry the other half's group: one last used by half 1 in group
        // 10 moves to group 11 when half 2 spawns it.
        TQApplySplitRenderGroup(*m_services, entity, m_splitHalf);
        LogSplitGroup(entity);
        return entity;
    }

    tov::SmartPointer<tun::Entity> entity = CreatePooledEntity(model);
    if (entity == nullptr) return nullptr;
    // DespawnEntity reads this flag later to choose between pooling and destroying, so a fresh
    // entity needs it as much as a reused one.
    if (poolable) WritePoolBool(entity, kPooledInstancePropertyID, true);
    if (FlagsOf(model).hasSpawnedFlag) WritePoolBool(entity, kSpawnedPropertyID, true);
    return entity;
}

tov::SmartPointer<tun::Entity> TQEntityPools::SpawnEntityWithLog(tun::FlatModelID modelId) {
    return SpawnEntity(modelId);
}

tov::SmartPointer<tun::Entity> TQEntityPools::SpawnEntityByModelName(const tov::utf8string& name) {
    if (m_models == nullptr) return nullptr;
    tun::FlatModel* model = m_models->FindOrLoadModel(name);
    // An unknown name has two fallbacks in turn: this model, and if that is missing as well, the
    // by-id fallback inside SpawnEntity.
    return SpawnEntity(model != nullptr ? model->GetID() : kFallbackModelByName);
}

tov::SmartPointer<tun::Entity> TQEntityPools::CreatePooledEntity(tun::FlatModel* model) {
    // m_models is used unchecked here; SpawnEntity and PrewarmPools both return early when it is
    // null.
    tov::SmartPointer<tun::Entity> entity =
        m_models->FactoryEntityByModelID(model->GetID(), tun::kInvalidEntityID, true);
    if (entity == nullptr) return nullptr;
    ITQComponentState* component = m_services->FindComponent(entity);
    // An entity that already has a render or sort group keeps it. The others get their half's
    // group before they join the entity manager. The numbers must match kSplitFirstGroup and
    // kSplitSecondGroup in EntityServices.cpp.
    if (component != nullptr && component->GetRenderGroup() == 0 &&
        component->GetSortGroup() == 0 && (m_splitHalf == 1 || m_splitHalf == 2)) {
        component->SetRenderGroup(m_splitHalf == 1 ? 10 : 11);
        LogSplitGroup(entity);
    }
    if (m_entities != nullptr) m_entities->AddEntity(entity, nullptr);
    m_services->FetchActorManager(entity);
    return entity;
}

void TQEntityPools::LogSplitGroup(tun::Entity* entity) {
    // Also guards the index below: half 1 uses slot 0, half 2 slot 1, and any other value would
    // fall outside the array.
    if (m_splitHalf != 1 && m_splitHalf != 2) return;
    bool& logged = m_splitGroupLogged[m_splitHalf - 1];
    ITQComponentState* component = logged ? nullptr : m_services->FindComponent(entity);
    // An entity without a group leaves the slot unset, so a later one of the same half can still
    // be logged.
    if (component == nullptr || component->GetRenderGroup() == 0) return;
    logged = true;
    const tun::FlatModel* model = entity->GetModel();
    TOV_LOG(tov::kLogLvl0, "entity pools: split half %d spawns drawn in render group %u (first %s)",
            static_cast<int>(m_splitHalf), component->GetRenderGroup(),
            model != nullptr ? model->GetName().c_str() : "?");
}

void TQEntityPools::ResetForPool(tun::Entity* entity, tun::FlatModel* model) {
    bool keep = false;
    const bool keepDefined = FlagsOf(model).keepDefined;
    // Read before the reset, which would wipe it. A false value is not written back; the model's
    // default then stands.
    if (keepDefined) entity->GetPropertyValue(kKeepTruePropertyID, &keep, kPoolBoolType);
    entity->ResetAllProperties();
    if (keepDefined && keep) WritePoolBool(entity, kKeepTruePropertyID, true);
}

//===-- Despawning and eviction --------------------------------------------===//

bool TQEntityPools::DespawnEntity(tun::Entity* entity, bool forcePool) {
    if (entity == nullptr) return false;
    // Held: destroying the entity may drop the last other reference.
    tov::SmartPointer<tun::Entity> held(entity);
    tun::FlatModel* model = entity->GetModel();
    // A second despawn of a pooled entity would destroy it (or queue it twice)
    // while the pool still hands it out: it is already where it belongs.
    if (model != nullptr && IsPooled(model->GetID(), entity)) return true;
    bool pool = forcePool;
    // Without forcePool the entity's own flag decides, and pool stays false unless this read turns
    // it true.
    if (!pool) entity->GetPropertyValue(kPooledInstancePropertyID, &pool, kPoolBoolType);
    if (model != nullptr && FlagsOf(model).hasSpawnedFlag)
        WritePoolBool(entity, kSpawnedPropertyID, false);
    // Without a model there is no queue to enter, so even a forced despawn destroys the entity.
    if (model == nullptr) pool = false;

    // At the limit one pooled entity makes room, possibly one of the same model. With a limit of 0
    // and an empty pool nothing can be evicted, and the entity is destroyed.
    if (pool && IsFull() && !EvictOne()) pool = false;

    if (!pool) {
        DestroyEntity(entity);
        return false;
    }
    // The reset has to come before the steps below: run later, it would put the instance flag and
    // the visibility property back to the model's defaults.
    ResetForPool(entity, model);
    WritePoolBool(entity, kPooledInstancePropertyID, false);
    m_services->ResetAnimation(entity);
    TQSetEntityShown(*m_services, entity, false);
    m_pool[model->GetID()].push_back(held);
    Queue(entity, model->GetID());
    ++m_poolSize;
    if (FlagsOf(model).suspendsInPool) TQSetEntitySuspended(*m_services, entity, true);
    ++m_pooledCount;
    MoveToFrontOfRecency(model->GetID());
    return true;
}

void TQEntityPools::Queue(const tun::Entity* entity, tun::FlatModelID modelId) {
    if (m_freeNodes.empty()) {
        m_queued[entity] = modelId;
        return;
    }
    // A node handle lets its key be changed outside the map, so a spare entry is relabelled and
    // put back without an allocation.
    QueuedNode node = std::move(m_freeNodes.back());
    m_freeNodes.pop_back();
    node.key() = entity;
    node.mapped() = modelId;
    auto entered = m_queued.insert(std::move(node));
    if (entered.inserted) return;
    // Queued already under another model id (a reload renumbered the
    // model): the entry takes the new one, as an assignment would.
    entered.position->second = modelId;
    // A refused insert hands the node back, and it returns to the spares.
    m_freeNodes.push_back(std::move(entered.node));
}

void TQEntityPools::Unqueue(const tun::Entity* entity) {
    // An entity that is not in the index gives an empty node, and nothing happens.
    QueuedNode node = m_queued.extract(entity);
    if (!node.empty()) m_freeNodes.push_back(std::move(node));
}

bool TQEntityPools::IsPooled(tun::FlatModelID modelId, const tun::Entity* entity) const {
    auto found = m_queued.find(entity);
    return found != m_queued.end() && found->second == modelId;
}

void TQEntityPools::MoveToFrontOfRecency(tun::FlatModelID modelId) {
    if (!m_recency.empty() && m_recency.front() == modelId) return;
    auto found = std::find(m_recency.begin(), m_recency.end(), modelId);
    if (found != m_recency.end())
        m_recency.splice(m_recency.begin(), m_recency, found);
    else
        m_recency.push_front(modelId);
}

size_t TQEntityPools::GetPoolSize(tun::FlatModelID modelId) const {
    auto found = m_pool.find(modelId);
    return found != m_pool.end() ? found->second.size() : 0;
}

bool TQEntityPools::EvictOne() {
    // Models whose queues were spawned empty stay in the recency list until this loop meets them
    // at the back and drops them. With A, B in the list, B empty and A holding three, B is dropped
    // and A loses its earliest entity. A stays listed, so further evictions go on draining it.
    while (!m_recency.empty()) {
        const tun::FlatModelID oldest = m_recency.back();
        auto victim = m_pool.find(oldest);
        if (victim != m_pool.end() && !victim->second.empty()) {
            tov::SmartPointer<tun::Entity> entity = std::move(victim->second.front());
            victim->second.pop_front();
            // Index and counts are settled before the entity is destroyed, because destroying can
            // run behaviours that despawn others into this pool.
            Unqueue(entity);
            --m_poolSize;
            --m_pooledCount;
            DestroyEntity(entity);
            return true;
        }
        m_recency.pop_back();
    }
    return false;
}

void TQEntityPools::DestroyEntity(tun::Entity* entity) {
    // The entity manager is the second choice, used when there is no scheduler or the scheduler
    // answers false.
    if (m_scheduler != nullptr && m_scheduler->DestroyEntity(entity)) return;
    if (m_entities != nullptr) m_entities->RemoveEntity(entity);
}

//===-- Pre-warming and release --------------------------------------------===//

void TQEntityPools::StartSpawnRecording() {
    m_recording = true;
    m_modelRequests.clear();
    m_nameRequests.clear();
}

// Discards the requests as well, so PrewarmPools has to run before this.
void TQEntityPools::StopSpawnRecording() {
    m_recording = false;
    m_modelRequests.clear();
    m_nameRequests.clear();
}

void TQEntityPools::AddSpawnRequest(tun::FlatModelID modelId, uint32_t value, uint32_t count) {
    // Recorded whether or not recording is on; callers can ask IsRecording first.
    m_modelRequests.push_back({modelId, value, count});
}

void TQEntityPools::AddSpawnRequestByName(const tov::utf8string& modelName, uint32_t count) {
    m_nameRequests.push_back({modelName, count});
}

void TQEntityPools::PrewarmPools() {
    if (m_modelRequests.empty() && m_nameRequests.empty()) return;
    m_pooledCount = 0;
    if (m_models == nullptr) return;
    // Requests by id and by name add up per model: 4 by id and 3 by name make 7. The sum is 64
    // bits wide, so adding 32-bit counts does not wrap.
    std::map<tun::FlatModelID, uint64_t> counts;
    for (const ModelRequest& request : m_modelRequests) counts[request.modelId] += request.count;
    for (const NameRequest& request : m_nameRequests) {
        tun::FlatModel* model = m_models->FindOrLoadModel(request.modelName);
        if (model != nullptr) counts[model->GetID()] += request.count;
    }
    for (const auto& [modelId, requested] : counts) {
        tov::SmartPointer<tun::FlatModel> model = m_models->FindModelByID(modelId);
        if (model == nullptr) continue;
        uint64_t count = requested;
        // Matches the word anywhere in the name, case included. A request for 40 is cut to 6,
        // while one for 3 stays 3.
        if (model->GetName().find("Register") != tov::utf8string::npos)
            count = std::min<uint64_t>(count, kRegisterPrewarmCap);
        for (uint64_t i = 0; i < count; ++i) {
            tov::SmartPointer<tun::Entity> entity = CreatePooledEntity(model);
            if (entity != nullptr) {
                WritePoolBool(entity, kPooledInstancePropertyID, true);
                DespawnEntity(entity, true);
            }
            // Ends the whole pre-warm, not just this model. Models come in ascending id order, so
            // with a limit of 4 and requests for 3 and 5, the lower id gets 3 and the next one 1.
            if (IsFull()) return;
        }
    }
}

void TQEntityPools::ReleasePools() {
    m_services->ReleaseInstanceGroups();
    // Destroying runs the entities' own behaviours, which may despawn others
    // into the pool again; a few passes catch those.
    for (int pass = 0; pass < 3; ++pass) {
        // The queues move to a local first, so a despawn set off by the destruction lands in the
        // fresh m_pool and not in a queue being walked. The index and the size are cleared to
        // match before the first entity is destroyed.
        Pool released;
        released.swap(m_pool);
        m_queued.clear();
        m_freeNodes.clear();
        m_poolSize = 0;
        for (auto& [modelId, queue] : released) {
            for (auto& entity : queue) DestroyEntity(entity);
        }
    }
    // The count follows the pool (empty, unless destroyed entities kept
    // despawning others past the last pass): a count left behind would make
    // the next game's pool look full and destroy every despawned entity.
    m_pooledCount = static_cast<int32_t>(m_poolSize);
    m_recency.clear();
    m_services->ResetActorManagers();
    m_services->ClearPendingInstancing();
    m_services->DropGameRootScene();
}

tun::FlatModel* TQEntityPools::ResolveFlatModel(const tov::utf8string& name) {
    if (m_models == nullptr) return nullptr;
    // The reference held here ends with the call, so the caller gets a bare pointer and no
    // ownership.
    tov::SmartPointer<tun::FlatModel> model = m_models->FindModel(name);
    if (model != nullptr) return model;
    m_models->RequestModel(name, tov::InvalidCategory);
    return nullptr;
}

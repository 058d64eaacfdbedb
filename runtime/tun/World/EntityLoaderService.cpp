// The entity loader service.
//
// Index:
//   [Service]    start-up, the frame, shutdown
//   [Requests]   load, unload, cancel, and the messages that carry them
//   [Loading]    the load step and the creation phases
//   [Unloading]  the unload step
//   [Entities]   added and removed entities of loaded sets
//   [Reports]    results and behaviour events to the registrations
#include "runtime/tun/World/EntityLoaderService.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/CategoryRules.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Messages/WorldFactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/WorldFactory.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

// Loads block files as entity sets and unloads them again, spread over frames. Requests only queue
// a record per set key; OnTick runs the unload pass and then the load pass, which move the records
// through their phases under per-frame limits. A load posts a file request, takes the answer in
// HandleAssetLoadMsg, builds the entities, hands them to the entity manager and leaves a
// LoadedEntitySet in m_loaded. Added and removed messages keep that set current, and an unload
// destroys its entities and waits until they are gone. The callbacks in a record's state receive
// the result codes on the way.
TOV_IMPLEMENT_CLASS(tun::EntityLoaderService, tov::ISystemService)

namespace tun {

// One loaded entity set: the ids of its entities and of those not yet added.
class LoadedEntitySet : public RefCounted {
public:
    LoadedEntitySet(const EntitySetKey& setKey, EntitySetLoadState* loadState)
        : key(setKey), state(loadState) {}

    EntitySetKey key;
    tov::SmartPointer<EntitySetLoadState> state;  // the load that made it
    EntityIDSet all;
    EntityIDSet notAdded;  // made by this load and not yet announced as added
    EntityList order;      // the entities of notAdded, in creation order
    // Ids that were announced stay in notAdded and are counted here; the set is complete when the
    // count reaches the size of notAdded.
    uint32_t addedCount = 0;
    bool handedOver = false;       // every entity went to the entity manager
    bool allAddedPending = false;  // all were added before the hand-over ended
};

namespace {

const tov::MessageHandler<EntityLoadRequest, EntityLoaderService> s_loaderRequestHandler(
    EntityLoadRequest::kClassID, &EntityLoaderService::OnLoadRequest);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, EntityLoaderService>
    s_loaderLocatorHandler(tov::kAssetLocatorResultType,
                           &EntityLoaderService::HandleAssetLocatorResponse);
const tov::MessageHandler<EntityChangeMessage, EntityLoaderService> s_loaderAddedHandler(
    kEntityAddedMessage, &EntityLoaderService::OnEntityAdded);
const tov::MessageHandler<EntityChangeMessage, EntityLoaderService> s_loaderRemovedHandler(
    kEntityRemovedMessage, &EntityLoaderService::OnEntityRemoved);
const tov::MessageHandler<EntityLoadResult, EntityLoaderService> s_loaderResultHandler(
    EntityLoadResult::kClassID, &EntityLoaderService::HandleResetUnloadComplete);
const tov::MessageHandler<tov::AssetLoadResponse, EntityLoaderService> s_loaderAssetHandler(
    tov::AssetLoadResponse::kClassID, &EntityLoaderService::HandleAssetLoadMsg);
// World answers carry a class id of their own, so the same method is registered a second time for
// them.
const tov::MessageHandler<tov::AssetLoadResponse, EntityLoaderService> s_loaderWorldHandler(
    WorldFactoryResponse::kClassID, &EntityLoaderService::HandleAssetLoadMsg);

constexpr int32_t kLoaderQos = static_cast<int32_t>(0x80000007u);
constexpr int32_t kNoCode = 0;
// A mask with every bit set: Cancel uses it so that its direct answer to the caller is not
// filtered out.
constexpr uint32_t kAllCodes = 0xFFFFFFFFu;

// Load record phases.
constexpr int32_t kPhaseStart = 0;
// The phase is kept in the record between frames, so a load that ran into a limit resumes where it
// stopped instead of starting over.
constexpr int32_t kPhaseCreating = 1;
constexpr int32_t kPhaseAdding = 2;
constexpr int32_t kPhaseDone = 6;
// Unload record phases.
constexpr int32_t kPhaseDestroying = 4;
constexpr int32_t kPhaseWaitingForRemoval = 5;

// Step answers.
constexpr int32_t kStepDropped = 0;
// The one answer that keeps a record queued; both passes remove the record on either of the
// others.
constexpr int32_t kStepAgain = 1;
constexpr int32_t kStepFinished = 2;

}  // namespace

EntitySetLoadState::EntitySetLoadState(const EntityLoadRequest& request)
    : key(request.GetKey()), parameters(request.GetParameters()), action(request.GetAction()) {}

// Registrations are told apart by category and behavior only. A second one with the same pair is
// refused and the first context and mask stay: with contexts 1 and 2 for the same pair, reports
// carry 1. An unusable category is still entered, but with mask 0, so ReportTo drops whatever is
// meant for it.
bool EntitySetLoadState::AddCallback(const BlockLoadParameters& given) {
    const CallbackKey callbackKey{given.category.GetValue(), given.behavior};
    if (callbacks.count(callbackKey) != 0) return false;
    callbacks.emplace(callbackKey,
                      Callback{given.context, IsUsableCategory(given.category) ? given.mask : 0});
    return true;
}

EntityLoaderService::Record* EntityLoaderService::Queue::Find(const EntitySetKey& key) {
    auto found = byKey.find(key);
    return found != byKey.end() ? &*found->second : nullptr;
}

// The map holds list iterators, which stay valid while other records come and go. The key must not
// be queued already, or the older record would stay in the list without an index entry; Load and
// Unload call Find first for that reason.
EntityLoaderService::Record& EntityLoaderService::Queue::Add(Record&& record) {
    list.push_back(std::move(record));
    auto position = std::prev(list.end());
    byKey.insert_or_assign(position->key, position);
    return *position;
}

EntityLoaderService::RecordList::iterator EntityLoaderService::Queue::Remove(
    RecordList::iterator position) {
    // The index entry goes first because the key is read from the list node that the next line
    // destroys.
    byKey.erase(position->key);
    return list.erase(position);
}

//===-- [Service] --------------------------------------------------------===//

EntityLoaderService::EntityLoaderService() {
    m_priority = kPriority;
}

EntityLoaderService::~EntityLoaderService() = default;

// Looked up on each call and null when the service manager or the service is absent, so callers
// have to check the result.
EntityManager* EntityLoaderService::GetEntityManager() const {
    tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetSystemServiceAs<EntityManager>() : nullptr;
}

FlatModelManager* EntityLoaderService::GetFlatModelManager() const {
    tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetSystemServiceAs<FlatModelManager>() : nullptr;
}

Scheduler* EntityLoaderService::GetScheduler() const {
    tov::ServiceManager* services = GetManager();
    return services != nullptr ? services->GetSystemServiceAs<Scheduler>() : nullptr;
}

int32_t EntityLoaderService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    // A state of 0 fails the start-up, while a service that is not yet initialized makes it wait.
    // Nothing has been registered at this point, so the method can be run again from the top.
    for (tov::ClassID waited : {tov::AssetFactoryManager::kClassID, FlatModelManager::kClassID,
                                EntityManager::kClassID}) {
        const int32_t state = services->GetSystemServiceState(waited);
        if (state == 0) return tov::kStepFailed;
        if (state < tov::kServiceInitialized) return tov::kStepPending;
    }
    m_messageService = services->GetSystemServiceAs<tov::MessageService>();
    if (m_messageService == nullptr) return tov::kStepFailed;
    FlatModelManager* models = GetFlatModelManager();
    auto* modelFactory =
        models != nullptr ? tov::QueryInterfaceAs<FlatModelFactory>(models->GetFlatModelFactory())
                          : nullptr;
    // Built only now because it contains the message service's net id. Load gives this category to
    // the locator for its answers.
    m_privateCategory =
        tov::Category(tov::Category::kUsagePrivate, m_messageService->GetNetID(), kClassID);
    if (m_worldFactory == nullptr) {
        m_worldFactory = new WorldFactory(modelFactory);
        if (!tov::AssetFactoryManager::RegisterAssetFactory(WorldFactory::kWorldLoadCategory,
                                                            m_worldFactory)) {
            TOV_LOG(tov::kLogErr1, "EntityLoader: the world-load category is taken");
            m_worldFactory = nullptr;
            return tov::kStepFailed;
        }
    }
    m_messageService->Subscribe(this, &m_privateCategory, 0, false);
    m_messageService->Subscribe(this, &kPublicRequestCategory, 0, false);
    // StartLoad names this category in its file requests; HandleAssetLoadMsg takes the answers.
    m_messageService->Subscribe(this, &WorldFactory::kWorldLoadCategory, 0, false);
    m_subscribed = true;
    return tov::kStepComplete;
}

// Both counters are shared by all records of a frame. Unloads run first because LoadStep holds a
// load back while its key is being unloaded: when the unload finishes in this pass, the load can
// go on in the same frame.
int32_t EntityLoaderService::OnTick() {
    m_createdThisFrame = 0;
    m_destroyedThisFrame = 0;
    UnloadPass();
    LoadPass();
    return tov::kStepPending;
}

// Cancels the queued loads, queues an unload for each loaded set and answers pending until the
// unload queue is empty, so it takes repeated calls when entities are slow to go. A repeated call
// does not restart an unload, since Unload finds the queued record and leaves its phase alone.
int32_t EntityLoaderService::OnShutdown() {
    while (!m_loads.list.empty()) {
        const EntitySetKey key = m_loads.list.front().key;
        Cancel(key, tov::Category(0), 0, 0);
        // Cancel resolves the key first, and a key that resolves to another name leaves this
        // record in the queue. Removing it here makes sure that the loop ends.
        if (m_loads.Find(key) != nullptr) m_loads.Remove(m_loads.byKey.find(key)->second);
    }
    for (const auto& [key, set] : Map<EntitySetKey, tov::SmartPointer<LoadedEntitySet>>(m_loaded)) {
        UnloadBlock(key, tov::Category(0), 0, 0);
    }
    // Gives each shutdown call a full unload allowance, whatever was destroyed before it.
    m_destroyedThisFrame = 0;
    UnloadPass();
    // The message service is kept until the last unload is through, because ReportTo drops reports
    // without one.
    if (!m_unloads.list.empty()) return tov::kStepPending;
    if (m_messageService != nullptr && m_subscribed) {
        m_messageService->Unsubscribe(this, &m_privateCategory, false);
        m_messageService->Unsubscribe(this, &kPublicRequestCategory, false);
        m_messageService->Unsubscribe(this, &WorldFactory::kWorldLoadCategory, false);
        m_subscribed = false;
    }
    m_messageService = nullptr;
    if (m_worldFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(WorldFactory::kWorldLoadCategory);
        m_worldFactory = nullptr;
    }
    m_loaded.clear();
    return tov::kStepComplete;
}

bool EntityLoaderService::IsLoaded(const EntitySetKey& key) const {
    return m_loaded.count(key) != 0;
}

// Points into the loaded set: the contents shrink as entities are removed, and the pointer must
// not be kept beyond the set's stay in m_loaded. Null means not loaded.
const EntityIDSet* EntityLoaderService::GetLoadedEntities(const EntitySetKey& key) const {
    auto found = m_loaded.find(key);
    return found != m_loaded.end() ? &found->second->all : nullptr;
}

// Empty for a name never asked for and also for one whose location has not been answered yet.
tov::utf8string EntityLoaderService::GetLocatedURN(const tov::utf8string& name) const {
    auto found = m_locatedURNs.find(name);
    return found != m_locatedURNs.end() ? found->second : tov::utf8string();
}

//===-- [Requests] -------------------------------------------------------===//

int32_t EntityLoaderService::LoadBlock(const EntitySetKey& key,
                                       const BlockLoadParameters& parameters) {
    return Load(EntityLoadRequest(key, &parameters, false));
}

int32_t EntityLoaderService::UnloadBlock(const EntitySetKey& key, const tov::Category& category,
                                         uint32_t context, uint32_t behavior) {
    return Unload(EntityLoadRequest(kEntityLoadUnload, key, category, context, behavior));
}

// Returns 0 for an unknown action. A cancel returns 1 even when there was no load to cancel.
int32_t EntityLoaderService::HandleRequest(const EntityLoadRequest& request) {
    switch (request.GetAction()) {
        case kEntityLoadLoad:
        case kEntityLoadReload:
            return Load(request);
        case kEntityLoadUnload:
            return Unload(request);
        case kEntityLoadCancel: {
            const BlockLoadParameters& parameters = request.GetParameters();
            Cancel(request.GetKey(), parameters.category, parameters.context, parameters.behavior);
            return 1;
        }
        default:
            return 0;
    }
}

void EntityLoaderService::OnLoadRequest(EntityLoadRequest* request, const tov::Category&) {
    if (request != nullptr) HandleRequest(*request);
}

// Keeps one record per key. A second request for a queued key only adds its callback; its
// parameters and action are ignored, so a reload that joins a queued plain load stays a plain
// load. The answer is 0 only when that callback was registered before. Unlike Unload and Cancel,
// this takes the key as given, without resolving a URN.
int32_t EntityLoaderService::Load(const EntityLoadRequest& request) {
    if (Record* queued = m_loads.Find(request.GetKey())) {
        return queued->state->AddCallback(request.GetParameters()) ? 1 : 0;
    }
    tov::SmartPointer<EntitySetLoadState> state(new EntitySetLoadState(request));
    state->AddCallback(request.GetParameters());
    m_loads.Add(Record{request.GetKey(), state, nullptr, kPhaseStart, nullptr});
    const tov::utf8string& name = request.GetKey().asset.urn;
    if (m_locatedURNs.count(name) == 0) {
        // The empty entry marks the name as asked for, so loads of further instances do not ask
        // again. It is stored before Locate so that an answer can only replace it. The load itself
        // does not wait for the location, which serves ResolveKey and GetLocatedURN.
        m_locatedURNs.emplace(name, tov::utf8string());
        tov::ServiceManager* services = GetManager();
        auto* locator = services != nullptr
                            ? tov::QueryInterfaceAs<tov::IAssetLocatorService>(
                                  services->GetSystemService(tov::kAssetLocatorServiceClassID))
                            : nullptr;
        if (locator != nullptr) locator->Locate(name, m_privateCategory, 0);
    }
    return 1;
}

// Lets a block be unloaded or cancelled by the URN it was located at. If "a.block" was located at
// "urn:uuid:1", a key with that URN and instance 2 becomes "a.block", instance 2. Names without
// "urn:uuid:" and URNs without a match come back unchanged. Entries still waiting for their
// location are empty and cannot match.
EntitySetKey EntityLoaderService::ResolveKey(const EntitySetKey& key) const {
    const tov::utf8string& name = key.asset.urn;
    if (std::string_view(name.data(), name.size()).find("urn:uuid:") == std::string_view::npos) {
        return key;
    }
    for (const auto& [blockName, urn] : m_locatedURNs) {
        if (urn == name) return EntitySetKey(blockName, key.instance);
    }
    return key;
}

// Only queues, and always answers 1: whether the set is loaded at all is found out in UnloadStep
// and told through a report.
int32_t EntityLoaderService::Unload(const EntityLoadRequest& request) {
    const EntitySetKey key = ResolveKey(request.GetKey());
    if (Record* queued = m_unloads.Find(key)) {
        queued->state->AddCallback(request.GetParameters());
        return 1;
    }
    tov::SmartPointer<EntitySetLoadState> state(new EntitySetLoadState(request));
    // Replaces the key copied from the request, since reports are sent with the state's key: the
    // receiver sees the block name even if the unload was asked for by URN.
    state->key = key;
    state->AddCallback(request.GetParameters());
    m_unloads.Add(Record{key, state, nullptr, kPhaseStart, nullptr});
    return 1;
}

// Sends up to two kinds of report: one to the registrations of a load that was still queued, then
// one to the caller's own category, whether or not a load was found. A caller that also registered
// with the load can therefore hear of it twice.
void EntityLoaderService::Cancel(const EntitySetKey& given, const tov::Category& category,
                                 uint32_t context, uint32_t behavior) {
    const EntitySetKey key = ResolveKey(given);
    auto queued = m_loads.byKey.find(key);
    if (queued != m_loads.byKey.end()) {
        // Remove destroys the record, so the state is held here for the report that follows.
        tov::SmartPointer<EntitySetLoadState> state = queued->second->state;
        m_loads.Remove(queued->second);
        Report(*state, kBlockLoadCancelled);
    }
    ReportTo(key, category, behavior, context, kAllCodes, kBlockLoadCancelled);
}

void EntityLoaderService::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                     const tov::Category&) {
    tov::AssetLocationMapPtr located = tov::AssetLocationMap::FromMessage(response);
    if (located == nullptr) return;
    if (located->GetCount() == 0) {
        // Forgetting the name makes the next load of it ask the locator again.
        m_locatedURNs.erase(located->GetURI());
        return;
    }
    m_locatedURNs.insert_or_assign(located->GetURI(), located->GetEntry(0).assetId);
}

// Takes results addressed to this service. Only an unload that leaves no set in m_loaded leads to
// the clearing request, so the sets must leave m_loaded before their result is sent. Results for a
// registration with a behavior go out as events and do not come here.
void EntityLoaderService::HandleResetUnloadComplete(EntityLoadResult* result,
                                                    const tov::Category&) {
    if (result == nullptr || result->GetCode() != kBlockUnloaded || !m_loaded.empty()) return;
    if (Scheduler* scheduler = GetScheduler()) scheduler->RequestClearOwnedEntities();
}

// One answer serves every record that is loading the same URN. With two instances of a block
// waiting, the first answer completes both and the second finds no record in kLoading and changes
// nothing. An answer of another class, or with another result, fails the records; LoadStep then
// reports it.
void EntityLoaderService::HandleAssetLoadMsg(tov::AssetLoadResponse* response,
                                             const tov::Category&) {
    if (response == nullptr) return;
    auto* world = tov::QueryInterfaceAs<WorldFactoryResponse>(response);
    for (Record& record : m_loads.list) {
        EntitySetLoadState& state = *record.state;
        if (state.status != EntitySetLoadState::kLoading ||
            state.key.asset.urn != response->GetURN()) {
            continue;
        }
        if (world != nullptr && world->GetResult() == tov::kAssetLoadLoaded) {
            // Held until the build starts, because the models that came with the file are taken
            // from it then.
            state.held = world;
            state.text.assign(reinterpret_cast<const char*>(world->GetData()),
                              world->GetDataSize());
            state.assetName = world->GetURN();
            state.status = EntitySetLoadState::kLoaded;
        } else {
            TOV_LOG(tov::kLogErr1, "EntityLoader: block %s not loaded (%d) from %s",
                    state.key.asset.urn.c_str(), response->GetResult(),
                    response->GetLocation().empty() ? "?" : response->GetLocation().c_str());
            state.held = world;
            state.text.clear();
            state.assetName = "<load failed>";
            state.status = EntitySetLoadState::kFailed;
        }
    }
}

//===-- [Loading] --------------------------------------------------------===//

void EntityLoaderService::LoadPass() {
    for (auto it = m_loads.list.begin(); it != m_loads.list.end();) {
        const int32_t answer = LoadStep(*it);
        it = answer == kStepAgain ? std::next(it) : m_loads.Remove(it);
        if (m_createdThisFrame >= kDefaultLoadLimit) return;
    }
}

// Sets the status before posting, as HandleAssetLoadMsg passes over records that are not in
// kLoading. Without a message service the load fails, and the next step reports it as not loaded.
void EntityLoaderService::StartLoad(EntitySetLoadState& state) {
    state.status = EntitySetLoadState::kLoading;
    if (m_messageService == nullptr) {
        state.status = EntitySetLoadState::kFailed;
        return;
    }
    tov::IMessagePtr request(new WorldFactoryRequest(state.key.asset.urn,
                                                     WorldFactory::kWorldLoadCategory, "", true,
                                                     false, state.action == kEntityLoadReload));
    m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
}

int32_t EntityLoaderService::LoadStep(Record& record) {
    // The old set is still in m_loaded under this key until its unload ends; starting now would
    // find the key loaded.
    if (m_unloads.Find(record.key) != nullptr) return kStepAgain;
    EntitySetLoadState& state = *record.state;
    switch (state.status) {
        case EntitySetLoadState::kFailed:
            Report(state, kBlockFileNotLoaded);
            return kStepDropped;
        case EntitySetLoadState::kNew:
            StartLoad(state);
            return kStepAgain;
        case EntitySetLoadState::kLoaded: {
            // Only the last code of a step is reported. A block built and handed over within one
            // step has kBlockCreationStarted overwritten by kBlockCreated, so its start is not
            // announced.
            int32_t code = kNoCode;
            const int32_t answer = CreationPhases(record, code);
            if (code != kNoCode) Report(state, code);
            // Entities that became ready while they were handed over wait
            // with their 4 until the 2 has gone out.
            if (code == kBlockCreated) {
                auto loaded = m_loaded.find(record.key);
                if (loaded != m_loaded.end() && loaded->second->state == record.state &&
                    loaded->second->allAddedPending) {
                    // FinishSet sends messages and calls into entities, and the set could leave
                    // m_loaded meanwhile; the reference keeps it alive.
                    tov::SmartPointer<LoadedEntitySet> hold(loaded->second);
                    FinishSet(*hold);
                }
            }
            return answer;
        }
        default:
            return kStepAgain;
    }
}

// Runs from phase to phase within one call as far as the limit allows. The code stays kNoCode when
// there is nothing to report, and the answer tells LoadPass whether to keep the record.
int32_t EntityLoaderService::CreationPhases(Record& record, int32_t& code) {
    EntitySetLoadState& state = *record.state;
    const uint32_t limit =
        state.parameters.loadLimit != 0 ? state.parameters.loadLimit : kDefaultLoadLimit;
    // The count includes what other loads created this frame, so a load with a small limit may
    // have to wait behind them.
    if (m_createdThisFrame >= limit) return kStepAgain;

    if (record.phase == kPhaseStart) {
        auto loaded = m_loaded.find(record.key);
        // A reload of a set that is not loaded runs like a plain load, with no previous ids and
        // nothing to reconcile.
        const bool reloadOfLoaded = state.action == kEntityLoadReload && loaded != m_loaded.end();
        if (state.action != kEntityLoadReload && loaded != m_loaded.end()) {
            code = kBlockAlreadyLoaded;
            return kStepFinished;
        }
        FlatModelManager* models = GetFlatModelManager();
        if (models == nullptr) {
            code = kBlockServicesMissing;
            return kStepDropped;
        }
        // The phase is still kPhaseStart and the held answer untouched, so the next frame simply
        // tries again.
        if (!models->AreModelsLocated()) return kStepAgain;
        if (state.held != nullptr) {
            // The models are passed on before the builder runs, since it is given the same model
            // manager. The answer is then released.
            for (const auto& response : state.held->GetModelResponses()) {
                models->HandleAssetLoadMsg(response, models->GetLoadCategory());
            }
            state.held = nullptr;
        }
        // Held because the builder and Reconcile need the old ids, possibly frames later, when the
        // set may have left m_loaded.
        if (reloadOfLoaded) record.previous = loaded->second;
        record.builder = std::make_unique<EntitySetBuilder>(
            state.text.c_str(), state.assetName, record.key.instance, models, GetEntityManager(),
            reloadOfLoaded ? &record.previous->all : nullptr);
        if ((state.parameters.flags & kBlockApplyRotation) != 0) {
            record.builder->SetRotation(state.parameters.rotation);
        }
        if ((state.parameters.flags & kBlockApplyTranslation) != 0) {
            record.builder->SetTranslation(state.parameters.translation);
        }
        if (record.builder->Begin() == kBuildFailed) {
            TOV_LOG(tov::kLogErr1, "EntityLoader: block %s is not readable XML",
                    state.assetName.c_str());
            code = kBlockCreationFailed;
            return kStepDropped;
        }
        code = kBlockCreationStarted;
        record.phase = kPhaseCreating;
    }

    if (record.phase == kPhaseCreating) {
        // With a limit of 10 and 4 already counted this frame, the builder may create 6. The check
        // at the top of the method keeps this difference above zero.
        record.builder->SetStepLimit(limit - m_createdThisFrame);
        const int32_t result = record.builder->Step();
        m_createdThisFrame += record.builder->CreatedThisStep();
        if (result == kBuildFailed) {
            code = kBlockCreationFailed;
            return kStepDropped;
        }
        if (result == kBuildMore) return kStepAgain;
        // The loaded set keeps this state for as long as it exists, so the file text would
        // otherwise stay in memory with it.
        state.text.clear();
        state.text.shrink_to_fit();
        const EntityList& created = record.builder->CreatedEntities();
        if (record.previous != nullptr) {
            Reconcile(record.previous->all, created);
            record.previous = nullptr;
        }
        EntityManager* entities = GetEntityManager();
        tov::SmartPointer<LoadedEntitySet> set(new LoadedEntitySet(record.key, record.state));
        for (const EntityPtr& entity : created) {
            set->all.insert(entity->GetID());
            // An entity that the manager already holds is not waited for. A different object under
            // the same id does not count as held. Duplicate ids enter the order list once.
            if (entities == nullptr || entities->LookupEntity(entity->GetID()) != entity) {
                if (set->notAdded.insert(entity->GetID()).second) set->order.push_back(entity);
            }
        }
        // Stored before the first AddEntity, so that OnEntityAdded finds the set even if the
        // message comes during that call. On a reload this replaces the old set.
        m_loaded.insert_or_assign(record.key, set);
        record.phase = kPhaseAdding;
    }

    if (record.phase == kPhaseAdding) {
        EntityManager* entities = GetEntityManager();
        if (entities == nullptr) {
            code = kBlockServicesMissing;
            return kStepDropped;
        }
        // Goes through the whole list again each frame and skips what the manager has, so no
        // position is kept. Creating and adding share one allowance: if a step with limit 10
        // creates a whole block of 10, the first add makes 11 and stops; the next frame adds the
        // other 9 and finishes.
        for (const EntityPtr& entity : record.builder->CreatedEntities()) {
            if (entities->LookupEntity(entity->GetID()) == entity) continue;
            entities->AddEntity(entity, nullptr);
            if (++m_createdThisFrame >= limit) return kStepAgain;
        }
        record.builder.reset();
        record.phase = kPhaseDone;
        auto loaded = m_loaded.find(record.key);
        if (loaded != m_loaded.end()) loaded->second->handedOver = true;
        code = kBlockCreated;
        return kStepFinished;
    }

    code = kBlockCreated;
    return kStepFinished;
}

// After a reload, destroys the old entities whose data id no longer occurs among the new ones.
// With old data ids a, b, c and new ones a, c, d, only b is destroyed. The comparison uses data
// ids, not entity ids. Without a scheduler nothing is destroyed.
void EntityLoaderService::Reconcile(const EntityIDSet& previous, const EntityList& created) {
    Scheduler* scheduler = GetScheduler();
    if (scheduler == nullptr) return;
    for (EntityID id : previous) {
        Entity* old = scheduler->FindEntity(id);
        if (old == nullptr) continue;
        bool kept = false;
        for (const EntityPtr& entity : created) {
            if (entity->GetDataID() == old->GetDataID()) {
                kept = true;
                break;
            }
        }
        if (!kept) scheduler->DestroyEntityByID(id);
    }
}

//===-- [Unloading] ------------------------------------------------------===//

void EntityLoaderService::UnloadPass() {
    for (auto it = m_unloads.list.begin(); it != m_unloads.list.end();) {
        const int32_t answer = UnloadStep(*it);
        it = answer == kStepAgain ? std::next(it) : m_unloads.Remove(it);
        if (m_destroyedThisFrame >= kDefaultUnloadLimit) return;
    }
}

// Cancels a queued load of the same key, asks for the entities to be destroyed, then waits until
// the manager no longer knows them. The phases run on within one call where possible, so a small
// set can be gone in one step.
int32_t EntityLoaderService::UnloadStep(Record& record) {
    EntitySetLoadState& unload = *record.state;
    if (record.phase == kPhaseStart) {
        bool cancelled = false;
        auto queued = m_loads.byKey.find(record.key);
        if (queued != m_loads.byKey.end()) {
            tov::SmartPointer<EntitySetLoadState> load = queued->second->state;
            m_loads.Remove(queued->second);
            Report(*load, kBlockLoadCancelled);
            cancelled = true;
        }
        if (m_loaded.count(record.key) == 0) {
            // With no set loaded, cancelling the load was all there was to do and is reported as
            // such; if there was no load either, the block counts as not loaded.
            Report(unload, cancelled ? kBlockLoadCancelled : kBlockFileNotLoaded);
            record.phase = kPhaseDone;
            return cancelled ? kStepFinished : kStepDropped;
        }
        record.phase = kPhaseDestroying;
    }

    if (record.phase == kPhaseDestroying) {
        auto loaded = m_loaded.find(record.key);
        if (loaded == m_loaded.end()) {
            record.phase = kPhaseWaitingForRemoval;
        } else {
            // A destroy may remove the entity at once, and with the last one
            // the set leaves the loaded sets: it is held, and its ids copied.
            tov::SmartPointer<LoadedEntitySet> hold(loaded->second);
            LoadedEntitySet& set = *hold;
            tov::ServiceManager* services = GetManager();
            Scheduler* scheduler = GetScheduler();
            if (services == nullptr || services->GetState() == tov::kManagerShuttingDown ||
                GetEntityManager() == nullptr || scheduler == nullptr) {
                // The entities cannot be destroyed now, so their ids are dropped: the set counts
                // as empty further down and the unload finishes in this step.
                set.all.clear();
            } else {
                // The limit comes from the load that made the set, not from the unload request.
                const uint32_t limit = set.state->parameters.unloadLimit != 0
                                           ? set.state->parameters.unloadLimit
                                           : kDefaultUnloadLimit;
                const EntityIDSet ids = set.all;
                for (EntityID id : ids) {
                    // Checked before each destroy, so an allowance used up by the very last id
                    // still lets the step go on. Otherwise the next frame starts over with the ids
                    // that are left in the set.
                    if (m_destroyedThisFrame >= limit) return kStepAgain;
                    if (scheduler->DestroyEntityByID(id)) ++m_destroyedThisFrame;
                }
            }
            Report(*set.state, kBlockUnloadRequested);
            Report(unload, kBlockUnloadRequested);
            record.phase = kPhaseWaitingForRemoval;
        }
    }

    auto loaded = m_loaded.find(record.key);
    if (loaded == m_loaded.end()) {
        // The set went away when its last entity was removed, and OnEntityRemoved has already told
        // the load's registrations; only those of the unload are still waiting.
        Report(unload, kBlockUnloaded);
        record.phase = kPhaseDone;
        return kStepFinished;
    }
    tov::SmartPointer<LoadedEntitySet> set = loaded->second;
    EntityManager* entities = GetEntityManager();
    for (auto it = set->all.begin(); it != set->all.end();) {
        it = entities == nullptr || entities->LookupEntity(*it) == nullptr ? set->all.erase(it)
                                                                           : std::next(it);
    }
    if (!set->all.empty()) return kStepAgain;
    // Erased before the reports, so that a receiver no longer finds the set loaded. The local
    // reference keeps its state for them.
    m_loaded.erase(loaded);
    Report(*set->state, kBlockUnloaded);
    Report(unload, kBlockUnloaded);
    record.phase = kPhaseDone;
    return kStepFinished;
}

//===-- [Entities] -------------------------------------------------------===//

void EntityLoaderService::OnEntityAdded(EntityChangeMessage* message, const tov::Category&) {
    Entity* added = message != nullptr ? message->GetEntity() : nullptr;
    if (added == nullptr) return;
    for (auto& [key, set] : m_loaded) {
        if (set->notAdded.count(added->GetID()) == 0) continue;
        if (++set->addedCount >= set->notAdded.size()) {
            tov::SmartPointer<LoadedEntitySet> hold(set);
            if (set->handedOver) {
                FinishSet(*hold);
            } else {
                // This happens when the last added message arrives while CreationPhases is still
                // handing entities over. LoadStep then calls FinishSet after it has reported
                // kBlockCreated.
                set->allAddedPending = true;
            }
        }
        return;
    }
}

// Reports that all were added, then tells the entities in creation order. The waiting lists are
// emptied before those calls, because an entity may react by removing others, which would change
// the lists during the loop. An entity that is gone by its turn, or replaced under its id, is
// skipped. The caller holds a reference to the set.
void EntityLoaderService::FinishSet(LoadedEntitySet& set) {
    Report(*set.state, kBlockAllAdded);
    EntityManager* entities = GetEntityManager();
    const EntityList order = std::move(set.order);
    set.order.clear();
    set.allAddedPending = false;
    set.notAdded.clear();
    set.addedCount = 0;
    for (const EntityPtr& entity : order) {
        if (entities != nullptr && entities->LookupEntity(entity->GetID()) == entity) {
            entity->OnEntitySetFinished();
        }
    }
}

void EntityLoaderService::OnEntityRemoved(EntityChangeMessage* message, const tov::Category&) {
    Entity* removed = message != nullptr ? message->GetEntity() : nullptr;
    if (removed == nullptr) return;
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
        LoadedEntitySet& set = *it->second;
        if (set.all.erase(removed->GetID()) == 0) continue;
        if (set.notAdded.erase(removed->GetID()) != 0) {
            // A removed entity is never announced as added: the set no longer
            // waits for it.
            for (auto entity = set.order.begin(); entity != set.order.end(); ++entity) {
                if ((*entity)->GetID() == removed->GetID()) {
                    set.order.erase(entity);
                    break;
                }
            }
            // A removal can complete the set: with three waited for and two added, losing the
            // third leaves 2 of 2. If nothing is left to wait for, no completion is reported.
            if (!set.notAdded.empty() && set.addedCount >= set.notAdded.size()) {
                tov::SmartPointer<LoadedEntitySet> hold(it->second);
                if (set.handedOver) {
                    FinishSet(*hold);
                } else {
                    set.allAddedPending = true;
                }
            }
        }
        if (set.all.empty()) {
            // Erasing may drop the last other reference, and the report still needs the state. A
            // set thus also ends without an unload request, once its last entity is gone.
            tov::SmartPointer<LoadedEntitySet> hold(it->second);
            m_loaded.erase(it);
            Report(*hold->state, kBlockUnloaded);
        }
        return;
    }
}

//===-- [Reports] --------------------------------------------------------===//

void EntityLoaderService::Report(const EntitySetLoadState& state, int32_t code) {
    for (const auto& [callbackKey, callback] : state.callbacks) {
        ReportTo(state.key, tov::Category(callbackKey.first), callbackKey.second, callback.context,
                 callback.mask, code);
    }
}

// A report is dropped if its code is not in the mask, the category is unusable or there is no
// message service. A non-zero behavior receives an event, zero an EntityLoadResult.
void EntityLoaderService::ReportTo(const EntitySetKey& key, const tov::Category& category,
                                   uint32_t behavior, uint32_t context, uint32_t mask,
                                   int32_t code) {
    if ((mask & EntityLoadCodeMaskBit(code)) == 0 || !IsUsableCategory(category) ||
        m_messageService == nullptr) {
        return;
    }
    if (behavior != 0) {
        tov::DataStreamPtr arguments(new tov::DataStream(1024));
        // The receiver has to read the arguments in this order: name, instance, code, context.
        arguments->WriteString(key.asset.urn);
        arguments->WriteUInt32(key.instance);
        arguments->WriteUInt32(static_cast<uint32_t>(code));
        arguments->WriteUInt32(context);
        EventMessagePtr event(new EventMessage(kEventMessageEvent));
        event->SetBehaviorID(behavior);
        event->SetArguments(arguments);
        event->SetReplyWanted(false);
        m_messageService->Send(event, &category, kLoaderQos);
        return;
    }
    tov::IMessagePtr result(new EntityLoadResult(key, context, code));
    m_messageService->Send(result, &category, kLoaderQos);
}

}  // namespace tun

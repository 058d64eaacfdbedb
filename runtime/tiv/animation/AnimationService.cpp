// The animation service's life, its messages, the road from an entity to
// its actor, the tick and the operations on actors.
//   [life]        OnPreInit, OnInit, OnTick, OnShutdown
//   [entities]    discovered, updated, removed; records and actor data
//   [loads]       locate answers and KFM answers
//   [models]      the scene graph added and removed
//   [operations]  sequences, names, pausing and text keys
//   [caching]     entity preloads, cache requests, emptying the cache
//   [reload]      changed actor files and sequence files
#include "runtime/tiv/animation/AnimationService.h"

#include <cmath>

#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/animation/KFMFactory.h"
#include "runtime/tiv/entity/EntityReads.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

using tun::EntityChangeMessage;

TOV_IMPLEMENT_CLASS(AnimationService, tov::ISystemService)
KY_IMPLEMENT_RTTI(AnimationService::TextKeyBehavior, KyTextKeyMatch)
KY_IMPLEMENT_RTTI(AnimationService::TextKeyMatchAll, AnimationService::TextKeyBehavior)

namespace {

// These file-level objects pair a message class with the member function that takes it. They say
// nothing about where messages come from: that is settled by the categories SubscribeToMessages
// subscribes to, so a new message needs both an entry here and a subscription there.
const tov::MessageHandler<EntityChangeMessage, AnimationService> s_discoverHandler(
    tun::kEntityAddedMessage, &AnimationService::HandleEntityDiscoverMessage);
const tov::MessageHandler<EntityChangeMessage, AnimationService> s_updatedHandler(
    tun::kEntityUpdatedMessage, &AnimationService::HandleEntityUpdatedMessage);
const tov::MessageHandler<EntityChangeMessage, AnimationService> s_removedHandler(
    tun::kEntityRemovedMessage, &AnimationService::HandleEntityRemovedMessage);
const tov::MessageHandler<tov::AssetLocatorResponse, AnimationService> s_locatorHandler(
    tov::kAssetLocatorResultType, &AnimationService::HandleAssetLocatorResponse);
const tov::MessageHandler<SceneGraphAddedMessage, AnimationService> s_sceneAddedHandler(
    SceneGraphAddedMessage::kClassID, &AnimationService::HandleSceneGraphAddedMessage);
const tov::MessageHandler<SceneGraphRemovedMessage, AnimationService> s_sceneRemovedHandler(
    SceneGraphRemovedMessage::kClassID, &AnimationService::HandleSceneGraphRemovedMessage);
// The handler takes the base class AssetLoadResponse because the same function also serves the
// plain answers below. It must therefore look at the class id before it treats a message as a
// KFMFactoryResponse.
const tov::MessageHandler<tov::AssetLoadResponse, AnimationService> s_kfmHandler(
    KFMFactoryResponse::kClassID, &AnimationService::HandleKFMFactoryResponse);
// The asset factory manager's own error answers are plain load responses.
const tov::MessageHandler<tov::AssetLoadResponse, AnimationService> s_plainLoadHandler(
    tov::AssetLoadResponse::kClassID, &AnimationService::HandleKFMFactoryResponse);
const tov::MessageHandler<tun::EntityPreloadRequest, AnimationService> s_preloadHandler(
    tun::EntityPreloadRequest::kClassID, &AnimationService::HandlePreloadRequest);
const tov::MessageHandler<SceneGraphCacheResponse, AnimationService> s_sceneCacheHandler(
    SceneGraphCacheResponse::kClassID, &AnimationService::HandleSceneGraphCacheResponse);

// What a cache request answers when every load it started is done.
constexpr int32_t kCached = 8;

// The prefix "urn:uuid:" has 9 characters and a UUID in text form has 36, which gives 9 + 36 = 45.
constexpr size_t kOwnURNLength = 45;
constexpr const char kUuidPrefix[] = "urn:uuid:";

// The size is tested first, so the comparison does not read past the end of a text shorter than
// the prefix. An empty prefix matches every text.
bool BeginsWith(const tov::utf8string& text, const char* prefix) {
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && std::char_traits<char>::compare(text.c_str(), prefix, length) == 0;
}

// The scene-graph service as the actors' model host.
class SceneGraphModelHost : public ActorModelHost {
public:
    // The host borrows the service pointer and does not own it. OnShutdown therefore drops the
    // host together with m_sceneGraphs.
    explicit SceneGraphModelHost(SceneGraphService* service) : m_service(service) {}
    bool AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool defer,
                         bool share) override {
        return m_service->CreateEntitySceneGraphFromFile(entity, path, false, defer, share);
    }
    void DropModel(tun::Entity* entity) override { m_service->RemoveEntitySceneGraph(entity, false); }
    void Synchronize(tun::Entity* entity) override { m_service->SynchronizeEntity(entity); }
    KyAVObject* GetModelRoot(tun::EntityID entity) override {
        return m_service->GetSceneGraphFromEntity(entity);
    }
    // True means the model is ready and `out` holds it at once. False means the answer comes later
    // on `reply` and carries `context`, by which CacheModel's record is found again.
    bool CacheModelFile(const tov::utf8string& path, int32_t context, const tov::Category& reply,
                        SceneGraphCache::DataList& out) override {
        return m_service->PreloadSceneGraphFile(path, context, reply, out);
    }
    // The scene-graph service releases lists, so the single model is wrapped in a list of one.
    void ReleaseCachedModel(const SceneGraphCache::DataPointer& model) override {
        m_service->ReleasePreloaded(SceneGraphCache::DataList{model});
    }
    void PreloadEntity(tun::Entity* entity, const tov::utf8string& path,
                       const tov::Category& reply) override {
        m_service->PreloadEntity(entity, path, reply);
    }

private:
    SceneGraphService* m_service;
};

}  // namespace

// The framework's view of an actor.
class AnimationService::ActorView : public tun::IActorAnimation {
public:
    // The view keeps a reference to the record that owns it and reads the record's actor and data
    // anew on each call. It therefore follows a swap made by SetActorManager, but must not be used
    // after the record is erased.
    explicit ActorView(ActorRecord& record) : m_record(record) {}
    class SequenceView : public tun::IAnimationSequence {
    public:
        // The wrapper for a sequence that is active: frequency and weight go straight to the
        // running controller sequence, so a change made through it shows in the playback.
        float GetFrequency() const override { return m_sequence->GetFrequency(); }
        void SetFrequency(float frequency) override { m_sequence->SetFrequency(frequency); }
        float GetWeight() const override { return m_sequence->GetWeight(); }
        void SetWeight(float weight) override { m_sequence->SetWeight(weight); }
        float GetDuration() const override { return m_sequence->GetDuration(); }
        KyPointer<KyControllerSequence> m_sequence;
    };
    // The wrapper for the stored data of a sequence, which need not be playing. Data has no weight
    // of its own, so reads give 1 and writes are dropped, while a frequency written here goes to
    // the shared data.
    class DataView : public tun::IAnimationSequence {
    public:
        float GetFrequency() const override { return m_data->GetFrequency(); }
        void SetFrequency(float frequency) override { m_data->SetFrequency(frequency); }
        float GetWeight() const override { return 1.0f; }
        void SetWeight(float) override {}
        float GetDuration() const override { return m_data->GetDuration(); }
        KyPointer<KySequenceData> m_data;
    };

    // The answer comes from the name map of the actor file, so it needs no actor. Before
    // BuildSequenceNameMaps has run the map is empty and every name gives kNoSequence.
    uint32_t GetSequenceID(const tov::utf8string& name) const override {
        if (m_record.data == nullptr) return kNoSequence;
        auto found = m_record.data->nameToId.find(name);
        return found != m_record.data->nameToId.end() ? found->second : kNoSequence;
    }
    // On false `name` keeps what it held. A known id whose sequence has no name still answers
    // true, with an empty text.
    bool GetSequenceName(uint32_t id, tov::utf8string& name) const override {
        if (m_record.data == nullptr) return false;
        auto found = m_record.data->idToName.find(id);
        if (found == m_record.data->idToName.end()) return false;
        name = found->second;
        return true;
    }
    // From here on the calls use the actor without a null test. GetActorAnimation hands out the
    // view only while the record has an actor, and a caller that keeps the view must make sure
    // that this still holds.
    uint32_t GetCurrentSequenceID() const override { return Actor()->GetCurrentSequenceID(); }
    uint32_t GetNextSequenceID() const override { return Actor()->GetNextSequenceID(); }
    uint32_t GetTargetSequenceID() const override { return Actor()->GetTargetAnimation(); }
    int32_t GetTransitionState() const override {
        return static_cast<int32_t>(Actor()->GetTransitionState());
    }
    void SetTargetAnimation(uint32_t id) override { Actor()->SetTargetAnimation(id); }
    void Reset() override { Actor()->Reset(); }
    // The result is one object inside the view, pointed at a new sequence by each successful call.
    // Asking for sequence 4 after sequence 3 makes the pointer received for 3 speak of 4, so
    // finish with one before asking for the next.
    tun::IAnimationSequence* GetActiveSequence(uint32_t id) override {
        KyControllerSequence* sequence = Actor()->GetActiveSequence(id, true, true);
        if (sequence == nullptr) return nullptr;
        m_active.m_sequence = sequence;
        return &m_active;
    }
    // As with GetActiveSequence, the view has a single slot for the result. The data slot is
    // separate, so an active sequence and a data sequence can be held side by side.
    tun::IAnimationSequence* GetSequence(uint32_t id) override {
        KySequenceData* data = Actor()->GetSequence(id);
        if (data == nullptr) return nullptr;
        m_data.m_data = data;
        return &m_data;
    }
    void ClearTextKeyCallbacks() override {
        Actor()->ClearCallbacks();
        // The ease-out times serve the end-of-sequence callback, so they go together with the
        // callbacks.
        m_record.easeOutTimes.clear();
    }
    void GetActiveSequenceNames(tun::TextList& names) const override {
        KyControllerManager* manager = Actor()->GetControllerManager();
        if (manager == nullptr) return;
        // Slots can be empty and a sequence can lack its data, so both are tested. Names are
        // appended to what the list already holds.
        for (uint32_t slot = 0; slot < manager->GetSequenceSlotCount(); ++slot) {
            KyControllerSequence* sequence = manager->GetSequenceAt(slot);
            if (sequence != nullptr && sequence->GetSequenceData() != nullptr)
                names.push_back(sequence->GetSequenceData()->GetName().GetText());
        }
    }
    bool IsControllerPaused() const override { return Actor()->IsPaused(); }
    // The actor's own pause: it keeps its resume reference, then pauses its
    // controller manager.
    void SetControllerPaused(bool paused) override { Actor()->SetPaused(paused); }
    double GetLastUpdateTime() const override { return Actor()->GetCurrentTime(); }
    // This call and the next belong to the interface but change nothing here: OnTick passes the
    // time to the actors.
    void SetPauseTime(double) override {}
    void MarkControllerForUpdate() override {}

private:
    KyActorManager* Actor() const { return m_record.actor; }
    ActorRecord& m_record;
    SequenceView m_active;
    DataView m_data;
};

AnimationService::AnimationService() { m_priority = kPriority; }

AnimationService::~AnimationService() {
    // The records go before m_actorData because they hold plain pointers into it, and their
    // destructors still speak to the actors.
    m_actors.clear();
    m_pendingLocations.clear();
    m_inFlight.clear();
    m_cacheRequests.clear();
    m_uncacheRequests.clear();
    m_actorData.clear();
}

//===--- [life] -------------------------------------------------------===//

int32_t AnimationService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    m_messages = manager->GetSystemServiceAs<tov::MessageService>();
    m_factories = manager->GetSystemServiceAs<tov::AssetFactoryManager>();
    m_entityManager = manager->GetSystemServiceAs<tun::EntityManager>();
    // All three services are needed from the first message on, so a missing one fails the start
    // here instead of being tested for at each use.
    if (m_messages == nullptr || m_factories == nullptr || m_entityManager == nullptr)
        return tov::kStepFailed;
    // Messages can arrive from here on, before OnInit has found the scene-graph service. Until
    // then Host may answer null, and its callers test for that.
    SubscribeToMessages();
    return tov::kPreInitSucceeded;
}

bool AnimationService::SubscribeToMessages() {
    m_messages->Subscribe(this, &kActorMessageCategory, 0, false);
    m_preloadRequestCategory = tun::EntityManager::GetPreloadRequestCategory();
    m_messages->Subscribe(this, &m_preloadRequestCategory, 0, false);
    // The service only posts on this category and does not subscribe to it. Registering it makes
    // the service a participant in entity preloads, which is why HandlePreloadRequest also answers
    // for entities that are no actors.
    m_preloadResponseCategory = m_messages->GetGloballyUniqueCategory();
    m_entityManager->RegisterPreloadParticipant(m_preloadResponseCategory);
    // Four categories share one handler. The category of a locator answer tells
    // HandleAssetLocatorResponse whether the question was for an entity, a reload, a cache request
    // or an uncache request.
    for (tov::Category* category :
         {&m_locateCategory, &m_reloadCategory, &m_cacheLocateCategory, &m_uncacheLocateCategory}) {
        *category = tov::AssetLocatorService::MakeResponseCategory();
        m_messages->Subscribe(this, category, 0, false);
    }
    // The category has two uses: the factory manager finds the factory by it, and the answers come
    // back on it. The factory is registered before the first request can be posted.
    m_kfmCategory = m_messages->GetGloballyUniqueCategory();
    m_factory = new KFMFactory(m_factories);
    tov::AssetFactoryManager::RegisterAssetFactory(m_kfmCategory, m_factory);
    m_messages->Subscribe(this, &m_kfmCategory, 0, false);
    m_sceneGraphCacheCategory = m_messages->GetGloballyUniqueCategory();
    m_messages->Subscribe(this, &m_sceneGraphCacheCategory, 0, false);
    return true;
}

// The start is repeated while a needed service is not ready. State 0 fails it, states 1 and 2
// answer pending, and other states let it go on.
int32_t AnimationService::OnInit() {
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    for (tov::ClassID needed : {SceneGraphService::kClassID, tun::EntityManager::kClassID}) {
        const int32_t state = manager->GetSystemServiceState(needed);
        if (state == 0) return tov::kStepFailed;
        if (state == 1 || state == 2) return tov::kStepPending;
    }
    // The cast gives null if the service is of another class. Host then has nothing to wrap and
    // answers null unless an outside host was set.
    m_sceneGraphs = dynamic_cast<SceneGraphService*>(manager->GetSystemService(SceneGraphService::kClassID));
    // The reload manager is optional: without it the service runs but hears of no changed files.
    // The flag records that the handlers were registered, so that shutdown undoes only what was
    // done.
    if (tov::ReloadManager* reloads = Reloads()) {
        reloads->RegisterHandler(m_animationTag, this);
        reloads->RegisterHandler(m_sequenceFileTag, this);
        m_reloadHandlerRegistered = true;
    }
    return tov::kStepComplete;
}

// The manager is looked up at each call and not kept, since its life is not tied to this
// service's. The result can be null.
tov::ReloadManager* AnimationService::Reloads() const {
    tov::ServiceManager* manager = GetManager();
    return manager != nullptr ? manager->GetSystemServiceAs<tov::ReloadManager>() : nullptr;
}

// Advances each actor that is not suspended to the game clock's present time. It passes the
// absolute time, not a step, so an actor whose suspension ends gets the current time on its next
// update.
int32_t AnimationService::OnTick() {
    tov::ServiceManager* manager = GetManager();
    const float time =
        manager != nullptr ? static_cast<float>(manager->GetTime(tov::GameClock::kClassID)) : 0.0f;
    for (auto& [id, record] : m_actors)
        if (record.actor != nullptr && !record.updateSuspended) record.actor->Update(time);
    // Pending, not complete: the tick has no last step.
    return tov::kStepPending;
}

int32_t AnimationService::OnShutdown() {
    // The reload manager may outlive the service: it must not call it later.
    if (m_reloadHandlerRegistered) {
        if (tov::ReloadManager* reloads = Reloads()) {
            reloads->UnregisterHandler(m_animationTag, this);
            reloads->UnregisterHandler(m_sequenceFileTag, this);
        }
        m_reloadHandlerRegistered = false;
    }
    // The pointer is cleared once the subscriptions are gone. The functions that post test it, so
    // nothing is sent during the rest of the shutdown.
    if (m_messages != nullptr) {
        m_messages->Unsubscribe(this, &kActorMessageCategory, false);
        // This list and the actor category above must match what SubscribeToMessages subscribed
        // to: the four locator categories, preload requests, KFM answers and scene-graph cache
        // answers. The preload response category is absent because it was not subscribed.
        for (tov::Category* category : {&m_locateCategory, &m_reloadCategory, &m_cacheLocateCategory,
                                        &m_uncacheLocateCategory, &m_preloadRequestCategory,
                                        &m_kfmCategory, &m_sceneGraphCacheCategory})
            m_messages->Unsubscribe(this, category, false);
        m_messages = nullptr;
    }
    if (m_factory != nullptr) {
        // The factory manager must let go of the factory before the pointer here is cleared, or a
        // late request could still reach it.
        tov::AssetFactoryManager::UnregisterAssetFactory(m_kfmCategory);
        m_factory = nullptr;
    }
    // The containers hold distinct entries, so an entity or file that came up many times counts
    // once in these totals.
    TOV_LOG(tov::kLogLvl0, "animation: %zu actors from %zu actor files, %zu incomplete, %zu failed",
            m_animatedEntities.size(), m_loadedFiles.size(), m_incompleteFiles.size(),
            m_failedFiles.size());
    // Records first, actor data last, as in the destructor: a record points at its actor data by a
    // plain pointer.
    m_actors.clear();
    m_pendingLocations.clear();
    m_inFlight.clear();
    m_cacheRequests.clear();
    m_uncacheRequests.clear();
    m_modelCacheRecords.clear();
    m_actorData.clear();
    m_sceneGraphs = nullptr;
    m_ownHost.reset();
    return tov::kStepComplete;
}

// A host set from outside takes precedence. Otherwise the scene-graph service is wrapped on first
// use and the wrapper is kept. Null means that there is neither, as before OnInit and after
// OnShutdown, and callers must be ready for it.
ActorModelHost* AnimationService::Host() {
    if (m_host != nullptr) return m_host;
    if (m_sceneGraphs == nullptr) return nullptr;
    if (m_ownHost == nullptr) m_ownHost = std::make_unique<SceneGraphModelHost>(m_sceneGraphs);
    return m_ownHost.get();
}

//===--- [entities] ---------------------------------------------------===//

tun::Entity* AnimationService::LookupEntity(tun::EntityID id) const {
    // Id 0 stands for no entity and is answered without asking the manager.
    return id != 0 && m_entityManager != nullptr ? m_entityManager->LookupEntity(id) : nullptr;
}

// Only the length and the prefix are tested, not the 36 characters that follow. A text of any
// other length counts as a tag and has to go through m_tagMap or the locator.
bool AnimationService::IsOwnURN(const tov::utf8string& id) {
    return id.size() == kOwnURNLength && BeginsWith(id, kUuidPrefix);
}

// An id in URN form is its own answer. Any other id resolves only if an earlier locator answer
// taught its URN. On false `urn` is untouched and the caller has to ask the locator.
bool AnimationService::ResolveAssetURN(const tov::utf8string& id, tov::utf8string& urn) const {
    if (IsOwnURN(id)) {
        urn = id;
        return true;
    }
    auto found = m_tagMap.find(id);
    if (found == m_tagMap.end()) return false;
    urn = found->second;
    return true;
}

// The result points into m_tagMap, so copy the text if it must outlast changes to the map.
const tov::utf8string* AnimationService::FindTagURN(const tov::utf8string& tag) const {
    auto found = m_tagMap.find(tag);
    return found != m_tagMap.end() ? &found->second : nullptr;
}

bool AnimationService::IsTemplateInUse(const tov::utf8string& urn) const {
    auto found = m_actorData.find(urn);
    return found != m_actorData.end() && found->second->templateInUse;
}

AnimationService::ActorData* AnimationService::FindData(const tov::utf8string& urn) {
    auto found = m_actorData.find(urn);
    return found != m_actorData.end() ? found->second.get() : nullptr;
}

bool AnimationService::ReadAssetId(tun::Entity* entity, tov::utf8string& id) const {
    // The property is declared as an asset id or as a string; both give the text.
    tov::ClassID type = 0;
    // Property reads answer 0 for success. The first call also gives the declared type, which
    // decides how the value is read below.
    if (entity == nullptr || entity->GetPropertyDataType(kAssetProperty, type) != 0) return false;
    if (type == tun::AssetIDType::kDataType) {
        tov::AssetID asset;
        if (entity->GetPropertyValue(kAssetProperty, &asset, type) != 0) return false;
        id = asset.urn;
        return true;
    }
    if (type == tun::StringType::kDataType)
        return entity->GetPropertyValue(kAssetProperty, &id, type) == 0;
    // A property of any other type counts as no asset id.
    return false;
}

// An actor entity needs both the actor model among its models and an asset id that is readable and
// not empty. `assetId` may be written even when the answer is false.
bool AnimationService::IsActorEntity(tun::Entity* entity, tov::utf8string& assetId) const {
    if (entity == nullptr || entity->GetModel() == nullptr ||
        !entity->GetModel()->ContainsModel(kActorModel))
        return false;
    return ReadAssetId(entity, assetId) && !assetId.empty();
}

bool AnimationService::ReadShare(tun::Entity* entity) const {
    // False is the start value, so an entity whose property gives nothing does not share and gets
    // a load of its own.
    bool share = false;
    entityreads::ReadBool(entity, kShareProperty, share);
    return share;
}

bool AnimationService::ReadCumulative(tun::Entity* entity) const {
    // Here the start value is true: accumulation is on unless the entity turns it off.
    bool cumulative = true;
    entityreads::ReadBool(entity, kCumulativeProperty, cumulative);
    return cumulative;
}

AnimationService::ActorRecord* AnimationService::FindRecord(tun::EntityID id) {
    auto found = m_actors.find(id);
    return found != m_actors.end() ? &found->second : nullptr;
}

// A record can exist with neither data nor actor, while its file is still being located or loaded.
// Success here therefore promises only a record, and callers test the members they need.
AnimationService::ActorRecord* AnimationService::GetOrCreateRecord(tun::EntityID id) {
    if (ActorRecord* record = FindRecord(id)) return record;
    ActorRecord* created = nullptr;
    return CreateActorData(id, &created) ? created : nullptr;
}

// Makes a record only when the entity's actor file is already loaded. Otherwise it answers false
// and leaves m_actors unchanged, and the caller must start a load.
bool AnimationService::CreateActorData(tun::EntityID id, ActorRecord** out) {
    tun::Entity* entity = LookupEntity(id);
    tov::utf8string assetId;
    tov::utf8string urn;
    if (!IsActorEntity(entity, assetId) || !ResolveAssetURN(assetId, urn)) return false;
    ActorData* data = FindData(urn);
    if (data == nullptr || data->actorTemplate == nullptr) return false;
    // The record must be in the map with its data set before AttachActor runs. AttachActor looks
    // the record up and, finding none, would call back into this function without end.
    ActorRecord& record = m_actors[id];
    record.entity = entity;
    record.data = data;
    AttachActor(data, entity, false);
    if (out != nullptr) *out = &record;
    return true;
}

// An entity can be announced when it already has a record, for instance one made on demand by
// GetOrCreateRecord. It is then brought up to date instead of being added twice.
void AnimationService::HandleEntityDiscoverMessage(EntityChangeMessage* message, const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    if (ActorRecord* record = FindRecord(entity->GetID()))
        RefreshActor(entity, *record);
    else
        AddActorEntity(entity);
}

void AnimationService::AddActorEntity(tun::Entity* entity) {
    tov::utf8string assetId;
    if (!IsActorEntity(entity, assetId)) return;
    ActorRecord* record = nullptr;
    // With the file loaded, the record is made and attached at once. RefreshActor then finds the
    // same URN and only synchronizes the model.
    if (CreateActorData(entity->GetID(), &record)) {
        RefreshActor(entity, *record);
        return;
    }
    // A record with just the entity in it marks the entity as waiting. HandleActorAssetLocated and
    // AttachActor look for it when the file arrives, and an update in the meantime finds it
    // instead of adding the entity again.
    m_actors[entity->GetID()].entity = entity;
    RequestActorData(entity, assetId, false);
}

// Takes the record out of its actor file. The record's actor must still be set at this point,
// because the comparison with the template decides whether the template becomes free.
void AnimationService::DetachFromData(ActorRecord& record) {
    ActorData* data = record.data;
    if (data == nullptr) return;
    data->entities.erase(record.entity != nullptr ? record.entity->GetID() : 0);
    // The template is lent to one entity at a time. It is free again when its holder leaves or
    // when no entity is left, and the next entity to get a model can then take it without cloning.
    if (record.actor == data->actorTemplate || data->entities.empty()) data->templateInUse = false;
    // The pointer is cleared before the erase, since the data it points at may be gone after the
    // next line.
    record.data = nullptr;
    EraseDataIfUnused(data);
}

// The data is destroyed here unless InUse holds it back, so callers must not touch the pointer
// afterwards.
void AnimationService::EraseDataIfUnused(ActorData* data) {
    if (data == nullptr || data->InUse()) return;
    m_actorData.erase(data->urn);
}

void AnimationService::DropModel(tun::Entity* entity) {
    if (ActorModelHost* host = Host()) host->DropModel(entity);
}

// Chooses between three outcomes for an entity that already has a record: a non-URN id on a loaded
// actor removes the actor, an unchanged file only synchronizes the model, and anything else
// requests the new file as a replacement.
void AnimationService::RefreshActor(tun::Entity* entity, ActorRecord& record) {
    tov::utf8string assetId;
    if (!ReadAssetId(entity, assetId)) return;
    if (!BeginsWith(assetId, "urn:") && record.data != nullptr) {
        // Detaching comes before the actor is released, because DetachFromData compares the
        // record's actor with the template. With the actor already null, a lent template could
        // stay marked as in use.
        DetachFromData(record);
        record.ReleaseActorManager();
        PostActorRemoved(entity);
        DropModel(entity);
        return;
    }
    tov::utf8string urn;
    // The resolved URNs are compared, not the texts, so a tag and the URN it stands for count as
    // the same file and cause no reload.
    if (record.data != nullptr && ResolveAssetURN(assetId, urn) && urn == record.data->urn) {
        if (ActorModelHost* host = Host()) host->Synchronize(entity);
        return;
    }
    RequestActorData(entity, assetId, true);
}

void AnimationService::HandleEntityUpdatedMessage(EntityChangeMessage* message, const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    // Updates that leave the asset property alone end here, so moving an entity or changing other
    // properties does not disturb its actor.
    if (entity == nullptr || entity->GetChangedProperties().count(kAssetProperty) == 0) return;
    if (FindRecord(entity->GetID()) == nullptr) {
        AddActorEntity(entity);
        return;
    }
    tov::utf8string assetId;
    if (ReadAssetId(entity, assetId)) RequestActorData(entity, assetId, true);
}

void AnimationService::HandleEntityRemovedMessage(EntityChangeMessage* message, const tov::Category&) {
    if (tun::Entity* entity = message->GetEntity()) RemoveActor(entity->GetID(), true);
}

// Picks the shortest road to the actor file: attach to a loaded template, join a load in flight,
// load again from a known path, or ask the locator. `replace` travels with the entity, so that
// AttachActor knows later whether a former actor has to go.
void AnimationService::RequestActorData(tun::Entity* entity, const tov::utf8string& assetId,
                                        bool replace) {
    const tun::EntityID id = entity->GetID();
    tov::utf8string urn;
    if (ResolveAssetURN(assetId, urn)) {
        const bool share = ReadShare(entity);
        ActorData* data = FindData(urn);
        // A sharing entity needs no load when the template exists, and the request ends within
        // this call.
        if (share && data != nullptr && data->actorTemplate != nullptr) {
            AttachActor(data, entity, replace);
            return;
        }
        // The file is on its way for another sharing entity, so this one joins that load's waiting
        // list and no second request is sent.
        if (share && data == nullptr) {
            for (const PendingPtr& load : m_inFlight) {
                if (load->assetId == assetId && load->shared) {
                    load->waiting.push_back({id, replace});
                    return;
                }
            }
        }
        // An entity that does not share gets its own load even though the file is known. The known
        // path saves the question to the locator.
        if (!share && data != nullptr) {
            auto load = std::make_shared<PendingLoad>();
            load->assetId = assetId;
            load->path = data->kfmPath;
            load->urn = urn;
            load->waiting.push_back({id, replace});
            SendKFMRequest(load, ReadCumulative(entity));
            return;
        }
    }
    AddPendingLocate(assetId, {id, replace});
}

// The answer arrives later in HandleAssetLocatorResponse under the given category. Without a
// locator service no question is sent.
void AnimationService::Locate(const tov::utf8string& id, const tov::Category& category) {
    tov::ServiceManager* manager = GetManager();
    auto* locator = manager != nullptr ? dynamic_cast<tov::IAssetLocatorService*>(
                                             manager->GetSystemService(tov::kAssetLocatorServiceClassID))
                                       : nullptr;
    if (locator != nullptr) locator->Locate(id, category, 0);
}

// One question is asked per asset id. If three entities name the same unknown asset, the first
// causes the locate and the other two are added to its waiting list.
void AnimationService::AddPendingLocate(const tov::utf8string& assetId, Waiting waiting) {
    auto found = m_pendingLocations.find(assetId);
    if (found != m_pendingLocations.end()) {
        found->second->waiting.push_back(waiting);
        return;
    }
    auto load = std::make_shared<PendingLoad>();
    load->assetId = assetId;
    load->waiting.push_back(waiting);
    // The entry is stored before the question goes out, so that the answer finds it however soon
    // it comes.
    m_pendingLocations.emplace(assetId, load);
    Locate(assetId, m_locateCategory);
}

// With `erase` the record goes too, which is right for an entity that left. Without it the record
// stays, empty of data and actor, so a later change of asset still finds the entity known.
void AnimationService::RemoveActor(tun::EntityID id, bool erase) {
    auto found = m_actors.find(id);
    if (found == m_actors.end()) return;
    ActorRecord& record = found->second;
    if (ActorData* data = record.data) {
        data->entities.erase(id);
        // The same rule as in DetachFromData: the template becomes free when its holder leaves or
        // nobody is left. It has to be read before the record or its actor is let go below.
        if (data->actorTemplate == record.actor || data->entities.empty()) data->templateInUse = false;
        record.data = nullptr;
        EraseDataIfUnused(data);
    }
    if (erase)
        m_actors.erase(found);
    else
        record.ReleaseActorManager();
    // The entity is looked up by id because the record may be erased by now. The message is sent
    // whether or not the record had an actor.
    PostActorRemoved(LookupEntity(id));
}

//===--- [loads] ------------------------------------------------------===//

void AnimationService::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                  const tov::Category& category) {
    const auto& locations = response->GetLocations();
    const tov::utf8string query = response->GetURI();
    // Teaches the tag its URN, so that the next request for the same tag skips the locator. With
    // several locations the tag has no single meaning, and nothing is remembered.
    if (!IsOwnURN(query) && locations.size() == 1) m_tagMap[query] = locations.begin()->first;
    // The two cache branches come before the test for an empty answer, because their requesters
    // must be answered even when nothing was found.
    if (category == m_cacheLocateCategory) {
        HandleCacheAssetLocated(query, *response);
        return;
    }
    if (category == m_uncacheLocateCategory) {
        HandleUncacheAssetLocated(query, *response);
        return;
    }
    if (locations.empty()) return;
    if (category == m_reloadCategory) {
        // When several locations are given, a reload uses the first one and ignores the others.
        const auto& [urn, location] = *locations.begin();
        HandleAssetReloadLocated(query, urn, location.path, location.tagURN);
        return;
    }
    if (category == m_locateCategory) {
        auto found = m_pendingLocations.find(query);
        if (found == m_pendingLocations.end()) return;
        // The shared pointer is copied and the entry erased before the work starts. A request for
        // the same id made from now on asks anew and does not join a list that is being emptied.
        PendingPtr pending = found->second;
        m_pendingLocations.erase(found);
        const auto& [urn, location] = *locations.begin();
        HandleActorAssetLocated(pending, urn, location.path);
    }
}

// Sorts the waiting entities. Those that are gone are dropped, those that do not share get loads
// of their own, and sharing ones attach to a loaded template or join a load in flight. Whatever
// remains in the list waits for the one load sent at the end.
void AnimationService::HandleActorAssetLocated(const PendingPtr& pending, const tov::utf8string& urn,
                                               const tov::utf8string& path) {
    ActorData* data = FindData(urn);
    const bool loaded = data != nullptr && data->actorTemplate != nullptr;
    PendingPtr joinable;
    if (!loaded) {
        for (const PendingPtr& load : m_inFlight)
            if (load->assetId == pending->assetId && load->shared) joinable = load;
    }
    bool lastShare = false;
    for (auto it = pending->waiting.begin(); it != pending->waiting.end();) {
        tun::Entity* entity = LookupEntity(it->entity);
        // A waiting entity normally still has the record AddActorEntity made. If it was removed
        // meanwhile, one more attempt is made to create a record, and failing that the entity
        // leaves the list.
        if (entity == nullptr ||
            (FindRecord(it->entity) == nullptr && !CreateActorData(it->entity, nullptr) &&
             FindRecord(it->entity) == nullptr)) {
            it = pending->waiting.erase(it);
            continue;
        }
        const bool share = ReadShare(entity);
        lastShare = share;
        if (!share) {
            // A separate load holding one entity: of five waiting entities of which two do not
            // share, those two cause two requests and the other three share one.
            auto own = std::make_shared<PendingLoad>();
            own->assetId = pending->assetId;
            own->path = path;
            own->urn = urn;
            own->waiting.push_back(*it);
            SendKFMRequest(own, ReadCumulative(entity));
            it = pending->waiting.erase(it);
        } else if (loaded) {
            AttachActor(data, entity, it->replace);
            it = pending->waiting.erase(it);
        } else if (joinable != nullptr) {
            joinable->waiting.push_back(*it);
            it = pending->waiting.erase(it);
        } else {
            ++it;
        }
    }
    // Everyone was served or moved to another load, so no request is needed.
    if (pending->waiting.empty()) return;
    pending->path = path;
    pending->urn = urn;
    pending->shared = lastShare;
    // One load has one accumulation mode, taken from the first waiting entity. An entity that
    // wants the other mode gets a matching clone in HandleSceneGraphAddedMessage.
    SendKFMRequest(pending, ReadCumulative(LookupEntity(pending->waiting.front().entity)));
}

void AnimationService::SendKFMRequest(const PendingPtr& pending, bool cumulative) {
    // The load is listed before the request is posted, because the answer carries only the asset
    // id and is matched against this list.
    m_inFlight.push_back(pending);
    if (m_messages == nullptr) return;
    tov::SmartPointer<KFMFactoryRequest> request(
        new KFMFactoryRequest(pending->assetId, m_kfmCategory, pending->path, cumulative));
    m_messages->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
}

void AnimationService::HandleKFMFactoryResponse(tov::AssetLoadResponse* response,
                                                const tov::Category& category) {
    // Plain load responses are a general message class, so answers of other loads are turned away
    // by their category.
    if (category != m_kfmCategory) return;
    PendingPtr pending;
    // The list is in order of sending and the first match is taken. When several loads of one
    // asset are in flight, the oldest is served first.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        if ((*it)->assetId == response->GetURN()) {
            pending = *it;
            m_inFlight.erase(it);
            break;
        }
    }
    if (pending == nullptr) return;
    // Another class on this category carries no actor: a failed load.
    KyActorManager* loaded = response->GetClassID() == KFMFactoryResponse::kClassID
                                 ? static_cast<KFMFactoryResponse*>(response)->GetTemplate()
                                 : nullptr;
    // This has to come before the cache work below: it creates the actor data that FindData then
    // looks for.
    HandleActorDataLoaded(loaded, response->GetResult(), pending);
    const CacheRequestPtr request = pending->cacheRequest;
    if (request == nullptr) return;
    auto& paths = request->pendingKFMPaths;
    // One entry is removed per answer, so a path listed twice still waits for its second answer.
    auto at = std::find(paths.begin(), paths.end(), pending->path);
    if (at != paths.end()) paths.erase(at);
    ActorData* data = loaded != nullptr ? FindData(pending->urn) : nullptr;
    if (data != nullptr && data->actorTemplate != nullptr) {
        // Entities waiting for a preload are served first. The model is cached as well when
        // someone asked for caching outright, so a request that is both kinds gets both.
        if (request->entityPreload) PreloadEntityModels(*request, *data);
        if (!request->entityPreload || request->respond) CacheModel(*request, *data, pending->path);
    } else {
        // A plain answer may carry a success code without an actor.
        const int32_t result = response->GetResult();
        // The two KFM codes are replaced because they are no errors, and 0 because SendResponses
        // reads a failure of 0 as success and would answer kCached. Other codes are passed on as
        // they are.
        request->failure =
            result == kKFMLoaded || result == kKFMSequencesMissing || result == 0 ? kKFMNotParsed : result;
    }
    CompleteCacheRequest(pending->assetId, request);
}

// Turns an answer into actor data and serves the waiting entities. With no actor, it takes the
// former actor away from the entities that were to replace theirs. `pending` leaves with an empty
// waiting list in both cases.
void AnimationService::HandleActorDataLoaded(KyActorManager* loaded, int32_t result,
                                             const PendingPtr& pending) {
    if (loaded != nullptr) {
        m_loadedFiles.insert(pending->path);
        // An actor with missing sequences is still used. The insert tells whether the path is new,
        // so each incomplete file is logged once.
        if (result == kKFMSequencesMissing) {
            if (m_incompleteFiles.insert(pending->path).second)
                TOV_LOG(tov::kLogErr1, "animation: %s: result %d", pending->path.c_str(), result);
        }
        ActorData* data = FindData(pending->urn);
        // The first load of a file creates its data, and a reload swaps the template in existing
        // data. If the data exists and this is no reload, the new actor is not kept and the
        // waiting entities attach to the template already there.
        if (data == nullptr) {
            auto created = std::make_unique<ActorData>();
            created->urn = pending->urn;
            created->kfmPath = pending->path;
            created->actorTemplate = loaded;
            data = created.get();
            m_actorData[pending->urn] = std::move(created);
        } else if (pending->reload) {
            data->actorTemplate = loaded;
            // The new template has been lent to nobody yet.
            data->templateInUse = false;
        }
        std::list<Waiting> waiting;
        // The list is emptied before the entities are attached, since attaching delivers messages
        // and must not find these entities still waiting.
        waiting.swap(pending->waiting);
        for (const Waiting& entry : waiting)
            if (tun::Entity* entity = LookupEntity(entry.entity)) AttachActor(data, entity, entry.replace);
        return;
    }
    if (m_failedFiles.insert(pending->path).second)
        TOV_LOG(tov::kLogErr1, "animation: %s: result %d", pending->path.c_str(), result);
    std::list<Waiting> waiting;
    waiting.swap(pending->waiting);
    for (const Waiting& entry : waiting) {
        tun::Entity* entity = LookupEntity(entry.entity);
        // Entities that were not replacing anything keep what they have, including a model drawn
        // before the load. Only a replacement that failed takes the old actor and model away.
        if (!entry.replace || entity == nullptr) continue;
        // The record is kept, so that a later change of the asset property finds the entity known
        // and can try again.
        RemoveActor(entry.entity, false);
        DropModel(entity);
    }
}

// Ties an entity to an actor file and asks the host for the model. The record's actor is set
// later, when HandleSceneGraphAddedMessage hears that the model arrived. The data must have its
// template.
void AnimationService::AttachActor(ActorData* data, tun::Entity* entity, bool replace) {
    ActorRecord* record = FindRecord(entity->GetID());
    if (record == nullptr) {
        if (!CreateActorData(entity->GetID(), &record)) return;
        return;  // creating the record attached it
    }
    record->entity = entity;
    if (replace) {
        // Reloading the same file keeps the tie, since detaching the last entity could destroy the
        // very data that is being attached.
        if (record->data != nullptr && record->data != data) DetachFromData(*record);
        // Both marks wait for the new model: HandleSceneGraphAddedMessage reads and clears them
        // once the actor exists.
        record->applyPropertiesPending = true;
        record->announcePending = true;
        // Listeners are told before the model is dropped, so they hear of the removal while the
        // old model still stands.
        PostActorRemoved(entity);
        DropModel(entity);
    }
    data->entities.insert(entity->GetID());
    record->data = data;
    // The entity now counts as a user of the data, so its preload mark is no longer needed. It was
    // added to the users first, which leaves no moment in which neither holds the data.
    data->preloading.erase(entity->GetID());
    KyKFMTool* tool = data->actorTemplate->GetKFMTool();
    if (tool == nullptr) return;
    KyFixedString model = tool->GetFullModelPath();
    if (ActorModelHost* host = Host())
        host->AttachModelFile(entity, model.Exists() ? model.GetText() : "", !replace, ReadShare(entity));
}

//===--- [models] -----------------------------------------------------===//

void AnimationService::HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message, const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    ActorRecord* record = FindRecord(entity->GetID());
    // Models of entities that are no actors pass through here too, as do models that appear before
    // the actor file is loaded. Neither has data to build an actor from.
    if (record == nullptr || record->data == nullptr) return;
    ActorData& data = *record->data;
    ActorModelHost* host = Host();
    KyAVObject* root = host != nullptr ? host->GetModelRoot(entity->GetID()) : nullptr;
    const bool cumulative = ReadCumulative(entity);
    // A reference is held on the former actor, because SetActorManager may drop the record's own
    // and the callbacks are copied from it further down.
    KyPointer<KyActorManager> old = record->actor;
    // The first entity to get its model takes the template itself, and later ones get clones while
    // it is lent out. With three entities on one file, the first holds the template and the other
    // two hold clones.
    if (data.templateInUse && data.actorTemplate != record->actor) {
        KyPointer<KyActorManager> clone = data.actorTemplate->Clone(root, cumulative);
        record->SetActorManager(clone);
    } else {
        data.templateInUse = true;
        KyActorManager* actor = data.actorTemplate;
        // The sequence to play is noted before the root changes and set again afterwards. An actor
        // without a target continues with its current sequence.
        const uint32_t target = actor->GetTargetAnimation() != kNoSequence ? actor->GetTargetAnimation()
                                                                          : actor->GetCurrentSequenceID();
        actor->ChangeModelRoot(root);
        actor->SetTargetAnimation(target);
        KyControllerManager* manager = actor->GetControllerManager();
        // When the template was loaded in the other accumulation mode, a clone in the wanted mode
        // takes its place as the template. If cloning fails, the old template stays in use.
        if (manager != nullptr && manager->IsCumulative() != cumulative) {
            KyPointer<KyActorManager> clone = actor->Clone(root, cumulative);
            if (clone != nullptr) data.actorTemplate = clone;
        }
        // The name maps are built here, when the template gets its model, and not at load time.
        // Lookups by name find nothing before this has happened once for the file.
        BuildSequenceNameMaps(data);
        record->SetActorManager(data.actorTemplate);
    }
    // Callbacks are carried over only when the actor really changed. An entity without a former
    // actor uses a newly made, empty manager as the source.
    if (record->actor != old && record->actor != nullptr) {
        if (old != nullptr) {
            record->actor->CopyCallbacks(*old);
        } else {
            KyPointer<KyActorManager> none = new KyActorManager(nullptr, false);
            record->actor->CopyCallbacks(*none);
        }
    }
    if (record->actor != nullptr) m_animatedEntities.insert(entity->GetID());
    if (record->applyPropertiesPending) {
        record->applyPropertiesPending = false;
        // Properties are applied before the actor is announced, so listeners find the position and
        // default sequence already set.
        ApplyEntityAnimationProperties(entity, *record);
    }
    if (record->announcePending) {
        record->announcePending = false;
        PostActorAdded(entity);
    }
}

void AnimationService::HandleSceneGraphRemovedMessage(SceneGraphRemovedMessage* message,
                                                      const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    ActorRecord* record = FindRecord(entity->GetID());
    // A record still waiting for its model has no actor to detach. An
    // entity's own model drawn before its actor file loaded is replaced by
    // the actor's model, and that removal must not claim the template: the
    // addition that follows would then clone it and never name its clips.
    if (record == nullptr || record->data == nullptr || record->actor == nullptr) return;
    ActorData& data = *record->data;
    // The template is lent to another entity, so it must keep its root. This record gets a new
    // clone without a model, and SetActorManager carries its callbacks and target across.
    if (data.templateInUse && data.actorTemplate != record->actor) {
        KyControllerManager* manager = data.actorTemplate->GetControllerManager();
        KyPointer<KyActorManager> clone =
            data.actorTemplate->Clone(nullptr, manager != nullptr && manager->IsCumulative());
        record->SetActorManager(clone);
        return;
    }
    // Here the template itself loses its model. The target is saved around the change of root in
    // the same way as when a model is added, so that playback can resume with the next model.
    data.templateInUse = true;
    KyActorManager* actor = data.actorTemplate;
    const uint32_t target = actor->GetTargetAnimation() != kNoSequence ? actor->GetTargetAnimation()
                                                                      : actor->GetCurrentSequenceID();
    actor->ChangeModelRoot(nullptr);
    actor->SetTargetAnimation(target);
}

// Adds to the maps or overwrites entries, and removes none, so it can run again after a reload. If
// two sequences have the same name, the later id wins in nameToId while both keep their entry in
// idToName.
void AnimationService::BuildSequenceNameMaps(ActorData& data) {
    KyActorManager* actor = data.actorTemplate;
    KyKFMTool* tool = actor != nullptr ? actor->GetKFMTool() : nullptr;
    if (tool == nullptr) return;
    for (uint32_t id : tool->GetSequenceIDs()) {
        KySequenceData* sequence = actor->GetSequence(id);
        if (sequence != nullptr && sequence->GetName().Exists()) {
            const tov::utf8string name = sequence->GetName().GetText();
            data.nameToId[name] = id;
            data.idToName[id] = name;
        } else {
            // A sequence without data or name is still listed by id. ReloadSequenceFile walks
            // idToName, so this entry lets a file that was missing at load time be recognized when
            // it appears.
            data.idToName[id] = tov::utf8string();
        }
    }
}

void AnimationService::ApplyEntityAnimationProperties(tun::Entity* entity, ActorRecord& record) {
    KyActorManager* actor = record.actor;
    if (actor == nullptr) return;
    // Only a root that is a node can be moved; other roots are left where they are.
    if (KyNode* node = KyDynamicCast<KyNode>(actor->GetModelRoot())) {
        // A translation that is not finite reads as the origin.
        tov::Point3 translation{0.0f, 0.0f, 0.0f};
        entityreads::ReadPoint3(entity, kTranslationProperty, translation);
        node->SetTranslate(KyPoint3{translation.x, translation.y, translation.z});
    }
    // The default sequence is for an actor that has nothing to do. One that kept a target or
    // current sequence across a change of model is not interrupted, and an unknown default name
    // leaves the actor idle.
    if (actor->GetTargetAnimation() == kNoSequence && actor->GetCurrentSequenceID() == kNoSequence &&
        record.data != nullptr) {
        tov::utf8string name;
        if (entity->GetPropertyValue(kDefaultSequenceProperty, &name, tun::StringType::kDataType) == 0) {
            auto found = record.data->nameToId.find(name);
            if (found != record.data->nameToId.end()) actor->SetTargetAnimation(found->second);
        }
    }
}

// Delivered directly and not posted for the next tick as the load requests are, so subscribers run
// inside this call. The caller's record must be in order beforehand.
void AnimationService::PostActorAdded(tun::Entity* entity) {
    if (m_messages == nullptr) return;
    tov::SmartPointer<ActorAddedMessage> message(new ActorAddedMessage(entity));
    m_messages->DeliverToSubscribers(message, kActorMessageCategory, false);
}

void AnimationService::PostActorRemoved(tun::Entity* entity) {
    if (m_messages == nullptr) return;
    tov::SmartPointer<ActorRemovedMessage> message(new ActorRemovedMessage(entity));
    m_messages->DeliverToSubscribers(message, kActorMessageCategory, false);
}

//===--- [records] ----------------------------------------------------===//

AnimationService::ActorRecord::~ActorRecord() {
    // The actor may live on as the file's template, so its pointer back to this record has to go.
    // It is cleared before Reset, so that stopping the sequences cannot call a record that is
    // being destroyed.
    if (actor != nullptr) {
        actor->SetCallbackObject(nullptr);
        actor->Reset();
    }
}

// Unlike the destructor this does not reset the actor, so an actor that others still hold keeps
// its sequences. It just stops calling this record.
void AnimationService::ActorRecord::ReleaseActorManager() {
    if (actor != nullptr) actor->SetCallbackObject(nullptr);
    actor = nullptr;
}

void AnimationService::ActorRecord::SetActorManager(KyActorManager* next) {
    // The old actor must stop calling this record even when others still hold it. If `next` is the
    // same actor, the last line sets the callback object again.
    if (actor != nullptr) actor->SetCallbackObject(nullptr);
    // On a real change, callbacks and the sequence to play move to the new actor, so listeners and
    // motion outlast a swap. The first actor of a record has nothing to inherit.
    if (actor != nullptr && next != nullptr && next != actor) {
        next->CopyCallbacks(*actor);
        const uint32_t target = actor->GetTargetAnimation() != kNoSequence ? actor->GetTargetAnimation()
                                                                          : actor->GetCurrentSequenceID();
        next->SetTargetAnimation(target);
    }
    // This assignment can drop the last reference to the old actor, so everything needed from it
    // is copied before.
    actor = next;
    if (actor != nullptr) actor->SetCallbackObject(this);
}

void AnimationService::ActorRecord::TextKeyEvent(KyActorManager* manager, uint32_t id,
                                                 const KyFixedString& textKey, KyTextKeyMatch* match,
                                                 KyControllerSequence*, float time) {
    // Matches of other kinds carry no behaviour name and are passed over. The cast also accepts
    // TextKeyMatchAll, which derives from TextKeyBehavior.
    if (auto* behavior = KyDynamicCast<TextKeyBehavior>(match))
        behavior->FireEvent(entity, manager, id, textKey, time);
}

// Called for sequences registered by ActivateLayeredSequence with autoDeactivate. The ease-out
// time stored there is used, and without one the sequence is stopped with 0.
void AnimationService::ActorRecord::EndOfSequence(KyActorManager* manager, uint32_t id,
                                                  KyControllerSequence*, float) {
    auto found = easeOutTimes.find(id);
    manager->DeactivateSequence(id, found != easeOutTimes.end() ? found->second : 0.0f);
}

void AnimationService::TextKeyBehavior::FireEvent(tun::Entity* entity, KyActorManager* actor,
                                                  uint32_t sequence, const KyFixedString& key,
                                                  float eventTime) {
    // An event needs a living entity, a model to address it to and a behaviour name. A listener
    // with an empty name is accepted at registration and stays silent here.
    if (entity == nullptr || m_behavior.empty() || entity->IsDestroyInProgress() ||
        entity->GetModel() == nullptr)
        return;
    tov::DataStream stream(1024);
    // The receiver must read in this order: sequence id, key text, the actor's current time, the
    // time of the event. The two times can differ, as the key may lie before the moment of the
    // update that noticed it.
    stream.WriteUInt32(sequence);
    stream.WriteString(key.Exists() ? key.GetText() : "");
    stream.WriteFloat32(actor != nullptr ? actor->GetCurrentTime() : 0.0f);
    stream.WriteFloat32(eventTime);
    entity->SendEvent(entity->GetID(), entity->GetModel()->GetName(), m_behavior, &stream,
                      tov::utf8string(), 0.0);
}

//===--- [operations] -------------------------------------------------===//

KyActorManager* AnimationService::GetActorManager(tun::EntityID entity) {
    // The record may be made here, yet the actor stays null until the entity's model has arrived.
    // Callers treat null as a failed operation.
    ActorRecord* record = GetOrCreateRecord(entity);
    return record != nullptr ? record->actor.Get() : nullptr;
}

// Acts on an existing record only. The mark is part of the record, so it is lost when the entity
// is removed and added again.
void AnimationService::SetActorUpdateSuspended(tun::EntityID entity, bool suspended) {
    if (ActorRecord* record = FindRecord(entity)) record->updateSuspended = suspended;
}

void AnimationService::SetAllPaused(bool paused) {
    // Reaches the actors that exist now. One that gets its actor later is not paused by this call.
    for (auto& [id, record] : m_actors)
        if (record.actor != nullptr) record.actor->SetPaused(paused);
}

tun::IActorAnimation* AnimationService::GetActorAnimation(tun::EntityID entity) {
    ActorRecord* record = GetOrCreateRecord(entity);
    if (record == nullptr || record->actor == nullptr) return nullptr;
    // The view is made on first use and then belongs to the record. Later calls return the same
    // object, so callers must not delete it.
    if (record->view == nullptr) record->view = std::make_unique<ActorView>(*record);
    return record->view.get();
}

bool AnimationService::ActivateLayeredSequence(tun::EntityID entity, uint32_t sequence,
                                               bool autoDeactivate, int32_t priority, float weight,
                                               float easeIn, float easeOut, uint32_t syncSequence,
                                               float frequency, float startFrame, bool flag,
                                               float value) {
    // NaN and infinite values are refused before the record is looked up or anything changes,
    // because one such value would spread through the blended pose.
    if (!std::isfinite(weight) || !std::isfinite(easeIn) || !std::isfinite(easeOut) ||
        !std::isfinite(frequency) || !std::isfinite(startFrame) || !std::isfinite(value))
        return false;
    ActorRecord* record = GetOrCreateRecord(entity);
    if (record == nullptr || record->actor == nullptr) return false;
    if (record->actor->ActivateSequence(sequence, priority, weight, easeIn, syncSequence, frequency,
                                        startFrame, flag, value) == nullptr)
        return false;
    if (autoDeactivate) {
        // For sequence 7 with an easeOut of 0.25, easeOutTimes[7] becomes 0.25. When the actor
        // reports the end of 7, EndOfSequence looks the value up and deactivates the sequence over
        // that time.
        record->easeOutTimes[sequence] = easeOut;
        record->actor->RegisterCallback(KyActorManager::END_OF_SEQUENCE, sequence);
    }
    return true;
}

bool AnimationService::DeactivateLayeredSequence(tun::EntityID entity, uint32_t sequence, float easeOut) {
    if (!std::isfinite(easeOut)) return false;
    KyActorManager* actor = GetActorManager(entity);
    return actor != nullptr && actor->DeactivateSequence(sequence, easeOut);
}

bool AnimationService::DeactivateAllLayeredSequences(tun::EntityID entity) {
    KyActorManager* actor = GetActorManager(entity);
    if (actor == nullptr) return false;
    // Reset acts on the whole actor, not on single layers. The answer is true even if no sequence
    // was running.
    actor->Reset();
    return true;
}

bool AnimationService::ListenForTextKeyEvents(tun::EntityID entity, const char* behavior,
                                              const char* key, const char* sequence) {
    ActorRecord* record = GetOrCreateRecord(entity);
    if (record == nullptr || record->actor == nullptr) return false;
    // A null sequence means keys of any sequence are heard. A name that the actor does not know is
    // refused, so that a misspelled name does not turn into a listener for everything.
    uint32_t id = KyActorManager::ANY_SEQUENCE_ID;
    if (sequence != nullptr) {
        id = record->actor->GetSequenceID(KyFixedString(sequence));
        if (id == kNoSequence) return false;
    }
    const tov::utf8string name = behavior != nullptr ? behavior : "";
    // A null key listens to all text keys, otherwise only the given one matches. The match object
    // carries the behaviour name, which TextKeyEvent reads back from it when the key is reached.
    KyPointer<KyTextKeyMatch> match =
        key != nullptr ? static_cast<KyTextKeyMatch*>(new TextKeyBehavior(KyFixedString(key), name))
                       : static_cast<KyTextKeyMatch*>(new TextKeyMatchAll(name));
    return record->actor->RegisterCallback(KyActorManager::TEXT_KEY_EVENT, id, match);
}

bool AnimationService::ListenForTextKey(tun::EntityID entity, const tov::utf8string& textKey,
                                        const tov::utf8string* behavior, uint32_t sequence) {
    // The framework names the sequence by id; the listener takes a name.
    tov::utf8string name;
    // Null stays in place for kAnySequence and asks for all sequences. `name` is declared outside
    // the block because this pointer refers to its text until the call below.
    const char* sequenceName = nullptr;
    if (sequence != kAnySequence) {
        name = GetAnimationNameFromId(entity, sequence);
        // A sequence without a name cannot be passed on, so the call fails here. An empty name
        // would otherwise be looked up as if it were one.
        if (name.empty()) return false;
        sequenceName = name.c_str();
    }
    return ListenForTextKeyEvents(entity, behavior != nullptr ? behavior->c_str() : "",
                                  textKey.empty() ? nullptr : textKey.c_str(), sequenceName);
}

uint32_t AnimationService::GetSequenceID(tun::EntityID entity, const tov::utf8string& name) {
    ActorRecord* record = GetOrCreateRecord(entity);
    // The maps belong to the actor file, so this works for a record whose actor is not set yet,
    // provided the names have been built for another entity.
    if (record == nullptr || record->data == nullptr) return kNoSequence;
    auto found = record->data->nameToId.find(name);
    return found != record->data->nameToId.end() ? found->second : kNoSequence;
}

bool AnimationService::SetTargetAnimationByName(tun::EntityID entity, const tov::utf8string& name) {
    ActorRecord* record = GetOrCreateRecord(entity);
    if (record == nullptr || record->data == nullptr || record->actor == nullptr) return false;
    auto found = record->data->nameToId.find(name);
    // An unknown name is passed on as kNoSequence instead of being refused, so it takes away the
    // current target. The answer is the actor's own.
    return record->actor->SetTargetAnimation(found != record->data->nameToId.end() ? found->second
                                                                                  : kNoSequence);
}

bool AnimationService::SetTargetAnimationById(tun::EntityID entity, uint32_t id) {
    KyActorManager* actor = GetActorManager(entity);
    return actor != nullptr && actor->SetTargetAnimation(id);
}

tov::utf8string AnimationService::GetAnimationNameFromId(tun::EntityID entity, uint32_t id) {
    ActorRecord* record = GetOrCreateRecord(entity);
    // An empty text stands for no sequence, an unknown id, a sequence without a name and an entity
    // whose file is not loaded. Callers cannot tell these apart.
    if (id == kNoSequence || record == nullptr || record->data == nullptr) return tov::utf8string();
    auto found = record->data->idToName.find(id);
    return found != record->data->idToName.end() ? found->second : tov::utf8string();
}

// Empty while the entity has no actor or plays nothing.
tov::utf8string AnimationService::GetCurrentAnimationName(tun::EntityID entity) {
    KyActorManager* actor = GetActorManager(entity);
    return actor != nullptr ? GetAnimationNameFromId(entity, actor->GetCurrentSequenceID())
                            : tov::utf8string();
}

tov::utf8string AnimationService::GetNextAnimationName(tun::EntityID entity) {
    KyActorManager* actor = GetActorManager(entity);
    return actor != nullptr ? GetAnimationNameFromId(entity, actor->GetNextSequenceID())
                            : tov::utf8string();
}

tov::utf8string AnimationService::GetTargetAnimationName(tun::EntityID entity) {
    KyActorManager* actor = GetActorManager(entity);
    return actor != nullptr ? GetAnimationNameFromId(entity, actor->GetTargetAnimation())
                            : tov::utf8string();
}

// Walks the slots as the framework's view does. Names are appended, so the caller has to clear a
// list that is used again.
void AnimationService::GetActiveSequenceNames(tun::EntityID entity, std::vector<tov::utf8string>& names) {
    KyActorManager* actor = GetActorManager(entity);
    KyControllerManager* manager = actor != nullptr ? actor->GetControllerManager() : nullptr;
    if (manager == nullptr) return;
    for (uint32_t slot = 0; slot < manager->GetSequenceSlotCount(); ++slot) {
        KyControllerSequence* sequence = manager->GetSequenceAt(slot);
        if (sequence != nullptr && sequence->GetSequenceData() != nullptr)
            names.push_back(sequence->GetSequenceData()->GetName().GetText());
    }
}

bool AnimationService::SetSequenceFrequencyById(tun::EntityID entity, uint32_t id, float frequency) {
    if (!std::isfinite(frequency)) return false;
    KyActorManager* actor = GetActorManager(entity);
    // Only a sequence active at this moment can be changed. A sequence that is not playing gives
    // false, and the value is not remembered for its next start.
    KyControllerSequence* sequence = actor != nullptr ? actor->GetActiveSequence(id, true, true) : nullptr;
    return sequence != nullptr && sequence->SetFrequency(frequency);
}

bool AnimationService::GetSequenceFrequencyById(tun::EntityID entity, uint32_t id, float& frequency) {
    KyActorManager* actor = GetActorManager(entity);
    KyControllerSequence* sequence = actor != nullptr ? actor->GetActiveSequence(id, true, true) : nullptr;
    // On false `frequency` keeps the caller's value.
    if (sequence == nullptr) return false;
    frequency = sequence->GetFrequency();
    return true;
}

bool AnimationService::SetSequenceWeightById(tun::EntityID entity, uint32_t id, float weight) {
    if (!std::isfinite(weight)) return false;
    KyActorManager* actor = GetActorManager(entity);
    KyControllerSequence* sequence = actor != nullptr ? actor->GetActiveSequence(id, true, true) : nullptr;
    // Negative weights are raised to 0, so -0.5 becomes 0. There is no upper limit at this point.
    return sequence != nullptr && sequence->SetWeight(weight > 0.0f ? weight : 0.0f);
}

bool AnimationService::GetSequenceWeightById(tun::EntityID entity, uint32_t id, float& weight) {
    KyActorManager* actor = GetActorManager(entity);
    KyControllerSequence* sequence = actor != nullptr ? actor->GetActiveSequence(id, true, true) : nullptr;
    if (sequence == nullptr) return false;
    weight = sequence->GetWeight();
    return true;
}

bool AnimationService::GetSequenceDurationById(tun::EntityID entity, uint32_t id, float& duration) {
    KyActorManager* actor = GetActorManager(entity);
    // The duration comes from the sequence data, so unlike frequency and weight it can be read
    // while the sequence is not playing.
    KySequenceData* data = actor != nullptr ? actor->GetSequence(id) : nullptr;
    if (data == nullptr) return false;
    duration = data->GetDuration();
    return true;
}

//===--- [caching] ----------------------------------------------------===//

const SceneGraphCache::SceneGraphData* AnimationService::GetCachedModel(const tov::utf8string& urn) const {
    // Null covers both an unknown URN and a file whose model is not cached.
    auto found = m_actorData.find(urn);
    return found != m_actorData.end() ? found->second->cachedModel.Get() : nullptr;
}

bool AnimationService::IsDataKept(const tov::utf8string& urn) const {
    auto found = m_actorData.find(urn);
    return found != m_actorData.end() && found->second->kept;
}

size_t AnimationService::GetPreloadingCount(const tov::utf8string& urn) const {
    auto found = m_actorData.find(urn);
    return found != m_actorData.end() ? found->second->preloading.size() : 0;
}

// Empty when the template, its tool or its model path is missing. AttachActor passes an empty path
// in the last of these cases too.
tov::utf8string AnimationService::ModelPathOf(const ActorData& data) {
    KyKFMTool* tool = data.actorTemplate != nullptr ? data.actorTemplate->GetKFMTool() : nullptr;
    if (tool == nullptr) return tov::utf8string();
    KyFixedString model = tool->GetFullModelPath();
    return model.Exists() ? model.GetText() : "";
}

// Posted for the next tick, so the entity manager gets the answer after the request has been fully
// handled, not in the middle of it.
void AnimationService::PostPreloadResponse(tun::Entity* entity) {
    if (m_messages == nullptr || entity == nullptr) return;
    tov::SmartPointer<tun::EntityPreloadResponse> response(new tun::EntityPreloadResponse());
    response->SetEntity(entity);
    m_messages->PostNextTick(response, m_preloadResponseCategory, false);
}

void AnimationService::HandlePreloadRequest(tun::EntityPreloadRequest* request, const tov::Category&) {
    tun::Entity* entity = request != nullptr ? request->GetEntity() : nullptr;
    if (entity == nullptr) return;
    tov::utf8string assetId;
    // As a registered participant the service answers for every entity it is asked about. One that
    // is no actor has nothing to load and is answered at once.
    if (!IsActorEntity(entity, assetId)) {
        PostPreloadResponse(entity);
        return;
    }
    tov::utf8string urn;
    ActorData* data = ResolveAssetURN(assetId, urn) ? FindData(urn) : nullptr;
    if (data != nullptr && data->actorTemplate != nullptr) {
        // The mark keeps the loaded file while the entity is on its way. AttachActor removes it
        // when the entity arrives, and ClearPreloads removes marks of entities that did not.
        data->preloading.insert(entity->GetID());
        PostPreloadResponse(entity);
        return;
    }
    auto found = m_cacheRequests.find(assetId);
    // The same asset is already being fetched, perhaps for a cache request. The entity joins it
    // and the request now serves both purposes.
    if (found != m_cacheRequests.end()) {
        found->second->entityPreload = true;
        found->second->waitingEntities.emplace_back(entity);
        return;
    }
    auto created = std::make_shared<CacheRequest>();
    created->query = assetId;
    created->entityPreload = true;
    // The request holds a counted reference to the entity, so it stays valid until the answer is
    // sent.
    created->waitingEntities.emplace_back(entity);
    // Stored before the question is sent, because the answer is matched to the request by this
    // key.
    m_cacheRequests.emplace(assetId, created);
    Locate(assetId, m_cacheLocateCategory);
}

void AnimationService::CacheAnimationAsset(const tov::AssetID& asset, const tov::Category& category) {
    tov::utf8string query = asset.urn;
    // The tag narrows the search to actor files: with a tag T, the query "urn:uuid:X" becomes
    // "urn:uuid:X:T", while one that already contains T is left alone. The finished text is the
    // key of the request, so an entity preload is joined only if its asset id reads exactly the
    // same.
    if (std::string(query.c_str()).find(m_animationTag.c_str()) == std::string::npos)
        query = query + ":" + m_animationTag;
    // With the invalid category the asset is cached and nobody is told.
    const bool valid = category != tov::InvalidCategory;
    auto found = m_cacheRequests.find(query);
    if (found != m_cacheRequests.end()) {
        // An entity preload of the same asset now answers this requester too.
        found->second->respond = true;
        if (valid) found->second->responseCategories.push_back(category);
        return;
    }
    auto created = std::make_shared<CacheRequest>();
    created->query = query;
    created->respond = true;
    if (valid) created->responseCategories.push_back(category);
    m_cacheRequests.emplace(query, created);
    Locate(query, m_cacheLocateCategory);
}

namespace {

// A plain search within the text, not a comparison of whole tags, so a tag is also found inside a
// longer one.
bool HasTag(const tov::utf8string& tags, const tov::utf8string& tag) {
    return std::string(tags.c_str()).find(tag.c_str()) != std::string::npos;
}

}  // namespace

void AnimationService::HandleCacheAssetLocated(const tov::utf8string& query,
                                               const tov::AssetLocatorResponse& located) {
    auto found = m_cacheRequests.find(query);
    if (found == m_cacheRequests.end()) return;
    // The copy keeps the request alive, since completing it can erase the map entry.
    const CacheRequestPtr request = found->second;
    bool handled = false;
    for (const auto& [urn, location] : located.GetLocations()) {
        if (!HasTag(location.tagURN, m_animationTag)) continue;
        handled = true;
        // Remembers the location's other name, so that entities using it can later be resolved
        // without the locator.
        if (!location.llidURN.empty() && !IsOwnURN(location.llidURN)) m_tagMap[location.llidURN] = urn;
        ActorData* data = FindData(urn);
        if (data == nullptr || data->actorTemplate == nullptr) {
            auto load = std::make_shared<PendingLoad>();
            load->assetId = query;
            load->urn = urn;
            load->path = location.path;
            load->cacheRequest = request;
            // The path is listed before the load is sent. The request counts as unfinished until
            // HandleKFMFactoryResponse takes it out again.
            request->pendingKFMPaths.push_back(location.path);
            // No single entity decides here, so the load uses the same accumulation mode that
            // ReadCumulative starts from.
            SendKFMRequest(load, true);
        } else {
            if (request->entityPreload) {
                PreloadEntityModels(*request, *data);
                if (!request->respond) continue;
            }
            // A model that is already cached is not asked for again.
            if (data->cachedModel == nullptr) CacheModel(*request, *data, data->kfmPath);
        }
        // An entity uses one actor file. Once a load or a model has been started for it, the other
        // locations are left alone.
        if (request->entityPreload) break;
    }
    // Nothing to load: the requesters learn that it failed rather than
    // waiting for an answer that never comes.
    if (!handled) request->failure = tov::kAssetLoadNotFound;
    // With everything already present nothing is pending, and the request is answered from here.
    // Otherwise this call does nothing and a later answer completes it.
    CompleteCacheRequest(query, request);
}

// Asks the host for the model of a loaded actor file. A result at hand is stored in the data
// directly. Otherwise the path is added to the pending models and HandleSceneGraphCacheResponse
// finishes the work.
void AnimationService::CacheModel(CacheRequest& request, ActorData& data, const tov::utf8string& path) {
    ActorModelHost* host = Host();
    if (host == nullptr) return;
    const int32_t context = m_nextModelCacheRecord++;
    // Stored before the host is asked, so that an answer coming during the call would find it. The
    // number is the only link between a scene-graph answer and the request it belongs to.
    m_modelCacheRecords[context] = {request.query, path, data.urn};
    SceneGraphCache::DataList out;
    if (host->CacheModelFile(ModelPathOf(data), context, m_sceneGraphCacheCategory, out)) {
        m_modelCacheRecords.erase(context);
        if (!out.empty() && out.front() != nullptr) data.cachedModel = out.front();
        // `kept` protects the data from ClearPreloads until the asset is uncached. It is set even
        // if the host returned no model, so the actor file stays loaded.
        data.kept = true;
        return;
    }
    // The actor file's path is listed, not the model's. It must be the same text as in the record
    // above, because the answer is struck off by that text.
    request.pendingModelPaths.push_back(path);
}

void AnimationService::PreloadEntityModels(CacheRequest& request, ActorData& data) {
    ActorModelHost* host = Host();
    const tov::utf8string path = ModelPathOf(data);
    for (const tov::SmartPointer<tun::Entity>& entity : request.waitingEntities) {
        // With a host, the preload answer is left to the host, which gets the response category
        // for it. Without one the service answers itself, so that the entity is not held up.
        if (host != nullptr)
            host->PreloadEntity(entity, path, m_preloadResponseCategory);
        else
            PostPreloadResponse(entity);
        data.preloading.insert(entity->GetID());
    }
    // Cleared because these entities are now taken care of. CompleteCacheRequest answers whoever
    // is still in this list and would answer them a second time.
    request.waitingEntities.clear();
}

void AnimationService::HandleSceneGraphCacheResponse(SceneGraphCacheResponse* response,
                                                     const tov::Category& category) {
    if (response == nullptr || category != m_sceneGraphCacheCategory) return;
    auto record = m_modelCacheRecords.find(response->GetContext());
    if (record == m_modelCacheRecords.end()) return;
    // Copied before the erase, which destroys the entry it came from.
    const ModelCacheRecord cached = record->second;
    m_modelCacheRecords.erase(record);
    auto found = m_cacheRequests.find(cached.query);
    if (found == m_cacheRequests.end()) return;
    const CacheRequestPtr request = found->second;
    auto& paths = request->pendingModelPaths;
    auto at = std::find(paths.begin(), paths.end(), cached.path);
    if (at != paths.end()) paths.erase(at);
    ActorData* data = FindData(cached.urn);
    // The data may have been released while the model was loading, and the answer may hold no
    // model. In both cases nothing is stored, but the request below still goes on to completion.
    if (data != nullptr && !response->GetData().empty() && response->GetData().front() != nullptr) {
        data->cachedModel = response->GetData().front();
        data->kept = true;
    }
    CompleteCacheRequest(cached.query, request);
}

// Called after every step that may have been the last. It does nothing while an actor file or
// model is still pending, so calling it too early does no harm.
void AnimationService::CompleteCacheRequest(const tov::utf8string& query, const CacheRequestPtr& request) {
    if (request == nullptr || !request->pendingKFMPaths.empty() || !request->pendingModelPaths.empty())
        return;
    const auto leave = [&](std::map<tov::utf8string, CacheRequestPtr>& requests) {
        // The entry is erased only if it is still this request, so a newer request under the same
        // query is left in place.
        auto found = requests.find(query);
        if (found != requests.end() && found->second == request) requests.erase(found);
    };
    if (request->respond || request->entityPreload) {
        // An entity preload by itself has no requesters to answer. They exist only when
        // CacheAnimationAsset started or joined the request.
        if (request->respond) SendResponses(query, *request);
        // Entities whose preload found no actor go on without one.
        for (const tov::SmartPointer<tun::Entity>& entity : request->waitingEntities)
            PostPreloadResponse(entity);
        request->waitingEntities.clear();
        leave(m_cacheRequests);
    }
    if (request->uncache) {
        SendResponses(query, *request);
        leave(m_uncacheRequests);
    }
}

void AnimationService::SendResponses(const tov::utf8string& query, CacheRequest& request) {
    if (m_messages != nullptr) {
        // One failure decides the answer for the whole request: if two files were located and one
        // could not be loaded, the requesters get its error code and not kCached.
        const int32_t status = request.failure != 0 ? request.failure : kCached;
        for (const tov::Category& category : request.responseCategories) {
            // The last argument tells the two kinds apart: 0 for a cache request, 1 for an uncache
            // request.
            tov::SmartPointer<AssetCacheResponse> response(
                new AssetCacheResponse(query, category, status, request.respond ? 0 : 1));
            m_messages->PostNextTick(response, category, false);
        }
    }
    // With the list empty a requester cannot be answered twice.
    request.responseCategories.clear();
}

void AnimationService::HandleUncacheAssetLocated(const tov::utf8string& query,
                                                 const tov::AssetLocatorResponse& located) {
    auto found = m_uncacheRequests.find(query);
    if (found == m_uncacheRequests.end()) return;
    const CacheRequestPtr request = found->second;
    for (const auto& [urn, location] : located.GetLocations()) {
        ActorData* data = FindData(urn);
        if (data == nullptr) continue;
        // Undoes the mark set by caching. The data then lasts only as long as entities or preloads
        // need it.
        data->kept = false;
        // An entity on its way still expects the cached model, so the model stays until the
        // preload marks are gone.
        if (data->preloading.empty()) ReleaseCachedModel(*data);
        // The data may be destroyed by this call, so it comes last in the loop.
        EraseDataIfUnused(data);
    }
    CompleteCacheRequest(query, request);
}

void AnimationService::ReleaseCachedModel(ActorData& data) {
    if (data.cachedModel == nullptr) return;
    // The host is told while the reference is still held. Without a host just the reference is
    // dropped.
    if (ActorModelHost* host = Host()) host->ReleaseCachedModel(data.cachedModel);
    data.cachedModel = nullptr;
}

// Forgets the preload marks of all files and frees what only those marks kept. Files that were
// cached on request stay with their models, and files with entities stay without a cached model.
void AnimationService::ClearPreloads() {
    for (auto it = m_actorData.begin(); it != m_actorData.end();) {
        ActorData& data = *it->second;
        data.preloading.clear();
        if (!data.kept) {
            ReleaseCachedModel(data);
            if (data.entities.empty()) {
                // Erasing gives the next position, so the loop must not advance again.
                it = m_actorData.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// The counterpart of ClearPreloads: this one takes back the caching and respects the preload
// marks. A cached file with no entities and no preloads outlasts ClearPreloads but is erased here.
void AnimationService::ReleaseUnusedActorData() {
    for (auto it = m_actorData.begin(); it != m_actorData.end();) {
        ActorData& data = *it->second;
        data.kept = false;
        if (data.preloading.empty()) ReleaseCachedModel(data);
        if (data.entities.empty() && data.preloading.empty()) {
            it = m_actorData.erase(it);
            continue;
        }
        ++it;
    }
}

//===--- [reload] -----------------------------------------------------===//

void AnimationService::OnAssetChanged(const tov::utf8string& urn, const tov::utf8string& tags) {
    // Other kinds of files do not concern this service. The path is not known yet, so the locator
    // is asked first and the reload continues in HandleAssetReloadLocated.
    if (HasTag(tags, m_animationTag) || HasTag(tags, m_sequenceFileTag)) Locate(urn, m_reloadCategory);
}

bool AnimationService::HandleAssetReloadLocated(const tov::utf8string& query, const tov::utf8string& urn,
                                                const tov::utf8string& path, const tov::utf8string& tags) {
    if (path.empty()) return false;
    // The actor tag is tested first, so a file carrying both tags is reloaded as an actor file.
    if (HasTag(tags, m_animationTag)) return ReloadActorData(query, urn, path);
    if (HasTag(tags, m_sequenceFileTag)) return ReloadSequenceFile(query, urn, path);
    return false;
}

bool AnimationService::ReloadActorData(const tov::utf8string& query, const tov::utf8string& urn,
                                       const tov::utf8string& path) {
    ActorData* data = FindData(urn);
    // A file that nobody has loaded needs no reload: its first use will read the new content.
    if (data == nullptr || data->actorTemplate == nullptr) return false;
    // Gathers the sharing entities for a single load, while each entity that does not share gets
    // its own in the loop. With two sharing and three not sharing, four requests are sent.
    auto collecting = std::make_shared<PendingLoad>();
    collecting->assetId = query;
    collecting->urn = urn;
    collecting->path = path;
    collecting->reload = true;
    for (tun::EntityID id : data->entities) {
        tun::Entity* entity = LookupEntity(id);
        if (ReadShare(entity)) {
            // The entities are marked as replacing, so AttachActor drops their old models and the
            // actor is announced again.
            collecting->waiting.push_back({id, true});
            continue;
        }
        auto own = std::make_shared<PendingLoad>();
        own->assetId = query;
        own->urn = urn;
        own->path = path;
        own->reload = true;
        own->waiting.push_back({id, true});
        SendKFMRequest(own, ReadCumulative(entity));
    }
    // Nothing is sent when no sharing entity was gathered, so a file that is cached but used by no
    // entity keeps its old template. The answer is still true.
    if (!collecting->waiting.empty() && !data->entities.empty())
        SendKFMRequest(collecting, ReadCumulative(LookupEntity(*data->entities.begin())));
    return true;
}

namespace {

// Native separators and no case: how two spellings of one file compare.
std::string ComparablePath(const std::string& path) {
    std::string text = path;
    // Backslashes are ordinary characters on some platforms, so they are replaced before the path
    // is split into parts.
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path native(text);
    // A relative path is taken from the working directory. With /game as that directory,
    // "Art\Walk.KF" ends as "/game/art/walk.kf".
    if (native.is_relative()) native = std::filesystem::absolute(native);
    // Normalizing works on the text alone and needs no file on disk, so a path to a deleted file
    // can still be compared. It turns "a/./b/../c" into "a/c".
    text = native.lexically_normal().string();
    // The character goes in as unsigned because std::tolower is undefined for negative values,
    // which plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool AnimationService::ReloadSequenceFile(const tov::utf8string&, const tov::utf8string&,
                                          const tov::utf8string& path) {
    // Prepared once, since it is compared with every sequence file of every loaded actor file.
    const std::string wanted = ComparablePath(path.c_str());
    bool matched = false;
    // Several actor files can use the same sequence file, so the search goes on after a match.
    for (auto& [urn, owned] : m_actorData) {
        ActorData& data = *owned;
        KyActorManager* actorTemplate = data.actorTemplate;
        KyKFMTool* tool = actorTemplate != nullptr ? actorTemplate->GetKFMTool() : nullptr;
        if (tool == nullptr) continue;
        // The ids come from the name map, which also lists sequences that had no data. A file that
        // was missing when the actor was loaded is therefore found here as well.
        for (const auto& [id, name] : data.idToName) {
            KyFixedString file = tool->GetFullSequenceFilename(id);
            if (!file.Exists() || ComparablePath(file.GetText()) != wanted) continue;
            matched = true;
            // The actor's own spelling of the file: on a case-sensitive file
            // system the changed path in another case does not open.
            actorTemplate->AddSequencesFromFile(file.GetText());
            BuildSequenceNameMaps(data);
            for (tun::EntityID entityId : data.entities) {
                ActorRecord* record = FindRecord(entityId);
                // The entity that holds the template already has the new sequences. The others
                // hold clones made from the old state and need new ones.
                if (record == nullptr || record->actor == nullptr || record->actor == actorTemplate) continue;
                ActorModelHost* host = Host();
                KyAVObject* root = host != nullptr ? host->GetModelRoot(entityId) : nullptr;
                KyPointer<KyActorManager> clone =
                    actorTemplate->Clone(root, ReadCumulative(LookupEntity(entityId)));
                // SetActorManager moves callbacks and target to the new clone, so listeners stay
                // registered. If cloning fails, the entity keeps its old actor.
                if (clone != nullptr) record->SetActorManager(clone);
            }
            // One match is enough for this actor file, as the whole sequence file has been read.
            // Leaving here also ends the walk over idToName, which was just rewritten by
            // BuildSequenceNameMaps.
            break;
        }
    }
    return matched;
}

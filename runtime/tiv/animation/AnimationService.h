// AnimationService: turns entities into actors. An entity whose flat model
// holds the actor model (0x48CCC02D) and whose animation-asset property
// (0x12383CEA) names a KFM asset (a uuid URN or a tag) is located, its KFM
// file read by the KFM factory into a template actor (once for all entities
// that share it), its model attached by the scene-graph service, and then
// the template itself (first entity) or a clone of it (every further one)
// is bound to the model root and updated once a frame with the game clock.
// The record of an entity is its actor's listener: text keys become entity
// behaviour events, "end" keys deactivate the sequences that asked for it.
// Announces actors with ActorAddedMessage / ActorRemovedMessage.
//
// Main thread: every handler, operation and tick. Only the KFM factory runs
// on the loader thread, reached through messages.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/animation/actors/KyActorManager.h"
#include "runtime/tiv/animation/ActorMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Ids.h"
#include "tov/Assets/ReloadManager.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

class KFMFactory;
class KyAVObject;
class SceneGraphAddedMessage;
class SceneGraphCacheResponse;
class SceneGraphRemovedMessage;
class SceneGraphService;

namespace tov {
class AssetFactoryManager;
struct AssetID;
class AssetLocatorResponse;
class AssetLoadResponse;
class MessageService;
}  // namespace tov

namespace tun {
class Entity;
class EntityChangeMessage;
class EntityManager;
class EntityPreloadRequest;
}  // namespace tun

// What the service asks of the scene-graph side: attach the model file of
// an actor to its entity, drop it, re-examine an entity, and find the root.
// The program's is the scene-graph service; tests give their own.
class ActorModelHost {
public:
    virtual ~ActorModelHost() = default;
    virtual bool AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool defer,
                                 bool share) = 0;
    virtual void DropModel(tun::Entity* entity) = 0;
    virtual void Synchronize(tun::Entity* entity) = 0;
    virtual KyAVObject* GetModelRoot(tun::EntityID entity) = 0;
    // Puts a model file into the scene-graph cache: true with the data in
    // `out` at once, else false and a SceneGraphCacheResponse carrying
    // `context` follows on `reply`.
    virtual bool CacheModelFile(const tov::utf8string& path, int32_t context,
                                const tov::Category& reply, SceneGraphCache::DataList& out) = 0;
    virtual void ReleaseCachedModel(const SceneGraphCache::DataPointer& model) = 0;
    // Loads the entity's model ahead of its creation; the entity's preload
    // is answered on `reply`.
    virtual void PreloadEntity(tun::Entity* entity, const tov::utf8string& path,
                               const tov::Category& reply) = 0;
};

class AnimationService : public tov::ISystemService,
                         public tov::IReloadHandler,
                         public tun::IAnimationService {
    TOV_DECLARE_CLASS(AnimationService, tun::kAnimationServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1800;
    static constexpr uint32_t kActorModel = 0x48CCC02D;
    static constexpr uint32_t kAssetProperty = 0x12383CEA;
    static constexpr uint32_t kShareProperty = 0x39ECE2AA;
    static constexpr uint32_t kCumulativeProperty = 0xC31FC259;
    static constexpr uint32_t kTranslationProperty = 0xFD95CA52;
    static constexpr uint32_t kDefaultSequenceProperty = 0x3FF293C8;
    static constexpr uint32_t kNoSequence = KyActorManager::INVALID_SEQUENCE_ID;

    AnimationService();
    ~AnimationService() override;

    int32_t OnPreInit() override;
    int32_t OnInit() override;
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "AnimationService"; }

    // The scene-graph side; without one the service uses the registered
    // scene-graph service. Not owned.
    void SetModelHost(ActorModelHost* host) { m_host = host; }

    // ---- Operations of game code and scripts.
    virtual bool ActivateLayeredSequence(tun::EntityID entity, uint32_t sequence, bool autoDeactivate,
                                         int32_t priority, float weight, float easeIn, float easeOut,
                                         uint32_t syncSequence, float frequency, float startFrame,
                                         bool flag, float value);
    virtual bool DeactivateLayeredSequence(tun::EntityID entity, uint32_t sequence, float easeOut);
    virtual bool DeactivateAllLayeredSequences(tun::EntityID entity);
    // Null key: every key; null sequence: every sequence.
    virtual bool ListenForTextKeyEvents(tun::EntityID entity, const char* behavior, const char* key,
                                        const char* sequence);
    virtual void PostActorAdded(tun::Entity* entity);
    virtual void PostActorRemoved(tun::Entity* entity);
    virtual bool SubscribeToMessages();

    // Null until the entity's model is first attached.
    KyActorManager* GetActorManager(tun::EntityID entity);
    void SetActorUpdateSuspended(tun::EntityID entity, bool suspended);
    void SetAllPaused(bool paused);
    uint32_t GetSequenceID(tun::EntityID entity, const tov::utf8string& name);
    bool SetTargetAnimationByName(tun::EntityID entity, const tov::utf8string& name);
    bool SetTargetAnimationById(tun::EntityID entity, uint32_t id);
    tov::utf8string GetAnimationNameFromId(tun::EntityID entity, uint32_t id);
    tov::utf8string GetCurrentAnimationName(tun::EntityID entity);
    tov::utf8string GetNextAnimationName(tun::EntityID entity);
    tov::utf8string GetTargetAnimationName(tun::EntityID entity);
    void GetActiveSequenceNames(tun::EntityID entity, std::vector<tov::utf8string>& names);
    bool SetSequenceFrequencyById(tun::EntityID entity, uint32_t id, float frequency);
    bool GetSequenceFrequencyById(tun::EntityID entity, uint32_t id, float& frequency);
    bool SetSequenceWeightById(tun::EntityID entity, uint32_t id, float weight);
    bool GetSequenceWeightById(tun::EntityID entity, uint32_t id, float& weight);
    bool GetSequenceDurationById(tun::EntityID entity, uint32_t id, float& duration);

    // ---- Preloading, caching and reload.
    // Locates the asset (":kestrion-animation" added to a text without it),
    // loads its actor data and puts its model into the scene-graph cache;
    // `category` then receives an AssetCacheResponse: 8 when cached, else
    // the failed load's result (1 when the asset could not be located).
    void CacheAnimationAsset(const tov::AssetID& asset, const tov::Category& category);
    // Emptying the asset cache: ClearPreloads, then ReleaseUnusedActorData;
    // afterwards only actor data with entities remains.
    void ClearPreloads();
    void ReleaseUnusedActorData();
    // A changed KFM file or sequence file (by its tags) is located again and
    // reloaded into the running actors.
    void OnAssetChanged(const tov::utf8string& urn, const tov::utf8string& tags) override;
    bool HandleAssetReloadLocated(const tov::utf8string& query, const tov::utf8string& urn,
                                  const tov::utf8string& path, const tov::utf8string& tags);
    bool ReloadActorData(const tov::utf8string& query, const tov::utf8string& urn,
                         const tov::utf8string& path);
    bool ReloadSequenceFile(const tov::utf8string& query, const tov::utf8string& urn,
                            const tov::utf8string& path);
    size_t GetCacheRequestCount() const { return m_cacheRequests.size(); }
    // Null when no actor data of the URN exists.
    const SceneGraphCache::SceneGraphData* GetCachedModel(const tov::utf8string& urn) const;
    bool IsDataKept(const tov::utf8string& urn) const;
    size_t GetPreloadingCount(const tov::utf8string& urn) const;
    bool HasActorData(const tov::utf8string& urn) const { return m_actorData.count(urn) != 0; }
    const tov::Category& GetCacheLocateCategory() const { return m_cacheLocateCategory; }
    const tov::Category& GetReloadCategory() const { return m_reloadCategory; }
    const tov::Category& GetSceneGraphCacheCategory() const { return m_sceneGraphCacheCategory; }
    const tov::Category& GetPreloadResponseCategory() const { return m_preloadResponseCategory; }

    // ---- The framework's seam.
    tun::IActorAnimation* GetActorAnimation(tun::EntityID entity) override;
    bool ActivateSequence(tun::EntityID entity, uint32_t sequence, bool endFlag, int32_t priority,
                          float weight, float easeIn, float easeOut, uint32_t timeSyncSequence,
                          float frequency, float startA, bool startB, float startC) override {
        return ActivateLayeredSequence(entity, sequence, endFlag, priority, weight, easeIn, easeOut,
                                       timeSyncSequence, frequency, startA, startB, startC);
    }
    bool DeactivateSequence(tun::EntityID entity, uint32_t sequence, float easeOut) override {
        return DeactivateLayeredSequence(entity, sequence, easeOut);
    }
    bool ListenForTextKey(tun::EntityID entity, const tov::utf8string& textKey,
                          const tov::utf8string* behavior, uint32_t sequence) override;

    // ---- Counts for the shutdown line and the tests.
    size_t GetActorCount() const { return m_actors.size(); }
    size_t GetActorDataCount() const { return m_actorData.size(); }
    size_t GetInFlightCount() const { return m_inFlight.size(); }
    size_t GetPendingLocateCount() const { return m_pendingLocations.size(); }
    bool IsTemplateInUse(const tov::utf8string& urn) const;
    const tov::utf8string* FindTagURN(const tov::utf8string& tag) const;
    static bool IsOwnURN(const tov::utf8string& id);

    // ---- Message handlers.
    void HandleEntityDiscoverMessage(tun::EntityChangeMessage* message, const tov::Category& category);
    void HandleEntityUpdatedMessage(tun::EntityChangeMessage* message, const tov::Category& category);
    void HandleEntityRemovedMessage(tun::EntityChangeMessage* message, const tov::Category& category);
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response, const tov::Category& category);
    void HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message, const tov::Category& category);
    void HandleSceneGraphRemovedMessage(SceneGraphRemovedMessage* message,
                                        const tov::Category& category);
    void HandleKFMFactoryResponse(tov::AssetLoadResponse* response, const tov::Category& category);
    void HandlePreloadRequest(tun::EntityPreloadRequest* request, const tov::Category& category);
    void HandleSceneGraphCacheResponse(SceneGraphCacheResponse* response,
                                       const tov::Category& category);

    const tov::Category& GetLocateCategory() const { return m_locateCategory; }
    const tov::Category& GetKFMResponseCategory() const { return m_kfmCategory; }

    // A behaviour that an entity hears at a text key: the event carries the
    // sequence id, the key, the actor's time and the event time.
    class TextKeyBehavior : public KyTextKeyMatch {
        KY_DECLARE_RTTI
    public:
        TextKeyBehavior(const KyFixedString& matchText, const tov::utf8string& behavior)
            : KyTextKeyMatch(matchText), m_behavior(behavior) {}
        virtual void FireEvent(tun::Entity* entity, KyActorManager* actor, uint32_t sequence,
                               const KyFixedString& key, float eventTime);
        const tov::utf8string& GetBehavior() const { return m_behavior; }

    private:
        tov::utf8string m_behavior;
    };
    // Hears every key.
    class TextKeyMatchAll : public TextKeyBehavior {
        KY_DECLARE_RTTI
    public:
        explicit TextKeyMatchAll(const tov::utf8string& behavior)
            : TextKeyBehavior(KyFixedString(), behavior) {}
        bool IsKeyMatch(const KyFixedString& text) override {
            m_kLastMatch = text;
            return true;
        }
    };

private:
    struct ActorData {
        tov::utf8string urn;
        std::set<tun::EntityID> entities;
        std::map<uint32_t, tov::utf8string> idToName;
        std::map<tov::utf8string, uint32_t> nameToId;
        KyPointer<KyActorManager> actorTemplate;
        tov::utf8string kfmPath;
        SceneGraphCache::DataPointer cachedModel;  // null: not in the scene-graph cache
        std::set<tun::EntityID> preloading;
        bool kept = false;
        bool templateInUse = false;
        bool InUse() const { return kept || !entities.empty() || !preloading.empty(); }
    };
    class ActorView;
    struct ActorRecord : KyActorManager::CallbackObject {
        ~ActorRecord() override;
        void AnimActivated(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
        void AnimDeactivated(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
        void AnimCompleted(KyActorManager*, uint32_t, KyControllerSequence*, float) override {}
        void TextKeyEvent(KyActorManager* manager, uint32_t id, const KyFixedString& textKey,
                          KyTextKeyMatch* match, KyControllerSequence* sequence, float time) override;
        void EndOfSequence(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                           float time) override;
        void SetActorManager(KyActorManager* actor);
        void ReleaseActorManager();

        std::map<uint32_t, float> easeOutTimes;
        tun::Entity* entity = nullptr;
        ActorData* data = nullptr;
        bool applyPropertiesPending = true;
        bool announcePending = true;
        bool updateSuspended = false;
        KyPointer<KyActorManager> actor;
        std::unique_ptr<ActorView> view;
    };
    struct Waiting {
        tun::EntityID entity;
        bool replace;
    };
    // A cache request of game code, or the entity preloads waiting for one
    // asset: answered once no KFM load and no model caching is pending.
    struct CacheRequest {
        tov::utf8string query;
        std::vector<tov::utf8string> pendingKFMPaths;
        std::vector<tov::utf8string> pendingModelPaths;
        std::vector<tov::Category> responseCategories;
        std::vector<tov::SmartPointer<tun::Entity>> waitingEntities;
        bool respond = false;
        bool uncache = false;
        bool entityPreload = false;
        // The result of a failed load (or 1: never located); 0 while none failed.
        int32_t failure = 0;
    };
    using CacheRequestPtr = std::shared_ptr<CacheRequest>;
    // What a model put into the scene-graph cache answers to.
    struct ModelCacheRecord {
        tov::utf8string query;
        tov::utf8string path;
        tov::utf8string urn;
    };
    struct PendingLoad {
        CacheRequestPtr cacheRequest;
        tov::utf8string assetId;
        tov::utf8string path;
        tov::utf8string urn;
        bool shared = false;
        bool reload = false;
        std::list<Waiting> waiting;
    };
    using PendingPtr = std::shared_ptr<PendingLoad>;

    tun::Entity* LookupEntity(tun::EntityID id) const;
    ActorRecord* FindRecord(tun::EntityID id);
    ActorRecord* GetOrCreateRecord(tun::EntityID id);
    bool CreateActorData(tun::EntityID id, ActorRecord** out);
    bool ReadAssetId(tun::Entity* entity, tov::utf8string& id) const;
    bool IsActorEntity(tun::Entity* entity, tov::utf8string& assetId) const;
    bool ResolveAssetURN(const tov::utf8string& id, tov::utf8string& urn) const;
    ActorData* FindData(const tov::utf8string& urn);
    void AddActorEntity(tun::Entity* entity);
    void RefreshActor(tun::Entity* entity, ActorRecord& record);
    void DetachFromData(ActorRecord& record);
    void EraseDataIfUnused(ActorData* data);
    void RequestActorData(tun::Entity* entity, const tov::utf8string& assetId, bool replace);
    void AddPendingLocate(const tov::utf8string& assetId, Waiting waiting);
    void HandleActorAssetLocated(const PendingPtr& pending, const tov::utf8string& urn,
                                 const tov::utf8string& path);
    void SendKFMRequest(const PendingPtr& pending, bool cumulative);
    void HandleActorDataLoaded(KyActorManager* loaded, int32_t result, const PendingPtr& pending);
    void AttachActor(ActorData* data, tun::Entity* entity, bool replace);
    void RemoveActor(tun::EntityID id, bool erase);
    void BuildSequenceNameMaps(ActorData& data);
    void ApplyEntityAnimationProperties(tun::Entity* entity, ActorRecord& record);
    void DropModel(tun::Entity* entity);
    bool ReadShare(tun::Entity* entity) const;
    bool ReadCumulative(tun::Entity* entity) const;
    ActorModelHost* Host();
    void Locate(const tov::utf8string& id, const tov::Category& category);
    void HandleCacheAssetLocated(const tov::utf8string& query, const tov::AssetLocatorResponse& located);
    void HandleUncacheAssetLocated(const tov::utf8string& query,
                                   const tov::AssetLocatorResponse& located);
    void CompleteCacheRequest(const tov::utf8string& query, const CacheRequestPtr& request);
    void SendResponses(const tov::utf8string& query, CacheRequest& request);
    void PreloadEntityModels(CacheRequest& request, ActorData& data);
    void CacheModel(CacheRequest& request, ActorData& data, const tov::utf8string& path);
    void ReleaseCachedModel(ActorData& data);
    void PostPreloadResponse(tun::Entity* entity);
    static tov::utf8string ModelPathOf(const ActorData& data);
    tov::ReloadManager* Reloads() const;

    tov::MessageService* m_messages = nullptr;
    tun::EntityManager* m_entityManager = nullptr;
    tov::AssetFactoryManager* m_factories = nullptr;
    SceneGraphService* m_sceneGraphs = nullptr;
    ActorModelHost* m_host = nullptr;
    std::unique_ptr<ActorModelHost> m_ownHost;
    tov::SmartPointer<KFMFactory> m_factory;

    std::map<tun::EntityID, ActorRecord> m_actors;
    std::map<tov::utf8string, std::unique_ptr<ActorData>> m_actorData;
    std::map<tov::utf8string, tov::utf8string> m_tagMap;
    std::map<tov::utf8string, PendingPtr> m_pendingLocations;
    std::vector<PendingPtr> m_inFlight;
    std::map<tov::utf8string, CacheRequestPtr> m_cacheRequests;
    std::map<tov::utf8string, CacheRequestPtr> m_uncacheRequests;
    std::map<int32_t, ModelCacheRecord> m_modelCacheRecords;
    int32_t m_nextModelCacheRecord = 1;
    bool m_reloadHandlerRegistered = false;
    tov::utf8string m_animationTag = "kestrion-animation";
    tov::utf8string m_sequenceFileTag = "kestrion-sequence-file";

    tov::Category m_locateCategory;
    tov::Category m_reloadCategory;
    tov::Category m_cacheLocateCategory;
    tov::Category m_uncacheLocateCategory;
    tov::Category m_preloadRequestCategory;
    tov::Category m_preloadResponseCategory;
    tov::Category m_kfmCategory;
    tov::Category m_sceneGraphCacheCategory;

    // The shutdown line: entities that had an actor, files loaded, of them
    // answered 8, failed (each file counted once).
    std::set<tun::EntityID> m_animatedEntities;
    std::set<tov::utf8string> m_loadedFiles;
    std::set<tov::utf8string> m_incompleteFiles;
    std::set<tov::utf8string> m_failedFiles;
};

// SceneGraphService: owns every scene graph the running system shows or
// updates. A scene graph (a record of root objects) belongs to an entity,
// keyed by its id, or to a caller, keyed by a handle the service hands out.
// The service builds entity scene graphs from scene-graph assets the cache
// loads, keeps them in step with the entities' properties and attachments,
// links the shown roots under one root node, updates them once a frame on
// the game clock, tells the render service which scene graphs exist and
// announces changes with scene-graph messages.
//
// Files: SceneGraphService.cpp (records, handles, visibility, the frame,
// queries), SceneGraphAssets.cpp (asset loads, cache answers, preloads,
// property synchronisation), SceneGraphAttachments.cpp (attachments).
//
// Main thread only: the service manager's tick, the message deliveries and
// every caller. Mesh-modifier work of the updates runs on the task system's
// workers and is complete before an update returns. Records are counted
// plainly; returned pointers carry no reference.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/scenegraph/SceneGraphCache.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Ids.h"
#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"

namespace tov {
class AssetLocatorResponse;
class AssetLocatorService;
class MessageService;
}  // namespace tov
namespace tun {
class Entity;
class EntityChangeMessage;
class EntityManager;
class EntityPreloadRequest;
}  // namespace tun
class KyBatchedUpdateProcess;
class KyMeshUpdateProcess;
class KySluicewayWorkflowManager;
class RenderService;

// A counted record whose count only the main thread touches.
template <typename T>
class PlainCounted {
public:
    void AddRef() { ++m_refCount; }
    void Release() {
        if (--m_refCount == 0) delete static_cast<T*>(this);
    }

private:
    int32_t m_refCount = 0;
};
template <typename T>
using PlainPointer = tov::CountedPointer<T, tov::AddRefCounting>;

class SceneGraphService : public tov::ISystemService, public tun::ISceneGraphQueries {
    TOV_DECLARE_CLASS(SceneGraphService, 0x07002000)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1500;

    // Entity properties the service reads.
    static constexpr tun::PropertyID kAssetProperty = 0x770E5FC6;
    static constexpr tun::PropertyID kPositionProperty = 0xFD95CA52;
    static constexpr tun::PropertyID kRotationProperty = 0x68C7C29D;
    static constexpr tun::PropertyID kScaleProperty = 0x2D7CAD2D;
    static constexpr tun::PropertyID kVisibleProperty = 0xA0B6B179;
    static constexpr tun::PropertyID kShadowDirtyProperty = 0xD89E9B12;
    static constexpr tun::PropertyID kHiddenProperty = 0x2A7FD9F4;
    static constexpr tun::PropertyID kNeverRenderedProperty = 0x109C4E86;
    static constexpr tun::PropertyID kCloneProperty = 0xD5DEA1BC;
    static constexpr tun::PropertyID kAttachmentsProperty = tun::kAttachmentsPropertyID;
    // Models consulted.
    static constexpr tun::FlatModelID kAssetModel = 0xBD4F8E8E;
    static constexpr const char* kAssetModelName = "AssetMesh";
    static constexpr tun::FlatModelID kRenderedModel = 0xE013EDCD;
    static constexpr tun::FlatModelID kHideableModel = 0x84454940;

    // Record flags.
    static constexpr uint16_t kEntityOwned = 0x0001;
    static constexpr uint16_t kVisible = 0x0002;
    static constexpr uint16_t kClone = 0x0004;
    static constexpr uint16_t kRendered = 0x0008;
    static constexpr uint16_t kCallerBuilt = 0x0010;
    static constexpr uint16_t kAddedPending = 0x0040;
    static constexpr uint16_t kRenderOption1 = 0x0080;
    static constexpr uint16_t kRenderOption2 = 0x0100;
    static constexpr uint16_t kRenderOption3 = 0x0200;

    using Roots = std::vector<KyPointer<KyObject>>;
    struct Attachment;
    struct LoadedSceneGraph;
    struct SceneGraphRecord;
    using AttachmentPointer = PlainPointer<Attachment>;
    using LoadedPointer = PlainPointer<LoadedSceneGraph>;
    using RecordPointer = PlainPointer<SceneGraphRecord>;

    // One loaded scene-graph asset the service copies from.
    struct LoadedSceneGraph : PlainCounted<LoadedSceneGraph> {
        tov::utf8string name;  // the cache's name (the table key)
        SceneGraphCache::DataPointer data;
        std::vector<tun::EntityID> users;                        // records copied from it
        std::vector<tov::SmartPointer<tun::Entity>> preloading;  // preloaded, not built yet
        std::vector<uint32_t> handles;  // handle records and attachments copied from it
        bool preloaded = false;         // preloaded without an entity
        int32_t pendingReload = 0;      // the reload's request, 0 for none
        bool InUse() const {
            return !users.empty() || !preloading.empty() || !handles.empty() || preloaded;
        }
    };

    struct SceneGraphRecord : PlainCounted<SceneGraphRecord> {
        Roots roots;          // the first, as KyAVObject, is "the root"
        LoadedPointer asset;  // null for caller-built records
        int32_t visibleIndex = -1;
        tov::SmartPointer<tun::Entity> entity;  // entity records
        uint32_t handle = 0;                    // handle records
        std::map<tov::utf8string, AttachmentPointer> attachments;
        uint16_t flags = 0;
        KyAVObject* GetRoot() const;
    };

    struct Attachment : PlainCounted<Attachment> {
        uint32_t handle = 0;
        tov::SmartPointer<tun::Entity> entity;  // the host
        tov::utf8string name;                   // the property key
        Roots roots;                            // cloned from the asset
        LoadedPointer asset;
        bool attached = false;
        KyAVObject* GetRoot() const;
    };

    // With no workflow manager the service makes one; the batched-update
    // hook installs the renderer's mesh-update flag filter (off in the game).
    explicit SceneGraphService(KySluicewayWorkflowManager* workflow = nullptr,
                               KyTextureTable* textures = nullptr, bool batchedUpdateHook = false);
    ~SceneGraphService() override;
    SceneGraphService(const SceneGraphService&) = delete;
    SceneGraphService& operator=(const SceneGraphService&) = delete;

    // The message service and the subscriptions; 0 without an entity manager.
    int32_t OnPreInit() override;
    // Pending while the shader service or the asset factory manager is still
    // starting; 0 without the asset factory manager.
    int32_t OnInit() override;
    // Updates the scene graphs; drops unused textures; 1.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "SceneGraphService"; }

    // ---- Entities.
    virtual bool CreateSceneGraphFromAsset(tun::Entity* entity, const tov::AssetID& asset,
                                           bool defer);
    virtual bool CreateSceneGraphFromObjects(tun::Entity* entity, const Roots& roots, bool defer);
    virtual void RequestRender(tun::Entity* entity);
    virtual void SynchronizeEntity(tun::Entity* entity);
    virtual bool ReplaceSceneGraphAsset(tun::Entity* entity, const tov::AssetID& asset);
    virtual void RemoveEntitySceneGraph(tun::Entity* entity, bool force);
    // A deferred record is drawn once a render is requested, or at once when
    // it replaces a record that was drawn.
    virtual bool AddEntitySceneGraph(tun::Entity* entity, SceneGraphRecord* record, bool defer);
    bool CreateEntitySceneGraphFromFile(tun::Entity* entity, const tov::utf8string& file,
                                        bool prependDataPath, bool defer, bool forceClone);

    // ---- Attachments.
    virtual void CreateAttachments(tun::Entity* entity);
    virtual bool AttachToNode(KyAVObject* host, KyAVObject* attached,
                              const tun::AttachKyfData& value);
    virtual void DetachFromNode(KyAVObject* host, KyAVObject* attached);
    // The named attachment's root, or null.
    KyAVObject* GetAttachedRoot(tun::EntityID entity, const tov::utf8string& name) const;

    // ---- Handles.
    // 0 for an empty vector.
    uint32_t CreateSceneGraph(const Roots& roots, bool visible, bool rendered, bool option1 = false,
                              bool option2 = false, bool option3 = false);
    void RemoveSceneGraph(uint32_t handle);
    KyAVObject* GetSceneGraphByHandle(uint32_t handle) const;

    // ---- Queries.
    // The root of the entity's scene graph; made at once from a loaded asset
    // but never loads. No reference is added.
    KyAVObject* GetSceneGraphFromEntity(tun::EntityID entity) override;
    tun::EntityID FindEntityForSceneGraph(KyAVObject* root) override {
        return FindEntityOfRoot(root);
    }
    KyAVObject* GetObjectByName(KyAVObject* root, const char* name) override;
    bool GetWorldTransform(KyAVObject* object, tun::SceneWorldTransform& out) override;
    KyAVObject* GetRoot(KyAVObject* object) override;
    tun::EntityID FindEntityOfNode(KyAVObject* object) const;
    tun::EntityID FindEntityOfRoot(const KyObject* object) const;
    bool SetEntitySceneGraphHidden(tun::EntityID entity, bool hide);
    void SetEntitySceneGraphRendered(tun::EntityID entity, bool rendered);
    // Every entity scene graph the render service draws, shown or not: a
    // render context made later (the game's render frame) takes them in.
    void ForEachRenderedEntitySceneGraph(const std::function<void(tun::EntityID, KyAVObject*)>& visit) const;
    bool IsEntitySceneGraphShown(tun::EntityID entity) const;
    const SceneGraphRecord* FindEntityRecord(tun::EntityID entity) const;
    const SceneGraphRecord* FindHandleRecord(uint32_t handle) const;
    void PurgeCache();
    KySluicewayWorkflowManager* GetWorkflowManager() const { return m_pkWorkflow; }
    // The object's update with the update process, its mesh work completed.
    void UpdateNode(KyAVObject* object);
    SceneGraphCache* GetCache() const { return m_spCache; }
    KyNode* GetRootNode() const { return m_spRootNode; }
    size_t GetLoadedAssetCount() const { return m_loaded.size(); }
    size_t GetPendingLoadCount() const { return m_pendingLoads.size(); }
    size_t GetAttachmentCount() const { return m_attachments.size(); }
    size_t GetWaitingAttachmentCount() const { return m_waiting.size(); }
    size_t GetFreeHandleCount() const { return m_freeHandles.size(); }

    // ---- Preloading.
    void PreloadEntity(tun::Entity* entity, const tov::utf8string& assetName,
                       const tov::Category& reply);
    // Preloads without an entity. True with the data in `out` at once;
    // otherwise false, and a SceneGraphCacheResponse carrying `value` as its
    // context goes to `reply` (unless it is the null category) once the
    // cache has answered, failures included. The data stays loaded until
    // ReleasePreloaded. The asset is asked for under its scene-graph tag.
    bool PreloadSceneGraph(const tov::AssetID& asset, int32_t value, const tov::Category& reply,
                           SceneGraphCache::DataList& out);
    // The same for a name asked for unchanged; an answer at once is not kept.
    bool PreloadSceneGraphFile(const tov::utf8string& name, int32_t value,
                               const tov::Category& reply, SceneGraphCache::DataList& out);
    void ReleasePreloaded(const SceneGraphCache::DataList& data);
    // ---- Reloading.
    // Reads the loaded asset under the name (else the alternative name) again;
    // once the cache answers, every scene graph and attachment copied from it
    // is built again from the new objects. False when neither is loaded.
    bool ReloadSceneGraphAsset(const tov::utf8string& name, const tov::utf8string& alternative);
    // The asset-change handler: a scene-graph asset changed on disk, so it is
    // located again, and a loaded entry of the located asset (or of its file)
    // is reloaded from there. The foundation has no asset-change registry
    // yet, so nothing reports changed files.
    void OnSceneGraphAssetChanged(const tov::utf8string& name);
    const tov::Category& GetLocatorReplyCategory() const { return m_locatorReplyCategory; }

    // ---- Message handlers.
    void HandleEntityDiscoverMessage(tun::EntityChangeMessage* message,
                                     const tov::Category& category);
    void HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);
    void HandleEntityRemovedMessage(tun::EntityChangeMessage* message,
                                    const tov::Category& category);
    void HandleCacheResponse(SceneGraphCacheResponse* message, const tov::Category& category);
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* message,
                                    const tov::Category& category);
    void HandlePreloadRequest(tun::EntityPreloadRequest* message, const tov::Category& category);

    // The local rotation of angles in degrees about X, Y and Z:
    // Rx(-x k) Ry(-y k) Rz(-z k), k = pi / 180.
    static KyMatrix3 RotationOfAngles(float x, float y, float z);
    // The renderer's mesh-update flag filter of the batched-update hook.
    static uint8_t FilterMeshUpdateFlags(uint8_t flags);

private:
    struct Waiter {
        tun::EntityID entity = 0;
        tov::utf8string attachment;  // empty: the entity's own scene graph
        bool replace = false;
    };
    struct PendingLoad : PlainCounted<PendingLoad> {
        tov::utf8string name;
        std::vector<Waiter> waiters;
    };
    struct PreloadTracker : PlainCounted<PreloadTracker> {
        tov::SmartPointer<tun::Entity> entity;
        tov::Category reply;
        uint32_t expected = 0;
        uint32_t completed = 0;
    };
    struct CacheRequest {
        static constexpr int32_t kEntityLoad = 1;
        static constexpr int32_t kFileLoad = 2;
        static constexpr int32_t kPreload = 3;
        static constexpr int32_t kReload = 4;
        static constexpr int32_t kEntityPreload = 5;
        int32_t kind = 0;
        tov::utf8string name;
        tov::SmartPointer<tun::Entity> entity;
        uint32_t handle = 0;
        PlainPointer<PreloadTracker> tracker;
        tov::Category reply;  // kind 3: where the answer goes
        int32_t value = 0;    // kind 3: the caller's context
        bool visible = false;
        bool rendered = false;
        bool defer = false;
        bool forceClone = false;
    };
    using RecordMap = std::map<tun::EntityID, RecordPointer>;

    // [records]
    uint32_t TakeHandle();
    void ReturnHandle(uint32_t handle);
    void RegisterHandleRecord(SceneGraphRecord* record, uint32_t handle);
    void PrepareRoot(KyAVObject* root);
    void AppendVisible(SceneGraphRecord* record, bool attachRoot);
    void LeaveVisible(SceneGraphRecord* record);
    // Takes a record out of the visible, shown and one-shot lists and its
    // root from the root node: the one way out of the lists, taken before a
    // table lets go of the record.
    void Withdraw(SceneGraphRecord* record);
    void LeaveOneShot(SceneGraphRecord* record);
    void JoinOneShot(SceneGraphRecord* record);
    bool IsHidden(const SceneGraphRecord* record) const;
    SceneGraphRecord* FindRecord(tun::EntityID entity, bool defer);
    void UpdateSceneGraphs();
    void LetGoOfEntry(LoadedSceneGraph* entry);
    void Post(tov::IMessage* message);
    void PostSceneGraphMessage(bool added, tun::Entity* entity, uint32_t handle);
    void PostAttachmentMessage(bool made, tun::Entity* entity, const tov::utf8string& name);
    bool ConnectMessaging();

    // [assets]
    bool HasModelForAsset(tun::Entity* entity) const;
    bool ReadAsset(tun::Entity* entity, tov::AssetID& asset) const;
    bool IsRenderedModel(tun::Entity* entity) const;
    bool ReadBool(tun::Entity* entity, tun::PropertyID id, bool& value) const;
    tov::utf8string KeyOfName(const tov::utf8string& name) const;
    LoadedSceneGraph* FindLoaded(const tov::utf8string& name) const;
    LoadedSceneGraph* EntryFor(const SceneGraphCache::DataPointer& data);
    SceneGraphCache::DataPointer EntityLoad(tun::Entity* entity, bool replace,
                                            const tov::utf8string& name, bool defer,
                                            const tov::utf8string& attachment);
    int32_t NewRequest(const CacheRequest& request);
    bool CompletePendingLoad(const tov::utf8string& name, const SceneGraphCache::DataPointer& data,
                             bool defer);
    void DropPendingWaiter(tun::EntityID entity, const tov::utf8string& attachment);
    const PendingLoad* FindPendingFor(tun::EntityID entity,
                                      const tov::utf8string& attachment) const;
    bool CreateSceneGraphFromData(tun::Entity* entity, const SceneGraphCache::DataPointer& data,
                                  bool defer, bool forceClone);
    bool CreateSceneGraphFromLoaded(tun::Entity* entity, const tov::utf8string& name, bool defer,
                                    bool forceClone);
    void CreateHandleSceneGraphFromData(const SceneGraphCache::DataPointer& data, bool visible,
                                        bool rendered, uint32_t handle);
    void CreateHandleSceneGraphFromEntry(LoadedSceneGraph* entry, bool visible, bool rendered,
                                         uint32_t handle);
    bool CopyRoots(const SceneGraphCache::SceneGraphData& data, bool clone, Roots& out);
    void ReleaseLoadedSceneGraph(LoadedSceneGraph* entry);
    void OnEntityUpdated(tun::Entity* entity);
    void SynchronizeProperties(tun::Entity* entity, bool onlyChanged);
    void UpdateVisibility(tun::Entity* entity, SceneGraphRecord* record);
    void ApplyEntityProperties(tun::Entity* entity, KyAVObject* node);
    bool ComputeVisible(tun::Entity* entity) const;
    void RequestForTracker(PreloadTracker* tracker, const tov::utf8string& name);
    void RegisterPreloaded(const SceneGraphCache::DataList& results, tun::Entity* entity);
    void FinishTracker(PreloadTracker* tracker);
    void AnswerPreload(const CacheRequest& request, const SceneGraphCacheResponse& answer);
    bool StartReload(LoadedSceneGraph* entry, const tov::utf8string& name,
                     const tov::utf8string& path);
    void RebuildSceneGraphs(LoadedSceneGraph* entry);
    void RebuildEntitySceneGraph(SceneGraphRecord* record);

    // [attachments]
    bool Attach(tun::Entity* entity, const tov::utf8string& name);
    bool Detach(tun::Entity* entity, const tov::utf8string& name);
    bool ReadAttachment(tun::Entity* entity, const tov::utf8string& name,
                        tun::AttachKyfData& value) const;
    bool IsValidAttachment(const tun::AttachKyfData& value) const;
    bool HasOutstandingAttachments(tun::Entity* entity, const SceneGraphRecord* record) const;
    void ProcessWaitingAttachments(tun::Entity* entity, SceneGraphRecord* record);
    void DetachAllAttachments(tun::Entity* entity);
    void UpdateAttachments(tun::Entity* entity);
    void AttachUnlessPending(tun::Entity* entity, const tov::utf8string& name,
                             const tun::AttachKyfData& value);
    void UpdateAttachment(tun::Entity* entity, const tov::utf8string& name, Attachment* attachment,
                          const tun::AttachKyfData& value);
    void ReattachAttachments(tun::Entity* entity, KyAVObject* root);
    // Drops an attachment from the tables, its handle freed.
    void DropAttachment(Attachment* attachment);
    KyNode* FindTargetNode(KyAVObject* host, const tov::utf8string& nodeName) const;
    void PlaceAttachedRoot(KyAVObject* attached, const tun::AttachKyfData& value);
    void RefreshHost(KyAVObject* host);

    tov::MessageService* m_messages = nullptr;
    tun::EntityManager* m_entityManager = nullptr;
    tov::SmartPointer<RenderService> m_spRenderService;  // bound in OnInit, cleared at shutdown
    tov::utf8string m_dataPath = "../../../Data";
    RecordMap m_entities;
    std::map<uint32_t, AttachmentPointer> m_attachments;
    std::map<uint32_t, RecordPointer> m_handles;
    std::map<tov::utf8string, LoadedPointer> m_loaded;
    std::map<tov::utf8string, tov::utf8string> m_aliases;
    // The entity and handle tables own the records; these lists only point
    // at them, and a record leaves them (Withdraw) before its table drops it.
    std::vector<SceneGraphRecord*> m_visible;
    std::vector<SceneGraphRecord*> m_oneShot;
    std::map<tov::utf8string, PlainPointer<PendingLoad>> m_pendingLoads;
    std::vector<AttachmentPointer> m_waiting;
    tov::Category m_preloadRequestCategory;
    tov::Category m_preloadReplyCategory;
    tov::Category m_cacheReplyCategory;
    tov::Category m_locatorReplyCategory;
    tov::AssetLocatorService* m_locator = nullptr;
    tov::SmartPointer<SceneGraphCache> m_spCache;
    KyPointer<KyMeshUpdateProcess> m_spUpdateProcess;
    KyPointer<KyBatchedUpdateProcess> m_spBatchedProcess;
    KySluicewayWorkflowManager* m_pkWorkflow = nullptr;  // held by both processes
    std::vector<uint32_t> m_freeHandles;
    uint32_t m_nextHandle = 1;
    // Whether the data-stream factory's scene-graph access hook was asked for;
    // the program never asks, and nothing installs the hook yet.
    [[maybe_unused]] bool m_batchedUpdateHook;
    std::vector<SceneGraphRecord*> m_shown;
    std::map<tun::EntityID, bool> m_pendingRender;
    // Entity loads the cache answered before the service was up (the
    // entity-change messages are heard from the pre-init on, so a block
    // loaded at set-up asks early): made once OnInit has its neighbours.
    struct EarlyLoad {
        tov::utf8string name;
        SceneGraphCache::DataPointer data;
        bool defer = false;
    };
    std::vector<EarlyLoad> m_earlyLoads;
    KyPointer<KyNode> m_spRootNode;
    std::map<int32_t, CacheRequest> m_requests;
    int32_t m_nextRequest = 1;
    bool m_connected = false;
};

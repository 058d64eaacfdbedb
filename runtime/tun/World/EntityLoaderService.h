// The service that loads and unloads entity sets described by block files:
// a block named by asset name and instance number is read by the world
// factory, its models are published, its entities are made a bounded number
// per frame and handed to the entity manager, and whoever asked hears the
// progress as EntityLoadResult messages or as behaviour events. Unloading
// destroys a set's entities, again a bounded number per frame.
//
// Main thread only; no locks. The world factory runs on the asset loader
// thread, but its answers arrive here as messages.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "runtime/tun/RefCounted.h"
#include "runtime/tun/World/EntitySetBuilder.h"
#include "tov/Services/ISystemService.h"

namespace tov {
class AssetLoadResponse;
class AssetLocatorResponse;
class MessageService;
}  // namespace tov

namespace tun {

class EntityChangeMessage;
class EntityManager;
class FlatModelManager;
class LoadedEntitySet;
class Scheduler;
class WorldFactory;
class WorldFactoryResponse;

// The state of one queued load or unload, with the registrations that hear
// its reports.
class EntitySetLoadState : public RefCounted {
public:
    static constexpr tov::ClassID kClassID = 0xE001001A;
    enum Status : int32_t { kFailed = 0, kNew = 1, kLoading = 2, kLoaded = 3 };

    EntitySetLoadState(const EntityLoadRequest& request);

    // False when the category and behaviour were registered already (the
    // first context and mask stay).
    bool AddCallback(const BlockLoadParameters& parameters);

    struct Callback {
        uint32_t context = 0;
        uint32_t mask = 0;  // 0 unless the category was valid
    };
    using CallbackKey = std::pair<uint64_t, uint32_t>;  // category, behaviour
    using CallbackMap = std::map<CallbackKey, Callback, std::less<>,
                                 tov::StdAllocator<std::pair<const CallbackKey, Callback>>>;

    EntitySetKey key;
    BlockLoadParameters parameters;  // the first request's
    uint32_t action = kEntityLoadLoad;
    int32_t status = kNew;
    tov::utf8string text;       // the block text; cleared once the entities are made
    tov::utf8string assetName;  // the answer's asset, "<load failed>" on failure
    tov::SmartPointer<WorldFactoryResponse> held;  // until its models are handed on
    CallbackMap callbacks;
};

class EntityLoaderService : public tov::ISystemService {
    TOV_DECLARE_CLASS(EntityLoaderService, 0x07001004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2200;
    static constexpr uint32_t kDefaultLoadLimit = 40;
    static constexpr uint32_t kDefaultUnloadLimit = 10;
    // Requests may also come on the category every service hears.
    static constexpr tov::Category kPublicRequestCategory{tov::Category::kUsagePublic, 0xFFF,
                                                          0x07F00004};

    EntityLoaderService();
    ~EntityLoaderService() override;

    // Waits for the asset factory manager, the flat-model manager and the
    // entity manager; makes and registers the world factory.
    int32_t OnInit() override;
    // Runs the unload pass, then the load pass; always pending.
    int32_t OnTick() override;
    // Cancels queued loads and unloads every set, a frame's budget at a time.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "EntityLoader"; }

    // ---- Requests (main thread). 1 when taken.
    int32_t LoadBlock(const EntitySetKey& key, const BlockLoadParameters& parameters);
    int32_t UnloadBlock(const EntitySetKey& key, const tov::Category& category, uint32_t context,
                        uint32_t behavior);
    // A load (action 1 or 4), an unload or a cancel, as a message would.
    int32_t HandleRequest(const EntityLoadRequest& request);

    // ---- Message handlers.
    void OnLoadRequest(EntityLoadRequest* request, const tov::Category& category);
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    const tov::Category& category);
    void OnEntityAdded(EntityChangeMessage* message, const tov::Category& category);
    void OnEntityRemoved(EntityChangeMessage* message, const tov::Category& category);
    void HandleResetUnloadComplete(EntityLoadResult* result, const tov::Category& category);
    void HandleAssetLoadMsg(tov::AssetLoadResponse* response, const tov::Category& category);

    // ---- State.
    bool IsLoaded(const EntitySetKey& key) const;
    // The ids of a loaded set's entities; null when it is not loaded.
    const EntityIDSet* GetLoadedEntities(const EntitySetKey& key) const;
    const tov::Category& GetPrivateCategory() const { return m_privateCategory; }
    // The URN the locator answered for a block name; empty when unknown.
    tov::utf8string GetLocatedURN(const tov::utf8string& name) const;

private:
    struct Record {
        EntitySetKey key;
        tov::SmartPointer<EntitySetLoadState> state;
        std::unique_ptr<EntitySetBuilder> builder;
        int32_t phase = 0;
        // A reload's set being replaced: its ids stay valid for the builder
        // even when the set leaves the loaded sets meanwhile.
        tov::SmartPointer<LoadedEntitySet> previous;
    };
    using RecordList = std::list<Record, tov::StdAllocator<Record>>;
    // Records in arrival order; a key is queued at most once.
    struct Queue {
        RecordList list;
        std::map<EntitySetKey, RecordList::iterator, std::less<>,
                 tov::StdAllocator<std::pair<const EntitySetKey, RecordList::iterator>>>
            byKey;
        Record* Find(const EntitySetKey& key);
        Record& Add(Record&& record);
        RecordList::iterator Remove(RecordList::iterator position);
    };
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;

    int32_t Load(const EntityLoadRequest& request);
    int32_t Unload(const EntityLoadRequest& request);
    void Cancel(const EntitySetKey& key, const tov::Category& category, uint32_t context,
                uint32_t behavior);
    EntitySetKey ResolveKey(const EntitySetKey& key) const;
    void UnloadPass();
    void LoadPass();
    // 0 failed (the record goes), 1 continue next frame, 2 done (the record goes).
    int32_t LoadStep(Record& record);
    int32_t CreationPhases(Record& record, int32_t& code);
    int32_t UnloadStep(Record& record);
    void StartLoad(EntitySetLoadState& state);
    void Reconcile(const EntityIDSet& previous, const EntityList& created);
    void FinishSet(LoadedEntitySet& set);
    void Report(const EntitySetLoadState& state, int32_t code);
    void ReportTo(const EntitySetKey& key, const tov::Category& category, uint32_t behavior,
                  uint32_t context, uint32_t mask, int32_t code);

    EntityManager* GetEntityManager() const;
    FlatModelManager* GetFlatModelManager() const;
    Scheduler* GetScheduler() const;

    Queue m_loads;
    Queue m_unloads;
    Map<EntitySetKey, tov::SmartPointer<LoadedEntitySet>> m_loaded;
    Map<tov::utf8string, tov::utf8string> m_locatedURNs;  // block name -> URN
    tov::Category m_privateCategory;
    tov::SmartPointer<tov::MessageService> m_messageService;
    tov::SmartPointer<WorldFactory> m_worldFactory;
    bool m_subscribed = false;
    uint32_t m_createdThisFrame = 0;
    uint32_t m_destroyedThisFrame = 0;
};

}  // namespace tun

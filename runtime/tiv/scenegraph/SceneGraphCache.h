// SceneGraphCache: loads scene-graph files for the scene-graph service and
// keeps each loaded file once, shared by every user. A request names a file
// path or an asset URN ("urn:" anywhere); a URN is resolved by the asset
// locator into files, each read by the KYF factory on the loader thread.
// A request the loaded files answer is answered at once; any other later,
// with a SceneGraphCacheResponse on the requester's reply category carrying
// its context value. The cache also owns the texture table through which
// every loaded file shares its textures.
//
// Main thread: requests come from the scene-graph service, answers arrive in
// the message service's tick. Counts of the cache and its records are plain.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/main/stream/KyStreamParts.h"
#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetFactoryManager;
class AssetLoadResponse;
class AssetLocatorResponse;
class AssetLocatorService;
class MessageService;
}  // namespace tov
class KYFFactory;
class KYFFactoryResponse;

// Answer statuses.
enum SceneGraphCacheStatus : int32_t {
    kCacheNotLocated = 1,  // the locator found no asset for the key
    kCacheSuperseded = 3,  // a later request for the key named another file
    kCacheCannotOpen = 4,  // the file cannot be opened
    kCacheCannotRead = 5,  // not a scene-graph file, a version it cannot read, other stream errors
    kCacheLoaded = 8,
};
// Answer kinds.
constexpr int32_t kCacheAnswerRequest = 0;
constexpr int32_t kCacheAnswerReload = 2;

class SceneGraphCache : public tov::IBase {
    TOV_DECLARE_CLASS(SceneGraphCache, 0xE0020007)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // One requester waiting for an answer.
    struct Request {
        tov::utf8string name;  // the key as requested
        tov::Category reply;   // where the answer goes
        int32_t context = 0;   // handed back in the answer
    };
    // A key being located or loaded, with the files it needs.
    class KeyLoad {
    public:
        static constexpr int32_t kLocating = 1;
        static constexpr int32_t kLoadingFiles = 2;

        void AddRef() { ++m_refCount; }
        void Release() {
            if (--m_refCount == 0) delete this;
        }

        int32_t state = 0;  // 0 for a reload's key load
        tov::utf8string key;
        std::vector<tov::utf8string> paths;  // the files the key needs, in order
        uint32_t loadedCount = 0;            // files of the key that finished loading
        std::vector<Request> waiters;

    private:
        int32_t m_refCount = 0;
    };
    using KeyLoadPointer = tov::CountedPointer<KeyLoad, tov::AddRefCounting>;

    // One loaded (or loading) file, shared by all its users.
    class SceneGraphData {
    public:
        static constexpr int32_t kLoading = 2;
        static constexpr int32_t kReloading = 3;
        static constexpr int32_t kLoaded = 4;

        void AddRef() { ++m_refCount; }
        void Release() {
            if (--m_refCount == 0) delete this;
        }
        int32_t GetRefCount() const { return m_refCount; }

        int32_t state = kLoading;
        tov::utf8string assetName;  // the located asset's name; empty for a path request
        tov::utf8string key;        // the URN or path it was requested under
        tov::utf8string path;       // the key of the loading and loaded maps
        std::vector<KyPointer<KyObject>> roots;  // the file's top-level objects, in file order

    private:
        friend class SceneGraphCache;
        std::vector<KeyLoadPointer> dependents;
        int32_t m_refCount = 0;
    };
    using DataPointer = tov::CountedPointer<SceneGraphData, tov::AddRefCounting>;
    using DataList = std::vector<DataPointer>;

    explicit SceneGraphCache(KyTextureTable* textures = nullptr);
    ~SceneGraphCache() override;
    SceneGraphCache(const SceneGraphCache&) = delete;
    SceneGraphCache& operator=(const SceneGraphCache&) = delete;

    // The texture table (a new shared one unless given), the reply
    // categories and the KYF factory on both load categories.
    virtual void Init(tov::MessageService* messages, tov::AssetLocatorService* locator,
                      tov::AssetFactoryManager* factories);
    // True with the answer in `out` now; false when a response will follow.
    virtual bool RequestSceneGraph(const tov::utf8string& name, const tov::Category& reply,
                                   int32_t context, DataList& out);
    // Lets a record nobody else holds leave the cache: the user calls it
    // before dropping its own reference. False for data the cache lacks.
    virtual bool ReleaseSceneGraphData(DataPointer data);
    // Reads the file again; its users keep the record, which then holds the
    // new roots (answered with kind 2). False for data the cache lacks.
    virtual bool ReloadSceneGraph(const DataPointer& data, const tov::Category& reply,
                                  int32_t context);
    virtual bool ReplaceSceneGraphFile(const DataPointer& data, const tov::utf8string& path,
                                       const tov::Category& reply, int32_t context);
    void Shutdown();
    // Forgets every loaded file; users keep what they hold.
    void PurgeLoaded();

    KyTextureTable* GetTextureTable() const { return m_spTextures; }
    size_t GetLoadedCount() const { return m_loaded.size(); }
    size_t GetLoadingCount() const { return m_loading.size(); }
    // The loaded record of a path, or null.
    SceneGraphData* FindLoaded(const tov::utf8string& path) const;

    // Message handlers.
    void HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                    const tov::Category& category);
    void HandleAssetLoadResponse(tov::AssetLoadResponse* response, const tov::Category& category);
    void HandleKyfLoadResponse(KYFFactoryResponse* response, const tov::Category& category);

    const tov::Category& GetLoadReplyCategory() const { return m_loadReply; }
    const tov::Category& GetReloadReplyCategory() const { return m_reloadReply; }
    const tov::Category& GetLocatorReplyCategory() const { return m_locatorReply; }

private:
    void Subscribe();
    void LocateSceneGraph(const tov::utf8string& key, const tov::Category& reply, int32_t context);
    void LoadSceneGraph(const tov::utf8string& key, const tov::utf8string& path,
                        const tov::Category& reply, int32_t context);
    bool TryCompleteKeyLoad(KeyLoad* load);
    // Answers every waiter of the key load with the status and no data.
    void FailKeyLoad(KeyLoad* load, int32_t status);
    void PostLoadRequest(const tov::utf8string& urn, const tov::Category& reply,
                         const tov::utf8string& path, const char* label);
    void Answer(const Request& waiter, int32_t status, int32_t kind, const DataList& data);

    tov::MessageService* m_messages = nullptr;
    tov::AssetLocatorService* m_locator = nullptr;
    tov::AssetFactoryManager* m_factories = nullptr;
    std::map<tov::utf8string, KeyLoadPointer> m_keyLoads;
    std::map<tov::utf8string, DataPointer> m_loading;
    std::map<tov::utf8string, DataPointer> m_loaded;
    std::map<tov::utf8string, std::vector<tov::utf8string>> m_resolved;
    tov::Category m_loadReply;
    tov::Category m_reloadReply;
    tov::Category m_locatorReply;
    KyPointer<KyTextureTable> m_spTextures;
    tov::SmartPointer<KYFFactory> m_factory;
    bool m_subscribed = false;
};

// Base of the cache answers.
class AssetCacheResponse : public tov::IMessage {
    TOV_DECLARE_CLASS(AssetCacheResponse, 0x1045)
public:
    AssetCacheResponse() = default;
    AssetCacheResponse(const tov::utf8string& name, const tov::Category& reply, int32_t status,
                       int32_t kind)
        : m_name(name), m_reply(reply), m_status(status), m_kind(kind) {}
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
    const tov::utf8string& GetName() const { return m_name; }
    const tov::Category& GetReplyCategory() const { return m_reply; }
    int32_t GetStatus() const { return m_status; }
    // 0 answers a request, 2 a reload.
    int32_t GetKind() const { return m_kind; }

private:
    tov::utf8string m_name;
    tov::Category m_reply;
    int32_t m_status = 0;
    int32_t m_kind = 0;
};

class SceneGraphCacheResponse : public AssetCacheResponse {
    TOV_DECLARE_CLASS(SceneGraphCacheResponse, 0x3010)
public:
    SceneGraphCacheResponse() = default;
    SceneGraphCacheResponse(const tov::utf8string& name, const tov::Category& reply,
                            int32_t context, int32_t status, int32_t kind)
        : AssetCacheResponse(name, reply, status, kind), m_context(context) {}
    int32_t GetContext() const { return m_context; }
    void AddData(const SceneGraphCache::DataPointer& data) { m_data.push_back(data); }
    // One record per file of the key, in its path order; empty on failure.
    const SceneGraphCache::DataList& GetData() const { return m_data; }

private:
    int32_t m_context = 0;
    SceneGraphCache::DataList m_data;
};

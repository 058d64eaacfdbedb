// The asset locator: turns asset URIs into file locations from the asset-web
// metadata it owns (or through a connected asset server) and answers through
// the message service.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetURIParser.h"
#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebMetadata.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

class AssetDataResponse;
class MessageService;
class ServiceManager;

// States: bit 0 local metadata configured, bit 1 an asset server connected.
// The asset-server paths are dormant in this program: no networked message
// service exists, so the server's messages only arrive when a test (or a
// future net layer) sends them.
//
// Threads: Locate may be called from any thread; the lock (recursive) guards
// the store, pending, watch, outstanding, queued and the building and posting
// of answers. The message handlers and Configure run on the main thread.
class AssetLocatorService : public IAssetLocatorService {
    TOV_DECLARE_CLASS(AssetLocatorService, kAssetLocatorServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2110;
    static constexpr int32_t kStateLocal = 1;
    static constexpr int32_t kStateServer = 2;

    // Called after each Configure while the state is not 0.
    using OnConfiguredFunction = void (*)(AssetLocatorService* service, void* user);

    // Creates the asset config service and registers it with the manager.
    // The platform URI's tags (and path) are appended to every query:
    // "urn:DX9" gives the one default tag DX9.
    AssetLocatorService(ServiceManager* manager, const utf8string& platformURI,
                        OnConfiguredFunction onConfigured, void* onConfiguredUser);
    ~AssetLocatorService() override;
    AssetLocatorService(const AssetLocatorService&) = delete;
    AssetLocatorService& operator=(const AssetLocatorService&) = delete;

    int32_t OnPreInit() override;
    // Pending until the asset config service has initialised (and so
    // configured the store); failed when it is not registered.
    int32_t OnInit() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "AssetLocator"; }

    bool IsAssetServerConnected() const override { return m_state.load() > 1; }
    bool Locate(utf8string uri, Category responseCategory, int32_t forceLocal) override;
    bool IsReady() const override { return m_state.load() > 0; }
    bool SendDetailRequest(const utf8string& uri, const utf8string& detail) override;
    bool SendValue(uint32_t value) override;
    void HandleConnect(StreamMessage* message, const Category& category) override;
    int32_t HandleDisconnect(StreamMessage* message, const Category& category) override;
    void HandleAssetConfigMsg(AssetConfigurationMessage* message,
                              const Category& category) override;
    void HandleResponse(AssetLocatorResponse* message, const Category& category) override;
    void HandleTagsInfoResponse(AssetTagsInfoResponse* message, const Category& category) override;
    void SendToAssetServer(IMessage* message, const Category& category) override;

    // Empties and reopens the store on the root (read-only mode) unless the
    // root is empty; answers the store's result (false for an empty root).
    bool Configure(const utf8string& rootPath, const utf8string& configurationPath);
    // Merges the statements of a triple file into the store; false when the
    // file did not load or holds none.
    bool LoadTripleFile(const utf8string& path);
    void MergeGraph(const AssetWebGraph& graph);
    void AssetDataReceived(AssetDataResponse* message, const Category& category);
    void AssetChangeReceived(AssetLocatorResponse* message, const Category& category);

    // A category of its own for each requester: usage 0, base id of the
    // locator, net id twice a process-wide 16-bit counter. Any thread.
    static Category MakeResponseCategory();

    int32_t GetState() const { return m_state.load(); }
    // Where the asset server answers this locator.
    Category GetReplyCategory() const;
    // Queries forwarded to the asset server and not answered yet.
    size_t GetPendingCount() const;
    int32_t GetOutstandingCount() const;
    // What the record of AssetServerDisconnected calls.
    void HandleDisconnectMessage(StreamMessage* message, const Category& category);

private:
    struct QueuedResult {
        utf8string uri;
        Category category;
        AssetLocationMapType locations;
    };
    using WatchMap = std::map<utf8string, int32_t, std::less<utf8string>,
                              StdAllocator<std::pair<const utf8string, int32_t>>>;
    using QueuedList = std::vector<QueuedResult, StdAllocator<QueuedResult>>;

    void ResolveLocally(const utf8string& uri, const Category& category);
    void SendResult(const utf8string& uri, const Category& category,
                    const AssetLocationMapType& locations);
    void SendDataRequest(const utf8string& assetId);
    // The query as the requester gave it: without the default-tag suffix.
    utf8string EchoURI(const utf8string& uri) const;
    // A new message of the type id from the reply service's factory.
    IMessagePtr MakeServerMessage(uint32_t type) const;
    bool WriteDownloadedData(AssetDataResponse* message);

    mutable CriticalSection m_lock;
    AssetWebMetadata m_store;         // guarded by m_lock
    std::atomic<int32_t> m_state{0};  // written under m_lock
    SmartPointer<MessageService> m_messages;
    SmartPointer<MessageService> m_replyService;
    AssetURITextList m_pending;  // guarded by m_lock
    WatchMap m_watch;            // guarded by m_lock; 0 changed, 1 data requested
    int32_t m_outstanding = 0;   // guarded by m_lock
    QueuedList m_queued;         // guarded by m_lock
    OnConfiguredFunction m_onConfigured;
    void* m_onConfiguredUser;
    AssetURITextList m_defaultTags;
    // ":" and each default tag: what Locate appends and answers strip again.
    utf8string m_defaultTagSuffix;
};

}  // namespace tov

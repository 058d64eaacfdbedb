// Locating assets: local resolution against the asset-web metadata, the
// dormant asset-server protocol, and the answers posted to requesters.
#include "tov/Assets/AssetLocatorService.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "tov/Assets/AssetConfigService.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

TOV_IMPLEMENT_CLASS(AssetLocatorService, IAssetLocatorService)

namespace {

// A virtual quality of service: the message service maps it to its default.
constexpr int32_t kServerQos = static_cast<int32_t>(0x80000007u);
constexpr uint32_t kDownloadBufferSize = 0x8000;

// The ids the locator reads from the local message service, and the subset it
// needs from a networked one.
constexpr uint32_t kLocalMessageTypes[] = {
    kAssetLocatorAnnounceType,  kAssetLocatorResultType,       kAssetLocatorTaggedResultType,
    kAssetTagsInfoResponseType, kAssetServerLocateRequestType, kAssetServerDetailRequestType,
    kAssetServerValueType,      kAssetDataRequestType,         kAssetChangeNoticeType,
    kAssetDataResponseType,
};
constexpr uint32_t kRemoteMessageTypes[] = {
    kAssetLocatorAnnounceType,  kAssetLocatorResultType, kAssetLocatorTaggedResultType,
    kAssetTagsInfoResponseType, kAssetChangeNoticeType,  kAssetDataResponseType,
};

const AssetMessageHandler<StreamMessage, AssetLocatorService> AssetLocatorServiceHandleConnect(
    kAssetServerConnectedType, &AssetLocatorService::HandleConnect);
const AssetMessageHandler<StreamMessage, AssetLocatorService> AssetLocatorServiceHandleDisconnect(
    kAssetServerDisconnectedType, &AssetLocatorService::HandleDisconnectMessage);
const AssetMessageHandler<AssetConfigurationMessage, AssetLocatorService>
    AssetLocatorServiceHandleAssetConfigMsg(kAssetServerConfigType,
                                            &AssetLocatorService::HandleAssetConfigMsg);
const AssetMessageHandler<AssetLocatorResponse, AssetLocatorService>
    AssetLocatorServiceHandleResponse(kAssetLocatorResultType,
                                      &AssetLocatorService::HandleResponse);
const AssetMessageHandler<AssetTagsInfoResponse, AssetLocatorService>
    AssetLocatorServiceHandleTagsInfoResponse(kAssetTagsInfoResponseType,
                                              &AssetLocatorService::HandleTagsInfoResponse);
const AssetMessageHandler<AssetDataResponse, AssetLocatorService>
    AssetLocatorServiceAssetDataReceived(kAssetDataResponseType,
                                         &AssetLocatorService::AssetDataReceived);
const AssetMessageHandler<AssetLocatorResponse, AssetLocatorService>
    AssetLocatorServiceAssetChangeReceived(kAssetChangeNoticeType,
                                           &AssetLocatorService::AssetChangeReceived);

std::atomic<uint16_t> g_responseCategoryCounter{0};

MessageService* FindMessageService(ServiceManager* manager, ClassID id) {
    if (manager == nullptr) return nullptr;
    ISystemService* service = manager->GetSystemService(id);
    return QueryInterfaceAs<MessageService>(service);
}

}  // namespace

AssetLocatorService::AssetLocatorService(ServiceManager* manager, const utf8string& platformURI,
                                         OnConfiguredFunction onConfigured, void* onConfiguredUser)
    : m_onConfigured(onConfigured), m_onConfiguredUser(onConfiguredUser) {
    m_priority = kPriority;
    if (manager != nullptr) {
        manager->RegisterSystemServiceDefault(kAssetConfigServiceClassID, new AssetConfigService());
    }
    const AssetURIParser platform(platformURI);
    platform.GetTags(m_defaultTags);
    if (!platform.GetPath().empty()) m_defaultTags.push_back(platform.GetPath());
    for (const utf8string& tag : m_defaultTags) {
        m_defaultTagSuffix += ':';
        m_defaultTagSuffix += tag;
    }
}

AssetLocatorService::~AssetLocatorService() = default;

Category AssetLocatorService::MakeResponseCategory() {
    const uint16_t counter = g_responseCategoryCounter.fetch_add(1);
    return Category(Category::kUsagePublic, 2u * counter, kAssetLocatorServiceClassID);
}

Category AssetLocatorService::GetReplyCategory() const {
    return MakeAssetLocatorReplyCategory(m_replyService != nullptr ? m_replyService->GetNetID()
                                                                   : 0);
}

size_t AssetLocatorService::GetPendingCount() const {
    ScopedLock hold(m_lock);
    return m_pending.size();
}

int32_t AssetLocatorService::GetOutstandingCount() const {
    ScopedLock hold(m_lock);
    return m_outstanding;
}

int32_t AssetLocatorService::OnPreInit() {
    m_messages = FindMessageService(m_manager, MessageService::kClassID);
    if (m_messages != nullptr) {
        for (uint32_t type : kLocalMessageTypes) {
            RegisterAssetMessageFactory(&m_messages->GetMessageFactory(), type);
        }
        m_messages->Subscribe(this, &InvalidCategory, 0, false);
    }
    return kPreInitSucceeded;
}

int32_t AssetLocatorService::OnInit() {
    if (m_manager == nullptr) return kStepFailed;
    const int32_t configState = m_manager->GetSystemServiceState(kAssetConfigServiceClassID);
    if (configState == 0) return kStepFailed;
    if (configState == kServiceRegistered || configState == kServicePreInitialized) {
        return kStepPending;
    }
    MessageService* replyService = FindMessageService(m_manager, kNetMessageServiceClassID);
    if (replyService != nullptr) {
        for (uint32_t type : kRemoteMessageTypes) {
            RegisterAssetMessageFactory(&replyService->GetMessageFactory(), type);
        }
    } else {
        replyService = m_messages.Get();
    }
    {
        ScopedLock hold(m_lock);
        m_replyService = replyService;
    }
    if (m_replyService != nullptr) {
        m_replyService->Subscribe(this, &InvalidCategory, 0, false);
        m_replyService->Subscribe(this, &kAssetLocatorRequestCategory, 0, false);
    }
    return kStepComplete;
}

int32_t AssetLocatorService::OnShutdown() {
    SmartPointer<MessageService> messages;
    SmartPointer<MessageService> replyService;
    {
        // Locate may run on another thread: it must see both services or none.
        ScopedLock hold(m_lock);
        messages = std::move(m_messages);
        replyService = std::move(m_replyService);
        m_pending.clear();
    }
    if (messages != nullptr) messages->Unsubscribe(this, &InvalidCategory, false);
    // Everything OnInit subscribed is taken back, connected or not, so that
    // nothing is delivered to a locator that has shut down.
    if (replyService != nullptr) {
        replyService->Unsubscribe(this, &kAssetLocatorRequestCategory, false);
        if (m_state.load() > 1) {
            const Category reply = MakeAssetLocatorReplyCategory(replyService->GetNetID());
            replyService->Unsubscribe(this, &reply, false);
        }
        replyService->Unsubscribe(this, &InvalidCategory, false);
    }
    return kStepComplete;
}

bool AssetLocatorService::Locate(utf8string uri, Category responseCategory, int32_t forceLocal) {
    uri += m_defaultTagSuffix;
    ScopedLock hold(m_lock);
    const int32_t state = m_state.load();
    if (state < kStateServer || forceLocal == 1) {
        if (state == 0 || m_messages == nullptr) return false;
        ResolveLocally(uri, responseCategory);
        return true;
    }
    IMessagePtr made = MakeServerMessage(kAssetServerLocateRequestType);
    AssetLocatorRequest* request = QueryInterfaceAs<AssetLocatorRequest>(made.Get());
    if (request == nullptr) return false;
    request->SetURI(uri);
    request->SetReplyCategory(GetReplyCategory());
    request->SetResponseCategory(responseCategory);
    SendToAssetServer(request, kAssetServerCategory);
    m_pending.push_back(uri);
    return true;
}

void AssetLocatorService::ResolveLocally(const utf8string& uri, const Category& category) {
    ScopedLock hold(m_lock);
    AssetWebTripleList results;
    m_store.Query(uri, results);
    AssetLocationMapType locations;
    for (const AssetWebTriple& result : results) {
        const utf8string& id = result.subject;
        AssetLocation location;
        m_store.GetValue(id, kAssetWebName, location.name);
        m_store.GetTagURN(id, location.tagURN);
        m_store.GetValue(id, kAssetWebRelPath, location.path);
        utf8string llid;
        m_store.GetValue(id, kAssetWebLLID, llid);
        location.llidURN = utf8string(kLLIDURNPrefix);
        location.llidURN += llid;
        locations[id] = std::move(location);
    }
    SendResult(uri, category, locations);
}

utf8string AssetLocatorService::EchoURI(const utf8string& uri) const {
    const std::string_view text(uri.data(), uri.size());
    const std::string_view suffix(m_defaultTagSuffix.data(), m_defaultTagSuffix.size());
    if (suffix.empty() || !text.ends_with(suffix)) return uri;
    return utf8string(text.substr(0, text.size() - suffix.size()));
}

void AssetLocatorService::SendResult(const utf8string& uri, const Category& category,
                                     const AssetLocationMapType& locations) {
    ScopedLock hold(m_lock);
    if (m_messages == nullptr) return;
    SmartPointer<AssetLocatorResponse> result(new AssetLocatorResponse(kAssetLocatorResultType));
    result->SetURI(EchoURI(uri));
    result->SetCategory(category);
    for (const auto& [id, location] : locations) {
        AssetLocation absolute = location;
        absolute.path = m_store.MakeAbsolute(location.path);
        result->AddLocation(id, absolute);
    }
    m_messages->PostNextTick(result.Get(), category, false);
}

IMessagePtr AssetLocatorService::MakeServerMessage(uint32_t type) const {
    if (m_replyService != nullptr) {
        IBasePtr made = m_replyService->GetMessageFactory().Create(type);
        IMessage* message = QueryInterfaceAs<IMessage>(made.Get());
        if (message != nullptr && message->GetClassID() == type) return message;
    }
    return CreateAssetMessage(type);
}

bool AssetLocatorService::SendDetailRequest(const utf8string& uri, const utf8string& detail) {
    if (m_state.load() < kStateServer) return false;
    IMessagePtr made = MakeServerMessage(kAssetServerDetailRequestType);
    AssetLocatorRequest* request = QueryInterfaceAs<AssetLocatorRequest>(made.Get());
    if (request == nullptr) return false;
    request->SetURI(uri);
    request->SetDetail(detail);
    SendToAssetServer(request, kAssetServerCategory);
    ScopedLock hold(m_lock);
    m_pending.push_back(uri);
    return true;
}

bool AssetLocatorService::SendValue(uint32_t value) {
    SmartPointer<AssetServerValue> message(new AssetServerValue(value));
    SendToAssetServer(message.Get(), kAssetServerCategory);
    return true;
}

void AssetLocatorService::SendToAssetServer(IMessage* message, const Category& category) {
    if (m_replyService == nullptr || message == nullptr) return;
    m_replyService->Send(message, &category, kServerQos);
}

void AssetLocatorService::HandleConnect(StreamMessage*, const Category&) {
    if (m_replyService == nullptr) return;
    const Category reply = GetReplyCategory();
    m_replyService->Subscribe(this, &reply, 0, false);
    IMessagePtr announce = MakeServerMessage(kAssetLocatorAnnounceType);
    SendToAssetServer(announce.Get(), kAssetServerCategory);
}

int32_t AssetLocatorService::HandleDisconnect(StreamMessage*, const Category&) {
    ScopedLock hold(m_lock);
    const int32_t before = m_state.load();
    if (before == 2) m_state.store(0);
    if (before == 3) m_state.store(1);
    return before;
}

void AssetLocatorService::HandleDisconnectMessage(StreamMessage* message,
                                                  const Category& category) {
    HandleDisconnect(message, category);
}

void AssetLocatorService::HandleAssetConfigMsg(AssetConfigurationMessage* message,
                                               const Category&) {
    if (message == nullptr || message->GetSource() != 1) return;
    ScopedLock hold(m_lock);
    const int32_t state = m_state.load();
    if (!message->GetText().empty()) {
        m_state.store(state | kStateServer);
    } else {
        m_state.store(state & kStateLocal);
    }
}

void AssetLocatorService::HandleResponse(AssetLocatorResponse* message, const Category&) {
    if (message == nullptr) return;
    ScopedLock hold(m_lock);
    auto pending = std::find(m_pending.begin(), m_pending.end(), message->GetURI());
    if (pending != m_pending.end()) m_pending.erase(pending);
    for (const auto& [id, location] : message->GetLocations()) {
        auto watched = m_watch.find(id);
        if (watched == m_watch.end()) continue;
        watched->second = 1;
        SendDataRequest(id);
        ++m_outstanding;
    }
    if (m_outstanding != 0) {
        m_queued.push_back(
            QueuedResult{message->GetURI(), message->GetCategory(), message->GetLocations()});
    } else {
        SendResult(message->GetURI(), message->GetCategory(), message->GetLocations());
    }
}

void AssetLocatorService::HandleTagsInfoResponse(AssetTagsInfoResponse*, const Category&) {}

void AssetLocatorService::SendDataRequest(const utf8string& assetId) {
    ScopedLock hold(m_lock);
    SmartPointer<AssetDataRequest> request(new AssetDataRequest());
    request->SetURI(assetId);
    // The installation id is read from its file again: another process may
    // have written it since.
    m_store.UnloadInstance("awebinst");
    utf8string installation;
    m_store.GetInstallationID(installation);
    request->SetInstallationID(installation);
    request->SetFlag(true);
    request->SetReplyCategory(GetReplyCategory());
    SendToAssetServer(request.Get(), kAssetServerCategory);
}

bool AssetLocatorService::WriteDownloadedData(AssetDataResponse* message) {
    const AssetLocationMapType& locations = message->GetLocations();
    auto found = locations.find(message->GetURI());
    if (found == locations.end()) return false;
    // The store refuses (and logs) a path that would leave its root.
    utf8string target;
    if (!m_store.MakeDownloadTarget(found->second.path, target)) return false;
    const utf8string folder = FilePath::GetDirectory(target);
    if (!folder.empty()) File::CreateDirectoryRecursive(folder.c_str());
    if (message->GetStatus() != 0 || message->GetSize() == 0) return false;
    File* file = File::GetFile(target.c_str(), kFileWriteBinary, kDownloadBufferSize, false);
    if (file == nullptr) {
        TOV_LOG(kLogErr1, "asset data for %s dropped: cannot open %s", message->GetURI().c_str(),
                target.c_str());
        return false;
    }
    const bool written =
        file->Write(message->GetData(), message->GetSize()) == message->GetSize() &&
        file->Flush() && file->IsGood();
    delete file;
    if (!written)
        TOV_LOG(kLogErr1, "asset data for %s: writing %s failed", message->GetURI().c_str(),
                target.c_str());
    return written;
}

void AssetLocatorService::AssetDataReceived(AssetDataResponse* message, const Category&) {
    if (message == nullptr) return;
    ScopedLock hold(m_lock);
    // A response nobody asked for must not drive the count below zero: the
    // queued answers would then never be released.
    if (m_outstanding > 0) --m_outstanding;
    WriteDownloadedData(message);
    m_watch.erase(message->GetURI());
    if (m_outstanding != 0) return;
    QueuedList queued;
    queued.swap(m_queued);
    for (const QueuedResult& result : queued) {
        SendResult(result.uri, result.category, result.locations);
    }
}

void AssetLocatorService::AssetChangeReceived(AssetLocatorResponse* message, const Category&) {
    if (message == nullptr) return;
    ScopedLock hold(m_lock);
    for (const auto& [id, location] : message->GetLocations()) m_watch[id] = 0;
    if (m_messages != nullptr) m_messages->PostNextTick(message, kAssetChangeCategory, false);
}

bool AssetLocatorService::Configure(const utf8string& rootPath,
                                    const utf8string& configurationPath) {
    bool opened = false;
    {
        ScopedLock hold(m_lock);
        if (!rootPath.empty()) {
            m_store.Clear();
            const AssetConfigService* config =
                m_manager != nullptr ? m_manager->GetSystemServiceAs<AssetConfigService>()
                                     : nullptr;
            if (config != nullptr) m_store.SetPreload(config->GetPreloadGraphs());
            opened = m_store.Open(rootPath, configurationPath, AssetWebMetadata::kModeRead);
            m_state.store(m_state.load() | kStateLocal);
        }
    }
    if (m_state.load() != 0 && m_onConfigured != nullptr) m_onConfigured(this, m_onConfiguredUser);
    return opened;
}

bool AssetLocatorService::LoadTripleFile(const utf8string& path) {
    AssetWebGraph graph;
    if (!graph.Load(path) || graph.GetTriples().empty()) return false;
    MergeGraph(graph);
    return true;
}

void AssetLocatorService::MergeGraph(const AssetWebGraph& graph) {
    if (graph.GetTriples().empty()) return;
    ScopedLock hold(m_lock);
    m_store.Merge(graph);
}

}  // namespace tov

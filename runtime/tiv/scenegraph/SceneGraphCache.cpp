// The scene-graph cache: requests, locates, loads, reloads and releases.
//
//   [life]      construction, Init, Shutdown
//   [requests]  RequestSceneGraph, LocateSceneGraph, LoadSceneGraph
//   [answers]   the locator's and the factory's answers, key-load completion
#include "runtime/tiv/scenegraph/SceneGraphCache.h"

#include <algorithm>

#include "runtime/tiv/scenegraph/KYFFactory.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

// Turns requests for a file path or a URN into shared records of loaded roots. A request is first
// tried against the resolved names and the loaded map; a miss becomes a key load that holds the
// waiters, and a file it needs gets a record in the loading map listing the key loads that depend
// on it. When the file's answer comes, the record moves to the loaded map and its dependents count
// up; a key load whose count reaches its number of paths answers its waiters. Init has to run
// before the first request, because it makes the reply categories by which answers are recognised.
TOV_IMPLEMENT_CLASS(SceneGraphCache, tov::IBase)
TOV_IMPLEMENT_CLASS(AssetCacheResponse, tov::IMessage)
TOV_IMPLEMENT_CLASS(SceneGraphCacheResponse, AssetCacheResponse)

namespace {

// The records bind a message type to a method. Loads and reloads come back as the same types, so
// HandleAssetLoadResponse still has to compare the category itself.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, SceneGraphCache> s_cacheLocatorHandler(
    tov::kAssetLocatorResultType, &SceneGraphCache::HandleAssetLocatorResponse);
const tov::MessageHandler<tov::AssetLoadResponse, SceneGraphCache> s_cacheLoadHandler(
    tov::AssetLoadResponse::kClassID, &SceneGraphCache::HandleAssetLoadResponse);
const tov::MessageHandler<KYFFactoryResponse, SceneGraphCache> s_cacheKyfHandler(
    KYFFactoryResponse::kClassID, &SceneGraphCache::HandleKyfLoadResponse);

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

//===--- [life] -------------------------------------------------------===//

SceneGraphCache::SceneGraphCache(KyTextureTable* textures) : m_spTextures(textures) {}

// Nothing is unregistered or unsubscribed here; that is the work of Shutdown, which the owner
// calls beforehand.
SceneGraphCache::~SceneGraphCache() = default;

void SceneGraphCache::Init(tov::MessageService* messages, tov::AssetLocatorService* locator,
                           tov::AssetFactoryManager* factories) {
    // The table must exist before the factory below is built on it. Shutdown drops the pointer, so
    // an Init after it starts with a new table, not with the one given to the constructor.
    if (!m_spTextures) m_spTextures = new KySharedTextureTable(false);
    m_messages = messages;
    m_locator = locator;
    m_factories = factories;
    if (messages != nullptr) {
        // Two categories for one factory: the category an answer arrives on is what later tells a
        // first load from a reload.
        m_loadReply = messages->GetGloballyUniqueCategory();
        m_reloadReply = messages->GetGloballyUniqueCategory();
    }
    m_locatorReply = tov::AssetLocatorService::MakeResponseCategory();
    m_factory = new KYFFactory(m_spTextures);
    tov::AssetFactoryManager::RegisterAssetFactory(m_loadReply, m_factory);
    tov::AssetFactoryManager::RegisterAssetFactory(m_reloadReply, m_factory);
}

void SceneGraphCache::Shutdown() {
    // A set factory pointer is the sign that Init registered it, so a second Shutdown, or one
    // without Init, unregisters nothing.
    if (m_factory) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_loadReply);
        tov::AssetFactoryManager::UnregisterAssetFactory(m_reloadReply);
        m_factory = nullptr;
    }
    if (m_subscribed && m_messages != nullptr) {
        m_messages->Unsubscribe(this, &m_loadReply, false);
        m_messages->Unsubscribe(this, &m_reloadReply, false);
        m_messages->Unsubscribe(this, &m_locatorReply, false);
    }
    m_subscribed = false;
    // Just the cache's references go here. A record that a user still points to lives on until
    // that user drops it.
    m_loaded.clear();
    m_keyLoads.clear();
    m_resolved.clear();
    // A load still under way has no one left to tell; its records go too.
    for (auto& [path, data] : m_loading) data->dependents.clear();
    m_loading.clear();
    m_spTextures = nullptr;
}

void SceneGraphCache::PurgeLoaded() {
    // Resolved names stay behind. RequestSceneGraph checks their paths against this map, so a name
    // whose file was purged is loaded again and not answered with a gap.
    m_loaded.clear();
}

// Runs before a locate, load or reload is sent out, so that the answer finds a subscriber. The
// flag makes repeated calls do nothing; without a message service it stays false and a later call
// tries again.
void SceneGraphCache::Subscribe() {
    if (m_subscribed || m_messages == nullptr) return;
    m_messages->Subscribe(this, &m_loadReply, 0, false);
    m_messages->Subscribe(this, &m_reloadReply, 0, false);
    m_messages->Subscribe(this, &m_locatorReply, 0, false);
    m_subscribed = true;
}

SceneGraphCache::SceneGraphData* SceneGraphCache::FindLoaded(const tov::utf8string& path) const {
    auto found = m_loaded.find(path);
    return found != m_loaded.end() ? found->second.Get() : nullptr;
}

//===--- [requests] ---------------------------------------------------===//

bool SceneGraphCache::RequestSceneGraph(const tov::utf8string& name, const tov::Category& reply,
                                        int32_t context, DataList& out) {
    // Asked before the loaded map, so that a key follows ReplaceSceneGraphFile. Once path "a" has
    // been replaced by "b", this table leads "a" to "b", even while the old record of "a" is still
    // loaded.
    auto resolved = m_resolved.find(name);
    if (resolved != m_resolved.end()) {
        out.clear();
        // All or nothing: if a name has two files and the second is no longer loaded, the first is
        // already in `out`, so the list is emptied again and the request goes on as a miss.
        bool all = true;
        for (const tov::utf8string& path : resolved->second) {
            SceneGraphData* data = FindLoaded(path);
            if (data == nullptr) {
                all = false;
                break;
            }
            out.push_back(data);
        }
        if (all) return true;
        out.clear();
    }
    // Loaded records are keyed by path, so a URN goes to the locator before that map is tried.
    if (Contains(std::string_view(name.c_str(), name.size()), "urn:")) {
        LocateSceneGraph(name, reply, context);
        return false;
    }
    if (SceneGraphData* data = FindLoaded(name)) {
        out.clear();
        out.push_back(data);
        return true;
    }
    LoadSceneGraph(name, name, reply, context);
    return false;
}

void SceneGraphCache::LocateSceneGraph(const tov::utf8string& key, const tov::Category& reply,
                                       int32_t context) {
    // A new key gives a null pointer here, which marks the first request. Later requests for the
    // key join the waiters and start no second locate.
    KeyLoadPointer& load = m_keyLoads[key];
    if (!load) {
        load = new KeyLoad();
        load->state = KeyLoad::kLocating;
        load->key = key;
        Subscribe();
        if (m_locator != nullptr) m_locator->Locate(key, m_locatorReply, 0);
    }
    load->waiters.push_back(Request{key, reply, context});
}

// Three cases. Without a key load, one is made. If the key load is already on this path, the
// request becomes one more waiter and nothing is posted. If it names another file, it is
// superseded while that file is still loading; otherwise it keeps its waiters and takes the new
// path.
void SceneGraphCache::LoadSceneGraph(const tov::utf8string& key, const tov::utf8string& path,
                                     const tov::Category& reply, int32_t context) {
    const Request request{key, reply, context};
    KeyLoadPointer load;
    auto found = m_keyLoads.find(key);
    if (found == m_keyLoads.end()) {
        load = new KeyLoad();
        load->state = KeyLoad::kLoadingFiles;
        load->key = key;
        load->paths = {path};
        load->waiters.push_back(request);
        m_keyLoads[key] = load;
    } else if (!found->second->paths.empty() && found->second->paths.front() == path) {
        found->second->waiters.push_back(request);
        return;
    } else {
        KeyLoadPointer old = found->second;
        auto oldFile = old->paths.empty() ? m_loading.end() : m_loading.find(old->paths.front());
        if (oldFile == m_loading.end()) {
            old->paths = {path};
            old->waiters.push_back(request);
            load = old;
        } else {
            // The old key load leaves the file's record, so the arrival of the old file no longer
            // counts for this key. The file itself goes on loading and ends up in the loaded map
            // as usual.
            auto& dependents = oldFile->second->dependents;
            dependents.erase(std::remove(dependents.begin(), dependents.end(), old),
                             dependents.end());
            for (const Request& waiter : old->waiters)
                Answer(waiter, kCacheSuperseded, kCacheAnswerRequest, {});
            load = new KeyLoad();
            load->state = KeyLoad::kLoadingFiles;
            load->key = key;
            load->paths = {path};
            load->waiters.push_back(request);
            found->second = load;
        }
    }
    // One record per path: a second key that needs the same file finds it here, joins the
    // dependents and posts no further load.
    DataPointer& data = m_loading[path];
    if (!data) {
        data = new SceneGraphData();
        data->state = SceneGraphData::kLoading;
        data->key = key;
        data->path = path;
        Subscribe();
        PostLoadRequest(key, m_loadReply, path, "SceneGraphCache");
    }
    if (std::find(data->dependents.begin(), data->dependents.end(), load) == data->dependents.end())
        data->dependents.push_back(load);
}

// The count depends on `data` being passed by value. With one user the references are the map's,
// the argument's and the user's, which makes 3, and the record is erased; a second user makes it 4
// and it stays. True says that the record belongs to the cache, not that it has left.
bool SceneGraphCache::ReleaseSceneGraphData(DataPointer data) {
    if (!data) return false;
    auto found = m_loaded.find(data->path);
    // After a purge the same path may have been loaded anew. The comparison is by record, so an
    // older record of that path gives false.
    if (found == m_loaded.end() || found->second != data) return false;
    // The loaded map's, the argument's and the caller's own reference.
    if (data->GetRefCount() == 3) m_loaded.erase(found);
    return true;
}

bool SceneGraphCache::ReloadSceneGraph(const DataPointer& data, const tov::Category& reply,
                                       int32_t context) {
    if (!data || FindLoaded(data->path) != data.Get()) return false;
    // This key load has no key and no paths and is not entered in m_keyLoads. It just carries the
    // waiter to HandleAssetLoadResponse, which answers reloads directly and not through
    // TryCompleteKeyLoad.
    KeyLoadPointer load = new KeyLoad();
    load->waiters.push_back(Request{data->path, reply, context});
    data->dependents.push_back(load);
    // The old roots stay in the record until the answer arrives, so its users can go on with them
    // in the meantime.
    data->state = SceneGraphData::kReloading;
    Subscribe();
    PostLoadRequest(data->path, m_reloadReply, data->path, "ReloadSceneGraph");
    return true;
}

// Loads the new file under the record's old key, so that the key resolves to the new path once the
// file is there. The old record stays in the loaded map until it is released or purged.
bool SceneGraphCache::ReplaceSceneGraphFile(const DataPointer& data, const tov::utf8string& path,
                                            const tov::Category& reply, int32_t context) {
    if (!data || FindLoaded(data->path) != data.Get()) return false;
    LoadSceneGraph(data->key, path, reply, context);
    return true;
}

// `reply` has to be the load or the reload category, since HandleAssetLoadResponse drops an answer
// on another one.
void SceneGraphCache::PostLoadRequest(const tov::utf8string& urn, const tov::Category& reply,
                                      const tov::utf8string& path, const char* label) {
    if (m_messages == nullptr) return;
    const tov::SmartPointer<tov::AssetLoadRequest> request(
        new tov::AssetLoadRequest(urn, reply, path, true, false, false));
    request->SetContext(label);
    m_messages->PostNextTick(request.Get(), tov::AssetFactoryManagerCategory, false);
}

// Builds a separate response for the waiter, with its own context value. It is posted for the next
// tick and not delivered here, so no requester's handler runs while the callers are still walking
// their waiter lists.
void SceneGraphCache::Answer(const Request& waiter, int32_t status, int32_t kind,
                             const DataList& data) {
    const tov::SmartPointer<SceneGraphCacheResponse> response(
        new SceneGraphCacheResponse(waiter.name, waiter.reply, waiter.context, status, kind));
    for (const DataPointer& record : data) response->AddData(record);
    if (m_messages != nullptr) m_messages->PostNextTick(response.Get(), waiter.reply, false);
}

//===--- [answers] ----------------------------------------------------===//

void SceneGraphCache::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                 const tov::Category&) {
    // The response's URI is the key under which the load was filed. If no load is left for it, the
    // answer is dropped.
    auto found = m_keyLoads.find(response->GetURI());
    if (found == m_keyLoads.end()) return;
    KeyLoadPointer load = found->second;
    // An empty list ends the key load at once. Nothing is remembered about the failure, so the
    // next request for the key asks the locator again.
    if (response->GetLocations().empty()) {
        TOV_LOG(tov::kLogErr1, "SceneGraphCache: no asset for %s", response->GetURI().c_str());
        FailKeyLoad(load, kCacheNotLocated);
        return;
    }
    for (const auto& [id, location] : response->GetLocations()) {
        const tov::utf8string& path = location.path;
        // The path is added whether it is loaded or not, because completion compares loadedCount
        // with the number of paths. With three files, one of them already loaded, the count starts
        // at 1 and the two arrivals bring it to 3.
        load->paths.push_back(path);
        if (FindLoaded(path) != nullptr) {
            ++load->loadedCount;
            continue;
        }
        DataPointer& data = m_loading[path];
        if (!data) {
            data = new SceneGraphData();
            data->state = SceneGraphData::kLoading;
            data->assetName = location.name;
            data->key = id;
            data->path = path;
            PostLoadRequest(path, m_loadReply, path, "HandleAssetLocatorResponse");
        }
        // No check for duplicates here: if two locations share a path, the path is in `paths`
        // twice and the key load has to be counted up twice for it.
        data->dependents.push_back(load);
    }
    // If all the files were loaded already, no file answer will follow, so the key load has to be
    // completed here.
    if (!TryCompleteKeyLoad(load)) load->state = KeyLoad::kLoadingFiles;
}

bool SceneGraphCache::TryCompleteKeyLoad(KeyLoad* load) {
    if (load->loadedCount != load->paths.size()) return false;
    // The map may hold the last reference, and the erase below would then delete the key load
    // while it is in use.
    KeyLoadPointer held = load;
    // From now on RequestSceneGraph can answer the key at once, as long as these files stay
    // loaded.
    m_resolved[load->key] = load->paths;
    DataList data;
    // Collected in path order, whatever the order in which the files arrived.
    for (const tov::utf8string& path : load->paths)
        if (SceneGraphData* record = FindLoaded(path)) data.push_back(record);
    for (const Request& waiter : load->waiters)
        Answer(waiter, kCacheLoaded, kCacheAnswerRequest, data);
    // The slot may by now belong to a newer key load for the same key, which has to stay.
    auto found = m_keyLoads.find(load->key);
    if (found != m_keyLoads.end() && found->second == load) m_keyLoads.erase(found);
    return true;
}

// Ends the key load on its first failure: the waiters hear the status now, and the remaining files
// are not waited for.
void SceneGraphCache::FailKeyLoad(KeyLoad* load, int32_t status) {
    KeyLoadPointer held = load;
    for (const Request& waiter : load->waiters) Answer(waiter, status, kCacheAnswerRequest, {});
    // The key's other files drop this load; what they read stays loaded.
    for (const tov::utf8string& path : load->paths) {
        // If the key load stayed listed here, another of its files failing later would answer the
        // same waiters a second time.
        auto loading = m_loading.find(path);
        if (loading == m_loading.end()) continue;
        auto& dependents = loading->second->dependents;
        dependents.erase(std::remove(dependents.begin(), dependents.end(), held), dependents.end());
    }
    auto found = m_keyLoads.find(load->key);
    if (found != m_keyLoads.end() && found->second == load) m_keyLoads.erase(found);
}

// Both response types end in the same method, which tells them apart by class id.
void SceneGraphCache::HandleKyfLoadResponse(KYFFactoryResponse* response,
                                            const tov::Category& category) {
    HandleAssetLoadResponse(response, category);
}

void SceneGraphCache::HandleAssetLoadResponse(tov::AssetLoadResponse* response,
                                              const tov::Category& category) {
    const bool reload = category == m_reloadReply;
    if (!reload && category != m_loadReply) return;
    // A file on its first load waits in m_loading, while a reloading one has never left m_loaded.
    // A path missing from the chosen map was given up in the meantime, and its answer is dropped.
    std::map<tov::utf8string, DataPointer>& table = reload ? m_loaded : m_loading;
    auto found = table.find(response->GetLocation());
    if (found == table.end()) return;
    // A counted pointer, so that the record outlives its removal from the loading map further
    // down.
    DataPointer data = found->second;
    const int32_t result = response->GetResult();
    // Folds the loader's results into the cache's statuses: 8 and 9 both become kCacheLoaded, 4
    // becomes kCacheCannotOpen, and anything else, such as 6, becomes kCacheCannotRead.
    const int32_t status = result == 8 || result == 9 ? kCacheLoaded
                           : result == 4              ? kCacheCannotOpen
                                                      : kCacheCannotRead;
    auto* kyf = response->GetClassID() == KYFFactoryResponse::kClassID
                    ? static_cast<KYFFactoryResponse*>(response)
                    : nullptr;
    std::vector<KeyLoadPointer> dependents;
    // Swapped out so that the record keeps no finished key loads and a later reload starts with an
    // empty list.
    dependents.swap(data->dependents);
    if (kyf == nullptr) return;
    auto takeRoots = [&]() {
        // The list is rebuilt from nothing, and a null stream leaves it empty. Null objects are
        // skipped, so a root's index can be lower than its index in the stream.
        data->roots.clear();
        if (KyStream* stream = kyf->GetStream())
            for (uint32_t i = 0; i < stream->GetObjectCount(); ++i)
                if (KyObject* object = stream->GetObjectAt(i)) data->roots.push_back(object);
    };
    if (reload) {
        takeRoots();
        data->state = SceneGraphData::kLoaded;
        for (const KeyLoadPointer& load : dependents)
            for (const Request& waiter : load->waiters)
                Answer(waiter, status, kCacheAnswerReload, {data});
        return;
    }
    m_loading.erase(found);
    if (status != kCacheLoaded) {
        // A file that cannot be read is no loaded file: its requesters hear
        // why, and the next request tries again.
        TOV_LOG(tov::kLogErr1, "SceneGraphCache: %s could not be loaded (status %d)",
                data->path.c_str(), status);
        for (const KeyLoadPointer& load : dependents) FailKeyLoad(load, status);
        return;
    }
    takeRoots();
    // Must come before the dependents are counted up, since TryCompleteKeyLoad gathers its data
    // through FindLoaded.
    m_loaded[data->path] = data;
    data->state = SceneGraphData::kLoaded;
    // A located file can from now on be requested by its asset name as well, without asking the
    // locator. Files requested by path have no such name.
    if (!data->assetName.empty()) m_resolved[data->assetName] = {data->path};
    // Key loads that share the file may finish at different times: one that needs just this file
    // completes now, one that needs two and stands at 1 goes on waiting.
    for (const KeyLoadPointer& load : dependents) {
        ++load->loadedCount;
        TryCompleteKeyLoad(load);
    }
}

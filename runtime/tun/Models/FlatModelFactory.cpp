// The flat-model and entity asset factories.
//
// Index:
//   [Model loads]     the steps of one model request
//   [Scripts]         behaviour scripts and dependent models asked for
//   [Locator answers] located models and scripts read
//   [Entities]        the entity factory
#include "runtime/tun/Models/FlatModelFactory.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Messages/ScriptFactoryMessages.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scripts/IScriptFactory.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Files/FilePath.h"

// Turns asset requests into flat models and entities, step by step over repeated LoadAsset calls.
// The first call for a model reads its file and asks for the Lua scripts and dependent models it
// needs. Locator answers arrive through HandleAssetLocatorResponse and feed the same load, and
// later calls poll the scripts still loading until nothing is asked or pending. The factory's lock
// covers the lists of loads and kept answers, and is not held across file reads, locate requests
// or script loads. The entity factory drives the model factory with an inner request and builds
// its entity from the finished answer.
TOV_IMPLEMENT_CLASS(tun::FlatModelFactory, tov::BaseAssetFactory)
TOV_IMPLEMENT_CLASS(tun::EntityFactory, tov::BaseAssetFactory)

namespace tun {

// The state of one flat-model load between its steps.
class FlatModelLoadData : public tov::IAssetResponseData {
    TOV_DECLARE_CLASS(FlatModelLoadData, 0xE001001F)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    using ScriptRequestMap =
        std::map<tov::utf8string, tov::SmartPointer<ScriptFactoryRequest>, std::less<>,
                 tov::StdAllocator<
                     std::pair<const tov::utf8string, tov::SmartPointer<ScriptFactoryRequest>>>>;

    // Made with the result Loaded when the load starts; only a failed step overwrites that. Models
    // and scripts gather here until the load is done.
    tov::SmartPointer<FlatModelFactoryResponse> answer;
    tov::SmartPointer<tov::AssetLoadRequest> request;
    tov::AssetFactoryManager* manager = nullptr;  // the one that called LoadAsset
    // A script request is polled on the factory that took it, even if SetScriptFactory names
    // another one meanwhile.
    tov::SmartPointer<IScriptFactory> scripts;    // fixed when the load starts
    TextList asked;                               // URIs asked and not answered
    // Entries stay after the answer came, unlike those of asked, so models that name each other
    // are not asked for in a circle.
    TextList seen;                                // every URI this load asked for
    ScriptRequestMap pendingScripts;              // by module name
};

// The inner model request of one entity request.
class EntityLoadData : public tov::IAssetResponseData {
    TOV_DECLARE_CLASS(EntityLoadData, 0xE0010021)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    // Must be the same object in every step: the model factory finds its pending load by the
    // request, so a fresh one would start the load again.
    tov::SmartPointer<FlatModelFactoryRequest> inner;
};

namespace {

// HandleAnswer knows a script URI by the text "behavior:", which this scheme and the colon after
// it produce; another ending here would leave script answers unhandled.
constexpr const char kScriptScheme[] = "lua-behavior";
// A model answer failed for a dependent model.
constexpr int32_t kDependentNotLocated = 8;

// A failed read of the requested file as a response result.
int32_t ReadFailureResult(int32_t status) {
    switch (status) {
        case ModelLoad_NoFile:
            return tov::kAssetLoadOpenFailed;
        case ModelLoad_Unreadable:
            return tov::kAssetLoadParseFailed;
        default:
            return tov::kAssetLoadNotSet;
    }
}

bool ListHas(const TextList& list, const tov::utf8string& text) {
    for (const tov::utf8string& entry : list) {
        if (entry == text) return true;
    }
    return false;
}

bool TextContains(const tov::utf8string& text, const char* part) {
    return std::string_view(text.data(), text.size()).find(part) != std::string_view::npos;
}

}  // namespace

}  // namespace tun

TOV_IMPLEMENT_CLASS(tun::FlatModelLoadData, tov::IAssetResponseData)
TOV_IMPLEMENT_CLASS(tun::EntityLoadData, tov::IAssetResponseData)

namespace tun {

// Splits at the first colon only: "Door:open" gives "Door" and "open", "A:b:c" gives "A" and
// "b:c". Without a colon the source is empty and the name is the whole text.
void SplitModelQualifiedName(const tov::utf8string& qualified, tov::utf8string& source,
                             tov::utf8string& name) {
    const std::string_view text(qualified.data(), qualified.size());
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        source.clear();
        name = qualified;
        return;
    }
    source = tov::utf8string(text.substr(0, colon));
    name = tov::utf8string(text.substr(colon + 1));
}

// RequestLocate asks under this same category, which is what leads the answers back to
// HandleAssetLocatorResponse.
FlatModelFactory::FlatModelFactory(FlatModelManager* manager) : m_manager(manager) {
    tov::AssetFactoryManager::RegisterLocatorResponseHandler(kOwnCategory, this);
}

FlatModelFactory::~FlatModelFactory() = default;

// The manager goes first, so a load step that fetches it afterwards gets null and ends as a parse
// failure instead of reading a file. With the active list empty, a late locator answer is kept but
// finds no load to feed.
void FlatModelFactory::Shutdown() {
    m_manager.store(nullptr, std::memory_order_release);
    tov::ScopedLock hold(GetLock());
    m_scriptFactory = nullptr;
    m_active.clear();
}

void FlatModelFactory::SetScriptCategory(const tov::Category& category) {
    m_scriptCategory.store(category.GetValue(), std::memory_order_release);
}

void FlatModelFactory::SetScriptFactory(IScriptFactory* factory) {
    tov::ScopedLock hold(GetLock());
    m_scriptFactory = factory;
}

// A factory set directly wins over the one registered for the script category; category 0 means
// none was set. The returned reference is taken while the lock is still held, so a concurrent
// SetScriptFactory cannot release the factory in between. The category lookup runs after the lock
// is let go.
tov::SmartPointer<IScriptFactory> FlatModelFactory::FindScriptFactory() const {
    {
        tov::ScopedLock hold(GetLock());
        if (m_scriptFactory != nullptr) return m_scriptFactory;
    }
    const uint64_t category = m_scriptCategory.load(std::memory_order_acquire);
    if (category == 0) return nullptr;
    return tov::QueryInterfaceAs<IScriptFactory>(
        tov::AssetFactoryManager::FindFactory(tov::Category(category)));
}

void FlatModelFactory::RequestLocate(tov::AssetFactoryManager* manager,
                                     const tov::utf8string& uri) {
    if (manager != nullptr) manager->RequestLocate(uri, kOwnCategory);
}

//===-- [Model loads] ----------------------------------------------------===//

bool FlatModelFactory::IsWaiting(const FlatModelLoadData& data) const {
    return !data.asked.empty() || !data.pendingScripts.empty();
}

// Ends a load: once out of the active list it gets no more locator answers. This may drop the last
// references but the caller's, so callers hold a smart pointer to the data.
void FlatModelFactory::Forget(tov::AssetLoadRequest* request, FlatModelLoadData* data) {
    {
        tov::ScopedLock hold(GetLock());
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (it->Get() == data) {
                m_active.erase(it);
                break;
            }
        }
    }
    RemovePendingLoad(request);
}

int32_t FlatModelFactory::LoadAsset(tov::AssetFactoryManager* manager,
                                    tov::AssetLoadRequest* request,
                                    tov::SmartPointer<tov::AssetLoadResponse>* response) {
    *response = nullptr;
    tov::IAssetResponseData* found = nullptr;
    const int32_t status = FindPendingLoad(request, &found);
    // Progress without data marks the first call for this request; any other status is passed on
    // as it stands.
    if (status != tov::kAssetLoadProgress) return status;
    if (found == nullptr) return StartLoad(manager, request, response);

    tov::SmartPointer<FlatModelLoadData> data(static_cast<FlatModelLoadData*>(found));
    bool waiting;
    {
        tov::ScopedLock hold(GetLock());
        waiting = IsWaiting(*data);
    }
    if (waiting) {
        const size_t before = data->pendingScripts.size();
        PollScripts(*data);
        tov::ScopedLock hold(GetLock());
        // Checked again because the poll may have finished the last script, in which case the
        // answer goes out in this same call. The lock ends with this block, before Forget takes
        // it.
        if (IsWaiting(*data)) {
            // Progress tells that this poll got something done: three pending scripts down to two
            // give Progress, still three give Wait.
            return data->pendingScripts.size() < before ? tov::kAssetLoadProgress
                                                        : tov::kAssetLoadWait;
        }
    }
    *response = data->answer.Get();
    Forget(request, data);
    return tov::kAssetLoadDone;
}

int32_t FlatModelFactory::StartLoad(tov::AssetFactoryManager* manager,
                                    tov::AssetLoadRequest* request,
                                    tov::SmartPointer<tov::AssetLoadResponse>* response) {
    tov::SmartPointer<FlatModelLoadData> data(new FlatModelLoadData());
    data->request = request;
    data->manager = manager;
    data->scripts = FindScriptFactory();
    data->answer = new FlatModelFactoryResponse(request->GetURN(), request->GetResponseCategory(),
                                                tov::kAssetLoadLoaded, request->GetPath(),
                                                request->GetFlag3());
    data->response = data->answer.Get();
    SetPendingLoad(request, data);
    {
        tov::ScopedLock hold(GetLock());
        // Must come before the model asks for anything, since HandleAssetLocatorResponse only
        // feeds loads in this list and an answer may come at once.
        m_active.push_back(data);
    }

    tov::SmartPointer<FlatModel> model;
    FlatModelManager* models = GetModelManager();
    // Without a manager, as after Shutdown, the file counts as unreadable and the request ends as
    // a parse failure.
    const int32_t read = models != nullptr ? models->LoadModelFile(request->GetPath(), model)
                                           : static_cast<int32_t>(ModelLoad_Unreadable);
    if (read != ModelLoad_Loaded) {
        data->answer->SetResult(ReadFailureResult(read));
    } else {
        data->answer->SetModelName(model->GetName());
        // The requested model sits in the same map as its dependents; the model name set above
        // tells it apart.
        data->answer->GetModels().insert_or_assign(model->GetName(), model);
        RequestScriptsAndModels(*model, *data, true);
    }
    {
        tov::ScopedLock hold(GetLock());
        // Kept answers and quick scripts may have settled everything already, so a load can be
        // done in its first call.
        if (IsWaiting(*data)) return tov::kAssetLoadProgress;
    }
    *response = data->answer.Get();
    Forget(request, data);
    return tov::kAssetLoadDone;
}

//===-- [Scripts] --------------------------------------------------------===//

void FlatModelFactory::RequestScriptsAndModels(FlatModel& model, FlatModelLoadData& data,
                                               bool withDependents) {
    // Dependents are found only along with scripts: with no Lua script factory neither is asked
    // for, and the load ends with the one model.
    if (data.scripts == nullptr || data.scripts->GetScriptType() != BehaviorType_Lua) return;
    TextList qualified;
    TextList dependents;
    model.GetBehaviorSourceNames(qualified);
    for (const tov::utf8string& entry : qualified) {
        tov::utf8string source;
        tov::utf8string name;
        SplitModelQualifiedName(entry, source, name);
        BehaviorDescriptor* behavior = model.FindBehaviorByName(name);
        if (behavior == nullptr) continue;
        // Done before the type check below, so a behaviour that is not Lua still brings in the
        // models its invocation order names.
        for (const tov::utf8string& invoked : behavior->GetInvocationOrder()) {
            if (!ListHas(dependents, invoked)) dependents.push_back(invoked);
        }
        if (behavior->GetType() != BehaviorType_Lua) continue;
        // A behaviour taken over from another model has its script there: the source becomes a
        // dependent, and its script is asked for when that model is loaded.
        if (!source.empty() && source != model.GetName()) {
            if (!ListHas(dependents, source)) dependents.push_back(source);
            continue;
        }
        // For a model "Door" this is "urn:lua-behavior:EseDoor". It names the model, not the
        // behaviour, so ten Lua behaviours of its own still lead to one request.
        AskFor(tov::utf8string(tov::utf8string::kFormatted, "urn:%s:Ese%s", kScriptScheme,
                               model.GetName().c_str()),
               data);
    }
    if (!withDependents) return;
    for (const tov::utf8string& dependent : dependents) {
        // An invocation order may name the model itself, which is loaded already.
        if (dependent != model.GetName()) AskFor(MakeFlatModelURN(dependent), data);
    }
}

void FlatModelFactory::AskFor(const tov::utf8string& uri, FlatModelLoadData& data) {
    tov::SmartPointer<tov::AssetLocatorResponse> kept;
    {
        tov::ScopedLock hold(GetLock());
        // Behaviours of one model share their script: each URI is followed
        // once per load.
        if (ListHas(data.seen, uri)) return;
        data.seen.push_back(uri);
        // Entering the URI and looking for a kept answer happen under one hold of the lock, as do
        // keeping an answer and looking for waiting loads in HandleAssetLocatorResponse. So an
        // answer is either found here or finds this entry; split in two, one could slip between
        // and the load would wait forever.
        data.asked.push_back(uri);
        auto found = m_located.find(uri);
        if (found != m_located.end()) kept = found->second;
    }
    // Outside the lock: locating takes the asset factory manager's locks,
    // and a kept answer reads files.
    if (kept != nullptr) {
        HandleAnswer(*kept, data);
    } else {
        RequestLocate(data.manager, uri);
    }
}

//===-- [Locator answers] ------------------------------------------------===//

void FlatModelFactory::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                  tov::Category) {
    if (response == nullptr) return;
    std::vector<tov::SmartPointer<FlatModelLoadData>,
                tov::StdAllocator<tov::SmartPointer<FlatModelLoadData>>>
        waiting;
    {
        tov::ScopedLock hold(GetLock());
        // The first answer for a URI stays for later loads, which then need no locate request;
        // emplace does not replace it.
        m_located.emplace(response->GetURI(), response);
        for (const auto& data : m_active) {
            // Smart pointers are collected so that a load stays alive while its answer is handled
            // outside the lock, even if it is forgotten meanwhile.
            if (ListHas(data->asked, response->GetURI())) waiting.push_back(data);
        }
    }
    for (const auto& data : waiting) HandleAnswer(*response, *data);
}

void FlatModelFactory::HandleAnswer(tov::AssetLocatorResponse& answer, FlatModelLoadData& data) {
    const tov::utf8string& uri = answer.GetURI();
    if (TextContains(uri, "urn:corvanta-flat-model")) {
        LoadLocatedModels(answer, data);
    } else if (TextContains(uri, "behavior:")) {
        LoadLocatedScripts(answer, data);
    }
    // The URI is struck off last. While the answer is worked in, the load must still count as
    // waiting, and anything asked for on the way is entered before this entry goes; earlier
    // removal could let LoadAsset hand out a half-filled answer.
    tov::ScopedLock hold(GetLock());
    for (auto it = data.asked.begin(); it != data.asked.end(); ++it) {
        if (*it == uri) {
            data.asked.erase(it);
            break;
        }
    }
}

void FlatModelFactory::LoadLocatedModels(tov::AssetLocatorResponse& answer,
                                         FlatModelLoadData& data) {
    const tov::AssetLocationMapType& locations = answer.GetLocations();
    // This alone does not stop an entity: EntityFactory accepts this result and builds from the
    // main model.
    if (locations.empty()) data.answer->SetResult(kDependentNotLocated);
    FlatModelManager* models = GetModelManager();
    for (const auto& entry : locations) {
        tov::SmartPointer<FlatModel> model;
        const tov::utf8string path = tov::FilePath::ToNativeSeparators(entry.second.path);
        if (models == nullptr || models->LoadModelFile(path, model) != ModelLoad_Loaded) {
            // The other locations are still tried, so the answer can hold models next to a failed
            // result.
            data.answer->SetResult(tov::kAssetLoadParseFailed);
            continue;
        }
        data.answer->GetModels().insert_or_assign(model->GetName(), model);
        // One level only: a dependent's own dependents are not followed.
        RequestScriptsAndModels(*model, data, false);
    }
}

void FlatModelFactory::LoadLocatedScripts(tov::AssetLocatorResponse& answer,
                                          FlatModelLoadData& data) {
    if (data.scripts == nullptr) return;
    const tov::utf8string& uri = answer.GetURI();
    const std::string_view text(uri.data(), uri.size());
    // The module name is the part after the last colon: "urn:lua-behavior:EseDoor" gives
    // "EseDoor". A URI with no colon is used whole.
    const size_t colon = text.rfind(':');
    const tov::utf8string moduleName(colon == std::string_view::npos ? text
                                                                     : text.substr(colon + 1));
    for (const auto& entry : answer.GetLocations()) {
        tov::SmartPointer<ScriptFactoryRequest> request(new ScriptFactoryRequest(
            uri, moduleName, kOwnCategory, tov::FilePath::ToNativeSeparators(entry.second.path),
            data.request->GetAllowBackground(), data.request->GetPriority(),
            data.request->GetFlag3()));
        tov::SmartPointer<tov::AssetLoadResponse> loaded;
        // A script that is ready at once skips the pending map; otherwise the request is kept, as
        // PollScripts must repeat the call with the same object.
        if (data.scripts->LoadAsset(data.manager, request, &loaded) == tov::kAssetLoadDone) {
            if (loaded != nullptr)
                data.answer->GetScriptResponses().insert(tov::IMessagePtr(loaded.Get()));
        } else {
            tov::ScopedLock hold(GetLock());
            data.pendingScripts.insert_or_assign(moduleName, request);
        }
    }
}

void FlatModelFactory::PollScripts(FlatModelLoadData& data) {
    FlatModelLoadData::ScriptRequestMap pending;
    {
        tov::ScopedLock hold(GetLock());
        // Works on a copy, so that the script factory is called without the lock and erasing below
        // does not disturb the loop. Scripts added meanwhile wait for the next poll.
        pending = data.pendingScripts;
    }
    for (const auto& [name, request] : pending) {
        tov::SmartPointer<tov::AssetLoadResponse> loaded;
        if (data.scripts->LoadAsset(data.manager, request, &loaded) != tov::kAssetLoadDone)
            continue;
        if (loaded != nullptr)
            data.answer->GetScriptResponses().insert(tov::IMessagePtr(loaded.Get()));
        tov::ScopedLock hold(GetLock());
        // Erased only after the response is stored, because an empty map lets the load count as
        // finished.
        data.pendingScripts.erase(name);
    }
}

//===-- [Entities] -------------------------------------------------------===//

EntityFactory::EntityFactory(FlatModelFactory* modelFactory) : m_modelFactory(modelFactory) {}

EntityFactory::~EntityFactory() = default;

// Each call moves the inner model load on by one step and passes its status through until it is
// done. Only then is the entity made, in the same call.
int32_t EntityFactory::LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                                 tov::SmartPointer<tov::AssetLoadResponse>* response) {
    *response = nullptr;
    auto* entityRequest = dynamic_cast<EntityFactoryRequest*>(request);
    if (entityRequest == nullptr || m_modelFactory == nullptr) return tov::kAssetLoadWait;
    tov::IAssetResponseData* data = nullptr;
    const int32_t status = FindPendingLoad(request, &data);
    if (status != tov::kAssetLoadProgress) return status;
    auto* loadData = static_cast<EntityLoadData*>(data);
    if (loadData == nullptr) {
        tov::SmartPointer<EntityLoadData> fresh(new EntityLoadData());
        fresh->inner = new FlatModelFactoryRequest(
            request->GetURN(), request->GetResponseCategory(), request->GetPath(),
            request->GetAllowBackground(), request->GetPriority(), request->GetFlag3());
        // The pending load has to keep the data alive from here on: the local smart pointer ends
        // with this block, while loadData is used below.
        SetPendingLoad(request, fresh);
        loadData = fresh;
    }
    tov::SmartPointer<tov::AssetLoadResponse> modelAnswer;
    const int32_t step = m_modelFactory->LoadAsset(manager, loadData->inner, &modelAnswer);
    if (step != tov::kAssetLoadDone) return step;

    auto* models = static_cast<FlatModelFactoryResponse*>(modelAnswer.Get());
    tov::SmartPointer<EntityFactoryResponse> answer(new EntityFactoryResponse(
        request->GetURN(), request->GetResponseCategory(), models->GetResult(), request->GetPath(),
        entityRequest->GetEntityID()));
    // A missing dependent is tolerated: result 8 with a usable main model still yields an entity
    // and the result Loaded. With any other failure the answer carries the model load's result and
    // no entity.
    if (models->GetResult() == tov::kAssetLoadLoaded ||
        models->GetResult() == kDependentNotLocated) {
        FlatModelManager* modelManager = m_modelFactory->GetModelManager();
        FlatModel* main = models->GetMainModel();
        tov::SmartPointer<Entity> entity =
            modelManager != nullptr && main != nullptr
                ? modelManager->FactoryEntityFromModel(main, entityRequest->GetEntityID(),
                                                       entityRequest->IsOwned())
                : nullptr;
        if (entity != nullptr) {
            answer->SetResult(tov::kAssetLoadLoaded);
            answer->SetEntity(entity);
            answer->SetModelName(models->GetModelName());
            answer->GetModels() = models->GetModels();
            answer->GetScriptResponses() = models->GetScriptResponses();
        } else {
            // Reached when the manager is gone, the main model is not in the answer or the manager
            // made no entity.
            answer->SetResult(tov::kAssetLoadParseFailed);
        }
    }
    *response = answer.Get();
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

}  // namespace tun

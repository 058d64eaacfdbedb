// The world factory's load steps.
#include "runtime/tun/World/WorldFactory.h"

#include <map>

#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Messages/WorldFactoryMessages.h"
#include "runtime/tun/Models/FlatModelFactory.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/World/EntitySetBuilder.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"

// Loads a block file over several LoadAsset calls, keeping a WorldFactoryData per load between
// them. FirstStep reads and scans the text, queues the load in m_active and asks the locator for
// the models that are not published yet. HandleAssetLocatorResponse records the model files as
// answers arrive, RequestModels then starts the flat-model loads and CollectModels polls the
// unfinished ones. Deliver hands out the answer and takes the load off m_active. The factory's
// lock guards the status and maps the steps share, and is released before the flat-model factory
// is called.
TOV_IMPLEMENT_CLASS(tun::WorldFactory, tov::BaseAssetFactory)

namespace tun {

// Load states.
enum WorldLoadStatus : int32_t {
    // A load starts here and normally passes through 1, 2, 3 and 4. Two shortcuts lead straight to
    // kWorldComplete: FirstStep takes it when no model needs locating, RequestModels when a model
    // fails.
    kWorldLocatingModels = 1,
    kWorldModelsLocated = 2,
    kWorldLoadingModels = 3,
    kWorldComplete = 4,
};

// The state of one block load between its steps.
class WorldFactoryData : public tov::IAssetResponseData {
    TOV_DECLARE_CLASS(WorldFactoryData, 0xE0010023)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    template <typename V>
    using TextMap = std::map<tov::utf8string, V, std::less<>,
                             tov::StdAllocator<std::pair<const tov::utf8string, V>>>;

    tov::SmartPointer<WorldFactoryResponse> answer;
    tov::SmartPointer<tov::AssetLoadRequest> request;
    tov::AssetFactoryManager* manager = nullptr;
    int32_t status = kWorldLocatingModels;
    // Shrinks with each locator answer; the load moves on only once it is empty.
    TextMap<tov::utf8string> locating;                            // flat-model URN -> model name
    // An empty path marks a model whose answer is still due. Each one is replaced or erased before
    // RequestModels takes the map.
    TextMap<tov::utf8string> located;                             // model name -> file
    TextMap<tov::SmartPointer<FlatModelFactoryRequest>> loading;  // URN -> request
};

}  // namespace tun

TOV_IMPLEMENT_CLASS(tun::WorldFactoryData, tov::IAssetResponseData)

namespace tun {

namespace {

constexpr uint32_t kWorldFileBuffer = 32768;

// A refused load passes size 0 and a null pointer; a good one passes the text buffer, which
// FirstStep then no longer frees.
tov::SmartPointer<WorldFactoryResponse> MakeWorldAnswer(const tov::AssetLoadRequest& request,
                                                        int32_t result, uint32_t size,
                                                        uint8_t* data) {
    return new WorldFactoryResponse(request.GetURN(), request.GetResponseCategory(), result,
                                    request.GetPath(), request.GetFlag3(), size, data);
}

}  // namespace

WorldFactory::WorldFactory(FlatModelFactory* modelFactory) : m_modelFactory(modelFactory) {
    tov::AssetFactoryManager::RegisterLocatorResponseHandler(kOwnCategory, this);
}

WorldFactory::~WorldFactory() = default;

// From here on LoadModel finds no flat-model factory and ends its load with kAssetLoadNotSet.
void WorldFactory::Shutdown() {
    tov::ScopedLock hold(GetLock());
    m_modelFactory = nullptr;
    m_active.clear();
}

void WorldFactory::RequestLocate(tov::AssetFactoryManager* manager, const tov::utf8string& urn) {
    if (manager != nullptr) manager->RequestLocate(urn, kOwnCategory);
}

int32_t WorldFactory::LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                                tov::SmartPointer<tov::AssetLoadResponse>* response) {
    *response = nullptr;
    tov::IAssetResponseData* found = nullptr;
    const int32_t pending = FindPendingLoad(request, &found);
    if (pending != tov::kAssetLoadProgress) return pending;
    if (found == nullptr) return FirstStep(manager, request, response);
    // Keeps the data alive until LoadAsset returns: Deliver drops the reference in m_active and
    // still reads the answer from the data afterwards.
    tov::SmartPointer<WorldFactoryData> data(static_cast<WorldFactoryData*>(found));
    int32_t status;
    {
        tov::ScopedLock hold(GetLock());
        status = data->status;
    }
    switch (status) {
        case kWorldModelsLocated:
            RequestModels(*data);
            break;
        case kWorldLoadingModels:
            CollectModels(*data);
            break;
        case kWorldComplete:
            return Deliver(request, *data, response);
        default:
            return tov::kAssetLoadWait;  // the locator has not answered yet
    }
    {
        tov::ScopedLock hold(GetLock());
        // RequestModels and CollectModels can both complete the load; the answer then goes out in
        // this same call.
        if (data->status != kWorldComplete) return tov::kAssetLoadProgress;
    }
    return Deliver(request, *data, response);
}

int32_t WorldFactory::Deliver(tov::AssetLoadRequest* request, WorldFactoryData& data,
                              tov::SmartPointer<tov::AssetLoadResponse>* response) {
    {
        tov::ScopedLock hold(GetLock());
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (it->Get() == &data) {
                m_active.erase(it);
                break;
            }
        }
    }
    *response = data.answer.Get();
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

int32_t WorldFactory::FirstStep(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                                tov::SmartPointer<tov::AssetLoadResponse>* response) {
    const tov::utf8string& path = request->GetPath();
    // A refusal also ends as kAssetLoadDone: the failure travels in the result of an answer that
    // has no text.
    auto refuse = [&](int32_t result, const char* why) {
        TOV_LOG(tov::kLogErr1, "block %s (%s): %s", request->GetURN().c_str(), path.c_str(), why);
        *response = MakeWorldAnswer(*request, result, 0, nullptr).Get();
        RemovePendingLoad(request);
        return tov::kAssetLoadDone;
    };
    tov::File* file =
        tov::File::GetFile(path.c_str(), tov::kFileReadBinary, kWorldFileBuffer, false);
    if (file == nullptr) return refuse(tov::kAssetLoadOpenFailed, "cannot open the file");
    const uint32_t size = file->GetSize();
    if (size == 0) {
        delete file;
        return refuse(tov::kAssetLoadParseFailed, "the file is empty");
    }
    // One byte more than the file, for the terminator: a 100-byte file gets 101 bytes. Size
    // 0xFFFFFFFF is turned away because adding 1 would wrap to 0.
    auto* text = size < 0xFFFFFFFFu ? static_cast<uint8_t*>(tov::Malloc(size + 1)) : nullptr;
    if (text == nullptr) {
        delete file;
        return refuse(tov::kAssetLoadParseFailed, "no memory for the file");
    }
    const uint32_t read = file->Read(text, size);
    delete file;
    // Ends the text at the count really read, which is also the size given to the answer, so a
    // short read exposes no unfilled bytes.
    text[read] = 0;

    ModelNameSet models;
    const uint32_t errors = ScanModelReferences(path, reinterpret_cast<const char*>(text), models);
    if (errors != 0 || models.empty()) {
        tov::Free(text);
        return refuse(tov::kAssetLoadParseFailed,
                      errors != 0 ? "not a block file" : "the block names no model");
    }

    tov::SmartPointer<WorldFactoryData> data(new WorldFactoryData());
    data->request = request;
    data->manager = manager;
    data->answer = MakeWorldAnswer(*request, tov::kAssetLoadLoaded, read, text);
    data->response = data->answer.Get();
    tov::SmartPointer<FlatModelFactory> modelFactory;
    {
        // The copy taken under the lock holds the factory even if Shutdown clears the member
        // during the lookup.
        tov::ScopedLock hold(GetLock());
        modelFactory = m_modelFactory;
    }
    FlatModelManager* manager2 =
        modelFactory != nullptr ? modelFactory->GetModelManager() : nullptr;
    TextList locate;
    for (const tov::utf8string& name : models) {
        if (manager2 != nullptr && manager2->FindModel(name) != nullptr) continue;
        const tov::utf8string urn = MakeFlatModelURN(name);
        data->locating.insert_or_assign(urn, name);
        data->located.insert_or_assign(name, tov::utf8string());
        locate.push_back(urn);
    }
    // Needs no lock: the data is not in m_active yet, so no other step can see it. When every
    // model is published, the next LoadAsset call goes right to Deliver.
    if (locate.empty()) data->status = kWorldComplete;
    {
        tov::ScopedLock hold(GetLock());
        m_active.push_back(data);
    }
    SetPendingLoad(request, data);
    // Comes last because HandleAssetLocatorResponse searches m_active only: an answer arriving
    // before the entry was there would be dropped, and the load would keep waiting.
    for (const tov::utf8string& urn : locate) RequestLocate(manager, urn);
    return tov::kAssetLoadProgress;
}

void WorldFactory::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response, tov::Category) {
    if (response == nullptr) return;
    const tov::utf8string& urn = response->GetURI();
    tov::ScopedLock hold(GetLock());
    // The loop does not stop at the first match: two blocks naming the same model wait for the
    // same URN, and one answer serves both.
    for (const tov::SmartPointer<WorldFactoryData>& data : m_active) {
        auto found = data->locating.find(urn);
        if (found == data->locating.end()) continue;
        const tov::utf8string name = found->second;
        const tov::AssetLocationMapType& locations = response->GetLocations();
        if (locations.empty()) {
            TOV_LOG(tov::kLogErr1, "block %s: no flat model %s", data->request->GetURN().c_str(),
                    name.c_str());
            data->located.erase(name);
            // The other models still load. LoadModel sets a result only on failure, so this 8
            // reaches the caller unless a later failure replaces it.
            data->answer->SetResult(8);
        } else {
            // Located under the name the block uses, whatever the asset is called.
            data->located.insert_or_assign(
                name, tov::FilePath::ToNativeSeparators(locations.begin()->second.path));
        }
        data->locating.erase(found);
        if (data->locating.empty()) data->status = kWorldModelsLocated;
    }
}

void WorldFactory::RequestModels(WorldFactoryData& data) {
    WorldFactoryData::TextMap<tov::utf8string> located;
    {
        tov::ScopedLock hold(GetLock());
        // Taking the map out lets the loop run without the lock, which LoadModel acquires itself.
        // If no model was located the loop does nothing, and CollectModels completes the load on
        // the next call.
        located.swap(data.located);
    }
    for (const auto& [name, path] : located) {
        tov::SmartPointer<FlatModelFactoryRequest> request(new FlatModelFactoryRequest(
            MakeFlatModelURN(name), kOwnCategory, path, data.request->GetAllowBackground(),
            data.request->GetPriority(), data.request->GetFlag3()));
        const bool finished = LoadModel(data, request);
        tov::ScopedLock hold(GetLock());
        if (!finished) data.loading.insert_or_assign(request->GetURN(), request);
        // LoadModel has set this after a failed model. The rest are not requested, and the status
        // must not fall back to kWorldLoadingModels.
        if (data.status == kWorldComplete) return;
    }
    tov::ScopedLock hold(GetLock());
    data.status = kWorldLoadingModels;
}

void WorldFactory::CollectModels(WorldFactoryData& data) {
    WorldFactoryData::TextMap<tov::SmartPointer<FlatModelFactoryRequest>> loading;
    {
        tov::ScopedLock hold(GetLock());
        if (data.loading.empty()) {
            data.status = kWorldComplete;
            return;
        }
        // Iterates over a copy, since finished entries are erased from data.loading inside the
        // loop.
        loading = data.loading;
    }
    for (const auto& [urn, request] : loading) {
        const bool finished = LoadModel(data, request);
        tov::ScopedLock hold(GetLock());
        if (finished) data.loading.erase(urn);
        if (data.status == kWorldComplete) return;
    }
    tov::ScopedLock hold(GetLock());
    // If two of three loads finish, one entry remains, the status stays kWorldLoadingModels and
    // the next LoadAsset call polls that one again.
    if (data.loading.empty()) data.status = kWorldComplete;
}

bool WorldFactory::LoadModel(WorldFactoryData& data, tov::AssetLoadRequest* request) {
    tov::SmartPointer<FlatModelFactory> modelFactory;
    {
        tov::ScopedLock hold(GetLock());
        modelFactory = m_modelFactory;
    }
    tov::SmartPointer<tov::AssetLoadResponse> loaded;
    if (modelFactory == nullptr) {
        loaded = new tov::AssetLoadResponse(request->GetURN(), request->GetResponseCategory(),
                                            tov::kAssetLoadNotSet, request->GetPath(), false);
    } else if (modelFactory->LoadAsset(data.manager, request, &loaded) != tov::kAssetLoadDone) {
        return false;
    }
    auto* models = tov::QueryInterfaceAs<FlatModelFactoryResponse>(loaded.Get());
    tov::ScopedLock hold(GetLock());
    // Finished does not mean loaded: the response must be a FlatModelFactoryResponse with
    // kAssetLoadLoaded. Anything else completes the whole block load at once with the failed
    // model's result, and the function still returns true so that the caller does not poll it
    // again.
    if (models != nullptr && models->GetResult() == tov::kAssetLoadLoaded) {
        data.answer->AddModelResponse(models);
    } else {
        TOV_LOG(tov::kLogErr1, "block %s: flat model %s not loaded (%d)",
                data.request->GetURN().c_str(), request->GetURN().c_str(),
                loaded != nullptr ? loaded->GetResult() : 0);
        data.answer->SetResult(loaded != nullptr ? loaded->GetResult() : tov::kAssetLoadNotSet);
        data.status = kWorldComplete;
    }
    return true;
}

}  // namespace tun

// The flat-model and entity asset factories.
#include "runtime/tun/Models/FlatModelFactory.h"

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"

TOV_IMPLEMENT_CLASS(tun::FlatModelFactory, tov::BaseAssetFactory)
TOV_IMPLEMENT_CLASS(tun::EntityFactory, tov::BaseAssetFactory)

namespace tun {

// The state of one flat-model load between its steps.
class FlatModelLoadData : public tov::IAssetResponseData {
    TOV_DECLARE_CLASS(FlatModelLoadData, 0xE001001F)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
};

// The inner model request of one entity request.
class EntityLoadData : public tov::IAssetResponseData {
    TOV_DECLARE_CLASS(EntityLoadData, 0xE0010021)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    tov::SmartPointer<FlatModelFactoryRequest> inner;
};

namespace {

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

}  // namespace

}  // namespace tun

TOV_IMPLEMENT_CLASS(tun::FlatModelLoadData, tov::IAssetResponseData)
TOV_IMPLEMENT_CLASS(tun::EntityLoadData, tov::IAssetResponseData)

namespace tun {

FlatModelFactory::FlatModelFactory(FlatModelManager* manager) : m_manager(manager) {}

FlatModelFactory::~FlatModelFactory() = default;

void FlatModelFactory::Shutdown() {
    m_manager.store(nullptr, std::memory_order_release);
}

int32_t FlatModelFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                                    tov::SmartPointer<tov::AssetLoadResponse>* response) {
    *response = nullptr;
    tov::IAssetResponseData* data = nullptr;
    const int32_t status = FindPendingLoad(request, &data);
    if (status != tov::kAssetLoadProgress) return status;
    if (data == nullptr) {
        tov::SmartPointer<FlatModelLoadData> fresh(new FlatModelLoadData());
        tov::SmartPointer<FlatModelFactoryResponse> answer(new FlatModelFactoryResponse(
            request->GetURN(), request->GetResponseCategory(), tov::kAssetLoadLoaded,
            request->GetPath(), request->GetFlag3()));
        fresh->response = answer.Get();
        SetPendingLoad(request, fresh);
        tov::SmartPointer<FlatModel> model;
        FlatModelManager* manager = GetModelManager();
        const int32_t read = manager != nullptr ? manager->LoadModelFile(request->GetPath(), model)
                                                : static_cast<int32_t>(ModelLoad_Unreadable);
        if (read != ModelLoad_Loaded) {
            answer->SetResult(ReadFailureResult(read));
        } else {
            answer->SetModelName(model->GetName());
            answer->GetModels().insert_or_assign(model->GetName(), model);
        }
        *response = answer.Get();
        RemovePendingLoad(request);
        return tov::kAssetLoadDone;
    }
    *response = data->response;
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

EntityFactory::EntityFactory(FlatModelFactory* modelFactory) : m_modelFactory(modelFactory) {}

EntityFactory::~EntityFactory() = default;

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
    if (models->GetResult() == tov::kAssetLoadLoaded || models->GetResult() == 8) {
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
            answer->SetResult(tov::kAssetLoadParseFailed);
        }
    }
    *response = answer.Get();
    RemovePendingLoad(request);
    return tov::kAssetLoadDone;
}

}  // namespace tun

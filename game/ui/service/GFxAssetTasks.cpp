// The kit's background tasks through the asset factory manager.
#include "game/ui/service/GFxAssetTasks.h"

#include <cstdio>

#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"

TOV_IMPLEMENT_CLASS(GFxAssetTaskRequest, tov::AssetLoadRequest)
TOV_IMPLEMENT_CLASS(GFxAssetTaskAssetFactory, tov::BaseAssetFactory)

namespace {

std::atomic<uint32_t> s_taskCounter{0};

// Messages reach handlers by their own type: the task requests are handed to
// the asset factory manager as the load requests they are. Like the manager's
// own records it registers no create function: a request never comes from a
// stream.
class TaskRequestHandler final : public tov::MessageHandlerRecord {
public:
    TaskRequestHandler() : MessageHandlerRecord(GFxAssetTaskRequest::kClassID, tov::AssetFactoryManager::kClassID) {}
    void Invoke(tov::IBase* subscriber, tov::IMessage* message, const tov::Category& category) const override {
        auto* request = tov::QueryInterfaceAs<GFxAssetTaskRequest>(message);
        auto* manager = tov::QueryInterfaceAs<tov::AssetFactoryManager>(subscriber);
        if (request == nullptr || manager == nullptr) return;
        manager->HandleAssetLoadRequest(request, category);
    }
    void RegisterFactory(tov::MessageFactory*) const override {}
};
const TaskRequestHandler s_taskRequestHandler;

}  // namespace

// The name is the path too: a request with a path is not located first, and
// a priority one with a path goes straight to the loader thread.
GFxAssetTaskRequest::GFxAssetTaskRequest(const tov::utf8string& name,
                                         const tov::Category& responseCategory, uikit::Task* task)
    : tov::AssetLoadRequest(name, responseCategory, name, true, true, true),
      m_task(uikit::Ptr<uikit::Task>::Share(task)) {}

uikit::Ptr<uikit::Task> GFxAssetTaskRequest::TakeTask() {
    return std::move(m_task);
}

tov::utf8string GFxAssetTaskRequest::NextName() {
    char name[32];
    std::snprintf(name, sizeof(name), "GFXTask:0x%X", s_taskCounter.fetch_add(1));
    return tov::utf8string(name);
}

GFxAssetTaskAssetFactory::GFxAssetTaskAssetFactory()
    : m_category(tov::AssetLocatorService::MakeResponseCategory()) {}

int32_t GFxAssetTaskAssetFactory::LoadAsset(tov::AssetFactoryManager*, tov::AssetLoadRequest* request,
                                            tov::SmartPointer<tov::AssetLoadResponse>* response) {
    if (auto* taskRequest = dynamic_cast<GFxAssetTaskRequest*>(request)) {
        uikit::Ptr<uikit::Task> task = taskRequest->TakeTask();
        if (task) task->Execute();
    }
    *response = new tov::AssetLoadResponse(request->GetURN(), request->GetResponseCategory(),
                                           tov::kAssetLoadLoaded, request->GetPath(), false);
    return tov::kAssetLoadDone;
}

GFxTaskManager::GFxTaskManager(tov::MessageService* messages, const tov::Category& factoryCategory)
    : m_pkMessages(messages), m_factoryCategory(factoryCategory) {}

bool GFxTaskManager::AddTask(uikit::Task* task) {
    if (task == nullptr || m_pkMessages == nullptr) return false;
    tov::SmartPointer<GFxAssetTaskRequest> request =
        new GFxAssetTaskRequest(GFxAssetTaskRequest::NextName(), m_factoryCategory, task);
    m_pkMessages->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
    return true;
}

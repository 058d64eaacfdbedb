// The kit's background tasks on the asset loader thread: the task manager
// the movie manager's loader is given wraps each task in a request to the
// asset factory manager, and the factory registered for the requests runs
// the task there.
//
// Thread: AddTask on the main thread; the factory's LoadAsset on the asset
// loader thread "AssetLoaderThread".
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/uikit/Kit.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/BaseAssetFactory.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class MessageService;
}

// One kit task on its way to the loader thread. The request holds the task
// until the factory has run it.
class GFxAssetTaskRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(GFxAssetTaskRequest, 0x00A13104)
public:
    // Named "GFXTask:0x<counter>"; background and priority, answered on the
    // factory's category.
    GFxAssetTaskRequest(const tov::utf8string& name, const tov::Category& responseCategory,
                        uikit::Task* task);
    // The task, handed over once (null afterwards).
    uikit::Ptr<uikit::Task> TakeTask();

    // The process-wide name of the next task: "GFXTask:0x0", "GFXTask:0x1"...
    static tov::utf8string NextName();

private:
    uikit::Ptr<uikit::Task> m_task;
};

// Runs the task of each request on the loader thread and answers with an
// empty load response. Its category is its own, made at construction.
class GFxAssetTaskAssetFactory : public tov::BaseAssetFactory {
    TOV_DECLARE_CLASS(GFxAssetTaskAssetFactory, 0x00A13103)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    GFxAssetTaskAssetFactory();

    int32_t LoadAsset(tov::AssetFactoryManager* manager, tov::AssetLoadRequest* request,
                      tov::SmartPointer<tov::AssetLoadResponse>* response) override;
    int32_t GetThreadSafety() const override { return tov::kAssetFactoryLoaderThreadOnly; }

    const tov::Category& GetCategory() const { return m_category; }

private:
    tov::Category m_category;
};

// The loader's task manager (state 23): every task becomes a request posted
// to the asset factory manager for the message service's next tick.
class GFxTaskManager final : public uikit::TaskManager {
public:
    // Both are the service's; the manager lives no longer than the service.
    GFxTaskManager(tov::MessageService* messages, const tov::Category& factoryCategory);

    // False without a task or a message service.
    bool AddTask(uikit::Task* task) override;
    // A task once handed over cannot be called back.
    bool AbandonTask(uikit::Task*) { return false; }
    void RequestShutdown() {}

private:
    tov::MessageService* m_pkMessages;
    tov::Category m_factoryCategory;
};

// The asset factory manager: takes load requests, has their files located,
// lets the registered factories load them on the main thread or on the
// loader thread "AssetLoaderThread", and posts every answer, errors included,
// on the request's response category.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <set>

#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Assets/Loading/AssetMessageQueue.h"
#include "tov/Assets/Loading/IAssetFactory.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"

namespace tov {

class AssetLoadRecord;
class AssetLocateJob;
class AssetLoaderRunnable;
class AssetLocatorResponse;
class IAssetLocatorService;
class MessageService;
class Thread;

// Two objects of this class work together. The one the application registers
// (the main manager) lives on the main thread; it makes a second one that
// lives on the loader thread. Each owns its lists, records and jobs; the two
// talk only through their AssetMessageQueues, each with one producer (its
// owner) and one consumer (the partner).
//
// The factory registry, the list of factories waiting for their Shutdown and
// the locator-response registry are process-wide, each under a global
// recursive lock; no operation holds both locks.
class AssetFactoryManager : public ISystemService {
    TOV_DECLARE_CLASS(AssetFactoryManager, 0x07000023)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 900;
    static constexpr uint32_t kMaxDrainPerTick = 200;
    // A factory that keeps answering "progress" for one priority load gets
    // this many calls in a pass; the load then waits for the next pass, so a
    // misbehaving factory cannot hold the thread inside one pass for good.
    static constexpr uint32_t kMaxProgressCallsPerPass = 64;
    // How long the shutdown waits (master time) for the owners to unregister
    // their factories before it logs the ones left and takes them back itself.
    static constexpr double kShutdownWaitSeconds = 10.0;

    // Without a partner, and while no loader thread runs in the process, the
    // new manager starts the loader thread with a partner of its own (same
    // pool size and idle sleep). With a partner, the two queues are linked.
    AssetFactoryManager(uint32_t queuePoolSize, uint32_t idleSleepMs, AssetFactoryManager* partner);
    // Stops the loader thread when it still runs.
    ~AssetFactoryManager() override;
    AssetFactoryManager(const AssetFactoryManager&) = delete;
    AssetFactoryManager& operator=(const AssetFactoryManager&) = delete;

    int32_t OnPreInit() override { return kPreInitSucceeded; }
    // Waits for the message service and the asset locator, subscribes to
    // AssetFactoryManagerCategory and to a response category of the locator.
    int32_t OnInit() override;
    // Always pending, so that the service ticks every frame.
    int32_t OnTick() override;
    // Pending while factories are registered (bounded) or wait for their
    // Shutdown; then stops the loader thread.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "AssetFactoryManager"; }
    // The main thread's pass.
    virtual int32_t ForegroundTick();
    // The loader thread's pass; when nothing moved, waits the idle time or
    // until the main manager hands something over.
    virtual int32_t BackgroundTick();

    // False, keeping the earlier factory, when the category is taken.
    static bool RegisterAssetFactory(const Category& responseCategory, IAssetFactory* factory);
    // The factory, or null. Its Shutdown follows on the loader thread; with
    // no main manager left to run it (none made, or every one shut down), it
    // runs here, before the return.
    static IAssetFactoryPtr UnregisterAssetFactory(const Category& responseCategory);
    static IAssetFactory* FindFactory(const Category& responseCategory);
    // Locator answers on the category go to the factory's
    // HandleAssetLocatorResponse on the loader thread.
    static void RegisterLocatorResponseHandler(const Category& category, IAssetFactory* factory);
    // Takes every registration of the factory away; a factory that registered
    // itself calls it before it goes (whether or not it was ever registered
    // as a factory).
    static void UnregisterLocatorResponseHandler(IAssetFactory* factory);
    // The factory that hears locator answers on the category, or null.
    static IAssetFactory* FindLocatorResponseHandler(const Category& category);
    // From a factory: the main manager asks the locator at once; the loader
    // manager forwards the locate to the main thread when the category has a
    // locator-response handler, and does nothing otherwise.
    void RequestLocate(const utf8string& uri, const Category& category);

    // Message handlers (main thread, inside the message service's tick).
    void HandleAssetLoadRequest(AssetLoadRequest* request, const Category& category);
    void OnAssetLocatorResponse(AssetLocatorResponse* response, const Category& category);

    bool HasLoaderThread() const { return m_thread != nullptr; }
    const Category& GetLocatorResponseCategory() const { return m_locatorResponseCategory; }

private:
    friend class AssetLoaderRunnable;

    template <typename T>
    using List = std::list<T, StdAllocator<T>>;
    using RecordPtr = SmartPointer<AssetLoadRecord>;
    using JobPtr = SmartPointer<AssetLocateJob>;
    using CategorySet = std::set<Category, std::less<Category>, StdAllocator<Category>>;

    void StartLoaderThread(uint32_t queuePoolSize, uint32_t idleSleepMs);
    void StopLoaderThread();
    // Into the partner's queue; from the main manager it also ends the loader
    // thread's idle wait.
    void SendToPartner(IMessagePtr&& message);
    void PostResponse(AssetLoadResponse* response);
    void PostError(const AssetLoadRequest* request, int32_t result);
    void DrainFromLoader();
    void DrainFromMain();
    void HandOffBackgroundLoads();
    bool ProcessPriorityLoads();
    bool ProcessNormalLoads();
    // One record's factory calls; answers whether any made progress.
    bool StepRecord(AssetLoadRecord& record, bool repeatWhileProgress);
    void DispatchCompletedLoads(bool onLoaderThread);
    void SendCompleted(AssetLoadRecord& record, bool onLoaderThread);
    List<RecordPtr>& ListFor(const AssetLoadRequest* request);
    // Main manager only: false once the wait for registered factories is over.
    bool WaitForUnregistration();
    static void ShutdownUnregisteredFactories();
    // Takes this main manager off the managers that run unregistered
    // factories' Shutdowns; true when it was the last one.
    bool StopDraining();

    AssetLoaderRunnable* m_runnable = nullptr;
    Thread* m_thread = nullptr;
    AssetMessageQueue m_outQueue;
    AssetMessageQueue* m_partnerQueue = nullptr;
    bool m_isLoader = false;
    Category m_locatorResponseCategory;
    List<JobPtr> m_locateJobs;
    List<RecordPtr> m_normalLoads;
    List<RecordPtr> m_priorityLoads;
    CategorySet m_forwardedCategories;
    SmartPointer<MessageService> m_messageService;
    SmartPointer<IAssetLocatorService> m_locator;
    uint32_t m_idleSleepMs;
    uint32_t m_maxDrainPerTick = kMaxDrainPerTick;
    bool m_subscribed = false;
    // Counted among the managers that run unregistered factories' Shutdowns.
    bool m_draining = false;
    // Master time of the first shutdown step that found factories registered;
    // negative while not waiting.
    double m_unregisterWaitStart = -1.0;
};

}  // namespace tov

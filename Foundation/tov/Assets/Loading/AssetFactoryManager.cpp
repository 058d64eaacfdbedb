// The asset factory manager's two sides (main thread and loader thread), the
// loader thread's body and the process-wide factory registries.
#include "tov/Assets/Loading/AssetFactoryManager.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tov/Assets/AssetLocatorRequest.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

namespace tov {

namespace {

constexpr ClassID kMessageServiceClassID = 0x07000003;

// Record states.
constexpr int32_t kRecordLocating = 1;
constexpr int32_t kRecordReady = 2;
constexpr int32_t kRecordLoading = 3;
constexpr int32_t kRecordDone = 4;

// Load requests of other subsystems, handled like AssetLoadRequest (their
// classes answer its class id).
constexpr uint32_t kForeignLoadRequestTypes[] = {0x202C, 0x202E, 0x2030, 0x2032, 0x300E};

}  // namespace

// One load, owned by the manager of the thread it is on.
class AssetLoadRecord {
public:
    TOV_DECLARE_ALLOCATION

    explicit AssetLoadRecord(AssetLoadRequest* request, int32_t state, bool background)
        : request(request), state(state), background(background) {}
    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }

    AssetLoadRequestPtr request;
    AssetLoadResponsePtr response;  // null until done
    int32_t state;
    bool background;
    ClassID factoryClassId = 0;

private:
    int32_t m_refCount = 0;
};

// A locate waiting for the locator's answer: for a load request of this
// manager (with its record), or forwarded for the loader thread (no record).
// The category tells the two apart when both wait for the same URI.
class AssetLocateJob {
public:
    TOV_DECLARE_ALLOCATION

    AssetLocateJob(const utf8string& uri, const Category& category, IMessage* message,
                   AssetLoadRecord* record)
        : uri(uri), category(category), message(message), record(record) {}
    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }

    utf8string uri;
    Category category;
    IMessagePtr message;
    SmartPointer<AssetLoadRecord> record;

private:
    int32_t m_refCount = 0;
};

// The loader thread's body: ticks the loader manager until asked to stop,
// then shuts it down and deletes it, on the loader thread.
class AssetLoaderRunnable : public ThreadRunnable {
public:
    TOV_DECLARE_ALLOCATION

    explicit AssetLoaderRunnable(AssetFactoryManager* loader) : m_loader(loader) {}
    ~AssetLoaderRunnable() override { delete m_loader; }

    uint32_t Execute(Thread*) override {
        while (!m_stop.load(std::memory_order_acquire)) m_loader->OnTick();
        Close();
        return 0;
    }
    void Close() {
        if (m_loader == nullptr) return;
        m_loader->OnShutdown();
        delete m_loader;
        m_loader = nullptr;
    }
    void RequestStop() { m_stop.store(true, std::memory_order_release); }

private:
    AssetFactoryManager* m_loader;
    std::atomic<bool> m_stop{false};
};

namespace {

struct RegistryEntry {
    IAssetFactoryPtr factory;
    Category category;
};
template <typename K, typename V>
using Map = std::map<K, V, std::less<K>, StdAllocator<std::pair<const K, V>>>;
using FactoryRegistry = Map<Category, RegistryEntry>;
using ShutdownList = std::vector<IAssetFactoryPtr, StdAllocator<IAssetFactoryPtr>>;
using LocatorResponseRegistry = Map<Category, IAssetFactory*>;

// Process-wide, shared by both managers. The containers exist only while
// they hold something: "a registry exists" is what the shutdown waits on.
struct SharedState {
    CriticalSection registryLock;
    FactoryRegistry* registry = nullptr;      // guarded by registryLock
    ShutdownList* pendingShutdown = nullptr;  // guarded by registryLock
    // Lists taken off pendingShutdown whose Shutdowns still run; guarded by
    // registryLock.
    int32_t shutdownsRunning = 0;
    // Main managers that will still run the Shutdowns of pendingShutdown:
    // from their construction until their own shutdown has emptied it.
    // With none, a factory unregistered is shut down by the caller, as no
    // one else would ever do it. Guarded by registryLock.
    int32_t drainingManagers = 0;
    CriticalSection locatorResponseLock;
    LocatorResponseRegistry* locatorResponses = nullptr;  // guarded by locatorResponseLock
    // Set while a loader thread runs, so that a process has one at a time.
    std::atomic<bool> loaderStarted{false};
    // An idle loader thread waits here for at most its idle sleep; the main
    // manager's hand-overs end the wait, so a load does not lie in the queue
    // for the rest of the sleep.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool wakeRequested = false;  // guarded by wakeLock
};

SharedState& Shared() {
    // Never destroyed: a manager may still reach it from an exit-time release.
    static SharedState* state = NewObject<SharedState>();
    return *state;
}

void WakeLoader() {
    SharedState& shared = Shared();
    {
        std::lock_guard<std::mutex> lock(shared.wakeLock);
        shared.wakeRequested = true;
    }
    shared.wake.notify_one();
}

void WaitForWork(uint32_t milliseconds) {
    SharedState& shared = Shared();
    std::unique_lock<std::mutex> lock(shared.wakeLock);
    shared.wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [&shared] { return shared.wakeRequested; });
    shared.wakeRequested = false;
}

void RemoveLocatorResponseEntries(IAssetFactory* factory) {
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    if (shared.locatorResponses == nullptr) return;
    for (auto it = shared.locatorResponses->begin(); it != shared.locatorResponses->end();) {
        it = it->second == factory ? shared.locatorResponses->erase(it) : std::next(it);
    }
}

void DeleteLocatorResponseRegistry() {
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    DeleteObject(shared.locatorResponses);
    shared.locatorResponses = nullptr;
}

// Handler records of the manager. Unlike the generic record they register no
// create function: load requests never come from a stream, and the locator
// registers the proper one for its results.
template <typename TMessage>
class ManagerHandler final : public MessageHandlerRecord {
public:
    using Method = void (AssetFactoryManager::*)(TMessage* message, const Category& category);

    ManagerHandler(uint32_t messageType, Method method)
        : MessageHandlerRecord(messageType, AssetFactoryManager::kClassID), m_method(method) {}

    void Invoke(IBase* subscriber, IMessage* message, const Category& category) const override {
        TMessage* typed = QueryInterfaceAs<TMessage>(message);
        AssetFactoryManager* target = QueryInterfaceAs<AssetFactoryManager>(subscriber);
        if (typed == nullptr || target == nullptr) return;
        (target->*m_method)(typed, category);
    }
    void RegisterFactory(MessageFactory*) const override {}

private:
    Method m_method;
};

const ManagerHandler<AssetLoadRequest> s_loadRequestHandler(
    AssetLoadRequest::kClassID, &AssetFactoryManager::HandleAssetLoadRequest);
const ManagerHandler<AssetLoadRequest> s_foreignLoadRequestHandlers[] = {
    {kForeignLoadRequestTypes[0], &AssetFactoryManager::HandleAssetLoadRequest},
    {kForeignLoadRequestTypes[1], &AssetFactoryManager::HandleAssetLoadRequest},
    {kForeignLoadRequestTypes[2], &AssetFactoryManager::HandleAssetLoadRequest},
    {kForeignLoadRequestTypes[3], &AssetFactoryManager::HandleAssetLoadRequest},
    {kForeignLoadRequestTypes[4], &AssetFactoryManager::HandleAssetLoadRequest},
};
const ManagerHandler<AssetLocatorResponse> s_locatorResultHandler(
    kAssetLocatorResultType, &AssetFactoryManager::OnAssetLocatorResponse);

}  // namespace

TOV_IMPLEMENT_CLASS(AssetFactoryManager, ISystemService)

// ---- Construction and the loader thread.

AssetFactoryManager::AssetFactoryManager(uint32_t queuePoolSize, uint32_t idleSleepMs,
                                         AssetFactoryManager* partner)
    : m_outQueue(queuePoolSize), m_idleSleepMs(idleSleepMs) {
    m_priority = kPriority;
    if (partner != nullptr) {
        m_isLoader = true;
        m_partnerQueue = &partner->m_outQueue;
        partner->m_partnerQueue = &m_outQueue;
        return;
    }
    {
        ScopedLock lock(Shared().registryLock);
        ++Shared().drainingManagers;
        m_draining = true;
    }
    bool expected = false;
    if (Shared().loaderStarted.compare_exchange_strong(expected, true)) {
        StartLoaderThread(queuePoolSize, idleSleepMs);
    }
}

void AssetFactoryManager::StartLoaderThread(uint32_t queuePoolSize, uint32_t idleSleepMs) {
    AssetFactoryManager* loader = new AssetFactoryManager(queuePoolSize, idleSleepMs, this);
    m_runnable = new AssetLoaderRunnable(loader);
    m_thread = Thread::Create(m_runnable, Thread::kDefaultStackSize, "AssetLoaderThread");
    if (m_thread == nullptr) {
        TOV_LOG(kLogErr1, "AssetFactoryManager: cannot start the AssetLoaderThread");
        delete m_runnable;  // deletes the loader manager
        m_runnable = nullptr;
        m_partnerQueue = nullptr;
        Shared().loaderStarted.store(false);
        return;
    }
    m_thread->SetAffinity(ThreadAffinity{2, 0xFFFFFFFF});
    m_thread->SetPriority(Thread::kDefaultPriority);
    m_thread->Resume();
}

void AssetFactoryManager::StopLoaderThread() {
    if (m_runnable == nullptr) return;
    m_runnable->RequestStop();
    WakeLoader();
    m_thread->WaitForCompletion();
    delete m_thread;  // joins
    m_thread = nullptr;
    // The thread deleted the loader manager on its way out; a thread that
    // never ran leaves it to the runnable.
    delete m_runnable;
    m_runnable = nullptr;
    m_partnerQueue = nullptr;
    Shared().loaderStarted.store(false);
}

AssetFactoryManager::~AssetFactoryManager() {
    StopLoaderThread();
    if (!m_isLoader) DeleteLocatorResponseRegistry();
    // A manager that never finished its shutdown: what was handed to it is
    // shut down here when no other manager is left to do it.
    if (StopDraining()) ShutdownUnregisteredFactories();
}

bool AssetFactoryManager::StopDraining() {
    SharedState& shared = Shared();
    ScopedLock lock(shared.registryLock);
    if (!m_draining) return false;
    m_draining = false;
    return --shared.drainingManagers == 0;
}

void AssetFactoryManager::SendToPartner(IMessagePtr&& message) {
    m_outQueue.Push(std::move(message));
    if (!m_isLoader) WakeLoader();
}

// ---- Registries.

bool AssetFactoryManager::RegisterAssetFactory(const Category& responseCategory,
                                               IAssetFactory* factory) {
    if (factory == nullptr) return false;
    SharedState& shared = Shared();
    ScopedLock lock(shared.registryLock);
    if (shared.registry == nullptr) shared.registry = NewObject<FactoryRegistry>();
    return shared.registry->emplace(responseCategory, RegistryEntry{factory, responseCategory})
        .second;
}

IAssetFactoryPtr AssetFactoryManager::UnregisterAssetFactory(const Category& responseCategory) {
    SharedState& shared = Shared();
    IAssetFactoryPtr factory;
    bool handedOver = false;
    {
        ScopedLock lock(shared.registryLock);
        if (shared.registry == nullptr) return nullptr;
        auto found = shared.registry->find(responseCategory);
        if (found == shared.registry->end()) return nullptr;
        factory = found->second.factory;
        shared.registry->erase(found);
        if (shared.registry->empty()) {
            DeleteObject(shared.registry);
            shared.registry = nullptr;
        }
        // Handed over only to a manager that will still run it: a list no
        // one drains would keep the factory, never shut down, to the end.
        if (shared.drainingManagers > 0) {
            if (shared.pendingShutdown == nullptr) {
                shared.pendingShutdown = NewObject<ShutdownList>();
            }
            shared.pendingShutdown->push_back(factory);
            handedOver = true;
        }
    }
    RemoveLocatorResponseEntries(factory);
    if (!handedOver) {
        factory->Shutdown();
        return factory;
    }
    // Its Shutdown runs on the loader thread's next pass.
    WakeLoader();
    return factory;
}

IAssetFactory* AssetFactoryManager::FindFactory(const Category& responseCategory) {
    SharedState& shared = Shared();
    ScopedLock lock(shared.registryLock);
    if (shared.registry == nullptr) return nullptr;
    auto found = shared.registry->find(responseCategory);
    return found != shared.registry->end() ? found->second.factory.Get() : nullptr;
}

void AssetFactoryManager::RegisterLocatorResponseHandler(const Category& category,
                                                         IAssetFactory* factory) {
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    if (shared.locatorResponses == nullptr) {
        shared.locatorResponses = NewObject<LocatorResponseRegistry>();
    }
    (*shared.locatorResponses)[category] = factory;
}

void AssetFactoryManager::UnregisterLocatorResponseHandler(IAssetFactory* factory) {
    RemoveLocatorResponseEntries(factory);
}

IAssetFactory* AssetFactoryManager::FindLocatorResponseHandler(const Category& category) {
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    if (shared.locatorResponses == nullptr) return nullptr;
    auto found = shared.locatorResponses->find(category);
    return found != shared.locatorResponses->end() ? found->second : nullptr;
}

void AssetFactoryManager::ShutdownUnregisteredFactories() {
    SharedState& shared = Shared();
    for (;;) {
        ShutdownList* list;
        {
            ScopedLock lock(shared.registryLock);
            list = shared.pendingShutdown;
            if (list == nullptr) return;
            shared.pendingShutdown = nullptr;
            ++shared.shutdownsRunning;
        }
        // Called without the lock: a Shutdown may unregister further
        // factories, which go into a fresh list for the next round, and
        // unregistering takes the locator-response lock, which must never be
        // taken under the registry lock.
        for (IAssetFactoryPtr& factory : *list) {
            factory->Shutdown();
            factory = nullptr;
        }
        DeleteObject(list);
        ScopedLock lock(shared.registryLock);
        --shared.shutdownsRunning;
    }
}

void AssetFactoryManager::RequestLocate(const utf8string& uri, const Category& category) {
    if (!m_isLoader) {
        if (m_locator != nullptr) m_locator->Locate(uri, category, 0);
        return;
    }
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    if (shared.locatorResponses == nullptr || shared.locatorResponses->count(category) == 0) {
        return;
    }
    SmartPointer<AssetLocatorRequest> request = new AssetLocatorRequest();
    request->SetURI(uri);
    request->SetResponseCategory(category);
    SendToPartner(IMessagePtr(request.Get()));
}

// ---- Service steps.

int32_t AssetFactoryManager::OnInit() {
    ServiceManager* manager = GetManager();
    if (manager == nullptr) return kStepFailed;
    for (ClassID id : {kMessageServiceClassID, kAssetLocatorServiceClassID}) {
        const int32_t state = manager->GetSystemServiceState(id);
        if (state == 0) return kStepFailed;
        if (state < kServiceInitialized) return kStepPending;
    }
    m_messageService = manager->GetSystemServiceAs<MessageService>();
    m_locator = QueryInterfaceAs<IAssetLocatorService>(
        manager->GetSystemService(kAssetLocatorServiceClassID));
    if (m_messageService == nullptr || m_locator == nullptr) return kStepFailed;
    m_messageService->Subscribe(this, &AssetFactoryManagerCategory, 0, false);
    m_locatorResponseCategory = AssetLocatorService::MakeResponseCategory();
    m_messageService->Subscribe(this, &m_locatorResponseCategory, 0, false);
    m_subscribed = true;
    return kStepComplete;
}

int32_t AssetFactoryManager::OnTick() {
    if (m_isLoader) {
        BackgroundTick();
    } else {
        ForegroundTick();
    }
    return kStepPending;
}

bool AssetFactoryManager::WaitForUnregistration() {
    SharedState& shared = Shared();
    std::vector<IAssetFactoryPtr, StdAllocator<IAssetFactoryPtr>> left;
    {
        ScopedLock lock(shared.registryLock);
        if (shared.registry == nullptr) return false;
        const double now = RealTimeClock::GetPreciseTime();
        if (m_unregisterWaitStart < 0.0) m_unregisterWaitStart = now;
        if (now - m_unregisterWaitStart < kShutdownWaitSeconds) return true;
        // The owners had their time: the factories left are taken back here,
        // and still receive their Shutdown on the loader thread.
        if (shared.pendingShutdown == nullptr) shared.pendingShutdown = NewObject<ShutdownList>();
        for (auto& [category, entry] : *shared.registry) {
            const ClassInfo* info = entry.factory->GetClassDesc();
            TOV_LOG(kLogErr1,
                    "AssetFactoryManager: shutting down with factory %s still registered for "
                    "category 0x%016llX",
                    info != nullptr && info->GetCount() > 0 ? info->GetEntry(0).name : "?",
                    static_cast<unsigned long long>(category.GetValue()));
            shared.pendingShutdown->push_back(entry.factory);
            left.push_back(entry.factory);
        }
        DeleteObject(shared.registry);
        shared.registry = nullptr;
    }
    for (const IAssetFactoryPtr& factory : left) RemoveLocatorResponseEntries(factory);
    return false;
}

int32_t AssetFactoryManager::OnShutdown() {
    m_partnerQueue = nullptr;
    m_normalLoads.clear();
    m_locateJobs.clear();
    if (m_isLoader) {
        // The main manager waited for the unregistered factories; whatever
        // was still handed over meanwhile gets its Shutdown here, on this thread.
        ShutdownUnregisteredFactories();
        m_priorityLoads.clear();
        return kStepComplete;
    }
    if (WaitForUnregistration()) return kStepPending;
    // No loader thread: nobody else would call the Shutdowns.
    if (m_runnable == nullptr) ShutdownUnregisteredFactories();
    {
        SharedState& shared = Shared();
        ScopedLock lock(shared.registryLock);
        if (shared.pendingShutdown != nullptr || shared.shutdownsRunning > 0) return kStepPending;
        // Under the lock that found the list empty: a factory unregistered
        // from now on is shut down by its owner (unless another manager runs).
        if (m_draining) {
            m_draining = false;
            --shared.drainingManagers;
        }
    }
    DeleteLocatorResponseRegistry();
    StopLoaderThread();
    if (m_messageService != nullptr && m_subscribed) {
        m_messageService->Unsubscribe(this, &AssetFactoryManagerCategory, false);
        m_messageService->Unsubscribe(this, &m_locatorResponseCategory, false);
        for (const Category& category : m_forwardedCategories) {
            m_messageService->Unsubscribe(this, &category, false);
        }
        m_subscribed = false;
    }
    m_forwardedCategories.clear();
    m_messageService = nullptr;
    m_locator = nullptr;
    m_unregisterWaitStart = -1.0;
    return kStepComplete;
}

// ---- The main thread's side.

void AssetFactoryManager::PostResponse(AssetLoadResponse* response) {
    if (m_messageService == nullptr || response == nullptr) return;
    m_messageService->PostNextTick(response, response->GetResponseCategory(), false);
}

void AssetFactoryManager::PostError(const AssetLoadRequest* request, int32_t result) {
    AssetLoadResponsePtr response = new AssetLoadResponse(
        request->GetURN(), request->GetResponseCategory(), result, utf8string(), false);
    PostResponse(response);
}

AssetFactoryManager::List<AssetFactoryManager::RecordPtr>& AssetFactoryManager::ListFor(
    const AssetLoadRequest* request) {
    return request->GetPriority() ? m_priorityLoads : m_normalLoads;
}

void AssetFactoryManager::HandleAssetLoadRequest(AssetLoadRequest* request, const Category&) {
    IAssetFactory* factory = FindFactory(request->GetResponseCategory());
    if (factory == nullptr) {
        PostError(request, kAssetLoadNoFactory);
        return;
    }
    const int32_t safety = factory->GetThreadSafety();
    const bool loaderCapable =
        safety == kAssetFactoryLoaderThreadOnly || safety == kAssetFactoryAnyThread;
    const bool background = request->GetAllowBackground() && loaderCapable;
    if (safety == kAssetFactoryLoaderThreadOnly && !background) {
        PostError(request, kAssetLoadNeedsBackground);
        return;
    }
    if (background && request->GetPriority() && !request->GetPath().empty() &&
        m_partnerQueue != nullptr) {
        SendToPartner(IMessagePtr(request));
        return;
    }
    RecordPtr record = new AssetLoadRecord(
        request, request->GetPath().empty() ? kRecordLocating : kRecordReady, background);
    if (record->state == kRecordLocating) {
        record->factoryClassId = factory->GetClassID();
        m_locateJobs.push_back(
            new AssetLocateJob(request->GetURN(), m_locatorResponseCategory, request, record));
        if (m_locator == nullptr ||
            !m_locator->Locate(request->GetURN(), m_locatorResponseCategory, 0)) {
            PostError(request, kAssetLoadNotFound);
            m_locateJobs.pop_back();
            return;
        }
    }
    ListFor(request).push_back(record);
}

void AssetFactoryManager::OnAssetLocatorResponse(AssetLocatorResponse* response,
                                                 const Category& category) {
    // Matched on the URI and the category: a locate forwarded for the loader
    // thread and a load of this manager may wait for the same URI.
    auto job = m_locateJobs.begin();
    while (job != m_locateJobs.end() &&
           ((*job)->uri != response->GetURI() || !((*job)->category == category))) {
        ++job;
    }
    if (job == m_locateJobs.end()) return;
    JobPtr found = *job;
    m_locateJobs.erase(job);
    if (found->record == nullptr) {
        if (m_partnerQueue != nullptr) SendToPartner(IMessagePtr(response));
        return;
    }
    AssetLoadRecord* record = found->record;
    const AssetLocationMapType& locations = response->GetLocations();
    if (locations.empty()) {
        PostError(record->request, kAssetLoadNotFound);
        ListFor(record->request).remove(RecordPtr(record));
        return;
    }
    record->request->SetPath(locations.begin()->second.path);
    record->state = kRecordReady;
}

void AssetFactoryManager::DrainFromLoader() {
    for (uint32_t i = 0; i < m_maxDrainPerTick && m_partnerQueue != nullptr; ++i) {
        IMessagePtr message;
        if (!m_partnerQueue->Pop(&message)) break;
        if (AssetLoadResponse* response = QueryInterfaceAs<AssetLoadResponse>(message.Get())) {
            PostResponse(response);
            continue;
        }
        AssetLocatorRequest* request = QueryInterfaceAs<AssetLocatorRequest>(message.Get());
        if (request == nullptr) continue;
        const Category category = request->GetResponseCategory();
        if (m_forwardedCategories.insert(category).second && m_messageService != nullptr) {
            m_messageService->Subscribe(this, &category, 0, false);
        }
        m_locateJobs.push_back(new AssetLocateJob(request->GetURI(), category, request, nullptr));
        if (m_locator == nullptr || !m_locator->Locate(request->GetURI(), category, 0)) {
            SmartPointer<AssetLocatorResponse> empty = new AssetLocatorResponse();
            empty->SetURI(request->GetURI());
            empty->SetCategory(category);
            SendToPartner(IMessagePtr(empty.Get()));
            m_locateJobs.pop_back();
        }
    }
}

void AssetFactoryManager::HandOffBackgroundLoads() {
    auto ready = [](const RecordPtr& record) {
        return record->background &&
               (record->state == kRecordReady || record->state == kRecordLoading);
    };
    for (auto it = m_priorityLoads.begin(); it != m_priorityLoads.end();) {
        if (!ready(*it)) {
            ++it;
            continue;
        }
        SendToPartner(IMessagePtr((*it)->request.Get()));
        it = m_priorityLoads.erase(it);
    }
    // Normal loads reach the loader thread in request order: one still
    // waiting for its location holds back those behind it.
    for (auto it = m_normalLoads.begin(); it != m_normalLoads.end();) {
        const RecordPtr& record = *it;
        if (record->background && record->state == kRecordLocating) break;
        if (!ready(record)) {
            ++it;
            continue;
        }
        SendToPartner(IMessagePtr(record->request.Get()));
        it = m_normalLoads.erase(it);
    }
}

int32_t AssetFactoryManager::ForegroundTick() {
    if (m_partnerQueue == nullptr) return kStepPending;
    DrainFromLoader();
    HandOffBackgroundLoads();
    if (!ProcessPriorityLoads()) ProcessNormalLoads();
    DispatchCompletedLoads(false);
    return kStepPending;
}

// ---- The loader thread's side.

void AssetFactoryManager::DrainFromMain() {
    SharedState& shared = Shared();
    ScopedLock lock(shared.locatorResponseLock);
    IMessagePtr message;
    while (m_partnerQueue != nullptr && m_partnerQueue->Pop(&message)) {
        if (AssetLoadRequest* request = QueryInterfaceAs<AssetLoadRequest>(message.Get())) {
            ListFor(request).push_back(new AssetLoadRecord(request, kRecordReady, true));
            continue;
        }
        AssetLocatorResponse* response = QueryInterfaceAs<AssetLocatorResponse>(message.Get());
        if (response == nullptr || shared.locatorResponses == nullptr) continue;
        auto found = shared.locatorResponses->find(response->GetCategory());
        if (found != shared.locatorResponses->end()) {
            found->second->HandleAssetLocatorResponse(response, response->GetCategory());
        }
    }
}

int32_t AssetFactoryManager::BackgroundTick() {
    ShutdownUnregisteredFactories();
    if (m_partnerQueue == nullptr) return kStepPending;
    DrainFromMain();
    bool progress = ProcessPriorityLoads();
    if (!progress) progress = ProcessNormalLoads();
    if (!progress) {
        if (m_idleSleepMs == 0) {
            std::this_thread::yield();
        } else {
            WaitForWork(m_idleSleepMs);
        }
    }
    DispatchCompletedLoads(true);
    return kStepPending;
}

// ---- Shared by both sides.

bool AssetFactoryManager::StepRecord(AssetLoadRecord& record, bool repeatWhileProgress) {
    IAssetFactory* factory = FindFactory(record.request->GetResponseCategory());
    if (factory == nullptr) {
        record.response =
            new AssetLoadResponse(record.request->GetURN(), record.request->GetResponseCategory(),
                                  kAssetLoadNoFactory, utf8string(), false);
        record.state = kRecordDone;
        return false;
    }
    record.factoryClassId = factory->GetClassID();
    bool progress = false;
    for (uint32_t calls = 0; calls < kMaxProgressCallsPerPass; ++calls) {
        AssetLoadResponsePtr response;
        const int32_t step = factory->LoadAsset(this, record.request, &response);
        if (step == kAssetLoadDone) {
            if (response == nullptr) {
                // The requester hears back even from a factory that forgot
                // its answer.
                response = new AssetLoadResponse(record.request->GetURN(),
                                                 record.request->GetResponseCategory(),
                                                 kAssetLoadNotSet, utf8string(), false);
            }
            record.response = std::move(response);
            record.state = kRecordDone;
            return true;
        }
        record.state = kRecordLoading;
        if (step != kAssetLoadProgress) return progress;
        progress = true;
        if (!repeatWhileProgress) return true;
    }
    return progress;
}

bool AssetFactoryManager::ProcessPriorityLoads() {
    bool progress = false;
    for (const RecordPtr& record : m_priorityLoads) {
        if (record->state == kRecordLocating || record->state == kRecordDone) continue;
        // On the main side a background load belongs to the loader thread,
        // whatever holds it back here.
        if (!m_isLoader && record->background) continue;
        if (StepRecord(*record, true)) progress = true;
    }
    return progress;
}

bool AssetFactoryManager::ProcessNormalLoads() {
    for (const RecordPtr& record : m_normalLoads) {
        if (record->state == kRecordLocating || record->state == kRecordDone) continue;
        if (!m_isLoader && record->background) continue;
        // One normal load moves forward per pass, so a long queue of loads
        // is spread over frames.
        if (StepRecord(*record, false)) return true;
    }
    return false;
}

void AssetFactoryManager::SendCompleted(AssetLoadRecord& record, bool onLoaderThread) {
    if (onLoaderThread) {
        // The record's reference moves into the queue: from here on only the
        // main thread touches the response.
        SendToPartner(IMessagePtr(std::move(record.response)));
    } else {
        PostResponse(record.response);
    }
}

void AssetFactoryManager::DispatchCompletedLoads(bool onLoaderThread) {
    for (auto it = m_priorityLoads.begin(); it != m_priorityLoads.end();) {
        if ((*it)->state != kRecordDone) {
            ++it;
            continue;
        }
        SendCompleted(**it, onLoaderThread);
        it = m_priorityLoads.erase(it);
    }
    while (!m_normalLoads.empty() && m_normalLoads.front()->state == kRecordDone) {
        SendCompleted(*m_normalLoads.front(), onLoaderThread);
        m_normalLoads.pop_front();
    }
}

}  // namespace tov

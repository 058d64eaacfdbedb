// The manager: submitting, the submit thread, completion, waiting, and
// starting and stopping the threads.
//
// Sections: defaults and the ring | creation and destruction | submit and
// wait | the submit thread | threads on and off
#include "engine/sluiceway/KySluicewayManager.h"

#include <sched.h>

#include "engine/main/system/KySystem.h"
#include "engine/sluiceway/KySluicewayPools.h"
#include "engine/sluiceway/KySluicewayWorkflow.h"
#include "tov/System/CpuTopology.h"
#include "tov/System/PreciseTimer.h"
#include "tov/System/SystemInfo.h"

namespace {

KySluicewayManager* s_manager = nullptr;

constexpr uint32_t kPreallocatedMessages = KySluicewayManager::kMaxWorkflowsInFlight / 16;
// Workflows the submit thread takes from the pending ring per pass.
constexpr uint32_t kPendingBatch = 8;

}  // namespace

// ---- Defaults and the ring

uint32_t KySluicewayWorkerCountFor(uint32_t cores, uint32_t logical) {
    if (cores <= 1) return 0;
    const uint32_t extra = logical > cores ? (logical - cores) / 2 : 0;
    return (cores - 1) + extra;
}

uint32_t KySluicewayDefaultWorkerCount() {
    if (const tov::SystemInfo* info = tov::SystemInfo::Get())
        return KySluicewayWorkerCountFor(info->GetCoreCount(), info->GetLogicalCount());
    const uint32_t processors = tov::GetSystemProcessorCount();
    return KySluicewayWorkerCountFor(processors, processors);
}

void KySluicewayDefaultSubmitAffinity(tov::ThreadAffinity& affinity) {
    affinity = {1, 1};
}

void KySluicewayDefaultWorkerAffinity(uint32_t, uint32_t, tov::ThreadAffinity&) {}

bool KySluicewayRing::Push(KySluicewayWorkflow* workflow) {
    if (m_count == m_capacity || m_items == nullptr) {
        const uint32_t capacity = m_items == nullptr ? (m_capacity == 0 ? 1 : m_capacity) : m_capacity * 2;
        auto** items = static_cast<KySluicewayWorkflow**>(tov::Malloc(sizeof(KySluicewayWorkflow*) * capacity));
        if (items == nullptr) return false;
        for (uint32_t i = 0; i < m_count; ++i) items[i] = m_items[(m_head + i) % m_capacity];
        tov::Free(m_items);
        m_items = items;
        m_capacity = capacity;
        m_head = 0;
    }
    m_items[(m_head + m_count) % m_capacity] = workflow;
    ++m_count;
    return true;
}

KySluicewayWorkflow* KySluicewayRing::Pop() {
    if (m_count == 0) return nullptr;
    KySluicewayWorkflow* workflow = m_items[m_head];
    m_head = (m_head + 1) % m_capacity;
    if (--m_count == 0) m_head = 0;
    return workflow;
}

bool KySluicewayRing::Remove(const KySluicewayWorkflow* workflow) {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_items[(m_head + i) % m_capacity] != workflow) continue;
        for (uint32_t j = i; j + 1 < m_count; ++j)
            m_items[(m_head + j) % m_capacity] = m_items[(m_head + j + 1) % m_capacity];
        if (--m_count == 0) m_head = 0;
        return true;
    }
    return false;
}

class KySluicewayManager::SubmitRunnable : public tov::ThreadRunnable {
public:
    explicit SubmitRunnable(KySluicewayManager& manager) : m_manager(manager) {}
    uint32_t Execute(tov::Thread*) override {
        m_manager.RunSubmitThread();
        return 0;
    }
    KY_SLUICEWAY_ALLOCATION

private:
    KySluicewayManager& m_manager;
};

// ---- Creation and destruction

KySluicewayManager::KySluicewayManager() {
    for (KySluicewayRing*& ring : m_rings) ring = new (std::nothrow) KySluicewayRing(1);
}

KySluicewayManager::~KySluicewayManager() {
    for (KySluicewayRing* ring : m_rings) delete ring;
    ClearMessages();
    while (m_freeMessages != nullptr) {
        Message* next = m_freeMessages->next;
        tov::Free(m_freeMessages);
        m_freeMessages = next;
    }
}

KySluicewayManager* KySluicewayManager::Get() {
    return s_manager;
}

bool KySluicewayManager::Create(const KyInitOptions* options) {
    if (s_manager != nullptr) return true;
    s_manager = new (std::nothrow) KySluicewayManager();
    if (s_manager == nullptr) return false;
    KySluicewayManager& manager = *s_manager;
    const bool multithreaded = options == nullptr || options->enableWorkerThreads;
    if (!multithreaded) manager.m_threaded.store(false, std::memory_order_release);
    if (options != nullptr) {
        if (options->workerCountCallback != nullptr)
            manager.m_workerCountCallback = reinterpret_cast<KySluicewayWorkerCountCallback>(options->workerCountCallback);
        if (options->submitThreadAffinityCallback != nullptr)
            manager.m_submitAffinity =
                reinterpret_cast<KySluicewaySubmitAffinityCallback>(options->submitThreadAffinityCallback);
        if (options->workerAffinityCallback != nullptr)
            manager.m_workerAffinity = reinterpret_cast<KySluicewayWorkerAffinityCallback>(options->workerAffinityCallback);
    }
    const uint32_t count = multithreaded ? manager.m_workerCountCallback() : 0;
    if (count == 0 || !manager.CreateWorkerPool(count)) manager.m_threaded.store(false, std::memory_order_release);
    if (!manager.StartSubmitThread("Sluiceway Submit Thread")) {
        manager.DestroyWorkerPool();
        manager.m_threaded.store(false, std::memory_order_release);
    }
    return true;
}

void KySluicewayManager::Destroy() {
    if (s_manager == nullptr) return;
    s_manager->StopSubmitThread();
    s_manager->DestroyWorkerPool();
    delete s_manager;
    s_manager = nullptr;
}

bool KySluicewayManager::CreateWorkerPool(uint32_t count) {
    m_pool = new (std::nothrow) KySluicewayWorkerPool(*this, m_workerAffinity);
    if (m_pool == nullptr) return false;
    if (!m_pool->CreateWorkers(count) && m_pool->GetWorkerCount() == 0) {
        delete m_pool;
        m_pool = nullptr;
        return false;
    }
    tov::ScopedLock hold(m_messageLock);
    for (uint32_t i = 0; i < kPreallocatedMessages; ++i) {
        auto* node = static_cast<Message*>(tov::Malloc(sizeof(Message)));
        if (node == nullptr) break;
        node->next = m_freeMessages;
        m_freeMessages = node;
    }
    return true;
}

void KySluicewayManager::DestroyWorkerPool() {
    {
        // Anything still pending never ran.
        tov::ScopedLock hold(m_lock);
        AbortPendingLocked();
    }
    if (m_pool != nullptr) {
        m_pool->Shutdown();
        delete m_pool;
        m_pool = nullptr;
    }
}

bool KySluicewayManager::StartSubmitThread(const char* name) {
    m_state.store(kRunning, std::memory_order_release);
    if (!IsThreaded()) return true;
    m_submitRunnable = new (std::nothrow) SubmitRunnable(*this);
    if (m_submitRunnable == nullptr) return false;
    m_submitThread = tov::Thread::Create(m_submitRunnable, tov::Thread::kDefaultStackSize, name);
    if (m_submitThread == nullptr) {
        delete m_submitRunnable;
        m_submitRunnable = nullptr;
        return false;
    }
    m_submitThread->SetPriority(kSubmitThreadPriority);
    tov::ThreadAffinity affinity{0xFFFFFFFF, 0xFFFFFFFF};
    if (m_submitAffinity != nullptr) m_submitAffinity(affinity);
    m_submitThread->SetAffinity(affinity);
    m_submitThread->Resume();
    return true;
}

void KySluicewayManager::StopSubmitThread() {
    {
        tov::ScopedLock hold(m_lock);
        m_state.store(kStopping, std::memory_order_release);
    }
    m_submitSemaphore.Release();
    if (m_submitThread != nullptr) {
        m_submitThread->WaitForCompletion();
        delete m_submitThread;
        delete m_submitRunnable;
        m_submitThread = nullptr;
        m_submitRunnable = nullptr;
    }
    {
        tov::ScopedLock hold(m_lock);
        m_state.store(kStopped, std::memory_order_release);
    }
    // Counts of work that was handled without consuming them.
    while (m_submitSemaphore.TryWait()) {
    }
}

// ---- Submit and wait

bool KySluicewayManager::Submit(KySluicewayWorkflow* workflow, uint32_t priority) {
    return Queue(workflow, priority, true);
}

// The submit thread woken for a workflow whose waiter comes at once only
// finds it taken: on a loaded machine that wake-up took the waiter's own
// processor (the thread then ran at a higher priority) and met it on the
// locks, the larger part of a short workflow's cost.
bool KySluicewayManager::SubmitForWaiter(KySluicewayWorkflow* workflow, uint32_t priority) {
    return Queue(workflow, priority, false);
}

bool KySluicewayManager::Queue(KySluicewayWorkflow* workflow, uint32_t priority, bool wakeSubmitThread) {
    if (workflow == nullptr) return true;
    if (workflow->IsPending()) return false;
    workflow->SetPriority(priority);
    for (;;) {
        if (IsThreaded() && m_inFlight.load(std::memory_order_acquire) >= kMaxWorkflowsInFlight) {
            // Room comes only from launched workflows completing: those
            // queued for their waiters go to the submit thread, or a client
            // that queued the whole room for itself would wait for ever.
            {
                tov::ScopedLock hold(m_lock);
                HandOverLocked(nullptr);
            }
            while (IsThreaded() && m_inFlight.load(std::memory_order_acquire) >= kMaxWorkflowsInFlight)
                sched_yield();
        }
        tov::ScopedLock hold(m_lock);
        if (!IsThreaded() || GetState() != kRunning) break;
        if (m_inFlight.load(std::memory_order_acquire) >= kMaxWorkflowsInFlight) continue;
        if (!m_pending.Push(workflow)) return false;
        workflow->SetState(KySluicewayWorkflow::kQueued);
        workflow->IncRefCount();
        m_inFlight.fetch_add(1, std::memory_order_acq_rel);
        workflow->SetAwaitsWaiter(!wakeSubmitThread);
        if (wakeSubmitThread)
            RaiseSubmitCount();
        else
            m_unwoken.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    ExecuteNow(workflow);
    return true;
}

void KySluicewayManager::RaiseSubmitCount() {
    m_submitWakes.fetch_add(1, std::memory_order_acq_rel);
    m_submitSemaphore.Release();
}

void KySluicewayManager::HandOverLocked(const KySluicewayWorkflow* workflow) {
    if (m_unwoken.load(std::memory_order_acquire) == 0) return;
    for (uint32_t i = 0; i < m_pending.GetCount(); ++i) {
        KySluicewayWorkflow* pending = m_pending.At(i);
        if (!pending->AwaitsWaiter() || (workflow != nullptr && pending != workflow)) continue;
        pending->SetAwaitsWaiter(false);
        m_unwoken.fetch_sub(1, std::memory_order_acq_rel);
        RaiseSubmitCount();
    }
}

void KySluicewayManager::AbortPendingLocked() {
    while (KySluicewayWorkflow* workflow = m_pending.Pop()) {
        if (workflow->AwaitsWaiter()) {
            workflow->SetAwaitsWaiter(false);
            m_unwoken.fetch_sub(1, std::memory_order_acq_rel);
        }
        Abort(workflow);
    }
}

uint32_t KySluicewayManager::GetActiveTaskCount() const {
    if (GetState() != kRunning) return 0;
    // The queued-for-waiter count first: it only drops before the in-flight
    // count does, so the difference never reads below the truth.
    const uint32_t unwoken = m_unwoken.load(std::memory_order_acquire);
    const uint32_t inFlight = GetInFlightCount();
    return inFlight > unwoken ? inFlight - unwoken : 0;
}

void KySluicewayManager::ExecuteNow(KySluicewayWorkflow* workflow) {
    workflow->IncRefCount();
    workflow->SetState(KySluicewayWorkflow::kQueued);
    workflow->Prepare();
    workflow->Analyze();
    workflow->SetState(KySluicewayWorkflow::kRunning);
    workflow->ExecuteAll();
    workflow->DecRefCount();
}

bool KySluicewayManager::Wait(KySluicewayWorkflow* workflow, int64_t timeoutMicroseconds) {
    if (workflow == nullptr || !workflow->IsPending()) return true;
    KySluicewayManager* manager = s_manager;
    if (timeoutMicroseconds < 0 && manager != nullptr && manager->IsThreaded() &&
        manager->m_pool != nullptr) {
        manager->WaitAndHelp(workflow);
        return true;
    }
    // A wait that does not run the workflow: one queued for its waiter goes
    // to the submit thread, or nobody would launch it.
    if (manager != nullptr) {
        tov::ScopedLock hold(manager->m_lock);
        manager->HandOverLocked(workflow);
    }
    if (timeoutMicroseconds == 0) return false;
    int64_t deadline = 0;
    if (timeoutMicroseconds > 0) {
        const int64_t frequency = tov::GetPerformanceFrequency();
        deadline = tov::GetPerformanceCounter() +
                   static_cast<int64_t>(static_cast<double>(frequency) * static_cast<double>(timeoutMicroseconds) / 1e6);
    }
    while (workflow->IsPending()) {
        if (timeoutMicroseconds > 0 && tov::GetPerformanceCounter() >= deadline) return !workflow->IsPending();
        sched_yield();
    }
    return true;
}

// A waiter that only yielded kept a thread runnable beside the work it
// waited for, and the end of the workflow reached it through three
// wake-ups (the submit thread, a worker, the submit thread again). Now the
// waiter does the work when it can and otherwise sleeps until the state
// changes.
void KySluicewayManager::WaitAndHelp(KySluicewayWorkflow* workflow) {
    if (workflow->GetState() == KySluicewayWorkflow::kQueued && TakePending(workflow)) {
        RunOnWaiter(workflow);
        return;
    }
    for (;;) {
        const uint32_t state = workflow->GetState();
        if (state != KySluicewayWorkflow::kQueued && state != KySluicewayWorkflow::kRunning) return;
        if (state == KySluicewayWorkflow::kRunning) {
            // Launched but its lists not yet handed out: a moment's wait, or
            // the help would find nothing and the waiter sleep to the end.
            while (!workflow->AreListsQueued() &&
                   workflow->GetState() == KySluicewayWorkflow::kRunning)
                sched_yield();
            const int32_t helper = m_pool->AcquireHelper();
            if (helper >= 0) m_pool->Help(helper, workflow);
            m_pool->ReleaseHelper(helper);
        }
        workflow->AwaitStateChange(state);
    }
}

bool KySluicewayManager::TakePending(KySluicewayWorkflow* workflow) {
    tov::ScopedLock hold(m_lock);
    if (GetState() != kRunning || !IsThreaded() || m_pool == nullptr || !m_pending.Remove(workflow))
        return false;
    // The count that stood for its launch on the submit thread, when it
    // was given one.
    if (workflow->AwaitsWaiter()) {
        workflow->SetAwaitsWaiter(false);
        m_unwoken.fetch_sub(1, std::memory_order_acq_rel);
    } else {
        (void)m_submitSemaphore.TryWait();
    }
    m_launched.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

// What the submit thread does for a workflow, on the waiter's thread: the
// task locks are taken and left here. The workers that run its lists tell
// the waiter when its sync list has run; nothing goes through the submit
// thread.
void KySluicewayManager::RunOnWaiter(KySluicewayWorkflow* workflow) {
    workflow->ResetTasks();
    workflow->SetRunByWaiter(true);
    StartRunning(workflow);
    // With a helper slot the waiter runs the sync list itself, after the
    // others: the end needs no wake-up. Without one (eight clients helping
    // at once) the workers run everything and the sync list's worker tells
    // the waiter.
    const int32_t helper = m_pool->AcquireHelper();
    KySluicewayJobList* sync = workflow->QueueJobLists(*m_pool, helper >= 0);
    // Another client waiting for the same workflow helps from here on.
    workflow->SetListsQueued(true);
    if (helper >= 0) m_pool->Help(helper, workflow, sync);
    m_pool->ReleaseHelper(helper);
    workflow->AwaitRan();
    workflow->SetRunByWaiter(false);
    Complete(workflow);
}

uint32_t KySluicewayManager::GetActiveWorkflowCount() const {
    if (!IsThreaded()) return 0;
    return m_held.load(std::memory_order_acquire);
}

void KySluicewayManager::PostCompletion(KySluicewayWorkflow* workflow) {
    {
        tov::ScopedLock hold(m_messageLock);
        Message* node = m_freeMessages;
        if (node != nullptr) m_freeMessages = node->next;
        else node = static_cast<Message*>(tov::Malloc(sizeof(Message)));
        // Without a node the workflow could never complete: keep trying.
        while (node == nullptr) node = static_cast<Message*>(tov::Malloc(sizeof(Message)));
        node->workflow = workflow;
        node->next = m_messages;
        m_messages = node;
        // The count goes up before the message can be taken: the submit
        // thread consumes one count for each message it handles, and a
        // count raised after it took the message would stay for ever,
        // spinning that thread and keeping Stop waiting.
        m_submitWakes.fetch_add(1, std::memory_order_acq_rel);
        m_submitSemaphore.Release();
    }
}

void KySluicewayManager::ClearMessages() {
    tov::ScopedLock hold(m_messageLock);
    while (m_messages != nullptr) {
        Message* next = m_messages->next;
        m_messages->next = m_freeMessages;
        m_freeMessages = m_messages;
        m_messages = next;
    }
}

// ---- The submit thread

// Prepared, staged and said to run, its lists not handed out yet: a
// waiter that comes now waits for them before it helps.
void KySluicewayManager::StartRunning(KySluicewayWorkflow* workflow) {
    workflow->Prepare();
    workflow->Analyze();
    workflow->SetListsQueued(false);
    workflow->SetState(KySluicewayWorkflow::kRunning);
}

void KySluicewayManager::Launch(KySluicewayWorkflow* workflow) {
    StartRunning(workflow);
    m_launched.fetch_add(1, std::memory_order_acq_rel);
    workflow->QueueJobLists(*m_pool);
    workflow->SetListsQueued(true);
}

// The counts drop before the state changes: a waiter woken by the state
// finds the room its workflow took already given back.
void KySluicewayManager::Complete(KySluicewayWorkflow* workflow) {
    workflow->ReleaseTasks();
    m_launched.fetch_sub(1, std::memory_order_acq_rel);
    m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    End(workflow, KySluicewayWorkflow::kComplete);
}

void KySluicewayManager::Abort(KySluicewayWorkflow* workflow) {
    workflow->Clear();
    m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    End(workflow, KySluicewayWorkflow::kAborted);
}

// The manager's reference goes before the state wakes the waiters: a waiter
// may drop the last reference at once and free the streams its tasks name,
// and the last drop unbinds the tasks from them, so a drop after the state
// had the submit thread unbinding streams the client was freeing. Under the
// workflow pool's lock: a client that drops the last reference meanwhile
// cannot give the workflow back to the pool (and so to another client)
// before its state is set. When the manager's reference is the last, no one
// else holds the workflow to wait for it.
void KySluicewayManager::End(KySluicewayWorkflow* workflow, uint32_t state) {
    if (KySluicewayPools* pools = KySluicewayPools::Get()) {
        tov::ScopedLock hold(pools->workflows.GetLock());
        if (workflow->DecRefCountUnlessLast()) {
            workflow->SetState(state);
            return;
        }
    }
    workflow->SetState(state);
    workflow->DecRefCount();
}

uint32_t KySluicewayManager::HandleCompletions(bool consumeCounts) {
    uint32_t handled = 0;
    for (;;) {
        Message* node = nullptr;
        {
            tov::ScopedLock hold(m_messageLock);
            node = m_messages;
            if (node != nullptr) m_messages = node->next;
        }
        if (node == nullptr) return handled;
        Complete(node->workflow);
        {
            tov::ScopedLock hold(m_messageLock);
            node->next = m_freeMessages;
            m_freeMessages = node;
        }
        if (consumeCounts) m_submitSemaphore.TryWait();
        ++handled;
    }
}

void KySluicewayManager::RunSubmitThread() {
    // The batch policy: woken, the thread does not take the processor of a
    // running thread (the default policy's sleeper credit let it); it runs
    // on a free processor, or once a thread there sleeps. A client that
    // queued a workflow and waited for it at once (a particle step) had its
    // processor taken by this thread, woken for that workflow, in half the
    // steps on four workers: the thread launched the workflow in the
    // client's stead and the end went through it (the sync list's worker
    // waking it, it waking the client: 25-45 us of a 0.3 ms step), while
    // on one worker, with processors free, the client took its workflow
    // itself; now the client takes it in both.
    sched_param param{};
    (void)sched_setscheduler(0, SCHED_BATCH, &param);
    while (GetState() == kRunning) {
        // Sleeps until there is work, without taking a count: each count is
        // consumed by the launch or completion it stands for.
        m_submitSemaphore.WaitAvailable();
        HandleCompletions(true);
        KySluicewayWorkflow* batch[kPendingBatch];
        uint32_t taken = 0;
        {
            tov::ScopedLock hold(m_lock);
            while (taken < kPendingBatch && m_pending.GetCount() > 0) {
                KySluicewayWorkflow* workflow = m_pending.Pop();
                // One queued for its waiter, taken here first: it gets the
                // count its launch below consumes.
                if (workflow->AwaitsWaiter()) {
                    workflow->SetAwaitsWaiter(false);
                    m_unwoken.fetch_sub(1, std::memory_order_acq_rel);
                    RaiseSubmitCount();
                }
                batch[taken++] = workflow;
            }
        }
        while (taken > 0) {
            KySluicewayWorkflow* workflow = batch[--taken];
            workflow->ResetTasks();
            workflow->SetState(KySluicewayWorkflow::kQueued);
            m_rings[workflow->GetPriority()]->Push(workflow);
            m_held.fetch_add(1, std::memory_order_acq_rel);
        }
        for (uint32_t priority = KySluicewayWorkflow::kPriorityCount; priority-- > 0;) {
            KySluicewayRing& ring = *m_rings[priority];
            for (uint32_t count = ring.GetCount(); count > 0; --count) {
                Launch(ring.Front());
                ring.Pop();
                m_held.fetch_sub(1, std::memory_order_acq_rel);
                m_submitSemaphore.TryWait();
            }
        }
    }
    // Launched workflows finish on their workers and complete here, so that
    // their task locks are left by the thread that took them.
    while (m_launched.load(std::memory_order_acquire) > 0) {
        if (HandleCompletions(false) == 0) sched_yield();
    }
    HandleCompletions(false);
    for (uint32_t priority = KySluicewayWorkflow::kPriorityCount; priority-- > 0;) {
        while (KySluicewayWorkflow* workflow = m_rings[priority]->Pop()) {
            m_held.fetch_sub(1, std::memory_order_acq_rel);
            Abort(workflow);
        }
    }
    tov::ScopedLock hold(m_lock);
    AbortPendingLocked();
}

// ---- Threads on and off

uint32_t KySluicewayManager::GetWorkerCount() const {
    return m_pool != nullptr ? m_pool->GetWorkerCount() : 0;
}

bool KySluicewayManager::SetThreaded(bool on) {
    if (on == IsThreaded()) return true;
    if (GetState() == kRunning && m_pool != nullptr) return on ? false : SetWorkerCount(0);
    if (on) return SetWorkerCount(m_workerCountCallback());
    tov::ScopedLock hold(m_lock);
    m_threaded.store(false, std::memory_order_release);
    return true;
}

bool KySluicewayManager::Start(uint32_t count) {
    ClearMessages();
    m_threaded.store(true, std::memory_order_release);
    if (!CreateWorkerPool(count)) {
        m_threaded.store(false, std::memory_order_release);
        return false;
    }
    if (!StartSubmitThread("Sluiceway: Submit Thread")) {
        DestroyWorkerPool();
        m_threaded.store(false, std::memory_order_release);
        m_state.store(kRunning, std::memory_order_release);
        return false;
    }
    return true;
}

void KySluicewayManager::Stop() {
    {
        // A waiter coming now no longer takes its workflow: the submit
        // thread launches those queued for one.
        tov::ScopedLock hold(m_lock);
        m_threaded.store(false, std::memory_order_release);
        HandOverLocked(nullptr);
    }
    // Everything accepted runs to its end first.
    for (;;) {
        {
            tov::ScopedLock hold(m_lock);
            if (m_pending.GetCount() == 0 && m_held.load(std::memory_order_acquire) == 0 &&
                m_launched.load(std::memory_order_acquire) == 0 && m_submitSemaphore.GetCount() == 0)
                break;
        }
        sched_yield();
    }
    if (m_pool != nullptr) m_pool->WaitIdle();
    StopSubmitThread();
    DestroyWorkerPool();
    m_state.store(kRunning, std::memory_order_release);
}

bool KySluicewayManager::SetWorkerCount(uint32_t count) {
    const uint32_t current = GetWorkerCount();
    if (count == current) return true;
    if (current == 0) return Start(count);
    if (count == 0) {
        Stop();
        return true;
    }
    return m_pool->SetWorkerCount(count);
}

// Named threads over pthreads. Creation "suspended" is a start gate that
// Resume opens; a running thread is suspended cooperatively, at its own
// checkpoints, because Linux cannot stop another thread of the process.
#include "tov/Threads/Thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tov/Log/Log.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/System/SystemInfo.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {
namespace {

// Installed once at start-up before threads exist, read by every thread.
std::atomic<PerThreadCallback> g_libraryPerThreadInit{nullptr};
std::atomic<PerThreadCallback> g_libraryPerThreadShutdown{nullptr};

// The seven steps as nice values: idle and time critical sit at the ends of
// the range, the steps around normal stay close to it as their Win32
// counterparts do. Values below 0 need CAP_SYS_NICE (or RLIMIT_NICE).
constexpr int kNiceForPriority[7] = {19, 10, 5, 0, -5, -10, -20};

// The kernel names a thread with at most 15 bytes plus the terminator.
constexpr size_t kMaxSystemNameLength = 15;

void RunPerThreadInit() {
    MemoryManager::PerThreadInit();
    PerThreadCallback libraries = g_libraryPerThreadInit.load(std::memory_order_acquire);
    if (libraries != nullptr) libraries();
}

void RunPerThreadShutdown() {
    PerThreadCallback libraries = g_libraryPerThreadShutdown.load(std::memory_order_acquire);
    if (libraries != nullptr) libraries();
    MemoryManager::PerThreadShutdown();
}

size_t SystemStackSize(uint32_t requested) {
    size_t size = requested;
    long minimum = sysconf(_SC_THREAD_STACK_MIN);
    if (minimum > 0 && size < static_cast<size_t>(minimum)) size = static_cast<size_t>(minimum);
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) size = (size + page - 1) / page * page;
    return size;
}

}  // namespace

void SetLibraryPerThreadCallbacks(PerThreadCallback init, PerThreadCallback shutdown) {
    g_libraryPerThreadInit.store(init, std::memory_order_release);
    g_libraryPerThreadShutdown.store(shutdown, std::memory_order_release);
}

Thread::Thread(ThreadRunnable* runnable, uint32_t stackSize)
    : m_stackSize(stackSize == kDefaultStackSize ? 0 : stackSize), m_runnable(runnable) {}

Thread* Thread::Create(ThreadRunnable* runnable, uint32_t stackSize, const char* name) {
    void* memory = New(sizeof(Thread));
    if (memory == nullptr) return nullptr;
    Thread* thread = new (memory) Thread(runnable, stackSize);
    thread->SetName(name);
    if (!thread->Start()) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool Thread::Start() {
    if (m_runnable == nullptr) return false;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    if (m_stackSize != 0 &&
        pthread_attr_setstacksize(&attributes, SystemStackSize(m_stackSize)) != 0) {
        pthread_attr_destroy(&attributes);
        TOV_LOG(kLogErr1, "Thread \"%s\": stack size %u refused", m_name ? m_name : "",
                m_stackSize);
        return false;
    }
    int result = pthread_create(&m_handle, &attributes, &Thread::StartRoutine, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        TOV_LOG(kLogErr1, "Thread \"%s\": cannot create the thread (error %d)",
                m_name ? m_name : "", result);
        return false;
    }
    m_hasHandle = true;

    // Priority and affinity calls address the thread by its kernel id, which
    // only the thread itself can read: wait until it has handed it over.
    {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        m_gate.wait(lock, [this] { return m_idPublished; });
    }

    if (m_name != nullptr) {
        char systemName[kMaxSystemNameLength + 1];
        std::strncpy(systemName, m_name, kMaxSystemNameLength);
        systemName[kMaxSystemNameLength] = '\0';
        pthread_setname_np(m_handle, systemName);
    }

    m_priority = kDefaultPriority;
    m_state.store(kSuspended, std::memory_order_release);
    uint32_t processMask = 0;
    if (GetProcessAffinityMask(&processMask)) m_affinityMask = processMask;
    return true;
}

void* Thread::StartRoutine(void* argument) {
    static_cast<Thread*>(argument)->Run();
    return nullptr;
}

void Thread::Run() {
    {
        std::unique_lock<std::mutex> lock(m_gateMutex);
        m_threadId = GetCurrentThreadID();
        m_idPublished = true;
        m_gate.notify_all();
        m_gate.wait(lock, [this] { return m_suspendCount <= 0 || m_abandoned; });
        // Deleted before it was ever resumed: end without running the body.
        if (m_suspendCount > 0) return;
    }

    RunPerThreadInit();
    uint32_t exitCode = m_runnable->Execute(this);
    RunPerThreadShutdown();

    m_exitCode.store(exitCode, std::memory_order_release);
    m_state.store(kComplete, std::memory_order_release);
}

int32_t Thread::Resume() {
    if (!m_hasHandle || GetState() == kComplete) return -1;
    std::lock_guard<std::mutex> lock(m_gateMutex);
    int32_t previous = m_suspendCount;
    if (m_suspendCount > 0) --m_suspendCount;
    if (previous <= 1) {
        int32_t expected = kSuspended;
        m_state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel);
        m_gate.notify_all();
    }
    return previous;
}

int32_t Thread::Suspend() {
    if (!m_hasHandle || GetState() == kComplete) return -1;
    std::lock_guard<std::mutex> lock(m_gateMutex);
    int32_t previous = m_suspendCount++;
    // The thread may end meanwhile; its completion then wins over this.
    int32_t expected = kRunning;
    m_state.compare_exchange_strong(expected, kSuspended, std::memory_order_acq_rel);
    return previous;
}

bool Thread::WaitWhileSuspended() {
    std::unique_lock<std::mutex> lock(m_gateMutex);
    if (m_suspendCount <= 0 || m_abandoned) return false;
    m_gate.wait(lock, [this] { return m_suspendCount <= 0 || m_abandoned; });
    return true;
}

bool Thread::SetPriority(int32_t value) {
    if (value == m_priority) return true;
    if (value < 0 || value > 6) return false;
    // Id 0 would address the calling thread instead.
    if (!m_hasHandle || m_threadId == 0 || GetState() == kComplete) return false;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(m_threadId), kNiceForPriority[value]) != 0) {
        TOV_LOG(kLogErr1, "Thread \"%s\": priority %d refused by the system (errno %d)",
                m_name ? m_name : "", value, errno);
        return false;
    }
    m_priority = value;
    return true;
}

bool Thread::SetAffinity(const ThreadAffinity& request) {
    if (!m_hasHandle || m_joined || GetState() == kComplete) return false;
    uint32_t mask = request.mask;
    uint32_t processMask = 0;
    if (GetProcessAffinityMask(&processMask)) mask &= processMask;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 32; ++cpu) {
        if ((mask >> cpu) & 1u) CPU_SET(cpu, &set);
    }
    return pthread_setaffinity_np(m_handle, sizeof(set), &set) == 0;
}

bool Thread::WaitForCompletion() {
    if (!m_hasHandle || GetState() != kRunning) return false;
    Join();
    m_state.store(kComplete, std::memory_order_release);
    return true;
}

void Thread::Join() {
    if (!m_hasHandle || m_joined) return;
    pthread_join(m_handle, nullptr);
    m_joined = true;
    m_threadId = 0;
}

void Thread::SetName(const char* name) {
    if (m_name != nullptr) {
        Free(m_name);
        m_name = nullptr;
    }
    if (name == nullptr || name[0] == '\0') return;
    size_t length = std::strlen(name);
    m_name = static_cast<char*>(Malloc(length + 1));
    if (m_name != nullptr) std::memcpy(m_name, name, length + 1);
}

Thread::~Thread() {
    WaitForCompletion();
    if (m_hasHandle && !m_joined) {
        // A thread still at its gate ends without its body; one held at a
        // checkpoint is let go. Either way it must be gone before the object.
        {
            std::lock_guard<std::mutex> lock(m_gateMutex);
            m_abandoned = true;
            m_gate.notify_all();
        }
        Join();
    }
    m_runnable = nullptr;
    SetName(nullptr);
}

}  // namespace tov

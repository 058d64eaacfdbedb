// Engine threads over the foundation's threads, events and the tick count.
#include "audio/engine/core/AuThread.h"

#include <atomic>
#include <chrono>

#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"
#include "tov/Threads/Thread.h"

namespace {

// Runs engine routines on foundation threads and supplies the events they wait on and the
// millisecond clock. AuCreateThread wraps a routine and its parameter in an AuThread, sets the
// thread up while it is held back, then resumes it; Execute calls the routine, and
// AuWaitAndCloseThread joins the thread and frees the wrapper. An event is a flag under a mutex
// with a condition variable, so a signal given before the wait is not lost.
constexpr uint32_t kMinimumStack = 256 * 1024;

// The foundation's 0..6 scale for a Windows priority.
int32_t FoundationPriority(int32_t windowsPriority) {
    // The extremes are tested first because -15 and 15 also meet the wider tests below. Only -1, 0
    // and 1 reach the last line, giving 2, 3 and 4; a value between the steps, such as -7, becomes
    // 1.
    if (windowsPriority <= -15) return 0;
    if (windowsPriority >= 15) return 6;
    if (windowsPriority <= -2) return 1;
    if (windowsPriority >= 2) return 5;
    return 3 + windowsPriority;
}

std::atomic<AuTickSource> g_tickSource{nullptr};

}  // namespace

class AuThread : public tov::ThreadRunnable {
public:
    AuThread(AuThreadRoutine routine, void* parameter)
        : m_routine(routine), m_parameter(parameter) {}
    ~AuThread() override { delete m_thread; }
    uint32_t Execute(tov::Thread*) override { return m_routine(m_parameter); }

    TOV_DECLARE_ALLOCATION

    AuThreadRoutine m_routine;
    void* m_parameter;
    tov::Thread* m_thread = nullptr;
};

void AuCreateThread(AuThreadRoutine routine, void* parameter, const AuThreadProperties& properties,
                    AuThread** outThread, const char* name) {
    *outThread = nullptr;
    if (routine == nullptr) return;
    auto* thread = new AuThread(routine, parameter);
    uint32_t stack = properties.stackSize < kMinimumStack ? kMinimumStack : properties.stackSize;
    thread->m_thread = tov::Thread::Create(thread, stack, name);
    if (thread->m_thread == nullptr) {
        // m_thread is still null here, so only the wrapper is freed.
        delete thread;
        return;
    }
    if (!thread->m_thread->SetPriority(FoundationPriority(properties.priority))) {
        TOV_LOG(tov::kLogErr2, "sound engine: thread \"%s\" keeps the system's priority",
                name != nullptr ? name : "");
    }
    if (properties.affinityMask != 0 &&
        !thread->m_thread->SetAffinity(tov::ThreadAffinity{0, properties.affinityMask})) {
        delete thread;  // the thread never passed its gate and ends without running
        return;
    }
    // Priority and affinity are in place before the routine's first instruction runs.
    thread->m_thread->Resume();
    *outThread = thread;
}

void AuWaitAndCloseThread(AuThread* thread) {
    if (thread == nullptr) return;
    // The wait must come before the delete: until the routine returns, the running thread is
    // inside this object's Execute.
    thread->m_thread->WaitForCompletion();
    delete thread;
}

uint32_t AuGetThreadId(const AuThread* thread) {
    return thread != nullptr ? thread->m_thread->GetThreadID() : 0;
}

uint32_t AuGetCurrentThreadId() {
    return tov::GetCurrentThreadID();
}

void AuEvent::Set() {
    // Notified under the lock: a waiter may own the event on its stack and
    // end it as soon as it sees the signal, so nothing here may touch the
    // event once the lock is released.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = true;
    if (m_manualReset)
        m_condition.notify_all();
    else
        m_condition.notify_one();
}

void AuEvent::Reset() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_signalled = false;
}

void AuEvent::Wait() {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The predicate is checked under the lock, so a spurious wake-up goes back to sleep and an
    // event already set returns at once.
    m_condition.wait(guard, [this] { return m_signalled; });
    if (!m_manualReset) m_signalled = false;
}

bool AuEvent::WaitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> guard(m_mutex);
    if (!m_condition.wait_for(guard, std::chrono::milliseconds(milliseconds),
                              [this] { return m_signalled; })) {
        return false;
    }
    if (!m_manualReset) m_signalled = false;
    return true;
}

uint32_t AuGetTickCount() {
    // Loaded once, so a source cleared between the test and the call is not called as null.
    AuTickSource source = g_tickSource.load(std::memory_order_acquire);
    if (source != nullptr) return source();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cut to 32 bits makes the count wrap; unsigned subtraction still gives the elapsed time,
    // as 0x10 - 0xFFFFFFF0 = 32 ms.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void AuSetTickSource(AuTickSource source) {
    g_tickSource.store(source, std::memory_order_release);
}

// The re-entrant lock over a recursive mutex.
#include "tov/Threads/CriticalSection.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "tov/System/BuildFeatures.h"

#if defined(FV_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace tov {

uint32_t GetCurrentThreadID() {
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

CriticalSection::~CriticalSection() {
#if defined(FV_THREAD_SANITIZER)
    // The C library's recursive mutex needs no destruction, so the sanitizer
    // never learns that this one is gone. Our pooled allocator then gives its
    // memory to the next lock without a free the sanitizer sees, and it would
    // take that lock for this one: the lock orders of unrelated objects (an
    // archive nested in another, then two others at swapped addresses) would
    // join into cycles that cannot happen.
    __tsan_mutex_destroy(&m_mutex, 0);
#endif
}

// The depth changes only under the mutex, by its holder: a plain load and
// store of the atomic suffice, without a locked instruction of their own.
void CriticalSection::Lock() {
    m_mutex.lock();
    m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    m_ownerThreadId.store(GetCurrentThreadID(), std::memory_order_relaxed);
}

bool CriticalSection::TryLock() {
    if (!m_mutex.try_lock()) return false;
    m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    m_ownerThreadId.store(GetCurrentThreadID(), std::memory_order_relaxed);
    return true;
}

void CriticalSection::Unlock() {
    const int32_t depth = m_lockCount.load(std::memory_order_relaxed) - 1;
    m_lockCount.store(depth, std::memory_order_relaxed);
    if (depth == 0) m_ownerThreadId.store(0, std::memory_order_relaxed);
    m_mutex.unlock();
}

}  // namespace tov

// The re-entrant lock over a recursive mutex.
#include "tov/Threads/CriticalSection.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace tov {

uint32_t GetCurrentThreadID() {
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

void CriticalSection::Lock() {
    m_mutex.lock();
    m_lockCount.fetch_add(1, std::memory_order_relaxed);
    m_ownerThreadId.store(GetCurrentThreadID(), std::memory_order_relaxed);
}

bool CriticalSection::TryLock() {
    if (!m_mutex.try_lock()) return false;
    m_lockCount.fetch_add(1, std::memory_order_relaxed);
    m_ownerThreadId.store(GetCurrentThreadID(), std::memory_order_relaxed);
    return true;
}

void CriticalSection::Unlock() {
    if (m_lockCount.fetch_sub(1, std::memory_order_relaxed) == 1) {
        m_ownerThreadId.store(0, std::memory_order_relaxed);
    }
    m_mutex.unlock();
}

}  // namespace tov

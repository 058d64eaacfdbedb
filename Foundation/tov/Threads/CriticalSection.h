// The re-entrant lock of the foundation: records its owning thread and depth.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tov {

// The operating system's id of the calling thread (never 0).
uint32_t GetCurrentThreadID();

class CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock();
    void Unlock();
    // Takes the lock only when it is free or already ours.
    bool TryLock();

    // Written only by the holder; atomics let other threads read them safely.
    uint32_t GetOwnerThreadID() const { return m_ownerThreadId.load(std::memory_order_relaxed); }
    int32_t GetLockCount() const { return m_lockCount.load(std::memory_order_relaxed); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<uint32_t> m_ownerThreadId{0};
    std::atomic<int32_t> m_lockCount{0};
};

// Holds a CriticalSection for a scope.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ScopedLock() { m_lock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& m_lock;
};

}  // namespace tov

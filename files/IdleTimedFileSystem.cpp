// Idle-timed wrapper: last-use bookkeeping around an inner file system.
#include "files/IdleTimedFileSystem.h"

#include <chrono>

uint64_t MonotonicMilliseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

IdleTimedFileSystem* IdleTimedFileSystem::Create(IFileSystem* inner, uint32_t timeoutMs,
                                                 MillisecondClock clock) {
    if (inner == nullptr) return nullptr;
    return new IdleTimedFileSystem(inner, timeoutMs,
                                   clock != nullptr ? clock : &MonotonicMilliseconds);
}

IdleTimedFileSystem::IdleTimedFileSystem(IFileSystem* inner, uint32_t timeoutMs,
                                         MillisecondClock clock)
    : m_inner(inner), m_timeoutMs(timeoutMs), m_clock(clock), m_lastUseMs(clock()) {}

bool IdleTimedFileSystem::OpenFile(const char* path, IFile** out) {
    if (!m_inner->OpenFile(path, out)) return false;
    m_lastUseMs.store(m_clock(), std::memory_order_relaxed);
    return true;
}

bool IdleTimedFileSystem::IsIdle() const {
    uint64_t now = m_clock();
    uint64_t lastUse = m_lastUseMs.load(std::memory_order_relaxed);
    return now > lastUse && now - lastUse > m_timeoutMs;
}

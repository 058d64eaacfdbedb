// Forwards to an inner file system and remembers when a file was last opened
// through it, so that its owner can drop archives nobody has used for a while.
#pragma once

#include <atomic>
#include <cstdint>

#include "files/IFileSystem.h"

// A monotonic clock in milliseconds.
using MillisecondClock = uint64_t (*)();

// The default clock: the process's monotonic clock.
uint64_t MonotonicMilliseconds();

class IdleTimedFileSystem : public IFileSystem {
public:
    static IdleTimedFileSystem* Create(IFileSystem* inner, uint32_t timeoutMs,
                                       MillisecondClock clock = &MonotonicMilliseconds);

    uint32_t GetPriority() override { return m_inner->GetPriority(); }
    // A successful open counts as use.
    bool OpenFile(const char* path, IFile** out) override;
    // A query does not count as use.
    bool QueryFile(const char* path) override { return m_inner->QueryFile(path); }

    // True when more than the timeout has passed since the last use.
    bool IsIdle() const;

private:
    IdleTimedFileSystem(IFileSystem* inner, uint32_t timeoutMs, MillisecondClock clock);

    IFileSystemPtr m_inner;
    uint32_t m_timeoutMs;
    MillisecondClock m_clock;
    // Written by any opening thread without a lock; a stale value only delays
    // the idle sweep.
    std::atomic<uint64_t> m_lastUseMs;
};

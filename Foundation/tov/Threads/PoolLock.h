// A lock for short holds that its holder never takes again.
#pragma once

#include <pthread.h>

namespace tov {

// Held only for a few list operations and never taken again by its holder,
// so a plain mutex that spins briefly before it sleeps (the holder is usually
// done by then) serves better than the foundation's re-entrant critical
// section: with a mutex that slept at once, every hand-over among threads
// that all want it at one moment was a wake-up.
class PoolLock {
public:
    PoolLock();
    ~PoolLock() { pthread_mutex_destroy(&m_mutex); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

}  // namespace tov

/*
 * Sets up the mutex with glibc's adaptive type, under which a holder that locks again deadlocks.
 */
#include "tov/Threads/PoolLock.h"

namespace tov {

PoolLock::PoolLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

}  // namespace tov

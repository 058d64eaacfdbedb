// A counting semaphore with a maximum, whose count can be read: the task
// system's threads wait on it, and shutdown reads the count to know what is
// still owed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class KySluicewaySemaphore {
public:
    KySluicewaySemaphore(uint32_t initial, uint32_t maximum) : m_count(initial), m_maximum(maximum) {}
    KySluicewaySemaphore(const KySluicewaySemaphore&) = delete;
    KySluicewaySemaphore& operator=(const KySluicewaySemaphore&) = delete;

    // Raises the count by one; false (and no change) at the maximum. Any thread.
    bool Release() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_count + m_kept >= m_maximum) return false;
            ++m_count;
        }
        m_available.notify_one();
        return true;
    }
    // Raises the count by up to n, as far as the maximum allows, waking as
    // many waiters; answers by how much. Any thread.
    uint32_t ReleaseMany(uint32_t n) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (n > m_maximum - m_count - m_kept) n = m_maximum - m_count - m_kept;
            m_count += n;
        }
        for (uint32_t i = 0; i < n; ++i) m_available.notify_one();
        return n;
    }
    // Raises a count that Drain leaves: a wake-up that must reach a waiter
    // even when what it was for is gone by then. One such count at a time:
    // false (and no change) while one waits, or at the maximum. Any thread.
    bool ReleaseKept() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_kept > 0 || m_count >= m_maximum) return false;
            ++m_kept;
        }
        m_available.notify_one();
        return true;
    }
    // Takes every count but the kept ones. Any thread.
    void Drain() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_count = 0;
    }
    // Blocks until the count is above 0, then lowers it. Any thread.
    void Wait() {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_available.wait(hold, [this] { return m_count + m_kept > 0; });
        Take();
    }
    // Lowers the count when it is above 0; false otherwise. Any thread.
    bool TryWait() {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_count + m_kept == 0) return false;
        Take();
        return true;
    }
    // Blocks until the count is above 0 without taking it.
    void WaitAvailable() {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_available.wait(hold, [this] { return m_count + m_kept > 0; });
    }
    uint32_t GetCount() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_count + m_kept;
    }

private:
    // A plain count first: the kept one still wakes a waiter after a drain.
    void Take() {
        if (m_count > 0)
            --m_count;
        else
            --m_kept;
    }
    std::mutex m_mutex;
    std::condition_variable m_available;
    uint32_t m_count;     // guarded by m_mutex
    uint32_t m_kept = 0;  // guarded by m_mutex
    const uint32_t m_maximum;
};

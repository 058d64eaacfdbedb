// The counted base of objects shared across threads by counted references,
// such as a chart: an interlocked count and a process-wide count of live
// objects, which tests read to see that nothing was leaked or freed twice.
#pragma once

#include <atomic>
#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Object/CountedPointer.h"

class TQRefObject {
public:
    TOV_DECLARE_ALLOCATION

    TQRefObject() { s_liveObjects.fetch_add(1, std::memory_order_relaxed); }
    virtual ~TQRefObject() { s_liveObjects.fetch_sub(1, std::memory_order_relaxed); }
    TQRefObject(const TQRefObject&) = delete;
    TQRefObject& operator=(const TQRefObject&) = delete;

    virtual void DeleteThis() { delete this; }
    // Any thread.
    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the object.
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) DeleteThis();
    }
    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    static int32_t GetLiveObjectCount() { return s_liveObjects.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_refCount{0};
    static inline std::atomic<int32_t> s_liveObjects{0};
};

// The counted root of every engine object: an interlocked reference count
// and a process-wide count of live objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "tov/Memory/Memory.h"
#include "tov/Object/CountedPointer.h"

class KySharedObject {
public:
    KySharedObject();
    virtual ~KySharedObject();
    KySharedObject(const KySharedObject&) = delete;
    KySharedObject& operator=(const KySharedObject&) = delete;

    // Destroys and frees the object; DecRefCount calls it at 0.
    virtual void DeleteThis();

    // Any thread.
    void IncRefCount() { m_uiRefCount.fetch_add(1, std::memory_order_relaxed); }
    // The thread whose decrement reaches 0 deletes the object.
    void DecRefCount() {
        if (m_uiRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) DeleteThis();
    }
    uint32_t GetRefCount() const { return m_uiRefCount.load(std::memory_order_relaxed); }

    // Engine objects alive in the process.
    static uint32_t GetLiveObjectCount();

    TOV_DECLARE_ALLOCATION
    // Null when memory is out; the constructor then does not run.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return ::tov::New(size); }
    static void operator delete(void* pointer, const std::nothrow_t&) noexcept {
        ::tov::Delete(pointer, ::tov::kUnknownSize);
    }

protected:
    // For an in-place rebuild, which gives the rebuilt object its old count.
    void RestoreRefCount(uint32_t count) { m_uiRefCount.store(count, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_uiRefCount{0};
};

// The engine's counted pointer: assignment takes the new reference before it
// releases the old one; releasing the last reference deletes the object.
template <typename T>
using KyPointer = tov::CountedPointer<T, tov::IncDecCounting>;

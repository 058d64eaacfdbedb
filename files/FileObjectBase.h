// The common base of files, file systems and memory buffers: an interlocked
// reference count that starts at 0, and allocation through the foundation.
#pragma once

#include <atomic>
#include <cstdint>

#include "tov/Memory/Memory.h"

class FileObjectBase {
public:
    TOV_DECLARE_ALLOCATION

    virtual ~FileObjectBase() = default;
    // Both return the new count.
    virtual int32_t AddRef();
    // Deletes the object when the count reaches 0.
    virtual int32_t Release();

    int32_t GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

    FileObjectBase(const FileObjectBase&) = delete;
    FileObjectBase& operator=(const FileObjectBase&) = delete;

protected:
    FileObjectBase() = default;

private:
    std::atomic<int32_t> m_refCount{0};
};

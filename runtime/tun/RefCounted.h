// The plain reference count of the framework's small shared records (models
// and their descriptors): created at 0, destroyed when the last holder lets go.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"

namespace tun {

// Not interlocked: a record is filled by one thread and handed over before
// anyone else holds it; afterwards only the main thread counts it.
class RefCounted {
public:
    TOV_DECLARE_ALLOCATION

    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void IncRefCount() { ++m_refCount; }
    void DecRefCount() {
        if (--m_refCount == 0) delete this;
    }
    int32_t GetRefCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

}  // namespace tun

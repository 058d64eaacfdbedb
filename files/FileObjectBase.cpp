// Interlocked reference counting of file objects.
#include "files/FileObjectBase.h"

int32_t FileObjectBase::AddRef() {
    return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t FileObjectBase::Release() {
    int32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) delete this;
    return count;
}

// Construction of engine objects in an engine pool.
#pragma once

#include <new>
#include <utility>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/memory/AuMemoryMgr.h"

// Null when the pool cannot serve the object.
template <typename T, typename... Args>
T* AuNew(AuMemPoolId poolId, Args&&... args) {
    void* memory = AU::MemoryMgr::Malloc(poolId, sizeof(T));
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// Null when the pool cannot serve the object at that alignment.
template <typename T, typename... Args>
T* AuNewAligned(AuMemPoolId poolId, uint32_t alignment, Args&&... args) {
    void* memory = AU::MemoryMgr::Malign(poolId, sizeof(T), alignment);
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void AuDelete(AuMemPoolId poolId, T* object) {
    if (object == nullptr) return;
    object->~T();
    AU::MemoryMgr::Free(poolId, object);
}

// The allocation entry points: normalise each request and hand it to the
// memory manager's allocator.
#include "tov/Memory/Memory.h"

#include "tov/Memory/MemoryManager.h"
#include "tov/Memory/SmallObjectAllocator.h"

namespace tov {
namespace {

IAllocator* CurrentAllocator() {
    return MemoryManager::Get()->GetAllocator();
}

// Most blocks come from and go back to the thread's caches: that case skips
// the virtual call and its bookkeeping arguments.
void* AllocateWith(size_t size, size_t alignment, uint32_t hint, MemoryEventKind kind) {
    MemoryManager* manager = MemoryManager::Get();
    if (size == 0) size = 1;
    if (SmallObjectAllocator* pooled = manager->GetPooledAllocator()) {
        if (void* block = pooled->AllocateCached(size, alignment, hint)) return block;
    }
    IAllocator* allocator = manager->GetAllocator();
    if (allocator == nullptr) return nullptr;
    // The allocator takes the request by reference: copies of it, so that
    // the cached path above keeps size and alignment in registers.
    size_t requested = size;
    size_t aligned = alignment;
    return allocator->Allocate(requested, aligned, hint, kind, nullptr, -1, nullptr);
}

void DeallocateWith(void* pointer, size_t size, MemoryEventKind kind) {
    MemoryManager* manager = MemoryManager::Get();
    if (SmallObjectAllocator* pooled = manager->GetPooledAllocator()) {
        if (pooled->DeallocateCached(pointer, size)) return;
    }
    IAllocator* allocator = manager->GetAllocator();
    if (allocator != nullptr) allocator->Deallocate(pointer, kind, size);
}

void ReleaseWith(void* pointer, size_t size, MemoryEventKind kind) {
    if (pointer == nullptr || MemoryManager::IsShutDown()) return;
    DeallocateWith(pointer, size == 0 ? 1 : size, kind);
}

void* ReallocateWith(void* pointer, size_t size, size_t alignment, uint32_t hint,
                     MemoryEventKind allocKind, MemoryEventKind reallocKind,
                     MemoryEventKind freeKind) {
    if (pointer != nullptr && size == 0) {
        ReleaseWith(pointer, kUnknownSize, freeKind);
        return nullptr;
    }
    if (pointer == nullptr) return AllocateWith(size, alignment, hint, allocKind);
    IAllocator* allocator = CurrentAllocator();
    if (allocator == nullptr) return nullptr;
    return allocator->Reallocate(pointer, size, alignment, hint, reallocKind, kUnknownSize, nullptr,
                                 -1, nullptr);
}

}  // namespace

const char* MemoryEventKindName(uint32_t kind) {
    static const char* const kNames[] = {
        "KQ_MET_UNKNOWN",        "KQ_MET_NEW",    "KQ_MET_NEW_ARRAY",   "KQ_MET_DELETE",
        "KQ_MET_DELETE_ARRAY",   "KQ_MET_MALLOC", "KQ_MET_REALLOC",     "KQ_MET_ALIGNEDMALLOC",
        "KQ_MET_ALIGNEDREALLOC", "KQ_MET_FREE",   "KQ_MET_ALIGNEDFREE", "KQ_MET_EXTERNALALLOC",
        "KQ_MET_EXTERNALFREE",   "KQ_MET_MARKER",
    };
    return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : kNames[0];
}

void* New(size_t size, uint32_t hint) {
    return AllocateWith(size, kDefaultAlignment, hint | kMemHintSizeKnown, KQ_MET_NEW);
}

void* NewArray(size_t size, uint32_t hint) {
    return AllocateWith(size, kDefaultAlignment, hint, KQ_MET_NEW_ARRAY);
}

void* Malloc(size_t size, uint32_t hint) {
    return AllocateWith(size, kDefaultAlignment, hint, KQ_MET_MALLOC);
}

void* AlignedMalloc(size_t size, size_t alignment, uint32_t hint) {
    return AllocateWith(size, alignment, hint, KQ_MET_ALIGNEDMALLOC);
}

// Delete and DeleteArray ignore releases after the manager's shutdown too:
// objects destroyed by exit-time destructors would otherwise reach a freshly
// built allocator that never owned their memory.
void Delete(void* pointer, size_t size) {
    if (pointer == nullptr || MemoryManager::IsShutDown()) return;
    DeallocateWith(pointer, size, KQ_MET_DELETE);
}

void DeleteArray(void* pointer) {
    if (pointer == nullptr || MemoryManager::IsShutDown()) return;
    DeallocateWith(pointer, kUnknownSize, KQ_MET_DELETE_ARRAY);
}

void Free(void* pointer, size_t size) {
    ReleaseWith(pointer, size, KQ_MET_FREE);
}

void AlignedFree(void* pointer, size_t size) {
    ReleaseWith(pointer, size, KQ_MET_ALIGNEDFREE);
}

void* Realloc(void* pointer, size_t size, uint32_t hint) {
    return ReallocateWith(pointer, size, kDefaultAlignment, hint, KQ_MET_MALLOC, KQ_MET_REALLOC,
                          KQ_MET_FREE);
}

void* AlignedRealloc(void* pointer, size_t size, size_t alignment, uint32_t hint) {
    return ReallocateWith(pointer, size, alignment, hint, KQ_MET_ALIGNEDMALLOC,
                          KQ_MET_ALIGNEDREALLOC, KQ_MET_ALIGNEDFREE);
}

}  // namespace tov

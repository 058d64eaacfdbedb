// The allocation entry points through which all of the program's own memory
// is taken and given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace tov {

// Passed with every request so that a tracking allocator can tell calls apart.
enum MemoryEventKind : uint32_t {
    KQ_MET_UNKNOWN = 0,
    KQ_MET_NEW = 1,
    KQ_MET_NEW_ARRAY = 2,
    KQ_MET_DELETE = 3,
    KQ_MET_DELETE_ARRAY = 4,
    KQ_MET_MALLOC = 5,
    KQ_MET_REALLOC = 6,
    KQ_MET_ALIGNEDMALLOC = 7,
    KQ_MET_ALIGNEDREALLOC = 8,
    KQ_MET_FREE = 9,
    KQ_MET_ALIGNEDFREE = 10,
    KQ_MET_EXTERNALALLOC = 11,
    KQ_MET_EXTERNALFREE = 12,
    KQ_MET_MARKER = 13,
};

// Text name of a memory event kind ("KQ_MET_NEW", ...); "KQ_MET_UNKNOWN" for
// values outside the table.
const char* MemoryEventKindName(uint32_t kind);

// Hint bits.
// The caller gives the block's exact size back when it frees it, so the
// allocator keeps no size record for the block.
constexpr uint32_t kMemHintSizeKnown = 0x400;
// The fixed-size allocator's own bookkeeping.
constexpr uint32_t kMemHintBookkeeping = 0x10000;

// Size argument of a release whose size the allocator must find itself.
constexpr size_t kUnknownSize = static_cast<size_t>(-1);
constexpr size_t kDefaultAlignment = 16;

void* New(size_t size, uint32_t hint = 0);
void* NewArray(size_t size, uint32_t hint = 0);
void Delete(void* pointer, size_t size);
void DeleteArray(void* pointer);
void* Malloc(size_t size, uint32_t hint = 0);
void* AlignedMalloc(size_t size, size_t alignment, uint32_t hint = 0);
void* Realloc(void* pointer, size_t size, uint32_t hint = 0);
void* AlignedRealloc(void* pointer, size_t size, size_t alignment, uint32_t hint = 0);
void Free(void* pointer, size_t size = kUnknownSize);
void AlignedFree(void* pointer, size_t size = kUnknownSize);

// Constructs a T in memory from tov::New; pair with DeleteObject.
template <typename T, typename... Args>
T* NewObject(Args&&... args) {
    void* memory = New(sizeof(T));
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void DeleteObject(T* object) {
    if (object == nullptr) return;
    object->~T();
    Delete(object, sizeof(T));
}

// Standard-library allocator over the entry points: blocks are taken with the
// size-known hint and given back with their exact size. A pooled block is only
// aligned as its size needs, which covers every type up to 16-byte alignment;
// more strictly aligned types take blocks that record their own size.
template <typename T>
struct StdAllocator {
    using value_type = T;
    static constexpr bool kSizeKnown = alignof(T) <= kDefaultAlignment;

    StdAllocator() noexcept = default;
    template <typename U>
    StdAllocator(const StdAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) return nullptr;
        if constexpr (kSizeKnown) {
            return static_cast<T*>(
                AlignedMalloc(count * sizeof(T), kDefaultAlignment, kMemHintSizeKnown));
        } else {
            return static_cast<T*>(AlignedMalloc(count * sizeof(T), alignof(T)));
        }
    }
    void deallocate(T* pointer, size_t count) noexcept {
        AlignedFree(pointer, kSizeKnown ? count * sizeof(T) : kUnknownSize);
    }
    template <typename U>
    bool operator==(const StdAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tov

// Gives a class operator new/delete over the entry points.
#define TOV_DECLARE_ALLOCATION                                \
    static void* operator new(size_t size) {                  \
        return ::tov::New(size);                              \
    }                                                         \
    static void operator delete(void* pointer, size_t size) { \
        ::tov::Delete(pointer, size);                         \
    }                                                         \
    static void* operator new(size_t, void* place) noexcept { \
        return place;                                         \
    }                                                         \
    static void operator delete(void*, void*) noexcept {}

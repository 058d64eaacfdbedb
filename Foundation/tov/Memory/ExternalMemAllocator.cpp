// The runtime library's aligned heap behind the IAllocator interface.
#include "tov/Memory/ExternalMemAllocator.h"

#include <malloc.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tov {
namespace {

// aligned_alloc needs a power of two; 0 when none fits in a size_t.
size_t NormalAlignment(size_t alignment) {
    if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
    if (alignment > (static_cast<size_t>(1) << (sizeof(size_t) * 8 - 1))) return 0;
    return std::bit_ceil(alignment);
}

}  // namespace

void* ExternalMemAllocator::Allocate(size_t& size, size_t& alignment, uint32_t, MemoryEventKind,
                                     const char*, int, const char*) {
    if (size == 0) size = 1;
    alignment = NormalAlignment(alignment);
    if (alignment == 0) return nullptr;
    // Rounding a size this close to the top would wrap to a tiny block.
    if (size > SIZE_MAX - alignment) return nullptr;
    // malloc already gives this much alignment, without the detour.
    if (alignment <= alignof(std::max_align_t)) return malloc(size);
    // aligned_alloc wants a size that is a multiple of the alignment.
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    return aligned_alloc(alignment, rounded);
}

void ExternalMemAllocator::Deallocate(void* pointer, MemoryEventKind, size_t) {
    free(pointer);
}

void* ExternalMemAllocator::Reallocate(void* pointer, size_t& size, size_t& alignment,
                                       uint32_t hint, MemoryEventKind kind, size_t,
                                       const char* file, int line, const char* function) {
    // The heap's own allocation, not an override's: a derived allocator that
    // registers what its Allocate hands out (the pool sets' chunk sources)
    // would otherwise register a block that realloc and free later move and
    // free behind its back.
    if (pointer == nullptr) {
        return ExternalMemAllocator::Allocate(size, alignment, hint, kind, file, line, function);
    }
    if (size == 0) size = 1;
    alignment = NormalAlignment(alignment);
    if (alignment == 0) return nullptr;
    if (alignment <= alignof(std::max_align_t)) return realloc(pointer, size);
    // The heap has no aligned reallocation: move the block by hand.
    size_t oldUsable = malloc_usable_size(pointer);
    void* moved = ExternalMemAllocator::Allocate(size, alignment, hint, kind, file, line, function);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, pointer, oldUsable < size ? oldUsable : size);
    free(pointer);
    return moved;
}

}  // namespace tov

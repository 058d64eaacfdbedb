// A backing allocator for pool tests: the runtime heap, with counts of what it
// handed out and switches that make it fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/ExternalMemAllocator.h"

namespace fvtest {

class BackingAllocator : public tov::ExternalMemAllocator {
public:
    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, tov::MemoryEventKind kind,
                   const char* file, int line, const char* function) override {
        if (failAllocate) return nullptr;
        void* block =
            ExternalMemAllocator::Allocate(size, alignment, hint, kind, file, line, function);
        if (block != nullptr) ++liveBlocks;
        return block;
    }
    void Deallocate(void* pointer, tov::MemoryEventKind kind, size_t size) override {
        if (pointer != nullptr) --liveBlocks;
        ExternalMemAllocator::Deallocate(pointer, kind, size);
    }
    void* Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                     tov::MemoryEventKind kind, size_t oldSize, const char* file, int line,
                     const char* function) override {
        if (failReallocate || size > failReallocateAbove) return nullptr;
        ++reallocations;
        // The heap's reallocation never calls back into Allocate: a first
        // table is counted here.
        if (pointer == nullptr) return Allocate(size, alignment, hint, kind, file, line, function);
        return ExternalMemAllocator::Reallocate(pointer, size, alignment, hint, kind, oldSize, file,
                                                line, function);
    }

    bool failAllocate = false;
    bool failReallocate = false;
    // Reallocations to more bytes than this fail.
    size_t failReallocateAbove = SIZE_MAX;
    // Reallocations the switches let through (a first table among them).
    int reallocations = 0;
    // Chunks plus the chunk table.
    int liveBlocks = 0;
};

}  // namespace fvtest

// The allocator over the runtime library's aligned heap.
#pragma once

#include "tov/Memory/IAllocator.h"

namespace tov {

// Holds no state of its own: memory calls go to the heap, while tracking, verification and the
// lifecycle hooks are stubs.
class ExternalMemAllocator : public IAllocator {
public:
    // Both references are written back: size 0 becomes 1, alignment 24 becomes 32.
    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, MemoryEventKind kind,
                   const char* file, int line, const char* function) override;
    void Deallocate(void* pointer, MemoryEventKind kind, size_t size) override;
    // A null pointer makes this a plain allocation. On failure the old block stays valid; oldSize
    // is ignored.
    void* Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                     MemoryEventKind kind, size_t oldSize, const char* file, int line,
                     const char* function) override;
    bool TrackAllocate(const void*, size_t, size_t, uint32_t, MemoryEventKind, const char*,
                       int) override {
        return false;
    }
    bool TrackDeallocate(const void*, MemoryEventKind) override { return false; }
    // Answers true without looking at the address.
    bool VerifyAddress(const void*, size_t, MemoryEventKind) override { return true; }
    void Initialize() override {}
    void Shutdown() override {}
    void PerThreadInit() override {}
    void PerThreadShutdown() override {}
    bool VerifyIntegrity() override { return true; }
    void AfterInitialize() override {}
};

}  // namespace tov

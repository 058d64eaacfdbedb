// The interface of the one process-wide allocator behind the entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/Memory.h"

namespace tov {

class IAllocator {
public:
    virtual ~IAllocator() = default;

    // size and alignment are in/out: the allocator may enlarge them.
    virtual void* Allocate(size_t& size, size_t& alignment, uint32_t hint, MemoryEventKind kind,
                           const char* file, int line, const char* function) = 0;
    // size is the size given at allocation, or kUnknownSize.
    virtual void Deallocate(void* pointer, MemoryEventKind kind, size_t size) = 0;
    // The old block is released when the block moves.
    virtual void* Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                             MemoryEventKind kind, size_t oldSize, const char* file, int line,
                             const char* function) = 0;

    // Tracking hooks that no foundation code calls.
    virtual bool TrackAllocate(const void* pointer, size_t size, size_t alignment, uint32_t hint,
                               MemoryEventKind kind, const char* file, int line) = 0;
    virtual bool TrackDeallocate(const void* pointer, MemoryEventKind kind) = 0;
    virtual bool VerifyAddress(const void* pointer, size_t size, MemoryEventKind kind) = 0;

    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    virtual void PerThreadInit() {}
    virtual void PerThreadShutdown() {}
    // A consistency check that no foundation code calls.
    virtual bool VerifyIntegrity() = 0;
    virtual void AfterInitialize() = 0;
};

// The application's allocator factory, called exactly once by the memory
// manager's constructor before any other allocation through the foundation.
// Returns null when the runtime heap fails.
IAllocator* CreateAllocator();

}  // namespace tov

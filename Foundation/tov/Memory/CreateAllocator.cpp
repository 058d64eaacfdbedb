// The application's allocator factory.
#include <new>

#include "tov/Memory/ExternalMemAllocator.h"
#include "tov/Memory/IAllocator.h"
#include "tov/Memory/SmallObjectAllocator.h"

namespace tov {

IAllocator* CreateAllocator() {
    // Built on the runtime library heap: the memory manager does not exist yet.
#if defined(FV_SYSTEM_HEAP)
    // Every block straight from the heap, for tools that watch the heap itself.
    return new (std::nothrow) ExternalMemAllocator();
#else
    return new (std::nothrow) SmallObjectAllocator();
#endif
}

}  // namespace tov

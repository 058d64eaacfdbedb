// The application's allocator factory.
#include "tov/Memory/ExternalMemAllocator.h"
#include "tov/Memory/IAllocator.h"

namespace tov {

IAllocator* CreateAllocator() {
    // Until the small-object allocator lands every block comes from the heap.
    return new (std::nothrow) ExternalMemAllocator();
}

}  // namespace tov

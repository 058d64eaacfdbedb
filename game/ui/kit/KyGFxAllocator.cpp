// The kit's page allocators.
#include "game/ui/kit/KyGFxAllocator.h"

#include <cstdlib>

#include "tov/Memory/Memory.h"

// Gives the kit its pages from the foundation's aligned allocation or from the C runtime's,
// reporting the same granularity for both. A page must go back to the allocator that made it,
// because each Free calls the release function that pairs with its own Alloc.
void KyGFxSysAlloc::GetInfo(Info* info) const {
    if (info == nullptr) return;
    info->minAlign = 1;
    info->maxAlign = 0;
    info->granularity = kGranularity;
    info->hasRealloc = false;
}

void* KyGFxSysAlloc::Alloc(size_t size, size_t align) { return tov::AlignedMalloc(size, align); }

bool KyGFxSysAlloc::Free(void* pointer, size_t, size_t) {
    tov::AlignedFree(pointer);
    return true;
}

namespace {

class CRuntimeSysAlloc final : public uikit::SysAllocPaged {
public:
    void GetInfo(Info* info) const override {
        if (info == nullptr) return;
        info->minAlign = 1;
        info->maxAlign = 0;
        info->granularity = KyGFxSysAlloc::kGranularity;
        info->hasRealloc = true;
    }
    void* Alloc(size_t size, size_t align) override {
        // Keeps the divisor below from being 0 and the alignment no smaller than a pointer.
        if (align < sizeof(void*)) align = sizeof(void*);
        // aligned_alloc wants a size that is a multiple of the alignment.
        const size_t rounded = (size + align - 1) / align * align;
        // A size of 0 stays 0 after rounding and asks for one alignment unit instead; 100 bytes at
        // alignment 64 become 128.
        return std::aligned_alloc(align, rounded == 0 ? align : rounded);
    }
    bool Free(void* pointer, size_t, size_t) override {
        std::free(pointer);
        return true;
    }
};

}  // namespace

uikit::SysAllocPaged* KyGFxDefaultSysAlloc() {
    static CRuntimeSysAlloc allocator;
    return &allocator;
}

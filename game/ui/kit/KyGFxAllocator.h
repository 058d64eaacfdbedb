// The kit's page allocator over the foundation's aligned allocation, and
// the process-wide default the manager takes when its creator gives none
// (the C runtime's aligned allocation).
//
// Thread: any (the kit allocates on its task threads too).
#pragma once

#include "platform/uikit/Kit.h"

class KyGFxSysAlloc final : public uikit::SysAllocPaged {
public:
    // Minimum alignment 1, no maximum, 128 KB granularity.
    static constexpr uint32_t kGranularity = 128 * 1024;
    void GetInfo(Info* info) const override;
    void* Alloc(size_t size, size_t align) override;
    bool Free(void* pointer, size_t size, size_t align) override;
};

// Over aligned_alloc and free; lives as long as the process.
uikit::SysAllocPaged* KyGFxDefaultSysAlloc();

// The program's allocator: blocks of up to 512 bytes from fixed-size pools,
// larger ones from the runtime library's aligned heap.
#pragma once

#include "tov/Memory/ExternalMemAllocator.h"
#include "tov/Memory/FixedSizeAllocator.h"
#include "tov/Memory/IAllocator.h"

namespace tov {

class SmallObjectAllocator : public IAllocator {
public:
    static constexpr uint32_t kClassCount = 47;
    static constexpr size_t kMaxSmallSize = 512;
    static constexpr uint32_t kChunkSize = 25600;
    // Blocks taken without the size-known hint are preceded by a record
    // {size taken, raw block}; 16 bytes keep every alignment on 64-bit.
    static constexpr size_t kRecordSize = 16;
    // Classes of smaller blocks never use the per-thread caches.
    static constexpr uint32_t kMinCachedBlockSize = 4;

    // Sizes 1 to 16 have a class each, then one class per 16 bytes up to 512;
    // size 0 shares the 1-byte class.
    static constexpr uint32_t SizeClass(size_t size) {
        if (size <= 16) return size == 0 ? 0 : static_cast<uint32_t>(size - 1);
        return static_cast<uint32_t>((size + 15) >> 4) + 14;
    }
    static constexpr uint32_t ClassBlockSize(uint32_t sizeClass) {
        return sizeClass < 16 ? sizeClass + 1 : (sizeClass - 14) * 16;
    }

    SmallObjectAllocator();
    ~SmallObjectAllocator() override;
    SmallObjectAllocator(const SmallObjectAllocator&) = delete;
    SmallObjectAllocator& operator=(const SmallObjectAllocator&) = delete;

    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, MemoryEventKind kind,
                   const char* file, int line, const char* function) override;
    void Deallocate(void* pointer, MemoryEventKind kind, size_t size) override;
    void* Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                     MemoryEventKind kind, size_t oldSize, const char* file, int line,
                     const char* function) override;
    bool TrackAllocate(const void* pointer, size_t size, size_t alignment, uint32_t hint,
                       MemoryEventKind kind, const char* file, int line) override;
    bool TrackDeallocate(const void* pointer, MemoryEventKind kind) override;
    bool VerifyAddress(const void* pointer, size_t size, MemoryEventKind kind) override;
    void Initialize() override;
    void Shutdown() override;
    // Gives the calling thread its caches; a thread whose slot another
    // allocator holds runs without caches.
    void PerThreadInit() override;
    // Gives every cached block of the calling thread back and frees its caches.
    void PerThreadShutdown() override;
    bool VerifyIntegrity() override;
    void AfterInitialize() override {}

    FixedSizeAllocator& GetFixedSizeAllocator(uint32_t sizeClass) { return m_fixed[sizeClass]; }
    // The calling thread's cache of a class, or null.
    FixedSizeAllocator::Cache* GetThreadCache(uint32_t sizeClass) const;

private:
    void* AllocateBlock(uint32_t sizeClass);
    // Heap blocks, odd alignments and refusals, away from the pooled path.
    [[gnu::noinline]] void* AllocateOutsidePools(size_t& size, size_t& alignment, uint32_t hint,
                                                 MemoryEventKind kind, const char* file, int line,
                                                 const char* function);
    static uint8_t* PlaceRecorded(uint8_t* raw, size_t size, size_t alignment, size_t taken);
    void ReleaseBlock(uint32_t sizeClass, void* block);
    // Room in the block after pointer, from its record.
    size_t UsableSize(const uint8_t* pointer) const;

    ExternalMemAllocator m_external;
    FixedSizeAllocator m_fixed[kClassCount];
    // Tells this allocator's thread slots from those of an earlier one that
    // lived at the same address.
    uint64_t m_instanceId;
};

}  // namespace tov

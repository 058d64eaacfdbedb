// The program's allocator: blocks of up to 512 bytes from fixed-size pools,
// larger ones from the runtime library's aligned heap.
#pragma once

#include <cstring>

#include "tov/Memory/ChunkOwners.h"
#include "tov/Memory/ExternalMemAllocator.h"
#include "tov/Memory/FixedSizeAllocator.h"
#include "tov/Memory/IAllocator.h"
#include "tov/Memory/Poison.h"

namespace tov {

class SmallObjectAllocator final : public IAllocator {
public:
    static constexpr uint32_t kClassCount = 47;
    static constexpr size_t kMaxSmallSize = 512;
    static constexpr uint32_t kChunkSize = 25600;
    // Blocks taken without the size-known hint are preceded by a record
    // {size taken, raw block}; 16 bytes keep every alignment on 64-bit.
    static constexpr size_t kRecordSize = 16;
    // Classes of smaller blocks never use the per-thread caches.
    static constexpr uint32_t kMinCachedBlockSize = 4;
    // Sets of the 47 pools: threads with caches share set 1 and up, fewest
    // threads per set first, so that threads running at once lock and write
    // chunks of their own; threads without caches take from set 0. A block
    // goes back to the set that made it, wherever it is released.
    static constexpr uint32_t kSetCount = 9;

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

    // The entry points' common case, without the virtual call: a block of
    // size 1 or more, aligned to at most 16 bytes, from the calling thread's
    // cache. Null when the request needs Allocate (nothing cached, no caches,
    // another pool or the heap); the result is what Allocate would give.
    // Any thread; no lock.
    void* AllocateCached(size_t size, size_t alignment, uint32_t hint) {
        if (size - 1 >= kMaxSmallSize || alignment - 1 >= kRecordSize ||
            (alignment & (alignment - 1)) != 0) {
            return nullptr;
        }
        const bool recorded = (hint & kMemHintSizeKnown) == 0;
        const size_t taken = recorded ? size + kRecordSize : size;
        if (taken > kMaxSmallSize) return nullptr;
        FixedSizeAllocator::Cache* cache = GetThreadCache(SizeClass(taken));
        if (cache == nullptr || cache->count == 0) return nullptr;
        auto* raw = static_cast<uint8_t*>(cache->blocks[--cache->count]);
        if (!recorded) {
            UnpoisonMemory(raw, size);
            return raw;
        }
        return PlaceRecorded(raw, size, alignment, taken);
    }
    // The entry points' common release: true when the block went to the
    // calling thread's cache, false when it needs Deallocate (changing
    // nothing then). Any thread; no lock.
    bool DeallocateCached(void* pointer, size_t size) {
        CheckLiveBlock(pointer);
        void* raw = pointer;
        if (size == kUnknownSize) {
            const SizeRecord record = ReadRecord(static_cast<const uint8_t*>(pointer));
            size = record.size;
            raw = record.raw;
        }
        if (size > kMaxSmallSize) return false;
        const uint32_t sizeClass = SizeClass(size);
        FixedSizeAllocator::Cache* cache = GetThreadCache(sizeClass);
        if (cache == nullptr || cache->count >= FixedSizeAllocator::kCacheCapacity) return false;
        PoisonMemory(raw, ClassBlockSize(sizeClass));
        cache->blocks[cache->count++] = raw;
        return true;
    }

    // The pool of a class that the calling thread takes blocks from.
    FixedSizeAllocator& GetFixedSizeAllocator(uint32_t sizeClass) {
        return m_fixed[GetThreadSet()][sizeClass];
    }
    FixedSizeAllocator& GetFixedSizeAllocator(uint32_t sizeClass, uint32_t set) {
        return m_fixed[set][sizeClass];
    }
    uint32_t GetThreadSet() const {
        return s_threadSlot.owner == m_instanceId ? s_threadSlot.set : 0;
    }
    // The calling thread's cache of a class, or null.
    FixedSizeAllocator::Cache* GetThreadCache(uint32_t sizeClass) const {
        if (s_threadSlot.owner != m_instanceId || ClassBlockSize(sizeClass) < kMinCachedBlockSize) {
            return nullptr;
        }
        return &s_threadSlot.caches[sizeClass];
    }

private:
    // Written just before the block handed out. 64-bit sizes: a request of
    // 4 GiB or more must not be mistaken for a pooled block.
    struct SizeRecord {
        size_t size;
        uint8_t* raw;
    };
    static_assert(sizeof(SizeRecord) == kRecordSize);

    // One slot per thread, valid for the allocator whose id it carries.
    struct ThreadSlot {
        uint64_t owner;
        FixedSizeAllocator::Cache* caches;
        uint32_t set;
    };

    // Where a set's pools take their chunks: the heap, with each chunk's
    // range entered in the owners' table while it lives. Only the chunk table
    // is ever reallocated, and chunks never are, so reallocation is the heap's.
    class SetChunks final : public ExternalMemAllocator {
    public:
        void Init(ChunkOwners* owners, uint32_t set) {
            m_owners = owners;
            m_set = set;
        }
        void* Allocate(size_t& size, size_t& alignment, uint32_t hint, MemoryEventKind kind,
                       const char* file, int line, const char* function) override;
        void Deallocate(void* pointer, MemoryEventKind kind, size_t size) override;

    private:
        ChunkOwners* m_owners = nullptr;
        uint32_t m_set = 0;
    };

    void* AllocateBlock(uint32_t sizeClass);
    // Heap blocks, odd alignments and refusals, away from the pooled path.
    [[gnu::noinline]] void* AllocateOutsidePools(size_t& size, size_t& alignment, uint32_t hint,
                                                 MemoryEventKind kind, const char* file, int line,
                                                 const char* function);
    // Writes the record before the block handed out, inside the raw block.
    static uint8_t* PlaceRecorded(uint8_t* raw, size_t size, size_t alignment, size_t taken) {
        // Raw blocks start on 16 bytes, so the common alignments need no rounding.
        uint8_t* user =
            alignment <= kRecordSize ? raw + kRecordSize : AlignUp(raw + kRecordSize, alignment);
        uint8_t* at = user - kRecordSize;
        const SizeRecord record{taken, raw};
        UnpoisonMemory(at, kRecordSize);
        std::memcpy(at, &record, kRecordSize);
        PoisonMemory(at, kRecordSize);
        UnpoisonMemory(user, size);
        return user;
    }
    static SizeRecord ReadRecord(const uint8_t* user) {
        SizeRecord record;
        const uint8_t* at = user - kRecordSize;
        UnpoisonMemory(at, kRecordSize);
        std::memcpy(&record, at, kRecordSize);
        PoisonMemory(at, kRecordSize);
        return record;
    }
    static uint8_t* AlignUp(uint8_t* pointer, size_t alignment) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        return pointer + ((alignment - (address & (alignment - 1))) & (alignment - 1));
    }
    void ReleaseBlock(uint32_t sizeClass, void* block);
    // The set whose chunk holds block; fallback when no set's does.
    uint32_t OwnerSet(const void* block, uint32_t fallback) const;
    // Gives up to count blocks from the top of a cache of the calling
    // thread's set back to the sets that own them.
    void FlushCache(uint32_t set, uint32_t sizeClass, FixedSizeAllocator::Cache* cache,
                    uint32_t count);
    // Room in the block after pointer, from its record.
    size_t UsableSize(const uint8_t* pointer) const;
    // A recorded heap block of alignment 16 moved to a heap block of the new
    // size by the heap's reallocation, its record moved along; null (the old
    // block kept) when the heap has no room.
    void* ReallocateRecordedOnHeap(const SizeRecord& record, size_t& size, size_t& alignment,
                                   uint32_t hint, MemoryEventKind kind, const char* file,
                                   int line, const char* function);

    // Constant-initialised, so other files reach it without a wrapper call.
    static constinit inline thread_local ThreadSlot s_threadSlot{0, nullptr, 0};

    ExternalMemAllocator m_external;
    // Outlives the pools, whose chunks leave it as they are destroyed.
    ChunkOwners m_owners{&m_external};
    SetChunks m_setChunks[kSetCount];
    FixedSizeAllocator m_fixed[kSetCount][kClassCount];
    // Threads holding each set; guarded by m_setLock.
    PoolLock m_setLock;
    uint32_t m_setThreads[kSetCount] = {};
    // Tells this allocator's thread slots from those of an earlier one that
    // lived at the same address.
    uint64_t m_instanceId;
};

}  // namespace tov

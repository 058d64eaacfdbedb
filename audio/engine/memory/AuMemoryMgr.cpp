// Pools of the sound engine's memory manager.
//
// A general pool is one region of chunks, each with a 16-byte header that
// records its size, its predecessor's size and whether it is in use, so that a
// freed chunk merges with free neighbours at once. Free chunks form a list
// threaded through their payload; allocation takes the first that fits and
// splits off the rest. Every block handed out is preceded by a 16-byte record
// (distance back to its chunk, size asked for), which lets blocks of any
// alignment find their chunk again.
#include "audio/engine/memory/AuMemoryMgr.h"

#include <atomic>
#include <cstring>
#include <new>

#include "tov/Assert/Assert.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace AU::MemoryMgr {
namespace {

// Hands out memory from numbered pools, whose ids are indices into a table that Init allocates and
// Term frees. CreatePool lays out a region, either as chunks or as a list of equal blocks, and
// publishes the pool in a free slot; DestroyPool empties the slot and frees what the manager owns.
// Malign and Free look the pool up without the table lock, then work under the pool's own lock and
// branch on its kind.
constexpr uint32_t kChunkMagic = 0xA0C4A2C1;
constexpr uint32_t kBlockMagic = 0xB10C4A11;
constexpr uintptr_t kGranule = 16;
// Accounting overhead that the engine's memory thresholds expect per block.
constexpr uint32_t kBlockOverhead = 8;

struct ChunkHeader {
    uint32_t size;      // whole chunk, header included, multiple of 16
    uint32_t prevSize;  // 0 for the first chunk of the region
    uint32_t used;
    uint32_t magic;
};
// Both records take exactly one granule, so an address that follows one on a 16-byte boundary is
// itself on such a boundary.
static_assert(sizeof(ChunkHeader) == kGranule);

// Lives in the payload of a free chunk.
struct FreeLinks {
    ChunkHeader* next;
    ChunkHeader* prev;
};

// Lives right before every block handed out by a general pool.
struct BlockRecord {
    // At least 32, the header plus this record; more when alignment moved the block up.
    uint32_t offsetFromChunk;
    // Kept so that Release takes off usedBytes exactly what Allocate added.
    uint32_t sizeAsked;
    uint32_t magic;
    uint32_t reserved;
};
static_assert(sizeof(BlockRecord) == kGranule);

// A chunk must have room for its links once it is freed; with 8-byte pointers this is 32 bytes.
constexpr uint32_t kMinFreeChunk = sizeof(ChunkHeader) + sizeof(FreeLinks);

uintptr_t AlignUp(uintptr_t value, uintptr_t alignment) {
    // Works for powers of two only: (35, 16) gives 50 & ~15 = 48.
    return (value + alignment - 1) & ~(alignment - 1);
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

struct Pool {
    uint32_t attributes = 0;
    uint32_t size = 0;
    uint32_t blockSize = 0;
    // The least alignment of every block; CreatePool never sets it below 16.
    uint32_t alignment = kGranule;
    void* ownedMemory = nullptr;  // set when the manager allocated the region
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    tov::CriticalSection lock;  // guards everything below for Malloc and Free
    // Bytes asked for plus kBlockOverhead per live block; headers and padding are not counted.
    uint32_t usedBytes = 0;
    // General pools.
    ChunkHeader* freeList = nullptr;
    // Fixed-block pools.
    void* freeBlocks = nullptr;
    // Distance between block starts: blockSize padded to the alignment, and never less than a
    // pointer, since a free block stores the list link in itself.
    uint32_t blockStride = 0;

    TOV_DECLARE_ALLOCATION

    bool IsFixed() const { return (attributes & AuMemAttrFixedBlocks) != 0; }
    FreeLinks* Links(ChunkHeader* chunk) {
        return reinterpret_cast<FreeLinks*>(reinterpret_cast<uint8_t*>(chunk) +
                                            sizeof(ChunkHeader));
    }
    // Chunk sizes add up to exactly end - begin, so the last chunk lands on end and has no
    // successor.
    ChunkHeader* Next(ChunkHeader* chunk) {
        uint8_t* next = reinterpret_cast<uint8_t*>(chunk) + chunk->size;
        return next < end ? reinterpret_cast<ChunkHeader*>(next) : nullptr;
    }
    // A null prev marks the head of the list, so freeList has to move in that case. The chunk's
    // own links stay as they were.
    void Unlink(ChunkHeader* chunk) {
        FreeLinks* links = Links(chunk);
        if (links->prev != nullptr)
            Links(links->prev)->next = links->next;
        else
            freeList = links->next;
        if (links->next != nullptr) Links(links->next)->prev = links->prev;
    }
    // Puts the chunk at the head, so the most recently freed one is tried first. The links
    // overwrite the start of the payload; size, prevSize and magic must be set by the caller.
    void PushFree(ChunkHeader* chunk) {
        chunk->used = 0;
        FreeLinks* links = Links(chunk);
        links->prev = nullptr;
        links->next = freeList;
        if (freeList != nullptr) Links(freeList)->prev = chunk;
        freeList = chunk;
    }

    void InitRegion() {
        if (IsFixed()) {
            freeBlocks = nullptr;
            // Thread the list from the top so that the first block comes first.
            uint32_t count = static_cast<uint32_t>((end - begin) / blockStride);
            // Testing before the decrement visits count - 1 down to 0 without the unsigned index
            // wrapping past the end of the loop.
            for (uint32_t i = count; i-- > 0;) {
                void* block = begin + static_cast<size_t>(i) * blockStride;
                *static_cast<void**>(block) = freeBlocks;
                freeBlocks = block;
            }
            return;
        }
        auto* chunk = reinterpret_cast<ChunkHeader*>(begin);
        // The whole region starts as one free chunk, and its prevSize of 0 later tells Release
        // that nothing lies before it.
        chunk->size = static_cast<uint32_t>(end - begin);
        chunk->prevSize = 0;
        chunk->magic = kChunkMagic;
        freeList = nullptr;
        PushFree(chunk);
    }

    void* Allocate(size_t sizeAsked, uint32_t blockAlignment) {
        // A request of 0 or below the pool's alignment gets the pool's alignment.
        uintptr_t blockAlignmentUsed = blockAlignment > alignment ? blockAlignment : alignment;
        // Comes before the sum below, which a huge size could otherwise wrap round to a small
        // number.
        if (sizeAsked > size) return nullptr;
        // Payloads already lie on 16-byte boundaries, so a larger alignment can shift a block by
        // at most alignment - 16. For 100 bytes aligned to 64: 16 + 16 + 100 + 48 = 180, rounded
        // up to 192.
        uintptr_t need = AlignUp(
            sizeof(ChunkHeader) + sizeof(BlockRecord) + sizeAsked + (blockAlignmentUsed - kGranule),
            kGranule);
        for (ChunkHeader* chunk = freeList; chunk != nullptr; chunk = Links(chunk)->next) {
            if (chunk->size < need) continue;
            Unlink(chunk);
            uint32_t rest = chunk->size - static_cast<uint32_t>(need);
            // Splits only when the rest is a useful chunk, 48 bytes or more with 8-byte pointers.
            // With need 144 a chunk of 176 is handed out whole, and its spare 32 bytes come back
            // when it is freed.
            if (rest >= kMinFreeChunk + kGranule) {
                chunk->size = static_cast<uint32_t>(need);
                auto* tail =
                    reinterpret_cast<ChunkHeader*>(reinterpret_cast<uint8_t*>(chunk) + need);
                tail->size = rest;
                tail->prevSize = chunk->size;
                tail->magic = kChunkMagic;
                // The chunk beyond the tail must record its new neighbour's size, or Release would
                // step back from it to a wrong address.
                if (ChunkHeader* after = Next(tail)) after->prevSize = rest;
                PushFree(tail);
            }
            chunk->used = 1;
            uintptr_t payload =
                reinterpret_cast<uintptr_t>(chunk) + sizeof(ChunkHeader) + sizeof(BlockRecord);
            // With the chunk at 0x1010 and an alignment of 64, the payload is 0x1030 and the block
            // 0x1040. The record then sits at 0x1030 and stores the offset 0x30.
            uintptr_t user = AlignUp(payload, blockAlignmentUsed);
            auto* record = reinterpret_cast<BlockRecord*>(user - sizeof(BlockRecord));
            record->offsetFromChunk =
                static_cast<uint32_t>(user - reinterpret_cast<uintptr_t>(chunk));
            record->sizeAsked = static_cast<uint32_t>(sizeAsked);
            record->magic = kBlockMagic;
            record->reserved = 0;
            usedBytes += static_cast<uint32_t>(sizeAsked) + kBlockOverhead;
            return reinterpret_cast<void*>(user);
        }
        return nullptr;
    }

    bool Owns(const void* block) const {
        auto* bytes = static_cast<const uint8_t*>(block);
        return bytes >= begin && bytes < end;
    }

    // Steps back from the block to its record and from there to its chunk, checking both before it
    // changes anything. It then merges forward, then backward, and pushes the result once. One
    // neighbour on each side is enough, because two free chunks never stay adjacent.
    bool Release(void* block) {
        auto* record =
            reinterpret_cast<BlockRecord*>(static_cast<uint8_t*>(block) - sizeof(BlockRecord));
        if (!Owns(record) || record->magic != kBlockMagic) return false;
        auto* chunk =
            reinterpret_cast<ChunkHeader*>(static_cast<uint8_t*>(block) - record->offsetFromChunk);
        if (!Owns(chunk) || chunk->magic != kChunkMagic || chunk->used == 0) return false;
        usedBytes -= record->sizeAsked + kBlockOverhead;
        // The stale record must no longer pass the check above.
        record->magic = 0;
        if (ChunkHeader* next = Next(chunk); next != nullptr && next->used == 0) {
            // A neighbour has to leave the free list before it is absorbed, as its links become
            // part of a larger payload.
            Unlink(next);
            chunk->size += next->size;
            next->magic = 0;
        }
        if (chunk->prevSize != 0) {
            auto* prev =
                reinterpret_cast<ChunkHeader*>(reinterpret_cast<uint8_t*>(chunk) - chunk->prevSize);
            if (prev->used == 0) {
                Unlink(prev);
                prev->size += chunk->size;
                chunk->magic = 0;
                chunk = prev;
            }
        }
        // Done after both merges so that the following chunk sees the final size: free chunks of
        // 64 and 96 around one of 144 make 304.
        if (ChunkHeader* next = Next(chunk)) next->prevSize = chunk->size;
        PushFree(chunk);
        return true;
    }

    // The first bytes of a free block hold the next one's address, so they are read before the
    // block is handed out. Usage grows by the full blockSize however little the caller asked for.
    void* TakeBlock() {
        void* block = freeBlocks;
        if (block == nullptr) return nullptr;
        freeBlocks = *static_cast<void**>(block);
        usedBytes += blockSize + kBlockOverhead;
        return block;
    }

    bool GiveBlock(void* block) {
        auto* bytes = static_cast<uint8_t*>(block);
        // Only an address a whole number of strides from begin can be the start of a block; a
        // pointer into the middle of one is refused.
        if (!Owns(block) || (bytes - begin) % blockStride != 0) return false;
        *static_cast<void**>(block) = freeBlocks;
        freeBlocks = block;
        usedBytes -= blockSize + kBlockOverhead;
        return true;
    }
};

// Term holds this lock while it calls DestroyPool, which takes it again, so it has to be a lock
// that its owner can re-enter.
tov::CriticalSection& TableLock() {
    static tov::CriticalSection lock;
    return lock;
}

// Slots are read without the table lock by Malloc and Free: a pool lives from
// CreatePool to DestroyPool and nobody may use it outside that span.
std::atomic<Pool*>* g_pools = nullptr;
uint32_t g_maxPools = 0;

// Gives null before Init, for ids outside the table and for empty slots. The acquire pairs with
// CreatePool's release store, so a pool found here is seen fully set up.
Pool* FindPool(AuMemPoolId poolId) {
    if (g_pools == nullptr || poolId < 0 || static_cast<uint32_t>(poolId) >= g_maxPools) {
        return nullptr;
    }
    return g_pools[poolId].load(std::memory_order_acquire);
}

}  // namespace

AURESULT Init(const MemSettings* settings) {
    tov::ScopedLock guard(TableLock());
    // A second Init fails and leaves the existing table alone until Term.
    if (g_pools != nullptr) return AU_Fail;
    MemSettings defaults;
    uint32_t count = settings != nullptr ? settings->maxNumPools : defaults.maxNumPools;
    if (count == 0) return AU_Fail;
    void* memory = tov::Malloc(sizeof(std::atomic<Pool*>) * count);
    if (memory == nullptr) return AU_Fail;
    auto* pools = static_cast<std::atomic<Pool*>*>(memory);
    // The memory is raw, so each atomic is constructed in place before its first use.
    for (uint32_t i = 0; i < count; ++i) new (&pools[i]) std::atomic<Pool*>(nullptr);
    g_maxPools = count;
    g_pools = pools;
    return AU_Success;
}

// Pools still alive are destroyed with everything allocated from them, so no block may be used
// afterwards.
void Term() {
    tov::ScopedLock guard(TableLock());
    if (g_pools == nullptr) return;
    for (uint32_t i = 0; i < g_maxPools; ++i) {
        if (g_pools[i].load() != nullptr) DestroyPool(static_cast<AuMemPoolId>(i));
    }
    tov::Free(g_pools);
    g_pools = nullptr;
    g_maxPools = 0;
}

bool IsInitialized() {
    return g_pools != nullptr;
}

// Picks a slot, works out the region, trims it to whole units and publishes the pool last. The
// table lock is held throughout, so two callers cannot take the same slot. Each failure gives back
// what was allocated so far and leaves the slot empty.
AuMemPoolId CreatePool(void* address, uint32_t size, uint32_t blockSize, uint32_t attributes,
                       uint32_t blockAlign) {
    tov::ScopedLock guard(TableLock());
    if (g_pools == nullptr || size == 0) return AU_INVALID_POOL_ID;
    // Anything up to 16, 0 included, becomes 16, so the test below refuses only larger values such
    // as 24.
    uint32_t alignment = blockAlign > kGranule ? blockAlign : static_cast<uint32_t>(kGranule);
    if (!IsPowerOfTwo(alignment)) return AU_INVALID_POOL_ID;
    bool fixed = (attributes & AuMemAttrFixedBlocks) != 0;
    if (fixed && blockSize == 0) return AU_INVALID_POOL_ID;
    bool callerMemory = (attributes & AuMemAttrSourceMask) == AuMemAttrCallerMemory;
    if (callerMemory && address == nullptr) return AU_INVALID_POOL_ID;

    uint32_t slot = 0;
    while (slot < g_maxPools && g_pools[slot].load() != nullptr) ++slot;
    if (slot == g_maxPools) {
        TOV_LOG(tov::kLogErr1, "sound engine: no free memory pool slot (%u in use)", g_maxPools);
        return AU_INVALID_POOL_ID;
    }

    Pool* pool = tov::NewObject<Pool>();
    if (pool == nullptr) return AU_INVALID_POOL_ID;
    pool->attributes = attributes;
    pool->size = size;
    pool->blockSize = blockSize;
    pool->alignment = alignment;
    uint8_t* region = static_cast<uint8_t*>(address);
    uint32_t regionSize = size;
    if (fixed) {
        pool->blockStride = static_cast<uint32_t>(
            AlignUp(blockSize < sizeof(void*) ? sizeof(void*) : blockSize, alignment));
        // A pool the manager allocates holds size / blockSize whole blocks
        // even when alignment pads each block: a bank's pool of exactly n bytes
        // must serve its one block of n bytes.
        if (!callerMemory) {
            // For size 1000 and blockSize 100 this is 10 blocks; at a stride of 112 the region
            // grows to 1120 bytes. The 64-bit product catches a region whose size would not fit 32
            // bits.
            uint64_t count = size / blockSize;
            if (count == 0 || count * pool->blockStride > 0xFFFFFFFFull) {
                tov::DeleteObject(pool);
                return AU_INVALID_POOL_ID;
            }
            regionSize = static_cast<uint32_t>(count * pool->blockStride);
        }
    }
    if (!callerMemory) {
        pool->ownedMemory = tov::AlignedMalloc(regionSize, alignment);
        region = static_cast<uint8_t*>(pool->ownedMemory);
        if (region == nullptr) {
            tov::DeleteObject(pool);
            return AU_INVALID_POOL_ID;
        }
    }
    // Caller memory may start anywhere, so the front is skipped up to the alignment. 1000 bytes at
    // 0x1008 start at 0x1010 and leave 992 usable.
    uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(region), alignment);
    uintptr_t limit = reinterpret_cast<uintptr_t>(region) + regionSize;
    if (fixed) {
        uint32_t stride = pool->blockStride;
        // Drops a partial block at the end. The comparison keeps the subtraction from wrapping
        // when alignment has used up a tiny region.
        limit = start + ((limit > start ? limit - start : 0) / stride) * stride;
    } else {
        limit = start + (((limit > start ? limit - start : 0)) & ~(kGranule - 1));
    }
    // At least one fixed block, or a general chunk with its links and one granule more.
    uintptr_t minimum = fixed ? pool->blockStride : kMinFreeChunk + kGranule;
    if (limit <= start || limit - start < minimum) {
        if (pool->ownedMemory != nullptr) tov::AlignedFree(pool->ownedMemory);
        tov::DeleteObject(pool);
        return AU_INVALID_POOL_ID;
    }
    pool->begin = reinterpret_cast<uint8_t*>(start);
    pool->end = reinterpret_cast<uint8_t*>(limit);
    pool->InitRegion();
    // Must follow InitRegion, since lookups take no lock and may find the pool from here on.
    g_pools[slot].store(pool, std::memory_order_release);
    return static_cast<AuMemPoolId>(slot);
}

// Empties the slot before freeing, so later lookups fail. Blocks still handed out go with the
// region; memory the caller supplied is left to the caller.
AURESULT DestroyPool(AuMemPoolId poolId) {
    tov::ScopedLock guard(TableLock());
    Pool* pool = FindPool(poolId);
    if (pool == nullptr) return AU_InvalidID;
    g_pools[poolId].store(nullptr, std::memory_order_release);
    if (pool->ownedMemory != nullptr) tov::AlignedFree(pool->ownedMemory);
    tov::DeleteObject(pool);
    return AU_Success;
}

AURESULT CheckPoolId(AuMemPoolId poolId) {
    return FindPool(poolId) != nullptr ? AU_Success : AU_InvalidID;
}

uint32_t GetPoolAttributes(AuMemPoolId poolId) {
    Pool* pool = FindPool(poolId);
    return pool != nullptr ? pool->attributes : 0;
}

uint32_t GetMaxPools() {
    return g_maxPools;
}

// Before Init the count of slots is 0, so the loop never touches the null table.
uint32_t GetNumPools() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < g_maxPools; ++i) {
        if (g_pools[i].load(std::memory_order_acquire) != nullptr) ++count;
    }
    return count;
}

// An alignment of 0 means the pool's own. A fixed pool cannot shift its blocks, so it refuses a
// stricter alignment than it was created with, as well as any size above blockSize.
void* Malign(AuMemPoolId poolId, size_t size, uint32_t alignment) {
    Pool* pool = FindPool(poolId);
    if (pool == nullptr || size == 0) return nullptr;
    if (alignment != 0 && !IsPowerOfTwo(alignment)) return nullptr;
    tov::ScopedLock guard(pool->lock);
    if (pool->IsFixed()) {
        if (size > pool->blockSize || alignment > pool->alignment) return nullptr;
        return pool->TakeBlock();
    }
    return pool->Allocate(size, alignment);
}

void* Malloc(AuMemPoolId poolId, size_t size) {
    return Malign(poolId, size, 0);
}

AURESULT Free(AuMemPoolId poolId, void* block) {
    // Null succeeds even with an unknown pool id, as it is tested before the lookup.
    if (block == nullptr) return AU_Success;
    Pool* pool = FindPool(poolId);
    TOV_ASSERT(pool != nullptr && "a block freed into a pool that does not exist");
    if (pool == nullptr) return AU_InvalidID;
    tov::ScopedLock guard(pool->lock);
    bool released = pool->IsFixed() ? pool->GiveBlock(block) : pool->Release(block);
    TOV_ASSERT(released && "a block freed into a pool that did not hand it out");
    return released ? AU_Success : AU_Fail;
}

// Aligned blocks need no separate path, because their record already holds the distance back to
// the chunk.
AURESULT Falign(AuMemPoolId poolId, void* block) {
    return Free(poolId, block);
}

void* GetBlock(AuMemPoolId poolId) {
    Pool* pool = FindPool(poolId);
    if (pool == nullptr || !pool->IsFixed()) return nullptr;
    return pool->TakeBlock();
}

AURESULT ReleaseBlock(AuMemPoolId poolId, void* block) {
    Pool* pool = FindPool(poolId);
    // Tested before null, so unlike in Free a null block with a wrong pool id is an error.
    if (pool == nullptr || !pool->IsFixed()) return AU_InvalidID;
    if (block == nullptr) return AU_Success;
    return pool->GiveBlock(block) ? AU_Success : AU_Fail;
}

uint32_t GetBlockSize(AuMemPoolId poolId) {
    Pool* pool = FindPool(poolId);
    return pool != nullptr ? pool->blockSize : 0;
}

void GetPoolMemoryUsed(AuMemPoolId poolId, PoolMemInfo& info) {
    // Reset first, so an unknown pool leaves the defaults rather than the caller's old values.
    info = PoolMemInfo{};
    Pool* pool = FindPool(poolId);
    if (pool == nullptr) return;
    tov::ScopedLock guard(pool->lock);
    // The size given to CreatePool, not the padded region, which may be larger for fixed blocks.
    info.reservedBytes = pool->size;
    info.usedBytes = pool->usedBytes;
}

}  // namespace AU::MemoryMgr

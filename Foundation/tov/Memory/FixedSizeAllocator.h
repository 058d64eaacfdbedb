// Blocks of one size carved out of large chunks, with per-thread caches that
// keep most allocations and releases off the lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/Poison.h"
#include "tov/Threads/PoolLock.h"

namespace tov {

class IAllocator;

// Each pool on cache lines of its own: the pools of one allocator sit side by
// side, and threads working on neighbouring sizes must not bounce each other's
// locks and chunk pointers.
class alignas(64) FixedSizeAllocator {
public:
    static constexpr uint32_t kCacheCapacity = 32;
    static constexpr uint32_t kCacheRefill = 8;
    // Flush leaves caches smaller than this alone.
    static constexpr uint32_t kFlushMinimum = 4;
    static constexpr uint32_t kMaxBlocksPerChunk = 255;

    // Blocks one thread keeps out of the chunks, last released first out.
    // Only its own thread touches it, so it takes no lock. The blocks are held
    // in an array rather than linked through themselves: a 4-byte block cannot
    // hold a 64-bit link, and cached blocks stay untouched (and poisoned in
    // sanitizer builds).
    struct Cache {
        uint32_t count;
        void* blocks[kCacheCapacity];
    };

    FixedSizeAllocator() = default;
    ~FixedSizeAllocator();
    FixedSizeAllocator(const FixedSizeAllocator&) = delete;
    FixedSizeAllocator& operator=(const FixedSizeAllocator&) = delete;

    // chunkSize is at least blockSize; a chunk holds at most 255 blocks.
    void Init(IAllocator* allocator, uint32_t blockSize, uint32_t chunkSize);
    // Makes room for count chunks in the table; false (nothing changed) when
    // the backing allocator cannot grow it.
    bool Reserve(uint32_t count);

    // Null when the backing allocator cannot supply a chunk. Blocks come back
    // poisoned in sanitizer builds: the caller unpoisons what it hands out.
    // The cache's common case is inline: it is most of all allocation.
    void* Allocate(Cache* cache) {
        if (cache != nullptr && cache->count != 0) return cache->blocks[--cache->count];
        return AllocateSlow(cache);
    }
    void Deallocate(void* block, Cache* cache) {
        if (cache != nullptr && block != nullptr && cache->count < kCacheCapacity) {
            PoisonMemory(block, m_blockSize);
            cache->blocks[cache->count++] = block;
            return;
        }
        DeallocateSlow(block, cache);
    }
    // Gives a cache of kFlushMinimum blocks or more back to the chunks.
    void Flush(Cache* cache);
    // Gives every cached block back (a thread that ends keeps nothing).
    void FlushAll(Cache* cache);
    // Gives blocks back to the chunks under one hold of the lock, in order:
    // blocks that another pool's cache held.
    void ReleaseBlocks(void* const* blocks, uint32_t count);
    // As the flush of a full cache, for up to count blocks, except that a
    // block not found within kNearReach chunks either side of the last
    // release's chunk is neither released nor refused but put in strays: a
    // cache that also holds other pools' blocks pays nothing extra for its
    // own. Returns the number of strays.
    static constexpr uint32_t kNearReach = 8;
    uint32_t ReleaseCachedNear(Cache* cache, uint32_t count, void** strays);

    uint32_t GetBlockSize() const { return m_blockSize; }
    uint32_t GetBlocksPerChunk() const { return m_blocksPerChunk; }
    uint32_t GetChunkCount();
    // Free blocks in the chunks (cached blocks count as taken).
    uint32_t GetAvailableBlockCount();
    // Whether the kept count of chunks with a free block is right.
    bool VerifyFreeChunkCount();
    // Each chunk's data address and free block count, in table order, up to
    // capacity of them; returns the number of chunks. A total can hide a
    // release that went into the wrong chunk; the counts one by one cannot.
    struct ChunkAccount {
        const uint8_t* start;
        uint32_t blocksAvailable;
    };
    uint32_t GetChunkAccounts(ChunkAccount* accounts, uint32_t capacity);

private:
    // The free blocks of a chunk form a stack of block indexes, the next block
    // to hand out on top: the last released block goes out first, and a fresh
    // chunk hands its blocks out in address order. The indexes are kept here
    // rather than in the free blocks' first bytes, and as a stack rather than
    // as links, so that a refill or a flush touches the few bytes around the
    // top instead of lines scattered over the chunk that other threads last
    // wrote.
    struct Chunk {
        uint8_t blocksAvailable;
        uint8_t freeIndexes[kMaxBlocksPerChunk];  // [0, blocksAvailable) are free
    };
    static_assert(sizeof(Chunk) == 256);

    // The table holds the chunk records and, after them, each chunk's data
    // address: the searches for a chunk read the addresses, which change only
    // when chunks come and go, from a few lines of their own. After those
    // comes the address index: the chunks' data addresses in ascending order,
    // each with its chunk's place in the table, so that a block far from the
    // last release finds its chunk in logarithmic time rather than by a walk
    // over the whole table.
    uint8_t*& Data(const Chunk* chunk) const { return m_starts[chunk - m_chunks]; }
    struct IndexEntry {
        uintptr_t start;
        uint32_t chunk;  // kGoneChunk once the chunk went back to the allocator
    };
    static constexpr uint32_t kGoneChunk = UINT32_MAX;
    void* AllocateSlow(Cache* cache);
    void DeallocateSlow(void* block, Cache* cache);
    // The parts below run with m_lock held.
    bool ReserveLocked(uint32_t count);
    bool CreateChunk(Chunk& chunk);
    void ReleaseChunkMemory(Chunk& chunk);
    void SwapChunks(Chunk& first, Chunk& second);
    // The chunk the next block comes from, made when none has a free block;
    // null when none can be made.
    Chunk* ChunkWithFreeBlock();
    // The same once the chunk allocation took from last has run out (or is
    // the kept empty one).
    [[gnu::noinline]] Chunk* NextChunkWithFreeBlock();
    // Takes up to wanted blocks, in the order single allocations would;
    // returns how many.
    uint32_t TakeFromChunks(void** blocks, uint32_t wanted);
    // Searches at most reach chunks either side of the last release's; with
    // a reach over the whole table, the address index instead of the walk
    // (the same chunk: chunks never overlap).
    Chunk* FindChunk(const uint8_t* block, uint32_t reach = UINT32_MAX);
    Chunk* FindChunkByAddress(uintptr_t address);
    // The index keeps gone chunks' entries, marked, until they outnumber the
    // live ones or a chunk is made: a tree freed at once gives back chunk
    // after chunk from the index's low end, which would otherwise shift the
    // rest each time. No marked entry overlaps a live chunk, since every
    // marked entry goes before a chunk is added.
    void IndexAdd(uint32_t chunk);
    void IndexForget(const uint8_t* start);
    void IndexMoved(const uint8_t* start, uint32_t chunk);
    void IndexCompact();
    // The entry for start, or m_indexCount when there is none.
    uint32_t IndexFind(uintptr_t start) const;
    // Releases that were refused, changing nothing; logged once the lock is
    // let go, since the log allocates.
    struct Refusals {
        uint32_t foreign = 0;   // blocks of no chunk of this pool
        uint32_t notTaken = 0;  // blocks off the grid or of a chunk with none taken
    };
    void ReleaseToChunks(void* block, Refusals& refusals);
    // Releases blocks[at - 1], blocks[at - 2]... down to blocks[end], while
    // they lie in chunk (the first must), as one release each would; stops
    // after a release that empties the chunk. Returns the index below the
    // last block it took.
    uint32_t ReleaseRun(Chunk* chunk, void* const* blocks, uint32_t at, uint32_t end,
                        Refusals& refusals);
    void ChunkBecameEmpty();
    // Allocation prefers the chunk at the lowest address: the chunk becomes
    // the one allocation takes from when it lies below that one, or there is
    // none.
    void OfferForAllocation(Chunk* chunk);
    // Up to count blocks from the top of the cache, each into its chunk
    // within reach of the last release's; blocks found in none go to strays,
    // or count as foreign without them. Returns the number of strays.
    uint32_t ReleaseFromCache(Cache* cache, uint32_t count, uint32_t reach, void** strays,
                              Refusals& refusals);
    // offset / m_blockSize for an offset inside a chunk (below 255 blocks):
    // a multiplication by the reciprocal, exact for blocks below 64 KiB,
    // where a division would take many times longer.
    static constexpr uint32_t kReciprocalShift = 40;
    static constexpr uint32_t kReciprocalLimit = 65536;
    uint32_t BlockIndex(uint32_t offset) const {
        if (m_reciprocal == 0) return offset / m_blockSize;
        return static_cast<uint32_t>((offset * m_reciprocal) >> kReciprocalShift);
    }
    void Report(const Refusals& refusals);
    void ReleaseCached(Cache* cache, uint32_t count);

    // Waiting threads spin on the lock's line, so the fields it guards start
    // on the next one.
    alignas(64) PoolLock m_lock;
    // Guarded by m_lock.
    alignas(64) IAllocator* m_allocator = nullptr;
    uint32_t m_blockSize = 0;
    uint8_t m_blocksPerChunk = 0;
    uint64_t m_reciprocal = 0;  // see BlockIndex; 0 for large blocks
    Chunk* m_chunks = nullptr;
    uint8_t** m_starts = nullptr;  // in the table, past its m_capacity records
    IndexEntry* m_index = nullptr;  // in the table, past the m_capacity addresses
    uint32_t m_indexCount = 0;      // entries, gone ones included
    uint32_t m_indexGone = 0;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    Chunk* m_allocChunk = nullptr;
    Chunk* m_deallocChunk = nullptr;
    Chunk* m_emptyChunk = nullptr;
    // Chunks with at least one free block.
    uint32_t m_chunksWithFreeBlocks = 0;
};

}  // namespace tov

// Blocks of one size carved out of large chunks. The free blocks of a chunk
// form a stack of block indexes; allocation prefers the chunk at the lowest
// address, and a release tries the chunk of the previous release first, so
// neighbouring releases cost one comparison; others find their chunk by a
// binary search of the chunks' addresses.
#include "tov/Memory/FixedSizeAllocator.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "tov/Log/Log.h"
#include "tov/Memory/IAllocator.h"
#include "tov/Memory/Poison.h"

namespace tov {
namespace {

constexpr size_t kChunkAlignment = 16;

uintptr_t Address(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

using PoolGuard = std::lock_guard<PoolLock>;

}  // namespace

FixedSizeAllocator::~FixedSizeAllocator() {
    if (m_allocator == nullptr) return;
    for (uint32_t i = 0; i < m_count; ++i) ReleaseChunkMemory(m_chunks[i]);
    if (m_chunks != nullptr) m_allocator->Deallocate(m_chunks, KQ_MET_ALIGNEDFREE, 0);
}

void FixedSizeAllocator::Init(IAllocator* allocator, uint32_t blockSize, uint32_t chunkSize) {
    PoolGuard lock(m_lock);
    m_allocator = allocator;
    m_blockSize = blockSize > 0 ? blockSize : 1;
    uint32_t blocks = chunkSize / m_blockSize;
    if (blocks > kMaxBlocksPerChunk) blocks = kMaxBlocksPerChunk;
    // A chunk without a block would be created again on every allocation.
    if (blocks == 0) blocks = 1;
    m_blocksPerChunk = static_cast<uint8_t>(blocks);
    m_reciprocal =
        m_blockSize < kReciprocalLimit ? (uint64_t{1} << kReciprocalShift) / m_blockSize + 1 : 0;
}

bool FixedSizeAllocator::Reserve(uint32_t count) {
    PoolGuard lock(m_lock);
    return ReserveLocked(count);
}

bool FixedSizeAllocator::ReserveLocked(uint32_t count) {
    if (count <= m_capacity) return true;
    // The chunk pointers point into the table, which may move.
    const ptrdiff_t allocIndex = m_allocChunk != nullptr ? m_allocChunk - m_chunks : -1;
    const ptrdiff_t deallocIndex = m_deallocChunk != nullptr ? m_deallocChunk - m_chunks : -1;
    const ptrdiff_t emptyIndex = m_emptyChunk != nullptr ? m_emptyChunk - m_chunks : -1;
    constexpr size_t kEntrySize = sizeof(Chunk) + sizeof(uint8_t*) + sizeof(IndexEntry);
    size_t size = static_cast<size_t>(count) * kEntrySize;
    size_t alignment = kChunkAlignment;
    void* table =
        m_allocator->Reallocate(m_chunks, size, alignment, kMemHintBookkeeping,
                                KQ_MET_ALIGNEDREALLOC, static_cast<size_t>(m_capacity) * kEntrySize,
                                __FILE__, __LINE__, "tov::FixedSizeAllocator::Reserve");
    if (table == nullptr) return false;
    // The addresses follow the records and the index the addresses, so both
    // move up with the capacity: the index first, as the addresses' new place
    // may cover its old one.
    auto* base = static_cast<uint8_t*>(table);
    auto* starts = reinterpret_cast<uint8_t**>(base + static_cast<size_t>(count) * sizeof(Chunk));
    auto* index = reinterpret_cast<IndexEntry*>(reinterpret_cast<uint8_t*>(starts) +
                                                static_cast<size_t>(count) * sizeof(uint8_t*));
    const size_t oldStarts = static_cast<size_t>(m_capacity) * sizeof(Chunk);
    if (m_indexCount > 0) {
        std::memmove(index, base + oldStarts + static_cast<size_t>(m_capacity) * sizeof(uint8_t*),
                     static_cast<size_t>(m_indexCount) * sizeof(IndexEntry));
    }
    if (m_count > 0) {
        std::memmove(starts, base + oldStarts, static_cast<size_t>(m_count) * sizeof(uint8_t*));
    }
    m_chunks = static_cast<Chunk*>(table);
    m_starts = starts;
    m_index = index;
    m_capacity = count;
    m_allocChunk = allocIndex >= 0 ? m_chunks + allocIndex : nullptr;
    m_deallocChunk = deallocIndex >= 0 ? m_chunks + deallocIndex : nullptr;
    m_emptyChunk = emptyIndex >= 0 ? m_chunks + emptyIndex : nullptr;
    return true;
}

bool FixedSizeAllocator::CreateChunk(Chunk& chunk) {
    size_t size = static_cast<size_t>(m_blockSize) * m_blocksPerChunk;
    size_t alignment = kChunkAlignment;
    auto* data = static_cast<uint8_t*>(
        m_allocator->Allocate(size, alignment, kMemHintBookkeeping, KQ_MET_ALIGNEDMALLOC, __FILE__,
                              __LINE__, "tov::FixedSizeAllocator::Chunk::Init"));
    if (data == nullptr) return false;
    // Block 0 on top, so that a fresh chunk hands out its blocks in order.
    const uint32_t count = m_blocksPerChunk;
    for (uint32_t i = 0; i < count; ++i) {
        chunk.freeIndexes[i] = static_cast<uint8_t>(count - 1 - i);
    }
    PoisonMemory(data, static_cast<size_t>(m_blockSize) * count);
    Data(&chunk) = data;
    chunk.blocksAvailable = static_cast<uint8_t>(count);
    return true;
}

void FixedSizeAllocator::ReleaseChunkMemory(Chunk& chunk) {
    uint8_t*& data = Data(&chunk);
    UnpoisonMemory(data, static_cast<size_t>(m_blockSize) * m_blocksPerChunk);
    m_allocator->Deallocate(data, KQ_MET_ALIGNEDFREE, 0);
    data = nullptr;
}

void FixedSizeAllocator::SwapChunks(Chunk& first, Chunk& second) {
    std::swap(first, second);
    std::swap(Data(&first), Data(&second));
    IndexMoved(Data(&first), static_cast<uint32_t>(&first - m_chunks));
    IndexMoved(Data(&second), static_cast<uint32_t>(&second - m_chunks));
}

uint32_t FixedSizeAllocator::IndexFind(uintptr_t start) const {
    // The first entry not below start.
    uint32_t lo = 0;
    uint32_t hi = m_indexCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (m_index[mid].start < start) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < m_indexCount && m_index[lo].start == start ? lo : m_indexCount;
}

void FixedSizeAllocator::IndexCompact() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_indexCount; ++i) {
        if (m_index[i].chunk != kGoneChunk) m_index[kept++] = m_index[i];
    }
    m_indexCount = kept;
    m_indexGone = 0;
}

void FixedSizeAllocator::IndexAdd(uint32_t chunk) {
    // A new chunk may lie where a gone one lay: no marked entry may stay.
    if (m_indexGone != 0) IndexCompact();
    const uintptr_t start = Address(m_starts[chunk]);
    // Chunks mostly come at rising addresses: the search starts at the end.
    uint32_t at = m_indexCount;
    while (at > 0 && m_index[at - 1].start > start) --at;
    std::memmove(m_index + at + 1, m_index + at,
                 static_cast<size_t>(m_indexCount - at) * sizeof(IndexEntry));
    m_index[at] = IndexEntry{start, chunk};
    ++m_indexCount;
}

void FixedSizeAllocator::IndexForget(const uint8_t* start) {
    const uint32_t at = IndexFind(Address(start));
    if (at == m_indexCount || m_index[at].chunk == kGoneChunk) return;
    m_index[at].chunk = kGoneChunk;
    ++m_indexGone;
    if (m_indexGone > m_indexCount - m_indexGone) IndexCompact();
}

void FixedSizeAllocator::IndexMoved(const uint8_t* start, uint32_t chunk) {
    const uint32_t at = IndexFind(Address(start));
    if (at != m_indexCount && m_index[at].chunk != kGoneChunk) m_index[at].chunk = chunk;
}

FixedSizeAllocator::Chunk* FixedSizeAllocator::FindChunkByAddress(uintptr_t address) {
    // The last entry starting at or below address; a marked one overlaps no
    // live chunk, so then no chunk holds the address.
    uint32_t lo = 0;
    uint32_t hi = m_indexCount;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (m_index[mid].start <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) return nullptr;
    const IndexEntry& entry = m_index[lo - 1];
    const uintptr_t chunkBytes = static_cast<uintptr_t>(m_blockSize) * m_blocksPerChunk;
    if (entry.chunk == kGoneChunk) return nullptr;
    // Against the chunk's own address: the caller releases into what it gets.
    if (address - Address(m_starts[entry.chunk]) >= chunkBytes) return nullptr;
    return m_chunks + entry.chunk;
}

FixedSizeAllocator::Chunk* FixedSizeAllocator::ChunkWithFreeBlock() {
    if (m_allocChunk != nullptr && m_allocChunk->blocksAvailable != 0 &&
        m_allocChunk != m_emptyChunk) {
        return m_allocChunk;
    }
    return NextChunkWithFreeBlock();
}

FixedSizeAllocator::Chunk* FixedSizeAllocator::NextChunkWithFreeBlock() {
    if (m_allocChunk != nullptr && m_allocChunk->blocksAvailable == 0) m_allocChunk = nullptr;
    // The scan reads a line of every chunk's record: skipped when no chunk has
    // a free block, as while a growing pool fills chunk after chunk.
    if (m_allocChunk == nullptr && m_chunksWithFreeBlocks != 0) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_chunks[i].blocksAvailable != 0) OfferForAllocation(m_chunks + i);
        }
    }
    if (m_allocChunk == nullptr) {
        // Room in the table first, so that a failure leaves no chunk behind.
        // The table grows by half its size at a time: grown by one slot, a
        // pool that fills thousands of chunks in a row (a large tree read
        // for the first time) copied the whole table for every chunk.
        if (m_count == m_capacity && !ReserveLocked(m_count + m_count / 2 + 1) &&
            !ReserveLocked(m_count + 1)) {
            return nullptr;
        }
        // Made in the table's free slot past the last chunk.
        if (!CreateChunk(m_chunks[m_count])) return nullptr;
        IndexAdd(m_count);
        m_allocChunk = m_chunks + m_count;
        ++m_count;
        ++m_chunksWithFreeBlocks;
        m_deallocChunk = m_chunks;
    }
    if (m_allocChunk == m_emptyChunk) m_emptyChunk = nullptr;
    return m_allocChunk->blocksAvailable != 0 ? m_allocChunk : nullptr;
}

uint32_t FixedSizeAllocator::TakeFromChunks(void** blocks, uint32_t wanted) {
    uint32_t taken = 0;
    while (taken < wanted) {
        Chunk* chunk = ChunkWithFreeBlock();
        if (chunk == nullptr) break;
        // A run from one chunk with its fields held here: through the byte
        // stores of the free stack the compiler would otherwise reload them
        // for every block.
        uint8_t* const data = Data(chunk);
        const size_t blockSize = m_blockSize;
        uint32_t available = chunk->blocksAvailable;
        const uint32_t run = wanted - taken < available ? wanted - taken : available;
        for (uint32_t i = 0; i < run; ++i) {
            blocks[taken + i] = data + chunk->freeIndexes[--available] * blockSize;
        }
        chunk->blocksAvailable = static_cast<uint8_t>(available);
        if (available == 0) --m_chunksWithFreeBlocks;
        taken += run;
    }
    return taken;
}

FixedSizeAllocator::Chunk* FixedSizeAllocator::FindChunk(const uint8_t* block, uint32_t reach) {
    if (m_count == 0) return nullptr;
    const uintptr_t address = Address(block);
    const uintptr_t chunkBytes = static_cast<uintptr_t>(m_blockSize) * m_blocksPerChunk;
    // Unsigned: an address below the start wraps far above chunkBytes.
    auto contains = [&](uint32_t index) { return address - Address(m_starts[index]) < chunkBytes; };
    const uint32_t last = m_count - 1;
    const uint32_t start =
        m_deallocChunk != nullptr ? static_cast<uint32_t>(m_deallocChunk - m_chunks) : 0;
    if (contains(start)) return m_chunks + start;
    // A walk that may cover the whole table: the index answers the same.
    if (reach >= last) return FindChunkByAddress(address);
    // Outwards from the previous release's chunk, one step down and one up.
    uint32_t lo = start;
    uint32_t hi = start;
    while ((lo > 0 || hi < last) && reach-- > 0) {
        if (lo > 0 && contains(--lo)) return m_chunks + lo;
        if (hi < last && contains(++hi)) return m_chunks + hi;
    }
    return nullptr;
}

void FixedSizeAllocator::ReleaseToChunks(void* pointer, Refusals& refusals) {
    Chunk* chunk = FindChunk(static_cast<uint8_t*>(pointer));
    if (chunk == nullptr) {
        ++refusals.foreign;
        return;
    }
    ReleaseRun(chunk, &pointer, 1, 0, refusals);
}

uint32_t FixedSizeAllocator::ReleaseRun(Chunk* chunk, void* const* blocks, uint32_t at,
                                        uint32_t end, Refusals& refusals) {
    // The fields are held here for the whole run: through the byte stores
    // into the free stack the compiler would otherwise read them again for
    // every block.
    uint8_t* const data = Data(chunk);
    const uint32_t blockSize = m_blockSize;
    const uint32_t perChunk = m_blocksPerChunk;
    const uintptr_t chunkBytes = static_cast<uintptr_t>(blockSize) * perChunk;
    uint32_t available = chunk->blocksAvailable;
    const bool wasFull = available == 0;
    bool released = false;
    bool emptied = false;
    while (at > end) {
        auto* block = static_cast<uint8_t*>(blocks[at - 1]);
        // Unsigned: an address below the start wraps far above chunkBytes.
        const uintptr_t offset = Address(block) - Address(data);
        if (offset >= chunkBytes) break;
        --at;
        const uint32_t index = BlockIndex(static_cast<uint32_t>(offset));
        // Either would corrupt the chunk's free list.
        if (index * blockSize != offset || available >= perChunk) {
            ++refusals.notTaken;
            continue;
        }
        PoisonMemory(block, blockSize);
        chunk->freeIndexes[available++] = static_cast<uint8_t>(index);
        released = true;
        // The table may change once the chunk is empty: the run ends there.
        emptied = available == perChunk;
        if (emptied) break;
    }
    chunk->blocksAvailable = static_cast<uint8_t>(available);
    // Once for the run: each release into this chunk would do the same.
    if (released) {
        if (wasFull) ++m_chunksWithFreeBlocks;
        m_deallocChunk = chunk;
        if (emptied) {
            ChunkBecameEmpty();
        } else {
            OfferForAllocation(chunk);
        }
    }
    return at;
}

void FixedSizeAllocator::ChunkBecameEmpty() {
    // Keep one empty chunk so that a block size that hovers around a chunk
    // boundary does not take and give back a chunk on every call.
    if (m_emptyChunk != nullptr) {
        Chunk* last = m_chunks + m_count - 1;
        if (last == m_deallocChunk) {
            m_deallocChunk = m_emptyChunk;
        } else if (last != m_emptyChunk) {
            SwapChunks(*m_emptyChunk, *last);
        }
        if (m_allocChunk == last) m_allocChunk = nullptr;
        IndexForget(Data(last));
        ReleaseChunkMemory(*last);
        --m_count;
        --m_chunksWithFreeBlocks;
    }
    m_emptyChunk = m_deallocChunk;
    OfferForAllocation(m_deallocChunk);
}

void FixedSizeAllocator::OfferForAllocation(Chunk* chunk) {
    if (m_allocChunk == nullptr || Address(Data(chunk)) < Address(Data(m_allocChunk))) {
        m_allocChunk = chunk;
    }
}

void FixedSizeAllocator::Report(const Refusals& refusals) {
    for (uint32_t i = 0; i < refusals.foreign; ++i) {
        TOV_LOG(kLogErr1, "FixedSizeAllocator(%u): released a block it does not own", m_blockSize);
    }
    for (uint32_t i = 0; i < refusals.notTaken; ++i) {
        TOV_LOG(kLogErr1, "FixedSizeAllocator(%u): released a block that is not allocated",
                m_blockSize);
    }
}

void* FixedSizeAllocator::AllocateSlow(Cache* cache) {
    if (cache == nullptr) {
        PoolGuard lock(m_lock);
        void* block = nullptr;
        TakeFromChunks(&block, 1);
        return block;
    }
    if (cache->count == 0) {
        {
            PoolGuard lock(m_lock);
            cache->count = TakeFromChunks(cache->blocks, kCacheRefill);
        }
        if (cache->count == 0) return nullptr;
        // Handed out in the order single allocations would take them (a
        // fresh chunk's in ascending addresses): popped as taken, each eight
        // ran backwards, and a list built on a thread with caches, its
        // values made one after another, lay in memory as a saw whose
        // forward walk no prefetcher follows (a 5,000-object tree read 35 %
        // slower than the same tree made without caches).
        std::reverse(cache->blocks, cache->blocks + cache->count);
        // The blocks were most likely last written on another processor, or
        // long ago: their lines start moving here while the first is handed
        // out. Every line, not only the first: an object is mostly written in
        // full as it is made, and its constructor's stores would otherwise
        // wait on each line in turn (as would its first read of a member).
        const uint32_t lines = m_blockSize < 512 ? (m_blockSize + 63) / 64 : 8;
        for (uint32_t i = 0; i + 1 < cache->count; ++i) {
            const auto* block = static_cast<const uint8_t*>(cache->blocks[i]);
            for (uint32_t line = 0; line < lines; ++line) __builtin_prefetch(block + 64 * line, 1);
        }
    }
    return cache->blocks[--cache->count];
}

uint32_t FixedSizeAllocator::ReleaseFromCache(Cache* cache, uint32_t count, uint32_t reach,
                                              void** strays, Refusals& refusals) {
    uint32_t strayCount = 0;
    uint32_t top = cache->count;
    const uint32_t end = count < top ? top - count : 0;
    while (top > end) {
        Chunk* chunk = FindChunk(static_cast<uint8_t*>(cache->blocks[top - 1]), reach);
        if (chunk != nullptr) {
            // Blocks freed together mostly share a chunk: the ones below it
            // on the cache that lie in the same chunk go back with it.
            top = ReleaseRun(chunk, cache->blocks, top, end, refusals);
        } else if (strays != nullptr) {
            strays[strayCount++] = cache->blocks[--top];
        } else {
            --top;
            ++refusals.foreign;
        }
    }
    cache->count = top;
    return strayCount;
}

void FixedSizeAllocator::ReleaseCached(Cache* cache, uint32_t count) {
    Refusals refusals;
    {
        PoolGuard lock(m_lock);
        ReleaseFromCache(cache, count, UINT32_MAX, nullptr, refusals);
    }
    Report(refusals);
}

void FixedSizeAllocator::ReleaseBlocks(void* const* blocks, uint32_t count) {
    Refusals refusals;
    {
        PoolGuard lock(m_lock);
        for (uint32_t i = 0; i < count; ++i) ReleaseToChunks(blocks[i], refusals);
    }
    Report(refusals);
}

uint32_t FixedSizeAllocator::ReleaseCachedNear(Cache* cache, uint32_t count, void** strays) {
    Refusals refusals;
    uint32_t strayCount;
    {
        PoolGuard lock(m_lock);
        strayCount = ReleaseFromCache(cache, count, kNearReach, strays, refusals);
    }
    Report(refusals);
    return strayCount;
}

void FixedSizeAllocator::DeallocateSlow(void* block, Cache* cache) {
    if (block == nullptr) return;
    if (cache == nullptr) {
        Refusals refusals;
        {
            PoolGuard lock(m_lock);
            ReleaseToChunks(block, refusals);
        }
        Report(refusals);
        return;
    }
    PoisonMemory(block, m_blockSize);
    if (cache->count >= kCacheCapacity) ReleaseCached(cache, kCacheCapacity);
    cache->blocks[cache->count++] = block;
}

void FixedSizeAllocator::Flush(Cache* cache) {
    if (cache != nullptr && cache->count >= kFlushMinimum) ReleaseCached(cache, cache->count);
}

void FixedSizeAllocator::FlushAll(Cache* cache) {
    if (cache != nullptr && cache->count > 0) ReleaseCached(cache, cache->count);
}

uint32_t FixedSizeAllocator::GetChunkCount() {
    PoolGuard lock(m_lock);
    return m_count;
}

bool FixedSizeAllocator::VerifyFreeChunkCount() {
    PoolGuard lock(m_lock);
    uint32_t withFree = 0;
    for (uint32_t i = 0; i < m_count; ++i) withFree += m_chunks[i].blocksAvailable != 0 ? 1 : 0;
    return withFree == m_chunksWithFreeBlocks;
}

uint32_t FixedSizeAllocator::GetChunkAccounts(ChunkAccount* accounts, uint32_t capacity) {
    PoolGuard lock(m_lock);
    for (uint32_t i = 0; i < m_count && i < capacity; ++i) {
        accounts[i] = ChunkAccount{m_starts[i], m_chunks[i].blocksAvailable};
    }
    return m_count;
}

uint32_t FixedSizeAllocator::GetAvailableBlockCount() {
    PoolGuard lock(m_lock);
    uint32_t available = 0;
    for (uint32_t i = 0; i < m_count; ++i) available += m_chunks[i].blocksAvailable;
    return available;
}

}  // namespace tov

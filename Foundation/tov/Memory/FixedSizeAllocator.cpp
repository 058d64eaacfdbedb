// Blocks of one size carved out of large chunks. The free blocks of a chunk
// form a stack of block indexes; allocation prefers the chunk at the lowest
// address, and a release searches outwards from the chunk of the previous
// release, so neighbouring releases cost one comparison.
#include "tov/Memory/FixedSizeAllocator.h"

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

PoolLock::PoolLock() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&m_mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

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
    constexpr size_t kEntrySize = sizeof(Chunk) + sizeof(uint8_t*);
    size_t size = static_cast<size_t>(count) * kEntrySize;
    size_t alignment = kChunkAlignment;
    void* table =
        m_allocator->Reallocate(m_chunks, size, alignment, kMemHintBookkeeping,
                                KQ_MET_ALIGNEDREALLOC, static_cast<size_t>(m_capacity) * kEntrySize,
                                __FILE__, __LINE__, "tov::FixedSizeAllocator::Reserve");
    if (table == nullptr) return false;
    // The addresses follow the records, so they move up with the capacity.
    auto* base = static_cast<uint8_t*>(table);
    auto* starts = reinterpret_cast<uint8_t**>(base + static_cast<size_t>(count) * sizeof(Chunk));
    if (m_count > 0) {
        std::memmove(starts, base + static_cast<size_t>(m_capacity) * sizeof(Chunk),
                     static_cast<size_t>(m_count) * sizeof(uint8_t*));
    }
    m_chunks = static_cast<Chunk*>(table);
    m_starts = starts;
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
}

void* FixedSizeAllocator::AllocateFromChunks() {
    if (m_allocChunk != nullptr && m_allocChunk->blocksAvailable == 0) m_allocChunk = nullptr;
    if (m_allocChunk == nullptr) {
        for (uint32_t i = 0; i < m_count; ++i) {
            Chunk* chunk = m_chunks + i;
            if (chunk->blocksAvailable == 0) continue;
            if (m_allocChunk == nullptr || Address(m_starts[i]) < Address(Data(m_allocChunk))) {
                m_allocChunk = chunk;
            }
        }
    }
    if (m_allocChunk == nullptr) {
        // Room in the table first, so that a failure leaves no chunk behind.
        if (!ReserveLocked(m_count + 1)) return nullptr;
        // Made in the table's free slot past the last chunk.
        if (!CreateChunk(m_chunks[m_count])) return nullptr;
        m_allocChunk = m_chunks + m_count;
        ++m_count;
        m_deallocChunk = m_chunks;
    }
    if (m_allocChunk == m_emptyChunk) m_emptyChunk = nullptr;

    Chunk* chunk = m_allocChunk;
    if (chunk->blocksAvailable == 0) return nullptr;
    const uint8_t index = chunk->freeIndexes[--chunk->blocksAvailable];
    return Data(chunk) + static_cast<size_t>(index) * m_blockSize;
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
    auto* block = static_cast<uint8_t*>(pointer);
    Chunk* chunk = FindChunk(block);
    if (chunk == nullptr) {
        ++refusals.foreign;
        return;
    }
    ReleaseToChunk(chunk, block, refusals);
}

void FixedSizeAllocator::ReleaseToChunk(Chunk* chunk, uint8_t* block, Refusals& refusals) {
    // A chunk is far smaller than 4 GiB: the narrower division is the faster.
    const uint32_t offset = static_cast<uint32_t>(block - Data(chunk));
    const uint32_t index = offset / m_blockSize;
    // Either would corrupt the chunk's free list.
    if (index * m_blockSize != offset || chunk->blocksAvailable >= m_blocksPerChunk) {
        ++refusals.notTaken;
        return;
    }
    m_deallocChunk = chunk;

    PoisonMemory(block, m_blockSize);
    chunk->freeIndexes[chunk->blocksAvailable++] = static_cast<uint8_t>(index);

    if (chunk->blocksAvailable == m_blocksPerChunk) {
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
            ReleaseChunkMemory(*last);
            --m_count;
        }
        m_emptyChunk = m_deallocChunk;
    }
    if (m_allocChunk == nullptr || Address(Data(m_deallocChunk)) < Address(Data(m_allocChunk))) {
        m_allocChunk = m_deallocChunk;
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
        return AllocateFromChunks();
    }
    if (cache->count == 0) {
        {
            PoolGuard lock(m_lock);
            while (cache->count < kCacheRefill) {
                void* block = AllocateFromChunks();
                if (block == nullptr) break;
                cache->blocks[cache->count++] = block;
            }
        }
        if (cache->count == 0) return nullptr;
        // The blocks were most likely last written on another processor; their
        // lines start moving here while the first is handed out.
        for (uint32_t i = 0; i + 1 < cache->count; ++i) __builtin_prefetch(cache->blocks[i], 1);
    }
    return cache->blocks[--cache->count];
}

void FixedSizeAllocator::ReleaseCached(Cache* cache, uint32_t count) {
    Refusals refusals;
    {
        PoolGuard lock(m_lock);
        while (count-- > 0 && cache->count > 0) {
            ReleaseToChunks(cache->blocks[--cache->count], refusals);
        }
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
    uint32_t strayCount = 0;
    Refusals refusals;
    {
        PoolGuard lock(m_lock);
        while (count-- > 0 && cache->count > 0) {
            auto* block = static_cast<uint8_t*>(cache->blocks[--cache->count]);
            Chunk* chunk = FindChunk(block, kNearReach);
            if (chunk == nullptr) {
                strays[strayCount++] = block;
            } else {
                ReleaseToChunk(chunk, block, refusals);
            }
        }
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

uint32_t FixedSizeAllocator::GetAvailableBlockCount() {
    PoolGuard lock(m_lock);
    uint32_t available = 0;
    for (uint32_t i = 0; i < m_count; ++i) available += m_chunks[i].blocksAvailable;
    return available;
}

}  // namespace tov

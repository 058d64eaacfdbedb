// The program's allocator: 47 fixed-size pools for blocks of up to 512 bytes,
// the runtime library's aligned heap for the rest, and per-thread caches.
#include "tov/Memory/SmallObjectAllocator.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "tov/Log/Log.h"
#include "tov/Memory/Poison.h"

namespace tov {
namespace {

std::atomic<uint64_t> g_nextInstanceId{1};

// A power of two (0 counts as 1), or 0 when none fits in a size_t.
size_t PowerOfTwoAlignment(size_t alignment) {
    if (alignment > (static_cast<size_t>(1) << (sizeof(size_t) * 8 - 1))) return 0;
    return std::bit_ceil(alignment == 0 ? size_t{1} : alignment);
}

}  // namespace

void* SmallObjectAllocator::SetChunks::Allocate(size_t& size, size_t& alignment, uint32_t hint,
                                                MemoryEventKind kind, const char* file, int line,
                                                const char* function) {
    void* chunk = ExternalMemAllocator::Allocate(size, alignment, hint, kind, file, line, function);
    if (chunk != nullptr && !m_owners->Add(chunk, size, m_set)) {
        // A chunk nobody could find again would lose every block freed into it.
        ExternalMemAllocator::Deallocate(chunk, KQ_MET_ALIGNEDFREE, 0);
        return nullptr;
    }
    return chunk;
}

void SmallObjectAllocator::SetChunks::Deallocate(void* pointer, MemoryEventKind kind, size_t size) {
    if (pointer == nullptr) return;
    m_owners->Remove(pointer);
    ExternalMemAllocator::Deallocate(pointer, kind, size);
}

SmallObjectAllocator::SmallObjectAllocator()
    : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {
    for (uint32_t set = 0; set < kSetCount; ++set) {
        m_setChunks[set].Init(&m_owners, set);
        for (uint32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
            m_fixed[set][sizeClass].Init(&m_setChunks[set], ClassBlockSize(sizeClass), kChunkSize);
        }
    }
}

SmallObjectAllocator::~SmallObjectAllocator() {
    // The pools give their chunks back on their own; only the destroying
    // thread's slot is reachable from here. Slots of other threads that never
    // shut down stay stale: the id keeps them from matching a later allocator.
    if (s_threadSlot.owner == m_instanceId) {
        m_external.Deallocate(s_threadSlot.caches, KQ_MET_ALIGNEDFREE, 0);
        s_threadSlot = ThreadSlot{0, nullptr, 0};
    }
    // Every chunk goes now: taking each out of the table one by one would only
    // shift the rest.
    m_owners.Close();
}

void* SmallObjectAllocator::AllocateBlock(uint32_t sizeClass) {
    return m_fixed[GetThreadSet()][sizeClass].Allocate(GetThreadCache(sizeClass));
}

uint32_t SmallObjectAllocator::OwnerSet(const void* block, uint32_t fallback) const {
    const int owner = m_owners.Find(block);
    // A block of no chunk goes to the fallback's pool, which refuses and logs it.
    return owner >= 0 && owner < static_cast<int>(kSetCount) ? static_cast<uint32_t>(owner)
                                                             : fallback;
}

void SmallObjectAllocator::ReleaseBlock(uint32_t sizeClass, void* block) {
    const uint32_t set = GetThreadSet();
    FixedSizeAllocator::Cache* cache = GetThreadCache(sizeClass);
    if (cache == nullptr) {
        m_fixed[OwnerSet(block, set)][sizeClass].Deallocate(block, nullptr);
        return;
    }
    // Caches take blocks of every set; what leaves them goes to its owner.
    if (cache->count >= FixedSizeAllocator::kCacheCapacity) {
        FlushCache(set, sizeClass, cache, FixedSizeAllocator::kCacheCapacity);
    }
    m_fixed[set][sizeClass].Deallocate(block, cache);
}

void SmallObjectAllocator::FlushCache(uint32_t set, uint32_t sizeClass,
                                      FixedSizeAllocator::Cache* cache, uint32_t count) {
    constexpr uint32_t kCapacity = FixedSizeAllocator::kCacheCapacity;
    // The set's own blocks go back as they leave the cache; the rest, and own
    // blocks far from the last release, are looked up.
    void* strays[kCapacity];
    const uint32_t strayCount = m_fixed[set][sizeClass].ReleaseCachedNear(cache, count, strays);
    if (strayCount == 0) return;
    uint8_t owners[kCapacity];
    for (uint32_t i = 0; i < strayCount; ++i) {
        owners[i] = static_cast<uint8_t>(OwnerSet(strays[i], set));
    }
    // Each owner's blocks under one hold of its lock, in the order they left
    // the cache.
    bool sent[kCapacity] = {};
    void* group[kCapacity];
    for (uint32_t first = 0; first < strayCount; ++first) {
        if (sent[first]) continue;
        uint32_t grouped = 0;
        for (uint32_t i = first; i < strayCount; ++i) {
            if (sent[i] || owners[i] != owners[first]) continue;
            group[grouped++] = strays[i];
            sent[i] = true;
        }
        m_fixed[owners[first]][sizeClass].ReleaseBlocks(group, grouped);
    }
}

void* SmallObjectAllocator::Allocate(size_t& size, size_t& alignment, uint32_t hint,
                                     MemoryEventKind kind, const char* file, int line,
                                     const char* function) {
    // Pooled requests stay on a short path; everything else leaves it.
    if (size == 0) size = 1;
    const size_t align = alignment;
    if (align == 0 || (align & (align - 1)) != 0 || size > kMaxSmallSize) {
        return AllocateOutsidePools(size, alignment, hint, kind, file, line, function);
    }
    if ((hint & kMemHintSizeKnown) != 0) {
        if (align > kRecordSize) {
            return AllocateOutsidePools(size, alignment, hint, kind, file, line, function);
        }
        void* block = AllocateBlock(SizeClass(size));
        if (block != nullptr) UnpoisonMemory(block, size);
        return block;
    }
    // Pooled blocks of more than 16 bytes and heap blocks start on 16 bytes, so
    // the record and any alignment fit in max(16, alignment) extra bytes.
    const size_t taken = size + (align > kRecordSize ? align : kRecordSize);
    if (taken > kMaxSmallSize) {
        return AllocateOutsidePools(size, alignment, hint, kind, file, line, function);
    }
    auto* raw = static_cast<uint8_t*>(AllocateBlock(SizeClass(taken)));
    if (raw == nullptr) return nullptr;
    uint8_t* user = PlaceRecorded(raw, size, align, taken);
    size = taken;
    return user;
}

void* SmallObjectAllocator::AllocateOutsidePools(size_t& size, size_t& alignment, uint32_t hint,
                                                 MemoryEventKind kind, const char* file, int line,
                                                 const char* function) {
    const size_t align = PowerOfTwoAlignment(alignment);
    if (align == 0) return nullptr;
    alignment = align;
    if ((hint & kMemHintSizeKnown) != 0) {
        if (size > kMaxSmallSize) {
            return m_external.Allocate(size, alignment, hint, kind, file, line, function);
        }
        if (align <= kRecordSize) {
            void* block = AllocateBlock(SizeClass(size));
            if (block != nullptr) UnpoisonMemory(block, size);
            return block;
        }
        // Without a record a release cannot tell an over-aligned block from a
        // pooled one, and pooled blocks only have their size's own alignment.
        TOV_LOG(kLogErr1, "SmallObjectAllocator: alignment %zu needs a sized block above %zu",
                align, kMaxSmallSize);
        return nullptr;
    }
    const size_t extra = align > kRecordSize ? align : kRecordSize;
    if (size > SIZE_MAX - extra) return nullptr;
    const size_t taken = size + extra;
    uint8_t* raw;
    if (taken <= kMaxSmallSize) {
        raw = static_cast<uint8_t*>(AllocateBlock(SizeClass(taken)));
        if (raw == nullptr) return nullptr;
    } else {
        size_t rawSize = taken;
        size_t rawAlignment = kRecordSize;
        raw = static_cast<uint8_t*>(
            m_external.Allocate(rawSize, rawAlignment, hint, kind, file, line, function));
        if (raw == nullptr) return nullptr;
        PoisonMemory(raw, taken);
    }
    uint8_t* user = PlaceRecorded(raw, size, align, taken);
    size = taken;
    return user;
}

void SmallObjectAllocator::Deallocate(void* pointer, MemoryEventKind kind, size_t size) {
    if (pointer == nullptr) return;
    CheckLiveBlock(pointer);
    if (size != kUnknownSize) {
        if (size > kMaxSmallSize) {
            m_external.Deallocate(pointer, kind, size);
        } else {
            ReleaseBlock(SizeClass(size), pointer);
        }
        return;
    }
    const SizeRecord record = ReadRecord(static_cast<uint8_t*>(pointer));
    if (record.size > kMaxSmallSize) {
        UnpoisonMemory(record.raw, record.size);
        m_external.Deallocate(record.raw, kind, record.size);
    } else {
        ReleaseBlock(SizeClass(record.size), record.raw);
    }
}

size_t SmallObjectAllocator::UsableSize(const uint8_t* pointer) const {
    const SizeRecord record = ReadRecord(pointer);
    return record.size - static_cast<size_t>(pointer - record.raw);
}

void* SmallObjectAllocator::Reallocate(void* pointer, size_t& size, size_t& alignment,
                                       uint32_t hint, MemoryEventKind kind, size_t oldSize,
                                       const char* file, int line, const char* function) {
    if (pointer == nullptr) return Allocate(size, alignment, hint, kind, file, line, function);
    if (size == 0) size = 1;
    const size_t align = PowerOfTwoAlignment(alignment);
    if (align == 0) return nullptr;
    CheckLiveBlock(pointer);
    auto* block = static_cast<uint8_t*>(pointer);
    const bool aligned = (reinterpret_cast<uintptr_t>(block) & (align - 1)) == 0;

    // A block given with its size has no record: its size picks its pool, so
    // it may only stay where a release with the new size still finds it.
    size_t contents;
    size_t room;
    bool keep = true;
    if (oldSize != kUnknownSize) {
        contents = oldSize;
        if (oldSize > kMaxSmallSize) {
            room = oldSize;
            keep = size > kMaxSmallSize;
        } else {
            room = ClassBlockSize(SizeClass(oldSize));
            keep = size <= kMaxSmallSize && SizeClass(size) == SizeClass(oldSize);
        }
    } else {
        contents = room = UsableSize(block);
    }
    if (keep && size <= room && aligned) {
        UnpoisonMemory(block, size);
        if (room > size) PoisonMemory(block + size, room - size);
        alignment = align;
        return block;
    }

    // A heap block that stays on the heap changes size through the heap's own
    // reallocation: in place where the heap can (the space after the block
    // is free, or the block is mapped on its own and its pages are moved),
    // without a copy of its contents.
    if (size > kMaxSmallSize && align <= kRecordSize) {
        if (oldSize != kUnknownSize && oldSize > kMaxSmallSize) {
            alignment = align;
            return m_external.Reallocate(block, size, alignment, hint, kind, oldSize, file, line,
                                         function);
        }
        if (oldSize == kUnknownSize) {
            const SizeRecord record = ReadRecord(block);
            if (record.size > kMaxSmallSize && block == record.raw + kRecordSize &&
                size <= SIZE_MAX - kRecordSize) {
                return ReallocateRecordedOnHeap(record, size, alignment, hint, kind, file, line,
                                                function);
            }
        }
    }

    const size_t requested = size;
    void* moved = Allocate(size, alignment, hint, kind, file, line, function);
    if (moved == nullptr) return nullptr;
    const size_t copied = contents < requested ? contents : requested;
    // After a shrink in place the block's tail is poisoned; it is copied as
    // the heap's own reallocation would copy it.
    UnpoisonMemory(block, copied);
    std::memcpy(moved, block, copied);
    Deallocate(block, kind, oldSize);
    return moved;
}

void* SmallObjectAllocator::ReallocateRecordedOnHeap(const SizeRecord& record, size_t& size,
                                                     size_t& alignment, uint32_t hint,
                                                     MemoryEventKind kind, const char* file,
                                                     int line, const char* function) {
    const size_t taken = size + kRecordSize;
    // The heap copies or moves the whole raw block, record and tail too.
    UnpoisonMemory(record.raw, record.size);
    size_t rawSize = taken;
    size_t rawAlignment = kRecordSize;
    auto* raw = static_cast<uint8_t*>(m_external.Reallocate(
        record.raw, rawSize, rawAlignment, hint, kind, record.size, file, line, function));
    if (raw == nullptr) {
        // The old block is still the caller's, marked as it was.
        PoisonMemory(record.raw, record.size);
        PlaceRecorded(record.raw, record.size - kRecordSize, kRecordSize, record.size);
        return nullptr;
    }
    PoisonMemory(raw, taken);
    uint8_t* user = PlaceRecorded(raw, size, kRecordSize, taken);
    size = taken;
    alignment = kRecordSize;
    return user;
}

bool SmallObjectAllocator::TrackAllocate(const void* pointer, size_t size, size_t alignment,
                                         uint32_t hint, MemoryEventKind kind, const char* file,
                                         int line) {
    return m_external.TrackAllocate(pointer, size, alignment, hint, kind, file, line);
}

bool SmallObjectAllocator::TrackDeallocate(const void* pointer, MemoryEventKind kind) {
    return m_external.TrackDeallocate(pointer, kind);
}

bool SmallObjectAllocator::VerifyAddress(const void* pointer, size_t size, MemoryEventKind kind) {
    return m_external.VerifyAddress(pointer, size, kind);
}

void SmallObjectAllocator::Initialize() {
    m_external.Initialize();
}

void SmallObjectAllocator::Shutdown() {
    m_external.Shutdown();
}

bool SmallObjectAllocator::VerifyIntegrity() {
    return m_external.VerifyIntegrity();
}

void SmallObjectAllocator::PerThreadInit() {
    if (s_threadSlot.owner == m_instanceId) return;
    if (s_threadSlot.owner != 0) {
        TOV_LOG(kLogErr1, "SmallObjectAllocator: thread already has caches of another allocator");
        return;
    }
    size_t size = sizeof(FixedSizeAllocator::Cache) * kClassCount;
    size_t alignment = 16;
    auto* caches = static_cast<FixedSizeAllocator::Cache*>(m_external.Allocate(
        size, alignment, kMemHintBookkeeping, KQ_MET_ALIGNEDMALLOC, __FILE__, __LINE__,
        "tov::SmallObjectAllocator<class tov::ExternalMemAllocator>::PerThreadInit"));
    // Without caches the thread still allocates, only always under the locks.
    if (caches == nullptr) return;
    for (uint32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
        caches[sizeClass].count = 0;
    }
    // The set fewest threads hold, the lowest of equals: a program that ends
    // threads and starts new ones keeps using the same sets' chunks.
    uint32_t set = 1;
    {
        std::lock_guard<PoolLock> lock(m_setLock);
        for (uint32_t candidate = 2; candidate < kSetCount; ++candidate) {
            if (m_setThreads[candidate] < m_setThreads[set]) set = candidate;
        }
        ++m_setThreads[set];
    }
    s_threadSlot = ThreadSlot{m_instanceId, caches, set};
}

void SmallObjectAllocator::PerThreadShutdown() {
    if (s_threadSlot.owner != m_instanceId) return;
    // Everything goes back: blocks left in the cache of an ended thread could
    // never be used again and would pin their chunks.
    const uint32_t set = s_threadSlot.set;
    for (uint32_t sizeClass = 0; sizeClass < kClassCount; ++sizeClass) {
        FixedSizeAllocator::Cache* cache = &s_threadSlot.caches[sizeClass];
        FlushCache(set, sizeClass, cache, cache->count);
    }
    m_external.Deallocate(s_threadSlot.caches, KQ_MET_ALIGNEDFREE, 0);
    s_threadSlot = ThreadSlot{0, nullptr, 0};
    // The set's chunks stay its own: blocks still in use elsewhere come back
    // to them, and the next thread given the set takes from them.
    std::lock_guard<PoolLock> lock(m_setLock);
    --m_setThreads[set];
}

}  // namespace tov

// Chunks of a parse's values: each aligned to its own size, so a value finds
// its chunk's header from its address and the shift it carries.
#include "data/json/JSONTreeArena.h"

#include <atomic>
#include <cstring>

#include "tov/Memory/Memory.h"
#include "tov/Memory/Poison.h"

namespace {

// At the start of every chunk. `live` counts the values made in the chunk
// and not yet destroyed, plus kOpen while the parse may still make more;
// values are destroyed on any thread, so it falls atomically.
struct ChunkHeader {
    uint32_t live;
};
constexpr size_t kHeaderSize = 16;
constexpr uint32_t kOpen = uint32_t{1} << 30;
std::atomic<uint32_t> s_liveChunks{0};

void DropLive(ChunkHeader* header, uint32_t count) {
    if (std::atomic_ref<uint32_t>(header->live).fetch_sub(count, std::memory_order_acq_rel) ==
        count) {
        tov::AlignedFree(header);
        s_liveChunks.fetch_sub(1, std::memory_order_relaxed);
    }
}

// What this thread's frees owe the chunk they last freed in, while a
// JSONReleaseScope is open: a tree's values lie in a few chunks in the order
// it frees them, so its frees drop each chunk's count a run at a time, not
// through one locked instruction each (which would also hold back the loads
// of the values freed after it). Plain data, usable while the thread's other
// objects are destroyed.
struct OwedDrops {
    ChunkHeader* header;
    uint32_t count;
};
thread_local OwedDrops t_owed;

void PayOwed() {
    ChunkHeader* header = t_owed.header;
    if (header == nullptr) return;
    const uint32_t count = t_owed.count;
    t_owed = OwedDrops{nullptr, 0};
    DropLive(header, count);
}

// A value or a storage block of the chunk is gone. Outside a scope the
// count drops at once; within one, when the scope ends or another chunk's
// turn comes, so a chunk never goes early, only a little later.
void DropOne(ChunkHeader* header) {
    if (!JSONReleaseScope::IsOpen()) {
        DropLive(header, 1);
        return;
    }
    if (t_owed.header == header) {
        ++t_owed.count;
        return;
    }
    PayOwed();
    t_owed = OwedDrops{header, 1};
}

ChunkHeader* ChunkOf(const void* place, uint8_t shift) {
    const uintptr_t mask = (uintptr_t{1} << shift) - 1;
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(place) & ~mask);
}

thread_local JSONTreeArena* t_storageArena = nullptr;

// Before every storage block: the shift of its chunk, or 0 for the heap.
constexpr size_t kStoragePrefix = 8;
// Every value starts with these: its table pointer and its count.
constexpr size_t kPoisonedValueBytes = 16;

}  // namespace

JSONTreeArena::StorageScope::StorageScope(JSONTreeArena& arena) : m_outer(t_storageArena) {
    t_storageArena = &arena;
}

JSONTreeArena::StorageScope::~StorageScope() {
    t_storageArena = m_outer;
}

void* JSONTreeArena::AllocateStorage(size_t bytes) {
    JSONTreeArena* arena = t_storageArena;
    uint8_t* block = nullptr;
    uint64_t shift = 0;
    if (arena != nullptr && arena->m_heapValuesLeft == 0 && bytes <= kLargestStorage) {
        block = static_cast<uint8_t*>(arena->Allocate(bytes + kStoragePrefix));
        shift = arena->m_shift;
    }
    if (block == nullptr) {
        block = static_cast<uint8_t*>(tov::AlignedMalloc(
            bytes + kStoragePrefix, tov::kDefaultAlignment, tov::kMemHintSizeKnown));
        if (block == nullptr) return nullptr;
        shift = 0;
    }
    std::memcpy(block, &shift, sizeof(shift));
    return block + kStoragePrefix;
}

void JSONTreeArena::FreeStorage(void* pointer, size_t bytes) {
    if (pointer == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kStoragePrefix;
    uint64_t shift = 0;
    std::memcpy(&shift, block, sizeof(shift));
    if (shift == 0) {
        tov::AlignedFree(block, bytes + kStoragePrefix);
    } else {
        ChunkHeader* header = ChunkOf(block, static_cast<uint8_t>(shift));
        tov::PoisonMemory(block, bytes + kStoragePrefix);
        DropOne(header);
    }
}

void* JSONTreeArena::Allocate(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (static_cast<size_t>(m_end - m_next) < size) {
        const uint8_t shift = m_chunk == nullptr     ? kFirstShift
                              : m_shift < kLastShift ? static_cast<uint8_t>(m_shift + 1)
                                                     : m_shift;
        const size_t bytes = size_t{1} << shift;
        if (size > bytes - kHeaderSize) return nullptr;
        auto* chunk = static_cast<uint8_t*>(tov::AlignedMalloc(bytes, bytes));
        if (chunk == nullptr) return nullptr;
        s_liveChunks.fetch_add(1, std::memory_order_relaxed);
        Seal();
        // Counted while the chunk fills: nothing made here is seen by
        // another thread before the parse returns.
        reinterpret_cast<ChunkHeader*>(chunk)->live = kOpen;
        m_chunk = chunk;
        m_next = chunk + kHeaderSize;
        m_end = chunk + bytes;
        m_shift = shift;
        m_made = 0;
    }
    void* place = m_next;
    m_next += size;
    ++m_made;
    return place;
}

void JSONTreeArena::Seal() {
    if (m_chunk == nullptr) return;
    auto* header = reinterpret_cast<ChunkHeader*>(m_chunk);
    m_chunk = nullptr;
    m_next = m_end = nullptr;
    // The opening count goes, less the values made: what is left counts the
    // values still alive.
    DropLive(header, kOpen - m_made);
}

void JSONTreeArena::Destroy(const JSONValue* value) {
    ChunkHeader* header = ChunkOf(value, value->m_arenaShift);
    value->~JSONValue();
    // A chunk never hands a place out twice: in sanitizer builds a dead
    // value's table pointer and count stay marked, so a late call or release
    // through it is caught where it happens.
    tov::PoisonMemory(value, kPoisonedValueBytes);
    DropOne(header);
}

void JSONTreeArena::PayOwedDrops() {
    PayOwed();
}

uint32_t JSONTreeArena::GetLiveChunkCount() {
    return s_liveChunks.load(std::memory_order_relaxed);
}

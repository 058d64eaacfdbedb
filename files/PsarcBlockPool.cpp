// The four-buffer pool of decompression inputs.
#include "files/PsarcBlockPool.h"

#include <zlib.h>

#include "files/PsarcFormat.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace {

struct PoolSlot {
    uint8_t* buffer = nullptr;
    bool inUse = false;
};

tov::CriticalSection g_poolLock;
PoolSlot g_slots[PsarcBlockPool::kBufferCount];  // guarded by g_poolLock

}  // namespace

void PsarcBlockPool::Init() {
    tov::ScopedLock lock(g_poolLock);
    for (PoolSlot& slot : g_slots) {
        if (slot.buffer == nullptr) {
            slot.buffer = static_cast<uint8_t*>(tov::Malloc(GetCapacity(kPooledBlockSize)));
            slot.inUse = false;
        }
    }
}

void PsarcBlockPool::Shutdown() {
    tov::ScopedLock lock(g_poolLock);
    for (PoolSlot& slot : g_slots) {
        // A buffer still out is freed by its Release, which no longer finds it here.
        if (!slot.inUse) tov::Free(slot.buffer);
        slot = PoolSlot{};
    }
}

uint32_t PsarcBlockPool::GetCapacity(uint32_t blockSize) {
    return static_cast<uint32_t>(compressBound(blockSize));
}

uint8_t* PsarcBlockPool::Acquire(uint32_t compression, uint32_t blockSize) {
    // Only zlib is decoded: whether another code is refused must not depend on
    // whether a pooled buffer happens to be free.
    if (compression != kPsarcCompressionZlib) return nullptr;
    if (blockSize == kPooledBlockSize) {
        tov::ScopedLock lock(g_poolLock);
        for (PoolSlot& slot : g_slots) {
            if (slot.buffer != nullptr && !slot.inUse) {
                slot.inUse = true;
                return slot.buffer;
            }
        }
    }
    return static_cast<uint8_t*>(tov::Malloc(GetCapacity(blockSize)));
}

void PsarcBlockPool::Release(uint8_t* buffer) {
    if (buffer == nullptr) return;
    {
        tov::ScopedLock lock(g_poolLock);
        for (PoolSlot& slot : g_slots) {
            if (slot.buffer == buffer) {
                slot.inUse = false;
                return;
            }
        }
    }
    tov::Free(buffer);
}

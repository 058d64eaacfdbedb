// Per-thread chains of free blocks over slabs shared by all threads.
#include "engine/main/containers/KyBlockPool.h"

#include <atomic>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace KyBlockPool {
namespace {

struct FreeBlock {
    FreeBlock* next;
};

// A chain of free blocks given up by a thread, kept on the shared list.
struct Run {
    Run* next;
    FreeBlock* first;
    uint32_t length;
};

// A slab of blocks; the slabs are chained for the shutdown.
struct Slab {
    Slab* next;
};

constexpr uint32_t kBlocksPerSlab = 256;

tov::CriticalSection& Lock() {
    static tov::CriticalSection lock;
    return lock;
}
// Guarded by Lock().
Slab* s_slabs = nullptr;
Run* s_runs = nullptr;
std::atomic<uint32_t> s_inUse{0};

thread_local FreeBlock* t_chain = nullptr;
thread_local uint32_t t_chainLength = 0;

// Refills the calling thread's chain from the shared runs or a new slab.
bool Refill() {
    tov::ScopedLock hold(Lock());
    if (s_runs != nullptr) {
        Run* run = s_runs;
        s_runs = run->next;
        t_chain = run->first;
        t_chainLength = run->length;
        tov::Free(run);
        return true;
    }
    auto* slab = static_cast<Slab*>(tov::Malloc(sizeof(Slab) + kBlockSize * kBlocksPerSlab));
    if (slab == nullptr) return false;
    slab->next = s_slabs;
    s_slabs = slab;
    auto* bytes = reinterpret_cast<uint8_t*>(slab + 1);
    for (uint32_t i = 0; i < kBlocksPerSlab; ++i) {
        auto* block = reinterpret_cast<FreeBlock*>(bytes + i * kBlockSize);
        block->next = t_chain;
        t_chain = block;
    }
    t_chainLength += kBlocksPerSlab;
    return true;
}

}  // namespace

void* Allocate() {
    if (t_chain == nullptr && !Refill()) return nullptr;
    FreeBlock* block = t_chain;
    t_chain = block->next;
    --t_chainLength;
    s_inUse.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Release(void* block) {
    if (block == nullptr) return;
    auto* free = static_cast<FreeBlock*>(block);
    free->next = t_chain;
    t_chain = free;
    ++t_chainLength;
    s_inUse.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseThreadCache() {
    tov::ScopedLock hold(Lock());
    while (t_chain != nullptr) {
        auto* run = static_cast<Run*>(tov::Malloc(sizeof(Run)));
        if (run == nullptr) return;  // the blocks stay with the thread's chain
        run->first = t_chain;
        run->length = 0;
        FreeBlock* last = t_chain;
        while (run->length + 1 < kMaxRunLength && last->next != nullptr) {
            last = last->next;
            ++run->length;
        }
        ++run->length;
        t_chain = last->next;
        last->next = nullptr;
        t_chainLength -= run->length;
        run->next = s_runs;
        s_runs = run;
    }
}

void Shutdown() {
    tov::ScopedLock hold(Lock());
    while (s_runs != nullptr) {
        Run* run = s_runs;
        s_runs = run->next;
        tov::Free(run);
    }
    while (s_slabs != nullptr) {
        Slab* slab = s_slabs;
        s_slabs = slab->next;
        tov::Free(slab);
    }
    t_chain = nullptr;
    t_chainLength = 0;
}

uint32_t GetBlocksInUse() {
    return s_inUse.load(std::memory_order_relaxed);
}

}  // namespace KyBlockPool

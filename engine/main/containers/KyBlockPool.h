// The pool of small fixed-size blocks behind the engine's list nodes. Each
// thread keeps its own chain of free blocks (no lock on the common path); a
// thread that ends hands its chain to the shared list of runs, from which any
// thread refills. Slabs are freed only when the pool is shut down, after every
// list that used it is gone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KyBlockPool {

// The block size: three pointers, the size of a pointer-list node.
inline constexpr size_t kBlockSize = 3 * sizeof(void*);
// The most blocks one run of the shared list holds.
inline constexpr uint32_t kMaxRunLength = 2048;

// A block of kBlockSize bytes, or null when memory is out. Any thread.
void* Allocate();
// Gives a block back to the calling thread's chain. Any thread.
void Release(void* block);
// The calling thread's chain goes to the shared list (the thread is ending).
void ReleaseThreadCache();
// Frees every slab; the calling thread's chain is dropped. Main thread, when
// no block is in use and no other thread holds a chain.
void Shutdown();

// Blocks handed out and not yet given back, over all threads.
uint32_t GetBlocksInUse();

}  // namespace KyBlockPool

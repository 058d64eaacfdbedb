// links: tov
// Small-object allocation and release through the foundation's entry points
// against the runtime library's malloc, on 1 and 8 threads, sizes 16 to 512.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "tov/Memory/Memory.h"
#include "tov/Memory/MemoryManager.h"

namespace {

constexpr int kBatch = 64;
constexpr int kSizeCount = 1024;

// The same deterministic sizes for every allocator and thread.
struct Sizes {
    Sizes() {
        uint32_t state = 12345;
        for (size_t& size : values) {
            state = state * 1103515245u + 12345u;
            size = 16 + (state >> 16) % (512 - 16 + 1);
        }
    }
    size_t values[kSizeCount];
};
const Sizes g_sizes;

struct Heap {
    static void* Take(size_t size) { return std::malloc(size); }
    static void Give(void* block, size_t) { std::free(block); }
};

// Blocks that find their own size on release (a record before each block).
struct TovUnsized {
    static void* Take(size_t size) { return tov::Malloc(size); }
    static void Give(void* block, size_t) { tov::Free(block); }
};

// Blocks given back with their size, as objects and containers do.
struct TovSized {
    static void* Take(size_t size) { return tov::New(size); }
    static void Give(void* block, size_t size) { tov::Delete(block, size); }
};

// Foundation threads give themselves caches; so do the benchmark's threads.
template <typename Allocator>
struct ThreadScope {
    ThreadScope() {
        if constexpr (!std::is_same_v<Allocator, Heap>) tov::MemoryManager::PerThreadInit();
    }
    ~ThreadScope() {
        if constexpr (!std::is_same_v<Allocator, Heap>) tov::MemoryManager::PerThreadShutdown();
    }
};

// Take a block and give it back at once.
template <typename Allocator>
void BM_Pair(benchmark::State& state) {
    ThreadScope<Allocator> scope;
    int next = static_cast<int>(state.thread_index()) * 97;
    for (auto _ : state) {
        const size_t size = g_sizes.values[next++ & (kSizeCount - 1)];
        void* block = Allocator::Take(size);
        static_cast<volatile uint8_t*>(block)[0] = 1;
        Allocator::Give(block, size);
    }
    state.SetItemsProcessed(state.iterations());
}

// Take 64 blocks, then give them back oldest first.
template <typename Allocator>
void BM_Batch(benchmark::State& state) {
    ThreadScope<Allocator> scope;
    void* blocks[kBatch];
    size_t sizes[kBatch];
    int next = static_cast<int>(state.thread_index()) * 97;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            sizes[i] = g_sizes.values[next++ & (kSizeCount - 1)];
            blocks[i] = Allocator::Take(sizes[i]);
            static_cast<volatile uint8_t*>(blocks[i])[0] = 1;
        }
        for (int i = 0; i < kBatch; ++i) Allocator::Give(blocks[i], sizes[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK_TEMPLATE(BM_Pair, Heap)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_Pair, TovUnsized)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_Pair, TovSized)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_Batch, Heap)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_Batch, TovUnsized)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_Batch, TovSized)->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();

// links: tov
// Small-object allocation and release through the foundation's entry points
// against the runtime library's malloc, on 1 and 8 threads, sizes 16 to 512;
// tcmalloc, when its library is installed, is measured beside them; and a
// buffer grown by reallocation to 64 MiB. The ratios to malloc are printed
// after the runs: each shape runs in seven rounds of 0.1 s, every side once a
// round, the order reversed every other round, and a side's ratio is the
// median of each of its runs' rate over that of the heap's run beside it.
// Run once each, one after the other, a pair of rows of a few nanoseconds an
// operation met different speeds of the shared machine, which flips within a
// second (six processes in a row read our unsized pair at 0.67-1.34x of
// malloc's and our sized one at 0.65-2.17x, in one process 1.55x and 3.19x
// while malloc's own rate read half of what it read a second later); the
// medians of seven runs interleaved at random still read the sized pair at
// 0.99x while its runs fell in two modes, 4.4 and 8.8-9.5 ns.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "RatioReporter.h"
#include "tov/Memory/Memory.h"
#include "tov/Memory/MemoryManager.h"

namespace {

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
    static void* Regrow(void* block, size_t size) { return std::realloc(block, size); }
};

// tcmalloc's own entry points, loaded privately so that the process's malloc
// stays the runtime library's.
struct TcMalloc {
    using TakeFunction = void* (*)(size_t);
    using GiveFunction = void (*)(void*);
    static bool Load() {
        static const bool loaded = [] {
            void* library = dlopen("libtcmalloc_minimal.so.4", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) return false;
            s_take = reinterpret_cast<TakeFunction>(dlsym(library, "tc_malloc"));
            s_give = reinterpret_cast<GiveFunction>(dlsym(library, "tc_free"));
            return s_take != nullptr && s_give != nullptr;
        }();
        return loaded;
    }
    static void* Take(size_t size) { return s_take(size); }
    static void Give(void* block, size_t) { s_give(block); }
    static inline TakeFunction s_take = nullptr;
    static inline GiveFunction s_give = nullptr;
};

// Blocks that find their own size on release (a record before each block).
struct TovUnsized {
    static void* Take(size_t size) { return tov::Malloc(size); }
    static void Give(void* block, size_t) { tov::Free(block); }
    static void* Regrow(void* block, size_t size) { return tov::Realloc(block, size); }
};

// Blocks given back with their size, as objects and containers do.
struct TovSized {
    static void* Take(size_t size) { return tov::New(size); }
    static void Give(void* block, size_t size) { tov::Delete(block, size); }
};

template <typename Allocator>
constexpr bool kIsFoundation =
    std::is_same_v<Allocator, TovUnsized> || std::is_same_v<Allocator, TovSized>;

// Foundation threads give themselves caches; so do the benchmark's threads.
template <typename Allocator>
struct ThreadScope {
    ThreadScope() {
        if constexpr (kIsFoundation<Allocator>) tov::MemoryManager::PerThreadInit();
    }
    ~ThreadScope() {
        if constexpr (kIsFoundation<Allocator>) tov::MemoryManager::PerThreadShutdown();
    }
};

template <typename Allocator>
bool Available(benchmark::State& state) {
    if constexpr (std::is_same_v<Allocator, TcMalloc>) {
        if (!TcMalloc::Load()) {
            state.SkipWithError("libtcmalloc_minimal.so.4 is not installed");
            return false;
        }
    }
    return true;
}

// Take a block and give it back at once.
template <typename Allocator>
void BM_Pair(benchmark::State& state) {
    if (!Available<Allocator>(state)) return;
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

// Take a batch of blocks (64, or the 1,000 that overflow every cache), then
// give them back oldest first.
template <typename Allocator>
void BM_Batch(benchmark::State& state) {
    if (!Available<Allocator>(state)) return;
    ThreadScope<Allocator> scope;
    const int count = static_cast<int>(state.range(0));
    std::vector<void*> blocks(static_cast<size_t>(count));
    std::vector<size_t> sizes(static_cast<size_t>(count));
    int next = static_cast<int>(state.thread_index()) * 97;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            sizes[i] = g_sizes.values[next++ & (kSizeCount - 1)];
            blocks[i] = Allocator::Take(sizes[i]);
            static_cast<volatile uint8_t*>(blocks[i])[0] = 1;
        }
        for (int i = 0; i < count; ++i) Allocator::Give(blocks[i], sizes[i]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

constexpr int kLiveBlocks = 1000;

// Each thread keeps 1,000 blocks alive and replaces one at a time, at slots
// and sizes that follow a fixed sequence: the steady state of a program that
// holds many small objects.
template <typename Allocator>
void BM_Live(benchmark::State& state) {
    if (!Available<Allocator>(state)) return;
    ThreadScope<Allocator> scope;
    void* blocks[kLiveBlocks];
    size_t sizes[kLiveBlocks];
    int next = static_cast<int>(state.thread_index()) * 97;
    for (int i = 0; i < kLiveBlocks; ++i) {
        sizes[i] = g_sizes.values[next++ & (kSizeCount - 1)];
        blocks[i] = Allocator::Take(sizes[i]);
    }
    uint32_t slotState = 2463534242u + static_cast<uint32_t>(state.thread_index());
    for (auto _ : state) {
        slotState ^= slotState << 13;
        slotState ^= slotState >> 17;
        slotState ^= slotState << 5;
        const uint32_t slot = slotState % kLiveBlocks;
        Allocator::Give(blocks[slot], sizes[slot]);
        sizes[slot] = g_sizes.values[next++ & (kSizeCount - 1)];
        blocks[slot] = Allocator::Take(sizes[slot]);
        static_cast<volatile uint8_t*>(blocks[slot])[0] = 1;
    }
    for (int i = 0; i < kLiveBlocks; ++i) Allocator::Give(blocks[i], sizes[i]);
    state.SetItemsProcessed(state.iterations());
}

constexpr int kHandoffThreads = 8;
constexpr int kHandoffBlocks = 1000;

// Each of 8 threads takes 1,000 blocks, then gives back the 1,000 that its
// neighbour took: every block is released on a thread other than its maker's,
// as the audio thread releases what the main thread made.
template <typename Allocator>
void BM_Handoff(benchmark::State& state) {
    if (!Available<Allocator>(state)) return;
    ThreadScope<Allocator> scope;
    struct Batch {
        void* blocks[kHandoffBlocks];
        size_t sizes[kHandoffBlocks];
    };
    static Batch batches[kHandoffThreads];
    static std::barrier<> handed(kHandoffThreads);
    const int thread = static_cast<int>(state.thread_index());
    Batch& mine = batches[thread];
    Batch& neighbours = batches[(thread + 1) % kHandoffThreads];
    int next = thread * 97;
    for (auto _ : state) {
        for (int i = 0; i < kHandoffBlocks; ++i) {
            mine.sizes[i] = g_sizes.values[next++ & (kSizeCount - 1)];
            mine.blocks[i] = Allocator::Take(mine.sizes[i]);
            static_cast<volatile uint8_t*>(mine.blocks[i])[0] = 1;
        }
        handed.arrive_and_wait();
        for (int i = 0; i < kHandoffBlocks; ++i) {
            Allocator::Give(neighbours.blocks[i], neighbours.sizes[i]);
        }
        handed.arrive_and_wait();
    }
    state.SetItemsProcessed(state.iterations() * kHandoffBlocks);
}

constexpr size_t kGrowFrom = 4096;
constexpr size_t kGrowTo = size_t{64} << 20;

// A buffer grown by half again at a time from 4 KiB to 64 MiB, the new part
// written at each step, as a memory stream or an archive member being read
// grows; the heap can often grow such a block in place or move its pages.
template <typename Allocator>
void BM_Grow(benchmark::State& state) {
    ThreadScope<Allocator> scope;
    int64_t bytes = 0;
    for (auto _ : state) {
        size_t held = kGrowFrom;
        auto* block = static_cast<uint8_t*>(Allocator::Take(held));
        std::memset(block, 1, held);
        while (held < kGrowTo) {
            const size_t grown = held + held / 2;
            auto* moved = static_cast<uint8_t*>(Allocator::Regrow(block, grown));
            if (moved == nullptr) {
                state.SkipWithError("the heap refused to grow the block");
                break;
            }
            block = moved;
            std::memset(block + held, 1, grown - held);
            held = grown;
        }
        benchmark::DoNotOptimize(block);
        Allocator::Give(block, held);
        bytes += static_cast<int64_t>(held);
    }
    state.SetBytesProcessed(bytes);
}

// A family's sides, the heap first: each side's rows are set against the heap's.
struct Side {
    const char* name;
    bench::BenchmarkFunction function;
    double goal;
};
std::vector<Side> Sides(bench::BenchmarkFunction heap, bench::BenchmarkFunction unsized,
                        bench::BenchmarkFunction sized, bench::BenchmarkFunction tcmalloc) {
    return {{"Heap", heap, 0.0},
            {"TovUnsized", unsized, 1.0},
            {"TovSized", sized, 1.0},
            {"TcMalloc", tcmalloc, 0.0}};
}

constexpr int kRounds = 7;
constexpr double kRoundTime = 0.1;

// Registers one shape of a family (its argument, when it takes one, and its
// thread count) in alternating rounds, every side once a round, and adds each
// side's paired ratio to the heap's (see the top).
void AddShape(std::vector<bench::RatioPair>& pairs, const char* family,
              const std::vector<Side>& sides, int argument, int threads,
              benchmark::TimeUnit unit = benchmark::kNanosecond) {
    // The benchmark library adds the argument to the registered name.
    std::vector<std::string> names;
    for (const Side& side : sides) names.push_back(std::string(family) + "<" + side.name + ">");
    std::vector<bench::RoundRow> rows;
    for (size_t i = 0; i < sides.size(); ++i) {
        rows.push_back({names[i].c_str(), sides[i].function, false, false, argument, threads});
    }
    bench::RegisterRounds(rows, kRounds, kRoundTime, unit);
    for (size_t i = 1; i < rows.size(); ++i) {
        pairs.push_back({bench::RoundName(rows[i], kRoundTime),
                         bench::RoundName(rows[0], kRoundTime), sides[i].goal, true});
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench::RatioPair> pairs;
    for (int threads : {1, 8}) {
        AddShape(pairs, "BM_Pair",
                 Sides(BM_Pair<Heap>, BM_Pair<TovUnsized>, BM_Pair<TovSized>, BM_Pair<TcMalloc>),
                 -1, threads);
    }
    for (int count : {64, 1000}) {
        for (int threads : {1, 8}) {
            AddShape(
                pairs, "BM_Batch",
                Sides(BM_Batch<Heap>, BM_Batch<TovUnsized>, BM_Batch<TovSized>, BM_Batch<TcMalloc>),
                count, threads);
        }
    }
    for (int threads : {1, 8}) {
        AddShape(pairs, "BM_Live",
                 Sides(BM_Live<Heap>, BM_Live<TovUnsized>, BM_Live<TovSized>, BM_Live<TcMalloc>),
                 -1, threads);
    }
    AddShape(
        pairs, "BM_Handoff",
        Sides(BM_Handoff<Heap>, BM_Handoff<TovUnsized>, BM_Handoff<TovSized>, BM_Handoff<TcMalloc>),
        -1, kHandoffThreads);
    AddShape(pairs, "BM_Grow",
             {{"Heap", BM_Grow<Heap>, 0.0}, {"TovUnsized", BM_Grow<TovUnsized>, 0.8}}, -1, 0,
             benchmark::kMillisecond);
    return bench::RunWithRatios(argc, argv, std::move(pairs));
}

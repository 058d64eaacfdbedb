// Heap blocks taken by the process, for benchmarks that hold a path to no
// allocation: counted through the sanitizer's allocation hooks in sanitized
// builds and by wrapping malloc otherwise. Include it in one file of a
// benchmark program only (it defines the wrappers).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace bench {

inline std::atomic<int64_t> g_heapBlocks{0};

inline int64_t HeapBlocks() { return g_heapBlocks.load(std::memory_order_relaxed); }

}  // namespace bench

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace bench {
inline void CountBlock(const volatile void*, size_t) { g_heapBlocks.fetch_add(1, std::memory_order_relaxed); }
inline void IgnoreRelease(const volatile void*) {}
struct InstallHeapHooks {
    InstallHeapHooks() { __sanitizer_install_malloc_and_free_hooks(&CountBlock, &IgnoreRelease); }
};
inline InstallHeapHooks g_installHeapHooks;
}  // namespace bench
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* malloc(size_t size) {
    bench::g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    bench::g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    bench::g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    bench::g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(size_t alignment, size_t size) {
    bench::g_heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
}
#endif

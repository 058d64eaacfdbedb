// A Lua state's allocator: small blocks a script frees (strings, table
// parts, closures, the userdata of host objects) are kept on lists by size
// class and handed back to the next request of the same class, without the
// process allocator's lock; larger blocks, and small ones beyond the kept
// budget, go to the foundation.
//
// A state runs on one thread at a time, so its pool takes no lock. The pool
// is its state's allocator data: it counts the blocks it gave out and, when
// the last one (the state itself, the first block a state takes and the
// last it gives back) comes back, returns what it kept and deletes itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tun {

class LuaBlockPool {
public:
    // Small blocks: up to kLargestSmall bytes, in classes of kGranule bytes.
    static constexpr size_t kGranule = 16;
    static constexpr size_t kLargestSmall = 256;
    static constexpr size_t kClassCount = kLargestSmall / kGranule;
    // Bytes of freed small blocks kept at most; more go back at once.
    static constexpr size_t kKeptBudget = 1u << 20;

    LuaBlockPool() = default;
    LuaBlockPool(const LuaBlockPool&) = delete;
    LuaBlockPool& operator=(const LuaBlockPool&) = delete;
    ~LuaBlockPool();

    // lua_Alloc: `data` is the pool. A request for size 0 frees; a null
    // block is a new one (its old size is then Lua's object kind).
    static void* Allocate(void* data, void* block, size_t oldSize, size_t size);

    // The size a block of `size` bytes really has (its class's, for small).
    static size_t ClassSize(size_t size);
    size_t GetLiveCount() const { return m_live; }
    size_t GetKeptBytes() const { return m_keptBytes; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static size_t ClassOf(size_t size) { return (size - 1) / kGranule; }
    void* Take(size_t size);
    void Give(void* block, size_t size);
    void* Resize(void* block, size_t oldSize, size_t size);

    FreeBlock* m_free[kClassCount] = {};
    size_t m_keptBytes = 0;
    size_t m_live = 0;
};

}  // namespace tun

/*
 * Serves Lua's memory requests through one entry, Allocate, which sorts them into new blocks
 * (Take), frees (Give) and size changes (Resize). Take and Give pop and push singly linked lists,
 * one per size class, and Resize uses both when a block moves. Live blocks are counted in Allocate
 * alone, so such a move leaves the count as it was.
 */
#include "runtime/tun/Lua/LuaBlockPool.h"

#include <algorithm>
#include <cstring>

#include "tov/Memory/Memory.h"

namespace tun {

LuaBlockPool::~LuaBlockPool() {
    for (FreeBlock*& head : m_free) {
        while (head != nullptr) {
            FreeBlock* next = head->next;
            tov::Free(head);
            head = next;
        }
    }
    m_keptBytes = 0;
}

size_t LuaBlockPool::ClassSize(size_t size) {
    if (size == 0 || size > kLargestSmall) return size;
    // For 20 bytes, (20 - 1) / 16 is class 1, so the block has 32.
    return (ClassOf(size) + 1) * kGranule;
}

void* LuaBlockPool::Take(size_t size) {
    if (size <= kLargestSmall) {
        const size_t kind = ClassOf(size);
        if (FreeBlock* block = m_free[kind]) {
            m_free[kind] = block->next;
            m_keptBytes -= ClassSize(size);
            return block;
        }
        // A new small block has its class's size, so any request of the
        // class can take it later.
        return tov::Realloc(nullptr, ClassSize(size));
    }
    return tov::Realloc(nullptr, size);
}

void LuaBlockPool::Give(void* block, size_t size) {
    if (size <= kLargestSmall && m_keptBytes + ClassSize(size) <= kKeptBudget) {
        // The link overwrites the block's own first bytes, so a kept block needs no extra memory.
        auto* freed = static_cast<FreeBlock*>(block);
        const size_t kind = ClassOf(size);
        freed->next = m_free[kind];
        m_free[kind] = freed;
        m_keptBytes += ClassSize(size);
        return;
    }
    tov::Free(block);
}

void* LuaBlockPool::Resize(void* block, size_t oldSize, size_t size) {
    const bool oldSmall = oldSize <= kLargestSmall;
    const bool newSmall = size <= kLargestSmall;
    if (oldSmall && newSmall && ClassOf(oldSize) == ClassOf(size)) return block;
    // Realloc can't serve a change that involves a small size: 300 bytes cut to 20 would leave a
    // 20-byte block where its class promises 32.
    if (!oldSmall && !newSmall) return tov::Realloc(block, size);
    void* moved = Take(size);
    if (moved == nullptr) return nullptr;  // Lua keeps the old block
    std::memcpy(moved, block, std::min(oldSize, size));
    Give(block, oldSize);
    return moved;
}

void* LuaBlockPool::Allocate(void* data, void* block, size_t oldSize, size_t size) {
    auto* pool = static_cast<LuaBlockPool*>(data);
    if (block == nullptr) {
        if (size == 0) return nullptr;
        void* fresh = pool->Take(size);
        if (fresh != nullptr) {
            ++pool->m_live;
        } else if (pool->m_live == 0) {
            delete pool;  // the state itself could not be made
        }
        return fresh;
    }
    if (size == 0) {
        pool->Give(block, oldSize);
        // Give has already run, so a last block it kept is freed by the destructor.
        if (--pool->m_live == 0) delete pool;  // the state is closed
        return nullptr;
    }
    return pool->Resize(block, oldSize, size);
}

}  // namespace tun

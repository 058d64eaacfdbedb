// KyD3DPool: the pools the shader system's small state objects come from
// (passes, texture stages, render-state groups and their nodes, stage-state
// groups). A pool grows by blocks, the first of a given size and each later
// one twice the last; items are made once, when their block is, and go back
// to the free list when released. A pool may be given a limit on the items
// it holds: a take that would need a block past it (or a block the heap
// refuses) answers null, and the caller's configuring call fails.
//
// Locked pools (passes and stages, made while shaders load) take their
// critical section on every take and give; the others belong to the
// device thread.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

template <typename T>
class KyD3DPool {
public:
    KyD3DPool(uint32_t firstBlock, bool locked) : m_uiNextBlock(firstBlock == 0 ? 1 : firstBlock), m_bLocked(locked) {}
    ~KyD3DPool() {
        for (Block& block : m_kBlocks) {
            for (uint32_t i = 0; i < block.count; ++i) block.items[i].~T();
            tov::Free(block.items);
        }
    }
    KyD3DPool(const KyD3DPool&) = delete;
    KyD3DPool& operator=(const KyD3DPool&) = delete;

    // An item marked as pooled; null when no block can be had.
    T* Acquire() {
        Guard guard(*this);
        if (m_kFree.empty() && !Grow()) return nullptr;
        T* item = m_kFree.back();
        m_kFree.pop_back();
        item->SetPooled(true);
        return item;
    }
    // The item must have come from this pool; it is reset by the caller.
    void Release(T* item) {
        if (item == nullptr) return;
        Guard guard(*this);
        m_kFree.push_back(item);
    }

    // Items the pool may hold at most (0: no limit).
    void SetLimit(uint32_t items) { m_uiLimit = items; }
    uint32_t GetItemCount() const { return m_uiItems; }
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(m_kFree.size()); }

private:
    struct Block {
        T* items;
        uint32_t count;
    };
    class Guard {
    public:
        explicit Guard(KyD3DPool& pool) : m_pool(pool) {
            if (m_pool.m_bLocked) m_pool.m_kLock.Lock();
        }
        ~Guard() {
            if (m_pool.m_bLocked) m_pool.m_kLock.Unlock();
        }

    private:
        KyD3DPool& m_pool;
    };

    bool Grow() {
        const uint32_t count = m_uiNextBlock;
        if (m_uiLimit != 0 && m_uiItems + count > m_uiLimit) return false;
        void* memory = tov::Malloc(sizeof(T) * count);
        if (memory == nullptr) return false;
        T* items = static_cast<T*>(memory);
        for (uint32_t i = 0; i < count; ++i) ::new (static_cast<void*>(items + i)) T();
        m_kBlocks.push_back({items, count});
        for (uint32_t i = count; i > 0; --i) m_kFree.push_back(items + i - 1);
        m_uiItems += count;
        m_uiNextBlock = count * 2;
        return true;
    }

    std::vector<Block, tov::StdAllocator<Block>> m_kBlocks;
    std::vector<T*, tov::StdAllocator<T*>> m_kFree;
    uint32_t m_uiNextBlock;
    uint32_t m_uiItems = 0;
    uint32_t m_uiLimit = 0;
    bool m_bLocked;
    tov::CriticalSection m_kLock;
};

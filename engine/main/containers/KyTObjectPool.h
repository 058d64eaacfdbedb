// A pool of default-constructed records grown in blocks: taking a record pops
// the free list (growing it first when it is empty), returning one pushes it
// back. The first block holds the initial growth, and each later block twice
// as many as the one before. Records live until the pool is destroyed, taken
// or not. One thread at a time.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "tov/Memory/Memory.h"

template <typename T>
class KyTObjectPool {
public:
    explicit KyTObjectPool(uint32_t initialGrowth = 8)
        : m_growth(initialGrowth != 0 ? initialGrowth : 1) {}
    ~KyTObjectPool() {
        for (const Block& block : m_blocks) {
            for (uint32_t i = 0; i < block.count; ++i) block.records[i].~T();
            tov::Free(block.records);
        }
    }
    KyTObjectPool(const KyTObjectPool&) = delete;
    KyTObjectPool& operator=(const KyTObjectPool&) = delete;

    // Null when the pool is empty and memory is out.
    T* GetFreeObject() {
        if (m_free.empty() && !Grow()) return nullptr;
        T* record = m_free.back();
        m_free.pop_back();
        return record;
    }
    void ReleaseObject(T* record) {
        if (record != nullptr) m_free.push_back(record);
    }

    uint32_t GetAllocatedCount() const { return m_allocated; }
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(m_free.size()); }
    // The size of the next block.
    uint32_t GetGrowth() const { return m_growth; }

private:
    struct Block {
        T* records;
        uint32_t count;
    };

    bool Grow() {
        const uint32_t count = m_growth;
        auto* records = static_cast<T*>(tov::Malloc(sizeof(T) * count));
        if (records == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i) new (&records[i]) T();
        m_blocks.push_back(Block{records, count});
        m_free.reserve(m_free.size() + count);
        // Handed out in block order: the first record of the block first.
        for (uint32_t i = count; i > 0; --i) m_free.push_back(&records[i - 1]);
        m_allocated += count;
        m_growth = count * 2;
        return true;
    }

    uint32_t m_growth;
    uint32_t m_allocated = 0;
    std::vector<Block, tov::StdAllocator<Block>> m_blocks;
    std::vector<T*, tov::StdAllocator<T*>> m_free;
};

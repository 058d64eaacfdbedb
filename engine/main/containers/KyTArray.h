// The engine's small arrays: 16-bit sizes that grow by a fixed step. KyTArray
// holds plain values (pointers, handles); KyTObjectArray holds counted
// pointers. Both know their used size (one past the highest index stored,
// lowered by one when the last used slot is emptied) and how many entries are
// not empty. A growth past 65,535 entries is refused.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "tov/Memory/Memory.h"

template <typename T>
class KyTArray {
public:
    static constexpr uint32_t kMaxSize = 0xFFFF;

    explicit KyTArray(uint16_t initialSize = 0, uint16_t growBy = 1)
        : m_growBy(growBy == 0 ? 1 : growBy) {
        Reallocate(initialSize);
    }
    ~KyTArray() { Reallocate(0); }
    KyTArray(const KyTArray&) = delete;
    KyTArray& operator=(const KyTArray&) = delete;

    uint16_t GetAllocatedSize() const { return m_allocatedSize; }
    // Highest used index + 1.
    uint16_t GetSize() const { return m_size; }
    // Entries that are not empty (not equal to a value-initialised T).
    uint16_t GetEffectiveSize() const { return m_effectiveSize; }
    uint16_t GetGrowBy() const { return m_growBy; }

    // An empty value for an index at or past the allocated size.
    T GetAt(uint32_t index) const { return index < m_allocatedSize ? m_items[index] : T(); }
    T* GetBase() const { return m_items; }

    // Stores at an index, growing to index + grow-by when the index is past
    // the allocation; false when that would pass 65,535 entries.
    bool SetAt(uint32_t index, const T& item) {
        if (index >= m_allocatedSize && !Grow(index + m_growBy)) return false;
        const bool wasEmpty = m_items[index] == T();
        const bool isEmpty = item == T();
        m_items[index] = item;
        if (wasEmpty && !isEmpty) ++m_effectiveSize;
        if (!wasEmpty && isEmpty) --m_effectiveSize;
        if (!isEmpty && index >= m_size) m_size = static_cast<uint16_t>(index + 1);
        // Emptying the last used slot drops the used size by one only: the
        // empty slots below it stay part of the array (and of its file form).
        if (isEmpty && !wasEmpty && index + 1 == m_size) --m_size;
        return true;
    }
    // Appends at the used size; answers the index, or kMaxSize when full.
    uint32_t Add(const T& item) {
        const uint32_t index = m_size;
        return SetAt(index, item) ? index : kMaxSize;
    }
    // The first empty slot below the used size, else the used size.
    uint32_t AddFirstEmpty(const T& item) {
        for (uint32_t index = 0; index < m_size; ++index) {
            if (m_items[index] == T()) return SetAt(index, item) ? index : kMaxSize;
        }
        return Add(item);
    }
    // Empties a slot and answers what it held.
    T RemoveAt(uint32_t index) {
        if (index >= m_size) return T();
        T item = m_items[index];
        SetAt(index, T());
        return item;
    }
    // Index of the first equal entry below the used size, or -1.
    int32_t Find(const T& item) const {
        for (uint32_t index = 0; index < m_size; ++index)
            if (m_items[index] == item) return static_cast<int32_t>(index);
        return -1;
    }
    void RemoveAll() {
        for (uint32_t index = 0; index < m_size; ++index) m_items[index] = T();
        m_size = 0;
        m_effectiveSize = 0;
    }
    // Reallocates to exactly `size` entries (entries at and past it are dropped).
    bool SetSize(uint32_t size) {
        if (size > kMaxSize) return false;
        return Reallocate(static_cast<uint16_t>(size));
    }
    // Grows the allocation to at least `size`; false when it cannot.
    bool Grow(uint32_t size) {
        if (size <= m_allocatedSize) return true;
        if (size > kMaxSize) return false;
        return Reallocate(static_cast<uint16_t>(size));
    }

private:
    bool Reallocate(uint16_t size) {
        T* items = nullptr;
        if (size > 0) {
            items = static_cast<T*>(tov::Malloc(sizeof(T) * size));
            if (items == nullptr) return false;
            for (uint32_t i = 0; i < size; ++i)
                new (&items[i]) T(i < m_allocatedSize ? std::move(m_items[i]) : T());
        }
        for (uint32_t i = 0; i < m_allocatedSize; ++i) m_items[i].~T();
        tov::Free(m_items);
        m_items = items;
        m_allocatedSize = size;
        if (m_size > size) m_size = size;
        m_effectiveSize = 0;
        for (uint32_t i = 0; i < m_size; ++i)
            if (!(m_items[i] == T())) ++m_effectiveSize;
        return true;
    }

    T* m_items = nullptr;
    uint16_t m_allocatedSize = 0;
    uint16_t m_size = 0;
    uint16_t m_effectiveSize = 0;
    uint16_t m_growBy = 1;
};

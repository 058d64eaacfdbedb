// An unordered set of plain values with a 16-bit size that grows by a fixed
// step; removal moves the last value into the freed place.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"

template <typename T>
class KyTPrimitiveSet {
public:
    explicit KyTPrimitiveSet(uint16_t initialSize = 0, uint16_t growBy = 1)
        : m_growBy(growBy == 0 ? 1 : growBy) {
        Reallocate(initialSize);
    }
    ~KyTPrimitiveSet() { tov::Free(m_items); }
    KyTPrimitiveSet(const KyTPrimitiveSet&) = delete;
    KyTPrimitiveSet& operator=(const KyTPrimitiveSet&) = delete;

    uint16_t GetSize() const { return m_size; }
    T GetAt(uint32_t index) const { return index < m_size ? m_items[index] : T(); }

    // The value's index, or -1.
    int32_t Find(const T& item) const {
        for (uint32_t i = 0; i < m_size; ++i)
            if (m_items[i] == item) return static_cast<int32_t>(i);
        return -1;
    }
    // Adds a value not yet present; false when full or present.
    bool Add(const T& item) {
        if (Find(item) >= 0) return false;
        if (m_size == m_allocatedSize) {
            const uint32_t size = uint32_t{m_allocatedSize} + m_growBy;
            if (size > 0xFFFF || !Reallocate(static_cast<uint16_t>(size))) return false;
        }
        m_items[m_size++] = item;
        return true;
    }
    bool Remove(const T& item) {
        const int32_t index = Find(item);
        if (index < 0) return false;
        m_items[index] = m_items[--m_size];
        return true;
    }
    void RemoveAll() { m_size = 0; }

private:
    bool Reallocate(uint16_t size) {
        if (size == 0) return true;
        T* items = static_cast<T*>(tov::Malloc(sizeof(T) * size));
        if (items == nullptr) return false;
        for (uint32_t i = 0; i < m_size; ++i) items[i] = m_items[i];
        tov::Free(m_items);
        m_items = items;
        m_allocatedSize = size;
        return true;
    }

    T* m_items = nullptr;
    uint16_t m_allocatedSize = 0;
    uint16_t m_size = 0;
    uint16_t m_growBy;
};

// KyTSlotArray: a small array of plain records with 16-bit sizes, for tables
// that shaders read from their files. Unlike KyTArray it never grows on a
// store: SetAt refuses an index past the storage, and only Append grows (by
// the grow-by step). The used size is one past the highest index stored and
// drops only when SetSize cuts the array. The array also counts the records
// that differ from a default-constructed one.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "tov/Memory/Memory.h"

template <typename T>
class KyTSlotArray {
public:
    static constexpr uint32_t kMaxSize = 0xFFFF;

    explicit KyTSlotArray(uint16_t size = 0, uint16_t growBy = 1) : m_growBy(growBy == 0 ? 1 : growBy) {
        SetSize(size);
    }
    ~KyTSlotArray() { Free(); }
    KyTSlotArray(const KyTSlotArray&) = delete;
    KyTSlotArray& operator=(const KyTSlotArray&) = delete;

    uint16_t GetAllocatedSize() const { return m_allocatedSize; }
    uint16_t GetSize() const { return m_size; }
    // Records that differ from the default one.
    uint16_t GetEffectiveSize() const { return m_effectiveSize; }
    const T* GetBase() const { return m_items; }
    // The default record past the storage.
    const T& GetAt(uint32_t index) const {
        static const T kDefault{};
        return index < m_allocatedSize ? m_items[index] : kDefault;
    }

    // False, with nothing stored, for an index past the storage.
    bool SetAt(uint32_t index, const T& item) {
        if (index >= m_allocatedSize) return false;
        static const T kDefault{};
        const bool isDefault = item == kDefault;
        if (index >= m_size) {
            m_size = static_cast<uint16_t>(index + 1);
            if (!isDefault) ++m_effectiveSize;
        } else {
            const bool wasDefault = m_items[index] == kDefault;
            if (wasDefault && !isDefault) ++m_effectiveSize;
            if (!wasDefault && isDefault) --m_effectiveSize;
        }
        m_items[index] = item;
        return true;
    }
    // Stores at the used size, growing by the step when full; false past
    // 65,535 records or when memory is out.
    bool Append(const T& item) {
        if (m_size == m_allocatedSize) {
            const uint32_t size = static_cast<uint32_t>(m_size) + m_growBy;
            if (!SetSize(size > kMaxSize ? kMaxSize : size) || m_size == m_allocatedSize) return false;
        }
        return SetAt(m_size, item);
    }
    // Every record back to the default; the storage stays.
    void RemoveAll() {
        for (uint32_t i = 0; i < m_size; ++i) m_items[i] = T();
        m_size = 0;
        m_effectiveSize = 0;
    }
    // Storage for exactly `size` records, the first ones kept; records cut
    // off are dropped from the counts. False past 65,535 or out of memory.
    bool SetSize(uint32_t size) {
        if (size > kMaxSize) return false;
        if (size == m_allocatedSize) return true;
        T* items = nullptr;
        if (size > 0) {
            items = static_cast<T*>(tov::Malloc(sizeof(T) * size));
            if (items == nullptr) return false;
            for (uint32_t i = 0; i < size; ++i) new (&items[i]) T();
        }
        static const T kDefault{};
        for (uint32_t i = size; i < m_size; ++i)
            if (!(m_items[i] == kDefault)) --m_effectiveSize;
        if (m_size > size) m_size = static_cast<uint16_t>(size);
        for (uint32_t i = 0; i < m_size; ++i) items[i] = std::move(m_items[i]);
        Free();
        m_items = items;
        m_allocatedSize = static_cast<uint16_t>(size);
        return true;
    }
    // This array becomes a copy of the other (storage size included).
    bool CopyFrom(const KyTSlotArray& other) {
        if (&other == this) return true;
        RemoveAll();
        if (!SetSize(other.m_allocatedSize)) return false;
        for (uint32_t i = 0; i < other.m_size; ++i) SetAt(i, other.m_items[i]);
        return true;
    }

private:
    void Free() {
        for (uint32_t i = 0; i < m_allocatedSize; ++i) m_items[i].~T();
        tov::Free(m_items);
        m_items = nullptr;
        m_allocatedSize = 0;
    }

    T* m_items = nullptr;
    uint16_t m_allocatedSize = 0;
    uint16_t m_size = 0;
    uint16_t m_effectiveSize = 0;
    uint16_t m_growBy = 1;
};

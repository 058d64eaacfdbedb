// A growable array of plain records in an engine pool. Growing moves the
// records with memcpy, so only trivially copyable types are allowed.
//
// Thread safety: none; the owner guards it.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/memory/AuMemoryMgr.h"

template <typename T>
class AuArray {
    static_assert(std::is_trivially_copyable_v<T>, "AuArray moves its records with memcpy");

public:
    AuArray() = default;
    ~AuArray() { Term(); }
    AuArray(const AuArray&) = delete;
    AuArray& operator=(const AuArray&) = delete;

    // Storage comes from this pool from now on; set before the first growth.
    void SetPool(AuMemPoolId poolId) { m_poolId = poolId; }
    AuMemPoolId GetPool() const { return m_poolId; }

    // Room for `count` records in all; false when the pool cannot give it.
    [[nodiscard]] bool Reserve(uint32_t count) {
        if (count <= m_reserved) return true;
        auto* items = static_cast<T*>(AU::MemoryMgr::Malloc(m_poolId, sizeof(T) * count));
        if (items == nullptr) return false;
        if (m_length != 0) std::memcpy(static_cast<void*>(items), m_items, sizeof(T) * m_length);
        if (m_items != nullptr) AU::MemoryMgr::Free(m_poolId, m_items);
        m_items = items;
        m_reserved = count;
        return true;
    }

    // Null when the array is full and cannot grow by `growBy`.
    T* AddLast(uint32_t growBy = 1) {
        if (m_length == m_reserved && !Reserve(m_reserved + (growBy == 0 ? 1 : growBy))) {
            return nullptr;
        }
        T* item = &m_items[m_length++];
        std::memset(static_cast<void*>(item), 0, sizeof(T));
        return item;
    }

    // Keeps the order of the others.
    void RemoveAt(uint32_t index) {
        if (index >= m_length) return;
        std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1],
                     sizeof(T) * (m_length - index - 1));
        --m_length;
    }

    void RemoveAll() { m_length = 0; }

    void Term() {
        if (m_items != nullptr) AU::MemoryMgr::Free(m_poolId, m_items);
        m_items = nullptr;
        m_length = 0;
        m_reserved = 0;
    }

    uint32_t Length() const { return m_length; }
    uint32_t Reserved() const { return m_reserved; }
    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_length; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_length; }

private:
    T* m_items = nullptr;
    uint32_t m_length = 0;
    uint32_t m_reserved = 0;
    AuMemPoolId m_poolId = AU_INVALID_POOL_ID;
};

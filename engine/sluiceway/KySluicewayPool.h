// Pools of the task system's objects and its small growable arrays. A pool
// hands out objects constructed once, when their chunk was made; a returned
// object goes on the free list and is handed out again. Each new chunk is
// twice the size of the one before, so a steady frame allocates nothing.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

// The engine allocator for a class, with the form that answers null when
// memory is out (the constructor then does not run).
#define KY_SLUICEWAY_ALLOCATION                                                              \
    TOV_DECLARE_ALLOCATION                                                                   \
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {                \
        return ::tov::New(size);                                                             \
    }                                                                                        \
    static void operator delete(void* pointer, const std::nothrow_t&) noexcept {            \
        ::tov::Delete(pointer, ::tov::kUnknownSize);                                         \
    }

// A growable array of plain values (pointers, blocks): the capacity doubles
// from 1 when full; Trim fits it to the count.
template <typename T>
class KySluicewayArray {
public:
    KySluicewayArray() = default;
    ~KySluicewayArray() { tov::Free(m_items); }
    KySluicewayArray(const KySluicewayArray&) = delete;
    KySluicewayArray& operator=(const KySluicewayArray&) = delete;

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    T& operator[](uint32_t index) { return m_items[index]; }
    const T& operator[](uint32_t index) const { return m_items[index]; }
    T* GetData() { return m_items; }

    // False when memory is out (the array is unchanged).
    bool Add(const T& item) {
        if (m_count == m_capacity && !Reserve(m_capacity == 0 ? 1 : m_capacity * 2)) return false;
        m_items[m_count++] = item;
        return true;
    }
    bool Reserve(uint32_t capacity) {
        if (capacity <= m_capacity) return true;
        return SetCapacity(capacity);
    }
    // The last entry moves into the removed one's place.
    void RemoveAtSwap(uint32_t index) {
        m_items[index] = m_items[m_count - 1];
        --m_count;
    }
    void SetCount(uint32_t count) { m_count = count; }
    void Clear() { m_count = 0; }
    void Trim() {
        if (m_capacity != m_count) SetCapacity(m_count);
    }
    int32_t Find(const T& item) const {
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_items[i] == item) return static_cast<int32_t>(i);
        return -1;
    }

private:
    bool SetCapacity(uint32_t capacity) {
        if (capacity == 0) {
            tov::Free(m_items);
            m_items = nullptr;
            m_capacity = 0;
            return true;
        }
        T* items = static_cast<T*>(tov::Malloc(sizeof(T) * capacity));
        if (items == nullptr) return false;
        if (m_count > 0) std::memcpy(static_cast<void*>(items), m_items, sizeof(T) * m_count);
        tov::Free(m_items);
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    T* m_items = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

template <typename T>
class KySluicewayPool {
public:
    explicit KySluicewayPool(uint32_t initialChunk) : m_initialChunk(initialChunk), m_nextChunk(initialChunk) {}
    // Destroys every object of every chunk, handed out or not.
    ~KySluicewayPool() {
        while (m_chunks != nullptr) {
            Chunk* chunk = m_chunks;
            m_chunks = chunk->next;
            for (uint32_t i = 0; i < chunk->count; ++i) chunk->Items()[i].~T();
            tov::Free(chunk);
        }
        tov::Free(m_free);
    }
    KySluicewayPool(const KySluicewayPool&) = delete;
    KySluicewayPool& operator=(const KySluicewayPool&) = delete;

    // An object from the free list, or from a new chunk; null when memory is
    // out. Any thread.
    T* Take() {
        tov::ScopedLock hold(m_lock);
        if (m_freeCount == 0 && !AddChunk()) return nullptr;
        return m_free[--m_freeCount];
    }
    // Any thread; the object must come from this pool.
    void Give(T* object) {
        tov::ScopedLock hold(m_lock);
        m_free[m_freeCount++] = object;
    }
    tov::CriticalSection& GetLock() { return m_lock; }
    uint32_t GetTotal() const { return m_total; }

private:
    struct Chunk {
        Chunk* next;
        uint32_t count;
        T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + Offset()); }
        static constexpr size_t Offset() { return (sizeof(Chunk) + alignof(T) - 1) / alignof(T) * alignof(T); }
    };

    bool AddChunk() {
        const uint32_t count = m_nextChunk;
        auto* chunk = static_cast<Chunk*>(tov::Malloc(Chunk::Offset() + sizeof(T) * count));
        if (chunk == nullptr) return false;
        auto** free = static_cast<T**>(tov::Malloc(sizeof(T*) * (m_total + count)));
        if (free == nullptr) {
            tov::Free(chunk);
            return false;
        }
        if (m_freeCount > 0) std::memcpy(free, m_free, sizeof(T*) * m_freeCount);
        tov::Free(m_free);
        m_free = free;
        chunk->next = m_chunks;
        chunk->count = count;
        m_chunks = chunk;
        for (uint32_t i = 0; i < count; ++i) m_free[m_freeCount++] = new (&chunk->Items()[i]) T();
        m_total += count;
        m_nextChunk = count * 2;
        return true;
    }

    tov::CriticalSection m_lock;
    Chunk* m_chunks = nullptr;  // guarded by m_lock, as everything below
    T** m_free = nullptr;       // room for every object of every chunk
    uint32_t m_freeCount = 0;
    uint32_t m_total = 0;
    const uint32_t m_initialChunk;
    uint32_t m_nextChunk;
};

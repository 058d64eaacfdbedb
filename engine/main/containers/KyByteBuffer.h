// Two small owners of raw bytes: KyByteBuffer, which keeps the largest block
// it was asked for and copies into it, and KyOwnedBuffer, the owned block of
// a geometry array. Both allocate through tov::Malloc.
#pragma once

#include <cstdint>
#include <cstring>

#include "tov/Memory/Memory.h"

class KyByteBuffer {
public:
    KyByteBuffer() = default;
    ~KyByteBuffer() { tov::Free(m_data); }
    KyByteBuffer(const KyByteBuffer&) = delete;
    KyByteBuffer& operator=(const KyByteBuffer&) = delete;

    // A larger size replaces the block (its bytes are not kept); a smaller
    // one keeps it. The bytes, when given, are copied to its start; null
    // only makes sure the block exists. False when memory is out.
    bool SetData(uint32_t size, const void* bytes) {
        if (size > m_capacity) {
            tov::Free(m_data);
            m_data = nullptr;
            m_capacity = size;
        }
        if (m_data == nullptr && m_capacity > 0) {
            m_data = static_cast<uint8_t*>(tov::Malloc(m_capacity));
            if (m_data == nullptr) {
                m_capacity = 0;
                return false;
            }
        }
        if (bytes != nullptr && size > 0) std::memcpy(m_data, bytes, size);
        return true;
    }
    uint32_t GetCapacity() const { return m_capacity; }
    uint8_t* GetData() const { return m_data; }

private:
    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
};

template <typename T>
class KyOwnedBuffer {
public:
    KyOwnedBuffer() = default;
    explicit KyOwnedBuffer(T* data) : m_data(data) {}
    ~KyOwnedBuffer() { Release(); }
    KyOwnedBuffer(const KyOwnedBuffer&) = delete;
    KyOwnedBuffer& operator=(const KyOwnedBuffer&) = delete;

    T* Get() const { return m_data; }
    // Takes a block of tov::Malloc, freeing the one held.
    void Reset(T* data) {
        Release();
        m_data = data;
    }
    // Frees the block; the holder is empty afterwards.
    void Release() {
        tov::Free(m_data);
        m_data = nullptr;
    }

private:
    T* m_data = nullptr;
};

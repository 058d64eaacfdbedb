// Reads the little-endian fields of one bank item, never past its end: a read
// that does not fit fails and leaves the cursor where it was.
//
// Thread safety: one reader at a time (the bank thread).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

class AuItemCursor {
public:
    AuItemCursor(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

    bool Has(uint64_t bytes) const { return bytes <= m_size - m_offset; }
    [[nodiscard]] bool Skip(uint64_t bytes) {
        if (!Has(bytes)) return false;
        m_offset += static_cast<uint32_t>(bytes);
        return true;
    }
    template <typename T>
    [[nodiscard]] bool Read(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!Has(sizeof(T))) return false;
        std::memcpy(&value, m_data + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return true;
    }
    const uint8_t* Here() const { return m_data + m_offset; }
    uint32_t Offset() const { return m_offset; }
    uint32_t Remaining() const { return m_size - m_offset; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_offset = 0;
};

// Reads the little-endian fields of one bank item body in order, never past
// its end: a read that does not fit fails and leaves the cursor where it was.
// A reader may check the whole item first and then read without checking.
#pragma once

#include <cstdint>
#include <cstring>

class AuItemCursor {
public:
    AuItemCursor(const uint8_t* body, uint32_t size) : m_body(body), m_size(size) {}

    // 64 bits, so that a count times an entry size read from a bank cannot
    // wrap around to something small.
    bool Has(uint64_t bytes) const { return m_size - m_offset >= bytes; }
    bool Skip(uint64_t bytes) {
        if (!Has(bytes)) return false;
        m_offset += static_cast<uint32_t>(bytes);
        return true;
    }
    template <typename T>
    bool Read(T& value) {
        if (!Has(sizeof(T))) return false;
        std::memcpy(&value, m_body + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return true;
    }
    // Where the next field starts; may be unaligned.
    const uint8_t* Here() const { return m_body + m_offset; }
    uint32_t Left() const { return m_size - m_offset; }
    uint32_t Offset() const { return m_offset; }

private:
    const uint8_t* m_body;
    uint32_t m_size;
    uint32_t m_offset = 0;
};

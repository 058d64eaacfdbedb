// Little-endian bytes of a sound bank under construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bankgen {

// Grows a byte buffer front to back; text and blocks go in raw, with no length written for them.
// The free functions below overwrite bytes of a vector instead, which suits values known only
// after later bytes were added.
class BankBytes {
public:
    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void F32(float value);
    void F64(double value);
    void Bytes(const void* data, size_t size);
    void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
    // The characters without a terminator.
    void Text(const std::string& text) { Bytes(text.data(), text.size()); }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    // Moves the buffer out, which leaves this object empty, with Size back at 0.
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Little-endian values written over bytes already there.
inline void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
// The four bytes from at must already exist, as the vector is not grown. 0x12345678 is stored as
// 78 56 34 12.
inline void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace bankgen

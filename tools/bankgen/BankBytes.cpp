// Little-endian appending.
#include "tools/bankgen/BankBytes.h"

#include <cstring>

namespace bankgen {

// Breaks wider values into bytes, lowest first, and passes them through U8, so the shifts give the
// same output whatever the host's byte order; raw blocks are appended unchanged.
void BankBytes::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void BankBytes::U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(value >> shift));
}

void BankBytes::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void BankBytes::F64(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // The low word goes first: 1.0 becomes six zero bytes, then F0 3F.
    U32(static_cast<uint32_t>(bits));
    U32(static_cast<uint32_t>(bits >> 32));
}

void BankBytes::Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

}  // namespace bankgen

// The byte streams of binary shader files.
#include "engine/dx9/binary/ksb/KSBStream.h"

#include <cmath>
#include <cstring>

namespace {

// The first byte in memory of the 16-bit value 1 is 1 on a little-endian machine and 0 on a
// big-endian one.
bool MachineIsLittleEndian() {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The shift runs in int, so the cast has to drop the high bits: 0x1234 gives 0x123412, which is
// cut to 0x3412.
uint16_t Swap16(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

uint32_t Swap32(uint32_t value) {
    return (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) | (value >> 24);
}

}  // namespace

// =====================================================================
// [SECTION] Reader
// =====================================================================

bool KSBReader::Skip(size_t bytes) {
    // Comparing with the bytes left, not with position plus `bytes`, keeps a huge length from
    // wrapping around and passing.
    if (bytes > GetRemaining()) return false;
    m_uiPosition += bytes;
    return true;
}

bool KSBReader::ReadStringBytes(KyD3DString& text, uint32_t length) {
    if (length > GetRemaining()) return false;
    text.assign(reinterpret_cast<const char*>(m_pucData + m_uiPosition), length);
    m_uiPosition += length;
    return true;
}

bool KSBReader::ReadUInt16(uint16_t& value) {
    if (!Take(&value, 2)) return false;
    if (Swaps()) value = Swap16(value);
    return true;
}

bool KSBReader::ReadRawUInt32LE(uint32_t& value) {
    uint8_t bytes[4];
    if (!Take(bytes, 4)) return false;
    // Shifts give the same value on either kind of machine: the bytes 01 02 03 04 become
    // 0x04030201.
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool KSBReader::ReadBool(bool& value) {
    uint32_t word = 0;
    if (!ReadUInt32(word)) return false;
    value = word != 0;
    return true;
}

bool KSBReader::ReadFloat(float& value) {
    uint32_t word = 0;
    if (!ReadUInt32(word)) return false;
    // The bits are swapped as an integer and copied afterwards, so a swapped pattern is never
    // loaded as a float. A refused value has still been stored in the output.
    std::memcpy(&value, &word, 4);
    return std::isfinite(value);
}

bool KSBReader::ReadBlockView(uint32_t component, const uint8_t*& data, uint32_t& length) {
    if (!ReadCount(length, 1)) return false;
    // Tested before the remainder below, so a component of 0 cannot divide by zero. On refusal the
    // length has already been consumed; the position is not put back.
    if (component != 1 && component != 4) return false;
    if (length % component != 0) return false;
    data = m_pucData + m_uiPosition;
    m_uiPosition += length;
    return true;
}

bool KSBReader::ReadBlock(uint32_t component, KSBBytes& bytes) {
    uint32_t length = 0;
    if (!ReadCount(length, 1)) return false;
    if (component != 1 && component != 4) return false;
    // A length of 6 with component 4 leaves 2 and is refused, so the swap loop can step in fours
    // without running past the end.
    if (length % component != 0) return false;
    bytes.assign(m_pucData + m_uiPosition, m_pucData + m_uiPosition + length);
    m_uiPosition += length;
    if (component == 4 && Swaps()) {
        for (size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t word = 0;
            std::memcpy(&word, bytes.data() + i, 4);
            word = Swap32(word);
            std::memcpy(bytes.data() + i, &word, 4);
        }
    }
    return true;
}

// =====================================================================
// [SECTION] Writer
// =====================================================================

bool KSBWriter::Swaps() const { return m_bLittleEndian != MachineIsLittleEndian(); }

void KSBWriter::WriteUInt16(uint16_t value) {
    if (Swaps()) value = Swap16(value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_kBytes.insert(m_kBytes.end(), bytes, bytes + 2);
}

void KSBWriter::WriteUInt32(uint32_t value) {
    if (Swaps()) value = Swap32(value);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    m_kBytes.insert(m_kBytes.end(), bytes, bytes + 4);
}

void KSBWriter::WriteRawUInt32LE(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) m_kBytes.push_back(static_cast<uint8_t>(value >> shift));
}

void KSBWriter::WriteFloat(float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    WriteUInt32(word);
}

void KSBWriter::WriteString(const char* text) {
    // The stored length leaves out the terminator. A KyD3DString also arrives here through c_str,
    // so its text ends at the first zero byte.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    WriteUInt32(static_cast<uint32_t>(length));
    if (length != 0) m_kBytes.insert(m_kBytes.end(), text, text + length);
}

bool KSBWriter::WriteBlock(uint32_t component, const void* data, uint32_t size) {
    // Tested before anything is appended, so a refused block leaves the buffer as it was. Null
    // data is accepted when the size is 0.
    if ((component != 1 && component != 4) || size % component != 0 || (size != 0 && data == nullptr)) return false;
    WriteUInt32(size);
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (component == 4 && Swaps()) {
        for (uint32_t i = 0; i < size; i += 4) {
            uint32_t word = 0;
            // Copied out because the caller's data need not be aligned; WriteUInt32 then does the
            // swap.
            std::memcpy(&word, bytes + i, 4);
            WriteUInt32(word);
        }
        return true;
    }
    m_kBytes.insert(m_kBytes.end(), bytes, bytes + size);
    return true;
}

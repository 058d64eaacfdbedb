// KSBReader and KSBWriter: the byte streams of a binary shader file. The
// reader walks a buffer that holds the whole file; every read answers false
// instead of reading past the end, and every count or length is held to the
// bytes left before anything is made for it. The file's version and byte
// order travel with the reader, so two files can be read at once.
//
// Values are stored in the file's byte order: the reader and the writer swap
// each 2- and 4-byte component when that order is not the machine's. Single
// bytes are never swapped.
//
// Any thread; a stream belongs to one reader at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/dx9/programs/KyD3DShaderProgram.h"

using KSBBytes = std::vector<uint8_t, tov::StdAllocator<uint8_t>>;

class KSBReader {
public:
    // The bytes are not copied; they must outlive the reader.
    KSBReader(const uint8_t* data, size_t size) : m_pucData(data), m_uiSize(size) {}

    uint32_t GetVersion() const { return m_uiVersion; }
    void SetVersion(uint32_t version) { m_uiVersion = version; }
    bool IsLittleEndian() const { return m_bLittleEndian; }
    void SetLittleEndian(bool little) { m_bLittleEndian = little; }

    size_t GetPosition() const { return m_uiPosition; }
    size_t GetRemaining() const { return m_uiSize - m_uiPosition; }

    // The reads a file makes by the hundred (numbers, counts, texts) are
    // inline: a pass alone holds 108 program-name texts.
    bool ReadByte(uint8_t& value) { return Take(&value, 1); }
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value) {
        if (!Take(&value, 4)) return false;
        if (Swaps()) value = (value << 24) | ((value << 8) & 0x00FF0000u) | ((value >> 8) & 0x0000FF00u) | (value >> 24);
        return true;
    }
    // Four bytes read as they are stored, whatever the byte order.
    bool ReadRawUInt32LE(uint32_t& value);
    bool ReadBool(bool& value);
    // A value that is no finite number is refused.
    bool ReadFloat(float& value);
    // A count of records of at least `recordBytes` bytes each: refused when
    // that many records cannot fit in the bytes left.
    bool ReadCount(uint32_t& count, size_t recordBytes) {
        if (!ReadUInt32(count)) return false;
        return recordBytes == 0 || count <= GetRemaining() / recordBytes;
    }
    // A length-prefixed text; length 0 reads as an empty (absent) text.
    bool ReadString(KyD3DString& text) {
        uint32_t length = 0;
        if (!ReadUInt32(length)) return false;
        // Most of a pass's program names are empty: that read stays this
        // small and inline, a text goes to the call that checks and copies it.
        if (length == 0) {
            text.clear();
            return true;
        }
        return ReadStringBytes(text, length);
    }
    // The `length` bytes of a text whose length was just read.
    bool ReadStringBytes(KyD3DString& text, uint32_t length);
    // The same text left in the buffer: valid while the bytes are.
    bool ReadStringView(std::string_view& text) {
        uint32_t length = 0;
        if (!ReadCount(length, 1)) return false;
        text = std::string_view(reinterpret_cast<const char*>(m_pucData + m_uiPosition), length);
        m_uiPosition += length;
        return true;
    }
    // A length-prefixed block swapped in components of `component` bytes (4
    // or 1). A length that is no multiple of the component is refused.
    bool ReadBlock(uint32_t component, KSBBytes& bytes);
    // The same block left in the buffer as stored, unswapped; `Swaps` says
    // whether its components need turning.
    bool ReadBlockView(uint32_t component, const uint8_t*& data, uint32_t& length);
    bool Swaps() const { return m_bLittleEndian != (std::endian::native == std::endian::little); }
    bool Skip(size_t bytes);

private:
    bool Take(void* out, size_t bytes) {
        if (bytes > GetRemaining()) return false;
        if (bytes != 0) std::memcpy(out, m_pucData + m_uiPosition, bytes);
        m_uiPosition += bytes;
        return true;
    }

    const uint8_t* m_pucData;
    size_t m_uiSize;
    size_t m_uiPosition = 0;
    uint32_t m_uiVersion = 0;
    bool m_bLittleEndian = true;
};

// Appends the current layout's values to a byte buffer in a chosen order.
class KSBWriter {
public:
    explicit KSBWriter(bool littleEndian = true) : m_bLittleEndian(littleEndian) {}

    bool IsLittleEndian() const { return m_bLittleEndian; }
    const KSBBytes& GetBytes() const { return m_kBytes; }

    void WriteByte(uint8_t value) { m_kBytes.push_back(value); }
    void WriteUInt16(uint16_t value);
    void WriteUInt32(uint32_t value);
    void WriteRawUInt32LE(uint32_t value);
    void WriteBool(bool value) { WriteUInt32(value ? 1u : 0u); }
    void WriteFloat(float value);
    // Null or empty writes length 0.
    void WriteString(const char* text);
    void WriteString(const KyD3DString& text) { WriteString(text.c_str()); }
    // False when the block's size is no multiple of the component.
    bool WriteBlock(uint32_t component, const void* data, uint32_t size);

private:
    bool Swaps() const;

    KSBBytes m_kBytes;
    bool m_bLittleEndian;
};

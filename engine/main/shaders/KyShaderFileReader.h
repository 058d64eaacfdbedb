// Reads the numbers and texts of a shader file through the file's byte
// order, never past its end. A length or count that the bytes left cannot
// hold fails the read, and every read after a failed one fails too, so a
// loader checks once at the end and keeps what it held.
#pragma once

#include <cstdint>

#include "tov/Files/File.h"
#include "tov/Strings/InternedString.h"

class KyShaderFileReader {
public:
    explicit KyShaderFileReader(tov::File& file) : m_file(file) {}

    bool ReadUInt32(uint32_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadBytes(uint8_t* bytes, uint32_t count);
    // A u32 length and that many characters, no terminator; length 0 is the
    // empty name. Longer than an interned text can be: refused.
    bool ReadText(KyFixedString& text);
    // A u32 count of records of at least `minimumSize` bytes each; refused
    // above `limit` or beyond the bytes left.
    bool ReadCount(uint32_t& count, uint32_t minimumSize, uint32_t limit);
    bool IsGood() const { return m_good; }

private:
    uint32_t BytesLeft() const;
    bool Fail() { return m_good = false; }

    tov::File& m_file;
    bool m_good = true;
};

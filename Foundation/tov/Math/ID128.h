// The 16-byte identifier of assets and entities, in the layout of a GUID.
#pragma once

#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov {

struct ID128 {
    // A UInt32, two UInt16 and 8 single bytes, the numbers little-endian.
    uint8_t bytes[16] = {};

    // 32 upper-case hexadecimal digits in the text order of a GUID (bytes 3, 2,
    // 1, 0, 5, 4, 7, 6, 8 ... 15), no separators.
    utf8string ToString() const;
    // Blanks, tabs and braces are trimmed from both ends and every '-' removed;
    // exactly 32 hexadecimal digits must remain. Otherwise false, id unchanged.
    bool FromGUIDString(const char* text);
    bool FromGUIDString(const utf8string& text) { return FromGUIDString(text.c_str()); }

    // Byte by byte from byte 0, unsigned.
    int Compare(const ID128& other) const;
    bool operator<(const ID128& other) const { return Compare(other) < 0; }
    bool operator==(const ID128& other) const { return Compare(other) == 0; }
    // The all-zero id means no id.
    bool IsZero() const;

    // A random version-4 id from tov::Rand; answers out.
    static ID128& CreateRandom(ID128& out);
};

}  // namespace tov

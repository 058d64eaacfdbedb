// What the property classes share: reading and writing a group of bits of a
// packed 16-bit flags word, and the debug line of an enumeration field
// ("%s = NAME", or "%s = UNKNOWN!!!" for a value outside its table).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/main/object/KyDebugStrings.h"

inline uint32_t KyGetFlagField(uint16_t flags, uint16_t mask, uint32_t shift) {
    return static_cast<uint32_t>(flags & mask) >> shift;
}

inline void KySetFlagField(uint16_t& flags, uint16_t mask, uint32_t shift, uint32_t value) {
    flags = static_cast<uint16_t>((flags & ~mask) | ((value << shift) & mask));
}

inline char* KyGetDebugStringEnum(const char* label, uint32_t value, const char* const* names, uint32_t count) {
    const char* name = value < count ? names[value] : "UNKNOWN!!!";
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label) + std::strlen(name) + 4), "%s = %s",
                                     label, name);
}

template <uint32_t N>
char* KyGetDebugStringEnum(const char* label, uint32_t value, const char* const (&names)[N]) {
    return KyGetDebugStringEnum(label, value, names, N);
}

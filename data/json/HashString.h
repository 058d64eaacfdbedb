// The 32-bit FNV-1 hash of text that orders JSON members and keys the game's
// string maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Strings/utf8string.h"

namespace tov {

// Each byte is sign-extended before it is mixed in, so bytes of 0x80 and above
// hash as 0xFFFFFF80..0xFFFFFFFF: member order in written files depends on it.
uint32_t HashString(const char* bytes, size_t byteCount);
uint32_t HashString(const utf8string& text);

}  // namespace tov

// FNV-1 over sign-extended bytes.
#include "data/json/HashString.h"

namespace tov {

// Multiplies first and then mixes in the byte, in unsigned arithmetic that wraps at 32 bits; empty
// text gives the starting value 0x811C9DC5.
uint32_t HashString(const char* bytes, size_t byteCount) {
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < byteCount; ++i) {
        hash *= 16777619u;
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));
    }
    return hash;
}

uint32_t HashString(const utf8string& text) {
    return HashString(text.data(), text.size());
}

}  // namespace tov

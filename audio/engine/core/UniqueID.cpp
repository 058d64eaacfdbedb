// FNV-1 hashing of names.
#include "audio/engine/core/UniqueID.h"

namespace {

// Turns names into 32-bit ids, one byte at a time. Both public overloads share one template, which
// folds case as it hashes, while AuNarrowName applies the same length limit and '?' replacement
// but keeps the case.
constexpr uint32_t kFnvOffsetBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// The wide form's stand-in for the code-page conversion of a narrow name.
template <typename Char>
uint8_t NameByte(Char character) {
    auto code = static_cast<uint32_t>(character);
    // Skipped for narrow characters: a negative char widens to a value above 0xFF, yet its low
    // byte is still the right one.
    if constexpr (sizeof(Char) > 1) {
        if (code > 0xFF) return '?';
    }
    auto byte = static_cast<uint8_t>(code);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<uint8_t>(byte + ('a' - 'A')) : byte;
}

template <typename Char>
AuUniqueID HashName(const Char* name) {
    if (name == nullptr) return 0;
    uint32_t hash = kFnvOffsetBasis;
    for (uint32_t i = 0; i < AU::SoundEngine::kMaxIDNameLength && name[i] != 0; ++i) {
        // Multiplying before the XOR is what makes this FNV-1; swapping the two would change the
        // ids.
        hash *= kFnvPrime;
        hash ^= NameByte(name[i]);
    }
    return hash;
}

}  // namespace

void AuNarrowName(const wchar_t* name, char* out) {
    uint32_t i = 0;
    for (; name != nullptr && i < AU::SoundEngine::kMaxIDNameLength && name[i] != 0; ++i) {
        const auto code = static_cast<uint32_t>(name[i]);
        out[i] = code > 0xFF ? '?' : static_cast<char>(code);
    }
    // A null name leaves an empty string.
    out[i] = '\0';
}

namespace AU::SoundEngine {

AuUniqueID GetIDFromString(const char* name) {
    return HashName(name);
}

AuUniqueID GetIDFromString(const wchar_t* name) {
    return HashName(name);
}

}  // namespace AU::SoundEngine

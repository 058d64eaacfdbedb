// Names of events, states, switches, game parameters, banks and the rest
// become 32-bit ids: FNV-1 over the name with ASCII letters lower-cased.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

namespace AU::SoundEngine {

// Names longer than this many characters are hashed on their first ones.
constexpr uint32_t kMaxIDNameLength = 259;

// 0 for a null name; the empty name gives 0x811C9DC5. Only A-Z are folded,
// so the narrow and wide forms agree on ASCII names. Wide characters above
// 0xFF have no single byte of their own and hash as '?'. Any thread.
AuUniqueID GetIDFromString(const char* name);
AuUniqueID GetIDFromString(const wchar_t* name);

}  // namespace AU::SoundEngine

// The narrow form of a wide name as the hashing sees it, at most
// kMaxIDNameLength characters, terminated; `out` holds kMaxIDNameLength + 1.
void AuNarrowName(const wchar_t* name, char* out);

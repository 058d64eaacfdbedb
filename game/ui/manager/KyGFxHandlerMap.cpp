// The handler maps' hash.
#include "game/ui/manager/KyGFxHandlerMap.h"

uint32_t KyGFxHashName(const char* name) {
    uint32_t hash = 0;
    if (name == nullptr) return hash;
    // Signed bytes: a character from 0x80 up subtracts from the hash.
    for (const char* cursor = name; *cursor != '\0'; ++cursor)
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*cursor)));
    return hash;
}

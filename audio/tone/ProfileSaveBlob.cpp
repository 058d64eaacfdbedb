// Profile save blob kinds and the save's indent writer.
#include "audio/tone/ProfileSaveBlob.h"

uint32_t TQGetProfileBlobKind(const void* data, uint32_t size) {
    if (data == nullptr || size <= 4) return kProfileBlobKindNone;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

void TQProfileBlobNoIndent(JSONWriteFunc, void*, int32_t) {}

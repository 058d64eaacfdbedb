// The kind of a profile save blob, the kind every save writes, and the indent
// writer with which the save prints the persistent JSON tree into the blob.
//
// Any thread; no state.
#pragma once

#include <cstdint>

#include "data/json/JSONValue.h"

// Kinds of the blob's first four bytes, little-endian.
inline constexpr uint32_t kProfileBlobKindCurrent = 0x12121212;
inline constexpr uint32_t kProfileBlobKindOlder = 0x3C50726F;    // still read
inline constexpr uint32_t kProfileBlobKindOldest = 0x66669999;   // still read
// No kind: a null blob or one too short to hold a kind and data.
inline constexpr uint32_t kProfileBlobKindNone = 0;

// The first four bytes as a little-endian value when `data` is not null and
// the blob is longer than those four bytes; kProfileBlobKindNone otherwise.
uint32_t TQGetProfileBlobKind(const void* data, uint32_t size);
constexpr uint32_t TQGetCurrentProfileBlobKind() { return kProfileBlobKindCurrent; }
// Writes nothing, so the blob's JSON text keeps its line breaks but has no
// indentation at any depth.
void TQProfileBlobNoIndent(JSONWriteFunc write, void* userData, int32_t depth);

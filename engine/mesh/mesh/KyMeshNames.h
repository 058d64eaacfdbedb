// The names the scene-graph viewer prints for two mesh enumerations: the
// primitive type ("Primitive Type") and the modifier sync points ("Submit
// Sync", "Complete Sync").
#pragma once

#include <cstdint>

// "PRIMITIVE_TRIANGLES" ... "PRIMITIVE_POINTS"; "" for another type.
const char* KyGetPrimitiveTypeName(uint32_t type);
// "SyncAny" ... "SyncReflections"; "SyncPointUnknown" for another value.
const char* KyGetSyncPointName(uint16_t point);

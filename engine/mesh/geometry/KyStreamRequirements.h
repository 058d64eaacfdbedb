// Whether a mesh carries a stream a modifier needs, in a form it can use:
// the stream bound to (semantic, index) exists, its element has one of the
// accepted formats, and the stream's access mask grants what is asked. Of
// the CPU write bits asked for (0x0E) any one is enough; every other bit
// asked for is required.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "tov/Strings/InternedString.h"

class KyMesh;

// The caller's name says which modifier asks; the test does not use it.
bool KyCheckStreamRequirement(const char* caller, const KyMesh* mesh, const KyFixedString& semantic,
                              uint32_t index, const KyTArray<uint32_t>& formats, uint8_t access);
bool KyCheckStreamFormat(const char* caller, const KyMesh* mesh, const KyFixedString& semantic, uint32_t index,
                         uint32_t format, uint8_t access);

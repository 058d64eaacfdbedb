// The particle stream semantics: sixteen names indexed by a particle-stream
// number, entry 0 the empty name. The steps, generators and the particle
// system name each per-particle array by these. Filled by the library's
// start-up, emptied by its shutdown. Main thread.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

namespace KyPSSemantics {

enum Stream : uint32_t {
    kNone = 0,
    kPosition = 1,
    kVelocity = 2,
    kAge = 3,
    kLifeSpan = 4,
    kLastUpdate = 5,
    kFlags = 6,
    kInitSize = 7,
    kSize = 8,
    kRotAxis = 9,
    kRotInitAngle = 10,
    kRotAngle = 11,
    kRotSpeed = 12,
    kColor = 13,
    kRotation = 14,
    kScale = 15,
    kCount = 16,
};

void Initialize();
void Shutdown();
// The empty name past the table and outside start-up.
const KyFixedString& Get(uint32_t stream);
// The data-less stream the general step writes and the steps that must
// follow it in a pass read ("PARTICLEGENERALPASS"); outside the numbered
// table, so no particle array answers to it.
const KyFixedString& GetGeneralOrder();
// The stream number of a name; kNone for any other.
uint32_t Find(const KyFixedString& semantic);
// Bytes per particle of the stream (12, 36 or 4; 0 for kNone).
uint32_t GetElementSize(uint32_t stream);

}  // namespace KyPSSemantics

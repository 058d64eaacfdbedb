// The process-wide 15-bit pseudo-random generator of the program, giving the
// same sequence as the Windows C runtime's rand and srand.
#pragma once

#include <cstdint>

namespace tov {

constexpr int32_t kRandMax = 0x7FFF;

// 0 to kRandMax. One state for the whole process, seeded 1 until SRand.
int32_t Rand();
void SRand(uint32_t seed);

// The C runtime's names for the same one sequence: the minigames draw
// choices as CRand() modulo n and fractions as RandomUnit().
inline int32_t CRand() { return Rand(); }
// CRand() / kRandMax: 0 to 1, both ends included.
float RandomUnit();

}  // namespace tov

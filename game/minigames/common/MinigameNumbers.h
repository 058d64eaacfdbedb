// The number rules of the minigames' files and scripts: the C library's
// conversions as the games rely on them, made total. Integers saturate at
// 32 bits instead of wrapping or being undefined; reals are read in the "C"
// locale whatever the process locale is, and a text that is not a finite
// number reads as 0.
#pragma once

#include <cstdint>

namespace minigames {

// atoi/atol: leading blanks, an optional sign, decimal digits up to the
// first other character; no digits give 0. Saturates at INT32_MIN/INT32_MAX.
int32_t ReadDecimalInt(const char* text);

// strtol with base 0 ("0x" hexadecimal, a leading 0 octal), for the few
// values that take any base; the same saturation.
int32_t ReadAnyBaseInt(const char* text);

// strtod in the "C" locale over the leading number; no number, "nan",
// "inf" or a value past the float range reads as 0.
float ReadDecimalFloat(const char* text);
// The same reading, told apart: false for a text whose number is not
// finite ("nan", "inf", past the float range, hexadecimal); true with the
// value (0 when there is no number at all) otherwise.
bool ReadFiniteFloat(const char* text, float& value);

// A value taken modulo 65536 into 0..65535, where a 16-bit counter wraps.
uint16_t Modulo16(int64_t value);

// True for a finite float.
bool IsFiniteFloat(float value);

}  // namespace minigames

// Wide texts (wchar_t, one code point each here) to and from the narrow
// Windows-1252 bytes that the game's narrow texts use, with the explicit
// mapping of the bytes 0x80 to 0x9F. A code point the code page lacks becomes
// '?'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tov {

// Converts up to the wide text's end or size - 1 bytes, always terminated;
// answers the bytes written without the terminator, 0 for a null text or a
// size of 0.
size_t WideToNarrow(const wchar_t* text, char* buffer, size_t size);
// Copies up to capacity - 1 characters, always terminated (nothing for a
// capacity of 0); answers the characters copied.
size_t WideStrCopyTruncated(wchar_t* buffer, size_t capacity, const wchar_t* text);
// A converted copy in memory of tov::Malloc; null, with nothing allocated,
// for a null text or when the allocation fails.
char* NewNarrowFromWide(const wchar_t* text);
wchar_t* NewWideFromNarrow(const char* text);
// Frees such a copy; null is ignored.
void FreeConverted(void* copy);

}  // namespace tov

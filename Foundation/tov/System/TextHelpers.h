// Thin, locale-independent layers over the C runtime's formatted printing,
// case-insensitive comparison and string duplication.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace tov {

// The count that asks to write as much as fits.
constexpr size_t kTruncate = static_cast<size_t>(-1);

// Characters the format would produce, without the terminator.
int32_t GetFormattedLength(const char* format, va_list arguments)
    __attribute__((format(printf, 1, 0)));

// Writes at most `count` characters (all that fit for kTruncate) and always
// terminates. Answers the length written when everything fitted; on
// truncation -1 for kTruncate, else the number of characters written. A size
// of 0 answers 0 and writes nothing.
int32_t VsnprintfCount(char* buffer, size_t size, size_t count, const char* format,
                       va_list arguments) __attribute__((format(printf, 4, 0)));
int32_t SnprintfCount(char* buffer, size_t size, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// VsnprintfCount with kTruncate: -1 on truncation.
int32_t Vsnprintf(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));
int32_t Snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Compare with ASCII letters folded to lower case; < 0, 0 or > 0.
int Stricmp(const char* a, const char* b);
int Strnicmp(const char* a, const char* b, size_t count);

// A copy from tov::Malloc (release with tov::Free); null for null.
char* StrDup(const char* text);

}  // namespace tov

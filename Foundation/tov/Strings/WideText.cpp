// Windows-1252 conversions of wide texts.
#include "tov/Strings/WideText.h"

#include <cwchar>

#include "tov/Memory/Memory.h"

namespace tov {
namespace {

// Code points of the bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr uint16_t kCodePage1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char NarrowOf(wchar_t character) {
    const uint32_t code = static_cast<uint32_t>(character);
    // ASCII and 0xA0 to 0xFF have the same value in both encodings. Codes below 0x80 leave here,
    // so the table index code - 0x80 in the next test cannot wrap around.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    // The five unassigned bytes stand for themselves both ways.
    if (code <= 0x9F && kCodePage1252High[code - 0x80] == 0) return static_cast<char>(code);
    // A reverse lookup by linear search: 0x20AC sits at index 0 and gives byte 0x80. Zero entries
    // are gaps, not code points, and must not match.
    for (uint32_t i = 0; i < 32; ++i) {
        if (kCodePage1252High[i] != 0 && kCodePage1252High[i] == code)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

wchar_t WideOf(char byte) {
    // The unsigned cast matters where char is signed: byte 0xE9 would otherwise widen to a
    // negative value instead of 0xE9.
    const uint8_t code = static_cast<uint8_t>(byte);
    if (code >= 0x80 && code <= 0x9F) {
        const uint16_t mapped = kCodePage1252High[code - 0x80];
        // Windows gives the unassigned bytes their own value as a code point.
        return static_cast<wchar_t>(mapped != 0 ? mapped : code);
    }
    return static_cast<wchar_t>(code);
}

}  // namespace

size_t WideToNarrow(const wchar_t* text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t written = 0;
    if (text != nullptr) {
        // One character gives exactly one byte, so a single index serves both buffers. The + 1
        // keeps room for the terminator: size 4 and "abcdef" write "abc" and answer 3.
        for (; text[written] != L'\0' && written + 1 < size; ++written)
            buffer[written] = NarrowOf(text[written]);
    }
    buffer[written] = '\0';
    return written;
}

size_t WideStrCopyTruncated(wchar_t* buffer, size_t capacity, const wchar_t* text) {
    if (buffer == nullptr || capacity == 0) return 0;
    size_t copied = 0;
    if (text != nullptr) {
        for (; text[copied] != L'\0' && copied + 1 < capacity; ++copied)
            buffer[copied] = text[copied];
    }
    buffer[copied] = L'\0';
    return copied;
}

char* NewNarrowFromWide(const wchar_t* text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::wcslen(text);
    // One byte for each character plus the terminator is enough, so the conversion below never
    // truncates.
    auto* copy = static_cast<char*>(Malloc(length + 1));
    if (copy == nullptr) return nullptr;
    WideToNarrow(text, copy, length + 1);
    return copy;
}

wchar_t* NewWideFromNarrow(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != '\0') ++length;
    // The size is in bytes, so the terminator is counted before multiplying by the width of
    // wchar_t.
    auto* copy = static_cast<wchar_t*>(Malloc((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    for (size_t i = 0; i < length; ++i) copy[i] = WideOf(text[i]);
    copy[length] = L'\0';
    return copy;
}

void FreeConverted(void* copy) {
    if (copy != nullptr) Free(copy);
}

}  // namespace tov

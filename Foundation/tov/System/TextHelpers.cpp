// Formatted printing runs in the "C" locale whatever the process locale, so
// number text always uses '.' as its decimal point.
#include "tov/System/TextHelpers.h"

#include <locale.h>

#include <cstdio>
#include <cstring>

#include "tov/Memory/Memory.h"

namespace tov {
namespace {

// Switches the calling thread to the "C" locale for one call.
class CLocaleScope {
public:
    CLocaleScope() {
        // Made on first use and kept for the life of the process. If newlocale fails, m_previous
        // stays null, printing goes on in the current locale and the destructor has nothing to
        // restore.
        static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
        m_previous = s_cLocale != locale_t{} ? uselocale(s_cLocale) : locale_t{};
    }
    ~CLocaleScope() {
        if (m_previous != locale_t{}) uselocale(m_previous);
    }

private:
    locale_t m_previous;
};

// Taking an unsigned char keeps bytes from 0x80 up positive; they pass through unfolded.
int FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

int32_t GetFormattedLength(const char* format, va_list arguments) {
    CLocaleScope locale;
    va_list copy;
    // vsnprintf uses up the list it is given, so measuring on a copy leaves the caller's arguments
    // fit for a later print.
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length;
}

int32_t VsnprintfCount(char* buffer, size_t size, size_t count, const char* format,
                       va_list arguments) {
    if (size == 0 || buffer == nullptr) return 0;
    // Leaves an empty string behind if the measuring pass below reports a format error and the
    // function returns -1.
    buffer[0] = '\0';
    CLocaleScope locale;
    va_list copy;
    va_copy(copy, arguments);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return -1;

    size_t limit = size - 1;
    if (count != kTruncate && count < limit) limit = count;
    // With size 8 and 10 characters needed, the limit is 7: kTruncate writes 7 and answers -1,
    // while a count of 5 writes 5 and answers 5. With exactly 7 needed, everything fits and both
    // the text and its terminator fill the buffer.
    size_t written = static_cast<size_t>(needed) < limit ? static_cast<size_t>(needed) : limit;
    // vsnprintf keeps one place for the terminator.
    std::vsnprintf(buffer, written + 1, format, arguments);
    if (written == static_cast<size_t>(needed)) return needed;
    return count == kTruncate ? -1 : static_cast<int32_t>(written);
}

int32_t SnprintfCount(char* buffer, size_t size, size_t count, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t result = VsnprintfCount(buffer, size, count, format, arguments);
    va_end(arguments);
    return result;
}

int32_t Vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
    return VsnprintfCount(buffer, size, kTruncate, format, arguments);
}

int32_t Snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t result = VsnprintfCount(buffer, size, kTruncate, format, arguments);
    va_end(arguments);
    return result;
}

int Stricmp(const char* a, const char* b) {
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
    for (;; ++left, ++right) {
        int difference = FoldCase(*left) - FoldCase(*right);
        // Testing the left side alone is enough: a zero difference means the right string ends
        // here too. Because folding goes to lower case, '_' (95) sorts before any letter, 'A'
        // included (97 once folded).
        if (difference != 0 || *left == '\0') return difference;
    }
}

int Strnicmp(const char* a, const char* b, size_t count) {
    const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i) {
        int difference = FoldCase(left[i]) - FoldCase(right[i]);
        if (difference != 0 || left[i] == '\0') return difference;
    }
    // Reached when the first count characters match, and also for a count of 0, which reads
    // neither string.
    return 0;
}

char* StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Malloc(length + 1));
    // The extra byte carries the terminator along. When the allocation fails the result is null,
    // just as for null text.
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace tov

// The minigames' number rules over the C library's conversions.
#include "game/minigames/common/MinigameNumbers.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace minigames {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int32_t Saturate(long long value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The "C" locale, made once; strtod_l reads with it whatever setlocale says.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

int32_t ReadDecimalInt(const char* text) {
    if (text == nullptr) return 0;
    while (IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulated as a magnitude that stops growing past the 32-bit range,
    // so any number of digits is read without overflow.
    long long magnitude = 0;
    constexpr long long kCap = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (magnitude <= kCap) magnitude = magnitude * 10 + (*text - '0');
    }
    return Saturate(negative ? -magnitude : magnitude);
}

int32_t ReadAnyBaseInt(const char* text) {
    if (text == nullptr) return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 0);
    // strtoll itself saturates at the 64-bit range, which Saturate narrows.
    return end == text ? 0 : Saturate(value);
}

bool ReadFiniteFloat(const char* text, float& value) {
    value = 0.0f;
    if (text == nullptr) return true;
    const char* start = text;
    while (IsBlank(*start)) ++start;
    // Only digits, a sign and a point may begin a number here: strtod's
    // "nan", "inf" and hexadecimal forms are not numbers of these files.
    const char* probe = start;
    if (*probe == '+' || *probe == '-') ++probe;
    if (*probe == '0' && (probe[1] == 'x' || probe[1] == 'X')) return false;
    if (*probe == 'n' || *probe == 'N' || *probe == 'i' || *probe == 'I') return false;
    if (!((*probe >= '0' && *probe <= '9') || *probe == '.')) return true;
    char* end = nullptr;
    const double read = strtod_l(start, &end, CLocale());
    if (end == start) return true;
    if (!std::isfinite(read)) return false;
    if (std::fabs(read) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(read);
    return true;
}

float ReadDecimalFloat(const char* text) {
    float value = 0.0f;
    return ReadFiniteFloat(text, value) ? value : 0.0f;
}

uint16_t Modulo16(int64_t value) {
    return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
}

bool IsFiniteFloat(float value) {
    return std::isfinite(value);
}

}  // namespace minigames

// Text form, order and random creation of 16-byte ids.
#include "tov/Math/ID128.h"

#include <cstring>

#include "tov/Math/Random.h"

namespace tov {
namespace {

// The byte behind each pair of digits of the text form: the first three GUID
// fields are little-endian numbers written most significant digit first.
constexpr uint8_t kTextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

bool IsIdPadding(char c) {
    return c == ' ' || c == '\t' || c == '{' || c == '}';
}

}  // namespace

utf8string ID128::ToString() const {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[33];
    for (int i = 0; i < 16; ++i) {
        uint8_t byte = bytes[kTextOrder[i]];
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0xF];
    }
    text[32] = '\0';
    return utf8string(text, 32);
}

bool ID128::FromGUIDString(const char* text) {
    if (text == nullptr) return false;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && IsIdPadding(*begin)) ++begin;
    while (end > begin && IsIdPadding(end[-1])) --end;

    char digits[32];
    uint32_t digitCount = 0;
    for (const char* c = begin; c < end; ++c) {
        if (*c == '-') continue;
        if (digitCount == 32 || HexDigitValue(*c) < 0) return false;
        digits[digitCount++] = *c;
    }
    if (digitCount != 32) return false;

    for (int i = 0; i < 16; ++i) {
        bytes[kTextOrder[i]] = static_cast<uint8_t>(HexDigitValue(digits[2 * i]) << 4 |
                                                    HexDigitValue(digits[2 * i + 1]));
    }
    return true;
}

int ID128::Compare(const ID128& other) const {
    return std::memcmp(bytes, other.bytes, 16);
}

bool ID128::IsZero() const {
    return Compare(ID128()) == 0;
}

ID128& ID128::CreateRandom(ID128& out) {
    for (uint8_t& byte : out.bytes) byte = static_cast<uint8_t>(Rand() & 0xFF);
    out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3F) | 0x80);
    out.bytes[7] = static_cast<uint8_t>((out.bytes[7] & 0x0F) | 0x40);
    return out;
}

}  // namespace tov

// Text forms of the foundation's values. Conversions go through the runtime
// library's rules (base-0 integers, strtod syntax) bound to the "C" locale,
// so a process running under another locale still reads and writes '.'.
#include "tov/Math/ValueText.h"

#include <locale.h>
#include <stdlib.h>
#include <strings.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace tov {
namespace {

// Converts typed values to text and back in three layers. The Convert functions at the bottom
// report where they stopped reading, and the per-type parsers compare that position with the end
// of the text to decide their answer. The per-type printers build on shared helpers for integers
// and for lists of floats. On top, a data-type code is turned into a typed pointer by one switch,
// and overloads lead from there to the same per-type functions. The locale object, created on
// first use, is the only state kept between calls.
locale_t CLocale() {
    // Lives for the whole process; newlocale only fails when out of memory,
    // and a null locale_t then means the global locale.
    static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return kLocale;
}

// end must point into the buffer of this same text. Empty text passes, because a conversion that
// reads nothing leaves end at the start, which is also the end. A text of blanks alone fails for
// the same reason: end goes back to the start, before the blanks.
bool UsedWholeText(const utf8string& text, const char* end) {
    return end == text.c_str() + text.size();
}

// Skips the same blanks that strtoull_l skips (space and tab through carriage return), so the
// character tested is the one the conversion took as the sign.
bool StartsNegative(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    return *text == '-';
}

// The runtime library's 32-bit conversions, whose long is 32 bits wide:
// signed values saturate; an unsigned magnitude beyond 32 bits gives the
// largest value and a minus sign negates modulo 2^32.
int32_t ConvertSigned32(const char* text, const char** end) {
    char* stop = nullptr;
    long long value = strtoll_l(text, &stop, 0, CLocale());
    *end = stop;
    // The conversion runs in 64 bits, so a number too large for 32 bits is still seen here:
    // "3000000000" gives 2147483647. Text beyond 64 bits has already been saturated by strtoll_l
    // and ends at the same limits.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t ConvertUnsigned32(const char* text, const char** end) {
    char* stop = nullptr;
    // strtoull_l sets errno on overflow but does not clear it on success; an ERANGE left by an
    // earlier call would turn a good number into the largest value.
    errno = 0;
    unsigned long long value = strtoull_l(text, &stop, 0, CLocale());
    bool overflow = errno == ERANGE;
    *end = stop;
    bool negative = stop != text && StartsNegative(text);
    // strtoull_l negates in 64 bits when it meets a minus sign, so negating again recovers the
    // magnitude for the 32-bit test. "-1" arrives as 2^64 − 1, has magnitude 1 and becomes
    // 4294967295; "-4294967296" has a magnitude beyond 32 bits and gives the largest value.
    unsigned long long magnitude = negative ? 0 - value : value;
    if (overflow || magnitude > UINT32_MAX) return UINT32_MAX;
    return negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
}

// Follows strtod, so exponents, hexadecimal floats, "inf" and "nan" are accepted as well as plain
// decimals.
double ConvertDouble(const char* text, const char** end) {
    char* stop = nullptr;
    double value = strtod_l(text, &stop, CLocale());
    *end = stop;
    return value;
}

// "%f": six decimals.
void AppendFixed(utf8string& out, double value) {
    // Room for the longest double: a sign, 309 integer digits, the point and six decimals make 317
    // characters, so the conversion cannot run out of space.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

template <typename Integer>
bool FormatInteger(Integer value, utf8string& out) {
    // The longest 64-bit values take 20 characters, sign included.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.assign(buffer, result.ptr);
    return true;
}

// Writes the floats between the given separators: prefix v0 separator v1 ... suffix.
bool FormatFloats(const float* values, int count, const char* prefix, const char* separator,
                  const char* suffix, utf8string& out) {
    // assign drops the old text, and everything after it appends. The values 1 and 2.5 with "<",
    // ", " and ">" give "<1.000000, 2.500000>".
    out.assign(prefix);
    for (int i = 0; i < count; ++i) {
        if (i > 0) out.append(separator);
        AppendFixed(out, values[i]);
    }
    out.append(suffix);
    return true;
}

using Tokens = std::vector<utf8string, StdAllocator<utf8string>>;

// Converts exactly `count` tokens into `values` (a different count changes
// nothing); a token with characters left over stores its prefix, or keeps the
// old value when keepBadEntries is set.
bool ParseFloats(const utf8string& text, float* values, uint32_t count, bool keepBadEntries) {
    Tokens tokens;
    // The count is checked before anything is stored, so a refused text leaves values as they
    // were.
    if (text.split(kValueTextDelimiters, tokens) != count) return false;
    bool whole = true;
    for (uint32_t i = 0; i < count; ++i) {
        const char* end = nullptr;
        float value = static_cast<float>(ConvertDouble(tokens[i].c_str(), &end));
        bool used = UsedWholeText(tokens[i], end);
        // One bad token makes the answer false for good, but the loop goes on so that later tokens
        // are still stored. For the tokens "1x" and "2", the first converts to 1 with "x" left
        // over: values become 1 and 2, or keep the old first entry when keepBadEntries is set.
        whole = whole && used;
        if (used || !keepBadEntries) values[i] = value;
    }
    return whole;
}

}  // namespace

bool FormatBool(bool value, utf8string& out) {
    out.assign(value ? "true" : "false");
    return true;
}

bool FormatChar(const utf8char_t& value, utf8string& out) {
    out.assign(value.c_str());
    return true;
}

// The small integer types are printed as numbers, not as characters: 65 gives "65".
bool FormatSInt8(int8_t value, utf8string& out) {
    return FormatInteger<int32_t>(value, out);
}
bool FormatUInt8(uint8_t value, utf8string& out) {
    return FormatInteger<uint32_t>(value, out);
}
bool FormatSInt16(int16_t value, utf8string& out) {
    return FormatInteger<int32_t>(value, out);
}
bool FormatUInt16(uint16_t value, utf8string& out) {
    return FormatInteger<uint32_t>(value, out);
}
bool FormatSInt32(int32_t value, utf8string& out) {
    return FormatInteger(value, out);
}
bool FormatUInt32(uint32_t value, utf8string& out) {
    return FormatInteger(value, out);
}
bool FormatSInt64(int64_t value, utf8string& out) {
    return FormatInteger(value, out);
}
bool FormatUInt64(uint64_t value, utf8string& out) {
    return FormatInteger(value, out);
}

bool FormatFloat32(float value, utf8string& out) {
    // AppendFixed only appends, so the old text has to go first. Six decimals do not preserve
    // small values: 0.0000001 prints as "0.000000" and reads back as 0.
    out.clear();
    AppendFixed(out, value);
    return true;
}

bool FormatFloat64(double value, utf8string& out) {
    out.clear();
    AppendFixed(out, value);
    return true;
}

bool FormatPoint2(const Point2& value, utf8string& out) {
    const float values[] = {value.x, value.y};
    return FormatFloats(values, 2, "<", ", ", ">", out);
}

bool FormatPoint3(const Point3& value, utf8string& out) {
    const float values[] = {value.x, value.y, value.z};
    return FormatFloats(values, 3, "<", ", ", ">", out);
}

// Colours differ from points only in their brackets. Both kinds are in kValueTextDelimiters, so
// the parsers take either style.
bool FormatColor(const Color& value, utf8string& out) {
    const float values[] = {value.r, value.g, value.b};
    return FormatFloats(values, 3, "[", ", ", "]", out);
}

bool FormatColorA(const ColorA& value, utf8string& out) {
    const float values[] = {value.r, value.g, value.b, value.a};
    return FormatFloats(values, 4, "[", ", ", "]", out);
}

bool FormatMatrix3(const Matrix3& value, utf8string& out) {
    out.assign("{ ");
    for (int r = 0; r < 3; ++r) {
        // FormatFloats replaces its output, so each row is built in a string of its own before it
        // is added to the matrix text.
        utf8string row;
        FormatFloats(value.m[r], 3, "(", ", ", ")", row);
        if (r > 0) out.append(", ");
        out.append(row);
    }
    out.append(" }");
    return true;
}

bool CopyStringValue(const utf8string& from, utf8string& to) {
    if (&from != &to) to = from;
    return true;
}

// Blanks are not trimmed and numbers are not converted, so " true" and "01" both answer false.
bool ParseBool(const utf8string& text, bool& value) {
    if (text == "1" || strcasecmp(text.c_str(), "true") == 0) {
        value = true;
        return true;
    }
    if (text == "0" || strcasecmp(text.c_str(), "false") == 0) {
        value = false;
        return true;
    }
    return false;
}

bool ParseUtf8Char(const utf8string& text, utf8char_t& value) {
    uint32_t length = text.length();
    // The limit relies on length() counting characters rather than bytes, since a single UTF-8
    // character can take up to four bytes.
    if (length > 1) return false;
    value = length == 0 ? utf8char_t() : utf8char_t(text.c_str());
    return true;
}

bool ParseSInt8(const utf8string& text, int8_t& value) {
    const char* end = nullptr;
    int32_t converted = ConvertSigned32(text.c_str(), &end);
    // The range is tested on the 32-bit number before the cast, so "300" is refused instead of
    // wrapping to 44. The accepted range is −127 to 127.
    if (!UsedWholeText(text, end) || converted <= -128 || converted >= 128) return false;
    value = static_cast<int8_t>(converted);
    return true;
}

bool ParseUInt8(const utf8string& text, uint8_t& value) {
    const char* end = nullptr;
    uint32_t converted = ConvertUnsigned32(text.c_str(), &end);
    // A minus sign has already wrapped in ConvertUnsigned32: "-1" arrives as 4294967295 and is
    // refused here. Base 0 still applies, so "010" stores 8 and "0x1F" stores 31.
    if (!UsedWholeText(text, end) || converted > 255) return false;
    value = static_cast<uint8_t>(converted);
    return true;
}

bool ParseSInt16(const utf8string& text, int16_t& value) {
    const char* end = nullptr;
    int32_t converted = ConvertSigned32(text.c_str(), &end);
    // Numbers beyond 32 bits arrive saturated, which still lies outside these limits, so they are
    // refused too.
    if (!UsedWholeText(text, end) || converted < -0x7FFF || converted > 0x7FFF) return false;
    value = static_cast<int16_t>(converted);
    return true;
}

bool ParseUInt16(const utf8string& text, uint16_t& value) {
    const char* end = nullptr;
    uint32_t converted = ConvertUnsigned32(text.c_str(), &end);
    // "65535" is the largest text accepted; a number that overflowed 32 bits arrives as the
    // largest 32-bit value and fails here.
    if (!UsedWholeText(text, end) || converted > 0xFFFF) return false;
    value = static_cast<uint16_t>(converted);
    return true;
}

bool ParseSInt32(const utf8string& text, int32_t& value) {
    const char* end = nullptr;
    // Stored before the check, so "12abc" sets value to 12 and answers false; a caller that needs
    // the old value on failure must keep a copy. Saturation does not count as failure:
    // "3000000000" stores 2147483647 and answers true.
    value = ConvertSigned32(text.c_str(), &end);
    return UsedWholeText(text, end);
}

bool ParseUInt32(const utf8string& text, uint32_t& value) {
    const char* end = nullptr;
    // Negative text succeeds by wrapping: "-1" stores 4294967295 and answers true.
    value = ConvertUnsigned32(text.c_str(), &end);
    return UsedWholeText(text, end);
}

bool ParseSInt64(const utf8string& text, int64_t& value) {
    char* end = nullptr;
    // strtoll_l itself saturates at the 64-bit limits, so no clamp follows it as in the 32-bit
    // form.
    value = strtoll_l(text.c_str(), &end, 0, CLocale());
    return UsedWholeText(text, end);
}

bool ParseUInt64(const utf8string& text, uint64_t& value) {
    char* end = nullptr;
    // The 64-bit wrap of a minus sign is kept as it is: "-1" stores 18446744073709551615.
    value = strtoull_l(text.c_str(), &end, 0, CLocale());
    return UsedWholeText(text, end);
}

bool ParseFloat32(const utf8string& text, float& value) {
    const char* end = nullptr;
    // Read as a double and then narrowed. A comma ends the number, so "1,5" stores 1 and answers
    // false.
    value = static_cast<float>(ConvertDouble(text.c_str(), &end));
    return UsedWholeText(text, end);
}

bool ParseFloat64(const utf8string& text, double& value) {
    const char* end = nullptr;
    value = ConvertDouble(text.c_str(), &end);
    return UsedWholeText(text, end);
}

bool ParsePoint2(const utf8string& text, Point2& value) {
    // Starts from the current components, so when ParseFloats refuses the token count the
    // write-back below puts the same values back.
    float values[2] = {value.x, value.y};
    bool whole = ParseFloats(text, values, 2, false);
    value = {values[0], values[1]};
    return whole;
}

bool ParsePoint3(const utf8string& text, Point3& value) {
    float values[3] = {value.x, value.y, value.z};
    bool whole = ParseFloats(text, values, 3, false);
    value = {values[0], values[1], values[2]};
    return whole;
}

bool ParsePoint3(const utf8string& text, Color& value) {
    // Goes through the point parser, with r, g and b in the places of x, y and z, and so keeps its
    // rules for bad tokens and wrong counts.
    Point3 point{value.r, value.g, value.b};
    bool whole = ParsePoint3(text, point);
    value = {point.x, point.y, point.z};
    return whole;
}

bool ParseColorA(const utf8string& text, ColorA& value) {
    float values[4] = {value.r, value.g, value.b, value.a};
    // Alpha has no default: a text with only three components is refused and the colour stays
    // unchanged.
    bool whole = ParseFloats(text, values, 4, false);
    value = {values[0], values[1], values[2], values[3]};
    return whole;
}

bool ParseMatrix3(const utf8string& text, Matrix3& value) {
    // The nine floats are filled in row order straight into the matrix, so counting from 0, token
    // 5 lands in m[1][2]. No temporary is needed because refused tokens leave their entries alone.
    return ParseFloats(text, &value.m[0][0], 9, true);
}

bool FormatAssetID(const AssetID& value, utf8string& out) {
    return CopyStringValue(value.urn, out);
}

bool ParseAssetID(const utf8string& text, AssetID& value) {
    value.urn = text;
    return true;
}

//===-- Selection by data-type code -------------------------------------===//

namespace {

enum ValueTextCode : uint32_t {
    kBoolCode = 0xF0000001,
    kCharCode = 0xF0000002,
    kSInt8Code = 0xF0000003,
    kUInt8Code = 0xF0000004,
    kSInt16Code = 0xF0000005,
    kUInt16Code = 0xF0000006,
    kSInt32Code = 0xF0000007,
    kUInt32Code = 0xF0000008,
    kSInt64Code = 0xF0000009,
    kUInt64Code = 0xF000000A,
    kFloat32Code = 0xF000000B,
    kFloat64Code = 0xF000000C,
    kStringCode = 0xF000000D,
    kPoint2Code = 0xF000000E,
    kPoint3Code = 0xF000000F,
    kMatrix3Code = 0xF0000011,
    kColorCode = 0xF0000012,
    kColorACode = 0xF0000013,
    kAssetIDCode = 0xF0000015,
};

// One switch serves both directions: Visit calls the visitor with the
// typed pointer of the code's type.
template <typename Visitor>
bool VisitValueOfType(uint32_t dataType, void* value, Visitor&& visit) {
    // The casts are unchecked, so value must really point at the type its code names. The visitors
    // are generic lambdas whose bodies are compiled for each case, so a new type needs a code, a
    // case here, and both a FormatTyped and a ParseTyped overload.
    switch (dataType) {
        case kBoolCode:
            return visit(static_cast<bool*>(value));
        case kCharCode:
            return visit(static_cast<utf8char_t*>(value));
        case kSInt8Code:
            return visit(static_cast<int8_t*>(value));
        case kUInt8Code:
            return visit(static_cast<uint8_t*>(value));
        case kSInt16Code:
            return visit(static_cast<int16_t*>(value));
        case kUInt16Code:
            return visit(static_cast<uint16_t*>(value));
        case kSInt32Code:
            return visit(static_cast<int32_t*>(value));
        case kUInt32Code:
            return visit(static_cast<uint32_t*>(value));
        case kSInt64Code:
            return visit(static_cast<int64_t*>(value));
        case kUInt64Code:
            return visit(static_cast<uint64_t*>(value));
        case kFloat32Code:
            return visit(static_cast<float*>(value));
        case kFloat64Code:
            return visit(static_cast<double*>(value));
        case kStringCode:
            return visit(static_cast<utf8string*>(value));
        case kPoint2Code:
            return visit(static_cast<Point2*>(value));
        case kPoint3Code:
            return visit(static_cast<Point3*>(value));
        case kMatrix3Code:
            return visit(static_cast<Matrix3*>(value));
        case kColorCode:
            return visit(static_cast<Color*>(value));
        case kColorACode:
            return visit(static_cast<ColorA*>(value));
        case kAssetIDCode:
            return visit(static_cast<AssetID*>(value));
        default:
            // The visitor is not called for an unlisted code, so nothing is read or written.
            return false;
    }
}

// The printer and the parser of each type, by overload.
bool FormatTyped(const bool& v, utf8string& out) { return FormatBool(v, out); }
bool FormatTyped(const utf8char_t& v, utf8string& out) { return FormatChar(v, out); }
bool FormatTyped(const int8_t& v, utf8string& out) { return FormatSInt8(v, out); }
bool FormatTyped(const uint8_t& v, utf8string& out) { return FormatUInt8(v, out); }
bool FormatTyped(const int16_t& v, utf8string& out) { return FormatSInt16(v, out); }
bool FormatTyped(const uint16_t& v, utf8string& out) { return FormatUInt16(v, out); }
bool FormatTyped(const int32_t& v, utf8string& out) { return FormatSInt32(v, out); }
bool FormatTyped(const uint32_t& v, utf8string& out) { return FormatUInt32(v, out); }
bool FormatTyped(const int64_t& v, utf8string& out) { return FormatSInt64(v, out); }
bool FormatTyped(const uint64_t& v, utf8string& out) { return FormatUInt64(v, out); }
bool FormatTyped(const float& v, utf8string& out) { return FormatFloat32(v, out); }
bool FormatTyped(const double& v, utf8string& out) { return FormatFloat64(v, out); }
bool FormatTyped(const utf8string& v, utf8string& out) { return CopyStringValue(v, out); }
bool FormatTyped(const Point2& v, utf8string& out) { return FormatPoint2(v, out); }
bool FormatTyped(const Point3& v, utf8string& out) { return FormatPoint3(v, out); }
bool FormatTyped(const Matrix3& v, utf8string& out) { return FormatMatrix3(v, out); }
bool FormatTyped(const Color& v, utf8string& out) { return FormatColor(v, out); }
bool FormatTyped(const ColorA& v, utf8string& out) { return FormatColorA(v, out); }
bool FormatTyped(const AssetID& v, utf8string& out) { return FormatAssetID(v, out); }

// The value parameters are non-const references, which bind only to the matching arithmetic type;
// an int16_t cannot slip into the int32_t parser through a conversion.
bool ParseTyped(const utf8string& t, bool& v) { return ParseBool(t, v); }
bool ParseTyped(const utf8string& t, utf8char_t& v) { return ParseUtf8Char(t, v); }
bool ParseTyped(const utf8string& t, int8_t& v) { return ParseSInt8(t, v); }
bool ParseTyped(const utf8string& t, uint8_t& v) { return ParseUInt8(t, v); }
bool ParseTyped(const utf8string& t, int16_t& v) { return ParseSInt16(t, v); }
bool ParseTyped(const utf8string& t, uint16_t& v) { return ParseUInt16(t, v); }
bool ParseTyped(const utf8string& t, int32_t& v) { return ParseSInt32(t, v); }
bool ParseTyped(const utf8string& t, uint32_t& v) { return ParseUInt32(t, v); }
bool ParseTyped(const utf8string& t, int64_t& v) { return ParseSInt64(t, v); }
bool ParseTyped(const utf8string& t, uint64_t& v) { return ParseUInt64(t, v); }
bool ParseTyped(const utf8string& t, float& v) { return ParseFloat32(t, v); }
bool ParseTyped(const utf8string& t, double& v) { return ParseFloat64(t, v); }
bool ParseTyped(const utf8string& t, utf8string& v) { return CopyStringValue(t, v); }
bool ParseTyped(const utf8string& t, Point2& v) { return ParsePoint2(t, v); }
bool ParseTyped(const utf8string& t, Point3& v) { return ParsePoint3(t, v); }
bool ParseTyped(const utf8string& t, Matrix3& v) { return ParseMatrix3(t, v); }
// Resolves to the Color overload of ParsePoint3, which expects three components.
bool ParseTyped(const utf8string& t, Color& v) { return ParsePoint3(t, v); }
bool ParseTyped(const utf8string& t, ColorA& v) { return ParseColorA(t, v); }
bool ParseTyped(const utf8string& t, AssetID& v) { return ParseAssetID(t, v); }

}  // namespace

bool HasValueText(uint32_t dataType) {
    // The null pointer is only cast, not dereferenced, since the visitor ignores its argument.
    // Asking the same switch keeps this answer in step with the codes that can be formatted and
    // parsed.
    return VisitValueOfType(dataType, nullptr, [](auto*) { return true; });
}

bool FormatValueOfType(uint32_t dataType, const void* value, utf8string& out) {
    if (value == nullptr) return false;
    // The const_cast only satisfies the shared switch: FormatTyped takes its value by const
    // reference, so the value is not modified through it. Code 0xF000000E with the point (1, 2)
    // gives "<1.000000, 2.000000>".
    return VisitValueOfType(dataType, const_cast<void*>(value),
                            [&](auto* typed) { return FormatTyped(*typed, out); });
}

bool ParseValueOfType(uint32_t dataType, const utf8string& text, void* value) {
    if (value == nullptr) return false;
    // False can mean an unlisted code or a text that was not fully used. In the second case value
    // may already have changed, depending on its type: "12abc" changes an int32_t but leaves an
    // int8_t alone.
    return VisitValueOfType(dataType, value, [&](auto* typed) { return ParseTyped(text, *typed); });
}

}  // namespace tov

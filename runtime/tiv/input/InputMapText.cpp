// Attribute values of the action-map file.
#include "runtime/tiv/input/InputMapText.h"

#include <locale.h>
#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tov/Math/ValueText.h"

namespace InputMapText {

namespace {

// A fixed "C" locale keeps the decimal point a dot whatever locale the program runs in; under one
// with a decimal comma, "1.5" could read as 1. It is created once and kept.
locale_t NumberLocale() {
    static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return kLocale;
}

// "%d": blanks, a sign and digits at the start; the low 32 bits are kept.
bool LeadingInteger(const char* text, int32_t& out) {
    if (text == nullptr) return false;
    char* end = nullptr;
    // Reading stops at the first character that doesn't fit, so "12abc" gives 12 and, in base 10,
    // "0x10" gives 0. Going through 64 bits lets "4294967295" keep its bits as -1.
    const long long value = strtoll_l(text, &end, 10, NumberLocale());
    if (end == text) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// A number, or no text at all (absent or empty: 0): the value is settled.
bool NumberOrNothing(const char* text, uint32_t& out) {
    int32_t number = 0;
    if (LeadingInteger(text, number)) {
        out = static_cast<uint32_t>(number);
        return true;
    }
    // Set even when the result is false, so callers start their name lookup from 0.
    out = 0;
    return text == nullptr || text[0] == '\0';
}

std::string Trimmed(const std::string& piece) {
    const char* blanks = " \t\n\r";
    const size_t first = piece.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    // For " AB " the first is 1 and the last is 2, so 2 - 1 + 1 = 2 characters are kept.
    return piece.substr(first, piece.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool ReadInteger(const TiXmlElement& element, const char* name, int32_t& out) {
    return LeadingInteger(element.Attribute(name), out);
}

bool ReadReal(const TiXmlElement& element, const char* name, float& out) {
    const char* text = element.Attribute(name);
    if (text == nullptr) return false;
    char* end = nullptr;
    const double value = strtod_l(text, &end, NumberLocale());
    // Every failure leaves out unchanged, which lets callers preset a default. Text after the
    // number is ignored.
    if (end == text) return false;
    const auto narrowed = static_cast<float>(value);
    // Tested after narrowing, so that 1e39, finite as a double but too large for a float, is
    // refused along with infinities and NaN.
    if (!std::isfinite(narrowed)) return false;
    out = narrowed;
    return true;
}

bool ReadNameOrNumber(const TiXmlElement& element, const char* name,
                      const InputNameTables::Table& table, uint32_t& out) {
    const char* text = element.Attribute(name);
    if (NumberOrNothing(text, out)) return true;
    // The text can't be null here, because NumberOrNothing settles that case. It is looked up as
    // it stands, without the trimming and upper-casing of ReadFlagList.
    const auto found = table.find(std::string_view(text));
    if (found == table.end()) return false;
    out = found->second;
    return true;
}

bool ReadFlagList(const TiXmlElement& element, const char* name,
                  const InputNameTables::Table& table, uint32_t& out) {
    const char* text = element.Attribute(name);
    // A leading number settles the whole attribute, and anything after it is ignored.
    if (NumberOrNothing(text, out)) return true;
    std::string upper(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start <= upper.size()) {
        size_t bar = upper.find('|', start);
        if (bar == std::string::npos) bar = upper.size();
        const std::string piece = upper.substr(start, bar - start);
        // After the last piece start becomes size + 1, which ends the loop. For "A|B" it goes 0,
        // 2, 4.
        start = bar + 1;
        if (piece.empty()) continue;
        const auto found = table.find(Trimmed(piece));
        if (found == table.end()) return false;
        out |= found->second;
    }
    return true;
}

bool ReadCategory(const TiXmlElement& element, const char* name, uint64_t& out) {
    const char* text = element.Attribute(name);
    if (text == nullptr) return false;
    // Base 0 accepts hexadecimal with 0x, octal with a leading 0, and decimal. Text without a
    // number gives 0 and still returns true, so the caller has to check the value.
    out = strtoull_l(text, nullptr, 0, NumberLocale());
    return true;
}

void WriteInteger(TiXmlElement& element, const char* name, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    element.SetAttribute(name, text);
}

void WriteReal(TiXmlElement& element, const char* name, float value) {
    tov::utf8string text;
    tov::FormatFloat32(value, text);
    element.SetAttribute(name, text.c_str());
}

std::string FlagListText(const InputNameTables::Table& table, uint32_t value) {
    std::string text;
    uint32_t remaining = value;
    if (remaining != 0) {
        for (const auto& [flagName, bits] : table) {
            // A name is used only if all its bits are still left, so table order decides between
            // names that overlap.
            if ((remaining & bits) != bits) continue;
            if (!text.empty()) text += '|';
            text += flagName;
            remaining &= ~bits;
            if (remaining == 0) break;
        }
    }
    // Bits without a name turn the whole value into a number. With names for 0x2 and 0x100 only,
    // 0x102 becomes two names but 0x112 becomes "274". Zero gives empty text, which ReadFlagList
    // takes as 0.
    if (remaining == 0) return text;
    char number[16];
    std::snprintf(number, sizeof(number), "%d", static_cast<int32_t>(value));
    return number;
}

void WriteFlagList(TiXmlElement& element, const char* name, const InputNameTables::Table& table,
                   uint32_t value) {
    element.SetAttribute(name, FlagListText(table, value).c_str());
}

void WriteNameOrNumber(TiXmlElement& element, const char* name,
                       const InputNameTables::Table& table, uint32_t value) {
    if (const char* found = InputNameTables::NameOf(table, value)) {
        element.SetAttribute(name, found);
    } else {
        // Values above the signed range come out negative, such as 0xFFFFFFFF as "-1", and
        // ReadNameOrNumber turns them back into the same bits.
        WriteInteger(element, name, static_cast<int32_t>(value));
    }
}

}  // namespace InputMapText

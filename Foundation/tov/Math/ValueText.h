// The fixed text forms of the foundation's values: one printer and one parser
// per type. Numbers are read and written in the "C" locale whatever the
// process locale is.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Math/Color.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Separators of every vector, colour and matrix text.
constexpr const char* kValueTextDelimiters = " \t,<>(){}[]";

// Printers replace `out` and answer true.
bool FormatBool(bool value, utf8string& out);  // "true" / "false"
bool FormatChar(const utf8char_t& value, utf8string& out);
bool FormatSInt8(int8_t value, utf8string& out);   // "%d"
bool FormatUInt8(uint8_t value, utf8string& out);  // "%u"
bool FormatSInt16(int16_t value, utf8string& out);
bool FormatUInt16(uint16_t value, utf8string& out);
bool FormatSInt32(int32_t value, utf8string& out);
bool FormatUInt32(uint32_t value, utf8string& out);
bool FormatSInt64(int64_t value, utf8string& out);          // "%lld"
bool FormatUInt64(uint64_t value, utf8string& out);         // "%llu"
bool FormatFloat32(float value, utf8string& out);           // "%f"
bool FormatFloat64(double value, utf8string& out);          // "%f"
bool FormatPoint2(const Point2& value, utf8string& out);    // "<%f, %f>"
bool FormatPoint3(const Point3& value, utf8string& out);    // "<%f, %f, %f>"
bool FormatColor(const Color& value, utf8string& out);      // "[%f, %f, %f]"
bool FormatColorA(const ColorA& value, utf8string& out);    // "[%f, %f, %f, %f]"
bool FormatMatrix3(const Matrix3& value, utf8string& out);  // "{ (%f, %f, %f), ... }" by rows
// Text to text in either direction; copying a string onto itself does nothing.
bool CopyStringValue(const utf8string& from, utf8string& to);
// The URN text only; the flag and the value are not printed.
bool FormatAssetID(const AssetID& value, utf8string& out);

// Parsers answer true only when the whole text was used.
// "1"/"true" and "0"/"false" in any letter case; else false, value unchanged.
bool ParseBool(const utf8string& text, bool& value);
// Empty text: the empty character; one character: it; more: false, unchanged.
bool ParseUtf8Char(const utf8string& text, utf8char_t& value);
// Integers use base 0 ("0x" hexadecimal, a leading 0 octal) after optional
// blanks and sign. The 8- and 16-bit forms store only a whole text in range
// (the signed ones refuse -128 and -32768); the 32- and 64-bit forms and the
// floats store the converted prefix whatever follows it. An empty text is 0.
bool ParseSInt8(const utf8string& text, int8_t& value);
bool ParseUInt8(const utf8string& text, uint8_t& value);
bool ParseSInt16(const utf8string& text, int16_t& value);
bool ParseUInt16(const utf8string& text, uint16_t& value);
bool ParseSInt32(const utf8string& text, int32_t& value);
bool ParseUInt32(const utf8string& text, uint32_t& value);
bool ParseSInt64(const utf8string& text, int64_t& value);
bool ParseUInt64(const utf8string& text, uint64_t& value);
bool ParseFloat32(const utf8string& text, float& value);
bool ParseFloat64(const utf8string& text, double& value);
// Vectors: the text splits on kValueTextDelimiters into exactly 2, 3, 4 or 9
// tokens, else false with the value unchanged. Every component is stored even
// when its token has characters left over (the answer is then false); the
// matrix keeps the old entry for such a token.
bool ParsePoint2(const utf8string& text, Point2& value);
bool ParsePoint3(const utf8string& text, Point3& value);
bool ParsePoint3(const utf8string& text, Color& value);
bool ParseColorA(const utf8string& text, ColorA& value);
bool ParseMatrix3(const utf8string& text, Matrix3& value);
// Replaces the URN text and succeeds; the flag and the value stay as the
// caller set them.
bool ParseAssetID(const utf8string& text, AssetID& value);

// ---- Selection by data-type code (0xF0000001 Bool ... 0xF0000015 AssetID),
// the one road for properties, the database and components. `value` points
// at a variable of the code's type: bool, utf8char_t, int8_t ... uint64_t,
// float, double, utf8string, Point2, Point3, Matrix3, Color, ColorA, AssetID.
// A code without a text form (0xF0000010, 0xF0000014, anything outside the
// list) converts nothing and answers false.
bool HasValueText(uint32_t dataType);
bool FormatValueOfType(uint32_t dataType, const void* value, utf8string& out);
bool ParseValueOfType(uint32_t dataType, const utf8string& text, void* value);

}  // namespace tov

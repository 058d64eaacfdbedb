// Writing value trees as JSON text: the standard indentation, string escaping,
// number text and a sink that collects the text in a string.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

// Large enough for "%f" of the largest double (309 integer digits).
constexpr size_t kJSONNumberTextSize = 330;

// Writes depth tabs.
void JSONWriteIndentTabs(JSONWriteFunc write, void* userData, int32_t depth);

// Escapes quote, backslash, slash and \b \f \n \r \t; every byte of 0x80 and
// above becomes its own \u00XX, which the parser turns back into that byte, so
// UTF-8 text survives a write and a read. A null text gives an empty result.
tov::utf8string JSONEscapeString(const char* text);

// True for the text forms of 128-bit ids: 32 hexadecimal digits once blanks,
// tabs and braces at both ends and every '-' are removed.
bool JSONLooksLikeID(const tov::utf8string& text);

// The text a number is written as, in the "C" locale: "%f" when that reads back
// to the same double (so typical files keep their familiar form), otherwise the
// shortest text that reads back exactly. A non-finite value has no JSON text:
// it is written as null and logged.
void JSONFormatNumber(double value, char (&text)[kJSONNumberTextSize]);
// "%f" in the "C" locale, for the debug dumps.
void JSONFormatFixed(double value, char (&text)[kJSONNumberTextSize]);

// A write callback whose user data is a tov::utf8string to append to.
void JSONWriteToStringSink(void* userData, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Appends the value's text, tab-indented, to `out`.
void JSONWriteToString(const JSONValue* value, tov::utf8string& out);

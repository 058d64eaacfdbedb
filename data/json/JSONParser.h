// Reading JSON text into value trees, from memory or through a reader that
// feeds the text piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

// Exposes text piece by piece. The parser reads each token (string literal,
// number, keyword) whole from Current() and only then advances past it, so a
// reader cuts its pieces between tokens only.
class JSONTextReader {
public:
    virtual ~JSONTextReader() = default;
    // Moves the read position; at the end of the current piece the reader may
    // switch to its next one.
    virtual void Advance(uint32_t count) = 0;
    // The text from the read position on, NUL-terminated; never null (an
    // exhausted reader exposes an empty text).
    virtual const char* Current() = 0;
};

// Containers nested deeper than this fail the parse instead of exhausting the
// stack.
constexpr int32_t kJSONMaxDepth = 512;

// Parses one value. On success the cursor stands after it (whitespace after it
// is not consumed); on failure the cursor is unchanged and nothing is left
// behind. `parent` becomes the parent of a parsed container.
JSONValuePtr JSONParseText(const char** cursor, JSONContainer* parent);
// The same through a reader; on failure the reader stands wherever the failing
// step stopped.
JSONValuePtr JSONParseReader(JSONTextReader& reader, JSONContainer* parent);

// Decodes one string literal into `out` and moves the cursor past its closing
// quote; false, with the cursor unchanged, on a malformed literal.
bool JSONParseStringLiteral(tov::utf8string& out, const char** cursor);
void JSONSkipWhitespace(JSONTextReader& reader);

// The number grammar shared by the parser and the writer: reads the number at
// `text`, giving its value and the bytes it takes; false when there is none.
// The value is the double nearest to the decimal text.
bool JSONScanNumber(const char* text, double& value, size_t& consumed);

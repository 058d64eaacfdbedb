// TinyXML's reading of a text made safe for any bytes: every XML reader of
// the program parses through here.
#pragma once

#include <tinyxml.h>

namespace tov {

// Deeper element nesting than this is refused before parsing: TinyXML's
// parse recurses once per level and a file nested tens of thousands deep
// would take it off the stack. Real files nest a handful of levels.
constexpr unsigned kMaxXmlDepth = 256;

// The deepest element nesting of `text` (up to its first zero byte) as the
// parser will meet it, stopping early once past `limit`.
unsigned XmlNestingDepth(const char* text, unsigned limit = kMaxXmlDepth);

// Parses `text` (up to its first zero byte) into `document`. The text is
// handed to TinyXML followed by four zero bytes, because its character
// reader steps over the whole of a UTF-8 sequence and so reads past the end
// of a text that ends inside one. False with one log line naming
// `sourceName` when the text nests deeper than kMaxXmlDepth (the document
// then holds no error), or when there is no memory for the copy; otherwise
// false when TinyXML reports an error, which stays in the document for the
// caller's own message.
bool ParseXmlText(TiXmlDocument& document, const char* text, const char* sourceName,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// Whether `text` (up to its first zero byte) is well-formed UTF-8: no stray
// continuation byte, no sequence cut short, overlong, a surrogate or past
// U+10FFFF. TinyXML steps over whatever a lead byte announces, so text that
// is not reads back differently from what it writes.
bool IsWellFormedUtf8(const char* text);

}  // namespace tov

// TinyXML's reading of a text made safe for any bytes: every XML reader of
// the program parses through here.
#pragma once

#include <tinyxml.h>

namespace tov {

// Parses `text` (up to its first zero byte) into `document`. The text is
// handed to TinyXML followed by four zero bytes, because its character
// reader steps over the whole of a UTF-8 sequence and so reads past the end
// of a text that ends inside one. False with one log line naming
// `sourceName` when there is no memory for the copy (the document then
// holds no error); otherwise false when TinyXML reports an error, which
// stays in the document for the caller's own message.
bool ParseXmlText(TiXmlDocument& document, const char* text, const char* sourceName,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

}  // namespace tov

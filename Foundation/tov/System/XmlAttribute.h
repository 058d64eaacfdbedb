// The attribute lookup shared by every XML reader of the engine.
#pragma once

#include "tov/Strings/utf8string.h"

class TiXmlElement;

namespace tov {

// False when the element (or the name) is missing or the element has no
// attribute of that name; otherwise its value, possibly empty, goes to out.
bool GetXmlAttribute(const TiXmlElement* element, const char* name, utf8string& out);

}  // namespace tov

// The XML attribute lookup over TinyXML.
#include "tov/System/XmlAttribute.h"

#include <tinyxml.h>

namespace tov {

bool GetXmlAttribute(const TiXmlElement* element, const char* name, utf8string& out) {
    if (element == nullptr || name == nullptr) return false;
    const char* value = element->Attribute(name);
    if (value == nullptr) return false;
    out.assign(value);
    return true;
}

}  // namespace tov

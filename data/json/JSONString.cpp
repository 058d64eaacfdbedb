// String values over interned keys.
#include "data/json/JSONString.h"

#include <cstring>

#include "data/json/JSONWriter.h"

JSONString::JSONString(const tov::utf8string& text)
    : JSONValue(kJSONTypeString), m_key(JSONKey::Intern(text.data(), text.size())) {}

bool JSONString::Equals(const tov::utf8string& text) const {
    // A string with a null key equals no text, not even an empty one.
    if (m_key == nullptr) return false;
    // Sizes are compared first, so memcmp never reads past the shorter text: "ab" against "abc"
    // stops at 2 != 3.
    return m_key->GetSize() == text.size() &&
           std::memcmp(m_key->GetText(), text.data(), text.size()) == 0;
}

JSONValuePtr JSONString::Clone() const {
    // The copy shares the interned key; no text is duplicated.
    return JSONValuePtr(new JSONString(m_key));
}

void JSONString::WriteText(JSONWriteFunc write, JSONIndentFunc, void* userData, int32_t) const {
    tov::utf8string escaped = JSONEscapeString(GetText());
    write(userData, "\"%s\"", escaped.c_str());
}

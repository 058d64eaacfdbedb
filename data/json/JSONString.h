// String values: each holds an interned key, so equal texts share their bytes.
#pragma once

#include "data/json/JSONKey.h"
#include "data/json/JSONValue.h"
#include "tov/Strings/utf8string.h"

class JSONTextReader;

class JSONString final : public JSONValue {
public:
    explicit JSONString(JSONKeyPtr key)
        : JSONValue(kJSONTypeString), m_key(static_cast<JSONKeyPtr&&>(key)) {}
    explicit JSONString(const tov::utf8string& text);
    explicit JSONString(const char* text)
        : JSONValue(kJSONTypeString), m_key(JSONKey::Intern(text)) {}

    // Null only when the key is null (a null text, or no library).
    const char* GetText() const { return JSONKeyText(m_key); }
    const JSONKey* GetKey() const { return m_key; }
    bool HasKey(const JSONKey* key) const { return m_key.Get() == key; }
    bool Equals(const tov::utf8string& text) const;

    int32_t GetType() const override { return kJSONTypeString; }
    JSONValuePtr Clone() const override;
    const JSONString* AsString() const override { return this; }
    JSONString* AsString() override { return this; }
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;

    static JSONPtr<JSONString> ParseText(const char** cursor);
    static JSONPtr<JSONString> ParseReader(JSONTextReader& reader);

    // The key's release waits with those of the tree being freed.
    ~JSONString() override { JSONKey::DeferRelease(m_key.Detach()); }

private:
    JSONKeyPtr m_key;
};

// Null values: every null is an instance of its own.
#pragma once

#include "data/json/JSONValue.h"

class JSONTextReader;

class JSONNull final : public JSONValue {
public:
    JSONNull() : JSONValue(kJSONTypeNull) {}

    int32_t GetType() const override { return kJSONTypeNull; }
    // Makes a new object, where JSONNumber::Clone hands back the same shared one.
    JSONValuePtr Clone() const override { return JSONValuePtr(new JSONNull()); }
    const JSONNull* AsNull() const override { return this; }
    JSONNull* AsNull() override { return this; }
    void WriteText(JSONWriteFunc write, JSONIndentFunc, void* userData, int32_t) const override {
        // The text serves directly as the format since it holds no percent sign; indentation and
        // depth do not affect it.
        write(userData, "null");
    }

    static JSONPtr<JSONNull> ParseText(const char** cursor);
    static JSONPtr<JSONNull> ParseReader(JSONTextReader& reader);
};

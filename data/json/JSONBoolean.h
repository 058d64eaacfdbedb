// The two process-wide boolean values.
#pragma once

#include "data/json/JSONValue.h"

class JSONTextReader;

class JSONBoolean final : public JSONValue {
public:
    // The shared instance, borrowed: a holder adds its own reference.
    static JSONBoolean* Get(bool value);

    bool GetValue() const { return m_value; }

    // Counted atomically and never freed: both instances live for the whole
    // run and are shared by trees on every thread.
    int32_t AddRef() const override;
    int32_t Release() const override;
    // `count` references at once: a tree freed whole lets go of all its
    // uses of the value together.
    void ReleaseCount(uint32_t count) const;
    int32_t GetType() const override { return kJSONTypeBoolean; }
    JSONValuePtr Clone() const override;
    const JSONBoolean* AsBoolean() const override { return this; }
    JSONBoolean* AsBoolean() override { return this; }
    void WriteText(JSONWriteFunc write, JSONIndentFunc indent, void* userData,
                   int32_t depth) const override;

    // Skips whitespace, then reads true or false.
    static JSONPtr<JSONBoolean> ParseText(const char** cursor);
    static JSONPtr<JSONBoolean> ParseReader(JSONTextReader& reader);

private:
    explicit JSONBoolean(bool value);

    const bool m_value;
};

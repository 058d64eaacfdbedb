// String escaping, number text and the string sink of the writer.
#include "data/json/JSONWriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "tov/Log/Log.h"

namespace {

// What each byte becomes in a string's text: 0 as it is, 1 a \u00XX escape,
// otherwise the letter after the backslash.
struct EscapeTable {
    constexpr EscapeTable() : codes{} {
        for (int byte = 0x80; byte < 0x100; ++byte) codes[byte] = 1;
        codes[0x08] = 'b';
        codes[0x09] = 't';
        codes[0x0A] = 'n';
        codes[0x0C] = 'f';
        codes[0x0D] = 'r';
        codes['"'] = '"';
        codes['/'] = '/';
        codes['\\'] = '\\';
    }
    char codes[256];
};
constexpr EscapeTable kEscapes;

// Appends the escaped text: plain runs in one piece, each escape in another.
void AppendEscaped(tov::utf8string& out, const char* text) {
    if (text == nullptr) return;
    static const char kHex[] = "0123456789ABCDEF";
    const char* run = text;
    const char* p = text;
    for (;; ++p) {
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte == 0) break;
        const char code = kEscapes.codes[byte];
        if (code == 0) continue;
        out.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        if (code == 1) {
            const char unicode[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
            out.append(unicode, sizeof(unicode));
        } else {
            const char pair[] = {'\\', code};
            out.append(pair, sizeof(pair));
        }
    }
    out.append(run, static_cast<size_t>(p - run));
}

// Writes a tree straight into a string, as WriteText does with the string
// sink and tab indentation, without a callback per token and per tab.
class StringTextWriter {
public:
    explicit StringTextWriter(tov::utf8string& out) : m_out(out) {}

    void Value(const JSONValue* value, int32_t depth) {
        switch (value->GetType()) {
            case kJSONTypeObject:
                Object(*value->AsObject(), depth);
                break;
            case kJSONTypeArray:
                Array(*value->AsArray(), depth);
                break;
            case kJSONTypeString:
                m_out.push_back('"');
                AppendEscaped(m_out, value->AsString()->GetText());
                m_out.push_back('"');
                break;
            case kJSONTypeNumber: {
                char text[kJSONNumberTextSize];
                JSONFormatNumber(value->AsNumber()->GetValue(), text);
                m_out.append(text);
                break;
            }
            case kJSONTypeBoolean:
                m_out.append(value->AsBoolean()->GetValue() ? "true" : "false");
                break;
            case kJSONTypeNull:
                m_out.append("null", 4);
                break;
            case kJSONTypeBindingValue:
                Value(value->AsBindingValue()->GetTarget(), depth);
                break;
            default:
                // Another value class writes itself through the callbacks.
                value->WriteText(&JSONWriteToStringSink, &JSONWriteIndentTabs, &m_out, depth);
                break;
        }
    }

private:
    void Indent(int32_t depth) {
        static const char kTabs[] =
            "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"
            "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        constexpr int32_t kTabCount = sizeof(kTabs) - 1;
        for (; depth > 0; depth -= kTabCount) {
            m_out.append(kTabs, static_cast<size_t>(depth < kTabCount ? depth : kTabCount));
        }
    }

    static constexpr size_t kPrefetchDistance = 4;

    static void Prefetch(const JSONObject::MemberVector& members, size_t index) {
        if (index >= members.size()) return;
        __builtin_prefetch(members[index].value.Get());
        __builtin_prefetch(members[index].key.Get());
    }

    // The member order and the reversed runs of equal names are those of
    // JSONObject::WriteText.
    void Object(const JSONObject& object, int32_t depth) {
        const JSONObject::MemberVector& members = object.GetMembers();
        for (size_t i = 0; i < kPrefetchDistance; ++i) Prefetch(members, i);
        m_out.append("{\n", 2);
        size_t written = 0;
        for (size_t runStart = 0; runStart < members.size();) {
            size_t runEnd = runStart + 1;
            while (runEnd < members.size() && members[runEnd].key == members[runStart].key) {
                ++runEnd;
            }
            for (size_t i = runEnd; i-- > runStart;) {
                // The tree's values and keys lie all over the pools: those of
                // the members ahead start moving in while this one is written.
                Prefetch(members, runEnd + kPrefetchDistance);
                Indent(depth + 1);
                m_out.push_back('"');
                AppendEscaped(m_out, members[i].key->GetText());
                m_out.append("\" : ", 4);
                Value(members[i].value, depth + 1);
                if (++written == members.size()) {
                    m_out.push_back('\n');
                } else {
                    m_out.append(",\n", 2);
                }
            }
            runStart = runEnd;
        }
        Indent(depth);
        m_out.push_back('}');
    }

    void Array(const JSONArray& array, int32_t depth) {
        m_out.push_back('\n');
        Indent(depth);
        m_out.append("[\n", 2);
        const uint32_t count = array.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            if (i + 1 < count) __builtin_prefetch(array.GetStoredAt(i + 1));
            Indent(depth + 1);
            Value(array.GetStoredAt(i), depth + 1);
            if (i + 1 == count) {
                m_out.push_back('\n');
            } else {
                m_out.append(",\n", 2);
            }
        }
        Indent(depth);
        m_out.push_back(']');
    }

    tov::utf8string& m_out;
};

}  // namespace

void JSONWriteIndentTabs(JSONWriteFunc write, void* userData, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) write(userData, "\t");
}

tov::utf8string JSONEscapeString(const char* text) {
    tov::utf8string escaped;
    AppendEscaped(escaped, text);
    return escaped;
}

bool JSONLooksLikeID(const tov::utf8string& text) {
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '{' || c == '}'; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && trimmed(text[begin])) ++begin;
    while (end > begin && trimmed(text[end - 1])) --end;
    size_t digits = 0;
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (c == '-') continue;
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex) return false;
        ++digits;
    }
    return digits == 32;
}

void JSONFormatFixed(double value, char (&text)[kJSONNumberTextSize]) {
    auto result =
        std::to_chars(text, text + kJSONNumberTextSize - 1, value, std::chars_format::fixed, 6);
    *result.ptr = '\0';
}

void JSONFormatNumber(double value, char (&text)[kJSONNumberTextSize]) {
    if (!std::isfinite(value)) {
        TOV_LOG(tov::kLogErr1, "JSON: a non-finite number (%s) is written as null",
                std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        std::strcpy(text, "null");
        return;
    }
    // "%f" reads back exactly when, and only when, the shortest exact text
    // needs at most six decimals (the six-decimal rounding is then that text,
    // or, beyond 2^33, lies within the double's own rounding interval). So the
    // shortest digits decide, and nothing is printed twice or read back.
    char shortest[32];
    auto digits =
        std::to_chars(shortest, shortest + sizeof(shortest), value, std::chars_format::scientific);
    const char* mark =
        static_cast<const char*>(std::memchr(shortest, 'e', size_t(digits.ptr - shortest)));
    const char* point =
        static_cast<const char*>(std::memchr(shortest, '.', size_t(mark - shortest)));
    const int decimalsAfterPoint = point != nullptr ? static_cast<int>(mark - point - 1) : 0;
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), digits.ptr, exponent);
    if (decimalsAfterPoint - exponent <= 6) {
        JSONFormatFixed(value, text);
        return;
    }
    auto result = std::to_chars(text, text + kJSONNumberTextSize - 1, value);
    *result.ptr = '\0';
}

void JSONWriteToStringSink(void* userData, const char* format, ...) {
    tov::utf8string& out = *static_cast<tov::utf8string*>(userData);
    va_list arguments;
    va_start(arguments, format);
    // Most calls are plain punctuation or one "%s".
    const char* percent = std::strchr(format, '%');
    if (percent == nullptr) {
        out.append(format);
        va_end(arguments);
        return;
    }
    // The writer's formats hold text and "%s" only; they are expanded here
    // without a formatting pass.
    bool simple = true;
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (p[1] != 's') {
            simple = false;
            break;
        }
    }
    if (!simple) {
        out.vsprintf_append(format, arguments);
        va_end(arguments);
        return;
    }
    const char* run = format;
    for (const char* p = std::strchr(run, '%'); p != nullptr; p = std::strchr(run, '%')) {
        out.append(run, static_cast<size_t>(p - run));
        const char* argument = va_arg(arguments, const char*);
        out.append(argument != nullptr ? argument : "(null)");
        run = p + 2;
    }
    out.append(run);
    va_end(arguments);
}

void JSONWriteToString(const JSONValue* value, tov::utf8string& out) {
    if (value == nullptr) return;
    StringTextWriter(out).Value(value, 0);
}

// The recursive-descent parser, written once over a source that is either a
// cursor into memory or a JSONTextReader.
#include "data/json/JSONParser.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"

namespace {

bool IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits that must lie inside the literal.
bool ReadHex4(const char* p, const char* end, uint32_t& code) {
    if (end - p < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
        int nibble = HexValue(p[i]);
        if (nibble < 0) return false;
        code = (code << 4) | static_cast<uint32_t>(nibble);
    }
    return true;
}

// Codes up to 0xFF stay single bytes, the form in which the writer escapes
// every byte of 0x80 and above; larger codes become UTF-8. Never longer than
// the escape it replaces.
size_t EncodeCode(uint32_t code, char* out) {
    if (code <= 0xFF) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code <= 0x7FF) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code <= 0xFFFF) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

// Decoded text of string literals: inline for the usual short texts, from the
// allocator for long ones.
class LiteralBuffer {
public:
    LiteralBuffer() = default;
    LiteralBuffer(const LiteralBuffer&) = delete;
    LiteralBuffer& operator=(const LiteralBuffer&) = delete;
    ~LiteralBuffer() { tov::Free(m_heap); }

    char* Reserve(size_t size) {
        if (size <= sizeof(m_inline)) return m_inline;
        if (size > m_capacity) {
            tov::Free(m_heap);
            m_heap = static_cast<char*>(tov::Malloc(size));
            m_capacity = m_heap != nullptr ? size : 0;
        }
        return m_heap;
    }

private:
    char m_inline[256];
    char* m_heap = nullptr;
    size_t m_capacity = 0;
};

// Decodes the literal at `text`: `decoded` and `decodedSize` give the text up
// to its first NUL (a \u0000 ends it), `consumed` the bytes up to and with the
// closing quote.
bool DecodeLiteral(const char* text, LiteralBuffer& buffer, const char*& decoded,
                   size_t& decodedSize, size_t& consumed) {
    if (text[0] != '"') return false;
    // The closing quote is the first one that is not the second byte of an
    // escape sequence.
    size_t closing = 1;
    for (;;) {
        char c = text[closing];
        if (c == '\0') return false;
        if (c == '\\') {
            if (text[closing + 1] == '\0') return false;
            closing += 2;
            continue;
        }
        if (c == '"') break;
        ++closing;
    }
    char* out = buffer.Reserve(closing);
    if (out == nullptr) return false;
    size_t size = 0;
    const char* p = text + 1;
    const char* end = text + closing;
    while (p < end) {
        if (*p != '\\') {
            out[size++] = *p++;
            continue;
        }
        char escape = p[1];
        p += 2;
        switch (escape) {
            case '"':
                out[size++] = '"';
                break;
            case '\\':
                out[size++] = '\\';
                break;
            case '/':
                out[size++] = '/';
                break;
            case 'b':
                out[size++] = '\b';
                break;
            case 'f':
                out[size++] = '\f';
                break;
            case 'n':
                out[size++] = '\n';
                break;
            case 'r':
                out[size++] = '\r';
                break;
            case 't':
                out[size++] = '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                if (!ReadHex4(p, end, code)) return false;
                p += 4;
                // A surrogate pair is one character outside the basic plane.
                uint32_t low = 0;
                if (code >= 0xD800 && code <= 0xDBFF && end - p >= 6 && p[0] == '\\' &&
                    p[1] == 'u' && ReadHex4(p + 2, end, low) && low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    p += 6;
                }
                size += EncodeCode(code, out + size);
                break;
            }
            default:
                return false;
        }
    }
    out[size] = '\0';
    decoded = out;
    decodedSize = std::strlen(out);
    consumed = closing + 1;
    return true;
}

// The nearest double to the decimal text, in the "C" locale whatever the
// process locale.
double ConvertNumber(const char* begin, const char* end) {
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) return value;
    // Out of range: strtod gives the infinity or the (signed) zero.
    static locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    tov::utf8string copy(begin, static_cast<size_t>(end - begin));
    return strtod_l(copy.c_str(), nullptr, s_cLocale);
}

struct TextSource {
    const char* cursor;
    const char* Current() const { return cursor; }
    void Advance(size_t count) { cursor += count; }
};

struct ReaderSource {
    JSONTextReader& reader;
    const char* Current() const {
        const char* text = reader.Current();
        return text != nullptr ? text : "";
    }
    void Advance(size_t count) { reader.Advance(static_cast<uint32_t>(count)); }
};

template <typename Source>
class Parser {
public:
    explicit Parser(Source& source) : m_source(source) {}

    void SkipWhitespace() {
        while (IsWhitespace(*m_source.Current())) m_source.Advance(1);
    }

    JSONValuePtr ParseValue(JSONContainer* parent, int32_t depth) {
        SkipWhitespace();
        char c = *m_source.Current();
        if (c == '"') return ParseString();
        if (c == '-' || IsDigit(c)) return ParseNumber();
        if (c == '[') return ParseArray(parent, depth);
        if (c == 't' || c == 'f') return ParseBoolean();
        if (c == 'n') return ParseNull();
        if (c == '{') return ParseObject(parent, depth);
        return nullptr;
    }

    JSONPtr<JSONString> ParseString() {
        JSONKeyPtr key = ParseName();
        if (key == nullptr) return nullptr;
        return JSONPtr<JSONString>(new JSONString(std::move(key)));
    }

    JSONPtr<JSONNumber> ParseNumber() {
        double value = 0.0;
        size_t consumed = 0;
        if (!JSONScanNumber(m_source.Current(), value, consumed)) return nullptr;
        m_source.Advance(consumed);
        return JSONNumber::Create(value);
    }

    // Only the keyword's own bytes are compared: "truex" gives true and
    // leaves "x" to the enclosing parser.
    JSONPtr<JSONBoolean> ParseBoolean() {
        SkipWhitespace();
        const char* text = m_source.Current();
        if (std::strncmp(text, "true", 4) == 0) {
            m_source.Advance(4);
            return JSONPtr<JSONBoolean>(JSONBoolean::Get(true));
        }
        if (std::strncmp(text, "false", 5) == 0) {
            m_source.Advance(5);
            return JSONPtr<JSONBoolean>(JSONBoolean::Get(false));
        }
        return nullptr;
    }

    JSONPtr<JSONNull> ParseNull() {
        if (std::strncmp(m_source.Current(), "null", 4) != 0) return nullptr;
        m_source.Advance(4);
        return JSONPtr<JSONNull>(new JSONNull());
    }

    // Commas are optional, repeated and trailing ones are accepted, a leading
    // one fails. A failure releases everything built so far.
    JSONPtr<JSONObject> ParseObject(JSONContainer* parent, int32_t depth) {
        if (*m_source.Current() != '{' || depth >= kJSONMaxDepth) return nullptr;
        m_source.Advance(1);
        JSONPtr<JSONObject> object(new JSONObject());
        for (;;) {
            SkipWhitespace();
            char c = *m_source.Current();
            if (c == '}') {
                m_source.Advance(1);
                object->SetParent(parent);
                return object;
            }
            if (c == ',') {
                if (object->GetMemberCount() == 0) return nullptr;
                m_source.Advance(1);
                continue;
            }
            if (c == '\0') return nullptr;
            JSONKeyPtr key = ParseName();
            if (key == nullptr) return nullptr;
            SkipWhitespace();
            if (*m_source.Current() != ':') return nullptr;
            m_source.Advance(1);
            JSONValuePtr value = ParseValue(object, depth + 1);
            if (value == nullptr) return nullptr;
            object->InsertMember(std::move(key), std::move(value));
        }
    }

    JSONPtr<JSONArray> ParseArray(JSONContainer* parent, int32_t depth) {
        if (*m_source.Current() != '[' || depth >= kJSONMaxDepth) return nullptr;
        m_source.Advance(1);
        JSONPtr<JSONArray> array(new JSONArray());
        for (;;) {
            SkipWhitespace();
            char c = *m_source.Current();
            if (c == ']') {
                m_source.Advance(1);
                array->SetParent(parent);
                return array;
            }
            if (c == ',') {
                if (array->GetCount() == 0) return nullptr;
                m_source.Advance(1);
                continue;
            }
            JSONValuePtr element = ParseValue(array, depth + 1);
            if (element == nullptr) return nullptr;
            array->AppendParsed(std::move(element));
        }
    }

private:
    // A string literal as an interned key; null when malformed (or when the
    // library has not been started).
    JSONKeyPtr ParseName() {
        const char* decoded = nullptr;
        size_t size = 0;
        size_t consumed = 0;
        if (!DecodeLiteral(m_source.Current(), m_buffer, decoded, size, consumed)) {
            return nullptr;
        }
        JSONKeyPtr key = JSONKey::Intern(decoded, size);
        if (key != nullptr) m_source.Advance(consumed);
        return key;
    }

    Source& m_source;
    // Shared by every literal of one parse: each is interned before the next.
    LiteralBuffer m_buffer;
};

// Runs one parse over a copy of the cursor, committing it only on success.
template <typename Result, typename Parse>
Result ParseFromText(const char** cursor, Parse&& parse) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    TextSource source{*cursor};
    Parser<TextSource> parser(source);
    Result result = parse(parser);
    if (result != nullptr) *cursor = source.cursor;
    return result;
}

template <typename Result, typename Parse>
Result ParseFromReader(JSONTextReader& reader, Parse&& parse) {
    ReaderSource source{reader};
    Parser<ReaderSource> parser(source);
    return parse(parser);
}

}  // namespace

bool JSONScanNumber(const char* text, double& value, size_t& consumed) {
    if (text == nullptr) return false;
    const char* p = text;
    if (*p == '-') ++p;
    if (!IsDigit(*p)) return false;
    // A leading zero is a number of its own: "0123" is 0, then 123.
    if (*p == '0') {
        ++p;
    } else {
        while (IsDigit(*p)) ++p;
    }
    if (*p == '.') {
        if (p[1] == '#') {
            // The texts the runtime library prints for infinities and NaNs
            // ("1.#INF00", "-1.#IND00", "1.#QNAN0"...) read as 0.
            p += 2;
            while (IsDigit(*p) || IsLetter(*p) || *p == '#' || *p == '$') ++p;
            value = 0.0;
            consumed = static_cast<size_t>(p - text);
            return true;
        }
        // A point with no digits after it ends the number's digits: "2." is 2.
        ++p;
        while (IsDigit(*p)) ++p;
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!IsDigit(*p)) return false;
        while (IsDigit(*p)) ++p;
    }
    consumed = static_cast<size_t>(p - text);
    value = ConvertNumber(text, p);
    return true;
}

JSONValuePtr JSONParseText(const char** cursor, JSONContainer* parent) {
    return ParseFromText<JSONValuePtr>(
        cursor, [parent](auto& parser) { return parser.ParseValue(parent, 0); });
}

JSONValuePtr JSONParseReader(JSONTextReader& reader, JSONContainer* parent) {
    return ParseFromReader<JSONValuePtr>(
        reader, [parent](auto& parser) { return parser.ParseValue(parent, 0); });
}

bool JSONParseStringLiteral(tov::utf8string& out, const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return false;
    LiteralBuffer buffer;
    const char* decoded = nullptr;
    size_t size = 0;
    size_t consumed = 0;
    if (!DecodeLiteral(*cursor, buffer, decoded, size, consumed)) return false;
    out.assign(decoded, size);
    *cursor += consumed;
    return true;
}

void JSONSkipWhitespace(JSONTextReader& reader) {
    ReaderSource source{reader};
    Parser<ReaderSource>(source).SkipWhitespace();
}

JSONPtr<JSONString> JSONString::ParseText(const char** cursor) {
    return ParseFromText<JSONPtr<JSONString>>(cursor,
                                              [](auto& parser) { return parser.ParseString(); });
}

JSONPtr<JSONString> JSONString::ParseReader(JSONTextReader& reader) {
    return ParseFromReader<JSONPtr<JSONString>>(reader,
                                                [](auto& parser) { return parser.ParseString(); });
}

JSONPtr<JSONNumber> JSONNumber::ParseText(const char** cursor) {
    return ParseFromText<JSONPtr<JSONNumber>>(cursor,
                                              [](auto& parser) { return parser.ParseNumber(); });
}

JSONPtr<JSONNumber> JSONNumber::ParseReader(JSONTextReader& reader) {
    return ParseFromReader<JSONPtr<JSONNumber>>(reader,
                                                [](auto& parser) { return parser.ParseNumber(); });
}

JSONPtr<JSONBoolean> JSONBoolean::ParseText(const char** cursor) {
    return ParseFromText<JSONPtr<JSONBoolean>>(cursor,
                                               [](auto& parser) { return parser.ParseBoolean(); });
}

JSONPtr<JSONBoolean> JSONBoolean::ParseReader(JSONTextReader& reader) {
    return ParseFromReader<JSONPtr<JSONBoolean>>(
        reader, [](auto& parser) { return parser.ParseBoolean(); });
}

JSONPtr<JSONNull> JSONNull::ParseText(const char** cursor) {
    return ParseFromText<JSONPtr<JSONNull>>(cursor,
                                            [](auto& parser) { return parser.ParseNull(); });
}

JSONPtr<JSONNull> JSONNull::ParseReader(JSONTextReader& reader) {
    return ParseFromReader<JSONPtr<JSONNull>>(reader,
                                              [](auto& parser) { return parser.ParseNull(); });
}

JSONPtr<JSONObject> JSONObject::ParseText(const char** cursor, JSONContainer* parent) {
    return ParseFromText<JSONPtr<JSONObject>>(
        cursor, [parent](auto& parser) { return parser.ParseObject(parent, 0); });
}

JSONPtr<JSONObject> JSONObject::ParseReader(JSONTextReader& reader, JSONContainer* parent) {
    return ParseFromReader<JSONPtr<JSONObject>>(
        reader, [parent](auto& parser) { return parser.ParseObject(parent, 0); });
}

JSONPtr<JSONArray> JSONArray::ParseText(const char** cursor, JSONContainer* parent) {
    return ParseFromText<JSONPtr<JSONArray>>(
        cursor, [parent](auto& parser) { return parser.ParseArray(parent, 0); });
}

JSONPtr<JSONArray> JSONArray::ParseReader(JSONTextReader& reader, JSONContainer* parent) {
    return ParseFromReader<JSONPtr<JSONArray>>(
        reader, [parent](auto& parser) { return parser.ParseArray(parent, 0); });
}

// String escaping, number text and the string sink of the writer.
#include "data/json/JSONWriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/json/JSONArray.h"
#include "data/json/JSONBindingValue.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "tov/Log/Log.h"
#include "tov/Strings/TextGrowth.h"

namespace {

// What each byte becomes in a string's text: 0 as it is, 1 a \u00XX escape,
// 2 the end of the text, otherwise the letter after the backslash.
struct EscapeTable {
    constexpr EscapeTable() : codes{} {
        for (int byte = 0x80; byte < 0x100; ++byte) codes[byte] = 1;
        codes[0x00] = 2;
        codes[0x08] = 'b';
        codes[0x09] = 't';
        codes[0x0A] = 'n';
        codes[0x0C] = 'f';
        codes[0x0D] = 'r';
        codes[0x22] = '"';
        codes[0x2F] = '/';
        codes[0x5C] = '\\';
    }
    char codes[256];
};
constexpr EscapeTable kEscapes;

// The most bytes one byte of text becomes.
constexpr size_t kMaxEscapedByte = 6;

// Escapes the bytes of [text, end) into `out`, which has room for
// kMaxEscapedByte bytes per byte; stops early at a NUL. Returns the end of the
// output, and `text` is left where the walk stopped.
char* EscapeInto(char* out, const char*& text, const char* end) {
    static const char kHex[] = "0123456789ABCDEF";
    const char* p = text;
    for (;;) {
#if defined(__SSE2__)
        // Sixteen plain bytes at a time; a block holding anything that may
        // need an escape goes byte by byte up to that byte. Signed, 0x80 and
        // above are below 0x20 too, so one comparison catches both.
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            if (mask == 0) {
                p += 16;
                out += 16;
                continue;
            }
            const int plain = __builtin_ctz(mask);
            p += plain;
            out += plain;
            break;
        }
#endif
        if (p == end) break;
        const unsigned char byte = static_cast<unsigned char>(*p);
        const char code = kEscapes.codes[byte];
        if (code == 0) {
            *out++ = static_cast<char>(byte);
            ++p;
            continue;
        }
        if (code == 2) break;
        ++p;
        out[0] = '\\';
        if (code == 1) {
            out[1] = 'u';
            out[2] = '0';
            out[3] = '0';
            out[4] = kHex[byte >> 4];
            out[5] = kHex[byte & 15];
            out += 6;
        } else {
            out[1] = code;
            out += 2;
        }
    }
    text = p;
    return out;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of a whole number.
char* WriteWhole(char* out, uint64_t value) {
    char digits[20];
    char* start = digits + sizeof(digits);
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        start -= 2;
        start[0] = kDigitPairs[pair];
        start[1] = kDigitPairs[pair + 1];
    }
    if (value >= 10) {
        start -= 2;
        start[0] = kDigitPairs[value * 2];
        start[1] = kDigitPairs[value * 2 + 1];
    } else {
        *--start = static_cast<char>('0' + value);
    }
    const size_t count = static_cast<size_t>(digits + sizeof(digits) - start);
    std::memcpy(out, start, count);
    return out + count;
}

// The "%f" text (six decimals) into kJSONNumberTextSize bytes; returns its
// end, where a NUL is.
char* WriteFixed(double value, char* text) {
    auto result =
        std::to_chars(text, text + kJSONNumberTextSize - 1, value, std::chars_format::fixed, 6);
    *result.ptr = '\0';
    return result.ptr;
}

// "%f" when the shortest exact text has at most six decimals, else that
// shortest text (see JSONFormatNumber); always ends with a NUL.
char* FormatNumberSlow(double value, char* text) {
    if (!std::isfinite(value)) {
        TOV_LOG(tov::kLogErr1, "JSON: a non-finite number (%s) is written as null",
                std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"));
        std::memcpy(text, "null", 5);
        return text + 4;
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
    if (decimalsAfterPoint - exponent <= 6) return WriteFixed(value, text);
    auto result = std::to_chars(text, text + kJSONNumberTextSize - 1, value);
    *result.ptr = '\0';
    return result.ptr;
}

// JSONFormatNumber into `text` (kJSONNumberTextSize bytes); returns the end of
// the text, where a NUL is.
char* FormatNumber(double value, char* text) {
    const double magnitude = std::fabs(value);
    // Below 2^33 a double's rounding interval is narrower than 10^-6, so a
    // six-decimal text that reads back is the only one, the "%f" text, and
    // the shortest has no more decimals: reading back the nearest multiple of
    // 10^-6 decides, with no digit generation. Below 2^33 the scaled value is
    // also a whole number that a double holds exactly.
    if (magnitude < 0x1p33) {
        const uint64_t millionths = static_cast<uint64_t>(magnitude * 1e6 + 0.5);
        if (static_cast<double>(millionths) / 1e6 == magnitude) {
            char* out = text;
            if (std::signbit(value)) *out++ = '-';
            out = WriteWhole(out, millionths / 1000000);
            const unsigned fraction = static_cast<unsigned>(millionths % 1000000);
            out[0] = '.';
            std::memcpy(out + 1, kDigitPairs + fraction / 10000 * 2, 2);
            std::memcpy(out + 3, kDigitPairs + fraction / 100 % 100 * 2, 2);
            std::memcpy(out + 5, kDigitPairs + fraction % 100 * 2, 2);
            out[7] = '\0';
            return out + 7;
        }
        // Below 2^20 the scaling errs by far less than half a unit, so the
        // nearest multiple was found and "%f" does not read back.
        if (magnitude < 0x1p20) {
            auto result = std::to_chars(text, text + kJSONNumberTextSize - 1, value);
            *result.ptr = '\0';
            return result.ptr;
        }
    }
    return FormatNumberSlow(value, text);
}

// Writes a tree straight into a string, as WriteText does with the string
// sink and tab indentation, without a callback per token and per tab. The text
// gathers in a buffer of its own that goes to the string in large pieces, and
// a large string grows in large steps (tov::ReserveToAppend).
class StringTextWriter {
public:
    explicit StringTextWriter(tov::utf8string& out) : m_out(out) {}
    StringTextWriter(const StringTextWriter&) = delete;
    StringTextWriter& operator=(const StringTextWriter&) = delete;
    ~StringTextWriter() { Flush(); }

    void Value(const JSONValue* value, int32_t depth) {
        // The type code names the class: the casts below need no virtual call.
        switch (value->GetType()) {
            case kJSONTypeObject:
                Object(*static_cast<const JSONObject*>(value), depth);
                break;
            case kJSONTypeArray:
                Array(*static_cast<const JSONArray*>(value), depth);
                break;
            case kJSONTypeString: {
                const JSONKey* text = static_cast<const JSONString*>(value)->GetKey();
                Put('"');
                if (text != nullptr) Escaped(text->GetText(), text->GetSize());
                Put('"');
                break;
            }
            case kJSONTypeNumber:
                m_cursor = FormatNumber(static_cast<const JSONNumber*>(value)->GetValue(),
                                        Room(kJSONNumberTextSize));
                break;
            case kJSONTypeBoolean:
                if (static_cast<const JSONBoolean*>(value)->GetValue()) {
                    Put("true", 4);
                } else {
                    Put("false", 5);
                }
                break;
            case kJSONTypeNull:
                Put("null", 4);
                break;
            case kJSONTypeBindingValue:
                Value(static_cast<const JSONBindingValue*>(value)->GetTarget(), depth);
                break;
            default:
                // Another value class writes itself through the callbacks.
                Flush();
                value->WriteText(&JSONWriteToStringSink, &JSONWriteIndentTabs, &m_out, depth);
                break;
        }
    }

    // The escaped text of the size bytes at `text`, up to a NUL among them.
    void Escaped(const char* text, size_t size) {
        const char* end = text + size;
        while (text != end) {
            const char* stop =
                static_cast<size_t>(end - text) > kPieceSize ? text + kPieceSize : end;
            m_cursor =
                EscapeInto(Room(static_cast<size_t>(stop - text) * kMaxEscapedByte), text, stop);
            if (text != stop) break;
        }
    }

private:
    static constexpr size_t kBufferSize = 8192;
    // Tokens of up to this size go through the buffer; larger ones are cut.
    static constexpr size_t kPieceSize = 1024;
    static constexpr size_t kTabStore = 32;

    void Flush() {
        const size_t count = static_cast<size_t>(m_cursor - m_buffer);
        // A document of a hundred megabytes would otherwise be copied whole
        // once more on its way and touch half again as many new pages.
        tov::ReserveToAppend(m_out, count);
        m_out.append(m_buffer, count);
        m_cursor = m_buffer;
    }

    // The cursor, with at least `size` (at most kBufferSize) bytes after it.
    char* Room(size_t size) {
        if (static_cast<size_t>(m_buffer + kBufferSize - m_cursor) < size) Flush();
        return m_cursor;
    }

    void Put(char c) { *Room(1) = c, ++m_cursor; }

    void Put(const char* text, size_t size) {
        std::memcpy(Room(size), text, size);
        m_cursor += size;
    }

    void Indent(int32_t depth) {
        for (; depth > 0; depth -= static_cast<int32_t>(kPieceSize)) {
            const size_t count =
                depth < static_cast<int32_t>(kPieceSize) ? static_cast<size_t>(depth) : kPieceSize;
            char* tabs = Room(count + kTabStore);
#if defined(__SSE2__)
            // Whole stores past the end (the room allows it): a run of a few
            // hundred tabs costs a few stores, where a memset of unknown size
            // pays its start-up on every line.
            const __m128i tab = _mm_set1_epi8('\t');
            for (size_t i = 0; i < count; i += kTabStore) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(tabs + i), tab);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(tabs + i + 16), tab);
            }
#else
            std::memset(tabs, '\t', count);
#endif
            m_cursor += count;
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
        Put("{\n", 2);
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
                const JSONKey* name = members[i].key.Get();
                Put('"');
                Escaped(name->GetText(), name->GetSize());
                Put("\" : ", 4);
                Value(members[i].value, depth + 1);
                if (++written == members.size()) {
                    Put('\n');
                } else {
                    Put(",\n", 2);
                }
            }
            runStart = runEnd;
        }
        Indent(depth);
        Put('}');
    }

    void Array(const JSONArray& array, int32_t depth) {
        Put('\n');
        Indent(depth);
        Put("[\n", 2);
        const uint32_t count = array.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            if (i + 1 < count) __builtin_prefetch(array.GetStoredAt(i + 1));
            Indent(depth + 1);
            Value(array.GetStoredAt(i), depth + 1);
            if (i + 1 == count) {
                Put('\n');
            } else {
                Put(",\n", 2);
            }
        }
        Indent(depth);
        Put(']');
    }

    tov::utf8string& m_out;
    char* m_cursor = m_buffer;
    char m_buffer[kBufferSize];
};

}  // namespace

void JSONWriteIndentTabs(JSONWriteFunc write, void* userData, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) write(userData, "\t");
}

tov::utf8string JSONEscapeString(const char* text) {
    tov::utf8string escaped;
    if (text != nullptr) StringTextWriter(escaped).Escaped(text, std::strlen(text));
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
    WriteFixed(value, text);
}

void JSONFormatNumber(double value, char (&text)[kJSONNumberTextSize]) {
    FormatNumber(value, text);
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

// String escaping, number text and the string sink of the writer.
#include "data/json/JSONWriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "data/json/JSONParser.h"
#include "tov/Log/Log.h"

void JSONWriteIndentTabs(JSONWriteFunc write, void* userData, int32_t depth) {
    for (int32_t i = 0; i < depth; ++i) write(userData, "\t");
}

tov::utf8string JSONEscapeString(const char* text) {
    tov::utf8string escaped;
    if (text == nullptr) return escaped;
    static const char kHex[] = "0123456789ABCDEF";
    const char* run = text;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        const char* replacement = nullptr;
        switch (byte) {
            case 0x08:
                replacement = "\\b";
                break;
            case 0x09:
                replacement = "\\t";
                break;
            case 0x0A:
                replacement = "\\n";
                break;
            case 0x0C:
                replacement = "\\f";
                break;
            case 0x0D:
                replacement = "\\r";
                break;
            case '"':
                replacement = "\\\"";
                break;
            case '/':
                replacement = "\\/";
                break;
            case '\\':
                replacement = "\\\\";
                break;
            default:
                break;
        }
        if (replacement == nullptr && byte < 0x80) continue;
        escaped.append(run, static_cast<size_t>(p - run));
        run = p + 1;
        if (replacement != nullptr) {
            escaped.append(replacement);
        } else {
            char unicode[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
            escaped.append(unicode, sizeof(unicode));
        }
    }
    escaped.append(run, static_cast<size_t>(p - run));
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
    JSONFormatFixed(value, text);
    double readBack = 0.0;
    size_t consumed = 0;
    if (JSONScanNumber(text, readBack, consumed) && readBack == value) return;
    auto result = std::to_chars(text, text + kJSONNumberTextSize - 1, value);
    *result.ptr = '\0';
}

void JSONWriteToStringSink(void* userData, const char* format, ...) {
    tov::utf8string& out = *static_cast<tov::utf8string*>(userData);
    va_list arguments;
    va_start(arguments, format);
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
    value->WriteText(&JSONWriteToStringSink, &JSONWriteIndentTabs, &out, 0);
}

// The nesting pre-scan and the padded parse of XML texts.
#include "tov/System/XmlText.h"

#include <cstdint>
#include <cstring>

#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"

namespace tov {

namespace {

// Past `from`, the end of `terminator` (or the end of the text).
const char* SkipPast(const char* from, const char* terminator) {
    const char* found = std::strstr(from, terminator);
    return found != nullptr ? found + std::strlen(terminator) : from + std::strlen(from);
}

// Past the '>' that ends a tag begun at `from`, quoted values skipped; sets
// `selfClosing` when the tag ends with "/>".
const char* SkipTag(const char* from, bool& selfClosing) {
    selfClosing = false;
    const char* at = from;
    // To the next quote or '>' a stretch at a time, not byte by byte: a
    // tag is mostly names and values.
    for (at += std::strcspn(at, "\"'>"); *at == '"' || *at == '\''; at += std::strcspn(at, "\"'>")) {
        const char* close = std::strchr(at + 1, *at);
        if (close == nullptr) return at + std::strlen(at);
        at = close + 1;
    }
    if (*at == '\0') return at;
    selfClosing = at > from && at[-1] == '/';
    return at + 1;
}

}  // namespace

unsigned XmlNestingDepth(const char* text, unsigned limit) {
    unsigned depth = 0;
    unsigned deepest = 0;
    const char* at = text;
    while (at != nullptr && *at != '\0') {
        at = std::strchr(at, '<');
        if (at == nullptr) break;
        // Elements first: comments and character data begin "<!".
        if (at[1] == '!' && std::strncmp(at, "<!--", 4) == 0) {
            at = SkipPast(at + 4, "-->");
        } else if (at[1] == '!' && std::strncmp(at, "<![CDATA[", 9) == 0) {
            at = SkipPast(at + 9, "]]>");
        } else if (at[1] == '/') {
            if (depth > 0) --depth;
            at = SkipPast(at + 2, ">");
        } else if (at[1] == '?' || at[1] == '!') {
            at = SkipPast(at + 2, ">");
        } else {
            // Anything else opens an element as far as the count goes: an
            // overestimate only refuses sooner.
            bool selfClosing = false;
            at = SkipTag(at + 1, selfClosing);
            const unsigned level = depth + 1;
            if (level > deepest) deepest = level;
            if (!selfClosing) depth = level;
            if (deepest > limit) break;
        }
    }
    return deepest;
}

bool ParseXmlText(TiXmlDocument& document, const char* text, const char* sourceName,
                  TiXmlEncoding encoding) {
    if (text == nullptr) text = "";
    const char* name = sourceName != nullptr ? sourceName : "XML text";
    if (XmlNestingDepth(text) > kMaxXmlDepth) {
        TOV_LOG(kLogErr1, "%s: elements nested deeper than %u levels; not read", name,
                kMaxXmlDepth);
        return false;
    }
    constexpr size_t kPadding = 4;  // the longest UTF-8 sequence
    const size_t length = std::strlen(text);
    auto* padded = static_cast<char*>(Malloc(length + kPadding));
    if (padded == nullptr) {
        TOV_LOG(kLogErr1, "%s: no memory for %zu bytes of XML", name, length);
        return false;
    }
    std::memcpy(padded, text, length);
    std::memset(padded + length, 0, kPadding);
    document.Parse(padded, nullptr, encoding);
    Free(padded);
    return !document.Error();
}

bool IsWellFormedUtf8(const char* text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*at != 0) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        for (int i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;  // a zero byte ends it too
            code = (code << 6) | (at[i] & 0x3Fu);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

}  // namespace tov

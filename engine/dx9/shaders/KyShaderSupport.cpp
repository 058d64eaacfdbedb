// The adapter-table text parser and the process-wide shader string.
#include "engine/dx9/shaders/KyShaderSupport.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "tov/Memory/Memory.h"

namespace {

// Turns adapter-table text into entries of a KySemanticAdapterTable, and holds one process-wide
// string and switch. ParseSemanticAdapterTable pulls tokens one at a time from a Tokenizer, lets
// ReadIndex take the optional indices and Name make the strings, and fills an entry only once its
// closing semicolon has been read. The parser keeps no state between calls. The string is a heap
// copy which the setter replaces and the getter hands out directly.
char* s_globalString = nullptr;  // main thread
bool s_globalSwitch = false;     // never set

// One token of the table text.
struct Token {
    enum Kind { kEnd, kNumber, kIdentifier, kColon, kSemicolon, kAt, kOther };
    Kind kind = kEnd;
    // Points into the parsed text and is not terminated there; use it with length, and only while
    // that text lives.
    const char* start = nullptr;
    size_t length = 0;
    uint32_t number = 0;  // kNumber only; saturates past 0xFFFFFFFF
};

class Tokenizer {
public:
    explicit Tokenizer(const char* text) : m_cursor(text) {}

    // The cursor stops on the terminator, so calls after the end keep returning kEnd.
    Token Next() {
        while (std::isspace(static_cast<unsigned char>(*m_cursor))) ++m_cursor;
        Token token;
        token.start = m_cursor;
        const unsigned char c = static_cast<unsigned char>(*m_cursor);
        if (c == '\0') return token;
        if (std::isdigit(c)) {
            token.kind = Token::kNumber;
            uint64_t value = 0;
            while (std::isdigit(static_cast<unsigned char>(*m_cursor))) {
                value = value * 10 + static_cast<uint64_t>(*m_cursor - '0');
                // Clamping at each digit keeps the 64-bit value from wrapping however long the
                // number is: 4294967296 becomes 4294967295, which the range checks then refuse.
                if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
                ++m_cursor;
            }
            token.number = static_cast<uint32_t>(value);
        } else if (std::isalpha(c) || c == '_') {
            // Digits after the first character belong to the name: "TEXCOORD2" is one identifier
            // with index 0, while "TEXCOORD:2" has index 2.
            token.kind = Token::kIdentifier;
            while (std::isalnum(static_cast<unsigned char>(*m_cursor)) || *m_cursor == '_') ++m_cursor;
        } else {
            token.kind = c == ':' ? Token::kColon : c == ';' ? Token::kSemicolon : c == '@' ? Token::kAt : Token::kOther;
            ++m_cursor;
        }
        token.length = static_cast<size_t>(m_cursor - token.start);
        return token;
    }

private:
    const char* m_cursor;
};

// The token has no terminator, so it is copied first; a name longer than 255 characters is cut to
// 255.
KyFixedString Name(const Token& token) {
    char buffer[256];
    const size_t length = token.length < sizeof(buffer) - 1 ? token.length : sizeof(buffer) - 1;
    std::memcpy(buffer, token.start, length);
    buffer[length] = '\0';
    return KyFixedString(buffer);
}

// Reads an optional ":" index after a semantic; false for a bad index.
bool ReadIndex(Tokenizer& tokens, Token& token, uint8_t& index) {
    // On success the token is the first one after the semantic, whether or not an index was there.
    index = 0;
    if (token.kind != Token::kColon) return true;
    token = tokens.Next();
    if (token.kind != Token::kNumber || token.number > 255) return false;
    index = static_cast<uint8_t>(token.number);
    token = tokens.Next();
    return true;
}

}  // namespace

bool ParseSemanticAdapterTable(const char* text, KySemanticAdapterTable& table) {
    if (text == nullptr) return false;
    Tokenizer tokens(text);
    Token token = tokens.Next();
    while (token.kind != Token::kEnd) {
        if (token.kind != Token::kNumber || token.number < 1 || token.number > 4) return false;
        const auto components = static_cast<uint8_t>(token.number);
        token = tokens.Next();
        if (token.kind != Token::kIdentifier) return false;
        const KyFixedString generic = Name(token);
        uint8_t genericIndex = 0;
        token = tokens.Next();
        if (!ReadIndex(tokens, token, genericIndex)) return false;
        KyFixedString renderer = generic;
        uint8_t rendererIndex = genericIndex;
        uint8_t shared = 0;
        if (token.kind == Token::kIdentifier) {
            renderer = Name(token);
            token = tokens.Next();
            // An index left out here becomes 0, not the generic one: "3 NORMAL:1 NORMAL;" maps
            // generic index 1 to renderer index 0.
            if (!ReadIndex(tokens, token, rendererIndex)) return false;
            if (token.kind == Token::kAt) {
                token = tokens.Next();
                if (token.kind != Token::kNumber || token.number > 3) return false;
                shared = static_cast<uint8_t>(token.number);
                token = tokens.Next();
            }
        }
        if (token.kind != Token::kSemicolon) return false;
        // Asked for only after the whole entry has parsed, so a malformed one takes no slot; a
        // full table fails the parse.
        const uint32_t entry = table.GetFreeEntry();
        if (entry == KySemanticAdapterTable::kNoEntry) return false;
        table.SetComponentCount(entry, components);
        table.SetStreamSemantic(entry, generic, genericIndex);
        table.SetShaderSemantic(entry, renderer, rendererIndex);
        table.SetSharedPosition(entry, shared);
        token = tokens.Next();
    }
    return true;
}

// Pointers from KyShaderGetGlobalString end here, and the text must not be the stored string,
// which is freed before the copy.
void KyShaderSetGlobalString(const char* text) {
    tov::Free(s_globalString);
    s_globalString = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    const size_t length = std::strlen(text) + 1;
    s_globalString = static_cast<char*>(tov::Malloc(length));
    if (s_globalString != nullptr) std::memcpy(s_globalString, text, length);
}

const char* KyShaderGetGlobalString() { return s_globalString; }

bool KyShaderGetGlobalSwitch() { return s_globalSwitch; }

// The program's one string type: a byte string holding UTF-8 text, with a layer
// of members whose positions, counts and lengths are measured in characters.
#pragma once

#include <compare>
#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tov/Memory/Memory.h"

namespace tov {

// "No position" of every character-measured member, and the "unknown byte
// length" of the conversions below.
constexpr uint32_t kUtf8Npos = 0xFFFFFFFF;

// Bytes in a character by its lead byte. Text is never validated: a stray
// continuation byte or an invalid lead byte counts as a character of one byte.
extern const uint8_t kUtf8SequenceLength[256];

// Byte offset reached after walking `charIndex` characters from the start of
// `text`; kUtf8Npos when charIndex is kUtf8Npos or the walk would pass the end.
// With byteLength kUtf8Npos the text ends at its NUL. A character index equal
// to the character length is allowed and gives the byte length.
uint32_t Utf8CharToByte(const char* text, uint32_t charIndex, uint32_t byteLength = kUtf8Npos);

// Number of characters that start before `byteOffset` (a character the offset
// cuts in two is counted); kUtf8Npos when the offset is kUtf8Npos or beyond
// byteLength.
uint32_t Utf8ByteToChar(const char* text, uint32_t byteOffset, uint32_t byteLength);

// One character: its UTF-8 bytes (at most 4) followed by zero bytes.
class utf8char_t {
public:
    utf8char_t() : m_bytes{} {}
    // The first character of a zero-terminated text; the copy stops at the
    // text's NUL, so a truncated last character keeps only the bytes present.
    explicit utf8char_t(const char* text);
    // A code point encoded as 1 to 4 bytes; above 0x10FFFF the empty character.
    explicit utf8char_t(uint32_t codePoint);

    const char* c_str() const { return m_bytes; }
    // Byte count of the character (0 for the empty character).
    uint32_t size() const;
    bool empty() const { return m_bytes[0] == 0; }

    friend bool operator==(const utf8char_t& left, const utf8char_t& right);

private:
    char m_bytes[5];
};

using utf8storage = std::basic_string<char, std::char_traits<char>, StdAllocator<char>>;

// Byte-level members (size, c_str, data, operator[], append, assign, clear,
// reserve, resize, iterators...) are those of the storage. The members below
// take and return character positions and counts, 32 bits wide, with npos
// 0xFFFFFFFF; they hide the storage's byte-measured members of the same name.
// Heap blocks come from the foundation's entry points with the size-known hint.
class utf8string : public utf8storage {
public:
    static constexpr uint32_t npos = kUtf8Npos;

    // Types of `trim`.
    static constexpr int kTrimLeading = 0;
    static constexpr int kTrimTrailing = 1;
    static constexpr int kTrimBoth = 2;

    // Tag of the formatted constructor.
    enum FormatTag { kFormatted };

    utf8string() = default;
    utf8string(const utf8string&) = default;
    utf8string(utf8string&&) noexcept = default;
    utf8string& operator=(const utf8string&) = default;
    utf8string& operator=(utf8string&&) noexcept = default;

    // A null pointer gives the empty string.
    utf8string(const char* text);  // NOLINT: implicit like the standard string
    utf8string(const char* bytes, size_t byteCount);
    utf8string(size_t count, char byte);
    explicit utf8string(std::string_view bytes);
    utf8string(const utf8storage& bytes);      // NOLINT: implicit by design
    utf8string(utf8storage&& bytes) noexcept;  // NOLINT: implicit by design
    // Characters [pos, pos + count) of `other`, to its end when count reaches
    // past it; empty when pos is npos or past the end. A template so that a
    // zero-terminated text never converts into it: (pointer, byte count) is the
    // byte constructor above whatever the count's integer type.
    template <typename String>
    requires std::same_as<String, utf8string> utf8string(const String& other, uint32_t pos,
                                                         uint32_t count = npos) {
        AssignSubstring(other, pos, count);
    }
    // An empty string followed by `sprintf`.
    utf8string(FormatTag, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // A null pointer clears the string.
    utf8string& operator=(const char* text);

    // A reference to an empty text for callers that must return one.
    static const utf8string& EmptyString();

    // ---- Measured in characters. A position that is npos or past the end
    // makes a search answer npos and an editing member leave the string as it
    // is, unless said otherwise.

    uint32_t length() const;
    // The character at index i; the empty character when i is not below the length.
    utf8char_t at(uint32_t i) const;
    // Characters [pos, pos + count), as the substring constructor.
    utf8string substr(uint32_t pos, uint32_t count = npos) const;

    uint32_t find(const utf8string& pattern, uint32_t pos = 0) const;
    // Here a pos of npos is taken as 0.
    uint32_t find(const char* pattern, uint32_t pos = 0) const;
    uint32_t find(const utf8char_t& character, uint32_t pos = 0) const;
    // The last occurrence that starts at or before pos (npos: anywhere).
    uint32_t rfind(const utf8string& pattern, uint32_t pos = npos) const;
    uint32_t rfind(const char* pattern, uint32_t pos = npos) const;

    // Scanning forward from pos over at most count characters: the first
    // character in `set` (invert false) or not in it (invert true). Membership
    // compares whole characters.
    uint32_t find_first_of(const utf8string& set, uint32_t pos = 0, uint32_t count = npos,
                           bool invert = false) const;
    uint32_t find_first_of(const char* set, uint32_t pos = 0, uint32_t count = npos,
                           bool invert = false) const;
    uint32_t find_first_not_of(const utf8string& set, uint32_t pos = 0) const;
    uint32_t find_first_not_of(const char* set, uint32_t pos = 0) const;
    // The same scanning backwards from the character before pos (npos: from
    // the last character).
    uint32_t find_last_of(const utf8string& set, uint32_t pos = npos, uint32_t count = npos,
                          bool invert = false) const;
    uint32_t find_last_of(const char* set, uint32_t pos = npos, uint32_t count = npos,
                          bool invert = false) const;

    // Removes count characters from pos (to the end when fewer remain).
    utf8string& erase(uint32_t pos, uint32_t count = npos);
    // Inserts before character pos (pos at most the length).
    utf8string& insert(uint32_t pos, const char* text);
    // Replaces count characters from pos (fewer when the end comes first).
    utf8string& replace(uint32_t pos, uint32_t count, const utf8string& text);
    utf8string& replace(uint32_t pos, uint32_t count, const char* text);

    // Assigns the first n characters of `text` (n bytes when nIsBytes), the
    // whole text when it is shorter; a null text gives the empty string.
    utf8string& AssignPrefix(const char* text, uint32_t n, bool nIsBytes);

    using utf8storage::append;
    // Appends count copies of a character.
    utf8string& append(uint32_t count, const utf8char_t& character);

    // type kTrimLeading, kTrimTrailing or kTrimBoth; characters of `set` are
    // removed from that end or both; other types change nothing.
    utf8string& trim(int type, const utf8string& set);
    utf8string& trim(int type, const char* set);

    // Clears `tokens` and appends every token of the string, tokens being
    // separated by runs of any of the delimiter bytes (no empty tokens);
    // returns the number of tokens.
    template <typename Allocator>
    uint32_t split(const char* delimiters, std::vector<utf8string, Allocator>& tokens) const {
        tokens.clear();
        uint32_t offset = 0;
        uint32_t tokenBytes = 0;
        while (NextToken(delimiters, offset, tokenBytes)) {
            tokens.emplace_back(data() + offset, static_cast<size_t>(tokenBytes));
            offset += tokenBytes;
        }
        return static_cast<uint32_t>(tokens.size());
    }

    // ---- On bytes.

    // Three-way comparison of the bytes (unsigned); a prefix sorts first. A
    // null text compares as the empty text.
    int compare(const utf8string& other) const;
    int compare(const char* text) const;
    // ASCII case-insensitive comparison over the byte size + 1, so the
    // terminator takes part; a null text compares as the empty text.
    int icompare(const char* text) const;
    // In place; only ASCII letters change.
    utf8string& toupper();
    utf8string& tolower();

    // Replaces each occurrence left to right, continuing after the inserted
    // replacement; answers the number of replacements (0 for an empty pattern).
    int32_t replace_substr(const char* pattern, const char* replacement);
    int32_t replace_substr(const utf8string& pattern, const utf8string& replacement);
    // Replaces the first occurrence again and again, each search starting where
    // the previous replacement began; answers the number of replacements, or
    // -1 without changing anything when the replacement contains the pattern
    // (which an empty pattern always is).
    int32_t replace_all(const char* pattern, const char* replacement);
    int32_t replace_all(const utf8string& pattern, const utf8string& replacement);

    // printf-style formatting with "C" number text whatever the process
    // locale; answers the formatted byte length, or -1 (string unchanged) when
    // the format cannot be produced.
    int32_t sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t sprintf_append(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t vsprintf(const char* format, va_list arguments);
    int32_t vsprintf_append(const char* format, va_list arguments);

    utf8string& operator+=(const utf8string& text);
    utf8string& operator+=(const char* text);
    utf8string& operator+=(std::string_view bytes);
    utf8string& operator+=(char byte);
    utf8string& operator+=(const utf8char_t& character);

    friend bool operator==(const utf8string& left, const utf8string& right) {
        return left.size() == right.size() && left.compare(right) == 0;
    }
    friend bool operator==(const utf8string& left, const char* right) {
        return left.compare(right) == 0;
    }
    friend std::strong_ordering operator<=>(const utf8string& left, const utf8string& right) {
        return left.compare(right) <=> 0;
    }
    friend std::strong_ordering operator<=>(const utf8string& left, const char* right) {
        return left.compare(right) <=> 0;
    }

private:
    void AssignSubstring(const utf8string& other, uint32_t pos, uint32_t count);
    // The next token at or after `offset`: its byte offset and byte count.
    bool NextToken(const char* delimiters, uint32_t& offset, uint32_t& tokenBytes) const;
    uint32_t FindBytes(const char* pattern, size_t patternBytes, uint32_t pos) const;
    uint32_t RFindBytes(const char* pattern, size_t patternBytes, uint32_t pos) const;
    uint32_t FindOf(const char* set, size_t setBytes, uint32_t pos, uint32_t count,
                    bool invert) const;
    uint32_t FindLastOf(const char* set, size_t setBytes, uint32_t pos, uint32_t count,
                        bool invert) const;
    utf8string& ReplaceChars(uint32_t pos, uint32_t count, const char* text, size_t textBytes);
    utf8string& Trim(int type, const char* set, size_t setBytes);
    int32_t ReplaceSubstr(const char* pattern, size_t patternBytes, const char* replacement,
                          size_t replacementBytes);
    int32_t ReplaceAll(const char* pattern, size_t patternBytes, const char* replacement,
                       size_t replacementBytes);
};

utf8string operator+(const utf8string& left, const utf8string& right);
utf8string operator+(const utf8string& left, const char* right);
utf8string operator+(const char* left, const utf8string& right);
utf8string operator+(const utf8string& left, char right);
utf8string operator+(utf8string&& left, const utf8string& right);
utf8string operator+(utf8string&& left, const char* right);
utf8string operator+(utf8string&& left, char right);

}  // namespace tov

template <>
struct std::hash<tov::utf8string> {
    size_t operator()(const tov::utf8string& text) const noexcept {
        return std::hash<std::string_view>{}(std::string_view(text.data(), text.size()));
    }
};

// The character layer of utf8string: walks over UTF-8 text that is never
// validated, so malformed bytes are stepped over one character at a time.
#include "tov/Strings/utf8string.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tov {
namespace {

// The cast to an unsigned byte keeps the table index within 0 to 255; where char is signed, a lead
// byte such as 0xE2 would index before the table. The result is at least 1, which is what makes
// every forward walk advance.
inline uint32_t LeadLength(const char* text, uint32_t offset) {
    return kUtf8SequenceLength[static_cast<uint8_t>(text[offset])];
}

// End of the character that starts at `offset`; a truncated last character
// ends at the end of the text.
inline uint32_t NextCharacter(const char* text, uint32_t offset, uint32_t byteLength) {
    uint32_t step = LeadLength(text, offset);
    // Comparing the bytes that remain with the step, instead of testing offset + step, avoids
    // 32-bit overflow. With only E2 82 left, the lead byte asks for 3 bytes but 2 remain, so the
    // character ends at byteLength. The offset must be below byteLength on entry.
    return byteLength - offset < step ? byteLength : offset + step;
}

// The same for zero-terminated text: the character ends at the NUL at the latest.
inline uint32_t NextCharacterBeforeNul(const char* text, uint32_t offset) {
    uint32_t step = LeadLength(text, offset);
    // Starts one byte on because the caller has already checked that text[offset] is not the NUL.
    // Each further byte is tested before it is stepped over, so the walk cannot pass the
    // terminator even when the lead byte announces more bytes than follow.
    uint32_t end = offset + 1;
    while (end < offset + step && text[end] != 0) ++end;
    return end;
}

// Start of the character that ends at `end` (> floor), walking backwards:
// bytes 0x80-0xBF continue a character, any other byte starts one.
inline uint32_t PreviousCharacter(const char* text, uint32_t end, uint32_t floor) {
    uint32_t start = end - 1;
    while (start > floor && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

uint32_t CountCharacters(const char* text, uint32_t byteLength) {
    uint32_t count = 0;
    for (uint32_t offset = 0; offset < byteLength; offset = NextCharacter(text, offset, byteLength))
        ++count;
    return count;
}

// Whether `set` holds a character whose bytes are exactly [character, +bytes).
bool SetContains(const char* set, size_t setBytes, const char* character, uint32_t bytes) {
    // The set is walked from character start to character start, so part of a longer character
    // never matches. A set holding C3 A9 does not contain the lone byte A9: its only entry is 2
    // bytes long, not 1. An empty set contains nothing.
    uint32_t length = static_cast<uint32_t>(setBytes);
    for (uint32_t offset = 0; offset < length;) {
        uint32_t end = NextCharacter(set, offset, length);
        if (end - offset == bytes && std::memcmp(set + offset, character, bytes) == 0) return true;
        offset = end;
    }
    return false;
}

// Works on single bytes and is independent of the locale. Bytes of multi-byte characters lie
// outside 'A' to 'Z', so UTF-8 sequences pass through unchanged.
inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
inline char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Switches the calling thread to the "C" locale while number text is made,
// so that a process locale with a decimal comma never reaches the output.
class ScopedCLocale {
public:
    ScopedCLocale() {
        // Created once, on first use, and shared by all later scopes; it is never freed. If
        // creation fails, m_previous stays 0, formatting goes on in the current locale and the
        // destructor has nothing to restore.
        static const locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (s_cLocale != static_cast<locale_t>(0)) m_previous = uselocale(s_cLocale);
    }
    ~ScopedCLocale() {
        if (m_previous != static_cast<locale_t>(0)) uselocale(m_previous);
    }
    // A copy would restore the previous locale a second time, possibly after another scope has
    // changed it.
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};

// Formats into `out`; false when the format cannot be produced.
bool FormatInto(utf8storage& out, const char* format, va_list arguments) {
    if (format == nullptr) return false;
    ScopedCLocale cLocale;
    va_list measure;
    // vsnprintf consumes the argument list it is given. The measuring pass therefore runs on a
    // copy, which leaves `arguments` intact for the pass that writes.
    va_copy(measure, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return false;
    out.resize(static_cast<size_t>(length));
    // The size passed includes the terminator, which lands on the NUL that the string already
    // keeps after its last byte. Passing only `length` would cut off the last formatted byte.
    int written = std::vsnprintf(out.data(), static_cast<size_t>(length) + 1, format, arguments);
    return written == length;
}

}  // namespace

// 0x00-0xBF: one byte (ASCII, and stray continuation bytes); 0xC0-0xFD: the
// length the lead byte announces; 0xFE and 0xFF: invalid, one byte.
const uint8_t kUtf8SequenceLength[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x00
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x10
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x20
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x70
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xA0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xB0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xC0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 0xD0
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // 0xE0
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1,  // 0xF0
};

uint32_t Utf8CharToByte(const char* text, uint32_t charIndex, uint32_t byteLength) {
    // Tested first, so that a count of npos reaches callers as npos. Those that take a count, such
    // as ReplaceChars, read that answer as "to the end of the text".
    if (charIndex == kUtf8Npos) return kUtf8Npos;
    // A null text behaves as an empty one: only character 0 exists, at byte 0.
    if (text == nullptr) return charIndex == 0 ? 0 : kUtf8Npos;
    uint32_t offset = 0;
    if (byteLength == kUtf8Npos) {
        for (uint32_t i = 0; i < charIndex; ++i) {
            if (text[offset] == 0) return kUtf8Npos;
            offset = NextCharacterBeforeNul(text, offset);
        }
        return offset;
    }
    for (uint32_t i = 0; i < charIndex; ++i) {
        // The check comes before the step, so an index equal to the character count still
        // succeeds. For a text of C3 A9 61, index 2 gives byte 3 and index 3 gives kUtf8Npos.
        if (offset >= byteLength) return kUtf8Npos;
        offset = NextCharacter(text, offset, byteLength);
    }
    return offset;
}

uint32_t Utf8ByteToChar(const char* text, uint32_t byteOffset, uint32_t byteLength) {
    if (byteOffset == kUtf8Npos || byteOffset > byteLength) return kUtf8Npos;
    uint32_t count = 0;
    // Counts character starts below byteOffset. For C3 A9 61, offset 2 gives 1 and offset 3 gives
    // 2; offset 1, inside the first character, also gives 1.
    for (uint32_t offset = 0; offset < byteOffset; offset = NextCharacter(text, offset, byteLength))
        ++count;
    return count;
}

// ---- utf8char_t

utf8char_t::utf8char_t(const char* text) : m_bytes{} {
    if (text == nullptr) return;
    // The table can announce 5 or 6 bytes, but m_bytes has room for 4 and a terminator, so the
    // length is capped. For an empty text the loop below stops at once and the character stays
    // empty.
    uint32_t bytes = std::min<uint32_t>(kUtf8SequenceLength[static_cast<uint8_t>(text[0])], 4);
    for (uint32_t i = 0; i < bytes && text[i] != 0; ++i) m_bytes[i] = text[i];
}

utf8char_t::utf8char_t(uint32_t codePoint) : m_bytes{} {
    // Each branch puts the high bits in the lead byte and 6 bits in each byte that follows. 0x20AC
    // takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. Code
    // point 0 yields the empty character, since its only byte is the terminator.
    auto byte = [](uint32_t value) { return static_cast<char>(static_cast<uint8_t>(value)); };
    if (codePoint < 0x80) {
        m_bytes[0] = byte(codePoint);
    } else if (codePoint < 0x800) {
        m_bytes[0] = byte(0xC0 | (codePoint >> 6));
        m_bytes[1] = byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        m_bytes[0] = byte(0xE0 | (codePoint >> 12));
        m_bytes[1] = byte(0x80 | ((codePoint >> 6) & 0x3F));
        m_bytes[2] = byte(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0x10FFFF) {
        m_bytes[0] = byte(0xF0 | (codePoint >> 18));
        m_bytes[1] = byte(0x80 | ((codePoint >> 12) & 0x3F));
        m_bytes[2] = byte(0x80 | ((codePoint >> 6) & 0x3F));
        m_bytes[3] = byte(0x80 | (codePoint & 0x3F));
    }
}

uint32_t utf8char_t::size() const {
    return static_cast<uint32_t>(strnlen(m_bytes, 4));
}

bool operator==(const utf8char_t& left, const utf8char_t& right) {
    // Comparing the whole array is valid because the constructors zero it first, so equal
    // characters have equal padding too.
    return std::memcmp(left.m_bytes, right.m_bytes, sizeof(left.m_bytes)) == 0;
}

// ---- construction and assignment

utf8string::utf8string(const char* text) : utf8storage(text != nullptr ? text : "") {}

// A null pointer overrides byteCount, so no bytes are read whatever the count says.
utf8string::utf8string(const char* bytes, size_t byteCount)
    : utf8storage(bytes != nullptr ? bytes : "", bytes != nullptr ? byteCount : 0) {}

utf8string::utf8string(size_t count, char byte) : utf8storage(count, byte) {}

utf8string::utf8string(std::string_view bytes) : utf8storage(bytes.data(), bytes.size()) {}

utf8string::utf8string(const utf8storage& bytes) : utf8storage(bytes) {}

utf8string::utf8string(utf8storage&& bytes) noexcept : utf8storage(std::move(bytes)) {}

// Called from the substring constructor on a string that is still empty, so returning early for a
// bad position leaves the empty result. The count is walked from `start`, not from the beginning
// of the text; when that walk runs out or count is npos, the span reaches to the end of `other`.
void utf8string::AssignSubstring(const utf8string& other, uint32_t pos, uint32_t count) {
    uint32_t otherBytes = static_cast<uint32_t>(other.size());
    uint32_t start = Utf8CharToByte(other.data(), pos, otherBytes);
    if (start == kUtf8Npos) return;
    uint32_t span = Utf8CharToByte(other.data() + start, count, otherBytes - start);
    uint32_t end = span == kUtf8Npos ? otherBytes : start + span;
    utf8storage::assign(other.data() + start, end - start);
}

// The result of vsprintf is dropped: a format that cannot be produced leaves the new string empty.
utf8string::utf8string(FormatTag, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vsprintf(format, arguments);
    va_end(arguments);
}

utf8string& utf8string::operator=(const char* text) {
    if (text == nullptr) {
        clear();
    } else {
        utf8storage::assign(text);
    }
    return *this;
}

const utf8string& utf8string::EmptyString() {
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers that hold on to it.
    static const utf8string s_empty;
    return s_empty;
}

// ---- measured in characters

uint32_t utf8string::length() const {
    // Walks the whole text on each call, because no character count is stored. The cost grows with
    // the size, so a loop should keep the result instead of asking again. For the byte count use
    // size().
    return CountCharacters(data(), static_cast<uint32_t>(size()));
}

utf8char_t utf8string::at(uint32_t i) const {
    // Walks from the start of the text, so reading characters one by one through rising indexes
    // costs quadratic time. An index equal to the length converts to offset size(), which the next
    // line turns into the empty character.
    uint32_t offset = Utf8CharToByte(data(), i, static_cast<uint32_t>(size()));
    if (offset == kUtf8Npos || offset >= size()) return utf8char_t();
    // The storage keeps a NUL after the last byte, so a truncated last
    // character stops there.
    return utf8char_t(data() + offset);
}

utf8string utf8string::substr(uint32_t pos, uint32_t count) const {
    return utf8string(*this, pos, count);
}

// Searches bytes, then checks that the hit lies on a character start, advancing `offset` and
// `index` together so that the answer is in characters. In C3 A9 A9, the pattern A9 first hits
// byte 1, inside a character; the walk moves on to byte 2 at index 1, where the next search hits,
// and 1 is returned. An empty pattern matches at pos itself, even at the end of the text.
uint32_t utf8string::FindBytes(const char* pattern, size_t patternBytes, uint32_t pos) const {
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    uint32_t offset = Utf8CharToByte(text, pos, byteLength);
    if (offset == kUtf8Npos) return npos;
    std::string_view bytes(text, byteLength);
    std::string_view wanted(pattern, patternBytes);
    uint32_t index = pos;
    for (;;) {
        size_t candidate = bytes.find(wanted, offset);
        if (candidate == std::string_view::npos) return npos;
        while (offset < candidate) {
            offset = NextCharacter(text, offset, byteLength);
            ++index;
        }
        // A match that starts inside a character is no occurrence of the
        // pattern as characters; go on from the next character start.
        if (offset == candidate) return index;
    }
}

// Scans forward and remembers the last aligned match, because character indexes are only known by
// counting from the start. Its cost therefore follows the text before the last match or pos, not
// the distance from the end.
uint32_t utf8string::RFindBytes(const char* pattern, size_t patternBytes, uint32_t pos) const {
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    std::string_view bytes(text, byteLength);
    std::string_view wanted(pattern, patternBytes);
    if (pos != npos && Utf8CharToByte(text, pos, byteLength) == kUtf8Npos) return npos;
    uint32_t found = npos;
    uint32_t offset = 0;
    uint32_t index = 0;
    for (;;) {
        size_t candidate = bytes.find(wanted, offset);
        if (candidate == std::string_view::npos) return found;
        while (offset < candidate) {
            offset = NextCharacter(text, offset, byteLength);
            ++index;
        }
        // Tested after the walk has caught up with the candidate, so a match that starts exactly
        // at pos still counts and one beyond it ends the search with the previous match.
        if (pos != npos && index > pos) return found;
        if (offset == candidate) {
            found = index;
            // Only an empty pattern can match at the very end. Without this return, the next step
            // would read a character beyond the text.
            if (offset >= byteLength) return found;
            // Moves on by one character, not by the pattern's length, so overlapping matches are
            // seen: the last "aa" in "aaa" is at index 1.
            offset = NextCharacter(text, offset, byteLength);
            ++index;
        }
    }
}

uint32_t utf8string::find(const utf8string& pattern, uint32_t pos) const {
    return FindBytes(pattern.data(), pattern.size(), pos);
}

uint32_t utf8string::find(const char* pattern, uint32_t pos) const {
    if (pattern == nullptr) return npos;
    // A pos of npos means the start here, whereas the overload taking a utf8string passes it on
    // and finds nothing.
    return FindBytes(pattern, std::strlen(pattern), pos == npos ? 0 : pos);
}

uint32_t utf8string::find(const utf8char_t& character, uint32_t pos) const {
    return FindBytes(character.c_str(), character.size(), pos);
}

uint32_t utf8string::rfind(const utf8string& pattern, uint32_t pos) const {
    return RFindBytes(pattern.data(), pattern.size(), pos);
}

uint32_t utf8string::rfind(const char* pattern, uint32_t pos) const {
    if (pattern == nullptr) return npos;
    return RFindBytes(pattern, std::strlen(pattern), pos);
}

uint32_t utf8string::FindOf(const char* set, size_t setBytes, uint32_t pos, uint32_t count,
                            bool invert) const {
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    uint32_t offset = Utf8CharToByte(text, pos, byteLength);
    if (offset == kUtf8Npos) return npos;
    // `index` is the position to report, while `scanned` limits how many characters are looked at.
    // Starting at pos 2 with count 3 examines characters 2, 3 and 4.
    for (uint32_t index = pos, scanned = 0; offset < byteLength && scanned < count;
         ++index, ++scanned) {
        uint32_t end = NextCharacter(text, offset, byteLength);
        // Comparing with `invert` lets one loop serve both searches. With an empty set and invert
        // true, the character at pos is returned at once.
        if (SetContains(set, setBytes, text + offset, end - offset) != invert) return index;
        offset = end;
    }
    return npos;
}

uint32_t utf8string::FindLastOf(const char* set, size_t setBytes, uint32_t pos, uint32_t count,
                                bool invert) const {
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    // npos needs its own case, since Utf8CharToByte would answer it with kUtf8Npos and end the
    // search. Otherwise `end` is where character pos starts, so that character itself is not
    // examined; a pos of 0 examines nothing.
    uint32_t end = pos == npos ? byteLength : Utf8CharToByte(text, pos, byteLength);
    if (end == kUtf8Npos) return npos;
    for (uint32_t scanned = 0; end > 0 && scanned < count; ++scanned) {
        uint32_t start = PreviousCharacter(text, end, 0);
        // The backward walk tracks only bytes, so the character index is counted from the start
        // once a match is known.
        if (SetContains(set, setBytes, text + start, end - start) != invert)
            return Utf8ByteToChar(text, start, byteLength);
        end = start;
    }
    return npos;
}

uint32_t utf8string::find_first_of(const utf8string& set, uint32_t pos, uint32_t count,
                                   bool invert) const {
    return FindOf(set.data(), set.size(), pos, count, invert);
}

uint32_t utf8string::find_first_of(const char* set, uint32_t pos, uint32_t count,
                                   bool invert) const {
    // A null set is treated as an empty one: the plain search finds nothing and the inverted one
    // accepts the first character it scans.
    return FindOf(set != nullptr ? set : "", set != nullptr ? std::strlen(set) : 0, pos, count,
                  invert);
}

uint32_t utf8string::find_first_not_of(const utf8string& set, uint32_t pos) const {
    return find_first_of(set, pos, npos, true);
}

uint32_t utf8string::find_first_not_of(const char* set, uint32_t pos) const {
    return find_first_of(set, pos, npos, true);
}

uint32_t utf8string::find_last_of(const utf8string& set, uint32_t pos, uint32_t count,
                                  bool invert) const {
    return FindLastOf(set.data(), set.size(), pos, count, invert);
}

uint32_t utf8string::find_last_of(const char* set, uint32_t pos, uint32_t count,
                                  bool invert) const {
    return FindLastOf(set != nullptr ? set : "", set != nullptr ? std::strlen(set) : 0, pos, count,
                      invert);
}

// ---- editing in characters

utf8string& utf8string::ReplaceChars(uint32_t pos, uint32_t count, const char* text,
                                     size_t textBytes) {
    uint32_t byteLength = static_cast<uint32_t>(size());
    uint32_t start = Utf8CharToByte(data(), pos, byteLength);
    if (start == kUtf8Npos) return *this;
    uint32_t span = Utf8CharToByte(data() + start, count, byteLength - start);
    uint32_t end = span == kUtf8Npos ? byteLength : start + span;
    utf8storage::replace(start, end - start, text, textBytes);
    return *this;
}

utf8string& utf8string::erase(uint32_t pos, uint32_t count) {
    return ReplaceChars(pos, count, "", 0);
}

utf8string& utf8string::insert(uint32_t pos, const char* text) {
    if (text == nullptr) return *this;
    return ReplaceChars(pos, 0, text, std::strlen(text));
}

utf8string& utf8string::replace(uint32_t pos, uint32_t count, const utf8string& text) {
    return ReplaceChars(pos, count, text.data(), text.size());
}

utf8string& utf8string::replace(uint32_t pos, uint32_t count, const char* text) {
    if (text == nullptr) return *this;
    return ReplaceChars(pos, count, text, std::strlen(text));
}

utf8string& utf8string::AssignPrefix(const char* text, uint32_t n, bool nIsBytes) {
    if (text == nullptr) {
        clear();
        return *this;
    }
    size_t bytes;
    if (nIsBytes) {
        // strnlen stops at n, so in byte mode the text needs no terminator within its first n
        // bytes. The cut may fall inside a character.
        bytes = strnlen(text, n);
    } else {
        uint32_t offset = Utf8CharToByte(text, n, kUtf8Npos);
        // kUtf8Npos means that the text has fewer than n characters or that n is npos; either way
        // the whole text is taken.
        bytes = offset == kUtf8Npos ? std::strlen(text) : offset;
    }
    // The text may be a part of this string: build apart, then take it over.
    utf8storage prefix(text, bytes);
    utf8storage::swap(prefix);
    return *this;
}

utf8string& utf8string::append(uint32_t count, const utf8char_t& character) {
    uint32_t bytes = character.size();
    // One reservation covers all copies, so the loop does not reallocate. Widening count before
    // the multiplication keeps the product out of 32-bit arithmetic.
    reserve(size() + static_cast<size_t>(count) * bytes);
    for (uint32_t i = 0; i < count; ++i) utf8storage::append(character.c_str(), bytes);
    return *this;
}

utf8string& utf8string::Trim(int type, const char* set, size_t setBytes) {
    if (type != kTrimLeading && type != kTrimTrailing && type != kTrimBoth) return *this;
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    uint32_t begin = 0;
    if (type != kTrimTrailing) {
        while (begin < byteLength) {
            uint32_t end = NextCharacter(text, begin, byteLength);
            if (!SetContains(set, setBytes, text + begin, end - begin)) break;
            begin = end;
        }
    }
    uint32_t end = byteLength;
    if (type != kTrimLeading) {
        // `begin` is the floor of the backward walk, so the two ends cannot cross. When every
        // character is in the set, both loops meet at byteLength and the string becomes empty.
        while (end > begin) {
            uint32_t start = PreviousCharacter(text, end, begin);
            if (!SetContains(set, setBytes, text + start, end - start)) break;
            end = start;
        }
    }
    // The tail goes first because `end` is an offset into the untrimmed text; removing the front
    // first would shift it. Trimming spaces from "  ab " gives begin 2 and end 4: erase from 4,
    // then the first 2 bytes. Both calls name the storage because the erase of this class counts
    // characters.
    utf8storage::erase(end);
    utf8storage::erase(0, begin);
    return *this;
}

// The set is only read before the string changes, so it may be a part of it.
utf8string& utf8string::trim(int type, const utf8string& set) {
    return Trim(type, set.data(), set.size());
}

utf8string& utf8string::trim(int type, const char* set) {
    if (set == nullptr) return *this;
    return Trim(type, set, std::strlen(set));
}

// `offset` is both input and output: it is moved past leading delimiters to the token, and the
// caller must add tokenBytes before asking again, as split does. With ",a,,b" and "," the tokens
// are found at offsets 1 and 4. Null or empty delimiters make the whole remaining text one token.
bool utf8string::NextToken(const char* delimiters, uint32_t& offset, uint32_t& tokenBytes) const {
    size_t delimiterBytes = delimiters != nullptr ? std::strlen(delimiters) : 0;
    auto isDelimiter = [&](char c) {
        // Compares single bytes, so each byte of a multi-byte character among the delimiters
        // separates on its own. The length excludes the NUL, so a zero byte in the text is not a
        // delimiter.
        return delimiterBytes != 0 && std::memchr(delimiters, c, delimiterBytes) != nullptr;
    };
    const char* text = data();
    uint32_t byteLength = static_cast<uint32_t>(size());
    while (offset < byteLength && isDelimiter(text[offset])) ++offset;
    if (offset >= byteLength) return false;
    uint32_t end = offset;
    while (end < byteLength && !isDelimiter(text[end])) ++end;
    tokenBytes = end - offset;
    return true;
}

// ---- on bytes

int utf8string::compare(const utf8string& other) const {
    // The qualification is needed: a plain compare(other) would call this very method again
    // without end.
    return utf8storage::compare(other);
}

int utf8string::compare(const char* text) const {
    return utf8storage::compare(text != nullptr ? text : "");
}

int utf8string::icompare(const char* text) const {
    if (text == nullptr) text = "";
    const char* own = c_str();
    // Including the terminator makes a shorter string differ from a longer one at its NUL, so "ab"
    // sorts before "ABC".
    size_t bytes = size() + 1;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned char left = static_cast<unsigned char>(AsciiLower(own[i]));
        unsigned char right = static_cast<unsigned char>(AsciiLower(text[i]));
        // The comparison is on unsigned bytes, so bytes from 0x80 up sort after ASCII. Since a
        // zero on the right ends the loop here or on the next line, nothing beyond the terminator
        // of `text` is read.
        if (left != right) return left < right ? -1 : 1;
        if (right == 0) return 0;
    }
    return 0;
}

utf8string& utf8string::toupper() {
    for (char& c : static_cast<utf8storage&>(*this)) c = AsciiUpper(c);
    return *this;
}

utf8string& utf8string::tolower() {
    for (char& c : static_cast<utf8storage&>(*this)) c = AsciiLower(c);
    return *this;
}

int32_t utf8string::ReplaceSubstr(const char* pattern, size_t patternBytes, const char* replacement,
                                  size_t replacementBytes) {
    if (patternBytes == 0) return 0;
    int32_t count = 0;
    size_t offset = 0;
    // The subtraction cannot wrap around, because `offset` is at most the current size: it is 0 or
    // the end of a replacement just inserted.
    while (size() - offset >= patternBytes) {
        size_t found =
            std::string_view(data(), size()).find(std::string_view(pattern, patternBytes), offset);
        if (found == std::string_view::npos) break;
        utf8storage::replace(found, patternBytes, replacement, replacementBytes);
        // Skipping the inserted bytes means that a replacement is not searched again. Turning "aa"
        // into "a" in "aaaa" gives "aa" after 2 replacements, where ReplaceAll goes on down to "a"
        // after 3.
        offset = found + replacementBytes;
        ++count;
    }
    return count;
}

int32_t utf8string::ReplaceAll(const char* pattern, size_t patternBytes, const char* replacement,
                               size_t replacementBytes) {
    // A replacement that holds the pattern would be found again for ever.
    std::string_view wanted(pattern, patternBytes);
    if (patternBytes == 0 ||
        std::string_view(replacement, replacementBytes).find(wanted) != std::string_view::npos)
        return -1;
    int32_t count = 0;
    size_t offset = 0;
    for (;;) {
        // The view is rebuilt on each pass because replacing changes the size and may move the
        // storage.
        size_t found = std::string_view(data(), size()).find(wanted, offset);
        if (found == std::string_view::npos) break;
        utf8storage::replace(found, patternBytes, replacement, replacementBytes);
        // Staying at the start of the replacement lets it join with the text after it to form a
        // new match. Text before it is not searched again: replacing "ab" with "b" in "aab" gives
        // "ab" and stops after 1.
        offset = found;
        ++count;
    }
    return count;
}

int32_t utf8string::replace_substr(const char* pattern, const char* replacement) {
    if (pattern == nullptr) return 0;
    // Both texts are copied into strings of their own, so pointers into this string stay usable
    // during the edits. A null replacement becomes the empty text, which deletes the matches.
    return replace_substr(utf8string(pattern), utf8string(replacement));
}

int32_t utf8string::replace_substr(const utf8string& pattern, const utf8string& replacement) {
    // The arguments may be this very string, which the first edit changes.
    if (&pattern == this || &replacement == this) {
        utf8string patternCopy(pattern);
        utf8string replacementCopy(replacement);
        return ReplaceSubstr(patternCopy.data(), patternCopy.size(), replacementCopy.data(),
                             replacementCopy.size());
    }
    return ReplaceSubstr(pattern.data(), pattern.size(), replacement.data(), replacement.size());
}

int32_t utf8string::replace_all(const char* pattern, const char* replacement) {
    // A null pattern gives the same answer as an empty one, -1, whereas replace_substr answers 0
    // for both.
    if (pattern == nullptr) return -1;
    return replace_all(utf8string(pattern), utf8string(replacement));
}

int32_t utf8string::replace_all(const utf8string& pattern, const utf8string& replacement) {
    // The edits would change an argument that is this same string while ReplaceAll still reads it,
    // so both are copied first.
    if (&pattern == this || &replacement == this) {
        utf8string patternCopy(pattern);
        utf8string replacementCopy(replacement);
        return ReplaceAll(patternCopy.data(), patternCopy.size(), replacementCopy.data(),
                          replacementCopy.size());
    }
    return ReplaceAll(pattern.data(), pattern.size(), replacement.data(), replacement.size());
}

// ---- formatting

int32_t utf8string::vsprintf(const char* format, va_list arguments) {
    // Formatted apart: the arguments may point into this string.
    utf8storage text;
    if (!FormatInto(text, format, arguments)) return -1;
    utf8storage::swap(text);
    return static_cast<int32_t>(size());
}

int32_t utf8string::vsprintf_append(const char* format, va_list arguments) {
    // Building apart lets the arguments point into this string and leaves it untouched on failure.
    // The answer counts only the bytes added, not the new size.
    utf8storage text;
    if (!FormatInto(text, format, arguments)) return -1;
    utf8storage::append(text);
    return static_cast<int32_t>(text.size());
}

int32_t utf8string::sprintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t length = vsprintf(format, arguments);
    va_end(arguments);
    return length;
}

int32_t utf8string::sprintf_append(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t length = vsprintf_append(format, arguments);
    va_end(arguments);
    return length;
}

// ---- appending

utf8string& utf8string::operator+=(const utf8string& text) {
    utf8storage::append(text);
    return *this;
}

utf8string& utf8string::operator+=(const char* text) {
    if (text != nullptr) utf8storage::append(text);
    return *this;
}

utf8string& utf8string::operator+=(std::string_view bytes) {
    utf8storage::append(bytes.data(), bytes.size());
    return *this;
}

utf8string& utf8string::operator+=(char byte) {
    utf8storage::push_back(byte);
    return *this;
}

utf8string& utf8string::operator+=(const utf8char_t& character) {
    utf8storage::append(character.c_str(), character.size());
    return *this;
}

utf8string operator+(const utf8string& left, const utf8string& right) {
    utf8string result;
    // Reserving the sum up front lets both appends run without a second allocation.
    result.reserve(left.size() + right.size());
    result += left;
    result += right;
    return result;
}

utf8string operator+(const utf8string& left, const char* right) {
    utf8string result(left);
    result += right;
    return result;
}

utf8string operator+(const char* left, const utf8string& right) {
    utf8string result(left);
    result += right;
    return result;
}

utf8string operator+(const utf8string& left, char right) {
    utf8string result(left);
    result += right;
    return result;
}

utf8string operator+(utf8string&& left, const utf8string& right) {
    left += right;
    // `left` is a named reference, so the move states that its storage goes into the result. In a
    // chain such as a + b + c, the later steps then append to the temporary's buffer instead of
    // copying the text each time. Returning by value keeps the result valid after that temporary
    // is gone.
    return std::move(left);
}

utf8string operator+(utf8string&& left, const char* right) {
    left += right;
    return std::move(left);
}

utf8string operator+(utf8string&& left, char right) {
    left += right;
    return std::move(left);
}

}  // namespace tov

// The recursive-descent parser, written once over a source that is either a
// cursor into memory or a JSONTextReader.
#include "data/json/JSONParser.h"

#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNull.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "data/json/JSONTreeArena.h"
#include "tov/System/BuildFeatures.h"

namespace {

bool IsWhitespace(char c) {
    // One test of a bit mask in place of four comparisons.
    constexpr uint64_t kWhitespace =
        uint64_t{1} << ' ' | uint64_t{1} << '\t' | uint64_t{1} << '\n' | uint64_t{1} << '\r';
    const auto code = static_cast<unsigned char>(c);
    return code <= ' ' && ((kWhitespace >> code) & 1) != 0;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the text begins with the keyword: compared a byte at a time, inline
// (a call to the library's comparison a keyword cost more than the keyword),
// and stopping at the first byte that differs, so never read past the text's
// NUL.
template <size_t N>
[[gnu::always_inline]] inline bool StartsWith(const char* text, const char (&keyword)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) {
        if (text[i] != keyword[i]) return false;
    }
    return true;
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

// The first position at or after `at` that holds a quote, a backslash or the
// terminating NUL. Sixteen bytes at a time once aligned: an aligned load never
// crosses into the next page, so it cannot fault past the NUL, though it may
// read bytes after it (hence no address or thread checking here).
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread"))) size_t SkipPlainText(const char* text,
                                                                       size_t at) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i zero = _mm_setzero_si128();
    auto stops = [&](__m128i chunk) {
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpeq_epi8(chunk, zero));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    // Most names and values end within sixteen bytes: one unaligned load
    // finds their end whenever those bytes lie in the page already being read.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text + at);
    if ((address & 4095) <= 4096 - 16) {
        const unsigned mask = stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)));
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
        at += 16 - (address & 15);
    } else {
        while ((reinterpret_cast<uintptr_t>(text + at) & 15) != 0) {
            const char c = text[at];
            if (c == '"' || c == '\\' || c == '\0') return at;
            ++at;
        }
    }
    for (;; at += 16) {
        const unsigned mask = stops(_mm_load_si128(reinterpret_cast<const __m128i*>(text + at)));
        if (mask != 0) return at + static_cast<size_t>(__builtin_ctz(mask));
    }
}
#else
size_t SkipPlainText(const char* text, size_t at) {
    while (text[at] != '"' && text[at] != '\\' && text[at] != '\0') ++at;
    return at;
}
#endif

// Decodes the literal at `text`: `decoded` and `decodedSize` give the text up
// to its first NUL (a \u0000 ends it), `consumed` the bytes up to and with the
// closing quote. A literal without escapes is given in place, uncopied.
bool DecodeLiteral(const char* text, LiteralBuffer& buffer, const char*& decoded,
                   size_t& decodedSize, size_t& consumed) {
    if (text[0] != '"') return false;
    // The closing quote is the first one that is not the second byte of an
    // escape sequence.
    size_t closing = 1;
    bool escaped = false;
    for (;;) {
        closing = SkipPlainText(text, closing);
        char c = text[closing];
        if (c == '"') break;
        if (c == '\0') return false;
        if (c == '\\') {
            if (text[closing + 1] == '\0') return false;
            escaped = true;
            closing += 2;
            continue;
        }
        ++closing;
    }
    if (!escaped) {
        decoded = text + 1;
        decodedSize = closing - 1;
        consumed = closing + 1;
        return true;
    }
    char* out = buffer.Reserve(closing);
    if (out == nullptr) return false;
    size_t size = 0;
    // Where a decoded NUL cut the text, if one did.
    size_t cut = SIZE_MAX;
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
                if (code == 0 && cut == SIZE_MAX) cut = size;
                size += EncodeCode(code, out + size);
                break;
            }
            default:
                return false;
        }
    }
    out[size] = '\0';
    decoded = out;
    decodedSize = cut < size ? cut : size;
    consumed = closing + 1;
    return true;
}

// The nearest double to the decimal text, in the "C" locale whatever the
// process locale.
[[gnu::noinline]] double ConvertNumber(const char* begin, const char* end) {
    double value = 0.0;
    auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) return value;
    // Out of range: strtod gives the infinity or the (signed) zero.
    static locale_t s_cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    tov::utf8string copy(begin, static_cast<size_t>(end - begin));
    return strtod_l(copy.c_str(), nullptr, s_cLocale);
}

// The decimal digits from `p` on, added to `mantissa`; returns the first byte
// after them. Their count is the distance walked, so the loop keeps no
// counter of its own. Eight bytes at a time while they lie in the page being
// read: a run's length comes from a mask, not from a branch at each digit,
// which a document of numbers of many lengths mispredicts at every run's end.
// A load within one page cannot fault past the terminator, though it may read
// bytes after it (hence no address or thread checking here, which a checking
// build keeps only out of line: drawn into its instrumented callers, the loads
// would be checked there).
#if defined(FV_ADDRESS_SANITIZER) || defined(FV_THREAD_SANITIZER)
#define FV_DIGITS_INLINE [[gnu::noinline]]
#else
#define FV_DIGITS_INLINE [[gnu::always_inline]] inline
#endif
FV_DIGITS_INLINE __attribute__((no_sanitize("address", "thread"))) const char* GatherDigits(
    const char* p, uint64_t& mantissa) {
    static constexpr uint64_t kScales[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
    while (std::endian::native == std::endian::little &&
           (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 8) {
        uint64_t bytes = 0;
        std::memcpy(&bytes, p, sizeof(bytes));
        // Each byte's digit value; a byte below '0' borrows from the next and
        // one above '9' carries into it below, which only bytes after the
        // run's end see.
        const uint64_t values = bytes - 0x3030303030303030;
        const uint64_t ends = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
        const unsigned count = ends == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(ends)) >> 3;
        if (count == 0) return p;
        // The run's digits at the top, zeros (leading digits) below them, then
        // pairs, fours and all eight combined: the first digit is the lowest byte.
        uint64_t run = values << (8 * (8 - count));
        run = run * 10 + (run >> 8);
        run = ((run & 0x000000FF000000FF) * (100 + (uint64_t{1000000} << 32)) +
               ((run >> 16) & 0x000000FF000000FF) * (1 + (uint64_t{10000} << 32))) >>
              32;
        mantissa = mantissa * kScales[count] + run;
        p += count;
        if (count < 8) return p;
    }
    for (;;) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) return p;
        mantissa = mantissa * 10 + digit;
        ++p;
    }
}

// The scan itself, drawn into the parser's loops: a document of many numbers
// would otherwise pay a call, its saved registers and its results through
// memory for each.
// `plain` is set to the number's value when its text is a non-negative
// integer without an exponent ("42", "42.", "42.000000" as the writer puts
// whole numbers), else to UINT64_MAX: known from the digits alone, where the
// double may still wait for its division.
// `end` is set to the first byte after the number: the parser's cursor moves
// there straight, not by a count that the loop would carry through memory.
[[gnu::always_inline]] inline bool ScanNumber(const char* text, double& value, const char*& end,
                                              uint64_t& plain) {
    plain = UINT64_MAX;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!IsDigit(*p)) return false;
    // The digits gathered on the way, for the exact conversion below; more
    // than nineteen could overflow them and go to the general one.
    uint64_t mantissa = 0;
    ptrdiff_t digitCount = 0;
    ptrdiff_t decimals = 0;
    // A leading zero is a number of its own: "0123" is 0, then 123.
    if (*p == '0') {
        ++p;
    } else {
        const char* first = p;
        p = GatherDigits(p, mantissa);
        digitCount = p - first;
    }
    const uint64_t wholePart = mantissa;
    if (*p == '.') {
        if (p[1] == '#') {
            // The texts the runtime library prints for infinities and NaNs
            // ("1.#INF00", "-1.#IND00", "1.#QNAN0"...) read as 0.
            p += 2;
            while (IsDigit(*p) || IsLetter(*p) || *p == '#' || *p == '$') ++p;
            value = 0.0;
            end = p;
            return true;
        }
        // A point with no digits after it ends the number's digits: "2." is 2.
        ++p;
        const char* first = p;
        p = GatherDigits(p, mantissa);
        decimals = p - first;
        digitCount += decimals;
    }
    // The power of ten the digits are scaled by; far beyond any double's
    // range it stops counting, as the general conversion decides those.
    ptrdiff_t scale = -decimals;
    const bool exponentWritten = *p == 'e' || *p == 'E';
    if (exponentWritten) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        if (!IsDigit(*p)) return false;
        ptrdiff_t exponent = 0;
        for (; IsDigit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        scale += negativeExponent ? -exponent : exponent;
    }
    end = p;
    // Both the digits and the power of ten are exact doubles here, so one
    // multiplication or division is correctly rounded: the nearest double, as
    // converting the text gives, without its cost for the plain numbers most
    // documents hold.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Within nineteen digits the whole part scaled back by the decimals'
    // count cannot overflow, and equals the digits only when every decimal
    // is a zero.
    static constexpr auto kIntegerPowers = [] {
        std::array<uint64_t, 20> powers{};
        uint64_t power = 1;
        for (uint64_t& each : powers) {
            each = power;
            power *= 10;
        }
        return powers;
    }();
    if (!negative && !exponentWritten && digitCount <= 19 &&
        mantissa == wholePart * kIntegerPowers[decimals]) {
        plain = wholePart;
    }
    if (digitCount <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        // An integer needs no division (whose latency a parse of many
        // integers would wait out for each).
        const double digits = static_cast<double>(mantissa);
        const double exact = scale == 0  ? digits
                             : scale < 0 ? digits / kPowersOfTen[-scale]
                                         : digits * kPowersOfTen[scale];
        value = negative ? -exact : exact;
        return true;
    }
    value = ConvertNumber(text, p);
    return true;
}

[[gnu::always_inline]] inline bool ScanNumber(const char* text, double& value, size_t& consumed) {
    uint64_t plain = 0;
    const char* end = text;
    if (!ScanNumber(text, value, end, plain)) return false;
    consumed = static_cast<size_t>(end - text);
    return true;
}

// Interning for one parse. Member names and the few texts a document repeats
// come from a small cache of recent keys without the shared table's lock;
// the rest (ids, titles: mostly seen once or twice) go to the shared table,
// which a large table of our own would only put a second cache miss in front
// of. Numbers the same way: a direct-mapped cache of recent numbers serves
// the values a document repeats (counts, flags, small integers) without the
// shared table's lock; a number seen once costs a slot of the cache, not an
// entry in a table that grows with the document. Like the keys, cached
// numbers are held by the tree being built, not by the cache.
class ParseInterning {
public:
    explicit ParseInterning(JSONTreeArena& arena) : m_arena(arena) {
        std::memset(static_cast<void*>(m_recentKeys), 0, sizeof(m_recentKeys));
    }
    ParseInterning(const ParseInterning&) = delete;
    ParseInterning& operator=(const ParseInterning&) = delete;
    ~ParseInterning() {
        CountAll();
        DropNumbers();
    }

    // The cache holds no references: every key it names is held by the value
    // or member being built from it, and a parse stops at its first failure,
    // before anything it built lets go of a key. A key handed out from the
    // cache is not counted at once: each slot owes its key the references it
    // handed out, and CountAll adds them, one atomic operation a key, before
    // anything is released (a failure's unwinding, the parse's end). Until
    // then the key lives on the reference that interning it gave.
    JSONKeyPtr Key(const char* bytes, size_t size) {
        const uint64_t hash = JSONKey::TextHash(bytes, size);
        KeySlot& slot = m_recentKeys[hash & (kRecentKeyCount - 1)];
        if (slot.key != nullptr && slot.hash == hash && SameText(slot.key, bytes, size)) {
            ++slot.owed;
            return JSONKeyPtr::Adopt(slot.key);
        }
        JSONKeyPtr key = JSONKey::Intern(bytes, size, hash);
        if (slot.owed != 0) slot.key->AddRefs(slot.owed);
        slot = KeySlot{hash, key.Get(), 0};
        return key;
    }

    // Adds the references the caches handed out uncounted.
    void CountAll() {
        for (uint32_t i = 0; i < m_numberCapacity; ++i) {
            NumberSlot& slot = m_numbers[i];
            if (slot.owed == 0) continue;
            slot.number->AddRefs(slot.owed);
            slot.owed = 0;
        }
        for (KeySlot& slot : m_recentKeys) {
            if (slot.owed == 0) continue;
            slot.key->AddRefs(slot.owed);
            slot.owed = 0;
        }
        for (int32_t depth = 0; depth < kShapeDepths; ++depth) {
            for (uint32_t index = 0; index < kShapeMembers; ++index) {
                uint32_t& owed = m_shapeOwed[depth][index];
                if (owed == 0) continue;
                m_shapes[depth][index]->AddRefs(owed);
                owed = 0;
            }
        }
    }

    // Objects of one document mostly repeat their shape: the name a member
    // had at this place in the last object at this depth is tried first,
    // without hashing. Held like the recent keys. A name of an object in the
    // arena's chunks is a use for the tree's ledger: an expected name's uses
    // are counted at its place and go to the ledger in one entry when the
    // place takes another name or the parse ends (TallyShapes), any other
    // name's at once.
    JSONKeyPtr MemberName(const char* bytes, size_t size, int32_t depth, uint32_t index,
                          bool inChunk) {
        if (depth >= kShapeDepths || index >= kShapeMembers) {
            JSONKeyPtr key = Key(bytes, size);
            if (inChunk && key != nullptr) m_arena.TallyKey(key.Get());
            return key;
        }
        JSONKey*& expected = m_shapes[depth][index];
        uint32_t& owed = m_shapeOwed[depth][index];
        if (expected != nullptr && SameText(expected, bytes, size)) {
            ++owed;
            if (inChunk) ++m_shapeChunkUses[depth][index];
            // A name found at its place again is likely to stay there: from
            // now on it is matched as written (ShapeName).
            if (m_shapeTexts[depth][index].mask == 0) SetShapeText(depth, index, expected);
            return JSONKeyPtr::Adopt(expected);
        }
        JSONKeyPtr key = Key(bytes, size);
        if (key == nullptr) return key;
        if (inChunk) m_arena.TallyKey(key.Get());
        if (owed != 0) expected->AddRefs(owed);
        TallyShape(depth, index);
        expected = key.Get();
        owed = 0;
        m_shapeTexts[depth][index].mask = 0;
        return key;
    }

    // The ledger's entries for the uses counted at the expected names.
    void TallyShapes() {
        for (int32_t depth = 0; depth < kShapeDepths; ++depth) {
            for (uint32_t index = 0; index < kShapeMembers; ++index) TallyShape(depth, index);
        }
    }

    // The name expected at this place (MemberName), taken from the text as
    // it lies, quotes and all, with one comparison of sixteen bytes: no
    // search for the closing quote, no decoding, no hash. Null when the text
    // there is not that name written plainly; then `consumed` is untouched.
    JSONKey* ShapeName(const char* text, int32_t depth, uint32_t index, bool inChunk,
                       size_t& consumed) {
#if defined(__SSE2__)
        if (depth >= kShapeDepths || index >= kShapeMembers) return nullptr;
        const ShapeText& shape = m_shapeTexts[depth][index];
        if (shape.mask == 0 || !SameQuoted(text, shape)) return nullptr;
        ++m_shapeOwed[depth][index];
        if (inChunk) ++m_shapeChunkUses[depth][index];
        consumed = shape.size;
        return m_shapes[depth][index];
#else
        (void)text, (void)depth, (void)index, (void)inChunk, (void)consumed;
        return nullptr;
#endif
    }

    JSONPtr<JSONNumber> Number(double value) {
        if (JSONNumber* cached = TakeCached(value)) return JSONPtr<JSONNumber>::Adopt(cached);
        JSONPtr<JSONNumber> number = JSONNumber::Create(value);
        if (number != nullptr) Remember(number);
        return number;
    }

    // The cache's number for the value with a reference for the caller, or
    // null. The reference is counted later, as the names handed out are
    // (CountAll); until then the number lives on the reference of the value
    // or element it was first made for, which the parse keeps. Numbers held
    // by containers go through the batches instead (their uses are in the
    // tree's ledger), so this serves numbers parsed on their own.
    JSONNumber* TakeCached(double value) {
        if (m_numbers == nullptr) return nullptr;
        const uint64_t bits = Bits(value);
        // Keyed by the bits: -0 finds whichever zero the shared table holds.
        NumberSlot& slot = m_numbers[JSONKey::MixHash(bits) & (m_numberCapacity - 1)];
        if (slot.number == nullptr || slot.bits != bits) return nullptr;
        ++slot.owed;
        return slot.number;
    }

    // Offers a number that missed the cache a slot of it.
    void Remember(JSONNumber* number) {
        // A cache too small for the document's repeats grows, up to a size
        // that stays in the processor's nearer caches.
        if (++m_numberMisses > 2 * m_numberCapacity && m_numberCapacity < kMaxNumberCount) {
            const uint32_t grown = m_numberCapacity == 0 ? kFirstNumberCount : m_numberCapacity * 4;
            auto* fresh = static_cast<NumberSlot*>(tov::Malloc(sizeof(NumberSlot) * grown));
            if (fresh != nullptr) {
                std::memset(static_cast<void*>(fresh), 0, sizeof(NumberSlot) * grown);
                DropNumbers();
                m_numbers = fresh;
                m_numberCapacity = grown;
                m_numberMisses = 0;
            }
        }
        if (m_numbers == nullptr) return;
        const uint64_t bits = Bits(number->GetValue());
        NumberSlot& slot = m_numbers[JSONKey::MixHash(bits) & (m_numberCapacity - 1)];
        // A number seen once (most of a document's fractions) costs its slot
        // and no count: the slot holds no reference of its own.
        if (slot.owed != 0) slot.number->AddRefs(slot.owed);
        slot = NumberSlot{bits, number, 0};
    }

private:
    struct KeySlot {
        uint64_t hash;
        JSONKey* key;   // no reference; null for a free slot
        uint32_t owed;  // references handed out and not yet counted
    };
    struct NumberSlot {
        uint64_t bits;
        JSONNumber* number;  // no reference; null for a free slot
        uint32_t owed;       // references handed out and not yet counted
    };

    // Names are short: compared here, eight bytes at a time (the last word
    // overlapping the one before), rather than through a library call.
    static bool SameText(const JSONKey* key, const char* bytes, size_t size) {
        if (key->GetSize() != size) return false;
        const char* own = key->GetText();
        if (size >= 8) {
            for (size_t i = 0; i + 8 < size; i += 8) {
                if (Load64(own + i) != Load64(bytes + i)) return false;
            }
            return Load64(own + size - 8) == Load64(bytes + size - 8);
        }
        if (size >= 4) {
            return Load32(own) == Load32(bytes) &&
                   Load32(own + size - 4) == Load32(bytes + size - 4);
        }
        for (size_t i = 0; i < size; ++i) {
            if (own[i] != bytes[i]) return false;
        }
        return true;
    }
    static uint64_t Load64(const char* bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof(word));
        return word;
    }
    static uint32_t Load32(const char* bytes) {
        uint32_t word;
        std::memcpy(&word, bytes, sizeof(word));
        return word;
    }

    static uint64_t Bits(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    void DropNumbers() {
        for (uint32_t i = 0; i < m_numberCapacity; ++i) {
            NumberSlot& slot = m_numbers[i];
            if (slot.owed != 0) slot.number->AddRefs(slot.owed);
        }
        tov::Free(m_numbers);
        m_numbers = nullptr;
        m_numberCapacity = 0;
    }

    // Direct-mapped by TextHash; a later text takes its slot.
    static constexpr uint32_t kRecentKeyCount = 512;
    KeySlot m_recentKeys[kRecentKeyCount];
    static constexpr int32_t kShapeDepths = 8;
    static constexpr uint32_t kShapeMembers = 32;
    JSONKey* m_shapes[kShapeDepths][kShapeMembers] = {};
    uint32_t m_shapeOwed[kShapeDepths][kShapeMembers] = {};
    // Each expected name as it is written when nothing in it needs an escape
    // (no quote, backslash or NUL) and it fits sixteen bytes with its quotes:
    // those bytes, and a mask of them (0 when the name is not written so).
    struct ShapeText {
        alignas(16) char text[16];
        uint32_t mask;
        uint32_t size;
    };
    ShapeText m_shapeTexts[kShapeDepths][kShapeMembers] = {};
    // Uses of each expected name by objects in chunks, not yet in the ledger.
    uint32_t m_shapeChunkUses[kShapeDepths][kShapeMembers] = {};
    JSONTreeArena& m_arena;

    void TallyShape(int32_t depth, uint32_t index) {
        uint32_t& uses = m_shapeChunkUses[depth][index];
        if (uses == 0) return;
        m_arena.TallyKeyUses(m_shapes[depth][index], uses);
        uses = 0;
    }

    void SetShapeText(int32_t depth, uint32_t index, const JSONKey* key) {
        ShapeText& shape = m_shapeTexts[depth][index];
        shape.mask = 0;
        const size_t size = key->GetSize();
        if (size + 2 > sizeof(shape.text)) return;
        const char* text = key->GetText();
        for (size_t i = 0; i < size; ++i) {
            if (text[i] == '"' || text[i] == '\\' || text[i] == '\0') return;
        }
        std::memset(shape.text, 0, sizeof(shape.text));
        shape.text[0] = '"';
        std::memcpy(shape.text + 1, text, size);
        shape.text[size + 1] = '"';
        shape.size = static_cast<uint32_t>(size + 2);
        shape.mask = (uint32_t{1} << shape.size) - 1;
    }

#if defined(__SSE2__)
    // Sixteen bytes read from `text` when they lie in its page (an unaligned
    // load there cannot fault, though it may read past the text's NUL, as
    // SkipPlainText's may; hence no address checking). The name has no NUL,
    // so a match never reaches past the text's end.
    __attribute__((no_sanitize("address", "thread"))) static bool SameQuoted(
        const char* text, const ShapeText& shape) {
        if ((reinterpret_cast<uintptr_t>(text) & 4095) > 4096 - 16) {
            for (uint32_t i = 0; i < shape.size; ++i) {
                if (text[i] != shape.text[i]) return false;
            }
            return true;
        }
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i expected = _mm_load_si128(reinterpret_cast<const __m128i*>(shape.text));
        const auto same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)));
        return (same & shape.mask) == shape.mask;
    }
#endif
    // Direct-mapped by MixHash of the bits; a power of two.
    static constexpr uint32_t kFirstNumberCount = 64;
    static constexpr uint32_t kMaxNumberCount = 4096;
    NumberSlot* m_numbers = nullptr;
    uint32_t m_numberCapacity = 0;
    // Numbers that went to the shared table since the cache last grew.
    uint32_t m_numberMisses = 0;
};

struct TextSource {
    const char* cursor;
    const char* Current() const { return cursor; }
    void Advance(size_t count) { cursor += count; }
    void MoveTo(const char* at) { cursor = at; }
};

// A reader's piece is contiguous up to its NUL: the parser moves through it
// on a cursor of its own and tells the reader how far it went only at the
// piece's end (where the reader takes its next piece) and when the source
// goes, instead of two virtual calls a character.
class ReaderSource {
public:
    explicit ReaderSource(JSONTextReader& reader) : m_reader(reader) { Take(); }
    ~ReaderSource() { Flush(); }
    ReaderSource(const ReaderSource&) = delete;
    ReaderSource& operator=(const ReaderSource&) = delete;

    const char* Current() const { return m_cursor; }
    void MoveTo(const char* at) { Advance(static_cast<size_t>(at - m_cursor)); }
    void Advance(size_t count) {
        m_cursor += count;
        m_pending += count;
        if (*m_cursor == '\0') {
            Flush();
            Take();
        }
    }

private:
    void Take() {
        const char* text = m_reader.Current();
        m_cursor = text != nullptr ? text : "";
    }
    void Flush() {
        // Pieces are far shorter than 4 GB; the reader counts in 32 bits.
        while (m_pending > 0) {
            const uint32_t step = static_cast<uint32_t>(std::min<size_t>(m_pending, UINT32_MAX));
            m_reader.Advance(step);
            m_pending -= step;
        }
    }

    JSONTextReader& m_reader;
    const char* m_cursor = "";
    size_t m_pending = 0;
};

template <typename Source>
class Parser {
public:
    explicit Parser(Source& source) : m_source(source) {}
    const Source& GetSource() const { return m_source; }
    ~Parser() { tov::Free(m_small); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    void SkipWhitespace() {
        if constexpr (std::is_same_v<Source, TextSource>) {
            // Text in memory is contiguous up to its NUL: the whole run at once.
            const char* p = m_source.cursor;
            while (IsWhitespace(*p)) ++p;
            m_source.cursor = p;
        } else {
            while (IsWhitespace(*m_source.Current())) m_source.Advance(1);
        }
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

    [[gnu::always_inline]] JSONPtr<JSONString> ParseString() {
        JSONKeyPtr key = ParseName();
        if (key == nullptr) return nullptr;
        const JSONKey* text = key.Get();
        JSONString* string = m_arena.Make<JSONString>(std::move(key));
        if (JSONTreeArena::InChunk(string)) m_arena.TallyKey(text);
        return JSONPtr<JSONString>(string);
    }

    JSONPtr<JSONNumber> ParseNumber() {
        double value = 0.0;
        size_t consumed = 0;
        if (!ScanNumber(m_source.Current(), value, consumed)) return nullptr;
        m_source.Advance(consumed);
        return m_interning.Number(value);
    }

    // Only the keyword's own bytes are compared: "truex" gives true and
    // leaves "x" to the enclosing parser.
    JSONPtr<JSONBoolean> ParseBoolean() {
        SkipWhitespace();
        const char* text = m_source.Current();
        if (StartsWith(text, "true")) {
            m_source.Advance(4);
            return JSONPtr<JSONBoolean>(JSONBoolean::Get(true));
        }
        if (StartsWith(text, "false")) {
            m_source.Advance(5);
            return JSONPtr<JSONBoolean>(JSONBoolean::Get(false));
        }
        return nullptr;
    }

    JSONPtr<JSONNull> ParseNull() {
        if (!StartsWith(m_source.Current(), "null")) return nullptr;
        m_source.Advance(4);
        return JSONPtr<JSONNull>(m_arena.Make<JSONNull>());
    }

    // Commas are optional, repeated and trailing ones are accepted, a leading
    // one fails. A failure releases everything built so far. Members wait on
    // the parser's stack until the object closes, so that it sorts them once.
    JSONPtr<JSONObject> ParseObject(JSONContainer* parent, int32_t depth) {
        if (*m_source.Current() != '{' || depth >= kJSONMaxDepth) return nullptr;
        m_source.Advance(1);
        JSONPtr<JSONObject> object(m_arena.Make<JSONObject>());
        const bool objectInChunk = JSONTreeArena::InChunk(object.Get());
        const size_t start = m_members.Size();
        // Whether the names came in member order, checked while each name is
        // fresh in the cache rather than in a second pass when the object
        // closes (for a large object, long after its first names).
        bool inMemberOrder = true;
        const JSONKey* previous = nullptr;
        // Numbers of this object that wait to be made (ParseChild).
        uint32_t placeholders = 0;
        for (;;) {
            SkipWhitespace();
            char c = *m_source.Current();
            if (c == '}') {
                m_source.Advance(1);
                JSONObject::Member* taken = nullptr;
                const bool inChunk = JSONTreeArena::InChunk(object.Get());
                {
                    std::optional<JSONTreeArena::StorageScope> storage;
                    if (inChunk) storage.emplace(m_arena);
                    taken = object->TakeParsedMembers(m_members.At(start), m_members.End(),
                                                      inMemberOrder);
                }
                m_members.ForgetTaken(start);
                object->SetParent(parent);
                const uint32_t count = object->GetMemberCount();
                // The names went to the ledger as they were read (MemberName).
                for (uint32_t i = 0; i < count; ++i) Account(taken[i].value, inChunk);
                if (placeholders != 0) MakeWhenMany();
                return object;
            }
            if (c == ',') {
                if (m_members.Size() == start) return Unwind(m_members, start);
                m_source.Advance(1);
                continue;
            }
            if (c == '\0') return Unwind(m_members, start);
            const auto index = static_cast<uint32_t>(m_members.Size() - start);
            size_t nameSize = 0;
            JSONKeyPtr key;
            if (JSONKey* expected = m_interning.ShapeName(m_source.Current(), depth, index,
                                                          objectInChunk, nameSize)) {
                key = JSONKeyPtr::Adopt(expected);
                m_source.Advance(nameSize);
            } else {
                key = ParseName(depth, index, objectInChunk);
                if (key == nullptr) return Unwind(m_members, start);
            }
            if (inMemberOrder && previous != nullptr) {
                inMemberOrder = JSONKey::Compare(previous, key);
            }
            previous = key.Get();
            SkipWhitespace();
            if (*m_source.Current() != ':') return Unwind(m_members, start);
            m_source.Advance(1);
            JSONValuePtr value = ParseChild(object, depth + 1, placeholders);
            if (value == nullptr) return Unwind(m_members, start);
            m_members.Push(std::move(key), std::move(value));
        }
    }

    JSONPtr<JSONArray> ParseArray(JSONContainer* parent, int32_t depth) {
        if (*m_source.Current() != '[' || depth >= kJSONMaxDepth) return nullptr;
        m_source.Advance(1);
        JSONPtr<JSONArray> array(m_arena.Make<JSONArray>());
        const size_t start = m_elements.Size();
        // Numbers of this array that wait to be made (ParseChild).
        uint32_t placeholders = 0;
        for (;;) {
            SkipWhitespace();
            char c = *m_source.Current();
            if (c == ']') {
                m_source.Advance(1);
                JSONValuePtr* taken = nullptr;
                const bool inChunk = JSONTreeArena::InChunk(array.Get());
                {
                    std::optional<JSONTreeArena::StorageScope> storage;
                    if (inChunk) storage.emplace(m_arena);
                    taken = array->TakeParsedElements(m_elements.At(start), m_elements.End());
                }
                m_elements.ForgetTaken(start);
                array->SetParent(parent);
                const uint32_t count = array->GetCount();
                for (uint32_t i = 0; i < count; ++i) Account(taken[i], inChunk);
                if (placeholders != 0) MakeWhenMany();
                return array;
            }
            if (c == ',') {
                if (m_elements.Size() == start) return Unwind(m_elements, start);
                m_source.Advance(1);
                continue;
            }
            JSONValuePtr element = ParseChild(array, depth + 1, placeholders);
            if (element == nullptr) return Unwind(m_elements, start);
            m_elements.Push(std::move(element));
        }
    }

private:
    // A string literal as an interned key; null when malformed (or when the
    // library has not been started).
    // The name of the member at `index` of an object at `depth`; a negative
    // depth for a string value.
    [[gnu::always_inline]] JSONKeyPtr ParseName(int32_t depth = -1, uint32_t index = 0,
                                                bool inChunk = false) {
        const char* decoded = nullptr;
        size_t size = 0;
        size_t consumed = 0;
        if (!DecodeLiteral(m_source.Current(), m_buffer, decoded, size, consumed)) {
            return nullptr;
        }
        JSONKeyPtr key = depth >= 0
                             ? m_interning.MemberName(decoded, size, depth, index, inChunk)
                             : m_interning.Key(decoded, size);
        if (key != nullptr) m_source.Advance(consumed);
        return key;
    }

    // A member or element of `container`. A number comes back as a
    // placeholder, counted in `placeholders`, and is made with many others
    // later (MakePlaced): the shared table is then searched a large batch
    // at a time, in the order of its slots, each distinct value once.
    [[gnu::always_inline]] JSONValuePtr ParseChild(JSONContainer* container, int32_t depth,
                                                   uint32_t& placeholders) {
        SkipWhitespace();
        const char c = *m_source.Current();
        if (c == '"') return ParseString();
        if (c == '{') return ParseObject(container, depth);
        if (c == '[') return ParseArray(container, depth);
        if (c != '-' && !IsDigit(c)) return ParseValue(container, depth);
        double value = 0.0;
        uint64_t plain = 0;
        const char* end = nullptr;
        if (!ScanNumber(m_source.Current(), value, end, plain)) return nullptr;
        m_source.MoveTo(end);
        if (JSONNumber* known = TakeSmall(plain, container)) return JSONValuePtr::Adopt(known);
        ++placeholders;
        const uintptr_t index = m_waiting.size();
        m_waiting.push_back(value);
        // Odd, so never the address of a value; only this parser reads it.
        // The second bit marks a small integer that TakeSmall could not
        // give yet: its batch remembers it (RememberSmall).
        const uintptr_t small = plain < kSmallCount ? 2 : 0;
        return JSONValuePtr::Adopt(reinterpret_cast<JSONValue*>(index << 2 | small | 1));
    }

    static bool IsPlaceholder(const JSONValue* value) {
        return (reinterpret_cast<uintptr_t>(value) & 1) != 0;
    }
    double WaitingValue(const JSONValuePtr& placeholder) const {
        return m_waiting[reinterpret_cast<uintptr_t>(placeholder.Get()) >> 2];
    }

    // A slot of a closed container, or of the stack: when it holds a
    // placeholder, the slot is where its number will go.
    void Place(JSONValuePtr& slot, bool inChunk = false) {
        if (IsPlaceholder(slot.Get())) PushPlaced(slot, inChunk);
    }
    void PushPlaced(JSONValuePtr& slot, bool inChunk) {
        if ((reinterpret_cast<uintptr_t>(slot.Get()) & 2) != 0) {
            m_smallPlaced.push_back(static_cast<uint32_t>(m_placed.size()));
        }
        m_placed.push_back(Placed::Of(slot, WaitingValue(slot), inChunk));
    }

    // A member or element of a closed container. What a container in a chunk
    // holds of shared values goes to the tree's ledger (it leaves with the
    // tree); a value of the chunks that a container on the heap holds is
    // held from outside the tree.
    void Account(JSONValuePtr& slot, bool inChunk) {
        const JSONValue* value = slot.Get();
        if (IsPlaceholder(value)) {
            PushPlaced(slot, inChunk);
            return;
        }
        if (!inChunk) {
            if (JSONTreeArena::InChunk(value)) m_arena.AddTop();
            return;
        }
        // A number here came from the parse's cache, which counted this use
        // (ParseChild). The two booleans are known by their addresses: the
        // value itself (a number shared far away in memory, often) is not read.
        if (value == m_true) {
            m_arena.TallyBoolean(true);
        } else if (value == m_false) {
            m_arena.TallyBoolean(false);
        }
    }

    // Small non-negative integers (counts, indices, flags: most of a
    // document's repeated numbers) once a large batch has made them: their
    // shared numbers by the integer itself, with no hash and no placeholder.
    // As the interning cache does, a slot owes its number the references it
    // handed out (paid by PaySmall before anything is released) and counts
    // the uses of containers in chunks for the tree's ledger (TallySmall at
    // the parse's end); until then the number lives on the references its
    // batch gave the tree. -0 is no small integer: it goes through the
    // batches, which find the one zero the table holds; so do integers
    // written with an exponent ("7e0"), which read as the same number there.
    JSONNumber* TakeSmall(uint64_t plain, const JSONContainer* container) {
        if (plain >= kSmallCount || m_small == nullptr) return nullptr;
        SmallSlot& slot = m_small[plain];
        if (slot.number == nullptr) return nullptr;
        ++slot.owed;
        if (JSONTreeArena::InChunk(container)) ++slot.chunkUses;
        return slot.number;
    }

    // The small integers among a batch's placeholders (marked when they were
    // read) take their slots: a pass over those few, not over every group.
    void RememberSmall() {
        if (m_smallPlaced.empty()) return;
        if (m_small == nullptr) {
            m_small = static_cast<SmallSlot*>(tov::Malloc(sizeof(SmallSlot) * kSmallCount));
            if (m_small == nullptr) return;
            std::memset(static_cast<void*>(m_small), 0, sizeof(SmallSlot) * kSmallCount);
        }
        for (const uint32_t placed : m_smallPlaced) {
            const double value = m_placed[placed].value;
            const auto integer = static_cast<uint32_t>(value);
            // The text was a plain integer below kSmallCount, and the value
            // is exactly it; checked all the same, as a slot must hold its
            // own integer's number.
            if (integer >= kSmallCount || std::bit_cast<uint64_t>(static_cast<double>(integer)) !=
                                              std::bit_cast<uint64_t>(value)) {
                continue;
            }
            SmallSlot& slot = m_small[integer];
            if (slot.number == nullptr) slot.number = m_groupNumbers[m_groupOf[placed]];
        }
    }

    void PaySmall() {
        if (m_small == nullptr) return;
        for (uint32_t i = 0; i < kSmallCount; ++i) {
            SmallSlot& slot = m_small[i];
            if (slot.owed == 0) continue;
            slot.number->AddRefs(slot.owed);
            slot.owed = 0;
        }
    }

    void TallySmall() {
        if (m_small == nullptr) return;
        for (uint32_t i = 0; i < kSmallCount; ++i) {
            SmallSlot& slot = m_small[i];
            if (slot.chunkUses == 0) continue;
            m_arena.TallyNumberUses(slot.number, slot.chunkUses);
            slot.chunkUses = 0;
        }
    }

    void MakeWhenMany() {
        if (m_placed.size() >= kMakeBatch) MakePlaced();
    }

    // Makes the numbers of every placed placeholder. Those still on the stack
    // keep their entries; once none is left, the list starts again.
    void MakePlaced() {
        const size_t count = m_placed.size();
        if (count != 0) {
            GroupPlaced();
            const size_t groups = m_groupValues.size();
            m_groupNumbers.resize(groups);
            const bool shared = JSONNumber::CreateCounted(
                m_groupValues.data(), m_groupUses.data(), groups, m_groupNumbers.data(), &m_arena,
                m_groupHashes.empty() ? nullptr : m_groupHashes.data());
            // What containers in chunks hold of each number goes to the
            // tree's ledger, one entry a group, in the table's order: a whole
            // free then meets the table's slots in order too.
            m_arena.TallyNumberUses(m_groupNumbers.data(), m_groupChunkUses.data(), groups);
            // Only the table's own numbers: without it (before the library's
            // start, or when it could not grow) each batch makes its own.
            if (shared && count >= kSortedBatch) RememberSmall();
            // A placeholder owns nothing, so its slot is written over unread
            // (a batch's slots lie all over the tree built since the last
            // one: a read would wait for each line), the lines asked for
            // ahead to be written.
            constexpr size_t kAhead = 16;
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count) __builtin_prefetch(&m_placed[i + kAhead].Slot(), 1);
                ::new (static_cast<void*>(&m_placed[i].Slot()))
                    JSONValuePtr(JSONValuePtr::Adopt(m_groupNumbers[m_groupOf[i]]));
            }
            m_waitingMade += count;
        }
        m_placed.clear();
        m_smallPlaced.clear();
        if (m_waitingMade == m_waiting.size()) {
            m_waiting.clear();
            m_waitingMade = 0;
        } else if (m_waitingMade >= kMakeBatch) {
            RenumberWaiting();
        }
    }

    // The numbers still waiting are those of the open containers, on the
    // stacks (a placed one was just made): an outer container's number (a
    // document's version at its top) would otherwise keep every value read
    // since in the list, which then grew with the whole document. They move
    // to the list's front, their placeholders given their new places.
    void RenumberWaiting() {
        m_waitingMoved.clear();
        auto renumber = [&](JSONValuePtr& slot) {
            if (!IsPlaceholder(slot.Get())) return;
            const auto bits = reinterpret_cast<uintptr_t>(slot.Get());
            const uintptr_t next = m_waitingMoved.size();
            m_waitingMoved.push_back(m_waiting[bits >> 2]);
            // A placeholder owns nothing: written over, not released.
            ::new (static_cast<void*>(&slot)) JSONValuePtr(
                JSONValuePtr::Adopt(reinterpret_cast<JSONValue*>(next << 2 | (bits & 3))));
        };
        for (JSONObject::Member* member = m_members.At(0); member != m_members.End(); ++member) {
            renumber(member->value);
        }
        for (JSONValuePtr* element = m_elements.At(0); element != m_elements.End(); ++element) {
            renumber(*element);
        }
        std::swap(m_waiting, m_waitingMoved);
        m_waitingMade = 0;
    }

    // Gathers the placed placeholders by value: m_groupValues, m_groupUses,
    // m_groupChunkUses and m_groupHashes for each group of equal values
    // that lie together, m_groupOf for each placeholder. A large batch is
    // first put in the shared table's order by the top of its hash
    // (JSONNumber::ShareHash), so that the table is read a few lines at a
    // time rather than at random; the sort is stable and equal values share
    // a bucket, so the first of equal values in the list (a zero's sign) is
    // the one that makes the number, and a later group of the value finds
    // it. A small batch goes in its own order, each placeholder its own
    // group.
    void GroupPlaced() {
        const size_t count = m_placed.size();
        m_groupValues.clear();
        m_groupUses.clear();
        m_groupHashes.clear();
        m_groupChunkUses.clear();
        m_groupOf.resize(count);
        // Below 2^31 placeholders, so an index and a flag fit 32 bits.
        auto valueOf = [this](size_t i) { return m_placed[i].value; };
        if (count < kSortedBatch || count >= (size_t{1} << 31)) {
            for (size_t i = 0; i < count; ++i) {
                m_groupOf[i] = static_cast<uint32_t>(i);
                m_groupValues.push_back(valueOf(i));
                m_groupUses.push_back(1);
                m_groupChunkUses.push_back(m_placed[i].InChunk() ? 1 : 0);
            }
            return;
        }
        // Each record: the hash's high 32 bits over the placeholder's index
        // and whether its container lies in a chunk, with the value beside
        // it, so that the sorted records are read in order; one stable pass
        // over the hash's top 10 bits. A bucket then covers a thousandth of
        // the table (a few kilobytes of slots, read while its lines are
        // cached), which is as good as a stream, for one scatter instead of
        // two.
        m_sortedRecords.resize(count);
        m_counts.assign(kBuckets, 0);
        uint32_t* starts = m_counts.data();
        // The hash is made twice, for the count and for the scatter, rather
        // than kept in a list of records between them.
        auto keyOf = [this](size_t i, double value) {
            return (JSONNumber::ShareHash(value) & ~uint64_t{0xFFFFFFFF}) | i << 1 |
                   (m_placed[i].InChunk() ? 1 : 0);
        };
        for (size_t i = 0; i < count; ++i) ++starts[keyOf(i, valueOf(i)) >> kBucketShift];
        uint32_t sum = 0;
        for (uint32_t d = 0; d < kBuckets; ++d) {
            const uint32_t n = starts[d];
            starts[d] = sum;
            sum += n;
        }
        for (size_t i = 0; i < count; ++i) {
            const double value = valueOf(i);
            const uint64_t key = keyOf(i, value);
            m_sortedRecords[starts[key >> kBucketShift]++] = SortRecord{key, value};
        }
        // Equal values are neighbours unless another value of the same
        // bucket lies between them: the value then has two groups, the second
        // of which finds the first's number. A NaN is never shared, so it is a
        // group of its own.
        m_groupValues.resize(count);
        m_groupUses.resize(count);
        m_groupHashes.resize(count);
        m_groupChunkUses.resize(count);
        double* values = m_groupValues.data();
        uint32_t* uses = m_groupUses.data();
        uint32_t* chunkUses = m_groupChunkUses.data();
        uint32_t* hashes = m_groupHashes.data();
        uint64_t groupBits = 0;
        bool open = false;
        size_t groups = 0;
        for (size_t k = 0; k < count; ++k) {
            const SortRecord& record = m_sortedRecords[k];
            const double value = record.value;
            const uint64_t bits = value == 0.0 ? 0 : std::bit_cast<uint64_t>(value);
            const bool shared = !std::isnan(value);
            if (!open || !shared || bits != groupBits) {
                values[groups] = value;
                uses[groups] = 0;
                chunkUses[groups] = 0;
                hashes[groups] = static_cast<uint32_t>(record.key >> 32);
                ++groups;
                groupBits = bits;
                open = shared;
            }
            ++uses[groups - 1];
            chunkUses[groups - 1] += static_cast<uint32_t>(record.key & 1);
            m_groupOf[static_cast<uint32_t>(record.key) >> 1] = static_cast<uint32_t>(groups - 1);
        }
        m_groupValues.resize(groups);
        m_groupUses.resize(groups);
        m_groupHashes.resize(groups);
        m_groupChunkUses.resize(groups);
    }

    // Before anything of a failed parse is released, every placeholder is
    // made a number, so that all that is released is a value.
    void MakeAll() {
        m_interning.CountAll();
        PaySmall();
        for (JSONObject::Member* member = m_members.At(0); member != m_members.End(); ++member) {
            Place(member->value);
        }
        for (JSONValuePtr* element = m_elements.At(0); element != m_elements.End(); ++element) {
            Place(*element);
        }
        MakePlaced();
    }

    // A failed container gives back what it had gathered.
    template <typename Stack>
    std::nullptr_t Unwind(Stack& stack, size_t start) {
        MakeAll();
        stack.Release(start);
        return nullptr;
    }

public:
    // Ends a parse: the numbers still waiting are made.
    void Finish(bool succeeded) {
        MakeAll();
        TallySmall();
        m_interning.TallyShapes();
        m_arena.Finish(succeeded);
    }

private:
    // Placeholders made together: enough that a batch meets the shared
    // table's slots nearly in address order, few enough that its lists stay
    // in the nearer caches.
    static constexpr size_t kMakeBatch = 16384;
    // From this size a batch is sorted into the table's order.
    static constexpr size_t kSortedBatch = 256;
    static constexpr uint32_t kBucketShift = 54;
    static constexpr uint32_t kBuckets = uint32_t{1} << (64 - kBucketShift);

    // Text in memory is followed on a cursor of the parser's own (given back
    // by GetSource), one load nearer than through the caller's source.
    std::conditional_t<std::is_same_v<Source, TextSource>, TextSource, Source&> m_source;
    const JSONBoolean* const m_true = JSONBoolean::Get(true);
    const JSONBoolean* const m_false = JSONBoolean::Get(false);
    struct SmallSlot {
        JSONNumber* number;  // no reference of its own; null for a free slot
        uint32_t owed;       // references handed out and not yet counted
        uint32_t chunkUses;  // of them, held by containers in chunks
    };
    static constexpr uint32_t kSmallCount = 4096;
    SmallSlot* m_small = nullptr;
    // Where the containers, strings and nulls of a large document are made.
    JSONTreeArena m_arena;
    // Shared by every literal of one parse: each is interned before the next.
    LiteralBuffer m_buffer;
    // Ends after the interning, whose cached numbers it releases in batches.
    JSONReleaseScope m_releases;
    ParseInterning m_interning{m_arena};
    // The parse's working lists (the numbers' below, MakePlaced's further
    // on). Each pass writes every entry it later reads, so growing a list
    // leaves its new entries unwritten rather than clearing them first (a
    // batch would otherwise clear about half a megabyte of lists it is about
    // to fill).
    template <typename T>
    struct ScratchAllocator : tov::StdAllocator<T> {
        ScratchAllocator() noexcept = default;
        template <typename U>
        ScratchAllocator(const ScratchAllocator<U>&) noexcept {}
        template <typename U>
        void construct(U* place) noexcept {
            ::new (static_cast<void*>(place)) U;
        }
        template <typename U, typename... Args>
        void construct(U* place, Args&&... args) {
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
        }
    };
    template <typename T>
    using Scratch = std::vector<T, ScratchAllocator<T>>;
    // A list the parse adds to for each number it reads: the addition is
    // drawn into the parser's loops, its growth is not.
    template <typename T>
    class PushList {
    public:
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void clear() { m_size = 0; }
        T& operator[](size_t index) { return m_items.data()[index]; }
        const T& operator[](size_t index) const { return m_items.data()[index]; }
        const T* begin() const { return m_items.data(); }
        const T* end() const { return m_items.data() + m_size; }
        void push_back(const T& item) {
            if (m_size == m_items.size()) Grow();
            m_items.data()[m_size++] = item;
        }

    private:
        [[gnu::noinline]] void Grow() { m_items.resize(m_size < 64 ? 64 : m_size * 2); }

        Scratch<T> m_items;
        size_t m_size = 0;
    };
    // The values of the numbers waiting as placeholders, by the index that
    // the placeholder holds; how many of them are made.
    PushList<double> m_waiting;
    size_t m_waitingMade = 0;
    // Where RenumberWaiting gathers the numbers still waiting.
    PushList<double> m_waitingMoved;
    // Slots of closed containers that hold placeholders, and whether the
    // container lies in a chunk.
    struct Placed {
        // The slot's address, its lowest bit whether the container lies in
        // a chunk (a slot is a pointer, so the bit is free): 16 bytes a
        // number, read and written again by every batch.
        uintptr_t slotAndChunk;
        double value;  // the number's, read while its entry is fresh

        static Placed Of(JSONValuePtr& slot, double value, bool inChunk) {
            return Placed{reinterpret_cast<uintptr_t>(&slot) | (inChunk ? 1 : 0), value};
        }
        JSONValuePtr& Slot() const {
            return *reinterpret_cast<JSONValuePtr*>(slotAndChunk & ~uintptr_t{1});
        }
        bool InChunk() const { return (slotAndChunk & 1) != 0; }
    };
    static_assert(alignof(JSONValuePtr) >= 2, "a slot's lowest address bit is free");
    PushList<Placed> m_placed;
    // Where in m_placed the small integers of the batch lie.
    PushList<uint32_t> m_smallPlaced;
    // MakePlaced's working lists, kept between batches.
    struct SortRecord {
        uint64_t key;  // see GroupPlaced
        double value;
    };
    Scratch<SortRecord> m_sortedRecords;
    Scratch<uint32_t> m_counts;
    Scratch<double> m_groupValues;
    Scratch<uint32_t> m_groupUses;
    // The high 32 bits of each group's JSONNumber::ShareHash (large batches).
    Scratch<uint32_t> m_groupHashes;
    Scratch<uint32_t> m_groupChunkUses;
    Scratch<uint32_t> m_groupOf;
    Scratch<JSONNumber*> m_groupNumbers;
    // Members and elements of the containers still open, innermost last.
    // Members and elements of the open containers, innermost last. A closed
    // container's entries are left in place once moved out (null, holding
    // nothing), so that closing one runs no destructor over them and the
    // next container's entries are written over them.
    template <typename T>
    class GatherStack {
    public:
        size_t Size() const { return m_top; }
        T* At(size_t index) { return m_items.data() + index; }
        T* End() { return m_items.data() + m_top; }
        // The entry made from `parts` where it goes, with no temporary.
        template <typename... Parts>
        void Push(Parts&&... parts) {
            if (m_top < m_items.size()) {
                // The entry holds nothing (ForgetTaken), so its storage is
                // reused as it lies: no assignment's check of what it held,
                // no destructor with nothing to release.
                ::new (static_cast<void*>(m_items.data() + m_top)) T{std::forward<Parts>(parts)...};
            } else {
                m_items.push_back(T{std::forward<Parts>(parts)...});
            }
            ++m_top;
        }
        // After the entries from `start` on were moved into their container.
        void ForgetTaken(size_t start) { m_top = start; }
        // The entries from `start` on given back, for a container that failed.
        void Release(size_t start) {
            for (size_t i = start; i < m_top; ++i) m_items[i] = T{};
            m_top = start;
        }

    private:
        std::vector<T, tov::StdAllocator<T>> m_items;
        size_t m_top = 0;
    };
    GatherStack<JSONObject::Member> m_members;
    GatherStack<JSONValuePtr> m_elements;
};

// Runs one parse over a copy of the cursor, committing it only on success.
template <typename Result, typename Parse>
Result ParseFromText(const char** cursor, Parse&& parse) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    TextSource source{*cursor};
    Parser<TextSource> parser(source);
    Result result = parse(parser);
    parser.Finish(result != nullptr);
    if (result != nullptr) *cursor = parser.GetSource().cursor;
    return result;
}

template <typename Result, typename Parse>
Result ParseFromReader(JSONTextReader& reader, Parse&& parse) {
    ReaderSource source(reader);
    Parser<ReaderSource> parser(source);
    Result result = parse(parser);
    parser.Finish(result != nullptr);
    return result;
}

}  // namespace

bool JSONScanNumber(const char* text, double& value, size_t& consumed) {
    if (text == nullptr) return false;
    return ScanNumber(text, value, consumed);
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
    ReaderSource source(reader);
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

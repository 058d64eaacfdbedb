// The character layer of utf8string over well-formed and malformed UTF-8, its
// byte-level comparisons and edits, and its "C"-locale formatting.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/tov/tests/Support/GermanLocale.h"
#include "tov/Strings/TextGrowth.h"
#include "tov/Strings/utf8string.h"

namespace tov {
// Checks utf8string and utf8char_t mostly through tables of inputs and expected results, built
// from short texts that mix one-, two- and three-byte characters. Positions and counts passed to
// the string are in characters, while size() and the comparisons work in bytes, so many rows
// choose texts where the two differ. Where an operation takes both a zero-terminated text and a
// utf8string, many loops run both forms, and the find test shows one place where they differ.
// PrintTo sits in the type's own namespace because Google Test finds it there by
// argument-dependent lookup; it prints by length, so bytes after a NUL appear in failure messages
// too.
void PrintTo(const utf8string& text, std::ostream* out) {
    *out << '"' << std::string(text.data(), text.size()) << '"';
}
}  // namespace tov

namespace {

using tov::utf8char_t;
using tov::utf8string;

constexpr uint32_t npos = utf8string::npos;
// 'a', e-acute (2 bytes), euro sign (3 bytes).
const char* const kMixed = "a\xC3\xA9\xE2\x82\xAC";
const char* const kEuro = "\xE2\x82\xAC";

// The tests mix npos with uint32_t positions, so it has to be the largest 32-bit value.
static_assert(utf8string::npos == 0xFFFFFFFFu);
// Room for four bytes of a character and the terminating zero that c_str() needs.
static_assert(sizeof(utf8char_t) == 5);

// The characters of kMixed start at bytes 0, 1 and 3 and the text ends at 6, so index 2 gives 3
// and index 3 gives 6. A byteLength of npos means that the walk stops at the NUL instead of at a
// known length.
TEST(Utf8Conversions, CharacterIndexToByteOffset) {
    struct Case {
        const char* text;
        uint32_t index;
        uint32_t byteLength;
        uint32_t expected;
    };
    const Case cases[] = {
        {kMixed, 0, 6, 0},       {kMixed, 1, 6, 1},       {kMixed, 2, 6, 3},
        {kMixed, 3, 6, 6},                              // the character length itself is allowed
        {kMixed, 4, 6, npos},                           // one past it is not
        {kMixed, npos, 6, npos}, {kMixed, 3, npos, 6},  // zero-terminated walk
        {kMixed, 4, npos, npos}, {"\xC3", 1, 1, 1},     // truncated sequence ends at the end of the
                                                        // text
        {"\xC3", 1, npos, 1},    {"\xC3", 2, npos, npos}, {"\xE2\x82", 1, npos, 2},
        {"ab", 1, 1, 1},  // the known length wins over the NUL
        {"ab", 2, 1, npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tov::Utf8CharToByte(c.text, c.index, c.byteLength), c.expected)
            << c.text << " index " << c.index << " length " << c.byteLength;
    }
}

// The inverse direction counts the characters that begin before the offset. Offset 2 lies inside
// e-acute, which began at 1, so the answer is 2; offset 7 is beyond the 6 bytes and gives npos.
TEST(Utf8Conversions, ByteOffsetToCharacterCount) {
    struct Case {
        uint32_t offset;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {2, 2},  // an offset inside e-acute counts it
        {3, 2}, {4, 3}, {6, 3}, {7, npos}, {npos, npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tov::Utf8ByteToChar(kMixed, c.offset, 6), c.expected) << "offset " << c.offset;
}

// The lead byte alone decides how far a step goes, cut at the end of the text. "\xC3(" is
// therefore one character that swallows the parenthesis, while bytes that cannot lead a character
// count as one each.
TEST(Utf8String, LengthCountsCharactersAndWalksMalformedBytesOneAtATime) {
    struct Case {
        // A std::string, because the last row holds a NUL in the middle that a plain pointer would
        // end at.
        std::string bytes;
        uint32_t length;
    };
    const Case cases[] = {
        {"", 0},
        {kMixed, 3},
        {"\xC3", 1},      // lone lead byte at the end
        {"\x80\xBF", 2},  // stray continuation bytes
        {"\xFE\xFF", 2},  // invalid lead bytes
        {"\xC3(", 1},     // the lead byte's length is trusted
        {"\xF8"
         "abcd"
         "e",
         2},  // five-byte lead
        {"\xFC"
         "abcde"
         "f",
         2},                       // six-byte lead
        {"\xF0\x9F\x8E\xB8x", 2},  // four-byte character
        {std::string("a\0b", 3), 3},
    };
    for (const Case& c : cases) {
        utf8string text(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.length(), c.length) << c.bytes;
        EXPECT_EQ(text.size(), c.bytes.size());
    }
}

// An index at or past the length gives an empty character and not an error.
TEST(Utf8String, AtGivesWholeCharacters) {
    utf8string text(kMixed);
    EXPECT_EQ(text.at(0), utf8char_t("a"));
    EXPECT_EQ(text.at(1), utf8char_t("\xC3\xA9"));
    EXPECT_EQ(text.at(1).size(), 2u);
    EXPECT_EQ(text.at(2), utf8char_t(kEuro));
    EXPECT_TRUE(text.at(3).empty());
    EXPECT_TRUE(text.at(npos).empty());

    // The lead byte promises three bytes and two are left, so the character consists of those two.
    utf8string truncated("a\xE2\x82");
    EXPECT_STREQ(truncated.at(1).c_str(), "\xE2\x82");
}

// The rows sit on both sides of each change in encoded length: 0x7F takes one byte and 0x80 two,
// 0x7FF two and 0x800 three, 0xFFFF three and 0x10FFFF four. 0x110000 is above the last code point
// and gives the empty character.
TEST(Utf8Char, BuiltFromCodePointsAndFromText) {
    struct Case {
        uint32_t codePoint;
        const char* bytes;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, kEuro},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F3B8, "\xF0\x9F\x8E\xB8"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
    };
    for (const Case& c : cases) {
        utf8char_t character(c.codePoint);
        EXPECT_STREQ(character.c_str(), c.bytes) << std::hex << c.codePoint;
        // The same character built from its bytes must compare equal to the one built from its
        // code point.
        EXPECT_EQ(character, utf8char_t(c.bytes));
    }
    // A five-byte lead keeps four bytes; a lead byte right before the NUL
    // keeps only itself rather than reading past the text.
    EXPECT_STREQ(utf8char_t("\xF8"
                            "abcd")
                     .c_str(),
                 "\xF8"
                 "abc");
    // The bytes after the NUL are bait: a constructor that trusted the three-byte lead would go on
    // to copy them, and size() would not be 1.
    const char truncated[] = {'\xE2', '\0', 'x', 'y'};
    EXPECT_EQ(utf8char_t(truncated), utf8char_t("\xE2\0\0\0"));
    EXPECT_EQ(utf8char_t(truncated).size(), 1u);
    EXPECT_TRUE(utf8char_t(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(utf8char_t("").empty());
}

// Results are character indexes: in "x\xE2\x82\xACy" the y is at byte 4 but at index 2. An empty
// pattern is found at any start up to and including the length, so 3 works for "abc" and 4 does
// not.
TEST(Utf8String, FindAnswersCharacterIndexes) {
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t pos;
        uint32_t expected;
    };
    const Case cases[] = {
        {"x\xE2\x82\xACy", "y", 1, 2},
        {"x\xE2\x82\xACy", "y", 2, 2},
        {"x\xE2\x82\xACy", "y", 3, npos},
        {"x\xE2\x82\xACy", kEuro, 0, 1},
        {"x\xE2\x82\xACy", "x", 4, npos},  // past the end
        {"a\xC3\xA9"
         "a\xC3\xA9",
         "\xC3\xA9", 2, 3},
        {"abc", "", 3, 3},
        {"abc", "", 4, npos},
        {"abc", "abcd", 0, npos},
        // A byte match inside a character is no occurrence.
        {kEuro, "\x82", 0, npos},
        {"\xE2\x82\xAC\x82", "\x82", 0, 1},
    };
    for (const Case& c : cases) {
        utf8string text(c.text);
        EXPECT_EQ(text.find(utf8string(c.pattern), c.pos), c.expected)
            << c.text << " / " << c.pattern << " from " << c.pos;
        // The zero-terminated form must agree with the utf8string form for each of these rows.
        EXPECT_EQ(text.find(c.pattern, c.pos), c.expected);
    }
}

// The two overloads treat npos as a start differently, so changing the type of an argument can
// change the result: "b" is found at 1 through one and not at all through the other. A null
// pattern is never found.
TEST(Utf8String, FindFromNposDependsOnTheArgumentType) {
    utf8string text("abab");
    EXPECT_EQ(text.find("b", npos), 1u);  // zero-terminated pattern: npos means 0
    EXPECT_EQ(text.find(utf8string("b"), npos), npos);
    EXPECT_EQ(text.find(static_cast<const char*>(nullptr)), npos);
}

// The text has characters 0 to 3 with the euro at 1 and 3. Starting at 2 skips the first one, and
// starting at 4, the length, finds nothing.
TEST(Utf8String, FindOneCharacter) {
    utf8string text(
        "a\xE2\x82\xAC"
        "b\xE2\x82\xAC");
    utf8char_t euro(0x20ACu);
    EXPECT_EQ(text.find(euro), 1u);
    EXPECT_EQ(text.find(euro, 2), 3u);
    EXPECT_EQ(text.find(euro, 4), npos);
}

// pos limits where a match may start, not where it ends: with euros at 1 and 3, pos 3 still gives
// 3 and pos 2 gives 1. npos means the whole text, but another pos beyond the length finds nothing.
TEST(Utf8String, RfindFindsTheLastOccurrenceStartingAtOrBeforePos) {
    struct Case {
        const char* text;
        const char* pattern;
        uint32_t pos;
        uint32_t expected;
    };
    const Case cases[] = {
        {"a\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         kEuro, npos, 3},
        {"a\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         kEuro, 3, 3},
        {"a\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         kEuro, 2, 1},
        {"a\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         kEuro, 0, npos},
        {"a\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         kEuro, 5, npos},  // past the end
        {"aaa", "aa", npos, 1},
        {"abc", "", npos, 3},
        {"abc", "x", npos, npos},
    };
    for (const Case& c : cases) {
        utf8string text(c.text);
        EXPECT_EQ(text.rfind(c.pattern, c.pos), c.expected)
            << c.text << " / " << c.pattern << " at " << c.pos;
        EXPECT_EQ(text.rfind(utf8string(c.pattern), c.pos), c.expected);
    }
}

// The optional third argument limits how many characters are looked at: from 2 with a limit of 1
// only b is seen, so no euro is found. For find_last_of the position is exclusive, unlike rfind:
// before 3 the euro at 1 is the answer, not the one at 3. A true fourth argument turns the search
// into "not in the set".
TEST(Utf8String, FindOfScansWholeCharactersForwardAndBackward) {
    // a € b € c
    utf8string text(
        "a\xE2\x82\xAC"
        "b\xE2\x82\xAC"
        "c");
    struct Case {
        const char* name;
        // Computed while the table is built, so each row can use a different method and argument
        // list under one loop.
        uint32_t actual;
        uint32_t expected;
    };
    const Case cases[] = {
        {"first of", text.find_first_of(kEuro), 1},
        {"first of from 2", text.find_first_of(kEuro, 2), 3},
        {"first of, one character scanned", text.find_first_of(kEuro, 2, 1), npos},
        {"first of past the end", text.find_first_of(kEuro, 6), npos},
        {"first not of", text.find_first_not_of("a\xE2\x82\xAC"), 2},
        {"first not of, all in set", text.find_first_not_of("abc\xE2\x82\xAC"), npos},
        {"last of", text.find_last_of(kEuro), 3},
        {"last of before 3", text.find_last_of(kEuro, 3), 1},
        {"last of before 1", text.find_last_of(kEuro, 1), npos},
        {"last of, one character scanned", text.find_last_of(kEuro, npos, 1), npos},
        {"last not of", text.find_last_of(kEuro, npos, npos, true), 4},
        {"last of past the end", text.find_last_of(kEuro, 6), npos},
        // Characters sharing leading bytes with a member are not members.
        {"first of, different euro-like", text.find_first_of("\xE2\x82\xAD"), npos},
        {"last of, byte of a member", text.find_last_of("\xAC"), npos},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_EQ(text.find_first_of(utf8string("bc")), 2u);
    // Of the members a at 0 and b at 2, the later one wins.
    EXPECT_EQ(text.find_last_of(utf8string("ab")), 2u);
}

// The text has four characters in seven bytes. A position equal to the length is valid, so insert
// at 4 appends, while a larger one, npos included, leaves the text unchanged. Counts that run past
// the end are cut there.
TEST(Utf8String, EditsAtCharacterPositions) {
    struct Case {
        const char* name;
        // A lambda without captures converts to this pointer. The string is passed by value, so
        // each edit starts from a fresh copy; the last row then passes that same copy as its own
        // replacement.
        utf8string (*edit)(utf8string);
        const char* expected;
    };
    // a é € b
    const char* const text =
        "a\xC3\xA9\xE2\x82\xAC"
        "b";
    const Case cases[] = {
        {"erase middle", [](utf8string s) { return s.erase(1, 2); }, "ab"},
        {"erase to end", [](utf8string s) { return s.erase(2); }, "a\xC3\xA9"},
        {"erase count past end", [](utf8string s) { return s.erase(3, 9); },
         "a\xC3\xA9\xE2\x82\xAC"},
        {"erase at length", [](utf8string s) { return s.erase(4, 1); }, text},
        {"erase past end", [](utf8string s) { return s.erase(5, 1); }, text},
        {"erase npos", [](utf8string s) { return s.erase(npos, 1); }, text},
        {"insert", [](utf8string s) { return s.insert(2, "x"); },
         "a\xC3\xA9x\xE2\x82\xAC"
         "b"},
        {"insert at length", [](utf8string s) { return s.insert(4, "x"); },
         "a\xC3\xA9\xE2\x82\xAC"
         "bx"},
        {"insert past end", [](utf8string s) { return s.insert(5, "x"); }, text},
        {"insert null", [](utf8string s) { return s.insert(0, nullptr); }, text},
        {"replace", [](utf8string s) { return s.replace(1, 2, "ee"); }, "aeeb"},
        {"replace count past end", [](utf8string s) { return s.replace(2, 9, utf8string("z")); },
         "a\xC3\xA9z"},
        {"replace by nothing", [](utf8string s) { return s.replace(0, 1, ""); },
         "\xC3\xA9\xE2\x82\xAC"
         "b"},
        {"replace past end", [](utf8string s) { return s.replace(5, 1, "z"); }, text},
        {"replace npos", [](utf8string s) { return s.replace(npos, 1, "z"); }, text},
        {"replace with own text", [](utf8string s) { return s.replace(0, 1, s); },
         "a\xC3\xA9\xE2\x82\xAC"
         "b\xC3\xA9\xE2\x82\xAC"
         "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.edit(utf8string(text)), utf8string(c.expected)) << c.name;
}

// The range constructor and substr must agree. For the four characters, a start at 4 or beyond
// gives an empty string and a count of 9 from 3 is cut to the single b.
TEST(Utf8String, SubstringsTakeCharacterRanges) {
    utf8string text(
        "a\xC3\xA9\xE2\x82\xAC"
        "b");
    struct Case {
        uint32_t pos;
        uint32_t count;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2, "\xC3\xA9\xE2\x82\xAC"},
        {1, npos,
         "\xC3\xA9\xE2\x82\xAC"
         "b"},
        {3, 9, "b"},
        {4, 1, ""},
        {5, 1, ""},
        {npos, 1, ""},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8string(text, c.pos, c.count), c.expected) << c.pos << "," << c.count;
        EXPECT_EQ(text.substr(c.pos, c.count), c.expected);
    }
}

// The flag selects the unit of n: 2 characters of kMixed are 3 bytes, while 2 bytes split e-acute
// after its lead byte. An n beyond the end takes the whole text, and a null text empties the
// string.
TEST(Utf8String, AssignPrefixCountsCharactersOrBytes) {
    struct Case {
        const char* text;
        uint32_t n;
        bool nIsBytes;
        const char* expected;
    };
    const Case cases[] = {
        {kMixed, 2, false, "a\xC3\xA9"}, {kMixed, 2, true, "a\xC3"},  // a byte count may cut a
                                                                      // character
        {kMixed, 9, false, kMixed},      {kMixed, 9, true, kMixed},  {kMixed, 0, false, ""},
        {nullptr, 3, false, ""},
    };
    for (const Case& c : cases) {
        // Starts non-empty, so the rows that expect "" prove that the old content was dropped.
        utf8string text("old");
        text.AssignPrefix(c.text, c.n, c.nIsBytes);
        EXPECT_EQ(text, c.expected) << c.n << (c.nIsBytes ? " bytes" : " characters");
    }
    utf8string self("abcdefghijklmnopqrstuvwxyz");
    // The source points into the string's own buffer. Overwriting the buffer before the source has
    // been read could spoil it; the result has to be the three letters from index 2.
    self.AssignPrefix(self.c_str() + 2, 3, false);
    EXPECT_EQ(self, "cde");
}

TEST(Utf8String, AppendsCopiesOfACharacter) {
    utf8string text("x");
    // Three copies of a three-byte character add nine bytes but only three to length(), which
    // becomes 4.
    text.append(3, utf8char_t(kEuro));
    EXPECT_EQ(text, "x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(text.length(), 4u);
    text.append(2, 'y');  // the storage's byte form stays available
    EXPECT_EQ(text, "x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xACyy");
}

// A small text grows as the storage always grows it; a large one grows four
// times over, so a text appended piece by piece is copied far less often. The
// bytes already there stay, and a string with room enough keeps its block.
TEST(TextGrowth, LargeTextsGrowFourTimesOver) {
    // Where the multiple is too small for the request, the request wins: 1000 plus 5000 needs
    // 6000, and six times the large size exceeds four times it. The other two rows ask for little
    // and so test the growth factor itself, 2 for 100 bytes and 4 from kLargeTextBytes on.
    const struct {
        size_t length;  // bytes in the string, its capacity made exactly this
        size_t more;    // bytes asked for
        size_t least;   // capacity at least
    } cases[] = {
        {100, 50, 200},
        {1000, 5000, 6000},
        {tov::kLargeTextBytes, 1, 4 * tov::kLargeTextBytes},
        {tov::kLargeTextBytes, 5 * tov::kLargeTextBytes,
         6 * tov::kLargeTextBytes},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.length);
        utf8string text;
        text.reserve(row.length);
        // A repeating alphabet, so that bytes lost or shifted by the move to a new block would
        // show in the comparison below.
        for (size_t i = 0; i < row.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
        // Drops spare room left by reserve, so that the next call has to grow the string.
        text.shrink_to_fit();
        const utf8string before = text;
        tov::ReserveToAppend(text, row.more);
        EXPECT_GE(text.capacity(), row.least);
        EXPECT_EQ(text, before);
        // Asks for exactly the spare room there is. The address must stay the same, which means no
        // new block was taken and pointers into the text stay valid.
        const char* block = text.data();
        tov::ReserveToAppend(text, text.capacity() - text.size());
        EXPECT_EQ(text.data(), block);
    }
    utf8string text("kept");
    // 4 bytes plus max_size() is more than a string can hold. The call has to return without
    // letting an exception out and leave the text as it was.
    tov::ReserveToAppend(text, text.max_size());
    EXPECT_EQ(text, "kept");
}

// Both the text and the set are read as whole characters, so trimming never leaves part of a euro
// behind. Characters of the set inside the text stay: " \ta b\t " trimmed at both ends keeps its
// middle space.
TEST(Utf8String, TrimRemovesSetCharactersFromTheChosenEnds) {
    struct Case {
        const char* text;
        // A plain int, so that a row can pass a value that is none of the trim constants; type 3
        // trims nothing.
        int type;
        const char* set;
        const char* expected;
    };
    const Case cases[] = {
        {"  a b  ", utf8string::kTrimLeading, " \t", "a b  "},
        {"  a b  ", utf8string::kTrimTrailing, " \t", "  a b"},
        {" \ta b\t ", utf8string::kTrimBoth, " \t", "a b"},
        {"   ", utf8string::kTrimLeading, " ", ""},
        {"   ", utf8string::kTrimTrailing, " ", ""},
        {"   ", utf8string::kTrimBoth, " ", ""},
        {"  a  ", 3, " ", "  a  "},
        {"\xE2\x82\xAC\xE2\x82\xAC"
         "a\xE2\x82\xAC",
         utf8string::kTrimBoth, kEuro, "a"},
        // Whole characters: the euro's last byte alone is not in the set.
        {"a\xE2\x82\xAC", utf8string::kTrimTrailing, "\xAC", "a\xE2\x82\xAC"},
        // Walking back, a stray continuation byte belongs to the character before it.
        {"a\x80", utf8string::kTrimTrailing, "\x80", "a\x80"},
        {"", utf8string::kTrimBoth, " ", ""},
    };
    for (const Case& c : cases) {
        utf8string text(c.text);
        EXPECT_EQ(text.trim(c.type, c.set), c.expected) << c.text << " type " << c.type;
        // A second untrimmed string, so the utf8string overload does its own work and not on text
        // already trimmed.
        utf8string again(c.text);
        EXPECT_EQ(again.trim(c.type, utf8string(c.set)), c.expected);
    }
}

// Each character of the delimiter text separates on its own, so " ,<>" cuts "<1, 2,3>" into 1, 2
// and 3. Runs of delimiters and those at either end yield no empty tokens, and without delimiters
// the whole text is one token.
TEST(Utf8String, SplitDropsEmptyTokens) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a;;b", ";", {"a", "b"}},
        {";a;", ";", {"a"}},
        {"", ";", {}},
        {";;;", ";", {}},
        {"<1, 2,3>", " ,<>", {"1", "2", "3"}},
        {"a b", "", {"a b"}},
        {"\xC3\xA9;\xE2\x82\xAC", ";", {"\xC3\xA9", kEuro}},
    };
    for (const Case& c : cases) {
        // The leftover entry must be gone afterwards: split replaces the contents of the vector
        // instead of adding to them.
        std::vector<utf8string> tokens{"stale"};
        EXPECT_EQ(utf8string(c.text).split(c.delimiters, tokens), c.tokens.size()) << c.text;
        std::vector<std::string> plain;
        for (const utf8string& token : tokens) plain.emplace_back(token.data(), token.size());
        EXPECT_EQ(plain, c.tokens) << c.text;
    }
    // split also has to accept a vector with another allocator.
    std::vector<utf8string, tov::StdAllocator<utf8string>> foundationTokens;
    EXPECT_EQ(utf8string("x y").split(" ", foundationTokens), 2u);
}

// Reduces a comparison result to -1, 0 or 1, because its size carries no meaning here: 5 becomes 1
// - 0 = 1 and -5 becomes 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Bytes compare as unsigned, so 0xC3 (195) sorts after 'a' (97); as signed chars it would be -61
// and sort before. When one text is a prefix of the other, the shorter comes first.
TEST(Utf8String, CompareIsUnsignedBytewiseWithPrefixesFirst) {
    struct Case {
        std::string left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1},
        {"ab", "abc", -1}, {"abc", "ab", 1},
        {"\xC3", "a", 1},  {"", "", 0},
        {"", "a", -1},     {std::string("a\0b", 3), "a", 1},  // bytes after a NUL still count
    };
    for (const Case& c : cases) {
        utf8string left(c.left.data(), c.left.size());
        EXPECT_EQ(Sign(left.compare(c.right)), c.sign) << c.left << " vs " << c.right;
        EXPECT_EQ(Sign(left.compare(utf8string(c.right))), c.sign);
        // The operators must agree with compare, or a map keyed by these strings would be ordered
        // inconsistently.
        EXPECT_EQ(left == c.right, c.sign == 0);
        EXPECT_EQ(left == utf8string(c.right), c.sign == 0);
        EXPECT_EQ(left < utf8string(c.right), c.sign < 0);
    }
    // A null text compares like an empty one.
    EXPECT_EQ(utf8string("").compare(static_cast<const char*>(nullptr)), 0);
}

// Because the terminator takes part, "abc" against "ABCD" is settled by 0 against 'd' and is
// negative. '[' and '{' differ by 0x20 just as upper and lower case letters do, so folding by that
// bit alone would wrongly make them equal.
TEST(Utf8String, IcompareFoldsAsciiOnlyAndIncludesTheTerminator) {
    struct Case {
        const char* left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"abc", "ABCD", -1},
        {"abcd", "ABC", 1},
        {"a[", "A{", -1},             // '[' and '{' are not letters
        {"\xC3\xA9", "\xC3\x89", 1},  // e-acute does not fold
        {"", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(utf8string(c.left).icompare(c.right)), c.sign)
            << c.left << " vs " << c.right;
    EXPECT_EQ(utf8string("").icompare(nullptr), 0);
}

// Bytes of multi-byte characters pass through unchanged; altering one would turn e-acute into
// another character or into malformed text.
TEST(Utf8String, CaseConversionChangesAsciiLettersOnly) {
    utf8string text(
        "aZ\xC3\xA9\xE2\x82\xAC"
        "9");
    // Works on a copy, so that the lower-case check below still starts from the mixed-case text.
    EXPECT_EQ(utf8string(text).toupper(),
              "AZ\xC3\xA9\xE2\x82\xAC"
              "9");
    EXPECT_EQ(utf8string(text).tolower(),
              "az\xC3\xA9\xE2\x82\xAC"
              "9");
}

// One pass from left to right that resumes behind the text just inserted. "aaaa" with "aa" to "a"
// makes two replacements and gives "aa", which is not reduced further. An empty pattern replaces
// nothing and returns 0.
TEST(Utf8String, ReplaceSubstrContinuesAfterEachReplacement) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int32_t count;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "a", "b", 3, "bbb"},
        {"aaa", "a", "aa", 3, "aaaaaa"},  // inserted text is not searched again
        {"abab", "ab", "", 2, ""},
        {"aaaa", "aa", "a", 2, "aa"},
        {"abc", "", "x", 0, "abc"},
        {"a", "abc", "x", 0, "a"},
        {"x\xE2\x82\xAC"
         "x",
         kEuro, "e", 1, "xex"},
    };
    for (const Case& c : cases) {
        utf8string text(c.text);
        EXPECT_EQ(text.replace_substr(c.pattern, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
    utf8string self("abc");
    // The string serves as its own pattern, so the pattern must still be usable while the string
    // is being changed.
    EXPECT_EQ(self.replace_substr(self, utf8string("x")), 1);
    EXPECT_EQ(self, "x");
}

// Unlike replace_substr, this repeats until no occurrence is left: "aaa" becomes "aa" and then
// "a", a count of 2. A replacement that contains the pattern would never finish, so it returns -1
// and changes nothing, as does an empty pattern. A pattern that just does not occur returns 0.
TEST(Utf8String, ReplaceAllRepeatsAndRefusesReplacementsHoldingThePattern) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        int32_t count;
        const char* result;
    };
    const Case cases[] = {
        {"a", "a", "ba", -1, "a"},    {"aaa", "a", "a", -1, "aaa"},  {"abc", "", "x", -1, "abc"},
        {"aaa", "aa", "a", 2, "a"},  // each new occurrence is replaced again
        {"abab", "ab", "b", 2, "bb"}, {"xabcx", "abc", "", 1, "xx"}, {"abc", "x", "y", 0, "abc"},
    };
    for (const Case& c : cases) {
        utf8string text(c.text);
        EXPECT_EQ(text.replace_all(c.pattern, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.result) << c.text;
    }
}

TEST(Utf8String, SprintfMeasuresFormatsAndAppends) {
    utf8string text("old");
    EXPECT_EQ(text.sprintf("%d-%s", 42, "x"), 4);
    EXPECT_EQ(text, "42-x");
    // The result is the number of bytes this call added, not the new size: "/" and the five-wide
    // "002.2" make 6. 2.25 is exact in binary, and its tie rounds to the even digit, 2.2.
    EXPECT_EQ(text.sprintf_append("/%05.1f", 2.25), 6);
    EXPECT_EQ(text, "42-x/002.2");

    // The tag picks the formatting constructor. The 36-byte result is long enough to show that the
    // length is measured and not bounded by a short buffer.
    utf8string longer(utf8string::kFormatted, "%s and %s", "a text longer", "than fifteen bytes");
    EXPECT_EQ(longer, "a text longer and than fifteen bytes");

    // The arguments may come from the string being formatted.
    utf8string self("abcdefghijklmnop");
    // Both arguments point into the buffer that the result replaces, so the output has to be
    // complete before the old text is released. 16 bytes twice make 32, and the append below
    // doubles that to 64.
    EXPECT_EQ(self.sprintf("%s%s", self.c_str(), self.c_str()), 32);
    EXPECT_EQ(self, "abcdefghijklmnopabcdefghijklmnop");
    EXPECT_EQ(self.sprintf_append("%s", self.c_str()), 32);
    EXPECT_EQ(self.size(), 64u);
}

TEST(Utf8String, SprintfWritesCNumbersWhateverTheProcessLocale) {
    // Copied into a std::string because the buffer setlocale returns may be overwritten by the
    // next call.
    std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = fv_test::GermanLocaleName();
    // An empty name is ruled out first, since setlocale would take it as the environment's own
    // locale. A failed setlocale changes nothing, so the skip below has nothing to restore.
    if (*chosen == '\0' || std::setlocale(LC_ALL, chosen) == nullptr) chosen = nullptr;
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    utf8string text;
    text.sprintf("%.2f|%g", 1.5, 0.25);
    // Restored before the check, so that later tests run under the old locale whatever the
    // outcome.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "1.50|0.25") << chosen;
}

// The ordered map uses the bytewise order, which puts e-acute (0xC3) behind the ASCII keys. The
// hashed lookup uses a newly built key, so equal texts must give equal hashes.
TEST(Utf8String, WorksAsAKeyAndConcatenates) {
    std::map<utf8string, int> ordered{{"b", 2}, {"a", 1}, {"\xC3\xA9", 3}};
    EXPECT_EQ(ordered.begin()->first, "a");
    EXPECT_EQ(ordered.rbegin()->first, "\xC3\xA9");
    std::unordered_map<utf8string, int> hashed{{"key", 7}};
    EXPECT_EQ(hashed.at(utf8string("key")), 7);

    // Each + uses a different right-hand type, and the line after next puts a plain text on the
    // left.
    utf8string joined = utf8string("a") + "b" + utf8string("c") + 'd';
    EXPECT_EQ(joined, "abcd");
    EXPECT_EQ("x" + joined, "xabcd");
    joined += utf8char_t(kEuro);
    // Five characters in seven bytes, as the euro adds three bytes but one character.
    EXPECT_EQ(joined.length(), 5u);
    EXPECT_TRUE(utf8string::EmptyString().empty());
    EXPECT_EQ(utf8string(static_cast<const char*>(nullptr)), "");
}

}  // namespace

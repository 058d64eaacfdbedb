// Formatted printing with truncation rules, case-insensitive comparison and
// duplication.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "Foundation/tov/tests/Support/GermanLocale.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace {

// Checks formatted printing, comparison and duplication, mostly through tables of inputs and
// expected answers. This wrapper exists because the length function takes a va_list, which a test
// can only build inside a variadic function. Printing has two modes that the table keeps apart:
// with kTruncate a cut text answers -1, while with a count it answers the number of characters
// written.
int32_t FormattedLength(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int32_t length = tov::GetFormattedLength(format, arguments);
    va_end(arguments);
    return length;
}

TEST(TextHelpers, PrintingTruncatesAndAnswersAsTheCountAsks) {
    struct Case {
        size_t size;
        size_t count;
        const char* text;
        int32_t answer;
        const char* written;
    };
    const Case cases[] = {
        {8, tov::kTruncate, "abc", 3, "abc"},
        {4, tov::kTruncate, "abc", 3, "abc"},      // exactly fits with its terminator
        {4, tov::kTruncate, "abcdef", -1, "abc"},  // truncated
        {8, 2, "abcdef", 2, "ab"},                 // the count limits, answered as count
        {8, 5, "abc", 3, "abc"},                   // within the count
        {8, 0, "abc", 0, ""},
        {4, 10, "abcdef", 3, "abc"},  // count beyond the buffer: what fits
        {1, tov::kTruncate, "abc", -1, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The filler shows where writing stopped. The buffer is larger than the largest size in
        // the table, 8, so the byte just past that size can be read.
        std::memset(buffer, '#', sizeof(buffer));
        int32_t answer = tov::SnprintfCount(buffer, c.size, c.count, "%s", c.text);
        EXPECT_EQ(answer, c.answer) << c.size << " " << c.count << " " << c.text;
        EXPECT_STREQ(buffer, c.written) << c.size << " " << c.count << " " << c.text;
        // Nothing is written past the buffer's size.
        EXPECT_EQ(buffer[c.size], '#') << c.size << " " << c.count << " " << c.text;
    }

    char untouched[4] = {'x', 'y', 'z', '\0'};
    // Size 0 leaves no room for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(tov::Snprintf(untouched, 0, "%d", 12345), 0);
    EXPECT_STREQ(untouched, "xyz");

    char buffer[32];
    EXPECT_EQ(tov::Snprintf(buffer, sizeof(buffer), "ED%03d", 7), 5);
    EXPECT_STREQ(buffer, "ED007");
    // "ED1234" needs seven bytes with its terminator; six keep "ED123" and answer -1.
    EXPECT_EQ(tov::Snprintf(buffer, 6, "ED%03d", 1234), -1);
    EXPECT_STREQ(buffer, "ED123");
    EXPECT_EQ(FormattedLength("%d-%s", 123, "ab"), 6);
    EXPECT_EQ(FormattedLength(""), 0);
}

TEST(TextHelpers, NumbersUseAPointWhateverTheProcessLocale) {
    // Has to come before setlocale, because it may build the locale and set LOCPATH, which the C
    // library reads when it loads one.
    const char* german = fv_test::GermanLocaleName();
    if (*german == '\0' || std::setlocale(LC_ALL, german) == nullptr) german = nullptr;
    if (german == nullptr) GTEST_SKIP() << "no German locale installed";
    char buffer[32];
    tov::Snprintf(buffer, sizeof(buffer), "%.2f", 1.5);
    // Set back before the check, so the tests that follow in this process don't run with a decimal
    // comma.
    std::setlocale(LC_ALL, "C");
    EXPECT_STREQ(buffer, "1.50");
}

// Reduces an answer to -1, 0 or 1, so the table relies on its sign and not on its size.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(TextHelpers, CaseInsensitiveComparisonFoldsToLowerCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // '[' is 0x5B. Folded to lower case 'A' is 0x61 and sorts after it; folded to upper case it
    // would be 0x41 and sort before. The last row shows that bytes beyond ASCII are not folded:
    // 0xE9 and 0xC9 stay different.
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"abc", "ab", 1},
        {"ab", "abc", -1},
        // '[' sits between the upper- and lower-case letters.
        {"[", "A", -1},
        {"\xE9", "\xC9", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Sign(tov::Stricmp(c.a, c.b)), c.sign) << c.a << c.b;
    EXPECT_EQ(tov::Strnicmp("abcX", "ABCy", 3), 0);
    // The fourth characters decide: 'x' sorts before 'y' after folding.
    EXPECT_LT(tov::Strnicmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(tov::Strnicmp("ab", "AB", 10), 0);
    EXPECT_EQ(tov::Strnicmp("x", "y", 0), 0);
}

TEST(TextHelpers, StrDupCopiesIntoFoundationMemory) {
    EXPECT_EQ(tov::StrDup(nullptr), nullptr);
    const char* original = "Fretboard";
    char* copy = tov::StrDup(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    // The copy belongs to the caller and goes back through Free of the same library.
    tov::Free(copy);
}

}  // namespace

// Wide texts to and from Windows-1252 bytes: the mapped range 0x80-0x9F,
// characters the code page lacks, and buffers that are too small.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "tov/Strings/WideText.h"

namespace {

// Converts texts in both directions against known bytes, then shrinks the buffers until the text
// no longer fits. The counts that come back leave out the terminator, so six characters before the
// zero answer 6. A character the code page lacks, here 0x4E2D, turns into '?'. Texts from the two
// New functions go back through FreeConverted, which takes null as well.
TEST(WideText, ConvertsThroughTheWindowsCodePage) {
    const wchar_t wide[] = {L'A', 0x20AC, 0x00E9, 0x2122, 0x4E2D, 0x0178, 0};
    char narrow[16];
    EXPECT_EQ(tov::WideToNarrow(wide, narrow, sizeof(narrow)), 6u);
    EXPECT_EQ(std::string(narrow), "A\x80\xE9\x99?\x9F");

    wchar_t* back = tov::NewWideFromNarrow("A\x80\xE9\x81");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[1], wchar_t(0x20AC));
    EXPECT_EQ(back[2], wchar_t(0x00E9));
    EXPECT_EQ(back[3], wchar_t(0x0081));  // unassigned: its own value
    EXPECT_EQ(back[4], L'\0');
    char* again = tov::NewNarrowFromWide(back);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again), "A\x80\xE9\x81");
    tov::FreeConverted(back);
    tov::FreeConverted(again);
    tov::FreeConverted(nullptr);
    EXPECT_EQ(tov::NewNarrowFromWide(nullptr), nullptr);
    EXPECT_EQ(tov::NewWideFromNarrow(nullptr), nullptr);
}

TEST(WideText, ShortBuffersAreCutAndAlwaysTerminated) {
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(tov::WideToNarrow(L"abcdef", narrow, sizeof(narrow)), 3u);
    EXPECT_STREQ(narrow, "abc");
    EXPECT_EQ(tov::WideToNarrow(nullptr, narrow, sizeof(narrow)), 0u);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(tov::WideToNarrow(L"abc", narrow, 0), 0u);

    wchar_t wide[3];
    // Three wide characters hold two of text and the terminator, so the answer is 2, the
    // characters copied and not the source's length.
    EXPECT_EQ(tov::WideStrCopyTruncated(wide, 3, L"hello"), 2u);
    EXPECT_EQ(std::wcscmp(wide, L"he"), 0);
    EXPECT_EQ(tov::WideStrCopyTruncated(wide, 3, L""), 0u);
    EXPECT_EQ(wide[0], L'\0');
}

}  // namespace

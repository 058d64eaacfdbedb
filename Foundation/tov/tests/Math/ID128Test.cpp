// Text form and order of 16-byte ids.
#include <gtest/gtest.h>

#include "tov/Math/ID128.h"

namespace {

// Checks how a 16-byte id is written, parsed and ordered. CountingId gives byte i the value i, so
// a digit pair in the text names the byte it came from, and the same id serves as the expected
// parse result and as the value a refused parse must leave alone.
tov::ID128 CountingId() {
    tov::ID128 id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<uint8_t>(i);
    return id;
}

TEST(ID128, TextTakesTheGuidDigitOrder) {
    // The first 4 bytes appear reversed (03 02 01 00), then two reversed pairs (05 04, 07 06),
    // then bytes 8 to 15 in order.
    EXPECT_EQ(CountingId().ToString(), "030201000504070608090A0B0C0D0E0F");
    EXPECT_EQ(tov::ID128().ToString(), "00000000000000000000000000000000");
}

TEST(ID128, ParsesTheTextFormsBack) {
    const char* texts[] = {
        "030201000504070608090A0B0C0D0E0F",
        "{03020100-0504-0706-0809-0A0B0C0D0E0F}",
        " \t{03020100-0504-0706-0809-0a0b0c0d0e0f} ",
        "0302-0100-0504-0706-0809-0A0B-0C0D-0E0F",
    };
    for (const char* text : texts) {
        tov::ID128 id;
        EXPECT_TRUE(id.FromGUIDString(text)) << text;
        EXPECT_EQ(id, CountingId()) << text;
    }
}

TEST(ID128, RefusesBadTextAndKeepsTheId) {
    const char* texts[] = {
        "",
        "0302010005040706080900A0B0C0D0E0F",  // 33 digits
        "03020100050407060809A0B0C0D0E0F",    // 31 digits
        "03020100050407060809 0A0B0C0D0E0F",  // blank inside
        "0302010005040706080G0A0B0C0D0E0F",   // not a digit
        "{03020100-0504-0706-0809-0A0B0C0D0E0F}x",
        "0x020100050407060809A0B0C0D0E0F0",
    };
    for (const char* text : texts) {
        tov::ID128 id = CountingId();
        EXPECT_FALSE(id.FromGUIDString(text)) << text;
        EXPECT_EQ(id, CountingId()) << text;
    }
    tov::ID128 id = CountingId();
    EXPECT_FALSE(id.FromGUIDString(static_cast<const char*>(nullptr)));
}

TEST(ID128, OrdersByUnsignedBytesFromByteZero) {
    tov::ID128 low;
    tov::ID128 high;
    // As signed bytes 0x80 would be -128 and sort below 0x7F. The 0xFF in byte 15 must not matter,
    // because byte 0 already decides.
    low.bytes[0] = 0x7F;
    low.bytes[15] = 0xFF;
    high.bytes[0] = 0x80;
    EXPECT_LT(low.Compare(high), 0);
    EXPECT_GT(high.Compare(low), 0);
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_EQ(low.Compare(low), 0);

    EXPECT_TRUE(tov::ID128().IsZero());
    tov::ID128 last;
    // Only the final byte is set, so a zero check that stopped early would miss it.
    last.bytes[15] = 1;
    EXPECT_FALSE(last.IsZero());
}

}  // namespace

// Category bit layout, tagged-id fields, ordering and the stream form.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "tov/Messages/Category.h"
#include "tov/Messages/TaggedID64.h"
#include "tov/Streams/DataStream.h"

namespace {

using tov::Category;
using tov::TaggedID64;

// Layout from high to low: tag bits 63 and 62, bit 61 clear, usage in bits 59-60, net id in bits
// 27-58, base id in bits 0-26. Usage 2 with base 0x07000003 gives 2 << 59 = 0x10... on top of
// 0xC0..., hence 0xD000000007000003.
TEST(Category, ConstructorPlacesUsageNetIdAndBaseIdUnderTheTag) {
    struct Case {
        uint8_t usage;
        uint32_t netId;
        uint32_t baseId;
        uint64_t value;
    };
    // The usage 255 row tells refusal from masking: its low two bits are 3, yet 0 is stored. A
    // refused usage or base id zeroes just its own field; the others are still written.
    const Case cases[] = {
        {0, 0, 0, 0xC000000000000000ull},
        {2, 0, 0x07000003, 0xD000000007000003ull},
        {1, 1, 0x07000003, 0xC800000007000003ull | (1ull << 27)},
        {3, 0xFFFFFFFF, 0x07FFFFFF, 0xDFFFFFFFFFFFFFFFull},
        {4, 5, 9, 0xC000000000000009ull | (5ull << 27)},           // usage refused: 0
        {255, 0, 1, 0xC000000000000001ull},                        // usage refused: 0
        {2, 7, 0x08000000, 0xD000000000000000ull | (7ull << 27)},  // base id too large: 0
    };
    for (const Case& c : cases) {
        const Category category(c.usage, c.netId, c.baseId);
        // The int cast matters because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "usage " << int(c.usage) << " base " << c.baseId);
        EXPECT_EQ(category.GetValue(), c.value);
        EXPECT_EQ(category.GetValue() >> 61, 6u);  // 63 and 62 set, 61 clear
        EXPECT_EQ(category.GetNetID(), c.netId);
    }
}

TEST(Category, WellKnownCategoriesAndServicePublicCategory) {
    // Split by the layout, this is usage 0, net id 0xFFF and base id 0x07F00004; the service
    // category differs only in its base id, 0x07F00002.
    EXPECT_EQ(tov::InvalidCategory.GetValue(), 0xC000007FFFF00004ull);
    EXPECT_EQ(tov::NetMessageServiceCategory.GetValue(), 0xC000007FFFF00002ull);
    // A zeroed category is not the invalid one.
    EXPECT_NE(Category(), tov::InvalidCategory);
    EXPECT_EQ(Category().GetValue(), 0u);

    // The factory takes the base id first and the net id second, the reverse of the constructor's
    // order.
    const Category pub = Category::MakeServicePublicCategory(0x07000003, 0xFFE);
    EXPECT_EQ(pub, Category(0, 0xFFE, 0x07000003));
    EXPECT_EQ(pub.GetUsage(), Category::kUsagePublic);
    EXPECT_EQ(pub.GetBaseID(), 0x07000003u);
}

TEST(Category, SetUsageRefusesAboveThreeAndTakesLowBitsOfNegatives) {
    struct Case {
        int32_t usage;
        bool accepted;
        int32_t stored;
    };
    // A refused 4 leaves the starting usage 2 in place. Negative values are accepted and cut to
    // two bits: -1 gives 3 and -2 gives 2, so for -2 only the return value separates it from a
    // refusal.
    const Case cases[] = {{0, true, 0}, {3, true, 3}, {4, false, 2}, {-1, true, 3}, {-2, true, 2}};
    for (const Case& c : cases) {
        // Nonzero net and base ids let the checks below catch a usage write that spills into
        // neighbouring bits.
        Category category(2, 0x1234, 0x55);
        EXPECT_EQ(category.SetUsage(c.usage), c.accepted) << c.usage;
        EXPECT_EQ(category.GetUsage(), c.stored) << c.usage;
        EXPECT_EQ(category.GetNetID(), 0x1234u);
        EXPECT_EQ(category.GetBaseID(), 0x55u);
    }
}

TEST(Category, NetIdMakesDistinctKeysAndOrderIsUnsigned64Bit) {
    const Category a(0, 1, 0x100);
    const Category b(0, 2, 0x100);
    EXPECT_NE(a, b);
    // The map drops equivalent keys on construction, so a comparison that ignored the net id would
    // leave one entry.
    std::map<Category, int> keys{{a, 1}, {b, 2}};
    EXPECT_EQ(keys.size(), 2u);

    // High 32 bits decide before the low ones: a larger net id wins over any base id.
    EXPECT_TRUE(Category(0, 1, 0x07FFFFFF) < Category(0, 2, 0));
    // Usage sits above the net id.
    EXPECT_TRUE(Category(0, 0xFFFFFFFF, 0) < Category(1, 0, 0));
    // std::map requires a strict ordering, in which no key is less than itself.
    EXPECT_FALSE(a < a);
}

// The kind in bits 61-62 selects the field widths. Kind 1 has 19 low bits, the middle field from
// bit 19 and the high field from bit 51; kind 3 has 37 low bits, the middle from 37 and the high
// from 49. Oversized low and middle values are trimmed and accepted, while a high value of 1024 is
// refused and leaves the id unchanged.
TEST(TaggedID64, SettersChangeOnlyTheirFieldOfTheKind) {
    enum Op { kSetKind, kSetLow, kSetHigh, kSetMiddle };
    struct Case {
        const char* name;
        uint64_t start;
        Op op;
        uint64_t argument;
        bool answer;
        uint64_t result;
    };
    const uint64_t kind1 = 0xA000000000000000ull;  // bit 63, kind 1
    const uint64_t kind3 = 0xE000000000000000ull;  // bit 63, kind 3
    const Case cases[] = {
        {"kind 4 refused", kind1, kSetKind, 4, false, kind1},
        {"kind 3", kind1 | 5, kSetKind, 3, true, kind3 | 5},
        {"negative kind", 0x8000000000000000ull, kSetKind, uint64_t(-1), true, kind3},
        {"untagged low", 0, kSetLow, ~0ull, true, 0x7FFFFFFFFFFFFFFFull},
        {"kind 0 low 61 bits", 0x8000000000000000ull, kSetLow, ~0ull, true, 0x9FFFFFFFFFFFFFFFull},
        {"kind 1 low 19 bits", kind1, kSetLow, ~0ull, true, kind1 | 0x7FFFF},
        {"kind 2 low is the base id", 0xC000000000000000ull, kSetLow, ~0ull, true,
         0xC000000007FFFFFFull},
        {"kind 3 low 37 bits", kind3, kSetLow, ~0ull, true, kind3 | 0x1FFFFFFFFFull},
        {"high above 1023 refused", kind1, kSetHigh, 1024, false, kind1},
        {"kind 1 high", kind1, kSetHigh, 1023, true, kind1 | (1023ull << 51)},
        {"kind 3 high", kind3, kSetHigh, 1, true, kind3 | (1ull << 49)},
        {"kind 2 has no high", 0xC000000000000000ull, kSetHigh, 1, false, 0xC000000000000000ull},
        {"kind 1 middle", kind1, kSetMiddle, 0xFFFFFFFF, true, kind1 | (0xFFFFFFFFull << 19)},
        {"kind 2 middle is the net id", 0xC000000000000000ull, kSetMiddle, 9, true,
         0xC000000000000000ull | (9ull << 27)},
        {"kind 3 middle 12 bits", kind3, kSetMiddle, 0xFFFFF, true, kind3 | (0xFFFull << 37)},
        {"kind 0 has no middle", 0x8000000000000000ull, kSetMiddle, 1, false,
         0x8000000000000000ull},
        // The kind bits are read even without bit 63 for the high and middle fields.
        {"untagged kind 1 middle", 0x2000000000000000ull, kSetMiddle, 1, true,
         0x2000000000000000ull | (1ull << 19)},
    };
    for (const Case& c : cases) {
        TaggedID64 id(c.start);
        bool answer = false;
        switch (c.op) {
            case kSetKind:
                // The all-ones argument narrows to -1 here, whose low two bits select kind 3.
                answer = id.SetKind(static_cast<int32_t>(c.argument));
                break;
            case kSetLow:
                answer = id.SetLowValue(c.argument);
                break;
            case kSetHigh:
                answer = id.SetHighField(static_cast<uint32_t>(c.argument));
                break;
            case kSetMiddle:
                answer = id.SetMiddleField(static_cast<uint32_t>(c.argument));
                break;
        }
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(id.GetValue(), c.result) << c.name;
    }
}

TEST(Category, StreamFormIsOne64BitUnitInTheStreamsByteOrder) {
    // The value is 0xD008101820050607. Its eight bytes all differ, so any misplaced byte shows up
    // in the comparison.
    const Category category(2, 0x01020304, 0x00050607);
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        tov::DataStream stream(0);
        // The order has to be set before writing, since it decides how ToStream lays out the
        // bytes.
        stream.GetStreamInfo()->SetByteOrder(order);
        ASSERT_TRUE(category.ToStream(stream));
        // This must be fatal: the memcmp below reads eight bytes from the buffer.
        ASSERT_EQ(stream.GetSize(), 8u);
        uint8_t expected[8];
        for (int i = 0; i < 8; ++i) {
            // Host order is expected least significant byte first, 07 06 05 20 18 10 08 D0, so
            // this branch assumes a little-endian host. The other order starts with D0.
            const int shift = order == tov::kByteOrderHost ? 8 * i : 8 * (7 - i);
            expected[i] = static_cast<uint8_t>(category.GetValue() >> shift);
        }
        EXPECT_EQ(0, std::memcmp(stream.GetBuffer(), expected, 8)) << "order " << order;

        // Reset returns to the start but keeps the written bytes, which the following read
        // consumes.
        stream.Reset();
        Category read;
        ASSERT_TRUE(read.FromStream(stream));
        EXPECT_EQ(read, category);
        // Nothing left: the category stays as it was.
        EXPECT_FALSE(read.FromStream(stream));
        EXPECT_EQ(read, category);
    }
}

}  // namespace

// The entity load messages and their stream forms.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/tun/Messages/EntityLoadMessages.h"
#include "tov/Streams/DataStream.h"

namespace {

using namespace tun;

TEST(EntityLoadMessages, ARequestSurvivesItsStreamForm) {
    // The fields get values that differ from one another, so two of them swapped between writing
    // and reading would show up.
    BlockLoadParameters parameters;
    parameters.category = tov::Category(tov::Category::kUsagePrivate, 5, 0x07001234);
    parameters.context = 7;
    parameters.behavior = 0x1234;
    parameters.mask = 0x6;
    // The 0x80 rides along with the two placement flags, so the flags word has to travel whole and
    // not just as the bits for rotation and translation.
    parameters.flags = kBlockApplyRotation | kBlockApplyTranslation | 0x80;
    parameters.rotation = {1.0f, 2.0f, 3.0f};
    parameters.translation = {-4.0f, 5.5f, 6.0f};
    parameters.loadLimit = 3;
    parameters.unloadLimit = 2;
    EntityLoadRequest sent(EntitySetKey("Hall", 9), &parameters, true);

    tov::DataStreamPtr stream(new tov::DataStream());
    sent.ToStream(*stream);
    // The stream is rewound between writing and reading, since both work from the same position.
    stream->Reset();
    EntityLoadRequest read;
    ASSERT_TRUE(read.FromStream(*stream));
    EXPECT_EQ(read.GetAction(), kEntityLoadReload);
    EXPECT_EQ(read.GetKey(), EntitySetKey("Hall", 9));
    const BlockLoadParameters& got = read.GetParameters();
    EXPECT_EQ(got.category, parameters.category);
    EXPECT_EQ(got.context, 7u);
    EXPECT_EQ(got.behavior, 0x1234u);
    EXPECT_EQ(got.mask, 0x6u);
    EXPECT_EQ(got.flags, parameters.flags);
    EXPECT_EQ(got.rotation, parameters.rotation);
    EXPECT_EQ(got.translation, parameters.translation);
    EXPECT_EQ(got.loadLimit, 3u);
    EXPECT_EQ(got.unloadLimit, 2u);

    // The placement bits also travel in bytes of their own, which win.
    stream->Reset();
    parameters.flags = 0;
    EntityLoadRequest plain(EntitySetKey("Hall", 9), &parameters, false);
    plain.ToStream(*stream);
    // Message part, action, key ("Hall"), category, context, behaviour, mask.
    const uint32_t flagsOffset = 8 + 4 + (4 + 4 + 1 + 4 + 4) + 8 + 4 + 4 + 4;
    uint8_t* bytes = const_cast<uint8_t*>(stream->GetBuffer());
    bytes[flagsOffset + 1] = 1;  // the rotation byte
    stream->Reset();
    ASSERT_TRUE(read.FromStream(*stream));
    EXPECT_EQ(read.GetAction(), kEntityLoadLoad);
    // The request was written with flags of 0, so the rotation flag can come only from the changed
    // byte.
    EXPECT_EQ(read.GetParameters().flags, kBlockApplyRotation);

    // A stream that ends early is refused.
    tov::DataStreamPtr shortStream(new tov::DataStream());
    // Twenty bytes cover the message part, the action, the length of the name and its four
    // letters. The stream ends inside the key, before its flag byte and its last two words.
    shortStream->WriteRawBuffer(stream->GetBuffer(), 20);
    shortStream->Reset();
    EXPECT_FALSE(EntityLoadRequest().FromStream(*shortStream));
}

TEST(EntityLoadMessages, AResultStreamsKeyContextAndCode) {
    EntitySetKey key("Block", 3);
    key.asset.flag = 9;  // carried in memory, never compared or read back
    EntityLoadResult result(key, 7, kBlockCreated);
    tov::DataStreamPtr stream(new tov::DataStream());
    result.ToStream(*stream);
    // The message part (id and reserved word), then the key, context and code.
    const uint8_t* bytes = stream->GetBuffer() + 8;
    ASSERT_EQ(stream->GetSize(), 8u + 4 + 5 + 1 + 4 + 4 + 4 + 4);
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(std::memcmp(bytes + 4, "Block", 5), 0);
    // The flag byte follows the length word and the five letters, at 4 + 5 = 9. It is written with
    // its value, yet the key read back below has 0 in its place.
    EXPECT_EQ(bytes[9], 9);
    const uint32_t expected[] = {0, 3, 7, 2};
    for (int i = 0; i < 4; ++i) {
        // Copied with memcpy because these words begin at offset 10, which is not aligned for a
        // uint32_t. They are a zero word of the key, the instance 3, the context 7 and the code 2.
        std::memcpy(&word, bytes + 10 + 4 * i, 4);
        EXPECT_EQ(word, expected[i]) << i;
    }
    stream->Reset();
    EntityLoadResult read;
    ASSERT_TRUE(read.FromStream(*stream));
    EXPECT_EQ(read.GetKey(), EntitySetKey("Block", 3));
    EXPECT_EQ(read.GetKey().asset.flag, 0);
    EXPECT_EQ(read.GetContext(), 7u);
    EXPECT_EQ(read.GetCode(), kBlockCreated);
}

TEST(EntityLoadMessages, KeysOrderByNameBytesThenInstance) {
    // The shorter name comes first although its instance is higher: the instance counts only
    // between equal names.
    EXPECT_TRUE(EntitySetKey("Ab", 5) < EntitySetKey("Abc", 0));
    EXPECT_TRUE(EntitySetKey("Abc", 1) < EntitySetKey("Abc", 2));
    // The bytes must compare as unsigned. 0xC3 is above 'Z' (0x5A), but as a signed char it would
    // be negative and sort first.
    EXPECT_TRUE(EntitySetKey("Z", 0) < EntitySetKey("\xC3\xA4", 0));
    // A key is not less than itself, which ordered containers require of their comparison.
    EXPECT_FALSE(EntitySetKey("Abc", 2) < EntitySetKey("Abc", 2));
}

TEST(EntityLoadMessages, ReportCodesMapToTheirMaskBits) {
    // Codes 1 to 7 count up from the lowest bit, so 4 gives 1 << 3 = 0x8. The negative codes count
    // down from the top: -1000 takes bit 31 and -996 bit 27. The codes 0 and 8 have no bit.
    const std::pair<int32_t, uint32_t> rows[] = {
        {1, 0x1}, {4, 0x8}, {7, 0x40}, {-1000, 0x80000000u}, {-996, 0x08000000u}, {8, 0}, {0, 0},
    };
    for (const auto& [code, bit] : rows) EXPECT_EQ(EntityLoadCodeMaskBit(code), bit) << code;
    // The default mask must hold the bit of every code with a report, the five negative ones and 1
    // to 7 as 0x7F. A new code has to be added to the mask and to this list.
    EXPECT_EQ(BlockLoadParameters::kDefaultMask,
              EntityLoadCodeMaskBit(-1000) | EntityLoadCodeMaskBit(-999) |
                  EntityLoadCodeMaskBit(-998) | EntityLoadCodeMaskBit(-997) |
                  EntityLoadCodeMaskBit(-996) | 0x7F);
}

}  // namespace

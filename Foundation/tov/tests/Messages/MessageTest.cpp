// Message ids, stream forms in both byte orders, descriptions and the factory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "MessageTestSupport.h"
#include "tov/Messages/DirectedMessage.h"
#include "tov/Messages/MessageFactory.h"
#include "tov/Streams/DataStream.h"

namespace {

using messagetest::NoteMessage;

// Copies the four bytes out first, so offset needs no alignment and the stream's buffer stays as
// it is. Swapping the outer and then the inner pair reverses the word: 01 02 03 04 becomes 04 03
// 02 01. Nothing checks the range, so the caller must know that offset + 4 lies within the stream.
uint32_t WordAt(const tov::DataStream& stream, uint32_t offset, bool swapped) {
    uint8_t bytes[4];
    std::memcpy(bytes, stream.GetBuffer() + offset, 4);
    if (swapped) std::swap(bytes[0], bytes[3]), std::swap(bytes[1], bytes[2]);
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

TEST(IMessage, IdIsDrawnOnFirstUseNonZeroWithBits15And31ClearAndThenFixed) {
    // A single id could have both masked bits clear by chance; repeating with fresh messages makes
    // a stray bit show.
    for (int i = 0; i < 200; ++i) {
        tov::IMessagePtr message(new tov::IMessage());
        tov::DataStream first(0);
        message->ToStream(first);
        ASSERT_EQ(first.GetSize(), 8u);
        const uint32_t id = WordAt(first, 0, false);
        ASSERT_NE(id, 0u);
        ASSERT_EQ(id & 0x80008000u, 0u) << std::hex << id;
        EXPECT_EQ(WordAt(first, 4, false), 0u);  // reserved

        // The first write has already settled the id, so a second stream of the same message must
        // carry the same word.
        tov::DataStream second(0);
        message->ToStream(second);
        ASSERT_EQ(WordAt(second, 0, false), id);
    }
}

TEST(IMessage, DescriptionNamesTheTypeAndGivesTheMessageItsId) {
    tov::IMessagePtr message(new NoteMessage(1));
    // Asked for before anything is streamed, so the description is the first use of the id; the
    // stream written afterwards must then show that same id.
    const tov::utf8string description = message->GetDescription();
    tov::DataStream stream(0);
    message->ToStream(stream);
    char expected[64];
    std::snprintf(expected, sizeof expected, "<MsgType=(0xE0F20001)>: 0x%08X",
                  WordAt(stream, 0, false));
    EXPECT_STREQ(description.c_str(), expected);
}

TEST(IMessage, PlainMessageHasTheInvalidCategoryBothWays) {
    tov::IMessagePtr message(new tov::IMessage());
    EXPECT_EQ(message->GetSenderCategory(), tov::InvalidCategory);
    EXPECT_EQ(message->GetDestinationCategory(), tov::InvalidCategory);
    EXPECT_EQ(message->GetClassID(), tov::IMessage::kClassID);
}

TEST(IMessage, StreamRoundTripInBothByteOrders) {
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        const bool swapped = order == tov::kByteOrderOther;
        tov::IMessagePtr written(new tov::IMessage());
        tov::DataStream stream(0);
        // Set before writing, because the order decides how the words are laid down.
        stream.GetStreamInfo()->SetByteOrder(order);
        written->ToStream(stream);
        // The bytes are in the stream's order.
        EXPECT_EQ(WordAt(stream, 0, swapped), written->GetMessageID()) << order;

        // Back to the start, so that the read begins at the id just written.
        stream.Reset();
        tov::IMessagePtr read(new tov::IMessage());
        ASSERT_TRUE(read->FromStream(stream)) << order;
        EXPECT_EQ(read->GetMessageID(), written->GetMessageID()) << order;
        EXPECT_EQ(read->GetReserved(), 0u);
    }
}

TEST(IMessage, FromStreamReadsWordsInTheStreamsOrder) {
    // 01 02 03 04 | 00 00 00 05 as written by a machine of the other order.
    const uint8_t bytes[8] = {1, 2, 3, 4, 0, 0, 0, 5};
    struct Case {
        int32_t order;
        uint32_t id;
        uint32_t reserved;
    };
    // The expected values are those of a little-endian host: read in host order, 01 02 03 04 gives
    // 0x04030201 and 00 00 00 05 gives 0x05000000; read in the other order they give 0x01020304
    // and 5.
    const Case cases[] = {{tov::kByteOrderOther, 0x01020304, 5},
                          {tov::kByteOrderHost, 0x04030201, 0x05000000}};
    for (const Case& c : cases) {
        tov::DataStream stream(0);
        stream.GetStreamInfo()->SetByteOrder(c.order);
        // Written raw, so that the stream's order affects only the read under test.
        stream.WriteRawBuffer(bytes, 8);
        stream.Reset();
        tov::IMessagePtr message(new tov::IMessage());
        ASSERT_TRUE(message->FromStream(stream));
        EXPECT_EQ(message->GetMessageID(), c.id) << c.order;
        EXPECT_EQ(message->GetReserved(), c.reserved) << c.order;
    }
}

TEST(IMessage, ShortStreamIsRefusedAndChangesNothing) {
    struct Case {
        bool directed;
        uint32_t bytes;
    };
    // A plain message takes 8 bytes and a directed one 24, so 7 and 23 fall one byte short. With 8
    // bytes a directed message finds its id complete but no categories, which catches a reader
    // that stores the id before it knows the rest is there.
    const Case cases[] = {{false, 0}, {false, 7}, {true, 8}, {true, 23}};
    for (const Case& c : cases) {
        tov::IMessagePtr source(
            c.directed ? new tov::DirectedMessage(tov::Category(0, 1, 2), tov::Category(0, 3, 4))
                       : new tov::IMessage());
        tov::DataStream full(0);
        source->ToStream(full);
        tov::DataStream stream(0);
        stream.WriteRawBuffer(full.GetBuffer(), c.bytes);
        stream.Reset();

        tov::IMessagePtr target(c.directed ? new tov::DirectedMessage() : new tov::IMessage());
        // Taken before the read, so an id overwritten by a refused stream would show.
        const uint32_t id = target->GetMessageID();
        EXPECT_FALSE(target->FromStream(stream)) << c.bytes;
        EXPECT_EQ(target->GetMessageID(), id);
        EXPECT_EQ(target->GetSenderCategory(), tov::InvalidCategory);
        // The position has not moved either, even where the id part could have been read in full.
        EXPECT_EQ(stream.GetPosition(), 0u);
    }
}

TEST(DirectedMessage, RoundTripKeepsBothCategoriesAndTheIdInBothByteOrders) {
    const tov::Category sender(2, 7, 0x07000003);
    const tov::Category destination(0, 0xFFE, 0x0700000E);
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        tov::SmartPointer<tov::DirectedMessage> written(
            new tov::DirectedMessage(sender, destination));
        tov::DataStream stream(0);
        stream.GetStreamInfo()->SetByteOrder(order);
        written->ToStream(stream);
        // 8 bytes of id and reserved word, then 8 for each category.
        ASSERT_EQ(stream.GetSize(), 24u);
        // Sender at 8, destination at 16.
        tov::DataStream probe(stream, true);
        tov::Category at8;
        tov::Category at16;
        // Skips the id and reserved word; the first category read ends at 16, where the second
        // begins.
        probe.Seek(8);
        ASSERT_TRUE(at8.FromStream(probe));
        ASSERT_TRUE(at16.FromStream(probe));
        EXPECT_EQ(at8, sender);
        EXPECT_EQ(at16, destination);

        stream.Reset();
        tov::SmartPointer<tov::DirectedMessage> read(new tov::DirectedMessage());
        ASSERT_TRUE(read->FromStream(stream));
        EXPECT_EQ(read->GetSenderCategory(), sender);
        EXPECT_EQ(read->GetDestinationCategory(), destination);
        EXPECT_EQ(read->GetMessageID(), written->GetMessageID());
    }
}

TEST(DirectedMessage, ClassRecordRunsFromItselfToIBase) {
    const tov::ClassInfo& info = tov::DirectedMessage::s_classInfo;
    ASSERT_EQ(info.GetCount(), 4u);
    const tov::ClassID ids[] = {0xE0000033, 0xE000000B, 0xE000000C, 0xFFFFFFFF};
    const char* names[] = {"DirectedMessage", "IMessage", "IStreamable", "IBase"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(info.GetEntry(i).id, ids[i]);
        EXPECT_STREQ(info.GetEntry(i).name, names[i]);
        // Each base starts at the object's own address, so going from one class to another in this
        // chain needs no pointer adjustment.
        EXPECT_EQ(info.GetEntry(i).thisOffset, 0);
    }
    // The entry refers to the base's own record by address, not to a copy.
    EXPECT_EQ(info.GetEntry(1).info, &tov::IMessage::s_classInfo);
}

// A maker in the form that Register takes: it stores the new object through out and also returns
// out. The tag 99 lets the test recognise its product.
tov::IBasePtr* MakeChord(tov::IBasePtr* out) {
    *out = static_cast<tov::IBase*>(new messagetest::ChordMessage(99));
    return out;
}

TEST(MessageFactory, CreateRegisterAndUnregister) {
    tov::MessageFactory factory;
    EXPECT_EQ(factory.Create(0x1234).Get(), nullptr);
    EXPECT_FALSE(factory.Unregister(0x1234));

    // The number is only the key for the lookup; the object made still reports the class id of
    // NoteMessage.
    tov::RegisterMessageFactory<NoteMessage>(&factory, 0x1234);
    tov::IBasePtr made = factory.Create(0x1234);
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_EQ(made->GetClassID(), NoteMessage::kClassID);
    // The caller holds the only reference; the factory keeps none to what it makes.
    EXPECT_EQ(made->GetRefCount(), 1);

    // A second registration replaces the first.
    factory.Register(0x1234, &MakeChord);
    made = factory.Create(0x1234);
    auto* chord = tov::QueryInterfaceAs<messagetest::ChordMessage>(made.Get());
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->tag, 99);

    // Removes the type altogether: the NoteMessage registration that was replaced does not come
    // back.
    EXPECT_TRUE(factory.Unregister(0x1234));
    EXPECT_EQ(factory.Create(0x1234).Get(), nullptr);
}

}  // namespace

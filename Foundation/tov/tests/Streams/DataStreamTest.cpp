// Data streams: exact bytes in both byte orders, bounded reads, growth, and
// streams carried inside streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tov/Streams/DataStream.h"

namespace {

using tov::DataStream;
using tov::DataStreamPtr;
using tov::utf8string;
using Bytes = std::vector<uint8_t>;

Bytes Contents(const DataStream& stream) {
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

DataStreamPtr MakeStream(int32_t byteOrder, uint32_t capacity = 1024) {
    DataStreamPtr stream = new DataStream(capacity);
    stream->GetStreamInfo()->SetByteOrder(byteOrder);
    return stream;
}

void WriteSample(DataStream& stream) {
    stream << uint8_t{0xAB} << true << 'z' << uint16_t{0x0102} << uint32_t{0x01020304}
           << int32_t{-2} << 1.0f << uint64_t{0x0102030405060708} << int64_t{-3} << 1.0
           << utf8string("h\xC3\xA9");
    stream.WritePoint3(1.0f, 2.0f, -0.5f);
}

TEST(DataStream, WritesExactBytesInEitherByteOrder) {
    const Bytes host = {
        0xAB, 0x01, 'z',                                 // one-byte values
        0x02, 0x01,                                      // UInt16
        0x04, 0x03, 0x02, 0x01,                          // UInt32
        0xFE, 0xFF, 0xFF, 0xFF,                          // Int32 -2
        0x00, 0x00, 0x80, 0x3F,                          // Float32 1
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // UInt64
        0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // Int64 -3
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // Float64 1
        0x03, 0x00, 0x00, 0x00, 'h',  0xC3, 0xA9,        // string: byte length, bytes
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xBF,  // point
    };
    const Bytes other = {
        0xAB, 0x01, 'z',  0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80,
        0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFD, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
        'h',  0xC3, 0xA9, 0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00,
    };
    struct Case {
        int32_t byteOrder;
        const Bytes* expected;
    };
    // Only 0 names the other order; any value but 0 and 1 never swaps.
    const Case cases[] = {{tov::kByteOrderHost, &host}, {tov::kByteOrderOther, &other}, {2, &host}};
    for (const Case& c : cases) {
        DataStreamPtr stream = MakeStream(c.byteOrder);
        WriteSample(*stream);
        EXPECT_EQ(Contents(*stream), *c.expected) << "byte order " << c.byteOrder;
        EXPECT_EQ(stream->NeedsSwap(), c.byteOrder == 0);
    }
}

TEST(DataStream, ReadsBackWhatItWroteInEitherByteOrder) {
    for (int32_t byteOrder : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        DataStreamPtr stream = MakeStream(byteOrder);
        WriteSample(*stream);
        stream->Reset();
        uint8_t u8 = 0;
        bool flag = false;
        char c = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        int32_t i32 = 0;
        float f32 = 0;
        uint64_t u64 = 0;
        int64_t i64 = 0;
        double f64 = 0;
        utf8string text;
        float x = 0, y = 0, z = 0;
        *stream >> u8 >> flag >> c >> u16 >> u32 >> i32 >> f32 >> u64 >> i64 >> f64 >> text >> x >>
            y >> z;
        EXPECT_EQ(u8, 0xAB);
        EXPECT_TRUE(flag);
        EXPECT_EQ(c, 'z');
        EXPECT_EQ(u16, 0x0102);
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(i32, -2);
        EXPECT_EQ(f32, 1.0f);
        EXPECT_EQ(u64, 0x0102030405060708u);
        EXPECT_EQ(i64, -3);
        EXPECT_EQ(f64, 1.0);
        EXPECT_EQ(text, "h\xC3\xA9");
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(z, -0.5f);
        EXPECT_TRUE(stream->IsEof());
    }
}

TEST(DataStream, ReadsThatFindTooFewBytesChangeNothing) {
    struct Case {
        const char* name;
        uint32_t width;
        std::function<bool(DataStream&)> read;
    };
    // Each read stores into a destination holding 0x5A bytes and checks it kept them.
    const Case cases[] = {
        {"UInt8", 1,
         [](DataStream& s) {
             uint8_t v = 0x5A;
             return s.ReadUInt8(v) || v != 0x5A;
         }},
        {"bool", 1,
         [](DataStream& s) {
             bool v = true;
             return s.ReadBool(v) || !v;
         }},
        {"UInt16", 2,
         [](DataStream& s) {
             uint16_t v = 0x5A5A;
             return s.ReadUInt16(v) || v != 0x5A5A;
         }},
        {"UInt32", 4,
         [](DataStream& s) {
             uint32_t v = 0x5A5A5A5A;
             return s.ReadUInt32(v) || v != 0x5A5A5A5A;
         }},
        {"Float32", 4,
         [](DataStream& s) {
             float v = 5.0f;
             return s.ReadFloat32(v) || v != 5.0f;
         }},
        {"UInt64", 8,
         [](DataStream& s) {
             uint64_t v = 5;
             return s.ReadUInt64(v) || v != 5;
         }},
        {"Float64", 8,
         [](DataStream& s) {
             double v = 5;
             return s.ReadFloat64(v) || v != 5;
         }},
        {"raw", 6,
         [](DataStream& s) {
             uint8_t v[6] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
             return s.ReadRawBuffer(v, 6) || v[0] != 0x5A;
         }},
    };
    for (const Case& c : cases) {
        for (uint32_t available = 0; available < c.width; ++available) {
            for (int32_t byteOrder : {tov::kByteOrderHost, tov::kByteOrderOther}) {
                DataStreamPtr stream = MakeStream(byteOrder);
                // Bytes before the position prove that reads stop at the size,
                // not at the buffer's capacity.
                const uint8_t filler[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
                stream->WriteRawBuffer(filler, 3 + available);
                ASSERT_TRUE(stream->Seek(3));
                EXPECT_FALSE(c.read(*stream)) << c.name << " with " << available << " bytes";
                EXPECT_EQ(stream->GetPosition(), 3u) << c.name;
            }
        }
    }
}

TEST(DataStream, GrowsByAtLeast1024Bytes) {
    struct Case {
        uint32_t capacity;
        uint32_t written;
        uint32_t expectedCapacity;
    };
    const Case cases[] = {
        {0, 4, 1024},  // capacity + 1024
        {16, 16, 16},  // fits: no growth
        {16, 17, 1040},
        {1024, 3000, 3000},  // size + n when that is larger
    };
    for (const Case& c : cases) {
        DataStream stream(c.capacity);
        std::vector<uint8_t> bytes(c.written, 0x11);
        EXPECT_TRUE(stream.WriteRawBuffer(bytes.data(), c.written));
        EXPECT_EQ(stream.GetCapacity(), c.expectedCapacity) << c.capacity << " + " << c.written;
        EXPECT_EQ(Contents(stream), bytes);
    }
}

TEST(DataStream, SeekAndOverwriteKeepTheHighWaterMark) {
    DataStream stream(0);
    const uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    stream.WriteRawBuffer(ten, 10);
    ASSERT_TRUE(stream.Seek(0));
    stream << uint16_t{0xFFFF};
    EXPECT_EQ(stream.GetSize(), 10u);
    EXPECT_EQ(stream.GetPosition(), 2u);
    EXPECT_EQ(Contents(stream), (Bytes{0xFF, 0xFF, 2, 3, 4, 5, 6, 7, 8, 9}));

    EXPECT_TRUE(stream.Seek(10));
    EXPECT_TRUE(stream.IsEof());
    EXPECT_FALSE(stream.Seek(11));
    EXPECT_EQ(stream.GetPosition(), 10u);

    // Writing on past the old end raises the size.
    ASSERT_TRUE(stream.Seek(8));
    stream << uint32_t{0};
    EXPECT_EQ(stream.GetSize(), 12u);
}

Bytes StringRecord(uint32_t length, const Bytes& bytes) {
    Bytes record = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                    uint8_t(length >> 24)};
    record.insert(record.end(), bytes.begin(), bytes.end());
    return record;
}

TEST(DataStream, ReadStringHandlesEmptyShortAndZeroBytes) {
    struct Case {
        const char* name;
        Bytes stream;
        bool ok;
        const char* text;
        uint32_t position;
    };
    const Case cases[] = {
        {"whole", StringRecord(3, {'a', 'b', 'c'}), true, "abc", 7},
        {"empty clears the text", StringRecord(0, {}), true, "", 4},
        {"cut off: length consumed, text kept", StringRecord(5, {'a', 'b'}), false, "before", 4},
        {"no length", Bytes{3, 0}, false, "before", 0},
        {"up to a zero byte", StringRecord(4, {'a', 0, 'b', 'c'}), true, "a", 8},
    };
    for (const Case& c : cases) {
        DataStream stream(0);
        stream.WriteRawBuffer(c.stream.data(), static_cast<uint32_t>(c.stream.size()));
        stream.Reset();
        utf8string text("before");
        EXPECT_EQ(stream.ReadString(text), c.ok) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(stream.GetPosition(), c.position) << c.name;
    }
}

TEST(DataStream, SkipStringMovesPastWholeStringsOnly) {
    DataStream stream(0);
    stream << utf8string("skip") << uint8_t{7};
    Bytes cut = StringRecord(9, {'x'});
    stream.WriteRawBuffer(cut.data(), static_cast<uint32_t>(cut.size()));
    stream.Reset();
    EXPECT_TRUE(stream.SkipString());
    uint8_t next = 0;
    EXPECT_TRUE(stream.ReadUInt8(next));
    EXPECT_EQ(next, 7);
    EXPECT_FALSE(stream.SkipString());
    EXPECT_EQ(stream.GetPosition(), 13u);  // after the length
}

TEST(DataStream, StreamInsideAStream) {
    DataStreamPtr outer = MakeStream(tov::kByteOrderOther);
    DataStreamPtr inner = new DataStream(16);
    *inner << uint16_t{0x0102} << utf8string("in");
    *outer << uint8_t{9};
    EXPECT_TRUE(outer->WriteStream(*inner));
    *outer << uint8_t{8};

    // The carried stream is frozen once written.
    EXPECT_TRUE(inner->IsReadOnly());
    EXPECT_FALSE(inner->WriteUInt8(1));
    EXPECT_EQ(inner->GetSize(), 8u);

    // The count is in the outer stream's order, the bytes as the inner wrote them.
    EXPECT_EQ(Contents(*outer), (Bytes{9, 0, 0, 0, 8, 0x02, 0x01, 2, 0, 0, 0, 'i', 'n', 8}));

    outer->Reset();
    uint8_t before = 0;
    *outer >> before;
    DataStreamPtr taken = new DataStream(0);
    EXPECT_TRUE(outer->ReadStream(*taken));
    EXPECT_EQ(Contents(*taken), Contents(*inner));
    EXPECT_EQ(taken->GetPosition(), 0u);
    uint8_t after = 0;
    *outer >> after;
    EXPECT_EQ(after, 8);

    uint16_t value = 0;
    utf8string text;
    *taken >> value >> text;
    EXPECT_EQ(value, 0x0102);
    EXPECT_EQ(text, "in");
}

TEST(DataStream, ReadStreamRefusesShortCountsAndReadOnlyTargets) {
    DataStream source(0);
    Bytes shortRecord = StringRecord(6, {1, 2, 3});
    source.WriteRawBuffer(shortRecord.data(), static_cast<uint32_t>(shortRecord.size()));
    source.Reset();
    DataStream target(0);
    target << uint8_t{5};
    EXPECT_FALSE(source.ReadStream(target));
    EXPECT_EQ(source.GetPosition(), 4u);
    EXPECT_EQ(target.GetPosition(), 1u);  // untouched, not rewound
    EXPECT_EQ(Contents(target), Bytes{5});

    DataStream whole(0);
    Bytes record = StringRecord(2, {1, 2});
    whole.WriteRawBuffer(record.data(), static_cast<uint32_t>(record.size()));
    whole.Reset();
    target.SetReadOnly(true);
    EXPECT_FALSE(whole.ReadStream(target));
    EXPECT_EQ(whole.GetPosition(), 6u);   // the bytes are consumed
    EXPECT_EQ(target.GetPosition(), 0u);  // and the target rewound
    EXPECT_EQ(Contents(target), Bytes{5});
}

TEST(DataStream, ReadOnlyStreamsRefuseEveryWrite) {
    DataStream stream(0);
    stream << uint8_t{1};
    DataStream other(0);
    other << uint8_t{2};
    stream.SetReadOnly(true);
    EXPECT_FALSE(stream.WriteUInt32(7));
    EXPECT_FALSE(stream.WriteString("x"));
    EXPECT_FALSE(stream.WritePoint3(1, 2, 3));
    EXPECT_FALSE(stream.WriteStream(other));
    EXPECT_FALSE(other.IsReadOnly());  // not marked when nothing was written
    EXPECT_EQ(Contents(stream), Bytes{1});
}

TEST(DataStream, CopiesShareTheStreamInfo) {
    DataStreamPtr original = MakeStream(tov::kByteOrderOther);
    *original << uint16_t{0x0102} << uint8_t{3};
    original->Seek(2);
    DataStreamPtr copy = new DataStream(*original, true);
    EXPECT_EQ(copy->GetStreamInfo(), original->GetStreamInfo());
    EXPECT_EQ(original->GetStreamInfo()->GetRefCount(), 2);
    EXPECT_EQ(Contents(*copy), Contents(*original));
    EXPECT_EQ(copy->GetPosition(), 2u);
    EXPECT_EQ(copy->GetCapacity(), original->GetCapacity());
    EXPECT_TRUE(copy->IsReadOnly());
    EXPECT_FALSE(copy->WriteUInt8(9));

    // The value that travels beside the bytes is seen by both.
    original->GetStreamInfo()->SetUserValue(1);
    EXPECT_EQ(copy->GetStreamInfo()->GetUserValue(), 1u);
    copy->Reset();
    uint16_t value = 0;
    *copy >> value;
    EXPECT_EQ(value, 0x0102);

    original = nullptr;
    EXPECT_EQ(copy->GetStreamInfo()->GetRefCount(), 1);
}

TEST(DataStream, WritesFromItsOwnBytesSurviveGrowth) {
    // Writing a stream into itself: the count lands over the first bytes, which
    // must still be copied as they were.
    DataStream stream(10);
    const uint8_t ten[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    stream.WriteRawBuffer(ten, 10);
    ASSERT_TRUE(stream.Seek(0));
    EXPECT_TRUE(stream.WriteStream(stream));
    EXPECT_EQ(Contents(stream), (Bytes{10, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_TRUE(stream.IsReadOnly());

    // Raw bytes taken from the buffer while the write reallocates it.
    DataStream full(4);
    const uint8_t four[4] = {1, 2, 3, 4};
    full.WriteRawBuffer(four, 4);
    EXPECT_TRUE(full.WriteRawBuffer(full.GetBuffer(), 4));
    EXPECT_EQ(Contents(full), (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));

    // Reading a carried stream back into the stream that carries it.
    DataStream carrier(0);
    Bytes record = StringRecord(2, {7, 8});
    carrier.WriteRawBuffer(record.data(), static_cast<uint32_t>(record.size()));
    carrier.Reset();
    EXPECT_TRUE(carrier.ReadStream(carrier));
    EXPECT_EQ(Contents(carrier), (Bytes{2, 0, 0, 0, 7, 8, 7, 8}));
    EXPECT_EQ(carrier.GetPosition(), 0u);
}

}  // namespace

// The locator protocol's messages: creation by type id, stream round trips in
// both byte orders, the checks on what a stream claims, and the location list
// clients build from an answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Streams/DataStream.h"

namespace {

using tov::DataStream;
using tov::IMessage;
using tov::IMessagePtr;

// Builds locator messages from their type ids, gives them field values, writes them to a stream
// and reads them back. Fill sets the fields and Describe turns them into text; both ask by
// dynamic_cast which classes a message belongs to, so one loop can run over all ids. A stream is
// rewound with Reset before it is read. Other tests spell out streams word by word, which fixes
// the layout itself and not just agreement between writer and reader. A type added to this list
// gets the round-trip and truncation tests, but Fill and Describe must know its fields too.
constexpr uint32_t kAllTypes[] = {
    0xE0000011, 0x1030,     0x1034, 0x103A, 0xE0000012, 0x1031, 0x1032, 0x1033, 0x1035, 0x103B,
    0x103D,     0xE000000F, 0x1012, 0x1013, 0x103C,     0x1054, 0x1038, 0x1037, 0x1039,
};

const tov::Category kReply(2, 7, 0x0700000E);
const tov::Category kResponse(0, 6, 0x0700000E);

std::string StdString(const tov::utf8string& text) {
    return std::string(text.data(), text.size());
}

std::string Hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Gives every field of the message a value of its own.
void Fill(IMessage* message) {
    // These are separate ifs, not an else chain, because a message of a derived class can answer
    // to more than one cast, and each block then sets its share of the fields.
    if (auto* request = dynamic_cast<tov::AssetLocatorRequest*>(message)) {
        request->SetURI("urn:Song:DX9");
        request->SetDetail("detail text");
        request->SetReplyCategory(kReply);
        request->SetResponseCategory(kResponse);
    }
    if (auto* data = dynamic_cast<tov::AssetDataRequest*>(message)) {
        data->SetInstallationID("urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e");
        data->SetValues(0x01020304, 0xA0B0C0D0);
        data->SetFlag(false);
    }
    if (auto* response = dynamic_cast<tov::AssetLocatorResponse*>(message)) {
        response->SetURI("urn:Guitar");
        response->SetCategory(kResponse);
        // b goes in before a, so that a list in id order can be told from one in insertion order;
        // the location map test relies on this.
        response->AddLocation("urn:uuid:b", "Second", "urn:Guitar:Second", "", "Songs\\b.json",
                              "urn:llid:2");
        response->AddLocation("urn:uuid:a", "First", "", "", "Songs\\a.json", "urn:llid:");
    }
    if (auto* data = dynamic_cast<tov::AssetDataResponse*>(message)) {
        data->SetStatus(0);
        // The data begin with a zero byte, and sizeof counts the literal's closing zero: 3 + 7 + 1
        // = 11 bytes. Code that treated them as a C string would lose them all.
        const char bytes[] = "\x00\x01\xFFpayload";
        data->SetData(bytes, sizeof bytes);
    }
    if (auto* tagged = dynamic_cast<tov::AssetLocatorTaggedResult*>(message)) {
        tagged->SetText("tagged text");
        tagged->AddTagInfo(1, "DX9", 0x11223344);
        tagged->AddTagInfo(3, "Lead", 5);
    }
    if (auto* tags = dynamic_cast<tov::AssetTagsInfoResponse*>(message)) {
        tags->AddTagInfo(2, "Guitar");
        tags->AddTagInfo(3, "Lead");
    }
    if (auto* carrier = dynamic_cast<tov::StreamMessage*>(message)) {
        carrier->GetStreamRaw()->WriteUInt32(0xCAFEF00D);
        carrier->GetStreamRaw()->WriteString("carried");
    }
    if (auto* value = dynamic_cast<tov::AssetServerValue*>(message)) value->SetValue(0xDEADBEEF);
    if (auto* config = dynamic_cast<tov::AssetConfigurationMessage*>(message)) {
        config->SetText("\\tmp\\assets");
        config->SetFlag(true);
        config->SetSource(1);
    }
}

// Every field of the message as text.
std::string Describe(IMessage* message) {
    // The message id is part of the text, so a read copy matches only when it has the id of the
    // original.
    std::string out =
        "type " + Hex(message->GetClassID()) + " id " + Hex(message->GetMessageID()) + ";";
    if (auto* request = dynamic_cast<tov::AssetLocatorRequest*>(message)) {
        out += StdString(request->GetURI()) + "|" + StdString(request->GetDetail()) + "|" +
               Hex(request->GetReplyCategory().GetValue()) + "|" +
               Hex(request->GetResponseCategory().GetValue()) + ";";
    }
    if (auto* data = dynamic_cast<tov::AssetDataRequest*>(message)) {
        out += StdString(data->GetInstallationID()) + "|" + Hex(data->GetValue1()) + "|" +
               Hex(data->GetValue2()) + "|" + (data->GetFlag() ? "flag" : "noflag") + ";";
    }
    if (auto* response = dynamic_cast<tov::AssetLocatorResponse*>(message)) {
        out += StdString(response->GetURI()) + "|" + Hex(response->GetCategory().GetValue()) + ";";
        for (const auto& [id, location] : response->GetLocations()) {
            out += StdString(id) + "=" + StdString(location.name) + "," + StdString(location.tagURN) + "," +
                   StdString(location.reserved) + "," + StdString(location.path) + "," +
                   StdString(location.llidURN) + ";";
        }
    }
    if (auto* data = dynamic_cast<tov::AssetDataResponse*>(message)) {
        out += "status " + Hex(data->GetStatus()) + " data " +
               std::string(reinterpret_cast<const char*>(data->GetData()), data->GetSize()) + ";";
    }
    if (auto* tagged = dynamic_cast<tov::AssetLocatorTaggedResult*>(message)) {
        out += StdString(tagged->GetText()) + ";";
        for (const auto& entry : tagged->GetTagInfos()) {
            out += Hex(entry.kind) + StdString(entry.name) + Hex(entry.value) + ";";
        }
    }
    if (auto* tags = dynamic_cast<tov::AssetTagsInfoResponse*>(message)) {
        for (const auto& entry : tags->GetTagInfos()) {
            out += Hex(entry.kind) + StdString(entry.name) + Hex(entry.value) + ";";
        }
    }
    if (auto* carrier = dynamic_cast<tov::StreamMessage*>(message)) {
        // The whole carried buffer goes into the text. Describe runs on the original before it is
        // streamed, so looking at the content here must not use up what ToStream writes.
        DataStream* carried = carrier->GetStreamForReading();
        out +=
            std::string(reinterpret_cast<const char*>(carried->GetBuffer()), carried->GetSize()) +
            ";";
    }
    if (auto* value = dynamic_cast<tov::AssetServerValue*>(message)) {
        out += Hex(value->GetValue()) + ";";
    }
    if (auto* config = dynamic_cast<tov::AssetConfigurationMessage*>(message)) {
        out += StdString(config->GetText()) + "|" + (config->GetFlag() ? "flag" : "noflag") +
               "|source " + Hex(config->GetSource()) + ";";
    }
    return out;
}

std::vector<uint8_t> Bytes(const DataStream& stream) {
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

TEST(AssetLocatorMessages, EachTypeIsMadeByItsClassAndKeepsTheClassRecord) {
    struct Case {
        uint32_t type;
        uint32_t recordId;  // the first entry of the class record
    };
    // Several ids share one class record: a message made for 0x1034 answers 0x1034 as its class
    // id, while its record begins with 0xE0000011. The two numbers must not be taken for one
    // another.
    const Case cases[] = {
        {0xE0000011, 0xE0000011}, {0x1030, 0xE0000011},     {0x1034, 0xE0000011},
        {0x103A, 0xE0000011},     {0xE0000012, 0xE0000012}, {0x1031, 0xE0000012},
        {0x1032, 0xE0000012},     {0x1033, 0xE0000012},     {0x1035, 0xE0000012},
        {0x103B, 0xE0000012},     {0x103D, 0x103D},         {0xE000000F, 0xE000000F},
        {0x1012, 0xE000000F},     {0x1013, 0xE000000F},     {0x103C, 0xE000000B},
        {0x1054, 0x1054},         {0x1038, 0x1054},         {0x1037, 0x1054},
        {0x1039, 0x1054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.type));
        IMessagePtr message = tov::CreateAssetMessage(c.type);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetRefCount(), 1);
        EXPECT_EQ(message->GetClassID(), c.type);
        EXPECT_EQ(message->GetClassDesc()->GetEntry(0).id, c.recordId);
        EXPECT_TRUE(tov::HasClass(message->GetClassDesc(), tov::IMessage::kClassID));
    }
    EXPECT_NE(dynamic_cast<tov::AssetDataRequest*>(tov::CreateAssetMessage(0x1034).Get()), nullptr);
    EXPECT_NE(dynamic_cast<tov::AssetDataResponse*>(tov::CreateAssetMessage(0x1035).Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<tov::AssetLocatorTaggedResult*>(tov::CreateAssetMessage(0x103B).Get()),
              nullptr);
    EXPECT_EQ(tov::CreateAssetMessage(0x1036), nullptr);

    tov::MessageFactory factory;
    EXPECT_TRUE(tov::RegisterAssetMessageFactory(&factory, 0x1032));
    EXPECT_FALSE(tov::RegisterAssetMessageFactory(&factory, 0x1036));
    EXPECT_EQ(factory.Create(0x1032)->GetClassID(), 0x1032u);
    // The generic registration of a class that serves several ids gives each
    // id its own objects.
    tov::RegisterMessageFactory<tov::AssetLocatorResponse>(&factory, 0x1033);
    tov::RegisterMessageFactory<tov::AssetConfigurationMessage>(&factory, 0x1038);
    EXPECT_EQ(factory.Create(0x1033)->GetClassID(), 0x1033u);
    EXPECT_EQ(factory.Create(0x1038)->GetClassID(), 0x1038u);
}

TEST(AssetLocatorMessages, EveryTypeRoundTripsInBothByteOrders) {
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        for (uint32_t type : kAllTypes) {
            SCOPED_TRACE(Hex(type) + (order == tov::kByteOrderHost ? " host" : " other"));
            IMessagePtr original = tov::CreateAssetMessage(type);
            Fill(original.Get());
            const std::string expected = Describe(original.Get());

            DataStream written;
            written.GetStreamInfo()->SetByteOrder(order);
            original->ToStream(written);

            // A copy shares the writer's record, byte order and source included.
            DataStream reading(written);
            reading.Reset();
            IMessagePtr read = tov::CreateAssetMessage(type);
            ASSERT_TRUE(read->FromStream(reading));
            // Success alone is not enough: bytes left over would mean that the reader takes fewer
            // fields than the writer puts.
            EXPECT_TRUE(reading.IsEof());
            EXPECT_EQ(Describe(read.Get()), expected);

            // Writing the copy again also catches streamed fields that Describe does not show,
            // because the bytes must agree to the last one.
            DataStream again;
            again.GetStreamInfo()->SetByteOrder(order);
            read->ToStream(again);
            EXPECT_EQ(Bytes(again), Bytes(written));
        }
    }
}

TEST(AssetLocatorMessages, EmptyResponseStreamsUriCategoryAndZeroCount) {
    for (int32_t order : {tov::kByteOrderHost, tov::kByteOrderOther}) {
        SCOPED_TRACE(order);
        tov::AssetLocatorResponse response(0x1032);
        response.SetURI("urn:x");
        response.SetCategory(tov::Category(0xC000000102030405ull));
        DataStream stream;
        stream.GetStreamInfo()->SetByteOrder(order);
        response.ToStream(stream);

        const uint32_t id = response.GetMessageID();
        // Spells out a 32-bit word: 5 is 05 00 00 00 in host order and 00 00 00 05 in the other.
        // The shifts count the host as little-endian.
        auto word = [order](uint32_t value) {
            std::vector<uint8_t> out(4);
            for (int i = 0; i < 4; ++i) {
                const int shift = order == tov::kByteOrderHost ? 8 * i : 8 * (3 - i);
                out[i] = static_cast<uint8_t>(value >> shift);
            }
            return out;
        };
        std::vector<uint8_t> expected;
        // The message id, a zero word and the length of "urn:x"; the five text bytes follow
        // without terminator or padding. The category thus starts at offset 17, the zero location
        // count at 25, and the stream has 29 bytes.
        for (uint32_t value : {id, 0u, 5u}) {
            const auto bytes = word(value);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        expected.insert(expected.end(), {'u', 'r', 'n', ':', 'x'});
        // The eight bytes of the category are turned round as one 64-bit value; swapping its two
        // 32-bit halves separately would give another order.
        const std::vector<uint8_t> category =
            order == tov::kByteOrderHost
                ? std::vector<uint8_t>{0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0}
                : std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
        expected.insert(expected.end(), category.begin(), category.end());
        const auto count = word(0);
        expected.insert(expected.end(), count.begin(), count.end());
        EXPECT_EQ(Bytes(stream), expected);
    }
}

TEST(AssetLocatorMessages, TruncatedStreamsAreRefused) {
    for (uint32_t type : kAllTypes) {
        SCOPED_TRACE(Hex(type));
        IMessagePtr original = tov::CreateAssetMessage(type);
        Fill(original.Get());
        DataStream written;
        original->ToStream(written);
        // Every proper prefix is tried, from empty to one byte short of the end, so each field has
        // to notice when its own bytes run out, the last one included.
        for (uint32_t cut = 0; cut < written.GetSize(); ++cut) {
            DataStream partial;
            partial.WriteRawBuffer(written.GetBuffer(), cut);
            partial.Reset();
            IMessagePtr read = tov::CreateAssetMessage(type);
            EXPECT_FALSE(read->FromStream(partial)) << "cut at " << cut;
        }
    }
}

TEST(AssetLocatorMessages, DataSizeBeyondTheStreamAllocatesNothing) {
    // A plain response with the data response's type id writes the part that both classes stream
    // alike; status, size and data are then added by hand.
    tov::AssetLocatorResponse head(0x1035);
    head.SetURI("urn:uuid:a");
    DataStream stream;
    head.ToStream(stream);
    stream.WriteUInt32(0);           // status: data follow
    stream.WriteUInt32(0xFFFFFFF0);  // a size the stream does not hold
    // Three bytes stand against a claimed 4294967280, so the size has to be checked against what
    // is left before memory is set aside. In 32-bit arithmetic a position of 16 or more plus this
    // size wraps to a small number, so comparing such a sum would not do.
    stream.WriteRawBuffer("abc", 3);
    stream.Reset();

    tov::AssetDataResponse response;
    // Data held before the read, to show that a failed read does not leave them in place: size and
    // pointer are empty afterwards, while the URI, which comes ahead of the bad size, has its new
    // value.
    const char held[] = "held before";
    response.SetData(held, sizeof held);
    EXPECT_FALSE(response.FromStream(stream));
    EXPECT_EQ(response.GetSize(), 0u);
    EXPECT_EQ(response.GetData(), nullptr);
    EXPECT_EQ(StdString(response.GetURI()), "urn:uuid:a");
}

TEST(AssetLocatorMessages, RepeatedLocationIdKeepsTheLast) {
    DataStream stream;
    // A response in stream order: message id, zero word, URI, category, location count. Each
    // location is six strings: id, name, tag URN, reserved, path and LLID URN.
    stream.WriteUInt32(0x1234);
    stream.WriteUInt32(0);
    stream.WriteString("urn:q");
    tov::Category(0, 2, 0x0700000E).ToStream(stream);
    stream.WriteUInt32(2);
    for (const char* name : {"first", "second"}) {
        for (const char* text : {"urn:uuid:a", name, "", "", "p", "urn:llid:"}) {
            stream.WriteString(text);
        }
    }
    stream.Reset();
    tov::AssetLocatorResponse response;
    // A location from before the read must disappear as well, so the expected count of 1 covers
    // both the replaced content and the repeated id.
    response.AddLocation("urn:uuid:old", tov::AssetLocation{});
    ASSERT_TRUE(response.FromStream(stream));
    ASSERT_EQ(response.GetLocations().size(), 1u);
    EXPECT_EQ(StdString(response.GetLocations().at("urn:uuid:a").name), "second");
}

TEST(AssetLocatorMessages, ConfigurationSourceTravelsOnlyWithTheSharedRecord) {
    tov::AssetConfigurationMessage message(0x1038);
    message.SetText("server");
    message.SetSource(1);
    DataStream written;
    message.ToStream(written);
    // The source is kept in the record's user value, not among the bytes, which is why a reader
    // needs the shared record to see it.
    EXPECT_EQ(written.GetStreamInfo()->GetUserValue(), 1u);

    DataStream shared(written);
    shared.Reset();
    tov::AssetConfigurationMessage sameRecord(0x1038);
    ASSERT_TRUE(sameRecord.FromStream(shared));
    EXPECT_EQ(sameRecord.GetSource(), 1u);

    DataStream bytesOnly;
    bytesOnly.WriteRawBuffer(written.GetBuffer(), written.GetSize());
    bytesOnly.Reset();
    tov::AssetConfigurationMessage otherRecord(0x1038);
    // Set to 7 so that the 0 below is a result of reading: with a new record the source is
    // overwritten, not left alone.
    otherRecord.SetSource(7);
    ASSERT_TRUE(otherRecord.FromStream(bytesOnly));
    EXPECT_EQ(otherRecord.GetSource(), 0u);
    EXPECT_EQ(StdString(otherRecord.GetText()), "server");
}

TEST(AssetLocationMap, ListsTheLocationsOfAResponseInIdOrder) {
    tov::AssetLocatorResponse response(0x1032);
    Fill(&response);
    tov::AssetLocationMapPtr map = tov::AssetLocationMap::FromMessage(&response);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(StdString(map->GetURI()), "urn:Guitar");
    ASSERT_EQ(map->GetCount(), 2u);
    EXPECT_EQ(StdString(map->GetEntry(0).assetId), "urn:uuid:a");
    EXPECT_EQ(StdString(map->GetName(0)), "First");
    EXPECT_EQ(StdString(map->GetPath(1)), "Songs\\b.json");
    // Valid indexes are 0 and 1 here; one past the end gives an entry with an empty id instead of
    // failing.
    EXPECT_TRUE(map->GetEntry(2).assetId.empty());

    // A message of another class and a null pointer both give a null list, so callers need a
    // single check.
    tov::AssetConfigurationMessage notAResponse;
    EXPECT_EQ(tov::AssetLocationMap::FromMessage(&notAResponse), nullptr);
    EXPECT_EQ(tov::AssetLocationMap::FromMessage(nullptr), nullptr);
}

}  // namespace

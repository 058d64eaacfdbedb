// The eighteen scalar property types and their associative twins as one
// table: ids, defaults, text rules and stream forms, compared through the
// bytes each value writes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PropertyTestSupport.h"
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"

namespace {

using proptest::FromHex;
using proptest::Hex;
using proptest::StreamForm;
using tun::IProperty;

// Runs scalar property types and their keyed twins through shared checks, comparing values by the
// hexadecimal text of the bytes they write, so that the loops need not know the C++ type behind a
// property. Rows builds the table, Row fills one entry from a type tag, and the first two tests
// loop over every entry. Within an entry the texts are applied in order to one property, so a
// refused text is checked against the value the last accepted one left. The later tests cover byte
// order, equality, assignment, refused keyed calls and streams that end early, each with its own
// properties or a small table of cases.
struct TextCase {
    const char* text;
    // Stream form (little-endian) after the text was set; null: refused.
    const char* bytes;
};

// What one type is expected to do. The ids are written out as numbers and not taken from the
// type's tag, so a changed id fails the test instead of changing both sides of the comparison.
struct TypeRow {
    const char* name;
    tun::PropertyCreateFunction create;
    tun::PropertyCreateFunction createAssoc;
    tov::ClassID classId;
    tov::ClassID assocClassId;
    tov::ClassID dataType;
    // The form before any text is set. It can differ from what the empty text gives: EntityRefType
    // starts as 00000000000000f0 but becomes all zeros after "".
    const char* defaultBytes;
    // Order matters. Each refused text relies on the accepted one before it, and the round-trip
    // test goes back to the first text to leave a value other than the default.
    std::vector<TextCase> texts;
};

// Takes the name and both factories from the same tag, so an entry cannot pair a scalar type with
// the keyed twin of another type.
template <typename Tag>
TypeRow Row(tov::ClassID classId, tov::ClassID assocClassId, tov::ClassID dataType,
            const char* defaultBytes, std::vector<TextCase> texts) {
    return {Tag::kName,
            &tun::TypedProperty<Tag>::Create,
            &tun::AssocProperty<Tag>::Create,
            classId,
            assocClassId,
            dataType,
            defaultBytes,
            std::move(texts)};
}

// Nine 32-bit floats in little-endian order. 1.0f is 0x3f800000 and so is written 0000803f; it
// stands first, fifth and ninth, on the diagonal.
const char* const kIdentity =
    "0000803f0000000000000000000000000000803f0000000000000000000000000000803f";

// Returns a new table by value on each call, so no test can affect the entries another one sees.
std::vector<TypeRow> Rows() {
    using namespace tun;
    // The number rules differ by width. SInt16 refuses 32768, but SInt32 clamps 99999999999 to
    // 2147483647. UInt16 refuses "-1" and takes "-0", while UInt32 wraps "-1" to ffffffff. A 0x
    // prefix means hexadecimal and a leading 0 octal, so "010" is 8. A leading space is accepted
    // (" 5") and a trailing one refused ("5 "). Empty text gives zero for the numbers that list it
    // but is refused for booleans and for Point2. Vectors need their exact number of components;
    // for Point3 the brackets and commas may be left out.
    return {
        Row<BooleanType>(0xF0000100, 0xF000010C, 0xF0000001, "00",
                         {{"TRUE", "01"},
                          {"0", "00"},
                          {"True", "01"},
                          {"FALSE", "00"},
                          {"1", "01"},
                          {"", nullptr},
                          {"yes", nullptr},
                          {"2", nullptr},
                          {"true ", nullptr},
                          {" true", nullptr}}),
        Row<CharType>(0xF0000101, 0xF000010D, 0xF0000002, "0100",
                      {{"\xC3\xA9", "02c3a9"},
                       {"ab", nullptr},
                       {"", "0100"},
                       {"x", "0178"},
                       {"\xF8\x88\x80\x80\x80", nullptr}}),
        Row<SInt16Type>(0xF0000102, 0xF000010E, 0xF0000005, "0000",
                        {{"32767", "ff7f"},
                         {"-32767", "0180"},
                         {"-32768", "0080"},
                         {"32768", nullptr},
                         {"-2147483648", nullptr},
                         {"0x7FFF", "ff7f"},
                         {"010", "0800"},
                         {"5 ", nullptr},
                         {" 5", "0500"},
                         {"", "0000"}}),
        Row<UInt16Type>(0xF0000103, 0xF000010F, 0xF0000006, "0000",
                        {{"65535", "ffff"},
                         {"65536", nullptr},
                         {"-1", nullptr},
                         {"-0", "0000"},
                         {"0xFFFF", "ffff"}}),
        Row<SInt32Type>(0xF0000104, 0xF0000110, 0xF0000007, "00000000",
                        {{"99999999999", "ffffff7f"},
                         {"abc", nullptr},
                         {"-99999999999", "00000080"},
                         {"", "00000000"}}),
        Row<UInt32Type>(0xF0000105, 0xF0000111, 0xF0000008, "00000000",
                        {{"-1", "ffffffff"}, {"7x", nullptr}, {"0x10", "10000000"}}),
        Row<SInt64Type>(0xF0000106, 0xF0000112, 0xF0000009, "0000000000000000",
                        {{"-1", "ffffffffffffffff"},
                         {"9223372036854775808", "ffffffffffffff7f"},
                         {"1e3", nullptr}}),
        Row<UInt64Type>(0xF0000107, 0xF0000113, 0xF000000A, "0000000000000000",
                        {{"18446744073709551615", "ffffffffffffffff"},
                         {"-2", "feffffffffffffff"},
                         {"99999999999999999999", "ffffffffffffffff"},
                         {"", "0000000000000000"}}),
        Row<Float32Type>(0xF0000108, 0xF0000114, 0xF000000B, "00000000",
                         {{"0.1", "cdcccc3d"}, {"1.5x", nullptr}, {"-2", "000000c0"}}),
        Row<Float64Type>(
            0xF0000109, 0xF0000115, 0xF000000C, "0000000000000000",
            {{"0.1", "9a9999999999b93f"}, {"0.1.", nullptr}, {"", "0000000000000000"}}),
        Row<StringType>(0xF000010A, 0xF0000116, 0xF000000D, "00000000",
                        {{"a b", "03000000612062"}, {"", "00000000"}}),
        Row<EntityRefType>(
            0xF000010B, 0xF0000117, 0x00004BA1, "00000000000000f0",
            {{"", "0000000000000000"}, {"0x10", "1000000000000000"}, {"x", nullptr}}),
        Row<Point2Type>(0xF0000118, 0xF0000119, 0xF000000E, "0000000000000000",
                        {{"<1.5, -2>", "0000c03f000000c0"}, {"1.5", nullptr}, {"", nullptr}}),
        Row<Point3Type>(0xF000011A, 0xF000011B, 0xF000000F, "000000000000000000000000",
                        {{"<1, 2, 3>", "0000803f0000004000004040"},
                         {"(1 2 3)", "0000803f0000004000004040"},
                         {"[1,2,3]", "0000803f0000004000004040"},
                         {"1 2 3", "0000803f0000004000004040"},
                         {"1 2", nullptr},
                         {"1 2 3 4", nullptr},
                         {"1;2 3", nullptr}}),
        Row<Matrix3Type>(
            0xF000011C, 0xF000011D, 0xF0000011,
            "000000000000000000000000000000000000000000000000000000000000000000000000",
            {{"{ (1, 0, 0), (0, 1, 0), (0, 0, 1) }", kIdentity}, {"1 2 3 4 5 6 7 8", nullptr}}),
        Row<ColorType>(0xF000011E, 0xF000011F, 0xF0000012, "000000000000000000000000",
                       {{"[1, 0.5, 0]", "0000803f0000003f00000000"}, {"[1, 0.5]", nullptr}}),
        Row<ColorAType>(
            0xF0000120, 0xF0000121, 0xF0000013, "00000000000000000000000000000000",
            {{"[1, 0.5, 0, 1]", "0000803f0000003f000000000000803f"}, {"1 2 3", nullptr}}),
        Row<AssetIDType>(0xF0000122, 0xF0000123, 0xF0000015, "000000000000000000",
                         {{"urn:x",
                           "0500000075726e3a78"
                           "00"
                           "00000000"},
                          {"",
                           "00000000"
                           "00"
                           "00000000"}}),
    };
}

// Reverses the bytes of every `width`-byte group of a hexadecimal text.
std::string SwapGroups(const std::string& hex, size_t width) {
    // One byte is two digits, so a group is width * 2 characters: with width 2, "0180" becomes
    // "8001". The text must hold whole groups, because substr throws when asked to start past the
    // end.
    std::string out;
    for (size_t group = 0; group < hex.size(); group += width * 2) {
        // The test comes before the decrement, so byte runs from width - 1 down to 0 and the
        // unsigned counter never wraps inside the body.
        for (size_t byte = width; byte-- > 0;) out += hex.substr(group + byte * 2, 2);
    }
    return out;
}

TEST(ScalarProperty, EveryTypeHasItsIdsDefaultTextRuleAndStreamForm) {
    // The loop keeps the temporary table alive until it ends, so the references into it stay
    // valid.
    for (const TypeRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<IProperty> property(row.create());
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetPropertyClassID(), row.classId);
        EXPECT_EQ(property->GetDataType(0), row.dataType);
        EXPECT_EQ(StreamForm(*property), row.defaultBytes);

        // The form the property must show now. In the Boolean entry "1" leaves 01, and each of the
        // five refused texts after it must still show 01.
        std::string current = row.defaultBytes;
        for (const TextCase& c : row.texts) {
            SCOPED_TRACE(std::string("text \"") + c.text + "\"");
            int32_t result = property->SetValueFromString(0, c.text);
            if (c.bytes == nullptr) {
                EXPECT_EQ(result, tun::PropertyResult_TypeMismatch);
            } else {
                // Never 14 on the text path, even when the value is unchanged.
                EXPECT_EQ(result, tun::PropertyResult_Ok);
                current = c.bytes;
            }
            EXPECT_EQ(StreamForm(*property), current);
        }

        // The associative twin: same data type, own class id, same value rules.
        std::unique_ptr<IProperty> assoc(row.createAssoc());
        ASSERT_NE(assoc, nullptr);
        EXPECT_EQ(assoc->GetPropertyClassID(), row.assocClassId);
        EXPECT_EQ(assoc->GetDataType(0), row.dataType);
        for (const TextCase& c : row.texts) {
            SCOPED_TRACE(std::string("keyed text \"") + c.text + "\"");
            uint32_t before = 0;
            // Counting before and after shows that a refused text neither adds the key nor removes
            // one already there.
            assoc->GetCount(0, before);
            int32_t result = assoc->SetValueFromStringByKey(0, "k", c.text);
            uint32_t after = 0;
            assoc->GetCount(0, after);
            if (c.bytes == nullptr) {
                EXPECT_EQ(result, tun::PropertyResult_TypeMismatch);
                EXPECT_EQ(after, before);
            } else {
                EXPECT_EQ(result, tun::PropertyResult_Ok);
                // Every accepted text goes to the same key "k" (6b), so the count stays 1 and only
                // the value bytes at the end change from case to case.
                EXPECT_EQ(StreamForm(*assoc), std::string("01000000"
                                                          "01000000"
                                                          "6b") +
                                                  c.bytes);
            }
        }
    }
}

TEST(ScalarProperty, WriteThenReadGivesAnEqualValueInBothByteOrders) {
    for (const TypeRow& row : Rows()) {
        for (bool otherOrder : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (otherOrder ? " other order" : " host order"));
            std::unique_ptr<IProperty> source(row.create());
            // The answers are ignored here, as some of these texts are meant to be refused.
            for (const TextCase& c : row.texts) source->SetValueFromString(0, c.text);
            // Leave a value that is not the default where the type has one.
            if (row.texts.front().bytes != nullptr)
                source->SetValueFromString(0, row.texts.front().text);

            // The byte order is set before the write, and the same stream is then read, so both
            // directions work in that order.
            tov::DataStreamPtr stream(new tov::DataStream(64));
            if (otherOrder) stream->GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
            source->Write(0, *stream);
            const uint32_t written = stream->GetSize();
            stream->Reset();
            std::unique_ptr<IProperty> copy(row.create());
            EXPECT_TRUE(copy->Read(0, *stream));
            // Reading must use up exactly what was written, otherwise the next value in a stream
            // would start at the wrong byte.
            EXPECT_EQ(stream->GetPosition(), written);
            EXPECT_TRUE(copy->Equals(source.get()));

            stream->Reset();
            // Skipping over the same bytes must move as far as reading them did.
            EXPECT_TRUE(copy->SkipValue(0, *stream));
            EXPECT_EQ(stream->GetPosition(), written);
        }
    }
}

TEST(ScalarProperty, TheOtherByteOrderReversesEachNumber) {
    // The width is that of one number, not of the whole value: a Point3 is 12 bytes but is
    // reversed in groups of 4, so x, y and z keep their places.
    struct Case {
        const char* name;
        tun::PropertyCreateFunction create;
        const char* text;
        size_t width;
    };
    const Case cases[] = {
        {"Float64", &tun::TypedProperty<tun::Float64Type>::Create, "0.1", 8},
        {"SInt16", &tun::TypedProperty<tun::SInt16Type>::Create, "-32767", 2},
        {"Point3", &tun::TypedProperty<tun::Point3Type>::Create, "1 2 3", 4},
        {"UInt64", &tun::TypedProperty<tun::UInt64Type>::Create, "0x0102030405060708", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IProperty> property(c.create());
        ASSERT_EQ(property->SetValueFromString(0, c.text), tun::PropertyResult_Ok);
        tov::DataStream big(16);
        big.GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
        property->Write(0, big);
        // The expected text comes from the little-endian form: -32767 writes 0180 there, so the
        // other order must give 8001.
        EXPECT_EQ(Hex(big), SwapGroups(StreamForm(*property), c.width));
    }
    // The IEEE bytes of 0.1, most significant first.
    std::unique_ptr<IProperty> property(tun::TypedProperty<tun::Float64Type>::Create());
    property->SetValueFromString(0, "0.1");
    tov::DataStream big(16);
    big.GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
    property->Write(0, big);
    // Spelled out in full, so this check would still notice a mistake that SwapGroups and the
    // writing code had in common.
    EXPECT_EQ(Hex(big), "3fb999999999999a");
}

TEST(ScalarProperty, SetValueAnswersUnchangedForAnEqualValue) {
    tun::TypedProperty<tun::Float32Type> number;
    float value = 0.0f;
    ASSERT_EQ(number.SetValueFromString(0, "0.1"), tun::PropertyResult_Ok);
    value = 0.1f;
    // The text "0.1" and the literal 0.1f round to the same float, so this write finds nothing to
    // change.
    EXPECT_EQ(number.SetValue(0, &value), tun::PropertyResult_Unchanged);
    // +0 equals -0.
    value = -0.0f;
    // The answer is not checked; the call only puts -0 in place for the comparison with +0 that
    // follows.
    number.SetValue(0, &value);
    value = 0.0f;
    EXPECT_EQ(number.SetValue(0, &value), tun::PropertyResult_Unchanged);
    // A NaN always stores.
    value = std::nanf("");
    // A NaN is unequal even to itself, so the comparison that yields Unchanged cannot succeed, and
    // the second identical write answers Ok as well.
    EXPECT_EQ(number.SetValue(0, &value), tun::PropertyResult_Ok);
    EXPECT_EQ(number.SetValue(0, &value), tun::PropertyResult_Ok);
    float out = 0.0f;
    EXPECT_EQ(number.GetValue(0, &out), tun::PropertyResult_Ok);
    EXPECT_TRUE(std::isnan(out));

    // AssetID compares URNs: an equal URN keeps the stored flag and value.
    tun::TypedProperty<tun::AssetIDType> asset;
    tov::AssetID id("urn:a", 7, 99);
    EXPECT_EQ(asset.SetValue(0, &id), tun::PropertyResult_Ok);
    tov::AssetID sameUrn("urn:a", 1, 2);
    EXPECT_EQ(asset.SetValue(0, &sameUrn), tun::PropertyResult_Unchanged);
    // The text path answers Ok for the equal URN, yet it too must leave the stored flag 7 and
    // value 99, which a text cannot carry.
    EXPECT_EQ(asset.SetValueFromString(0, "urn:a"), tun::PropertyResult_Ok);
    tov::AssetID read;
    asset.GetValue(0, &read);
    EXPECT_EQ(read.urn, "urn:a");
    EXPECT_EQ(read.flag, 7);
    EXPECT_EQ(read.value, 99u);
}

TEST(ScalarProperty, EqualityNeedsTheSameClassAndAnEqualValue) {
    using namespace tun;
    TypedProperty<Float32Type> nan(std::nanf(""));
    TypedProperty<Float32Type> otherNan(std::nanf(""));
    // A property equals itself whatever it holds, although its NaN equals no other NaN, as the
    // next line shows.
    EXPECT_TRUE(nan.Equals(&nan));
    EXPECT_FALSE(nan.Equals(&otherNan));

    TypedProperty<SInt32Type> signedFive(5);
    TypedProperty<UInt32Type> unsignedFive(5u);
    EXPECT_FALSE(signedFive.Equals(&unsignedFive));
    AssocProperty<SInt32Type> assoc;
    // Asked from both sides, because each class answers with its own Equals and the two must
    // agree.
    EXPECT_FALSE(signedFive.Equals(&assoc));
    EXPECT_FALSE(assoc.Equals(&signedFive));

    TypedProperty<AssetIDType> a(tov::AssetID("urn:a", 1, 5));
    TypedProperty<AssetIDType> b(tov::AssetID("urn:a", 2, 6));
    // The flags and values differ; the shared URN alone decides.
    EXPECT_TRUE(a.Equals(&b));

    // A clone is equal and independent.
    std::unique_ptr<IProperty> clone(signedFive.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Equals(&signedFive));
    int32_t seven = 7;
    // Changing the clone to 7 must leave the original at 5, and from then on the two are no longer
    // equal.
    clone->SetValue(0, &seven);
    EXPECT_EQ(signedFive.Get(), 5);
    EXPECT_FALSE(clone->Equals(&signedFive));
}

// An owner gives a kept property back a default by assignment: only the same
// property class copies; any other leaves the value as it was.
TEST(ScalarProperty, AssignValueCopiesOnlyTheSameClass) {
    using namespace tun;
    TypedProperty<SInt32Type> target(5);
    TypedProperty<SInt32Type> nine(9);
    TypedProperty<UInt32Type> unsignedNine(9u);
    AssocProperty<SInt32Type> assoc;
    // One target goes through all cases in order, so "after" is the value left by that case and
    // every case before it.
    struct Case {
        const char* name;
        const IProperty* source;
        bool copies;
        int32_t after;
    };
    // The first case turns 5 into 9. Assigning the target to itself succeeds and keeps 9, and the
    // three refused sources must leave that 9 in place.
    const Case cases[] = {
        {"same class", &nine, true, 9},
        {"itself", &target, true, 9},
        {"other data type", &unsignedNine, false, 9},
        {"associative twin", &assoc, false, 9},
        {"null", nullptr, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(target.AssignValue(c.source), c.copies);
        EXPECT_EQ(target.Get(), c.after);
    }
    // The source stays independent of the target.
    const int32_t two = 2;
    target.SetValue(0, &two);
    EXPECT_EQ(nine.Get(), 9);
}

TEST(ScalarProperty, KeyedOperationsAnswerNotAssociative) {
    tun::TypedProperty<tun::SInt32Type> scalar;
    int32_t value = 3;
    // These outputs start with leftovers because the refused calls differ in what they do to them:
    // GetCount, GetKeys and GetNextKey empty theirs, while GetValueByKey leaves the 3 alone.
    tov::utf8string next = "stale";
    tun::PropertyKeyList keys = {"stale"};
    uint32_t count = 9;
    EXPECT_EQ(scalar.GetValueByKey(0, "k", &value), tun::PropertyResult_NotAssociative);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(scalar.SetValueByKey(0, "k", &value), tun::PropertyResult_NotAssociative);
    EXPECT_EQ(scalar.SetValueFromStringByKey(0, "k", "1"), tun::PropertyResult_NotAssociative);
    EXPECT_EQ(scalar.GetCount(0, count), tun::PropertyResult_NotAssociative);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(scalar.GetKeys(0, keys), tun::PropertyResult_NotAssociative);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(scalar.GetNextKey(0, "", next), tun::PropertyResult_NotAssociative);
    EXPECT_EQ(next, "");
    EXPECT_EQ(scalar.RemoveKey(0, "k"), tun::PropertyResult_NotAssociative);
    // Still the default, so neither of the refused keyed writes reached the scalar's own value.
    EXPECT_EQ(scalar.Get(), 0);
}

TEST(ScalarProperty, ReadTakesOnlyWhatTheStreamHoldsWhole) {
    using namespace tun;
    // The initial text gives the property a value that can be seen to survive, and the position
    // shows how much of the stream was used up.
    struct Case {
        const char* name;
        PropertyCreateFunction create;
        const char* initialText;
        const char* streamHex;
        const char* bytesAfter;
        uint32_t positionAfter;
    };
    // The Point3 stream has 11 bytes: x and y are taken, z stays 7, and the position is 8. Two of
    // four SInt32 bytes change nothing. A String of count 3 holding 61 00 62 becomes "a", yet all
    // 4 + 3 bytes are consumed; with count 5 and one byte there, even the count is given back and
    // "old" stays. A Char length of 5 is consumed but its value is not, while length 0 stores a
    // single zero byte. The AssetID takes its URN and flag, 4 + 2 + 1 bytes, and its value stays
    // 0.
    const Case cases[] = {
        // Two of three components are there: they are taken, z keeps its value.
        {"Point3", &TypedProperty<Point3Type>::Create, "7 7 7", "0000803f00000040000000",
         "0000803f000000400000e040", 8},
        {"SInt32 short", &TypedProperty<SInt32Type>::Create, "5", "0102", "05000000", 0},
        {"String cut at a zero byte", &TypedProperty<StringType>::Create, "old", "0300000061006200",
         "0100000061", 7},
        {"String of count 0", &TypedProperty<StringType>::Create, "old", "00000000", "00000000", 4},
        {"String short", &TypedProperty<StringType>::Create, "old", "0500000061", "030000006f6c64",
         0},
        {"Char length above 4", &TypedProperty<CharType>::Create, "x", "0561626364656667", "0178",
         1},
        {"Char of length 0", &TypedProperty<CharType>::Create, "x", "00", "0100", 1},
        {"AssetID without its value", &TypedProperty<AssetIDType>::Create, "u", "0200000075760901",
         "020000007576"
         "09"
         "00000000",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IProperty> property(c.create());
        property->SetValueFromString(0, c.initialText);
        tov::DataStreamPtr stream(FromHex(c.streamHex));
        // Read answers true for cut data too, so a caller that needs to know whether the value was
        // complete must look at the position.
        EXPECT_TRUE(property->Read(0, *stream));
        EXPECT_EQ(StreamForm(*property), c.bytesAfter);
        EXPECT_EQ(stream->GetPosition(), c.positionAfter);
    }
}

TEST(ScalarProperty, SkipValueNeverPassesTheEndOfTheStream) {
    using namespace tun;
    struct Case {
        const char* name;
        PropertyCreateFunction create;
        const char* streamHex;
        uint32_t positionAfter;
    };
    // Four of eight Float64 bytes move nothing. The short String ends at 4, behind its count,
    // unlike a read, which goes back to 0. The whole Char is a length byte and two more, so 3, and
    // a length of 7 stops at 1. The AssetID takes 4 + 1 + 1 + 4 = 10 bytes. The trailing ff in two
    // of the streams shows that a skip stops at the end of its own value.
    const Case cases[] = {
        {"Float64 short", &TypedProperty<Float64Type>::Create, "01020304", 0},
        {"String short: the count is consumed", &TypedProperty<StringType>::Create, "0900000061",
         4},
        {"Char whole", &TypedProperty<CharType>::Create, "02c3a9ff", 3},
        {"Char length above 4 stops after it", &TypedProperty<CharType>::Create, "07aabb", 1},
        {"AssetID whole", &TypedProperty<AssetIDType>::Create,
         "010000007a"
         "01"
         "02000000"
         "ff",
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IProperty> property(c.create());
        // Taken before the skip, to show that skipping moves the stream and never changes the
        // property.
        const std::string before = StreamForm(*property);
        tov::DataStreamPtr stream(FromHex(c.streamHex));
        // As with Read, the answer is true even when the data ends early.
        EXPECT_TRUE(property->SkipValue(0, *stream));
        EXPECT_EQ(stream->GetPosition(), c.positionAfter);
        EXPECT_EQ(StreamForm(*property), before);
    }
}

}  // namespace

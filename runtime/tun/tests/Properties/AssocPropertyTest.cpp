// Associative properties: key order, the iteration protocol, change answers,
// stream form and merging reads.
#include <gtest/gtest.h>

#include <memory>

#include "PropertyTestSupport.h"
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"

namespace {

using proptest::FromHex;
using proptest::StreamForm;
using namespace tun;

// Checks string-keyed property maps through their public calls, often by comparing the hexadecimal
// text of what a map writes, since that one string shows count, key order and values together.
// Walk drives the key iteration as a caller would: it starts from the empty key, passes each
// answer back in, and ends on a refusal or on an empty next key. Its limit of 100 steps lets an
// iteration that never ends fail a comparison instead of hanging. Each test builds its own maps,
// so the tests share no state and can run in any order.
std::vector<std::string> Walk(IProperty& property) {
    std::vector<std::string> keys;
    tov::utf8string key;
    for (int guard = 0; guard < 100; ++guard) {
        tov::utf8string next;
        if (property.GetNextKey(0, key, next) != PropertyResult_Ok || next.empty()) break;
        keys.emplace_back(next.c_str());
        key = next;
    }
    return keys;
}

TEST(AssocProperty, ANewMapIsEmpty) {
    AssocProperty<StringType> map;
    // The three outputs start out non-empty, so the checks below show that the calls overwrite
    // them even when the map has nothing to give.
    uint32_t count = 5;
    PropertyKeyList keys = {"stale"};
    tov::utf8string next = "stale";
    EXPECT_EQ(map.GetCount(0, count), PropertyResult_Ok);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(map.GetKeys(0, keys), PropertyResult_Ok);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(map.GetNextKey(0, "", next), PropertyResult_Ok);
    EXPECT_EQ(next, "");
    EXPECT_EQ(StreamForm(map), "00000000");
}

TEST(AssocProperty, KeysAreInByteOrderForListsAndWalks) {
    AssocProperty<SInt32Type> map;
    // Inserted out of order on purpose. By bytes 'B' (0x42) comes before 'a' (0x61), and "a" comes
    // before "ab" because a prefix sorts ahead of the longer key.
    for (const char* key : {"b", "a", "ab", "B"}) {
        ASSERT_EQ(map.SetValueFromStringByKey(0, key, "1"), PropertyResult_Ok);
    }
    PropertyKeyList keys;
    map.GetKeys(0, keys);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "B");
    EXPECT_EQ(keys[1], "a");
    EXPECT_EQ(keys[2], "ab");
    EXPECT_EQ(keys[3], "b");
    EXPECT_EQ(Walk(map), (std::vector<std::string>{"B", "a", "ab", "b"}));

    tov::utf8string next = "kept";
    // An unknown key is refused and leaves the output alone, while the last key answers Ok with an
    // empty next key. Callers tell an error from the end of the walk by this difference.
    EXPECT_EQ(map.GetNextKey(0, "zz", next), PropertyResult_KeyNotFound);
    EXPECT_EQ(next, "kept");
    EXPECT_EQ(map.GetNextKey(0, "b", next), PropertyResult_Ok);
    EXPECT_EQ(next, "");

    // Removing the key a walk stands on ends that walk.
    map.GetNextKey(0, "a", next);
    ASSERT_EQ(next, "ab");
    EXPECT_EQ(map.RemoveKey(0, next), PropertyResult_Ok);
    EXPECT_EQ(map.GetNextKey(0, next, next), PropertyResult_KeyNotFound);
    EXPECT_EQ(map.RemoveKey(0, "ab"), PropertyResult_KeyNotFound);

    // The empty key sorts first: a walk from it stops at once, the list has it.
    ASSERT_EQ(map.SetValueFromStringByKey(0, "", "2"), PropertyResult_Ok);
    map.GetKeys(0, keys);
    // Three keys were left after "ab" went, and the empty one makes four. A caller that may meet
    // an empty key has to use GetKeys, because Walk takes that key for the end.
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "");
    EXPECT_TRUE(Walk(map).empty());
}

TEST(AssocProperty, SettingAnEqualValueAnswersUnchanged) {
    AssocProperty<SInt32Type> map;
    int32_t five = 5;
    EXPECT_EQ(map.SetValueByKey(0, "k", &five), PropertyResult_Ok);
    EXPECT_EQ(map.SetValueByKey(0, "k", &five), PropertyResult_Unchanged);
    // Setting from text answers Ok even for the 5 already stored, so its answer cannot be used to
    // detect a change.
    EXPECT_EQ(map.SetValueFromStringByKey(0, "k", "5"), PropertyResult_Ok);
    int32_t zero = 0;
    // A new key with the default value is still an insertion.
    EXPECT_EQ(map.SetValueByKey(0, "z", &zero), PropertyResult_Ok);
    EXPECT_EQ(map.SetValueFromStringByKey(0, "k", "abc"), PropertyResult_TypeMismatch);
    // The text is refused before an entry is made: "new" never appears, and the count of 2 below
    // is "k" and "z".
    EXPECT_EQ(map.SetValueFromStringByKey(0, "new", "abc"), PropertyResult_TypeMismatch);
    uint32_t count = 0;
    map.GetCount(0, count);
    EXPECT_EQ(count, 2u);
    int32_t out = -1;
    EXPECT_EQ(map.GetValueByKey(0, "k", &out), PropertyResult_Ok);
    EXPECT_EQ(out, 5);
    out = -1;
    // A missing key leaves the caller's variable as it was, here -1.
    EXPECT_EQ(map.GetValueByKey(0, "absent", &out), PropertyResult_KeyNotFound);
    EXPECT_EQ(out, -1);

    // AssetID keys compare URNs alone.
    AssocProperty<AssetIDType> assets;
    tov::AssetID first("urn:a", 3, 4);
    tov::AssetID second("urn:a", 5, 6);
    assets.SetValueByKey(0, "k", &first);
    // Unchanged also means that nothing was stored: the flag read back is 3 from the first id, not
    // 5 from the second.
    EXPECT_EQ(assets.SetValueByKey(0, "k", &second), PropertyResult_Unchanged);
    tov::AssetID read;
    assets.GetValueByKey(0, "k", &read);
    EXPECT_EQ(read.flag, 3);
}

TEST(AssocProperty, ScalarOperationsAnswerNotScalar) {
    AssocProperty<Float32Type> map;
    float value = 2.0f;
    EXPECT_EQ(map.GetValue(0, &value), PropertyResult_NotScalar);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(map.SetValue(0, &value), PropertyResult_NotScalar);
    EXPECT_EQ(map.SetValueFromString(0, "1"), PropertyResult_NotScalar);
}

TEST(AssocProperty, WritesTheCountThenEachKeyAndValue) {
    AssocProperty<UInt16Type> map;
    map.SetValueFromStringByKey(0, "y", "2");
    map.SetValueFromStringByKey(0, "x", "1");
    // "y" was set first, yet "x" is written first. After the count of 2, each entry is a 32-bit
    // key length, the key's bytes and the 16-bit value.
    EXPECT_EQ(StreamForm(map),
              "02000000"
              "01000000"
              "78"
              "0100"
              "01000000"
              "79"
              "0200");

    // Read merges: y is replaced, z stays, x is added.
    AssocProperty<UInt16Type> target;
    target.SetValueFromStringByKey(0, "y", "5");
    target.SetValueFromStringByKey(0, "z", "7");
    tov::DataStreamPtr stream(FromHex(StreamForm(map)));
    EXPECT_TRUE(target.Read(0, *stream));
    EXPECT_EQ(StreamForm(target),
              "03000000"
              "01000000"
              "78"
              "0100"
              "01000000"
              "79"
              "0200"
              "01000000"
              "7a"
              "0700");
}

TEST(AssocProperty, AShortStreamStopsAtTheFirstEntryNotHeldWhole) {
    // The count claims a million entries; one and a half are there.
    const char* hex =
        "40420f00"
        "01000000"
        "61"
        "0100"
        "01000000"
        "62"
        "02";
    AssocProperty<UInt16Type> map;
    tov::DataStreamPtr stream(FromHex(hex));
    // Read answers true although the data ran out, so success does not mean that every announced
    // entry arrived. "b" has one of its two value bytes and is left out entirely.
    EXPECT_TRUE(map.Read(0, *stream));
    EXPECT_EQ(StreamForm(map),
              "01000000"
              "01000000"
              "61"
              "0100");

    AssocProperty<UInt16Type> skipper;
    tov::DataStreamPtr skipped(FromHex(hex));
    EXPECT_TRUE(skipper.SkipValue(0, *skipped));
    // Only the upper bound is checked here: a skip over cut data may stop early but must not run
    // past the end.
    EXPECT_LE(skipped->GetPosition(), skipped->GetSize());
    EXPECT_EQ(StreamForm(skipper), "00000000");

    tov::DataStreamPtr whole(FromHex(StreamForm(map)));
    EXPECT_TRUE(skipper.SkipValue(0, *whole));
    // Over complete data the skip must land exactly behind the map, or a value following it would
    // be read from the wrong place.
    EXPECT_EQ(whole->GetPosition(), whole->GetSize());
}

TEST(AssocProperty, EqualityWalksBothMapsAndClonesAreIndependent) {
    AssocProperty<Float32Type> a;
    AssocProperty<Float32Type> b;
    for (auto* map : {&a, &b}) {
        map->SetValueFromStringByKey(0, "p", "0.5");
        map->SetValueFromStringByKey(0, "q", "1.5");
    }
    EXPECT_TRUE(a.Equals(&b));
    b.SetValueFromStringByKey(0, "q", "2");
    EXPECT_FALSE(a.Equals(&b));

    AssocProperty<SInt32Type> signedMap;
    AssocProperty<UInt32Type> unsignedMap;
    signedMap.SetValueFromStringByKey(0, "k", "1");
    unsignedMap.SetValueFromStringByKey(0, "k", "1");
    // Both maps write the same bytes for this entry, so it is the value type alone that makes them
    // unequal.
    EXPECT_FALSE(signedMap.Equals(&unsignedMap));

    std::unique_ptr<IProperty> clone(a.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->Equals(&a));
    // Removing from the clone must not touch the original, whose count stays 2.
    EXPECT_EQ(clone->RemoveKey(0, "p"), PropertyResult_Ok);
    uint32_t count = 0;
    a.GetCount(0, count);
    EXPECT_EQ(count, 2u);
}

// Assignment replaces the whole map: keys only the target had go.
TEST(AssocProperty, AssignValueReplacesTheWholeMap) {
    AssocProperty<SInt32Type> target;
    target.SetValueFromStringByKey(0, "stale", "4");
    target.SetValueFromStringByKey(0, "k", "5");
    AssocProperty<SInt32Type> source;
    source.SetValueFromStringByKey(0, "k", "1");
    source.SetValueFromStringByKey(0, "m", "2");
    ASSERT_TRUE(target.AssignValue(&source));
    EXPECT_TRUE(target.Equals(&source));
    PropertyKeyList keys;
    target.GetKeys(0, keys);
    EXPECT_EQ(keys, (PropertyKeyList{"k", "m"}));
    // The target now holds "k" alone, while the source keeps both keys: the assignment copied the
    // entries and did not share them.
    target.RemoveKey(0, "m");
    uint32_t count = 0;
    source.GetCount(0, count);
    EXPECT_EQ(count, 2u);

    AssocProperty<UInt32Type> unsignedMap;
    TypedProperty<SInt32Type> scalar(3);
    // Another value type, a scalar of the same data type and null are all refused, and a refusal
    // must not empty the target first: its one key is still counted below.
    EXPECT_FALSE(target.AssignValue(&unsignedMap));
    EXPECT_FALSE(target.AssignValue(&scalar));
    EXPECT_FALSE(target.AssignValue(nullptr));
    target.GetCount(0, count);
    EXPECT_EQ(count, 1u);
}

}  // namespace

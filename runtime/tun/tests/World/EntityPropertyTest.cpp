// Entity properties: the checks of reads and writes, copy-on-write overrides,
// the changed set and resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WorldHarness.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using namespace tun;
using worldtest::Property;
using worldtest::World;

// The first three ids reach the model through Property(), but the Tags entry in SetUp is written
// out by hand with id="304", so kTags and that text have to be changed together.
constexpr PropertyID kSpeed = 301;
constexpr PropertyID kLocked = 302;
constexpr PropertyID kShared = 303;
constexpr PropertyID kTags = 304;

class EntityProperties : public testing::Test {
protected:
    void SetUp() override {
        // Tags lists its entries as "b" and then "a", so a test that finds "a" first proves that
        // keys are kept sorted and not in the order of the XML. Speed carries neither ReadOnly nor
        // Mutable, which makes it the plain case: writable on an owned entity, refused on a
        // replica.
        world.AddModel(worldtest::ModelXml(
            "Lamp", 17,
            Property("Speed", kSpeed, "Float32", "1.5") +
                Property("Locked", kLocked, "SInt32", "7", "ReadOnly") +
                Property("Shared", kShared, "SInt32", "3", "Mutable") +
                "<property id=\"304\" name=\"Tags\" type=\"AssocString\">"
                "<set index=\"b\" value=\"two\"/><set index=\"a\" value=\"one\"/></property>"));
        lamp = world.Spawn("Lamp");
    }

    // Members are destroyed in reverse order, so lamp lets go of its entity before the world goes
    // away. Keep world declared first.
    World world;
    EntityPtr lamp;
};

TEST_F(EntityProperties, FirstWriteClonesTheDefaultAndResetDropsTheClone) {
    FlatModel* model = lamp->GetModel();
    // Spawning makes no override: until the first write, reads of Speed are answered by the
    // model's default.
    EXPECT_EQ(lamp->GetLocalOverride(kSpeed), nullptr);
    float speed = 4.0f;
    EXPECT_EQ(lamp->SetPropertyValue(kSpeed, &speed, Float32Type::kDataType), PropertyResult_Ok);
    IProperty* local = lamp->GetLocalOverride(kSpeed);
    ASSERT_NE(local, nullptr);
    // The override has to be a separate object. If the write went into the default itself, every
    // Lamp would read 4.0 from then on.
    EXPECT_NE(local, model->GetPropertyDescriptor(kSpeed)->GetDefaultValue());
    float read = 0.0f;
    EXPECT_EQ(lamp->GetPropertyValue(kSpeed, &read, Float32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(read, 4.0f);
    // Both values can be read side by side: the entity answers 4.0 from its clone, while the
    // default behind it still answers 1.5.
    EXPECT_EQ(lamp->GetDefaultPropertyValue(kSpeed, &read, Float32Type::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(read, 1.5f);
    // The model's default is untouched for every other entity.
    EntityPtr other = world.Spawn("Lamp");
    other->GetPropertyValue(kSpeed, &read, Float32Type::kDataType);
    EXPECT_EQ(read, 1.5f);

    EXPECT_EQ(lamp->ResetProperty(kSpeed), PropertyResult_Ok);
    EXPECT_EQ(lamp->GetLocalOverride(kSpeed), nullptr);
    lamp->GetPropertyValue(kSpeed, &read, Float32Type::kDataType);
    EXPECT_EQ(read, 1.5f);
    // After the reset there is no override left to remove, so the id is known but the removal
    // reports KeyNotFound. An id that the model does not have, 999, gives PropertyNotFound
    // instead.
    EXPECT_EQ(lamp->RemoveLocalOverride(kSpeed), PropertyResult_KeyNotFound);
    EXPECT_EQ(lamp->ResetProperty(999), PropertyResult_PropertyNotFound);
}

TEST_F(EntityProperties, TheChangedSetHoldsRealChangesOnly) {
    // Start from an empty set, so that only the writes below can put anything into it.
    lamp->ClearChangedProperties();
    float same = 1.5f;
    // Writing the stored value still returns Ok, so callers of SetPropertyValue can't tell from
    // the result whether anything changed. The quiet form makes the same comparison but reports
    // Unchanged.
    EXPECT_EQ(lamp->SetPropertyValue(kSpeed, &same, Float32Type::kDataType), PropertyResult_Ok);
    EXPECT_TRUE(lamp->GetChangedProperties().empty());
    EXPECT_EQ(lamp->SetPropertyValueQuiet(kSpeed, &same, Float32Type::kDataType),
              PropertyResult_Unchanged);
    float other = 2.0f;
    // The quiet write stores 2.0 without entering Speed in the set. The text write of "2" that
    // follows depends on this: it repeats the stored value, yet it is the one that enters the id.
    EXPECT_EQ(lamp->SetPropertyValueQuiet(kSpeed, &other, Float32Type::kDataType),
              PropertyResult_Ok);
    EXPECT_TRUE(lamp->GetChangedProperties().empty());
    // A text write of the stored value still counts as a change.
    EXPECT_EQ(lamp->SetPropertyValueFromString(kSpeed, "2"), PropertyResult_Ok);
    EXPECT_EQ(lamp->GetChangedProperties().count(kSpeed), 1u);
    // Text that does not parse as the property's type is refused as a type mismatch.
    EXPECT_EQ(lamp->SetPropertyValueFromString(kSpeed, "fast"), PropertyResult_TypeMismatch);
    // Removing a key counts as a change of the whole property: the set holds the id of Tags, not
    // the key. A second removal finds nothing under "a" and reports KeyNotFound.
    EXPECT_EQ(lamp->RemovePropertyKey(kTags, "a"), PropertyResult_Ok);
    EXPECT_EQ(lamp->GetChangedProperties().count(kTags), 1u);
    EXPECT_EQ(lamp->RemovePropertyKey(kTags, "a"), PropertyResult_KeyNotFound);
}

TEST_F(EntityProperties, WriteChecksComeInTheirOrder) {
    // The second argument makes this Lamp one that is not owned here, which is what brings the
    // ownership check into play.
    EntityPtr replica = world.Spawn("Lamp", false);
    struct Case {
        const char* name;
        Entity* entity;
        PropertyID id;
        tov::ClassID dataType;
        int32_t expected;
    };
    // Several rows break two rules at once, and the expected result names the check that comes
    // first. Locked written as a Float32 is both mistyped and read-only and gives TypeMismatch;
    // Locked on the replica is both read-only and not owned and gives ReadOnly. The order is
    // therefore property, data type, read-only, ownership, and Mutable lifts only the last of
    // these.
    const Case cases[] = {
        {"unknown property", lamp, 999, SInt32Type::kDataType, PropertyResult_PropertyNotFound},
        {"wrong data type", lamp, kLocked, Float32Type::kDataType, PropertyResult_TypeMismatch},
        {"read-only on owned", lamp, kLocked, SInt32Type::kDataType, PropertyResult_ReadOnly},
        {"read-only on a replica", replica, kLocked, SInt32Type::kDataType,
         PropertyResult_ReadOnly},
        {"replica without Mutable", replica, kSpeed, Float32Type::kDataType,
         PropertyResult_NotOwner},
        {"replica with Mutable", replica, kShared, SInt32Type::kDataType, PropertyResult_Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t value = 11;
        float number = 11.0f;
        // The value travels as an untyped pointer, so the variable behind it must be of the type
        // that the row announces. The mistyped row announces Float32 and so passes the float,
        // although Locked is an integer.
        void* pointer = c.dataType == Float32Type::kDataType ? static_cast<void*>(&number)
                                                             : static_cast<void*>(&value);
        EXPECT_EQ(c.entity->SetPropertyValue(c.id, pointer, c.dataType), c.expected);
    }
    // With no model there is nothing to look the id or its type up in, so reads and writes both
    // stop at NoModel before any of the checks in the table.
    Entity modelless(nullptr, 5, true);
    int32_t value = 0;
    EXPECT_EQ(modelless.SetPropertyValue(kSpeed, &value, SInt32Type::kDataType),
              PropertyResult_NoModel);
    EXPECT_EQ(modelless.GetPropertyValue(kSpeed, &value, SInt32Type::kDataType),
              PropertyResult_NoModel);
}

TEST_F(EntityProperties, AMismatchedReadLeavesTheVariableAlone) {
    // 42 is neither the stored 1.5 nor a conversion of it, so any write to the variable would
    // show.
    int32_t untouched = 42;
    EXPECT_EQ(lamp->GetPropertyValue(kSpeed, &untouched, SInt32Type::kDataType),
              PropertyResult_TypeMismatch);
    EXPECT_EQ(untouched, 42);
    tov::ClassID type = 0;
    EXPECT_EQ(lamp->GetPropertyDataType(kSpeed, type), PropertyResult_Ok);
    EXPECT_EQ(type, Float32Type::kDataType);
    // For an associative property the reported type is that of one value: Tags is declared
    // AssocString and answers with the data type of a plain string.
    EXPECT_EQ(lamp->GetPropertyTypeByName("Tags", type), PropertyResult_Ok);
    EXPECT_EQ(type, StringType::kDataType);
    EXPECT_EQ(lamp->GetPropertyIDByName("Tags"), kTags);
    // An unknown name gives id 0, so 0 can't serve as the id of a real property.
    EXPECT_EQ(lamp->GetPropertyIDByName("Nope"), 0u);
}

TEST_F(EntityProperties, KeyedPropertiesReadThroughTheModelUntilWritten) {
    uint32_t count = 9;
    EXPECT_EQ(lamp->GetPropertyCountByName("Tags", count), PropertyResult_Ok);
    EXPECT_EQ(count, 2u);
    // Unlike a mismatched value read, a failed count does write to its output: the 2 from the call
    // before becomes 0.
    EXPECT_EQ(lamp->GetPropertyCountByName("Nope", count), PropertyResult_PropertyNotFound);
    EXPECT_EQ(count, 0u);
    PropertyKeyList keys;
    EXPECT_EQ(lamp->GetPropertyKeys(kTags, keys), PropertyResult_Ok);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], "a");
    tov::utf8string next;
    EXPECT_EQ(lamp->GetNextPropertyKeyByName("Tags", "a", next), PropertyResult_Ok);
    EXPECT_EQ(next, "b");
    tov::utf8string text;
    EXPECT_EQ(lamp->GetPropertyValueByKey(kTags, "b", &text, StringType::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(text, "two");
    tov::utf8string three = "three";
    // The first keyed write clones the whole default and adds to the clone, so the entity counts
    // a, b and c while the model's default still has no "c".
    EXPECT_EQ(lamp->SetPropertyValueByKey(kTags, "c", &three, StringType::kDataType),
              PropertyResult_Ok);
    EXPECT_EQ(lamp->GetPropertyCount(kTags, count), PropertyResult_Ok);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lamp->GetDefaultPropertyValueByKey(kTags, "c", &text, StringType::kDataType),
              PropertyResult_KeyNotFound);
    // Keyed operations on a scalar property.
    EXPECT_EQ(lamp->SetPropertyValueFromStringByKey(kSpeed, "k", "1"),
              PropertyResult_NotAssociative);
    // The data type matches that of Tags, so the type check passes and the missing key is what
    // gets the write refused. The pointer leads to a float and not to a string, so the refusal has
    // to come before the value is read.
    float number = 0.0f;
    EXPECT_EQ(lamp->SetPropertyValue(kTags, &number, StringType::kDataType),
              PropertyResult_NotScalar);
}

TEST_F(EntityProperties, ResetAllPropertiesDropsEveryOverride) {
    lamp->SetPropertyValueFromString(kSpeed, "9");
    lamp->SetPropertyValueFromStringByKey(kTags, "z", "last");
    // Emptying the set here means that the two ids counted at the end, Speed and Tags, were
    // entered by the reset and not by the two writes above.
    lamp->ClearChangedProperties();
    EXPECT_EQ(lamp->ResetAllProperties(), PropertyResult_Ok);
    EXPECT_EQ(lamp->GetLocalOverride(kSpeed), nullptr);
    EXPECT_EQ(lamp->GetLocalOverride(kTags), nullptr);
    EXPECT_EQ(lamp->GetChangedProperties().size(), 2u);
}

// A reset keeps the clone for the next write of the property: that write
// must start from the model's default again, and the kept clone must stay out
// of everything that lists the entity's overrides.
TEST_F(EntityProperties, WritesAfterAResetStartFromTheDefault) {
    // Counts what the entity lists as its overrides. A clone that is kept after a reset must not
    // show up in this number.
    auto overrideCount = [&] {
        size_t count = 0;
        lamp->ForEachLocalOverride([&](PropertyID, IProperty*) { ++count; });
        return count;
    };
    // The first round makes the clones and the later rounds write after a reset has set them
    // aside. Speed takes 4, 5 and 6 in turn.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        float speed = 4.0f + float(round);
        ASSERT_EQ(lamp->SetPropertyValue(kSpeed, &speed, Float32Type::kDataType),
                  PropertyResult_Ok);
        ASSERT_EQ(lamp->SetPropertyValueFromStringByKey(kTags, "z", "last"), PropertyResult_Ok);
        // The two keyed writes leave both kinds of remains behind: "z" is an extra key and "a" has
        // a changed value.
        ASSERT_EQ(lamp->SetPropertyValueFromStringByKey(kTags, "a", "changed"), PropertyResult_Ok);
        EXPECT_EQ(overrideCount(), 2u);
        EXPECT_EQ(lamp->ResetAllProperties(), PropertyResult_Ok);
        EXPECT_EQ(overrideCount(), 0u);
        EXPECT_EQ(lamp->GetLocalOverride(kSpeed), nullptr);
        float read = 0.0f;
        EXPECT_EQ(lamp->GetPropertyValue(kSpeed, &read, Float32Type::kDataType), PropertyResult_Ok);
        EXPECT_EQ(read, 1.5f);

        // Only the written key differs from the default: the keys and values
        // of the last round are gone.
        const tov::utf8string c = "three";
        ASSERT_EQ(lamp->SetPropertyValueByKey(kTags, "c", &c, StringType::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(overrideCount(), 1u);
        PropertyKeyList keys;
        ASSERT_EQ(lamp->GetPropertyKeys(kTags, keys), PropertyResult_Ok);
        // Two default keys and the new "c" make three. A clone that still held the last contents
        // would also list "z" and give four, and "a" would read "changed" instead of "one".
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0], "a");
        EXPECT_EQ(keys[1], "b");
        EXPECT_EQ(keys[2], "c");
        tov::utf8string text;
        lamp->GetPropertyValueByKey(kTags, "a", &text, StringType::kDataType);
        EXPECT_EQ(text, "one");
        // A write of the default value itself is a no-change again.
        lamp->ClearChangedProperties();
        const float same = 1.5f;
        // The comparison must be made against the default of 1.5. Measured against the 4.0 left
        // from the first round, this write would wrongly count as a change.
        EXPECT_EQ(lamp->SetPropertyValue(kSpeed, &same, Float32Type::kDataType), PropertyResult_Ok);
        EXPECT_EQ(lamp->GetChangedProperties().count(kSpeed), 0u);
        lamp->GetPropertyValue(kSpeed, &read, Float32Type::kDataType);
        EXPECT_EQ(read, 1.5f);
        // Drops the "c" override, so the next round's first write is again a write after a reset.
        lamp->ResetAllProperties();
    }
    // The model's defaults never took a value of the entity's.
    EntityPtr other = world.Spawn("Lamp");
    float read = 0.0f;
    other->GetPropertyValue(kSpeed, &read, Float32Type::kDataType);
    EXPECT_EQ(read, 1.5f);
    uint32_t count = 0;
    other->GetPropertyCount(kTags, count);
    EXPECT_EQ(count, 2u);
}

}  // namespace

namespace {

// More properties written than the changed set keeps inside the entity, in
// no order and some twice: the set walks them in ascending id order, once
// each, through the move to the heap, an emptying and more writes after it.
TEST(EntityChangedSet, WalksEveryWrittenIdOnceInAscendingOrderPastItsInlineRoom) {
    std::string properties;
    for (uint32_t id = 401; id <= 409; ++id)
        properties += Property(("P" + std::to_string(id)).c_str(), id, "SInt32", "0");
    World world;
    world.AddModel(worldtest::ModelXml("Panel", 18, properties));
    EntityPtr panel = world.Spawn("Panel");
    ASSERT_NE(panel, nullptr);
    panel->ClearChangedProperties();
    // The value is a copy made for this call, and its address is good until the write returns. The
    // result is passed on so that the caller can check it.
    auto write = [&](PropertyID id, int32_t value) {
        return panel->SetPropertyValue(id, &value, SInt32Type::kDataType);
    };
    // Copies the ids in the order in which the set walks them, so one comparison of vectors checks
    // the order, the missing ids and the duplicates.
    auto walked = [&] {
        return std::vector<PropertyID>(panel->GetChangedProperties().begin(),
                                       panel->GetChangedProperties().end());
    };
    // Each property starts at 0, so writing 1 is a real change and enters the id. These six still
    // fit inside the entity.
    for (PropertyID id : {405u, 401u, 409u, 403u, 407u, 402u}) ASSERT_EQ(write(id, 1), PropertyResult_Ok);
    EXPECT_EQ(walked(), (std::vector<PropertyID>{401, 402, 403, 405, 407, 409}));
    ASSERT_EQ(write(410, 1), PropertyResult_PropertyNotFound);  // not the model's: not entered
    // The seventh id, in the middle of the run, moves the set out of the entity.
    for (PropertyID id : {404u, 403u, 408u, 406u, 401u}) ASSERT_EQ(write(id, 2), PropertyResult_Ok);
    ASSERT_EQ(write(402, 1), PropertyResult_Ok);  // unchanged: not entered again
    // 401 and 403 were entered in the first batch and written again with 2, and 402 was rewritten
    // with its old value. None of them may appear twice.
    EXPECT_EQ(walked(), (std::vector<PropertyID>{401, 402, 403, 404, 405, 406, 407, 408, 409}));
    EXPECT_EQ(panel->GetChangedProperties().size(), 9u);
    for (PropertyID id = 401; id <= 409; ++id) EXPECT_EQ(panel->GetChangedProperties().count(id), 1u) << id;
    EXPECT_EQ(panel->GetChangedProperties().count(410), 0u);

    panel->ClearChangedProperties();
    EXPECT_TRUE(panel->GetChangedProperties().empty());
    // The lookup by id must be emptied together with the walk, also after the set has moved to the
    // heap.
    EXPECT_EQ(panel->GetChangedProperties().count(405), 0u);
    ASSERT_EQ(write(408, 3), PropertyResult_Ok);
    ASSERT_EQ(write(402, 3), PropertyResult_Ok);
    EXPECT_EQ(walked(), (std::vector<PropertyID>{402, 408}));
    // Every write made an override, found again by its id.
    size_t overrides = 0;
    PropertyID last = 0;
    // Starting from 0, the strict comparison demands ascending ids and rules out repeats.
    panel->ForEachLocalOverride([&](PropertyID id, IProperty*) {
        EXPECT_GT(id, last);
        last = id;
        ++overrides;
    });
    // Clearing the changed set leaves the overrides alone: all nine are still there, and 409 still
    // reads the 1 from the first batch.
    EXPECT_EQ(overrides, 9u);
    int32_t read = 0;
    EXPECT_EQ(panel->GetPropertyValue(408, &read, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(panel->GetPropertyValue(409, &read, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(read, 1);
}

}  // namespace

TEST_F(EntityProperties, KeyedWritesKeepTheirKeysInOrderWhereverTheyGo) {
    // The model's keys are "a" and "b"; each row is written in turn.
    struct Row {
        const char* key;
        const char* value;
        bool change;
    };
    // The rows build on one another, so their order matters. The second row is no change only
    // because the first stored "three" under "c", and the last changes "ca" only because an
    // earlier row stored "x" there.
    const Row rows[] = {
        {"c", "three", true},   // past the last key
        {"c", "three", false},  // the last key again, the same value
        {"c", "3", true},       // the last key, a new value
        {"ca", "x", true},      // past the last key, sharing its start
        {"b", "two", false},    // an earlier key, the same value
        {"", "empty", true},    // before every key
        {"bb", "y", true},      // between two keys
        {"ca", "z", true},      // the last key once more
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // Cleared for each row, so the count tells whether this one write changed Tags.
        lamp->ClearChangedProperties();
        const tov::utf8string value = row.value;
        ASSERT_EQ(lamp->SetPropertyValueByKey(kTags, row.key, &value, StringType::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(lamp->GetChangedProperties().count(kTags), row.change ? 1u : 0u);
        tov::utf8string read;
        EXPECT_EQ(lamp->GetPropertyValueByKey(kTags, row.key, &read, StringType::kDataType),
                  PropertyResult_Ok);
        EXPECT_EQ(read, row.value);
    }
    PropertyKeyList keys;
    ASSERT_EQ(lamp->GetPropertyKeys(kTags, keys), PropertyResult_Ok);
    // The eight rows add four new keys to the model's two. The empty key sorts first, "bb" falls
    // between "b" and "c", and "ca" follows "c" because a key comes before the longer ones that
    // begin with it.
    EXPECT_EQ(keys, (PropertyKeyList{"", "a", "b", "bb", "c", "ca"}));
}

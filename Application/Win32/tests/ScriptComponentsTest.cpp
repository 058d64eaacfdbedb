// The game's components through the property facade: results of scalar and
// keyed operations, sort tables, text forms, streams in both byte orders,
// and TQComponent's visibility rule.
#include <gtest/gtest.h>

#include <vector>

#include "Application/Win32/components/GameComponents.h"
#include "game/play/tests/GameWorld.h"
#include "tov/Streams/DataStream.h"
#include "tov/Streams/StreamInfo.h"

namespace {

using tov::utf8string;

// A component without an entity: the facade works on the fields alone.
template <typename Component>
tov::SmartPointer<Component> MakeComponent() {
    // Init is not called, so the component has no owner and its fields hold their defaults.
    return tov::SmartPointer<Component>(new Component());
}

TEST(ScriptComponents, ScalarAndKeyedOperationsAnswerTheirCodes) {
    auto component = MakeComponent<TQComponent>();
    tun::IProperty* facade = component->GetPropertyFacade();
    int32_t mask = 0;
    // The codes tell the failures apart: 3 for an unknown property, 8 for a keyed call on a scalar
    // property, 7 for a scalar call on a keyed one, and 0 for success.
    EXPECT_EQ(facade->GetValue(0x12345678, &mask), 3);
    EXPECT_EQ(facade->GetValue(TQComponent::kShowMaskProperty, &mask), 0);
    // The mask starts with every bit set, so any word that is not 0 shares a bit with it.
    EXPECT_EQ(mask, -1);
    uint16_t value = 0;
    EXPECT_EQ(facade->GetValueByKey(TQComponent::kShowMaskProperty, utf8string("a"), &value), 8);
    EXPECT_EQ(facade->GetValue(TQComponent::kSortTableProperty, &value), 7);
    EXPECT_EQ(facade->GetDataType(TQComponent::kScaleProperty), 0xF000000Fu);
    tov::Point3 scale;
    EXPECT_EQ(facade->GetValue(TQComponent::kScaleProperty, &scale), 0);
    EXPECT_EQ(scale, (tov::Point3{1, 1, 1}));
    // The table is built once and shared.
    EXPECT_EQ(&component->GetPropertyAccessors(), &MakeComponent<TQComponent>()->GetPropertyAccessors());
    // The counts pin the size of each component's table; adding or removing a property means
    // changing them here.
    EXPECT_EQ(component->GetPropertyAccessors().size(), 10u);
    EXPECT_EQ(MakeComponent<TQBeat>()->GetPropertyAccessors().size(), 4u);
    EXPECT_EQ(MakeComponent<TQAlphaSortingComponent>()->GetPropertyAccessors().size(), 2u);
}

TEST(ScriptComponents, SortTablesKeepKeysInOrderAndNeverOverwrite) {
    auto component = MakeComponent<TQAlphaSortingComponent>();
    tun::IProperty* facade = component->GetPropertyFacade();
    const tun::PropertyID id = TQAlphaSortingComponent::kSortTableProperty;
    tun::PropertyKeyList keys;
    EXPECT_EQ(facade->GetKeys(id, keys), 0);
    EXPECT_TRUE(keys.empty());
    const uint16_t three = 3, seven = 7;
    // "b" goes in before "a", so the key list below proves that the order comes from the keys and
    // not from the insertion.
    EXPECT_EQ(facade->SetValueByKey(id, utf8string("b"), &three), 0);
    EXPECT_EQ(facade->SetValueByKey(id, utf8string("a"), &seven), 0);
    EXPECT_EQ(facade->GetKeys(id, keys), 0);
    EXPECT_EQ(keys, (tun::PropertyKeyList{utf8string("a"), utf8string("b")}));

    // A present key keeps its value; removing it lets a new one in.
    const uint16_t eight = 8, nine = 9;
    // Setting a present key answers 0 although nothing is stored: the 8 is dropped and "b" stays
    // 3. A caller can't take the code as proof of a change.
    EXPECT_EQ(facade->SetValueByKey(id, utf8string("b"), &eight), 0);
    uint16_t value = 0;
    EXPECT_EQ(facade->GetValueByKey(id, utf8string("b"), &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(facade->RemoveKey(id, utf8string("b")), 0);
    // 9 is the answer for a key the table does not hold, both for removing and for reading.
    EXPECT_EQ(facade->RemoveKey(id, utf8string("b")), 9);
    EXPECT_EQ(facade->SetValueByKey(id, utf8string("b"), &nine), 0);
    EXPECT_EQ(facade->GetValueByKey(id, utf8string("b"), &value), 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(facade->GetValueByKey(id, utf8string("zz"), &value), 9);

    utf8string next = "unchanged";
    // After the last key the walk ends with an empty text. A key that is absent also answers 0 but
    // leaves the output untouched, so the code does not tell the two apart.
    EXPECT_EQ(facade->GetNextKey(id, utf8string("b"), next), 0);
    EXPECT_EQ(next, "");
    next = "unchanged";
    EXPECT_EQ(facade->GetNextKey(id, utf8string("absent"), next), 0);
    EXPECT_EQ(next, "unchanged");
    uint32_t count = 0;
    EXPECT_EQ(facade->GetCount(id, count), 0);
    EXPECT_EQ(count, 2u);

    // 70000 is more than the 65535 a 16-bit value can hold, "12x" has a character left over, and
    // "0x10" is read as hexadecimal 16.
    const struct {
        const char* text;
        int32_t result;
    } texts[] = {{"70000", 1}, {"12x", 1}, {"0x10", 0}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(facade->SetValueFromStringByKey(id, utf8string("c"), utf8string(t.text)), t.result);
    }
    EXPECT_EQ(facade->GetValueByKey(id, utf8string("c"), &value), 0);
    // A present key is never overwritten, so the 16 could only get in because the two refused
    // texts left no entry for "c".
    EXPECT_EQ(value, 16);
}

TEST(ScriptComponents, ScalarTextsStoreAsTheirParserDoes) {
    auto component = MakeComponent<TQComponent>();
    tun::IProperty* facade = component->GetPropertyFacade();
    EXPECT_EQ(facade->SetValueFromString(TQComponent::kShowMaskProperty, utf8string("0x0F")), 0);
    EXPECT_EQ(component->m_showMask, 15);
    EXPECT_EQ(facade->SetValueFromString(TQComponent::kShowMaskProperty, utf8string("15abc")), 1);
    EXPECT_EQ(component->m_showMask, 15);
    // "yes" is not taken as a boolean, and the flag keeps its false.
    EXPECT_EQ(facade->SetValueFromString(TQComponent::kFlagAProperty, utf8string("yes")), 1);
    EXPECT_FALSE(component->m_flagA);
    // The code 1 does not mean that nothing was stored: the three numbers 1, 2 and 3 are written
    // although the stray "x" is reported.
    EXPECT_EQ(facade->SetValueFromString(TQComponent::kOffsetProperty, utf8string("1, 2x, 3")), 1);
    EXPECT_EQ(component->m_offset, (tov::Point3{1, 2, 3}));
    // With only two numbers the point stays as it was; x and y are not written on their own.
    EXPECT_EQ(facade->SetValueFromString(TQComponent::kOffsetProperty, utf8string("1, 2")), 1);
    EXPECT_EQ(component->m_offset, (tov::Point3{1, 2, 3}));
    auto beat = MakeComponent<TQBeat>();
    EXPECT_EQ(beat->GetPropertyFacade()->SetValueFromString(TQBeat::kTextProperty, utf8string("x y")), 0);
    EXPECT_EQ(beat->m_text, "x y");
}

TEST(ScriptComponents, StreamsRoundTripInEitherByteOrderAndSkipAsReadDoes) {
    // The same steps run in the stream's default byte order and in the other one, and the values
    // read back must not depend on which was used.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        auto source = MakeComponent<TQComponent>();
        source->m_sortTable = {{utf8string("neck"), 3}, {utf8string("body"), 700}};
        source->m_showMask = 0x12345678;
        source->m_offset = {1.5f, -2, 3};
        tun::IProperty* facade = source->GetPropertyFacade();
        tov::DataStream stream;
        // The order has to be set before the first write. Reading uses the same stream, so it
        // follows the same setting.
        if (swapped) stream.GetStreamInfo()->SetByteOrder(tov::kByteOrderOther);
        for (tun::PropertyID id : {TQComponent::kSortTableProperty, TQComponent::kShowMaskProperty,
                                   TQComponent::kOffsetProperty}) {
            facade->Write(id, stream);
        }
        // The end of the written data. Reading and skipping must both stop exactly here, or the
        // next value in a longer stream would be read from the wrong place.
        const uint32_t end = stream.GetPosition();

        auto copy = MakeComponent<TQComponent>();
        // An entry the source does not have: it must be gone after Read, which replaces the table
        // and does not merge into it.
        copy->m_sortTable = {{utf8string("old"), 1}};
        stream.Seek(0);
        // The properties are read in the order they were written, since the caller tells Read
        // which one comes next.
        for (tun::PropertyID id : {TQComponent::kSortTableProperty, TQComponent::kShowMaskProperty,
                                   TQComponent::kOffsetProperty}) {
            EXPECT_TRUE(copy->GetPropertyFacade()->Read(id, stream));
        }
        EXPECT_EQ(stream.GetPosition(), end);
        EXPECT_EQ(copy->m_sortTable, source->m_sortTable);
        EXPECT_EQ(copy->m_showMask, 0x12345678);
        EXPECT_EQ(copy->m_offset, source->m_offset);

        stream.Seek(0);
        for (tun::PropertyID id : {TQComponent::kSortTableProperty, TQComponent::kShowMaskProperty,
                                   TQComponent::kOffsetProperty}) {
            // Skipping has to step over the sort table too, whose length depends on its entries,
            // so it can't use one fixed size for all properties.
            EXPECT_TRUE(copy->GetPropertyFacade()->SkipValue(id, stream));
        }
        EXPECT_EQ(stream.GetPosition(), end);
    }
}

// A table that claims more entries than its bytes hold reads as a failure.
TEST(ScriptComponents, ASortTableCutShortIsRefused) {
    tov::DataStream stream;
    // The stream claims 1000000 entries but holds one, the key "k" with the value 5. The first
    // entry reads well, and the missing second one must make the whole Read fail.
    stream.WriteUInt32(1000000);
    stream.WriteUInt32(1);
    stream.WriteRawBuffer("k", 1);
    stream.WriteUInt16(5);
    stream.Seek(0);
    auto component = MakeComponent<TQAlphaSortingComponent>();
    EXPECT_FALSE(component->GetPropertyFacade()->Read(TQAlphaSortingComponent::kSortTableProperty,
                                                      stream));
    tov::DataStream text;
    text.WriteUInt32(50);  // a text of 50 bytes with none there
    text.Seek(0);
    auto beat = MakeComponent<TQBeat>();
    // Set beforehand to prove that a failed Read leaves the old text in place.
    beat->m_text = "kept";
    EXPECT_FALSE(beat->GetPropertyFacade()->Read(TQBeat::kTextProperty, text));
    EXPECT_EQ(beat->m_text, "kept");
}

// A scene node of the test: a name and a parent.
struct Node {
    // TQFindSortValue needs only GetName and GetParent, so this small struct can stand for a real
    // scene node.
    const char* name;
    const Node* parent;
    const char* GetName() const { return name; }
    const Node* GetParent() const { return parent; }
};

TEST(ScriptComponents, SortValuesComeFromTheNearestNamedNodeTheTableHolds) {
    // From hand the search climbs past hand, which the table lacks, and past the node with an
    // empty name to arm, and answers 4. It must not go on to root, whose value is 1.
    const TQSortTable table = {{utf8string("root"), 1}, {utf8string("arm"), 4}};
    const Node root{"root", nullptr};
    const Node arm{"arm", &root};
    const Node unnamed{"", &arm};
    const Node hand{"hand", &unnamed};
    const Node lonely{"lonely", nullptr};
    uint16_t value = 0;
    EXPECT_TRUE(TQFindSortValue(table, &hand, value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(TQFindSortValue(table, &root, value));
    EXPECT_EQ(value, 1);
    // The search ends at a node without a parent; when no name on the way is in the table the
    // answer is false.
    EXPECT_FALSE(TQFindSortValue(table, &lonely, value));
    EXPECT_FALSE(TQFindSortValue(TQSortTable(), &hand, value));
}

TEST(ScriptComponents, TheBeatsRefreshBehaviourIsItsOneBuiltInBehaviour) {
    const TQBehaviorTable& table = TQBeat::GetBehaviorTable();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.count(TQBeat::kRefreshBehavior), 1u);
    // Both calls give the same object, so the table is shared and not built for each call.
    EXPECT_EQ(&table, &TQBeat::GetBehaviorTable());
}

// The visibility rule on an entity whose own visibility the component sets.
TEST(ScriptComponents, TheShowMaskAndTheWordDecideTheEntitysVisibility) {
    gameworld::World world;
    // The model starts with Visible false, so the first true below can only come from the
    // component.
    world.AddModel(gameworld::Model(
        "Shown", 0x51000001,
        gameworld::Property(TQComponent::kEntityVisibleProperty, "Visible", "Boolean", "false")));
    world.Start();
    tun::EntityPtr entity = world.Spawn("Shown");
    ASSERT_NE(entity, nullptr);
    // Reads the property from the entity on each call and also checks that the read succeeded, so
    // the checks see what was really written.
    auto visible = [&] {
        bool value = false;
        EXPECT_EQ(entity->GetPropertyValue(TQComponent::kEntityVisibleProperty, &value,
                                           tun::BooleanType::kDataType),
                  0);
        return value;
    };
    auto component = MakeComponent<TQComponent>();
    ASSERT_TRUE(component->Init(entity.Get(), tun::PropertyDescriptorList()));
    component->m_showMask = 0x4;
    component->SetShown(true);
    // The entity shows when the mask and the word share a bit: 0x4 & 0x6 is 0x4 and shows it, 0x4
    // & 0x1 is 0 and hides it.
    component->ApplyShowFlags(0x6);
    EXPECT_TRUE(visible());
    component->ApplyShowFlags(0x1);
    EXPECT_FALSE(visible());
    // Hidden by its own flag whatever the word.
    component->ApplyShowFlags(0x4);
    EXPECT_TRUE(visible());
    component->SetShown(false);
    // SetShown takes effect at once, without another ApplyShowFlags, and the word 0x4 stays
    // stored.
    EXPECT_FALSE(visible());
    EXPECT_EQ(component->GetShowFlags(), 0x4);

    // Left alone: the entity's visibility is never written.
    component->SetShown(true);
    component->m_visibilityFixed = true;
    // The field has just been set to true and merely lends its address as a true value. It makes
    // the entity visible, so that a write by the component would show.
    entity->SetPropertyValue(TQComponent::kEntityVisibleProperty, &component->m_visibilityFixed,
                             tun::BooleanType::kDataType);
    // 0x4 & 0x1 is 0 and would hide the entity under the normal rule; it stays visible because the
    // component leaves it alone.
    component->ApplyShowFlags(0x1);
    EXPECT_TRUE(visible());
    // The component is detached while the entity still exists, so it does not keep an owner that
    // is about to go away.
    component->DetachOwner();
}

// The session's freeze reaches a component's entity only when it has an
// animation actor: its model is the actor model or mixes it in; the
// instancing switch has nothing to do with it.
TEST(ScriptComponents, OnlyAnEntityOfTheActorModelIsAnimated) {
    gameworld::World world;
    const std::string flags =
        gameworld::Property(TQComponent::kFlagBProperty, "UseInstancing", "Boolean", "true");
    // The three models cover the cases: the actor model itself, one that mixes it in, and one that
    // only has the instancing property.
    world.AddModel(gameworld::Model("Actor", TQComponent::kNotedModel, ""));
    world.AddModel(gameworld::Model(
        "Dancer", 0x51000003,
        "<mixin id=\"" + std::to_string(TQComponent::kNotedModel) + "\" name=\"Actor\"/>"));
    world.AddModel(gameworld::Model("Instanced", 0x51000004, flags));
    world.Start();
    struct Row {
        const char* model;
        bool animated;
    };
    for (const Row& row : {Row{"Actor", true}, Row{"Dancer", true}, Row{"Instanced", false}}) {
        SCOPED_TRACE(row.model);
        tun::EntityPtr entity = world.Spawn(row.model);
        ASSERT_NE(entity, nullptr);
        auto component = MakeComponent<TQComponent>();
        EXPECT_EQ(component->GetEntityID(), 0u);
        ASSERT_TRUE(component->Init(entity.Get(), tun::PropertyDescriptorList()));
        EXPECT_EQ(component->GetEntityID(), entity->GetID());
        // Set for every row, so the answers can differ only because of the entity's model.
        component->m_flagB = true;
        EXPECT_EQ(component->IsAnimated(), row.animated);
        component->DetachOwner();
        // Detaching brings the ID back to 0, the same answer as before Init.
        EXPECT_EQ(component->GetEntityID(), 0u);
    }
}

TEST(ScriptComponents, NamedNumbersKeepTheFirstValueAndWalkInNameOrder) {
    auto component = MakeComponent<TQComponent>();
    component->SetNamedNumber(utf8string("Neck"), 4);
    component->SetNamedNumber(utf8string("Body"), 2);
    // The second number for "Neck" is dropped without notice, and the first, 4, stays.
    component->SetNamedNumber(utf8string("Neck"), 9);
    uint16_t value = 0;
    EXPECT_EQ(component->GetNamedNumber(utf8string("Neck"), value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(component->GetNamedNumber(utf8string("Head"), value), 9);
    // A failed lookup answers 9 and leaves the output as it was.
    EXPECT_EQ(value, 4);

    utf8string next("stale");
    // An empty name starts the walk, and each name found leads to the next. "Body" comes first
    // although "Neck" was added before it.
    component->NextNamedNumberName(utf8string(), next);
    EXPECT_EQ(next, utf8string("Body"));
    // The same variable is both input and output here, so the name passed in must be used before
    // the result is written over it.
    component->NextNamedNumberName(next, next);
    EXPECT_EQ(next, utf8string("Neck"));
    component->NextNamedNumberName(next, next);
    EXPECT_TRUE(next.empty());
    next = utf8string("stale");
    // A name that is not held clears the output, whereas GetNextKey on the facade leaves it
    // untouched for an absent key.
    component->NextNamedNumberName(utf8string("Head"), next);
    EXPECT_TRUE(next.empty());

    struct Case {
        const char* name;
        std::vector<utf8string> names;
        bool found;
        uint16_t value;
    };
    // The order of the list decides, not the order of the stored names. The 77 is a marker that
    // must survive when nothing is found.
    const Case cases[] = {
        {"first listed name held", {utf8string("Body"), utf8string("Neck")}, true, 2},
        {"skips names not held", {utf8string("Head"), utf8string("Neck")}, true, 4},
        {"none held", {utf8string("Head"), utf8string("Tail")}, false, 77},
        {"empty list", {}, false, 77},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Reset for each row, since a value left from the row before would hide a write that
        // should not happen.
        value = 77;
        EXPECT_EQ(component->FindNamedNumberInList(row.names, value), row.found);
        EXPECT_EQ(value, row.value);
    }

    EXPECT_EQ(component->RemoveNamedNumber(utf8string("Body")), 0);
    EXPECT_EQ(component->RemoveNamedNumber(utf8string("Body")), 9);
    component->ClearNamedNumbers();
    EXPECT_EQ(component->GetNamedNumber(utf8string("Neck"), value), 9);
    // After the clear even a walk from the start finds no name and gives an empty text.
    component->NextNamedNumberName(utf8string(), next);
    EXPECT_TRUE(next.empty());
}

}  // namespace

// Named objects: extra-data naming, order and refusal, the extra-data
// records, cloning with shared objects and name copy types, kind tests.
#include <initializer_list>
#include <algorithm>
#include <cstring>

#include "tov/Memory/Memory.h"

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace kytest {
namespace {

using ObjectTest = EngineTest;

// A generated name takes the class name with its ExtraData part shortened to ED, then three
// digits. The digits follow how many items the node already holds, whatever their class, so the
// three adds give 000, 001 and 002.
TEST_F(ObjectTest, UnnamedExtraDataGetGeneratedNames) {
    KyPointer<KyNode> node = new KyNode();
    EXPECT_TRUE(node->AddExtraData(new KyStringExtraData()));
    EXPECT_TRUE(node->AddExtraData(new KyIntegerExtraData(4)));
    EXPECT_TRUE(node->AddExtraData(new KyExtraData()));
    EXPECT_NE(node->GetExtraData(KyFixedString("KyStringED000")), nullptr);
    EXPECT_NE(node->GetExtraData(KyFixedString("KyIntegerED001")), nullptr);
    EXPECT_NE(node->GetExtraData(KyFixedString("KyED002")), nullptr);

    // The suffix is cut to five characters.
    KyPointer<KyNode> many = new KyNode();
    // The names n0 to n999 fill the node with 1000 items without using any generated name. The
    // next suffix would be ED1000, and cut to five characters it becomes ED100.
    for (int i = 0; i < 1000; ++i) {
        KyPointer<KyExtraData> item = new KyExtraData();
        item->SetName(KyFixedString(("n" + std::to_string(i)).c_str()));
        ASSERT_TRUE(many->AddExtraData(item));
    }
    EXPECT_TRUE(many->AddExtraData(new KyExtraData()));
    EXPECT_NE(many->GetExtraData(KyFixedString("KyED100")), nullptr);
}

TEST_F(ObjectTest, ExtraDataStaySortedAndRefuseDuplicates) {
    KyPointer<KyNode> node = new KyNode();
    // The names go in out of order, so the order checked below comes from the insertion and not
    // from the calls.
    for (const char* name : {"C", "A", "B"}) {
        KyPointer<KyExtraData> item = new KyExtraData();
        item->SetName(KyFixedString(name));
        EXPECT_TRUE(node->AddExtraData(item));
    }
    KyPointer<KyExtraData> duplicate = new KyExtraData();
    duplicate->SetName(KyFixedString("B"));
    EXPECT_FALSE(node->AddExtraData(duplicate));
    // A refused item must not keep a reference from the node. The count of 1 is the test's own
    // pointer.
    EXPECT_EQ(duplicate->GetRefCount(), 1u);
    ASSERT_EQ(node->GetExtraDataSize(), 3u);
    // EXPECT_LT on two text pointers compares addresses, not characters, so the order checked here
    // is that of the stored strings in memory and need not be alphabetical. Starting at 1 keeps i
    // - 1 from wrapping.
    for (uint16_t i = 1; i < 3; ++i)
        EXPECT_LT(node->GetExtraDataAt(i - 1)->GetName().GetText(), node->GetExtraDataAt(i)->GetName().GetText());
    for (const char* name : {"A", "B", "C"}) EXPECT_NE(node->GetExtraData(KyFixedString(name)), nullptr);
    EXPECT_TRUE(node->RemoveExtraData(KyFixedString("B")));
    EXPECT_FALSE(node->RemoveExtraData(KyFixedString("B")));
    // Two items are left after the removal, so index 2 is one past the end and yields null rather
    // than an item.
    EXPECT_EQ(node->RemoveExtraDataAt(2), 0u);
    KyPointer<KyNode> empty = new KyNode();
    EXPECT_FALSE(empty->RemoveExtraData(KyFixedString("A")));
}

TEST_F(ObjectTest, ExtraDataRecordsRoundTripAndReadOldForms) {
    KyPointer<KyNode> node = new KyNode();
    const float floats[] = {1.5f, -2.0f};
    const int32_t ints[] = {7, -8, 9};
    // The null entry in the middle checks that a missing string survives saving and loading
    // without shifting the strings after it.
    const char* texts[] = {"one", nullptr, "three"};
    const uint8_t bytes[] = {0, 255, 3};
    auto* color = new KyColorExtraData(KyColor{0.1f, 0.2f, 0.3f});
    auto* strings = new KySwitchStringExtraData();
    strings->SetArray(3, texts);
    strings->SetIndex(2);
    auto* binary = new KyBinaryExtraData();
    binary->SetData(3, bytes);
    auto* vector = new KyVectorExtraData();
    vector->SetValue(1, 2, 3, 4);
    // None of these items is given a name through SetName, so the adds depend on generated names
    // that differ; a repeated name would be refused.
    for (KyExtraData* item : std::initializer_list<KyExtraData*>{
             color, new KyFloatExtraData(0.25f), new KyFloatsExtraData(2, floats), new KyBooleanExtraData(true),
             new KyIntegersExtraData(3, ints), vector, new KyStringExtraData(KyFixedString("s")), strings,
             binary, new KyStringsExtraData()})
        ASSERT_TRUE(node->AddExtraData(item));
    // A colour given with three components has alpha 1, both from the constructor and, below, from
    // SetValue.
    EXPECT_EQ(color->GetValue().a, 1.0f);
    color->SetValue(KyColor{1, 1, 1});
    EXPECT_EQ(color->GetValue().a, 1.0f);

    ASSERT_TRUE(LoadBytes(SaveToBytes({node})));
    EXPECT_TRUE(node->IsEqual(Top(0)));

    // A boolean byte of 2 loads as true and saves as 1; vertex weights leave
    // their owner; an old file's inline names are read.
    kyf::FileBytes file;
    file.version = 0x14000005;
    file.classes = {"KyNode", "KyBooleanExtraData", "KyVertWeightsExtraData"};
    kyf::FieldWriter root = file.Writer();
    // After the name come a count of 2, links to objects 1 and 2 in file.objects, and 0xFFFFFFFF
    // for a link to nothing.
    root.Text("Root").U32(2).U32(1).U32(2).U32(0xFFFFFFFF);
    // The base class's fields go before the node's own. Fields are read in sequence, so swapping
    // these two calls would shift everything after them.
    kyf::PutAVObject(root, 0x10, 0, {});
    kyf::PutNode(root, {}, {});
    kyf::FieldWriter flag = file.Writer();
    flag.Text("Flag").U8(2);
    // Each pair is an index into file.classes and the record's bytes. Object 2, the vertex
    // weights, has an empty record; the root links to it, yet ends up with one extra-data item
    // instead of two.
    file.objects = {{0, root.Get()}, {1, flag.Get()}, {2, {}}};
    file.topObjects = {0};
    ASSERT_TRUE(LoadBytes(file.Build()));
    auto* loaded = static_cast<KyNode*>(Top(0));
    EXPECT_STREQ(loaded->GetName(), "Root");
    ASSERT_EQ(loaded->GetExtraDataSize(), 1u);
    auto* boolean = KyDynamicCast<KyBooleanExtraData>(loaded->GetExtraData(KyFixedString("Flag")));
    ASSERT_NE(boolean, nullptr);
    EXPECT_TRUE(boolean->GetValue());
    const std::vector<uint8_t> saved = SaveToBytes({loaded});
    const std::vector<uint8_t> flagBytes = {'F', 'l', 'a', 'g'};
    // The comparison with false makes this pass only when the bytes of "Flag" are found, so the
    // name read from the old form is written out again.
    EXPECT_EQ(std::search(saved.begin(), saved.end(), flagBytes.begin(), flagBytes.end()) == saved.end(), false);
    // The top-level list for one object fills the last eight bytes, so the ninth from the end is
    // the last byte of the last object, the flag. It was stored as 2 and must now be 1.
    EXPECT_EQ(saved[saved.size() - 9], 1u);  // the flag's byte, before the top-level list
}

TEST_F(ObjectTest, ExtraDataEqualityNeedsTheSameClassNameAndValues) {
    const float values[] = {1, 2};
    KyPointer<KyFloatsExtraData> a = new KyFloatsExtraData(2, values);
    KyPointer<KyFloatsExtraData> b = new KyFloatsExtraData(2, values);
    a->SetName(KyFixedString("a"));
    b->SetName(KyFixedString("b"));
    // The values match and only the names differ. The next pair turns this round: both are unnamed
    // and zero, but of different classes.
    EXPECT_FALSE(a->IsEqual(b));
    KyPointer<KyFloatExtraData> f = new KyFloatExtraData(0);
    KyPointer<KyIntegerExtraData> i = new KyIntegerExtraData(0);
    EXPECT_FALSE(f->IsEqual(i));
    KyPointer<KyFloatsExtraData> empty = new KyFloatsExtraData();
    // A count of 0 leaves the item empty although the array passed in has values. Reading index 0
    // then gives 0 and writing it is refused, with no access outside the array.
    empty->SetArray(0, values);
    EXPECT_EQ(empty->GetValue(0), 0.0f);
    EXPECT_FALSE(empty->SetValue(0, 1.0f));
}

TEST_F(ObjectTest, SwitchStringClonesKeepOnlyAnIndexInRange) {
    const char* texts[] = {"a", "b", "c"};
    // With three strings the valid indices are 0 to 2. A clone keeps 2, while 5 and -3 both become
    // -1.
    for (const auto& [index, expected] : {std::pair{5, -1}, std::pair{2, 2}, std::pair{-3, -1}}) {
        SCOPED_TRACE(index);
        KyPointer<KySwitchStringExtraData> item = new KySwitchStringExtraData();
        item->SetArray(3, texts);
        item->SetIndex(index);
        KyCloneContext context;
        KyPointer<KyObject> clone = item->CreateClone(context);
        EXPECT_EQ(static_cast<KySwitchStringExtraData*>(clone.Get())->GetIndex(), expected);
    }
}

TEST_F(ObjectTest, ClonesShareWhatTheSourceSharedAndNameByCopyType) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Arm"));
    KyPointer<TestProperty> shared = new TestProperty(KyProperty::kMaterial);
    KyPointer<KyNode> left = new KyNode();
    KyPointer<KyNode> right = new KyNode();
    left->AttachProperty(shared);
    right->AttachProperty(shared);
    root->AttachChild(left);
    root->AttachChild(right);
    KyPointer<KyNode> clone = static_cast<KyNode*>(root->Clone());
    auto* leftClone = static_cast<KyNode*>(clone->GetAt(0));
    auto* rightClone = static_cast<KyNode*>(clone->GetAt(1));
    // The clone gets its own copy of the property. The next check shows that the copy is made once
    // per cloning run and reused: both children were attached to one property, so their clones
    // must share one too.
    EXPECT_NE(leftClone->GetProperty(KyProperty::kMaterial), shared.Get());
    EXPECT_EQ(leftClone->GetProperty(KyProperty::kMaterial), rightClone->GetProperty(KyProperty::kMaterial));
    EXPECT_FALSE(clone->GetName().Exists());

    struct Row {
        int32_t copyType;
        const char* source;
        const char* expected;
    };
    // Type 0 drops the name, 1 keeps it and 2 appends "$". A source without a name stays nameless
    // under type 2 instead of becoming "$"; EXPECT_STREQ matches a null expectation only with a
    // null result.
    for (const Row& row : {Row{0, "Arm", nullptr}, Row{1, "Arm", "Arm"}, Row{2, "Arm", "Arm$"}, Row{2, nullptr, nullptr}}) {
        SCOPED_TRACE(row.copyType);
        KyPointer<KyNode> source = new KyNode();
        source->SetName(KyFixedString(row.source));
        KyCloneContext context;
        context.m_copyType = row.copyType;
        KyPointer<KyObject> copy = source->CloneWithProcess(context);
        EXPECT_STREQ(static_cast<KyNode*>(copy.Get())->GetName().GetText(), row.expected);
    }
}

TEST_F(ObjectTest, KindTestsWalkTheTypeRecords) {
    KyPointer<KyNode> node = new KyNode();
    EXPECT_FALSE(KyIsKindOf(&KyAVObject::ms_RTTI, nullptr));
    EXPECT_TRUE(KyIsKindOf(&KyAVObject::ms_RTTI, node));
    // The exact test looks at the object's own class only, so a base class that passes KyIsKindOf
    // fails here.
    EXPECT_FALSE(KyIsExactKindOf(&KyAVObject::ms_RTTI, node));
    EXPECT_TRUE(KyIsExactKindOf(&KyNode::ms_RTTI, node));
    EXPECT_EQ(KyDynamicCast<KyExtraData>(node.Get()), nullptr);
    // Four bytes hold three characters and the terminator, so "KyNode" is cut to "KyN". The call
    // still returns true, which means its result does not tell a caller that the name was
    // shortened.
    char name[4];
    EXPECT_TRUE(node->GetStreamClassName(name, sizeof(name)));
    EXPECT_STREQ(name, "KyN");
    KyDebugStringArray strings;
    node->GetDebugStrings(strings);
    EXPECT_STREQ(strings.GetAt(0), "--- KyObject ---");
    EXPECT_STREQ(strings.GetAt(strings.GetSize() - 1), "m_bVisual = false");
    // The value is narrowed to eight bits before printing: 300 - 256 = 44. The returned text
    // belongs to the caller, who releases it with tov::Free.
    char* text = KyGetDebugStringUInt8("a", 300);
    EXPECT_STREQ(text, "a = 44");
    tov::Free(text);
    text = KyGetDebugStringText("label", nullptr);
    EXPECT_STREQ(text, "label = NULL");
    tov::Free(text);
}

}  // namespace
}  // namespace kytest

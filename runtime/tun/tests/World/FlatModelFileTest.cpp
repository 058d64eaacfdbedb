// Flat-model files: every element, the role rules, the forgiving handling of
// misplaced or unknown parts, and entities made from a file on disk.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "WorldHarness.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using namespace tun;
using worldtest::World;

// Two tests share this text: one parses it from memory, the other writes it to disk and makes an
// entity from it. Both check its ids, so 17, 23, 301 and 401 must change here and there together;
// the component registered later in the disk test must also carry the mixin's name and id,
// Placeable and 23.
const char* const kLampFile = R"(<?xml version="1.0"?>
<modelGroup>
  <model id="17" name="Lamp">
    <trait value="Active"/>
    <mixin id="23" name="Placeable" type="BuiltinModel; ClientOnlyBuiltinModel"/>
    <property id="301" name="Brightness" type="Float32" source="Lamp">
      <set value="0.75"/>
      <trait value="Persisted"/>
    </property>
    <behavior id="401" name="Glow" type="Lua" source="Lamp">
      <trait value="NoBlock"/>
    </behavior>
    <extradata type="Editor" name="Icon">
      <entry type="String" key="file" value="lamp.dds"/>
    </extradata>
  </model>
</modelGroup>
)";

// gtest builds a new fixture object for each test, so each test starts with its own World and
// manager. That lets the tests reuse model id 1, the name M and small property ids without one
// test's records contradicting another's.
class FlatModelFile : public testing::Test {
protected:
    // Parses a text with a reader made for this one call, but against the fixture's shared
    // manager. What a file declares there, such as a mixin's name, can therefore still be asked
    // for after the call. The result is null when the text yields no model, and the model is not
    // published by reading.
    FlatModelPtr Read(const std::string& text) {
        FlatModelReader reader(&world.Models());
        return reader.LoadText(text.c_str(), "test");
    }
    // Wraps the body in a model with id 1 and name M. Bodies rely on that name: a property or
    // behaviour with source="M" names the enclosing model itself as its source.
    FlatModelPtr ReadModel(const std::string& body) {
        return Read("<model id=\"1\" name=\"M\">" + body + "</model>");
    }

    World world;
};

TEST_F(FlatModelFile, ReadsEveryElementOfAModel) {
    FlatModelPtr lamp = Read(kLampFile);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetName(), "Lamp");
    EXPECT_EQ(lamp->GetID(), 17u);
    EXPECT_EQ(lamp->GetTraits(), ModelTrait_Active);
    // The model's own id comes first, followed by the mixin's.
    EXPECT_EQ(lamp->GetModelIDs(), (FlatModel::ModelIDList{17, 23}));
    BuiltinModelDescriptor* placeable = lamp->FindBuiltinModelByName("Placeable");
    ASSERT_NE(placeable, nullptr);
    EXPECT_EQ(placeable->GetID(), 23u);
    // The mixin's type lists two kinds, yet the flags hold the plain builtin bit alone: the
    // client-only kind decides whether this client takes the descriptor and is not stored in it.
    EXPECT_EQ(placeable->GetFlags(), ModelTrait_BuiltinModel);
    // The lamp has been read but not added, so this id can only come from the names that reading
    // declares. The true argument includes those declared names in the search.
    EXPECT_EQ(world.Models().GetModelIDForName("Placeable", true), 23u);

    PropertyDescriptor* brightness = lamp->FindPropertyByName("Brightness");
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->GetID(), 301u);
    EXPECT_EQ(brightness->GetTraits(), PropertyTrait_Persisted);
    // Brightness names no replication group and gets bit 31 alone. Compare ReplicationGroup05 in
    // the next test, which gives 1 << 5.
    EXPECT_EQ(brightness->GetReplicationGroups(), 0x80000000u);
    EXPECT_EQ(brightness->GetDataType(), Float32Type::kDataType);
    float value = 0.0f;
    brightness->GetDefaultValue()->GetValue(301, &value);
    // An exact comparison is fine here because 0.75 has an exact binary form, and the variable
    // started at 0, so the number must have come from the file.
    EXPECT_EQ(value, 0.75f);

    BehaviorDescriptor* glow = lamp->FindBehaviorByName("Glow");
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetType(), BehaviorType_Lua);
    EXPECT_EQ(glow->GetTraits(), BehaviorTrait_NoBlock);
    EXPECT_EQ(glow->GetSource(), "Lamp");

    const FlatModel::ExtraDataList* editor = lamp->GetExtraData("Editor");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->size(), 1u);
    EXPECT_EQ((*editor)[0]->GetName(), "Icon");
    EXPECT_EQ((*editor)[0]->FindEntry("file")->value, "lamp.dds");
}

// Each property of this one model tries a single rule, and its id ties it to the check below. A
// property that is dropped or half understood must not disturb its neighbours, which is why good
// and bad ones are mixed in one text.
TEST_F(FlatModelFile, PropertyValuesTraitsAndSources) {
    FlatModelPtr model = ReadModel(R"(
        <trait value="BuiltinModel"/>
        <mixin id="5" name="Spinner" type="ReplicaBuiltinModel"/>
        <property id="10" name="Where" type="Point3"><set value="1 2 3"/><set value="4 5 6"/></property>
        <property id="11" name="Group" type="SInt32"><set value="1"/><trait value="ReplicationGroup05"/>
          <trait value="ReplicationGroup32"/><trait value="Nonsense"/></property>
        <property id="12" name="Server" type="SInt32"><set value="1"/><trait value="ServerOnly"/></property>
        <property id="13" name="Client" type="SInt32"><set value="1"/><trait value="ClientOnly"/></property>
        <property id="14" name="Target" type="EntityRef"><set value="77"/></property>
        <property id="15" name="Names" type="AssocString"><set index="b" value="2"/><set index="a" value="1"/></property>
        <property id="16" name="Own" type="SInt32" source="M"><set value="1"/></property>
        <property id="17" name="Spin" type="SInt32" source="Spinner"><set value="1"/></property>
        <property id="18" name="Strange" type="Quaternion"><set value="1"/></property>
        <property id="19" name="Bad" type="SInt32"><set value="x"/></property>
        <property id="0" name="NoId" type="SInt32"><set value="1"/></property>)");
    ASSERT_NE(model, nullptr);
    Point3Type::Value where;
    model->GetPropertyDescriptor(10)->GetDefaultValue()->GetValue(10, &where);
    // Where has two set elements without an index. The later one replaces the earlier, so 4 5 6
    // remains.
    EXPECT_EQ(where, (tov::Point3{4, 5, 6}));
    // Group names 05, 32 and an unknown word. The mask is 1 << 5 = 0x20 and the traits stay 0, so
    // neither ReplicationGroup32 nor Nonsense leaves a trace in either.
    EXPECT_EQ(model->GetPropertyDescriptor(11)->GetReplicationGroups(), 1u << 5);
    EXPECT_EQ(model->GetPropertyDescriptor(11)->GetTraits(), 0u);
    // The model's mask gathers the groups its properties name. Properties without a group carry
    // bit 31 themselves, as Brightness does, but that bit does not reach the model's mask.
    EXPECT_EQ(model->GetReplicationGroups(), 1u << 5);
    EXPECT_EQ(model->GetPropertyDescriptor(12), nullptr) << "server only, read by a client";
    ASSERT_NE(model->GetPropertyDescriptor(13), nullptr);
    EXPECT_EQ(model->GetPropertyDescriptor(13)->GetTraits(), 0u) << "role bits are not stored";
    // Starts at 5, which is neither the file's 77 nor the expected result, so an output left
    // untouched cannot pass the check.
    EntityID target = 5;
    model->GetPropertyDescriptor(14)->GetDefaultValue()->GetValue(14, &target);
    EXPECT_EQ(target, kInvalidEntityID) << "file entity ids are validated, never stored";
    uint32_t count = 0;
    model->GetPropertyDescriptor(15)->GetDefaultValue()->GetCount(15, count);
    // With an index, set elements add up instead of replacing one another: b and a make two
    // entries.
    EXPECT_EQ(count, 2u);
    // The model's own builtin descriptor makes its own properties builtin.
    EXPECT_EQ(model->GetPropertyDescriptor(16)->GetTraits(), PropertyTrait_FromBuiltinModel);
    // The trait follows the kind of the descriptor named as source. Spinner is a mixin of the
    // replica kind, so Spin is marked as coming from a replica builtin model, while Own above
    // takes its mark from the BuiltinModel trait of M.
    EXPECT_EQ(model->GetPropertyDescriptor(17)->GetTraits(), PropertyTrait_FromReplicaBuiltinModel);
    EXPECT_EQ(model->GetPropertyDescriptor(18), nullptr)
        << "unregistered type outside the tool role";
    // Starts at 9 so that the 0 read back is known to be the property's default. The property
    // itself survives a text that its type cannot parse; only the value is refused.
    int32_t bad = 9;
    model->GetPropertyDescriptor(19)->GetDefaultValue()->GetValue(19, &bad);
    EXPECT_EQ(bad, 0) << "a refused text keeps the default";
    // Id 0 is not accepted for a property, so NoId is left out of the model.
    EXPECT_EQ(model->GetPropertyDescriptor(0), nullptr);
}

// Read by a client, so the server-only behaviours show the role rules. A refused behaviour is
// absent from the model and does not make the whole read fail.
TEST_F(FlatModelFile, BehaviourKindsTraitsAndRoleRules) {
    FlatModelPtr model = ReadModel(R"(
        <behavior id="1" name="Now" type="C" source="Mod"><trait value="Immediate"/></behavior>
        <behavior id="2" name="Server" type="Lua" source="M"><trait value="ServerExecOnly"/>
          <trait value="RemotelyVisible"/></behavior>
        <behavior id="3" name="Hidden" type="Lua" source="M"><trait value="ServerExecOnly"/></behavior>
        <behavior id="4" name="Empty" type="Virtual"/>
        <behavior id="5" name="Both" type="Virtual" source="ignored"><invocation-order>
          <model name="A"/><model name=""/><model name="B"/></invocation-order></behavior>
        <behavior id="6" name="Declared" type="Abstract" source="M"/>
        <behavior id="7" name="Odd" type="Fortran" source="M"/>
        <behavior id="8" name="Sourceless" type="Lua"/>
        <behavior id="0" name="Zero" type="Lua" source="M"/>)");
    ASSERT_NE(model, nullptr);
    // 0x50 is two bits, 0x40 and 0x10: the file asks for Immediate alone, and the reader adds
    // NoBlock to it.
    EXPECT_EQ(model->FindBehaviorByName("Now")->GetTraits(), 0x50u);
    BehaviorDescriptor* server = model->FindBehaviorByName("Server");
    ASSERT_NE(server, nullptr);
    // ServerExecOnly together with RemotelyVisible leaves a client a stub of type Remote, without
    // the source and traits the file gave. Hidden has the first trait but not the second, so
    // nothing of it remains.
    EXPECT_EQ(server->GetType(), BehaviorType_Remote);
    EXPECT_EQ(server->GetSource(), "");
    EXPECT_EQ(server->GetTraits(), 0u);
    BehaviorDescriptor* both = model->FindBehaviorByName("Both");
    ASSERT_NE(both, nullptr);
    // The middle entry has an empty name and is skipped, and the rest keep their file order. The
    // source attribute of a virtual behaviour is dropped, as the next check shows.
    EXPECT_EQ(both->GetInvocationOrder(), (TextList{"A", "B"}));
    EXPECT_EQ(both->GetSource(), "");
    // The reasons in order: server only and not remotely visible, virtual without an invocation
    // order, abstract, an unknown type, Lua without a source, and id 0.
    for (const char* absent : {"Hidden", "Empty", "Declared", "Odd", "Sourceless", "Zero"}) {
        EXPECT_EQ(model->FindBehaviorByName(absent), nullptr) << absent;
    }
}

TEST_F(FlatModelFile, MixinsIdsAndTheToolRole) {
    FlatModelPtr model = Read(R"(<model id="0x10" name="Ids">
        <mixin id="010" name="Octal" type="ReplicaBuiltinModel,ServerOnlyReplicaBuiltinModel"/>
        <mixin id="12abc" name="Trailing" type="BuiltinModel Controller"/>
        <mixin name="NoId"/></model>)");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetID(), 16u);
    // Ids are read with C-style prefixes and stop at the first character that does not fit: 0x10
    // is 16, 010 is octal and gives 8, and 12abc gives 12. The mixin without an id adds nothing to
    // the list.
    EXPECT_EQ(model->GetModelIDs(), (FlatModel::ModelIDList{16, 8, 12}));
    // Octal includes a server-only kind, so a client gets no descriptor for it. Its id 8 stays in
    // the list above all the same, so a listed id does not prove that there is a builtin
    // descriptor.
    EXPECT_EQ(model->FindBuiltinModelByName("Octal"), nullptr);
    ASSERT_NE(model->FindBuiltinModelByName("Trailing"), nullptr);

    // The role is consulted while a file is read, so the flag has to be set before the next read.
    // The model read above keeps what it got as a client.
    world.Services().SetFlags(kRoleTool, true);
    FlatModelPtr tool = ReadModel(R"(<mixin id="9" name="Tooling" type="BuiltinModel"/>
        <property id="20" name="Q" type="Quaternion"><set value="1 2"/></property>
        <property id="21" name="QQ" type="AssocQuaternion"><set index="k" value="v"/></property>)");
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->FindBuiltinModelByName("Tooling"), nullptr) << "only tool builtins in a tool";
    ASSERT_NE(tool->GetPropertyDescriptor(20), nullptr);
    // A client drops a property of an unregistered type, but a tool keeps it as text under the
    // string class. The type name from the file is kept beside it, so the two can differ.
    EXPECT_EQ(tool->GetPropertyDescriptor(20)->GetPropertyClassID(), StringType::kClassID);
    EXPECT_EQ(tool->GetPropertyDescriptor(20)->GetTypeName(), "Quaternion");
    // The Assoc prefix is honoured even for an unknown type: the text goes into the associative
    // string class, so its index is not lost.
    EXPECT_EQ(tool->GetPropertyDescriptor(21)->GetPropertyClassID(), StringType::kAssocClassID);
}

TEST_F(FlatModelFile, MisplacedElementsAreIgnoredAndBadXmlGivesNothing) {
    FlatModelPtr model = ReadModel(R"(
        <set value="1"/>
        <property id="30" name="Kept" type="SInt32"><mixin id="99" name="Lost"/><set value="4"/></property>
        <entry key="loose" value="x"/>
        <trait value="NoSuchTrait"/>)");
    ASSERT_NE(model, nullptr);
    int32_t kept = 0;
    model->GetPropertyDescriptor(30)->GetDefaultValue()->GetValue(30, &kept);
    // The mixin inside the property is skipped without ending the property, so the set element
    // that follows it still applies.
    EXPECT_EQ(kept, 4);
    EXPECT_FALSE(model->ContainsModel(99));
    EXPECT_EQ(model->GetTraits(), 0u);

    EXPECT_EQ(Read("<model id=\"1\" name=\"Broken\"><property></model>"), nullptr);
    // Well-formed XML that holds no model also gives null, just as the mismatched tags above do.
    EXPECT_EQ(Read("<modelGroup/>"), nullptr);
    FlatModelPtr second =
        Read("<g><model id=\"1\" name=\"First\"/><model id=\"2\" name=\"Second\"/></g>");
    ASSERT_NE(second, nullptr);
    // With several models in one text, the last one is returned.
    EXPECT_EQ(second->GetName(), "Second");

    // A text that ends inside a UTF-8 sequence is refused without a read past
    // its end (where bytes would finish the model), one that nests past the
    // bound without going off the stack.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // 0xE2 opens a three-byte sequence, and the zero after it ends the text that c_str() shows the
    // reader. The explicit length 5 is needed to carry that zero into the string, because without
    // it the tail would be empty and there would be no bytes beyond the end to tempt a reader.
    EXPECT_EQ(Read(declared + "<model id=\"1\" name=\"\xE2" + std::string("\0x\"/>", 5)), nullptr);
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<model>";
    EXPECT_EQ(Read(deep), nullptr);
}

// The Lamp's builtin model, with no properties of its own.
class PlaceableComponent : public IBuiltinModelImpl {
    TOV_DECLARE_CLASS(PlaceableComponent, 0xE0F31020)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    const PropertyAccessorMap& GetPropertyAccessors() const override {
        // Made on first use, shared by all instances and not deleted, so the returned reference
        // stays valid however long a caller keeps it, even during exit.
        static PropertyAccessorMap* none = tov::NewObject<PropertyAccessorMap>();
        return *none;
    }
    static IBuiltinModel* Create() { return new PlaceableComponent(); }
};

}  // namespace

// Stands at global scope, so the unnamed namespace is closed before it and opened again after it.
TOV_IMPLEMENT_CLASS(PlaceableComponent, tun::IBuiltinModelImpl)

namespace {

TEST_F(FlatModelFile, EntitiesAreMadeFromAFileOnDisk) {
    fv_test::TempFolder folder;
    folder.Write("models/Lamp.flat", kLampFile);
    const std::string path = folder.Windows("models\\Lamp.flat");
    EXPECT_EQ(
        FlatModelReader(&world.Models()).LoadFile(folder.Windows("models\\Missing.flat").c_str()),
        nullptr);
    // The file is located as lamp and asked for as Lamp: the lookup does not depend on case.
    world.Models().SetLocatedModelFile("lamp", path.c_str());
    EXPECT_EQ(world.Models().ResolveModelPath("Lamp"), path.c_str());

    // Its builtin component cannot be made yet: no entity.
    EXPECT_EQ(world.Models().FactoryEntity("Lamp", 0, true), nullptr);
    // Name and id match the file's mixin. The same factory call now succeeds, so the failed
    // attempt above left nothing behind that blocks a second one; that attempt has to stay before
    // this line.
    ASSERT_TRUE(world.Models().RegisterBuiltinModel("Placeable", 23, &PlaceableComponent::Create));
    EntityPtr lamp = world.Models().FactoryEntity("Lamp", 0, true);
    ASSERT_NE(lamp, nullptr);
    EXPECT_NE(lamp->GetBuiltinModel(23), nullptr);
    ASSERT_NE(lamp->GetModel(), nullptr);
    EXPECT_EQ(lamp->GetModel()->GetName(), "Lamp");
    // Making the entity also published the model, and the entity points to that same object. The
    // property and behaviour names below were recorded by the same step.
    EXPECT_EQ(world.Models().FindModel("Lamp").Get(), lamp->GetModel());
    EXPECT_EQ(world.Models().GetPropertyIDForName("Brightness"), 301u);
    EXPECT_EQ(world.Models().GetBehaviorIDForName("Glow"), 401u);
    float brightness = 0.0f;
    EXPECT_EQ(lamp->GetPropertyValue(301, &brightness, Float32Type::kDataType), PropertyResult_Ok);
    // Nothing has set the value on this entity, so 0.75 is the default from the file, read through
    // the entity.
    EXPECT_EQ(brightness, 0.75f);
    EXPECT_EQ(world.Models().LoadModel("Lamp"), ModelLoad_AlreadyPublished);
    EXPECT_EQ(world.Models().FactoryEntity("Nothing", 0, true), nullptr);
}

}  // namespace

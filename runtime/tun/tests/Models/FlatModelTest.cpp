// Flat models and their descriptors: the lookups entities and the scheduler
// use, validity rules, and the diff and update of a reload.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Models/IFlatModelLookup.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Properties/TypedProperty.h"

namespace {

using namespace tun;

// Stands in for the manager: a few published models and declared names.
class FakeLookup : public IFlatModelLookup {
public:
    // Each call is counted before the search, so a name that isn't found still adds to loads. The
    // pointer handed back is raw and belongs to the models map; an unknown name gives null.
    FlatModel* FindOrLoadModel(const tov::utf8string& name) override {
        ++loads[name.c_str()];
        auto found = models.find(name.c_str());
        return found != models.end() ? found->second.Get() : nullptr;
    }
    // A published model's own id wins over a declared one. An id of 0 stands for none, so a
    // published model without an id falls through to the declared names, and those answer only
    // when useDeclared is set.
    FlatModelID GetModelIDForName(const tov::utf8string& name, bool useDeclared) override {
        auto found = models.find(name.c_str());
        if (found != models.end() && found->second->GetID() != 0) return found->second->GetID();
        auto declared = declaredIds.find(name.c_str());
        return useDeclared && declared != declaredIds.end() ? declared->second : 0;
    }
    // The reverse search goes through published models first, whatever useDeclared says. An id
    // that neither map knows gives the empty text, which the mixin test relies on.
    tov::utf8string GetModelNameForID(FlatModelID id, bool useDeclared) override {
        for (auto& entry : models) {
            if (entry.second->GetID() == id) return entry.first.c_str();
        }
        for (auto& entry : declaredIds) {
            if (useDeclared && entry.second == id) return entry.first.c_str();
        }
        return "";
    }

    // The models a test builds keep a plain pointer to this lookup, so each test declares the
    // lookup first and the models are destroyed before it.
    std::map<std::string, FlatModelPtr> models;
    // Names that have an id but no model behind them: FindOrLoadModel gives null for them, while
    // the id and name lookups can still answer.
    std::map<std::string, FlatModelID> declaredIds;
    std::map<std::string, int> loads;
};

// Builds a descriptor that AddProperty accepts: the text is parsed into a typed value, which then
// becomes the default. Without a default the model would refuse the property.
PropertyDescriptorPtr MakeFloatProperty(const char* name, PropertyID id, const char* value) {
    PropertyDescriptorPtr descriptor(new PropertyDescriptor(name, id, Float32Type::kClassID));
    descriptor->SetDataType(Float32Type::kDataType);
    TypedProperty<Float32Type> defaultValue;
    defaultValue.SetValueFromString(id, value);
    // This has to be an EXPECT: the ASSERT macros return without a value and so can't be used in a
    // function that returns a descriptor.
    EXPECT_EQ(descriptor->SetDefaultValue(&defaultValue), DefaultValue_Stored);
    return descriptor;
}

// The default source makes a Lua behaviour valid, since one with an empty source isn't. Note that
// the constructor takes the id before the name, the other way round from this helper.
BehaviorDescriptorPtr MakeBehavior(const char* name, BehaviorID id, uint32_t type,
                                   const char* source = "Lamp") {
    return BehaviorDescriptorPtr(new BehaviorDescriptor(id, name, source, type, 0));
}

TEST(FlatModel, TraitsTestEveryBitOfTheMask) {
    FlatModel model;
    model.SetTrait(ModelTrait_BuiltinModel, true);
    EXPECT_TRUE(model.ContainsTrait(ModelTrait_BuiltinModel));
    // One of the two asked bits is set, which is not enough: the test passes only when the whole
    // mask is present.
    EXPECT_FALSE(model.ContainsTrait(ModelTrait_BuiltinModel | ModelTrait_ReplicaBuiltinModel));
    model.SetTrait(ModelTrait_BuiltinModel, false);
    EXPECT_EQ(model.GetTraits(), 0u);
}

TEST(FlatModel, TheModelIdListHoldsItsOwnIdThenItsMixins) {
    FakeLookup lookup;
    lookup.declaredIds["Placeable"] = 23;
    FlatModel model(&lookup);
    EXPECT_TRUE(model.GetModelIDs().empty());
    // Zero means no id, so a model whose own id is still unset doesn't count as containing model
    // 0.
    EXPECT_FALSE(model.ContainsModel(0));
    // Adding zero is ignored too, otherwise the list would no longer be empty here.
    model.AddModelID(0);
    EXPECT_TRUE(model.GetModelIDs().empty());
    model.SetID(17);
    model.AddModelID(23);
    // No name is declared for 99. The id is kept all the same, giving the list 17, 23, 99.
    model.AddModelID(99);
    ASSERT_EQ(model.GetModelIDs().size(), 3u);
    EXPECT_EQ(model.GetModelIDs()[0], 17u);
    EXPECT_TRUE(model.ContainsModel(23));
    // No model is published here, so the name can only become 23 through the declared ids. A name
    // without an id is never contained.
    EXPECT_TRUE(model.ContainsModelByName("Placeable"));
    EXPECT_FALSE(model.ContainsModelByName("Unknown"));
    TextList mixins;
    // The model's own id is left out, so three ids give two names. The id 99 keeps its place as an
    // empty name instead of being dropped, so names and mixin ids stay in step.
    model.GetMixinModels(mixins);
    ASSERT_EQ(mixins.size(), 2u);
    EXPECT_EQ(mixins[0], "Placeable");
    EXPECT_EQ(mixins[1], "");
}

TEST(FlatModel, PropertiesNeedADefaultAndAreFoundByIdAndName) {
    FlatModel model;
    PropertyDescriptorPtr bare(new PropertyDescriptor("Bare", 5, Float32Type::kClassID));
    // The descriptor has a name, an id and a class but no default value, so it is refused and id 5
    // stays unknown below.
    EXPECT_FALSE(model.AddProperty(bare));
    PropertyDescriptorPtr brightness = MakeFloatProperty("Brightness", 301, "0.75");
    brightness->SetReplicationGroups(0x80000021);
    ASSERT_TRUE(model.AddProperty(brightness));
    ASSERT_TRUE(model.AddProperty(MakeFloatProperty("Alpha", 302, "1")));
    EXPECT_EQ(model.GetPropertyDescriptor(301), brightness.Get());
    EXPECT_EQ(model.FindPropertyByName("Brightness"), brightness.Get());
    EXPECT_TRUE(model.HasProperty(302));
    EXPECT_FALSE(model.HasProperty(5));
    // The top bit of 0x80000021 doesn't show in the model's groups, which leaves 0x21.
    EXPECT_EQ(model.GetReplicationGroups(), 0x21u);
    TextList names;
    model.GetPropertyNames(names);
    ASSERT_EQ(names.size(), 2u);
    // Names come out sorted, not in the order of adding: Alpha was added second.
    EXPECT_EQ(names[0], "Alpha");

    // A descriptor of the same id replaces the old one under both keys.
    ASSERT_TRUE(model.AddProperty(MakeFloatProperty("Glow", 301, "2")));
    // The old name must go along with the old descriptor. Otherwise a search by name would still
    // give a descriptor that the search by id no longer knows.
    EXPECT_EQ(model.FindPropertyByName("Brightness"), nullptr);
    EXPECT_EQ(model.GetPropertyDescriptor(301)->GetName(), "Glow");
}

// The look-up by id answers as the model's table of properties does, through
// the index's growth, replacements by id and by name, and a reload's
// removals: each id present gives its descriptor, every other id none.
TEST(FlatModel, EveryPropertyIsFoundByIdAndNoOtherThroughAddsReplacementsAndRemovals) {
    FlatModel model;
    // Holds raw pointers, and the checks compare addresses, so an equal descriptor in the wrong
    // place still fails.
    std::map<PropertyID, PropertyDescriptor*> expected;
    std::vector<PropertyID> ids;  // every id ever added
    // Everything is captured by reference, so each call sees the expected table as it stands at
    // that moment. The text given shows up in a failure and tells which stage broke.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& [id, descriptor] : expected)
            EXPECT_EQ(model.GetPropertyDescriptor(id), descriptor) << id;
        // Ids once added and later replaced or dropped must give null, which shows that a removal
        // leaves no stale entry in the index.
        for (PropertyID gone : ids) {
            if (expected.count(gone) == 0) {
                EXPECT_EQ(model.GetPropertyDescriptor(gone), nullptr) << gone;
            }
        }
        // Ids next to present ones, zero and the largest, none of them added.
        for (const auto& entry : expected) {
            for (PropertyID near : {entry.first + 1, entry.first - 1}) {
                if (expected.count(near) == 0) {
                    EXPECT_EQ(model.GetPropertyDescriptor(near), nullptr) << near;
                }
            }
        }
        for (PropertyID absent : {0u, 0xFFFFFFFFu, 0x9E3779B1u}) {
            if (expected.count(absent) == 0) {
                EXPECT_EQ(model.GetPropertyDescriptor(absent), nullptr) << absent;
            }
        }
        // The size catches leftovers that searches by id alone could miss.
        EXPECT_EQ(model.GetProperties().size(), expected.size());
    };
    check("empty");
    // Ids in no order, some a multiple of a power of two apart (the same
    // start of the search in a small index), past several sizes of it.
    for (uint32_t i = 0; i < 40; ++i) ids.push_back(0xEE542887u ^ (i * 0x01000000u));
    // The first forty ids differ only in their top byte and are all above 0xC0000000. These thirty
    // run from 1000 to 1203, so the two groups can't collide and 70 distinct ids result.
    for (uint32_t i = 0; i < 30; ++i) ids.push_back(1000 + 7 * i);
    // Keeps every descriptor alive to the end, even after the model lets go of it. If one were
    // freed, a later one could get the same address and a comparison of pointers could pass
    // wrongly.
    std::vector<PropertyDescriptorPtr> held;
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string name = "P" + std::to_string(i);
        held.push_back(MakeFloatProperty(name.c_str(), ids[i], "1"));
        ASSERT_TRUE(model.AddProperty(held.back()));
        expected[ids[i]] = held.back().Get();
        // Runs at i = 0, 9, 18 and so on up to 63, so the index is checked at eight sizes while it
        // grows.
        if (i % 9 == 0) check("adding");
    }
    check("added");
    // Taken before 77 joins the list, so the halving below works on the 70 original ids only.
    const size_t added = ids.size();
    // The same id again: the new descriptor stands for it.
    held.push_back(MakeFloatProperty("Again", ids[3], "2"));
    ASSERT_TRUE(model.AddProperty(held.back()));
    expected[ids[3]] = held.back().Get();
    // The same name under another id: the old id goes.
    held.push_back(MakeFloatProperty("P5", 77, "3"));
    ASSERT_TRUE(model.AddProperty(held.back()));
    // ids[5] stays in the list while it leaves the expected table, so the next check demands that
    // it is gone. The number of properties remains 70.
    ids.push_back(77);
    expected.erase(ids[5]);
    expected[77] = held.back().Get();
    check("replaced");

    // A reload keeps the first half and drops the rest.
    FlatModel fresh;
    for (size_t i = 0; i < added / 2; ++i) {
        // The name P5 moved to id 77, so the model has no descriptor for ids[5] and there is
        // nothing to pass on.
        if (i == 5) continue;
        fresh.AddProperty(model.GetPropertyDescriptor(ids[i]));
    }
    fresh.AddProperty(model.GetPropertyDescriptor(77));
    // The fresh model shares its descriptors with this one, so the surviving addresses must be
    // unchanged. Of the 70 properties, 34 from the first half and the one with id 77 remain, 35 in
    // all.
    model.UpdateFrom(fresh);
    for (size_t i = added / 2; i < added; ++i) expected.erase(ids[i]);
    check("reloaded");
}

TEST(PropertyDescriptor, DefaultValueAndValidityRules) {
    PropertyDescriptorPtr descriptor(new PropertyDescriptor("Speed", 7, Float32Type::kClassID));
    descriptor->SetDataType(Float32Type::kDataType);
    TypedProperty<SInt32Type> wrongClass;
    // The descriptor's class is a float, so an integer value is turned away and nothing is stored.
    // That is why the descriptor is still invalid and can take a default afterwards.
    EXPECT_EQ(descriptor->SetDefaultValue(&wrongClass), DefaultValue_Mismatch);
    EXPECT_FALSE(descriptor->IsValid());
    TypedProperty<Float32Type> value(2.0f);
    EXPECT_EQ(descriptor->SetDefaultValue(&value), DefaultValue_Stored);
    // A default can be set only once; even the same value again is answered with AlreadySet.
    EXPECT_EQ(descriptor->SetDefaultValue(&value), DefaultValue_AlreadySet);
    EXPECT_TRUE(descriptor->IsValid());
    // The descriptor holds its own copy.
    EXPECT_NE(descriptor->GetDefaultValue(), &value);
    EXPECT_TRUE(descriptor->GetDefaultValue()->Equals(&value));

    descriptor->SetTrait(PropertyTrait_FromBuiltinModel, true);
    // A property marked as coming from a builtin model must name its source. The trait alone makes
    // a valid descriptor invalid until SetSource is called.
    EXPECT_FALSE(descriptor->IsValid());
    descriptor->SetSource("Placeable");
    EXPECT_TRUE(descriptor->IsValid());

    PropertyDescriptorPtr twin = MakeFloatProperty("Speed", 7, "2");
    // Id, name and default agree, but traits and source differ, and these count for equality.
    EXPECT_FALSE(twin->Equals(descriptor));
    twin->SetTraits(descriptor->GetTraits());
    twin->SetSource("Placeable");
    EXPECT_TRUE(twin->Equals(descriptor));
    PropertyDescriptorPtr otherDefault = MakeFloatProperty("Speed", 7, "3");
    // Traits and source are made the same here, so the default, 3 against 2, is the only
    // difference left to find.
    otherDefault->SetTraits(descriptor->GetTraits());
    otherDefault->SetSource("Placeable");
    EXPECT_FALSE(otherDefault->Equals(descriptor));
}

TEST(BehaviorDescriptor, ValidityByType) {
    struct Case {
        uint32_t type;
        const char* source;
        bool withOrder;
        bool valid;
    };
    // Lua needs a source, while Remote does without. Virtual depends on having an invocation model
    // instead. Abstract, Invalid and the unknown type 9 fail even with a source.
    const Case cases[] = {
        {BehaviorType_Lua, "", false, false},         {BehaviorType_Lua, "Lamp", false, true},
        {BehaviorType_Remote, "", false, true},       {BehaviorType_Virtual, "", false, false},
        {BehaviorType_Virtual, "", true, true},       {BehaviorType_Abstract, "Lamp", false, false},
        {BehaviorType_Invalid, "Lamp", false, false}, {BehaviorType_C, "Mod", false, true},
        {BehaviorType_Python, "", false, false},      {9, "Lamp", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " source '" << c.source << "'");
        BehaviorDescriptorPtr behavior = MakeBehavior("Glow", 401, c.type, c.source);
        if (c.withOrder) behavior->AddInvocationModel("Base");
        EXPECT_EQ(behavior->IsValid(), c.valid);
    }
    // Type and source are the ones that pass in the table, so the zero id here and the empty name
    // below are what make these invalid.
    EXPECT_FALSE(MakeBehavior("Glow", 0, BehaviorType_Lua)->IsValid());
    EXPECT_FALSE(MakeBehavior("", 3, BehaviorType_Lua)->IsValid());
}

// Does nothing, as the test never calls it and needs only its address.
void NativeGlow(Entity*, tov::DataStream*) {}

TEST(BehaviorDescriptor, ResolvesNativesOnlyWhenRegistered) {
    BehaviorDescriptorPtr native = MakeBehavior("Glow", 401, BehaviorType_C, "LampModule");
    EXPECT_FALSE(native->Resolve());
    EXPECT_EQ(native->GetFunction(), nullptr);
    ASSERT_TRUE(RegisterNativeBehavior("LampModule", "Glow", &NativeGlow));
    // A pair of module and name can be registered once. A second try is refused, even with the
    // same function.
    EXPECT_FALSE(RegisterNativeBehavior("LampModule", "Glow", &NativeGlow));
    EXPECT_TRUE(native->Resolve());
    EXPECT_EQ(native->GetFunction(), &NativeGlow);
    EXPECT_TRUE(native->ContainsTrait(BehaviorTrait_Init));
    // Registrations aren't tied to an object in this test and would outlast it. Left in place,
    // this one would make the first registration fail if the test ran again in the same process.
    EXPECT_TRUE(UnregisterNativeBehavior("LampModule", "Glow"));

    BehaviorDescriptorPtr lua = MakeBehavior("Glow", 401, BehaviorType_Lua);
    // A Lua behaviour resolves without any registration.
    EXPECT_TRUE(lua->Resolve());
    EXPECT_TRUE(lua->ContainsTrait(BehaviorTrait_Init));
    BehaviorDescriptorPtr virtualOne = MakeBehavior("Glow", 401, BehaviorType_Virtual, "");
    virtualOne->AddInvocationModel("Base");
    // The invocation model makes this behaviour valid, but validity isn't enough: a virtual one
    // still doesn't resolve.
    EXPECT_FALSE(virtualOne->Resolve());
}

TEST(FlatModel, BehavioursWithAModelPrefixAreFoundInThatModel) {
    FakeLookup lookup;
    FlatModelPtr other(new FlatModel(&lookup));
    other->SetName("Other");
    other->AddBehavior(MakeBehavior("Jump", 500, BehaviorType_Lua, "Other"));
    // The fake finds a model by this key, not by the name set on the model, so the two must match.
    lookup.models["Other"] = other;

    FlatModel lamp(&lookup);
    lamp.SetName("Lamp");
    lamp.AddBehavior(MakeBehavior("Glow", 401, BehaviorType_Lua));
    lamp.AddBehavior(MakeBehavior("Blink", 402, BehaviorType_Lua));
    EXPECT_EQ(lamp.FindBehaviorByName("Glow")->GetID(), 401u);
    EXPECT_EQ(lamp.GetBehaviorDescriptor(402)->GetName(), "Blink");
    // The part before the colon names the model, which is fetched through the lookup. The plain
    // names above were answered by the lamp itself, so this is the first load of Other.
    EXPECT_EQ(lamp.FindBehaviorByName("Other:Jump")->GetID(), 500u);
    EXPECT_EQ(lookup.loads["Other"], 1);
    // The lookup gives null for this model, and the search passes that on as no behaviour found.
    EXPECT_EQ(lamp.FindBehaviorByName("Missing:Jump"), nullptr);
    // Glow exists in the lamp, but a prefix limits the search to the named model, with no return
    // to the own behaviours.
    EXPECT_EQ(lamp.FindBehaviorByName("Other:Glow"), nullptr);
    EXPECT_EQ(lamp.FindBehaviorOfModel("Other", "Jump")->GetID(), 500u);

    TextList sources;
    lamp.GetBehaviorSourceNames(sources);
    ASSERT_EQ(sources.size(), 2u);
    // Each entry joins source and name with a colon. Blink comes first although it was added last.
    EXPECT_EQ(sources[0], "Lamp:Blink");
    EXPECT_EQ(sources[1], "Lamp:Glow");
}

TEST(FlatModel, BuiltinModelsAndTheirProperties) {
    FlatModel model;
    model.AddBuiltinModel(new BuiltinModelDescriptor("Placeable", 23, ModelTrait_BuiltinModel));
    model.AddBuiltinModel(new BuiltinModelDescriptor("Audible", 9, ModelTrait_ReplicaBuiltinModel));
    BuiltinModelDescriptorList builtins;
    model.GetBuiltinModels(builtins);
    ASSERT_EQ(builtins.size(), 2u);
    EXPECT_EQ(builtins[0]->GetName(), "Audible");
    EXPECT_TRUE(model.HasBuiltinModel("Placeable"));
    // Names of builtin models are compared with regard to case.
    EXPECT_FALSE(model.HasBuiltinModel("placeable"));

    PropertyDescriptorPtr position = MakeFloatProperty("Height", 40, "0");
    position->SetSource("Placeable");
    model.AddProperty(position);
    PropertyDescriptorPtr width = MakeFloatProperty("Width", 30, "0");
    width->SetSource("Placeable");
    model.AddProperty(width);
    model.AddProperty(MakeFloatProperty("Own", 20, "0"));
    PropertyDescriptorList fromSource;
    model.GetPropertiesFromSource(*model.FindBuiltinModelByName("Placeable"), fromSource);
    ASSERT_EQ(fromSource.size(), 2u);
    // The result is ordered by id. Height was added first and also sorts first by name, yet its id
    // 40 comes after 30. The property without a source is left out.
    EXPECT_EQ(fromSource[0]->GetID(), 30u);
    EXPECT_EQ(fromSource[1]->GetID(), 40u);
}

// The builtin that keeps a property is resolved as the property or the
// builtin comes in, whichever is last, and follows a replaced descriptor.
TEST(FlatModel, EachPropertyNamesTheBuiltinOfItsSourceWhicheverCameFirst) {
    FlatModel model;
    PropertyDescriptorPtr early = MakeFloatProperty("Early", 40, "0");
    early->SetSource("Late");
    model.AddProperty(early);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 0u) << "no builtin of that name yet";
    model.AddBuiltinModel(new BuiltinModelDescriptor("Late", 77, ModelTrait_BuiltinModel));
    // Adding a builtin also goes over the properties already in the model, so the order of adding
    // doesn't matter.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 77u);
    PropertyDescriptorPtr after = MakeFloatProperty("After", 30, "0");
    after->SetSource("Late");
    model.AddProperty(after);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*after), 77u);
    PropertyDescriptorPtr own = MakeFloatProperty("Own", 20, "0");
    model.AddProperty(own);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*own), 0u);
    // The same id without a source, then the same name under another id.
    PropertyDescriptorPtr plain = MakeFloatProperty("Early", 40, "1");
    model.AddProperty(plain);
    // The new descriptor under id 40 has no source and must not inherit the 77 resolved for the
    // one it replaced.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*plain), 0u);
    PropertyDescriptorPtr renumbered = MakeFloatProperty("After", 31, "0");
    renumbered->SetSource("Late");
    model.AddProperty(renumbered);
    EXPECT_EQ(model.GetPropertyDescriptor(30), nullptr);
    // The name After moved from id 30 to 31, and the builtin is resolved afresh for the new
    // descriptor.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*renumbered), 77u);
    // A builtin given again under another id moves its properties along.
    model.AddBuiltinModel(new BuiltinModelDescriptor("Late", 78, ModelTrait_BuiltinModel));
    EXPECT_EQ(model.GetBuiltinModelIDFor(*renumbered), 78u);
    // One the model does not hold: by its source's name.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 78u);
}

TEST(FlatModel, EachBehaviourNamesTheBuiltinOfItsSourceAndIsFoundByIdAfterReplacements) {
    FlatModel model;
    BehaviorDescriptorPtr early = MakeBehavior("Shine", 40, BehaviorType_Builtin, "Late");
    model.AddBehavior(early);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 0u) << "no builtin of that name yet";
    model.AddBuiltinModel(new BuiltinModelDescriptor("Late", 77, ModelTrait_BuiltinModel));
    // The late builtin reaches behaviours already added, just as it does properties.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 77u);
    BehaviorDescriptorPtr after = MakeBehavior("Dim", 30, BehaviorType_Builtin, "Late");
    BehaviorDescriptorPtr script = MakeBehavior("Blink", 50, BehaviorType_Lua, "Lamp");
    model.AddBehavior(after);
    model.AddBehavior(script);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*after), 77u);
    EXPECT_EQ(model.GetBuiltinModelIDFor(*script), 0u);
    // Ids 30, 40 and 50 were added out of order. 35 lies between two present ids and 0 below them
    // all, so a search that settled for the nearest id would fail. The first entry spells out the
    // pair type because the braced ones after it can't supply it.
    for (const auto& [id, expected] : {std::pair<BehaviorID, BehaviorDescriptor*>{30, after.Get()},
                                       {40, early.Get()}, {50, script.Get()}, {35, nullptr}, {0, nullptr}})
        EXPECT_EQ(model.GetBehaviorDescriptor(id), expected) << "id " << id;
    // The same id under another name replaces it; the same name under another
    // id takes the old id away.
    BehaviorDescriptorPtr renamed = MakeBehavior("Glow", 40, BehaviorType_Lua, "Lamp");
    model.AddBehavior(renamed);
    EXPECT_EQ(model.GetBehaviorDescriptor(40), renamed.Get());
    EXPECT_EQ(model.FindBehaviorByName("Shine"), nullptr);
    // The replacement comes from a script, so the builtin id found for the former holder of id 40
    // must not stick to it.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*renamed), 0u);
    BehaviorDescriptorPtr renumbered = MakeBehavior("Dim", 31, BehaviorType_Builtin, "Late");
    model.AddBehavior(renumbered);
    EXPECT_EQ(model.GetBehaviorDescriptor(30), nullptr);
    EXPECT_EQ(model.GetBehaviorDescriptor(31), renumbered.Get());
    EXPECT_EQ(model.GetBuiltinModelIDFor(*renumbered), 77u);
    // A builtin given again under another id moves its behaviours along.
    model.AddBuiltinModel(new BuiltinModelDescriptor("Late", 78, ModelTrait_BuiltinModel));
    EXPECT_EQ(model.GetBuiltinModelIDFor(*renumbered), 78u);
    // One the model does not hold: by its source's name.
    EXPECT_EQ(model.GetBuiltinModelIDFor(*early), 78u);
    // A copy made by UpdateFrom answers for the other model's behaviours.
    FlatModel copy;
    // The copy starts out empty, so the behaviours, their index by id and the builtins must all
    // arrive through this one call.
    copy.UpdateFrom(model);
    EXPECT_EQ(copy.GetBehaviorDescriptor(31), renumbered.Get());
    EXPECT_EQ(copy.GetBehaviorDescriptor(50), script.Get());
    EXPECT_EQ(copy.GetBehaviorDescriptor(30), nullptr);
    EXPECT_EQ(copy.GetBuiltinModelIDFor(*renumbered), 78u);
}

TEST(FlatModel, ExtraDataIsKeptByType) {
    FlatModel model;
    ExtraDataPtr icon(new ExtraData("Icon", "Editor"));
    icon->AddEntry({"String", "file", "lamp.dds"});
    // A second entry with the same name: the later value is the one FindEntry gives below.
    icon->AddEntry({"String", "file", "lamp2.dds"});
    model.AddExtraData(icon);
    model.AddExtraData(new ExtraData("Hint", "Editor"));
    // Blocks are grouped by the second argument of the constructor, so Icon and Hint share one
    // list in the order they were added. A type that was never added gives null, not an empty
    // list.
    const FlatModel::ExtraDataList* blocks = model.GetExtraData("Editor");
    ASSERT_NE(blocks, nullptr);
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ((*blocks)[0]->FindEntry("file")->value, "lamp2.dds");
    EXPECT_EQ(model.GetExtraData("Other"), nullptr);
}

TEST(FlatModel, DiffAndUpdateFollowAReloadedFile) {
    FakeLookup lookup;
    // The models hold only mixin ids, and DiffMixins reports names, so the lookup must know a name
    // for both 2 and 3.
    lookup.declaredIds["A"] = 2;
    lookup.declaredIds["B"] = 3;
    FlatModelPtr old(new FlatModel(&lookup));
    old->SetName("Lamp");
    old->SetID(1);
    old->AddModelID(2);
    old->AddProperty(MakeFloatProperty("Same", 10, "1"));
    old->AddProperty(MakeFloatProperty("Changed", 11, "1"));
    old->AddProperty(MakeFloatProperty("Gone", 12, "1"));
    old->AddBuiltinModel(new BuiltinModelDescriptor("A", 2, ModelTrait_BuiltinModel));

    FlatModelPtr fresh(new FlatModel(&lookup));
    fresh->SetName("Lamp");
    fresh->SetID(1);
    fresh->AddModelID(3);
    fresh->AddProperty(MakeFloatProperty("Same", 10, "1"));
    fresh->AddProperty(MakeFloatProperty("Changed", 11, "2"));
    fresh->AddProperty(MakeFloatProperty("New", 13, "1"));
    fresh->AddBehavior(MakeBehavior("Glow", 401, BehaviorType_Lua));
    fresh->SetTrait(ModelTrait_Active, true);

    PropertyDescriptorList unchanged, added, changed, removed;
    // The direction is from this model to the one given: added means present only in the fresh
    // one, removed only in the old. Id 11 is in both with defaults 1 and 2, so it counts as
    // changed.
    old->DiffProperties(*fresh, unchanged, added, changed, removed);
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0]->GetID(), 10u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->GetID(), 13u);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]->GetID(), 11u);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0]->GetID(), 12u);

    TextList mixinsAdded, mixinsRemoved;
    old->DiffMixins(*fresh, mixinsAdded, mixinsRemoved);
    EXPECT_EQ(mixinsAdded, TextList{"B"});
    EXPECT_EQ(mixinsRemoved, TextList{"A"});
    BuiltinModelDescriptorList onlyHere, onlyThere;
    old->DiffBuiltinModels(*fresh, onlyHere, onlyThere);
    // Only the old model has the builtin A. Unlike the mixin diff, the first list here holds what
    // this model has and the other lacks.
    EXPECT_EQ(onlyHere.size(), 1u);
    EXPECT_TRUE(onlyThere.empty());

    FlatModel* identity = old.Get();
    // The update works in place, so pointers to the model taken earlier stay good. The diffs have
    // to come before it, as afterwards the old contents are gone.
    old->UpdateFrom(*fresh);
    EXPECT_EQ(old.Get(), identity);
    EXPECT_EQ(old->FindPropertyByName("Gone"), nullptr);
    // The changed list carries the very descriptor the model holds after the update, so what a
    // caller took from the diff remains current.
    EXPECT_EQ(old->GetPropertyDescriptor(11), changed[0].Get());
    EXPECT_NE(old->GetPropertyDescriptor(13), nullptr);
    EXPECT_NE(old->FindBehaviorByName("Glow"), nullptr);
    EXPECT_TRUE(old->ContainsTrait(ModelTrait_Active));
    EXPECT_TRUE(old->ContainsModel(3));
    // The mixin list is replaced, not merged, and the same goes for the builtins below.
    EXPECT_FALSE(old->ContainsModel(2));
    EXPECT_FALSE(old->HasBuiltinModel("A"));
}

}  // namespace

// The object-effect flags: the component stamps both onto every object of
// its entity's scene graph when the set is finished, keeping existing
// properties; the property's stream form, clone and equality.
#include <gtest/gtest.h>

#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/components/ObjectEffect.h"
#include "Application/Win32/tests/OneEntityScene.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

using OneScene = apptest::OneEntityScene;

// Checks the component and then its property, each through live engine objects. The first test
// spawns an entity whose model carries the component, sets both flags through the property facade,
// hands the entity a two-node scene graph through the installed queries and fires the lifecycle
// stages by hand. The second test needs no entity: it sends a property through a stream, a clone
// and a comparison. Both need the string table and the engine started first, and teardown undoes
// those steps in reverse.
class ObjectEffect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        TQSetComponentSceneQueries(&scenes);
    }
    void TearDown() override {
        TQSetComponentSceneQueries(nullptr);
        // The scene is a fixture member and outlives TearDown, so its nodes are released here,
        // while the engine is still up.
        scenes.root = nullptr;
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    OneScene scenes;
};

TEST_F(ObjectEffect, TheComponentsFlagsReachEveryObjectOnceTheSetIsFinished) {
    gameworld::World world;
    std::string model = gameworld::Model("Plane", 0x51000020, "");
    // The mixin goes right behind the first '>' of the model text, so it becomes the first child
    // of the opening tag.
    model.insert(model.find('>') + 1, "<mixin id=\"" + std::to_string(kTQObjectEffectModelID) +
                                          "\" name=\"TQObjectEffectComponent\" type=\"BuiltinModel\"/>");
    TQRegisterGameComponents(*world.models);
    world.AddModel(model);
    world.Start();
    tun::EntityPtr entity = world.Spawn("Plane");
    ASSERT_NE(entity, nullptr);
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQObjectEffectComponent::kClassID);
    ASSERT_NE(found, nullptr);
    // The lookup was by this class's ID, which is what makes the unchecked cast valid.
    auto* component = static_cast<TQObjectEffectComponent*>(found.Get());
    // The flags are UInt8 properties of the component.
    tun::IProperty* facade = component->GetPropertyFacade();
    const uint8_t one = 1;
    ASSERT_EQ(facade->SetValue(TQObjectEffectComponent::kFlagAProperty, &one), 0);
    ASSERT_EQ(facade->SetValueFromString(TQObjectEffectComponent::kFlagBProperty, tov::utf8string("2")), 0);
    EXPECT_EQ(facade->GetDataType(TQObjectEffectComponent::kFlagBProperty), 0xF0000004u);
    EXPECT_EQ(component->m_flagA, 1);
    EXPECT_EQ(component->m_flagB, 2);

    // The ID exists only after the spawn, and the queries return the root for this owner alone;
    // any other ID gets null.
    scenes.owner = entity->GetID();
    scenes.root = new KyNode();
    KyPointer<KyNode> child(new KyNode());
    scenes.root->AttachChild(child);
    // The child starts with a property of its own, while the root has none, so one pass covers
    // both creating and updating.
    KyPointer<TQObjectEffectProperty> kept(new TQObjectEffectProperty());
    child->AttachProperty(kept);
    // An earlier lifecycle stage must leave the graph alone: the root still has no property after
    // it.
    component->OnLifecycleEnd(tun::kLifecycleAssetsLoaded);
    EXPECT_EQ(scenes.root->GetProperty(KyProperty::kObjectEffect), nullptr);
    component->OnLifecycleEnd(tun::kLifecycleSetFinished);
    for (KyAVObject* object : {static_cast<KyAVObject*>(scenes.root.Get()), static_cast<KyAVObject*>(child.Get())}) {
        auto* property = KyDynamicCast<TQObjectEffectProperty>(object->GetProperty(KyProperty::kObjectEffect));
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->flagA, 1);
        EXPECT_EQ(property->flagB, 2);
    }
    // The same pointer proves that the existing property was updated in place and not replaced.
    EXPECT_EQ(child->GetProperty(KyProperty::kObjectEffect), kept.Get());
}

TEST_F(ObjectEffect, ThePropertyStreamsBothFlagsAndComparesTheFirst) {
    TQRegisterObjectEffectPropertyLoader();
    KyPointer<TQObjectEffectProperty> property(new TQObjectEffectProperty());
    // The two values differ, so flags swapped on the way through the stream would show.
    property->flagA = 1;
    property->flagB = 7;
    KyStream writer;
    writer.InsertObject(property);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(writer.Save(buffer, size));
    KyStream reader;
    const bool loaded = reader.Load(buffer, size);
    // The caller frees the saved buffer, and does so before the assertion, so a failed load does
    // not leak it.
    tov::Free(buffer);
    ASSERT_TRUE(loaded);
    auto* read = KyDynamicCast<TQObjectEffectProperty>(reader.GetObjectAt(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->flagA, 1);
    EXPECT_EQ(read->flagB, 7);
    KyPointer<KyObject> clone(property->Clone());
    auto* copied = KyDynamicCast<TQObjectEffectProperty>(clone.Get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->flagB, 7);
    // Only the first flag counts for equality: 7 against 0 in flagB still compares equal, 1
    // against 0 in flagA does not.
    copied->flagB = 0;
    EXPECT_TRUE(copied->IsEqual(property));
    copied->flagA = 0;
    EXPECT_FALSE(copied->IsEqual(property));
}

}  // namespace

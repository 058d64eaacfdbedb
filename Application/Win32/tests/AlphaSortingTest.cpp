// The alpha-sorting component: sort values from the nearest named object,
// the property kept and rewritten, the wait for assets and the entity set,
// the pending list's retry, and the property's stream form.
#include <gtest/gtest.h>

#include "game/presentation/render/AlphaSortingProperty.h"
#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/tests/OneEntityScene.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

using Scenes = apptest::OneEntityScene;

// Exercises the alpha-sorting component on a small named rig, and its property alone in a stream.
// The fixture prepares an entity and a component but no scene graph; a test builds the graph when
// it wants one, because Apply without a graph only puts the component on the pending list. Results
// are read from the meshes through SortValueOf, where a missing property fails the test under the
// object's name and gives 0xFFFF, a value no test expects. The pending list and the scene queries
// are shared by the whole process, so TearDown clears both.
uint16_t SortValueOf(const KyAVObject* object) {
    const auto* property =
        KyDynamicCast<TQAlphaSortingProperty>(object->GetProperty(KyProperty::kAlphaSorting));
    EXPECT_NE(property, nullptr) << object->GetName().GetText();
    return property != nullptr ? property->m_sortFlags : 0xFFFF;
}

using apptest::EngineLibraries;

// Default value 3, table entries Arm 7 and Glass 9; the tests' expected numbers come from these.
class AlphaSorting : public EngineLibraries {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the engine libraries are up for as
        // long as the scene objects exist.
        EngineLibraries::SetUp();
        // The model has to be known before the world starts and an entity of it is spawned.
        world.AddModel(gameworld::Model("Sorted", 0x51000010, ""));
        world.Start();
        entity = world.Spawn("Sorted");
        ASSERT_NE(entity, nullptr);
        // Hands out the address of a fixture member, which TearDown must take back before the
        // fixture dies.
        TQSetComponentSceneQueries(&scenes);
        component = new TQAlphaSortingComponent();
        ASSERT_TRUE(component->Init(entity.Get(), tun::PropertyDescriptorList()));
        component->m_sortValue = 3;
        component->m_sortTable = {{tov::utf8string("Arm"), 7}, {tov::utf8string("Glass"), 9}};
    }
    void TearDown() override {
        // The pending list goes first, so that it no longer names a component about to be detached
        // and released.
        TQAlphaSortingComponent::ClearPending();
        TQSetComponentSceneQueries(nullptr);
        // googletest runs TearDown even when an ASSERT has stopped SetUp early, so the component
        // may not exist yet.
        if (component) component->DetachOwner();
        component = nullptr;
        scenes.root = nullptr;
        EngineLibraries::TearDown();
    }
    // Root "Rig" { Arm { Hand (mesh), Glass (mesh) }, Body (mesh) }.
    void BuildScene() {
        // The three mesh pointers are borrowed from the rig and hold only while scenes.root keeps
        // it.
        const apptest::RigMeshes rig = apptest::BuildRig(scenes, entity->GetID());
        hand = rig.hand;
        glass = rig.glass;
        body = rig.body;
    }

    // Members are destroyed in reverse order: the component goes before the entity, and the entity
    // before its world.
    gameworld::World world;
    tun::EntityPtr entity;
    Scenes scenes;
    tov::SmartPointer<TQAlphaSortingComponent> component;
    KyMesh* hand = nullptr;
    KyMesh* glass = nullptr;
    KyMesh* body = nullptr;
};

// The search climbs from the mesh: Hand has no entry, its parent Arm gives 7; Glass stops at its
// own 9; neither Body nor Rig has an entry, so the default 3 remains.
TEST_F(AlphaSorting, GeometryTakesTheNearestNamedValueOrTheDefault) {
    BuildScene();
    component->Apply(false);
    EXPECT_EQ(SortValueOf(hand), 7);   // its parent's name
    EXPECT_EQ(SortValueOf(glass), 9);  // its own name before its parent's
    EXPECT_EQ(SortValueOf(body), 3);   // the default
    // Nodes that are not geometry get nothing.
    EXPECT_EQ(scenes.root->GetProperty(KyProperty::kAlphaSorting), nullptr);
    // A component that found its scene graph must not be listed for a retry.
    EXPECT_EQ(TQAlphaSortingComponent::GetPendingCount(), 0u);
}

TEST_F(AlphaSorting, AnExistingPropertyIsKeptAndGetsTheNewValue) {
    BuildScene();
    component->Apply(false);
    KyProperty* kept = hand->GetProperty(KyProperty::kAlphaSorting);
    body->RemoveProperty(KyProperty::kAlphaSorting);  // made again
    // With Arm gone, nothing from Hand up to Rig has an entry, so hand falls to the new default
    // 11. Its property object stays the same, while body's is created anew.
    component->m_sortTable.erase(tov::utf8string("Arm"));
    component->m_sortValue = 11;
    component->Apply(false);
    EXPECT_EQ(hand->GetProperty(KyProperty::kAlphaSorting), kept);
    EXPECT_EQ(SortValueOf(hand), 11);
    EXPECT_EQ(SortValueOf(body), 11);
}

// Neither stage is enough alone: after the assets the meshes are still untouched, and the end of
// the entity set brings the sort.
TEST_F(AlphaSorting, SortsOnlyOnceAssetsAndTheEntitySetAreDone) {
    BuildScene();
    component->OnLifecycleEnd(tun::kLifecycleAssetsLoaded);
    EXPECT_EQ(hand->GetProperty(KyProperty::kAlphaSorting), nullptr);
    component->OnLifecycleEnd(tun::kLifecycleSetFinished);
    EXPECT_EQ(SortValueOf(hand), 7);
}

TEST_F(AlphaSorting, WithoutASceneGraphTheComponentWaitsUntilARetrySorts) {
    component->Apply(false);
    component->Apply(false);  // listed once however often it is tried
    EXPECT_EQ(TQAlphaSortingComponent::GetPendingCount(), 1u);
    // A retry that still finds no graph must keep the component listed, or it would never be
    // sorted.
    TQAlphaSortingComponent::RetryPending();
    EXPECT_EQ(TQAlphaSortingComponent::GetPendingCount(), 1u);
    BuildScene();
    TQAlphaSortingComponent::RetryPending();
    EXPECT_EQ(TQAlphaSortingComponent::GetPendingCount(), 0u);
    EXPECT_EQ(SortValueOf(glass), 9);
}

TEST_F(AlphaSorting, APendingComponentWhoseEntityWentIsDropped) {
    component->Apply(false);
    ASSERT_EQ(TQAlphaSortingComponent::GetPendingCount(), 1u);
    component->DetachOwner();
    // There is still no scene here, so the entry can leave the list only because its owner is
    // gone.
    TQAlphaSortingComponent::RetryPending();
    EXPECT_EQ(TQAlphaSortingComponent::GetPendingCount(), 0u);
}

TEST_F(AlphaSorting, InitSucceedsForEntitiesOfAnyModel) {
    // The spawned entity is of neither actor model.
    tov::SmartPointer<TQAlphaSortingComponent> other(new TQAlphaSortingComponent());
    EXPECT_TRUE(other->Init(entity.Get(), tun::PropertyDescriptorList()));
    other->DetachOwner();
}

using AlphaSortingProperty = EngineLibraries;

// 0xBEEF has two different bytes, so a lost or swapped byte would show after the round trip.
TEST_F(AlphaSortingProperty, StreamsCloneAndCompareTheValue) {
    // Registered before loading, as the reader needs the loader to create the class again.
    TQRegisterAlphaSortingPropertyLoader();
    KyPointer<TQAlphaSortingProperty> property(new TQAlphaSortingProperty());
    property->m_sortFlags = 0xBEEF;
    KyStream writer;
    writer.InsertObject(property);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(writer.Save(buffer, size));
    KyStream reader;
    const bool loaded = reader.Load(buffer, size);
    // The buffer from Save belongs to the caller. It is freed before the assertion, so a failed
    // load does not leak it.
    tov::Free(buffer);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(reader.GetObjectCount(), 1u);
    auto* read = KyDynamicCast<TQAlphaSortingProperty>(reader.GetObjectAt(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_sortFlags, 0xBEEF);
    EXPECT_TRUE(read->IsEqual(property));

    KyPointer<KyObject> clone(property->Clone());
    auto* copied = KyDynamicCast<TQAlphaSortingProperty>(clone.Get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_sortFlags, 0xBEEF);
    // Changing the clone shows that it is a separate object and that IsEqual compares the value.
    copied->m_sortFlags = 1;
    EXPECT_FALSE(copied->IsEqual(property));
}

}  // namespace

// Hardware instancing of flagged entities: groups of a model's mesh filled
// to their capacity, group scene graphs that come and go with the shown
// instances, entities that wait for their scene graph, and the undoing of
// instancing, over entities of a small world and scene graphs held by a
// recording stand-in of the scene-graph and light services.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/presentation/render/AlphaSortingProperty.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/session/entities/InstanceGroups.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Strings/InternedString.h"

namespace instancetest {
namespace {

using Groups = TQInstanceGroups;
namespace Instancing = KyInstancingUtilities;

// Builds one property element with its ID in decimal. The strings are pasted in unescaped, so
// callers must pass text that is valid inside an XML attribute.
std::string Prop(const char* name, uint32_t id, const char* type, const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><set value=\"" + value + "\"/></property>";
}

// Entities of such a model start flagged, visible, unstretched and without offset, so a test needs
// to write only the property it is about. The first '>' of the text closes the model tag, which is
// where SetUp inserts its mixins.
std::string FlaggedModel(const char* name, uint32_t id) {
    return "<model id=\"" + std::to_string(id) + "\" name=\"" + name + "\">" +
           Prop("UseInstancing", Groups::kUseInstancingProperty, "Boolean", "true") +
           Prop("Visible", Groups::kVisibleProperty, "Boolean", "true") +
           Prop("InstanceScale", Groups::kInstanceScaleProperty, "Point3", "1, 1, 1") +
           Prop("InstanceOffset", Groups::kInstanceOffsetProperty, "Point3", "0, 0, 0") + "</model>";
}

// A cube of twelve triangles named "Body", at (1, 2, 3) under its root.
KyPointer<KyMesh> MakeBody() {
    using S = KyDataStream;
    using E = KyDataStreamElement;
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString("Body"));
    std::vector<float> corners;
    // The three low bits of i are the corner's x, y and z: i = 5 gives (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        corners.insert(corners.end(), {float(i & 1), float((i >> 1) & 1), float(i >> 2)});
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 8,
                    S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_VERTEX,
                    corners.data());
    std::vector<uint16_t> indices;
    // Three indices for each of twelve triangles make 36, and the remainder keeps each one within
    // the eight corners: 35 becomes 3.
    for (int i = 0; i < 36; ++i) indices.push_back(static_cast<uint16_t>(i % 8));
    mesh->AddStream(KySemantic::Index(), 0, E::F_UINT16_1, 36,
                    S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_INDEX,
                    indices.data());
    // The bounding sphere of the unit cube: its centre, and half the diagonal, the square root of
    // 3 divided by 2.
    mesh->SetModelBound({{0.5f, 0.5f, 0.5f}, 0.8660254f});
    // A position away from the origin lets a test tell an instance placed like its mesh from one
    // left at zero.
    mesh->SetTranslate({1.0f, 2.0f, 3.0f});
    return mesh;
}

// Scene graphs by entity and by handle, and what was asked.
class RecordingWorld : public ITQInstancingWorld {
public:
    // Looks up without inserting, so asking about an entity that has no scene graph leaves the map
    // as it was. The null answer is how a test presents an entity whose scene graph has yet to
    // come.
    KyAVObject* GetSceneGraph(tun::EntityID entity) override {
        auto found = scenes.find(entity);
        return found != scenes.end() ? found->second.Get() : nullptr;
    }
    // Handles count up from 1 and are not reused, so 0 stays free for a group without a scene
    // graph, and a graph made again can be told from the one removed. The map's reference keeps
    // the node alive until its handle is removed.
    uint32_t CreateSceneGraph(KyNode* node) override {
        handles[next] = node;
        return next++;
    }
    void RemoveSceneGraph(uint32_t handle) override {
        handles.erase(handle);
        ++removed;
    }
    void RefreshSceneGraph(uint32_t handle) override { ++refreshed[handle]; }
    void LightNode(KyNode*) override { ++lit; }
    // Counted per handle, so that one group lit twice does not look like two groups lit once.
    void AddEntityLights(uint32_t handle, tun::EntityID) override { ++lightsAdded[handle]; }

    // The entity's own scene graph: a root with the body mesh.
    KyMesh* GiveSceneGraph(tun::EntityID entity) {
        // The returned mesh is a borrowed pointer: it lives as long as the root kept in the map.
        // The body is attached first, and Body() relies on finding it as child 0. A second call
        // for the same entity replaces its root.
        KyPointer<KyNode> root(new KyNode(2));
        KyPointer<KyMesh> body = MakeBody();
        root->AttachChild(body);
        scenes[entity] = root;
        return body;
    }

    std::map<tun::EntityID, KyPointer<KyNode>> scenes;
    std::map<uint32_t, KyPointer<KyNode>> handles;
    std::map<uint32_t, int> refreshed;
    std::map<uint32_t, int> lightsAdded;
    uint32_t next = 1;
    int removed = 0;
    int lit = 0;
};

class InstanceGroupsTest : public testing::Test {
protected:
    // The libraries start before the first model is added, and TearDown closes them in the reverse
    // order.
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        // A target that draws real instances.
        KyMeshModifier::SetTargetPlatform(2);
        world.AddModel(FlaggedModel("Crate", 0x0C0A7E01));
        world.AddModel(FlaggedModel("Barrel", 0x0BA22E01));
        // The built-in component models are registered before the two models that name them as
        // mixins are added.
        TQRegisterGameComponents(*world.models);
        std::string sorted = FlaggedModel("SortedCrate", 0x50C7ED01);
        // Inserting just behind the first '>' puts the mixin inside the model element, ahead of
        // its properties.
        sorted.insert(sorted.find('>') + 1,
                      "<mixin id=\"" + std::to_string(kTQComponentModelID) +
                          "\" name=\"TQComponent\" type=\"BuiltinModel\"/>");
        world.AddModel(sorted);
        // A gem's model may carry the alpha-sorting component.
        std::string gem = FlaggedModel("SortedGem", 0x48CCC02D);
        gem.insert(gem.find('>') + 1,
                   "<mixin id=\"" + std::to_string(kTQAlphaSortingModelID) +
                       "\" name=\"TQAlphaSortingComponent\" type=\"BuiltinModel\"/>");
        world.AddModel(gem);
        world.Start();
    }
    void TearDown() override {
        // Groups and scene graphs go before the libraries that made them.
        groups.reset();
        scene.scenes.clear();
        scene.handles.clear();
        entities.clear();
        KyMeshModifier::ClearTargetPlatform();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }

    // Keeps a reference to each spawned entity in order, so entities[i] is the one from the i-th
    // call, counted from 0. Spawning does not tell the groups: each test makes that call itself.
    // Without a scene graph the entity can only wait.
    tun::Entity* Add(const char* model = "Crate", bool withScene = true) {
        entities.push_back(world.Spawn(model));
        tun::Entity* entity = entities.back();
        if (withScene) scene.GiveSceneGraph(entity->GetID());
        return entity;
    }
    void SetBool(tun::Entity* entity, tun::PropertyID id, bool value) {
        entity->SetPropertyValue(id, &value, tun::BooleanType::kDataType);
    }
    void SetPoint(tun::Entity* entity, tun::PropertyID id, tov::Point3 value) {
        entity->SetPropertyValue(id, &value, tun::Point3Type::kDataType);
    }
    // The entity must have been given a scene graph. The map's index operator would otherwise
    // insert a null root, and the cast is unchecked, so child 0 has to be the body mesh.
    KyMesh* Body(tun::Entity* entity) {
        return static_cast<KyMesh*>(scene.scenes[entity->GetID()]->GetAt(0));
    }
    // Instancing hangs its instance objects under the entity's own root, beside the meshes, so
    // they are found by type among the children. The pointers are borrowed and the list is a
    // snapshot, to be taken again after a call that may add or remove instances. As with Body(),
    // the entity needs a scene graph.
    std::vector<KyMeshHWInstance*> Records(tun::Entity* entity) {
        std::vector<KyMeshHWInstance*> out;
        KyNode* root = scene.scenes[entity->GetID()];
        for (uint32_t i = 0; i < root->GetArrayCount(); ++i)
            if (auto* record = KyDynamicCast<KyMeshHWInstance>(root->GetAt(i)))
                out.push_back(record);
        return out;
    }
    // Asks the master mesh for its active instances, so hidden ones are not counted. The group
    // index must exist, which is why tests assert the number of groups first.
    uint32_t Count(size_t group) {
        return Instancing::GetActiveInstanceCount(groups->GetGroups()[group].master);
    }

    gameworld::World world;
    RecordingWorld scene;
    // Declared after the scene because it is built with a reference to it. The reverse order of
    // destruction also lets the groups go first.
    std::unique_ptr<Groups> groups{new Groups(scene)};
    std::vector<tun::EntityPtr> entities;
};

// With a capacity of 100, the 101st entity finds the first group full and opens a second one,
// which takes the remaining 50.
TEST_F(InstanceGroupsTest, OneHundredAndFiftyEntitiesOfOneModelFillAGroupOfAHundredAndOneOfFifty) {
    for (int i = 0; i < 150; ++i) groups->OnEntityAdded(Add());

    ASSERT_EQ(groups->GetGroups().size(), 2u);
    EXPECT_EQ(Count(0), 100u);
    EXPECT_EQ(Count(1), 50u);
    EXPECT_EQ(scene.handles.size(), 2u) << "each group with a shown instance has its scene graph";
    for (const Groups::Group& group : groups->GetGroups()) {
        EXPECT_NE(group.handle, 0u);
        // Lights are added once for the group's scene graph, not once for each instance that joins
        // it.
        EXPECT_EQ(scene.lightsAdded[group.handle], 1);
        EXPECT_STREQ(group.master->GetName(), "Body");
        EXPECT_FALSE(group.master->GetAppCulled()) << "the master draws";
        EXPECT_EQ(Instancing::GetInstanceCapacity(group.master), 100u);
    }
    // Each entity's body is drawn only through its one instance object.
    tun::Entity* last = entities.back();
    EXPECT_TRUE(Body(last)->GetAppCulled());
    ASSERT_EQ(Records(last).size(), 1u);
    EXPECT_EQ(Records(last)[0]->GetMasterMesh(), groups->GetGroups()[1].master.Get());
    EXPECT_EQ(Records(last)[0]->GetInstanceNode(), Body(last));
}

TEST_F(InstanceGroupsTest, ModelsAndMeshNamesKeepGroupsApart) {
    groups->OnEntityAdded(Add("Crate"));
    groups->OnEntityAdded(Add("Barrel"));
    tun::Entity* renamed = Add("Crate");
    // The mesh is renamed before the entity is announced, since its name at that moment decides
    // the group. The model stays Crate, so the name alone must keep it apart.
    Body(renamed)->SetName(KyFixedString("Lid"));
    groups->OnEntityAdded(renamed);
    // Same model and mesh name as the first entity, so it joins group 0 and no fourth group
    // appears: the counts are 2, 1 and 1.
    groups->OnEntityAdded(Add("Crate"));

    ASSERT_EQ(groups->GetGroups().size(), 3u);
    EXPECT_EQ(Count(0), 2u);
    EXPECT_EQ(Count(1), 1u);
    EXPECT_EQ(Count(2), 1u);
    // Groups stand in the order in which they were first needed, so the Barrel's is at index 1.
    EXPECT_EQ(groups->GetGroups()[1].model, 0x0BA22E01u);
}

TEST_F(InstanceGroupsTest, HidingEveryInstanceRemovesTheGroupsSceneGraphAndShowingOneMakesItAgain) {
    for (int i = 0; i < 3; ++i) groups->OnEntityAdded(Add());
    ASSERT_EQ(scene.handles.size(), 1u);

    for (tun::Entity* entity : {entities[0].Get(), entities[1].Get()}) {
        // Writing the property changes nothing in the groups by itself here: the update call that
        // follows makes them read it.
        SetBool(entity, Groups::kVisibleProperty, false);
        groups->OnEntityUpdated(entity);
    }
    EXPECT_EQ(scene.handles.size(), 1u) << "one instance is still shown";
    SetBool(entities[2], Groups::kVisibleProperty, false);
    groups->OnEntityUpdated(entities[2]);
    EXPECT_TRUE(scene.handles.empty());
    EXPECT_EQ(groups->GetGroups()[0].handle, 0u);
    EXPECT_EQ(Count(0), 0u);
    // A hidden instance's object stays in the entity's scene graph and only loses its master,
    // unlike the clearing of the flag, which removes the object.
    EXPECT_EQ(Records(entities[2])[0]->GetMasterMesh(), nullptr);

    // Shows an entity other than the one hidden last, so the group must come back for whichever of
    // its instances returns.
    SetBool(entities[1], Groups::kVisibleProperty, true);
    groups->OnEntityUpdated(entities[1]);
    EXPECT_EQ(scene.handles.size(), 1u);
    EXPECT_NE(groups->GetGroups()[0].handle, 0u);
    EXPECT_EQ(Count(0), 1u);
    EXPECT_EQ(groups->GetGroups().size(), 1u) << "the group itself stays";
}

TEST_F(InstanceGroupsTest, AnEntityFlaggedBeforeItsSceneGraphIsInstancedWhenTheSceneGraphComes) {
    tun::Entity* entity = Add("Crate", false);
    groups->OnEntityAdded(entity);
    // The entity already waits from the call above, so asking again must not queue it twice.
    groups->AddInstancing(entity);
    EXPECT_EQ(groups->GetPendingCount(), 1u) << "pending once";
    EXPECT_TRUE(groups->GetGroups().empty());

    // Another entity's scene graph changes nothing for it.
    groups->OnSceneGraphAdded(Add());
    EXPECT_EQ(groups->GetPendingCount(), 1u);

    // The scene graph is in place before the event is sent, because the groups fetch it through
    // the world interface.
    scene.GiveSceneGraph(entity->GetID());
    groups->OnSceneGraphAdded(entity);
    EXPECT_EQ(groups->GetPendingCount(), 0u);
    ASSERT_EQ(groups->GetGroups().size(), 1u);
    EXPECT_EQ(Count(0), 1u);
    EXPECT_TRUE(Body(entity)->GetAppCulled());
}

TEST_F(InstanceGroupsTest, ClearingTheFlagUndoesTheInstancing) {
    tun::Entity* entity = Add();
    groups->OnEntityAdded(entity);
    groups->OnEntityAdded(Add());
    ASSERT_EQ(Count(0), 2u);

    SetBool(entity, Groups::kUseInstancingProperty, false);
    groups->OnEntityUpdated(entity);
    EXPECT_EQ(Count(0), 1u);
    // Undoing takes the instance object out of the entity's scene graph and lets its mesh draw
    // again. Were the mesh left culled, the entity would vanish from view.
    EXPECT_TRUE(Records(entity).empty());
    EXPECT_FALSE(Body(entity)->GetAppCulled()) << "the body draws itself again";
    EXPECT_EQ(scene.handles.size(), 1u) << "the other entity's instance keeps the group shown";

    // Setting the flag again shows that undoing left nothing behind that blocks a second
    // instancing: the count returns from 1 to 2.
    SetBool(entity, Groups::kUseInstancingProperty, true);
    groups->OnEntityUpdated(entity);
    EXPECT_EQ(Count(0), 2u);
    EXPECT_TRUE(Body(entity)->GetAppCulled());
}

TEST_F(InstanceGroupsTest, InstancesTakeTheStretchAndOffsetAndRefuseValuesThatAreNoNumbers) {
    tun::Entity* entity = Add();
    groups->OnEntityAdded(entity);
    // The same pointer is read after each later update, so the test also relies on the instance
    // object being changed in place and not replaced.
    KyMeshHWInstance* record = Records(entity)[0];
    // The master stands where the mesh stood in its own scene graph.
    EXPECT_EQ(record->GetTranslate(), (KyPoint3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(record->GetInstanceScale(), (KyPoint3{1.0f, 1.0f, 1.0f}));

    // A stretch between two points, as the scripts' helpers write it.
    SetPoint(entity, Groups::kInstanceScaleProperty, {0.5f, 1.0f, 4.0f});
    SetPoint(entity, Groups::kInstanceOffsetProperty, {-0.25f, 0.0f, 2.0f});
    groups->OnEntityUpdated(entity);
    EXPECT_EQ(record->GetInstanceScale(), (KyPoint3{0.5f, 1.0f, 4.0f}));
    // The offset is added to the mesh's own position: (1, 2, 3) plus (-0.25, 0, 2) gives (0.75, 2,
    // 5). Floats hold these values exactly, so a plain comparison works.
    EXPECT_EQ(record->GetTranslate(), (KyPoint3{0.75f, 2.0f, 5.0f}));

    // One component that is not a number spoils the whole point: y and z are valid here, yet z
    // keeps its earlier 4 and does not become 1.
    SetPoint(entity, Groups::kInstanceScaleProperty, {std::nanf(""), 1.0f, 1.0f});
    groups->UpdateInstanceTransforms(entity);
    EXPECT_EQ(record->GetInstanceScale(), (KyPoint3{0.5f, 1.0f, 4.0f}));
}

TEST_F(InstanceGroupsTest, ASortTableInstancesOnlyTheMeshesItHoldsAValueFor) {
    tun::Entity* entity = Add("SortedCrate");
    KyPointer<KyMesh> lid = MakeBody();
    lid->SetName(KyFixedString("Lid"));
    // Attached behind the body, so Body() still finds the body as child 0.
    scene.scenes[entity->GetID()]->AttachChild(lid);
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQComponent::kClassID);
    ASSERT_NE(found, nullptr);
    // The table is filled before the entity is announced, because it is consulted when the meshes
    // to instance are chosen. It names only the lid.
    static_cast<TQComponent*>(found.Get())->m_sortTable[tov::utf8string("Lid")] = 3;

    groups->OnEntityAdded(entity);
    ASSERT_EQ(groups->GetGroups().size(), 1u);
    EXPECT_STREQ(groups->GetGroups()[0].master->GetName(), "Lid");
    EXPECT_TRUE(lid->GetAppCulled());
    EXPECT_FALSE(Body(entity)->GetAppCulled()) << "the body has no sort value and draws itself";
}

// A group of an alpha-sorting entity carries the entity's sort value on its
// master, as the property the sorting reads, whether or not the mesh had one.
TEST_F(InstanceGroupsTest, AGroupOfAnAlphaSortingEntityCarriesItsSortValue) {
    tun::Entity* entity = Add("SortedGem");
    tov::SmartPointer<tun::IBuiltinModel> found =
        entity->FindBuiltinModel(TQAlphaSortingComponent::kClassID);
    ASSERT_NE(found, nullptr);
    // Has to be set before the entity is announced, as the group's master receives the value when
    // the group is made.
    static_cast<TQAlphaSortingComponent*>(found.Get())->m_sortValue = 7;
    groups->OnEntityAdded(entity);
    ASSERT_EQ(groups->GetGroups().size(), 1u);
    // The cast gives null both for a missing property and for one of another type, and the
    // assertion below stops the test before the pointer is used.
    const auto* property = KyDynamicCast<TQAlphaSortingProperty>(
        groups->GetGroups()[0].master->GetProperty(KyProperty::kAlphaSorting));
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->m_sortFlags, 7u);

    // An entity without the alpha-sorting component gets a group of its own, whose master must not
    // carry the property.
    tun::Entity* plain = Add("Crate");
    groups->OnEntityAdded(plain);
    ASSERT_EQ(groups->GetGroups().size(), 2u);
    EXPECT_EQ(groups->GetGroups()[1].master->GetProperty(KyProperty::kAlphaSorting), nullptr);
}

TEST_F(InstanceGroupsTest, ReleasingRemovesEveryShownGroupsSceneGraph) {
    groups->OnEntityAdded(Add("Crate"));
    groups->OnEntityAdded(Add("Barrel"));
    // This entity has no scene graph, so it makes no group and stays pending, which gives
    // ClearPending something to clear.
    groups->OnEntityAdded(Add("Crate", false));
    ASSERT_EQ(scene.handles.size(), 2u);

    groups->RefreshInstanceGroups();
    // One refresh call reaches each shown group exactly once. A handle that was passed over would
    // read as 0.
    for (const auto& [handle, node] : scene.handles) EXPECT_EQ(scene.refreshed[handle], 1);

    // Groups and waiting entities are dropped by separate calls, so a full release needs both.
    groups->ReleaseGroups();
    groups->ClearPending();
    EXPECT_TRUE(scene.handles.empty());
    EXPECT_TRUE(groups->GetGroups().empty());
    EXPECT_EQ(groups->GetPendingCount(), 0u);
    // The instance objects left the entities' scene graphs with their masters.
    EXPECT_TRUE(Records(entities[0]).empty());
}

}  // namespace
}  // namespace instancetest

// The scene-graph queries of a world with one entity's scene graph: the
// components' tests install it in place of the scene-graph service.
#pragma once

#include <gtest/gtest.h>

#include "engine/main/scene/KyNode.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "tov/Strings/InternedString.h"

namespace apptest {

class OneEntityScene : public tun::ISceneGraphQueries {
public:
    KyAVObject* GetSceneGraphFromEntity(tun::EntityID entity) override {
        return entity == owner ? root.Get() : nullptr;
    }
    tun::EntityID FindEntityForSceneGraph(KyAVObject*) override { return 0; }
    KyAVObject* GetObjectByName(KyAVObject*, const char*) override { return nullptr; }
    bool GetWorldTransform(KyAVObject*, tun::SceneWorldTransform&) override { return false; }
    KyAVObject* GetRoot(KyAVObject* object) override { return object; }

    tun::EntityID owner = 0;
    KyPointer<KyNode> root;
};

// The engine's libraries, for scene objects and streams.
class EngineLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

inline KyMesh* AddMesh(KyNode* parent, const char* name) {
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetName(KyFixedString(name));
    parent->AttachChild(mesh);
    return mesh;
}

// The components' test rig as the entity's scene: root "Rig" { Arm { Hand,
// Glass }, Body }, the three leaves meshes.
struct RigMeshes {
    KyMesh* hand = nullptr;
    KyMesh* glass = nullptr;
    KyMesh* body = nullptr;
};
inline RigMeshes BuildRig(OneEntityScene& scenes, tun::EntityID owner) {
    scenes.owner = owner;
    scenes.root = new KyNode();
    scenes.root->SetName(KyFixedString("Rig"));
    KyPointer<KyNode> arm(new KyNode());
    arm->SetName(KyFixedString("Arm"));
    scenes.root->AttachChild(arm);
    RigMeshes rig;
    rig.hand = AddMesh(arm, "Hand");
    rig.glass = AddMesh(arm, "Glass");
    rig.body = AddMesh(scenes.root, "Body");
    return rig;
}

}  // namespace apptest

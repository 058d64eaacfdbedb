// The scene-graph queries of a world with one entity's scene graph: the
// components' tests install it in place of the scene-graph service.
#pragma once

#include "engine/main/scene/KyNode.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"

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

}  // namespace apptest

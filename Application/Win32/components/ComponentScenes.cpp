// The components' way to scene graphs.
#include "Application/Win32/components/ComponentScenes.h"

#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/scene/KyRenderObject.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Finds the root of an entity's scene graph and flattens a graph into a list. Queries prefers the
// installed pointer and otherwise asks the session's service manager anew on each call, so no
// service pointer is kept here between sessions.
tun::ISceneGraphQueries* s_installedQueries = nullptr;

tun::ISceneGraphQueries* Queries() {
    if (s_installedQueries != nullptr) return s_installedQueries;
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    if (services == nullptr) return nullptr;
    // The cast gives null when the service is absent or lacks this interface.
    return dynamic_cast<tun::ISceneGraphQueries*>(
        services->GetSystemService(tun::kSceneGraphServiceClassID));
}

}  // namespace

KyAVObject* TQGetEntitySceneGraph(const tun::Entity* entity) {
    tun::ISceneGraphQueries* queries = entity != nullptr ? Queries() : nullptr;
    return queries != nullptr ? queries->GetSceneGraphFromEntity(entity->GetID()) : nullptr;
}

void TQSetComponentSceneQueries(tun::ISceneGraphQueries* queries) {
    // Kept as a bare pointer: it must stay valid until another one or null is installed.
    s_installedQueries = queries;
}

void TQCollectSceneObjects(KyAVObject* root, bool geometryOnly, std::vector<KyAVObject*>& out) {
    if (root == nullptr) return;
    // The filter decides only what is listed; the descent goes on through plain nodes to the
    // render objects below them.
    if (!geometryOnly || KyDynamicCast<KyRenderObject>(root) != nullptr) out.push_back(root);
    if (auto* node = KyDynamicCast<KyNode>(root)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
            TQCollectSceneObjects(node->GetAt(i), geometryOnly, out);
    }
}

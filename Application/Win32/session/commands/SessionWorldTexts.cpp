// The session's world texts over the scene-graph service.
#include "Application/Win32/session/commands/SessionWorldTexts.h"

#include "engine/mesh/mesh/KyMesh.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Services/ServiceManager.h"

namespace {

SceneGraphService* FindSceneGraphService(tov::ServiceManager* services) {
    return services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
}

}  // namespace

TQSessionWorldTexts::TQSessionWorldTexts(tov::ServiceManager* services)
    : m_pkServices(services), m_spManager(new TQWorldTextManager(services, this)) {}

TQSessionWorldTexts::~TQSessionWorldTexts() {
    // The quads leave the scene-graph service while it is still reachable.
    m_spManager->RemoveAll();
}

uint32_t TQSessionWorldTexts::CreateSceneGraph(KyMesh* quad) {
    SceneGraphService* scenes = FindSceneGraphService(m_pkServices);
    if (scenes == nullptr || quad == nullptr) return kInvalidHandle;
    // In the foreground: the render frame puts other scene graphs of a
    // handle in its background view, which draws only behind a background
    // camera, and the texts stand in the players' own scene.
    const uint32_t handle =
        scenes->CreateSceneGraph({KyPointer<KyObject>(quad)}, true, true, kForeground);
    return handle != 0 ? handle : kInvalidHandle;
}

void TQSessionWorldTexts::RemoveSceneGraph(uint32_t handle) {
    if (SceneGraphService* scenes = FindSceneGraphService(m_pkServices))
        scenes->RemoveSceneGraph(handle);
}

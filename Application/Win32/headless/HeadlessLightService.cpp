// The headless light service's records and its scene-graph-added handler.
#include "Application/Win32/headless/HeadlessLightService.h"

#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "tov/Messages/MessageHandlerRecord.h"

TOV_IMPLEMENT_CLASS(HeadlessLightService, LightService)

namespace {

// The game's own handler replaces the core's once the game's service exists.
const tov::MessageHandler<SceneGraphAddedMessage, LightService> s_sceneGraphAddedHandler(
    SceneGraphAddedMessage::kClassID, &LightService::HandleSceneGraphAddedMessage,
    HeadlessLightService::kClassID);

}  // namespace

int32_t HeadlessLightService::OnShutdown() {
    m_litEntities.clear();
    return LightService::OnShutdown();
}

bool HeadlessLightService::AddEntityLights(tun::EntityID entity) {
    return m_litEntities.insert(entity).second;
}

bool HeadlessLightService::RemoveEntityLights(tun::EntityID entity) {
    return m_litEntities.erase(entity) != 0;
}

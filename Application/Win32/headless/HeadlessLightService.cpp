// The headless light service's records.
#include "Application/Win32/headless/HeadlessLightService.h"

TOV_IMPLEMENT_CLASS(HeadlessLightService, tov::ISystemService)

int32_t HeadlessLightService::OnShutdown() {
    m_litEntities.clear();
    return tov::kStepComplete;
}

bool HeadlessLightService::AddEntityLights(tun::EntityID entity) {
    return m_litEntities.insert(entity).second;
}

bool HeadlessLightService::RemoveEntityLights(tun::EntityID entity) {
    return m_litEntities.erase(entity) != 0;
}

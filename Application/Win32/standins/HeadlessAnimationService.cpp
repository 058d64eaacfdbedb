// Stand-in of the animation service until the animation subsystem is built.
// The headless animation service's pause and suspension records.
#include "Application/Win32/standins/HeadlessAnimationService.h"

TOV_IMPLEMENT_CLASS(HeadlessAnimationService, tov::ISystemService)

void HeadlessAnimationService::SetEntitySuspended(tun::EntityID entity, bool suspended) {
    if (suspended) {
        m_suspended.insert(entity);
    } else {
        m_suspended.erase(entity);
    }
}

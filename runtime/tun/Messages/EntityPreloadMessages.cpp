// The preload request and response, and the scheduler's cleared notice.
#include "runtime/tun/Messages/EntityPreloadMessages.h"

#include "runtime/tun/Entities/Entity.h"

TOV_IMPLEMENT_CLASS(tun::EntityPreloadRequest, tov::IMessage)
TOV_IMPLEMENT_CLASS(tun::EntityPreloadResponse, tov::IMessage)
TOV_IMPLEMENT_CLASS(tun::SchedulerClearedMessage, tov::IMessage)

namespace tun {

EntityPreloadMessageBase::~EntityPreloadMessageBase() {
    SetEntity(nullptr);
}

void EntityPreloadMessageBase::SetEntity(Entity* entity) {
    if (entity == m_entity) return;
    if (entity != nullptr) entity->IncRefCount();
    Entity* old = m_entity;
    m_entity = entity;
    if (old != nullptr) old->DecRefCount();
}

}  // namespace tun

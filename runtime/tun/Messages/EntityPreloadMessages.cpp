// The preload request and response, and the scheduler's cleared notice.
#include "runtime/tun/Messages/EntityPreloadMessages.h"

#include "runtime/tun/Entities/Entity.h"

TOV_IMPLEMENT_CLASS(tun::EntityPreloadRequest, tov::IMessage)
TOV_IMPLEMENT_CLASS(tun::EntityPreloadResponse, tov::IMessage)
TOV_IMPLEMENT_CLASS(tun::SchedulerClearedMessage, tov::IMessage)

namespace tun {

// Here, where an entity is a complete type.
EntityPreloadMessageBase::~EntityPreloadMessageBase() = default;

void EntityPreloadMessageBase::SetEntity(Entity* entity) {
    m_entity = entity;
}

}  // namespace tun

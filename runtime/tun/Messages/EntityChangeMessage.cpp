// The entity manager's added, updated and removed announcements.
#include "runtime/tun/Messages/EntityChangeMessage.h"

#include "runtime/tun/Entities/Entity.h"

TOV_IMPLEMENT_CLASS(tun::EntityChangeMessage, tov::IMessage)

namespace tun {

EntityChangeMessage::~EntityChangeMessage() {
    SetEntity(nullptr);
}

void EntityChangeMessage::SetEntity(Entity* entity) {
    if (entity == m_entity) return;
    if (entity != nullptr) entity->IncRefCount();
    Entity* old = m_entity;
    m_entity = entity;
    if (old != nullptr) old->DecRefCount();
}

}  // namespace tun

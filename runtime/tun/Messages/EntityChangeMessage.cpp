// The entity manager's added, updated and removed announcements.
#include "runtime/tun/Messages/EntityChangeMessage.h"

#include "runtime/tun/Entities/Entity.h"

TOV_IMPLEMENT_CLASS(tun::EntityChangeMessage, tov::IMessage)

namespace tun {

// Here, where an entity is a complete type.
EntityChangeMessage::EntityChangeMessage(uint32_t kind) : m_kind(kind) {}

EntityChangeMessage::~EntityChangeMessage() = default;

void EntityChangeMessage::SetEntity(Entity* entity) {
    m_entity = entity;
}

}  // namespace tun

// The entity manager's announcements: an entity was added, updated or
// removed. One class; each object reports its kind as its message type.
#pragma once

#include <cstdint>

#include "tov/Messages/IMessage.h"
#include "tov/Object/SmartPointer.h"

namespace tun {

class Entity;

enum EntityChangeKind : uint32_t {
    kEntityAddedMessage = 0x2003,
    kEntityUpdatedMessage = 0x2004,
    kEntityRemovedMessage = 0x2005,
};

// Never streamed. The manager reuses its three messages: a listener must not
// keep one beyond the delivery call.
class EntityChangeMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(EntityChangeMessage, 0x2006)
public:
    // Out of line, like the destructor, so that this header needs no
    // complete Entity.
    explicit EntityChangeMessage(uint32_t kind = kEntityAddedMessage);
    ~EntityChangeMessage() override;

    tov::ClassID GetClassID() const override { return m_kind; }
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }

    // Held while the message is delivered, then dropped.
    Entity* GetEntity() const { return m_entity.Get(); }
    void SetEntity(Entity* entity);

private:
    uint32_t m_kind;
    tov::SmartPointer<Entity> m_entity;
};

}  // namespace tun

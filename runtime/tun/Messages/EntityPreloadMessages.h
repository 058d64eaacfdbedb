// The preload exchange: the entity manager asks the services that hold assets
// for entity components to preload an entity's assets, and each answers when
// they are ready. Neither message travels through a stream.
#pragma once

#include "tov/Messages/IMessage.h"
#include "tov/Object/SmartPointer.h"

namespace tun {

class Entity;

// Where preload requests go: usage 1, net id 0xFFF, base id 0x07F0100E.
inline constexpr tov::Category PreloadRequestCategory{tov::Category::kUsageProcessUnique, 0xFFF,
                                                      0x07F0100E};

// The entity is held while the message lives.
class EntityPreloadMessageBase : public tov::IMessage {
public:
    ~EntityPreloadMessageBase() override;
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
    Entity* GetEntity() const { return m_entity.Get(); }
    void SetEntity(Entity* entity);

private:
    tov::SmartPointer<Entity> m_entity;
};

class EntityPreloadRequest : public EntityPreloadMessageBase {
    TOV_DECLARE_CLASS(EntityPreloadRequest, 0x200C)
};

class EntityPreloadResponse : public EntityPreloadMessageBase {
    TOV_DECLARE_CLASS(EntityPreloadResponse, 0x200D)
};

// Posted by the scheduler after it removed every owned entity; no fields.
class SchedulerClearedMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(SchedulerClearedMessage, 0x2008)
public:
    void ToStream(tov::DataStream&) override {}
    bool FromStream(tov::DataStream&) override { return false; }
};

}  // namespace tun

// The scene-graph service's announcements: a scene graph added or removed
// (of an entity or of a handle), the frame's update done, an attachment made
// or broken. Delivered at once on the invalid category.
//
// The stream form carries the entity's 64-bit id where a pointer once was;
// reading it back finds the entity again through the resolver the
// scene-graph service installs (null when none or the entity is gone).
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Messages/IMessage.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tun {
class Entity;
}

namespace scenegraph_messages {
// Finds a live entity by id; main thread.
using EntityResolver = tun::Entity* (*)(tun::EntityID id);
void SetEntityResolver(EntityResolver resolver);
tun::Entity* ResolveEntity(tun::EntityID id);
}  // namespace scenegraph_messages

class SceneGraphMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(SceneGraphMessage, 0x3000)
public:
    SceneGraphMessage();
    ~SceneGraphMessage() override;
    // The base's form, the entity id (UInt64), the handle (UInt32).
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    tun::Entity* GetEntity() const { return m_entity.Get(); }
    void SetEntity(tun::Entity* entity);
    // 0 for a handle scene graph.
    tun::EntityID GetEntityID() const { return m_entityId; }
    uint32_t GetHandle() const { return m_handle; }
    void SetHandle(uint32_t handle) { m_handle = handle; }

private:
    tov::SmartPointer<tun::Entity> m_entity;
    tun::EntityID m_entityId = 0;
    uint32_t m_handle = 0;
};

class SceneGraphAddedMessage : public SceneGraphMessage {
    TOV_DECLARE_CLASS(SceneGraphAddedMessage, 0x3001)
};

class SceneGraphRemovedMessage : public SceneGraphMessage {
    TOV_DECLARE_CLASS(SceneGraphRemovedMessage, 0x3002)
};

class SceneGraphsUpdatedMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(SceneGraphsUpdatedMessage, 0x3003)
};

class AttachmentMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(AttachmentMessage, 0x3007)
public:
    AttachmentMessage();
    ~AttachmentMessage() override;
    // The base's form, the entity id (UInt64), the name.
    void ToStream(tov::DataStream& stream) override;
    bool FromStream(tov::DataStream& stream) override;

    tun::Entity* GetEntity() const { return m_entity.Get(); }
    void SetEntity(tun::Entity* entity);
    tun::EntityID GetEntityID() const { return m_entityId; }
    tov::utf8string GetName() const { return m_name; }
    void SetName(const tov::utf8string& name) { m_name = name; }

private:
    tov::SmartPointer<tun::Entity> m_entity;
    tun::EntityID m_entityId = 0;
    tov::utf8string m_name;
};

class AttachmentMadeMessage : public AttachmentMessage {
    TOV_DECLARE_CLASS(AttachmentMadeMessage, 0x3008)
};

class AttachmentBrokenMessage : public AttachmentMessage {
    TOV_DECLARE_CLASS(AttachmentBrokenMessage, 0x3009)
};

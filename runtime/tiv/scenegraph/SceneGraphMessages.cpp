// The scene-graph messages and their stream forms.
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"

#include "runtime/tun/Entities/Entity.h"
#include "tov/Streams/DataStream.h"

// Writes and reads the scene-graph messages; an entity travels as its id and is looked up again
// through one shared resolver function. Both message families work alike: SetEntity stores pointer
// and id together, ToStream writes the base's part and then the own fields, and FromStream reads
// them back in the same order. With no resolver set, or an id it does not find, the entity is null
// while the id is kept.
TOV_IMPLEMENT_CLASS(SceneGraphMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(SceneGraphAddedMessage, SceneGraphMessage)
TOV_IMPLEMENT_CLASS(SceneGraphRemovedMessage, SceneGraphMessage)
TOV_IMPLEMENT_CLASS(SceneGraphsUpdatedMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(AttachmentMessage, tov::IMessage)
TOV_IMPLEMENT_CLASS(AttachmentMadeMessage, AttachmentMessage)
TOV_IMPLEMENT_CLASS(AttachmentBrokenMessage, AttachmentMessage)

namespace scenegraph_messages {
namespace {
EntityResolver s_resolver = nullptr;
}

void SetEntityResolver(EntityResolver resolver) {
    s_resolver = resolver;
}

tun::Entity* ResolveEntity(tun::EntityID id) {
    // SetEntity stores 0 for no entity, so 0 gives null without asking the resolver.
    return id != 0 && s_resolver != nullptr ? s_resolver(id) : nullptr;
}

}  // namespace scenegraph_messages

SceneGraphMessage::SceneGraphMessage() = default;
SceneGraphMessage::~SceneGraphMessage() = default;

void SceneGraphMessage::SetEntity(tun::Entity* entity) {
    m_entity = entity;
    m_entityId = entity != nullptr ? entity->GetID() : 0;
}

void SceneGraphMessage::ToStream(tov::DataStream& stream) {
    tov::IMessage::ToStream(stream);
    stream.WriteUInt64(m_entityId);
    stream.WriteUInt32(m_handle);
}

bool SceneGraphMessage::FromStream(tov::DataStream& stream) {
    uint64_t id = 0;
    uint32_t handle = 0;
    // Reads into locals first, so a stream that ends early leaves this class's fields as they
    // were.
    if (!tov::IMessage::FromStream(stream) || !stream.ReadUInt64(id) || !stream.ReadUInt32(handle))
        return false;
    m_entity = scenegraph_messages::ResolveEntity(id);
    m_entityId = id;
    m_handle = handle;
    return true;
}

AttachmentMessage::AttachmentMessage() = default;
AttachmentMessage::~AttachmentMessage() = default;

void AttachmentMessage::SetEntity(tun::Entity* entity) {
    m_entity = entity;
    m_entityId = entity != nullptr ? entity->GetID() : 0;
}

void AttachmentMessage::ToStream(tov::DataStream& stream) {
    tov::IMessage::ToStream(stream);
    stream.WriteUInt64(m_entityId);
    stream.WriteString(std::string_view(m_name.c_str(), m_name.size()));
}

bool AttachmentMessage::FromStream(tov::DataStream& stream) {
    uint64_t id = 0;
    tov::utf8string name;
    // As in SceneGraphMessage, the fields change only after the last read has succeeded.
    if (!tov::IMessage::FromStream(stream) || !stream.ReadUInt64(id) || !stream.ReadString(name))
        return false;
    m_entity = scenegraph_messages::ResolveEntity(id);
    m_entityId = id;
    m_name = name;
    return true;
}

// The message that carries an event to an entity, a reply back to its sender,
// or the cancel of an event: one class whose object reports its kind as its
// message type.
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageFactory.h"
#include "tov/Streams/DataStream.h"

namespace tun {

// Message types of the three kinds.
enum EventMessageKind : uint32_t {
    kEventMessageEvent = 0x2000,
    kEventMessageReply = 0x2001,
    kEventMessageCancel = 0x2002,
};

// The address of an entity is the category whose 64 bits are its id.
inline tov::Category EntityCategory(EntityID id) {
    return tov::Category(id);
}

class EventMessage : public tov::IMessage {
    TOV_DECLARE_CLASS(EventMessage, 0xE0010000)
public:
    // A fresh event id is drawn for every message.
    explicit EventMessage(uint32_t kind = kEventMessageEvent);

    // The kind: 0x2000, 0x2001 or 0x2002.
    tov::ClassID GetClassID() const override { return m_kind; }
    uint32_t GetKind() const { return m_kind; }

    // After the message part: the event id; an event adds the sender, the
    // three ids, the delay, the nested argument stream (or a count of 0) and
    // the reply flag; a reply adds the replier and the argument stream.
    // Writing the arguments marks their stream read-only.
    void ToStream(tov::DataStream& stream) override;
    // Events and replies always end up with an argument stream. False when
    // the stream ends early.
    bool FromStream(tov::DataStream& stream) override;

    EventID GetEventID() const { return m_eventId; }
    void SetEventID(EventID id) { m_eventId = id; }
    // The sender of an event, the replier of a reply.
    EntityID GetEntityID() const { return m_entityId; }
    void SetEntityID(EntityID id) { m_entityId = id; }
    BehaviorID GetBehaviorID() const { return m_behaviorId; }
    void SetBehaviorID(BehaviorID id) { m_behaviorId = id; }
    // The model the target must contain; 0 for none.
    FlatModelID GetMixinModelID() const { return m_mixinModelId; }
    void SetMixinModelID(FlatModelID id) { m_mixinModelId = id; }
    // The model named before ':' in the behaviour name; carried only.
    FlatModelID GetPrefixModelID() const { return m_prefixModelId; }
    void SetPrefixModelID(FlatModelID id) { m_prefixModelId = id; }
    tov::DataStream* GetArguments() const { return m_arguments.Get(); }
    void SetArguments(tov::DataStream* arguments) { m_arguments = arguments; }
    double GetDelay() const { return m_delay; }
    void SetDelay(double seconds) { m_delay = seconds; }
    bool IsReplyWanted() const { return m_replyWanted; }
    void SetReplyWanted(bool wanted) { m_replyWanted = wanted; }

private:
    uint32_t m_kind;
    EventID m_eventId;
    EntityID m_entityId = 0;
    BehaviorID m_behaviorId = 0;
    FlatModelID m_mixinModelId = 0;
    FlatModelID m_prefixModelId = 0;
    tov::DataStreamPtr m_arguments;
    double m_delay = 0.0;
    bool m_replyWanted = false;
};

using EventMessagePtr = tov::SmartPointer<EventMessage>;

// The create function of each kind; null for other types.
tov::MessageCreateFunction GetEventMessageCreateFunction(uint32_t type);

}  // namespace tun

namespace tov {

// Several types share the class: each registration makes its own kind.
template <>
inline void RegisterMessageFactory<tun::EventMessage>(MessageFactory* factory, uint32_t typeId) {
    tov::MessageCreateFunction create = tun::GetEventMessageCreateFunction(typeId);
    if (factory != nullptr && create != nullptr) factory->Register(typeId, create);
}

}  // namespace tov

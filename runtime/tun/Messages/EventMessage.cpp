// Event, reply and cancel messages and their stream forms.
#include "runtime/tun/Messages/EventMessage.h"

#include "runtime/tun/Entities/IdGenerators.h"

// Creates, writes and reads the three kinds of event message, which share one class and differ
// only in the kind given at construction. That kind selects the fields on both sides of the
// stream, so a message must be created with the right kind before it is read. A cancel carries
// just the event id after the base part.
TOV_IMPLEMENT_CLASS(tun::EventMessage, tov::IMessage)

namespace tun {

namespace {

// The factory's create function takes no kind argument, so each kind gets its own instantiation
// with the value built in.
template <uint32_t Kind>
tov::IBasePtr* CreateEventKind(tov::IBasePtr* out) {
    *out = static_cast<tov::IBase*>(new EventMessage(Kind));
    return out;
}

// Reads the nested argument stream into the message's own stream (a new one
// of 1024 bytes, or the one it has, rewound).
bool ReadArguments(tov::DataStream& stream, tov::DataStreamPtr& arguments) {
    if (arguments == nullptr) {
        arguments = new tov::DataStream(1024);
    } else {
        arguments->Reset();
    }
    // The count is read ahead to check that enough bytes remain, then the position is restored
    // because ReadStream reads the count itself. A count of 100 with 40 bytes left answers false
    // before anything is copied.
    const uint32_t start = stream.GetPosition();
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    if (stream.GetSize() - stream.GetPosition() < count) return false;
    stream.Seek(start);
    return stream.ReadStream(*arguments);
}

void WriteArguments(tov::DataStream& stream, tov::DataStream* arguments) {
    if (arguments != nullptr) {
        stream.WriteStream(*arguments);
    } else {
        // A zero count stands in for absent arguments, so the reader finds the same layout and
        // ends up with an empty stream, not null.
        stream.WriteUInt32(0);
    }
}

}  // namespace

tov::MessageCreateFunction GetEventMessageCreateFunction(uint32_t type) {
    switch (type) {
        case kEventMessageEvent:
            return &CreateEventKind<kEventMessageEvent>;
        case kEventMessageReply:
            return &CreateEventKind<kEventMessageReply>;
        case kEventMessageCancel:
            return &CreateEventKind<kEventMessageCancel>;
        default:
            return nullptr;
    }
}

// The drawn id is a starting value: FromStream replaces it with the sender's, which keeps an
// event's identity across the stream.
EventMessage::EventMessage(uint32_t kind) : m_kind(kind), m_eventId(GenerateEventID()) {}

void EventMessage::ToStream(tov::DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteUInt64(m_eventId);
    if (m_kind == kEventMessageEvent) {
        stream.WriteUInt64(m_entityId);
        stream.WriteUInt32(m_behaviorId);
        stream.WriteUInt32(m_mixinModelId);
        stream.WriteUInt32(m_prefixModelId);
        stream.WriteFloat64(m_delay);
        WriteArguments(stream, m_arguments);
        stream.WriteBool(m_replyWanted);
    } else if (m_kind == kEventMessageReply) {
        stream.WriteUInt64(m_entityId);
        WriteArguments(stream, m_arguments);
    }
}

bool EventMessage::FromStream(tov::DataStream& stream) {
    if (!IMessage::FromStream(stream) || !stream.ReadUInt64(m_eventId)) return false;
    if (m_kind == kEventMessageEvent) {
        return stream.ReadUInt64(m_entityId) && stream.ReadUInt32(m_behaviorId) &&
               stream.ReadUInt32(m_mixinModelId) && stream.ReadUInt32(m_prefixModelId) &&
               stream.ReadFloat64(m_delay) && ReadArguments(stream, m_arguments) &&
               stream.ReadBool(m_replyWanted);
    }
    if (m_kind == kEventMessageReply) {
        return stream.ReadUInt64(m_entityId) && ReadArguments(stream, m_arguments);
    }
    return true;
}

}  // namespace tun

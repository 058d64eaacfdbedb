// Stream forms of the net messages.
#include "tov/Services/Listening/NetMessage.h"

#include "tov/Streams/DataStream.h"

namespace tov {

// Writes and reads the messages as a fixed sequence of fields, the derived message appending its
// net id to the form of its base. Both directions must keep the same order.
TOV_IMPLEMENT_CLASS(NetMessage, DirectedMessage)
TOV_IMPLEMENT_CLASS(AssignNetIDMessage, NetMessage)

NetMessage::NetMessage() : DirectedMessage(Category(), Category()) {}

void NetMessage::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    m_destination.ToStream(stream);
    stream.WriteUInt64(m_recordValue);
    stream.WriteUInt32(m_recordWord);
    stream.WriteUInt32(m_trailer);
}

bool NetMessage::FromStream(DataStream& stream) {
    const uint32_t start = stream.GetPosition();
    // Checked first, so that a short stream changes nothing.
    if (stream.GetSize() - start < kStreamSize) return false;
    Category destination;
    uint64_t recordValue = 0;
    uint32_t recordWord = 0;
    uint32_t trailer = 0;
    // Reads into locals and stops at the first failure, so the message's own fields keep their
    // values and the stream returns to where it began.
    if (!IMessage::FromStream(stream) || !destination.FromStream(stream) ||
        !stream.ReadUInt64(recordValue) || !stream.ReadUInt32(recordWord) ||
        !stream.ReadUInt32(trailer)) {
        stream.Seek(start);
        return false;
    }
    m_destination = destination;
    m_recordValue = recordValue;
    m_recordWord = recordWord;
    m_trailer = trailer;
    return true;
}

void AssignNetIDMessage::ToStream(DataStream& stream) {
    NetMessage::ToStream(stream);
    stream.WriteUInt32(m_netId);
}

bool AssignNetIDMessage::FromStream(DataStream& stream) {
    const uint32_t start = stream.GetPosition();
    // The 4 extra bytes are the net id. Checking them up front matters because a successful base
    // read already stores its fields.
    if (stream.GetSize() - start < kStreamSize + 4) return false;
    uint32_t netId = 0;
    if (!NetMessage::FromStream(stream) || !stream.ReadUInt32(netId)) {
        // Also undoes what the base read consumed.
        stream.Seek(start);
        return false;
    }
    m_netId = netId;
    return true;
}

}  // namespace tov

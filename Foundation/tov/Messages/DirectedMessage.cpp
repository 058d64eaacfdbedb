// The directed message's stream form.
#include "tov/Messages/DirectedMessage.h"

#include "tov/Streams/DataStream.h"

namespace tov {

TOV_IMPLEMENT_CLASS(DirectedMessage, IMessage)

void DirectedMessage::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    m_sender.ToStream(stream);
    m_destination.ToStream(stream);
}

bool DirectedMessage::FromStream(DataStream& stream) {
    const uint32_t start = stream.GetPosition();
    // The categories are checked before the base takes its words, so that a
    // short stream changes nothing.
    if (stream.GetSize() - start < 24) return false;
    Category sender;
    Category destination;
    if (!IMessage::FromStream(stream) || !sender.FromStream(stream) ||
        !destination.FromStream(stream)) {
        stream.Seek(start);
        return false;
    }
    m_sender = sender;
    m_destination = destination;
    return true;
}

}  // namespace tov

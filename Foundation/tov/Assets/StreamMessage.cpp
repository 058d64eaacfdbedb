// The stream message's carried stream and stream form.
#include "tov/Assets/StreamMessage.h"

namespace tov {

TOV_IMPLEMENT_CLASS(StreamMessage, IMessage)

StreamMessage::StreamMessage(uint32_t type)
    : m_type(type), m_stream(new DataStream(kInitialCapacity)) {}

void StreamMessage::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteStream(*m_stream);
}

bool StreamMessage::FromStream(DataStream& stream) {
    return IMessage::FromStream(stream) && stream.ReadStream(*m_stream);
}

DataStream* StreamMessage::GetStreamForReading() {
    m_stream->Reset();
    return m_stream.Get();
}

}  // namespace tov

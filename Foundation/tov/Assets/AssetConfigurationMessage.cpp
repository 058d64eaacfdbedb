// The stream form of the configuration message.
#include "tov/Assets/AssetConfigurationMessage.h"

#include "tov/Streams/DataStream.h"

namespace tov {

// Writes the base message, then text and flag, and reads them back in that same order. The source
// travels outside this sequence, as the stream info's user value, and is skipped when a stream has
// no info.
TOV_IMPLEMENT_CLASS(AssetConfigurationMessage, IMessage)

void AssetConfigurationMessage::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteString(m_text);
    stream.WriteBool(m_flag);
    if (stream.GetStreamInfo() != nullptr) stream.GetStreamInfo()->SetUserValue(m_source);
}

bool AssetConfigurationMessage::FromStream(DataStream& stream) {
    if (stream.GetStreamInfo() != nullptr) m_source = stream.GetStreamInfo()->GetUserValue();
    // Reading stops at the first failure, leaving later fields unchanged, though the source may
    // already be replaced.
    return IMessage::FromStream(stream) && stream.ReadString(m_text) && stream.ReadBool(m_flag);
}

}  // namespace tov

// Stream forms of the locator requests.
#include "tov/Assets/AssetLocatorRequest.h"

#include "tov/Streams/DataStream.h"

namespace tov {

TOV_IMPLEMENT_CLASS(AssetLocatorRequest, IMessage)

void AssetLocatorRequest::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteString(m_uri);
    stream.WriteString(m_detail);
    m_replyCategory.ToStream(stream);
    m_responseCategory.ToStream(stream);
}

bool AssetLocatorRequest::FromStream(DataStream& stream) {
    return IMessage::FromStream(stream) && stream.ReadString(m_uri) &&
           stream.ReadString(m_detail) && m_replyCategory.FromStream(stream) &&
           m_responseCategory.FromStream(stream);
}

void AssetDataRequest::ToStream(DataStream& stream) {
    AssetLocatorRequest::ToStream(stream);
    stream.WriteString(m_installationId);
    stream.WriteBool(m_flag);
    stream.WriteUInt32(m_value1);
    stream.WriteUInt32(m_value2);
}

bool AssetDataRequest::FromStream(DataStream& stream) {
    return AssetLocatorRequest::FromStream(stream) && stream.ReadString(m_installationId) &&
           stream.ReadBool(m_flag) && stream.ReadUInt32(m_value1) && stream.ReadUInt32(m_value2);
}

}  // namespace tov

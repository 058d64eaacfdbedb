// The stream form of AssetServerValue.
#include "tov/Assets/AssetServerValue.h"

#include "tov/Streams/DataStream.h"

namespace tov {

// Writes the base message's form and then the 32-bit value, and reads them back in that same
// order.
void AssetServerValue::ToStream(DataStream& stream) {
    IMessage::ToStream(stream);
    stream.WriteUInt32(m_value);
}

bool AssetServerValue::FromStream(DataStream& stream) {
    return IMessage::FromStream(stream) && stream.ReadUInt32(m_value);
}

}  // namespace tov

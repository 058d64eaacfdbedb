// A message that carries a data stream of its own; under the asset server's
// connect and disconnect type ids it carries nothing of interest.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Messages/IMessage.h"
#include "tov/Streams/DataStream.h"

namespace tov {

// Serves 0xE000000F, AssetServerConnected and AssetServerDisconnected;
// GetClassID answers the object's type id.
class StreamMessage : public IMessage {
    TOV_DECLARE_CLASS(StreamMessage, 0xE000000F)
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    explicit StreamMessage(uint32_t type = kStreamMessageType);

    ClassID GetClassID() const override { return m_type; }
    // The base's form, then the carried stream as a UInt32 count and its
    // bytes; writing makes the carried stream read-only.
    void ToStream(DataStream& stream) override;
    // Reads the carried bytes into the carried stream and rewinds it.
    bool FromStream(DataStream& stream) override;

    // The carried stream without a reference.
    DataStream* GetStreamRaw() { return m_stream.Get(); }
    const DataStream* GetStreamRaw() const { return m_stream.Get(); }
    DataStreamPtr GetStream() const { return m_stream; }
    // Rewound to its start.
    DataStream* GetStreamForReading();

private:
    uint32_t m_type;
    DataStreamPtr m_stream;
};

TOV_ASSET_MESSAGE_FACTORY(StreamMessage)

}  // namespace tov

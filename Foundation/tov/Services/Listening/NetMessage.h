// The directed messages of the net layer, and the one that hands the process
// its net id.
#pragma once

#include <cstdint>

#include "tov/Messages/DirectedMessage.h"

namespace tov {

// Only the destination travels in the stream form; the sender stays local.
class NetMessage : public DirectedMessage {
    TOV_DECLARE_CLASS(NetMessage, 0xE0000014)
public:
    // Both categories and every field 0.
    NetMessage();

    // The base's two words, the destination, the record's 64-bit value (one
    // 64-bit unit in the stream's byte order), the record's word, the trailer.
    void ToStream(DataStream& stream) override;
    // False, leaving the message as it was, when the stream ends early.
    bool FromStream(DataStream& stream) override;

    uint64_t GetRecordValue() const { return m_recordValue; }
    uint32_t GetRecordWord() const { return m_recordWord; }
    uint32_t GetTrailer() const { return m_trailer; }
    void SetRecord(uint64_t value, uint32_t word) {
        m_recordValue = value;
        m_recordWord = word;
    }
    void SetTrailer(uint32_t trailer) { m_trailer = trailer; }

protected:
    // Bytes of the stream form written by this class and its bases.
    static constexpr uint32_t kStreamSize = 32;

private:
    uint64_t m_recordValue = 0;
    uint32_t m_recordWord = 0;
    uint32_t m_trailer = 0;
};

// Message type 0x1006: the net layer's answer to "which net id is ours".
class AssignNetIDMessage : public NetMessage {
    TOV_DECLARE_CLASS(AssignNetIDMessage, 0x1006)
public:
    AssignNetIDMessage() = default;
    explicit AssignNetIDMessage(uint32_t netId) : m_netId(netId) {}

    // The net message's form, then the net id.
    void ToStream(DataStream& stream) override;
    bool FromStream(DataStream& stream) override;

    uint32_t GetNetID() const { return m_netId; }
    void SetNetID(uint32_t netId) { m_netId = netId; }

private:
    uint32_t m_netId = 0;
};

}  // namespace tov

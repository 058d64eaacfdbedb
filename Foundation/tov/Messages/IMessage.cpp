// The message base: lazy id, stream form and description.
#include "tov/Messages/IMessage.h"

#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace tov {

// Gives each message an id drawn on first use: writing or describing a message fixes it, while
// reading one replaces it with the streamed id.
TOV_IMPLEMENT_CLASS(IMessage, IStreamable)

uint32_t IMessage::GetMessageID() {
    // Two 15-bit draws side by side: bits 15 and 31 are always clear.
    while (m_messageId == 0) {
        const uint32_t first = static_cast<uint32_t>(Rand());
        const uint32_t second = static_cast<uint32_t>(Rand());
        // Draws of 0x1234 and 0x0056 give 0x12340056; two zero draws give 0, which means "not
        // drawn yet", so the loop draws again.
        m_messageId = (first << 16) | second;
    }
    return m_messageId;
}

void IMessage::ToStream(DataStream& stream) {
    stream.WriteUInt32(GetMessageID());
    stream.WriteUInt32(m_reserved);
}

bool IMessage::FromStream(DataStream& stream) {
    const uint32_t start = stream.GetPosition();
    uint32_t messageId = 0;
    uint32_t reserved = 0;
    if (!stream.ReadUInt32(messageId) || !stream.ReadUInt32(reserved)) {
        // With 4 to 7 bytes left the first read has already moved the position, so it is put back.
        stream.Seek(start);
        return false;
    }
    m_messageId = messageId;
    m_reserved = reserved;
    return true;
}

utf8string IMessage::GetDescription() {
    const uint32_t messageId = GetMessageID();
    const utf8string type(utf8string::kFormatted, "<MsgType=(0x%08X)>", GetClassID());
    return utf8string(utf8string::kFormatted, "%s: 0x%08X", type.c_str(), messageId);
}

const Category& IMessage::GetSenderCategory() const {
    // A constant of static lifetime, so the reference outlives the message.
    return InvalidCategory;
}

const Category& IMessage::GetDestinationCategory() const {
    return InvalidCategory;
}

}  // namespace tov

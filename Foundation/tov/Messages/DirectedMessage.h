// A message that carries its own sender and destination categories; the base
// of the net messages.
#pragma once

#include "tov/Messages/IMessage.h"

namespace tov {

class DirectedMessage : public IMessage {
    TOV_DECLARE_CLASS(DirectedMessage, 0xE0000033)
public:
    DirectedMessage() = default;
    DirectedMessage(const Category& sender, const Category& destination)
        : m_destination(destination), m_sender(sender) {}

    // The base's form, then the sender and the destination, 8 bytes each.
    void ToStream(DataStream& stream) override;
    // False, leaving the message as it was, when the stream ends early.
    bool FromStream(DataStream& stream) override;
    const Category& GetSenderCategory() const override { return m_sender; }
    const Category& GetDestinationCategory() const override { return m_destination; }

    void SetSenderCategory(const Category& sender) { m_sender = sender; }
    void SetDestinationCategory(const Category& destination) { m_destination = destination; }

protected:
    Category m_destination = InvalidCategory;
    Category m_sender = InvalidCategory;
};

}  // namespace tov

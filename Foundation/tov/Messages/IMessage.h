// The base of every message: a counted object that any thread may make and
// release, with an id that travels with its stream form.
#pragma once

#include <cstdint>

#include "tov/Messages/Category.h"
#include "tov/Messages/IStreamable.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// The message's type id is its GetClassID: the message service routes by it
// and the message factory makes objects by it. A class that carries several
// message types answers each object's type there.
class IMessage : public IStreamable {
    TOV_DECLARE_CLASS(IMessage, 0xE000000B)
    TOV_DECLARE_REFCOUNT_INTERLOCKED
public:
    IMessage() = default;

    // Draws the id when it is still 0, then writes the id and the reserved
    // word as two UInt32.
    void ToStream(DataStream& stream) override;
    // Reads the id and the reserved word; false, leaving both as they were,
    // when the stream holds fewer than 8 more bytes.
    bool FromStream(DataStream& stream) override;
    // "<MsgType=(0x%08X)>: 0x%08X" with the type id and the message id.
    virtual utf8string GetDescription();
    virtual const Category& GetSenderCategory() const;
    virtual const Category& GetDestinationCategory() const;

    // The message's id, drawn the first time it is needed: never 0, bits 15
    // and 31 always clear. Not synchronised: one thread at a time streams or
    // describes a message.
    uint32_t GetMessageID();
    uint32_t GetReserved() const { return m_reserved; }

private:
    // Carried unchanged through the stream form.
    uint32_t m_reserved = 0;
    uint32_t m_messageId = 0;
};

using IMessagePtr = SmartPointer<IMessage>;

}  // namespace tov

// The hooks through which the message service could reach other processes.
// Nothing in this program attaches a net layer; the service keeps the hooks so
// that one can be added without changing its senders and subscribers.
#pragma once

#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Messages/Category.h"

namespace tov {

class IMessage;
class MessageService;

// Every call passes the message service as the object that the layer calls
// back with what arrives from elsewhere.
class INetLayer {
public:
    TOV_DECLARE_ALLOCATION

    virtual ~INetLayer() = default;
    virtual void IncRefCount() = 0;
    virtual void DecRefCount() = 0;

    virtual void Subscribe(const Category& category, MessageService* callback) = 0;
    virtual void DropCallback(MessageService* callback) = 0;
    virtual void Unsubscribe(const Category& category, MessageService* callback) = 0;
    virtual void ForwardRemote(IMessage* message, const Category& category, int32_t qos) = 0;
    virtual void ForwardStandard(IMessage* message, const Category& category, int32_t qos) = 0;
    virtual void ForwardAlternate(IMessage* message, const Category& category, int32_t qos) = 0;
    // The process's net id; 0 until the layer has been given one.
    virtual uint32_t GetNetID() const = 0;
    virtual void SubscribeAlternate(const Category& category, int32_t qos,
                                    MessageService* callback) = 0;
    virtual void UnsubscribeAlternate(const Category& category, MessageService* callback) = 0;
};

}  // namespace tov

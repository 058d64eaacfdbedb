// The static records through which a class declares which message types its
// objects receive and which member function handles each.
#pragma once

#include <cstdint>
#include <type_traits>

#include "tov/Messages/Category.h"
#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageFactory.h"

namespace tov {

// One record per (message type, receiving class, member function). Records
// are static objects: each pushes itself at the head of one global list while
// static initialisation runs, and stays there for the whole process. The
// message service picks up the records added since its last look.
class MessageHandlerRecord {
public:
    virtual ~MessageHandlerRecord() = default;
    MessageHandlerRecord(const MessageHandlerRecord&) = delete;
    MessageHandlerRecord& operator=(const MessageHandlerRecord&) = delete;

    // Calls the member function when the message is of the record's message
    // class and the subscriber answers the target class id; else nothing.
    virtual void Invoke(IBase* subscriber, IMessage* message, const Category& category) const = 0;
    // False for a subscriber that Invoke leaves alone whatever the message:
    // by default one that does not answer the target class id. The answer
    // must depend on the subscriber's class alone, since the message service
    // asks it once per subscriber of a category and keeps it.
    virtual bool Reaches(IBase* subscriber) const {
        void* target = nullptr;
        return subscriber != nullptr && subscriber->QueryInterface(m_targetClassId, &target) &&
               target != nullptr;
    }
    // Registers the create function of the record's message class for its type.
    virtual void RegisterFactory(MessageFactory* factory) const = 0;

    uint32_t GetMessageType() const { return m_messageType; }
    ClassID GetTargetClassID() const { return m_targetClassId; }
    const MessageHandlerRecord* GetNext() const { return m_next; }

    // The newest record, or null before any was built.
    static const MessageHandlerRecord* GetListHead();

protected:
    // Pushes the record at the head of the global list; call only from the
    // constructor of a static object (static initialisation runs on one thread).
    MessageHandlerRecord(uint32_t messageType, ClassID targetClassId);

private:
    const MessageHandlerRecord* m_next;
    uint32_t m_messageType;
    ClassID m_targetClassId;
};

// The record of a member function `void TTarget::Handle(TMessage*, const
// Category&)`. The target class id defaults to TTarget's own; a record may name
// another id under which the subscriber answers TTarget.
//   static const tov::MessageHandler<AssetLoadRequest, Loader>
//       s_loadHandler(AssetLoadRequest::kClassID, &Loader::HandleLoad);
template <typename TMessage, typename TTarget>
class MessageHandler final : public MessageHandlerRecord {
public:
    using Method = void (TTarget::*)(TMessage* message, const Category& category);

    MessageHandler(uint32_t messageType, Method method, ClassID targetClassId = TTarget::kClassID)
        : MessageHandlerRecord(messageType, targetClassId), m_method(method) {}

    void Invoke(IBase* subscriber, IMessage* message, const Category& category) const override {
        if (subscriber == nullptr || message == nullptr || m_method == nullptr) return;
        void* typed = nullptr;
        if (message->GetClassID() == TMessage::kClassID) {
            typed = static_cast<TMessage*>(message);
        } else if (!message->QueryInterface(TMessage::kClassID, &typed)) {
            return;
        }
        void* target = nullptr;
        if (!subscriber->QueryInterface(GetTargetClassID(), &target) || target == nullptr) return;
        (static_cast<TTarget*>(target)->*m_method)(static_cast<TMessage*>(typed), category);
    }

    void RegisterFactory(MessageFactory* factory) const override {
        // An abstract message class cannot be made; its senders make the
        // concrete classes.
        if constexpr (std::is_default_constructible_v<TMessage> && !std::is_abstract_v<TMessage>) {
            RegisterMessageFactory<TMessage>(factory, GetMessageType());
        }
    }

private:
    Method m_method;
};

}  // namespace tov

// Makes message objects from their type id: the way a message read from a
// stream or a net layer gets its class back.
#pragma once

#include <cstdint>
#include <map>

#include "tov/Memory/Memory.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

// Stores a new message object into *out and returns out.
using MessageCreateFunction = IBasePtr* (*)(IBasePtr* out);

// Filled while the message service picks up handler records and read there:
// main thread only.
class MessageFactory {
public:
    TOV_DECLARE_ALLOCATION

    MessageFactory() = default;
    virtual ~MessageFactory();
    MessageFactory(const MessageFactory&) = delete;
    MessageFactory& operator=(const MessageFactory&) = delete;

    // Null when nothing is registered for the type id.
    virtual IBasePtr Create(uint32_t typeId) const;
    // Replaces any earlier function of the type id.
    virtual void Register(uint32_t typeId, MessageCreateFunction create);
    // True when the type id was registered.
    virtual bool Unregister(uint32_t typeId);

    bool IsRegistered(uint32_t typeId) const { return m_creators.count(typeId) != 0; }

private:
    using CreatorMap = std::map<uint32_t, MessageCreateFunction, std::less<uint32_t>,
                                StdAllocator<std::pair<const uint32_t, MessageCreateFunction>>>;
    CreatorMap m_creators;
};

// The create function of a message class T: a T from the foundation's allocator.
template <typename T>
IBasePtr* CreateMessageObject(IBasePtr* out) {
    *out = static_cast<IBase*>(new T());
    return out;
}

template <typename T>
void RegisterMessageFactory(MessageFactory* factory, uint32_t typeId) {
    if (factory != nullptr) factory->Register(typeId, &CreateMessageObject<T>);
}

}  // namespace tov

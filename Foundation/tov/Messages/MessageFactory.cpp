// The map from message type id to create function.
#include "tov/Messages/MessageFactory.h"

namespace tov {

// Keeps one create function per type id and calls it to make an object of that type.
MessageFactory::~MessageFactory() {
    m_creators.clear();
}

IBasePtr MessageFactory::Create(uint32_t typeId) const {
    IBasePtr made;
    auto found = m_creators.find(typeId);
    // An id registered with a null function also gives a null pointer, though IsRegistered answers
    // true.
    if (found == m_creators.end() || found->second == nullptr) return made;
    found->second(&made);
    return made;
}

void MessageFactory::Register(uint32_t typeId, MessageCreateFunction create) {
    m_creators[typeId] = create;
}

bool MessageFactory::Unregister(uint32_t typeId) {
    return m_creators.erase(typeId) != 0;
}

}  // namespace tov

// Making the locator protocol's messages by type id. Several ids share one
// class, so a class's default object would carry the wrong id: every
// registration of a protocol id, the generic RegisterMessageFactory of these
// classes included, goes through the table here.
#pragma once

#include <cstdint>
#include <span>

#include "tov/Messages/IMessage.h"
#include "tov/Messages/MessageFactory.h"

namespace tov {

// The create function of a protocol type id: the class that serves the id
// (the extended class for AssetDataRequest, AssetDataResponse and
// AssetLocatorTaggedResult), made with that id. Null for other ids.
MessageCreateFunction GetAssetMessageCreateFunction(uint32_t type);
// A new message of the type id held by the pointer (one reference); null for
// ids the protocol does not know.
IMessagePtr CreateAssetMessage(uint32_t type);
// Registers the id's create function; false for ids the protocol does not know.
bool RegisterAssetMessageFactory(MessageFactory* factory, uint32_t type);
// Every type id the protocol knows.
std::span<const uint32_t> GetAssetProtocolTypes();

}  // namespace tov

// For a message class that serves several protocol ids: the generic
// registration takes the table's create function of the id.
#define TOV_ASSET_MESSAGE_FACTORY(ClassName)                                                   \
    template <>                                                                                \
    inline void RegisterMessageFactory<ClassName>(MessageFactory * factory, uint32_t typeId) { \
        RegisterAssetMessageFactory(factory, typeId);                                          \
    }

// The message factory filled from the handler records and the locator's
// protocol ids.
#include "fuzz/MessageTypes.h"

#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"

namespace fuzz {

// Record handlers register before the protocol ids, so their types come first in types. An index
// into types stays meaningful between runs only while both sources keep their order.
MessageTypes::MessageTypes() {
    for (const tov::MessageHandlerRecord* record = tov::MessageHandlerRecord::GetListHead();
         record != nullptr; record = record->GetNext()) {
        record->RegisterFactory(&factory);
        // RegisterFactory's outcome is read back from the factory, so a type it did not take is
        // not listed.
        if (factory.IsRegistered(record->GetMessageType())) types.push_back(record->GetMessageType());
    }
    for (uint32_t type : tov::GetAssetProtocolTypes()) {
        if (tov::RegisterAssetMessageFactory(&factory, type)) types.push_back(type);
    }
}

// made keeps the new object referenced until its IMessage interface has been taken.
tov::IMessagePtr MessageTypes::Make(uint32_t type) const {
    tov::IBasePtr made = factory.Create(type);
    return tov::IMessagePtr(tov::QueryInterfaceAs<tov::IMessage>(made.Get()));
}

}  // namespace fuzz

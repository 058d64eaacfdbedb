// The message factory filled from the handler records and the locator's
// protocol ids.
#include "fuzz/MessageTypes.h"

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetMessageFactory.h"
#include "tov/Messages/MessageHandlerRecord.h"

namespace fuzz {
namespace {

constexpr uint32_t kProtocolTypes[] = {
    tov::kAssetLocatorRequestType,   tov::kAssetServerLocateRequestType,
    tov::kAssetDataRequestType,      tov::kAssetServerDetailRequestType,
    tov::kAssetLocatorResponseType,  tov::kAssetLocatorAnnounceType,
    tov::kAssetLocatorResultType,    tov::kAssetChangeNoticeType,
    tov::kAssetDataResponseType,     tov::kAssetLocatorTaggedResultType,
    tov::kAssetTagsInfoResponseType, tov::kStreamMessageType,
    tov::kAssetServerConnectedType,  tov::kAssetServerDisconnectedType,
    tov::kAssetServerValueType,      tov::kAssetConfigurationMessageType,
    tov::kAssetServerConfigType,     tov::kAssetConfigForwardType,
    tov::kAssetConfigPathType,
};

}  // namespace

MessageTypes::MessageTypes() {
    for (const tov::MessageHandlerRecord* record = tov::MessageHandlerRecord::GetListHead();
         record != nullptr; record = record->GetNext()) {
        record->RegisterFactory(&factory);
        if (factory.IsRegistered(record->GetMessageType())) types.push_back(record->GetMessageType());
    }
    for (uint32_t type : kProtocolTypes) {
        if (tov::RegisterAssetMessageFactory(&factory, type)) types.push_back(type);
    }
}

tov::IMessagePtr MessageTypes::Make(uint32_t type) const {
    tov::IBasePtr made = factory.Create(type);
    return tov::IMessagePtr(tov::QueryInterfaceAs<tov::IMessage>(made.Get()));
}

}  // namespace fuzz

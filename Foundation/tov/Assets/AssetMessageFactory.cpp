// Creation of the locator protocol's messages by type id.
#include "tov/Assets/AssetMessageFactory.h"

#include "tov/Assets/AssetConfigurationMessage.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorRequest.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetServerValue.h"
#include "tov/Assets/AssetTagsInfoResponse.h"
#include "tov/Assets/StreamMessage.h"

namespace tov {
namespace {

// Turns a protocol type id into a function that builds the matching message, so a message can be
// made from the number alone. The switch in GetAssetMessageCreateFunction decides the class:
// CreateAssetMessage calls the function it gets back at once, while RegisterAssetMessageFactory
// stores it in a MessageFactory under the same id. The functions come from two templates, one
// passing the id to the constructor and one relying on the default constructor.
// GetAssetProtocolTypes is a separate list, so a new id has to be added both there and to the
// switch.
template <typename T, uint32_t kType>
IBasePtr* CreateTyped(IBasePtr* out) {
    *out = static_cast<IBase*>(new T(kType));
    return out;
}

// For classes whose constructor takes no type id, so the class has to supply the id itself.
template <typename T>
IBasePtr* CreateExtended(IBasePtr* out) {
    *out = static_cast<IBase*>(new T());
    return out;
}

}  // namespace

MessageCreateFunction GetAssetMessageCreateFunction(uint32_t type) {
    switch (type) {
        case kAssetLocatorRequestType:
            // A create function receives only the output pointer, so the id is fixed as a template
            // argument and classes that serve several ids get one instantiation per id.
            return &CreateTyped<AssetLocatorRequest, kAssetLocatorRequestType>;
        case kAssetServerLocateRequestType:
            return &CreateTyped<AssetLocatorRequest, kAssetServerLocateRequestType>;
        case kAssetServerDetailRequestType:
            return &CreateTyped<AssetLocatorRequest, kAssetServerDetailRequestType>;
        case kAssetDataRequestType:
            return &CreateExtended<AssetDataRequest>;
        case kAssetLocatorResponseType:
            return &CreateTyped<AssetLocatorResponse, kAssetLocatorResponseType>;
        case kAssetLocatorAnnounceType:
            return &CreateTyped<AssetLocatorResponse, kAssetLocatorAnnounceType>;
        case kAssetLocatorResultType:
            return &CreateTyped<AssetLocatorResponse, kAssetLocatorResultType>;
        case kAssetChangeNoticeType:
            return &CreateTyped<AssetLocatorResponse, kAssetChangeNoticeType>;
        case kAssetDataResponseType:
            return &CreateExtended<AssetDataResponse>;
        case kAssetLocatorTaggedResultType:
            return &CreateExtended<AssetLocatorTaggedResult>;
        case kAssetTagsInfoResponseType:
            return &CreateExtended<AssetTagsInfoResponse>;
        case kStreamMessageType:
            return &CreateTyped<StreamMessage, kStreamMessageType>;
        case kAssetServerConnectedType:
            return &CreateTyped<StreamMessage, kAssetServerConnectedType>;
        case kAssetServerDisconnectedType:
            return &CreateTyped<StreamMessage, kAssetServerDisconnectedType>;
        case kAssetServerValueType:
            // CreateTyped would compile here but go wrong: the constructor's one argument is the
            // value to send, so the type id would end up as the value instead of 0.
            return &CreateExtended<AssetServerValue>;
        case kAssetConfigurationMessageType:
            return &CreateTyped<AssetConfigurationMessage, kAssetConfigurationMessageType>;
        case kAssetServerConfigType:
            return &CreateTyped<AssetConfigurationMessage, kAssetServerConfigType>;
        case kAssetConfigForwardType:
            return &CreateTyped<AssetConfigurationMessage, kAssetConfigForwardType>;
        case kAssetConfigPathType:
            return &CreateTyped<AssetConfigurationMessage, kAssetConfigPathType>;
        default:
            return nullptr;
    }
}

std::span<const uint32_t> GetAssetProtocolTypes() {
    // Static storage keeps the array alive after the return, which the span needs because it only
    // points at the elements.
    static constexpr uint32_t kTypes[] = {
        kAssetLocatorRequestType,   kAssetServerLocateRequestType,
        kAssetDataRequestType,      kAssetServerDetailRequestType,
        kAssetLocatorResponseType,  kAssetLocatorAnnounceType,
        kAssetLocatorResultType,    kAssetChangeNoticeType,
        kAssetDataResponseType,     kAssetLocatorTaggedResultType,
        kAssetTagsInfoResponseType, kStreamMessageType,
        kAssetServerConnectedType,  kAssetServerDisconnectedType,
        kAssetServerValueType,      kAssetConfigurationMessageType,
        kAssetServerConfigType,     kAssetConfigForwardType,
        kAssetConfigPathType,
    };
    return kTypes;
}

IMessagePtr CreateAssetMessage(uint32_t type) {
    const MessageCreateFunction create = GetAssetMessageCreateFunction(type);
    // An unknown id ends here with an empty pointer, so callers have to test the result before
    // using it.
    if (create == nullptr) return IMessagePtr();
    IBasePtr made;
    create(&made);
    // The returned pointer is built before the local one is destroyed, so the new message is still
    // held while its IMessage interface is looked up.
    return IMessagePtr(QueryInterfaceAs<IMessage>(made.Get()));
}

bool RegisterAssetMessageFactory(MessageFactory* factory, uint32_t type) {
    const MessageCreateFunction create = GetAssetMessageCreateFunction(type);
    // A null factory also gives false, and nothing is registered in either case.
    if (factory == nullptr || create == nullptr) return false;
    factory->Register(type, create);
    return true;
}

}  // namespace tov

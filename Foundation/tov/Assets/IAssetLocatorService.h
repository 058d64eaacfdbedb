// The interface through which requesters find asset files: Locate answers on
// the requester's category at the message service's next tick.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Messages/Category.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class AssetConfigurationMessage;
class AssetLocatorResponse;
class AssetTagsInfoResponse;
class IMessage;
class StreamMessage;

class IAssetLocatorService : public ISystemService {
    TOV_DECLARE_INTERFACE(IAssetLocatorService, kIAssetLocatorServiceClassID, ISystemService)
public:
    virtual bool IsAssetServerConnected() const = 0;
    // Resolves the URI (with the locator's default tags appended) and posts an
    // AssetLocatorResult on responseCategory for the next tick, also when
    // nothing is found; never answers inside the call. False, and nothing
    // posted, while nothing is configured. forceLocal 1 resolves against the
    // local metadata even when an asset server is connected.
    virtual bool Locate(utf8string uri, Category responseCategory, int32_t forceLocal) = 0;
    // True once metadata or an asset server is there; Locate needs it.
    virtual bool IsReady() const = 0;
    virtual bool SendDetailRequest(const utf8string& uri, const utf8string& detail) = 0;
    virtual bool SendValue(uint32_t value) = 0;
    virtual void HandleConnect(StreamMessage* message, const Category& category) = 0;
    // Answers the state before.
    virtual int32_t HandleDisconnect(StreamMessage* message, const Category& category) = 0;
    virtual void HandleAssetConfigMsg(AssetConfigurationMessage* message,
                                      const Category& category) = 0;
    virtual void HandleResponse(AssetLocatorResponse* message, const Category& category) = 0;
    virtual void HandleTagsInfoResponse(AssetTagsInfoResponse* message,
                                        const Category& category) = 0;
    virtual void SendToAssetServer(IMessage* message, const Category& category) = 0;
};

}  // namespace tov

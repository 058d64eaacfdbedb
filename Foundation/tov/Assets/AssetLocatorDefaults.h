// A locator that is never connected, always ready and does nothing with the
// asset server's messages: the base of the small locators of tests, tools and
// benchmarks, which only say how they answer Locate (and step on OnTick).
#pragma once

#include "tov/Assets/IAssetLocatorService.h"

namespace tov {

class AssetLocatorDefaults : public IAssetLocatorService {
public:
    bool IsAssetServerConnected() const override { return false; }
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const utf8string&, const utf8string&) override { return false; }
    bool SendValue(uint32_t) override { return false; }
    void HandleConnect(StreamMessage*, const Category&) override {}
    int32_t HandleDisconnect(StreamMessage*, const Category&) override { return 0; }
    void HandleAssetConfigMsg(AssetConfigurationMessage*, const Category&) override {}
    void HandleResponse(AssetLocatorResponse*, const Category&) override {}
    void HandleTagsInfoResponse(AssetTagsInfoResponse*, const Category&) override {}
    void SendToAssetServer(IMessage*, const Category&) override {}
};

}  // namespace tov

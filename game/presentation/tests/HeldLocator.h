// A stand-in asset locator for the world texts' tests and benchmark: it
// remembers every query, and the caller delivers the answer.
#pragma once

#include <string>
#include <vector>

#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Messages/MessageService.h"

namespace wttest {

// Remembers every query; the test delivers the answer.
class HeldLocator : public tov::IAssetLocatorService {
    TOV_DECLARE_CLASS(HeldLocator, 0xE0F3A0C1)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    bool IsAssetServerConnected() const override { return false; }
    bool Locate(tov::utf8string uri, tov::Category reply, int32_t) override {
        queries.push_back({uri.c_str(), reply});
        return true;
    }
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const tov::utf8string&, const tov::utf8string&) override {
        return false;
    }
    bool SendValue(uint32_t) override { return false; }
    void HandleConnect(tov::StreamMessage*, const tov::Category&) override {}
    int32_t HandleDisconnect(tov::StreamMessage*, const tov::Category&) override { return 0; }
    void HandleAssetConfigMsg(tov::AssetConfigurationMessage*, const tov::Category&) override {}
    void HandleResponse(tov::AssetLocatorResponse*, const tov::Category&) override {}
    void HandleTagsInfoResponse(tov::AssetTagsInfoResponse*, const tov::Category&) override {}
    void SendToAssetServer(tov::IMessage*, const tov::Category&) override {}

    struct Query {
        std::string uri;
        tov::Category reply;
    };
    std::vector<Query> queries;
};

// Answers on the category with one location.
inline void AnswerLocation(tov::MessageService& messages, const tov::Category& category,
                           const std::string& path) {
    tov::SmartPointer<tov::AssetLocatorResponse> response(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    tov::AssetLocation location;
    location.path = path.c_str();
    response->AddLocation("0", location);
    messages.DeliverToSubscribers(response, category, false);
}

}  // namespace wttest

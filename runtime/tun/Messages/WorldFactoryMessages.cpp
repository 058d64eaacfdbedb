// The world factory's request and response.
#include "runtime/tun/Messages/WorldFactoryMessages.h"

#include "runtime/tun/Messages/FactoryMessages.h"

// Ties the world factory's two messages to their base classes and collects flat-model responses in
// the world response, whose set holds them by smart pointer.
TOV_IMPLEMENT_CLASS(tun::WorldFactoryRequest, tov::AssetLoadRequest)
TOV_IMPLEMENT_CLASS(tun::WorldFactoryResponse, tov::GenericAssetLoadResponse)

namespace tun {

WorldFactoryResponse::WorldFactoryResponse(const tov::utf8string& urn,
                                           const tov::Category& responseCategory, int32_t result,
                                           const tov::utf8string& location, bool flag,
                                           uint32_t dataSize, uint8_t* data)
    : GenericAssetLoadResponse(urn, responseCategory, result, location, flag, dataSize, data) {}

// Defined here because the set's smart pointers need the complete FlatModelFactoryResponse, which
// the header only forward-declares.
WorldFactoryResponse::~WorldFactoryResponse() = default;

void WorldFactoryResponse::AddModelResponse(FlatModelFactoryResponse* response) {
    // A null response is dropped, so the set gains no empty entry.
    if (response != nullptr)
        m_modelResponses.insert(tov::SmartPointer<FlatModelFactoryResponse>(response));
}

}  // namespace tun

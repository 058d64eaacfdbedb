// The world factory's request and response: a block file asked for by name,
// answered with its whole text and the flat models it names. Neither travels
// through a stream.
#pragma once

#include <cstdint>
#include <set>

#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"

namespace tun {

class FlatModelFactoryResponse;

class WorldFactoryRequest : public tov::AssetLoadRequest {
    TOV_DECLARE_CLASS(WorldFactoryRequest, 0x2030)
public:
    WorldFactoryRequest() = default;
    WorldFactoryRequest(const tov::utf8string& urn, const tov::Category& responseCategory,
                        const tov::utf8string& path, bool allowBackground, bool priority,
                        bool reload)
        : AssetLoadRequest(urn, responseCategory, path, allowBackground, priority, reload) {}
};

// The data is the block text followed by one zero byte that does not count
// in the size.
class WorldFactoryResponse : public tov::GenericAssetLoadResponse {
    TOV_DECLARE_CLASS(WorldFactoryResponse, 0x2031)
public:
    using ModelResponseSet =
        std::set<tov::SmartPointer<FlatModelFactoryResponse>, std::less<>,
                 tov::StdAllocator<tov::SmartPointer<FlatModelFactoryResponse>>>;

    // Takes ownership of data (foundation allocator).
    WorldFactoryResponse(const tov::utf8string& urn, const tov::Category& responseCategory,
                         int32_t result, const tov::utf8string& location, bool flag,
                         uint32_t dataSize, uint8_t* data);
    ~WorldFactoryResponse() override;

    // Each response once (by identity).
    void AddModelResponse(FlatModelFactoryResponse* response);
    const ModelResponseSet& GetModelResponses() const { return m_modelResponses; }

private:
    ModelResponseSet m_modelResponses;
};

}  // namespace tun

// The generic factory's response.
#include "tov/Assets/Loading/GenericAssetLoadResponse.h"

namespace tov {

// Ties a block of file bytes to the response message, so that both go together.
TOV_IMPLEMENT_CLASS(GenericAssetLoadResponse, AssetLoadResponse)

GenericAssetLoadResponse::GenericAssetLoadResponse(const utf8string& urn,
                                                   const Category& responseCategory, int32_t result,
                                                   const utf8string& location, bool flag,
                                                   uint32_t dataSize, uint8_t* data)
    : AssetLoadResponse(urn, responseCategory, result, location, flag),
      m_dataSize(dataSize),
      m_data(data) {}

// A failed load passes null and has nothing to free; any other block must come from Malloc to
// match Free.
GenericAssetLoadResponse::~GenericAssetLoadResponse() {
    if (m_data != nullptr) Free(m_data);
}

}  // namespace tov

// The load response message.
#include "tov/Assets/Loading/AssetLoadResponse.h"

namespace tov {

// Copies the outcome of a load into a response; one made by the default constructor instead
// reports kAssetLoadNotSet until SetResult is called.
TOV_IMPLEMENT_CLASS(AssetLoadResponse, IMessage)

AssetLoadResponse::AssetLoadResponse(const utf8string& urn, const Category& responseCategory,
                                     int32_t result, const utf8string& location, bool flag)
    : m_urn(urn),
      m_responseCategory(responseCategory),
      m_result(result),
      m_location(location),
      m_flag(flag) {}

}  // namespace tov

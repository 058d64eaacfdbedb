// The load request message.
#include "tov/Assets/Loading/AssetLoadRequest.h"

namespace tov {

// Fills a request in one go by copying every argument into its own member, so the caller's strings
// need not outlive the constructor call.
TOV_IMPLEMENT_CLASS(AssetLoadRequest, IMessage)

AssetLoadRequest::AssetLoadRequest(const utf8string& urn, const Category& responseCategory,
                                   const utf8string& path, bool allowBackground, bool priority,
                                   bool flag3)
    : m_urn(urn),
      m_responseCategory(responseCategory),
      m_path(path),
      m_allowBackground(allowBackground),
      m_priority(priority),
      m_flag3(flag3) {}

}  // namespace tov

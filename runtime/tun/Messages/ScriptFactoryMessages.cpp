// The script factory's request and response.
#include "runtime/tun/Messages/ScriptFactoryMessages.h"

TOV_IMPLEMENT_CLASS(tun::ScriptFactoryRequest, tov::AssetLoadRequest)
TOV_IMPLEMENT_CLASS(tun::ScriptFactoryResponse, tov::AssetLoadResponse)

namespace tun {

tov::utf8string MakeScriptURN(const tov::utf8string& moduleName) {
    return tov::utf8string(tov::utf8string::kFormatted, "urn:lua-behavior:%s", moduleName.c_str());
}

}  // namespace tun

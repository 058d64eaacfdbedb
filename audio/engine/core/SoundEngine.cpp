// The sound engine's exported entry points and globals.
#include "audio/engine/core/SoundEngine.h"

#include "audio/engine/plugin/PluginRegistry.h"

AuMemPoolId g_DefaultPoolId = AU_INVALID_POOL_ID;
AuMemPoolId g_LEngineDefaultPoolId = AU_INVALID_POOL_ID;
AuAssertHook g_pAssertHook = nullptr;

namespace AU::SoundEngine {

AURESULT RegisterPlugin(uint32_t type, uint32_t companyId, uint32_t pluginId,
                        AuCreatePluginCallback createPlugin, AuCreateParamCallback createParams) {
    return CAuPluginRegistry::Get().RegisterPlugin(type, companyId, pluginId, createPlugin,
                                                   createParams);
}

AURESULT RegisterCodec(uint32_t companyId, uint32_t pluginId,
                       AuCreateFileSourceCallback createFileSource,
                       AuCreateBankSourceCallback createBankSource) {
    return CAuPluginRegistry::Get().RegisterCodec(companyId, pluginId, createFileSource,
                                                  createBankSource);
}

}  // namespace AU::SoundEngine

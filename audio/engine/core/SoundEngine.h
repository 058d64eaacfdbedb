// The sound engine's exported interface, used by the game thread.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/plugin/AuCodec.h"
#include "audio/engine/plugin/AuPlugin.h"

// Called with (expression, file, line); published for the game, never called
// by the engine itself.
using AuAssertHook = void (*)(const char* expression, const char* fileName, int lineNumber);

// The engine's two pools; -1 while they do not exist. Plug-ins read them.
extern AuMemPoolId g_DefaultPoolId;
extern AuMemPoolId g_LEngineDefaultPoolId;
extern AuAssertHook g_pAssertHook;

namespace AU::SoundEngine {

// Registers the factories of an effect or source plug-in under (plugin id <<
// 16) + (company id << 4) + (type & 0xF). AU_Fail when the key is taken,
// AU_InvalidParameter for a null effect factory. Game thread, before playback.
AURESULT RegisterPlugin(uint32_t type, uint32_t companyId, uint32_t pluginId,
                        AuCreatePluginCallback createPlugin, AuCreateParamCallback createParams);
// Registers the two source factories of a codec (type 1).
AURESULT RegisterCodec(uint32_t companyId, uint32_t pluginId,
                       AuCreateFileSourceCallback createFileSource,
                       AuCreateBankSourceCallback createBankSource);

}  // namespace AU::SoundEngine

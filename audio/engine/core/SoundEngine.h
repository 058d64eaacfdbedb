// The sound engine's exported interface, used by the game thread.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/plugin/AuCodec.h"
#include "audio/engine/plugin/AuPlugin.h"

class CAuBankRecord;

// The engine's two pools; -1 while they do not exist. Plug-ins read them.
extern AuMemPoolId g_DefaultPoolId;
extern AuMemPoolId g_LEngineDefaultPoolId;
// Published for the game; the engine never calls it.
extern AuAssertHook g_pAssertHook;

namespace AU {

// The game's window lost or regained the focus: the audio thread moves to the
// silent sink, or tries the real one again, at its next frame. Game thread.
void ReleaseAudioSink();
void RestoreAudioSink();

}  // namespace AU

namespace AU::SoundEngine {

using AuGlobalCallbackFunc = void (*)(bool lastCall);
// Installed by the music engine; empty until then.
using AuStateChangeHook = bool (*)(AuUniqueID stateGroup, AuUniqueID state);
// Called for each bank item of a type the loader does not read itself, with
// the whole item body; AU_PartialSuccess means "not mine", and the item is
// passed over. The hook keeps its objects with the bank (AddToObjectList).
using AuBankItemHook = AURESULT (*)(uint8_t itemType, const uint8_t* body, uint32_t size,
                                    CAuBankRecord* bank);

void GetDefaultInitSettings(AuInitSettings& settings);
void GetDefaultPlatformInitSettings(AuPlatformInitSettings& settings);

// Game thread. Null records mean defaults; records given are written back
// with the values in effect. AU_SSEInstructionsNotSupported,
// AU_MemMgrNotInitialized and AU_StreamMgrNotInitialized leave everything
// as it was; a running engine answers AU_Fail and is not touched; any later
// failure takes down what was built.
AURESULT Init(AuInitSettings* settings, AuPlatformInitSettings* platformSettings);
bool IsInitialized();
// Game thread; safe on a half-built engine.
void Term();

// The output's channel mask (3 stereo, 63 5.1, 1599 7.1).
uint32_t GetSpeakerConfiguration();

// Called with false once per audio buffer on the audio thread, and with true
// at Term. Add/Remove take no lock (start-up and shutdown code);
// Register/Unregister take the global lock.
AURESULT AddBehavioralExtension(AuGlobalCallbackFunc callback);
AURESULT RemoveBehavioralExtension(AuGlobalCallbackFunc callback);
AURESULT RegisterGlobalCallback(AuGlobalCallbackFunc callback);
AURESULT UnregisterGlobalCallback(AuGlobalCallbackFunc callback);

void SetStateChangeHook(AuStateChangeHook hook);
void SetBankItemHook(AuBankItemHook hook);
AuStateChangeHook GetStateChangeHook();
AuBankItemHook GetBankItemHook();

// Closes the game thread's batch of commands and wakes the audio thread.
AURESULT RenderAudio();

// The engine's copies of the settings in effect.
const AuInitSettings& GetInitSettings();
const AuPlatformInitSettings& GetPlatformInitSettings();
// Performance-counter ticks per millisecond.
float GetTicksPerMillisecond();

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

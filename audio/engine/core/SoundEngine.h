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

// Any thread. The callbacks of postings with this cookie (or of this playing
// id) are never called again once the call returns; from inside a callback
// it returns at once.
void CancelEventCallbackCookie(void* cookie);
void CancelEventCallback(AuPlayingID playingId);
// Milliseconds into the source the playing id plays, when it was posted with
// AU_EnableGetSourcePlayPosition; extrapolation adds the time since the last
// report. AU_InvalidParameter for a null out pointer, AU_Fail for a playing id
// without a position. Any thread.
AURESULT GetSourcePlayPosition(AuPlayingID playingId, int32_t* outPositionMs, bool extrapolate);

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

namespace AU::MotionEngine {

// Registers the factory of a motion device under (device id << 16) +
// (company id << 4) + 4; a key already taken keeps its factory. Game thread,
// before playback.
void RegisterMotionDevice(uint32_t companyId, uint32_t deviceId,
                          AuCreateMotionDeviceCallback createDevice);

}  // namespace AU::MotionEngine

// The game's calls that change audio state: each checks its arguments and
// writes one command message into the audio manager's queue; the audio
// thread runs it once the game ended the batch with RenderAudio. By-name
// forms hash the names first and answer AU_IDNotFound for a null name.
//
// Thread safety: any game thread; nothing of a call reaches the audio thread
// before the next RenderAudio. A call blocks while the queue is full.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"
#include "audio/engine/core/SpatialTypes.h"

// A new playing id; the first is 1. Any thread.
AuPlayingID AuNewPlayingID();

namespace AU::SoundEngine {

// Positions. Object 0 is the engine's own: SetPosition refuses it (AU_Fail).
AURESULT SetPosition(AuGameObjectID object, const AuSoundPosition& position,
                     uint32_t listener = 0xFFFFFFFFu);
AURESULT SetPositionInternal(AuGameObjectID object, const AuSoundPosition& position,
                             uint32_t listener);
// At most 84 positions fit one message (AU_Fail beyond); AU_InvalidParameter
// for a type above 2 or positions missing.
AURESULT SetMultiplePositions(AuGameObjectID object, const AuSoundPosition* positions,
                              uint16_t count, MultiPositionType type);
// AU_InvalidParameter for a factor of 0 or less.
AURESULT SetAttenuationScalingFactor(AuGameObjectID object, float factor);
AURESULT SetListenerScalingFactor(uint32_t listener, float factor);
AURESULT SetActiveListeners(AuGameObjectID object, uint32_t listenerMask);
AURESULT SetListenerPosition(const AuListenerPosition& position, uint32_t listener = 0);
// Volumes may be null: only the flag changes.
AURESULT SetListenerSpatialization(uint32_t listener, bool spatialized,
                                   const AuSpeakerVolumes* volumes = nullptr);
AURESULT SetListenerPipeline(uint32_t listener, bool audio, bool motion);

// Game parameters, switches, triggers, states. Object -1 is global.
AURESULT SetRTPCValue(AuUniqueID rtpc, float value, AuGameObjectID object = AU_INVALID_GAME_OBJECT,
                      int32_t fadeMs = 0, AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT SetRTPCValue(const char* rtpc, float value, AuGameObjectID object = AU_INVALID_GAME_OBJECT,
                      int32_t fadeMs = 0, AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT SetRTPCValue(const wchar_t* rtpc, float value,
                      AuGameObjectID object = AU_INVALID_GAME_OBJECT, int32_t fadeMs = 0,
                      AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT ResetRTPCValue(AuUniqueID rtpc, AuGameObjectID object = AU_INVALID_GAME_OBJECT,
                        int32_t fadeMs = 0,
                        AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT ResetRTPCValue(const char* rtpc, AuGameObjectID object = AU_INVALID_GAME_OBJECT,
                        int32_t fadeMs = 0,
                        AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT ResetRTPCValue(const wchar_t* rtpc, AuGameObjectID object = AU_INVALID_GAME_OBJECT,
                        int32_t fadeMs = 0,
                        AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object);
AURESULT SetSwitch(const char* group, const char* value, AuGameObjectID object);
AURESULT SetSwitch(const wchar_t* group, const wchar_t* value, AuGameObjectID object);
AURESULT PostTrigger(AuUniqueID trigger, AuGameObjectID object = AU_INVALID_GAME_OBJECT);
AURESULT PostTrigger(const char* trigger, AuGameObjectID object = AU_INVALID_GAME_OBJECT);
AURESULT PostTrigger(const wchar_t* trigger, AuGameObjectID object = AU_INVALID_GAME_OBJECT);
// The state "none" travels as state 0.
AURESULT SetState(AuUniqueID group, AuUniqueID state);
AURESULT SetState(const char* group, const char* state);
AURESULT SetState(const wchar_t* group, const wchar_t* state);
AURESULT SetStateInternal(AuUniqueID group, AuUniqueID state, bool flagA, bool flagB);

// Environments (auxiliary sends), obstruction and occlusion.
// AU_InvalidParameter for more than four values or two of one environment.
AURESULT SetGameObjectEnvironmentsValues(AuGameObjectID object, const AuEnvironmentValue* values,
                                         uint32_t count);
AURESULT SetGameObjectDryLevelValue(AuGameObjectID object, float dryLevel);
AURESULT SetEnvironmentVolumes(AuUniqueID environment, const AuSpeakerVolumes& volumes);
AURESULT SetEnvironmentVolume(AuUniqueID environment, float volume);
AURESULT BypassEnvironment(AuUniqueID environment, bool bypass);
AURESULT SetObjectObstructionAndOcclusion(AuGameObjectID object, uint32_t listener,
                                          float obstruction, float occlusion);

// Game objects: 0 and -1 cannot be registered (AU_Fail); the name is not kept.
AURESULT RegisterGameObj(AuGameObjectID object);
AURESULT RegisterGameObj(AuGameObjectID object, const char* name);
AURESULT UnregisterGameObj(AuGameObjectID object);
AURESULT UnregisterAllGameObj();

// -1 stops every object, and closes the batch as RenderAudio does.
void StopAll(AuGameObjectID object = AU_INVALID_GAME_OBJECT);
void StopPlayingID(AuPlayingID playingId, int32_t fadeMs = 0,
                   AuCurveInterpolation curve = AuCurveInterpolation_Linear);
// The new playing id, or 0 when nothing was queued.
AuPlayingID PlaySourcePlugin(uint32_t pluginId, uint32_t companyId, AuGameObjectID object);
AURESULT StopSourcePlugin(uint32_t pluginId, uint32_t companyId, AuPlayingID playingId);

// Effects of sound objects.
AURESULT SetEffect(AuUniqueID node, uint32_t slot, AuUniqueID effect);
// The 4 bytes `value` points at travel with the message.
AURESULT SetEffectParam(AuUniqueID effect, int16_t parameter, const void* value);
// A copy of a bank effect, to be put in the node's slot: its id (top bit
// set), or 0 when the source is not loaded, has no parameters, cannot be
// copied or the command cannot be queued. One thread at a time.
AuUniqueID CloneEffect(AuUniqueID node, uint32_t slot, AuUniqueID sourceEffect);

// Not implemented here: both answer 4. The output is captured through
// AuWavCapture.
AURESULT StartOutputCapture(const char* fileName);
AURESULT StopOutputCapture();

}  // namespace AU::SoundEngine

// The monitoring connection of the authoring tool, which this engine has
// not: every call answers 4 (not implemented).
namespace AU::Monitor {

AURESULT PostCode(uint32_t code, uint32_t level);
AURESULT PostString(const char* message, uint32_t level);
AURESULT PostString(const wchar_t* message, uint32_t level);
AURESULT SetLocalOutput(uint32_t levels, void* callback);
uint32_t GetTimeStamp();  // 0

}  // namespace AU::Monitor

// The game's synchronous view of the engine: each call takes the engine's
// global lock and reads what the audio thread holds now, so values whose
// commands are still queued are not seen yet.
//
// Thread safety: any thread, and the global callbacks too (the lock is
// re-entrant). A call waits at most for one audio tick.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/SpatialTypes.h"

struct AuObjectInfo;
struct AuPositioningInfo;

// Where a game parameter's value came from, in and out of GetRTPCValue.
enum RTPCValue_type : uint32_t {
    RTPCValue_Default = 0,
    RTPCValue_Global = 1,
    RTPCValue_GameObject = 2,
    RTPCValue_Unavailable = 3,
};

// One active game object and the largest attenuation radius it plays with.
struct GameObjDst {
    AuGameObjectID gameObjID;
    float maxDistance;
};

namespace AU::SoundEngine::Query {

// AU_InvalidParameter for a listener index of 8 or more.
AURESULT GetListenerPosition(uint32_t listener, AuListenerPosition& position);
AURESULT GetListenerSpatialization(uint32_t listener, bool& spatialized,
                                   AuSpeakerVolumes& volumes);

// The group's current state; 0 for a group no bank defines.
AURESULT GetState(AuUniqueID group, AuUniqueID& state);
AURESULT GetState(const char* group, AuUniqueID& state);
AURESULT GetState(const wchar_t* group, AuUniqueID& state);

// The calls about one game object answer AU_IDNotFound when it is not
// registered; the by-name forms also for a name that hashes to 0.
AURESULT GetSwitch(AuUniqueID group, AuGameObjectID object, AuUniqueID& value);
AURESULT GetSwitch(const char* group, AuGameObjectID object, AuUniqueID& value);
AURESULT GetSwitch(const wchar_t* group, AuGameObjectID object, AuUniqueID& value);

// `type` asks for the global value (1) or the object's own (2) and says
// where the answer came from; without one found, the parameter's default
// (type 0), or type 3 for a parameter the engine does not know.
AURESULT GetRTPCValue(AuUniqueID rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type);
AURESULT GetRTPCValue(const char* rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type);
AURESULT GetRTPCValue(const wchar_t* rtpc, AuGameObjectID object, float& value,
                      RTPCValue_type& type);

// The object's first position, or (0, 0, 1) facing (0, 0, -1) without one.
AURESULT GetPosition(AuGameObjectID object, AuSoundPosition& position);
AURESULT GetActiveListeners(AuGameObjectID object, uint32_t& mask);
// Copies up to `count` sends and writes back how many it copied:
// AU_PartialSuccess when the object has more, AU_InvalidParameter for a
// count of 0 or a null array.
AURESULT GetGameObjectEnvironmentsValues(AuGameObjectID object, AuEnvironmentValue* values,
                                         uint32_t& count);
AURESULT GetGameObjectDryLevelValue(AuGameObjectID object, float& level);
// Both 0..1 in steps of 1/255; AU_InvalidParameter for a listener of 8 or more.
AURESULT GetObjectObstructionAndOcclusion(AuGameObjectID object, uint32_t listener,
                                          float& obstruction, float& occlusion);

// All zero, and bypassed, for an environment that is not loaded.
AURESULT GetEnvironmentVolumes(AuUniqueID environment, AuSpeakerVolumes& volumes);
AURESULT GetEnvironmentVolume(AuUniqueID environment, float& volume);
AURESULT GetEnvironmentBypass(AuUniqueID environment, bool& bypassed);

// Registered objects with at least one sound playing.
AURESULT GetActiveGameObjects(AuArray<AuGameObjectID>& objects);
bool GetIsGameObjectActive(AuGameObjectID object);
// Per object playing, its largest attenuation radius; -1 for an object with
// nothing playing.
AURESULT GetMaxRadius(AuArray<GameObjDst>& radii);
float GetMaxRadius(AuGameObjectID object);

// The nodes the event's play actions target, each followed by its
// descendants; a count of 0 only counts. AU_InvalidParameter for a count
// with a null array, AU_IDNotFound for an event not loaded.
AURESULT QueryAudioObjectIDs(AuUniqueID event, uint32_t& count, AuObjectInfo* infos);
AURESULT QueryAudioObjectIDs(const char* event, uint32_t& count, AuObjectInfo* infos);
AURESULT QueryAudioObjectIDs(const wchar_t* event, uint32_t& count, AuObjectInfo* infos);

// AU_IDNotFound for a node not loaded, AU_NotCompatible for one without
// positioning.
AURESULT GetPositioningInfo(AuUniqueID node, AuPositioningInfo& info);

}  // namespace AU::SoundEngine::Query

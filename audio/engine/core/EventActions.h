// Stopping, pausing, resuming and seeking whatever one event started, on
// every object or one: commands 33 and 37. The audio thread finds the
// event's play actions and acts on their targets (and on what is still
// pending for them); the event's other actions have their own pending
// records stopped, paused or resumed.
//
// Thread safety: the calls on any game thread, reaching the audio thread at
// the next RenderAudio; the handlers run there under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/Curves.h"

class CAuEvent;

enum AuActionOnEventType : uint32_t {
    AuActionOnEventType_Stop = 0,
    AuActionOnEventType_Pause = 1,
    AuActionOnEventType_Resume = 2,
};

// Type 33. The message holds one reference to the event.
struct AuMsgActionOnEvent {
    AuCommandMsg head;
    CAuEvent* event;
    AuGameObjectID object;  // -1: every object
    uint32_t kind;          // AuActionOnEventType
    int32_t transitionTime;
    uint32_t curve;  // AuCurveInterpolation
};

// Type 37. The message holds one reference to the event.
struct AuMsgSeekOnEvent {
    AuCommandMsg head;
    CAuEvent* event;
    AuGameObjectID object;  // -1: every object
    union {
        int32_t milliseconds;
        float fraction;  // of the duration, when `percent`
    } position;
    uint8_t percent;
    uint8_t snapToNearestMarker;
    uint8_t unused[6];
};

namespace AU::SoundEngine {

// AU_Fail (2) when the event is not loaded or the engine is not running;
// nothing is queued then. By-name forms hash the name; a null name is 2.
AURESULT ExecuteActionOnEvent(AuUniqueID eventId, AuActionOnEventType type,
                              AuGameObjectID object = AU_INVALID_GAME_OBJECT, int32_t fadeMs = 0,
                              AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT ExecuteActionOnEvent(const char* eventName, AuActionOnEventType type,
                              AuGameObjectID object = AU_INVALID_GAME_OBJECT, int32_t fadeMs = 0,
                              AuCurveInterpolation curve = AuCurveInterpolation_Linear);
AURESULT ExecuteActionOnEvent(const wchar_t* eventName, AuActionOnEventType type,
                              AuGameObjectID object = AU_INVALID_GAME_OBJECT, int32_t fadeMs = 0,
                              AuCurveInterpolation curve = AuCurveInterpolation_Linear);

// Moves what the event plays to a position: whole milliseconds, or a
// fraction of each sound's duration. Answers as ExecuteActionOnEvent.
AURESULT SeekOnEvent(AuUniqueID eventId, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker = false);
AURESULT SeekOnEvent(AuUniqueID eventId, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker = false);
AURESULT SeekOnEvent(const char* eventName, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker = false);
AURESULT SeekOnEvent(const char* eventName, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker = false);
AURESULT SeekOnEvent(const wchar_t* eventName, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker = false);
AURESULT SeekOnEvent(const wchar_t* eventName, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker = false);

}  // namespace AU::SoundEngine

// What the handlers of types 33 and 37 do with a message (its event
// reference stays the caller's). Audio thread, under the global lock.
void AuExecuteActionOnEvent(const AuMsgActionOnEvent& message);
void AuExecuteSeekOnEvent(const AuMsgSeekOnEvent& message);
// Installs the handlers of types 33 and 37; at engine start.
void AuInstallEventActionHandlers();

// Posting events: a playing id and one queued command per post, whose
// actions the audio thread then schedules in the event's order.
//
// Thread safety: PostEvent on any game thread; the command's handler runs on
// the audio thread under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/PlayingMgr.h"

class AuExternalSourceArray;
class CAuEvent;
struct AuExternalSourceInfo;

// Type 1. The message holds one reference to the event and one to the
// external sources.
struct AuMsgPostEvent {
    AuCommandMsg head;
    AuGameObjectID object;
    AuPlayingID playingId;
    AuExternalSourceArray* externalSources;
    CAuEvent* event;
};

namespace AU::SoundEngine {

// The new playing id; 0 when the event is not loaded, the external sources
// cannot be copied, the playing id cannot be registered or the command
// cannot be queued.
AuPlayingID PostEvent(AuUniqueID eventId, AuGameObjectID object, uint32_t callbackFlags = 0,
                      AuCallbackFunc callback = nullptr, void* cookie = nullptr,
                      uint32_t externalSourceCount = 0,
                      const AuExternalSourceInfo* externalSources = nullptr);
AuPlayingID PostEvent(const char* eventName, AuGameObjectID object, uint32_t callbackFlags = 0,
                      AuCallbackFunc callback = nullptr, void* cookie = nullptr,
                      uint32_t externalSourceCount = 0,
                      const AuExternalSourceInfo* externalSources = nullptr);
AuPlayingID PostEvent(const wchar_t* eventName, AuGameObjectID object,
                      uint32_t callbackFlags = 0, AuCallbackFunc callback = nullptr,
                      void* cookie = nullptr, uint32_t externalSourceCount = 0,
                      const AuExternalSourceInfo* externalSources = nullptr);

}  // namespace AU::SoundEngine

// Schedules every action of a posted event; the handler of type 1.
void AuExecutePostEvent(const AuMsgPostEvent& message);
// Installs the handler of type 1; at engine start.
void AuInstallPostEventHandler();

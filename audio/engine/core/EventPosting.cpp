// Posting events and running their posts on the audio thread.
#include "audio/engine/core/EventPosting.h"

#include "audio/engine/core/Event.h"
#include "audio/engine/core/ExternalSources.h"
#include "audio/engine/core/GameCommands.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/Action.h"

namespace AU::SoundEngine {

// Posting happens in two halves joined by one queued command. The calling thread looks up the
// event, registers a new playing id and queues the command; the audio thread later turns it into
// one pending action for each action of the event. The command carries a reference to the event
// and one to the external sources, so whoever ends its life must release both. The playing id
// counts the posting itself as a use, dropped once the actions are scheduled.
AuPlayingID PostEvent(AuUniqueID eventId, AuGameObjectID object, uint32_t callbackFlags,
                      AuCallbackFunc callback, void* cookie, uint32_t externalSourceCount,
                      const AuExternalSourceInfo* externalSources) {
    AuExternalSourceArray* sources = nullptr;
    if (externalSourceCount != 0) {
        sources = AuExternalSourceArray::Create(externalSourceCount, externalSources);
        // A non-zero count with a null array ends here too, because Create refuses it; no event
        // reference has been taken yet.
        if (sources == nullptr) return 0;
    }
    auto* event = g_pIndex != nullptr
                      ? static_cast<CAuEvent*>(g_pIndex->GetPtrAndAddRef(AuIdxEvent, eventId))
                      : nullptr;
    AuPlayingID playingId = 0;
    if (event != nullptr && g_pPlayingMgr != nullptr && g_pAudioMgr != nullptr) {
        playingId = AuNewPlayingID();
        AuPostingData posting;
        posting.gameObject = object;
        posting.playingId = playingId;
        posting.externalSources = sources;
        // Registration has to come before Enqueue, since the audio thread may run the command as
        // soon as it is queued and counts on the id being known.
        if (g_pPlayingMgr->AddPlayingID(posting, callback, cookie, callbackFlags, eventId) !=
            AU_Success) {
            playingId = 0;
        }
    }
    if (playingId != 0) {
        AuMsgPostEvent message{};
        message.head.type = AuCmd_PostEvent;
        message.object = object;
        message.playingId = playingId;
        message.externalSources = sources;
        message.event = event;
        // On success the queued command owns both references, so this return must skip the
        // releases below.
        if (g_pAudioMgr->Enqueue(&message.head, sizeof(message)) == AU_Success) return playingId;
        // Nothing will ever run for it: no end-of-event call either.
        g_pPlayingMgr->RemovePlayingID(playingId);
    }
    // Every failure after the sources were copied ends here, with either pointer possibly null.
    if (event != nullptr) event->Release();
    if (sources != nullptr) sources->Release();
    return 0;
}

AuPlayingID PostEvent(const char* eventName, AuGameObjectID object, uint32_t callbackFlags,
                      AuCallbackFunc callback, void* cookie, uint32_t externalSourceCount,
                      const AuExternalSourceInfo* externalSources) {
    if (eventName == nullptr) return 0;
    return PostEvent(GetIDFromString(eventName), object, callbackFlags, callback, cookie,
                     externalSourceCount, externalSources);
}

AuPlayingID PostEvent(const wchar_t* eventName, AuGameObjectID object, uint32_t callbackFlags,
                      AuCallbackFunc callback, void* cookie, uint32_t externalSourceCount,
                      const AuExternalSourceInfo* externalSources) {
    if (eventName == nullptr) return 0;
    return PostEvent(GetIDFromString(eventName), object, callbackFlags, callback, cookie,
                     externalSourceCount, externalSources);
}

}  // namespace AU::SoundEngine

// Leaves the message's references alone; ExecutePostEvent drops them afterwards, which keeps the
// event alive throughout the loop.
void AuExecutePostEvent(const AuMsgPostEvent& message) {
    CAuEvent* event = message.event;
    if (event != nullptr && g_pPendingActions != nullptr) {
        const uint32_t noParams[3] = {};
        for (uint32_t i = 0; i < event->NumActions(); ++i) {
            AuPendingAction* record =
                AuPendingAction::Create(event->ActionAt(i), message.object, message.playingId,
                                        noParams, message.externalSources);
            // Without memory the action is lost, but the playing id still ends.
            if (record != nullptr) g_pPendingActions->ScheduleAction(record);
        }
    }
    // The posting's own use: an event that started nothing ends here.
    if (g_pPlayingMgr != nullptr) g_pPlayingMgr->DecrementPendingCount(message.playingId);
}

namespace {

// Does only the clean-up, so a command can be discarded without its event being run; it is
// installed next to the handler for that reason.
void ReleasePostEvent(const AuCommandMsg* head) {
    const auto* message = reinterpret_cast<const AuMsgPostEvent*>(head);
    if (message->event != nullptr) message->event->Release();
    if (message->externalSources != nullptr) message->externalSources->Release();
}

void ExecutePostEvent(const AuCommandMsg* head) {
    AuExecutePostEvent(*reinterpret_cast<const AuMsgPostEvent*>(head));
    ReleasePostEvent(head);
}

}  // namespace

void AuInstallPostEventHandler() {
    CAuAudioMgr::SetCommandHandler(AuCmd_PostEvent, ExecutePostEvent, ReleasePostEvent);
}

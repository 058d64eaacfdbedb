// Commands 33 and 37: acting on everything one event started.
#include "audio/engine/core/EventActions.h"

#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/Event.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/UniqueID.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"

// Both messages are queued with sizeof as their length, so a change in the size of either one
// stops the build here.
static_assert(sizeof(AuMsgActionOnEvent) == 32 && sizeof(AuMsgSeekOnEvent) == 32);

namespace {

// The plain play action: the only kind whose target is acted on.
constexpr uint32_t kEventPlayWord = 0x4011;

// The returned reference belongs to the caller. Null stands for a missing index as well as for an
// unknown id, and the queuing functions answer both with AU_Fail.
CAuEvent* FindEventAndAddRef(AuUniqueID eventId) {
    if (g_pIndex == nullptr) return nullptr;
    return static_cast<CAuEvent*>(g_pIndex->GetPtrAndAddRef(AuIdxEvent, eventId));
}

// Queues the message with its event reference; the reference comes back
// when nothing could be queued.
template <typename Message>
AURESULT QueueWithEvent(Message& message, AuCommandType type) {
    CAuAudioMgr* manager = g_pAudioMgr;
    // The comma expression sets the type only when there is a manager and then yields the result
    // of Enqueue. Having no manager counts as AU_Fail and takes the same release path as a refused
    // message.
    const AURESULT result = manager != nullptr ? (message.head.type = type,
                                                  manager->Enqueue(&message.head, sizeof(message)))
                                               : AU_Fail;
    // On success the reference travels with the message and is given up on the handler's side, so
    // callers must not touch the event after this call, whatever it returns.
    if (result != AU_Success) message.event->Release();
    return result;
}

// Whether the message's object may be acted on: every object, or one the
// registry knows (held in `held` for the handler's run).
bool TakeMessageObject(AuGameObjectID object, CAuRegisteredObj*& held) {
    // Cleared first so that callers can test it in every case: for all objects the answer is true
    // with nothing to release.
    held = nullptr;
    if (object == AU_INVALID_GAME_OBJECT) return true;
    if (g_pRegistryMgr == nullptr) return false;
    // The object is looked up when the command runs. One that the registry no longer knows by then
    // gives null, and the command does nothing.
    held = g_pRegistryMgr->GetObjAndAddref(object);
    return held != nullptr;
}

// Runs `fn` on the target node of each plain play action of the event.
template <typename Fn>
void ForEachPlayTarget(const CAuEvent& event, Fn&& fn) {
    for (uint32_t i = 0; i < event.NumActions(); ++i) {
        const CAuAction* action = event.ActionAt(i);
        // The top byte of the type word plays no part: 0x01004011 masked with 0x00FFFFFF is 0x4011
        // and matches, while 0x00004012 does not.
        if ((action->TypeWord() & 0x00FFFFFF) != kEventPlayWord) continue;
        auto* node = static_cast<CAuAudioNode*>(
            g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, action->TargetID()));
        // A target that is not loaded is passed over, and the remaining actions still get their
        // turn.
        if (node == nullptr) continue;
        fn(*node, *action);
        // The lookup's reference holds the node only while fn runs, so fn must not keep the
        // pointer without adding a reference of its own.
        node->Release();
    }
}

// Gives up the event reference a message carries, without acting on the event. The handlers below
// call it as their last step, and it is also installed by itself next to each of them.
template <typename Message>
void ReleaseMessageEvent(const AuCommandMsg* head) {
    const Message message = AuCopyCommand<Message>(head);
    if (message.event != nullptr) message.event->Release();
}

void ExecuteActionOnEventMessage(const AuCommandMsg* head) {
    AuExecuteActionOnEvent(AuCopyCommand<AuMsgActionOnEvent>(head));
    // The release has to come last: executing walks the event's action list, which this reference
    // keeps alive. It also runs when executing returned early, for instance for an unknown game
    // object.
    ReleaseMessageEvent<AuMsgActionOnEvent>(head);
}

void ExecuteSeekOnEventMessage(const AuCommandMsg* head) {
    AuExecuteSeekOnEvent(AuCopyCommand<AuMsgSeekOnEvent>(head));
    ReleaseMessageEvent<AuMsgSeekOnEvent>(head);
}

AURESULT QueueSeek(AuUniqueID eventId, AuGameObjectID object, bool percent, int32_t milliseconds,
                   float fraction, bool snap) {
    CAuEvent* event = FindEventAndAddRef(eventId);
    if (event == nullptr) return AU_Fail;
    // Starts zeroed, so fields not set below have a known value. The percent flag tells the
    // executing side which member of position was written and may be read.
    AuMsgSeekOnEvent message{};
    message.event = event;
    message.object = object;
    if (percent) {
        message.position.fraction = fraction;
    } else {
        message.position.milliseconds = milliseconds;
    }
    message.percent = percent ? 1 : 0;
    message.snapToNearestMarker = snap ? 1 : 0;
    return QueueWithEvent(message, AuCmd_SeekOnEvent);
}

}  // namespace

namespace AU::SoundEngine {

// Only queues the command, so AU_Success means that it was accepted and not that anything has
// stopped yet. The event is looked up now, and an unknown id fails here; an unknown game object
// shows only when the command runs, and the caller does not hear of it.
AURESULT ExecuteActionOnEvent(AuUniqueID eventId, AuActionOnEventType type, AuGameObjectID object,
                              int32_t fadeMs, AuCurveInterpolation curve) {
    CAuEvent* event = FindEventAndAddRef(eventId);
    if (event == nullptr) return AU_Fail;
    AuMsgActionOnEvent message{};
    message.event = event;
    message.object = object;
    message.kind = type;
    message.transitionTime = fadeMs;
    message.curve = static_cast<uint32_t>(curve);
    return QueueWithEvent(message, AuCmd_ExecuteActionOnEvent);
}

// A name is hashed to its id, so a misspelt one is not noticed as such; it fails in the id
// overload when the index holds no event under that hash.
AURESULT ExecuteActionOnEvent(const char* eventName, AuActionOnEventType type,
                              AuGameObjectID object, int32_t fadeMs, AuCurveInterpolation curve) {
    if (eventName == nullptr) return AU_Fail;
    return ExecuteActionOnEvent(GetIDFromString(eventName), type, object, fadeMs, curve);
}

AURESULT ExecuteActionOnEvent(const wchar_t* eventName, AuActionOnEventType type,
                              AuGameObjectID object, int32_t fadeMs, AuCurveInterpolation curve) {
    if (eventName == nullptr) return AU_Fail;
    return ExecuteActionOnEvent(GetIDFromString(eventName), type, object, fadeMs, curve);
}

// The type of the position picks the overload: an int32_t is milliseconds and a float is a
// fraction, so 1 asks for one millisecond and 1.0f for the fraction 1.
AURESULT SeekOnEvent(AuUniqueID eventId, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker) {
    return QueueSeek(eventId, object, false, positionMs, 0.0f, snapToNearestMarker);
}

// The fraction is passed on unchanged: 0.25 stays 0.25 and is not scaled to 25, although the flag
// in the message is called percent.
AURESULT SeekOnEvent(AuUniqueID eventId, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker) {
    return QueueSeek(eventId, object, true, 0, fraction, snapToNearestMarker);
}

AURESULT SeekOnEvent(const char* eventName, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker) {
    // Null is refused before hashing; everything else is left to the id overload of the same
    // position type.
    if (eventName == nullptr) return AU_Fail;
    return SeekOnEvent(GetIDFromString(eventName), object, positionMs, snapToNearestMarker);
}

AURESULT SeekOnEvent(const char* eventName, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker) {
    if (eventName == nullptr) return AU_Fail;
    return SeekOnEvent(GetIDFromString(eventName), object, fraction, snapToNearestMarker);
}

AURESULT SeekOnEvent(const wchar_t* eventName, AuGameObjectID object, int32_t positionMs,
                     bool snapToNearestMarker) {
    if (eventName == nullptr) return AU_Fail;
    return SeekOnEvent(GetIDFromString(eventName), object, positionMs, snapToNearestMarker);
}

AURESULT SeekOnEvent(const wchar_t* eventName, AuGameObjectID object, float fraction,
                     bool snapToNearestMarker) {
    if (eventName == nullptr) return AU_Fail;
    return SeekOnEvent(GetIDFromString(eventName), object, fraction, snapToNearestMarker);
}

}  // namespace AU::SoundEngine

void AuExecuteActionOnEvent(const AuMsgActionOnEvent& message) {
    CAuRegisteredObj* held = nullptr;
    // Nothing needs releasing on this return: held is null whenever TakeMessageObject says no, and
    // the event's reference is the calling handler's to give up.
    if (message.event == nullptr || !TakeMessageObject(message.object, held)) return;
    // May be null. The target nodes are still acted on then, and only the work on the pending
    // lists is left out.
    CAuPendingActions* pending = g_pPendingActions;
    // Stop, pause and resume are action kinds 0, 1 and 2 as well; the play
    // targets hear nothing of any other kind.
    if (message.kind <= AuActionOnEventType_Resume) {
        AuActionRecord record;
        record.kind = static_cast<AuActionKind>(message.kind);
        record.gameObject = message.object;
        record.transitionTime = message.transitionTime;
        record.transitionCurve = message.curve;
        ForEachPlayTarget(*message.event, [&](CAuAudioNode& node, const CAuAction&) {
            // What is still to run for the node goes the way of what plays.
            if (pending != nullptr) {
                if (record.kind == AuActionStop)
                    pending->StopPendingActions(node.ID(), message.object);
                if (record.kind == AuActionPause)
                    pending->PausePendingActions(node.ID(), message.object, true);
                if (record.kind == AuActionResume)
                    pending->ResumePausedActions(node.ID(), message.object, false);
            }
            // Each node gets a fresh copy, so nothing done to the record during one call can reach
            // the next target.
            AuActionRecord each = record;
            (void)node.ExecuteAction(each);
        });
    }
    for (uint32_t i = 0; i < message.event->NumActions() && pending != nullptr; ++i) {
        const CAuAction* action = message.event->ActionAt(i);
        // Play actions were handled above through their target nodes. The others are looked for in
        // the pending lists by their own id, because what they started is not found by node here.
        if ((action->TypeWord() & 0x00FFFFFF) == kEventPlayWord) continue;
        if (message.kind == AuActionOnEventType_Stop) {
            pending->StopPendingActionsOfAction(action->ID());
        } else if (message.kind == AuActionOnEventType_Pause) {
            pending->PausePendingActionsOfAction(action->ID());
        } else {
            pending->ResumePendingActionsOfAction(action->ID());
        }
    }
    // Null when the message was meant for every object, as no single object was taken then.
    if (held != nullptr) CAuRegistryMgr::ReleaseObject(held);
}

void AuExecuteSeekOnEvent(const AuMsgSeekOnEvent& message) {
    CAuRegisteredObj* held = nullptr;
    if (message.event == nullptr || !TakeMessageObject(message.object, held)) return;
    AuActionRecord record;
    record.kind = AuActionSeek;
    record.gameObject = message.object;
    record.transitionCurve = AuCurveInterpolation_Linear;
    record.seekRelative = message.percent != 0;
    // One float field carries both units, and seekRelative says which: 1500 ms becomes 1500.0f, a
    // fraction of 0.25 stays 0.25. Whole milliseconds are exact in a float up to 16,777,216, a
    // little over four and a half hours.
    record.seekValue = record.seekRelative ? message.position.fraction
                                           : static_cast<float>(message.position.milliseconds);
    record.snapToMarker = message.snapToNearestMarker != 0;
    // A seek goes to the target nodes alone; unlike a stop or pause, it does not touch the pending
    // lists.
    ForEachPlayTarget(*message.event, [&](CAuAudioNode& node, const CAuAction&) {
        AuActionRecord each = record;
        (void)node.ExecuteAction(each);
    });
    if (held != nullptr) CAuRegistryMgr::ReleaseObject(held);
}

// Each command gets two functions: one that executes and then releases the event, and one that
// only releases it. A message must go through just one of them, since a second release would give
// up a reference it does not own.
void AuInstallEventActionHandlers() {
    CAuAudioMgr::SetCommandHandler(AuCmd_ExecuteActionOnEvent, ExecuteActionOnEventMessage,
                                   ReleaseMessageEvent<AuMsgActionOnEvent>);
    CAuAudioMgr::SetCommandHandler(AuCmd_SeekOnEvent, ExecuteSeekOnEventMessage,
                                   ReleaseMessageEvent<AuMsgSeekOnEvent>);
}

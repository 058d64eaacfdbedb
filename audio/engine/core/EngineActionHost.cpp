// The engine's side of the actions.
#include "audio/engine/core/EngineActionHost.h"

#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/RTPCMgr.h"
#include "audio/engine/core/StateMgr.h"

namespace {

// Parts installed from outside through the setters below. Each pointer starts null and is tested
// before every call through it, so an action may arrive before its part is installed: the call
// then does nothing, or returns AU_Fail in the case of Play.
AuNodePlayer g_nodePlayer = nullptr;
IAuNodeValueHost* g_valueHost = nullptr;
AuDynamicSequenceHook g_sequenceHook = nullptr;

// Packs a fade for the RTPC manager. Only the time and the curve are set; other fields keep what
// TransParams gives them. The curve is cast as it comes, so it must already be a value of
// AuCurveInterpolation.
TransParams Fade(int32_t fadeMs, uint32_t curve) {
    TransParams params;
    params.transitionTime = fadeMs;
    params.curve = static_cast<AuCurveInterpolation>(curve);
    return params;
}

}  // namespace

void AuSetNodePlayer(AuNodePlayer player) {
    g_nodePlayer = player;
}

// Null until a player has been set, so callers test the result before using it.
AuNodePlayer AuGetNodePlayer() {
    return g_nodePlayer;
}

// Keeps a bare pointer and takes no ownership. The host must live as long as it is installed here,
// and passing null takes it out again.
void AuSetNodeValueHost(IAuNodeValueHost* host) {
    g_valueHost = host;
}

void AuSetDynamicSequenceHook(AuDynamicSequenceHook hook) {
    g_sequenceHook = hook;
}

// Built on the first call and kept for the rest of the run. The object holds no data: what its
// methods do depends on the pointers above and on the manager globals, so one instance is enough.
CAuEngineActionHost& AuEngineActionHost() {
    static CAuEngineActionHost host;
    return host;
}

// The pending-action methods from here to ResumePausedActionsExcept hand their arguments on
// unchanged. g_pPendingActions is read afresh in each call, so a request made while it is null is
// dropped and not kept for later.
void CAuEngineActionHost::StopPendingActions(AuUniqueID node, AuGameObjectID object) {
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingActions(node, object);
}

void CAuEngineActionHost::StopPendingActionsOfNode(AuUniqueID node) {
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingActionsOfNode(node);
}

void CAuEngineActionHost::StopPausedActionsOfNode(AuUniqueID node) {
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPausedActionsOfNode(node);
}

void CAuEngineActionHost::StopPendingPlayActions(AuUniqueID node, AuGameObjectID object) {
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingPlayActions(node, object);
}

void CAuEngineActionHost::PausePendingActions(AuUniqueID node, AuGameObjectID object,
                                              bool allKinds) {
    if (g_pPendingActions != nullptr) {
        g_pPendingActions->PausePendingActions(node, object, allKinds);
    }
}

void CAuEngineActionHost::ResumePausedActions(AuUniqueID node, AuGameObjectID object,
                                              bool force) {
    if (g_pPendingActions != nullptr) g_pPendingActions->ResumePausedActions(node, object, force);
}

void CAuEngineActionHost::StopPendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                   uint32_t count) {
    if (g_pPendingActions != nullptr) {
        g_pPendingActions->StopPendingActionsExcept(object, list, count);
    }
}

void CAuEngineActionHost::PausePendingActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                    uint32_t count, bool allKinds) {
    if (g_pPendingActions != nullptr) {
        g_pPendingActions->PausePendingActionsExcept(object, list, count, allKinds);
    }
}

void CAuEngineActionHost::ResumePausedActionsExcept(AuGameObjectID object, const AuUniqueID* list,
                                                    uint32_t count, bool force) {
    if (g_pPendingActions != nullptr) {
        g_pPendingActions->ResumePausedActionsExcept(object, list, count, force);
    }
}

// The hook gets the whole record, since it has to tell a stop from a pause or a resume itself.
// Nothing comes back, so the caller cannot tell a missing hook from one that found no sequence.
void CAuEngineActionHost::ActOnDynamicSequences(const AuActionRecord& record) {
    if (g_sequenceHook != nullptr) g_sequenceHook(record);
}

// The bus comes back with a reference that passes to the caller, who has to release it.
CAuAudioNode* CAuEngineActionHost::GetMasterMotionBusAndAddRef() {
    return AuGetDefaultMotionBusAndAddRef();
}

// The one call through an installed part that reports a result. A missing player gives AU_Fail, so
// the action can tell that nothing started, while value changes without a host are dropped
// silently.
AURESULT CAuEngineActionHost::Play(CAuAudioNode& node, const AuActionPlayRequest& request) {
    return g_nodePlayer != nullptr ? g_nodePlayer(node, request) : AU_Fail;
}

void CAuEngineActionHost::SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) {
    if (g_valueHost != nullptr) g_valueHost->SetNodeValue(node, change);
}

void CAuEngineActionHost::ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) {
    if (g_valueHost != nullptr) g_valueHost->ResetNodeValue(node, change);
}

void CAuEngineActionHost::ResetNodeValueAllObjects(CAuAudioNode& node,
                                                   const AuActionValueChange& change) {
    if (g_valueHost != nullptr) g_valueHost->ResetNodeValueAllObjects(node, change);
}

// Without a host the array is left as it was passed in and is not cleared, so a caller that wants
// an empty answer must start with an empty array.
void CAuEngineActionHost::GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) {
    if (g_valueHost != nullptr) g_valueHost->GetModifiedNodes(object, nodes);
}

void CAuEngineActionHost::SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                                    AuGameObjectID object) {
    if (g_valueHost != nullptr) g_valueHost->SetBypass(node, value, mask, object);
}

void CAuEngineActionHost::ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) {
    if (g_valueHost != nullptr) g_valueHost->ResetBypass(node, mask, object);
}

void CAuEngineActionHost::SetStateUsage(CAuAudioNode& node, bool useState) {
    if (g_valueHost != nullptr) g_valueHost->SetStateUsage(node, useState);
}

void CAuEngineActionHost::SetGameParameter(AuUniqueID parameter, float value,
                                           AuGameObjectID object, int32_t fadeMs, uint32_t curve,
                                           AuValueMeaning meaning) {
    // The result of SetRTPCInternal is dropped because this interface returns nothing; an action
    // cannot learn from here whether the value was taken.
    if (g_pRTPCMgr == nullptr) return;
    (void)g_pRTPCMgr->SetRTPCInternal(parameter, value, object, Fade(fadeMs, curve), meaning);
}

void CAuEngineActionHost::ResetGameParameter(AuUniqueID parameter, AuGameObjectID object,
                                             int32_t fadeMs, uint32_t curve) {
    // A reset carries a fade just as a set does: a fadeMs of 500 arrives as a transitionTime of
    // 500 with the given curve.
    if (g_pRTPCMgr != nullptr) g_pRTPCMgr->ResetRTPCValue(parameter, object, Fade(fadeMs, curve));
}

// A state change goes to the state manager and names no game object. A switch change, though it
// also takes a group and a value, goes to the RTPC manager and does name one.
void CAuEngineActionHost::SetState(AuUniqueID group, AuUniqueID state) {
    if (g_pStateMgr != nullptr) g_pStateMgr->ApplyStateChange(group, state, false, false);
}

void CAuEngineActionHost::SetSwitch(AuUniqueID group, AuUniqueID value, AuGameObjectID object) {
    if (g_pRTPCMgr != nullptr) (void)g_pRTPCMgr->SetSwitchInternal(group, value, object);
}

void CAuEngineActionHost::PostTrigger(AuUniqueID trigger, AuGameObjectID object) {
    // Mind the order: Trigger takes the object first, while this method takes the trigger first.
    if (g_pStateMgr != nullptr) g_pStateMgr->Trigger(object, trigger);
}

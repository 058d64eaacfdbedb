// Value, bypass and state-usage actions on property nodes.
#include "audio/engine/objects/NodeValueHost.h"

#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/objects/PropertyNode.h"

namespace {

// Carries out actions on a node by turning each into a call on its property node; a node that
// gives none is left alone and no error is reported. Setting a value goes through one switch over
// the action kind, and mute is taken out before it because it has calls of its own. A reset for
// one object reuses that switch with an offset of 0, while a reset without an object calls the
// node's own reset functions. The host keeps no state between calls.
AuCurveInterpolation ValueCurve(const AuActionValueChange& change) {
    return static_cast<AuCurveInterpolation>(change.curve);
}

// Sets one of the four run-time offsets; false for a kind that has none.
bool SetOffset(CAuPropertyNode& node, AuActionType kind, AuGameObjectID object,
               AuValueMeaning meaning, float value, AuCurveInterpolation curve, int32_t fadeMs) {
    // Set and reset kinds share a case because ResetNodeValue also comes through here, passing 0
    // as the value. Other kinds write nothing.
    switch (kind) {
        case AuActionType_SetPitch:
        case AuActionType_ResetPitch:
            node.SetPitch(object, meaning, value, curve, fadeMs);
            return true;
        case AuActionType_SetVolume:
        case AuActionType_ResetVolume:
            node.SetVolume(object, meaning, value, curve, fadeMs);
            return true;
        case AuActionType_SetLFE:
        case AuActionType_ResetLFE:
            node.SetLFE(object, meaning, value, curve, fadeMs);
            return true;
        case AuActionType_SetLPF:
        case AuActionType_ResetLPF:
            node.SetLPF(object, meaning, value, curve, fadeMs);
            return true;
        default:
            return false;
    }
}

}  // namespace

CAuNodeValueHost& AuNodeValueHost() {
    static CAuNodeValueHost host;
    return host;
}

void CAuNodeValueHost::SetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) {
    CAuPropertyNode* property = node.AsPropertyNode();
    if (property == nullptr) return;
    // Mute takes no amount, so the change's value and meaning are not read.
    if (change.kind == AuActionType_Mute) {
        property->Mute(change.gameObject, ValueCurve(change), change.fadeMs);
        return;
    }
    (void)SetOffset(*property, change.kind, change.gameObject, change.meaning, change.value,
                    ValueCurve(change), change.fadeMs);
}

void CAuNodeValueHost::ResetNodeValue(CAuAudioNode& node, const AuActionValueChange& change) {
    CAuPropertyNode* property = node.AsPropertyNode();
    if (property == nullptr) return;
    const AuCurveInterpolation curve = ValueCurve(change);
    // Both kinds mean unmute here: undoing a mute may arrive under either name. This stands before
    // the object test, so the object is passed on as it is, even when it is the invalid one.
    if (change.kind == AuActionType_Unmute || change.kind == AuActionType_Mute) {
        property->Unmute(change.gameObject, curve, change.fadeMs);
        return;
    }
    if (change.gameObject != AU_INVALID_GAME_OBJECT) {
        // Only the object's own offset goes back to none.
        (void)SetOffset(*property, change.kind, change.gameObject, AuValueMeaning_Default, 0.0f,
                        curve, change.fadeMs);
        return;
    }
    // No single object is named, so the node's own reset runs. Kinds without an offset fall
    // through to no effect.
    switch (change.kind) {
        case AuActionType_SetPitch:
        case AuActionType_ResetPitch:
            property->ResetPitch(curve, change.fadeMs);
            break;
        case AuActionType_SetVolume:
        case AuActionType_ResetVolume:
            property->ResetVolume(curve, change.fadeMs);
            break;
        case AuActionType_SetLFE:
        case AuActionType_ResetLFE:
            property->ResetLFE(curve, change.fadeMs);
            break;
        case AuActionType_SetLPF:
        case AuActionType_ResetLPF:
            property->ResetLPF(curve, change.fadeMs);
            break;
        default:
            break;
    }
}

void CAuNodeValueHost::ResetNodeValueAllObjects(CAuAudioNode& node,
                                                const AuActionValueChange& change) {
    CAuPropertyNode* property = node.AsPropertyNode();
    if (property == nullptr) return;
    if (change.kind == AuActionType_Unmute || change.kind == AuActionType_Mute) {
        property->UnmuteAll(ValueCurve(change), change.fadeMs);
        return;
    }
    // The node's reset clears the global offset and every object's.
    AuActionValueChange global = change;
    // The change is const, so a copy loses its object. With the object left in, ResetNodeValue
    // would take its one-object branch and reset that object alone.
    global.gameObject = AU_INVALID_GAME_OBJECT;
    ResetNodeValue(node, global);
}

void CAuNodeValueHost::GetModifiedNodes(AuGameObjectID object, AuArray<AuUniqueID>& nodes) {
    // Without a registry the array is left as the caller passed it.
    if (g_pRegistryMgr != nullptr) (void)g_pRegistryMgr->GetModifiedNodes(object, nodes);
}

void CAuNodeValueHost::SetBypass(CAuAudioNode& node, uint32_t value, uint32_t mask,
                                 AuGameObjectID object) {
    if (CAuPropertyNode* property = node.AsPropertyNode()) {
        // Value bits outside the mask are dropped before the call: value 5 under mask 3 passes
        // bits 1 and mask 3. Both are cut to eight bits, so higher mask bits have no effect.
        property->SetObjectBypassBits(static_cast<uint8_t>(value & mask),
                                      static_cast<uint8_t>(mask), object);
    }
}

void CAuNodeValueHost::ResetBypass(CAuAudioNode& node, uint32_t mask, AuGameObjectID object) {
    if (CAuPropertyNode* property = node.AsPropertyNode()) {
        property->ResetObjectBypass(static_cast<uint8_t>(mask), object);
    }
}

void CAuNodeValueHost::SetStateUsage(CAuAudioNode& node, bool useState) {
    if (CAuPropertyNode* property = node.AsPropertyNode()) property->SetApplyStates(useState);
}

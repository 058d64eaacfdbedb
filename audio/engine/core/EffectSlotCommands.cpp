// Effects put into node slots by the game.
#include "audio/engine/core/EffectSlotCommands.h"

#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/objects/PropertyNode.h"

namespace {

// The clone's own reference, which the slot would have kept.
void DropUnusedClone(AuUniqueID effect) {
    if (g_pIndex == nullptr) return;
    // The lookup adds a reference of its own. The first release pays that back, and the second
    // gives up the one meant for the slot; with a single release the clone would stay alive with
    // no owner.
    if (CAuIndexedObject* clone = g_pIndex->GetPtrAndAddRef(AuIdxEffect, effect)) {
        clone->Release();
        clone->Release();
    }
}

void ExecuteSetEffectMessage(const AuCommandMsg* head) {
    // Both command types land here. AuCmd_SetEffect means a shared effect, the other type a clone
    // made for this slot.
    const auto message = AuCopyCommand<AuMsgSetEffect>(head);
    AuExecuteSetEffect(message.node, message.slot, message.effect, head->type == AuCmd_SetEffect);
}

}  // namespace

void AuExecuteSetEffect(AuUniqueID node, uint32_t slot, AuUniqueID effect, bool shared) {
    auto* target = g_pIndex != nullptr
                       ? static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, node))
                       : nullptr;
    CAuPropertyNode* property = nullptr;
    // A missing node, or one of a kind past AuNodeMusicSwitch, leaves property null. That becomes
    // AU_Fail below, so these cases reach the clone's release too.
    if (target != nullptr && target->NodeType() <= AuNodeMusicSwitch) {
        property = target->AsPropertyNode();
    }
    const AURESULT result = property != nullptr ? property->SetFx(slot, effect, shared) : AU_Fail;
    // A bus mixed apart sets its stage's slot up again.
    if (result == AU_Success && target->NodeType() == AuNodeBus) {
        CAuLowerEngine::SetBusEffect(target, slot);
    }
    // A shared effect is left alone on failure; only a clone arrives with a reference to give up.
    if (result != AU_Success && !shared) DropUnusedClone(effect);
    if (target != nullptr) target->Release();
}

void AuInstallEffectSlotHandlers() {
    CAuAudioMgr::SetCommandHandler(AuCmd_SetEffect, ExecuteSetEffectMessage, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_AttachClonedEffect, ExecuteSetEffectMessage, nullptr);
}

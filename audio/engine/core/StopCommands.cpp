// Commands 27 and 32: stopping everything of one object or of every object,
// and everything of one playing id.
#include "audio/engine/core/StopCommands.h"

#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/PendingActions.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"

// Carries out two stop requests by running stop actions. The message handlers copy their command's
// payload and pass it to the matching execute function: one builds a temporary CAuAction and runs
// it, the other fills a record that the master bus executes first and the unrouted tops after it.
// References taken on the way are given back before each function returns.
void AuExecuteStopAll(AuGameObjectID object) {
    CAuRegisteredObj* held = nullptr;
    if (object != AU_INVALID_GAME_OBJECT) {
        // The reference taken here is released after the action has run. An object that is not
        // found, or a registry that is not there, ends the call before an action is made.
        held = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObjAndAddref(object) : nullptr;
        if (held == nullptr) return;
    }
    // A stop of every element, made for the call and gone after it.
    const uint32_t typeWord = AuActionType_Stop | AuActionScopeAll |
                              (object != AU_INVALID_GAME_OBJECT ? AuActionForObjectBit : 0);
    if (CAuAction* stop = CAuAction::Create(typeWord, 0)) {
        AuActionContext context;
        context.gameObject = object;
        (void)stop->Execute(context);
        stop->Release();
    }
    if (held != nullptr) CAuRegistryMgr::ReleaseObject(held);
}

void AuExecuteStopPlayingID(AuPlayingID playingId, int32_t fadeMs, uint32_t curve) {
    // Waiting actions are dropped first, so that none of them is still queued for this playing id
    // once its sound is being stopped.
    if (g_pPendingActions != nullptr) g_pPendingActions->StopPendingActionsOfPlayingId(playingId);
    // The record lives on this stack frame and the callback below gets its address as untyped
    // data, so it is valid only until this function returns.
    AuActionRecord record;
    record.kind = AuActionStop;
    record.playingID = playingId;
    record.transitionTime = fadeMs;
    record.transitionCurve = curve;
    if (CAuAudioNode* master = AuGetMasterBusAndAddRef()) {
        (void)master->ExecuteAction(record);
        master->Release();
    }
    // Instances that no master bus leads to are stopped all the same.
    AuForEachUnroutedTop(
        [](CAuAudioNode& top, void* data) {
            (void)top.ExecuteAction(*static_cast<AuActionRecord*>(data));
        },
        &record);
}

namespace {

void ExecuteStopAllMessage(const AuCommandMsg* head) {
    AuExecuteStopAll(AuCopyCommand<AuMsgObject>(head).object);
}

void ExecuteStopPlayingIDMessage(const AuCommandMsg* head) {
    const auto message = AuCopyCommand<AuMsgStopPlayingID>(head);
    AuExecuteStopPlayingID(message.playingId, message.transition.timeMs, message.transition.curve);
}

}  // namespace

void AuInstallStopCommandHandlers() {
    CAuAudioMgr::SetCommandHandler(AuCmd_StopAll, ExecuteStopAllMessage, nullptr);
    CAuAudioMgr::SetCommandHandler(AuCmd_StopPlayingID, ExecuteStopPlayingIDMessage, nullptr);
}

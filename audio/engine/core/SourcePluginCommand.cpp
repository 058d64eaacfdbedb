// Playing and stopping a source plug-in the game names by its ids.
#include "audio/engine/core/SourcePluginCommand.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/CommandMessages.h"
#include "audio/engine/core/FxObjects.h"
#include "audio/engine/core/ObjectIndex.h"
#include "audio/engine/core/RegistryMgr.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/core/UpperEngine.h"
#include "audio/engine/objects/Action.h"
#include "audio/engine/objects/AudioNode.h"
#include "audio/engine/objects/Sound.h"

namespace {

// The plug-in's effect object with one more reference, made with its default
// settings when the index has none; null for a plug-in not registered.
CAuFxBase* FindOrMakeEffect(AuUniqueID id) {
    // The lookup adds the reference that the caller has to release.
    auto* effect = static_cast<CAuFxBase*>(g_pIndex->GetPtrAndAddRef(AuIdxEffect, id));
    if (effect != nullptr) return effect;
    effect = AuNew<CAuFxBase>(g_DefaultPoolId, id);
    if (effect == nullptr) return nullptr;
    effect->AddRef();  // the index's, let go at termination
    g_pIndex->Insert(effect);
    // Clearing the top bit turns the object's id back into the registered plug-in key. Plug-in 100
    // of company 0 has the id 0x80640002 and the key 0x640002.
    if (effect->InitPlugin(id & ~0x80000000u) != AU_Success) {
        // Lets go of the reference taken for the index; the caller gets null and has nothing to
        // release.
        effect->Release();
        return nullptr;
    }
    // The caller's own reference, so both ways out of this function hand back the same ownership.
    effect->AddRef();
    return effect;
}

// The sound of the plug-in with one more reference, made when absent.
CAuAudioNode* FindOrMakeSound(AuUniqueID id) {
    auto* node = static_cast<CAuAudioNode*>(g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, id));
    if (node != nullptr) return node;
    CAuSound* sound = CAuSound::Create(id);  // the index keeps this reference
    if (sound == nullptr) return nullptr;
    AuSourceDescription source;
    source.pluginId = id & ~0x80000000u;
    source.sourceId = id;  // a plug-in source names its effect object
    sound->SetSource(source);
    // A second reference for the caller, since the one from Create belongs to the index.
    sound->AddRef();
    return sound;
}

void ExecuteSourcePluginMessage(const AuCommandMsg* head) {
    // Works on a copy of the message, not on the queue's memory. A nonzero stop field selects
    // stopping.
    const auto message = AuCopyCommand<AuMsgSourcePlugin>(head);
    if (message.stop != 0) {
        AuExecuteStopSourcePlugin(message.pluginId, message.companyId, message.playingId);
    } else {
        (void)AuExecutePlaySourcePlugin(message.pluginId, message.companyId, message.object,
                                        message.playingId);
    }
}

}  // namespace

AURESULT AuExecutePlaySourcePlugin(uint32_t pluginId, uint32_t companyId, AuGameObjectID object,
                                   AuPlayingID playingId) {
    if (g_pIndex == nullptr || g_pRegistryMgr == nullptr) return AU_Fail;
    CAuRegisteredObj* registered = g_pRegistryMgr->GetObjAndAddref(object);
    if (registered == nullptr) return AU_Fail;
    // The object is looked up only to refuse an unregistered id. The play request carries the id,
    // so the reference is not needed further.
    CAuRegistryMgr::ReleaseObject(registered);

    const AuUniqueID id = AuSourcePluginObjectID(pluginId, companyId);
    CAuFxBase* effect = FindOrMakeEffect(id);
    if (effect == nullptr) return AU_Fail;
    // The effect object comes first because the sound's source names it by id.
    CAuAudioNode* node = FindOrMakeSound(id);
    // The index's reference keeps the effect alive from here on.
    effect->Release();
    if (node == nullptr) return AU_Fail;
    AuActionPlayRequest request;
    request.gameObject = object;
    request.playingID = playingId;
    request.fadeInCurve = AuCurveInterpolation_Linear;
    const AURESULT result = AuPlayNode(*node, request);
    node->Release();
    return result;
}

void AuExecuteStopSourcePlugin(uint32_t pluginId, uint32_t companyId, AuPlayingID playingId) {
    // Stopping creates nothing: a plug-in that was never played has no sound in the index, and the
    // call ends without effect.
    if (g_pIndex == nullptr) return;
    auto* node = static_cast<CAuAudioNode*>(
        g_pIndex->GetPtrAndAddRef(AuIdxAudioNode, AuSourcePluginObjectID(pluginId, companyId)));
    if (node == nullptr) return;
    AuActionRecord record;
    record.kind = AuActionStop;
    record.playingID = playingId;
    // A transition time of zero stops the sound without a fade.
    record.transitionTime = 0;
    record.transitionCurve = AuCurveInterpolation_Linear;
    (void)node->ExecuteAction(record);
    node->Release();
}

void AuInstallSourcePluginHandler() {
    CAuAudioMgr::SetCommandHandler(AuCmd_SourcePlugin, ExecuteSourcePluginMessage, nullptr);
}

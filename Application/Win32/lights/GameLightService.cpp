// The game's light service: its rule of what may light what, and the
// receivers it registers.
#include "Application/Win32/lights/GameLightService.h"

#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Messages/MessageHandlerRecord.h"

// Decides which lights may reach which scene-graph nodes and attaches them. A node becomes a
// receiver when a scene-graph-added message arrives or a caller registers it, and it is lit at
// once by the lights that match. Lights offered later through ConsiderLight pass the same test
// before the core sees them. Both paths meet in AffectsReceiver, which sets a light's mode against
// a receiver's channel. Mode and channel are worked out on first use and kept in the records, so a
// record that holds its value does not look at the model, marker or property again.
TOV_IMPLEMENT_CLASS(TQLightService, LightService)

namespace {

// The game's handler takes the place of the core's; the core binds its other
// handlers for the same class id.
const tov::MessageHandler<SceneGraphAddedMessage, TQLightService> s_sceneGraphAddedHandler(
    SceneGraphAddedMessage::kClassID, &TQLightService::HandleSceneGraphAddedMessage,
    TQLightService::kClassID);

bool ModelIncludes(const tun::Entity* entity, tun::FlatModelID model) {
    const tun::FlatModel* flat = entity != nullptr ? entity->GetModel() : nullptr;
    return flat != nullptr && flat->ContainsModel(model);
}

}  // namespace

// With no markers given, the pointer refers to the service's own default object, which answers
// "none", so ChannelOf can call through it without a null test.
TQLightService::TQLightService(ITQLightWorld* markers)
    : LightService(true), m_markers(markers != nullptr ? markers : &m_noMarkers) {}

// The game's rule comes first: a light it refuses never reaches the core's ConsiderLight, so it
// takes no place among the candidates.
bool TQLightService::ConsiderLight(LightData& light, ReceiverData& receiver) {
    return AffectsReceiver(light, receiver) && LightService::ConsiderLight(light, receiver);
}

void TQLightService::DrainAllCandidates(const ReceiverData& receiver, bool& changed) {
    DrainCandidates(m_pointCandidates, receiver.maxPoint, 0, receiver, changed);
    DrainCandidates(m_spotCandidates, receiver.maxSpot, 0, receiver, changed);
    DrainCandidates(m_directionalCandidates, receiver.maxDirectional, 0, receiver, changed);
}

// The channel model is tested first, so an entity that includes both special models gets mode 3.
uint32_t TQLightService::LightModeOf(LightData& light) {
    if (light.lightMode == kNoLightMode) {
        tun::Entity* entity = LookupEntity(light.entityId);
        if (ModelIncludes(entity, kChannelLightModel))
            light.lightMode = kChannelLightMode;
        else if (ModelIncludes(entity, kUnlitLightModel))
            light.lightMode = kUnlitLightMode;
        else
            light.lightMode = kPlainLightMode;
    }
    return light.lightMode;
}

int32_t TQLightService::ChannelOf(ReceiverData& receiver) {
    if (receiver.lightChannel != kNoLightChannel) return receiver.lightChannel;
    int32_t first = 0;
    int32_t second = 0;
    int32_t channel = 0;
    if (receiver.entityId != 0 && m_markers->FindMarkerChannels(receiver.entityId, first, second)) {
        // The second marker value wins unless it is 0: (1, 5) gives 5 and (1, 0) gives 1. A marker
        // of (0, 0) gives 0, and the entity's property is not read.
        channel = second != 0 ? second : first;
    } else if (tun::Entity* entity = LookupEntity(receiver.entityId)) {
        // A nonzero result is a failed read; channel 0 is then used, whatever the call left in the
        // variable.
        if (entity->GetPropertyValue(kLightChannelProperty, &channel, tun::SInt32Type::kDataType) !=
            0)
            channel = 0;
    }
    receiver.lightChannel = channel;
    return channel;
}

bool TQLightService::AffectsReceiver(LightData& light, ReceiverData& receiver) {
    // Tested before the mode is read, so that a light whose entity is gone does not get the plain
    // mode stored in its record.
    if (light.light == nullptr || LookupEntity(light.entityId) == nullptr) return false;
    const uint32_t mode = LightModeOf(light);
    const int32_t channel = ChannelOf(receiver);
    switch (mode) {
        case kChannelLightMode:
            return channel == 1 || channel == 5;
        case kUnlitLightMode:
            return false;
        default:
            // A receiver on channel 5 is thus lit by mode 3 lights alone, one on channel 10 by
            // plain lights, and one on channel 7 by none.
            return channel == 0 || channel == 10 || channel == 11 || channel == 100;
    }
}

void TQLightService::AttachAffectingLights(ReceiverData& receiver) {
    // Exclusive lights are left out, and the receiver's limits per kind are not applied here. Only
    // an attachment that AttachEffect reports as made is logged.
    for (LightData* light : m_allLights)
        if (!light->exclusive && AffectsReceiver(*light, receiver) && receiver.node->AttachEffect(light->light))
            LogAttached(*light, receiver);
}

void TQLightService::HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message,
                                                  const tov::Category&) {
    if (message == nullptr) return;
    if (message->GetEntityID() != 0) {
        RegisterLightReceiver(message->GetEntityID());
        return;
    }
    RegisterLightReceiver(FindSceneGraphNode(0, message->GetHandle()), message->GetHandle());
}

bool TQLightService::RegisterLightReceiver(tun::EntityID entity) {
    tun::Entity* known = LookupEntity(entity);
    if (!ModelIncludes(known, kReceiverModel)) return false;
    KyNode* node = FindSceneGraphNode(entity, 0);
    if (node == nullptr) return false;
    // The old receiver goes only after the model and the node have been checked, so a registration
    // that fails leaves it in place.
    RemoveEntityReceiver(entity);
    ReceiverData* receiver = AddEntityReceiver(node, entity);
    AttachAffectingLights(*receiver);
    ApplyShadowExclusions(node, known, false);
    node->UpdateEffects();
    return true;
}

bool TQLightService::RegisterLightReceiver(KyObject* root, uint32_t handle) {
    KyNode* node = KyDynamicCast<KyNode>(root);
    if (node == nullptr) return false;
    RemoveHandleReceiver(handle);
    ReceiverData* receiver = AddHandleReceiver(node, handle);
    AttachAffectingLights(*receiver);
    node->UpdateEffects();
    return true;
}

void TQLightService::LightNode(KyNode* node) {
    if (node == nullptr) return;
    // A node without a record is judged through this temporary one, so the channel worked out for
    // it is forgotten when the call ends.
    ReceiverData loose;
    loose.node = node;
    ReceiverData* receiver = &loose;
    for (ReceiverData* known : m_allReceivers)
        if (known->node == node) receiver = known;
    AttachAffectingLights(*receiver);
    node->UpdateEffects();
}

bool TQLightService::AddEntityLights(uint32_t handle, tun::EntityID entity) {
    // A handle that is a receiver already is not registered again, but its limits are read anew
    // from the entity below.
    if (FindHandleReceiver(handle) == nullptr &&
        !RegisterLightReceiver(FindSceneGraphNode(0, handle), handle))
        return false;
    ReadReceiverLimits(handle, LookupEntity(entity));
    return true;
}

bool TQLightService::RemoveEntityLights(tun::EntityID entity) {
    ReceiverData* receiver = FindEntityReceiver(entity);
    if (receiver == nullptr) return false;
    if (KyNode* node = receiver->node) {
        // Every light is tried, without asking the rule again, as DetachEffect tells which ones
        // were attached.
        for (LightData* light : m_allLights)
            if (node->DetachEffect(light->light)) LogDetached(*light, *receiver);
        node->UpdateEffects();
    }
    // Comes last because the loop and the log above still use the record.
    RemoveEntityReceiver(entity);
    return true;
}

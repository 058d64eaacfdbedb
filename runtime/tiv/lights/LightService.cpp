// The light service's life, its messages, the lights' properties and their
// shadow generators.
//   [life]      OnPreInit, OnInit, OnShutdown, the shadow step
//   [messages]  entity and scene-graph messages
//   [lights]    lights from entity properties
//   [shadows]   shadow generators and the split-shadow designation
#include "runtime/tiv/lights/LightService.h"

#include <algorithm>
#include <cmath>

#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "runtime/tiv/entity/EntityReads.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"

using tun::EntityChangeMessage;

namespace {

// The core operations, bound for the game's light service (the only
// instance that subscribes); it supplies its own scene-graph-added handler.
const tov::MessageHandler<EntityChangeMessage, LightService> s_addedHandler(
    tun::kEntityAddedMessage, &LightService::HandleEntityAddedMessage,
    LightService::kGameLightServiceClassID);
const tov::MessageHandler<EntityChangeMessage, LightService> s_updatedHandler(
    tun::kEntityUpdatedMessage, &LightService::HandleEntityUpdatedMessage,
    LightService::kGameLightServiceClassID);
const tov::MessageHandler<EntityChangeMessage, LightService> s_removedHandler(
    tun::kEntityRemovedMessage, &LightService::HandleEntityRemovedMessage,
    LightService::kGameLightServiceClassID);
const tov::MessageHandler<SceneGraphsUpdatedMessage, LightService> s_sceneGraphsUpdatedHandler(
    SceneGraphsUpdatedMessage::kClassID, &LightService::HandleSceneGraphsUpdatedMessage,
    LightService::kGameLightServiceClassID);
const tov::MessageHandler<SceneGraphRemovedMessage, LightService> s_sceneGraphRemovedHandler(
    SceneGraphRemovedMessage::kClassID, &LightService::HandleSceneGraphRemovedMessage,
    LightService::kGameLightServiceClassID);

// Subscribe and Unsubscribe are both given the address of this one object, so subscribing and
// leaving must keep naming the same category.
const tov::Category kLightEntityChangeCategory(0, 0xFFF, 0x07F00004);

// Gives null when there is no shadow manager, no active generator, or an active one of another
// kind. Callers take null to mean that split shadows are not in use and skip that work. The RTTI
// test must come before the static_cast, which checks nothing itself.
KyPSSMShadowClickGenerator* ActiveSplitClickGenerator() {
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowClickGenerator* active =
        manager != nullptr ? manager->GetActiveShadowClickGenerator() : nullptr;
    return active != nullptr && active->GetRTTI()->IsKindOf(&KyPSSMShadowClickGenerator::ms_RTTI)
               ? static_cast<KyPSSMShadowClickGenerator*>(active)
               : nullptr;
}

// Slots may be empty, so the pointer is tested before the visitor sees it. Without a shadow
// manager the visitor is not called at all, and callers that gather a result keep their starting
// value.
template <typename Visit>
void ForEachShadowGenerator(Visit visit) {
    KyShadowManager* manager = KyShadowManager::Get();
    if (manager == nullptr) return;
    for (uint32_t slot = 0; slot < manager->GetGeneratorCount(); ++slot)
        if (KyShadowGenerator* generator = manager->GetGeneratorAt(slot)) visit(generator);
}

KyColor ToKyColor(const tov::Color& color) { return KyColor{color.r, color.g, color.b}; }

}  // namespace


//===--- [life] -------------------------------------------------------===//

int32_t LightService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    // May end up null without failing the step. SubscribeToMessages and OnShutdown both test for
    // it.
    m_messages = manager != nullptr ? manager->GetSystemServiceAs<tov::MessageService>() : nullptr;
    return tov::kPreInitSucceeded;
}

// Can run more than once, because it answers pending while something it needs is not ready. What
// must happen once is therefore guarded by m_delegateAdded here and by m_subscribed in
// SubscribeToMessages.
int32_t LightService::OnInit() {
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    // Both services are needed. State 0 fails the step, states 1 and 2 ask for another try, and
    // any other value lets the loop go on. Nothing has been changed in this service at that point,
    // so a retry starts afresh.
    for (tov::ClassID needed : {tun::EntityManager::kClassID, SceneGraphService::kClassID}) {
        const int32_t state = manager->GetSystemServiceState(needed);
        if (state == 0) return tov::kStepFailed;
        if (state == 1 || state == 2) return tov::kStepPending;
    }
    m_entityManager = manager->GetSystemServiceAs<tun::EntityManager>();
    // The headless stand-in answers the render service's id without being one.
    m_spRenderService =
        dynamic_cast<RenderService*>(manager->GetSystemService(RenderService::kClassID));
    m_spSceneGraphService =
        dynamic_cast<SceneGraphService*>(manager->GetSystemService(SceneGraphService::kClassID));
    // A null render service is accepted: the delegate and the split shadow setup are skipped, yet
    // the service still subscribes and makes lights. With a render service but no renderer, the
    // step stays pending and m_delegateAdded stays false, so the next try comes back through here.
    if (m_spRenderService != nullptr && !m_delegateAdded) {
        if (m_spRenderService->GetRenderer() == nullptr) return tov::kStepPending;
        m_spRenderService->AddDelegate(this);
        m_delegateAdded = true;
        if (KyShadowManager* shadows = KyShadowManager::Get()) {
            // Starting values for the split generator. A light that later claims split shadows can
            // override several of them from its own properties in UpdateShadowGenerator.
            KyPointer<KyPSSMSplitSettings> settings = new KyPSSMSplitSettings();
            settings->SetSliceCount(4);
            settings->SetCustomFar(false);
            settings->SetAtlasViewports(true);
            settings->SetTransitionsEnabled(false);
            settings->SetTransitionSize(300.0f);
            settings->SetNoiseScale(0.0015f);
            settings->SetStabilize(true);
            settings->SetFitToCasters(false);
            shadows->AddClickGenerator(new KyPSSMShadowClickGenerator(settings));
            shadows->SetActiveClickGenerator(KyPSSMShadowClickGenerator::kName);
        }
    }
    // Comes last because subscribing also makes lights for entities that already exist. Those need
    // the entity manager and scene graph service fetched above, and a light asking for split
    // shadows can claim them only if the split generator is already active.
    SubscribeToMessages();
    return tov::kStepComplete;
}

void LightService::SubscribeToMessages() {
    // The flag keeps a repeated call from subscribing twice and walking the entities again.
    // Without a message service the walk is skipped as well.
    if (m_messages == nullptr || m_subscribed) return;
    m_messages->Subscribe(this, &kLightEntityChangeCategory, 0, false);
    m_subscribed = true;
    // A block loaded before the service was ready announced its lights to
    // nobody: they are made now, as their announcements would have.
    if (m_entityManager != nullptr)
        for (tun::Entity* entity = m_entityManager->GetFirstEntity(); entity != nullptr;
             entity = m_entityManager->GetNextEntity(entity))
            AddEntityLight(entity);
}

// Teardown order matters: messages stop first so no handler meets half-cleared state, then lights
// let go of their nodes, then the lookup tables are emptied, and only then are the records they
// point to deleted.
int32_t LightService::OnShutdown() {
    if (m_messages != nullptr && m_subscribed) {
        m_messages->Unsubscribe(this, &kLightEntityChangeCategory, false);
        m_subscribed = false;
    }
    // Reads through the record pointers, so it must run before the deletions below. A light
    // holding the split shadows gives them up here, which keeps the static designation from naming
    // its generator after shutdown.
    for (auto& [id, record] : m_lights) {
        if (record->light == nullptr) continue;
        ReleaseSplitShadows(record->light->GetShadowGenerator());
        record->light->DetachAllAffectedNodes();
    }
    m_lights.clear();
    m_receiversByEntity.clear();
    m_receiversByHandle.clear();
    m_dirtyLights.clear();
    m_dirtyReceivers.clear();
    // m_allLights and m_allReceivers are the owning lists. The maps and dirty lists cleared above
    // hold plain pointers to the same records and must not be used to free them as well.
    for (LightData* light : m_allLights) DeleteLight(light);
    for (ReceiverData* receiver : m_allReceivers) delete receiver;
    m_allLights.clear();
    m_allReceivers.clear();
    // Only undone if OnInit got as far as adding the delegate. Clearing the flag and the service
    // pointers lets a later OnInit fetch the services and register again.
    if (m_spRenderService != nullptr && m_delegateAdded) m_spRenderService->RemoveDelegate(this);
    m_delegateAdded = false;
    m_spSceneGraphService = nullptr;
    m_spRenderService = nullptr;
    m_entityManager = nullptr;
    return tov::kStepComplete;
}

// Reached through the delegate registered in OnInit. The step goes at the end of the click's
// sequence as it stands now, and its callback gets no user data because it finds the shadow
// manager by itself.
void LightService::OnSceneGraphClickAdded(RenderService*, SceneGraphClick* click) {
    if (click == nullptr || click->GetRenderStepSequence() == nullptr) return;
    KyPointer<KyDefaultClickRenderStep> step = new KyDefaultClickRenderStep();
    step->SetName(KyFixedString(kShadowStepName));
    step->SetPreProcessingCallback(&LightService::ShadowStepCallback, nullptr);
    click->GetRenderStepSequence()->AppendRenderStep(step);
}

// Refills the step with the shadow clicks the manager collects at that moment. It returns true on
// each path, including a null step or one of another kind, which it leaves untouched.
bool LightService::ShadowStepCallback(KyRenderStep* step, void*) {
    if (step == nullptr || !step->GetRTTI()->IsKindOf(&KyDefaultClickRenderStep::ms_RTTI))
        return true;
    KyRenderClickList& clicks = static_cast<KyDefaultClickRenderStep*>(step)->GetRenderClicks();
    // The list belongs to the step and lasts between calls, so it is emptied first. Otherwise
    // clicks from the previous run would pile up, and they would stay behind if the manager had
    // since gone.
    clicks.RemoveAll();
    if (KyShadowManager* manager = KyShadowManager::Get()) {
        KyRenderClickList& shadows = manager->CollectShadowRenderClicks();
        for (uint32_t i = 0; i < shadows.GetCount(); ++i) clicks.Append(shadows.GetAt(i));
    }
    return true;
}

//===--- [messages] ---------------------------------------------------===//

KyNode* LightService::FindSceneGraphNode(tun::EntityID entity, uint32_t handle) const {
    // A nonzero entity id decides the lookup and the handle is then ignored; the handle counts
    // only when the id is 0. For example, id 0 with handle 12 looks up handle 12. The result is
    // null without a scene graph service or when the root is not a KyNode, so callers must test
    // it.
    if (m_spSceneGraphService == nullptr) return nullptr;
    KyAVObject* root = entity != 0 ? m_spSceneGraphService->GetSceneGraphFromEntity(entity)
                                   : m_spSceneGraphService->GetSceneGraphByHandle(handle);
    return KyDynamicCast<KyNode>(root);
}

void LightService::HandleEntityAddedMessage(EntityChangeMessage* message, const tov::Category&) {
    AddEntityLight(message->GetEntity());
}

// Shared by the added message and the walk in SubscribeToMessages, so one entity can arrive by
// both ways; the FindLight test keeps it to a single record. Entities without a light model, or
// whose model CreateLight does not know, leave no trace.
void LightService::AddEntityLight(tun::Entity* entity) {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    if (model == nullptr || !model->ContainsModel(kLightModel)) return;
    if (FindLight(entity->GetID()) != nullptr) return;  // announced twice
    KyPointer<KyLight> light = CreateLight(model);
    if (light == nullptr) return;
    ApplyLightProperties(light, entity);

    auto* record = new LightData();
    // Taken from the light and not from the entity, so it is right only because
    // ApplyLightProperties has already set the translation.
    record->center = light->GetTranslate();
    entityreads::ReadFloatAtLeast(entity, kRadiusProperty, 0.0f, record->radius);
    record->entityId = entity->GetID();
    record->light = light;
    AdoptLight(record);
    ReadOverrides(record, entity);
    TOV_LOG(tov::kLogLvl1, "LightService: light of entity 0x%016llX made, kind %u, radius %g",
            static_cast<unsigned long long>(record->entityId),
            static_cast<unsigned>(light->GetEffectType()), static_cast<double>(record->radius));

    // Done only when the service does not manage affected nodes itself. The new light is then
    // attached to the scene graphs that entities already have; graphs arriving later are attached
    // in HandleSceneGraphAddedMessage. Effects are refreshed only where AttachEffect reports
    // success.
    if (!m_managesAffectedNodes && m_entityManager != nullptr) {
        for (tun::Entity* other = m_entityManager->GetFirstEntity(); other != nullptr;
             other = m_entityManager->GetNextEntity(other)) {
            const SceneGraphService::SceneGraphRecord* graph =
                m_spSceneGraphService != nullptr
                    ? m_spSceneGraphService->FindEntityRecord(other->GetID())
                    : nullptr;
            KyNode* node = graph != nullptr ? KyDynamicCast<KyNode>(graph->GetRoot()) : nullptr;
            if (node != nullptr && node->AttachEffect(light)) node->UpdateEffects();
        }
    }
    // Called after the light is fully set up and recorded, since the generator is built around
    // this light and its default depth bias depends on the light's type.
    UpdateShadowGenerator(light, entity);
}

// Adds to the overrides and never clears them, so a caller that wants a fresh set must clear
// first, as UpdateLightRecord does. Keys that cannot be read and references to entity 0 are
// skipped. If entity 7 is in both lists, it first gets kForcedWeight and then has that overwritten
// with kExcludedWeight.
void LightService::ReadOverrides(LightData* record, tun::Entity* entity) {
    auto readList = [&](tun::PropertyID id, float weight) {
        tun::PropertyKeyList keys;
        if (entity->GetPropertyKeys(id, keys) != 0) return;
        for (const auto& key : keys) {
            tun::EntityID referenced = 0;
            if (entity->GetPropertyValueByKey(id, key, &referenced, tun::kEntityRefDataType) == 0 &&
                referenced != 0)
                record->overrides[referenced] = weight;
        }
    };
    // An entity in both lists ends excluded.
    readList(kAffectedProperty, kForcedWeight);
    readList(kExcludedProperty, kExcludedWeight);
}

// A light record takes precedence: an entity that has one is handled as a light and returns before
// the receiver limits and shadow exclusions are looked at.
void LightService::HandleEntityUpdatedMessage(EntityChangeMessage* message, const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    if (LightData* record = FindLight(entity->GetID())) {
        UpdateLight(record, entity);
        return;
    }
    if (ReceiverData* receiver = FindEntityReceiver(entity->GetID())) {
        entityreads::ReadUInt32(entity, kMaxPointProperty, receiver->maxPoint);
        entityreads::ReadUInt32(entity, kMaxSpotProperty, receiver->maxSpot);
        entityreads::ReadUInt32(entity, kMaxDirectionalProperty, receiver->maxDirectional);
    }
    // With neither property on the entity there is nothing to apply, so the scene graph lookup and
    // the pass over the generators are saved.
    if (!entityreads::HasProperty(entity, kCastsShadowsProperty) &&
        !entityreads::HasProperty(entity, kReceivesShadowsProperty))
        return;
    // Passes true so that a property turned back to true takes the node off the exclusion lists
    // again, undoing an earlier false.
    if (KyNode* node = FindSceneGraphNode(entity->GetID(), 0))
        if (ApplyShadowExclusions(node, entity, true)) node->UpdateEffects();
}

// Each property has three outcomes. False puts the node on the generator's unaffected list, true
// takes it off but only when detachWhenTrue is set, and a missing property changes nothing. The
// result says whether a list changed, so the caller knows if the node's effects need updating.
// Node and entity must not be null.
bool LightService::ApplyShadowExclusions(KyNode* node, tun::Entity* entity, bool detachWhenTrue) {
    bool casts = true, receives = true;
    const bool castsKnown = entityreads::ReadBool(entity, kCastsShadowsProperty, casts);
    const bool receivesKnown = entityreads::ReadBool(entity, kReceivesShadowsProperty, receives);
    bool changed = false;
    ForEachShadowGenerator([&](KyShadowGenerator* generator) {
        // The |= operator does not short-circuit, so the attach or detach still runs for later
        // generators after an earlier one has reported a change.
        if (castsKnown && !casts) changed |= generator->AttachUnaffectedCasterNode(node);
        if (castsKnown && casts && detachWhenTrue)
            changed |= generator->DetachUnaffectedCasterNode(node);
        if (receivesKnown && !receives) changed |= generator->AttachUnaffectedReceiverNode(node);
        if (receivesKnown && receives && detachWhenTrue)
            changed |= generator->DetachUnaffectedReceiverNode(node);
    });
    return changed;
}

void LightService::HandleEntityRemovedMessage(EntityChangeMessage* message, const tov::Category&) {
    tun::Entity* entity = message->GetEntity();
    LightData* record = entity != nullptr ? FindLight(entity->GetID()) : nullptr;
    if (record == nullptr) return;
    if (KyLight* light = record->light) {
        // A removed light's generator must not go on drawing its maps.
        if (KyShadowGenerator* generator = light->GetShadowGenerator()) {
            // Must come before the deletion: the release compares this pointer with the designated
            // generator and fetches its settings, and the designation would otherwise keep
            // pointing at a deleted object.
            ReleaseSplitShadows(generator);
            if (KyShadowManager* manager = KyShadowManager::Get())
                manager->DeleteShadowGenerator(generator);
        }
        // The nodes are copied out first because detaching the light from a node changes the list
        // being walked, which could leave the loop on a removed entry.
        std::vector<KyNode*> lit;
        for (auto* entry = light->GetAffectedNodeList().GetHead(); entry != nullptr;
             entry = entry->next)
            lit.push_back(entry->item);
        for (KyNode* node : lit) {
            node->DetachEffect(light);
            node->UpdateEffects();
        }
        light->DetachAllAffectedNodes();
        light->DetachAllUnaffectedNodes();
        light->Update(0.0f, true);
    }
    // The record's own id is the key here, so the map entry goes before the record is deleted. The
    // dirty list and the owning list must drop the pointer too.
    m_lights.erase(record->entityId);
    // UpdateLight can queue the same record several times. The remove and erase pair drops every
    // copy, so no stale pointer is left after the delete.
    m_dirtyLights.erase(std::remove(m_dirtyLights.begin(), m_dirtyLights.end(), record),
                        m_dirtyLights.end());
    auto owned = std::find(m_allLights.begin(), m_allLights.end(), record);
    if (owned != m_allLights.end()) m_allLights.erase(owned);
    delete record;
}

void LightService::HandleSceneGraphAddedMessage(SceneGraphAddedMessage* message,
                                                const tov::Category&) {
    const tun::EntityID id = message->GetEntityID();
    tun::Entity* entity = nullptr;
    // Scene graphs of entities count only if the entity has the receiver model. Those known by
    // handle alone, with id 0, have no entity to ask and go straight on.
    if (id != 0) {
        entity = LookupEntity(id);
        const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        if (model == nullptr || !model->ContainsModel(kReceiverModel)) return;
    }
    KyNode* node = FindSceneGraphNode(id, message->GetHandle());
    if (node == nullptr) return;
    // A scene graph announced again replaces its receiver.
    if (id != 0) {
        RemoveEntityReceiver(id);
        AddEntityReceiver(node, id);
    } else {
        RemoveHandleReceiver(message->GetHandle());
        AddHandleReceiver(node, message->GetHandle());
    }
    const ReceiverData* receiver = id != 0 ? FindEntityReceiver(id) : FindHandleReceiver(message->GetHandle());
    for (LightData* light : m_allLights) {
        // Exclusive lights are not attached to a new scene graph. AttachEffect stands first in the
        // next condition, so it runs even when there is no receiver; only the log line depends on
        // one.
        if (light->light == nullptr || light->exclusive) continue;
        if (node->AttachEffect(light->light) && receiver != nullptr) LogAttached(*light, *receiver);
        light->light->UpdateEffects();
    }
    // A graph known by handle has no entity and so no shadow properties to read. False is passed
    // because this step only adds exclusions and takes none away.
    if (entity != nullptr) ApplyShadowExclusions(node, entity, false);
    node->UpdateEffects();
}

void LightService::HandleSceneGraphRemovedMessage(SceneGraphRemovedMessage* message,
                                                  const tov::Category&) {
    const tun::EntityID id = message->GetEntityID();
    const uint32_t handle = message->GetHandle();
    // The receiver's own node first: the scene graph may be gone already.
    ReceiverData* receiver = id != 0 ? FindEntityReceiver(id) : FindHandleReceiver(handle);
    // A counted pointer, so the node stays alive through the detaching below even if the scene
    // graph service has already let it go. The receiver record is removed last because it is the
    // first place the node is looked for.
    KyPointer<KyNode> node = receiver != nullptr ? receiver->node.Get() : nullptr;
    if (node == nullptr) node = FindSceneGraphNode(id, handle);
    if (node != nullptr) {
        // Unlike the added handler, this does not skip exclusive lights: the node must leave a
        // light's list however it came to be there.
        for (LightData* light : m_allLights) {
            if (light->light == nullptr) continue;
            light->light->DetachAffectedNode(node);
            light->light->UpdateEffects();
        }
        ForEachShadowGenerator([&](KyShadowGenerator* generator) {
            generator->DetachUnaffectedCasterNode(node);
            generator->DetachUnaffectedReceiverNode(node);
        });
        node->UpdateEffects();
    }
    if (id != 0)
        RemoveEntityReceiver(id);
    else
        RemoveHandleReceiver(handle);
}

// Refreshes the bounds of receivers that are shown, first those found by entity and then those
// found by handle. Both loops walk the receiver maps directly, so the update calls must not erase
// the entry being visited.
void LightService::HandleSceneGraphsUpdatedMessage(SceneGraphsUpdatedMessage*,
                                                   const tov::Category&) {
    if (m_spSceneGraphService == nullptr) return;
    // Only receivers with a record matter: the others are ignored anyway.
    for (const auto& [id, receiver] : m_receiversByEntity) {
        // An entity that is itself a light is passed over here even if it also has a receiver
        // record.
        if (FindLight(id) != nullptr || !m_spSceneGraphService->IsEntitySceneGraphShown(id))
            continue;
        const SceneGraphService::SceneGraphRecord* graph = m_spSceneGraphService->FindEntityRecord(id);
        if (KyNode* node = graph != nullptr ? KyDynamicCast<KyNode>(graph->GetRoot()) : nullptr)
            UpdateReceiverBoundsForEntity(node, id);
    }
    for (const auto& [handle, receiver] : m_receiversByHandle) {
        const SceneGraphService::SceneGraphRecord* graph =
            m_spSceneGraphService->FindHandleRecord(handle);
        // The counterpart of the shown test in the entity loop: a missing record or a negative
        // visibleIndex skips the handle.
        if (graph == nullptr || graph->visibleIndex < 0) continue;
        if (KyNode* node = KyDynamicCast<KyNode>(graph->GetRoot()))
            UpdateReceiverBoundsForHandle(node, handle);
    }
}

//===--- [lights] -----------------------------------------------------===//

KyPointer<KyLight> LightService::CreateLight(const tun::FlatModel* model) {
    if (model == nullptr) return nullptr;
    // The order decides when a model contains several light models. Spot is asked before point, so
    // a model containing both becomes a KySpotLight. A model with none of the four gives null, and
    // AddEntityLight stops there.
    if (model->ContainsModel(kSpotLightModel)) return KyPointer<KyLight>(new KySpotLight());
    if (model->ContainsModel(kPointLightModel)) return KyPointer<KyLight>(new KyPointLight());
    if (model->ContainsModel(kDirectionalLightModel))
        return KyPointer<KyLight>(new KyDirectionalLight());
    if (model->ContainsModel(kAmbientLightModel)) return KyPointer<KyLight>(new KyAmbientLight());
    return nullptr;
}

// Used both for a new light and for an update. A setter is called only when its property was read,
// so whatever the entity does not supply keeps the value the light already had. The locals are
// reused from one property to the next, which works only because of those tests.
void LightService::ApplyLightProperties(KyLight* light, tun::Entity* entity) {
    if (light == nullptr || entity == nullptr) return;
    tov::Point3 point;
    if (entityreads::ReadPoint3(entity, kPositionProperty, point)) light->SetTranslate(point);
    if (entityreads::ReadPoint3(entity, kRotationProperty, point))
        light->SetRotate(SceneGraphService::RotationOfAngles(point.x, point.y, point.z));
    float value = 0.0f;
    if (entityreads::ReadFloatAtLeast(entity, kScaleProperty, 0.0f, value)) light->SetScale(value);
    tov::Color color;
    if (entityreads::ReadColor(entity, kAmbientColorProperty, color))
        light->SetAmbientColor(ToKyColor(color));
    if (entityreads::ReadColor(entity, kDiffuseColorProperty, color))
        light->SetDiffuseColor(ToKyColor(color));
    if (entityreads::ReadColor(entity, kSpecularColorProperty, color))
        light->SetSpecularColor(ToKyColor(color));
    if (entityreads::ReadFloat(entity, kDimmerProperty, value)) light->SetDimmer(value);
    const tun::FlatModel* model = entity->GetModel();
    const bool spot = model != nullptr && model->ContainsModel(kSpotLightModel);
    const bool pointModel = model != nullptr && model->ContainsModel(kPointLightModel);
    if (auto* spotLight = spot ? KyDynamicCast<KySpotLight>(light) : nullptr) {
        if (entityreads::ReadFloatAtLeast(entity, kOuterAngleProperty, 0.0f, value))
            spotLight->SetSpotAngle(value);
        if (entityreads::ReadFloatAtLeast(entity, kInnerAngleProperty, 0.0f, value))
            spotLight->SetInnerSpotAngle(value);
        if (entityreads::ReadFloat(entity, kSpotExponentProperty, value))
            spotLight->SetSpotExponent(value);
    }
    // Spot lights take the attenuation values as well as point lights, so both models are let
    // through. The cast then has the final say, and a light that is no KyPointLight is skipped.
    if (auto* pointLight = spot || pointModel ? KyDynamicCast<KyPointLight>(light) : nullptr) {
        if (entityreads::ReadFloatAtLeast(entity, kConstantProperty, 0.0f, value))
            pointLight->SetConstantAttenuation(value);
        if (entityreads::ReadFloatAtLeast(entity, kLinearProperty, 0.0f, value))
            pointLight->SetLinearAttenuation(value);
        if (entityreads::ReadFloatAtLeast(entity, kQuadraticProperty, 0.0f, value))
            pointLight->SetQuadraticAttenuation(value);
    }
    // The light is updated after the setters, so the update sees the new position, rotation and
    // scale. Without a service manager the time falls back to 0.
    tov::ServiceManager* manager = GetManager();
    const double time = manager != nullptr ? manager->GetTime(tov::GameClock::kClassID) : 0.0;
    light->Update(static_cast<float>(time), true);
}

// Finds the record by entity id with a linear search of the owning list, and does nothing if there
// is none. It refreshes the service's own copy of the light's data; the engine light was already
// changed by ApplyLightProperties.
void LightService::UpdateLightRecord(tun::Entity* entity, tun::EntityID id) {
    auto found = std::find_if(m_allLights.begin(), m_allLights.end(),
                              [id](const LightData* light) { return light->entityId == id; });
    if (found == m_allLights.end() || entity == nullptr) return;
    LightData* record = *found;
    entityreads::ReadPoint3(entity, kPositionProperty, record->center);
    entityreads::ReadFloatAtLeast(entity, kRadiusProperty, 0.0f, record->radius);
    if (entityreads::HasProperty(entity, kAffectedProperty) ||
        entityreads::HasProperty(entity, kExcludedProperty)) {
        // Cleared first because ReadOverrides only adds. An entity taken out of both lists would
        // otherwise keep its old weight. If the light's entity has neither list property, the
        // earlier overrides stay as they are.
        record->overrides.clear();
        ReadOverrides(record, entity);
    }
}

void LightService::UpdateLight(LightData* record, tun::Entity* entity) {
    if (record == nullptr || entity == nullptr) return;
    ApplyLightProperties(record->light, entity);
    UpdateLightRecord(entity, record->entityId);
    UpdateShadowGenerator(record->light, entity);
    // Starts as true, so a light without the property is marked dirty and only an explicit false
    // prevents it.
    bool markDirty = true;
    entityreads::ReadBool(entity, kMarkDirtyProperty, markDirty);
    if (markDirty) m_dirtyLights.push_back(record);
}

//===--- [shadows] ----------------------------------------------------===//

void LightService::ReleaseSplitShadows(KyShadowGenerator* generator) {
    // Does nothing unless the generator is the one that holds the split shadows, so callers may
    // pass any generator, or null, without asking first.
    if (generator == nullptr || generator != KyPSSMShadowClickGenerator::GetPSSMGenerator()) return;
    KyPSSMShadowClickGenerator::SetPSSMGenerator(nullptr);
    if (KyPSSMShadowClickGenerator* split = ActiveSplitClickGenerator())
        split->GetSettings(generator, true)->SetSlicesChanged(true);
}

// Brings the light's shadow generator in line with the entity: makes one, configures the existing
// one, or deletes it. If the model is not a shadow light or the caster property is missing, it
// returns early and an existing generator is left as it was; only an explicit false removes it.
void LightService::UpdateShadowGenerator(KyLight* light, tun::Entity* entity) {
    if (light == nullptr || entity == nullptr) return;
    const tun::FlatModel* model = entity->GetModel();
    bool casts = false;
    if (model == nullptr || !model->ContainsModel(kShadowLightModel) ||
        !entityreads::ReadBool(entity, kShadowCasterProperty, casts))
        return;
    KyShadowManager* manager = KyShadowManager::Get();
    KyShadowGenerator* generator = light->GetShadowGenerator();
    if (!casts) {
        if (generator != nullptr) {
            ReleaseSplitShadows(generator);
            if (manager != nullptr) manager->DeleteShadowGenerator(generator);
        }
        return;
    }
    if (generator == nullptr) {
        // Without a shadow manager the light simply has no generator.
        if (manager == nullptr) return;
        // If the manager refuses the generator, the light goes without one and the next update
        // tries again. The raw pointer is used after this counted one goes out of scope, so an
        // accepted generator must be held elsewhere.
        KyPointer<KyShadowGenerator> made = new KyShadowGenerator(light);
        if (!manager->AddShadowGenerator(made)) return;
        generator = made;
        // ApplyShadowExclusions reaches only generators that exist when it runs. A new one has
        // missed the earlier exclusions, so the entities are walked here and those that do not
        // cast or receive shadows are put on its lists.
        if (m_entityManager != nullptr && m_spSceneGraphService != nullptr) {
            for (tun::Entity* other = m_entityManager->GetFirstEntity(); other != nullptr;
                 other = m_entityManager->GetNextEntity(other)) {
                const SceneGraphService::SceneGraphRecord* graph =
                    m_spSceneGraphService->FindEntityRecord(other->GetID());
                KyNode* node = graph != nullptr ? KyDynamicCast<KyNode>(graph->GetRoot()) : nullptr;
                bool castsShadows = true, receivesShadows = true;
                bool changed = false;
                if (node != nullptr &&
                    entityreads::ReadBool(other, kCastsShadowsProperty, castsShadows) &&
                    !castsShadows)
                    changed |= generator->AttachUnaffectedCasterNode(node);
                if (node != nullptr &&
                    entityreads::ReadBool(other, kReceivesShadowsProperty, receivesShadows) &&
                    !receivesShadows)
                    changed |= generator->AttachUnaffectedReceiverNode(node);
                if (changed) node->UpdateEffects();
            }
        }
    }
    generator->SetActive(true);

    if (KyPSSMShadowClickGenerator* split = ActiveSplitClickGenerator()) {
        // Stays false when the property is missing, so a light that no longer has it also gives up
        // the split shadows at the end of this block.
        bool wantsSplit = false;
        if (entityreads::ReadBool(entity, kSplitShadowsProperty, wantsSplit)) {
            // One light holds the split maps; a second asking loses its request.
            KyShadowGenerator* designated = KyPSSMShadowClickGenerator::GetPSSMGenerator();
            if (wantsSplit && designated != nullptr && designated != generator) {
                // The refusal is written back to the entity, so its property reads false instead
                // of claiming shadows it did not get. The release further down then has no effect,
                // because this generator is not the designated one.
                const bool refused = false;
                entity->SetPropertyValueQuiet(kSplitShadowsProperty, &refused,
                                              tun::BooleanType::kDataType);
                wantsSplit = false;
            }
            if (wantsSplit) {
                KyPSSMShadowClickGenerator::SetPSSMGenerator(generator);
                // The settings are fetched for this generator, and the entity's properties are
                // laid over them one by one. A property the entity lacks leaves its setting alone.
                KyPSSMSplitSettings* settings = split->GetSettings(generator, true);
                settings->SetSlicesChanged(true);
                bool flag = false;
                uint32_t slices = 0;
                float value = 0.0f;
                if (entityreads::ReadBool(entity, kPSSMFitToCastersProperty, flag)) settings->SetFitToCasters(flag);
                if (entityreads::ReadUInt32(entity, kPSSMSliceCountProperty, slices)) settings->SetSliceCount(slices);
                // The setters keep the old value for what they cannot use.
                if (entityreads::ReadFloat(entity, kPSSMSplitBlendProperty, value)) settings->SetSplitBlend(value);
                if (entityreads::ReadFloat(entity, kPSSMTransitionSizeProperty, value))
                    settings->SetTransitionSize(value);
                if (entityreads::ReadFloat(entity, kPSSMNoiseScaleProperty, value)) settings->SetNoiseScale(value);
                if (entityreads::ReadBool(entity, kPSSMSliceTransitionsProperty, flag))
                    settings->SetTransitionsEnabled(flag);
                if (entityreads::ReadBool(entity, kPSSMStabilizeProperty, flag)) settings->SetStabilize(flag);
                if (entityreads::ReadBool(entity, kPSSMCustomFarProperty, flag)) settings->SetCustomFar(flag);
                // Comes after the custom far flag on purpose of order: a finite value switches
                // custom far on by itself. With the flag false and a value of 500, the far
                // distance is 500 and custom far ends up on. Infinite and NaN values are ignored.
                if (entityreads::ReadFloat(entity, kPSSMCustomFarValueProperty, value) && std::isfinite(value)) {
                    settings->GetCustomFrustum().m_fFar = value;
                    settings->SetCustomFar(true);
                }
                if (entityreads::ReadFloat(entity, kPSSMCameraDistanceFactorProperty, value))
                    settings->SetCameraDistanceFactor(value);
            }
        }
        if (!wantsSplit) ReleaseSplitShadows(generator);
    }

    bool flag = false;
    if (entityreads::ReadBool(entity, kShadowFlag10Property, flag))
        generator->SetFlag(KyShadowGenerator::RENDER_BACKFACES, flag);
    if (entityreads::ReadBool(entity, kShadowFlag04Property, flag))
        generator->SetFlag(KyShadowGenerator::STATIC, flag);
    if (entityreads::ReadBool(entity, kShadowFlag20Property, flag)) generator->SetFlag(KyShadowGenerator::STRICT_SIZE, flag);
    // Without the property the technique's default applies.
    bool useDefaultBias = true;
    entityreads::ReadBool(entity, kDefaultBiasProperty, useDefaultBias);
    float bias = 0.0f;
    // With the default turned off, a missing depth bias leaves the generator's current one in
    // place. With it on, the bias comes from the technique, provided there is one and it knows
    // this type of light.
    if (!useDefaultBias) {
        if (entityreads::ReadFloat(entity, kDepthBiasProperty, bias)) generator->SetDepthBias(bias);
    } else if (KyShadowTechnique* technique = generator->GetShadowTechnique()) {
        const int32_t kind = KyShadowTechnique::GetLightKind(light->GetEffectType());
        if (kind != KyShadowTechnique::kNoLightKind) {
            // The defaults are indexed as two sets, the second starting at 3. A light of kind 1
            // uses index 1 when shadow write culling is nonzero and index 4 when it is zero.
            const uint32_t set = generator->GetShadowWriteCulling() ? 0u : 3u;
            generator->SetDepthBias(
                technique->GetDefaultDepthBias(set + static_cast<uint32_t>(kind)));
        }
    }
    uint16_t size = 0;
    // A size of 0 is treated like a missing property, so the generator keeps its size hint.
    if (entityreads::ReadUInt16(entity, kShadowSizeProperty, size) && size != 0)
        generator->SetSizeHint(size);
    tov::utf8string technique;
    // A result of 0 means the value was read, so without the property the generator keeps its
    // technique. The default bias choice made above is passed along with the name.
    if (entity->GetPropertyValue(kShadowTechniqueProperty, &technique, tun::StringType::kDataType) == 0)
        generator->SetShadowTechnique(technique.c_str(), useDefaultBias);
}

// The session's instancing: the program's world of the instance groups, the
// music service's instancing calls and its entity and scene message handlers.
#include "Application/Win32/session/entities/SessionInstancing.h"

#include "Application/Win32/components/ClipFadeComponent.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/lights/GameLightService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/scene/KyNode.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Ties the session to its instance groups in both directions. The handler records route entity and
// scene messages to TQMusicService, which passes them to m_instanceGroups. The groups reach the
// engine through TQSceneInstancingWorld, which looks a service up for each call and answers null,
// 0 or nothing when it is absent. The entity services and render-group calls below share that
// lookup, and move an entity's scene to the view of its half of the screen.
SceneGraphService* Scenes() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<SceneGraphService>() : nullptr;
}

// These four constants are named nowhere else in this file; constructing them is what pairs a
// message id with a member function.
const tov::MessageHandler<tun::EntityChangeMessage, TQMusicService> s_entityUpdated(
    tun::kEntityUpdatedMessage, &TQMusicService::OnEntityUpdated);
const tov::MessageHandler<tun::EntityChangeMessage, TQMusicService> s_entityRemoved(
    tun::kEntityRemovedMessage, &TQMusicService::OnEntityRemoved);
const tov::MessageHandler<SceneGraphAddedMessage, TQMusicService> s_sceneGraphAdded(
    SceneGraphAddedMessage::kClassID, &TQMusicService::OnSceneGraphAdded);
const tov::MessageHandler<SceneGraphsUpdatedMessage, TQMusicService> s_sceneGraphsUpdated(
    SceneGraphsUpdatedMessage::kClassID, &TQMusicService::OnSceneGraphsUpdated);

}  // namespace

//===-- [World] ----------------------------------------------------------===//

KyAVObject* TQSceneInstancingWorld::GetSceneGraph(tun::EntityID entity) {
    // A missing service looks the same to the groups as an entity without a scene: AddInstancing
    // puts it on the pending list.
    SceneGraphService* scenes = Scenes();
    return scenes != nullptr ? scenes->GetSceneGraphFromEntity(entity) : nullptr;
}

uint32_t TQSceneInstancingWorld::CreateSceneGraph(KyNode* node) {
    SceneGraphService* scenes = Scenes();
    if (scenes == nullptr || node == nullptr) return 0;
    // The groups read a handle of 0 as no scene graph, so a failure here leaves the group without
    // one to refresh or remove.
    const uint32_t handle = scenes->CreateSceneGraph({KyPointer<KyObject>(node)}, true, true);
    TOV_LOG(tov::kLogLvl0, "TQMusicService: instance group scene graph %u made", handle);
    return handle;
}

void TQSceneInstancingWorld::RemoveSceneGraph(uint32_t handle) {
    // ReleaseGroups also comes here from the groups' destructor, when the service may be gone; the
    // caller zeroes its handle either way.
    if (SceneGraphService* scenes = Scenes()) scenes->RemoveSceneGraph(handle);
}

void TQSceneInstancingWorld::RefreshSceneGraph(uint32_t handle) {
    SceneGraphService* scenes = Scenes();
    if (scenes == nullptr) return;
    if (KyAVObject* root = scenes->GetSceneGraphByHandle(handle)) scenes->UpdateNode(root);
}

namespace {

TQLightService* GameLights() {
    tov::ServiceManager* services = TQMusicService::GetServiceManager();
    // The cast also gives null when the service under this id is of another class.
    return services != nullptr ? dynamic_cast<TQLightService*>(services->GetSystemService(
                                     TQMusicService::kLightServiceClassID))
                               : nullptr;
}

}  // namespace

// Called when a group is made and again at each refresh, even for a group with no scene graph at
// the time.
void TQSceneInstancingWorld::LightNode(KyNode* node) {
    if (TQLightService* lights = GameLights()) lights->LightNode(node);
}

// ShowInstances calls this only on making a group's scene graph, so the lights are those of the
// entity that opened it; entities joining later add none here.
void TQSceneInstancingWorld::AddEntityLights(uint32_t handle, tun::EntityID entity) {
    if (TQLightService* lights = GameLights()) lights->AddEntityLights(handle, entity);
}

//===-- [Entity services] ------------------------------------------------===//

ITQComponentState* TQInstancingEntityServices::FindComponent(tun::Entity* entity) {
    if (entity == nullptr) return nullptr;
    tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(TQComponent::kClassID);
    return tov::QueryInterfaceAs<TQComponent>(found.Get());
}

void TQInstancingEntityServices::MoveToRenderGroup(tun::EntityID entity, uint32_t group) {
    SceneGraphService* scenes = Scenes();
    // Each part is guarded by itself: without a session the scene goes out and back under its old
    // group, and without the scene service the group is still recorded.
    if (scenes != nullptr) scenes->SetEntitySceneGraphRendered(entity, false);
    if (TQMusicService* session = TQMusicService::GetSession())
        session->SetSceneRenderGroup(entity, group);
    if (scenes != nullptr) scenes->SetEntitySceneGraphRendered(entity, true);
}

//===-- [Session] --------------------------------------------------------===//

uint32_t TQMusicService::SetEntityRenderGroup(tun::EntityID entityId, uint32_t group) {
    // Group 0 is refused because 0 stands for no group, which is also what GetSplitRenderGroup
    // gives outside a split.
    if (m_entityManager == nullptr || m_entityServices == nullptr || group == 0) return 0;
    return TQSetEntityRenderGroup(*m_entityServices, m_entityManager->LookupEntity(entityId), group);
}

void TQMusicService::AssignSplitRenderGroup(tun::EntityID entityId) {
    if (m_entityManager == nullptr || m_entityServices == nullptr) return;
    // Slots 1 and 2 pass through as the half; another slot, say 3, becomes 0, and the call is
    // still made with it.
    const int32_t half = m_currentPlayerSlot == 1 || m_currentPlayerSlot == 2 ? m_currentPlayerSlot : 0;
    TQApplySplitRenderGroup(*m_entityServices, m_entityManager->LookupEntity(entityId), half);
}

uint32_t TQMusicService::GetSplitRenderGroup() const {
    // The halves' groups are the layers of the frame's Upper and Lower views.
    if (m_currentPlayerSlot == 1) return kTQLayerUpper;
    return m_currentPlayerSlot == 2 ? kTQLayerLower : 0;
}

// The forwarded steps do not test kUseInstancingProperty; the notifications do that. This one
// comes first, since showing, hiding and moving work on the records it makes.
void TQMusicService::AddInstancing(tun::Entity* entity) {
    m_instanceGroups->AddInstancing(entity);
}

// Hides the instances first, so they leave their masters before the records are detached and the
// meshes draw themselves again.
void TQMusicService::RemoveInstancing(tun::Entity* entity) {
    m_instanceGroups->RemoveInstancing(entity);
}

void TQMusicService::ShowInstances(tun::Entity* entity) {
    m_instanceGroups->ShowInstances(entity);
}

// Hiding a group's last instance removes its scene graph but keeps the group, so a later show can
// fill it again.
void TQMusicService::HideInstances(tun::Entity* entity) {
    m_instanceGroups->HideInstances(entity);
}

void TQMusicService::UpdateInstanceTransforms(tun::Entity* entity) {
    m_instanceGroups->UpdateInstanceTransforms(entity);
}

KyMesh* TQMusicService::FindOrCreateInstanceGroup(tun::Entity* entity, KyMesh* mesh) {
    return m_instanceGroups->FindOrCreateInstanceGroup(entity, mesh);
}

void TQMusicService::RefreshInstanceGroups() {
    m_instanceGroups->RefreshInstanceGroups();
}

void TQMusicService::OnEntityUpdated(tun::EntityChangeMessage* message, const tov::Category&) {
    if (message != nullptr) m_instanceGroups->OnEntityUpdated(message->GetEntity());
}

// The groups find the entity's records by walking its scene graph, so that graph must still be
// reachable for them to leave their masters.
void TQMusicService::OnEntityRemoved(tun::EntityChangeMessage* message, const tov::Category&) {
    if (message == nullptr) return;
    m_instanceGroups->OnEntityRemoved(message->GetEntity());
    OnLocalizationEntity(message->GetEntity(), false);
}

void TQMusicService::OnSceneGraphAdded(SceneGraphAddedMessage* message, const tov::Category&) {
    // The groups act only on a flagged entity that was waiting in the pending list.
    if (message != nullptr) m_instanceGroups->OnSceneGraphAdded(message->GetEntity());
    // An entity with a clip-fade component takes part once its scene is in.
    if (tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr) {
        tov::SmartPointer<tun::IBuiltinModel> component =
            entity->FindBuiltinModel(TQClipFadeEffectComponent::kClassID);
        // The cast of a null component is null, so entities without one pass by; this does not
        // depend on the instancing flag.
        if (auto* fade = dynamic_cast<TQClipFadeEffectComponent*>(component.Get())) fade->Attach();
    }
}

void TQMusicService::OnSceneGraphsUpdated(SceneGraphsUpdatedMessage*, const tov::Category&) {
    RefreshInstanceGroups();
}

// The scene-graph service's records, handles, visibility, frame and queries.
//
//   [life]      construction, OnPreInit, OnInit, OnTick, OnShutdown
//   [handles]   handle records
//   [entities]  entity records, removal, hiding, rendering
//   [frame]     the per-frame update
//   [queries]   look-ups and the scene-graph queries of the framework
//   [messages]  the announcements
#include "runtime/tiv/scenegraph/SceneGraphService.h"

#include <algorithm>
#include <cmath>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/scenegraph/AttachKyfProperties.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"

// Keeps the scene graphs of entities and of plain handles, decides which are visible and rendered,
// and updates them every frame. A visible record also sits in the parallel lists m_visible and
// m_shown, and its root hangs under m_spRootNode, so that one walk of that node updates it. Adding
// a record prepares its root, lists it, and tells the render service and the subscribers; removing
// it takes these back and returns an unused file to the cache. OnPreInit connects messages and
// cache, OnInit makes the root node, and OnTick runs the frame.
TOV_IMPLEMENT_CLASS(SceneGraphService, tov::ISystemService)

namespace {

using tun::EntityChangeMessage;

const tov::MessageHandler<EntityChangeMessage, SceneGraphService> s_discoverHandler(
    tun::kEntityAddedMessage, &SceneGraphService::HandleEntityDiscoverMessage);
const tov::MessageHandler<EntityChangeMessage, SceneGraphService> s_updatedHandler(
    tun::kEntityUpdatedMessage, &SceneGraphService::HandleEntityUpdatedMessage);
const tov::MessageHandler<EntityChangeMessage, SceneGraphService> s_removedHandler(
    tun::kEntityRemovedMessage, &SceneGraphService::HandleEntityRemovedMessage);
const tov::MessageHandler<SceneGraphCacheResponse, SceneGraphService> s_cacheHandler(
    SceneGraphCacheResponse::kClassID, &SceneGraphService::HandleCacheResponse);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, SceneGraphService> s_locatorHandler(
    tov::kAssetLocatorResultType, &SceneGraphService::HandleAssetLocatorResponse);
const tov::MessageHandler<tun::EntityPreloadRequest, SceneGraphService> s_preloadHandler(
    tun::EntityPreloadRequest::kClassID, &SceneGraphService::HandlePreloadRequest);

// The entity-change category: usage 0, net id 0xFFF, base id 0x07F00004.
const tov::Category kEntityChangeCategory(0, 0xFFF, 0x07F00004);
constexpr tov::ClassID kShaderServiceClassID = 0x07002006;

// Entities the scene-graph messages name, found again when read back.
tov::ServiceManager* s_resolverManager = nullptr;
// The resolver is a plain function pointer and carries no state, so the manager it needs is kept
// in s_resolverManager. The entity manager is fetched on each call; without one the answer is
// null.
tun::Entity* ResolveThroughEntityManager(tun::EntityID id) {
    auto* entities = s_resolverManager != nullptr
                         ? s_resolverManager->GetSystemServiceAs<tun::EntityManager>()
                         : nullptr;
    return entities != nullptr ? entities->LookupEntity(id) : nullptr;
}

}  // namespace

// The first root stands for the whole record. If it is not a KyAVObject, the record counts as
// having no root, even if a later entry would fit.
KyAVObject* SceneGraphService::SceneGraphRecord::GetRoot() const {
    return roots.empty() ? nullptr : KyDynamicCast<KyAVObject>(roots.front().Get());
}

KyAVObject* SceneGraphService::Attachment::GetRoot() const {
    return roots.empty() ? nullptr : KyDynamicCast<KyAVObject>(roots.front().Get());
}

//===--- [life] -------------------------------------------------------===//

SceneGraphService::SceneGraphService(KySluicewayWorkflowManager* workflow, KyTextureTable* textures,
                                     bool batchedUpdateHook)
    : m_batchedUpdateHook(batchedUpdateHook) {
    m_priority = kPriority;
    m_spCache = new SceneGraphCache(textures);
    m_spUpdateProcess = new KyMeshUpdateProcess(workflow);
    // The batched process is built on the manager that the update process reports, not on the
    // argument, so both use the same one.
    m_pkWorkflow = m_spUpdateProcess->GetWorkflowManager();
    m_spBatchedProcess = new KyBatchedUpdateProcess(m_pkWorkflow);
}

SceneGraphService::~SceneGraphService() {
    // OnShutdown may have done this already; the cache's Shutdown can run a second time.
    if (m_spCache) m_spCache->Shutdown();
}

// Bit 0x08 is exchanged for 0x04, bit 0x02 is cleared and bit 0x01 is set in either case. So 0x0A
// becomes 0x05, and 0x12 becomes 0x11.
uint8_t SceneGraphService::FilterMeshUpdateFlags(uint8_t flags) {
    if ((flags & 0x08) != 0)
        flags = static_cast<uint8_t>((flags & ~0x0A) | 0x04);
    else
        flags = static_cast<uint8_t>(flags & ~0x02);
    return static_cast<uint8_t>(flags | 0x01);
}

int32_t SceneGraphService::OnPreInit() {
    tov::ServiceManager* manager = GetManager();
    m_messages = manager != nullptr ? manager->GetSystemServiceAs<tov::MessageService>() : nullptr;
    // The order of the test matters: ConnectMessaging uses m_messages and the manager without
    // checking them, and a missing manager shows up here as a null m_messages.
    return m_messages != nullptr && ConnectMessaging() ? tov::kPreInitSucceeded : tov::kStepFailed;
}

bool SceneGraphService::ConnectMessaging() {
    tov::ServiceManager* manager = GetManager();
    m_messages->Subscribe(this, &kEntityChangeCategory, 0, false);
    auto* entities = manager->GetSystemServiceAs<tun::EntityManager>();
    if (entities == nullptr) {
        TOV_LOG(tov::kLogErr0, "SceneGraphService: no entity manager");
        return false;
    }
    m_preloadRequestCategory = tun::EntityManager::GetPreloadRequestCategory();
    m_messages->Subscribe(this, &m_preloadRequestCategory, 0, false);
    m_preloadReplyCategory = m_messages->GetGloballyUniqueCategory();
    entities->RegisterPreloadParticipant(m_preloadReplyCategory);
    m_cacheReplyCategory = m_messages->GetGloballyUniqueCategory();
    m_messages->Subscribe(this, &m_cacheReplyCategory, 0, false);
    m_locatorReplyCategory = m_messages->GetGloballyUniqueCategory();
    m_messages->Subscribe(this, &m_locatorReplyCategory, 0, false);
    m_locator = manager->GetSystemServiceAs<tov::AssetLocatorService>();
    m_spCache->Init(m_messages, m_locator, manager->GetSystemServiceAs<tov::AssetFactoryManager>());
    m_connected = true;
    return true;
}

int32_t SceneGraphService::OnInit() {
    tov::ServiceManager* manager = GetManager();
    // States 1 and 2 of either service return pending before anything here has been changed, so
    // the step can be run again from the top. State 0 is a failure for the asset factories alone;
    // a shader service in state 0 does not hold this step up.
    const int32_t shaders = manager->GetSystemServiceState(kShaderServiceClassID);
    if (shaders == 1 || shaders == 2) return tov::kStepPending;
    const int32_t factories = manager->GetSystemServiceState(tov::AssetFactoryManager::kClassID);
    if (factories == 0) {
        TOV_LOG(tov::kLogErr0, "SceneGraphService: no asset factory manager");
        return tov::kStepFailed;
    }
    if (factories == 1 || factories == 2) return tov::kStepPending;
    m_entityManager = manager->GetSystemServiceAs<tun::EntityManager>();
    if (auto* models = manager->GetSystemServiceAs<tun::FlatModelManager>())
        RegisterAttachKyfPropertyTypes(*models);
    // The render service may be absent; the methods below test the pointer and otherwise carry on
    // without it.
    m_spRenderService =
        dynamic_cast<RenderService*>(manager->GetSystemService(RenderService::kClassID));
    s_resolverManager = manager;
    scenegraph_messages::SetEntityResolver(&ResolveThroughEntityManager);
    m_spRootNode = new KyNode();
    // Loads that were set aside are finished only now, when the root node and the render service
    // are in place. The list is swapped out first, so an entry added while these run is not walked
    // here. Data for which CompletePendingLoad returns false goes back to the cache.
    std::vector<EarlyLoad> early;
    early.swap(m_earlyLoads);
    for (const EarlyLoad& load : early)
        if (!CompletePendingLoad(load.name, load.data, load.defer)) m_spCache->ReleaseSceneGraphData(load.data);
    return tov::kStepComplete;
}

int32_t SceneGraphService::OnTick() {
    UpdateSceneGraphs();
    // The cache has no texture table after its Shutdown, hence the test.
    if (KyTextureTable* textures = m_spCache->GetTextureTable()) textures->PurgeUnused();
    return tov::kStepPending;
}

int32_t SceneGraphService::OnShutdown() {
    for (const EarlyLoad& load : m_earlyLoads) m_spCache->ReleaseSceneGraphData(load.data);
    m_earlyLoads.clear();
    if (m_messages != nullptr && m_connected) {
        m_messages->Unsubscribe(this, &kEntityChangeCategory, false);
        m_messages->Unsubscribe(this, &m_cacheReplyCategory, false);
        m_messages->Unsubscribe(this, &m_preloadRequestCategory, false);
        m_messages->Unsubscribe(this, &m_locatorReplyCategory, false);
        m_connected = false;
    }
    m_entities.clear();
    // The data is given back while the entry still holds it, because the cache counts the caller's
    // reference too; the list is cleared afterwards.
    for (auto& [name, entry] : m_loaded)
        if (entry->data) m_spCache->ReleaseSceneGraphData(entry->data);
    m_loaded.clear();
    m_visible.clear();
    m_shown.clear();
    m_spRootNode = nullptr;
    m_oneShot.clear();
    m_attachments.clear();
    m_handles.clear();
    m_pendingLoads.clear();
    m_waiting.clear();
    m_requests.clear();
    m_spCache->Shutdown();
    m_spRenderService = nullptr;
    // If the service of another manager has installed its resolver since, that one stays.
    if (s_resolverManager == GetManager()) {
        scenegraph_messages::SetEntityResolver(nullptr);
        s_resolverManager = nullptr;
    }
    return tov::kStepComplete;
}

//===--- [handles] ----------------------------------------------------===//

uint32_t SceneGraphService::TakeHandle() {
    // Freed handles are used again before new ones are made, the latest first: after 3 and then 5
    // are returned, the next take gives 5. A handle kept beyond its removal can therefore come to
    // name another scene graph.
    if (!m_freeHandles.empty()) {
        const uint32_t handle = m_freeHandles.back();
        m_freeHandles.pop_back();
        return handle;
    }
    return m_nextHandle++;
}

void SceneGraphService::ReturnHandle(uint32_t handle) {
    // 0 means no handle, as in the failure answer of CreateSceneGraph, and must not get into
    // circulation.
    if (handle != 0) m_freeHandles.push_back(handle);
}

uint32_t SceneGraphService::CreateSceneGraph(const Roots& roots, bool visible, bool rendered,
                                             bool option1, bool option2, bool option3) {
    if (roots.empty()) return 0;
    const uint32_t handle = TakeHandle();
    RecordPointer record = new SceneGraphRecord();
    record->flags = static_cast<uint16_t>(
        (visible ? kVisible : 0) | (rendered ? kRendered : 0) | (option1 ? kRenderOption1 : 0) |
        (option2 ? kRenderOption2 : 0) | (option3 ? kRenderOption3 : 0));
    record->roots = roots;
    RegisterHandleRecord(record, handle);
    return handle;
}

void SceneGraphService::RegisterHandleRecord(SceneGraphRecord* record, uint32_t handle) {
    record->handle = handle;
    // An earlier record of the handle leaves the lists before the table lets
    // go of it.
    if (auto earlier = m_handles.find(handle);
        earlier != m_handles.end() && earlier->second != record)
        Withdraw(earlier->second);
    m_handles[handle] = record;
    if (record->asset) record->asset->handles.push_back(handle);
    KyAVObject* root = record->GetRoot();
    // A record without a usable root stays in the table but is not listed, announced or rendered.
    // RemoveSceneGraph makes the same test, so it takes back just what was done here.
    if (root == nullptr) return;
    PrepareRoot(root);
    if ((record->flags & kVisible) != 0)
        AppendVisible(record, true);
    else
        record->visibleIndex = -1;
    // Delivered at once, so a subscriber already finds the handle in the table with its root
    // prepared.
    PostSceneGraphMessage(true, nullptr, handle);
    if ((record->flags & kRendered) != 0 && m_spRenderService) {
        m_spRenderService->AddHandleSceneGraph(handle, root, (record->flags & kRenderOption1) != 0,
                                               (record->flags & kRenderOption2) != 0,
                                               (record->flags & kRenderOption3) != 0);
    }
}

void SceneGraphService::RemoveSceneGraph(uint32_t handle) {
    auto found = m_handles.find(handle);
    if (found == m_handles.end()) return;
    // Keeps the record alive past the erase from the table, since its asset is read after that.
    RecordPointer record = found->second;
    if (KyAVObject* root = record->GetRoot()) {
        if ((record->flags & kRendered) != 0 && m_spRenderService)
            m_spRenderService->RemoveHandleSceneGraph(handle, root);
        PostSceneGraphMessage(false, nullptr, handle);
    }
    Withdraw(record);
    m_handles.erase(handle);
    // The entry forgets the handle first; only then does LetGoOfEntry ask whether it is still in
    // use.
    if (record->asset) {
        auto& handles = record->asset->handles;
        handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
        LetGoOfEntry(record->asset);
    }
    // Returned last, so the number cannot be taken again while the old record is still filed under
    // it.
    ReturnHandle(handle);
}

KyAVObject* SceneGraphService::GetSceneGraphByHandle(uint32_t handle) const {
    auto found = m_handles.find(handle);
    return found != m_handles.end() ? found->second->GetRoot() : nullptr;
}

const SceneGraphService::SceneGraphRecord* SceneGraphService::FindHandleRecord(
    uint32_t handle) const {
    auto found = m_handles.find(handle);
    return found != m_handles.end() ? found->second.Get() : nullptr;
}

void SceneGraphService::PrepareRoot(KyAVObject* root) {
    root->UpdateProperties();
    root->UpdateEffects();
    // A new root is first updated for time 0, whatever the clock says. The update process is
    // shared; UpdateSceneGraphs sets its time again before the frame's updates.
    m_spUpdateProcess->m_fTime = 0.0f;
    root->Update(*m_spUpdateProcess);
    // Follows the update, as in UpdateNode, so that the mesh modifiers below the root are finished
    // before the root is listed, announced or drawn.
    KyMesh::CompleteSceneGraphModifiers(root);
}

// m_visible and m_shown grow together, so one index serves both. A slot of m_shown holds the same
// record as m_visible, or null while that record is hidden.
void SceneGraphService::AppendVisible(SceneGraphRecord* record, bool attachRoot) {
    record->visibleIndex = static_cast<int32_t>(m_visible.size());
    m_visible.push_back(record);
    m_shown.push_back(record);
    KyAVObject* root = record->GetRoot();
    if (attachRoot && root != nullptr && m_spRootNode) m_spRootNode->AttachChild(root, true);
}

// Removes without shifting: the last record fills the gap. With A, B, C in the lists, removing A
// moves C to slot 0, sets C's index to 0 and leaves C, B. Callers must not rely on the order of
// the lists.
void SceneGraphService::LeaveVisible(SceneGraphRecord* record) {
    const int32_t index = record->visibleIndex;
    if (index < 0 || static_cast<size_t>(index) >= m_visible.size()) return;
    SceneGraphRecord* last = m_visible.back();
    m_visible[static_cast<size_t>(index)] = last;
    last->visibleIndex = index;
    // The moved slot is copied as it stands, so a hidden last record, whose slot is null, stays
    // hidden.
    m_shown[static_cast<size_t>(index)] = m_shown.back();
    m_visible.pop_back();
    m_shown.pop_back();
    // Set at the end on purpose: if the record was itself the last one, the step above has just
    // written the old index back into it.
    record->visibleIndex = -1;
}

// Takes a record out of the lists that refer to it; callers do this before their table lets go of
// it. A hidden root has been detached already, hence the test for a parent.
void SceneGraphService::Withdraw(SceneGraphRecord* record) {
    if (record->visibleIndex >= 0) {
        LeaveVisible(record);
        KyAVObject* root = record->GetRoot();
        if (root != nullptr && root->GetParent() != nullptr) root->GetParent()->DetachChild(root);
    }
    // Done for records outside the visible lists as well, since UpdateSceneGraphs follows the
    // pointers in m_oneShot.
    LeaveOneShot(record);
}

// A record is entered once at most, so it gets one extra update per frame however often it is
// asked for.
void SceneGraphService::JoinOneShot(SceneGraphRecord* record) {
    if (std::find(m_oneShot.begin(), m_oneShot.end(), record) == m_oneShot.end())
        m_oneShot.push_back(record);
}

void SceneGraphService::LeaveOneShot(SceneGraphRecord* record) {
    m_oneShot.erase(std::remove(m_oneShot.begin(), m_oneShot.end(), record), m_oneShot.end());
}

bool SceneGraphService::IsHidden(const SceneGraphRecord* record) const {
    // Hidden is a state within the visible lists: the record keeps its index but its shown slot is
    // null. A record that is not listed has index -1 and is not called hidden.
    return record->visibleIndex >= 0 &&
           m_shown[static_cast<size_t>(record->visibleIndex)] == nullptr;
}

// Does nothing while the entry is in use, so callers first take their own id or handle off its
// lists. The data is returned before the entry goes, because the cache's count includes the
// entry's reference. An entry filed later under the same name is left in place.
void SceneGraphService::LetGoOfEntry(LoadedSceneGraph* entry) {
    if (entry == nullptr || entry->InUse()) return;
    LoadedPointer held = entry;
    if (entry->data) m_spCache->ReleaseSceneGraphData(entry->data);
    auto found = m_loaded.find(entry->name);
    if (found != m_loaded.end() && found->second == entry) m_loaded.erase(found);
}

//===--- [entities] ---------------------------------------------------===//

bool SceneGraphService::AddEntitySceneGraph(tun::Entity* entity, SceneGraphRecord* record,
                                            bool defer) {
    if (entity == nullptr || record == nullptr) return false;
    RecordPointer held = record;
    const tun::EntityID id = entity->GetID();
    auto existing = m_entities.find(id);
    // An entity already drawn stays drawn when its scene graph is replaced:
    // an actor's model that arrives after the entity's own (deferred, as a
    // first actor model is) would otherwise make it vanish, and whether it
    // did would depend on which of the two loads finished first.
    bool wasRendered = false;
    if (existing != m_entities.end()) {
        // Adding the record the entity already has is refused, which spares it a removal and a
        // second announcement.
        if (existing->second == record) return false;
        wasRendered = (existing->second->flags & kRendered) != 0 && existing->second->GetRoot() != nullptr;
        // The new record takes the old one's place, so the old one goes as
        // every removal goes (out of the lists, its removal told), even when
        // the caller built it: a replacement is the forced removal.
        RemoveEntitySceneGraph(entity, true);
    }
    m_entities[id] = record;
    record->entity = entity;
    KyAVObject* root = record->GetRoot();
    // The entity's properties go onto the root first, so that the update in PrepareRoot already
    // takes them in.
    if (root != nullptr) {
        ApplyEntityProperties(entity, root);
        PrepareRoot(root);
    }
    const bool visible = ComputeVisible(entity);
    // The entity decides: a kVisible flag the record came with is overwritten.
    record->flags =
        static_cast<uint16_t>(visible ? record->flags | kVisible : record->flags & ~kVisible);
    // Without a root the record is kept for the entity and the call succeeds, but nothing is
    // listed, rendered or announced.
    if (root == nullptr) {
        record->visibleIndex = -1;
        record->flags = static_cast<uint16_t>(record->flags & ~(kRendered | kAddedPending));
        return true;
    }
    if (visible)
        AppendVisible(record, true);
    else
        record->visibleIndex = -1;
    bool requested = wasRendered;
    // A RequestRender that came before the scene graph has left its mark here. It is used up now
    // and lifts the deferral.
    if (auto pending = m_pendingRender.find(id); pending != m_pendingRender.end()) {
        m_pendingRender.erase(pending);
        requested = true;
    }
    bool neverRendered = false;
    ReadBool(entity, kNeverRenderedProperty, neverRendered);
    // Deferral counts only if nobody asked for rendering. With `defer` set and no request the
    // record waits for RequestRender; with `defer` set and a predecessor that was rendered it is
    // rendered at once. The never-rendered property outweighs both.
    const bool rendered = !neverRendered && !(defer && !requested) && IsRenderedModel(entity);
    record->flags =
        static_cast<uint16_t>(rendered ? record->flags | kRendered : record->flags & ~kRendered);
    if (rendered && m_spRenderService && !IsHidden(record))
        m_spRenderService->AddEntitySceneGraph(id, root);
    ProcessWaitingAttachments(entity, record);
    // While attachments are outstanding the added message is held back, and kAddedPending records
    // that it is still owed.
    if (HasOutstandingAttachments(entity, record)) {
        record->flags |= kAddedPending;
    } else {
        PostSceneGraphMessage(true, entity, 0);
        record->flags = static_cast<uint16_t>(record->flags & ~kAddedPending);
    }
    return true;
}

bool SceneGraphService::CreateSceneGraphFromObjects(tun::Entity* entity, const Roots& roots,
                                                    bool defer) {
    if (entity == nullptr || roots.empty() || entity->IsDestroyInProgress()) return false;
    RecordPointer record = new SceneGraphRecord();
    // kCallerBuilt protects the record from an unforced RemoveEntitySceneGraph; a replacement
    // through AddEntitySceneGraph still removes it.
    record->flags = kEntityOwned | kCallerBuilt;
    record->roots = roots;
    return AddEntitySceneGraph(entity, record, defer);
}

void SceneGraphService::RemoveEntitySceneGraph(tun::Entity* entity, bool force) {
    if (entity == nullptr) return;
    const tun::EntityID id = entity->GetID();
    auto found = m_entities.find(id);
    if (found == m_entities.end()) return;
    RecordPointer record = found->second;
    if ((record->flags & kCallerBuilt) != 0 && !force) return;
    if (KyAVObject* root = record->GetRoot()) {
        if ((record->flags & kRendered) != 0 && m_spRenderService)
            m_spRenderService->RemoveEntitySceneGraph(id, root);
        // Subscribers hear of the removal while the record is still in m_entities and its
        // attachments are in place, so they can look both up one last time.
        PostSceneGraphMessage(false, entity, 0);
        DetachAllAttachments(entity);
    }
    Withdraw(record);
    // Erased by id and not through `found`: the message above is delivered at once, and a
    // subscriber may have changed the map meanwhile.
    m_entities.erase(id);
    if (record->asset) {
        auto& users = record->asset->users;
        users.erase(std::remove(users.begin(), users.end(), id), users.end());
        LetGoOfEntry(record->asset);
    }
}

// Works on records in the visible lists and returns true only if the state changed; an unlisted
// record, or one already in the wanted state, gives false.
bool SceneGraphService::SetEntitySceneGraphHidden(tun::EntityID id, bool hide) {
    auto found = m_entities.find(id);
    if (found == m_entities.end() || found->second->visibleIndex < 0) return false;
    SceneGraphRecord* record = found->second;
    const size_t index = static_cast<size_t>(record->visibleIndex);
    if (hide == (m_shown[index] == nullptr)) return false;
    KyAVObject* root = record->GetRoot();
    if (hide) {
        m_shown[index] = nullptr;
        if (root != nullptr && root->GetParent() != nullptr) root->GetParent()->DetachChild(root);
        // A detached root is no longer reached by the walk from m_spRootNode, so the one-shot list
        // gives it one more update in the next frame.
        JoinOneShot(record);
    } else {
        m_shown[index] = record;
        if (root != nullptr) m_spRootNode->AttachChild(root, true);
    }
    // kRendered stays set while the record is hidden; that is how showing it again knows to hand
    // the root back to the render service.
    if (m_spRenderService && root != nullptr && (record->flags & kRendered) != 0) {
        if (hide)
            m_spRenderService->RemoveEntitySceneGraph(id, root);
        else
            m_spRenderService->AddEntitySceneGraph(id, root);
    }
    return true;
}

// Adds or removes the root at the render service but leaves kRendered alone, so
// ForEachRenderedEntitySceneGraph still visits an entity switched off here.
void SceneGraphService::SetEntitySceneGraphRendered(tun::EntityID id, bool rendered) {
    auto found = m_entities.find(id);
    if (!m_spRenderService || found == m_entities.end()) return;
    KyAVObject* root = found->second->GetRoot();
    if (root == nullptr || (found->second->flags & kRendered) == 0) return;
    if (rendered)
        m_spRenderService->AddEntitySceneGraph(id, root);
    else
        m_spRenderService->RemoveEntitySceneGraph(id, root);
}

void SceneGraphService::ForEachRenderedEntitySceneGraph(
    const std::function<void(tun::EntityID, KyAVObject*)>& visit) const {
    // Walks the live map, so `visit` must not add or remove entity records.
    for (const auto& [id, record] : m_entities) {
        KyAVObject* root = record->GetRoot();
        if (root != nullptr && (record->flags & kRendered) != 0 && !IsHidden(record)) visit(id, root);
    }
}

void SceneGraphService::RequestRender(tun::Entity* entity) {
    if (entity == nullptr) return;
    const tun::EntityID id = entity->GetID();
    auto found = m_entities.find(id);
    // With no scene graph yet, the wish is noted for AddEntitySceneGraph, which uses it up when
    // the record arrives.
    if (found == m_entities.end()) {
        m_pendingRender[id] = true;
        return;
    }
    SceneGraphRecord* record = found->second;
    KyAVObject* root = record->GetRoot();
    const bool rendered = root != nullptr && IsRenderedModel(entity);
    record->flags =
        static_cast<uint16_t>(rendered ? record->flags | kRendered : record->flags & ~kRendered);
    // For a hidden record the flag alone is set; SetEntitySceneGraphHidden hands the root over
    // when it is shown.
    if (rendered && m_spRenderService && !IsHidden(record))
        m_spRenderService->AddEntitySceneGraph(id, root);
}

// More than a look-up: for an entity without a record, it reads the entity's asset and, if that
// file is loaded, has a record created from it. A file that is not loaded gives null.
SceneGraphService::SceneGraphRecord* SceneGraphService::FindRecord(tun::EntityID id, bool defer) {
    auto found = m_entities.find(id);
    if (found != m_entities.end()) return found->second;
    tun::Entity* entity = m_entityManager != nullptr ? m_entityManager->LookupEntity(id) : nullptr;
    if (entity == nullptr) return nullptr;
    tov::AssetID asset;
    if (!ReadAsset(entity, asset)) return nullptr;
    LoadedSceneGraph* entry = FindLoaded(asset.urn);
    if (entry == nullptr || !entry->data) return nullptr;
    CreateSceneGraphFromData(entity, entry->data, defer, false);
    // Looked up afresh, since the creation may have failed.
    found = m_entities.find(id);
    return found != m_entities.end() ? found->second.Get() : nullptr;
}

KyAVObject* SceneGraphService::GetSceneGraphFromEntity(tun::EntityID id) {
    SceneGraphRecord* record = FindRecord(id, false);
    return record != nullptr ? record->GetRoot() : nullptr;
}

const SceneGraphService::SceneGraphRecord* SceneGraphService::FindEntityRecord(
    tun::EntityID id) const {
    auto found = m_entities.find(id);
    return found != m_entities.end() ? found->second.Get() : nullptr;
}

bool SceneGraphService::IsEntitySceneGraphShown(tun::EntityID id) const {
    const SceneGraphRecord* record = FindEntityRecord(id);
    return record != nullptr && record->visibleIndex >= 0 && !IsHidden(record);
}

//===--- [frame] ------------------------------------------------------===//

void SceneGraphService::UpdateSceneGraphs() {
    tov::ServiceManager* manager = GetManager();
    const float time =
        manager != nullptr ? static_cast<float>(manager->GetTime(tov::GameClock::kClassID)) : 0.0f;
    // Both processes get the same time, so that batched and single updates of a frame agree.
    m_spUpdateProcess->m_fTime = time;
    m_spBatchedProcess->m_fTime = time;
    if (m_spRootNode) {
        // The walk comes first, then the batched tasks are submitted, then the modifiers are
        // completed; the meshes are thus finished before the updated message goes out.
        m_spRootNode->Update(*m_spBatchedProcess);
        m_spBatchedProcess->SubmitBatchedTasks();
        KyMesh::CompleteSceneGraphModifiers(m_spRootNode);
    }
    // A copy, so that changes to the list during the updates do not disturb the loop.
    const std::vector<SceneGraphRecord*> once = m_oneShot;
    for (SceneGraphRecord* record : once) UpdateNode(record->GetRoot());
    Post(new SceneGraphsUpdatedMessage());
    m_oneShot.clear();
}

void SceneGraphService::UpdateNode(KyAVObject* object) {
    if (object == nullptr) return;
    object->Update(*m_spUpdateProcess);
    KyMesh::CompleteSceneGraphModifiers(object);
}

//===--- [queries] ----------------------------------------------------===//

tun::EntityID SceneGraphService::FindEntityOfNode(KyAVObject* object) const {
    // Climbs from the object to the top of its tree once per record, so a node at any depth is
    // found. The cost grows with the number of records times the depth.
    for (const auto& [id, record] : m_entities) {
        KyAVObject* root = record->GetRoot();
        for (KyAVObject* at = object; at != nullptr && root != nullptr; at = at->GetParent())
            if (at == root) return id;
    }
    return tun::kInvalidEntityID;
}

tun::EntityID SceneGraphService::FindEntityOfRoot(const KyObject* object) const {
    // Compares with all roots of a record, not just the first, and does not climb: a node below a
    // root is not found here.
    for (const auto& [id, record] : m_entities)
        for (const KyPointer<KyObject>& root : record->roots)
            if (root.Get() == object) return id;
    return tun::kInvalidEntityID;
}

KyAVObject* SceneGraphService::GetObjectByName(KyAVObject* root, const char* name) {
    return root != nullptr && name != nullptr ? root->GetObjectByName(KyFixedString(name))
                                              : nullptr;
}

bool SceneGraphService::GetWorldTransform(KyAVObject* object, tun::SceneWorldTransform& out) {
    // On a null object `out` keeps its old contents.
    if (object == nullptr) return false;
    const KyTransform& world = object->GetWorldTransform();
    out.translation = world.translate;
    out.rotation = world.rotate;
    out.scale = world.scale;
    return true;
}

// For a node of a shown record this climbs past the record's own root and ends at m_spRootNode. An
// object without a parent is its own root.
KyAVObject* SceneGraphService::GetRoot(KyAVObject* object) {
    while (object != nullptr && object->GetParent() != nullptr) object = object->GetParent();
    return object;
}

void SceneGraphService::PurgeCache() {
    // The service's own entries keep their data. For such older records ReleaseSceneGraphData then
    // returns false, as the cache's map no longer has them.
    if (m_spCache) m_spCache->PurgeLoaded();
}

// Takes degrees and builds one matrix per axis from the negated angle. For z = 90 the sine is -1
// and the cosine 0, so rz has -1 at [0][1] and 1 at [1][0], which turns a column vector along x
// into one along y.
KyMatrix3 SceneGraphService::RotationOfAngles(float x, float y, float z) {
    static const float k = 3.1415927f / 180.0f;
    const float a = -x * k, b = -y * k, c = -z * k;
    KyMatrix3 rx, ry, rz;
    rx.m[0][0] = 1.0f;
    rx.m[1][1] = std::cos(a);
    rx.m[1][2] = std::sin(a);
    rx.m[2][1] = -std::sin(a);
    rx.m[2][2] = std::cos(a);
    ry.m[0][0] = std::cos(b);
    ry.m[0][2] = -std::sin(b);
    ry.m[1][1] = 1.0f;
    ry.m[2][0] = std::sin(b);
    ry.m[2][2] = std::cos(b);
    rz.m[0][0] = std::cos(c);
    rz.m[0][1] = std::sin(c);
    rz.m[1][0] = -std::sin(c);
    rz.m[1][1] = std::cos(c);
    rz.m[2][2] = 1.0f;
    // The order matters as soon as two angles are not zero: applied to a column vector, the z
    // rotation acts first and the x rotation last.
    return rx * ry * rz;
}

//===--- [messages] ---------------------------------------------------===//

void SceneGraphService::Post(tov::IMessage* message) {
    // Takes over the new message, which is therefore freed even if there is no message service.
    // Delivery happens inside this call, so subscribers can call back into the service before it
    // returns.
    const tov::IMessagePtr held(message);
    if (m_messages != nullptr)
        m_messages->DeliverToSubscribers(message, message->GetDestinationCategory(), false);
}

void SceneGraphService::PostSceneGraphMessage(bool added, tun::Entity* entity, uint32_t handle) {
    // The casts give both branches of the conditional one type. For an entity the handle is 0, and
    // for a handle the entity is null, which tells subscribers the two kinds apart.
    SceneGraphMessage* message =
        added ? static_cast<SceneGraphMessage*>(new SceneGraphAddedMessage())
              : static_cast<SceneGraphMessage*>(new SceneGraphRemovedMessage());
    message->SetEntity(entity);
    message->SetHandle(handle);
    if (added && entity != nullptr) {
        TOV_LOG(tov::kLogLvl0, "SceneGraphService: scene graph of entity 0x%016llX added",
                static_cast<unsigned long long>(entity->GetID()));
    }
    Post(message);
}

void SceneGraphService::PostAttachmentMessage(bool made, tun::Entity* entity,
                                              const tov::utf8string& name) {
    // Post takes ownership here too, so the message is not used after it.
    AttachmentMessage* message =
        made ? static_cast<AttachmentMessage*>(new AttachmentMadeMessage())
             : static_cast<AttachmentMessage*>(new AttachmentBrokenMessage());
    message->SetEntity(entity);
    message->SetName(name);
    Post(message);
}

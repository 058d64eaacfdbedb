// Entity scene graphs from scene-graph assets: loads through the cache and
// their answers, the loaded-asset entries, preloads, and the properties that
// drive an entity's root.
//
//   [reading]     entity properties and models
//   [loading]     entity loads, pending loads, the cache's answers
//   [creating]    records from loaded data
//   [entities]    discovery, updates, removal, replacement
//   [properties]  position, rotation, scale, visibility
//   [preloads]    entity preloads and their trackers
#include <algorithm>

#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/Messages/MessageService.h"

using tun::Entity;

//===--- [reading] ----------------------------------------------------===//

bool SceneGraphService::ReadBool(Entity* entity, tun::PropertyID id, bool& value) const {
    bool read = false;
    if (entity->GetPropertyValue(id, &read, tun::BooleanType::kDataType) != 0) return false;
    value = read;
    return true;
}

bool SceneGraphService::HasModelForAsset(Entity* entity) const {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    return model != nullptr &&
           (model->ContainsModel(kAssetModel) || model->ContainsModelByName(kAssetModelName));
}

bool SceneGraphService::ReadAsset(Entity* entity, tov::AssetID& asset) const {
    if (!HasModelForAsset(entity)) return false;
    tov::AssetID read;
    if (entity->GetPropertyValue(kAssetProperty, &read, tun::AssetIDType::kDataType) != 0)
        return false;
    asset = read;
    return true;
}

bool SceneGraphService::IsRenderedModel(Entity* entity) const {
    const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    return model != nullptr && model->ContainsModel(kRenderedModel);
}

// A uuid URN is its own key; anything else is known through the answers the
// cache gave for it.
tov::utf8string SceneGraphService::KeyOfName(const tov::utf8string& name) const {
    if (tov::IsUUIDURN(std::string_view(name.c_str(), name.size()))) return name;
    auto alias = m_aliases.find(name);
    return alias != m_aliases.end() ? alias->second : tov::utf8string();
}

SceneGraphService::LoadedSceneGraph* SceneGraphService::FindLoaded(
    const tov::utf8string& name) const {
    const tov::utf8string key = KeyOfName(name);
    if (key.empty()) return nullptr;
    auto found = m_loaded.find(key);
    return found != m_loaded.end() ? found->second.Get() : nullptr;
}

// The entry under the data's cache name, made when there is none.
SceneGraphService::LoadedSceneGraph* SceneGraphService::EntryFor(
    const SceneGraphCache::DataPointer& data) {
    const tov::utf8string& name = data->key;
    LoadedPointer& entry = m_loaded[name];
    if (!entry) {
        entry = new LoadedSceneGraph();
        entry->name = name;
        entry->data = data;
    }
    return entry;
}

//===--- [loading] ----------------------------------------------------===//

int32_t SceneGraphService::NewRequest(const CacheRequest& request) {
    const int32_t id = m_nextRequest++;
    m_requests[id] = request;
    return id;
}

SceneGraphCache::DataPointer SceneGraphService::EntityLoad(Entity* entity, bool replace,
                                                           const tov::utf8string& name, bool defer,
                                                           const tov::utf8string& attachment) {
    const Waiter waiter{entity->GetID(), attachment, replace};
    auto pending = m_pendingLoads.find(name);
    if (pending != m_pendingLoads.end()) {
        // Asked again while the load is under way (an entity's attachments
        // are made on discovery and again once its own scene graph came): one
        // wait per entity and attachment, or the answer would attach twice.
        auto& waiters = pending->second->waiters;
        const bool waiting = std::any_of(waiters.begin(), waiters.end(), [&](const Waiter& w) {
            return w.entity == waiter.entity && w.attachment == waiter.attachment;
        });
        if (!waiting) waiters.push_back(waiter);
        return nullptr;
    }
    CacheRequest request;
    request.kind = CacheRequest::kEntityLoad;
    request.name = name;
    request.defer = defer;
    const int32_t id = NewRequest(request);
    SceneGraphCache::DataList results;
    if (m_spCache->RequestSceneGraph(name, m_cacheReplyCategory, id, results)) {
        m_requests.erase(id);
        return results.empty() ? nullptr : results.front();
    }
    PlainPointer<PendingLoad> load = new PendingLoad();
    load->name = name;
    load->waiters.push_back(waiter);
    m_pendingLoads[name] = load;
    return nullptr;
}

const SceneGraphService::PendingLoad* SceneGraphService::FindPendingFor(
    tun::EntityID entity, const tov::utf8string& attachment) const {
    for (const auto& [name, load] : m_pendingLoads)
        for (const Waiter& waiter : load->waiters)
            if (waiter.entity == entity && waiter.attachment == attachment) return load;
    return nullptr;
}

void SceneGraphService::DropPendingWaiter(tun::EntityID entity, const tov::utf8string& attachment) {
    for (auto it = m_pendingLoads.begin(); it != m_pendingLoads.end();) {
        auto& waiters = it->second->waiters;
        waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                     [&](const Waiter& w) {
                                         return w.entity == entity && w.attachment == attachment;
                                     }),
                      waiters.end());
        if (waiters.empty())
            it = m_pendingLoads.erase(it);
        else
            ++it;
    }
}

void SceneGraphService::HandleCacheResponse(SceneGraphCacheResponse* response,
                                            const tov::Category&) {
    auto found = m_requests.find(response->GetContext());
    if (found == m_requests.end()) return;
    const CacheRequest request = found->second;
    m_requests.erase(found);
    const SceneGraphCache::DataList& results = response->GetData();
    const tov::utf8string& answered = response->GetName();
    for (const SceneGraphCache::DataPointer& data : results) {
        TOV_LOG(tov::kLogLvl1,
                "SceneGraphService: %s loaded through the cache from %s (%zu objects)",
                answered.c_str(), data->path.c_str(), data->roots.size());
    }
    if (!results.empty() && !tov::IsUUIDURN(std::string_view(answered.c_str(), answered.size())))
        m_aliases[answered] = results.front()->key;
    if (results.empty()) {
        TOV_LOG(tov::kLogErr1, "SceneGraphService: %s did not load (status %d)", answered.c_str(),
                response->GetStatus());
        if (LoadedSceneGraph* entry = FindLoaded(answered)) ReleaseLoadedSceneGraph(entry);
        if (request.kind == CacheRequest::kEntityLoad) {
            // The waiters hear nothing more of this load; a later request
            // for the name starts a new one.
            m_pendingLoads.erase(request.name);
        } else if (request.kind == CacheRequest::kEntityPreload && request.tracker) {
            FinishTracker(request.tracker);
        } else if (request.kind == CacheRequest::kPreload) {
            // A failed preload still answers, so its caller is not left waiting.
            AnswerPreload(request, *response);
        }
        return;
    }
    switch (request.kind) {
        case CacheRequest::kEntityLoad:
            if (m_entityManager == nullptr) {
                m_earlyLoads.push_back({request.name, results.front(), request.defer});
                break;
            }
            if (!CompletePendingLoad(request.name, results.front(), request.defer))
                m_spCache->ReleaseSceneGraphData(results.front());
            break;
        case CacheRequest::kFileLoad:
            if (request.entity)
                CreateSceneGraphFromData(request.entity, results.front(), request.defer,
                                         request.forceClone);
            else
                CreateHandleSceneGraphFromData(results.front(), request.visible, request.rendered,
                                               request.handle);
            break;
        case CacheRequest::kReload: {
            LoadedSceneGraph* entry = FindLoaded(request.name);
            if (entry == nullptr) entry = FindLoaded(answered);
            if (entry == nullptr) break;
            const LoadedPointer held = entry;
            if (results.front() != entry->data) {
                const SceneGraphCache::DataPointer old = entry->data;
                entry->data = results.front();
                m_spCache->ReleaseSceneGraphData(old);
            }
            entry->pendingReload = 0;
            RebuildSceneGraphs(entry);
            break;
        }
        case CacheRequest::kPreload:
            RegisterPreloaded(results, nullptr);
            AnswerPreload(request, *response);
            break;
        case CacheRequest::kEntityPreload:
            if (request.tracker) {
                RegisterPreloaded(results, request.tracker->entity);
                FinishTracker(request.tracker);
            }
            break;
        default:
            break;
    }
}

bool SceneGraphService::CompletePendingLoad(const tov::utf8string& name,
                                            const SceneGraphCache::DataPointer& data, bool defer) {
    auto found = m_pendingLoads.find(name);
    if (found == m_pendingLoads.end()) return false;
    const PlainPointer<PendingLoad> load = found->second;
    m_pendingLoads.erase(found);
    for (const Waiter& waiter : load->waiters) {
        Entity* entity =
            m_entityManager != nullptr ? m_entityManager->LookupEntity(waiter.entity) : nullptr;
        if (entity == nullptr) continue;
        if (waiter.attachment.empty()) {
            if (waiter.replace) RemoveEntitySceneGraph(entity, false);
            CreateSceneGraphFromData(entity, data, defer, false);
            CreateAttachments(entity);
        } else {
            if (waiter.replace) Detach(entity, waiter.attachment);
            EntryFor(data);
            Attach(entity, waiter.attachment);
        }
    }
    return true;
}

//===--- [creating] ---------------------------------------------------===//

bool SceneGraphService::CopyRoots(const SceneGraphCache::SceneGraphData& data, bool clone,
                                  Roots& out) {
    out.clear();
    if (clone) {
        KyCloneContext context(37);
        context.m_copyType = KyCloneContext::kCopyExact;
        for (const KyPointer<KyObject>& object : data.roots)
            if (KyObject* copy = object->Clone(context)) out.push_back(copy);
        return true;
    }
    KyStream stream;
    stream.SetTextureTable(m_spCache->GetTextureTable());
    for (const KyPointer<KyObject>& object : data.roots) stream.InsertObject(object);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) return false;
    stream.RemoveAllObjects();
    const bool loaded = stream.Load(buffer, size);
    tov::Free(buffer);
    if (!loaded) return false;
    for (uint32_t i = 0; i < stream.GetObjectCount() && i < data.roots.size(); ++i)
        if (KyObject* object = stream.GetObjectAt(i)) out.push_back(object);
    return true;
}

bool SceneGraphService::CreateSceneGraphFromAsset(Entity* entity, const tov::AssetID& asset,
                                                  bool defer) {
    if (entity == nullptr) return false;
    if (FindRecord(entity->GetID(), defer) != nullptr) return true;
    if (asset.urn.empty()) return false;
    const SceneGraphCache::DataPointer data =
        EntityLoad(entity, false, asset.urn, defer, tov::utf8string());
    if (data) CreateSceneGraphFromData(entity, data, defer, false);
    return true;
}

bool SceneGraphService::CreateSceneGraphFromData(Entity* entity,
                                                 const SceneGraphCache::DataPointer& data,
                                                 bool defer, bool forceClone) {
    if (entity == nullptr || !data || entity->IsDestroyInProgress()) return false;
    bool clone = false;
    ReadBool(entity, kCloneProperty, clone);
    RecordPointer record = new SceneGraphRecord();
    record->flags = static_cast<uint16_t>(kEntityOwned | (clone || forceClone ? kClone : 0));
    LoadedSceneGraph* entry = EntryFor(data);
    record->asset = entry;
    auto& preloading = entry->preloading;
    preloading.erase(
        std::remove_if(preloading.begin(), preloading.end(),
                       [entity](const tov::SmartPointer<Entity>& held) { return held == entity; }),
        preloading.end());
    entry->users.push_back(entity->GetID());
    CopyRoots(*data, (record->flags & kClone) != 0, record->roots);
    return AddEntitySceneGraph(entity, record, defer);
}

bool SceneGraphService::CreateSceneGraphFromLoaded(Entity* entity, const tov::utf8string& name,
                                                   bool defer, bool forceClone) {
    bool clone = false;
    if (entity == nullptr || entity->IsDestroyInProgress()) return false;
    ReadBool(entity, kCloneProperty, clone);
    LoadedSceneGraph* entry = FindLoaded(name);
    if (!(clone || forceClone) || entry == nullptr || !entry->data) return false;
    return CreateSceneGraphFromData(entity, entry->data, defer, true);
}

void SceneGraphService::CreateHandleSceneGraphFromEntry(LoadedSceneGraph* entry, bool visible,
                                                        bool rendered, uint32_t handle) {
    RecordPointer record = new SceneGraphRecord();
    record->flags =
        static_cast<uint16_t>(kClone | (visible ? kVisible : 0) | (rendered ? kRendered : 0));
    record->asset = entry;
    CopyRoots(*entry->data, true, record->roots);
    RegisterHandleRecord(record, handle);
}

void SceneGraphService::CreateHandleSceneGraphFromData(const SceneGraphCache::DataPointer& data,
                                                       bool visible, bool rendered,
                                                       uint32_t handle) {
    LoadedPointer entry = new LoadedSceneGraph();
    entry->name = data->key;
    entry->data = data;
    m_loaded[entry->name] = entry;
    CreateHandleSceneGraphFromEntry(entry, visible, rendered, handle);
}

bool SceneGraphService::CreateEntitySceneGraphFromFile(Entity* entity, const tov::utf8string& file,
                                                       bool prependDataPath, bool defer,
                                                       bool forceClone) {
    if (entity == nullptr) return false;
    CreateAttachments(entity);
    const tov::utf8string path = prependDataPath
                                     ? tov::utf8string(tov::utf8string::kFormatted, "%s\\%s",
                                                       m_dataPath.c_str(), file.c_str())
                                     : file;
    if (CreateSceneGraphFromLoaded(entity, path, defer, forceClone)) return true;
    CacheRequest request;
    request.kind = CacheRequest::kFileLoad;
    request.entity = entity;
    request.defer = defer;
    request.forceClone = forceClone;
    const int32_t id = NewRequest(request);
    SceneGraphCache::DataList results;
    if (!m_spCache->RequestSceneGraph(path, m_cacheReplyCategory, id, results)) return false;
    m_requests.erase(id);
    if (results.empty()) return false;
    CreateSceneGraphFromData(entity, results.front(), defer, forceClone);
    return true;
}

void SceneGraphService::ReleaseLoadedSceneGraph(LoadedSceneGraph* entry) {
    LoadedPointer held = entry;
    entry->preloading.clear();
    entry->preloaded = false;
    while (!entry->users.empty()) {
        const tun::EntityID id = entry->users.front();
        auto record = m_entities.find(id);
        if (record == m_entities.end() || !record->second->entity) {
            entry->users.erase(entry->users.begin());
            continue;
        }
        RemoveEntitySceneGraph(record->second->entity, true);
    }
    while (!entry->handles.empty()) {
        const uint32_t handle = entry->handles.front();
        auto attachment = m_attachments.find(handle);
        if (attachment != m_attachments.end()) {
            AttachmentPointer kept = attachment->second;
            if (!Detach(kept->entity, kept->name)) DropAttachment(kept);
        } else if (m_handles.count(handle) != 0) {
            RemoveSceneGraph(handle);
        } else {
            entry->handles.erase(entry->handles.begin());
        }
    }
    LetGoOfEntry(entry);
}

//===--- [entities] ---------------------------------------------------===//

void SceneGraphService::HandleEntityDiscoverMessage(tun::EntityChangeMessage* message,
                                                    const tov::Category&) {
    Entity* entity = message->GetEntity();
    tov::AssetID asset;
    if (entity == nullptr || !ReadAsset(entity, asset) || asset.urn.empty()) return;
    TOV_LOG(tov::kLogLvl1, "SceneGraphService: entity 0x%016llX shows %s",
            static_cast<unsigned long long>(entity->GetID()), asset.urn.c_str());
    if (CreateSceneGraphFromAsset(entity, asset, false)) CreateAttachments(entity);
}

void SceneGraphService::HandleEntityUpdatedMessage(tun::EntityChangeMessage* message,
                                                   const tov::Category&) {
    if (Entity* entity = message->GetEntity()) OnEntityUpdated(entity);
}

void SceneGraphService::HandleEntityRemovedMessage(tun::EntityChangeMessage* message,
                                                   const tov::Category&) {
    Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    m_pendingRender.erase(entity->GetID());
    RemoveEntitySceneGraph(entity, false);
}

void SceneGraphService::OnEntityUpdated(Entity* entity) {
    SynchronizeProperties(entity, true);
}

void SceneGraphService::SynchronizeEntity(Entity* entity) {
    if (entity != nullptr) SynchronizeProperties(entity, false);
}

void SceneGraphService::SynchronizeProperties(Entity* entity, bool onlyChanged) {
    const tun::EntityID id = entity->GetID();
    auto changed = [&](tun::PropertyID property) {
        return !onlyChanged || entity->GetChangedProperties().count(property) != 0;
    };
    auto record = [&]() -> SceneGraphRecord* {
        auto found = m_entities.find(id);
        return found != m_entities.end() ? found->second.Get() : nullptr;
    };
    if (SceneGraphRecord* current = record();
        current != nullptr && (current->flags & kCallerBuilt) != 0)
        return;
    tov::AssetID asset;
    if (changed(kAssetProperty) && ReadAsset(entity, asset)) {
        const PendingLoad* pending = FindPendingFor(id, tov::utf8string());
        if (pending != nullptr) {
            if (pending->name != asset.urn) {
                DropPendingWaiter(id, tov::utf8string());
                if (!ReplaceSceneGraphAsset(entity, asset)) return;
            }
        } else if (SceneGraphRecord* current = record()) {
            const tov::utf8string key = KeyOfName(asset.urn);
            if (key.empty() || !current->asset || key != current->asset->name) {
                if (!ReplaceSceneGraphAsset(entity, asset)) return;
            }
        } else if (CreateSceneGraphFromAsset(entity, asset, false)) {
            CreateAttachments(entity);
        }
    }
    if (changed(kAttachmentsProperty)) UpdateAttachments(entity);
    SceneGraphRecord* current = record();
    if (current == nullptr) return;
    if (changed(kHiddenProperty) || changed(kCloneProperty)) UpdateVisibility(entity, current);
    KyAVObject* root = current->GetRoot();
    if (root != nullptr && (changed(kPositionProperty) || changed(kRotationProperty) ||
                            changed(kScaleProperty) || changed(kVisibleProperty))) {
        ApplyEntityProperties(entity, root);
        if ((current->flags & kVisible) == 0) JoinOneShot(current);
    }
}

bool SceneGraphService::ReplaceSceneGraphAsset(Entity* entity, const tov::AssetID& asset) {
    if (asset.urn.empty()) {
        RemoveEntitySceneGraph(entity, false);
        return true;
    }
    const SceneGraphCache::DataPointer data =
        EntityLoad(entity, true, asset.urn, false, tov::utf8string());
    if (data) {
        RemoveEntitySceneGraph(entity, false);
        CreateSceneGraphFromData(entity, data, false, false);
        CreateAttachments(entity);
    }
    return true;
}

//===--- [properties] -------------------------------------------------===//

bool SceneGraphService::ComputeVisible(Entity* entity) const {
    bool value = false;
    if (ReadBool(entity, kNeverRenderedProperty, value) && value) return false;
    const tun::FlatModel* model = entity->GetModel();
    if (model != nullptr && model->ContainsModel(kHideableModel) &&
        ReadBool(entity, kHiddenProperty, value) && value)
        return false;
    return true;
}

void SceneGraphService::UpdateVisibility(Entity* entity, SceneGraphRecord* record) {
    const tun::FlatModel* model = entity->GetModel();
    bool hidden = false;
    if (model == nullptr || !model->ContainsModel(kHideableModel) ||
        !ReadBool(entity, kHiddenProperty, hidden))
        return;
    const bool visible = (record->flags & kVisible) != 0;
    if (hidden != visible) return;
    if (visible) {
        if (record->visibleIndex >= 0) {
            if (KyAVObject* root = record->GetRoot()) KyMesh::CompleteSceneGraphModifiers(root);
            LeaveVisible(record);
        }
        record->flags = static_cast<uint16_t>(record->flags & ~kVisible);
    } else {
        record->flags |= kVisible;
        if (record->GetRoot() != nullptr) AppendVisible(record, false);
    }
}

void SceneGraphService::ApplyEntityProperties(Entity* entity, KyAVObject* node) {
    tov::Point3 point;
    if (entity->GetPropertyValue(kPositionProperty, &point, tun::Point3Type::kDataType) == 0)
        node->SetTranslate(point);
    if (entity->GetPropertyValue(kRotationProperty, &point, tun::Point3Type::kDataType) == 0)
        node->SetRotate(RotationOfAngles(point.x, point.y, point.z));
    float scale = 0.0f;
    if (entity->GetPropertyValue(kScaleProperty, &scale, tun::Float32Type::kDataType) == 0)
        node->SetScale(scale);
    bool visible = true;
    if (!ReadBool(entity, kVisibleProperty, visible) || node->GetAppCulled() == !visible) return;
    node->SetAppCulled(!visible);
    bool dirtyShadows = false;
    if (ReadBool(entity, kShadowDirtyProperty, dirtyShadows) && dirtyShadows) {
        if (KyShadowManager* shadows = KyShadowManager::Get()) {
            for (uint32_t slot = 0; slot < shadows->GetGeneratorCount(); ++slot)
                if (KyShadowGenerator* generator = shadows->GetGeneratorAt(slot))
                    generator->MarkShadowMapsDirty();
        }
    }
}

//===--- [preloads] ---------------------------------------------------===//

void SceneGraphService::HandlePreloadRequest(tun::EntityPreloadRequest* message,
                                             const tov::Category&) {
    Entity* entity = message->GetEntity();
    if (entity == nullptr) return;
    tov::AssetID asset;
    PreloadEntity(entity, ReadAsset(entity, asset) ? asset.urn : tov::utf8string(),
                  m_preloadReplyCategory);
}

void SceneGraphService::PreloadEntity(Entity* entity, const tov::utf8string& assetName,
                                      const tov::Category& reply) {
    PlainPointer<PreloadTracker> tracker = new PreloadTracker();
    tracker->entity = entity;
    tracker->reply = reply;
    // The tracker is not finished before every request is made.
    ++tracker->expected;
    if (!assetName.empty()) RequestForTracker(tracker, assetName);
    tun::PropertyKeyList keys;
    if (entity->GetPropertyKeys(kAttachmentsProperty, keys) == 0) {
        for (const tov::utf8string& key : keys) {
            tun::AttachKyfData value;
            if (ReadAttachment(entity, key, value) && IsValidAttachment(value))
                RequestForTracker(tracker, value.asset.urn);
        }
    }
    FinishTracker(tracker);
}

void SceneGraphService::RequestForTracker(PreloadTracker* tracker, const tov::utf8string& name) {
    ++tracker->expected;
    if (FindLoaded(name) != nullptr) {
        ++tracker->completed;
        return;
    }
    CacheRequest request;
    request.kind = CacheRequest::kEntityPreload;
    request.tracker = tracker;
    const int32_t id = NewRequest(request);
    SceneGraphCache::DataList results;
    if (m_spCache->RequestSceneGraph(name, m_cacheReplyCategory, id, results)) {
        m_requests.erase(id);
        RegisterPreloaded(results, tracker->entity);
        ++tracker->completed;
    }
}

void SceneGraphService::FinishTracker(PreloadTracker* tracker) {
    if (++tracker->completed < tracker->expected) return;
    if (tracker->reply == tov::Category() || m_messages == nullptr) return;
    const tov::SmartPointer<tun::EntityPreloadResponse> response(new tun::EntityPreloadResponse());
    response->SetEntity(tracker->entity);
    m_messages->PostNextTick(response.Get(), tracker->reply, false);
}

void SceneGraphService::RegisterPreloaded(const SceneGraphCache::DataList& results,
                                          Entity* entity) {
    for (const SceneGraphCache::DataPointer& data : results) {
        LoadedSceneGraph* entry = EntryFor(data);
        if (entity != nullptr)
            entry->preloading.push_back(entity);
        else
            entry->preloaded = true;
    }
}

void SceneGraphService::AnswerPreload(const CacheRequest& request,
                                      const SceneGraphCacheResponse& answer) {
    if (request.reply == tov::Category() || m_messages == nullptr) return;
    const tov::SmartPointer<SceneGraphCacheResponse> response(new SceneGraphCacheResponse(
        answer.GetName(), request.reply, request.value, answer.GetStatus(), answer.GetKind()));
    for (const SceneGraphCache::DataPointer& data : answer.GetData()) response->AddData(data);
    m_messages->PostNextTick(response.Get(), request.reply, false);
}

bool SceneGraphService::PreloadSceneGraph(const tov::AssetID& asset, int32_t value,
                                          const tov::Category& reply,
                                          SceneGraphCache::DataList& out) {
    if (LoadedSceneGraph* entry = asset.urn.empty() ? nullptr : FindLoaded(asset.urn)) {
        if (entry->data) {
            out.push_back(entry->data);
            RegisterPreloaded(out, nullptr);
            return true;
        }
    }
    static constexpr std::string_view kTag = ":kestrion-scenegraph";
    tov::utf8string name = asset.urn;
    if (std::string_view(name.c_str(), name.size()).find(kTag) == std::string_view::npos)
        name += tov::utf8string(kTag.data(), kTag.size());
    if (!PreloadSceneGraphFile(name, value, reply, out)) return false;
    RegisterPreloaded(out, nullptr);
    return true;
}

bool SceneGraphService::PreloadSceneGraphFile(const tov::utf8string& name, int32_t value,
                                              const tov::Category& reply,
                                              SceneGraphCache::DataList& out) {
    CacheRequest request;
    request.kind = CacheRequest::kPreload;
    request.name = name;
    request.reply = reply;
    request.value = value;
    const int32_t id = NewRequest(request);
    if (!m_spCache->RequestSceneGraph(name, m_cacheReplyCategory, id, out)) return false;
    m_requests.erase(id);
    return true;
}

void SceneGraphService::ReleasePreloaded(const SceneGraphCache::DataList& data) {
    for (const SceneGraphCache::DataPointer& record : data) {
        if (!record) continue;
        auto found = m_loaded.find(record->key);
        if (found == m_loaded.end()) {
            m_spCache->ReleaseSceneGraphData(record);
            continue;
        }
        const LoadedPointer entry = found->second;
        entry->preloaded = false;
        // The entry's own release gives the data back to the cache with it.
        LetGoOfEntry(entry);
    }
}

//===--- [reloads] ----------------------------------------------------===//

bool SceneGraphService::ReloadSceneGraphAsset(const tov::utf8string& name,
                                              const tov::utf8string& alternative) {
    LoadedSceneGraph* entry = FindLoaded(name);
    if (entry == nullptr && !alternative.empty()) entry = FindLoaded(alternative);
    if (entry == nullptr || !entry->data) return false;
    return StartReload(entry, name, entry->data->path);
}

// The same file is read again in place; a file at another path replaces it.
bool SceneGraphService::StartReload(LoadedSceneGraph* entry, const tov::utf8string& name,
                                    const tov::utf8string& path) {
    CacheRequest request;
    request.kind = CacheRequest::kReload;
    request.name = name;
    const int32_t id = NewRequest(request);
    const bool started =
        path == entry->data->path
            ? m_spCache->ReloadSceneGraph(entry->data, m_cacheReplyCategory, id)
            : m_spCache->ReplaceSceneGraphFile(entry->data, path, m_cacheReplyCategory, id);
    if (!started) {
        m_requests.erase(id);
        return false;
    }
    entry->pendingReload = id;
    return true;
}

void SceneGraphService::RebuildSceneGraphs(LoadedSceneGraph* entry) {
    const std::vector<tun::EntityID> users = entry->users;
    for (tun::EntityID id : users) {
        auto record = m_entities.find(id);
        if (record != m_entities.end() && record->second->entity)
            RebuildEntitySceneGraph(record->second);
    }
    const std::vector<uint32_t> handles = entry->handles;
    for (uint32_t handle : handles) {
        auto found = m_attachments.find(handle);
        if (found == m_attachments.end() || !found->second->attached) continue;
        const AttachmentPointer attachment = found->second;
        auto host = m_entities.find(attachment->entity->GetID());
        KyAVObject* hostRoot = host != m_entities.end() ? host->second->GetRoot() : nullptr;
        DetachFromNode(hostRoot, attachment->GetRoot());
        CopyRoots(*entry->data, true, attachment->roots);
        AttachKyfData value;
        if (hostRoot != nullptr && ReadAttachment(attachment->entity, attachment->name, value))
            AttachToNode(hostRoot, attachment->GetRoot(), value);
    }
}

void SceneGraphService::RebuildEntitySceneGraph(SceneGraphRecord* record) {
    const RecordPointer held = record;
    Entity* entity = record->entity;
    const tun::EntityID id = entity->GetID();
    const bool shown = record->visibleIndex >= 0 && !IsHidden(record);
    if (KyAVObject* old = record->GetRoot()) {
        if ((record->flags & kRendered) != 0 && m_spRenderService)
            m_spRenderService->RemoveEntitySceneGraph(id, old);
        PostSceneGraphMessage(false, entity, 0);
        if (shown && old->GetParent() != nullptr) old->GetParent()->DetachChild(old);
    }
    CopyRoots(*record->asset->data, (record->flags & kClone) != 0, record->roots);
    KyAVObject* root = record->GetRoot();
    if (root == nullptr) {
        LeaveVisible(record);
        LeaveOneShot(record);
        record->flags = static_cast<uint16_t>(record->flags & ~kAddedPending);
        return;
    }
    ReattachAttachments(entity, root);
    ApplyEntityProperties(entity, root);
    PrepareRoot(root);
    if (shown && m_spRootNode) m_spRootNode->AttachChild(root, true);
    if ((record->flags & kVisible) != 0 && record->visibleIndex < 0) AppendVisible(record, true);
    const bool rendered = IsRenderedModel(entity);
    record->flags =
        static_cast<uint16_t>(rendered ? record->flags | kRendered : record->flags & ~kRendered);
    if (rendered && m_spRenderService && !IsHidden(record))
        m_spRenderService->AddEntitySceneGraph(id, root);
    if (HasOutstandingAttachments(entity, record)) {
        record->flags |= kAddedPending;
    } else {
        PostSceneGraphMessage(true, entity, 0);
        record->flags = static_cast<uint16_t>(record->flags & ~kAddedPending);
    }
}

void SceneGraphService::OnSceneGraphAssetChanged(const tov::utf8string& name) {
    if (m_locator != nullptr && !name.empty()) m_locator->Locate(name, m_locatorReplyCategory, 0);
}

void SceneGraphService::HandleAssetLocatorResponse(tov::AssetLocatorResponse* response,
                                                   const tov::Category& category) {
    if (response == nullptr || category != m_locatorReplyCategory) return;
    const auto& locations = response->GetLocations();
    if (locations.empty()) return;
    const auto& [key, location] = *locations.begin();
    LoadedSceneGraph* entry = FindLoaded(key);
    if (entry == nullptr) {
        for (const auto& [name, loaded] : m_loaded) {
            if (loaded->data && loaded->data->path == location.path) {
                entry = loaded;
                break;
            }
        }
    }
    if (entry != nullptr && entry->data) StartReload(entry, key, location.path);
}

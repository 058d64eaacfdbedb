// Attachments: the scene graphs an entity carries on named nodes of its own,
// as its attachment property says.
//
//   [reading]   the property's values
//   [placing]   attach, detach, the node placement
//   [following] creation, updates, waiting attachments, re-attachment
#include <algorithm>
#include <set>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Services/GameClock.h"
#include "tov/Services/ServiceManager.h"

using tun::AttachKyfData;
using tun::Entity;

//===--- [reading] ----------------------------------------------------===//

bool SceneGraphService::ReadAttachment(Entity* entity, const tov::utf8string& name,
                                       AttachKyfData& value) const {
    // Zero is the success result of the property call, so a null entity and a failed lookup both
    // come back as false.
    return entity != nullptr && entity->GetPropertyValueByKey(kAttachmentsProperty, name, &value,
                                                              AttachKyfData::kClassID) == 0;
}

// Only the asset name decides. An empty attach point is still valid, because FindTargetNode takes
// it to mean the host itself.
bool SceneGraphService::IsValidAttachment(const AttachKyfData& value) const {
    return !value.asset.urn.empty();
}

// Compares what the property asks for with what is placed. If it names "a" and "b" and only "a" is
// attached, the result is true; once "b" is attached too it turns false. Entries that can't be
// read or have no asset are skipped, so they hold nothing up.
bool SceneGraphService::HasOutstandingAttachments(Entity* entity,
                                                  const SceneGraphRecord* record) const {
    if (record == nullptr || (record->flags & kEntityOwned) == 0) return false;
    tun::PropertyKeyList keys;
    if (entity->GetPropertyKeys(kAttachmentsProperty, keys) != 0) return false;
    for (const tov::utf8string& key : keys) {
        AttachKyfData value;
        if (!ReadAttachment(entity, key, value) || !IsValidAttachment(value)) continue;
        auto found = record->attachments.find(key);
        if (found == record->attachments.end() || !found->second->attached) return true;
    }
    return false;
}

// Looks only at the record's own map, so an attachment still queued in m_waiting or still loading
// gives null.
KyAVObject* SceneGraphService::GetAttachedRoot(tun::EntityID entity,
                                               const tov::utf8string& name) const {
    const SceneGraphRecord* record = FindEntityRecord(entity);
    if (record == nullptr) return nullptr;
    auto found = record->attachments.find(name);
    return found != record->attachments.end() ? found->second->GetRoot() : nullptr;
}

//===--- [placing] ----------------------------------------------------===//

KyNode* SceneGraphService::FindTargetNode(KyAVObject* host, const tov::utf8string& nodeName) const {
    if (host == nullptr) return nullptr;
    KyAVObject* target =
        nodeName.empty() ? host : host->GetObjectByName(KyFixedString(nodeName.c_str()));
    // A named object that is not a KyNode gives null too, since it can't take children.
    return KyDynamicCast<KyNode>(target);
}

// The property's values overwrite the transform the root had. The host is not refreshed here;
// AttachToNode does that once the root is linked.
void SceneGraphService::PlaceAttachedRoot(KyAVObject* attached, const AttachKyfData& value) {
    attached->SetTranslate(value.offset);
    attached->SetRotate(RotationOfAngles(value.rotation.x, value.rotation.y, value.rotation.z));
    attached->SetScale(value.scale);
}

void SceneGraphService::RefreshHost(KyAVObject* host) {
    host->UpdateProperties();
    host->UpdateEffects();
    tov::ServiceManager* manager = GetManager();
    // The update process is shared by the whole service, so its time is set before each update
    // here. Without a service manager the time is 0.
    m_spUpdateProcess->m_fTime =
        manager != nullptr ? static_cast<float>(manager->GetTime(tov::GameClock::kClassID)) : 0.0f;
    UpdateNode(host);
}

// False means the host has no usable node for value.attachPoint, and in that case the attached
// object has not been touched or moved.
bool SceneGraphService::AttachToNode(KyAVObject* host, KyAVObject* attached,
                                     const AttachKyfData& value) {
    KyNode* target = FindTargetNode(host, value.attachPoint);
    if (target == nullptr) return false;
    // An asset without a root counts as attached as long as its node exists; there is just nothing
    // to link.
    if (attached == nullptr) return true;
    PlaceAttachedRoot(attached, value);
    // Leaving the old parent releases that parent's reference, so this one keeps the object alive
    // until the new parent holds it.
    KyPointer<KyAVObject> held = attached;
    if (attached->GetParent() != nullptr) attached->GetParent()->DetachChild(attached);
    target->AttachChild(attached, false);
    RefreshHost(host);
    return true;
}

// An object without a parent is left as it is, and the host is refreshed only when something was
// really unlinked.
void SceneGraphService::DetachFromNode(KyAVObject* host, KyAVObject* attached) {
    if (attached == nullptr || attached->GetParent() == nullptr) return;
    attached->GetParent()->DetachChild(attached);
    if (host != nullptr) RefreshHost(host);
}

// Removes the attachment from the service's handle map, the waiting queue and its asset entry. It
// neither unlinks the root from its node nor erases it from a record's map; callers that placed it
// there do both first.
void SceneGraphService::DropAttachment(Attachment* attachment) {
    // The erasures below may release the other references, yet the attachment is read until the
    // end, so it is held here.
    AttachmentPointer held = attachment;
    m_attachments.erase(attachment->handle);
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), held), m_waiting.end());
    if (attachment->asset) {
        auto& handles = attachment->asset->handles;
        handles.erase(std::remove(handles.begin(), handles.end(), attachment->handle),
                      handles.end());
        // The handle leaves the entry's list first, so the entry is let go without this attachment
        // among its users.
        LetGoOfEntry(attachment->asset);
    }
    // A handle nothing holds any more is handed out again.
    ReturnHandle(attachment->handle);
    // The number may soon belong to another attachment, so an object still held elsewhere must not
    // keep it.
    attachment->handle = 0;
}

// True means the request was taken, not that it is placed: the asset may still be loading, or the
// attachment may be waiting for the entity's scene graph. The value is read from the property
// here, so callers pass only the name.
bool SceneGraphService::Attach(Entity* entity, const tov::utf8string& name) {
    AttachKyfData value;
    if (!ReadAttachment(entity, name, value)) return false;
    LoadedSceneGraph* entry = FindLoaded(value.asset.urn);
    if (entry == nullptr) {
        const SceneGraphCache::DataPointer data =
            EntityLoad(entity, false, value.asset.urn, false, name);
        // Having no data yet is not a failure; nothing has been created so far, and an older
        // attachment of this name stays in place.
        if (!data) return true;
        if (!tov::IsUUIDURN(std::string_view(value.asset.urn.c_str(), value.asset.urn.size())))
            m_aliases[value.asset.urn] = data->key;
        EntryFor(data);
        // Starts over now that the entry exists, so that the lookup by the same name can find it.
        return Attach(entity, name);
    }
    AttachmentPointer attachment = new Attachment();
    attachment->entity = entity;
    attachment->name = name;
    attachment->handle = TakeHandle();
    attachment->asset = entry;
    auto& preloading = entry->preloading;
    // From here on the handle added below ties the entity to the entry, so its preloading holds
    // are removed.
    preloading.erase(
        std::remove_if(preloading.begin(), preloading.end(),
                       [entity](const tov::SmartPointer<Entity>& held) { return held == entity; }),
        preloading.end());
    entry->handles.push_back(attachment->handle);
    CopyRoots(*entry->data, true, attachment->roots);
    m_attachments[attachment->handle] = attachment;
    KyAVObject* host = GetSceneGraphFromEntity(entity->GetID());
    if (host == nullptr) {
        // Without a host there is no node to link to. ProcessWaitingAttachments takes the
        // attachment from this queue later.
        m_waiting.push_back(attachment);
        return true;
    }
    auto record = m_entities.find(entity->GetID());
    // The older attachment must go before the map slot is overwritten, or its root and handle
    // would be left behind. The new handle is already listed, so with a shared asset the handles
    // go from [4] to [4, 7] to [7] and are not empty in between.
    if (record->second->attachments.count(name) != 0) Detach(entity, name);
    if (!AttachToNode(host, attachment->GetRoot(), value)) {
        // Nothing of a failed attachment stays behind.
        DropAttachment(attachment);
        return false;
    }
    // The flag and the map entry are set before HasOutstandingAttachments runs, because it reads
    // both; otherwise this attachment would still count as outstanding.
    attachment->attached = true;
    record->second->attachments[name] = attachment;
    PostAttachmentMessage(true, entity, name);
    if ((record->second->flags & kAddedPending) != 0 &&
        !HasOutstandingAttachments(entity, record->second)) {
        PostSceneGraphMessage(true, entity, 0);
        // Clearing the flag keeps later attachments from posting the scene graph message again.
        record->second->flags = static_cast<uint16_t>(record->second->flags & ~kAddedPending);
    }
    return true;
}

// Searches placed attachments first, then pending loads, then the waiting queue, and removes the
// first match. Only a placed one posts a message.
bool SceneGraphService::Detach(Entity* entity, const tov::utf8string& name) {
    if (entity == nullptr) return false;
    const tun::EntityID id = entity->GetID();
    auto record = m_entities.find(id);
    KyAVObject* host = record != m_entities.end() ? record->second->GetRoot() : nullptr;
    if (host != nullptr) {
        auto found = record->second->attachments.find(name);
        if (found != record->second->attachments.end()) {
            // Keeps the attachment alive after its map entry is erased.
            AttachmentPointer attachment = found->second;
            DetachFromNode(host, attachment->GetRoot());
            record->second->attachments.erase(found);
            DropAttachment(attachment);
            PostAttachmentMessage(false, entity, name);
            return true;
        }
    }
    if (FindPendingFor(id, name) != nullptr) {
        DropPendingWaiter(id, name);
        return true;
    }
    for (const AttachmentPointer& waiting : m_waiting) {
        if (waiting->entity == entity && waiting->name == name) {
            // This changes the queue being looped over, so the function must return straight
            // afterwards.
            DropAttachment(waiting);
            return true;
        }
    }
    return false;
}

//===--- [following] --------------------------------------------------===//

void SceneGraphService::CreateAttachments(Entity* entity) {
    tun::PropertyKeyList keys;
    if (entity == nullptr || entity->GetPropertyKeys(kAttachmentsProperty, keys) != 0) return;
    for (const tov::utf8string& key : keys) {
        AttachKyfData value;
        if (ReadAttachment(entity, key, value) && IsValidAttachment(value)) Attach(entity, key);
    }
}

void SceneGraphService::DetachAllAttachments(Entity* entity) {
    tun::PropertyKeyList keys;
    if (entity == nullptr || entity->GetPropertyKeys(kAttachmentsProperty, keys) != 0) return;
    // Goes by the names the property holds now; attachments whose names have left it are removed
    // by UpdateAttachments instead.
    for (const tov::utf8string& key : keys) Detach(entity, key);
}

// Brings the attachments in line with the property: first each named entry is updated or attached,
// then placed attachments and pending loads whose names are gone are dropped.
void SceneGraphService::UpdateAttachments(Entity* entity) {
    const tun::EntityID id = entity->GetID();
    tun::PropertyKeyList keys;
    entity->GetPropertyKeys(kAttachmentsProperty, keys);
    std::set<tov::utf8string> named;
    for (const tov::utf8string& key : keys) {
        AttachKyfData value;
        if (!ReadAttachment(entity, key, value)) continue;
        // A name counts even when its asset is empty; the calls below deal with that case.
        named.insert(key);
        auto record = m_entities.find(id);
        Attachment* existing = nullptr;
        if (record != m_entities.end()) {
            auto found = record->second->attachments.find(key);
            if (found != record->second->attachments.end()) existing = found->second;
        }
        if (existing != nullptr)
            UpdateAttachment(entity, key, existing, value);
        else
            AttachUnlessPending(entity, key, value);
    }
    if (auto record = m_entities.find(id); record != m_entities.end()) {
        // Names are collected first because Detach erases from the map being walked.
        std::vector<tov::utf8string> gone;
        for (const auto& [name, attachment] : record->second->attachments)
            if (named.count(name) == 0) gone.push_back(name);
        for (const tov::utf8string& name : gone) Detach(entity, name);
    }
    // Collected first for the same reason: dropping a waiter may change the loads being walked.
    std::vector<tov::utf8string> cancelled;
    for (const auto& [asset, load] : m_pendingLoads)
        for (const Waiter& waiter : load->waiters)
            if (waiter.entity == id && !waiter.attachment.empty() &&
                named.count(waiter.attachment) == 0)
                cancelled.push_back(waiter.attachment);
    for (const tov::utf8string& name : cancelled) DropPendingWaiter(id, name);
}

void SceneGraphService::AttachUnlessPending(Entity* entity, const tov::utf8string& name,
                                            const AttachKyfData& value) {
    if (const PendingLoad* pending = FindPendingFor(entity->GetID(), name)) {
        // The wanted asset is already on its way, so the load is left running. Any other name,
        // including an empty one, cancels it.
        if (pending->name == value.asset.urn) return;
        DropPendingWaiter(entity->GetID(), name);
    }
    if (IsValidAttachment(value)) Attach(entity, name);
}

void SceneGraphService::UpdateAttachment(Entity* entity, const tov::utf8string& name,
                                         Attachment* attachment, const AttachKyfData& value) {
    if (!IsValidAttachment(value)) {
        Detach(entity, name);
        return;
    }
    const tov::utf8string key = KeyOfName(value.asset.urn);
    if (key.empty() || !attachment->asset || key != attachment->asset->name) {
        // Attach replaces the old attachment itself, and only once the new asset is at hand, so
        // the old one stays visible during a load.
        Attach(entity, name);
        return;
    }
    KyAVObject* attached = attachment->GetRoot();
    auto record = m_entities.find(entity->GetID());
    KyAVObject* host = record != m_entities.end() ? record->second->GetRoot() : nullptr;
    KyNode* target = FindTargetNode(host, value.attachPoint);
    if (attached == nullptr || target == nullptr) {
        Detach(entity, name);
        return;
    }
    // Same asset and same node: rewriting the transform is enough, with no unlinking.
    if (attached->GetParent() == target) {
        PlaceAttachedRoot(attached, value);
        if ((record->second->flags & kVisible) == 0) JoinOneShot(record->second);
        return;
    }
    // The node changed but the asset did not, so the same root moves over. Its handle and map
    // entry stay, and no message is posted.
    DetachFromNode(host, attached);
    AttachToNode(host, attached, value);
}

void SceneGraphService::ProcessWaitingAttachments(Entity* entity, SceneGraphRecord* record) {
    KyAVObject* host = record->GetRoot();
    std::vector<AttachmentPointer> mine;
    for (const AttachmentPointer& waiting : m_waiting)
        if (waiting->entity == entity) mine.push_back(waiting);
    // The entity's attachments leave the queue before any is handled, since DropAttachment edits
    // the queue as well; the copies in mine keep them alive.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [entity](const AttachmentPointer& waiting) {
                                       return waiting->entity == entity;
                                   }),
                    m_waiting.end());
    for (const AttachmentPointer& attachment : mine) {
        AttachKyfData value;
        // The property is read again because it may have changed during the wait. A name that is
        // gone, a missing host or a missing node drops the attachment.
        if (host != nullptr && ReadAttachment(entity, attachment->name, value) &&
            AttachToNode(host, attachment->GetRoot(), value)) {
            attachment->attached = true;
            record->attachments[attachment->name] = attachment;
        } else {
            DropAttachment(attachment);
        }
    }
}

// Moves the placed attachments over to a new root; those whose value or node can't be found there
// are dropped with a message.
void SceneGraphService::ReattachAttachments(Entity* entity, KyAVObject* root) {
    auto record = m_entities.find(entity->GetID());
    if (record == m_entities.end()) return;
    std::vector<tov::utf8string> broken;
    for (const auto& [name, attachment] : record->second->attachments) {
        if (!attachment->attached) continue;
        AttachKyfData value;
        KyAVObject* attached = attachment->GetRoot();
        // Unlinked up front because AttachToNode leaves the object where it is when the node is
        // missing, which would keep it under the old graph.
        if (attached != nullptr && attached->GetParent() != nullptr)
            attached->GetParent()->DetachChild(attached);
        if (!ReadAttachment(entity, name, value) || !AttachToNode(root, attached, value))
            broken.push_back(name);
    }
    // Erasing waits until the walk over the map is done.
    for (const tov::utf8string& name : broken) {
        AttachmentPointer attachment = record->second->attachments[name];
        record->second->attachments.erase(name);
        DropAttachment(attachment);
        PostAttachmentMessage(false, entity, name);
    }
}

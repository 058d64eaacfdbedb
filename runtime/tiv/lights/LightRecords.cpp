// The light service's light and receiver records and its per-frame step.
#include <algorithm>
#include <cstdio>

#include "runtime/tiv/entity/EntityReads.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tun/Entities/EntityManager.h"

// Keeps the records that the assignment works on. New lights and receivers go into the full lists,
// which own them, into maps for lookup by entity or handle, and onto the dirty lists, as do
// receivers whose bounds change. The tick passes the dirty records to UpdateAffectedNodes and then
// clears those lists. A record must therefore leave the maps and lists before it is deleted, or a
// later lookup or sweep would follow a dangling pointer.
TOV_IMPLEMENT_CLASS(LightService, tov::ISystemService)

namespace {

// Removes every occurrence, for the dirty lists, where a record may stand several times: once for
// being added and once for each change of its bound.
template <typename Record>
void EraseAll(std::vector<Record*>& records, const Record* record) {
    records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

// Stops at the first match, which is enough for the full receiver list, where NewReceiver enters a
// record once.
template <typename Record>
void EraseFirst(std::vector<Record*>& records, const Record* record) {
    auto found = std::find(records.begin(), records.end(), record);
    if (found != records.end()) records.erase(found);
}

}  // namespace

LightService::LightService(bool managesAffectedNodes)
    : m_managesAffectedNodes(managesAffectedNodes) {
    m_priority = kPriority;
}

LightService::~LightService() {
    for (LightData* light : m_allLights) DeleteLight(light);
    // Deleted directly, because DeleteReceiver would erase from the list this loop is walking.
    for (ReceiverData* receiver : m_allReceivers) delete receiver;
}

int32_t LightService::OnTick() {
    // Nothing moved or was added, so the attachments of the last pass still hold and the sort is
    // spared.
    if (m_dirtyLights.empty() && m_dirtyReceivers.empty()) return tov::kStepPending;
    if (m_managesAffectedNodes) UpdateAffectedNodes(true);
    // Cleared even when the service doesn't manage affected nodes; otherwise the lists would grow
    // with every change.
    m_dirtyLights.clear();
    m_dirtyReceivers.clear();
    return tov::kStepPending;
}

// Null for id 0 and while there is no entity manager, so callers need just one null check.
tun::Entity* LightService::LookupEntity(tun::EntityID id) const {
    return id != 0 && m_entityManager != nullptr ? m_entityManager->LookupEntity(id) : nullptr;
}

//===--- [receivers] --------------------------------------------------===//

LightService::ReceiverData* LightService::NewReceiver(KyNode* root, tun::EntityID entity,
                                                      uint32_t handle) {
    auto* record = new ReceiverData();
    // A record without a root is still listed, but the sweep passes over it because its node is
    // null.
    if (root != nullptr) {
        record->center = root->GetWorldBound().center;
        record->radius = root->GetWorldBound().radius;
    }
    record->entityId = entity;
    record->handle = handle;
    record->node = root;
    m_allReceivers.push_back(record);
    m_dirtyReceivers.push_back(record);
    // The record was appended at the end, whatever its place along the sort axis.
    m_receiversNeedSort = true;
    return record;
}

LightService::ReceiverData* LightService::AddEntityReceiver(KyNode* root, tun::EntityID entity) {
    ReceiverData* record = NewReceiver(root, entity, 0);
    // An unknown entity leaves the record with its default limits.
    if (tun::Entity* known = LookupEntity(entity)) {
        entityreads::ReadUInt32(known, kMaxPointProperty, record->maxPoint);
        entityreads::ReadUInt32(known, kMaxSpotProperty, record->maxSpot);
        entityreads::ReadUInt32(known, kMaxDirectionalProperty, record->maxDirectional);
    }
    m_receiversByEntity[entity] = record;
    return record;
}

// The record has entity id 0, so its limits aren't read from an entity here; they come through
// SetReceiverLimits or ReadReceiverLimits.
LightService::ReceiverData* LightService::AddHandleReceiver(KyNode* root, uint32_t handle) {
    ReceiverData* record = NewReceiver(root, 0, handle);
    m_receiversByHandle[handle] = record;
    UpdateReceiverBoundsForHandle(root, handle);
    return record;
}

// Leaves the two lookup maps alone: the caller takes the record out of its map first, as both
// Remove methods do.
void LightService::DeleteReceiver(ReceiverData* record) {
    if (record == nullptr) return;
    // A record added or moved since the last tick is still listed as dirty, and the next sweep
    // would use it after the delete.
    EraseAll(m_dirtyReceivers, record);
    EraseFirst(m_allReceivers, record);
    delete record;
}

void LightService::RemoveEntityReceiver(tun::EntityID entity) {
    auto found = m_receiversByEntity.find(entity);
    if (found == m_receiversByEntity.end()) return;
    // The pointer is read before the erase, which invalidates the iterator.
    ReceiverData* record = found->second;
    m_receiversByEntity.erase(found);
    DeleteReceiver(record);
}

void LightService::RemoveHandleReceiver(uint32_t handle) {
    auto found = m_receiversByHandle.find(handle);
    if (found == m_receiversByHandle.end()) return;
    ReceiverData* record = found->second;
    m_receiversByHandle.erase(found);
    DeleteReceiver(record);
}

namespace {

// The root's world bound into the record when it differs; true then.
bool TakeBound(LightService::ReceiverData* record, KyNode* root) {
    if (record == nullptr || root == nullptr) return false;
    const KyBound& bound = root->GetWorldBound();
    // An exact comparison: a receiver that stands still isn't marked dirty and costs no sweep,
    // while the smallest change counts as a move.
    if (bound.center == record->center && bound.radius == record->radius) return false;
    record->center = bound.center;
    record->radius = bound.radius;
    record->node = root;
    return true;
}

}  // namespace

void LightService::UpdateReceiverBoundsForEntity(KyNode* root, tun::EntityID entity) {
    ReceiverData* record = FindEntityReceiver(entity);
    if (!TakeBound(record, root)) return;
    // The new center has no matching projection yet; ComputeSortAxis works it out for the records
    // on this list.
    m_dirtyReceivers.push_back(record);
    m_receiversNeedSort = true;
}

void LightService::UpdateReceiverBoundsForHandle(KyNode* root, uint32_t handle) {
    ReceiverData* record = FindHandleReceiver(handle);
    if (!TakeBound(record, root)) return;
    m_dirtyReceivers.push_back(record);
    m_receiversNeedSort = true;
}

// Doesn't mark the receiver dirty, so the new limits count from its next sweep. An unknown handle
// is ignored.
void LightService::SetReceiverLimits(uint32_t handle, uint32_t maxPoint, uint32_t maxSpot,
                                     uint32_t maxDirectional) {
    ReceiverData* record = FindHandleReceiver(handle);
    if (record == nullptr) return;
    record->maxPoint = maxPoint;
    record->maxSpot = maxSpot;
    record->maxDirectional = maxDirectional;
}

// Like SetReceiverLimits, but with the values taken from the entity's properties. It does nothing
// when the handle is unknown or the entity null.
void LightService::ReadReceiverLimits(uint32_t handle, tun::Entity* entity) {
    ReceiverData* record = FindHandleReceiver(handle);
    if (record == nullptr || entity == nullptr) return;
    entityreads::ReadUInt32(entity, kMaxPointProperty, record->maxPoint);
    entityreads::ReadUInt32(entity, kMaxSpotProperty, record->maxSpot);
    entityreads::ReadUInt32(entity, kMaxDirectionalProperty, record->maxDirectional);
}

LightService::ReceiverData* LightService::FindEntityReceiver(tun::EntityID entity) const {
    auto found = m_receiversByEntity.find(entity);
    return found != m_receiversByEntity.end() ? found->second : nullptr;
}

LightService::ReceiverData* LightService::FindHandleReceiver(uint32_t handle) const {
    auto found = m_receiversByHandle.find(handle);
    return found != m_receiversByHandle.end() ? found->second : nullptr;
}

// Takes the light out of the general assignment: ConsiderLight and AttachAllLights both skip
// records with this flag. Null when the entity has no light record or the record no engine light.
KyLight* LightService::MakeLightExclusive(tun::EntityID entity) {
    LightData* record = FindLight(entity);
    if (record == nullptr || record->light == nullptr) return nullptr;
    record->exclusive = true;
    return record->light;
}

// Bypasses reach, groups, scores and limits: the node gets every light that isn't exclusive. The
// lights are refreshed one by one, the node once at the end.
void LightService::AttachAllLights(KyNode* node) {
    if (node == nullptr) return;
    for (LightData* light : m_allLights) {
        if (light->light == nullptr || light->exclusive) continue;
        node->AttachEffect(light->light);
        light->light->UpdateEffects();
    }
    node->UpdateEffects();
}

//===--- [lights] -----------------------------------------------------===//

LightService::LightData* LightService::FindLight(tun::EntityID entity) const {
    auto found = m_lights.find(entity);
    return found != m_lights.end() ? found->second : nullptr;
}

// Takes ownership, since the destructor deletes whatever is in the full list. The record must not
// be null and needs its entity id set beforehand, as that is the map's key.
void LightService::AdoptLight(LightData* record) {
    m_allLights.push_back(record);
    m_lights[record->entityId] = record;
    m_dirtyLights.push_back(record);
}

// Doesn't remove the record from the lists or the map. The destructor relies on this, as it calls
// the method while walking the full list.
void LightService::DeleteLight(LightData* record) {
    if (record == nullptr) return;
    // Done while the record still gives access to the light, so that no node keeps it as an
    // effect.
    if (record->light != nullptr) record->light->DetachAllAffectedNodes();
    delete record;
}

//===--- [debug texts] ------------------------------------------------===//

namespace {

template <typename Record>
std::string Describe(const char* what, const std::vector<Record*>& records) {
    // One buffer serves all the lines; snprintf cuts a longer line short instead of writing past
    // the end.
    char line[192];
    std::snprintf(line, sizeof(line), "%d %s\n", static_cast<int>(records.size()), what);
    std::string text = line;
    for (const Record* record : records) {
        // The last value is where the record begins on the sort axis: a projection of 12 with
        // radius 5 prints 7.
        std::snprintf(line, sizeof(line),
                      "Object Data (x,y,z) = (%f,%f,%f) pc = %f r = %f pc-r = %f\n",
                      record->center.x, record->center.y, record->center.z, record->projection,
                      record->radius, record->projection - record->radius);
        text += line;
    }
    return text;
}

}  // namespace

std::string LightService::DescribeLights() const { return Describe("Lights", m_allLights); }

// Projections are those of the last update, so a receiver that has just moved shows its new center
// beside its old pc until the next one.
std::string LightService::DescribeReceivers() const {
    return Describe("Receivers", m_allReceivers);
}

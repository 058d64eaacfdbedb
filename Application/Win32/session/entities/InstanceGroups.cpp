// Instance groups of flagged entities: making groups and their masters,
// instancing an entity's meshes, showing and hiding its instances, and the
// notifications that drive them.
#include "Application/Win32/session/entities/InstanceGroups.h"

#include <algorithm>
#include <cmath>

#include "game/presentation/render/AlphaSortingProperty.h"
#include "Application/Win32/components/ComponentAccessors.h"
#include "Application/Win32/components/GameComponents.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

namespace {

// The instanced bit of a mesh is its app-culled bit: set, the mesh is drawn
// only through its instance object.
bool IsInstanced(const KyAVObject* object) {
    return object->GetAppCulled();
}

bool ReadBool(tun::Entity* entity, tun::PropertyID id, bool& value) {
    return entity->GetPropertyValue(id, &value, tun::BooleanType::kDataType) == 0;
}

bool IsFlagged(tun::Entity* entity) {
    bool flagged = false;
    return entity != nullptr && ReadBool(entity, TQInstanceGroups::kUseInstancingProperty, flagged) &&
           flagged;
}

bool IsVisible(tun::Entity* entity) {
    bool visible = false;
    return ReadBool(entity, TQInstanceGroups::kVisibleProperty, visible) && visible;
}

// A point from an entity is outside input: any coordinate that is no finite
// number refuses the whole value.
bool ReadPoint(tun::Entity* entity, tun::PropertyID id, KyPoint3& out) {
    tov::Point3 value;
    if (entity->GetPropertyValue(id, &value, tun::Point3Type::kDataType) != 0) return false;
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z))
        return false;
    out = value;
    return true;
}

tun::FlatModelID ModelOf(tun::Entity* entity) {
    return entity->GetModel() != nullptr ? entity->GetModel()->GetID() : 0;
}

// Every object below the root (itself included), parents before children.
template <typename Visit>
void Walk(KyAVObject* object, Visit&& visit) {
    if (object == nullptr) return;
    visit(object);
    auto* node = KyDynamicCast<KyNode>(object);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i) Walk(node->GetAt(i), visit);
}

// The meshes the entity's scene graph draws itself (instance objects and
// masters already instanced are no meshes to instance).
std::vector<KyMesh*> MeshesOf(KyAVObject* root) {
    std::vector<KyMesh*> meshes;
    Walk(root, [&](KyAVObject* object) {
        if (auto* mesh = KyDynamicCast<KyMesh>(object); mesh != nullptr && !mesh->GetInstanced())
            meshes.push_back(mesh);
    });
    return meshes;
}

void SetChildrenInstanced(KyAVObject* root, bool instanced) {
    auto* node = KyDynamicCast<KyNode>(root);
    if (node == nullptr) return;
    for (uint32_t i = 0; i < node->GetArrayCount(); ++i)
        if (KyAVObject* child = node->GetAt(i)) child->SetAppCulled(instanced);
}

// A light of the entity's scene graph lights the object when it affects one
// of the object's ancestors.
bool LightsAncestorOf(const KyDynamicEffect* light, const KyAVObject* object) {
    const auto& affected = light->GetAffectedNodeList();
    for (const KyNode* parent = object->GetParent(); parent != nullptr;
         parent = parent->GetParent()) {
        for (auto* entry = affected.GetHead(); entry != nullptr; entry = entry->next)
            if (entry->item == parent) return true;
    }
    return false;
}

std::vector<KyLight*> LightsOf(KyAVObject* root) {
    std::vector<KyLight*> lights;
    Walk(root, [&](KyAVObject* object) {
        if (auto* light = KyDynamicCast<KyLight>(object)) lights.push_back(light);
    });
    return lights;
}

}  // namespace

TQInstanceGroups::TQInstanceGroups(ITQInstancingWorld& world) : m_world(world) {}

TQInstanceGroups::~TQInstanceGroups() {
    ReleaseGroups();
}

//===-- [Notifications] --------------------------------------------------===//

void TQInstanceGroups::OnEntityAdded(tun::Entity* entity) {
    if (!IsFlagged(entity)) return;
    AddInstancing(entity);
    UpdateInstanceTransforms(entity);
    if (IsVisible(entity)) ShowInstances(entity);
}

void TQInstanceGroups::OnEntityUpdated(tun::Entity* entity) {
    if (entity == nullptr) return;
    const auto& changed = entity->GetChangedProperties();
    const bool flagged = IsFlagged(entity);
    const bool flagChanged = changed.count(kUseInstancingProperty) != 0;
    if (flagChanged) {
        if (flagged) {
            AddInstancing(entity);
        } else {
            RemoveInstancing(entity);
            DropPending(entity);
        }
    }
    if (!flagged) return;
    if (flagChanged || changed.count(kVisibleProperty) != 0) {
        if (IsVisible(entity))
            ShowInstances(entity);
        else
            HideInstances(entity);
    }
    UpdateInstanceTransforms(entity);
}

void TQInstanceGroups::OnEntityRemoved(tun::Entity* entity) {
    if (entity == nullptr) return;
    // A pending entity that goes is forgotten whatever its flag says now.
    DropPending(entity);
    if (IsFlagged(entity)) RemoveInstancing(entity);
}

void TQInstanceGroups::OnSceneGraphAdded(tun::Entity* entity) {
    if (!IsFlagged(entity) || !IsPending(entity)) return;
    DropPending(entity);
    AddInstancing(entity);
    UpdateInstanceTransforms(entity);
    if (IsVisible(entity)) ShowInstances(entity);
}

void TQInstanceGroups::RefreshInstanceGroups() {
    m_reported.resize(m_groups.size(), 0);
    for (size_t i = 0; i < m_groups.size(); ++i) {
        Group& group = m_groups[i];
        if (group.handle != 0) m_world.RefreshSceneGraph(group.handle);
        m_world.LightNode(group.node);
        // A group's size is said when it settles into a new one.
        const uint32_t count = KyInstancingUtilities::GetActiveInstanceCount(group.master);
        if (count != m_reported[i]) {
            TOV_LOG(tov::kLogLvl0, "TQMusicService: instance group %zu (model 0x%08X) has %u instances",
                    i, group.model, count);
            m_reported[i] = count;
        }
    }
}

//===-- [Groups] ---------------------------------------------------------===//

KyMesh* TQInstanceGroups::FindOrCreateInstanceGroup(tun::Entity* entity, KyMesh* mesh) {
    if (entity == nullptr || mesh == nullptr) return nullptr;
    const tun::FlatModelID model = ModelOf(entity);
    for (Group& group : m_groups) {
        if (group.model == model && group.master->GetName() == mesh->GetName() &&
            KyInstancingUtilities::GetActiveInstanceCount(group.master) <
                KyInstancingUtilities::GetInstanceCapacity(group.master))
            return group.master;
    }
    // The clone brings clones of the mesh's properties with it.
    KyPointer<KyMesh> master(KyDynamicCast<KyMesh>(mesh->Clone()));
    if (!master) return nullptr;
    master->SetName(mesh->GetName());
    master->SetAppCulled(false);
    if (!KyInstancingUtilities::EnableMeshInstancing(master, kGroupCapacity, nullptr, 0, 0, false,
                                                     false, true))
        return nullptr;
    // The clip-fade effect is not there yet, so a group gets no alpha from
    // it; an alpha-sorting entity's sort value goes with its group.
    if (tov::SmartPointer<tun::IBuiltinModel> found =
            entity->FindBuiltinModel(TQAlphaSortingComponent::kClassID)) {
        const auto* sorting = static_cast<const TQAlphaSortingComponent*>(found.Get());
        auto* property =
            KyDynamicCast<TQAlphaSortingProperty>(master->GetProperty(KyProperty::kAlphaSorting));
        if (property == nullptr) {
            master->RemoveProperty(KyProperty::kAlphaSorting);  // a property of another class
            property = new TQAlphaSortingProperty();
            master->AttachProperty(property);
        }
        property->m_sortFlags = sorting->m_sortValue;
    }
    KyPointer<KyNode> node(new KyNode(1));
    node->AttachChild(master);
    KyAVObject* root = m_world.GetSceneGraph(entity->GetID());
    for (KyLight* light : LightsOf(root))
        if (LightsAncestorOf(light, mesh)) node->AttachEffect(light);
    node->UpdateProperties();
    node->UpdateEffects();
    m_world.LightNode(node);
    m_groups.push_back(Group{model, master, 0, 0, node});
    return master;
}

TQInstanceGroups::Group* TQInstanceGroups::FindGroupOf(const KyMesh* master) {
    for (Group& group : m_groups)
        if (group.master == master) return &group;
    return nullptr;
}

void TQInstanceGroups::ReleaseGroups() {
    for (Group& group : m_groups) {
        if (group.handle != 0) m_world.RemoveSceneGraph(group.handle);
        group.handle = 0;
    }
    m_groups.clear();
    m_reported.clear();
}

//===-- [Steps] ----------------------------------------------------------===//

void TQInstanceGroups::AddInstancing(tun::Entity* entity) {
    if (entity == nullptr) return;
    KyAVObject* root = m_world.GetSceneGraph(entity->GetID());
    if (root == nullptr) {
        if (!IsPending(entity)) m_pending.push_back(entity->GetID());
        return;
    }
    const TQComponent* component = nullptr;
    if (tov::SmartPointer<tun::IBuiltinModel> found =
            entity->FindBuiltinModel(TQComponent::kClassID))
        component = static_cast<const TQComponent*>(found.Get());
    const std::vector<KyMesh*> meshes = MeshesOf(root);
    bool all = true;
    for (KyMesh* mesh : meshes) {
        if (IsInstanced(mesh)) continue;
        uint16_t sortValue = 0;
        KyMesh* master = nullptr;
        if (mesh->GetParent() != nullptr &&
            (component == nullptr || component->GetSortTable().empty() ||
             TQFindSortValue(component->GetSortTable(), static_cast<const KyAVObject*>(mesh),
                             sortValue)))
            master = FindOrCreateInstanceGroup(entity, mesh);
        if (master == nullptr) {
            all = false;
            continue;
        }
        KyPointer<KyMeshHWInstance> record(new KyMeshHWInstance(master, mesh));
        KyTransform placed = mesh->GetLocalTransform();
        placed.scale = std::fabs(placed.scale);
        placed.translate = master->GetTranslate();
        record->SetLocalTransform(placed);
        record->SetWorldTransform(mesh->GetWorldTransform());
        record->SetWorldBound(mesh->GetWorldBound());
        mesh->GetParent()->AttachChild(record, true);
        mesh->SetAppCulled(true);
    }
    if (all) SetChildrenInstanced(root, true);
}

std::vector<KyMeshHWInstance*> TQInstanceGroups::InstancesOf(tun::Entity* entity) {
    std::vector<KyMeshHWInstance*> records;
    Walk(m_world.GetSceneGraph(entity->GetID()), [&](KyAVObject* object) {
        if (auto* record = KyDynamicCast<KyMeshHWInstance>(object)) records.push_back(record);
    });
    return records;
}

void TQInstanceGroups::ShowInstances(tun::Entity* entity) {
    if (entity == nullptr) return;
    for (KyMeshHWInstance* record : InstancesOf(entity)) {
        if (record->GetMasterMesh() != nullptr) continue;
        auto* mesh = KyDynamicCast<KyMesh>(record->GetInstanceNode());
        if (mesh == nullptr) continue;
        KyMesh* master = record->GetOwnerMesh();
        Group* group = FindGroupOf(master);
        // The group may have been released since (and its address reused):
        // only one of the entity's model and the mesh's name will do.
        if (group != nullptr &&
            (group->model != ModelOf(entity) || !(master->GetName() == mesh->GetName())))
            group = nullptr;
        // Records made while hidden may all name one group; one that filled
        // since goes to another of its kind.
        if (group == nullptr || KyInstancingUtilities::GetActiveInstanceCount(master) >=
                                    KyInstancingUtilities::GetInstanceCapacity(master)) {
            master = FindOrCreateInstanceGroup(entity, mesh);
            group = FindGroupOf(master);
            if (group == nullptr) continue;
            record->SetOwnerMesh(master);
        }
        if (KyInstancingUtilities::GetActiveInstanceCount(master) == 0 && group->handle == 0) {
            group->handle = m_world.CreateSceneGraph(group->node);
            if (group->handle != 0) m_world.AddEntityLights(group->handle, entity->GetID());
        }
        KyInstancingUtilities::AddInstance(master, record);
    }
}

void TQInstanceGroups::HideInstances(tun::Entity* entity) {
    if (entity == nullptr) return;
    for (KyMeshHWInstance* record : InstancesOf(entity)) {
        KyMesh* master = record->GetMasterMesh();
        if (master == nullptr) continue;
        KyInstancingUtilities::RemoveInstance(master, record);
        Group* group = FindGroupOf(master);
        if (group != nullptr && group->handle != 0 &&
            KyInstancingUtilities::GetActiveInstanceCount(master) == 0) {
            m_world.RemoveSceneGraph(group->handle);
            group->handle = 0;
        }
    }
}

void TQInstanceGroups::RemoveInstancing(tun::Entity* entity) {
    if (entity == nullptr) return;
    HideInstances(entity);
    for (KyMeshHWInstance* record : InstancesOf(entity)) {
        // The record is held here while it leaves its parent, so the node it
        // stood for is cleared through it and not after it is gone.
        KyPointer<KyMeshHWInstance> held(record);
        if (KyAVObject* node = record->GetInstanceNode()) node->SetAppCulled(false);
        if (KyNode* parent = record->GetParent()) parent->DetachChild(record);
    }
    SetChildrenInstanced(m_world.GetSceneGraph(entity->GetID()), false);
}

void TQInstanceGroups::UpdateInstanceTransforms(tun::Entity* entity) {
    if (entity == nullptr) return;
    KyPoint3 scale;
    KyPoint3 offset;
    if (!ReadPoint(entity, kInstanceScaleProperty, scale) ||
        !ReadPoint(entity, kInstanceOffsetProperty, offset))
        return;
    for (KyMeshHWInstance* record : InstancesOf(entity)) {
        KyMesh* master = record->GetMasterMesh() != nullptr ? record->GetMasterMesh()
                                                            : record->GetOwnerMesh();
        if (FindGroupOf(master) == nullptr) continue;
        // The stretch the entity's scripts give it, row by row, and the offset
        // from where the master stands: its group's node is a root at the
        // origin, so the master's world place is its own translation, known
        // before the group's first update.
        record->GetInstanceScale() = scale;
        KyPoint3 placed = master->GetTranslate();
        placed += offset;
        record->SetTranslate(placed);
    }
}

//===-- [Pending] --------------------------------------------------------===//

bool TQInstanceGroups::IsPending(const tun::Entity* entity) const {
    return std::find(m_pending.begin(), m_pending.end(), entity->GetID()) != m_pending.end();
}

void TQInstanceGroups::DropPending(const tun::Entity* entity) {
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), entity->GetID()),
                    m_pending.end());
}

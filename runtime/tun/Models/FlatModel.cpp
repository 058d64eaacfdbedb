// Lookups, building and reload support of flat models.
#include "runtime/tun/Models/FlatModel.h"

#include <algorithm>

#include "runtime/tun/Models/IFlatModelLookup.h"

namespace tun {

namespace {

template <typename MapT>
auto FindIn(const MapT& map, const typename MapT::key_type& key) {
    auto found = map.find(key);
    return found != map.end() ? found->second.Get() : nullptr;
}

}  // namespace

void FlatModel::SetID(FlatModelID id) {
    m_id = id;
    AddModelID(id);
}

void FlatModel::AddModelID(FlatModelID id) {
    if (id != 0) m_modelIds.push_back(id);
}

bool FlatModel::ContainsModel(FlatModelID id) const {
    if (id == 0) return false;
    return std::find(m_modelIds.begin(), m_modelIds.end(), id) != m_modelIds.end();
}

bool FlatModel::ContainsModelByName(const tov::utf8string& name) const {
    if (m_manager == nullptr) return false;
    return ContainsModel(m_manager->GetModelIDForName(name, true));
}

PropertyDescriptor* FlatModel::GetPropertyDescriptor(PropertyID id) const {
    const auto found = FindPropertySlot(id);
    return found != m_propertySlots.end() && found->property == id ? found->descriptor : nullptr;
}

FlatModel::PropertySlots::const_iterator FlatModel::FindPropertySlot(PropertyID id) const {
    return std::lower_bound(
        m_propertySlots.begin(), m_propertySlots.end(), id,
        [](const PropertySlot& slot, PropertyID wanted) { return slot.property < wanted; });
}

void FlatModel::IndexProperty(PropertyDescriptor* descriptor) {
    const PropertySlot slot{descriptor->GetID(), descriptor};
    const auto at = FindPropertySlot(slot.property);
    if (at != m_propertySlots.end() && at->property == slot.property) {
        m_propertySlots[static_cast<size_t>(at - m_propertySlots.cbegin())] = slot;
    } else {
        m_propertySlots.insert(at, slot);
    }
}

void FlatModel::UnindexProperty(PropertyID id) {
    const auto at = FindPropertySlot(id);
    if (at != m_propertySlots.end() && at->property == id) m_propertySlots.erase(at);
}

PropertyDescriptor* FlatModel::FindPropertyByName(const tov::utf8string& name) const {
    return FindIn(m_propertiesByName, name);
}

void FlatModel::GetPropertyNames(TextList& names) const {
    names.clear();
    for (const auto& entry : m_propertiesByName) names.push_back(entry.first);
}

bool FlatModel::AddProperty(PropertyDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->GetDefaultValue() == nullptr) return false;
    // A replaced descriptor leaves both maps, so each map names the same set.
    if (PropertyDescriptor* old = GetPropertyDescriptor(descriptor->GetID())) {
        m_propertiesByName.erase(old->GetName());
    }
    if (PropertyDescriptor* old = FindPropertyByName(descriptor->GetName())) {
        ForgetBuiltinSlot(old->GetID());
        UnindexProperty(old->GetID());
        m_propertiesById.erase(old->GetID());
    }
    m_propertiesById.insert_or_assign(descriptor->GetID(), PropertyDescriptorPtr(descriptor));
    IndexProperty(descriptor);
    m_propertiesByName.insert_or_assign(descriptor->GetName(), PropertyDescriptorPtr(descriptor));
    ResolveBuiltinSlot(*descriptor);
    m_replicationGroups |= descriptor->GetReplicationGroups() & 0x7FFF;
    return true;
}

void FlatModel::GetPropertiesFromSource(const BuiltinModelDescriptor& builtin,
                                        PropertyDescriptorList& out) const {
    out.clear();
    for (const auto& entry : m_propertiesById) {
        if (entry.second->GetSource() == builtin.GetName()) out.push_back(entry.second);
    }
}

BehaviorDescriptor* FlatModel::GetBehaviorDescriptor(BehaviorID id) const {
    const auto found = FindBehaviorSlot(id);
    return found != m_behaviorSlots.end() && found->behavior == id ? found->descriptor : nullptr;
}

FlatModel::BehaviorSlots::const_iterator FlatModel::FindBehaviorSlot(BehaviorID id) const {
    return std::lower_bound(
        m_behaviorSlots.begin(), m_behaviorSlots.end(), id,
        [](const BehaviorSlot& slot, BehaviorID wanted) { return slot.behavior < wanted; });
}

void FlatModel::ResolveAllBehaviorSlots() {
    m_behaviorSlots.clear();
    for (const auto& entry : m_behaviorsById) {
        m_behaviorSlots.push_back(
            {entry.first, entry.second.Get(), ResolveBuiltinByName(entry.second->GetSource())});
    }
}

FlatModelID FlatModel::GetBuiltinModelIDFor(const BehaviorDescriptor& descriptor) const {
    const auto found = FindBehaviorSlot(descriptor.GetID());
    if (found != m_behaviorSlots.end() && found->descriptor == &descriptor) return found->builtin;
    // Another model's behaviour (a virtual behaviour's invocation order).
    return ResolveBuiltinByName(descriptor.GetSource());
}

BehaviorDescriptor* FlatModel::FindBehaviorByName(const tov::utf8string& name) const {
    const size_t colon = std::string_view(name.data(), name.size()).find(':');
    if (colon == std::string_view::npos) return FindIn(m_behaviorsByName, name);
    if (m_manager == nullptr) return nullptr;
    FlatModel* model = m_manager->FindOrLoadModel(tov::utf8string(name.data(), colon));
    if (model == nullptr) return nullptr;
    return model->FindBehaviorByName(
        tov::utf8string(name.data() + colon + 1, name.size() - colon - 1));
}

BehaviorDescriptor* FlatModel::FindBehaviorOfModel(const tov::utf8string& modelName,
                                                   const tov::utf8string& behaviorName) const {
    if (m_manager == nullptr) return nullptr;
    FlatModel* model = m_manager->FindOrLoadModel(modelName);
    return model != nullptr ? model->FindBehaviorByName(behaviorName) : nullptr;
}

bool FlatModel::AddBehavior(BehaviorDescriptor* descriptor) {
    if (descriptor == nullptr) return false;
    if (BehaviorDescriptor* old = GetBehaviorDescriptor(descriptor->GetID())) {
        m_behaviorsByName.erase(old->GetName());
    }
    if (BehaviorDescriptor* old = FindIn(m_behaviorsByName, descriptor->GetName())) {
        const auto slot = FindBehaviorSlot(old->GetID());
        if (slot != m_behaviorSlots.end() && slot->behavior == old->GetID()) m_behaviorSlots.erase(slot);
        m_behaviorsById.erase(old->GetID());
    }
    m_behaviorsById.insert_or_assign(descriptor->GetID(), BehaviorDescriptorPtr(descriptor));
    m_behaviorsByName.insert_or_assign(descriptor->GetName(), BehaviorDescriptorPtr(descriptor));
    const BehaviorSlot slot{descriptor->GetID(), descriptor, ResolveBuiltinByName(descriptor->GetSource())};
    const auto at = FindBehaviorSlot(slot.behavior);
    if (at != m_behaviorSlots.end() && at->behavior == slot.behavior) {
        m_behaviorSlots[static_cast<size_t>(at - m_behaviorSlots.cbegin())] = slot;
    } else {
        m_behaviorSlots.insert(at, slot);
    }
    return true;
}

void FlatModel::GetBehaviorSourceNames(TextList& out) const {
    out.clear();
    for (const auto& entry : m_behaviorsByName) {
        out.push_back(tov::utf8string(tov::utf8string::kFormatted, "%s:%s",
                                      entry.second->GetSource().c_str(), entry.first.c_str()));
    }
}

bool FlatModel::AddBuiltinModel(BuiltinModelDescriptor* descriptor) {
    if (descriptor == nullptr) return false;
    m_builtinById.insert_or_assign(descriptor->GetID(), BuiltinModelDescriptorPtr(descriptor));
    m_builtinByName.insert_or_assign(descriptor->GetName(), BuiltinModelDescriptorPtr(descriptor));
    // Properties read before their builtin was known (or of a builtin whose
    // id changed) now name it.
    for (BuiltinSlot& slot : m_builtinSlots) {
        if (slot.descriptor->GetSource() == descriptor->GetName()) slot.builtin = descriptor->GetID();
    }
    for (BehaviorSlot& slot : m_behaviorSlots) {
        if (slot.descriptor->GetSource() == descriptor->GetName()) slot.builtin = descriptor->GetID();
    }
    return true;
}

BuiltinModelDescriptor* FlatModel::FindBuiltinModelByName(const tov::utf8string& name) const {
    return FindIn(m_builtinByName, name);
}

FlatModelID FlatModel::ResolveBuiltinByName(const tov::utf8string& source) const {
    const BuiltinModelDescriptor* builtin = FindBuiltinModelByName(source);
    return builtin != nullptr ? builtin->GetID() : 0;
}

FlatModelID FlatModel::GetBuiltinModelIDFor(const PropertyDescriptor& descriptor) const {
    const PropertyID id = descriptor.GetID();
    const auto found = std::lower_bound(
        m_builtinSlots.begin(), m_builtinSlots.end(), id,
        [](const BuiltinSlot& slot, PropertyID wanted) { return slot.property < wanted; });
    if (found != m_builtinSlots.end() && found->property == id && found->descriptor == &descriptor)
        return found->builtin;
    return ResolveBuiltinByName(descriptor.GetSource());
}

void FlatModel::ForgetBuiltinSlot(PropertyID id) {
    const auto found = std::lower_bound(
        m_builtinSlots.begin(), m_builtinSlots.end(), id,
        [](const BuiltinSlot& slot, PropertyID wanted) { return slot.property < wanted; });
    if (found != m_builtinSlots.end() && found->property == id) m_builtinSlots.erase(found);
}

void FlatModel::ResolveBuiltinSlot(const PropertyDescriptor& descriptor) {
    const PropertyID id = descriptor.GetID();
    const auto found = std::lower_bound(
        m_builtinSlots.begin(), m_builtinSlots.end(), id,
        [](const BuiltinSlot& slot, PropertyID wanted) { return slot.property < wanted; });
    const bool present = found != m_builtinSlots.end() && found->property == id;
    if (descriptor.GetSource().empty()) {
        if (present) m_builtinSlots.erase(found);
        return;
    }
    const BuiltinSlot slot{id, &descriptor, ResolveBuiltinByName(descriptor.GetSource())};
    if (present) {
        *found = slot;
    } else {
        m_builtinSlots.insert(found, slot);
    }
}

void FlatModel::ResolveAllBuiltinSlots() {
    m_builtinSlots.clear();
    for (const auto& entry : m_propertiesById) {
        if (entry.second->GetSource().empty()) continue;
        m_builtinSlots.push_back(
            {entry.first, entry.second.Get(), ResolveBuiltinByName(entry.second->GetSource())});
    }
}

void FlatModel::GetBuiltinModels(BuiltinModelDescriptorList& out) const {
    out.clear();
    for (const auto& entry : m_builtinById) out.push_back(entry.second);
}

void FlatModel::GetMixinModels(TextList& out) const {
    out.clear();
    for (FlatModelID id : m_modelIds) {
        if (id == m_id) continue;
        out.push_back(m_manager != nullptr ? m_manager->GetModelNameForID(id, true)
                                           : tov::utf8string());
    }
}

void FlatModel::AddExtraData(ExtraData* block) {
    if (block == nullptr) return;
    m_extraData[block->GetType()].push_back(ExtraDataPtr(block));
}

const FlatModel::ExtraDataList* FlatModel::GetExtraData(const tov::utf8string& type) const {
    auto found = m_extraData.find(type);
    return found != m_extraData.end() ? &found->second : nullptr;
}

void FlatModel::DiffProperties(const FlatModel& other, PropertyDescriptorList& unchanged,
                               PropertyDescriptorList& added, PropertyDescriptorList& changed,
                               PropertyDescriptorList& removed) const {
    unchanged.clear();
    added.clear();
    changed.clear();
    removed.clear();
    for (const auto& entry : other.m_propertiesById) {
        PropertyDescriptor* mine = GetPropertyDescriptor(entry.first);
        if (mine == nullptr) {
            added.push_back(entry.second);
        } else if (mine->Equals(entry.second)) {
            unchanged.push_back(entry.second);
        } else {
            changed.push_back(entry.second);
        }
    }
    for (const auto& entry : m_propertiesById) {
        if (other.GetPropertyDescriptor(entry.first) == nullptr) removed.push_back(entry.second);
    }
}

void FlatModel::DiffMixins(const FlatModel& other, TextList& added, TextList& removed) const {
    TextList mine;
    TextList theirs;
    GetMixinModels(mine);
    other.GetMixinModels(theirs);
    added.clear();
    removed.clear();
    for (const tov::utf8string& name : theirs) {
        if (std::find(mine.begin(), mine.end(), name) == mine.end()) added.push_back(name);
    }
    for (const tov::utf8string& name : mine) {
        if (std::find(theirs.begin(), theirs.end(), name) == theirs.end()) removed.push_back(name);
    }
}

void FlatModel::DiffBuiltinModels(const FlatModel& other, BuiltinModelDescriptorList& onlyHere,
                                  BuiltinModelDescriptorList& onlyThere) const {
    onlyHere.clear();
    onlyThere.clear();
    for (const auto& entry : m_builtinById) {
        if (other.m_builtinById.count(entry.first) == 0) onlyHere.push_back(entry.second);
    }
    for (const auto& entry : other.m_builtinById) {
        if (m_builtinById.count(entry.first) == 0) onlyThere.push_back(entry.second);
    }
}

void FlatModel::UpdateFrom(const FlatModel& other) {
    if (&other == this) return;
    m_name = other.m_name;
    m_traits = other.m_traits;
    m_replicationGroups = other.m_replicationGroups;
    PropertyDescriptorList unchanged, added, changed, removed;
    DiffProperties(other, unchanged, added, changed, removed);
    for (const PropertyDescriptorPtr& gone : removed) {
        ForgetBuiltinSlot(gone->GetID());
        UnindexProperty(gone->GetID());
        m_propertiesById.erase(gone->GetID());
        m_propertiesByName.erase(gone->GetName());
    }
    for (const PropertyDescriptorPtr& descriptor : added) AddProperty(descriptor);
    for (const PropertyDescriptorPtr& descriptor : changed) AddProperty(descriptor);
    m_behaviorsById = other.m_behaviorsById;
    m_behaviorsByName = other.m_behaviorsByName;
    m_builtinById = other.m_builtinById;
    m_builtinByName = other.m_builtinByName;
    // The builtins may have changed under properties that did not.
    ResolveAllBuiltinSlots();
    ResolveAllBehaviorSlots();
    m_extraData = other.m_extraData;
    m_modelIds = other.m_modelIds;
    m_id = other.m_id;
}

}  // namespace tun

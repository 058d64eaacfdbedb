// Lookups, building and reload support of flat models.
#include "runtime/tun/Models/FlatModel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/tun/Models/IFlatModelLookup.h"

namespace tun {

// Keeps a flat model's properties, behaviours and builtins findable by id and by name, and lets a
// model take over another's content in place. The maps own the descriptors through smart pointers,
// while the hashed property index and the two sorted slot tables hold raw pointers to them, so a
// change to a map has to be carried into its tables. The Add methods do this entry by entry;
// UpdateFrom diffs first, applies the differences and then rebuilds. Changes to properties or
// builtins also draw a new layout stamp from a process-wide counter.
uint64_t NextPropertyLayoutStamp() {
    static std::atomic<uint64_t> next{0};
    // fetch_add returns the value before the addition, so the first stamp is 1, not 0. Relaxed
    // order is enough because the stamps only have to differ; they publish no other data.
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// The pointer returned is borrowed: it lives as long as some smart pointer, such as the map's own,
// still holds the object.
template <typename MapT>
auto FindIn(const MapT& map, const typename MapT::key_type& key) {
    auto found = map.find(key);
    return found != map.end() ? found->second.Get() : nullptr;
}

// The slot tables: vectors of records sorted by their `id`. The first slot
// whose id is not below `id` (std::lower_bound's answer), found by halving
// without a branch on the comparisons: every property read and write of an
// entity asks here, the ids asked for follow no pattern the processor could
// learn, and a mispredicted step of the search cost more than the rest of
// the look-up.
template <typename Slots>
auto FindSlot(Slots& slots, uint32_t id) {
    auto base = slots.begin();
    size_t count = slots.size();
    // An empty table has to leave here, since the last step reads base->id.
    if (count == 0) return base;
    // The answer stays between base and base + count. With ids 2, 5, 9 and 6 asked for: half is 1
    // and 5 < 6 moves base to the 5; then 9 is not below 6, so base stays; the final step goes
    // past the 5 and returns the slot of 9.
    while (count > 1) {
        const size_t half = count / 2;
        base += (base[std::ptrdiff_t(half)].id < id) ? std::ptrdiff_t(half) : 0;
        count -= half;
    }
    return base + (base->id < id ? 1 : 0);
}

// The slot of `id`, or null.
template <typename Slots>
auto* SlotOf(Slots& slots, uint32_t id) {
    const auto found = FindSlot(slots, id);
    // FindSlot may answer the end or the next larger id, so both are checked. The pointer holds
    // only until the table next grows, shrinks or is rebuilt.
    return found != slots.end() && found->id == id ? &*found : nullptr;
}

// Replaces the slot with the same id or inserts at the lower bound, which keeps the table sorted
// and each id single, as FindSlot needs.
template <typename Slots, typename Slot>
void PutSlot(Slots& slots, const Slot& slot) {
    const auto at = FindSlot(slots, slot.id);
    if (at != slots.end() && at->id == slot.id) {
        *at = slot;
    } else {
        slots.insert(at, slot);
    }
}

template <typename Slots>
void EraseSlot(Slots& slots, uint32_t id) {
    const auto at = FindSlot(slots, id);
    if (at != slots.end() && at->id == id) slots.erase(at);
}

}  // namespace

// The model's own id joins the id list too, so ContainsModel is true for the model itself;
// GetMixinModels leaves it out again.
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
    // A lookup that answers 0 ends as false, because ContainsModel rejects that id.
    return ContainsModel(m_manager->GetModelIDForName(name, true));
}

// Probes place by place from the id's hashed place until it meets the id or an empty place. The
// index is at most half full, so an empty place exists and the loop ends. Its size is a power of
// two, which lets the mask wrap the last place to the first.
PropertyDescriptor* FlatModel::GetPropertyDescriptor(PropertyID id) const {
    if (m_propertyIndex.empty()) return nullptr;
    const size_t mask = m_propertyIndex.size() - 1;
    for (size_t at = IndexPlace(id);; at = (at + 1) & mask) {
        const PropertySlot& slot = m_propertyIndex[at];
        if (slot.descriptor == nullptr) return nullptr;
        if (slot.id == id) return slot.descriptor;
    }
}

// With 8 places the shift is 29: id 1 gives 0x9E3779B1, whose top three bits are 100, so place 4;
// id 2 gives 0x3C6EF362 and place 1.
size_t FlatModel::IndexPlace(PropertyID id) const {
    // Fibonacci hashing: the top bits of the product, as many as the index
    // has places.
    return size_t(uint32_t(id * 0x9E3779B1u) >> m_indexShift);
}

// The entry must already be in m_propertiesById: the count is taken there, and a rebuild reads
// that map instead of the entry passed in.
void FlatModel::IndexProperty(const PropertySlot& entry) {
    // At most half full: a miss ends at an empty place soon.
    if (2 * m_propertiesById.size() > m_propertyIndex.size()) {
        // Four properties fill 8 places exactly to half; the fifth makes 10 > 8 and leads to a
        // rebuild with 16.
        IndexAllProperties();
        return;
    }
    const size_t mask = m_propertyIndex.size() - 1;
    for (size_t at = IndexPlace(entry.id);; at = (at + 1) & mask) {
        PropertySlot& slot = m_propertyIndex[at];
        // A place with the same id is overwritten, so a replaced descriptor leaves no old pointer
        // behind.
        if (slot.descriptor == nullptr || slot.id == entry.id) {
            slot = entry;
            return;
        }
    }
}

void FlatModel::IndexAllProperties() {
    m_propertyIndex.clear();
    if (m_propertiesById.empty()) return;
    // At least 8 places, which also keeps the shift at 29 or less; shifting a 32-bit value by 32
    // would be undefined.
    uint32_t bits = 3;
    while ((size_t(1) << bits) < 2 * m_propertiesById.size()) ++bits;
    m_indexShift = 32 - bits;
    m_propertyIndex.assign(size_t(1) << bits, PropertySlot{0, nullptr});
    const size_t mask = m_propertyIndex.size() - 1;
    // The map's ids are unique, so looking for an empty place is enough and no id needs comparing.
    for (const auto& [id, descriptor] : m_propertiesById) {
        size_t at = IndexPlace(id);
        while (m_propertyIndex[at].descriptor != nullptr) at = (at + 1) & mask;
        m_propertyIndex[at] = PropertySlot{id, descriptor.Get()};
    }
}

PropertyDescriptor* FlatModel::FindPropertyByName(const tov::utf8string& name) const {
    return FindIn(m_propertiesByName, name);
}

void FlatModel::GetPropertyNames(TextList& names) const {
    names.clear();
    for (const auto& entry : m_propertiesByName) names.push_back(entry.first);
}

// Replaces whatever holds the same id or the same name. With 1 "a" and 2 "b" present, adding 1 "b"
// drops the name "a" and the whole of property 2, leaving 1 "b" alone. Null, or a descriptor
// without a default value, is refused before anything changes.
bool FlatModel::AddProperty(PropertyDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->GetDefaultValue() == nullptr) return false;
    // A replaced descriptor leaves both maps, so each map names the same set.
    if (PropertyDescriptor* old = GetPropertyDescriptor(descriptor->GetID())) {
        m_propertiesByName.erase(old->GetName());
    }
    bool erased = false;
    if (PropertyDescriptor* old = FindPropertyByName(descriptor->GetName())) {
        EraseSlot(m_builtinSlots, old->GetID());
        m_propertiesById.erase(old->GetID());
        erased = true;
    }
    m_propertiesById.insert_or_assign(descriptor->GetID(), PropertyDescriptorPtr(descriptor));
    const PropertySlot slot{descriptor->GetID(), descriptor};
    // An open-addressed index cannot lose a member in place.
    if (erased) {
        // If an id hashed to place 4 had moved on to place 5, emptying place 4 would end its
        // search too early.
        IndexAllProperties();
    } else {
        IndexProperty(slot);
    }
    m_propertiesByName.insert_or_assign(descriptor->GetName(), PropertyDescriptorPtr(descriptor));
    ResolveBuiltinSlot(*descriptor);
    // The mask lets only the low 15 bits through: 0x8001 adds 0x0001.
    m_replicationGroups |= descriptor->GetReplicationGroups() & 0x7FFF;
    m_layoutStamp = NextPropertyLayoutStamp();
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
    const BehaviorSlot* slot = SlotOf(m_behaviorSlots, id);
    return slot != nullptr ? slot->descriptor : nullptr;
}

// Slots are appended in the map's order, which has to be ascending by id because SlotOf searches
// by halving.
void FlatModel::ResolveAllBehaviorSlots() {
    m_behaviorSlots.clear();
    for (const auto& entry : m_behaviorsById) {
        m_behaviorSlots.push_back(
            {entry.first, entry.second.Get(), ResolveBuiltinByName(entry.second->GetSource())});
    }
}

// The slot answers without a search by name. Comparing the descriptor's address matters because
// another model's behaviour may carry the same id. The result is 0 when no builtin has the
// source's name.
FlatModelID FlatModel::GetBuiltinModelIDFor(const BehaviorDescriptor& descriptor) const {
    const BehaviorSlot* slot = SlotOf(m_behaviorSlots, descriptor.GetID());
    if (slot != nullptr && slot->descriptor == &descriptor) return slot->builtin;
    // Another model's behaviour (a virtual behaviour's invocation order).
    return ResolveBuiltinByName(descriptor.GetSource());
}

// A plain name is looked up in this model; "door:open" splits at place 4 and asks model "door" for
// "open", loading that model if need be. Only the first colon splits, so what follows may carry a
// model name of its own.
BehaviorDescriptor* FlatModel::FindBehaviorByName(const tov::utf8string& name) const {
    const size_t colon = std::string_view(name.data(), name.size()).find(':');
    if (colon == std::string_view::npos) return FindIn(m_behaviorsByName, name);
    if (m_manager == nullptr) return nullptr;
    FlatModel* model = m_manager->FindOrLoadModel(tov::utf8string(name.data(), colon));
    if (model == nullptr) return nullptr;
    return model->FindBehaviorByName(
        tov::utf8string(name.data() + colon + 1, name.size() - colon - 1));
}

// Builds a utf8string here only when a colon calls for the split; other names, and null, go to the
// lookup among the model's own behaviours.
BehaviorDescriptor* FlatModel::FindBehaviorByName(const char* name) const {
    if (name != nullptr && std::strchr(name, ':') != nullptr)
        return FindBehaviorByName(tov::utf8string(name));
    return FindOwnBehaviorByName(name);
}

BehaviorDescriptor* FlatModel::FindOwnBehaviorByName(const char* name) const {
    auto found = m_behaviorsByName.find(name != nullptr ? name : "");
    return found != m_behaviorsByName.end() ? found->second.Get() : nullptr;
}

BehaviorDescriptor* FlatModel::FindBehaviorOfModel(const tov::utf8string& modelName,
                                                   const tov::utf8string& behaviorName) const {
    if (m_manager == nullptr) return nullptr;
    FlatModel* model = m_manager->FindOrLoadModel(modelName);
    return model != nullptr ? model->FindBehaviorByName(behaviorName) : nullptr;
}

// Follows the same replacement rule as AddProperty, for id and for name. Erasing one slot suffices
// here, as a sorted table, unlike the hashed index, can lose a member in place.
bool FlatModel::AddBehavior(BehaviorDescriptor* descriptor) {
    if (descriptor == nullptr) return false;
    if (BehaviorDescriptor* old = GetBehaviorDescriptor(descriptor->GetID())) {
        m_behaviorsByName.erase(old->GetName());
    }
    if (BehaviorDescriptor* old = FindIn(m_behaviorsByName, descriptor->GetName())) {
        EraseSlot(m_behaviorSlots, old->GetID());
        m_behaviorsById.erase(old->GetID());
    }
    m_behaviorsById.insert_or_assign(descriptor->GetID(), BehaviorDescriptorPtr(descriptor));
    m_behaviorsByName.insert_or_assign(descriptor->GetName(), BehaviorDescriptorPtr(descriptor));
    PutSlot(m_behaviorSlots,
            BehaviorSlot{descriptor->GetID(), descriptor, ResolveBuiltinByName(descriptor->GetSource())});
    return true;
}

// Gives "source:name" in the form FindBehaviorByName splits; a behaviour with an empty source
// gives ":name".
void FlatModel::GetBehaviorSourceNames(TextList& out) const {
    out.clear();
    for (const auto& entry : m_behaviorsByName) {
        out.push_back(tov::utf8string(tov::utf8string::kFormatted, "%s:%s",
                                      entry.second->GetSource().c_str(), entry.first.c_str()));
    }
}

// Builtins and the properties or behaviours that name them may be added in either order: a slot
// made first holds 0 until the loops below fill in the id.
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
    // A property's builtin id may have changed, so the layout counts as new even though no
    // property was added.
    m_layoutStamp = NextPropertyLayoutStamp();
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
    const BuiltinSlot* slot = SlotOf(m_builtinSlots, descriptor.GetID());
    if (slot != nullptr && slot->descriptor == &descriptor) return slot->builtin;
    return ResolveBuiltinByName(descriptor.GetSource());
}

// Only properties with a source have a slot. One replaced by a property without a source must lose
// its slot, or the table would keep pointing at the old descriptor.
void FlatModel::ResolveBuiltinSlot(const PropertyDescriptor& descriptor) {
    if (descriptor.GetSource().empty()) {
        EraseSlot(m_builtinSlots, descriptor.GetID());
        return;
    }
    PutSlot(m_builtinSlots,
            BuiltinSlot{descriptor.GetID(), &descriptor, ResolveBuiltinByName(descriptor.GetSource())});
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

// Yields one text per mixed-in id, in the order the ids were added; without a manager the texts
// are empty.
void FlatModel::GetMixinModels(TextList& out) const {
    out.clear();
    for (FlatModelID id : m_modelIds) {
        if (id == m_id) continue;
        out.push_back(m_manager != nullptr ? m_manager->GetModelNameForID(id, true)
                                           : tov::utf8string());
    }
}

// Blocks of one type add up in the order they come; a later one does not replace an earlier one.
void FlatModel::AddExtraData(ExtraData* block) {
    if (block == nullptr) return;
    m_extraData[block->GetType()].push_back(ExtraDataPtr(block));
}

const FlatModel::ExtraDataList* FlatModel::GetExtraData(const tov::utf8string& type) const {
    auto found = m_extraData.find(type);
    return found != m_extraData.end() ? &found->second : nullptr;
}

// Matches by id, with other as the newer side. If this model has 1, 2, 3 and other has an equal 2,
// a different 3 and a new 4, then 2 is unchanged, 3 changed, 4 added and 1 removed. The removed
// list holds this model's descriptors, the other three hold those of other.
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

// Compares ids alone, so a builtin whose flags differ under the same id appears in neither list.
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

// Turns this model into a copy of other while the object itself, its manager and its unchanged
// property descriptors stay, so pointers to those remain good.
void FlatModel::UpdateFrom(const FlatModel& other) {
    if (&other == this) return;
    m_name = other.m_name;
    m_traits = other.m_traits;
    m_replicationGroups = other.m_replicationGroups;
    PropertyDescriptorList unchanged, added, changed, removed;
    DiffProperties(other, unchanged, added, changed, removed);
    // Removals work on the list's own references, which keep each descriptor alive after the id
    // map lets it go and its name is still needed.
    for (const PropertyDescriptorPtr& gone : removed) {
        EraseSlot(m_builtinSlots, gone->GetID());
        m_propertiesById.erase(gone->GetID());
        m_propertiesByName.erase(gone->GetName());
    }
    // Has to come before the AddProperty calls, which look up old descriptors through the index.
    // One rebuild serves all removals.
    if (!removed.empty()) IndexAllProperties();
    for (const PropertyDescriptorPtr& descriptor : added) AddProperty(descriptor);
    for (const PropertyDescriptorPtr& descriptor : changed) AddProperty(descriptor);
    m_behaviorsById = other.m_behaviorsById;
    m_behaviorsByName = other.m_behaviorsByName;
    m_builtinById = other.m_builtinById;
    m_builtinByName = other.m_builtinByName;
    // The builtins may have changed under properties that did not.
    ResolveAllBuiltinSlots();
    // Must follow the copies above: the old slots point at descriptors the assignment may have
    // released, and resolving reads the new builtin names.
    ResolveAllBehaviorSlots();
    m_extraData = other.m_extraData;
    m_modelIds = other.m_modelIds;
    // Assigned directly because the copied id list already holds what SetID would append.
    m_id = other.m_id;
    // Drawn even when no property was added or changed, since removals and new builtins alter the
    // layout too.
    m_layoutStamp = NextPropertyLayoutStamp();
}

}  // namespace tun

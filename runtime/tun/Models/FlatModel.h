// A flat model: the type of an entity. It lists every property (with its
// default), behaviour and builtin model, mixins included, each once; nothing
// is inherited at run time. Built by the file reader, published by the
// manager, then shared read-only by every entity of the model.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/BuiltinModelDescriptor.h"
#include "runtime/tun/Models/ExtraData.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/RefCounted.h"
#include "runtime/tun/TextList.h"

namespace tun {

class IFlatModelLookup;

// A fresh stamp of the process-wide sequence that marks each change of a
// model's tables and of an entity's property overrides: a handle that found
// a property under one stamp knows it is stale once the stamp moved, and a
// stamp is never given twice (an entity made later at the same address has
// another). Any thread.
uint64_t NextPropertyLayoutStamp();

using PropertyDescriptorList =
    std::vector<PropertyDescriptorPtr, tov::StdAllocator<PropertyDescriptorPtr>>;
using BuiltinModelDescriptorList =
    std::vector<BuiltinModelDescriptorPtr, tov::StdAllocator<BuiltinModelDescriptorPtr>>;

// Lookups take no lock: a model is complete before the manager publishes it
// and changes afterwards only through UpdateFrom, on the main thread, when its
// file is reloaded.
class FlatModel : public RefCounted {
public:
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<>, tov::StdAllocator<std::pair<const K, V>>>;
    using PropertiesByID = Map<PropertyID, PropertyDescriptorPtr>;
    using PropertiesByName = Map<tov::utf8string, PropertyDescriptorPtr>;
    using BehaviorsByID = Map<BehaviorID, BehaviorDescriptorPtr>;
    using BehaviorsByName = Map<tov::utf8string, BehaviorDescriptorPtr>;
    using BuiltinModelsByID = Map<FlatModelID, BuiltinModelDescriptorPtr>;
    using BuiltinModelsByName = Map<tov::utf8string, BuiltinModelDescriptorPtr>;
    using ExtraDataList = std::vector<ExtraDataPtr, tov::StdAllocator<ExtraDataPtr>>;
    using ExtraDataByType = Map<tov::utf8string, ExtraDataList>;
    using ModelIDList = std::vector<FlatModelID, tov::StdAllocator<FlatModelID>>;

    // The manager answers cross-model lookups; null answers them as unknown.
    explicit FlatModel(IFlatModelLookup* manager = nullptr) : m_manager(manager) {}

    IFlatModelLookup* GetManager() const { return m_manager; }
    void SetManager(IFlatModelLookup* manager) {
        m_manager = manager;
        m_layoutStamp = NextPropertyLayoutStamp();
    }
    // Moves on whenever a property, builtin model or the whole model (a
    // reload) is added or replaced. Descriptors are not changed in place once
    // the model is published.
    uint64_t GetLayoutStamp() const { return m_layoutStamp; }

    FlatModelID GetID() const { return m_id; }
    // A non-zero id is also appended to the model-id list.
    void SetID(FlatModelID id);
    const tov::utf8string& GetName() const { return m_name; }
    void SetName(const tov::utf8string& name) { m_name = name; }

    uint32_t GetTraits() const { return m_traits; }
    // True when every bit of the mask is set.
    bool ContainsTrait(uint32_t mask) const { return (m_traits & mask) == mask; }
    void SetTrait(uint32_t mask, bool on) {
        m_traits = on ? (m_traits | mask) : (m_traits & ~mask);
    }
    // OR of the low 15 replication-group bits of every property.
    uint32_t GetReplicationGroups() const { return m_replicationGroups; }

    // Appends a non-zero id (again when present already).
    void AddModelID(FlatModelID id);
    const ModelIDList& GetModelIDs() const { return m_modelIds; }
    // The model itself or one of its mixins; id 0 is never contained.
    bool ContainsModel(FlatModelID id) const;
    // The name becomes an id through the manager (loaded, then declared).
    bool ContainsModelByName(const tov::utf8string& name) const;

    // ---- Properties.
    PropertyDescriptor* GetPropertyDescriptor(PropertyID id) const;
    bool HasProperty(PropertyID id) const { return GetPropertyDescriptor(id) != nullptr; }
    PropertyDescriptor* FindPropertyByName(const tov::utf8string& name) const;
    // Every name in ascending order.
    void GetPropertyNames(TextList& names) const;
    // False without a default value; replaces an entry of the same id or name.
    bool AddProperty(PropertyDescriptor* descriptor);
    const PropertiesByID& GetProperties() const { return m_propertiesById; }
    // In id order, every property whose source is the builtin model's name.
    void GetPropertiesFromSource(const BuiltinModelDescriptor& builtin,
                                 PropertyDescriptorList& out) const;

    // ---- Behaviours.
    BehaviorDescriptor* GetBehaviorDescriptor(BehaviorID id) const;
    // "Model:name" is looked up in that model (found or loaded through the
    // manager); more colons walk more models.
    BehaviorDescriptor* FindBehaviorByName(const tov::utf8string& name) const;
    // The same for a text that is not a string yet (a lifecycle step's
    // name): a plain name is looked up as it stands, with no string made.
    BehaviorDescriptor* FindBehaviorByName(const char* name) const;
    // This model's own behaviour of a name that names no model (the
    // lifecycle steps' names, asked three times an entity as it is added):
    // what FindBehaviorByName gives for it, without the search for a colon.
    BehaviorDescriptor* FindOwnBehaviorByName(const char* name) const;
    // FindBehaviorByName(behaviorName) on the named model, found or loaded.
    BehaviorDescriptor* FindBehaviorOfModel(const tov::utf8string& modelName,
                                            const tov::utf8string& behaviorName) const;
    bool AddBehavior(BehaviorDescriptor* descriptor);
    const BehaviorsByName& GetBehaviorsByName() const { return m_behaviorsByName; }
    // "source:name" for every behaviour in ascending name order.
    void GetBehaviorSourceNames(TextList& out) const;

    // ---- Builtin models.
    bool AddBuiltinModel(BuiltinModelDescriptor* descriptor);
    BuiltinModelDescriptor* FindBuiltinModelByName(const tov::utf8string& name) const;
    bool HasBuiltinModel(const tov::utf8string& name) const {
        return FindBuiltinModelByName(name) != nullptr;
    }
    // The id of the builtin model named by the property's source (0 when the
    // model has none of that name). Resolved when the property or the builtin
    // model is added, so an entity's read or write does not look the builtin
    // up by name; a descriptor that is not this model's own (a reload's new
    // one) is looked up by name.
    FlatModelID GetBuiltinModelIDFor(const PropertyDescriptor& descriptor) const;
    // The same for a builtin behaviour's source: an immediate call finds the
    // component that runs it by id.
    FlatModelID GetBuiltinModelIDFor(const BehaviorDescriptor& descriptor) const;
    // In ascending id order.
    void GetBuiltinModels(BuiltinModelDescriptorList& out) const;
    const BuiltinModelsByID& GetBuiltinModelsByID() const { return m_builtinById; }

    // Names of the model-id list without the model's own id, as the manager
    // names them (declared names included; an unknown id gives "").
    void GetMixinModels(TextList& out) const;

    // ---- Extra data.
    void AddExtraData(ExtraData* block);
    // Null when no block of that type exists.
    const ExtraDataList* GetExtraData(const tov::utf8string& type) const;

    // ---- Reload support.
    void DiffProperties(const FlatModel& other, PropertyDescriptorList& unchanged,
                        PropertyDescriptorList& added, PropertyDescriptorList& changed,
                        PropertyDescriptorList& removed) const;
    void DiffMixins(const FlatModel& other, TextList& added, TextList& removed) const;
    void DiffBuiltinModels(const FlatModel& other, BuiltinModelDescriptorList& onlyHere,
                           BuiltinModelDescriptorList& onlyThere) const;
    // Becomes a copy of other while keeping its identity (entities keep
    // pointing at this object).
    void UpdateFrom(const FlatModel& other);

private:
    // One for every property with a source, in id order.
    // The three tables below are vectors sorted by `id`.
    struct BuiltinSlot {
        PropertyID id;
        const PropertyDescriptor* descriptor;
        FlatModelID builtin;
    };
    using BuiltinSlots = std::vector<BuiltinSlot, tov::StdAllocator<BuiltinSlot>>;
    // One for every behaviour, in id order: the behaviours by id as one sorted
    // block (looked up on every behaviour call) with their builtins.
    struct BehaviorSlot {
        BehaviorID id;
        BehaviorDescriptor* descriptor;
        FlatModelID builtin;
    };
    using BehaviorSlots = std::vector<BehaviorSlot, tov::StdAllocator<BehaviorSlot>>;
    // A member of m_propertiesById as the index holds it.
    struct PropertySlot {
        PropertyID id;
        PropertyDescriptor* descriptor;
    };
    using PropertySlots = std::vector<PropertySlot, tov::StdAllocator<PropertySlot>>;
    // The place in m_propertyIndex where the search for `id` starts.
    size_t IndexPlace(PropertyID id) const;
    // Enters the slot (or replaces the one of its id) in m_propertyIndex,
    // which it makes anew when it would be more than half full.
    void IndexProperty(const PropertySlot& slot);
    void IndexAllProperties();
    void ResolveAllBehaviorSlots();
    FlatModelID ResolveBuiltinByName(const tov::utf8string& source) const;
    void ResolveBuiltinSlot(const PropertyDescriptor& descriptor);
    void ResolveAllBuiltinSlots();

    IFlatModelLookup* m_manager;
    tov::utf8string m_name;
    FlatModelID m_id = 0;
    uint32_t m_traits = 0;
    uint32_t m_replicationGroups = 0;
    PropertiesByID m_propertiesById;
    PropertiesByName m_propertiesByName;
    BehaviorsByID m_behaviorsById;
    BehaviorsByName m_behaviorsByName;
    BuiltinModelsByID m_builtinById;
    BuiltinModelsByName m_builtinByName;
    BuiltinSlots m_builtinSlots;
    BehaviorSlots m_behaviorSlots;  // the members of m_behaviorsById
    // The members of m_propertiesById by a hash of the id, open-addressed,
    // at most half full (an empty place has a null descriptor), or empty
    // with no property: every property read and write of an entity looks its
    // descriptor up by id, and a probe or two cost less than the steps of a
    // sorted search, each of which waits on the one before.
    PropertySlots m_propertyIndex;
    uint32_t m_indexShift = 32;
    ModelIDList m_modelIds;
    ExtraDataByType m_extraData;
    uint64_t m_layoutStamp = NextPropertyLayoutStamp();
};

using FlatModelPtr = tov::SmartPointer<FlatModel>;

}  // namespace tun

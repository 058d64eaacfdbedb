// Property accessors, the facade of builtin-model components and the list of
// accessor maps that the library empties at its shutdown.
#include "runtime/tun/Entities/BuiltinModel.h"

#include <vector>

#include "runtime/tun/Models/PropertyDescriptor.h"
#include "tov/Threads/CriticalSection.h"

namespace tun {

namespace {

// Keeps the process-wide list of accessor maps and routes every property operation of a
// builtin-model component to its class's accessor. A component class hands in its map once through
// RegisterBuiltinModelPropertyMap; the shutdown call empties the maps and forgets them, both under
// the list's lock. In between, a facade call looks its property id up in the component's map and
// passes the component to the accessor found, because one accessor serves all components of a
// class. The accessor defaults answer whatever a concrete accessor leaves out, and Init puts the
// listed properties on their defaults through the same maps.
struct AccessorMapList {
    tov::CriticalSection lock;
    std::vector<PropertyAccessorMap*, tov::StdAllocator<PropertyAccessorMap*>> maps;  // lock
};

// Never destroyed: exit-time destructors may run after the allocator is gone.
AccessorMapList& GetAccessorMaps() {
    // A function-local static is initialised once even when several threads arrive here first, so
    // registration needs no set-up call before it.
    static AccessorMapList* list = tov::NewObject<AccessorMapList>();
    return *list;
}

}  // namespace

// Stores the bare pointer, so the map must stay alive until ClearBuiltinModelPropertyMaps has run.
// Null is ignored; a map entered twice is just cleared twice, which changes nothing.
void RegisterBuiltinModelPropertyMap(PropertyAccessorMap* map) {
    if (map == nullptr) return;
    AccessorMapList& list = GetAccessorMaps();
    tov::ScopedLock hold(list.lock);
    list.maps.push_back(map);
}

// Empties the maps but does not delete them. A class that still returns such a map then has no
// accessors, and its facades answer PropertyNotFound. Facade look-ups do not take this lock, so
// components must no longer be in use when this runs.
void ClearBuiltinModelPropertyMaps() {
    AccessorMapList& list = GetAccessorMaps();
    tov::ScopedLock hold(list.lock);
    for (PropertyAccessorMap* map : list.maps) map->clear();
    list.maps.clear();
}

//===-- Accessor defaults: a property the accessor does not hold. -------===//

int32_t PropertyAccessor::GetValueByKey(IBuiltinModel*, const tov::utf8string&, void*) {
    // The defaults tell the two access forms apart: keyed calls answer NotAssociative, plain calls
    // NotScalar. MemberPropertyAccessor overrides just the plain forms, so a keyed read of its
    // property ends here.
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::GetValue(IBuiltinModel*, void*) {
    return PropertyResult_NotScalar;
}
int32_t PropertyAccessor::SetValueByKey(IBuiltinModel*, const tov::utf8string&, const void*) {
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::SetValue(IBuiltinModel*, const void*) {
    return PropertyResult_NotScalar;
}
int32_t PropertyAccessor::SetValueFromStringByKey(IBuiltinModel*, const tov::utf8string&,
                                                  const tov::utf8string&) {
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::SetValueFromString(IBuiltinModel*, const tov::utf8string&) {
    return PropertyResult_NotScalar;
}
int32_t PropertyAccessor::ResetToDefault(IBuiltinModel*, const PropertyDescriptor&) {
    // ResetProperty counts ReadOnly as success, so an accessor without a default to restore does
    // not make the component's Init fail.
    return PropertyResult_ReadOnly;
}
int32_t PropertyAccessor::GetCount(IBuiltinModel*, uint32_t& count) {
    // The output is emptied although the call fails, so a caller that ignores the result does not
    // go on with an old value. GetKeys and GetNextKey do the same.
    count = 0;
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::GetKeys(IBuiltinModel*, PropertyKeyList& keys) {
    keys.clear();
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::GetNextKey(IBuiltinModel*, const tov::utf8string&,
                                     tov::utf8string& next) {
    next.clear();
    return PropertyResult_NotAssociative;
}
int32_t PropertyAccessor::RemoveKey(IBuiltinModel*, const tov::utf8string&) {
    return PropertyResult_NotAssociative;
}

//===-- The component base. ----------------------------------------------===//

bool IBuiltinModelImpl::Init(Entity* owner, const PropertyDescriptorList& descriptors) {
    // Set before the resets, because an accessor's ResetToDefault receives this component and may
    // ask it for its owner.
    m_owner = owner;
    bool allReset = true;
    for (const PropertyDescriptorPtr& descriptor : descriptors) {
        if (!ResetProperty(*descriptor)) allReset = false;
    }
    return allReset;
}

// Fails when the class has no accessor for the id, or when the accessor answers something other
// than Ok or ReadOnly. A default of the wrong data type, for example, gives TypeMismatch in
// MemberPropertyAccessor and so false here, which in turn makes Init answer false.
bool IBuiltinModelImpl::ResetProperty(const PropertyDescriptor& descriptor) {
    const PropertyAccessorMap& accessors = GetPropertyAccessors();
    auto found = accessors.find(descriptor.GetID());
    if (found == accessors.end()) return false;
    const int32_t result = found->second->ResetToDefault(this, descriptor);
    return result == PropertyResult_Ok || result == PropertyResult_ReadOnly;
}

// The pointer is borrowed from the map, without a count of its own: it is good only while the map
// keeps the entry. Null means that the component's class has no accessor for the id.
PropertyAccessor* IBuiltinModelImpl::Facade::Find(PropertyID id) const {
    const PropertyAccessorMap& accessors = m_component->GetPropertyAccessors();
    auto found = accessors.find(id);
    return found != accessors.end() ? found->second.Get() : nullptr;
}

int32_t IBuiltinModelImpl::Facade::GetValueByKey(PropertyID id, const tov::utf8string& key,
                                                 void* out) {
    // PropertyNotFound means that no accessor exists for the id; an accessor that exists but has
    // no keyed form answers NotAssociative instead. The other forwards below keep the same
    // distinction.
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->GetValueByKey(m_component, key, out)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::GetValue(PropertyID id, void* out) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->GetValue(m_component, out)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::SetValueByKey(PropertyID id, const tov::utf8string& key,
                                                 const void* value) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->SetValueByKey(m_component, key, value)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::SetValue(PropertyID id, const void* value) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->SetValue(m_component, value)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::SetValueFromStringByKey(PropertyID id,
                                                           const tov::utf8string& key,
                                                           const tov::utf8string& text) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->SetValueFromStringByKey(m_component, key, text)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::SetValueFromString(PropertyID id, const tov::utf8string& text) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->SetValueFromString(m_component, text)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::GetCount(PropertyID id, uint32_t& count) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->GetCount(m_component, count)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::GetKeys(PropertyID id, PropertyKeyList& keys) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->GetKeys(m_component, keys)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::GetNextKey(PropertyID id, const tov::utf8string& key,
                                              tov::utf8string& next) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->GetNextKey(m_component, key, next)
                               : PropertyResult_PropertyNotFound;
}

int32_t IBuiltinModelImpl::Facade::RemoveKey(PropertyID id, const tov::utf8string& key) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr ? accessor->RemoveKey(m_component, key)
                               : PropertyResult_PropertyNotFound;
}

tov::ClassID IBuiltinModelImpl::Facade::GetDataType(PropertyID id) const {
    PropertyAccessor* accessor = Find(id);
    // 0 stands both for a missing accessor and for one that keeps the default GetDataType.
    return accessor != nullptr ? accessor->GetDataType() : 0;
}

void IBuiltinModelImpl::Facade::Write(PropertyID id, tov::DataStream& stream) {
    // Without an accessor nothing goes into the stream and the caller is not told, whereas Read
    // and SkipValue answer false in that case. The writing and the reading side therefore need the
    // same accessors, or their stream positions part.
    if (PropertyAccessor* accessor = Find(id)) accessor->Write(m_component, stream);
}

bool IBuiltinModelImpl::Facade::Read(PropertyID id, tov::DataStream& stream) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr && accessor->Read(m_component, stream);
}

bool IBuiltinModelImpl::Facade::SkipValue(PropertyID id, tov::DataStream& stream) {
    PropertyAccessor* accessor = Find(id);
    return accessor != nullptr && accessor->Skip(m_component, stream);
}

bool IBuiltinModelImpl::Facade::Equals(const IProperty* other) const {
    if (other == this) return true;
    if (other == nullptr || other->GetPropertyClassID() != 0) return false;
    // Every facade reports class id 0; equal when both belong to one entity.
    const auto* facade = dynamic_cast<const Facade*>(other);
    return facade != nullptr && facade->m_component->GetOwner() == m_component->GetOwner();
}

}  // namespace tun

// Entities: property overrides, behaviours and the lifecycle, events.
//
// Index:
//   [Construction]  constructor, destructor, message handlers
//   [Properties]    descriptor checks, copy-on-write, reads, writes, resets
//   [Behaviours]    execution rights, queueing, admission, the lifecycle
//   [Events]        sending, replying, cancelling, creation callbacks
//   [Components]    builtin-model components
#include "runtime/tun/Entities/Entity.h"

#include <algorithm>
#include <vector>

#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Entities/IdGenerators.h"
#include "runtime/tun/Messages/EventMessage.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

// Resolves each property access to one of three places (a local override, a builtin component's
// facade or the model's default) and takes behaviours from request to end. Writes pass CheckWrite,
// then WritableProperty, then AfterWrite, which enters the id among the changed ones and marks the
// entity for its manager. Behaviours become pending records that the scheduler queues, or that
// wait in the deferred list while the running count is at the limit; each end makes room for
// waiting ones. Handles cache resolved properties and behaviours under stamps, so a change of
// layout must advance the stamp. OnAdded attaches the scheduler; Detach undoes that.
TOV_IMPLEMENT_CLASS(tun::Entity, tov::IBase)

namespace tun {

namespace {

// Every send of the framework: delivered at the next message tick.
constexpr int32_t kEntityEventQos = static_cast<int32_t>(0x80000007u);

// The three kinds of event message share HandleMessage, which passes them to the scheduler; the
// factory's answer has its own handler because it is matched against the entity's creation
// callbacks.
const tov::MessageHandler<EventMessage, Entity> s_entityEventHandler(kEventMessageEvent,
                                                                     &Entity::HandleMessage);
const tov::MessageHandler<EventMessage, Entity> s_entityCancelHandler(kEventMessageCancel,
                                                                      &Entity::HandleMessage);
const tov::MessageHandler<EventMessage, Entity> s_entityReplyHandler(kEventMessageReply,
                                                                     &Entity::HandleMessage);
const tov::MessageHandler<EntityFactoryResponse, Entity> s_entityFactoryResponseHandler(
    EntityFactoryResponse::kClassID, &Entity::HandleEntityFactoryResponse);

// Lua, Python and every type number above Abstract count as script; Abstract itself does not.
// CanExecuteBehavior asks for a ready script runtime for exactly these.
bool IsScriptType(uint32_t type) {
    return type == BehaviorType_Lua || type == BehaviorType_Python || type > BehaviorType_Abstract;
}

}  // namespace

//===-- [Construction] ---------------------------------------------------===//

Entity::Entity(FlatModel* model, EntityID id, bool owned)
    : m_id(id != 0 ? id : GenerateEntityID()), m_model(model) {
    // Ownership decides which builtin trait applies, which properties may be written and which
    // behaviours may run, so it is settled before any of those is asked for.
    if (owned) m_stateFlags |= kEntityOwned;
}

// Spares are freed here as well, since they still own their clone. Facade entries are left alone:
// they are part of their components.
Entity::~Entity() {
    for (auto& entry : m_overrides) DestroyOverride(entry.second);
}

//===-- [Properties] -----------------------------------------------------===//

int32_t Entity::CheckDescriptor(PropertyID id, tov::ClassID dataType,
                                PropertyDescriptor** descriptor) const {
    // The result names the first test that failed, and *descriptor is written only with Ok.
    // Callers rely on Ok being 0: they return at once on any other value.
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* found = m_model->GetPropertyDescriptor(id);
    if (found == nullptr) return PropertyResult_PropertyNotFound;
    if (found->GetDataType() != dataType) return PropertyResult_TypeMismatch;
    *descriptor = found;
    return PropertyResult_Ok;
}

// A null dataType leaves out the type test, for writes from text and key removals, where the
// property itself judges the text or key. Read-only is tested before ownership, so a replica that
// writes a read-only property gets ReadOnly and not NotOwner.
int32_t Entity::CheckWrite(PropertyID id, const tov::ClassID* dataType,
                           PropertyDescriptor** descriptor) const {
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* found = m_model->GetPropertyDescriptor(id);
    if (found == nullptr) return PropertyResult_PropertyNotFound;
    if (dataType != nullptr && found->GetDataType() != *dataType) {
        return PropertyResult_TypeMismatch;
    }
    if (found->HasTrait(PropertyTrait_ReadOnly)) return PropertyResult_ReadOnly;
    // A replica may write only properties with the Mutable trait; an owned entity needs no such
    // trait.
    if (!IsOwned() && !found->HasTrait(PropertyTrait_Mutable)) return PropertyResult_NotOwner;
    *descriptor = found;
    return PropertyResult_Ok;
}

// The same property may live in a component on the owning side and in a plain override on a
// replica, or the other way round, because each side has its own trait.
bool Entity::IsBuiltinBacked(const PropertyDescriptor& descriptor) const {
    return descriptor.HasTrait(IsOwned() ? PropertyTrait_FromBuiltinModel
                                         : PropertyTrait_FromReplicaBuiltinModel);
}

// Null when there is no model, when the model knows no builtin for the property's source, or when
// this entity holds no component for that builtin, for instance because its Init failed in
// CreateBuiltinModels.
IBuiltinModel* Entity::ComponentFor(const PropertyDescriptor& descriptor) const {
    if (m_model == nullptr) return nullptr;
    // The model resolved the source to its builtin when the property came in:
    // no look-up by name on each read or write.
    const FlatModelID builtin = m_model->GetBuiltinModelIDFor(descriptor);
    return builtin != 0 ? GetBuiltinModel(builtin) : nullptr;
}

// The order matters: a local override hides the component and the default. A builtin-backed
// property whose component is missing gives null rather than the default, so readers answer
// PropertyNotFound. The default belongs to the model and must not be written through this pointer;
// WritableProperty exists for that.
IProperty* Entity::ReadableProperty(const PropertyDescriptor& descriptor) const {
    if (IProperty* local = GetLocalOverride(descriptor.GetID())) return local;
    if (IsBuiltinBacked(descriptor)) {
        IBuiltinModel* component = ComponentFor(descriptor);
        return component != nullptr ? component->GetPropertyFacade() : nullptr;
    }
    return descriptor.GetDefaultValue();
}

// Copy-on-write: the first write gives the entity its own property, so the model's default stays
// as it is for other entities. A live override is returned at once. Otherwise the entry becomes
// the component's facade (not owned), the reused spare, or a clone of the default (owned). A new
// or revived entry changes where reads go, so the layout stamp must move before the caller writes.
// Null means there is neither a component nor a usable default.
IProperty* Entity::WritableProperty(const PropertyDescriptor& descriptor) {
    const PropertyID id = descriptor.GetID();
    auto found = m_overrides.find(id);
    Override* spare = nullptr;
    if (found != m_overrides.end()) {
        // The common path for repeated writes: the layout does not change, so handles stay
        // current.
        if (!found->second.spare) return found->second.property;
        spare = &found->second;
    }
    Override entry{nullptr, false};
    if (IsBuiltinBacked(descriptor)) {
        IBuiltinModel* component = ComponentFor(descriptor);
        if (component == nullptr) return nullptr;
        entry.property = component->GetPropertyFacade();
    } else {
        if (descriptor.GetDefaultValue() == nullptr) return nullptr;
        // A reloaded model may have changed the property's class: such a
        // spare cannot take the default, and a clone of the new one takes
        // its place.
        if (spare != nullptr && spare->property->AssignValue(descriptor.GetDefaultValue())) {
            spare->spare = false;
            // Until now reads were answered by the default; handles that cached it must resolve
            // again, or they would miss the revived override.
            OnPropertyLayoutChanged();
            return spare->property;
        }
        entry.property = descriptor.GetDefaultValue()->Clone();
        entry.owned = true;
    }
    if (spare != nullptr) {
        // The property went to a builtin's component, or its class changed:
        // the spare goes.
        DestroyOverride(*spare);
        // The old property is already deleted here. Leaving the entry in place would keep a
        // pointer to freed memory, so it goes from the map too when the clone failed.
        if (entry.property == nullptr) {
            m_overrides.erase(found);
            return nullptr;
        }
        *spare = entry;
    } else {
        if (entry.property == nullptr) return nullptr;
        // The room hint counts only when an override enters the map; spares are replaced in place
        // above.
        m_overrides.insert(id, entry, OverrideRoom());
    }
    OnPropertyLayoutChanged();
    return entry.property;
}

// One place per model property, held between 1 and 8: a model with 3 properties gives 3, one with
// 50 gives 8, and an empty or absent model gives 1.
size_t Entity::OverrideRoom() const {
    constexpr size_t kMostRoom = 8;
    const size_t count = m_model != nullptr ? m_model->GetProperties().size() : 1;
    return std::clamp<size_t>(count, 1, kMostRoom);
}

// Frees the property but leaves the map entry alone: the caller must erase or overwrite it, or be
// the destructor.
void Entity::DestroyOverride(const Override& entry) {
    if (entry.owned) delete entry.property;
}

// A spare holds the value from before a reset, so it counts as no override here.
IProperty* Entity::GetLocalOverride(PropertyID id) const {
    auto found = m_overrides.find(id);
    return found != m_overrides.end() && !found->second.spare ? found->second.property : nullptr;
}

// Unchanged becomes Ok for the caller, but the id is not entered and the entity is not marked.
// Writing 5 over 5 thus succeeds without an update, provided the property reports Unchanged for
// it. Errors pass through.
int32_t Entity::AfterWrite(PropertyID id, IProperty* property, int32_t result) {
    if (result == PropertyResult_Ok) {
        OnPropertyChanged(id, property);
        return PropertyResult_Ok;
    }
    return result == PropertyResult_Unchanged ? PropertyResult_Ok : result;
}

int32_t Entity::GetPropertyValue(PropertyID id, void* out, tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckDescriptor(id, dataType, &descriptor)) return result;
    IProperty* property = ReadableProperty(*descriptor);
    // Ok from the check does not promise a property: a builtin-backed one may lack its component.
    return property != nullptr ? property->GetValue(id, out) : PropertyResult_PropertyNotFound;
}

// Puts a stale handle back to unresolved under the current stamps. The read and the write side are
// resolved separately later, since a read may end at the default while a write needs an override.
// Without a model the model stamp is 0.
void Entity::Rebind(PropertyHandle& handle) const {
    if (IsCurrent(handle)) return;
    handle.m_entity = this;
    handle.m_entityStamp = SharedPropertyStamp();
    handle.m_modelStamp = m_model != nullptr ? m_model->GetLayoutStamp() : 0;
    handle.m_read = handle.m_write = nullptr;
    handle.m_readValue = handle.m_writeValue = nullptr;
    handle.m_readResult = handle.m_writeResult = PropertyHandle::kUnresolved;
    handle.m_changedRound = 0;
}

// Resolves the read side once and keeps the result, a failure included: a handle for an unknown id
// goes on answering PropertyNotFound without a new look-up until a stamp changes. The value
// storage is kept beside the property, and may be null when the property offers none for this
// type.
int32_t Entity::FindAndGetPropertyValue(PropertyHandle& handle, void* out) {
    Rebind(handle);
    if (handle.m_readResult == PropertyHandle::kUnresolved) {
        PropertyDescriptor* descriptor = nullptr;
        handle.m_readResult = CheckDescriptor(handle.m_id, handle.m_dataType, &descriptor);
        if (handle.m_readResult == PropertyResult_Ok) {
            handle.m_read = ReadableProperty(*descriptor);
            if (handle.m_read == nullptr) handle.m_readResult = PropertyResult_PropertyNotFound;
            else handle.m_readValue = handle.m_read->GetValueStorage(handle.m_dataType);
        }
    }
    if (handle.m_readResult != PropertyResult_Ok) return handle.m_readResult;
    return handle.m_read->GetValue(handle.m_id, out);
}

int32_t Entity::FindAndSetPropertyValue(PropertyHandle& handle, const void* value) {
    Rebind(handle);
    if (handle.m_writeResult == PropertyHandle::kUnresolved) {
        PropertyDescriptor* descriptor = nullptr;
        int32_t result = CheckWrite(handle.m_id, &handle.m_dataType, &descriptor);
        IProperty* property = nullptr;
        if (result == PropertyResult_Ok) {
            // May enter an override: the handle then stands for the new layout.
            property = WritableProperty(*descriptor);
            if (property == nullptr) result = PropertyResult_PropertyNotFound;
        }
        // Must come before the three stores below, because a rebind clears them. When
        // WritableProperty has entered an override, the stamps have moved; without this step the
        // handle would be stale at its next use and resolve again.
        Rebind(handle);
        handle.m_writeResult = result;
        handle.m_write = property;
        handle.m_writeValue = property != nullptr ? property->GetValueStorage(handle.m_dataType) : nullptr;
    }
    if (handle.m_writeResult != PropertyResult_Ok) return handle.m_writeResult;
    const int32_t result = handle.m_write->SetValue(handle.m_id, value);
    // The id is entered among the changed ids here; later writes of the
    // round through the handle only mark the entity (SetPropertyValue).
    if (result == PropertyResult_Ok) handle.m_changedRound = m_changedRound;
    return AfterWrite(handle.m_id, handle.m_write, result);
}

int32_t Entity::GetTypedValueByCall(PropertyHandle& handle, void* out, tov::ClassID dataType) {
    // The caller's buffer is typed by its own dataType, while the handle was checked against the
    // handle's type. Without this test a mismatch would read or write the wrong number of bytes.
    if (dataType != handle.m_dataType) return PropertyResult_TypeMismatch;
    return GetPropertyValue(handle, out);
}

int32_t Entity::SetTypedValueByCall(PropertyHandle& handle, const void* value, tov::ClassID dataType) {
    if (dataType != handle.m_dataType) return PropertyResult_TypeMismatch;
    return SetPropertyValue(handle, value);
}

// For a value that is already stored: passing Ok lets AfterWrite enter the id and mark the entity.
// The round is noted first, so that later writes through the handle can tell that the id is
// already in.
int32_t Entity::EnterChangedWrite(PropertyHandle& handle) {
    handle.m_changedRound = m_changedRound;
    return AfterWrite(handle.m_id, handle.m_write, PropertyResult_Ok);
}

void Entity::SetEntityManager(EntityManager* manager) {
    m_entityManager = manager;
    // The pointer leads into the manager, so it is set and cleared together with it; otherwise it
    // would outlive the manager.
    m_updatedEpoch = manager != nullptr ? &manager->GetUpdatedEpoch() : nullptr;
}

void Entity::MarkUpdatedInManager() {
    // Needs a manager: the pointer is not tested here.
    m_entityManager->MarkUpdated(this);
}

int32_t Entity::GetPropertyValueByKey(PropertyID id, const tov::utf8string& key, void* out,
                                      tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckDescriptor(id, dataType, &descriptor)) return result;
    // The key plays no part in choosing the property. Once an override exists it answers for all
    // keys, so a key it lacks is not looked up in the model's default.
    IProperty* property = ReadableProperty(*descriptor);
    return property != nullptr ? property->GetValueByKey(id, key, out)
                               : PropertyResult_PropertyNotFound;
}

int32_t Entity::GetDefaultPropertyValue(PropertyID id, void* out, tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckDescriptor(id, dataType, &descriptor)) return result;
    // Goes straight to the descriptor, past overrides and components: after a local write this
    // still gives the model's value.
    return descriptor->GetDefaultValue()->GetValue(id, out);
}

int32_t Entity::GetDefaultPropertyValueByKey(PropertyID id, const tov::utf8string& key, void* out,
                                             tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckDescriptor(id, dataType, &descriptor)) return result;
    return descriptor->GetDefaultValue()->GetValueByKey(id, key, out);
}

int32_t Entity::GetPropertyCount(PropertyID id, uint32_t& count) {
    count = 0;
    // A local override answers even without a model; the model is needed only to find the
    // component or the default.
    if (IProperty* local = GetLocalOverride(id)) return local->GetCount(id, count);
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* descriptor = m_model->GetPropertyDescriptor(id);
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    IProperty* property = ReadableProperty(*descriptor);
    return property != nullptr ? property->GetCount(id, count) : PropertyResult_PropertyNotFound;
}

int32_t Entity::GetPropertyCountByName(const tov::utf8string& name, uint32_t& count) {
    // Ids are never 0 for a property that exists here: 0 means no model or an unknown name, and
    // both come out as PropertyNotFound with a count of 0.
    const PropertyID id = GetPropertyIDByName(name);
    if (id == 0) {
        count = 0;
        return PropertyResult_PropertyNotFound;
    }
    return GetPropertyCount(id, count);
}

int32_t Entity::GetPropertyKeys(PropertyID id, PropertyKeyList& keys) {
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* descriptor = m_model->GetPropertyDescriptor(id);
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    IProperty* property = ReadableProperty(*descriptor);
    return property != nullptr ? property->GetKeys(id, keys) : PropertyResult_PropertyNotFound;
}

int32_t Entity::GetPropertyKeysByName(const tov::utf8string& name, PropertyKeyList& keys) {
    const PropertyID id = GetPropertyIDByName(name);
    if (id == 0) {
        keys.clear();
        return PropertyResult_PropertyNotFound;
    }
    return GetPropertyKeys(id, keys);
}

int32_t Entity::GetNextPropertyKey(PropertyID id, const tov::utf8string& key,
                                   tov::utf8string& next) {
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* descriptor = m_model->GetPropertyDescriptor(id);
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    IProperty* property = ReadableProperty(*descriptor);
    return property != nullptr ? property->GetNextKey(id, key, next)
                               : PropertyResult_PropertyNotFound;
}

int32_t Entity::GetNextPropertyKeyByName(const tov::utf8string& name, const tov::utf8string& key,
                                         tov::utf8string& next) {
    const PropertyID id = GetPropertyIDByName(name);
    if (id == 0) return PropertyResult_PropertyNotFound;
    return GetNextPropertyKey(id, key, next);
}

int32_t Entity::GetPropertyDataType(PropertyID id, tov::ClassID& dataType) {
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* descriptor = m_model->GetPropertyDescriptor(id);
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    // Written only on success; on the two failures above the caller's variable keeps its old
    // value.
    dataType = descriptor->GetDataType();
    return PropertyResult_Ok;
}

int32_t Entity::GetPropertyTypeByName(const tov::utf8string& name, tov::ClassID& dataType) {
    if (m_model == nullptr) return PropertyResult_NoModel;
    PropertyDescriptor* descriptor = m_model->FindPropertyByName(name);
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    dataType = descriptor->GetDataType();
    return PropertyResult_Ok;
}

PropertyID Entity::GetPropertyIDByName(const tov::utf8string& name) const {
    if (m_model == nullptr) return 0;
    PropertyDescriptor* descriptor = m_model->FindPropertyByName(name);
    return descriptor != nullptr ? descriptor->GetID() : 0;
}

// The usual path of a write. On an owned entity that still uses the default, the first call clones
// the default, stores the value in the clone, enters the id and marks the entity; the second call
// finds the override and changes just the value.
int32_t Entity::SetPropertyValue(PropertyID id, const void* value, tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, &dataType, &descriptor)) return result;
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    return AfterWrite(id, property, property->SetValue(id, value));
}

int32_t Entity::SetPropertyValueByKey(PropertyID id, const tov::utf8string& key, const void* value,
                                      tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, &dataType, &descriptor)) return result;
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    return AfterWrite(id, property, property->SetValueByKey(id, key, value));
}

// Does the same checks and the same copy-on-write, but enters no changed id and does not mark the
// entity. The property's own answer comes back, so Unchanged is not turned into Ok as in
// SetPropertyValue. A first write still moves the layout stamp through WritableProperty.
int32_t Entity::SetPropertyValueQuiet(PropertyID id, const void* value, tov::ClassID dataType) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, &dataType, &descriptor)) return result;
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    return property->SetValue(id, value);
}

int32_t Entity::SetPropertyValueFromString(PropertyID id, const tov::utf8string& text) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, nullptr, &descriptor)) return result;
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    const int32_t result = property->SetValueFromString(id, text);
    // Only Ok counts as a change, and any other result goes back as it came, Unchanged included.
    // The keyed text write and RemovePropertyKey below do likewise.
    if (result == PropertyResult_Ok) OnPropertyChanged(id, property);
    return result;
}

int32_t Entity::SetPropertyValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                                const tov::utf8string& text) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, nullptr, &descriptor)) return result;
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    const int32_t result = property->SetValueFromStringByKey(id, key, text);
    if (result == PropertyResult_Ok) OnPropertyChanged(id, property);
    return result;
}

int32_t Entity::RemovePropertyKey(PropertyID id, const tov::utf8string& key) {
    PropertyDescriptor* descriptor = nullptr;
    if (int32_t result = CheckWrite(id, nullptr, &descriptor)) return result;
    // Removing a key is a write: when the entity still uses the default, the default is cloned
    // first and the key leaves the clone, so other entities keep it.
    IProperty* property = WritableProperty(*descriptor);
    if (property == nullptr) return PropertyResult_PropertyNotFound;
    const int32_t result = property->RemoveKey(id, key);
    if (result == PropertyResult_Ok) OnPropertyChanged(id, property);
    return result;
}

// Works without CheckWrite, so neither the read-only trait nor ownership stops a reset. A
// builtin-backed property is reset inside its component; any other drops back to the model's
// default. When there is no live override, the answer is Ok and nothing is marked as changed.
int32_t Entity::ResetProperty(PropertyID id) {
    PropertyDescriptor* descriptor =
        m_model != nullptr ? m_model->GetPropertyDescriptor(id) : nullptr;
    if (descriptor == nullptr) return PropertyResult_PropertyNotFound;
    if (IsBuiltinBacked(*descriptor)) {
        IBuiltinModel* component = ComponentFor(*descriptor);
        if (component == nullptr) return PropertyResult_PropertyNotFound;
        // The facade stays the place of the value, before and after, so the layout stamp need not
        // move here.
        component->ResetProperty(*descriptor);
        OnPropertyChanged(id, component->GetPropertyFacade());
        return PropertyResult_Ok;
    }
    auto found = m_overrides.find(id);
    if (found == m_overrides.end() || found->second.spare) return PropertyResult_Ok;
    if (found->second.owned) {
        // The clone is kept for the next write, which then assigns the default into it instead of
        // allocating. GetLocalOverride and ReadableProperty skip it from now on.
        found->second.spare = true;
    } else {
        // Copied because erasing ends the entry that `found` points to.
        const Override entry = found->second;
        m_overrides.erase(found);
        DestroyOverride(entry);
    }
    // Comes before the change is announced, so that whoever reads through a handle afterwards
    // resolves to the default and not to the override just retired.
    OnPropertyLayoutChanged();
    OnPropertyChanged(id, descriptor->GetDefaultValue());
    return PropertyResult_Ok;
}

int32_t Entity::ResetPropertyByName(const tov::utf8string& name) {
    const PropertyID id = GetPropertyIDByName(name);
    return id != 0 ? ResetProperty(id) : PropertyResult_PropertyNotFound;
}

int32_t Entity::ResetAllProperties() {
    // The ids are taken first: a change handler may write properties again.
    // A few overrides are the common case (a pooled entity resets each time it
    // goes back), so they are listed without an allocation.
    constexpr size_t kInlineIds = 16;
    // Room for 16 ids on the stack; with 17 or more entries the vector is used. The choice goes by
    // the map's size, spares included, so the array cannot overflow even when every entry is live.
    PropertyID inlineIds[kInlineIds];
    std::vector<PropertyID, tov::StdAllocator<PropertyID>> moreIds;
    size_t count = 0;
    PropertyID* ids = inlineIds;
    if (m_overrides.size() > kInlineIds) {
        moreIds.reserve(m_overrides.size());
        for (const auto& entry : m_overrides) {
            if (!entry.second.spare) moreIds.push_back(entry.first);
        }
        ids = moreIds.data();
        count = moreIds.size();
    } else {
        for (const auto& entry : m_overrides) {
            if (!entry.second.spare) ids[count++] = entry.first;
        }
    }
    int32_t last = PropertyResult_Ok;
    for (size_t i = 0; i < count; ++i) {
        // Goes on after a failure and answers the last one met, or Ok. An id whose override has
        // vanished in the meantime is harmless: ResetProperty finds nothing live and answers Ok.
        if (int32_t result = ResetProperty(ids[i])) last = result;
    }
    return last;
}

// Harder than ResetProperty: the entry is erased and its clone freed, no spare is kept, and the id
// is not entered as changed; RefreshProperty does that itself. A spare counts as no override: it
// answers KeyNotFound and stays in the map.
int32_t Entity::RemoveLocalOverride(PropertyID id) {
    auto found = m_overrides.find(id);
    if (found == m_overrides.end() || found->second.spare) return PropertyResult_KeyNotFound;
    const Override entry = found->second;
    m_overrides.erase(found);
    OnPropertyLayoutChanged();
    // Last, after the map has let go of the entry and the stamp has moved, so nothing that
    // resolves anew can reach the freed property.
    DestroyOverride(entry);
    return PropertyResult_Ok;
}

// Call this while the model still holds the old descriptor: `current` comes from the model, and
// comparing the new descriptor with itself would always keep the override. A null newDescriptor
// means the property goes away; its override is then dropped and the change is announced with a
// null property.
void Entity::RefreshProperty(PropertyID id, PropertyDescriptor* newDescriptor) {
    PropertyDescriptor* current = m_model != nullptr ? m_model->GetPropertyDescriptor(id) : nullptr;
    // An override is kept only while it still stands for the same kind of
    // value in the same place: a property moved to another builtin's
    // component must not go on reading the old component's facade.
    if (GetLocalOverride(id) != nullptr && current != nullptr && newDescriptor != nullptr &&
        current->GetPropertyClassID() == newDescriptor->GetPropertyClassID() &&
        IsBuiltinBacked(*current) == IsBuiltinBacked(*newDescriptor) &&
        current->GetDataType() == newDescriptor->GetDataType() &&
        (!IsBuiltinBacked(*current) || current->GetSource() == newDescriptor->GetSource())) {
        return;
    }
    // The answer is not needed: KeyNotFound just means there was no override to drop.
    RemoveLocalOverride(id);
    if (newDescriptor != nullptr && IsBuiltinBacked(*newDescriptor)) {
        // Without a component there is no value to reset, and so no change is announced.
        if (IBuiltinModel* component = ComponentFor(*newDescriptor)) {
            component->ResetProperty(*newDescriptor);
            OnPropertyChanged(id, component->GetPropertyFacade());
        }
        return;
    }
    OnPropertyChanged(id, newDescriptor != nullptr ? newDescriptor->GetDefaultValue() : nullptr);
}

// Keeps the ids sorted and without duplicates; false means the id was already there. Ids sit in
// the inline array until it is full and then move to the heap vector. With 10, 20, 30 held,
// inserting 25 counts two smaller ids, so place is 2, 30 moves up one, and the list reads 10, 20,
// 25, 30.
bool ChangedPropertyIDs::insert(PropertyID id) {
    PropertyID* data = m_spilled ? m_heap.data() : m_inline;
    size_t place = 0;
    if (m_spilled) {
        place = size_t(std::lower_bound(data, data + m_size, id) - data);
    } else {
        // A few ids: counting those below is the place, with no branch on
        // the comparisons (a search's steps went by ids in no learnable
        // order, and most of a pooled entity's writes find their id there).
        for (uint32_t i = 0; i < m_size; ++i) place += data[i] < id ? 1 : 0;
    }
    // The bound comes first: with place equal to m_size, data[place] would lie behind the last id.
    if (place != m_size && data[place] == id) return false;
    // Tested after the duplicate check, so a full array that already holds the id does not spill.
    // `place` stays right after the move because the order is the same; `data` still points at the
    // inline array and must not be used below.
    if (!m_spilled && m_size == kInline) {
        m_heap.reserve(2 * kInline);
        m_heap.assign(m_inline, m_inline + m_size);
        m_spilled = true;
    }
    if (m_spilled) {
        // m_size alone says how many ids are valid. Cutting the vector to it first keeps leftover
        // elements from following the new id.
        m_heap.resize(m_size);
        m_heap.insert(m_heap.begin() + std::ptrdiff_t(place), id);
    } else {
        // Copied from the back because source and target overlap: a forward copy would overwrite
        // ids before they had moved. The full case has spilled above, so one free place is left.
        std::copy_backward(m_inline + place, m_inline + m_size, m_inline + m_size + 1);
        m_inline[place] = id;
    }
    ++m_size;
    return true;
}

size_t ChangedPropertyIDs::count(PropertyID id) const {
    // A binary search, which is right only as long as insert keeps the ids in order.
    return std::binary_search(begin(), end(), id) ? 1 : 0;
}

// Entering an id twice in a round has no effect, but the entity is marked each time. The property
// argument is not used.
void Entity::OnPropertyChanged(PropertyID id, IProperty*) {
    m_changed.insert(id);
    MarkUpdated();
}

//===-- [Behaviours] -----------------------------------------------------===//

bool Entity::CanExecuteBehavior(BehaviorDescriptor* descriptor, Scheduler* scheduler) const {
    if (scheduler == nullptr || descriptor == nullptr) return false;
    // Private behaviours run only on the owning side and ViewOnly ones only on replicas; one with
    // both traits runs nowhere.
    if (descriptor->ContainsTrait(BehaviorTrait_Private) && !IsOwned()) return false;
    if (descriptor->ContainsTrait(BehaviorTrait_ViewOnly) && IsOwned()) return false;
    const uint32_t type = descriptor->GetType();
    // A builtin needs just its component and returns before the script test. Remote behaviours
    // never run here, and script ones wait for their runtime: a request made before it is ready is
    // refused, not queued.
    if (type == BehaviorType_Builtin) return ComponentForBehavior(*descriptor) != nullptr;
    if (type == BehaviorType_Remote) return false;
    if (IsScriptType(type)) return scheduler->GetScriptRuntimeState(type) == kScriptRuntimeReady;
    return true;
}

bool Entity::CanExecuteBehaviorByID(BehaviorID id) const {
    return CanExecuteBehaviorByID(id, m_scheduler);
}

bool Entity::CanExecuteBehaviorByID(BehaviorID id, Scheduler* scheduler) const {
    BehaviorDescriptor* descriptor =
        m_model != nullptr ? m_model->GetBehaviorDescriptor(id) : nullptr;
    return descriptor != nullptr && CanExecuteBehavior(descriptor, scheduler);
}

PendingBehavior* Entity::MakePendingBehavior(BehaviorDescriptor* descriptor,
                                             tov::DataStream* arguments, double dueTime, EventID id,
                                             EntityID replyTo, int32_t step, bool immediate) {
    // Returned without a count held; both callers put it into a PendingBehaviorPtr at once, which
    // frees it when nobody else keeps it.
    auto* pendingBehavior =
        new PendingBehavior(this, arguments, dueTime, id, replyTo, step, immediate);
    pendingBehavior->AddBehavior(descriptor);
    return pendingBehavior;
}

void Entity::InsertDeferred(PendingBehavior* pendingBehavior) {
    // Equal due times keep their arrival order.
    MakeRare().deferred.emplace(pendingBehavior->GetDueTime(), pendingBehavior);
}

// Either defers the behaviour or hands it to the scheduler, and notes its id in both cases. With a
// thread limit of 4 and 4 running, a blocking one waits in the deferred list; a non-blocking one
// goes to the scheduler regardless. Without a scheduler it is dropped and no id is noted.
void Entity::QueuePendingBehavior(PendingBehavior* pendingBehavior) {
    // Holds a count for the whole call, since neither the list nor the scheduler has one yet.
    PendingBehaviorPtr hold(pendingBehavior);
    if (m_scheduler == nullptr) return;
    auto& queuedIds = MakeRare().queuedIds;
    // Entered before the scheduler sees it, so that a cancel of all queued behaviours covers it
    // from then on, deferred ones included.
    queuedIds.insert(pendingBehavior->GetID());
    if (m_runningCount >= m_scheduler->GetMaxThread() && pendingBehavior->IsBlocking()) {
        InsertDeferred(pendingBehavior);
        return;
    }
    // Without a clock nothing can be queued: the id is forgotten again.
    if (!m_scheduler->Enqueue(pendingBehavior)) queuedIds.erase(pendingBehavior->GetID());
}

bool Entity::QueueBehavior(BehaviorDescriptor* descriptor, FlatModelID mixinModelId,
                           tov::DataStream* arguments, double dueTime, EventID id,
                           EntityID replyTo) {
    if (descriptor == nullptr || m_model == nullptr) return false;
    // Mixin id 0 means no restriction; any other must be part of this entity's model, or the event
    // was meant for something else.
    if (mixinModelId != 0 && !m_model->ContainsModel(mixinModelId)) return false;
    if (!CanExecuteBehavior(descriptor, m_scheduler)) return false;
    PendingBehaviorPtr pendingBehavior(
        MakePendingBehavior(descriptor, arguments, dueTime, id, replyTo, kLifecycleNone, false));
    QueuePendingBehavior(pendingBehavior);
    // True also for a deferred behaviour. False when the queueing was refused, since the id has
    // then been taken back.
    return IsQueued(pendingBehavior->GetID());
}

bool Entity::QueueBehaviorByName(const tov::utf8string& behaviorName,
                                 const tov::utf8string& mixinModelName, tov::DataStream* arguments,
                                 double dueTime, EventID id, EntityID replyTo) {
    if (m_model == nullptr) return false;
    BehaviorDescriptor* descriptor = m_model->FindBehaviorByName(behaviorName);
    if (descriptor == nullptr) return false;
    FlatModelID mixinModelId = 0;
    if (!mixinModelName.empty()) {
        // A mixin named but not in the model refuses the call. An empty name leaves the id at 0,
        // which QueueBehavior takes as no restriction.
        if (!m_model->ContainsModelByName(mixinModelName)) return false;
        if (IFlatModelLookup* manager = m_model->GetManager()) {
            mixinModelId = manager->GetModelIDForName(mixinModelName, true);
        }
    }
    return QueueBehavior(descriptor, mixinModelId, arguments, dueTime, id, replyTo);
}

// True means the call was handed to the scheduler, not that the behaviour has run or succeeded.
// Behaviours without the Immediate trait are refused, and rights are left to the scheduler, as
// CanExecuteBehavior is not asked here.
bool Entity::CallImmediateBehavior(BehaviorID behaviorId, FlatModelID mixinModelId,
                                   tov::DataStream* arguments, EventID id, EntityID replyTo) {
    if (m_scheduler == nullptr || m_model == nullptr) return false;
    BehaviorDescriptor* descriptor = m_model->GetBehaviorDescriptor(behaviorId);
    if (descriptor == nullptr) return false;
    if (mixinModelId != 0 && !m_model->ContainsModel(mixinModelId)) return false;
    if (!descriptor->ContainsTrait(BehaviorTrait_Immediate)) return false;
    // A builtin's component found here (as a handle's resolution finds it)
    // lets the scheduler run an admitted call without a record; the run
    // would find the same component, and without one it fails as before.
    IBuiltinModel* component =
        descriptor->GetType() == BehaviorType_Builtin ? ComponentForBehavior(*descriptor) : nullptr;
    m_scheduler->CallImmediate(this, descriptor, component, arguments, id, replyTo);
    return true;
}

// A failed look-up is kept too: the null descriptor makes each later call fail fast until the
// entity or model stamp changes. The component pointer is not counted, so adding a component must
// move the stamp, as AddBuiltinModel does.
void Entity::Resolve(BehaviorHandle& handle) const {
    if (IsCurrent(handle)) return;
    handle.m_entity = this;
    handle.m_entityStamp = SharedPropertyStamp();
    handle.m_modelStamp = m_model != nullptr ? m_model->GetLayoutStamp() : 0;
    handle.m_resolved = true;
    handle.m_descriptor = m_model != nullptr ? m_model->GetBehaviorDescriptor(handle.m_id) : nullptr;
    handle.m_component = handle.m_descriptor != nullptr && handle.m_descriptor->GetType() == BehaviorType_Builtin
                             ? ComponentForBehavior(*handle.m_descriptor)
                             : nullptr;
}

bool Entity::CanExecuteBehavior(BehaviorHandle& handle) {
    if (!IsCurrent(handle)) return ResolveAndCanExecute(handle);
    return CanExecuteResolved(handle);
}

bool Entity::ResolveAndCanExecute(BehaviorHandle& handle) {
    Resolve(handle);
    return CanExecuteResolved(handle);
}

// Only the builtin case uses the cached component. Others go through the full check each time,
// because a script runtime's state can change without moving a stamp.
inline bool Entity::CanExecuteResolved(const BehaviorHandle& handle) const {
    BehaviorDescriptor* descriptor = handle.m_descriptor;
    if (descriptor == nullptr || descriptor->GetType() != BehaviorType_Builtin)
        return descriptor != nullptr && CanExecuteBehavior(descriptor, m_scheduler);
    // The checks of CanExecuteBehavior, with the component already found.
    if (m_scheduler == nullptr) return false;
    if (descriptor->ContainsTrait(BehaviorTrait_Private) && !IsOwned()) return false;
    if (descriptor->ContainsTrait(BehaviorTrait_ViewOnly) && IsOwned()) return false;
    return handle.m_component != nullptr;
}

bool Entity::CallImmediateBehavior(BehaviorHandle& handle, tov::DataStream* arguments, EventID id,
                                   EntityID replyTo) {
    // Tested before the handle is looked at, as the resolved path uses the scheduler without a
    // test of its own.
    if (m_scheduler == nullptr || m_model == nullptr) return false;
    if (!IsCurrent(handle)) return ResolveAndCallImmediate(handle, arguments, id, replyTo);
    return CallResolvedImmediate(handle, arguments, id, replyTo);
}

bool Entity::ResolveAndCallImmediate(BehaviorHandle& handle, tov::DataStream* arguments, EventID id,
                                     EntityID replyTo) {
    Resolve(handle);
    return CallResolvedImmediate(handle, arguments, id, replyTo);
}

inline bool Entity::CallResolvedImmediate(BehaviorHandle& handle, tov::DataStream* arguments, EventID id,
                                          EntityID replyTo) {
    BehaviorDescriptor* descriptor = handle.m_descriptor;
    if (descriptor == nullptr || !descriptor->ContainsTrait(BehaviorTrait_Immediate)) return false;
    // One builtin behaviour with its component found runs in one step.
    m_scheduler->CallImmediate(this, descriptor, handle.m_component, arguments, id, replyTo);
    return true;
}

// True only if a call would run at once with nothing to record: a current handle, an Immediate and
// Init behaviour with no invocation order, the very component the caller has in hand, room under
// the thread limit, and nothing queued or deferred. One queued id is enough for false, since the
// end of a run would then have to forget ids or move waiting behaviours on.
bool Entity::CallsImmediateAtOnce(const BehaviorHandle& handle, const IBuiltinModel* component) const {
    // CallImmediateBehavior's and Scheduler::CallImmediate's tests on the
    // way to an admitted builtin's run without a record, and that run's end
    // by the count alone (EndAdmittedImmediate).
    if (m_scheduler == nullptr || m_model == nullptr || !IsCurrent(handle)) return false;
    const BehaviorDescriptor* descriptor = handle.m_descriptor;
    if (descriptor == nullptr || !descriptor->ContainsTrait(BehaviorTrait_Immediate) ||
        !descriptor->ContainsTrait(BehaviorTrait_Init) || !descriptor->GetInvocationOrder().empty())
        return false;
    if (component == nullptr || handle.m_component != component) return false;
    return m_runningCount < m_scheduler->GetMaxThread() && !HasQueued() && !HasDeferred();
}

bool Entity::CallImmediateBehaviorByName(const tov::utf8string& behaviorName,
                                         const tov::utf8string& mixinModelName,
                                         tov::DataStream* arguments, EventID id, EntityID replyTo) {
    if (m_model == nullptr) return false;
    BehaviorDescriptor* descriptor = m_model->FindBehaviorByName(behaviorName);
    if (descriptor == nullptr) return false;
    FlatModelID mixinModelId = 0;
    if (!mixinModelName.empty()) {
        IFlatModelLookup* manager = m_model->GetManager();
        // Unlike the queued form, the name is turned into an id first and the id is tested against
        // the model.
        mixinModelId = manager != nullptr ? manager->GetModelIDForName(mixinModelName, true) : 0;
        if (!m_model->ContainsModel(mixinModelId)) return false;
    }
    return CallImmediateBehavior(descriptor->GetID(), mixinModelId, arguments, id, replyTo);
}

void Entity::AttachScheduler(Scheduler* scheduler) {
    m_scheduler = scheduler;
    // The count is taken once, before the loop, so a behaviour deferred again in the meantime is
    // not picked up a second time.
    if (scheduler != nullptr) ReleaseDeferred(GetDeferredCount());
}

// Moves up to `count` behaviours, earliest due time first, to the scheduler. Their ids stay in
// queuedIds, where QueuePendingBehavior put them. The limit is not tested here;
// BeginPendingBehavior does so when each one is about to run. Everything is read anew on each turn
// because Enqueue may change the list or the scheduler.
void Entity::ReleaseDeferred(size_t count) {
    while (count-- > 0 && HasDeferred() && m_scheduler != nullptr) {
        DeferredList& deferred = m_rare->deferred;
        // Holds the record across the erase, which drops the list's count.
        PendingBehaviorPtr next = deferred.begin()->second;
        deferred.erase(deferred.begin());
        m_scheduler->Enqueue(next);
    }
}

// The scheduler's admission test, made when a behaviour is due, since the entity may have filled
// up since it was queued. False with the limit reached means it has been put back into the
// deferred list by QueuePendingBehavior, so the caller must drop it and not run it.
bool Entity::BeginPendingBehavior(PendingBehavior* pendingBehavior) {
    if (m_scheduler == nullptr) return false;
    if (m_runningCount >= m_scheduler->GetMaxThread() && pendingBehavior->IsBlocking()) {
        QueuePendingBehavior(pendingBehavior);
        return false;
    }
    ++m_runningCount;
    // Marks that this one has been counted, so EndPendingBehavior takes off one only for
    // behaviours that really began. A cancelled one that never started has no flag and leaves the
    // count alone.
    pendingBehavior->SetFlag(kPendingCounted, true);
    return true;
}

// Must be called once a pending behaviour is over, run or not. It forgets the id, returns the
// running place, lets waiting behaviours in, and last ends the lifecycle step, if the behaviour
// stood for one.
void Entity::EndPendingBehavior(PendingBehavior* pendingBehavior) {
    // An immediate call was never queued: nothing to forget or to move on.
    if (HasQueued()) m_rare->queuedIds.erase(pendingBehavior->GetID());
    if (pendingBehavior->HasFlag(kPendingCounted)) {
        pendingBehavior->SetFlag(kPendingCounted, false);
        --m_runningCount;
    }
    if (m_scheduler != nullptr && HasDeferred()) {
        // Releases just as many as there are free places: with a limit of 4 and 2 still running,
        // the two earliest move on. At or over the limit, room is 0 or less, and the test keeps a
        // negative number from becoming a huge size_t.
        const int32_t room = m_scheduler->GetMaxThread() - m_runningCount;
        if (room > 0) ReleaseDeferred(static_cast<size_t>(room));
    }
    if (pendingBehavior->GetLifecycleStep() != kLifecycleNone) {
        // Last, because the end of a step goes to the manager, which may remove the entity.
        OnLifecycleEnd(pendingBehavior->GetLifecycleStep());
    }
}

// Cancels every noted id, deferred ones included. The loop asks again on each turn instead of
// walking the set, since the end of a cancelled behaviour erases its own id from the same set.
void Entity::CancelQueuedBehaviors() {
    if (m_scheduler == nullptr) return;
    // Ends that the cancels cause find no scheduler, so nothing moves out of
    // the deferred list meanwhile.
    Scheduler* scheduler = m_scheduler;
    m_scheduler = nullptr;
    while (HasQueued()) {
        auto& queuedIds = m_rare->queuedIds;
        const EventID id = *queuedIds.begin();
        // Erased before the cancel, so the loop gets shorter each turn even when the scheduler
        // does not know the id.
        queuedIds.erase(queuedIds.begin());
        scheduler->Cancel(id);
    }
    m_scheduler = scheduler;
}

const char* Entity::GetLifecycleBehaviorName(int32_t step) const {
    switch (step) {
        case kLifecycleCreate:
            return "OnCreate";
        case kLifecycleAssetsLoaded:
            return "OnAssetsLoaded";
        case kLifecycleSetFinished:
            return "OnEntitySetFinished";
        case kLifecycleDestroy:
            return "OnDestroy";
        // An unknown step gives an empty name, with which the model should find no behaviour; the
        // step then ends at once.
        default:
            return "";
    }
}

// True means a behaviour for the step is queued, and its end will report the step from
// EndPendingBehavior. False means there was none to wait for, so the step has already ended here
// and the manager has been told. Either way a step that began also ends.
bool Entity::CallLifecycleBehavior(int32_t step, tov::DataStream* arguments) {
    // Held: the step's end may remove the entity from its manager.
    EntityPtr self(this);
    OnLifecycleBegin(step);
    BehaviorDescriptor* descriptor =
        m_model != nullptr ? m_model->FindOwnBehaviorByName(GetLifecycleBehaviorName(step))
                           : nullptr;
    bool queued = false;
    if (descriptor != nullptr && m_scheduler != nullptr) {
        PendingBehaviorPtr pendingBehavior(
            MakePendingBehavior(descriptor, arguments, 0.0, 0, 0, step, false));
        QueuePendingBehavior(pendingBehavior);
        queued = IsQueued(pendingBehavior->GetID());
    }
    if (!queued) {
        OnLifecycleEnd(step);
        return false;
    }
    return true;
}

void Entity::OnLifecycleBegin(int32_t step) {
    if (m_entityManager != nullptr) m_entityManager->OnLifecycleBegin(this, step);
}

// Components hear of the step before the manager, because the manager may take the entity down in
// answer. Without a manager nobody is told, components included.
void Entity::OnLifecycleEnd(int32_t step) {
    if (m_entityManager == nullptr) return;
    EntityPtr self(this);
    if (step == kLifecycleDestroy && m_scheduler != nullptr) {
        // The ends of the cancelled behaviours' own steps must not reach the
        // manager.
        EntityManager* manager = m_entityManager;
        m_entityManager = nullptr;
        // After OnDestroy nothing else may run, so what is still queued goes before the step is
        // reported.
        CancelQueuedBehaviors();
        m_entityManager = manager;
    }
    for (auto& entry : m_components) entry.second->OnLifecycleEnd(step);
    m_entityManager->OnEntityLifecycle(this, step);
}

// The order is fixed: components first, then the scheduler, then OnCreate, so that the creation
// behaviour finds its components ready and has something to be queued on.
void Entity::OnAdded(tov::DataStream* arguments) {
    EntityPtr self(this);
    for (auto& entry : m_components) entry.second->OnAdded();
    if (tov::ServiceManager* services = GetServiceManager()) {
        if (auto* scheduler = services->GetSystemServiceAs<Scheduler>()) AttachScheduler(scheduler);
    }
    // Replicas stop here: they have the scheduler, but no subscription under their own id from
    // this point and no OnCreate.
    if (!IsOwned()) return;
    if (m_scheduler != nullptr) m_scheduler->SubscribeEntity(this, EntityCategory(m_id));
    CallLifecycleBehavior(kLifecycleCreate, arguments);
}

void Entity::OnAssetsLoaded() {
    // Not limited to owned entities, unlike OnCreate and OnEntitySetFinished.
    CallLifecycleBehavior(kLifecycleAssetsLoaded, nullptr);
}

void Entity::OnEntitySetFinished() {
    if (IsOwned()) CallLifecycleBehavior(kLifecycleSetFinished, nullptr);
}

void Entity::Destroy() {
    // The flag is set before OnDestroy is started, so a second Destroy, even one made by that
    // behaviour, does nothing and the step runs once.
    if (IsDestroyInProgress()) return;
    m_stateFlags |= kEntityDestroyInProgress;
    CallLifecycleBehavior(kLifecycleDestroy, nullptr);
}

// Aborts the deferred behaviours while the scheduler is still attached, then cancels the queued
// ones, unsubscribes, lets go of the scheduler, and finally clears the components' owner.
// Components come last because the ends of aborted behaviours may still reach them.
void Entity::Detach() {
    EntityPtr self(this);
    // Taken out first: each abort's end step would otherwise move the list
    // while it is walked.
    DeferredList deferred;
    if (m_rare != nullptr) deferred.swap(m_rare->deferred);
    for (auto& entry : deferred) entry.second->Abort(m_scheduler);
    deferred.clear();
    if (m_scheduler != nullptr) {
        CancelQueuedBehaviors();
        m_scheduler->UnsubscribeEntity(this, EntityCategory(m_id));
        m_scheduler = nullptr;
    }
    for (auto& entry : m_components) entry.second->DetachOwner();
}

//===-- [Events] ---------------------------------------------------------===//

EventMessage* Entity::CreateEventMessage(EntityID senderId, const tov::utf8string& mixinModelName,
                                         const tov::utf8string& behaviorName,
                                         tov::DataStream* arguments,
                                         const tov::utf8string& callbackName, double delay,
                                         bool replyWanted) {
    // Builds the message, or gives null when something cannot be resolved: no sender or name, no
    // manager or models, an unknown mixin or prefix model, or a behaviour name without an id. The
    // sender's id goes into the message; the target is not known here and comes from the address
    // in SendEvent.
    if (senderId == 0 || behaviorName.empty() || m_entityManager == nullptr) return nullptr;
    FlatModelManager* models = m_entityManager->GetFlatModelManager();
    if (models == nullptr) return nullptr;
    FlatModelID mixinModelId = 0;
    if (!mixinModelName.empty()) {
        FlatModel* mixin = models->FindOrLoadModel(mixinModelName);
        if (mixin == nullptr) return nullptr;
        mixinModelId = mixin->GetID();
    }
    FlatModelID prefixModelId = 0;
    tov::utf8string name = behaviorName;
    // A behaviour name may carry a model prefix, split at the first colon. "Foo:Bar" has its colon
    // at 3, so the prefix is "Foo" and the name is the 7 - 3 - 1 = 3 characters "Bar". In "A:B:C"
    // the name is "B:C".
    const size_t colon = std::string_view(behaviorName.data(), behaviorName.size()).find(':');
    if (colon != std::string_view::npos) {
        FlatModel* prefix = models->FindOrLoadModel(tov::utf8string(behaviorName.data(), colon));
        if (prefix == nullptr) return nullptr;
        prefixModelId = prefix->GetID();
        name = tov::utf8string(behaviorName.data() + colon + 1, behaviorName.size() - colon - 1);
    }
    const BehaviorID behaviorId = models->GetBehaviorIDForName(name);
    // The id comes from the name alone; whether the target's model has the behaviour shows only
    // when the event arrives there.
    if (behaviorId == 0) return nullptr;
    auto* message = new EventMessage(kEventMessageEvent);
    message->SetEntityID(senderId);
    message->SetBehaviorID(behaviorId);
    message->SetMixinModelID(mixinModelId);
    message->SetPrefixModelID(prefixModelId);
    message->SetDelay(delay);
    message->SetArguments(arguments);
    // A callback name asks for a reply even if the caller did not.
    message->SetReplyWanted(replyWanted || !callbackName.empty());
    return message;
}

// Answers the event id, or 0 when nothing was sent. A non-zero id says nothing about the target:
// one that does not exist, or lacks the behaviour, is not noticed here. The id can later be given
// to CancelEvent or HasPendingEvent on the entity where the behaviour waits.
EventID Entity::SendEvent(EntityID target, const tov::utf8string& mixinModelName,
                          const tov::utf8string& behaviorName, tov::DataStream* arguments,
                          const tov::utf8string& callbackName, double delay) {
    if (m_entityManager == nullptr || GetServiceManager() == nullptr) return 0;
    tov::MessageService* messages = m_entityManager->GetMessageService();
    if (messages == nullptr) return 0;
    EventMessagePtr message(CreateEventMessage(m_id, mixinModelName, behaviorName, arguments,
                                               callbackName, delay, !callbackName.empty()));
    if (message == nullptr) return 0;
    const tov::Category address = EntityCategory(target);
    messages->Send(message, &address, kEntityEventQos);
    // Registered under the event's id, which the reply carries back. Sending first is in order
    // because delivery waits for the next message tick, so no reply can come before the task is in
    // place.
    if (!callbackName.empty() && m_scheduler != nullptr) {
        ScheduledTaskPtr task(new ReplyCallbackTask(this, callbackName));
        m_scheduler->RegisterOutstandingEvent(message->GetEventID(), task);
    }
    return message->GetEventID();
}

// Sends the behaviour's result to whoever caused it. The reply reuses the event's id rather than a
// new one, which is how the sender's scheduler finds the callback registered in SendEvent.
bool Entity::SendReply(PendingBehavior* pendingBehavior, tov::DataStream* arguments) {
    if (pendingBehavior == nullptr || m_entityManager == nullptr) return false;
    tov::MessageService* messages = m_entityManager->GetMessageService();
    if (messages == nullptr) return false;
    EventMessagePtr reply(new EventMessage(kEventMessageReply));
    reply->SetEventID(pendingBehavior->GetID());
    reply->SetEntityID(m_id);
    reply->SetArguments(arguments);
    const tov::Category address = EntityCategory(pendingBehavior->GetReplyTo());
    messages->Send(reply, &address, kEntityEventQos);
    return true;
}

// Looks both in the scheduler's queue and among the deferred behaviours, since a deferred one has
// not been handed to the scheduler.
bool Entity::HasPendingEvent(EventID id) const {
    if (m_scheduler != nullptr && m_scheduler->IsQueued(id)) return true;
    if (m_rare == nullptr) return false;
    for (const auto& entry : m_rare->deferred) {
        if (entry.second->GetID() == id) return true;
    }
    return false;
}

bool Entity::CancelEvent(EventID id) {
    bool found = m_scheduler != nullptr && m_scheduler->Cancel(id);
    if (m_rare == nullptr) return found;
    DeferredList& deferred = m_rare->deferred;
    for (auto it = deferred.begin(); it != deferred.end(); ++it) {
        if (it->second->GetID() != id) continue;
        // Holds the record, as the erase below drops the list's count. It leaves the list before
        // the abort, because the abort's end step may itself change the list; for the same reason
        // the walk stops here and `it` is not used again.
        PendingBehaviorPtr task = it->second;
        deferred.erase(it);
        task->Abort(m_scheduler);
        found = true;
        break;
    }
    return found;
}

void Entity::OnEventMessage(EventMessage* message) {
    // An event that arrives before the entity is attached, or after it was detached, is dropped
    // without an answer to the sender.
    if (m_entityManager == nullptr || GetServiceManager() == nullptr || m_scheduler == nullptr ||
        m_model == nullptr) {
        return;
    }
    BehaviorDescriptor* descriptor = m_model->GetBehaviorDescriptor(message->GetBehaviorID());
    if (descriptor == nullptr) return;
    QueueBehavior(descriptor, message->GetMixinModelID(), message->GetArguments(),
                  m_scheduler->GetTime() + message->GetDelay(), message->GetEventID(),
                  message->GetEntityID());
}

void Entity::SetCreationCallback(EntityID entityId, const tov::utf8string& behaviorName) {
    // One callback for each entity id: a second call for the same id replaces the first name.
    MakeRare().creationCallbacks.insert_or_assign(entityId, behaviorName);
}

void Entity::HandleMessage(EventMessage* message, const tov::Category&) {
    if (m_scheduler != nullptr && message != nullptr)
        m_scheduler->HandleEntityMessage(this, message);
}

// Turns the factory's answer into an event of this entity. A response for an id without a callback
// is ignored, and a callback serves once, since it is erased before the event goes out.
void Entity::HandleEntityFactoryResponse(EntityFactoryResponse* response, const tov::Category&) {
    if (response == nullptr || m_rare == nullptr) return;
    auto& callbacks = m_rare->creationCallbacks;
    auto found = callbacks.find(response->GetEntityID());
    if (found == callbacks.end()) return;
    // Copied first: the erase destroys the string in the map.
    const tov::utf8string callback = found->second;
    callbacks.erase(found);
    tov::DataStreamPtr arguments(new tov::DataStream(1024));
    // The callback must read its arguments in this order: the 64-bit entity id, then the result as
    // 32 bits.
    arguments->WriteUInt64(response->GetEntityID());
    arguments->WriteUInt32(static_cast<uint32_t>(response->GetResult()));
    // Sent to the entity itself, so the callback runs through the scheduler like any other event
    // and not inside this message handler.
    SendEvent(m_id, m_model != nullptr ? m_model->GetName() : tov::utf8string(), callback,
              arguments, tov::utf8string(), 0.0);
}

tov::ServiceManager* Entity::GetServiceManager() const {
    return m_entityManager != nullptr ? m_entityManager->GetManager() : nullptr;
}

//===-- [Components] -----------------------------------------------------===//

IBuiltinModel* Entity::GetBuiltinModel(FlatModelID modelId) const {
    auto found = m_components.find(modelId);
    return found != m_components.end() ? found->second.Get() : nullptr;
}

// Gives the first component whose class record has the asked class, in map order, with a count of
// its own; GetBuiltinModel gives a bare pointer instead.
tov::SmartPointer<IBuiltinModel> Entity::FindBuiltinModel(tov::ClassID classId) const {
    for (const auto& entry : m_components) {
        if (tov::HasClass(entry.second->GetClassDesc(), classId)) return entry.second;
    }
    return nullptr;
}

IBuiltinModel* Entity::ComponentForBehavior(const BehaviorDescriptor& descriptor) const {
    if (m_model == nullptr) return nullptr;
    // As for properties: the model resolved the behaviour's source to its
    // builtin when either came in, so a call finds its component by id.
    const FlatModelID builtin = m_model->GetBuiltinModelIDFor(descriptor);
    return builtin != 0 ? GetBuiltinModel(builtin) : nullptr;
}

IBuiltinModel* Entity::FindBuiltinModelByModelName(const tov::utf8string& name) const {
    if (m_model == nullptr) return nullptr;
    BuiltinModelDescriptor* builtin = m_model->FindBuiltinModelByName(name);
    return builtin != nullptr ? GetBuiltinModel(builtin->GetID()) : nullptr;
}

bool Entity::AddBuiltinModel(FlatModelID modelId, IBuiltinModel* component) {
    // A second component for one model id is refused, so the first stays in use. Cached component
    // pointers therefore never change to another object through this call.
    if (modelId == 0 || component == nullptr || m_components.count(modelId) != 0) return false;
    m_components.emplace(modelId, IBuiltinModelPtr(component));
    // Properties and behaviours that had no component may have one now; without the new stamp,
    // handles would go on answering the cached failure.
    OnPropertyLayoutChanged();
    return true;
}

// Makes one component for each builtin of the model that is meant for this side, owned or replica.
// A failure does not stop the loop: the others are still made, and false tells that at least one
// is missing. An entity without a model has nothing to make and answers true.
bool Entity::CreateBuiltinModels(FlatModelManager* factory) {
    if (m_model == nullptr) return true;
    bool complete = true;
    const uint32_t flag = IsOwned() ? ModelTrait_BuiltinModel : ModelTrait_ReplicaBuiltinModel;
    for (const auto& entry : m_model->GetBuiltinModelsByID()) {
        const BuiltinModelDescriptor& builtin = *entry.second;
        if (!builtin.HasFlag(flag)) continue;
        IBuiltinModelPtr component(
            factory != nullptr ? factory->CreateBuiltinModelComponent(builtin.GetID()) : nullptr);
        if (component == nullptr) {
            complete = false;
            continue;
        }
        PropertyDescriptorList descriptors;
        m_model->GetPropertiesFromSource(builtin, descriptors);
        // A component whose Init fails is not entered and is freed with its pointer, so the entity
        // treats its properties and behaviours as absent. Init runs before the component can be
        // found, hence a reset cannot reach it through the entity.
        if (!component->Init(this, descriptors)) {
            complete = false;
            continue;
        }
        AddBuiltinModel(builtin.GetID(), component);
    }
    return complete;
}

}  // namespace tun

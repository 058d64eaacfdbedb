// Builtin models: native components that implement the properties and
// behaviours of a mixed-in model on each entity. The entity reaches a
// component's properties through its property facade, which forwards each
// operation to the accessor that the component's class keeps for the id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"

namespace tov {
class DataStream;
}

namespace tun {

class BehaviorDescriptor;
class Entity;
class IBuiltinModel;
class PropertyDescriptor;

// How one property is read and written on components of one class. Counted
// with interlocked operations: accessor maps are process-wide. Every default
// body answers as for a property the accessor does not hold.
class PropertyAccessor {
public:
    TOV_DECLARE_ALLOCATION

    PropertyAccessor() = default;
    PropertyAccessor(const PropertyAccessor&) = delete;
    PropertyAccessor& operator=(const PropertyAccessor&) = delete;
    virtual ~PropertyAccessor() = default;

    void IncRefCount() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void DecRefCount() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    virtual int32_t GetValueByKey(IBuiltinModel* component, const tov::utf8string& key, void* out);
    virtual int32_t GetValue(IBuiltinModel* component, void* out);
    virtual int32_t SetValueByKey(IBuiltinModel* component, const tov::utf8string& key,
                                  const void* value);
    virtual int32_t SetValue(IBuiltinModel* component, const void* value);
    virtual int32_t SetValueFromStringByKey(IBuiltinModel* component, const tov::utf8string& key,
                                            const tov::utf8string& text);
    virtual int32_t SetValueFromString(IBuiltinModel* component, const tov::utf8string& text);
    // Back to the descriptor's default; 10 for a value the component keeps
    // read-only (initialisation still succeeds then).
    virtual int32_t ResetToDefault(IBuiltinModel* component, const PropertyDescriptor& descriptor);
    virtual tov::ClassID GetDataType() const { return 0; }
    virtual int32_t GetCount(IBuiltinModel* component, uint32_t& count);
    virtual int32_t GetKeys(IBuiltinModel* component, PropertyKeyList& keys);
    virtual int32_t GetNextKey(IBuiltinModel* component, const tov::utf8string& key,
                               tov::utf8string& next);
    virtual int32_t RemoveKey(IBuiltinModel* component, const tov::utf8string& key);
    virtual void Write(IBuiltinModel* component, tov::DataStream& stream) {}
    virtual bool Read(IBuiltinModel* component, tov::DataStream& stream) { return false; }
    virtual bool Skip(IBuiltinModel* component, tov::DataStream& stream) { return false; }

private:
    std::atomic<int32_t> m_refCount{0};
};

using PropertyAccessorPtr = tov::SmartPointer<PropertyAccessor>;
using PropertyAccessorMap =
    std::map<PropertyID, PropertyAccessorPtr, std::less<>,
             tov::StdAllocator<std::pair<const PropertyID, PropertyAccessorPtr>>>;

// Keeps the map until the framework library shuts down, which empties it.
void RegisterBuiltinModelPropertyMap(PropertyAccessorMap* map);
// Empties every registered map and forgets them (the library's shutdown).
void ClearBuiltinModelPropertyMaps();

// The component interface. The property facade is part of the component
// object, so the entity's override table never owns it.
class IBuiltinModel : public tov::IBase {
    TOV_DECLARE_INTERFACE(IBuiltinModel, 0xE001001C, tov::IBase)
public:
    // Binds the component to its entity and resets the listed properties.
    virtual bool Init(Entity* owner, const PropertyDescriptorList& descriptors) = 0;
    // Runs a BehaviorType_Builtin behaviour of the model.
    virtual bool ExecuteBehavior(BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
        return false;
    }
    // The entity was added to the entity manager.
    virtual void OnAdded() {}
    // A lifecycle step of the entity ended (1 to 4).
    virtual void OnLifecycleEnd(int32_t step) {}
    // The entity was detached.
    virtual void DetachOwner() { m_owner = nullptr; }
    // Returns one property to its default.
    virtual bool ResetProperty(const PropertyDescriptor& descriptor) = 0;
    // The class's accessors by property id.
    virtual const PropertyAccessorMap& GetPropertyAccessors() const = 0;
    // The facade through which the entity reads and writes the properties.
    virtual IProperty* GetPropertyFacade() = 0;

    Entity* GetOwner() const { return m_owner; }

protected:
    Entity* m_owner = nullptr;  // null when detached
};

using IBuiltinModelPtr = tov::SmartPointer<IBuiltinModel>;

// The base of components: keeps the owner and implements the facade over the
// class's accessor map. Component classes add GetPropertyAccessors, their
// reference count and class record, and their own operations.
class IBuiltinModelImpl : public IBuiltinModel {
public:
    static constexpr tov::ClassID kClassID = 0xE001001D;
    static void AddClassInfo(tov::ClassInfo& info, int32_t thisOffset) {
        info.AddInterface("IBuiltinModelImpl", kClassID, thisOffset, nullptr);
        IBuiltinModel::AddClassInfo(info, thisOffset);
    }

    IBuiltinModelImpl() : m_facade(this) {}

    // Stores the owner, then resets every listed property (all of them, even
    // after a failure); true when none failed.
    bool Init(Entity* owner, const PropertyDescriptorList& descriptors) override;
    // True when the accessor answers 0 or 10.
    bool ResetProperty(const PropertyDescriptor& descriptor) override;
    IProperty* GetPropertyFacade() override { return &m_facade; }

private:
    // Holds no state: the value lives wherever the accessor keeps it.
    class Facade : public IProperty {
    public:
        explicit Facade(IBuiltinModelImpl* component) : m_component(component) {}
        int32_t GetValueByKey(PropertyID id, const tov::utf8string& key, void* out) override;
        int32_t GetValue(PropertyID id, void* out) override;
        int32_t SetValueByKey(PropertyID id, const tov::utf8string& key,
                              const void* value) override;
        int32_t SetValue(PropertyID id, const void* value) override;
        int32_t SetValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                        const tov::utf8string& text) override;
        int32_t SetValueFromString(PropertyID id, const tov::utf8string& text) override;
        int32_t GetCount(PropertyID id, uint32_t& count) override;
        int32_t GetKeys(PropertyID id, PropertyKeyList& keys) override;
        int32_t GetNextKey(PropertyID id, const tov::utf8string& key,
                           tov::utf8string& next) override;
        int32_t RemoveKey(PropertyID id, const tov::utf8string& key) override;
        tov::ClassID GetPropertyClassID() const override { return 0; }
        tov::ClassID GetDataType(PropertyID id) const override;
        // A facade is never copied.
        IProperty* Clone() const override { return nullptr; }
        void Write(PropertyID id, tov::DataStream& stream) override;
        bool Read(PropertyID id, tov::DataStream& stream) override;
        bool SkipValue(PropertyID id, tov::DataStream& stream) override;
        // The same facade, or another facade of the same owning entity.
        bool Equals(const IProperty* other) const override;

    private:
        PropertyAccessor* Find(PropertyID id) const;
        IBuiltinModelImpl* m_component;
    };

    Facade m_facade;
};

// An accessor over a member of the component that holds the value as a
// typed property of its own.
template <typename Component, typename Tag>
class MemberPropertyAccessor final : public PropertyAccessor {
public:
    using Member = TypedProperty<Tag> Component::*;
    explicit MemberPropertyAccessor(Member member) : m_member(member) {}

    int32_t GetValue(IBuiltinModel* component, void* out) override {
        return Of(component).GetValue(0, out);
    }
    int32_t SetValue(IBuiltinModel* component, const void* value) override {
        return Of(component).SetValue(0, value);
    }
    int32_t SetValueFromString(IBuiltinModel* component, const tov::utf8string& text) override {
        return Of(component).SetValueFromString(0, text);
    }
    int32_t ResetToDefault(IBuiltinModel* component,
                           const PropertyDescriptor& descriptor) override {
        IProperty* defaultValue = descriptor.GetDefaultValue();
        if (defaultValue == nullptr ||
            defaultValue->GetDataType(descriptor.GetID()) != Tag::kDataType) {
            return PropertyResult_TypeMismatch;
        }
        typename Tag::Value value{};
        defaultValue->GetValue(descriptor.GetID(), &value);
        Of(component).SetValue(0, &value);
        return PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return Tag::kDataType; }
    void Write(IBuiltinModel* component, tov::DataStream& stream) override {
        Of(component).Write(0, stream);
    }
    bool Read(IBuiltinModel* component, tov::DataStream& stream) override {
        return Of(component).Read(0, stream);
    }
    bool Skip(IBuiltinModel* component, tov::DataStream& stream) override {
        return Of(component).SkipValue(0, stream);
    }

private:
    TypedProperty<Tag>& Of(IBuiltinModel* component) {
        return static_cast<Component*>(component)->*m_member;
    }
    Member m_member;
};

}  // namespace tun

// The property accessors of the show-light components: each property is a
// typed property member of the component (scalar or associative), so text,
// defaults and streams follow the entity framework's own rules for the type.
//
// Main thread only.
#pragma once

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/AssocProperty.h"
#include "runtime/tun/Properties/TypedProperty.h"

// An associative property held in an AssocProperty member; scalar
// operations are refused.
template <typename Component, typename Tag>
class TQSLAssocAccessor final : public tun::PropertyAccessor {
public:
    using Member = tun::AssocProperty<Tag> Component::*;
    // The accessor stores which member to reach, not a component, so a single accessor in the
    // table works for whichever component is passed to each call.
    explicit TQSLAssocAccessor(Member member) : m_member(member) {}

    // Without a key there is no single value to read or write, so these three answer NotScalar and
    // touch neither the component nor the output.
    int32_t GetValue(tun::IBuiltinModel*, void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_NotScalar;
    }
    int32_t GetValueByKey(tun::IBuiltinModel* c, const tov::utf8string& key, void* out) override {
        return Of(c).GetValueByKey(0, key, out);
    }
    int32_t SetValueByKey(tun::IBuiltinModel* c, const tov::utf8string& key, const void* value) override {
        return Of(c).SetValueByKey(0, key, value);
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* c, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        return Of(c).SetValueFromStringByKey(0, key, text);
    }
    int32_t ResetToDefault(tun::IBuiltinModel* c, const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        // The default arrives as an untyped property, so its class is compared with this tag's
        // associative class before it is assigned. A missing default or one of another kind leaves
        // the current entries as they are.
        if (defaults == nullptr || defaults->GetPropertyClassID() != Tag::kAssocClassID) {
            return tun::PropertyResult_TypeMismatch;
        }
        return Of(c).AssignValue(defaults) ? tun::PropertyResult_Ok : tun::PropertyResult_TypeMismatch;
    }
    tov::ClassID GetDataType() const override { return Tag::kDataType; }
    int32_t GetCount(tun::IBuiltinModel* c, uint32_t& count) override { return Of(c).GetCount(0, count); }
    int32_t GetKeys(tun::IBuiltinModel* c, tun::PropertyKeyList& keys) override { return Of(c).GetKeys(0, keys); }
    int32_t GetNextKey(tun::IBuiltinModel* c, const tov::utf8string& key, tov::utf8string& next) override {
        return Of(c).GetNextKey(0, key, next);
    }
    int32_t RemoveKey(tun::IBuiltinModel* c, const tov::utf8string& key) override {
        return Of(c).RemoveKey(0, key);
    }
    void Write(tun::IBuiltinModel* c, tov::DataStream& stream) override { Of(c).Write(0, stream); }
    bool Read(tun::IBuiltinModel* c, tov::DataStream& stream) override { return Of(c).Read(0, stream); }
    bool Skip(tun::IBuiltinModel* c, tov::DataStream& stream) override { return Of(c).SkipValue(0, stream); }

private:
    // The cast is unchecked: c must be non-null and really be a Component. That holds as long as
    // an accessor is used only with components of the class whose table it was added to.
    tun::AssocProperty<Tag>& Of(tun::IBuiltinModel* c) { return static_cast<Component*>(c)->*m_member; }
    Member m_member;
};

// Overload resolution picks the accessor from the member's type, so a table lists scalar and
// associative properties with the same call. For an inherited member C++ deduces Component as the
// base that declares it: &TQSLBehaviorColor::m_name gives ITQSLBehavior.
template <typename Component, typename Tag>
void TQSLAddField(tun::PropertyAccessorMap& table, tun::PropertyID id, tun::TypedProperty<Tag> Component::*member) {
    table.emplace(id, tun::PropertyAccessorPtr(new tun::MemberPropertyAccessor<Component, Tag>(member)));
}

// Chosen for AssocProperty members; a property added here is reachable by key and refuses the
// scalar calls.
template <typename Component, typename Tag>
void TQSLAddField(tun::PropertyAccessorMap& table, tun::PropertyID id, tun::AssocProperty<Tag> Component::*member) {
    table.emplace(id, tun::PropertyAccessorPtr(new TQSLAssocAccessor<Component, Tag>(member)));
}
